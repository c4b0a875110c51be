// The rates through time on a dated tree (logic/ages.js): for slices of ages, the mean scale
// factor of the branches alive then, each weighted by the time it spends in the slice; a line per
// run, their mean and the band between the lowest and highest run. Shown with the time axis.
const Ages = require("./ages.js");
const Place = require("./place.js");
const { niceTicks } = require("./scale.js");
const { D, R, thousands } = require("./data.js");
const { inputDepth, HEIGHT, ages, AGE_CAPTION } = require("./dated.js");
const { runColour, runKeys, colourRunKeys, axes } = require("./diagnostics.js");

const SLICES = 40;
// Computed when first shown: the slices' edges and middles, and the curves.
const rates = { slices: null, mids: [] };
const computeRates = () => {
  rates.slices = Ages.ratesThroughTime(D.parent, inputDepth, HEIGHT, D.scalarMean, SLICES);
  rates.mids = rates.slices.edges.slice(1).map((e, k) => (e + rates.slices.edges[k]) / 2);
};

// A line through each slice's middle; a slice without a value breaks it.
const linePath = (values, X, Y) => {
  let d = "", pen = "M";
  values.forEach((v, k) => {
    if (!Number.isFinite(v)) { pen = "M"; return; }
    d += pen + X(rates.mids[k]) + " " + Y(v);
    pen = "L";
  });
  return d;
};
// Along the highest run, then back along the lowest.
const bandPath = ({ low, high }, X, Y) => {
  const points = [], { mids } = rates;
  mids.forEach((m, k) => { if (Number.isFinite(high[k])) points.push(X(m) + " " + Y(high[k])); });
  for (let k = mids.length - 1; k >= 0; k--) if (Number.isFinite(low[k])) points.push(X(mids[k]) + " " + Y(low[k]));
  return points.length ? "M" + points.join("L") + "Z" : "";
};

// Drawn while the time axis is on; hidden otherwise.
const drawRates = () => {
  document.getElementById("rates-section").hidden = !ages.on || !(HEIGHT > 0);
  if (!ages.on || !(HEIGHT > 0)) return;
  if (!rates.slices) computeRates();
  const curves = rates.slices;
  document.getElementById("rates-note").textContent = (ages.dated ? "The tree is dated (every tip as far from the root)." :
    "The tree's lengths are taken as times, ages counted from the tip farthest from the root.") + " In each of " + SLICES +
    " slices of time, the mean scale factor of the branches alive then, each weighted by the time it spends in the slice" +
    (R > 1 ? "; a line per run, their mean (black) and the band between the lowest and the highest run." : ".") +
    " Oldest on the left, as on the tree; the dashed line is no change (1).";
  const legend = document.getElementById("rates-legend");
  legend.innerHTML = runKeys() + (R > 1 ? '<span class="run-key mean-key"></span>mean of ' + thousands(R) + " runs" : "");
  colourRunKeys(legend);
  const W = Math.max(520, Math.min(1100, document.getElementById("sections").clientWidth - 10)), H = 260;
  const x0 = 70, x1 = W - 12, y0 = 10, y1 = H - 42, [lo, hi] = Place.reach([...curves.runs, [1]]);
  const X = (age) => (x0 + ((HEIGHT - age) / HEIGHT) * (x1 - x0)).toFixed(1), Y = (v) => (y1 - ((v - lo) / (hi - lo)) * (y1 - y0)).toFixed(1);
  let svg = axes(x0, x1, y0, y1, niceTicks(0, HEIGHT), niceTicks(lo, hi), X, Y, AGE_CAPTION, "mean scale factor");
  svg += '<path class="axis" stroke-dasharray="4 3" d="M' + x0 + " " + Y(1) + "H" + x1 + '"/>';
  if (R > 1) svg += '<path class="rate-band" d="' + bandPath(curves, X, Y) + '"/>';
  curves.runs.forEach((values, r) => { svg += '<path class="rate-line" data-run="' + r + '" stroke="' + runColour(r) + '" d="' + linePath(values, X, Y) + '"/>'; });
  if (R > 1) svg += '<path class="rate-mean" d="' + linePath(curves.mean, X, Y) + '"/>';
  const plot = document.getElementById("rates");
  plot.setAttribute("width", W);
  plot.setAttribute("height", H);
  plot.innerHTML = svg;
};

module.exports = { rates, drawRates };
