// The study's sections: the analyses (which the tree shows, each in its colour beside the marks of
// the clades it finds), the clade x analysis matrix, and two analyses compared. The tree itself is
// the analysis page's, drawn from the mean over the analyses.
const Study = require("./cells.js");
const { esc, fmt, thousands, onClick } = require("./data.js");
const { MARK_R } = require("./colour.js");
const { overlays } = require("./draw.js");
const { redrawAll } = require("./view.js");
const { goToClade } = require("./find.js");
const { factsShown } = require("./table.js");

const S = JSON.parse(document.getElementById("study-data").textContent);
const A = S.analyses.length;
Object.assign(factsShown, { scope: "analysis", hidden: ["Runs", "Samples per run"] });
// Colour-blind safe first; a study of more analyses repeats them, and the table says which is which.
const PALETTE = ["#0072b2", "#e69f00", "#009e73", "#cc79a7", "#56b4e9", "#d55e00", "#000000", "#f0e442", "#999999", "#882255"];
const colourOf = (a) => PALETTE[a % PALETTE.length];
const swatch = (a) => '<span class="swatch" data-colour="' + a + '"></span>';
// Styles come through the style property: the page's policy ignores style attributes.
const paintSwatches = (root) => {
  for (const s of root.querySelectorAll(".swatch")) s.style.background = colourOf(Number(s.dataset.colour));
};

// A table sortable by any column (click or Enter on its title), its rows a click or Enter away;
// beyond `limit` rows a button lists the rest. The handlers are set as properties, so that a table
// filled anew (another pair compared) keeps one of each.
const sortable = (table, columns, rows, { open, limit = Infinity, more = null, rowClass = () => "" } = {}) => {
  const all = rows.map((_, at) => at);
  let order = all, whole = false;
  const fill = () => {
    const shown = whole ? order : order.slice(0, limit);
    if (more) {
      more.hidden = shown.length === order.length;
      more.textContent = "Show all " + thousands(order.length) + " (the first " + thousands(shown.length) + " are listed)";
    }
    table.tBodies[0].innerHTML = shown.map((at) => {
      const r = rows[at], cls = rowClass(r);
      return '<tr tabindex="0" data-row="' + at + '"' + (cls ? ' class="' + cls + '"' : "") + ">" + columns.map((c) => "<td" +
        (c.cls ? ' class="' + c.cls(r) + '"' : c.num ? ' class="num"' : "") + ">" + (c.text ? c.text(r) : esc(c.value(r) ?? "\u2013")) + "</td>").join("") + "</tr>";
    }).join("");
    paintSwatches(table.tBodies[0]);
  };
  const sortBy = (th) => {
    const c = columns[Number(th.dataset.column)];
    const descending = th.hasAttribute("aria-sort") ? th.getAttribute("aria-sort") === "ascending" : Boolean(c.num);
    order = Study.orderBy(all, (at) => c.value(rows[at]), descending);
    for (const h of table.tHead.rows[0].cells) h.removeAttribute("aria-sort");
    th.setAttribute("aria-sort", descending ? "descending" : "ascending");
    fill();
  };
  table.classList.add("study");
  table.tHead.innerHTML = "<tr>" + columns.map((c, k) => '<th tabindex="0" data-column="' + k + '"' + (c.head ?? "") + ">" + c.title + "</th>").join("") + "</tr>";
  paintSwatches(table.tHead);
  const titleOf = (e) => e.target.closest("th");
  table.tHead.onclick = (e) => titleOf(e) && sortBy(titleOf(e));
  table.tHead.onkeydown = (e) => e.key === "Enter" && titleOf(e) && sortBy(titleOf(e));
  const rowOf = (e) => (e.target.closest("a, input") ? null : e.target.closest("tr"));
  table.tBodies[0].onclick = (e) => open && rowOf(e) && open(rows[Number(rowOf(e).dataset.row)]);
  table.tBodies[0].onkeydown = (e) => open && e.key === "Enter" && rowOf(e) && open(rows[Number(rowOf(e).dataset.row)]);
  if (more) more.onclick = () => { whole = true; fill(); };
  fill();
  return { sortBy: (k) => sortBy(table.tHead.rows[0].cells[k]), order: () => order.map((at) => rows[at]) };
};

