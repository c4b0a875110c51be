"use strict";
// A clade's histograms on one small plot: each run's bins as densities (so that runs binned over
// other reaches compare), the plot's frame over them all, each as a step outline, and where a
// value (an end of the HPD interval, the mean) falls on the plot's axis.

// A value on the axis: a scale factor by its log2, a beta as it is; null for one off the axis.
const onAxis = (v, log2) => {
  const x = log2 ? Math.log2(v) : v;
  return Number.isFinite(x) ? x : null;
};

// A run's entry [n, mean, HPD low, HPD high, first bin, counts...] in its bins [low, high, count]
// as bars: where the first counted bin starts, the bins' width and each bar's density.
const bars = (bins, entry) => {
  const [low, high, count] = bins, width = (high - low) / count, n = entry[0], first = entry[4];
  return { from: low + first * width, width, heights: entry.slice(5).map((c) => c / (n * width)) };
};

// The frame over every run's bars: the axis from lo to hi and the tallest density; null when no
// run has a bar.
const frameOf = (barsList) => {
  let lo = Infinity, hi = -Infinity, top = 0;
  for (const b of barsList) {
    if (b.heights.length === 0) continue;
    lo = Math.min(lo, b.from);
    hi = Math.max(hi, b.from + b.width * b.heights.length);
    for (const h of b.heights) top = Math.max(top, h);
  }
  return lo < hi && top > 0 ? { lo, hi, top } : null;
};

const round = (v) => Math.round(v * 10) / 10;

// The bars' outline on a w x h plot of frame f, as an SVG path: up from the baseline, along each
// bar's top, down to the baseline after the last.
const stepPath = (b, f, w, h) => {
  const X = (x) => round(((x - f.lo) / (f.hi - f.lo)) * w), Y = (d) => round(h - (d / f.top) * h);
  let path = "M" + X(b.from) + " " + h;
  b.heights.forEach((d, k) => {
    path += "L" + X(b.from + k * b.width) + " " + Y(d) + "L" + X(b.from + (k + 1) * b.width) + " " + Y(d);
  });
  return path + "L" + X(b.from + b.heights.length * b.width) + " " + h;
};

// Where the HPD interval's ends and the mean go across a plot w wide of frame f, inside it; null
// for a value off the axis.
const markPlaces = (entry, log2, f, w) => {
  const px = (v) => {
    const x = onAxis(v, log2);
    return x === null ? null : round(Math.max(0, Math.min(w, ((x - f.lo) / (f.hi - f.lo)) * w)));
  };
  return { mean: px(entry[1]), low: px(entry[2]), high: px(entry[3]) };
};

module.exports = { onAxis, bars, frameOf, stepPath, markPlaces };
