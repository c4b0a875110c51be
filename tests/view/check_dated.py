"""The page on a dated tree (the bundled example's tips stretched to one distance from the root) in
headless Chromium: the time axis along the tree and in the exported figures, only while the input
lengths are drawn; the rates through time equal to a computation from the reports, drawn a line per
run with their mean and the band between them; the circular layout with every mark inside the
window, a search, the steps through the significant clades, a collapse and an export that keep
them, and back to the first view. On the example as it is (not dated): no axis and no plot, until
the user turns them on, ages then counted from the tip farthest from the root."""
import re
import shutil
import sys
import xml.etree.ElementTree as ET
from pathlib import Path

from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys
from selenium.webdriver.support.select import Select

import run_example
from check_page import SVG, Page, console_errors, exported, fit_checks, report_checks, significant
from chromium import browser, open_page

SLICES = 40  # the page's slices of time


def stretch_tips(newick):
    """The Newick tree with each tip's branch lengthened so that every tip lies as far from the root
    as the farthest one."""
    tokens = re.findall(r"[(),;]|:[^(),;]*|[^(),:;]+", newick)
    parent, length, at, open_nodes, last = [], [], {}, [], None
    for k, token in enumerate(tokens):
        if token == "(":
            parent.append(open_nodes[-1] if open_nodes else -1)
            length.append(0.0)
            open_nodes.append(len(parent) - 1)
            last = None
        elif token == ")":
            last = open_nodes.pop()
        elif token.startswith(":"):
            length[last], at[last] = float(token[1:]), k
        elif token == ",":
            last = None
        elif token != ";" and last is None and token.strip():
            parent.append(open_nodes[-1])
            length.append(0.0)
            last = len(parent) - 1
    depth = [0.0] * len(parent)
    for i in range(1, len(parent)):
        depth[i] = depth[parent[i]] + length[i]
    tips = set(range(len(parent))) - set(parent)
    height = max(depth[i] for i in tips)
    for i in tips:
        tokens[at[i]] = f":{length[i] + height - depth[i]:.6f}"
    return "".join(tokens)


def view_dated(args, folder):
    """The example's runs on its tree with the tips stretched: the reports."""
    text = (Path(folder) / "tree.nex").read_text(encoding="utf-8")
    start = text.index("(")
    end = text.index(";", start) + 1
    (Path(folder) / "dated.nex").write_text(text[:start] + stretch_tips(text[start:end]) + text[end:], encoding="utf-8")
    return run_example.view_runs(args, folder, "dated.nex", [("run1.txt", "run1.log"), ("run2.txt", "run2.log")], "dated-view")


def rates_by_hand(parents, reports):
    """Per slice of ages, each run's mean over the branches of "Mean Scalar" (as the page holds it,
    to 4 digits; none is 1) weighted by the time the branch spends in the slice."""
    rows = [{int(row["ID"]): row for row in report.values()} for report in reports]
    depth = [0.0] * len(parents)
    for i in range(1, len(parents)):
        depth[i] = depth[parents[i]] + float(rows[0][i]["Branch Length"])
    height = max(depth)
    width = height / SLICES
    runs = []
    for run in rows:
        factor = [float(f"{float(run[i]['Mean Scalar']):.4g}") if run[i]["Mean Scalar"] else 1.0 for i in range(len(parents))]
        curve = []
        for s in range(SLICES):
            weights = [(min(height - depth[parents[i]], (s + 1) * width) - max(height - depth[i], s * width), i)
                       for i in range(1, len(parents))]
            weights = [(w, i) for w, i in weights if w > 0]
            curve.append(sum(w * factor[i] for w, i in weights) / sum(w for w, _ in weights))
        runs.append(curve)
    mean = [sum(values) / len(values) for values in zip(*runs)]
    return height, runs, mean, [min(v) for v in zip(*runs)], [max(v) for v in zip(*runs)]


def differ(found, wanted, tolerance=1e-9):
    """The places where two lists of numbers differ by more than a relative tolerance."""
    return [k for k, (a, b) in enumerate(zip(found, wanted)) if abs(a - b) > tolerance * max(1.0, abs(b))] + \
        ([] if len(found) == len(wanted) else ["length"])


