"use strict";
const test = require("node:test");
const assert = require("node:assert");
const Tree = require("../../../view/page/logic/tree.js");
const Layout = require("../../../view/page/logic/layout.js");
const Circle = require("../../../view/page/logic/circle.js");
const { NESTED, star, ladder } = require("./trees.js");

// The tree with every branch of length 1, laid out with nothing collapsed.
const prepare = (parent) => {
  const n = parent.length, shape = Tree.shapeOf(parent), depth = new Float64Array(n), deepest = new Float64Array(n);
  const maxDepth = Tree.measureDepths(parent, new Array(n).fill(1), depth, deepest);
  const collapsed = new Uint8Array(n), L = Layout.newLayout(n);
  Layout.layOut(L, parent, shape, collapsed);
  return { tree: { parent, ...shape, depth, deepest }, L, collapsed, maxDepth };
};
const drawn = ({ tree, L, collapsed }, T, W, H) => {
  const out = [];
  Circle.eachDrawn(tree, L, collapsed, T, W, H, (i, thin) => out.push(thin ? "thin " + i : i));
  return out;
};
const near = (found, wanted, what) => found.forEach((v, k) => assert.ok(Math.abs(v - wanted[k]) < 1e-9, what + ": " + found + " for " + wanted));
// 100 px from the centre (200, 200) to a tip; a star of 11 tips has 12 rows round the circle, 30 degrees each.
const ringOf = (rows, W = 400) => Circle.settle({ circular: true, kx: 100, ox: W / 2, oy: 200 }, rows, 1);

test("rows round the circle, a row's gap between the last and the first", () => {
  const T = ringOf(3);
  assert.strictEqual(T.turn, Math.PI / 2);
  assert.strictEqual(T.ky, 100 * Math.PI / 2);
  near(Circle.point(T, 1, 0), [200 + 100 * Math.SQRT1_2, 200 + 100 * Math.SQRT1_2], "row 0 at 45 degrees");
  near(Circle.point(T, 2, 1), [200 - 200 * Math.SQRT1_2, 200 + 200 * Math.SQRT1_2], "row 1 at 135 degrees");
  near(Circle.point(T, 0, 2), [200, 200], "the centre");
});

test("a sector's box takes the outer arc where it crosses an axis", () => {
  const T = ringOf(3), box = (...args) => Object.values(Circle.sectorBox(T, ...args));
  // Rows 0 and 1: 45 to 135 degrees, through straight down.
  near(box(0.5, 1, 0, 1), [200 - 100 * Math.SQRT1_2, 200 + 50 * Math.SQRT1_2, 200 + 100 * Math.SQRT1_2, 300], "45 to 135");
  // Rows 0 to 2: 45 to 225 degrees, through down and left.
  near(box(0, 1, 0, 2), [100, 200 - 100 * Math.SQRT1_2, 200 + 100 * Math.SQRT1_2, 300], "45 to 225");
});

test("level of detail round the circle: what a frame draws", () => {
  const tips = prepare(star(11)), all = Array.from({ length: 12 }, (_, i) => i), T = ringOf(11);
  const cases = [
    { name: "the whole tree", T, W: 400, H: 400, want: all },
    // The centre 20 px left of the screen: tips 1 to 3 (15 to 75 degrees) and 10 and 11 (285, 315) reach into it.
    { name: "the right half", T: { ...T, ox: -20 }, W: 400, H: 400, want: [0, 1, 2, 3, 10, 11] },
    { name: "the tree right of the screen", T: { ...T, ox: 600 }, W: 400, H: 400, want: [] },
    { name: "the tree below the screen", T: { ...T, oy: 600 }, W: 400, H: 400, want: [] },
  ];
  for (const { name, T: t, W, H, want } of cases) assert.deepStrictEqual(drawn(tips, t, W, H), want, name);
  // A clade whose rows span less than a pixel at its deepest tip is one line.
  const nested = prepare(NESTED);
  assert.deepStrictEqual(drawn(nested, Circle.settle({ circular: true, kx: 0.1, ox: 50, oy: 50 }, 5, 3), 100, 100), [0, "thin 1", "thin 4"]);
  assert.deepStrictEqual(drawn(nested, Circle.settle({ circular: true, kx: 0.2, ox: 50, oy: 50 }, 5, 3), 100, 100), [0, "thin 1", 4, 5, "thin 6"]);
});

