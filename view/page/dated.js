// A dated tree (every tip as far from the root: logic/ages.js): the time axis along the tree, in
// ages before the youngest tip (the farthest from the root), on the canvas and in the exported
// figures. It shows while the tree is drawn with its own lengths: the rate-scaled tree's are no
// times. On a tree whose tips were sampled at different times, the user may turn it on.
const Tree = require("./tree.js");
const Ages = require("./ages.js");
const Circle = require("./circle.js");
const { niceTicks } = require("./scale.js");
const { sx } = require("./frame.js");
const { D, N, fmt, childCount, measured } = require("./data.js");

// Each node's distance from the root on the input tree, whatever lengths are drawn.
const inputDepth = new Float64Array(N);
const HEIGHT = Tree.measureDepths(D.parent, D.length, inputDepth, new Float64Array(N));
const dated = Ages.datedHeight(inputDepth, childCount) > 0;
const ages = { dated, on: dated };
const showsAges = () => ages.on && HEIGHT > 0 && measured.lengths === "length";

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
// The ticks of the last frame: its grid and axis, and the page's test hook.
const drawnAxis = { ticks: [] };

// Light lines across the tree at round ages (rings round the circle), drawn before the branches.
const drawAgeGrid = (ctx, T, W, H) => {
  drawnAxis.ticks = showsAges() && T.kx > 0 ? ageTicks(T, W, H) : [];
  ctx.strokeStyle = T.circular ? "#e3e3e8" : "#eeeef2";
  ctx.lineWidth = 1;
  for (const t of drawnAxis.ticks) {
    ctx.beginPath();
    if (T.circular) ctx.arc(T.ox, T.oy, t.d * T.kx, 0, 2 * Math.PI);
    else { ctx.moveTo(Math.round(sx(T, t.d)) + 0.5, 0); ctx.lineTo(Math.round(sx(T, t.d)) + 0.5, H - AXIS_H + 8); }
    ctx.stroke();
  }
};
// Where the grid's lines are labelled: on the axis below the tree, or where each ring crosses the
// row's gap.
const labelAt = (T, H, t) => (T.circular ? Circle.point(T, t.d, -0.5) : [sx(T, t.d), H - AXIS_H + 8]);
// The ages over the branches: round the circle each on a white halo; in rows on the axis, on a
// white band below the tree, the caption at its left end (a label it would cover left out).
const drawAgeAxis = (ctx, T, W, H) => {
  const ticks = drawnAxis.ticks;
  if (!ticks.length) return;
  ctx.font = "10px system-ui, sans-serif";
  ctx.fillStyle = "#444";
  if (T.circular) {
    ctx.lineWidth = 3;
    ctx.strokeStyle = "#fff";
    for (const t of ticks) {
      const [x, y] = labelAt(T, H, t);
      ctx.strokeText(fmt(t.age), x + 3, y - 3);
      ctx.fillText(fmt(t.age), x + 3, y - 3);
    }
    return;
  }
  const y = H - AXIS_H + 8, x0 = Math.max(0, sx(T, 0)), x1 = Math.min(W, sx(T, HEIGHT));
  ctx.fillStyle = "#fff";
  ctx.fillRect(0, y - 2, W, H - y + 2);
  ctx.fillStyle = "#444";
  ctx.fillRect(x0, y, Math.max(0, x1 - x0), 1);
  ctx.fillText(AGE_CAPTION, 4, y + 14);
  const free = 4 + ctx.measureText(AGE_CAPTION).width + 6;
  ctx.textAlign = "center";
  for (const t of ticks) {
    const x = sx(T, t.d), label = fmt(t.age);
    ctx.fillRect(Math.round(x), y, 1, 4);
    if (x - ctx.measureText(label).width / 2 >= free) ctx.fillText(label, x, y + 14);
  }
  ctx.textAlign = "left";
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
  return out + '<text x="' + f1(x1) + '" y="' + (y + 27) + '" text-anchor="end">' + AGE_CAPTION + "</text></g>";
};

module.exports = { inputDepth, HEIGHT, ages, showsAges, AGE_CAPTION, AXIS_H, drawAgeGrid, drawAgeAxis, drawnAxis, labelAt, svgTimeAxis };
