// The header's facts and the table of significant clades: sortable by every column, each row
// reachable by the keyboard, and a click or Enter on a row zooms the tree to the clade.
const writeFacts = () => {
  let sigBeta = 0, sigScalar = 0;
  for (const i of significant) { sigBeta += betaRuns[i] > 0; sigScalar += scalarRuns[i] > 0; }
  const samples = D.runs.map((r) => r.samples);
  const facts = [
    ["Tree", esc(D.treeFile) + " (" + thousands(tipCount) + " tips, " + thousands(N) + " nodes)"],
    ["Runs", R + ": " + D.runs.map((r) => esc(r.name) + " (" + esc(r.file) + ")").join(", ")],
    ["Samples per run", samples.every((s) => s === samples[0]) ? thousands(samples[0]) : D.runs.map((r) => esc(r.name) + " " + thousands(r.samples)).join(", ")],
    ["Significant clades", thousands(significant.length) + " in at least one run: " + thousands(sigBeta) + " with a beta, " +
      thousands(sigScalar) + " with a scale factor"],
  ];
  if (R > 1) facts.push(["Split clades", thousands(D.split.length) + " significant in some runs but not all" + (D.split.length ? " (listed first, ringed red on the tree)" : "")]);
  if (D.advice) facts.push(["Convergence", esc(D.advice)]);
  document.getElementById("facts").innerHTML = facts.map(([k, v]) => "<div><dt>" + k + "</dt><dd>" + v + "</dd></div>").join("");
};

const columns = [
  { title: "Clade", value: (i) => label(i), text: (i) => esc(label(i)) },
  { title: "Taxa", value: (i) => nTaxa[i], num: true },
  { title: "Beta sig runs", value: (i) => betaRuns[i], text: (i) => betaRuns[i] + "/" + R, num: true },
  { title: "Mean beta", value: (i) => betaMean[i], text: (i) => fmt(betaMean[i]), num: true },
  { title: "Scalar sig runs", value: (i) => scalarRuns[i], text: (i) => scalarRuns[i] + "/" + R, num: true },
  { title: "Mean scalar", value: (i) => scalarMean[i], text: (i) => fmt(scalarMean[i]), num: true },
  { title: "Clade key", value: cladeKey, key: true },
];
if (R > 1) columns.splice(1, 0, { title: "Split", value: (i) => split[i], text: (i) => (split[i] ? "split" : ""), num: true });
const table = document.getElementById("clades"), tableBody = table.tBodies[0];
// Split clades first, each group in preorder, until a column is sorted.
const tableOrder = significant.slice().sort((a, b) => split[b] - split[a] || a - b);

// Beyond this many rows the table costs seconds to lay out; the rest come on demand.
const TABLE_ROWS = 1000;
const moreRows = document.getElementById("more-clades");
let allRows = false;
const fillTable = () => {
  const rows = allRows ? tableOrder : tableOrder.slice(0, TABLE_ROWS);
  moreRows.hidden = rows.length === tableOrder.length;
  moreRows.textContent = "Show all " + thousands(tableOrder.length) + " clades (the first " + thousands(rows.length) + " are listed)";
  tableBody.innerHTML = rows.map((i) => '<tr tabindex="0" data-node="' + i + '"' + (split[i] ? ' class="split"' : "") + ">" +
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
const openRow = (tr) => {
  area.scrollIntoView({ block: "nearest" });
  goToClade(Number(tr.dataset.node));
};
const buildTable = () => {
  table.tHead.innerHTML = "<tr>" + columns.map((c, k) => '<th tabindex="0" data-column="' + k + '">' + c.title + "</th>").join("") + "</tr>";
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
  fillTable();
};
