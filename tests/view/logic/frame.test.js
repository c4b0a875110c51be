"use strict";
const test = require("node:test");
const assert = require("node:assert");
const Tree = require("../../../view/page/logic/tree.js");
const Layout = require("../../../view/page/logic/layout.js");
const Frame = require("../../../view/page/logic/frame.js");
const { NESTED, star } = require("./trees.js");

// The tree with every branch of length 1, laid out with nothing collapsed.
const prepare = (parent) => {
  const n = parent.length, shape = Tree.shapeOf(parent), depth = new Float64Array(n), deepest = new Float64Array(n);
  Tree.measureDepths(parent, new Array(n).fill(1), depth, deepest);
  const collapsed = new Uint8Array(n), L = Layout.newLayout(n);
  Layout.layOut(L, parent, shape, collapsed);
  return { tree: { parent, ...shape, depth, deepest }, L, collapsed };
};
const drawn = ({ tree, L, collapsed }, T, W, H) => {
  const out = [];
  Frame.eachDrawn(tree, L, collapsed, T, W, H, (i, thin) => out.push(thin ? "thin " + i : i));
  return out;
};

test("the transform, and a branch's start at its parent's depth or a stub left of the root", () => {
  const { tree } = prepare(NESTED), T = { kx: 10, ky: 20, ox: 5, oy: 7 };
  assert.deepStrictEqual([Frame.sx(T, 2), Frame.sy(T, 3)], [25, 77]);
  assert.deepStrictEqual([Frame.stemX(T, tree, 0), Frame.stemX(T, tree, 7)], [-5, 25]);
});

test("level of detail: what a frame draws", () => {
  // A star of 11 tips, rows 0 to 10, the root on row 5; 10 px a row, 100 px from the root to a tip.
  const tips = prepare(star(11)), all = Array.from({ length: 12 }, (_, i) => i);
  const cases = [
    { name: "the whole tree", T: { kx: 100, ky: 10, ox: 20, oy: 0 }, H: 110, want: all },
    // The root's row is on the screen: every stem from it is, though the tips below are not.
    { name: "tips below the screen", T: { kx: 100, ky: 10, ox: 20, oy: 0 }, H: 70, want: all },
    { name: "tips above the screen", T: { kx: 100, ky: 10, ox: 20, oy: -30 }, H: 110, want: all },
    { name: "the root's row above the screen", T: { kx: 100, ky: 10, ox: 20, oy: -80 }, H: 110, want: [0, 8, 9, 10, 11] },
    { name: "the root's row below the screen", T: { kx: 100, ky: 10, ox: 20, oy: 0 }, H: 30, want: [0, 1, 2, 3, 4] },
    { name: "the tree right of the screen", T: { kx: 100, ky: 10, ox: 300, oy: 0 }, H: 110, want: [] },
    { name: "the tree left of the screen", T: { kx: 100, ky: 10, ox: -150, oy: 0 }, H: 110, want: [] },
  ];
  for (const { name, T, H, want } of cases) assert.deepStrictEqual(drawn(tips, T, 200, H), want, name);
});

test("level of detail: a clade thinner than a pixel is one line, the nodes inside skipped", () => {
  const nested = prepare(NESTED);
  assert.deepStrictEqual(drawn(nested, { kx: 10, ky: 0.3, ox: 0, oy: 0 }, 100, 100), [0, "thin 1", "thin 4"]);
  assert.deepStrictEqual(drawn(nested, { kx: 10, ky: 0.6, ox: 0, oy: 0 }, 100, 100), [0, "thin 1", 4, 5, "thin 6"]);
  nested.collapsed[4] = 1;
  Layout.layOut(nested.L, NESTED, Tree.shapeOf(NESTED), nested.collapsed);
  assert.deepStrictEqual(drawn(nested, { kx: 10, ky: 20, ox: 0, oy: 0 }, 100, 100), [0, 1, 2, 3, 4]);
});

test("coverage: a stretch on a pixel line is drawn only where it reaches a pixel not yet covered", () => {
  const c = Frame.coverage(2);
  const steps = [
    ["a fresh line", 0, 10, 20, true],
    ["inside the covered stretch", 0, 11.2, 19.6, false],
    ["touching it: drawn, and the stretch grows", 0, 21, 30, true],
    ["inside the grown stretch", 0, 10, 30, false],
    ["apart and shorter: drawn, the longer kept", 0, 40, 45, true],
    ["so drawn again", 0, 41, 44, true],
    ["another line", 1, 12, 18, true],
    ["a line beyond the coverage", 5, 0, 1, true],
    ["and again", 5, 0, 1, true],
  ];
  for (const [what, k, from, to, wanted] of steps) assert.strictEqual(Frame.uncovered(c, k, from, to), wanted, what);
});
