"""Headless Chromium driven through Selenium (Debian's python3-selenium and chromium-driver), for the
page's tests and its benchmark: a fresh profile each time, in a window of 1400 x 1000."""
import shutil
import tempfile
import time
from contextlib import contextmanager
from pathlib import Path

from selenium import webdriver
from selenium.webdriver.chrome.options import Options
from selenium.webdriver.chrome.service import Service

CHROMIUM_FLAGS = ["--headless", "--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run",
                  "--disable-background-networking", "--disable-component-update", "--disable-sync"]


@contextmanager
def browser(width=1400, height=1000):
    options = Options()
    for flag in CHROMIUM_FLAGS:
        options.add_argument(flag)
    profile = tempfile.mkdtemp(prefix="morlan-chromium-")
    options.add_argument(f"--user-data-dir={profile}")
    options.binary_location = shutil.which("chromium")
    options.set_capability("goog:loggingPrefs", {"browser": "ALL"})
    driver = webdriver.Chrome(service=Service(shutil.which("chromedriver")), options=options)
    try:
        driver.set_window_size(width, height)
        yield driver
    finally:
        driver.quit()
        shutil.rmtree(profile, ignore_errors=True)


def open_page(driver, page, timeout=120):
    """Loads the page and waits for its ready mark (or its script error); gives both."""
    driver.get(Path(page).resolve().as_uri())
    deadline = time.time() + timeout
    while time.time() < deadline:
        state = driver.execute_script("const d = document.documentElement.dataset; return [d.ready || null, d.error || null]")
        if state != [None, None]:
            return state
        time.sleep(0.05)
    raise SystemExit(f"{page}: the page never got ready")