def data_of(driver, key):
    return driver.execute_script(f"return JSON.parse(document.getElementById('data').textContent).{key}")


def rates_checks(page, reports, what="rates"):
    parents = data_of(page.driver, "parent")
    height, runs, mean, low, high = rates_by_hand(parents, reports)
    ages = page.hook("ages()")
    plot = page.driver.execute_script("""
      const svg = document.getElementById("rates");
      return [document.getElementById("rates-section").hidden, [...svg.querySelectorAll("path.rate-line")].map((p) => Number(p.dataset.run)),
        svg.querySelectorAll("path.rate-mean").length, svg.querySelectorAll("path.rate-band").length,
        svg.querySelector("path.rate-mean").getAttribute("d").split("L").length];""")
    rates = ages["rates"]
    checks = [
        ("the height, the youngest tip's distance from the root", differ([ages["height"]], [height], 1e-6), []),
        ("slices of equal time from age 0", differ(rates["edges"], [height * k / SLICES for k in range(SLICES + 1)], 1e-6), []),
        ("some slice faster than no change", max(mean) > 1, True),
        *[(f"run {r + 1} as computed from its report", differ(rates["runs"][r], runs[r], 1e-6), []) for r in range(len(runs))],
        ("the mean over runs", differ(rates["mean"], mean, 1e-6), []),
        ("the band from the lowest run to the highest", [differ(rates["low"], low, 1e-6), differ(rates["high"], high, 1e-6)], [[], []]),
        ("the plot shown, a line per run, their mean and the band", plot[:4], [False, list(range(len(runs))), 1, 1]),
        ("the plot's mean through every slice", plot[4], SLICES),
    ]
    return [(what + ": " + name, found, wanted) for name, found, wanted in checks]


def axis_checks(page):
    """The time axis: ticks from the youngest tip (at the tips' x) back towards the root, in the
    view and in the exported figures; none on the rate-scaled tree."""
    ticks = page.hook("ages()")["ticks"]
    parents = data_of(page.driver, "parent")
    tip = page.hook(f"position({next(i for i in range(len(parents)) if i not in set(parents))})")
    axes = [ET.fromstring(page.hook(call).encode("utf-8")).find(f".//{SVG}g[@class='time-axis']") for call in ("svg()", "figure('view', 'a4')")]
    axis_texts = [["".join(t.itertext()) for t in axis.iter(SVG + "text")] if axis is not None else [] for axis in axes]
    bar_hidden = page.driver.execute_script("return document.getElementById('scale-bar').hidden")
    select = Select(page.driver.find_element(By.ID, "lengths"))
    select.select_by_value("scaledLength")
    scaled = (page.hook("ages()")["ticks"], "time-axis" in page.hook("svg()"),
              page.driver.execute_script("return document.getElementById('scale-bar').hidden"))
    select.select_by_value("length")
    return [
        ("axis: three or more ticks, youngest first", (len(ticks) >= 3, [t["age"] for t in ticks] == sorted(t["age"] for t in ticks)),
         (True, True)),
        ("axis: age 0 under the tips", [round(t["x"] - tip["x"], 3) for t in ticks if t["age"] == 0], [0]),
        ("axis: evenly spaced", len({round((b["x"] - a["x"]) / (a["age"] - b["age"]), 6) for a, b in zip(ticks, ticks[1:])}), 1),
        ("axis: the scale bar gives way to it", bar_hidden, True),
        ("axis: in the whole tree's and the view's figures, with its caption",
         [("age before the youngest tip" in texts, "0" in texts) for texts in axis_texts], [(True, True)] * 2),
        ("axis: none on the rate-scaled tree, the scale bar back", scaled, ([], False, False)),
    ]


