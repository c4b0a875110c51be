// The circular layout on a canvas (logic/circle.js places it): each branch an arc at its
// parent's depth from the parent's row to its own, then a line out along its own row; names
// along the rows, turned to read left to right; a collapsed clade a wedge out to its deepest tip.
const Circle = require("./circle.js");
const { D, clamp, childCount, end, depth, deepest } = require("./data.js");
const { collapsed, L, nameText } = require("./collapse.js");
const { styleOf } = require("./colour.js");

const { point, angleOf } = Circle;
const frameTree = { parent: D.parent, childCount, end, depth, deepest };

// A collapsed clade's wedge: from its node out to its deepest tip, as wide as the rect layout's
// triangle at that radius.
const wedge = (T, i) => {
  const [x0, y0] = point(T, depth[i], L.row[i]), r = Math.max(depth[i] * T.kx + 8, deepest[i] * T.kx);
  const a = angleOf(T, L.row[i]), h = Math.max(3, Math.min(T.turn * r * 0.45, 20)) / r;
  return [x0, y0, T.ox + r * Math.cos(a - h), T.oy + r * Math.sin(a - h), T.ox + r * Math.cos(a + h), T.oy + r * Math.sin(a + h)];
};

// Adds node i's branch to a path: the arc from the parent's row (unless left out), then out to its
// depth, or to its deepest tip when its clade is drawn as one line (unless left out).
const addBranch = (path, T, i, thin, stemRow, arc, spoke) => {
  if (D.parent[i] < 0) return;
  const r0 = depth[D.parent[i]] * T.kx, a0 = angleOf(T, stemRow), a1 = angleOf(T, L.row[i]);
  path.moveTo(T.ox + r0 * Math.cos(arc ? a0 : a1), T.oy + r0 * Math.sin(arc ? a0 : a1));
  // An arc shorter than a few pixels is drawn as the chord: the same pixels, far cheaper to stroke.
  if (arc && r0 * Math.abs(a1 - a0) > 3) path.arc(T.ox, T.oy, r0, a0, a1, a1 < a0);
  else if (arc) path.lineTo(T.ox + r0 * Math.cos(a1), T.oy + r0 * Math.sin(a1));
  if (spoke) path.lineTo(...point(T, thin ? deepest[i] : depth[i], L.row[i]));
};

// The branches and the collapsed clades' wedges of a frame, one path each per style; a part of a
// branch already drawn over left out (a ladder of 50,000 tips has hundreds on a pixel).
const branchPaths = (T, W, H) => {
  const lines = new Map(), wedges = new Map();
  const pathOf = (paths, i) => {
    if (!paths.has(styleOf(i))) paths.set(styleOf(i), new Path2D());
    return paths.get(styleOf(i));
  };
  Circle.eachSegment(frameTree, L, collapsed, T, W, H, (i, thin, stemRow, arc, spoke) => {
    if (arc || spoke) addBranch(pathOf(lines, i), T, i, thin, stemRow, arc, spoke);
    if (!collapsed[i]) return;
    const t = wedge(T, i), shape = pathOf(wedges, i);
    shape.moveTo(t[0], t[1]);
    shape.lineTo(t[2], t[3]);
    shape.lineTo(t[4], t[5]);
    shape.closePath();
  });
  return { lines, wedges };
};

// Where a name starts and how it is turned: out along its row, upside down on the left half.
const namePlace = (T, i, gap) => {
  const a = angleOf(T, L.row[i]), r = (collapsed[i] ? deepest[i] : depth[i]) * T.kx + gap, left = Math.cos(a) < 0;
  return { x: T.ox + r * Math.cos(a), y: T.oy + r * Math.sin(a), turn: left ? a + Math.PI : a, align: left ? "right" : "left" };
};
// The names of the rows tall enough for them at their radius, where they reach the screen.
const drawNames = (ctx, T, W, H, nameRow, gapOf) => {
  if (T.ky < nameRow) return 0;
  ctx.font = clamp(Math.round(T.ky * 0.8), 9, 13) + "px system-ui, sans-serif";
  ctx.fillStyle = "#222";
  ctx.textBaseline = "middle";
  let right = 0;
  for (let r = 0; r < L.rows; r++) {
    const i = L.rowNode[r], p = namePlace(T, i, gapOf(i));
    if (T.turn * Math.hypot(p.x - T.ox, p.y - T.oy) < nameRow || p.x < -300 || p.x > W + 300 || p.y < -300 || p.y > H + 300) continue;
    ctx.save();
    ctx.translate(p.x, p.y);
    ctx.rotate(p.turn);
    ctx.textAlign = p.align;
    ctx.fillText(nameText(i), 0, 0);
    ctx.restore();
    if (p.align === "left") right = Math.max(right, p.x + ctx.measureText(nameText(i)).width);
  }
  ctx.textBaseline = "alphabetic";
  return right;
};

// The marked clade (a band of its rows from its node out past its tips) and the path from the
// root to a found tip, each arc round at its node's depth.
const drawHighlights = (ctx, T, clade, tip) => {
  if (clade >= 0) {
    const a0 = angleOf(T, L.top[clade] - 0.5), a1 = angleOf(T, L.bottom[clade] + 0.5);
    const r0 = Math.max(0, depth[clade] * T.kx - 4), r1 = deepest[clade] * T.kx + 60;
    ctx.beginPath();
    ctx.arc(T.ox, T.oy, r1, a0, a1);
    ctx.arc(T.ox, T.oy, r0, a1, a0, true);
    ctx.closePath();
    ctx.fill();
  }
  if (tip < 0) return;
  // A corner less than a pixel from the last is left out and a short arc drawn as its chord: on a
  // ladder the path has as many corners as the tree is deep, most of them on a few pixels.
  let lastX = Infinity, lastY = Infinity;
  const to = ([x, y]) => {
    if (Math.abs(x - lastX) + Math.abs(y - lastY) < 1) return;
    ctx.lineTo(x, y);
    [lastX, lastY] = [x, y];
  };
  ctx.beginPath();
  ctx.moveTo(...point(T, depth[tip], L.row[tip]));
  for (let i = tip; i > 0; i = D.parent[i]) {
    const p = D.parent[i], r = depth[p] * T.kx, a0 = angleOf(T, L.row[i]), a1 = angleOf(T, L.row[p]);
    to(point(T, depth[p], L.row[i]));
    if (r * Math.abs(a1 - a0) <= 3) to(point(T, depth[p], L.row[p]));
    else {
      ctx.arc(T.ox, T.oy, r, a0, a1, a1 < a0);
      [lastX, lastY] = point(T, depth[p], L.row[p]);
    }
  }
  ctx.stroke();
};

module.exports = { frameTree, wedge, branchPaths, namePlace, drawNames, drawHighlights };
