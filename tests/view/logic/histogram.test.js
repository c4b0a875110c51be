"use strict";
const test = require("node:test");
const assert = require("node:assert");
const Histogram = require("../../../view/page/logic/histogram.js");

test("each run's shares on one axis of counts, to the largest any run reached", () => {
  const cases = [
    { name: "runs of different reach", given: [[1, 3], [0, 0, 2, 2]], wanted: [[0.25, 0.75, 0, 0], [0, 0, 0.5, 0.5]] },
    { name: "one run, every sample at 0", given: [[5]], wanted: [[1]] },
    { name: "a run without samples", given: [[], [2, 2]], wanted: [[0, 0], [0.5, 0.5]] },
    { name: "no run", given: [], wanted: [] },
  ];
  for (const { name, given, wanted } of cases) assert.deepStrictEqual(Histogram.shares(given), wanted, name);
});

test("the mean number of shifts", () => {
  assert.strictEqual(Histogram.meanCount([1, 1, 2]), 1.25);
  assert.strictEqual(Histogram.meanCount([0, 0, 0, 4]), 3);
  assert.strictEqual(Histogram.meanCount([]), null);
  assert.strictEqual(Histogram.meanCount([0, 0]), null);
});

test("the runs' bars of a count side by side inside its band, none over another", () => {
  for (const runs of [1, 2, 3, 8]) {
    for (const k of [0, 1, 17]) {
      const slots = Array.from({ length: runs }, (_, r) => Histogram.barSlot(k, r, runs));
      assert.ok(slots[0].left >= k - 0.5 && slots[runs - 1].left + slots[runs - 1].width <= k + 0.5, runs + " runs: inside the band");
      for (let r = 1; r < runs; r++) assert.ok(slots[r].left >= slots[r - 1].left + slots[r - 1].width - 1e-12, runs + " runs: apart");
      assert.ok(slots.every((s) => s.width > 0), runs + " runs: every bar has a width");
    }
  }
});
