"""Opens MorlanView's page in headless Chromium through Selenium and checks what it shows and does:
the page marks itself ready with no script error; on opening the whole tree and every significant
clade's mark lie inside the window; the SVG export is well-formed, one path per branch (significant
scale factors heavy), the marks and the tip names as text; the table lists the significant clades,
split ones (significant in some runs, not all) first and ringed; zoom, fit and the keys change the
view as they should; a search finds a tip by part of its name and brings it into view; "next
significant" visits every clade in the table's order; collapsing a clade hides its tips and keeps
its mark; and the diagnostics: a likelihood trace and an ESS row per run, the agreement scatter,
and each run's convergence verdict (not converged for an ESS not above 100) and, apart, its
calibration note (for a test that assumes more samples than the bulk-ESS, the two counts printed in
their order) alike in the table, the page's data, the diagnostics CSV and the header, which never
calls runs converged that are not, with two logs and with one; the switch to the
rate-scaled tree draws and exports every node at its rate-scaled distance from the root; each run's
record in the header as its REPORT.json says, a banner only for a run made with warnings (run2.txt
with run1.log), the test over each clade's own ESS in the table and on the card as the tidy CSV has
it, the clades where the two tests differ marked and listed alone on demand, and none of it without
records; and tip names and a record crafted to run script run none, show as text, and leave the SVG
export well-formed XML. Runs on the bundled example, or with --generate on a generated tree of
--tips tips."""
import csv
import json
import math
import re
import shutil
import sys
import tempfile
import time
import xml.etree.ElementTree as ET
from html.parser import HTMLParser
from pathlib import Path

from selenium.webdriver.common.action_chains import ActionChains
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys
from selenium.webdriver.support.select import Select

import run_example
from chromium import browser, open_page

MARK_R = 6  # a mark's radius on the page

SVG = "{http://www.w3.org/2000/svg}"
EXPORT_TREE_WIDTH = 900  # the export's x from the root to the deepest tip, in px


class PageParts(HTMLParser):
    """The table of clades and the diagnostics, from the page's DOM."""

    def __init__(self):
        super().__init__()
        self.table_rows, self.split_rows, self.traces, self.ess_rows, self.points = [], [], [], [], set()
        self.advice = ""
        self.keys = {}  # the table's clade key of each row's node
        self.facts, self.verdicts, self.calibrations = {}, [], []  # the header's facts; the ESS table's cells
        self.in_body = self.in_clades = self.in_ess = self.in_advice = self.in_key = False
        self.fact = self.in_verdict = None

    def handle_starttag(self, tag, attrs):
        a = dict(attrs)
        classes = (a.get("class") or "").split()
        if tag == "table":
            self.in_clades = a.get("id") == "clades"
            self.in_ess = a.get("id") == "ess"
        elif tag == "tbody":
            self.in_body = True
        elif tag == "tr" and self.in_body and self.in_clades:
            self.table_rows.append(int(a["data-node"]))
            if "split" in classes:
                self.split_rows.append(int(a["data-node"]))
        elif tag == "td" and self.in_body and self.in_clades and "key" in classes:
            self.in_key = True
        elif tag == "tr" and self.in_body and self.in_ess:
            self.ess_rows.append(int(a["data-run"]))
        elif tag == "path" and "trace-line" in classes:
            self.traces.append(int(a["data-run"]))
        elif tag == "circle" and "pt" in classes:
            self.points.add(int(a["data-node"]))
        elif tag == "p" and a.get("id") == "advice":
            self.in_advice = True
        if tag == "td" and ("verdict" in classes or "calibration" in classes):
            self.in_verdict = self.verdicts if "verdict" in classes else self.calibrations
            self.in_verdict.append("")
        elif tag == "dt":
            self.fact = ""
        elif tag == "dd":
            self.facts[self.fact] = ""

    def handle_data(self, data):
        if self.in_advice:
            self.advice += data
        if self.in_key:
            self.keys[self.table_rows[-1]] = data
        if self.in_verdict is not None:
            self.in_verdict[-1] += data
        if self.fact is not None:
            if self.fact in self.facts:
                self.facts[self.fact] += data
            else:
                self.fact += data

    def handle_endtag(self, tag):
        if tag == "tbody":
            self.in_body = False
        elif tag == "p":
            self.in_advice = False
        elif tag == "td":
            self.in_key = False
            self.in_verdict = None
        elif tag == "dd":
            self.fact = None


def exported(svg_text):
    """The SVG export's branches, heavy branches, marks by kind, split rings and texts of names."""
    root = ET.fromstring(svg_text.encode("utf-8"))
    parts = {"branches": [], "sig": [], "beta": [], "scalar": [], "split": [], "names": []}
    for e in root.iter():
        classes = (e.get("class") or "").split()
        node = e.get("data-node")
        if "branch" in classes:
            parts["branches"].append(int(node))
            if "sig" in classes:
                parts["sig"].append(int(node))
        elif "mark" in classes:
            parts["beta" if classes[1].startswith("beta") else "scalar"].append(int(node))
        elif "split-mark" in classes:
            parts["split"].append(int(node))
    groups = {g.get("class"): g for g in root.iter(SVG + "g")}
    parts["legend and scale bar"] = [k in groups for k in ("legend", "scale-bar")]
    names = groups["names"]
    parts["names"] = [t.text for t in names.iter(SVG + "text")]
    return {k: v if k in ("names", "legend and scale bar") else sorted(v) for k, v in parts.items()}


def significant(reports, column):
    """Report IDs (= the page's node numbers: both follow the tree's preorder) significant in a run."""
    return sorted({int(row["ID"]) for report in reports for row in report.values() if row[column] == "1"})


def split(reports):
    """Report IDs significant in some runs but not all, for either parameter."""
    if len(reports) < 2:
        return []
    ids = set()
    for column in ("Sig (Beta * BL)", "Sig Scalar"):
        runs = {}
        for report in reports:
            for row in report.values():
                runs[int(row["ID"])] = runs.get(int(row["ID"]), 0) + (row[column] == "1")
        ids |= {i for i, n in runs.items() if 0 < n < len(reports)}
    return sorted(ids)


def entering(reports):
    """Report IDs whose share of samples with a beta or a scale factor reaches 0.1 in some run."""
    ids = set()
    for report in reports:
        for row in report.values():
            if 1 - float(row["P == 0"]) >= 0.1 or 1 - float(row["P == 1"]) >= 0.1:
                ids.add(int(row["ID"]))
    return sorted(ids)


def view_generated(args):
    folder = tempfile.mkdtemp(prefix="morlan-view-check-")
    generator = str(Path(args.generate).resolve())
    run_example.run([generator, "--out", folder, "--tips", str(args.tips), "--samples", "300", "--entries", "20",
                     "--runs", "2", "--seed", "13"], folder)
    return folder, run_example.view_runs(args, folder, "tree.nex", [("run1.txt", "run1.log"), ("run2.txt", "run2.log")])


