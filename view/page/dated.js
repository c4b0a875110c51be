// A dated tree (every tip as far from the root: logic/ages.js): the time axis along the tree, in
// ages before the youngest tip, on the canvas and in the exported figures. It shows while the tree
// is drawn with its own lengths: the rate-scaled tree's are no times.
const Tree = require("./tree.js");
const Ages = require("./ages.js");
const Circle = require("./circle.js");
const { niceTicks } = require("./scale.js");
const { sx } = require("./frame.js");
const { D, N, fmt, childCount, measured } = require("./data.js");

// Each node's distance from the root on the input tree, whatever lengths are drawn.
const inputDepth = new Float64Array(N);
Tree.measureDepths(D.parent, D.length, inputDepth, new Float64Array(N));
const HEIGHT = Ages.datedHeight(inputDepth, childCount);
const showsAges = () => HEIGHT > 0 && measured.lengths === "length";

const AGE_CAPTION = "age before the youngest tip";
const AXIS_H = 30;  // below the tree, in the margin the scale bar takes on an undated tree
// The round ages whose place a W x H frame shows (along the rows, or as rings round the centre),
// each with its distance from the root.
const ageTicks = (T, W, H) => {
  const dx = Math.max(0, -T.ox, T.ox - W), dy = Math.max(0, -T.oy, T.oy - H);
  const far = Math.hypot(Math.max(T.ox, W - T.ox), Math.max(T.oy, H - T.oy));
  const [near, out] = T.circular ? [Math.hypot(dx, dy), far] : [-T.ox, W - T.ox];
  const lo = Math.max(0, HEIGHT - out / T.kx), hi = Math.min(HEIGHT, HEIGHT - near / T.kx);
  return lo > hi ? [] : niceTicks(lo, hi).filter((age) => age >= 0 && age <= HEIGHT).map((age) => ({ age, d: HEIGHT - age }));
};
// What the last frame drew, for the page's test hook: each tick's age and place on the canvas.
const drawnAxis = { ticks: [] };

const ringsOnCanvas = (ctx, T, ticks) => {
  ctx.strokeStyle = "#e3e3e8";
  ctx.lineWidth = 1;
  for (const t of ticks) {
    ctx.beginPath();
    ctx.arc(T.ox, T.oy, t.d * T.kx, 0, 2 * Math.PI);
    ctx.stroke();
  }
  ctx.fillStyle = "#555";
  ctx.textAlign = "left";
  for (const t of ticks) ctx.fillText(fmt(t.age), T.ox + t.d * T.kx + 3, T.oy - 3);
};
const lineOnCanvas = (ctx, T, W, H, ticks) => {
  const y = H - AXIS_H + 8, x0 = Math.max(0, sx(T, 0)), x1 = Math.min(W, sx(T, HEIGHT));
  ctx.strokeStyle = "#eeeef2";
  ctx.lineWidth = 1;
  for (const t of ticks) ctx.strokeRect(Math.round(sx(T, t.d)) + 0.5, 0, 0, y);
  ctx.strokeStyle = ctx.fillStyle = "#444";
  ctx.fillRect(x0, y, Math.max(0, x1 - x0), 1);
  ctx.textAlign = "center";
  for (const t of ticks) {
    ctx.fillRect(Math.round(sx(T, t.d)), y, 1, 4);
    ctx.fillText(fmt(t.age), sx(T, t.d), y + 14);
  }
  ctx.textAlign = "right";
  ctx.fillText(AGE_CAPTION, W - 6, y + 14);
};
// The axis under the tree: light lines (or rings) at round ages, drawn before the branches.
const drawTimeAxis = (ctx, T, W, H) => {
  drawnAxis.ticks = [];
  if (!showsAges() || !(T.kx > 0)) return false;
  const ticks = ageTicks(T, W, H);
  ctx.font = "10px system-ui, sans-serif";
  if (T.circular) ringsOnCanvas(ctx, T, ticks);
  else lineOnCanvas(ctx, T, W, H, ticks);
  ctx.textAlign = "left";
  drawnAxis.ticks = ticks.map((t) => ({ age: t.age, at: T.circular ? Circle.point(T, t.d, -0.5) : [sx(T, t.d), H - AXIS_H + 8] }));
  return true;
};

// The same in an exported figure of W x H: rings behind the tree, or an axis at y below it (then
// AXIS_H px high); "" on an undated tree.
const f1 = (v) => v.toFixed(1);
const svgTimeAxis = (T, W, H, y) => {
  if (!showsAges() || !(T.kx > 0)) return "";
  const ticks = ageTicks(T, W, H);
  let out = '<g class="time-axis" font-size="10" fill="#444">';
  if (T.circular) {
    for (const t of ticks) {
      out += '<circle cx="' + f1(T.ox) + '" cy="' + f1(T.oy) + '" r="' + f1(t.d * T.kx) + '" fill="none" stroke="#e3e3e8"/>' +
        '<text x="' + f1(T.ox + t.d * T.kx + 3) + '" y="' + f1(T.oy - 3) + '">' + fmt(t.age) + "</text>";
    }
    return out + "</g>";
  }
  const x0 = Math.max(0, sx(T, 0)), x1 = Math.min(W, sx(T, HEIGHT));
  out += '<path d="M' + f1(x0) + " " + y + "H" + f1(x1) + '" stroke="#444"/>';
  for (const t of ticks) {
    out += '<path d="M' + f1(sx(T, t.d)) + " " + y + 'v4" stroke="#444"/><text x="' + f1(sx(T, t.d)) + '" y="' + (y + 15) +
      '" text-anchor="middle">' + fmt(t.age) + "</text>";
  }
  return out + '<text x="' + f1(x1) + '" y="' + (y + 28) + '" text-anchor="end">' + AGE_CAPTION + "</text></g>";
};

module.exports = { inputDepth, HEIGHT, showsAges, AGE_CAPTION, AXIS_H, drawTimeAxis, drawnAxis, svgTimeAxis };