def circular_checks(page, marked, names):
    """The switch to the circular layout: every mark inside the window; a search, the steps through
    the significant clades and a collapse that keep them; an export of every branch and mark with
    the time axis's rings; and back to the first view."""
    fitted = page.hook("view()")
    select = Select(page.driver.find_element(By.ID, "layout"))
    select.select_by_value("circle")
    checks = [("circular: " + what, found, wanted) for what, found, wanted in fit_checks(page, marked)]
    svg, tree = exported(page.hook("svg()")), ET.fromstring(page.hook("svg()").encode("utf-8"))
    rings = len(tree.findall(f".//{SVG}g[@class='time-axis']/{SVG}circle"))
    box = page.canvas()
    search = page.driver.find_element(By.ID, "search")
    search.send_keys(names[len(names) // 3], Keys.ENTER)
    found = page.hook("marked()")["tip"]
    found_at = page.outside([page.hook(f"position({found})")], box)
    search.send_keys(Keys.ESCAPE)
    stepped = []
    for _ in page.hook("tableOrder()"):
        page.click("next-sig")
        clade = page.hook("marked()")["clade"]
        stepped += page.outside([page.hook(f"position({clade})")] + [m for m in page.hook("marks()") if m["node"] == clade], box)
    page.click("zoom-fit")
    root = page.hook("position(0)")
    page.click_at(root["x"], root["y"])
    page.driver.find_element(By.CSS_SELECTOR, '#card button[data-action="toggle"]').click()
    collapsed = (sorted({m["node"] for m in page.hook("marks()")}), page.hook("position(1)")["shown"],
                 exported(page.hook("svg()"))["scalar"] + exported(page.hook("svg()"))["beta"])
    page.click("expand-all")
    select.select_by_value("rows")
    return checks + [
        ("circular: the export's branch per node", svg["branches"], list(range(len(data_of(page.driver, "parent"))))),
        ("circular: the export's marks", sorted(svg["scalar"] + svg["beta"]), sorted(significant_marks(page))),
        ("circular: the export's rings of the time axis", rings >= 3, True),
        ("circular: a tip found by search in view", (found >= 0, found_at), (True, [])),
        ("circular: each significant clade stepped to in view, its marks too", stepped, []),
        ("circular: collapsed from the centre's card, every mark kept, the tips hidden",
         (collapsed[0], collapsed[1], sorted(collapsed[2])), (marked, False, sorted(significant_marks(page)))),
        ("back in rows: the first view", page.hook("view()"), fitted),
    ]


def significant_marks(page):
    """The node of every mark the page draws (a clade significant for both parameters has two)."""
    return [m["node"] for m in page.hook("marks()")]


def undated_checks(driver, html, reports):
    """The example's own tree: nothing of ages until the time axis is turned on; then the rates
    through time from the tip farthest from the root, the youngest."""
    open_page(driver, html)
    state = ("return [morlanView.ages().dated, morlanView.ages().ticks.length > 0, morlanView.ages().rates !== null,"
             " document.getElementById('rates-section').hidden, document.getElementById('scale-bar').hidden,"
             " morlanView.svg().includes('time-axis')]")
    shown = driver.execute_script(state)
    driver.find_element(By.ID, "ages").click()
    turned_on = driver.execute_script(state)
    return [("undated: no axis, rates plot or axis in the export; the scale bar", shown, [False, False, False, True, False, False]),
            ("undated, the axis turned on: the axis, the plot and the axis in the export", turned_on, [False, True, True, False, True, True]),
            *rates_checks(Page(driver), reports, "undated, the axis turned on")]


def main():
    args = run_example.arguments()
    folder, plain = run_example.view_example(args)
    try:
        reports = view_dated(args, folder)
        with browser() as driver:
            state = open_page(driver, Path(folder) / "dated-view.html")
            page = Page(driver)
            marked = sorted(set(significant(reports, "Sig (Beta * BL)")) | set(significant(reports, "Sig Scalar")))
            names = [n for n in data_of(driver, "name") if n]
            checks = [("dated: the page marked itself ready", state, ["true", None]),
                      ("dated: the tree found dated, its axis on", (page.hook("ages()")["dated"],
                                                                    driver.find_element(By.ID, "ages").is_selected()), (True, True)),
                      *rates_checks(page, reports), *axis_checks(page), *circular_checks(page, marked, names),
                      ("dated: no script error in the console", console_errors(driver), [])]
            checks += undated_checks(driver, Path(folder) / "morlan-view.html", plain)
    finally:
        shutil.rmtree(folder)
    return report_checks(checks, f"{len(plain[0])} nodes; ")


if __name__ == "__main__":
    sys.exit(main())