test("a branch's arc or spoke already drawn over is left out", () => {
  const segments = ({ tree, L, collapsed }, T, W, H) => {
    const out = [];
    Circle.eachSegment(tree, L, collapsed, T, W, H, (i, thin, stemRow, arc, spoke) => out.push([i, arc, spoke]));
    return out;
  };
  // A star: the root's children leave it at radius 0, where their arcs are no wider than a point;
  // every spoke runs along a row of its own.
  const tips = segments(prepare(star(11)), ringOf(11), 400, 400);
  assert.deepStrictEqual(tips.map(([, , spoke]) => spoke), new Array(12).fill(true), "every spoke of a star");
  assert.deepStrictEqual(tips.filter(([, arc]) => arc).map(([i]) => i), [1], "the one arc of radius 0");
  // A ladder of 2,000 tips 100 px across: most of its 3,999 arcs and spokes share pixels.
  const rungs = prepare(ladder(2000));
  const T = Circle.settle({ circular: true, kx: 50 / rungs.maxDepth, ox: 200, oy: 200 }, rungs.L.rows, rungs.maxDepth);
  const drawn = segments(rungs, T, 400, 400).filter(([, arc, spoke]) => arc || spoke);
  assert.ok(drawn.length < 1000, "fewer than a quarter drawn: " + drawn.length);
  // A star of 600 tips whose rows are 1.5 px apart at the tips: every spoke drawn.
  const many = prepare(star(600)), turn = (2 * Math.PI) / 601;
  const spokes = segments(many, Circle.settle({ circular: true, kx: 1.5 / turn, ox: 200, oy: 200 }, 600, 1), 400, 400);
  assert.deepStrictEqual(spokes.filter(([, , spoke]) => !spoke), [], "tips 1.5 px apart");
});

test("the branch nearest the pointer, searched in the rows within reach", () => {
  const tips = prepare(star(11)), T = ringOf(11), at = (d, row) => Circle.point(T, d, row);
  const nodeAt = (x, y) => Circle.nodeNear(tips.tree, tips.L, tips.collapsed, T, x, y, 5);
  const cases = [
    ["on tip 1's branch", at(0.6, 0), 1],
    ["3 px beside tip 6's branch", [at(0.8, 5)[0] + 3 * Math.cos(T.turn * 5.5 + Math.PI / 2), at(0.8, 5)[1] + 3 * Math.sin(T.turn * 5.5 + Math.PI / 2)], 6],
    ["beyond a tip by less than a mark", at(1.04, 10), 11],
    ["between two tips, far from the centre", at(0.9, 3.5), -1],
    ["outside the tree", at(1.5, 2), -1],
    ["the gap between the last row and the first", at(0.9, 11), -1],
    ["the centre: the root", at(0.02, 4), 0],
  ];
  for (const [what, [x, y], wanted] of cases) assert.strictEqual(nodeAt(x, y), wanted, what);
  // Collapsed, a clade is found along its row out to its deepest tip.
  const nested = prepare(NESTED);
  nested.collapsed[4] = 1;
  Layout.layOut(nested.L, NESTED, Tree.shapeOf(NESTED), nested.collapsed);
  const R = Circle.settle({ circular: true, kx: 100, ox: 200, oy: 200 }, nested.L.rows, 3);
  const [x, y] = Circle.point(R, 2.5, nested.L.row[4]);
  assert.strictEqual(Circle.nodeNear(nested.tree, nested.L, nested.collapsed, R, x, y, 5), 4);
});

test("fitted to the screen, and a clade brought to its middle", () => {
  const tips = prepare(star(11)), m = { left: 10, top: 10, right: 10, bottom: 30 };
  const whole = Circle.fitted(600, 400, m, tips.maxDepth, tips.L.rows, 20);
  assert.deepStrictEqual([whole.kx, whole.ox, whole.oy], [160, 300, 190]);
  // Tip 4's branch: depth 0 to 1 on row 3, at 105 degrees.
  const T = Circle.cladeView({ top: 3, bottom: 3, from: 0, to: 1 }, 600, 400, m, 5, whole);
  const [x0, y0] = Circle.point(T, 0, 3), [x1, y1] = Circle.point(T, 1, 3);
  near([(x0 + x1) / 2, (y0 + y1) / 2], [300, 190], "its middle at the screen's");
  assert.ok(Math.abs(Math.abs(y1 - y0) - (400 - 40 - 10)) < 1e-9, "as tall as the screen allows");
  assert.strictEqual(T.ky / T.kx, whole.ky / whole.kx);
});
