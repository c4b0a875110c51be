"use strict";
// The number of shifts a sample holds: the runs' distributions on one axis of counts, and where
// each run's bar stands beside the others'.

// Each run's share of its samples at every count from 0 to the largest any run reached (0 past
// its own largest). distributions: per run, the samples holding 0, 1, 2, ... shifts.
const shares = (distributions) => {
  let top = 0;
  for (const d of distributions) top = Math.max(top, d.length - 1);
  return distributions.map((d) => {
    let total = 0;
    for (const n of d) total += n;
    const out = new Array(top + 1).fill(0);
    for (let k = 0; k < d.length && total > 0; k++) out[k] = d[k] / total;
    return out;
  });
};

// The mean number of shifts over the samples; null without samples.
const meanCount = (distribution) => {
  let total = 0, sum = 0;
  distribution.forEach((n, k) => { total += n; sum += n * k; });
  return total > 0 ? sum / total : null;
};

// Run r's bar of count k among `runs` runs side by side: its left edge and width in count units,
// the count's band [k - 0.45, k + 0.45] split evenly, so that no two runs' bars overlap.
const barSlot = (k, r, runs) => {
  const width = 0.9 / runs;
  return { left: k - 0.45 + r * width, width };
};

module.exports = { shares, meanCount, barSlot };
