"use strict";
const test = require("node:test");
const assert = require("node:assert");
const H = require("../../../view/page/logic/density.js");

// Two runs binned over other reaches: 32 bins over [-1, 3] and 16 over [0, 4].
const BINS_A = [-1, 3, 32], BINS_B = [0, 4, 16];
const ENTRY_A = [10, 2.5, 1.2, 5.0, 8, 1, 0, 4, 5];  // n 10, bins 8 to 11 (x 0 to 0.5)
const ENTRY_B = [4, 3, 2, 6, 4, 2, 2];  // n 4, bins 4 and 5 (x 1 to 1.5)

test("bars are densities: each run's integrates to the share of its values counted", () => {
  for (const [bins, entry] of [[BINS_A, ENTRY_A], [BINS_B, ENTRY_B]]) {
    const b = H.bars(bins, entry);
    const counted = entry.slice(5).reduce((a, c) => a + c, 0);
    const area = b.heights.reduce((a, d) => a + d * b.width, 0);
    assert.ok(Math.abs(area - counted / entry[0]) < 1e-12);
  }
  const a = H.bars(BINS_A, ENTRY_A);
  assert.deepStrictEqual([a.from, a.width, a.heights.length], [0, 0.125, 4]);
  assert.deepStrictEqual(H.bars(BINS_A, [3, 1, 1, 1, 0]).heights, [], "no value on the axis: no bar");
});

test("the frame holds every run's bars; none without a bar", () => {
  const f = H.frameOf([H.bars(BINS_A, ENTRY_A), H.bars(BINS_B, ENTRY_B)]);
  assert.deepStrictEqual([f.lo, f.hi], [0, 1.5]);
  assert.strictEqual(f.top, 5 / (10 * 0.125));
  assert.strictEqual(H.frameOf([]), null);
  assert.strictEqual(H.frameOf([H.bars(BINS_A, [3, 1, 1, 1, 0])]), null);
});

test("a step outline rises from the baseline, runs along each bar and comes down after the last", () => {
  const b = { from: 0, width: 1, heights: [1, 0, 2] };
  assert.strictEqual(H.stepPath(b, { lo: 0, hi: 4, top: 2 }, 40, 10),
    "M0 10L0 5L10 5L10 10L20 10L20 0L30 0L30 10");
});

test("the HPD interval and the mean on the axis: a scale factor by its log2, kept inside the plot", () => {
  const f = { lo: 0, hi: 4, top: 1 };
  const cases = [
    { name: "scale factor", entry: [5, 4, 2, 8], log2: true, want: { mean: 50, low: 25, high: 75 } },
    { name: "beyond the frame", entry: [5, 0.25, 0.5, 64], log2: true, want: { mean: 0, low: 0, high: 100 } },
    { name: "beta", entry: [5, -1, 1, 3], log2: false, want: { mean: 0, low: 25, high: 75 } },
    { name: "a value off a log axis", entry: [5, 1, 0, 2], log2: true, want: { mean: 0, low: null, high: 25 } },
  ];
  for (const { name, entry, log2, want } of cases) assert.deepStrictEqual(H.markPlaces(entry, log2, f, 100), want, name);
});
