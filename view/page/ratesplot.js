// The rates through time on a dated tree (logic/ages.js): for slices of ages, the mean scale
// factor of the branches alive then, each weighted by the time it spends in the slice; a line per
// run, their mean and the band between the lowest and highest run.
const Ages = require("./ages.js");
const Place = require("./place.js");
const { niceTicks } = require("./scale.js");
const { D, R, thousands } = require("./data.js");
const { inputDepth, HEIGHT, AGE_CAPTION } = require("./dated.js");
const { runColour, runKeys, colourRunKeys, axes } = require("./diagnostics.js");

const SLICES = 40;
const rates = HEIGHT > 0 ? Ages.ratesThroughTime(D.parent, inputDepth, HEIGHT, D.scalarMean, SLICES) : null;

// A line through each slice's middle; a slice without a value breaks it.
const mids = rates ? rates.edges.slice(1).map((e, k) => (e + rates.edges[k]) / 2) : [];
const linePath = (values, X, Y) => {
  let d = "", pen = "M";
  values.forEach((v, k) => {
    if (!Number.isFinite(v)) { pen = "M"; return; }
    d += pen + X(mids[k]) + " " + Y(v);
    pen = "L";
  });
  return d;
};
// Along the highest run, then back along the lowest.
const bandPath = (X, Y) => {
  const points = [];
  mids.forEach((m, k) => { if (Number.isFinite(rates.high[k])) points.push(X(m) + " " + Y(rates.high[k])); });
  for (let k = mids.length - 1; k >= 0; k--) if (Number.isFinite(rates.low[k])) points.push(X(mids[k]) + " " + Y(rates.low[k]));
  return points.length ? "M" + points.join("L") + "Z" : "";
};

const drawRates = () => {
  if (!rates) return;
  document.getElementById("rates-section").hidden = false;
  document.getElementById("rates-note").textContent = "The tree is dated (every tip as far from the root). In each of " + SLICES +
    " slices of time, the mean scale factor of the branches alive then, each weighted by the time it spends in the slice" +
    (R > 1 ? "; a line per run, their mean (black) and the band between the lowest and the highest run." : ".") +
    " Oldest on the left, as on the tree; the dashed line is no change (1).";
  const legend = document.getElementById("rates-legend");
  legend.innerHTML = runKeys() + (R > 1 ? '<span class="run-key mean-key"></span>mean of ' + thousands(R) + " runs" : "");
  colourRunKeys(legend);
  const W = Math.max(520, Math.min(1100, document.getElementById("sections").clientWidth - 10)), H = 260;
  const x0 = 70, x1 = W - 12, y0 = 10, y1 = H - 42, [lo, hi] = Place.reach([...rates.runs, [1]]);
  const X = (age) => (x0 + ((HEIGHT - age) / HEIGHT) * (x1 - x0)).toFixed(1), Y = (v) => (y1 - ((v - lo) / (hi - lo)) * (y1 - y0)).toFixed(1);
  let svg = axes(x0, x1, y0, y1, niceTicks(0, HEIGHT), niceTicks(lo, hi), X, Y, AGE_CAPTION, "mean scale factor");
  svg += '<path class="axis" stroke-dasharray="4 3" d="M' + x0 + " " + Y(1) + "H" + x1 + '"/>';
  if (R > 1) svg += '<path class="rate-band" d="' + bandPath(X, Y) + '"/>';
  rates.runs.forEach((values, r) => { svg += '<path class="rate-line" data-run="' + r + '" stroke="' + runColour(r) + '" d="' + linePath(values, X, Y) + '"/>'; });
  if (R > 1) svg += '<path class="rate-mean" d="' + linePath(rates.mean, X, Y) + '"/>';
  const plot = document.getElementById("rates");
  plot.setAttribute("width", W);
  plot.setAttribute("height", H);
  plot.innerHTML = svg;
};

module.exports = { rates, drawRates };
