"use strict";
// Where things go on the screen: the view that shows a clade, a card beside the pointer, a label
// cut to its room, and the reach of a plot's values.

// v within [lo, hi]; lo wins over hi when the two cross.
const clamp = (v, lo, hi) => Math.max(lo, Math.min(hi, v));

// The transform { kx, ky, ox, oy } (screen x = ox + depth * kx, y = oy + (row + 0.5) * ky) that
// shows a clade in a W x H screen inside the margin m ({ left, top, right, bottom }).
// clade: its rows top to bottom, its node's row, the depth its branch starts at (from) and its
// deepest tip's (to). whole: the transform that fits the whole tree (the view goes out to half
// its rows, as the zoom does). o: pad, the room kept
// clear of the margin on every side (a mark and its count beside the node); nameRow, the
// least row height that shows names, given to clades of up to namesUpTo rows; maxRow, the
// tallest row; minSpan, the least depth spread across the screen; namesRoom(ky), the width the
// names take at that row height.
const cladeView = (clade, W, H, m, whole, o) => {
  const rows = clade.bottom - clade.top + 1, high = H - m.top - m.bottom - 2 * o.pad;
  let ky = clamp(high / rows, whole.ky / 2, Math.max(o.maxRow, whole.ky));
  if (rows <= o.namesUpTo) ky = Math.max(ky, o.nameRow);
  // Centred on its rows; a clade taller than the screen keeps its node's row in view.
  const mid = (m.top + H - m.bottom) / 2, rowY = (clade.row + 0.5) * ky;
  const oy = clamp(mid - ((clade.top + clade.bottom + 1) / 2) * ky, m.top + o.pad - rowY, H - m.bottom - o.pad - rowY);
  const span = Math.max(clade.to - clade.from, o.minSpan);
  const room = W - m.left - m.right - 2 * o.pad - o.namesRoom(ky);
  const kx = span > 0 ? Math.max(room, W / 4) / span : whole.kx;
  return { kx, ky, ox: m.left + o.pad - clade.from * kx, oy };
};
// lo wins over hi when the two cross.
const clampTo = (v, lo, hi) => Math.max(lo, Math.min(hi, v));

// The top left corner of a w x h card for a pointer at (x, y) in a winW x winH window: below and
// right of the pointer, else above or left of it where there is room there, and always inside the
// window by gap (from its top left corner when the card is larger than the window).
const cardPlace = (x, y, w, h, winW, winH, gap = 4) => {
  const right = x + 14, below = y + 16;
  const left = right + w + gap > winW && x - 14 - w >= gap ? x - 14 - w : right;
  const top = below + h + gap > winH && y - 10 - h >= gap ? y - 10 - h : below;
  return { left: clamp(left, gap, winW - w - gap), top: clamp(top, gap, winH - h - gap) };
};

// head + tail within room px by width(text), head cut short with an ellipsis as far as it must be
// (to nothing, leaving the tail alone, when even that is too long). A binary search over the cut,
// so that a long name costs few measurements.
const fitText = (head, tail, room, width) => {
  if (width(head + tail) <= room) return head + tail;
  let lo = 0, hi = head.length - 1;  // the longest cut that fits lies in [lo, hi]
  while (lo < hi) {
    const mid = Math.ceil((lo + hi) / 2);
    if (width(head.slice(0, mid) + "\u2026" + tail) <= room) lo = mid;
    else hi = mid - 1;
  }
  return lo > 0 ? head.slice(0, lo) + "\u2026" + tail : tail.trimStart();
};

// The reach [lo, hi] of every finite value in the lists, padded by a twentieth of it each way
// (by 1 when all are equal); [0, 1] when there is none. Nulls are gaps.
const reach = (lists) => {
  let lo = Infinity, hi = -Infinity;
  for (const list of lists) {
    for (const v of list) if (v !== null && Number.isFinite(v)) { lo = Math.min(lo, v); hi = Math.max(hi, v); }
  }
  if (!(lo <= hi)) return [0, 1];
  const pad = (hi - lo) * 0.05 || 1;
  return [lo - pad, hi + pad];
};

module.exports = { clamp, cladeView, cardPlace, fitText, reach };
