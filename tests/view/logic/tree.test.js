"use strict";
const test = require("node:test");
const assert = require("node:assert");
const Tree = require("../../../view/page/logic/tree.js");
const { NESTED, ladder } = require("./trees.js");

test("the shape: children, subtree ends, taxa and first tips", () => {
  const s = Tree.shapeOf(NESTED);
  assert.deepStrictEqual(Array.from(s.childCount), [2, 2, 0, 0, 2, 0, 2, 0, 0]);
  assert.deepStrictEqual(Array.from(s.lastChild), [4, 3, -1, -1, 6, -1, 8, -1, -1]);
  assert.deepStrictEqual(Array.from(s.end), [9, 4, 3, 4, 9, 6, 9, 8, 9]);
  assert.deepStrictEqual(Array.from(s.nTaxa), [5, 2, 1, 1, 3, 1, 2, 1, 1]);
  assert.deepStrictEqual(Array.from(s.firstTip), [2, 2, 2, 3, 5, 5, 7, 7, 8]);
});

test("a ladder of 100,000 tips is measured without recursion", () => {
  const parent = ladder(100000), s = Tree.shapeOf(parent);
  assert.strictEqual(s.nTaxa[0], 100000);
  const depth = new Float64Array(parent.length), deepest = new Float64Array(parent.length);
  assert.strictEqual(Tree.measureDepths(parent, new Array(parent.length).fill(1), depth, deepest), 99999);
});

test("depths: a missing, unknown or negative length counts nothing", () => {
  const lengths = [null, 1, 2, null, 0.5, -3, 1, NaN, 4];
  const depth = new Float64Array(9), deepest = new Float64Array(9);
  assert.strictEqual(Tree.measureDepths(NESTED, lengths, depth, deepest), 5.5);
  assert.deepStrictEqual(Array.from(depth), [0, 1, 3, 1, 0.5, 0.5, 1.5, 1.5, 5.5]);
  assert.deepStrictEqual(Array.from(deepest), [5.5, 3, 3, 1, 5.5, 0.5, 5.5, 1.5, 5.5]);
});

test("the quiet clades to collapse are the largest without a shift, never one inside another", () => {
  const shape = Tree.shapeOf(NESTED);
  const cases = [
    { shifted: [], quiet: [0] },
    { shifted: [0], quiet: [1, 4] },
    { shifted: [2], quiet: [4] },      // (d,e) lies inside the quiet (c,(d,e)) and stays open
    { shifted: [7], quiet: [1] },
    { shifted: [5], quiet: [1, 6] },
    { shifted: [3, 8], quiet: [] },
  ];
  for (const { shifted, quiet } of cases) {
    const holds = Tree.holdingShift(NESTED, (i) => shifted.includes(i));
    assert.deepStrictEqual(Tree.quietClades(shape, holds), quiet, "shifts on " + shifted);
  }
});
