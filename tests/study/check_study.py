"""Opens MorlanStudy's page in headless Chromium on three analyses the post-processor made from the
bundled example (wing: both runs, beak: run 2, one named with markup: run 1, so that they share
clades and differ in some) and checks what the user sees against the program's own CSV files: the analyses' table sorted
by a click, each name linking to its page; the matrix, one row per clade of the CSV, sorted by how
many analyses share the clade, a row opening its clade on the tree; the tree's squares, one per
analysis ticked that finds the clade, gone when the analysis is unticked; two analyses compared as
--compare writes them, the tree then showing the pair alone; the SVG export holding the squares.
With --screenshots DIR it saves the table, the matrix and the tree (1400 x 1000)."""
import argparse
import csv
import subprocess
import sys
import tempfile
from pathlib import Path
from urllib.parse import unquote

from selenium.webdriver.common.by import By
from selenium.webdriver.support.select import Select

sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "view"))
from chromium import browser, open_page  # noqa: E402
from check_page import console_errors, report_checks  # noqa: E402

# The last one's name holds markup and the characters a link or a page would read otherwise.
HOSTILE = 'tail <b>&"#?'
ANALYSES = {"wing": ["run1", "run2"], "beak": ["run2"], HOSTILE: ["run1"]}


def arguments():
    parser = argparse.ArgumentParser()
    for name in ("--post-processor", "--view", "--study", "--examples"):
        parser.add_argument(name, required=True)
    parser.add_argument("--screenshots")
    return parser.parse_args()


def run(command, cwd):
    result = subprocess.run([str(c) for c in command], cwd=cwd, capture_output=True, text=True)
    if result.returncode != 0:
        sys.exit(f"{' '.join(map(str, command))} failed ({result.returncode}):\n{result.stderr}")


def make_study(args, folder):
    examples = Path(args.examples)
    for name, runs in ANALYSES.items():
        (folder / name).mkdir()
        for r in runs:
            run([args.post_processor, "-q", "-o", f"{name}/{r}.txt.csv", examples / "tree.nex", examples / f"{r}.txt",
                 examples / f"{r}.log"], folder)
    # beak has no page of its own: its name is plain text.
    run([args.view, "-q", "-o", "wing/morlan-view", examples / "tree.nex", "wing/run1.txt.csv", "wing/run2.txt.csv"], folder)
    run([args.view, "-q", "-o", f"{HOSTILE}/morlan-view", examples / "tree.nex", f"{HOSTILE}/run1.txt.csv"], folder)
    run([args.study, "-q", "-o", "study", "--compare", "wing", "beak", *ANALYSES], folder)
    with open(folder / "study.csv", newline="", encoding="utf-8") as f:
        matrix = list(csv.DictReader(f))
    with open(folder / "study-compare.csv", newline="", encoding="utf-8") as f:
        comparison = list(csv.DictReader(f))
    return matrix, comparison


def significant(row):
    return int(row["beta_sig_runs"] or 0) > 0 or int(row["scalar_sig_runs"] or 0) > 0


def table_checks(driver, folder):
    js = driver.execute_script
    checks = [("analyses listed", js("return morlanStudy.analysesOrder()"), list(ANALYSES))]
    title = driver.find_element(By.CSS_SELECTOR, "#analyses th[data-column='1']")
    title.click()
    checks.append(("sorted by name", js("return morlanStudy.analysesOrder()"), sorted(ANALYSES)))
    title.click()
    checks.append(("sorted by name, the other way", js("return morlanStudy.analysesOrder()"), sorted(ANALYSES, reverse=True)))
    links = {a.text: a.get_attribute("href") for a in driver.find_elements(By.CSS_SELECTOR, "#analyses a")}
    checks.append(("links: the analyses with a page", sorted(links), sorted(["wing", HOSTILE])))
    for name in ("wing", HOSTILE):
        checks.append((f"{name}'s link", unquote(links.get(name) or ""), unquote((folder / name / "morlan-view.html").resolve().as_uri())))
    checks.append(("names as text", js("return document.querySelectorAll('#analyses b, #matrix b').length"), 0))
    # Every run has a record, so each note points to the test over the ESS, as the analysis page's does.
    notes = js("return [...document.querySelectorAll('#analyses tbody td.wrap')].map((td) => td.textContent)")
    checks.append(("calibration notes: the test over the ESS", [n.count("read Sig (ESS)") for n in notes],
                   [len(ANALYSES[a]) for a in js("return morlanStudy.analysesOrder()")]))
    facts = js("return [...document.querySelectorAll('#facts dt')].map((t) => [t.textContent, t.nextSibling.textContent])")
    checks.append(("the header's facts: no runs of one analysis", [k for k, _ in facts if k in ("Runs", "Samples per run")], []))
    checks.append(("the header counts clades by analysis",
                   " in at least one analysis: " in next(v for k, v in facts if k == "Significant clades"), True))
    return checks


