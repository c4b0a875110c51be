"use strict";
const test = require("node:test");
const assert = require("node:assert");
const Search = require("../../../view/page/logic/search.js");
const Tree = require("../../../view/page/logic/tree.js");
const { NESTED } = require("./trees.js");

test("taxa found by part of their name, case-blind, tips only, in preorder", () => {
  const names = ["root", "homo", "homo_sapiens", "pan troglodytes", "x", "Homo_erectus", "y", "gorilla", "pongo"];
  const lower = names.map((s) => s.toLowerCase()), { childCount } = Tree.shapeOf(NESTED);
  const cases = [["HOMO", [2, 5]], ["  o_  ", [2, 5]], ["o", [2, 3, 5, 7, 8]], ["root", []], ["", []], ["   ", []], ["zz", []]];
  for (const [text, found] of cases) assert.deepStrictEqual(Search.findTaxa(lower, childCount, text), found, JSON.stringify(text));
});

test("stepping through a list wraps round at both ends", () => {
  const cases = [
    { at: -1, by: 1, n: 5, to: 0 },
    { at: -1, by: -1, n: 5, to: 4 },
    { at: 0, by: -1, n: 5, to: 4 },   // "Previous" from the first clade
    { at: 4, by: 1, n: 5, to: 0 },
    { at: 2, by: 1, n: 5, to: 3 },
    { at: 2, by: -1, n: 5, to: 1 },
    { at: 0, by: -1, n: 1, to: 0 },
    { at: -1, by: 1, n: 0, to: -1 },
  ];
  for (const { at, by, n, to } of cases) assert.strictEqual(Search.stepFrom(at, by, n), to, `from ${at} by ${by} of ${n}`);
});
