"""Opens MorlanView's page in headless Chromium on the bundled example whose second run has not
converged (a trend added to its likelihood trace) and checks that the page tells converged runs
from the rest: each clade's counts over the converged run with the other's added apart, a hollow
mark where only the run not converged finds the clade, the header naming the run left out; and the
SVG export: each mark with its count as on the screen, and the figure of the view and of a clade
at a page's width, with the legend and the scale bar. Without logs the counts read n/R."""
import math
import shutil
import sys
import tempfile
import xml.etree.ElementTree as ET
from pathlib import Path

from selenium.webdriver.common.by import By
from selenium.webdriver.support.select import Select

import run_example
from check_page import SVG, Page, clade_table, console_errors, drop_significance, exported, report_checks
from chromium import browser, open_page

TREND = 30.0  # Lh units the second run's trace climbs from its first row to its last
A4_RATIO = 297 / 210


def add_trend(path, header):
    """Adds a steady climb to the Lh column of the rows after the line starting with `header`."""
    lines = path.read_text(encoding="utf-8").split("\n")
    start = next(k for k, line in enumerate(lines) if line.startswith(header)) + 1
    rows = [k for k in range(start, len(lines)) if lines[k].strip()]
    for n, k in enumerate(rows):
        fields = lines[k].split("\t")
        fields[1] = f"{float(fields[1]) + TREND * n / len(rows):.6f}"
        lines[k] = "\t".join(fields)
    path.write_text("\n".join(lines), encoding="utf-8")


def unconverged_example(args, folder):
    """The example with run2's trace trending (its VarRates file's Lh too, so that the two agree);
    run1 loses its first significant scale factor, run2 its last: a clade only the run not converged
    finds, one only the converged run finds, and the rest both find. Gives the reports."""
    for name in ("tree.nex", "run1.txt", "run1.log", "run2.txt", "run2.log"):
        shutil.copy(Path(args.examples) / name, folder)
    add_trend(folder / "run2.txt", "It\t")
    add_trend(folder / "run2.log", "Iteration\t")
    for run in ("run1", "run2"):
        run_example.run([args.post_processor, "-q", "tree.nex", f"{run}.txt", f"{run}.log"], folder)
    drop_significance(folder, "run1.txt.csv")
    drop_significance(folder, "run2.txt.csv", last=True)
    reports = ["run1.txt.csv", "run2.txt.csv"]
    run_example.run([args.view, "-q", "--log", "run1.log", "--log", "run2.log", "tree.nex", *reports], folder)
    return [run_example.read_report(folder / name) for name in reports]


def wanted_counts(reports, converged):
    """For each (node, parameter) significant in some run: its count in words, its label beside the
    mark, and whether the mark is hollow, as the issue words them."""
    total, out = sum(converged), {}
    for column, parameter in (("Sig (Beta * BL)", "beta"), ("Sig Scalar", "scalar")):
        for key in reports[0]:
            sig = [report[key][column] == "1" for report in reports]
            n = sum(s for s, c in zip(sig, converged) if c)
            u = sum(s for s, c in zip(sig, converged) if not c)
            if n + u:
                more = f" + {u} not converged" if u else ""
                out[(int(reports[0][key]["ID"]), parameter)] = (f"{n}/{total}{more}", f"{n}/{total}" + (f" (+{u})" if u else ""), n == 0)
    return out


def parameter(kind):
    return "beta" if kind.startswith("beta") else "scalar"


def mark_checks(page, wanted):
    """The marks on the tree and in the whole-tree export: hollow exactly where only the run not
    converged finds the clade; each exported mark with its count beside it."""
    marks = page.hook("marks()")
    root = ET.fromstring(page.hook("svg()").encode("utf-8"))
    exported_marks = {(int(e.get("data-node")), parameter(e.get("class").split()[1])): "hollow" in e.get("class")
                      for e in root.iter(SVG + "path") if "mark" in (e.get("class") or "").split()}
    counts = {(int(e.get("data-node")), parameter(e.get("data-kind"))): e.text for e in root.iter(SVG + "text") if e.get("class") == "count"}
    hollow = sorted(k for k, (_, _, h) in wanted.items() if h)
    return [
        ("fixture: a clade only the run not converged finds, one only the converged run finds",
         [bool(hollow), any(text.endswith("/1") and text != "0/1" for text, _, _ in wanted.values())], [True, True]),
        ("marks: hollow where only the run not converged finds the clade",
         sorted({(m["node"], parameter(m["kind"])) for m in marks if m["hollow"]}), hollow),
        ("export: the same marks hollow", sorted(k for k, h in exported_marks.items() if h), hollow),
        ("export: every mark with its count, as on the screen", counts, {k: label for k, (_, label, _) in wanted.items()}),
    ]


