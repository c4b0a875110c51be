"use strict";
const test = require("node:test");
const assert = require("node:assert");
const Cells = require("../../../study/page/logic/cells.js");

// The hand-built pair of the C++ tests, as the page gets it: four values an analysis per clade
// (beta runs, scale factor runs, mean beta, mean scale factor), nulls where the tree lacks the clade.
const CELLS = [
  [0, 2, 0.0, 4.0, 0, 1, 0.0, 1.0],                 // both: log2 ratio 2
  [1, 0, 0.5, 1.0, 0, 0, -0.5, 1.5],                // the first alone: beta difference 1
  [0, 0, 0.1, 1.1, 0, 0, 0.1, 1.1],                 // neither
  [null, null, null, null, 3, 0, 0.2, 1.0],         // the second alone, not in the first's tree
];

test("cells: significant in an analysis when in some run; absent from a tree is no cell", () => {
  assert.deepStrictEqual(CELLS.map((c) => Cells.sharedBy(c, 2)), [2, 1, 0, 1]);
  assert.strictEqual(Cells.cellOf(CELLS[3], 0), null);
  assert.deepStrictEqual(Cells.cellOf(CELLS[3], 1), { beta: 3, scalar: 0, betaMean: 0.2, scalarMean: 1.0 });
  const texts = [[[2, 0.123456, 4], "2/4 0.123"], [[0, null, 2], "0/2"], [[1, -1500.5, 3], "1/3 -1500"]];
  for (const [args, text] of texts) assert.strictEqual(Cells.partText(...args), text);
});

test("two analyses compared: both, then each alone, differences ranked, unknown ones unranked", () => {
  const rows = Cells.compare(CELLS, 0, 1);
  assert.deepStrictEqual(rows.map((r) => [r.clade, r.in, r.scalarRank, r.betaRank]),
    [[0, "both", 1, 2], [1, "first", 2, 1], [3, "second", 0, 0]]);
  assert.strictEqual(rows[0].scalarLog2, 2);
  assert.ok(Number.isNaN(rows[2].betaDifference));
  assert.deepStrictEqual(Cells.compare(CELLS, 1, 0).map((r) => [r.clade, r.in]), [[0, "both"], [3, "first"], [1, "second"]]);
});

test("ordering keeps ties in place and puts missing values last either way", () => {
  const rows = [3, null, 1, 3, NaN, 2];
  const value = (i) => rows[i];
  const all = rows.map((_, i) => i);
  assert.deepStrictEqual(Cells.orderBy(all, value, false), [2, 5, 0, 3, 1, 4]);
  assert.deepStrictEqual(Cells.orderBy(all, value, true), [0, 3, 5, 2, 1, 4]);
  assert.deepStrictEqual(Cells.orderBy(["b", "a", "c"], (s) => s, false), ["a", "b", "c"]);
});
