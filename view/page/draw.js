// Drawing the tree on a canvas through a transform T (logic/frame.js, which also picks what a
// frame draws). Branches are stroked as one path per colour and width.
const Frame = require("./frame.js");
const Place = require("./place.js");
const Circle = require("./circle.js");
const Ring = require("./ring.js");
const { D, R, clamp, betaRuns, split, childCount, end, depth, deepest, significant } = require("./data.js");
const { collapsed, L, nameText } = require("./collapse.js");
const { parameterOf, countLabel, hollowMark } = require("./counts.js");
const { shadeColours, WIDTHS, widthClass, styleOf, MARKS, MARK_R, markPoints, marksOf } = require("./colour.js");

const { sx, sy } = Frame;
const frameTree = { parent: D.parent, childCount, end, depth, deepest };
const COLLAPSED_FILL = 0.35;
const HIGHLIGHT = "rgba(255, 214, 77, 0.55)";

// The shape of a collapsed clade: a triangle from its node to its deepest tip (a wedge round the circle).
const triangle = (T, i) => {
  if (T.circular) return Ring.wedge(T, i);
  const x0 = sx(T, depth[i]), x1 = Math.max(x0 + 8, sx(T, deepest[i])), y = sy(T, L.row[i]);
  const h = Math.max(3, Math.min(T.ky * 0.45, 20));
  return [x0, y, x1, y - h, x1, y + h];
};

// Where a node's branch starts: its parent's depth, or a short stub left of the root.
const stemX = (T, i) => Frame.stemX(T, frameTree, i);

// Branches are elbows from the parent's depth, drawn as axis-aligned rectangles (far cheaper to
// fill than stroked paths), gathered by style so that each colour is set once. A segment already
// covered on its pixel row (or column) is left out: a ladder of 50,000 tips fitted to the window
// has a hundred on each.
const { coverage, uncovered } = Frame;

// Round the circle: arcs and lines stroked, one path per style; the branches significant in no
// run as hairlines, which cost a fraction of a wider line to stroke.
const drawRing = (ctx, T, W, H) => {
  const { lines, wedges } = Ring.branchPaths(T, W, H);
  fillStyles(ctx, new Map(), wedges);
  for (const [k, path] of lines) {
    ctx.strokeStyle = shadeColours[Math.floor(k / (R + 1))];
    ctx.lineWidth = k % (R + 1) === 0 ? 1 : WIDTHS[k % (R + 1)];
    ctx.stroke(path);
  }
};

const drawBranches = (ctx, T, W, H) => {
  if (T.circular) return drawRing(ctx, T, W, H);
  const rects = new Map(), triangles = new Map(), rows = coverage(H), columns = coverage(W);
  const add = (i, x, y, w, h) => {
    const k = styleOf(i);
    if (!rects.has(k)) rects.set(k, []);
    rects.get(k).push(x, y, w, h);
  };
  Frame.eachDrawn(frameTree, L, collapsed, T, W, H, (i, thin, stemRow) => {
    const x0 = stemX(T, i), y0 = sy(T, stemRow), y1 = sy(T, L.row[i]), lw = WIDTHS[widthClass[i]], half = lw / 2;
    const x1 = sx(T, thin ? deepest[i] : depth[i]), top = Math.min(y0, y1), bottom = Math.max(y0, y1);
    if (y0 !== y1 && uncovered(columns, Math.round(x0), top, bottom)) add(i, x0 - half, top - half, lw, bottom - top + lw);
    if (uncovered(rows, Math.round(y1), x0, x1)) add(i, x0 - half, y1 - half, x1 - x0 + lw, lw);
    if (collapsed[i]) {
      if (!triangles.has(styleOf(i))) triangles.set(styleOf(i), new Path2D());
      const t = triangle(T, i), shape = triangles.get(styleOf(i));
      shape.moveTo(t[0], t[1]);
      shape.lineTo(t[2], t[3]);
      shape.lineTo(t[4], t[5]);
      shape.closePath();
    }
  });
  fillStyles(ctx, rects, triangles);
};