def count_checks(page, wanted):
    """The table's and the card's counts; the header names the run left out."""
    titles, rows = clade_table(page.driver)
    columns = {"beta": titles.index("Beta sig runs"), "scalar": titles.index("Scalar sig runs")}
    found = {(node, p): cells[k] for node, _, cells in rows for p, k in columns.items() if (node, p) in wanted}
    node = next(node for (node, p), (_, _, h) in wanted.items() if h)
    page.driver.execute_script(f"document.querySelector('#clades tr[data-node=\"{node}\"]').click()")
    at = page.hook(f"position({node})")
    page.click_at(at["x"] - 4, at["y"])
    card = page.driver.execute_script("return [...document.querySelectorAll('#card table tr')].map((r) => [...r.cells].map((c) => c.textContent))")
    sig = [k for k, title in enumerate(card[0]) if title == "Sig"]
    page.driver.find_element(By.CSS_SELECTOR, '#card button[data-action="close"]').click()
    facts = page.driver.execute_script("return Object.fromEntries([...document.querySelectorAll('#facts div')]"
                                       ".map((d) => [d.querySelector('dt').textContent, d.querySelector('dd').textContent]))")
    legend = page.driver.find_element(By.ID, "legend").text
    return [
        ("table: each clade's counts, converged runs apart", found, {k: text for k, (text, _, _) in wanted.items()}),
        ("card: each run's name, the one not converged marked", [row[0] for row in card[1:]], ["run1.txt", "run2.txt (not converged)", "mean"]),
        ("card: the mean row's counts", [card[-1][k] for k in sig], [wanted.get((node, p), ("0/1",))[0] for p in ("beta", "scalar")]),
        ("header: the run left out, and out of what", [facts.get("Left out", "").startswith("run2.txt has not converged: left out of the counts"),
                                                       "run1.txt" in facts.get("Left out", "")], [True, False]),
        ("header: the run not converged marked among the runs", "run2.txt (run2.txt.csv, not converged)" in facts["Runs"], True),
        ("legend: the hollow mark and the added count explained",
         ["hollow: only in runs not converged" in legend, "(+u): also in u runs not converged" in legend], [True, True]),
    ]


def svg_size(svg):
    root = ET.fromstring(svg.encode("utf-8"))
    return root, root.get("width"), root.get("height"), [float(v) for v in root.get("viewBox").split()]


def figure_checks(page, parents, names):
    """The figure of the view (its branches, names and marks those on the screen) and of the marked
    clade (its nodes alone, its names readable, on one page when it fits), at A4 and Letter width,
    with the legend and the scale bar; "Save SVG" saves what the choice says."""
    page.click("zoom-fit")
    box = page.canvas()
    view, width, height, viewbox = svg_size(page.hook('figure("view", "a4")'))
    parts = exported(page.hook('figure("view", "a4")'))
    letter = svg_size(page.hook('figure("view", "letter")'))[1]
    # The second clade of the table: not the root, so that the clade's figure leaves something out.
    node = clade_table(page.driver)[1][1][0]
    clade = [node] + [i for i in range(node + 1, len(parents)) if any(a == node for a in ancestors(parents, i))]
    offered = page.driver.execute_script("return document.querySelector('#save-what option[value=\"clade a4\"]').disabled")
    page.driver.execute_script(f"document.querySelector('#clades tr[data-node=\"{node}\"]').click()")
    zoomed, box = exported(page.hook('figure("view", "a4")')), page.canvas()  # the row's click may scroll the window
    ky, all_names = page.hook("view()")["ky"], names_by_node(page)
    tips = [(all_names[i], page.hook(f"position({i})")["y"]) for i in range(len(parents)) if i not in parents]
    inside = {name for name, y in tips if box["top"] <= y <= box["bottom"]}
    near = {name for name, y in tips if box["top"] - 2 * ky <= y <= box["bottom"] + 2 * ky}  # rows cut by the edges
    clade_svg = page.hook('figure("clade", "a4")')
    root, c_width, c_height, c_box = svg_size(clade_svg)
    of_clade = exported(clade_svg)
    wanted_marks = sorted({m["node"] for m in page.hook("marks()") if m["node"] in clade})
    return [
        ("figure of the view: an A4 page's width, its height in proportion",
         [width, math.isclose(float(height[:-2]), 210 * viewbox[3] / viewbox[2], abs_tol=0.01)], ["210mm", True]),
        ("figure of the view: the screen's width, every branch, name and mark of the fitted tree",
         [viewbox[2] == round(box["width"]), parts["branches"], parts["names"], sorted(set(parts["beta"] + parts["scalar"]))],
         [True, list(range(len(parents))), names, wanted_marks_all(page)]),
        ("figure of the view: legend and scale bar", parts["legend and scale bar"], [True, True]),
        ("figure at Letter width", letter, "8.5in"),
        ("figure of a zoomed view: the names on the screen, not every branch",
         [inside <= set(zoomed["names"]) <= near, len(zoomed["branches"]) < len(parents)], [True, True]),
        ("the clade offered only once one is marked", offered, True),
        ("figure of the clade: its nodes alone, its names, its marks", [of_clade["branches"], of_clade["names"], sorted(set(of_clade["beta"] + of_clade["scalar"]))],
         [clade, [all_names[i] for i in clade if i not in parents], wanted_marks]),
        ("figure of the clade: on one A4 page, legend and scale bar",
         [c_width, c_box[3] / c_box[2] <= A4_RATIO, of_clade["legend and scale bar"]], ["210mm", True, [True, True]]),
        *save_checks(page, clade_svg),
    ]


