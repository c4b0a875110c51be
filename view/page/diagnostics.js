// The diagnostics below the tree: each run's likelihood trace with its ESS, and how far the runs
// agree clade by clade.
// Colours of the runs, told apart by colour-blind readers too (Okabe and Ito).
const Place = require("./place.js");
const { niceTicks } = require("./scale.js");
const { D, N, R, esc, num, fmt, thousands, betaPPMean, scalarPPMean, split, label } = require("./data.js");
const { card, placeCard, hideCard } = require("./card.js");

const RUN_COLOURS = ["#0072b2", "#e69f00", "#009e73", "#cc79a7", "#56b4e9", "#d55e00", "#7f7f00", "#000000"];
const runColour = (r) => RUN_COLOURS[r % RUN_COLOURS.length];
// A run's key, coloured through its style property: the page's policy allows no style attribute
// in markup.
const runKey = (r) => '<span class="run-key" data-run="' + r + '"></span>';
const colourRunKeys = (box) => { for (const k of box.querySelectorAll(".run-key")) k.style.background = runColour(Number(k.dataset.run)); };
const runKeys = () => D.runs.map((run, r) => runKey(r) + esc(run.name)).join("");
const axes = (x0, x1, y0, y1, xTicks, yTicks, X, Y, xLabel, yLabel) => {
  let out = "";
  for (const t of yTicks) out += '<line class="grid" x1="' + x0 + '" x2="' + x1 + '" y1="' + Y(t) + '" y2="' + Y(t) + '"/><text x="' + (x0 - 5) + '" y="' + (Y(t) + 4) + '" text-anchor="end">' + fmt(t) + "</text>";
  for (const t of xTicks) out += '<text x="' + X(t) + '" y="' + (y1 + 15) + '" text-anchor="middle">' + fmt(t) + "</text>";
  out += '<path class="axis" d="M' + x0 + " " + y0 + "V" + y1 + "H" + x1 + '"/>';
  out += '<text x="' + (x0 + x1) / 2 + '" y="' + (y1 + 32) + '" text-anchor="middle">' + xLabel + "</text>";
  return out + '<text transform="translate(12 ' + (y0 + y1) / 2 + ') rotate(-90)" text-anchor="middle">' + yLabel + "</text>";
};

// The likelihood traces: one line per run, the burn-in shaded. The y range holds every point
// drawn, the burn-in's too, so that a run still climbing at its start shows it.
const drawTraces = () => {
  if (D.traces.length === 0) return;
  document.getElementById("trace-section").hidden = false;
  document.getElementById("trace-legend").innerHTML = runKeys();
  colourRunKeys(document.getElementById("trace-legend"));
  const W = Math.max(520, Math.min(1100, document.getElementById("sections").clientWidth - 10)), H = 280;
  const x0 = 70, x1 = W - 12, y0 = 10, y1 = H - 42;
  const rows = Math.max(1, ...D.traces.map((t) => t.rows - 1)), [lo, hi] = Place.reach(D.traces.map((t) => t.lh));
  const TX = (row) => (x0 + (row / rows) * (x1 - x0)).toFixed(1), TY = (v) => (y1 - ((v - lo) / (hi - lo)) * (y1 - y0)).toFixed(1);
  let svg = axes(x0, x1, y0, y1, niceTicks(0, rows), niceTicks(lo, hi), TX, TY, "row of the likelihood table", "Lh");
  // Each burn-in once, however many runs share it; labelled above the plot, where no line runs.
  const burns = [...new Set(D.traces.map((t) => t.burn).filter((b) => b > 0))].sort((a, b) => a - b);
  for (const b of burns) svg += '<rect class="burn" x="' + x0 + '" y="' + y0 + '" width="' + (TX(b) - x0).toFixed(1) + '" height="' + (y1 - y0) + '"/>';
  if (burns.length) svg += '<text class="burn-label" x="' + (x0 + 4) + '" y="' + (y0 - 2) + '">burn-in</text>';
  D.traces.forEach((t, r) => {
    const d = t.lh.map((v, k) => (v === null ? "" : (k === 0 ? "M" : "L") + TX(k * t.step) + " " + TY(v))).join("");
    svg += '<path class="trace-line" data-run="' + r + '" stroke="' + runColour(r) + '" d="' + d + '"/>';
  });
  const plot = document.getElementById("trace");
  plot.setAttribute("width", W);
  plot.setAttribute("height", H);
  plot.innerHTML = svg;

  // The table: undefined values stay empty cells; the test's count is marked when it exceeds bulk-ESS,
  // and the run's verdict unless it is "converged"; the calibration note stands apart.
  const cell = (v, cls) => "<td" + (cls ? ' class="' + cls + '"' : "") + (v === null ? ' title="not defined">' : ">" + fmt(v)) + "</td>";
  const table = document.getElementById("ess");
  table.tHead.innerHTML = "<tr><th>Run</th><th>Rows kept</th><th>Mean Lh</th><th>SD Lh</th><th>Bulk-ESS</th><th>Tail-ESS</th>" +
    '<th title="S x (1 - LhR2): the independent samples the significance test assumes">Test assumes S&times;(1&minus;LhR2)</th>' +
    '<th title="From this run\'s ESS alone; R-hat, across runs, is in the verdict below">Verdict</th>' +
    '<th title="Whether the test assumes more independent samples than the bulk-ESS supports">Calibration</th></tr>';
  table.tBodies[0].innerHTML = D.traces.map((t, r) => '<tr data-run="' + r + '"><td>' + runKey(r) +
    esc(D.runs[r].name) + "</td><td>" + thousands(t.kept) + " of " + thousands(t.rows) + "</td>" + cell(t.mean) + cell(t.sd) +
    cell(t.essBulk) + cell(t.essTail) + cell(t.testN, t.essBulk !== null && t.testN > t.essBulk ? "generous" : "") +
    '<td class="verdict' + (t.verdict === "converged" ? "" : " doubt") + '">' + esc(t.verdict) + "</td>" +
    '<td class="calibration">' + esc(t.calibration) + "</td></tr>").join("");
  const rhat = D.traces.length > 1 ? "R-hat of Lh across the runs: " + (D.rhat === null ? "not defined" : Number.isFinite(D.rhat) ? D.rhat.toFixed(3) : "\u221e") + ". " : "";
  document.getElementById("advice").innerHTML = "<b>" + rhat + "</b>Convergence: " + esc(D.verdict) + "." +
    (D.calibration ? " Calibration: " + esc(D.calibration) + "." : "") +
    " A red test cell: the significance test counts more independent samples than the trace's bulk-ESS, so it is too generous. " +
    esc(D.verdictRule);
  colourRunKeys(table);
};

