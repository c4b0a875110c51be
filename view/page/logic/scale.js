"use strict";
// The reach of the diverging colour scales and their legends' ticks, and round ticks for axes.

// Four or five round values across [lo, hi].
const niceTicks = (lo, hi) => {
  const span = hi - lo || Math.abs(hi) || 1, raw = span / 4, mag = Math.pow(10, Math.floor(Math.log10(raw)));
  const step = [1, 2, 5, 10].map((m) => m * mag).find((m) => m >= raw);
  const ticks = [];
  for (let t = Math.ceil(lo / step) * step; t <= hi + step * 1e-9; t += step) ticks.push(Number(t.toPrecision(12)));
  return ticks;
};

// The scale factor's reach in doublings: the largest |log2| over the nodes rounded up, so that
// every value lies on the scale, from 1 to 4 (a factor of 16).
const scalarExtent = (means) => {
  let extent = 1;
  for (const m of means) {
    const l = Math.abs(Math.log2(m));
    if (Number.isFinite(l)) extent = Math.max(extent, Math.min(4, Math.ceil(l)));
  }
  return extent;
};
// Ticks [t in [0, 1], text] at every power of two across the scale: 1/4, 1/2, 1, 2, 4 for 2.
const scalarTicks = (extent) => Array.from({ length: 2 * extent + 1 }, (_, k) => k - extent)
  .map((k) => [0.5 + k / (2 * extent), k < 0 ? "1/" + Math.pow(2, -k) : String(Math.pow(2, k))]);

// The beta's reach: the largest |mean| to two significant digits, 1 when there is none.
const betaExtent = (means) => {
  let extent = 0;
  for (const m of means) if (Number.isFinite(m)) extent = Math.max(extent, Math.abs(m));
  return extent > 0 ? Number(extent.toPrecision(2)) : 1;
};

module.exports = { niceTicks, scalarExtent, scalarTicks, betaExtent };
