"use strict";
const test = require("node:test");
const assert = require("node:assert");
const Scale = require("../../../view/page/logic/scale.js");

test("the scale factor's reach is rounded up to a whole doubling, 1 to 4", () => {
  const cases = [
    { means: [2.46], extent: 2, ticks: ["1/4", "1/2", "1", "2", "4"] },
    { means: [1 / 2.46, 1.1], extent: 2, ticks: ["1/4", "1/2", "1", "2", "4"] },
    { means: [2], extent: 1, ticks: ["1/2", "1", "2"] },
    { means: [1, 1.2], extent: 1, ticks: ["1/2", "1", "2"] },
    { means: [100], extent: 4, ticks: ["1/16", "1/8", "1/4", "1/2", "1", "2", "4", "8", "16"] },
    { means: [NaN, 0, Infinity], extent: 1, ticks: ["1/2", "1", "2"] },
  ];
  for (const { means, extent, ticks } of cases) {
    assert.strictEqual(Scale.scalarExtent(Float64Array.from(means)), extent, "means " + means);
    const placed = Scale.scalarTicks(extent);
    assert.deepStrictEqual(placed.map(([, text]) => text), ticks);
    assert.deepStrictEqual(placed.map(([t]) => t), ticks.map((_, k) => k / (ticks.length - 1)));
  }
});

test("the beta's reach: the largest size to two digits, 1 without any", () => {
  const cases = [[[0.1234, -0.5678], 0.57], [[3], 3], [[-0.00123], 0.0012], [[NaN, 0], 1], [[], 1]];
  for (const [means, extent] of cases) assert.strictEqual(Scale.betaExtent(Float64Array.from(means)), extent, "means " + means);
});
