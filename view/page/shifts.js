// The number of shifts in each kept sample, from the runs' records, for the kind chosen: its
// distribution (the runs' bars side by side) and its trace, with each run's mean and ESS.
const { shares, meanCount, barSlot } = require("./histogram.js");
const { niceTicks } = require("./scale.js");
const { D, esc, fmt, thousands } = require("./data.js");
const { runColour, runKey, colourRunKeys, axes } = require("./diagnostics.js");

const KIND_NAMES = {
  scalars: "scale factors (other than 1)",
  faster: "faster: scale factors above 1",
  slower: "slower: scale factors below 1",
  betas: "betas",
};
const plotSize = () => ({ W: Math.max(360, Math.min(540, (document.getElementById("sections").clientWidth - 30) / 2)), H: 260 });
const setPlot = (id, W, H, svg) => {
  const plot = document.getElementById(id);
  plot.setAttribute("width", W);
  plot.setAttribute("height", H);
  plot.innerHTML = svg;
};
const wholeTicks = (lo, hi) => niceTicks(lo, hi).filter((t) => Number.isInteger(t));

// Counts from -0.5 to top + 0.5 across the plot, so that every count's band fits.
const drawDistribution = (chosen) => {
  const { W, H } = plotSize(), x0 = 60, x1 = W - 12, y0 = 10, y1 = H - 42;
  const share = shares(chosen.map((s) => s.distribution)), top = share[0].length - 1;
  let hi = 0;
  for (const run of share) for (const p of run) hi = Math.max(hi, p);
  const unit = (x1 - x0) / (top + 1), X = (v) => x0 + (v + 0.5) * unit, Y = (p) => y1 - (p / hi) * (y1 - y0);
  let svg = axes(x0, x1, y0, y1, wholeTicks(0, top), niceTicks(0, hi), (t) => X(t).toFixed(1), (t) => Y(t).toFixed(1),
    "shifts in a sample", "posterior probability");
  chosen.forEach((s, j) => {
    share[j].forEach((p, k) => {
      if (p === 0) return;
      const slot = barSlot(k, j, chosen.length);
      svg += '<rect class="shift-bar" data-run="' + s.run + '" data-count="' + k + '" x="' + X(slot.left).toFixed(1) + '" y="' +
        Y(p).toFixed(1) + '" width="' + Math.max(0.5, slot.width * unit).toFixed(1) + '" height="' + (y1 - Y(p)).toFixed(1) +
        '" fill="' + runColour(s.run) + '"><title>' + esc(D.runs[s.run].name) + ": " + k + " shifts in " + fmt(p) + " of the samples</title></rect>";
    });
  });
  setPlot("shift-distribution", W, H, svg);
};

// Each run's count sample by sample (long traces from every k-th sample).
const drawShiftTrace = (chosen) => {
  const { W, H } = plotSize(), x0 = 50, x1 = W - 12, y0 = 10, y1 = H - 42;
  let top = 1;
  for (const s of chosen) top = Math.max(top, s.distribution.length - 1);
  const last = Math.max(1, ...chosen.map((s) => s.samples - 1));
  const X = (i) => (x0 + (i / last) * (x1 - x0)).toFixed(1), Y = (v) => (y1 - (v / top) * (y1 - y0)).toFixed(1);
  let svg = axes(x0, x1, y0, y1, niceTicks(0, last), wholeTicks(0, top), X, Y, "kept sample", "shifts");
  for (const s of chosen) {
    const d = s.trace.map((v, k) => (k === 0 ? "M" : "L") + X(k * s.step) + " " + Y(v)).join("");
    svg += '<path class="shift-line" data-run="' + s.run + '" stroke="' + runColour(s.run) + '" d="' + d + '"/>';
  }
  setPlot("shift-trace", W, H, svg);
};

const ess = (v) => (v === null ? "not defined" : fmt(v));
const writeNotes = (chosen) => {
  const box = document.getElementById("shift-notes");
  box.innerHTML = chosen.map((s) => runKey(s.run) + esc(D.runs[s.run].name) + ": " + fmt(meanCount(s.distribution)) +
    " on average over " + thousands(s.samples) + " samples; bulk-ESS " + ess(s.essBulk) + ", tail-ESS " + ess(s.essTail)).join("<br>");
  colourRunKeys(box);
};

const drawShifts = () => {
  if (D.shifts.length === 0) return;
  document.getElementById("shifts-section").hidden = false;
  const select = document.getElementById("shift-kind");
  const kinds = [...new Set(D.shifts.map((s) => s.kind))];
  select.innerHTML = kinds.map((k) => '<option value="' + esc(k) + '">' + esc(KIND_NAMES[k] ?? k) + "</option>").join("");
  const draw = () => {
    const chosen = D.shifts.filter((s) => s.kind === select.value);
    drawDistribution(chosen);
    drawShiftTrace(chosen);
    writeNotes(chosen);
  };
  select.addEventListener("change", draw);
  draw();
};

module.exports = { drawShifts };
