// The header's facts and the table of significant clades: sortable by every column, each row
// reachable by the keyboard, and a click or Enter on a row zooms the tree to the clade.
const { D, N, R, esc, fmt, thousands, betaMean, scalarMean, betaRuns, scalarRuns, split, nTaxa, tipCount, label,
  cladeKey, significant } = require("./data.js");
const { groups, countText, countOrder, leftOut, leftOutFact } = require("./counts.js");
const { RECORDED, ESS, betaRunsEss, scalarRunsEss, differs, DIFFERS_TIP } = require("./records.js");

// Where the header counts clades as significant, and the facts it leaves out: the study page draws
// the mean over its analyses, whose runs and samples its own table gives apiece.
const factsShown = { scope: "run", hidden: [] };
const writeFacts = () => {
  let sigBeta = 0, sigScalar = 0;
  for (const i of significant) { sigBeta += betaRuns[i] > 0; sigScalar += scalarRuns[i] > 0; }
  const samples = D.runs.map((r) => r.samples);
  const facts = [
    ["Tree", esc(D.treeFile) + " (" + thousands(tipCount) + " tips, " + thousands(N) + " nodes)"],
    ["Runs", R + ": " + D.runs.map((run, r) => esc(run.name) + " (" + esc(run.file) + (leftOut(r) ? ", not converged" : "") + ")").join(", ")],
    ["Samples per run", samples.every((s) => s === samples[0]) ? thousands(samples[0]) : D.runs.map((r) => esc(r.name) + " " + thousands(r.samples)).join(", ")],
    ["Significant clades", thousands(significant.length) + " in at least one " + factsShown.scope + ": " + thousands(sigBeta) + " with a beta, " +
      thousands(sigScalar) + " with a scale factor"],
  ];
  if (R > 1) facts.push(["Split clades", thousands(D.split.length) + " significant in some runs but not all" + (D.split.length ? " (listed first, ringed red on the tree)" : "")]);
  if (D.verdict) facts.push(["Convergence", esc(D.verdict)]);
  if (D.calibration) facts.push(["Calibration", esc(D.calibration)]);
  if (groups.left > 0) facts.push(["Left out", leftOutFact()]);
  document.getElementById("facts").innerHTML = facts.filter(([k]) => !factsShown.hidden.includes(k)).map(([k, v]) => "<div><dt>" + k + "</dt><dd>" + v + "</dd></div>").join("");
};

const columns = [
  { title: "Clade", value: (i) => label(i), text: (i) => esc(label(i)) },
  { title: "Taxa", value: (i) => nTaxa[i], num: true },
  { title: "Beta sig runs", value: (i) => countOrder("beta", i), text: (i) => countText("beta", i), num: true },
  { title: "Mean beta", value: (i) => betaMean[i], text: (i) => fmt(betaMean[i]), num: true },
  { title: "Scalar sig runs", value: (i) => countOrder("scalar", i), text: (i) => countText("scalar", i), num: true },
  { title: "Mean scalar", value: (i) => scalarMean[i], text: (i) => fmt(scalarMean[i]), num: true },
  { title: "Clade key", value: cladeKey, key: true },
];
if (R > 1) columns.splice(1, 0, { title: "Split", value: (i) => split[i], text: (i) => (split[i] ? "split" : ""), num: true });
// With records, each parameter's runs significant by the test over the ESS stand beside the
// report's, and a clade the two tests call differently is marked (in a column only when there is one).
if (ESS) {
  const essTip = ' title="Runs significant by the same test over the clade\'s own ESS, of the ' + RECORDED + ' with a record"';
  columns.splice(columns.findIndex((c) => c.title === "Mean beta"), 0,
    { title: "Beta sig (ESS)", tip: essTip, value: (i) => betaRunsEss[i], text: (i) => betaRunsEss[i] + "/" + RECORDED, num: true });
  columns.splice(columns.findIndex((c) => c.title === "Mean scalar"), 0,
    { title: "Scalar sig (ESS)", tip: essTip, value: (i) => scalarRunsEss[i], text: (i) => scalarRunsEss[i] + "/" + RECORDED, num: true });
  if (differs.some(Boolean)) columns.splice(columns.length - 1, 0, { title: "Tests", tip: ' title="' + esc(DIFFERS_TIP) + '"', value: (i) => differs[i],
    text: (i) => (differs[i] ? '<span class="differs" title="' + esc(DIFFERS_TIP) + '">differs</span>' : "") });
}
const table = document.getElementById("clades"), tableBody = table.tBodies[0];
// The clades significant in some run by either test. Split clades first, each group in preorder,
// until a column is sorted.
const listed = ESS ? [] : significant;
if (ESS) for (let i = 0; i < N; i++) if (betaRuns[i] || scalarRuns[i] || betaRunsEss[i] || scalarRunsEss[i]) listed.push(i);
const tableOrder = listed.slice().sort((a, b) => split[b] - split[a] || a - b);