const fillStyles = (ctx, rects, triangles) => {
  for (const [k, shape] of triangles) {
    ctx.fillStyle = ctx.strokeStyle = shadeColours[Math.floor(k / (R + 1))];
    ctx.globalAlpha = COLLAPSED_FILL;
    ctx.fill(shape);
    ctx.globalAlpha = 1;
    ctx.lineWidth = 1.25;
    ctx.stroke(shape);
  }
  for (const [k, r] of rects) {
    ctx.fillStyle = shadeColours[Math.floor(k / (R + 1))];
    for (let j = 0; j < r.length; j += 4) ctx.fillRect(r[j], r[j + 1], r[j + 2], r[j + 3]);
  }
};

// Every mark of every significant clade, drawn or not: a clade inside a collapsed one keeps its
// depth and takes the collapsed clade's row. Round the circle, a mark's offset runs along its row.
const markAt = (T, i, dx) => (T.circular ? Circle.point(T, depth[i] + dx / T.kx, L.row[i]) : [sx(T, depth[i]) + dx, sy(T, L.row[i])]);
const markList = (T) => {
  const out = [];
  for (const i of significant) {
    for (const [kind, dx] of marksOf(i)) {
      const [x, y] = markAt(T, i, dx);
      out.push({ node: i, kind, hollow: hollowMark(parameterOf(kind), i), x, y });
    }
  }
  return out;
};

// Each kind of mark is drawn once into a small image and stamped where it goes, at most once per
// pixel and kind: tens of thousands of marks cost no more than the pixels they can cover.
const SPRITE = 2 * MARK_R + 8;
const sprites = new Map();
const spriteOf = (kind, hollow) => {
  const ratio = window.devicePixelRatio || 1, key = kind + (hollow ? " hollow@" : "@") + ratio;
  if (sprites.has(key)) return sprites.get(key);
  const c = document.createElement("canvas"), g = c.getContext("2d"), mid = SPRITE / 2;
  c.width = c.height = Math.ceil(SPRITE * ratio);
  g.scale(ratio, ratio);
  g.beginPath();
  if (kind === "split") {
    g.arc(mid, mid, MARK_R + 3, 0, 2 * Math.PI);
    g.strokeStyle = "rgba(214, 39, 40, 0.6)";
    g.lineWidth = 2.5;
  } else {
    const p = markPoints(kind, mid, mid);
    g.moveTo(p[0], p[1]);
    for (let k = 2; k < p.length; k += 2) g.lineTo(p[k], p[k + 1]);
    g.closePath();
    g.fillStyle = hollow ? "#fff" : MARKS[kind].colour;
    g.fill();
    g.strokeStyle = hollow ? MARKS[kind].colour : "#fff";
    g.lineWidth = hollow ? 1.5 : 1.2;
  }
  g.stroke();
  sprites.set(key, c);
  return c;
};

// Other pages built on these modules draw more beside the marks: each overlay's draw(ctx, marks) on
// the screen and svg(marks) in a figure, given the marks drawn.
const overlays = [];
const drawMarks = (ctx, T, W, H, withCounts) => {
  const seen = new Set(), shown = [];
  const stamp = (kind, hollow, x, y) => {
    const key = kind + hollow + (Math.round(y) * 65536 + Math.round(x));
    if (seen.has(key)) return false;
    seen.add(key);
    ctx.drawImage(spriteOf(kind, hollow), x - SPRITE / 2, y - SPRITE / 2, SPRITE, SPRITE);
    return true;
  };
  const marks = markList(T).filter((m) => m.x >= -MARK_R && m.y >= -MARK_R && m.x <= W + MARK_R && m.y <= H + MARK_R);
  for (const m of marks) if (split[m.node]) stamp("split", false, m.x, m.y);
  for (const m of marks) if (stamp(m.kind, m.hollow, m.x, m.y)) shown.push(m);
  if (withCounts && R > 1 && shown.length <= MAX_COUNTS) drawCounts(ctx, shown);
  if (withCounts) for (const overlay of overlays) overlay.draw(ctx, marks);
};