// Which analyses the tree shows: the first ten at first, or the pair compared.
const ticked = S.analyses.map((_, a) => a < PALETTE.length);
let pair = null;
const shownOnTree = () => (pair ? S.analyses.map((_, a) => pair.includes(a)) : ticked);

// The analyses. A folder's name may hold "#" or "?", which a link would read as its fragment or query.
const pageLink = (path) => encodeURI(path).replace(/[#?]/g, encodeURIComponent);
const analysisRows = S.analyses.map((_, a) => a);
const analysisColumns = [
  { title: "On tree", value: (a) => Number(ticked[a]), text: (a) => '<input type="checkbox" data-analysis="' + a + '"' + (ticked[a] ? " checked" : "") +
    ' aria-label="show on the tree">' + swatch(a) },
  { title: "Analysis", value: (a) => S.analyses[a].name,
    text: (a) => (S.analyses[a].page ? '<a href="' + esc(pageLink(S.analyses[a].page)) + '">' + esc(S.analyses[a].name) + "</a>" : esc(S.analyses[a].name)) },
  { title: "Runs", value: (a) => S.analyses[a].runs, num: true },
  { title: "Verdict", value: (a) => S.analyses[a].verdict || "\u2013" },
  { title: "Calibration", value: (a) => S.analyses[a].calibration || "\u2013", cls: () => "wrap" },
  { title: "Beta", head: ' title="Clades whose beta is significant in at least one run"', value: (a) => S.analyses[a].beta, num: true },
  { title: "Faster", head: ' title="Clades whose scale factor is significant in at least one run, its mean above 1"', value: (a) => S.analyses[a].faster, num: true },
  { title: "Slower", head: ' title="The same, its mean below 1"', value: (a) => S.analyses[a].slower, num: true },
  { title: "Samples", head: ' title="Kept, over all runs"', value: (a) => S.analyses[a].samples, text: (a) => thousands(S.analyses[a].samples), num: true },
  { title: "Warnings", value: (a) => S.analyses[a].warnings, num: true },
];
const analysesTable = document.getElementById("analyses");
const analyses = sortable(analysesTable, analysisColumns, analysisRows);
analysesTable.tBodies[0].addEventListener("change", (e) => {
  const box = e.target.closest("input[data-analysis]");
  if (!box) return;
  ticked[Number(box.dataset.analysis)] = box.checked;
  writeSquaresLegend();
  redrawAll();
});

// The matrix: one row per clade, sorted by how many analyses share it.
const cladeRows = S.clades.map((_, k) => k);
const shared = S.cells.map((cells) => Study.sharedBy(cells, A));
// A cell shows what the analysis finds: blank where the clade is not significant in it (most cells
// of a large study, whose values the comparison gives) or its tree lacks the clade.
const cellText = (k, a) => {
  const c = Study.cellOf(S.cells[k], a);
  if (!c || !Study.significantIn(S.cells[k], a)) return "";
  const runs = S.analyses[a].runs;
  return "\u03b2 " + esc(Study.partText(c.beta, c.betaMean, runs)) + "<br>\u00d7 " + esc(Study.partText(c.scalar, c.scalarMean, runs));
};
const matrixColumns = [
  { title: "Clade", value: (k) => S.clades[k].label },
  { title: "Taxa", value: (k) => S.clades[k].taxa, num: true },
  { title: "Shared by", head: ' title="Analyses in which the clade is significant"', value: (k) => shared[k], num: true },
  ...S.analyses.map((an, a) => ({ title: swatch(a) + esc(an.name), head: ' class="analysis"',
    value: (k) => (S.cells[k][4 * a] ?? -1) + (S.cells[k][4 * a + 1] ?? -1), num: true,
    text: (k) => cellText(k, a), cls: () => "cell" })),
];
const openClade = (k) => {
  if (S.clades[k].node < 0) return;
  document.getElementById("tree-area").scrollIntoView({ block: "nearest" });
  goToClade(S.clades[k].node);
};
const matrix = sortable(document.getElementById("matrix"), matrixColumns, cladeRows,
  { open: openClade, limit: 100, more: document.getElementById("more-matrix") });
matrix.sortBy(2);

// Two analyses compared.
const firstSelect = document.getElementById("compare-first"), secondSelect = document.getElementById("compare-second");
const options = S.analyses.map((an, a) => '<option value="' + a + '">' + esc(an.name) + "</option>").join("");
firstSelect.innerHTML = secondSelect.innerHTML = options;
secondSelect.value = String(Math.min(1, A - 1));
let comparison = [];
const comparisonColumns = () => {
  const [a, b] = pair, name = (x) => esc(S.analyses[x].name), cell = (r, x) => Study.cellOf(S.cells[r.clade], x);
  const where = { both: "both", first: name(a) + " only", second: name(b) + " only" };
  const part = (x, field) => (r) => cell(r, x)?.[field] ?? null;
  return [
    { title: "Clade", value: (r) => S.clades[r.clade].label },
    { title: "Taxa", value: (r) => S.clades[r.clade].taxa, num: true },
    { title: "Significant in", value: (r) => ["both", "first", "second"].indexOf(r.in), text: (r) => where[r.in] },
    { title: "\u03b2 runs " + name(a), value: part(a, "beta"), num: true },
    { title: "\u03b2 runs " + name(b), value: part(b, "beta"), num: true },
    { title: "\u00d7 runs " + name(a), value: part(a, "scalar"), num: true },
    { title: "\u00d7 runs " + name(b), value: part(b, "scalar"), num: true },
    { title: "Scale factor " + name(a), value: part(a, "scalarMean"), text: (r) => fmt(part(a, "scalarMean")(r)), num: true },
    { title: "Scale factor " + name(b), value: part(b, "scalarMean"), text: (r) => fmt(part(b, "scalarMean")(r)), num: true },
    { title: "log2 ratio", value: (r) => r.scalarLog2, text: (r) => fmt(r.scalarLog2), num: true },
    { title: "Rank", head: ' title="1: the scale factors differ most"', value: (r) => r.scalarRank || null, text: (r) => r.scalarRank || "\u2013", num: true },
    { title: "Beta " + name(a), value: part(a, "betaMean"), text: (r) => fmt(part(a, "betaMean")(r)), num: true },
    { title: "Beta " + name(b), value: part(b, "betaMean"), text: (r) => fmt(part(b, "betaMean")(r)), num: true },
    { title: "Difference", value: (r) => r.betaDifference, text: (r) => fmt(r.betaDifference), num: true },
    { title: "Rank", head: ' title="1: the betas differ most"', value: (r) => r.betaRank || null, text: (r) => r.betaRank || "\u2013", num: true },
  ];
};
const compareNow = () => {
  pair = [Number(firstSelect.value), Number(secondSelect.value)];
  comparison = Study.compare(S.cells, pair[0], pair[1]);
  const count = (w) => comparison.filter((r) => r.in === w).length;
  document.getElementById("compare-counts").textContent = "Significant in both: " + thousands(count("both")) + "; in " +
    S.analyses[pair[0]].name + " only: " + thousands(count("first")) + "; in " + S.analyses[pair[1]].name + " only: " + thousands(count("second")) + ".";
  sortable(document.getElementById("comparison"), comparisonColumns(), comparison, { open: (r) => openClade(r.clade), rowClass: (r) => r.in });
  document.getElementById("compare-off").hidden = false;
  writeSquaresLegend();
  redrawAll();
};
onClick("compare", compareNow);
onClick("compare-off", () => {
  pair = null;
  document.getElementById("compare-off").hidden = true;
  writeSquaresLegend();
  redrawAll();
});

// The side panel names the analyses the squares stand for.
const squaresLegend = document.createElement("div");
squaresLegend.id = "squares-legend";
document.getElementById("side").append(squaresLegend);
const writeSquaresLegend = () => {
  const shown = shownOnTree(), listed = S.analyses.map((_, a) => a).filter((a) => shown[a]);
  squaresLegend.innerHTML = "<b>Squares: the analyses that find the clade</b>" +
    listed.map((a) => "<div>" + swatch(a) + esc(S.analyses[a].name) + "</div>").join("");
  paintSwatches(squaresLegend);
};

// Beside each clade's marks, a square for every analysis shown that finds it, in the analysis's
// colour, leftwards from the marks (at most MAX_SQUARES, then "+n").
const SQUARE = 6, STEP = 8, MAX_SQUARES = 12;
const cladeAtNode = new Map();
S.clades.forEach((c, k) => c.node >= 0 && cladeAtNode.set(c.node, k));
const squares = (marks) => {
  const left = new Map();
  for (const m of marks) left.set(m.node, { x: Math.min(left.get(m.node)?.x ?? Infinity, m.x), y: m.y - SQUARE - 5 });
  const shown = shownOnTree(), out = [];
  for (const [node, { x, y }] of left) {
    const k = cladeAtNode.get(node);
    if (k === undefined) continue;
    const finding = [];
    for (let a = 0; a < A; a++) if (shown[a] && Study.significantIn(S.cells[k], a)) finding.push(a);
    // In the table's order from left to right, the last beside the marks.
    const drawn = finding.slice(0, MAX_SQUARES), right = x - MARK_R - 3;
    drawn.forEach((a, j) => out.push({ node, analysis: a, x: right - (drawn.length - j) * STEP, y }));
    if (finding.length > MAX_SQUARES) out.push({ node, more: finding.length - MAX_SQUARES, x: right - (drawn.length + 1) * STEP, y });
  }
  return out;
};
overlays.push({
  draw: (ctx, marks) => {
    for (const s of squares(marks)) {
      if (s.more) {
        ctx.font = "10px system-ui, sans-serif";
        ctx.fillStyle = "#333";
        ctx.textAlign = "right";
        ctx.fillText("+" + s.more, s.x + SQUARE, s.y + SQUARE);
        ctx.textAlign = "left";
        continue;
      }
      ctx.fillStyle = colourOf(s.analysis);
      ctx.fillRect(s.x, s.y, SQUARE, SQUARE);
    }
  },
  svg: (marks) => '<g class="analyses">' + squares(marks).map((s) => (s.more ?
    '<text x="' + (s.x + SQUARE) + '" y="' + (s.y + SQUARE) + '" text-anchor="end" font-size="10">+' + s.more + "</text>" :
    '<rect data-node="' + s.node + '" data-analysis="' + s.analysis + '" x="' + s.x.toFixed(1) + '" y="' + s.y.toFixed(1) + '" width="' + SQUARE +
    '" height="' + SQUARE + '" fill="' + colourOf(s.analysis) + '"/>')).join("") + "</g>",
});

writeSquaresLegend();

// A read-only hook for the browser tests.
window.morlanStudy = Object.freeze({
  analysesOrder: () => analyses.order().map((a) => S.analyses[a].name),
  matrixOrder: () => matrix.order().map((k) => S.clades[k].key),
  comparison: () => comparison.map((r) => ({ key: S.clades[r.clade].key, in: r.in, scalarRank: r.scalarRank, betaRank: r.betaRank })),
  shownOnTree: () => shownOnTree().slice(),
  squares: (marks) => squares(marks),
});

module.exports = {};
