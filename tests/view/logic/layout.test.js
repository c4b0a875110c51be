"use strict";
const test = require("node:test");
const assert = require("node:assert");
const Tree = require("../../../view/page/logic/tree.js");
const Layout = require("../../../view/page/logic/layout.js");
const { NESTED } = require("./trees.js");

const laidOut = (closed) => {
  const collapsed = new Uint8Array(NESTED.length), L = Layout.newLayout(NESTED.length);
  for (const i of closed) collapsed[i] = 1;
  Layout.layOut(L, NESTED, Tree.shapeOf(NESTED), collapsed);
  return L;
};
// The drawn nodes row by row, as the pointer finds them.
const byRows = (L) => Array.from({ length: L.rows }, (_, r) => Array.from(L.byRow.slice(L.rowStart[r], L.rowStart[r + 1])));

test("rows: tips evenly spaced, each inner node midway between its first and last child", () => {
  const L = laidOut([]);
  assert.strictEqual(L.rows, 5);
  assert.deepStrictEqual(Array.from(L.rowNode.slice(0, 5)), [2, 3, 5, 7, 8]);
  assert.deepStrictEqual(Array.from(L.row), [1.625, 0.5, 0, 1, 2.75, 2, 3.5, 3, 4]);
  assert.deepStrictEqual(Array.from(L.top), [0, 0, 0, 1, 2, 2, 3, 3, 4]);
  assert.deepStrictEqual(Array.from(L.bottom), [4, 1, 0, 1, 4, 2, 4, 3, 4]);
  assert.deepStrictEqual(byRows(L), [[1, 2], [0, 3], [4, 5], [6, 7], [8]]);
});

test("a collapsed clade takes one row, and everything inside it hides in it", () => {
  for (const closed of [[4], [4, 6]]) {
    const L = laidOut(closed);
    assert.strictEqual(L.rows, 3, "collapsed " + closed);
    assert.deepStrictEqual(Array.from(L.rowNode.slice(0, 3)), [2, 3, 4]);
    assert.deepStrictEqual(Array.from(L.hiddenBy), [-1, -1, -1, -1, -1, 4, 4, 4, 4]);
    assert.deepStrictEqual([L.row[7], L.top[4], L.bottom[4], L.row[0]], [2, 2, 2, 1.25]);
    assert.deepStrictEqual(byRows(L), [[1, 2], [0, 3], [4]]);
  }
});

test("collapsing leaves tips alone and tells whether anything changed; a node's closed ancestors", () => {
  const shape = Tree.shapeOf(NESTED), collapsed = new Uint8Array(NESTED.length);
  assert.strictEqual(Layout.markCollapsed(collapsed, shape.childCount, [2, 7], 1), false);
  assert.strictEqual(Layout.markCollapsed(collapsed, shape.childCount, [4, 6, 7], 1), true);
  assert.strictEqual(Layout.markCollapsed(collapsed, shape.childCount, [4], 1), false);
  assert.deepStrictEqual(Array.from(collapsed), [0, 0, 0, 0, 1, 0, 1, 0, 0]);
  assert.deepStrictEqual(Layout.closedAncestors(NESTED, collapsed, 8), [6, 4]);
  assert.deepStrictEqual(Layout.closedAncestors(NESTED, collapsed, 6), [4]);
  assert.deepStrictEqual(Layout.closedAncestors(NESTED, collapsed, 3), []);
});
