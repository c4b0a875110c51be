"use strict";
const Frame = require("./frame.js");
// The circular layout: the rows of the layout (layout.js) go round the circle, one turn a row
// with a row's gap where the last meets the first, and the depth runs out from the centre. A
// transform T of this layout: circular true, kx px per unit of depth, (ox, oy) the centre on
// the screen, turn the angle of a row, ky the px of a row at the deepest tip (settle).

const TAU = 2 * Math.PI;

// The transform's angle of a row and its px per row at the deepest tip, for a layout of the
// given rows and a tree of the given depth.
const settle = (T, rows, maxDepth) => {
  T.turn = TAU / (rows + 1);
  T.ky = T.turn * maxDepth * T.kx;
  return T;
};

const angleOf = (T, row) => (row + 0.5) * T.turn;
// The screen point at depth d on a row.
const point = (T, d, row) => {
  const a = angleOf(T, row), r = d * T.kx;
  return [T.ox + r * Math.cos(a), T.oy + r * Math.sin(a)];
};

// The screen box of the ring's sector between depths d0 <= d1 and rows row0 <= row1: its corners,
// and the outer arc's points where it crosses an axis.
const sectorBox = (T, d0, d1, row0, row1) => {
  const a0 = angleOf(T, row0), a1 = angleOf(T, row1), box = { left: Infinity, top: Infinity, right: -Infinity, bottom: -Infinity };
  const add = (r, a) => {
    const x = T.ox + r * T.kx * Math.cos(a), y = T.oy + r * T.kx * Math.sin(a);
    box.left = Math.min(box.left, x); box.right = Math.max(box.right, x);
    box.top = Math.min(box.top, y); box.bottom = Math.max(box.bottom, y);
  };
  add(d0, a0); add(d0, a1); add(d1, a0); add(d1, a1);
  for (let k = Math.ceil(a0 / (Math.PI / 2)); k * (Math.PI / 2) < a1; k++) add(d1, k * (Math.PI / 2));
  return box;
};

// As frame.js's eachDrawn, for the circular layout: calls draw(i, thin, stemRow) for every node
// whose branch (an arc at its parent's depth from the parent's row, then out along its own row)
// or subtree may reach the W x H screen, in preorder. A subtree off the screen is skipped whole;
// a clade whose rows span less than a pixel at its deepest tip is one line (thin).
// A node's sector holds its children's, so below a node whose sector lies on the screen whole no
// box is measured.
const eachDrawn = (tree, L, collapsed, T, W, H, draw) => {
  const { parent, childCount, end, depth, deepest } = tree, n = parent.length, pad = 10;
  for (let i = 0, inside = 0; i < n; ) {
    const stemRow = parent[i] < 0 ? L.row[i] : L.row[parent[i]];
    if (i >= inside) {
      const box = sectorBox(T, parent[i] < 0 ? 0 : depth[parent[i]], deepest[i], Math.min(L.top[i], stemRow),
        Math.max(L.bottom[i], stemRow));
      if (box.right < -pad || box.left > W + pad || box.bottom < -pad || box.top > H + pad) {
        i = end[i];
        continue;
      }
      if (box.left >= 0 && box.right <= W && box.top >= 0 && box.bottom <= H) inside = end[i];
    }
    const thin = childCount[i] > 0 && !collapsed[i] && (L.bottom[i] - L.top[i]) * T.turn * deepest[i] * T.kx < 1;
    draw(i, thin, stemRow);
    i = thin || collapsed[i] ? end[i] : i + 1;
  }
};

