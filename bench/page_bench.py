"""Times MorlanView's pages in headless Chromium (1400 x 1000): the file's size, the time from
navigation to the page's ready mark and the main thread's CPU time when the mark is seen, and the
median time of one zoom step (the zoom-in and zoom-out buttons in turn), one pan (an arrow key on
the tree) and one search (a part of a tip's name typed, then Enter), each from the event to the
canvas drawn (the page's flush); on a page with the circular layout, also one switch of the layout
(to the circle and back in turn) and one zoom step round the circle. The pages are loaded in rounds, each page once a round, so that
pages compared share the machine's load. A page without the zoom buttons (an older page) gets its
size, ready time and CPU time only.
Usage: page_bench.py [--loads K] [--steps S] PAGE.html [PAGE.html ...]"""
import argparse
import os
import statistics
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "tests" / "view"))
from chromium import browser, open_page  # noqa: E402

TIMED = """
const [what, text] = arguments;
const area = document.getElementById("tree-area"), search = document.getElementById("search");
const t = performance.now();
if (what === "zoom-in" || what === "zoom-out") document.getElementById(what).click();
else if (what === "circle" || what === "rows") {
  const layout = document.getElementById("layout");
  layout.value = what;
  layout.dispatchEvent(new Event("change"));
}
else if (what === "pan") area.dispatchEvent(new KeyboardEvent("keydown", { key: "ArrowRight", bubbles: true }));
else {
  search.value = text;
  search.dispatchEvent(new Event("input"));
  search.dispatchEvent(new KeyboardEvent("keydown", { key: "Enter", bubbles: true }));
}
morlanView.flush();
return performance.now() - t;
"""


def interactions(driver, steps):
    """Median milliseconds of a zoom step, a pan and a search, from the fitted view; of a switch of
    the layout and a zoom step round the circle where the page has one."""
    names = driver.execute_script("return JSON.parse(document.getElementById('data').textContent).name.filter((n) => n)")
    zoom = [driver.execute_script(TIMED, "zoom-in" if k % 2 == 0 else "zoom-out", "") for k in range(2 * steps)]
    driver.execute_script("document.getElementById('zoom-fit').click()")
    pan = [driver.execute_script(TIMED, "pan", "") for _ in range(steps)]
    found = [driver.execute_script(TIMED, "search", names[(k * 7919) % len(names)][1:]) for k in range(steps)]
    times = [zoom, pan, found]
    if driver.execute_script("return !!document.getElementById('layout')"):
        times.append([driver.execute_script(TIMED, "circle" if k % 2 == 0 else "rows", "") for k in range(2 * steps)])
        driver.execute_script(TIMED, "circle", "")
        times.append([driver.execute_script(TIMED, "zoom-in" if k % 2 == 0 else "zoom-out", "") for k in range(2 * steps)])
    return [statistics.median(v) for v in times]


def load(page, steps, timed):
    """One fresh load: the ready time, the main thread's CPU time by then, the interactions if timed."""
    with browser() as driver:
        driver.execute_cdp_cmd("Performance.enable", {"timeDomain": "threadTicks"})
        state = open_page(driver, page)
        if state[1]:
            raise SystemExit(f"{page}: script error {state[1]}")
        ready = int(driver.execute_script("return document.documentElement.dataset.readyMs"))
        metrics = driver.execute_cdp_cmd("Performance.getMetrics", {})["metrics"]
        cpu = next(m["value"] for m in metrics if m["name"] == "ThreadTime") * 1000
        times = None
        if timed and driver.execute_script("return !!document.getElementById('zoom-in')"):
            times = interactions(driver, steps)
        return ready, cpu, times


def report(page, ready, cpu, times):
    what = ("zoom step", "pan", "search", "layout switch", "zoom step round the circle")
    timing = "; ".join(f"{w} {ms:.1f} ms" for w, ms in zip(what, times)) if times else "no zoom"
    print(f"{page}: {os.path.getsize(page):,} bytes; ready {statistics.median(ready)} ms (of {sorted(ready)}); "
          f"main-thread CPU {statistics.median(cpu):.0f} ms (of {sorted(round(c) for c in cpu)}); {timing}", flush=True)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--loads", type=int, default=3)
    parser.add_argument("--steps", type=int, default=5)
    parser.add_argument("pages", nargs="+")
    args = parser.parse_args()
    ready, cpu, times = ({p: [] for p in args.pages} for _ in range(3))
    for round_ in range(args.loads):
        for page in args.pages:
            r, c, t = load(page, args.steps, round_ == 0)
            ready[page].append(r)
            cpu[page].append(c)
            times[page] = times[page] or t
    for page in args.pages:
        report(page, ready[page], cpu[page], times[page])


if __name__ == "__main__":
    main()