// Beyond this many rows the table costs seconds to lay out; the rest come on demand.
const TABLE_ROWS = 1000;
const moreRows = document.getElementById("more-clades");
let allRows = false;
// The button shows only the clades where the tests differ, or all again.
const onlyDiffering = document.getElementById("only-differing");
const differing = tableOrder.filter((i) => differs[i]).length;
let differingOnly = false;
const fillTable = () => {
  const shown = differingOnly ? tableOrder.filter((i) => differs[i]) : tableOrder;
  const rows = allRows ? shown : shown.slice(0, TABLE_ROWS);
  moreRows.hidden = rows.length === shown.length;
  moreRows.textContent = "Show all " + thousands(shown.length) + " clades (the first " + thousands(rows.length) + " are listed)";
  const rowClass = (i) => [split[i] ? "split" : "", differs[i] ? "differs" : ""].join(" ").trim();
  tableBody.innerHTML = rows.map((i) => '<tr tabindex="0" data-node="' + i + '"' + (rowClass(i) ? ' class="' + rowClass(i) + '"' : "") + ">" +
    columns.map((c) => "<td" + (c.num ? ' class="num"' : c.key ? ' class="key"' : "") + ">" + (c.text ? c.text(i) : esc(c.value(i))) +
      "</td>").join("") + "</tr>").join("");
};
let sortColumn = -1, ascending = true;
const sortBy = (th) => {
  const k = Number(th.dataset.column);
  ascending = k === sortColumn ? !ascending : !columns[k].num;
  sortColumn = k;
  const value = columns[k].value, sign = ascending ? 1 : -1;
  tableOrder.sort((a, b) => {
    const va = value(a), vb = value(b);
    return sign * (typeof va === "string" ? va.localeCompare(vb) : (va - vb) || 0) || a - b;
  });
  for (const h of table.tHead.rows[0].cells) h.removeAttribute("aria-sort");
  th.setAttribute("aria-sort", ascending ? "ascending" : "descending");
  fillTable();
};

const selectRow = (i) => {
  for (const s of tableBody.querySelectorAll("tr.selected")) s.classList.remove("selected");
  tableBody.querySelector('tr[data-node="' + i + '"]')?.classList.add("selected");
};
// open(i): what a click or Enter on a clade's row does.
const buildTable = (open) => {
  const openRow = (tr) => open(Number(tr.dataset.node));
  table.tHead.innerHTML = "<tr>" + columns.map((c, k) => '<th tabindex="0" data-column="' + k + '"' + (c.tip ?? "") + ">" + c.title + "</th>").join("") + "</tr>";
  table.tHead.addEventListener("click", (e) => { const th = e.target.closest("th"); if (th) sortBy(th); });
  table.tHead.addEventListener("keydown", (e) => { if (e.key === "Enter" && e.target.closest("th")) sortBy(e.target.closest("th")); });
  tableBody.addEventListener("click", (e) => { const tr = e.target.closest("tr"); if (tr) openRow(tr); });
  tableBody.addEventListener("keydown", (e) => {
    const tr = e.target.closest("tr");
    if (!tr || (e.key !== "Enter" && e.key !== " ")) return;
    e.preventDefault();
    openRow(tr);
  });
  moreRows.addEventListener("click", () => { allRows = true; fillTable(); });
  onlyDiffering.hidden = !differing;
  onlyDiffering.title = DIFFERS_TIP;
  const labelButton = () => {
    onlyDiffering.textContent = differingOnly ? "Show all clades" : "Show the " + thousands(differing) + (differing === 1 ? " clade" : " clades") + " where the tests differ";
  };
  labelButton();
  onlyDiffering.addEventListener("click", () => { differingOnly = !differingOnly; labelButton(); fillTable(); });
  fillTable();
};

module.exports = { factsShown, writeFacts, tableOrder, selectRow, buildTable };