// Agreement: each run's share of samples with the parameter on the node against the mean over
// runs; a point per clade and run, for the clades that enter the average SD and the split ones.
const drawAgreement = () => {
  if (R < 2) return;
  document.getElementById("agreement-section").hidden = false;
  const avg = (a) => (a.value === null ? "not defined (no clade reaches 0.1)" : fmt(a.value) + " over " + thousands(a.clades) + (a.clades === 1 ? " clade" : " clades"));
  document.getElementById("agreement-note").innerHTML = "Each point is one clade in one run: the run's proportion of samples with the " +
    "parameter on the node against the mean over runs. Points far from the diagonal are clades the runs disagree on; " +
    "split clades are outlined. Shown: the clades whose proportion reaches 0.1 in at least one run, which also enter the " +
    "average SD. Average SD of the proportions: beta " + avg(D.averageSd.beta) + "; scale factor " + avg(D.averageSd.scalar) + ".<br>" + runKeys();
  colourRunKeys(document.getElementById("agreement-note"));
  const scatter = (id, pp, ppMean, title) => {
    const S = 340, x0 = 50, x1 = S - 12, y0 = 24, y1 = S - 42;
    const PX = (v) => (x0 + v * (x1 - x0)).toFixed(1), PY = (v) => (y1 - v * (y1 - y0)).toFixed(1);
    const ticks = [0, 0.25, 0.5, 0.75, 1];
    let svg = '<text x="' + x0 + '" y="14" font-weight="600">' + title + "</text>";
    svg += axes(x0, x1, y0, y1, ticks, ticks, PX, PY, "mean over runs", "run's proportion");
    svg += '<path class="axis" stroke-dasharray="4 3" d="M' + PX(0) + " " + PY(0) + "L" + PX(1) + " " + PY(1) + '"/>';
    const pts = [];
    for (let i = 0; i < N; i++) {
      const mean = ppMean[i];
      let max = 0;
      for (let r = 0; r < R; r++) max = Math.max(max, num(pp[r][i]));
      if (max < 0.1 && !split[i]) continue;
      for (let r = 0; r < R; r++) {
        pts.push('<circle class="pt' + (split[i] ? " split" : "") + '" data-node="' + i + '" data-run="' + r + '" cx="' + PX(mean) + '" cy="' +
          PY(num(pp[r][i])) + '" r="' + (split[i] ? 4 : 3) + '" fill="' + runColour(r) + '"/>');
      }
    }
    const plot = document.getElementById(id);
    plot.setAttribute("width", S);
    plot.setAttribute("height", S);
    plot.innerHTML = svg + pts.join("");
    plot.addEventListener("mouseover", (e) => {
      const c = e.target.closest("circle");
      if (!c) return;
      const i = Number(c.dataset.node), r = Number(c.dataset.run);
      hideCard();
      card.innerHTML = "<b>" + esc(label(i)) + "</b>" + (split[i] ? " (split)" : "") + "<br>" + esc(D.runs[r].name) + ": " + fmt(pp[r][i]) +
        "; per run " + pp.map((v) => fmt(v[i])).join(", ");
      card.style.display = "block";
      placeCard(e.clientX, e.clientY);
    });
    plot.addEventListener("mouseout", hideCard);
  };
  scatter("agree-beta", D.betaPP, betaPPMean, "Beta: 1 \u2212 P(beta = 0)");
  scatter("agree-scalar", D.scalarPP, scalarPPMean, "Scale factor: 1 \u2212 P(scalar = 1)");
};


module.exports = { drawTraces, drawAgreement, runColour, runKey, runKeys, colourRunKeys, axes };