def drop_significance(folder, report, last=False):
    """Makes a report lose its first (or last) significant scale factor, as a run that drifted would."""
    path = Path(folder) / report
    with open(path, newline="", encoding="utf-8") as f:
        rows = list(csv.reader(f))
    column = rows[0].index("Sig Scalar")
    [row for row in rows[1:] if row[column] == "1"][-1 if last else 0][column] = "0"
    with open(path, "w", newline="", encoding="utf-8") as f:
        csv.writer(f, lineterminator="\n").writerows(rows)
    # The record keeps its ESS for the drifted report as a record of the first format would (one
    # without the report's digest, checked by the report's size alone, nor the shifts, nor the
    # parameters where present): its digest
    # no longer holds.
    record_path = Path(folder) / f"{report}.json"
    record = json.loads(record_path.read_text(encoding="utf-8"))
    record["format"] = 1
    del record["report"]["xxh3_128"]
    del record["shifts"]
    del record["posterior"]
    record_path.write_text(json.dumps(record), encoding="utf-8")


def drift_second_run(args, folder):
    """Makes the example's second run lose its first significant scale factor (a run that drifted),
    so that a split clade exists, and views the runs again; gives the reports."""
    drop_significance(folder, "run2.txt.csv")
    run_example.run([args.view, "-q", "--log", "run1.log", "--log", "run2.log", "tree.nex", "run1.txt.csv",
                     "run2.txt.csv"], folder)
    return [run_example.read_report(Path(folder) / name) for name in ("run1.txt.csv", "run2.txt.csv")]


class Page:
    """The open page, through its buttons, keys and read-only hook."""

    def __init__(self, driver):
        self.driver = driver

    def hook(self, call):
        return self.driver.execute_script("return morlanView." + call)

    def click(self, element_id):
        self.driver.find_element(By.ID, element_id).click()

    @staticmethod
    def outside(points, box):
        """The points that lie outside the box."""
        return [p for p in points if not (box["left"] <= p["x"] <= box["right"] and box["top"] <= p["y"] <= box["bottom"])]

    def window(self):
        w, h = self.driver.execute_script("return [innerWidth, innerHeight]")
        return {"left": 0, "top": 0, "right": w, "bottom": h}

    def canvas(self):
        return self.hook("canvasBox()")

    def click_at(self, x, y):
        """Clicks the tree at a point in the window's coordinates."""
        box = self.canvas()
        area = self.driver.find_element(By.ID, "tree")
        ActionChains(self.driver).move_to_element_with_offset(
            area, x - box["left"] - box["width"] / 2, y - box["top"] - box["height"] / 2).click().perform()


def fit_checks(page, marks_wanted):
    bounds, window = page.hook("treeBounds()"), page.window()
    corners = [{"x": bounds["left"], "y": bounds["top"]}, {"x": bounds["right"], "y": bounds["bottom"]}]
    marks = page.hook("marks()")
    return [
        ("the whole tree inside the window", page.outside(corners, window), []),
        ("every mark inside the window", page.outside(marks, window), []),
        ("a mark for every significant clade", sorted({m["node"] for m in marks}), marks_wanted),
    ]


def colour_checks(page):
    """Each colouring has its own legend, and the export follows the choice."""
    select = Select(page.driver.find_element(By.ID, "colour-by"))
    titles, exported_titles = [], []
    for option in [o.get_attribute("value") for o in select.options]:
        select.select_by_value(option)
        titles.append(page.driver.find_element(By.CSS_SELECTOR, "#legend svg text").text)
        legend = ET.fromstring(page.hook("svg()").encode("utf-8")).find(f"{SVG}g[@class='legend']")
        exported_titles.append(legend.find(f"{SVG}text").text)
    select.select_by_index(0)
    return [
        ("a legend title per colouring", len(set(titles)), len(select.options)),
        ("the export's legend as the page's", exported_titles, titles),
    ]


def scaled_depths(parents, reports):
    """Every node's distance from the root on the rate-scaled tree, from the reports: each branch its
    length times the mean over runs of "Mean Scalar" (its length alone where that is no number)."""
    rows = [{int(row["ID"]): row for row in report.values()} for report in reports]
    depths = [0.0] * len(parents)
    for i in range(1, len(parents)):
        factor = sum(float(r[i]["Mean Scalar"] or "nan") for r in rows) / len(rows)
        depths[i] = depths[parents[i]] + float(rows[0][i]["Branch Length"]) * (1.0 if math.isnan(factor) else factor)
    return depths


def lengths_checks(page, reports):
    """The switch to the rate-scaled tree: every node drawn and exported at its rate-scaled distance
    from the root (as a share of the deepest tip's), the scale bars saying so; then back."""
    fitted = page.hook("view()")
    parents = page.driver.execute_script("return JSON.parse(document.getElementById('data').textContent).parent")
    wanted = scaled_depths(parents, reports)
    deepest = max(wanted)
    select = Select(page.driver.find_element(By.ID, "lengths"))
    select.select_by_value("scaledLength")
    kx = page.hook("view()")["kx"]
    xs = page.driver.execute_script("return [...Array(%d).keys()].map((i) => morlanView.position(i).x)"
                                    % len(parents))
    svg = ET.fromstring(page.hook("svg()").encode("utf-8"))
    ends = {int(p.get("data-node")): float(re.search(r"H([-\d.]+)$", p.get("d")).group(1))
            for p in svg.iter(SVG + "path") if "branch" in (p.get("class") or "").split()}
    bar = page.driver.find_element(By.ID, "scale-text").text
    exported_bar = "".join(svg.find(f"{SVG}g[@class='scale-bar']").itertext())
    select.select_by_value("length")
    off = lambda shares, tolerance: [i for i, s in enumerate(shares) if abs(s - wanted[i] / deepest) > tolerance]
    return [
        ("a mean scale factor other than 1 to stretch a branch",
         any(float(row["Mean Scalar"] or 1) != 1 for report in reports for row in report.values()), True),
        ("rate-scaled: every node at its scaled distance", off([(x - xs[0]) / kx / deepest for x in xs], 1e-4), []),
        ("rate-scaled: the export's branches end there",
         off([(ends[i] - ends[0]) / EXPORT_TREE_WIDTH for i in range(len(parents))], 2e-4), []),
        ("rate-scaled: the scale bars", [bar.endswith("(rate-scaled length)"), exported_bar.endswith("(rate-scaled length)")],
         [True, True]),
        ("back to the input tree: the first view", page.hook("view()"), fitted),
    ]


