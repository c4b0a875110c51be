"use strict";
const test = require("node:test");
const assert = require("node:assert");
const Place = require("../../../view/page/logic/place.js");

// A 1,000 x 800 screen; the whole tree of 3,000 rows, 10 depth units deep, fitted to it.
const W = 1000, H = 800, M = { left: 18, top: 12, right: 14, bottom: 30 };
const WHOLE = { kx: 95, ky: (H - M.top - M.bottom) / 3000 };
const O = { pad: 40, nameRow: 12, namesUpTo: 400, maxRow: 24, minSpan: 2, namesRoom: (ky) => (ky >= 10 ? 200 : 16) };
const screenY = (T, row) => T.oy + (row + 0.5) * T.ky;
const screenX = (T, depth) => T.ox + depth * T.kx;

test("the view of a clade: its node clear of the edges, its names readable up to a few hundred tips", () => {
  const cases = [
    { name: "5 tips", clade: { top: 100, bottom: 104, row: 102, from: 3, to: 9 } },
    { name: "144 tips", clade: { top: 1000, bottom: 1143, row: 1071, from: 2, to: 7 }, names: true },
    { name: "400 tips, a ladder's node on its top row", clade: { top: 0, bottom: 399, row: 0, from: 0, to: 10 }, names: true },
    { name: "a ladder's node on its bottom row", clade: { top: 2600, bottom: 2999, row: 2999, from: 8, to: 9 }, names: true },
    { name: "2,000 tips", clade: { top: 500, bottom: 2499, row: 1500, from: 1, to: 10 } },
    { name: "the root", clade: { top: 0, bottom: 2999, row: 1500, from: 0, to: 10 } },
    { name: "a tip", clade: { top: 7, bottom: 7, row: 7, from: 9.5, to: 9.6 } },
  ];
  for (const { name, clade, names } of cases) {
    const T = Place.cladeView(clade, W, H, M, WHOLE, O), rows = clade.bottom - clade.top + 1;
    const nodeY = screenY(T, clade.row), fits = rows * T.ky <= H - M.top - M.bottom - 2 * O.pad + 1e-9;
    assert.ok(nodeY >= M.top + O.pad - 1e-9 && nodeY <= H - M.bottom - O.pad + 1e-9, name + ": the node's row in view");
    assert.ok(screenX(T, clade.from) >= M.left + O.pad - 1e-9, name + ": the branch's start clear of the left edge");
    assert.ok(screenX(T, Math.max(clade.to, clade.from + O.minSpan)) + O.namesRoom(T.ky) <= W - M.right - O.pad + 1e-9,
      name + ": the deepest tip and its name inside the right edge");
    assert.ok(T.ky >= WHOLE.ky / 2 && T.kx >= WHOLE.kx / 2, name + ": never further out than the zoom goes");
    if (names) assert.ok(T.ky >= O.nameRow, name + ": rows tall enough for names");
    else assert.ok(fits && T.ky <= O.maxRow, name + ": all its rows on the screen");
    // A clade that fits is centred: as much room above its rows as below.
    if (fits && rows > 1) {
      const above = screenY(T, clade.top) - T.ky / 2 - M.top, below = H - M.bottom - (screenY(T, clade.bottom) + T.ky / 2);
      assert.ok(Math.abs(above - below) < 1e-6, name + ": centred");
    }
  }
});

test("the view of a clade in a tree without lengths keeps the whole tree's depth scale", () => {
  const T = Place.cladeView({ top: 3, bottom: 9, row: 5, from: 0, to: 0 }, W, H, M, { kx: 0, ky: 2 }, { ...O, minSpan: 0 });
  assert.deepStrictEqual([T.kx, T.ox], [0, M.left + O.pad]);
});

test("the card beside the pointer, inside the window", () => {
  const cases = [
    { name: "room below and right", x: 100, y: 100, w: 300, h: 200, want: { left: 114, top: 116 } },
    { name: "near the right edge: left of the pointer", x: 1300, y: 100, w: 300, h: 200, want: { left: 986, top: 116 } },
    { name: "near the bottom: above the pointer", x: 100, y: 900, w: 300, h: 200, want: { left: 114, top: 690 } },
    { name: "near the bottom right corner", x: 1390, y: 990, w: 300, h: 200, want: { left: 1076, top: 780 } },
    { name: "no room either side: against the right edge", x: 700, y: 100, w: 1000, h: 200, want: { left: 396, top: 116 } },
    { name: "wider than the window: from its left edge", x: 700, y: 100, w: 1600, h: 200, want: { left: 4, top: 116 } },
  ];
  for (const { name, x, y, w, h, want } of cases) assert.deepStrictEqual(Place.cardPlace(x, y, w, h, 1400, 1000), want, name);
  for (let x = 0; x <= 1400; x += 50) {
    for (let y = 0; y <= 1000; y += 50) {
      const { left, top } = Place.cardPlace(x, y, 700, 300, 1400, 1000);
      assert.ok(left >= 4 && left + 700 <= 1396 && top >= 4 && top + 300 <= 996, `pointer at ${x}, ${y}`);
    }
  }
});

test("a label cut to its room keeps its tail", () => {
  const width = (s) => s.length * 7, tail = " \u25B8 144 tips";
  const cases = [
    { name: "room for all", head: "Ebola_a \u2026 Ebola_b", room: 200, want: "Ebola_a \u2026 Ebola_b" + tail },
    { name: "the head cut", head: "Ebola_a \u2026 Ebola_b", room: 7 * 20, want: "Ebola_a \u2026" + tail },
    { name: "one character left", head: "Ebola_a", room: 7 * 13, want: "E\u2026" + tail },
    { name: "no room for the head", head: "Ebola_a", room: 7 * 12, want: "\u25B8 144 tips" },
  ];
  for (const { name, head, room, want } of cases) assert.strictEqual(Place.fitText(head, tail, room, width), want, name);
  const long = "x".repeat(100000);
  let measured = 0;
  Place.fitText(long, tail, 7 * 500, (s) => { measured++; return width(s); });
  assert.ok(measured < 40, "a long name measured " + measured + " times");
});

test("a plot's reach holds every finite value of every list", () => {
  const cases = [
    { name: "a run climbing from far below", lists: [[-9000, -4000, -2510, -2490], [-2505, -2495]], want: [-9325.5, -2164.5] },
    { name: "gaps and non-finite values left out", lists: [[null, -10, NaN, 10, Infinity, -Infinity]], want: [-11, 11] },
    { name: "all equal", lists: [[5, 5], [5]], want: [4, 6] },
    { name: "nothing", lists: [[], [null]], want: [0, 1] },
  ];
  for (const { name, lists, want } of cases) assert.deepStrictEqual(Place.reach(lists), want, name);
});