// The count beside a mark ("n/R", or "n/C (+u)" with runs not converged) and where it goes, the
// text's width given: above an upward mark, below a downward one; right of a beta's mark, left
// of a scale factor's unless that would cut it at the left edge (a mark at the root).
const COUNT_FONT = "600 10px system-ui, sans-serif", MAX_COUNTS = 300;
const countAt = (m, width) => {
  const text = countLabel(parameterOf(m.kind), m.node), below = m.kind === "beta-down" || m.kind === "slower";
  const left = m.x - MARK_R - 1 - width(text);
  return { text, x: m.kind.startsWith("beta") || left < 2 ? m.x + MARK_R + 1 : left, y: m.y + (below ? 15 : -7) };
};
// Beside each mark while there are few enough to read.
const drawCounts = (ctx, shown) => {
  ctx.font = COUNT_FONT;
  ctx.lineWidth = 3;
  ctx.strokeStyle = "#fff";
  ctx.fillStyle = "#000";
  for (const m of shown) {
    const { text, x, y } = countAt(m, (t) => ctx.measureText(t).width);
    ctx.strokeText(text, x, y);
    ctx.fillText(text, x, y);
  }
};

// A collapsed clade's name cut short where it would run past the screen's right edge, its tip
// count kept.
const collapsedName = (i, room, width) => {
  const text = nameText(i), at = text.lastIndexOf(" \u25B8 ");
  return Place.fitText(text.slice(0, at), text.slice(at), room, width);
};
// Tip names, and a collapsed clade's name and tip count, wherever the rows give them room.
const NAME_ROW = 10;
const nameGap = (i) => (betaRuns[i] > 0 ? 2 * MARK_R + 6 : 5);
const nameX = (T, i) => (collapsed[i] ? triangle(T, i)[2] : sx(T, depth[i])) + nameGap(i);
const drawNames = (ctx, T, W, H) => {
  if (T.circular) return Ring.drawNames(ctx, T, W, H, NAME_ROW, nameGap);
  if (T.ky < NAME_ROW) return 0;
  ctx.font = clamp(Math.round(T.ky * 0.8), 9, 13) + "px system-ui, sans-serif";
  ctx.fillStyle = "#222";
  ctx.textBaseline = "middle";
  let right = 0;
  const { first, last } = Frame.rowsOnScreen(T, L.rows, H);
  const width = (s) => ctx.measureText(s).width;
  for (let r = first; r <= last; r++) {
    const i = L.rowNode[r], x = nameX(T, i);
    if (x > W) continue;
    const text = collapsed[i] ? collapsedName(i, W - 4 - x, width) : nameText(i);
    ctx.fillText(text, x, sy(T, r));
    right = Math.max(right, x + ctx.measureText(text).width);
  }
  ctx.textBaseline = "alphabetic";
  return right;
};

// The marked clade (a band from its node to its tips) and the path from the root to a found tip.
const drawHighlights = (ctx, T, W, H, clade, tip) => {
  ctx.fillStyle = ctx.strokeStyle = HIGHLIGHT;
  ctx.lineWidth = 9;
  ctx.lineJoin = "round";
  if (T.circular) return Ring.drawHighlights(ctx, T, clade, tip);
  if (clade >= 0) {
    const x = sx(T, depth[clade]) - 4, y0 = sy(T, L.top[clade]) - T.ky / 2, y1 = sy(T, L.bottom[clade]) + T.ky / 2;
    ctx.fillRect(x, y0, W - x, Math.max(4, y1 - y0));
  }
  if (tip < 0) return;
  ctx.beginPath();
  // A stretch off the screen, both ends beyond the same edge, is skipped: on a ladder the path
  // has as many corners as the tree is deep.
  let last = 15;
  const to = (x, y) => {
    const out = (x < -10) | ((x > W + 10) << 1) | ((y < -10) << 2) | ((y > H + 10) << 3);
    if (out & last) ctx.moveTo(x, y);
    else ctx.lineTo(x, y);
    last = out;
  };
  to(sx(T, depth[tip]), sy(T, L.row[tip]));
  for (let i = tip; i > 0; i = D.parent[i]) {
    to(sx(T, depth[D.parent[i]]), sy(T, L.row[i]));
    to(sx(T, depth[D.parent[i]]), sy(T, L.row[D.parent[i]]));
  }
  to(sx(T, 0) - 10, sy(T, L.row[0]));
  ctx.stroke();
};

module.exports = { sx, sy, frameTree, COLLAPSED_FILL, triangle, stemX, drawBranches, markList, overlays, drawMarks,
  COUNT_FONT, MAX_COUNTS, countAt, NAME_ROW, nameGap, nameX, drawNames, drawHighlights };
