// The view: the transform that puts the tree on the canvas, fitted to the window on opening, and
// the zoom, pan and the minimap that shows where the view is.
const Place = require("./place.js");
const Circle = require("./circle.js");
const { D, fmt, clamp, LENGTHS, depth, deepest, measured } = require("./data.js");
const { L, reveal } = require("./collapse.js");
const { MARK_R } = require("./colour.js");
const { showsAges, drawAgeGrid, drawAgeAxis } = require("./dated.js");
const { sx, drawBranches, drawMarks, NAME_ROW, drawNames, drawHighlights } = require("./draw.js");

const area = document.getElementById("tree-area"), canvas = document.getElementById("tree");
const ctx = canvas.getContext("2d");
const T = { kx: 1, ky: 1, ox: 0, oy: 0, circular: false };
const screen = { W: 1, H: 1, namesRight: 0 };
const state = { clade: -1, tip: -1 };  // the marked clade and the found tip
const MARGIN = { left: 18, top: 12, right: 14, bottom: 30 };  // the bottom holds the scale bar
const MAX_ROW = 64;  // px per row at the closest zoom

const sizeCanvas = (c, cx, w, h) => {
  const ratio = window.devicePixelRatio || 1;
  c.width = Math.max(1, Math.round(w * ratio));
  c.height = Math.max(1, Math.round(h * ratio));
  cx.setTransform(ratio, 0, 0, ratio, 0, 0);
};
const resize = () => {
  const box = area.getBoundingClientRect();
  screen.W = Math.max(1, box.width);
  screen.H = Math.max(1, box.height);
  sizeCanvas(canvas, ctx, screen.W, screen.H);
};

// Room for the names when the rows are tall enough to show them, a mark's width otherwise.
const namesRoom = (ky, w) => (ky >= NAME_ROW ? Math.min(w * 0.4, L.longestName * 7 + 2 * MARK_R + 12) : 2 * MARK_R + 4);
// Round the circle, names take room when the rows at the tips would be tall enough for them.
const fittedRing = (w, h, margin) => {
  const bare = Circle.fitted(w, h, margin, measured.maxDepth, L.rows, 2 * MARK_R + 4);
  return bare.ky < NAME_ROW ? bare : Circle.fitted(w, h, margin, measured.maxDepth, L.rows, namesRoom(bare.ky, Math.min(w, h) * 0.75));
};
const fitted = (w, h, margin) => {
  if (T.circular) return fittedRing(w, h, margin);
  const ky = (h - margin.top - margin.bottom) / Math.max(1, L.rows);
  const kx = measured.maxDepth > 0 ? Math.max(0, w - margin.left - margin.right - namesRoom(ky, w)) / measured.maxDepth : 0;
  return { kx, ky, ox: margin.left, oy: margin.top };
};

const render = () => {
  const { W, H } = screen;
  if (T.circular) Circle.settle(T, L.rows, measured.maxDepth);
  ctx.fillStyle = "#fff";
  ctx.fillRect(0, 0, W, H);
  drawAgeGrid(ctx, T, W, H);
  drawHighlights(ctx, T, W, H, state.clade, state.tip);
  drawBranches(ctx, T, W, H);
  screen.namesRight = drawNames(ctx, T, W, H);
  drawMarks(ctx, T, W, H, true);
  drawAgeAxis(ctx, T, W, H);
  drawScaleBar();
  drawMinimap();
};
let pending = false;
const schedule = () => {
  if (pending) return;
  pending = true;
  requestAnimationFrame(() => { pending = false; render(); });
};

const fit = () => {
  Object.assign(T, fitted(screen.W, screen.H, MARGIN));
  render();
};

// Keeps some of the tree on the screen whatever the pan.
const keepInView = () => {
  const { W, H } = screen, keep = 40;
  if (T.circular) {
    const reach = measured.maxDepth * T.kx;
    T.ox = clamp(T.ox, keep - reach, W - keep + reach);
    T.oy = clamp(T.oy, keep - reach, H - keep + reach);
    return;
  }
  T.ox = clamp(T.ox, keep - measured.maxDepth * T.kx, W - keep);
  T.oy = clamp(T.oy, keep - L.rows * T.ky, H - keep);
};