// Which parts of the drawn branches reach a pixel not yet drawn: calls draw(i, thin, stemRow, arc,
// spoke) for every node eachDrawn gives, arc and spoke telling whether its arc (round at its
// parent's depth) and its spoke (out along its row) do. An arc is measured on its pixel ring, a
// spoke on its angle's column, a pixel wide at the farthest radius drawn (every spoke drawn when
// there are more such columns than MAX_SPOKES).
const MAX_SPOKES = 1 << 18;
const eachSegment = (tree, L, collapsed, T, W, H, draw) => {
  const { parent, depth, deepest } = tree;
  const near = Math.floor(Math.hypot(Math.max(0, -T.ox, T.ox - W), Math.max(0, -T.oy, T.oy - H)));
  const far = Math.ceil(Math.min(Math.hypot(Math.max(T.ox, W - T.ox), Math.max(T.oy, H - T.oy)), deepest[0] * T.kx)) + 1;
  const rings = Frame.coverage(far - near), columns = TAU * far <= MAX_SPOKES ? Frame.coverage(Math.ceil(TAU * far)) : null;
  eachDrawn(tree, L, collapsed, T, W, H, (i, thin, stemRow) => {
    const r0 = parent[i] < 0 ? 0 : depth[parent[i]] * T.kx, r1 = (thin ? deepest[i] : depth[i]) * T.kx;
    const a0 = angleOf(T, stemRow), a1 = angleOf(T, L.row[i]), ring = Math.round(r0);
    const arc = a0 !== a1 && Frame.uncovered(rings, ring - near, Math.min(a0, a1) * ring, Math.max(a0, a1) * ring);
    const spoke = !columns || Frame.uncovered(columns, Math.round(a1 * far), r0, r1);
    draw(i, thin, stemRow, arc, spoke);
  });
};

// The drawn node whose branch (its part along its own row, to its deepest tip when collapsed)
// passes nearest the screen point (mx, my) within reach px, or -1; the root at the centre. Only
// the rows within reach at the point's radius are searched.
const nodeNear = (tree, L, collapsed, T, mx, my, reach) => {
  const { parent, depth, deepest } = tree, r = Math.hypot(mx - T.ox, my - T.oy);
  if (r <= reach) return 0;
  const a = (Math.atan2(my - T.oy, mx - T.ox) + TAU) % TAU, row = a / T.turn - 0.5;
  const span = reach / (r * T.turn) + 1;
  const from = Math.max(0, Math.floor(row - span)), to = Math.min(L.rows - 1, Math.floor(row + span));
  let best = -1, bestD = Infinity;
  for (let k = from <= to ? L.rowStart[from] : 0; from <= to && k < L.rowStart[to + 1]; k++) {
    const i = L.byRow[k], r0 = (parent[i] < 0 ? 0 : depth[parent[i]]) * T.kx, r1 = (collapsed[i] ? deepest[i] : depth[i]) * T.kx;
    const off = a - angleOf(T, L.row[i]), across = r * Math.abs(Math.sin(off));
    if (Math.cos(off) > 0 && r >= r0 - 3 && r <= r1 + reach && across <= reach && across < bestD) { best = i; bestD = across; }
  }
  return best;
};

// The transform that fits a tree of maxDepth in a W x H screen inside the margin m, room px kept
// round it for the names.
const fitted = (W, H, m, maxDepth, rows, room) => {
  const radius = Math.max(0, Math.min(W - m.left - m.right, H - m.top - m.bottom) / 2 - room);
  const T = { circular: true, kx: maxDepth > 0 ? radius / maxDepth : 0, ox: (m.left + W - m.right) / 2, oy: (m.top + H - m.bottom) / 2 };
  return settle(T, rows, maxDepth);
};

// The transform that shows a clade (its rows top to bottom, the depth its branch starts at, from,
// and its deepest tip's, to) in the middle of a W x H screen inside the margin m, pad px clear
// of it, magnified at least half as much as the whole tree's transform and at most 10,000 times.
const cladeView = (clade, W, H, m, pad, whole) => {
  const unit = { kx: 1, ox: 0, oy: 0, turn: whole.turn };
  const box = sectorBox(unit, clade.from, clade.to, clade.top, clade.bottom);
  const w = Math.max(box.right - box.left, 1e-12), h = Math.max(box.bottom - box.top, 1e-12);
  const fit = Math.min((W - m.left - m.right - 2 * pad) / w, (H - m.top - m.bottom - 2 * pad) / h);
  const kx = Math.max(whole.kx / 2, Math.min(whole.kx * 1e4, fit));
  const T = { circular: true, kx, turn: whole.turn, ox: (m.left + W - m.right) / 2 - ((box.left + box.right) / 2) * kx,
    oy: (m.top + H - m.bottom) / 2 - ((box.top + box.bottom) / 2) * kx };
  T.ky = (whole.ky / whole.kx) * kx;
  return T;
};

module.exports = { settle, angleOf, point, sectorBox, eachDrawn, eachSegment, nodeNear, fitted, cladeView };
