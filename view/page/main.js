// Putting the page together: the tree fitted to the window first, then the table and the
// diagnostics; the page marks itself ready at the end.
const Circle = require("./circle.js");
const { depth, measured, measureDepths } = require("./data.js");
const { writeRecords } = require("./records.js");
const { L, layOut } = require("./collapse.js");
const { COLOUR_MODES, COLOUR_NAMES, setColourMode, legendSvg } = require("./colour.js");
const { HEIGHT, ages, drawnAxis, labelAt } = require("./dated.js");
const { sx, sy, markList } = require("./draw.js");
const { area, canvas, ctx, T, screen, state, resize, render, fit, forgetMinimap, setCircular, redrawAll } = require("./view.js");
const { writeFacts, tableOrder, buildTable } = require("./table.js");
const { goToClade } = require("./find.js");
const { svgExport, figure } = require("./export.js");
const { drawTraces, drawAgreement } = require("./diagnostics.js");
const { drawShifts } = require("./shifts.js");
const { rates, drawRates } = require("./ratesplot.js");

const colourSelect = document.getElementById("colour-by");
const writeLegend = () => {
  const legend = legendSvg(216);
  document.getElementById("legend").innerHTML = '<svg width="216" height="' + legend.height + '" font-size="11" aria-label="legend">' + legend.svg + "</svg>";
};
colourSelect.innerHTML = Object.keys(COLOUR_MODES).map((m) => '<option value="' + m + '">' + COLOUR_NAMES[m] + "</option>").join("");
colourSelect.addEventListener("change", () => {
  setColourMode(colourSelect.value);
  writeLegend();
  redrawAll();
});

// The rate-scaled tree has other depths: the view is fitted to it anew.
const lengthsSelect = document.getElementById("lengths");
lengthsSelect.addEventListener("change", () => {
  measureDepths(lengthsSelect.value);
  forgetMinimap();
  fit();
});

// Round the circle or in rows: the view is fitted to the layout anew. A tree without lengths has
// no circle to draw.
const layoutSelect = document.getElementById("layout");
layoutSelect.disabled = !(HEIGHT > 0);
layoutSelect.addEventListener("change", () => setCircular(layoutSelect.value === "circle"));
// The time axis and the rates through time: on for a dated tree, and at the user's word for one
// whose tips were sampled at different times.
const agesBox = document.getElementById("ages");
agesBox.checked = ages.on;
agesBox.disabled = !(HEIGHT > 0);
agesBox.addEventListener("change", () => {
  ages.on = agesBox.checked;
  drawRates();
  render();
});

writeFacts();
writeRecords();
writeLegend();
layOut();
resize();
fit();
// The traces read the page's width: before the table is filled, that costs no layout of it.
drawTraces();
drawShifts();
drawAgreement();
drawRates();
buildTable((i) => {
  area.scrollIntoView({ block: "nearest" });
  goToClade(i);
});

// A read-only hook for tests and benchmarks: where things are drawn, in the window's coordinates.
const toWindow = (x, y) => {
  const box = canvas.getBoundingClientRect();
  return { x: box.left + x, y: box.top + y };
};
window.morlanView = Object.freeze({
  view: () => ({ kx: T.kx, ky: T.ky, ox: T.ox, oy: T.oy }),
  marks: () => markList(T).map((m) => ({ node: m.node, kind: m.kind, hollow: m.hollow, ...toWindow(m.x, m.y) })),
  // The tree's drawing: its branches from the root's stub to the deepest tip, and the names drawn.
  treeBounds: () => {
    if (T.circular) {
      const r = measured.maxDepth * T.kx, a = toWindow(T.ox - r, T.oy - r), b = toWindow(T.ox + r, T.oy + r);
      return { left: a.x, top: a.y, right: b.x, bottom: b.y };
    }
    const a = toWindow(sx(T, 0) - 10, sy(T, 0) - T.ky / 2), b = toWindow(sx(T, measured.maxDepth), sy(T, L.rows - 1) + T.ky / 2);
    return { left: a.x, top: a.y, right: Math.max(b.x, toWindow(screen.namesRight, 0).x), bottom: b.y };
  },
  canvasBox: () => canvas.getBoundingClientRect().toJSON(),
  position: (i) => ({ ...toWindow(...(T.circular ? Circle.point(T, depth[i], L.row[i]) : [sx(T, depth[i]), sy(T, L.row[i])])),
    shown: L.hiddenBy[i] < 0 }),
  // Whether the tree is dated, the youngest tip's distance from the root, the time axis's ticks as
  // the last frame drew them, and the rates through time (null until first shown).
  ages: () => ({ dated: ages.dated, height: HEIGHT, ticks: drawnAxis.ticks.map((t) => ({ age: t.age, ...toWindow(...labelAt(T, screen.H, t)) })),
    rates: rates.slices }),
  marked: () => ({ clade: state.clade, tip: state.tip }),
  tableOrder: () => tableOrder.slice(),
  svg: svgExport,
  // The figure "Save SVG" saves: of "view", "clade" (the marked one) or "tree", at "a4" or "letter" width.
  figure,
  // Makes the canvas finish drawing, so that a timing includes it.
  flush: () => ctx.getImageData(0, 0, 1, 1).data[0],
});

// Milliseconds from the start of loading to the drawn page, for the benchmark.
document.documentElement.setAttribute("data-ready-ms", String(Math.round(performance.now())));
document.documentElement.setAttribute("data-ready", "true");