def zoom_checks(page):
    """Zoom in, out, rows only and the keys, against the fitted view."""
    fitted = page.hook("view()")
    ratio = lambda a, b, k: round(b[k] / a[k], 3)
    page.click("zoom-in")
    zoomed = page.hook("view()")
    page.click("zoom-out")
    back = page.hook("view()")
    page.click("spread-in")
    spread = page.hook("view()")
    page.click("zoom-fit")
    refit = page.hook("view()")
    page.driver.find_element(By.ID, "tree-area").send_keys("+")
    keyed = page.hook("view()")
    page.driver.find_element(By.ID, "tree-area").send_keys("0")
    return [
        ("zoom in magnifies both ways", (ratio(fitted, zoomed, "kx"), ratio(fitted, zoomed, "ky")), (1.25, 1.25)),
        ("zoom out undoes it", (ratio(fitted, back, "kx"), ratio(fitted, back, "ky")), (1.0, 1.0)),
        ("spreading the tips keeps the depths", (ratio(fitted, spread, "kx"), ratio(fitted, spread, "ky")), (1.0, 1.25)),
        ("fit gives the first view again", refit, fitted),
        ("the + key zooms in", ratio(fitted, keyed, "ky"), 1.25),
        ("the 0 key fits", page.hook("view()"), fitted),
    ]


