"use strict";
// One frame of the tree on the screen through a transform T: screen x = T.ox + depth * T.kx,
// screen y = T.oy + (row + 0.5) * T.ky. Level of detail keeps a frame's cost to what the screen
// can show: subtrees off the screen are skipped whole, and a clade thinner than a pixel is drawn
// as one line to its deepest tip.

const sx = (T, d) => T.ox + d * T.kx;
const sy = (T, row) => T.oy + (row + 0.5) * T.ky;
// Where a node's branch starts: its parent's depth, or a short stub left of the root.
const stemX = (T, tree, i) => (tree.parent[i] < 0 ? sx(T, 0) - 10 : sx(T, tree.depth[tree.parent[i]]));

// The first and last of a layout's rows that a screen H px high shows.
const rowsOnScreen = (T, rows, H) => ({ first: Math.max(0, Math.floor(-T.oy / T.ky)),
                                        last: Math.min(rows - 1, Math.ceil((H - T.oy) / T.ky)) });

// Calls draw(i, thin) for every node of the layout L whose branch or subtree may reach the W x H
// screen, in preorder; thin: the clade is drawn as one line, its nodes below skipped. A node's
// branch runs from its parent's row, so a subtree off the screen still draws while that row is on.
// tree: parent, childCount, end, depth and deepest.
const eachDrawn = (tree, L, collapsed, T, W, H, draw) => {
  const { parent, childCount, end, depth, deepest } = tree, n = parent.length;
  const rowMin = -T.oy / T.ky - 1, rowMax = (H - T.oy) / T.ky;
  for (let i = 0; i < n; ) {
    const stemRow = parent[i] < 0 ? L.row[i] : L.row[parent[i]];
    if (Math.max(L.bottom[i], stemRow) < rowMin || Math.min(L.top[i], stemRow) > rowMax ||
        stemX(T, tree, i) > W || sx(T, deepest[i]) < -10) {
      i = end[i];
      continue;
    }
    const thin = childCount[i] > 0 && !collapsed[i] && (L.bottom[i] - L.top[i]) * T.ky < 1;
    draw(i, thin, stemRow);
    i = thin || collapsed[i] ? end[i] : i + 1;
  }
};

// What of a frame's lines is already drawn: for each of size pixel lines, the longest stretch
// covered so far.
const coverage = (size) => ({ lo: new Float64Array(size + 1).fill(Infinity), hi: new Float64Array(size + 1).fill(-Infinity) });
// Whether the stretch [a, b] on pixel line k reaches a pixel not yet covered; if so, the line's
// covered stretch grows with it. A line beyond the coverage's counts as uncovered.
const uncovered = (c, k, from, to) => {
  if (k < 0 || k >= c.lo.length) return true;
  const a = Math.floor(from), b = Math.ceil(to);
  if (c.lo[k] <= a && b <= c.hi[k]) return false;
  if (a <= c.hi[k] + 1 && b >= c.lo[k] - 1) { c.lo[k] = Math.min(c.lo[k], a); c.hi[k] = Math.max(c.hi[k], b); }
  else if (b - a > c.hi[k] - c.lo[k]) { c.lo[k] = a; c.hi[k] = b; }
  return true;
};

module.exports = { sx, sy, stemX, rowsOnScreen, eachDrawn, coverage, uncovered };
