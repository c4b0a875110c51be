"use strict";
// A dated tree: every tip at the same distance from the root, so that a node's distance from the
// tips is its age. The rates through time: per slice of ages, the mean scale factor of the
// branches alive then, each weighted by the time it spends in the slice.

// The tree's height, the root's age before the youngest tip, when every tip lies at the same
// depth within a relative tol; 0 when they do not, or when the tree has no lengths.
const datedHeight = (depth, childCount, tol = 1e-6) => {
  let lo = Infinity, hi = -Infinity;
  for (let i = 0; i < depth.length; i++) {
    if (childCount[i] === 0) { lo = Math.min(lo, depth[i]); hi = Math.max(hi, depth[i]); }
  }
  return hi > 0 && hi - lo <= tol * hi ? hi : 0;
};

// A branch's mean scale factor; none (null or NaN) is no change, as on the rate-scaled tree.
const factorOf = (v) => (v === null || Number.isNaN(v) ? 1 : v);

// Each run's weighted sums and the slices' weights: a branch adds only to the slices it crosses,
// so the cost is at most nodes x slices x runs.
const sliceSums = (parent, depth, height, factors, slices) => {
  const width = height / slices, weight = new Float64Array(slices), sums = factors.map(() => new Float64Array(slices));
  for (let i = 1; i < parent.length; i++) {
    const young = Math.max(0, height - depth[i]), old = height - depth[parent[i]];
    const last = Math.min(slices - 1, Math.ceil(old / width) - 1);
    for (let s = Math.floor(young / width); s <= last; s++) {
      const w = Math.min(old, (s + 1) * width) - Math.max(young, s * width);
      if (!(w > 0)) continue;
      weight[s] += w;
      for (let r = 0; r < factors.length; r++) sums[r][s] += w * factorOf(factors[r][i]);
    }
  }
  return { weight, sums };
};

// The rates through time over `slices` equal slices of ages [0, height]: the slices' edges (age
// 0 first), each run's mean per slice, the mean over runs and the lowest and highest run (the
// band). factors[r][i]: run r's mean scale factor of node i's branch. A slice without a branch
// (only where lengths are 0) is NaN.
const ratesThroughTime = (parent, depth, height, factors, slices) => {
  const { weight, sums } = sliceSums(parent, depth, height, factors, slices);
  const runs = sums.map((s) => Array.from(s, (v, k) => v / weight[k]));
  const each = (pick) => Array.from({ length: slices }, (_, k) => pick(runs.map((run) => run[k])));
  return {
    edges: Array.from({ length: slices + 1 }, (_, k) => (k * height) / slices),
    runs,
    mean: each((v) => v.reduce((a, b) => a + b, 0) / v.length),
    low: each((v) => Math.min(...v)),
    high: each((v) => Math.max(...v)),
  };
};

module.exports = { datedHeight, ratesThroughTime };