// Zooms round the circle by f around the screen point (px, py): rows and depths spread together.
const zoomRing = (px, py, f) => {
  const whole = fitted(screen.W, screen.H, MARGIN), kx = clamp(T.kx * f, whole.kx / 2, whole.kx * 1e4);
  T.ox = px - ((px - T.ox) * kx) / T.kx;
  T.oy = py - ((py - T.oy) * kx) / T.kx;
  T.kx = kx;
  Circle.settle(T, L.rows, measured.maxDepth);
  keepInView();
};
// Zooms by f around the screen point (px, py); depths stay when only the rows spread.
const zoomAt = (px, py, f, rowsOnly) => {
  if (T.circular && T.kx > 0) return zoomRing(px, py, f);
  const whole = fitted(screen.W, screen.H, MARGIN);
  const ky = clamp(T.ky * f, whole.ky / 2, Math.max(MAX_ROW, whole.ky));
  const kx = rowsOnly || T.kx === 0 ? T.kx : clamp(T.kx * f, whole.kx / 2, whole.kx * 1e4);
  if (T.kx > 0) T.ox = px - ((px - T.ox) * kx) / T.kx;
  T.oy = py - ((py - T.oy) * ky) / T.ky;
  T.kx = kx;
  T.ky = ky;
  keepInView();
};
const zoom = (f, rowsOnly) => {
  zoomAt(screen.W / 2, screen.H / 2, f, rowsOnly);
  render();
};
const pan = (dx, dy) => {
  T.ox += dx;
  T.oy += dy;
  keepInView();
};

// Brings a clade to the middle of the view, its node's mark clear of the edges, with rows tall
// enough for its names while it has up to a few hundred tips; at least a fifth of the tree's
// depth across, so that a tip or a shallow clade keeps its neighbours.
const CLADE_VIEW = { pad: 3 * MARK_R + 22, nameRow: NAME_ROW + 2, namesUpTo: 400, maxRow: 24 };
const zoomToClade = (i) => {
  if (reveal(i)) miniT = null;
  const { W, H } = screen, from = i > 0 ? depth[D.parent[i]] : 0;
  const clade = { top: L.top[i], bottom: L.bottom[i], row: L.row[i], from, to: deepest[i] };
  if (T.circular) Object.assign(T, Circle.cladeView(clade, W, H, MARGIN, CLADE_VIEW.pad, fitted(W, H, MARGIN)));
  else Object.assign(T, Place.cladeView(clade, W, H, MARGIN, fitted(W, H, MARGIN),
    { ...CLADE_VIEW, minSpan: measured.maxDepth / 5, namesRoom: (ky) => namesRoom(ky, W) }));
  state.clade = i;
  render();
};

// Takes away the marked clade's band and the found tip's path.
const clearMarks = () => {
  if (state.clade < 0 && state.tip < 0) return;
  state.clade = state.tip = -1;
  render();
};

// Brings a node into the view with rows tall enough for names, centred on its row.
const showNode = (i) => {
  if (reveal(i)) miniT = null;
  const { W, H } = screen;
  if (T.circular && measured.maxDepth > 0) {
    zoomRing(W / 2, H / 2, Math.max(1, 16 / Circle.settle(T, L.rows, measured.maxDepth).ky));
    const [x, y] = Circle.point(T, depth[i], L.row[i]);
    T.ox += W / 2 - x;
    T.oy += H / 2 - y;
    keepInView();
    render();
    return;
  }
  T.ky = Math.max(T.ky, 16);
  T.oy = H / 2 - (L.row[i] + 0.5) * T.ky;
  const x = sx(T, depth[i]);
  if (x < MARGIN.left || x > W * 0.7) T.ox = W * 0.6 - depth[i] * T.kx;
  keepInView();
  render();
};

