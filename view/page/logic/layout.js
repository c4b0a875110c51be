"use strict";
// Rows: the shown tips and collapsed clades evenly spaced top to bottom in preorder, each inner
// node midway between its first and last child. Laid out again on every collapse.

const newLayout = (n) => ({
  rows: 0,
  longestName: 0,                 // in characters, of the names drawn on the rows
  row: new Float64Array(n),       // a hidden node takes the row of the collapsed clade holding it
  hiddenBy: new Int32Array(n),    // -1 when drawn, else the collapsed ancestor
  top: new Float64Array(n),       // the first and last row the drawn subtree spans
  bottom: new Float64Array(n),
  rowNode: new Int32Array(n),     // the tip or collapsed clade on each row
  byRow: new Int32Array(n),       // drawn nodes by the row they stand on (for the pointer)
  rowStart: new Int32Array(n + 2),
});

// A counting sort of the drawn nodes by the whole row they stand on.
const sortByRow = (L) => {
  const start = L.rowStart, n = L.row.length;
  start.fill(0);
  for (let i = 0; i < n; i++) if (L.hiddenBy[i] < 0) start[Math.floor(L.row[i]) + 1]++;
  for (let r = 1; r < start.length; r++) start[r] += start[r - 1];
  const next = Int32Array.from(start);
  for (let i = 0; i < n; i++) if (L.hiddenBy[i] < 0) L.byRow[next[Math.floor(L.row[i])]++] = i;
};

// Lays out the tree of the given parents and shape (tree.js) with the collapsed clades closed.
const layOut = (L, parent, shape, collapsed) => {
  const { childCount, lastChild } = shape, n = parent.length;
  let rows = 0;
  for (let i = 0; i < n; i++) {
    const p = parent[i];
    const by = p < 0 ? -1 : L.hiddenBy[p] >= 0 ? L.hiddenBy[p] : collapsed[p] ? p : -1;
    L.hiddenBy[i] = by;
    if (by >= 0) L.row[i] = L.row[by];
    else if (childCount[i] === 0 || collapsed[i]) { L.rowNode[rows] = i; L.row[i] = rows++; }
  }
  L.rows = rows;
  for (let i = n - 1; i >= 0; i--) {
    if (L.hiddenBy[i] >= 0) continue;
    if (childCount[i] > 0 && !collapsed[i]) {
      L.row[i] = (L.row[i + 1] + L.row[lastChild[i]]) / 2;
      L.top[i] = L.top[i + 1];
      L.bottom[i] = L.bottom[lastChild[i]];
    } else {
      L.top[i] = L.bottom[i] = L.row[i];
    }
  }
  sortByRow(L);
};

// Collapses (value 1) or expands (0) the given clades, tips left alone; false when nothing changed.
const markCollapsed = (collapsed, childCount, nodes, value) => {
  let changed = false;
  for (const i of nodes) {
    if (childCount[i] === 0 || collapsed[i] === value) continue;
    collapsed[i] = value;
    changed = true;
  }
  return changed;
};

// The collapsed ancestors of a node: expanding them draws it.
const closedAncestors = (parent, collapsed, i) => {
  const out = [];
  for (let a = parent[i]; a >= 0; a = parent[a]) if (collapsed[a]) out.push(a);
  return out;
};

module.exports = { newLayout, layOut, markCollapsed, closedAncestors };