def wanted_marks_all(page):
    return sorted({m["node"] for m in page.hook("marks()")})


def names_by_node(page):
    return page.driver.execute_script("return JSON.parse(document.getElementById('data').textContent).name")


def ancestors(parents, i):
    while parents[i] >= 0:
        i = parents[i]
        yield i


def save_checks(page, clade_svg):
    """The button saves the figure chosen: the blob handed to the download, and its file name."""
    page.driver.execute_script(
        "window.saved = [];"
        "URL.createObjectURL = (blob) => { window.saved.push(blob); return 'blob:saved'; };"
        "HTMLAnchorElement.prototype.click = function () { window.savedName = this.download; };")
    page.click("save-what")  # offers the clade, now marked
    Select(page.driver.find_element(By.ID, "save-what")).select_by_value("clade a4")
    page.click("save")
    saved = page.driver.execute_async_script("const done = arguments[0]; window.saved[0].text().then((t) => done([t, window.savedName]))")
    Select(page.driver.find_element(By.ID, "save-what")).select_by_value("tree")
    page.click("save")
    tree = page.driver.execute_async_script("const done = arguments[0]; window.saved[1].text().then((t) => done([t, window.savedName]))")
    return [
        ("Save SVG: the marked clade's figure", saved, [clade_svg, "morlan-view-clade.svg"]),
        ("Save SVG: the whole tree as before", tree, [page.hook("svg()"), "morlan-view-tree.svg"]),
    ]


def without_logs_checks(args, driver, folder):
    """Viewed without logs (nor records, which would name them), no run is left out: the counts read
    n/R and no mark is hollow."""
    bare = folder / "bare"
    bare.mkdir()
    for name in ("tree.nex", "run1.txt.csv", "run2.txt.csv"):
        shutil.copy(folder / name, bare)
    run_example.run([args.view, "-q", "tree.nex", "run1.txt.csv", "run2.txt.csv"], bare)
    open_page(driver, bare / "morlan-view.html")
    page = Page(driver)
    titles, rows = clade_table(driver)
    texts = {cells[titles.index("Scalar sig runs")] for _, _, cells in rows}
    return [("no logs: counts n/R, nothing hollow, no run left out",
             [texts <= {"0/2", "1/2", "2/2"}, any(m["hollow"] for m in page.hook("marks()")),
              driver.execute_script("return document.getElementById('facts').textContent.includes('Left out')")],
             [True, False, False])]


def main():
    args = run_example.arguments()
    folder = Path(tempfile.mkdtemp(prefix="morlan-view-marks-"))
    try:
        reports = unconverged_example(args, folder)
        with browser() as driver:
            state = open_page(driver, folder / "morlan-view.html")
            page = Page(driver)
            converged = [run["converged"] for run in driver.execute_script(
                "return JSON.parse(document.getElementById('data').textContent).runs")]
            wanted = wanted_counts(reports, converged)
            parents = driver.execute_script("return JSON.parse(document.getElementById('data').textContent).parent")
            names = [n for n in names_by_node(page) if n]
            checks = [("the page marked itself ready", state, ["true", None]),
                      ("fixture: run1 converged, run2 not", converged, [True, False]),
                      *mark_checks(page, wanted), *count_checks(page, wanted), *figure_checks(page, parents, names),
                      ("no script error in the console", console_errors(driver), [])]
            checks += without_logs_checks(args, driver, folder)
    finally:
        shutil.rmtree(folder)
    return report_checks(checks)


if __name__ == "__main__":
    sys.exit(main())