// A bar of a round length in branch-length units, about 100 px long.
const scaleLine = document.getElementById("scale-line"), scaleText = document.getElementById("scale-text");
const roundLength = (px, kx) => {
  const raw = px / kx, mag = Math.pow(10, Math.floor(Math.log10(raw)));
  return [5, 2, 1].map((m) => m * mag).find((m) => m <= raw) || mag;
};
const drawScaleBar = () => {
  const bar = document.getElementById("scale-bar");
  bar.hidden = !(T.kx > 0) || showsAges();
  if (bar.hidden) return;
  const length = roundLength(120, T.kx);
  scaleLine.style.width = (length * T.kx).toFixed(1) + "px";
  scaleText.textContent = fmt(length) + " (" + LENGTHS[measured.lengths] + ")";
};

// The minimap: the whole tree drawn once (again when its layout or colours change), and the
// view's rectangle over it; a click or drag there moves the view.
const minimap = document.getElementById("minimap"), miniCtx = minimap.getContext("2d");
const MINI = { W: 200, H: 150, margin: { left: 4, top: 4, right: 4, bottom: 4 } };
const miniImage = document.createElement("canvas");
let miniT = null;
const drawMinimapTree = () => {
  const c = miniImage.getContext("2d");
  sizeCanvas(miniImage, c, MINI.W, MINI.H);
  sizeCanvas(minimap, miniCtx, MINI.W, MINI.H);
  miniT = T.circular ? Circle.fitted(MINI.W, MINI.H, MINI.margin, measured.maxDepth, L.rows, MARK_R) : fitted(MINI.W, MINI.H, MINI.margin);
  if (!T.circular) miniT.kx = measured.maxDepth > 0 ? (MINI.W - 8 - 2 * MARK_R) / measured.maxDepth : 0;
  c.fillStyle = "#fff";
  c.fillRect(0, 0, MINI.W, MINI.H);
  drawBranches(c, miniT, MINI.W, MINI.H);
  drawMarks(c, miniT, MINI.W, MINI.H, false);
};
const drawMinimap = () => {
  if (!miniT) drawMinimapTree();
  miniCtx.setTransform(1, 0, 0, 1, 0, 0);
  miniCtx.drawImage(miniImage, 0, 0);
  const ratio = window.devicePixelRatio || 1;
  miniCtx.setTransform(ratio, 0, 0, ratio, 0, 0);
  const toMini = (x, y) => [miniT.ox + (T.kx > 0 ? ((x - T.ox) / T.kx) * miniT.kx : 0),
    miniT.oy + (T.circular ? ((y - T.oy) / T.kx) * miniT.kx : ((y - T.oy) / T.ky) * miniT.ky)];
  const [x0, y0] = toMini(0, 0), [x1, y1] = toMini(screen.W, screen.H);
  miniCtx.strokeStyle = "#d62728";
  miniCtx.lineWidth = 1.5;
  // Never thinner than 3 px, so that a deep zoom still shows where it is.
  const left = clamp(x0, 1, MINI.W - 4), top = clamp(y0, 1, MINI.H - 4);
  miniCtx.strokeRect(left, top, Math.max(3, Math.min(MINI.W - 2, x1) - left), Math.max(3, Math.min(MINI.H - 2, y1) - top));
};
// After a change of the layout or the depths: the minimap is drawn anew.
const forgetMinimap = () => { miniT = null; };
// The layout round the circle (a tree without lengths has none) or in rows.
const setCircular = (on) => {
  T.circular = on && measured.maxDepth > 0;
  forgetMinimap();
  fit();
};
// After a collapse or a change of colours.
const redrawAll = () => {
  forgetMinimap();
  render();
};
const centreOnMinimap = (event) => {
  const box = minimap.getBoundingClientRect();
  const u = (event.clientX - box.left - miniT.ox) / (miniT.kx || 1), row = (event.clientY - box.top - miniT.oy) / miniT.ky;
  T.ox = screen.W / 2 - u * T.kx;
  // Round the circle, y scales as x does.
  T.oy = screen.H / 2 - (T.circular ? ((event.clientY - box.top - miniT.oy) / miniT.kx) * T.kx : row * T.ky);
  keepInView();
  schedule();
};

module.exports = { area, canvas, ctx, T, screen, state, resize, render, schedule, fit, zoomAt, zoom, pan, zoomToClade,
  clearMarks, showNode, roundLength, minimap, forgetMinimap, setCircular, redrawAll, centreOnMinimap };
