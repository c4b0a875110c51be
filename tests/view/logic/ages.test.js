"use strict";
const test = require("node:test");
const assert = require("node:assert");
const Tree = require("../../../view/page/logic/tree.js");
const Ages = require("../../../view/page/logic/ages.js");

// ((A:1,B:1):2,(C:2,D:2):1): 0 root, 1 (A,B), 2 A, 3 B, 4 (C,D), 5 C, 6 D; 3 from the root to every tip.
const DATED = { parent: [-1, 0, 1, 1, 0, 4, 4], length: [0, 2, 1, 1, 1, 2, 2] };
const depths = ({ parent, length }) => {
  const depth = new Float64Array(parent.length);
  Tree.measureDepths(parent, length, depth, new Float64Array(parent.length));
  return depth;
};
const height = (tree) => Ages.datedHeight(depths(tree), Tree.shapeOf(tree.parent).childCount);
const close = (found, wanted, what) => {
  assert.strictEqual(found.length, wanted.length, what);
  found.forEach((v, k) => assert.ok(Math.abs(v - wanted[k]) < 1e-12, what + " [" + k + "]: " + v + " for " + wanted[k]));
};

test("a tree is dated when every tip is as far from the root, within a relative 1e-6", () => {
  const off = (d) => ({ parent: DATED.parent, length: [0, 2, 1, 1 + d, 1, 2, 2] });
  const cases = [
    ["every tip at 3", DATED, 3],
    ["one tip 1e-7 further (relative 3.3e-8)", off(1e-7), 3 + 1e-7],
    ["one tip 2e-6 nearer (relative 6.7e-7)", off(-2e-6), 3],
    ["one tip 4e-6 further (relative 1.3e-6)", off(4e-6), 0],
    ["a tip a whole length nearer", off(-1), 0],
    ["no lengths", { parent: DATED.parent, length: [0, 0, 0, 0, 0, 0, 0] }, 0],
  ];
  for (const [what, tree, wanted] of cases) assert.ok(Math.abs(height(tree) - wanted) < 1e-12, what);
});

test("the rates through time as computed by hand on a 4-tip dated tree", () => {
  // Run 1: (A,B) 2, A 1, B 4, (C,D) 0.5, C 1, D 3; run 2: all 1 but (A,B) 4, C none (null).
  const factors = [[1, 2, 1, 4, 0.5, 1, 3], [1, 4, 1, 1, 1, null, 1]];
  const depth = depths(DATED);
  // Slices of 1: [0, 1] holds A, B, C and D; [1, 2] (A,B), C and D; [2, 3] (A,B) and (C,D).
  const thirds = Ages.ratesThroughTime(DATED.parent, depth, 3, factors, 3);
  close(thirds.edges, [0, 1, 2, 3], "edges");
  close(thirds.runs[0], [(1 + 4 + 1 + 3) / 4, (2 + 1 + 3) / 3, (2 + 0.5) / 2], "run 1");
  close(thirds.runs[1], [1, (4 + 1 + 1) / 3, (4 + 1) / 2], "run 2");
  close(thirds.mean, [(2.25 + 1) / 2, 2, (1.25 + 2.5) / 2], "mean");
  close(thirds.low, [1, 2, 1.25], "low");
  close(thirds.high, [2.25, 2, 2.5], "high");
  // Slices of 1.5, across the nodes' ages: [0, 1.5] holds A and B whole, C and D for 1.5 and (A,B)
  // for 0.5; [1.5, 3] holds (A,B) for 1.5, (C,D) for 1, C and D for 0.5.
  const halves = Ages.ratesThroughTime(DATED.parent, depth, 3, factors, 2);
  close(halves.runs[0], [(1 + 4 + 1.5 * 1 + 1.5 * 3 + 0.5 * 2) / 5.5, (1.5 * 2 + 0.5 + 0.5 * 1 + 0.5 * 3) / 3.5], "run 1, halves");
  close(halves.runs[1], [(1 + 1 + 1.5 + 1.5 + 0.5 * 4) / 5.5, (1.5 * 4 + 1 + 0.5 + 0.5) / 3.5], "run 2, halves");
});