def matrix_checks(driver, matrix):
    js = driver.execute_script
    shared = {row["md5"]: int(row["analyses"]) for row in matrix}
    order = js("return morlanStudy.matrixOrder()")
    checks = [("matrix clades", sorted(order), sorted(shared)),
              ("matrix sorted by analyses sharing", [shared[k] for k in order], sorted(shared.values(), reverse=True)),
              ("matrix rows drawn", len(driver.find_elements(By.CSS_SELECTOR, "#matrix tbody tr")), len(shared))]
    # The first row opens its clade on the tree.
    driver.find_element(By.CSS_SELECTOR, "#matrix tbody tr").click()
    node = js("return morlanView.marked().clade")
    checks.append(("a row opens its clade", js("return morlanView.tableOrder().includes(arguments[0])", node), True))
    return checks


def squares_of(driver):
    """For each node on the screen, the analyses (by index) whose squares stand beside its marks."""
    found = {}
    for s in driver.execute_script("return morlanStudy.squares(morlanView.marks())"):
        if "analysis" in s:
            found.setdefault(s["node"], set()).add(s["analysis"])
    return found


def tree_checks(driver, matrix):
    js = driver.execute_script
    js("document.getElementById('zoom-fit').click()")
    names = list(ANALYSES)
    wanted = {}
    for row in matrix:
        if significant(row):
            wanted.setdefault(row["md5"], set()).add(names.index(row["analysis"]))
    node_key = dict(js("return JSON.parse(document.getElementById('study-data').textContent).clades.map((c) => [c.node, c.key])"))
    found = {node_key[n]: a for n, a in squares_of(driver).items()}
    checks = [("squares: an analysis's where it finds the clade", found, wanted)]
    # Unticking beak takes its squares away.
    driver.find_element(By.CSS_SELECTOR, "#analyses input[data-analysis='1']").click()
    left = {a for analyses in squares_of(driver).values() for a in analyses}
    checks.append(("beak unticked", 1 in left, False))
    driver.find_element(By.CSS_SELECTOR, "#analyses input[data-analysis='1']").click()
    svg = js("return morlanView.figure('tree')")
    checks.append(("the SVG holds the squares", svg.count("data-analysis="), sum(len(a) for a in wanted.values())))
    return checks


def compare_checks(driver, comparison):
    js = driver.execute_script
    Select(driver.find_element(By.ID, "compare-first")).select_by_visible_text("wing")
    Select(driver.find_element(By.ID, "compare-second")).select_by_visible_text("beak")
    driver.find_element(By.ID, "compare").click()
    rank = lambda text: int(text) if text else 0  # noqa: E731
    wanted = [{"key": r["md5"], "in": r["significant_in"], "scalarRank": rank(r["scalar_rank"]), "betaRank": rank(r["beta_rank"])}
              for r in comparison]
    shown = js("return morlanStudy.shownOnTree()")
    checks = [("the comparison is --compare's", js("return morlanStudy.comparison()"), wanted),
              ("the tree shows the pair alone", shown, [True, True, False]),
              ("comparison rows", len(driver.find_elements(By.CSS_SELECTOR, "#comparison tbody tr")), len(comparison)),
              ("some clade in both", any(r["significant_in"] == "both" for r in comparison), True)]
    driver.find_element(By.ID, "compare-off").click()
    checks.append(("the ticked analyses again", js("return morlanStudy.shownOnTree()"), [True, True, True]))
    checks.append(("the pair's names in the counts", driver.find_element(By.ID, "compare-counts").text.count("beak"), 1))
    return checks


def screenshots(driver, folder):
    folder.mkdir(parents=True, exist_ok=True)
    driver.execute_script("window.scrollTo(0, 0)")
    driver.save_screenshot(str(folder / "study-tree.png"))
    for section, name in (("analyses-section", "study-table.png"), ("matrix-section", "study-matrix.png")):
        driver.execute_script(f"document.getElementById('{section}').scrollIntoView()")
        driver.save_screenshot(str(folder / name))


def main():
    args = arguments()
    with tempfile.TemporaryDirectory(prefix="morlan-study-") as scratch, browser() as driver:
        folder = Path(scratch)
        matrix, comparison = make_study(args, folder)
        ready, error = open_page(driver, folder / "study.html")
        checks = [("ready", ready, "true"), ("script error", error, None)]
        checks += table_checks(driver, folder)
        checks += matrix_checks(driver, matrix)
        checks += tree_checks(driver, matrix)
        if args.screenshots:
            screenshots(driver, Path(args.screenshots))
        checks += compare_checks(driver, comparison)
        checks.append(("console errors", console_errors(driver), []))
        return report_checks(checks)


if __name__ == "__main__":
    sys.exit(main())