def search_checks(page, names):
    """Searches for a tip by part of its name, in the other case, and picks it from the list."""
    name = names[len(names) // 2]
    part = name[1:].swapcase() if len(name) > 2 else name.swapcase()
    search = page.driver.find_element(By.ID, "search")
    search.send_keys(part)
    listed = [li.text for li in page.driver.find_elements(By.CSS_SELECTOR, "#matches li")]
    wanted_listed = [n for n in names if part.lower() in n.lower()][:len(listed)]
    next(li for li in page.driver.find_elements(By.CSS_SELECTOR, "#matches li") if li.text == name).click()
    tip = page.hook("marked()")["tip"]
    found = page.hook(f"position({tip})")
    box = page.canvas()
    search.send_keys(Keys.ENTER)
    stepped = page.hook("marked()")["tip"]
    search.send_keys(Keys.ESCAPE)
    escaped = page.hook("marked()")["tip"], search.get_attribute("value")
    search.send_keys(part, Keys.ENTER)
    search.send_keys("x")
    retyped = page.hook("marked()")["tip"]
    search.clear()
    return [
        ("the matches listed", sorted(listed), sorted(wanted_listed)),
        ("the tip found", page_name(page, tip), name),
        ("the found tip in view", page.outside([found], box), []),
        ("the found tip's row tall enough for names", page.hook("view()")["ky"] >= 10, True),
        ("Enter in the search box marks a tip", stepped >= 0, True),
        ("Escape in the search box clears it and the found tip", escaped, (-1, "")),
        ("a new search clears the found tip", retyped, -1),
    ]


def card_checks(page):
    """The hover card, over the tree's right-most tip and then one at the middle, stays inside the
    window, its table unclipped."""
    page.click("zoom-fit")
    tips = page.driver.execute_script("const p = JSON.parse(document.getElementById('data').textContent).parent;"
                                      "const inner = new Set(p); return p.map((_, i) => i).filter((i) => !inner.has(i))"
                                      ".map((i) => ({ i, ...morlanView.position(i) }));")
    tips.sort(key=lambda t: t["x"])
    box, window, found = page.canvas(), page.window(), []
    for tip in (tips[-1], tips[len(tips) // 2], tips[-1]):
        area = page.driver.find_element(By.ID, "tree")
        ActionChains(page.driver).move_to_element_with_offset(
            area, tip["x"] - 2 - box["left"] - box["width"] / 2, tip["y"] - box["top"] - box["height"] / 2).perform()
        card = page.driver.execute_script("const c = document.getElementById('card'), b = c.getBoundingClientRect();"
                                          "return { shown: c.style.display, x: b.left, y: b.top, right: b.right, bottom: b.bottom,"
                                          "clipped: c.scrollWidth > c.clientWidth };")
        corners = [{"x": card["x"], "y": card["y"]}, {"x": card["right"], "y": card["bottom"]}]
        found.append((card["shown"], page.outside(corners, window), card["clipped"]))
    ActionChains(page.driver).move_by_offset(0, 0).send_keys(Keys.ESCAPE).perform()
    return [("the card inside the window, unclipped", found, [("block", [], False)] * 3)]


def trace_checks(args, driver, folder):
    """A run still climbing at its start, its first fifth the burn-in: every point of its trace
    inside the plot, the burn-in shaded."""
    log = (Path(folder) / "run1.log").read_text(encoding="utf-8").split("\n")
    first = next(k for k, line in enumerate(log) if line.startswith("Iteration")) + 1
    for k in range(first, first + 100):
        cells = log[k].split("\t")
        cells[1] = str(float(cells[1]) - 20 * (first + 100 - k))
        log[k] = "\t".join(cells)
    (Path(folder) / "climb.log").write_text("\n".join(log), encoding="utf-8")
    shutil.copy(Path(folder) / "run1.txt", Path(folder) / "climb.txt")
    run_example.run([args.post_processor, "--burnin", "20%", "tree.nex", "climb.txt", "climb.log"], folder)
    run_example.run([args.view, "-q", "-o", "climb", "tree.nex", "climb.txt.csv"], folder)
    open_page(driver, Path(folder) / "climb.html")
    plot = driver.execute_script("""
      const svg = document.getElementById("trace"), axis = svg.querySelector("path.axis").getBBox();
      const line = svg.querySelector("path.trace-line").getAttribute("d").match(/-?[\\d.]+ -?[\\d.]+/g).map((p) => p.split(" ").map(Number));
      const burn = [...svg.querySelectorAll("rect.burn")].map((r) => [r.x.baseVal.value, r.width.baseVal.value]);
      const rows = JSON.parse(document.getElementById("data").textContent).traces[0].rows;
      return { axis: [axis.x, axis.y, axis.x + axis.width, axis.y + axis.height], line, burn, rows };""")
    x0, y0, x1, y1 = plot["axis"]
    outside = [p for p in plot["line"] if not (x0 - 0.1 <= p[0] <= x1 + 0.1 and y0 - 0.1 <= p[1] <= y1 + 0.1)]
    burn_end = x0 + (x1 - x0) * (plot["rows"] // 5) / (plot["rows"] - 1)
    return [
        ("a climbing trace: every point inside the plot", outside, []),
        ("a climbing trace: its lowest point at the plot's foot", round(max(p[1] for p in plot["line"]), 0) >= y1 - 0.1 * (y1 - y0), True),
        ("the burn-in shaded once, to its last row", [(round(x, 1), round(x + w, 0)) for x, w in plot["burn"]],
         [(round(x0, 1), round(burn_end, 0))]),
    ]


def ladder_checks(args, driver):
    """A ladder of 150 tips with long names. Zoomed to from its card, the clade below the root (149
    tips) has rows tall enough for names, its node clear of the canvas's edges. Collapsed, at the
    fit and zoomed in, the clades' labels end inside the canvas, never under the side panel."""
    folder = Path(tempfile.mkdtemp(prefix="morlan-view-ladder-"))
    try:
        run_example.write_named_run(folder, [f"Taxon_{k:03d}_" + "with_a_long_name_" * 6 for k in range(150)])
        run_example.run([args.post_processor, "-q", "tree.nex", "run.txt", "run.log"], folder)
        run_example.run([args.view, "-q", "tree.nex", "run.txt.csv"], folder)
        open_page(driver, folder / "morlan-view.html")
        page, ends = Page(driver), []
        clade = driver.execute_script("const p = JSON.parse(document.getElementById('data').textContent).parent;"
                                      "return p.findIndex((q, i) => q === 0 && p.includes(i));")
        stem = page.hook(f"position({clade})")
        page.click_at(stem["x"] - 3, stem["y"])
        page.driver.find_element(By.CSS_SELECTOR, '#card button[data-action="zoom"]').click()
        box = page.canvas()
        inner = {"left": box["left"] + 2 * MARK_R, "right": box["right"] - 2 * MARK_R, "top": box["top"] + 2 * MARK_R,
                 "bottom": box["bottom"] - 2 * MARK_R}
        zoomed = (page.hook("marked()")["clade"], page.hook("view()")["ky"] >= 10,
                  page.outside([page.hook(f"position({clade})")], inner))
        page.click("collapse-quiet")
        for _ in range(3):
            ends.append(page.hook("treeBounds()")["right"] <= page.canvas()["right"])
            page.click("zoom-in")
    finally:
        shutil.rmtree(folder)
    return [("a clade of 149 tips zoomed to: names shown, its node clear of the edges", zoomed, (clade, True, [])),
            ("collapsed clades' long labels end inside the canvas", ends, [True] * 3)]


def tip_names(driver):
    """The tip names the page holds, in preorder (top to bottom)."""
    return driver.execute_script("return JSON.parse(document.getElementById('data').textContent).name.filter((n) => n)")


def page_name(page, node):
    return page.driver.execute_script(f"return JSON.parse(document.getElementById('data').textContent).name[{node}]")


def step_checks(page):
    """Next significant visits the table's clades in order, each brought into view."""
    order = page.hook("tableOrder()")
    box = page.canvas()
    inner = {"left": box["left"] + 2 * MARK_R, "right": box["right"] - 2 * MARK_R, "top": box["top"] + 2 * MARK_R,
             "bottom": box["bottom"] - 2 * MARK_R}
    tips = page.driver.execute_script("const p = JSON.parse(document.getElementById('data').textContent).parent, n = p.map(() => 0);"
                                      "for (let i = p.length - 1; i > 0; i--) n[p[i]] += n[i] || 1; return n;")
    visited, out_of_view, unnamed = [], [], []
    for _ in order:
        page.click("next-sig")
        clade = page.hook("marked()")["clade"]
        visited.append(clade)
        out_of_view += page.outside([page.hook(f"position({clade})")], box)
        out_of_view += page.outside([m for m in page.hook("marks()") if m["node"] == clade], inner)
        if tips[clade] <= 400 and page.hook("view()")["ky"] < 10:
            unnamed.append(clade)
    ActionChains(page.driver).send_keys(Keys.ESCAPE).perform()
    escaped = page.hook("marked()")["clade"]
    rows = page.driver.find_elements(By.CSS_SELECTOR, "#clades tbody tr")
    rows[-1].click()
    clicked = page.hook("marked()")["clade"]
    rows[0].send_keys(Keys.ENTER)
    return [
        ("next significant visits the table's order", visited, order),
        ("each visited clade in view, its marks clear of the edges", out_of_view, []),
        ("each visited clade of up to 400 tips with rows tall enough for names", unnamed, []),
        ("Escape takes away the marked clade", escaped, -1),
        ("a click on a table row zooms to its clade", clicked, int(rows[-1].get_attribute("data-node"))),
        ("Enter on a table row zooms to its clade", page.hook("marked()")["clade"], int(rows[0].get_attribute("data-node"))),
    ]


def collapse_checks(page, marks_wanted, names):
    """Collapses the whole tree from the root's card: every tip hidden, every mark kept, on the
    collapsed row; a click on the triangle expands it. Then collapses every clade without a shift."""
    page.click("zoom-fit")
    root = page.hook("position(0)")
    page.click_at(root["x"] - 5, root["y"])
    page.driver.find_element(By.CSS_SELECTOR, '#card button[data-action="toggle"]').click()
    after = exported(page.hook("svg()"))["names"]
    marks = page.hook("marks()")
    row = page.hook("position(0)")["y"]
    page.click_at(root["x"] + 30, row)
    expanded = page.hook("position(1)")["shown"]
    page.click("collapse-quiet")
    quiet = fit_checks(page, marks_wanted)
    page.click("expand-all")
    return [
        ("collapsed: no tip's name drawn", [n for n in after if n in set(names)], []),
        ("collapsed: the tip count shown", [n.endswith(f"\u25b8 {len(names)} tips") for n in after], [True]),
        ("collapsed: every mark kept", sorted({m["node"] for m in marks}), marks_wanted),
        ("collapsed: the marks on the clade's row", sorted({round(m["y"] - row, 3) for m in marks}), [0]),
        ("a click on the triangle expands it", expanded, True),
    ] + [("after collapsing quiet clades: " + what, found, wanted) for what, found, wanted in quiet]


def number(cell):
    return float(cell) if cell else None


def trace_rows(diagnostics):
    with open(diagnostics, newline="", encoding="utf-8") as f:
        return [row for row in csv.DictReader(f) if row["section"] == "trace"]


def generous(row):
    """The run's significance tests assume more independent samples than its bulk-ESS."""
    bulk, test = number(row["ess_bulk"]), number(row["test_n"])
    return bulk is not None and test is not None and test > bulk


def converged(row):
    """Whether a run converged, from its trace row, as the report guide defines it."""
    bulk, tail = number(row["ess_bulk"]), number(row["ess_tail"])
    return bulk is not None and tail is not None and bulk > 100 and tail > 100


def runs_row(diagnostics):
    with open(diagnostics, newline="", encoding="utf-8") as f:
        return [row for row in csv.DictReader(f) if row["section"] == "runs"]


def calibration_in_order(note):
    """Whether a note's two counts read as they compare: the test's above the trace's."""
    found = re.fullmatch(r"the test assumes ([0-9.]+) independent samples?, the trace supports ([0-9.]+): read .*", note)
    return bool(found) and float(found[1]) > float(found[2])


def verdict_checks(driver, parts, diagnostics, what):
    """Each run's verdict and calibration note in the CSV, the ESS table and the page's data; the
    header's: the CSV's runs row, calling the runs converged only when every run is and R-hat (with
    several) is below 1.01, with a note for every run whose tests assume more samples than its
    bulk-ESS."""
    traces = trace_rows(diagnostics)
    rhat = number(traces[0]["rhat"])
    good = all(map(converged, traces)) and (len(traces) == 1 or (rhat is not None and rhat < 1.01))
    together = runs_row(diagnostics)
    data = driver.execute_script("const D = JSON.parse(document.getElementById('data').textContent); "
                                 "return [D.runs.map((r) => r.converged), D.traces.map((t) => t.verdict), "
                                 "D.traces.map((t) => t.calibration)]")
    notes = [row["calibration"] for row in traces]
    return [
        (what + ": each run's verdict in the CSV", [row["verdict"] == "converged" for row in traces],
         [converged(row) for row in traces]),
        (what + ": a reason for each run not converged", [row["verdict"].startswith("not converged: ")
                                                          for row in traces], [not converged(row) for row in traces]),
        (what + ": each run's verdict in the ESS table and the page's data", [parts.verdicts, data[1]],
         [[row["verdict"] for row in traces]] * 2),
        (what + ": each run's converged flag in the page's data", data[0], [converged(row) for row in traces]),
        (what + ": a calibration note for each run whose tests are too generous", [n != "" for n in notes],
         [generous(row) for row in traces]),
        (what + ": each note's counts in their order", [calibration_in_order(n) for n in notes if n],
         [True] * sum(map(generous, traces))),
        (what + ": each run's calibration note in the ESS table and the page's data", [parts.calibrations, data[2]],
         [notes] * 2),
        (what + ": one runs row in the CSV", len(together), 1),
        (what + ": the header's verdict is the CSV's", parts.facts.get("Convergence"), together[0]["verdict"]),
        (what + ": the header says converged only when it is", together[0]["verdict"] == "converged", good),
        (what + ": the header's calibration notes are the CSV's", parts.facts.get("Calibration", ""),
         together[0]["calibration"]),
        (what + ": the header notes every run whose tests are too generous",
         [row["run"] for row in traces if f"{row['run']}: {row['calibration']}" in together[0]["calibration"]],
         [row["run"] for row in traces if generous(row)]),
    ]


def one_log_checks(args, driver, folder):
    """The first run viewed alone with its log: its verdict in the table and the header."""
    run_example.run([args.view, "-q", "-o", "one", "--log", "run1.log", "tree.nex", "run1.txt.csv"], folder)
    root = open_page(driver, Path(folder) / "one.html")
    parts = PageParts()
    parts.feed(driver.page_source)
    return [("one log: the page marked itself ready", root, ["true", None]),
            *verdict_checks(driver, parts, Path(folder) / "one-diagnostics.csv", "one log")]


def tidy_rows(folder, prefix="morlan-view"):
    with open(Path(folder) / f"{prefix}.csv", newline="", encoding="utf-8") as f:
        return list(csv.DictReader(f))


def ess_tests(tidy):
    """From the tidy CSV: each parameter's runs significant by the test over the ESS, per clade; the
    clades significant in some run by either test; those the two tests call differently somewhere."""
    runs = {"beta": {}, "scalar": {}}
    listed, differ = set(), set()
    for row in tidy:
        node = int(row["id"])
        for parameter, counts in runs.items():
            sig, sig_ess = row[f"{parameter}_sig"], row[f"{parameter}_sig_ess"]
            counts[node] = counts.get(node, 0) + (sig_ess == "1")
            if "1" in (sig, sig_ess):
                listed.add(node)
            if sig_ess not in ("", sig):
                differ.add(node)
    return runs, sorted(listed), sorted(differ)


def shift_checks(driver, folder, runs):
    """The number of shifts: PREFIX-shifts.csv gives each recorded run's distribution over its kept
    samples, the diagnostics the ESS of each count, and the page draws a bar for each count a run
    reached and a trace per run, for the kind chosen."""
    with open(Path(folder) / "morlan-view-shifts.csv", newline="", encoding="utf-8") as f:
        table = list(csv.DictReader(f))
    with open(Path(folder) / "morlan-view-diagnostics.csv", newline="", encoding="utf-8") as f:
        ess_rows = [row for row in csv.DictReader(f) if row["section"] == "shifts"]
    recorded, wanted = [], []
    for r, run in enumerate(runs):
        record = json.loads((Path(folder) / f"{run}.csv.json").read_text(encoding="utf-8"))
        if "shifts" not in record:
            continue
        recorded.append(r)
        kept = record["inputs"]["varrates"]["samples_kept"]
        for kind, counts in record["shifts"].items():
            wanted += [(run, kind, k, n, n / kept) for k, n in enumerate(counts["distribution"])]
    found = [(row["run"], row["kind"], int(row["shifts"]), int(row["samples"]), float(row["probability"]))
             for row in table]
    drawn = {}
    for kind in ("scalars", "betas"):
        Select(driver.find_element(By.ID, "shift-kind")).select_by_value(kind)
        drawn[kind] = driver.execute_script("""
          const bars = [...document.querySelectorAll("#shift-distribution rect.shift-bar")];
          return { bars: bars.map((b) => [Number(b.dataset.run), Number(b.dataset.count)]),
                   lines: [...document.querySelectorAll("#shift-trace path.shift-line")].map((p) => Number(p.dataset.run)) };""")
    return [
        ("shifts.csv: each recorded run's distribution over its kept samples", found, wanted),
        ("diagnostics: the ESS of each count of each recorded run", [(row["run"], row["parameter"], bool(row["ess_bulk"]))
                                                                     for row in ess_rows],
         [(runs[r], kind, True) for r in recorded for kind in ("scalars", "faster", "slower", "betas")]),
        *[(f"page: a {kind} bar for each count a run reached", sorted(drawn[kind]["bars"]),
           sorted([runs.index(run), k] for run, what, k, n, _ in wanted if what == kind and n > 0)) for kind in drawn],
        ("page: a shift trace per recorded run", drawn["betas"]["lines"], recorded),
    ]


def clade_table(driver):
    """The clade table's column titles and its rows: node, classes and cell texts."""
    return driver.execute_script(
        "const t = document.getElementById('clades');"
        "return [[...t.tHead.rows[0].cells].map((c) => c.textContent),"
        "  [...t.tBodies[0].rows].map((r) => [Number(r.dataset.node), r.className.split(' '), [...r.cells].map((c) => c.textContent)])]")


def record_cells(record):
    """What the header's row of a run shows of its record, cell by cell: parts of each cell's text."""
    def facts(name):
        f = record["inputs"][name]
        return [Path(f["path"]).name, f["sha256"][:12]]
    kept = record["inputs"]["varrates"]
    warnings = record["warnings"]["count"]
    return [facts("tree"), facts("varrates"), facts("log"), [record["options"]["burnin"]["given"] or "none"],
            [], ["yes" if record["options"]["propagate"] else "no"], [record["options"]["taxa"]],
            [f"{kept['samples_kept']:,} ({kept['first_iteration_kept']:,}\u2013{kept['last_iteration_kept']:,})"],
            [f"{warnings:,} (" if warnings else "none"]]


def header_checks(driver, folder, runs):
    """Each run's line in the header against its record (REPORT.json); a banner only for runs made with warnings."""
    rows = driver.execute_script("return [...document.querySelectorAll('#record-table tbody tr')]"
                                 ".map((r) => [...r.cells].map((c) => c.textContent))")
    wanted, found, warned = [], [], False
    for run, row in zip(runs, rows):
        record = json.loads((Path(folder) / f"{run}.csv.json").read_text(encoding="utf-8"))
        warned = warned or record["warnings"]["count"] > 0
        wanted.append([run] + [True] * 9)
        found.append([row[0]] + [all(part in cell for part in parts) for cell, parts in zip(row[1:], record_cells(record))])
    return [
        ("header: a line per run's record", len(rows), len(runs)),
        ("header: each run's inputs, options, samples and warnings as its record says", found, wanted),
        # A generated run's short trace is warned of (it has not converged); the example's runs are clean.
        ("a banner only for runs made with warnings", driver.execute_script("return document.getElementById('banner').hidden"),
         not warned),
    ]


def card_cells(page, node):
    """The pinned card of `node`: its column titles, each run's cells and its whole text."""
    page.driver.execute_script(f"document.querySelector('#clades tr[data-node=\"{node}\"]').click()")
    at = page.hook(f"position({node})")
    page.click_at(at["x"] - 4, at["y"])
    cells, text = page.driver.execute_script(
        "const rows = [...document.querySelectorAll('#card table tr')];"
        "return [rows.map((r) => [...r.cells].map((c) => [c.textContent, c.className])), document.getElementById('card').textContent]")
    page.driver.find_element(By.CSS_SELECTOR, '#card button[data-action="close"]').click()
    return [title for title, _ in cells[0]], cells[1:], text


def near(text, value):
    if value == "":
        return text == "\u2013"
    return text != "\u2013" and math.isclose(float(text), float(value), rel_tol=1e-3, abs_tol=1e-9)


def ess_card_checks(page, tidy, runs, node):
    """The card's Z and Sig over the ESS, per run, as the tidy CSV has them; a Sig marked where the
    two tests differ."""
    titles, rows, text = card_cells(page, node)
    z = [k for k, t in enumerate(titles) if t == "Z (ESS)"]
    sig = [k for k, t in enumerate(titles) if t == "Sig (ESS)"]
    by_run = {row["run"]: row for row in tidy if int(row["id"]) == node}
    found_z, found_marks, wanted_marks = [], [], []
    for run, cells in zip(runs, rows):
        row = by_run[run]
        found_z += [near(cells[k][0], row[f"{p}_z_ess"]) for k, p in zip(z, ("beta", "scalar"))]
        found_marks += ["differs" in cells[k][1] for k in sig]
        wanted_marks += [row[f"{p}_sig_ess"] not in ("", row[f"{p}_sig"]) for p in ("beta", "scalar")]
    return [
        ("card: Z and Sig over the ESS for both parameters", (len(z), len(sig)), (2, 2)),
        ("card: each run's Z over the ESS as the tidy CSV's", found_z, [True] * 2 * len(runs)),
        ("card: a Sig over the ESS marked where the tests differ", found_marks, wanted_marks),
        ("card: the report's ID of the clade", f"ID {by_run[runs[0]]['id']} \u00b7" in text, True),
    ]


def ess_checks(page, folder, runs):
    """The clade table lists the clades significant by either test, gives each parameter's runs
    significant over the ESS, and marks (and on demand lists alone) the clades where the tests differ."""
    tidy = tidy_rows(folder)
    counts, listed, differ = ess_tests(tidy)
    titles, rows = clade_table(page.driver)
    columns = {p: titles.index(f"{p.capitalize()} sig (ESS)") for p in counts}
    found = {p: {node: cells[k] for node, _, cells in rows} for p, k in columns.items()}
    wanted = {p: {node: f"{counts[p][node]}/{len(runs)}" for node, _, _ in rows} for p in counts}
    marked = sorted(node for node, classes, _ in rows if "differs" in classes)
    hidden = page.driver.execute_script("return document.getElementById('only-differing').hidden")
    checks = [
        ("table: each parameter's runs significant over the ESS", found, wanted),
        ("table: the clades where the tests differ marked", marked, differ),
        ("table: the button and the column for them only when there are some", (hidden, "Tests" in titles), (not differ, bool(differ))),
    ]
    if not hidden:
        page.click("only-differing")
        alone = sorted(node for node, _, _ in clade_table(page.driver)[1])
        page.click("only-differing")
        checks += [("table: the button lists those clades alone", alone, differ),
                   ("table: and all again", len(clade_table(page.driver)[1]), len(rows))]
    return checks + ess_card_checks(page, tidy, runs, differ[0] if differ else listed[0])


DENSITY_PLOTS = """
return [...document.querySelectorAll(arguments[0] + ' .density-plot')].map((p) => ({
  parameter: p.dataset.parameter,
  runs: [...p.querySelectorAll('path.density')].map((e) => Number(e.dataset.run)),
  hpd: [...p.querySelectorAll('rect.hpd')].map((e) => [Number(e.getAttribute('x')), Number(e.getAttribute('width'))]),
  mean: [...p.querySelectorAll('line.mean')].map((e) => Number(e.getAttribute('x1'))),
}));
"""


def mean_within_hpd(plot, rows, log2):
    """Each run's mean on the plot where the tidy CSV's values put it against its HPD bar's ends."""
    axis = (lambda v: math.log2(v)) if log2 else (lambda v: v)
    found, wanted = [], []
    for (x, width), mean, row in zip(plot["hpd"], plot["mean"], rows):
        key = "scalar" if log2 else "beta"
        low, high = axis(float(row[f"{key}_hpd_low"])), axis(float(row[f"{key}_hpd_high"]))
        found.append(mean)
        wanted.append(x + width * (axis(float(row[f"{key}_mean_present"])) - low) / (high - low))
    # Within a pixel: the page's mean has four digits, its places a tenth of a pixel.
    return all(abs(f - w) <= 1.0 for f, w in zip(found, wanted)) or (found, wanted)


def density_checks(page, folder, runs):
    """A clade's densities where present on its pinned card: a plot per parameter present in some
    run, an outline, an HPD bar and a mean per run that has it, each mean where the tidy CSV's values
    put it between the HPD interval's ends; the panel the click pins stays when the card closes, and
    Escape closes it."""
    tidy = {(int(row["id"]), row["run"]): row for row in tidy_rows(folder)}
    listed = [node for node, _, _ in clade_table(page.driver)[1]]
    # A clade whose scale factor has an HPD interval of some width in every run that has one.
    node = next(n for n in listed if tidy[(n, runs[0])]["scalar_hpd_low"]
                and all(tidy[(n, run)]["scalar_hpd_low"] != tidy[(n, run)]["scalar_hpd_high"] for run in runs
                        if tidy[(n, run)]["scalar_hpd_low"]))
    # A run whose record lacks them (the drifted one, made a record of the first format) has none.
    with_scalar = [r for r, run in enumerate(runs) if tidy[(node, run)]["scalar_hpd_low"]]
    rows = [tidy[(node, runs[r])] for r in with_scalar]
    page.driver.execute_script(f"document.querySelector('#clades tr[data-node=\"{node}\"]').click()")
    at = page.hook(f"position({node})")
    page.click_at(at["x"] - 4, at["y"])
    plots = {plot["parameter"]: plot for plot in page.driver.execute_script(DENSITY_PLOTS, "#card")}
    pinned = page.driver.execute_script(DENSITY_PLOTS, "#density-panel")
    page.driver.find_element(By.CSS_SELECTOR, '#card button[data-action="close"]').click()
    panel = "return [document.getElementById('density-panel').style.display, document.getElementById('density-panel').dataset.node]"
    after_close = page.driver.execute_script(panel)
    ActionChains(page.driver).send_keys(Keys.ESCAPE).perform()
    with_beta = [r for r, run in enumerate(runs) if tidy[(node, run)]["beta_hpd_low"]]
    return [
        ("densities: a plot per parameter present", sorted(plots), ["beta", "scalar"] if with_beta else ["scalar"]),
        ("densities: an outline, HPD bar and mean per run that has them",
         [plots["scalar"]["runs"]] + [len(plots["scalar"][k]) for k in ("hpd", "mean")],
         [with_scalar] + [len(with_scalar)] * 2),
        ("densities: the beta's for the runs that have it", plots.get("beta", {}).get("runs", []), with_beta),
        ("densities: each run's mean against its HPD interval as the tidy CSV's", mean_within_hpd(plots["scalar"], rows, True),
         True),
        ("densities: the click pins them in the panel", pinned == list(plots.values()), True),
        ("densities: the panel stays when the card closes", after_close, ["block", str(node)]),
        ("densities: Escape closes the panel", page.driver.execute_script(panel)[0], "none"),
    ]


def warned_checks(args, driver):
    """run2.txt made with run1.log: the banner names it and its warnings, its header line folds the
    warnings' texts; without the records the page shows nothing of them."""
    folder = Path(tempfile.mkdtemp(prefix="morlan-view-warned-"))
    try:
        for name in ("tree.nex", "run1.txt", "run1.log", "run2.txt"):
            shutil.copy(Path(args.examples) / name, folder)
        for varrates in ("run1.txt", "run2.txt"):
            run_example.run([args.post_processor, "tree.nex", varrates, "run1.log"], folder)
        # Warnings of more kinds, as a tree of another topology gives them: their counts must not
        # widen the page past the window.
        made = json.loads((folder / "run2.txt.csv.json").read_text(encoding="utf-8"))
        made["warnings"]["per_kind"].update({"node record not a clade": 1372, "node records on one node": 775})
        made["warnings"]["count"] += 1372 + 775
        (folder / "run2.txt.csv.json").write_text(json.dumps(made), encoding="utf-8")
        run_example.run([args.view, "-q", "tree.nex", "run1.txt.csv", "run2.txt.csv"], folder)
        record = made["warnings"]
        open_page(driver, folder / "morlan-view.html")
        banner = driver.execute_script("const b = document.getElementById('banner'); return [b.hidden, b.textContent]")
        listed = len(driver.find_elements(By.CSS_SELECTOR, "#record-table li"))
        widths = driver.execute_script("return [document.documentElement.scrollWidth, innerWidth]")
        for name in ("run1.txt.csv.json", "run2.txt.csv.json"):
            (folder / name).unlink()
        run_example.run([args.view, "-q", "-o", "bare", "tree.nex", "run1.txt.csv", "run2.txt.csv"], folder)
        open_page(driver, folder / "bare.html")
        shown = driver.execute_script(
            "return [document.getElementById('banner').hidden, document.getElementById('records').hidden,"
            " document.getElementById('only-differing').hidden, document.querySelector('#clades thead').textContent]")
    finally:
        shutil.rmtree(folder)
    count = record["count"]
    return [
        ("warned: the run made with warnings gives warnings", record["per_kind"].get("Lh differs", 0) > 0, True),
        ("warned: the banner shows", banner[0], False),
        ("warned: the banner names the run and its warnings", banner[1].startswith(f"run2.txt was made with {count:,} warnings"), True),
        ("warned: the banner says what they mean", "its log may belong to another run" in banner[1], True),
        ("warned: the banner names no clean run", "run1.txt" in banner[1], False),
        ("warned: the record's warnings listed in the header", listed, len(record["shown"])),
        ("warned: the header no wider than the window", widths[0] <= widths[1], True),
        ("no record: no banner, record lines or button", shown[:3], [True, True, True]),
        ("no record: no column of the test over the ESS", [t for t in ("ESS", "Tests") if t in shown[3]], []),
    ]


# Tip names that markup gives a meaning, and characters XML 1.0 forbids (the export makes them blanks).
HOSTILE_NAMES = ['<img src=x onerror="window.pwned = 1">', "a&b", "it's", 'say "hi"', "ctl\x01name", "esc\x1bx",
                 "del\x7fy", "not\ufffechar", "plain"]
XML_FORBIDDEN = str.maketrans({c: " " for c in [*map(chr, range(0x20)), "\x7f", "\ufffe", "\uffff"]})
# Record texts that would run script if they reached the markup as they are. The digest opens an
# element whose attributes the next cell, the VarRates file's path, would give: together, as the
# review's record had them, they ran the handler.
HANDLER = "document.title = 'pwned'; window.pwned = 1"
HOSTILE_PATH = f'x" onerror="{HANDLER}" y/"><img src=x onerror="{HANDLER}">.txt'
HOSTILE_TEXT = f'<img src=x onerror="{HANDLER}">'
HOSTILE_DIGEST = '<img src="ab'
HANDLER_PATH = "run onerror=window.pwned=1 .txt"


def craft_record(path):
    record = json.loads(path.read_text(encoding="utf-8"))
    record["inputs"]["tree"]["path"] = HOSTILE_PATH
    record["inputs"]["varrates"]["path"] = HANDLER_PATH
    record["warnings"] = {"count": 1, "per_kind": {HOSTILE_TEXT: 1},
                          "shown": [{"kind": HOSTILE_TEXT, "file": HOSTILE_PATH, "line": 1, "text": HOSTILE_TEXT}]}
    path.write_text(json.dumps(record), encoding="utf-8")


def replace_digest(page):
    """Gives the tree's digest in the page's data the hostile value: a stricter reader of records may
    refuse it there, and the page must hold whatever its data says."""
    text = page.read_text(encoding="utf-8")
    opening = '<script type="application/json" id="data">'
    start = text.index(opening) + len(opening)
    end = text.index("</script>", start)
    data = json.loads(text[start:end])
    data["runs"][0]["record"]["tree"]["sha256"] = HOSTILE_DIGEST
    page.write_text(text[:start] + json.dumps(data).replace("<", "\\u003c") + text[end:], encoding="utf-8")


def hostile_checks(args, driver):
    """A page from tip names and a record crafted to run script: none runs, the texts show as they
    are, and the SVG export is well-formed XML with the names' forbidden characters made blanks. A
    handler slipped into the markup later is refused by the page's policy."""
    folder = Path(tempfile.mkdtemp(prefix="morlan-view-hostile-"))
    try:
        run_example.write_named_run(folder, HOSTILE_NAMES)
        run_example.run([args.post_processor, "-q", "tree.nex", "run.txt", "run.log"], folder)
        craft_record(folder / "run.txt.csv.json")
        run_example.run([args.view, "-q", "tree.nex", "run.txt.csv"], folder)
        replace_digest(folder / "morlan-view.html")
        state = open_page(driver, folder / "morlan-view.html")
        page = Page(driver)
        page.driver.find_element(By.ID, "search").send_keys("img")
        root = page.hook("position(0)")
        page.click_at(root["x"] - 5, root["y"])  # pins the root's card, which names its first tip
        shown = driver.execute_script(
            "return [document.getElementById('record-table').textContent, document.getElementById('banner').textContent,"
            " document.getElementById('matches').textContent, document.getElementById('card').textContent]")
        try:
            names = exported(page.hook("svg()"))["names"]
        except ET.ParseError as e:
            names = f"not XML: {e}"
        driver.execute_script("document.body.insertAdjacentHTML('beforeend', '<img src=\"x\" onerror=\"window.slipped = 1\">')")
        time.sleep(0.5)
        ran = driver.execute_script("return [document.title, window.pwned ?? null, window.slipped ?? null]")
    finally:
        shutil.rmtree(folder)
    return [
        ("hostile: the page marked itself ready", state, ["true", None]),
        ("hostile: no script from the data ran, nor a handler slipped in", ran, ["MorlanView", None, None]),
        ("hostile: the record's path, digest and warning shown as text",
         [part in shown[0] for part in (HOSTILE_PATH.rsplit("/", 1)[1], HOSTILE_DIGEST, HOSTILE_TEXT)], [True] * 3),
        ("hostile: the banner names the warning's kind as text", HOSTILE_TEXT in shown[1], True),
        ("hostile: the match listed as text", shown[2], HOSTILE_NAMES[0]),
        ("hostile: the card names the clade as text", HOSTILE_NAMES[0] in shown[3], True),
        ("hostile: the export is XML, its names with forbidden characters blank", names,
         [name.translate(XML_FORBIDDEN) for name in HOSTILE_NAMES]),
    ]


def console_errors(driver):
    return [e["message"] for e in driver.get_log("browser") if e["level"] == "SEVERE"]


def page_checks(driver, html, reports):
    root = open_page(driver, html)
    page = Page(driver)
    parts = PageParts()
    parts.feed(driver.page_source)
    svg = exported(page.hook("svg()"))
    nodes = len(reports[0])
    betas, scalars = significant(reports, "Sig (Beta * BL)"), significant(reports, "Sig Scalar")
    marked = sorted(set(betas) | set(scalars))
    folder, runs = Path(html).parent, [f"run{r + 1}.txt" for r in range(len(reports))]
    return [
        ("the page marked itself ready", root, ["true", None]),
        ("a significant clade to check", bool(marked), True),
        *fit_checks(page, marked),
        ("export: one branch per node", svg["branches"], list(range(nodes))),
        ("export: significant scale factors heavy", svg["sig"], scalars),
        ("export: scale-factor marks", svg["scalar"], scalars),
        ("export: beta marks", svg["beta"], betas),
        ("export: split clades ringed", sorted(set(svg["split"])), split(reports)),
        ("export: the tip names as text, top to bottom", svg["names"], tip_names(driver)),
        ("export: legend and scale bar", svg["legend and scale bar"], [True, True]),
        *colour_checks(page),
        *lengths_checks(page, reports),
        ("table rows: the clades significant by either test", sorted(parts.table_rows), ess_tests(tidy_rows(folder))[1]),
        ("the table's clade keys as the reports write them", parts.keys,
         {int(row["ID"]): key for key, row in reports[0].items() if int(row["ID"]) in marked}),
        ("split clades listed first", parts.table_rows[:len(parts.split_rows)], sorted(parts.split_rows)),
        ("one likelihood trace per run", parts.traces, list(range(len(reports)))),
        ("one ESS row per run", parts.ess_rows, list(range(len(reports)))),
        ("the verdict below the ESS table", "Convergence:" in parts.advice, True),
        *verdict_checks(page.driver, parts, Path(html).parent / "morlan-view-diagnostics.csv", "two logs"),
        ("scatter points", sorted(parts.points), entering(reports) if len(reports) > 1 else []),

        *zoom_checks(page),
        *search_checks(page, svg["names"]),
        *card_checks(page),
        *step_checks(page),
        *collapse_checks(page, marked, svg["names"]),
        *header_checks(driver, folder, runs),
        *ess_checks(page, folder, runs),
        *density_checks(page, folder, runs),
        *shift_checks(driver, folder, runs),
        ("no script error in the console", console_errors(driver), []),
    ]


def main():
    args = run_example.arguments({"--generate": str, "--tips": int})
    if args.generate:
        folder, reports = view_generated(args)
    else:
        folder, reports = run_example.view_example(args)
        reports = drift_second_run(args, folder)
    try:
        with browser() as driver:
            checks = page_checks(driver, Path(folder) / "morlan-view.html", reports)
            checks += one_log_checks(args, driver, folder)
            checks += trace_checks(args, driver, folder)
            checks += ladder_checks(args, driver)
            checks += warned_checks(args, driver)
            checks += hostile_checks(args, driver)
        if not args.generate:
            # The drifted run's report drops a Sig its ESS still gives: the tests differ there.
            checks.append(("a clade where the tests differ", bool(ess_tests(tidy_rows(folder))[2]), True))
            # So that the header's checks meet the case researchers met: converged by R-hat and
            # ESS, yet tests that count more samples than the trace supports.
            checks.append(("the example's tests assume more samples than its bulk-ESS",
                           any(generous(row) for row in trace_rows(Path(folder) / "morlan-view-diagnostics.csv")), True))
    finally:
        shutil.rmtree(folder)
    return report_checks(checks, f"{len(reports[0])} nodes, {len(split(reports))} split clades; ")


def report_checks(checks, summary=""):
    """Prints each failed check (what, found, wanted) and the tally; gives the exit status."""
    failed = [(what, found, wanted) for what, found, wanted in checks if found != wanted]
    for what, found, wanted in failed:
        print(f"{what}: found {str(found)[:400]}, wanted {str(wanted)[:400]}")
    print(f"{summary}{len(checks) - len(failed)} of {len(checks)} checks passed")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
