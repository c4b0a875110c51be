"use strict";
const test = require("node:test");
const assert = require("node:assert");
const Marks = require("../../../view/page/logic/marks.js");

test("runs without a verdict count as converged; the others are set apart", () => {
  const cases = [
    { converged: [null, null], apart: [false, false], counted: 2, left: 0 },
    { converged: [true, false], apart: [false, true], counted: 1, left: 1 },
    { converged: [false, true, false, true], apart: [true, false, true, false], counted: 2, left: 2 },
    { converged: [false], apart: [true], counted: 0, left: 1 },
  ];
  for (const { converged, apart, counted, left } of cases) {
    assert.deepStrictEqual(Marks.runGroups(converged), { apart, converged: counted, left }, "verdicts " + converged);
  }
});

test("the runs significant are tallied apart, a missing test counting as not significant", () => {
  const groups = Marks.runGroups([true, false, true]);
  const { inConverged, inLeft } = Marks.tally([[1, 0, 1, null], [1, 1, 0, 1], [1, 0, 0, null]], groups, 4);
  assert.deepStrictEqual([...inConverged], [2, 0, 1, 0]);
  assert.deepStrictEqual([...inLeft], [1, 1, 0, 1]);
});

test("a count in words, beside a mark, hollow or not, and its order", () => {
  const all = Marks.runGroups([true, true]), oneLeft = Marks.runGroups([true, false]);
  const noneConverged = Marks.runGroups([false, false]), noVerdict = Marks.runGroups([null, null, null]);
  // [groups, in converged runs, in the others, text, label, hollow]
  const cases = [
    [all, 2, 0, "2/2", "2/2", false],
    [all, 0, 0, "0/2", "0/2", false],
    [noVerdict, 1, 0, "1/3", "1/3", false],
    [oneLeft, 1, 1, "1/1 + 1 not converged", "1/1 (+1)", false],
    [oneLeft, 1, 0, "1/1", "1/1", false],
    [oneLeft, 0, 1, "0/1 + 1 not converged", "0/1 (+1)", true],
    [noneConverged, 0, 2, "2/2 not converged", "2/2", true],
    [noneConverged, 0, 1, "1/2 not converged", "1/2", true],
  ];
  for (const [groups, n, u, text, label, hollow] of cases) {
    const what = n + " + " + u + " of " + JSON.stringify(groups);
    assert.strictEqual(Marks.countText(n, u, groups), text, what);
    assert.strictEqual(Marks.countLabel(n, u, groups), label, what);
    assert.strictEqual(Marks.hollow(n, u), hollow, what);
  }
  // Sorted by the converged runs first: 1/1 ranks above 0/1 + 1 not converged, which ranks above 0/1.
  const order = [[1, 0], [0, 1], [1, 1], [0, 0]].map(([n, u]) => Marks.countOrder(n, u, oneLeft));
  assert.deepStrictEqual(order, [2, 1, 3, 0]);
});
