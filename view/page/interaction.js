// Pointer, wheel, pinch and keys on the tree, and the toolbar's zoom and collapse buttons.
const { N, onClick, childCount } = require("./data.js");
const { collapsed, setCollapsed, quietClades } = require("./collapse.js");
const { area, canvas, resize, render, schedule, fit, zoomAt, zoom, pan, clearMarks, minimap, forgetMinimap, centreOnMinimap } =
  require("./view.js");
const { nodeAt, showCard, isPinned, hideCard, toggleClade } = require("./card.js");

const pointers = new Map();  // the pointers down on the tree: where each was last
let dragged = 0;

const canvasPoint = (e) => {
  const box = canvas.getBoundingClientRect();
  return [e.clientX - box.left, e.clientY - box.top];
};
const pinchSpan = () => {
  const [a, b] = [...pointers.values()];
  return [Math.hypot(a[0] - b[0], a[1] - b[1]), (a[0] + b[0]) / 2, (a[1] + b[1]) / 2];
};

area.addEventListener("pointerdown", (e) => {
  area.setPointerCapture(e.pointerId);
  pointers.set(e.pointerId, canvasPoint(e));
  dragged = 0;
  area.classList.add("dragging");
});
area.addEventListener("pointermove", (e) => {
  const [x, y] = canvasPoint(e);
  if (!pointers.has(e.pointerId)) {
    showCard(nodeAt(x, y), e.clientX, e.clientY, false);
    return;
  }
  const before = pointers.size === 2 ? pinchSpan() : null;
  const [px, py] = pointers.get(e.pointerId);
  pointers.set(e.pointerId, [x, y]);
  if (before) {
    const [span, cx, cy] = pinchSpan();
    if (before[0] > 0) zoomAt(cx, cy, span / before[0], false);
  } else {
    pan(x - px, y - py);
  }
  dragged += Math.abs(x - px) + Math.abs(y - py);
  hideCard();
  schedule();
});
const release = (e) => {
  pointers.delete(e.pointerId);
  if (pointers.size === 0) area.classList.remove("dragging");
};
area.addEventListener("pointerup", (e) => {
  release(e);
  if (dragged > 4) return;
  area.focus({ preventScroll: true });
  const [x, y] = canvasPoint(e), i = nodeAt(x, y);
  if (i >= 0 && collapsed[i]) toggleClade(i);
  else showCard(i, e.clientX, e.clientY, true);
});
area.addEventListener("pointercancel", release);
area.addEventListener("pointerleave", () => { if (!isPinned()) hideCard(); });
area.addEventListener("dblclick", (e) => {
  const [x, y] = canvasPoint(e), i = nodeAt(x, y);
  if (i >= 0 && childCount[i] > 0) { hideCard(); toggleClade(i); }
});
// The wheel (and a touchpad's pinch, which comes as the wheel with Ctrl) zooms around the pointer;
// with Shift or Alt only the rows spread.
area.addEventListener("wheel", (e) => {
  e.preventDefault();
  const [x, y] = canvasPoint(e), wheel = e.deltaY || e.deltaX, delta = e.deltaMode === 1 ? wheel * 16 : wheel;
  zoomAt(x, y, Math.exp(-delta * (e.ctrlKey ? 0.01 : 0.002)), e.shiftKey || e.altKey);
  hideCard();
  schedule();
}, { passive: false });

const STEP = 1.25, PAN = 80;
const KEYS = {
  "+": () => zoom(STEP, false), "=": () => zoom(STEP, false), "-": () => zoom(1 / STEP, false), "_": () => zoom(1 / STEP, false),
  "0": () => fit(), "]": () => zoom(STEP, true), "[": () => zoom(1 / STEP, true),
  ArrowLeft: () => { pan(PAN, 0); render(); }, ArrowRight: () => { pan(-PAN, 0); render(); },
  ArrowUp: () => { pan(0, PAN); render(); }, ArrowDown: () => { pan(0, -PAN); render(); },
};
area.addEventListener("keydown", (e) => {
  if (e.ctrlKey || e.metaKey || !KEYS[e.key]) return;
  KEYS[e.key]();
  e.preventDefault();
});

// The zoom keys work from anywhere on the page but a text box; the arrows keep scrolling it.
// Escape, anywhere but a text box (the search box has its own), closes the card and takes away
// the marked clade and the found tip.
document.addEventListener("keydown", (e) => {
  if (e.key === "Escape" && !e.target.closest("input, select")) {
    hideCard();
    clearMarks();
  }
  if (e.target !== document.body || e.ctrlKey || e.metaKey || e.altKey || e.key.startsWith("Arrow") || !KEYS[e.key]) return;
  KEYS[e.key]();
  e.preventDefault();
});

onClick("zoom-in", () => zoom(STEP, false));
onClick("zoom-out", () => zoom(1 / STEP, false));
onClick("zoom-fit", () => fit());
onClick("spread-in", () => zoom(STEP, true));
onClick("spread-out", () => zoom(1 / STEP, true));
onClick("collapse-quiet", () => { setCollapsed(quietClades(), 1); hideCard(); forgetMinimap(); fit(); });
onClick("expand-all", () => {
  const all = [];
  for (let i = 0; i < N; i++) if (collapsed[i]) all.push(i);
  setCollapsed(all, 0);
  hideCard();
  forgetMinimap();
  fit();
});

minimap.addEventListener("pointerdown", (e) => { minimap.setPointerCapture(e.pointerId); centreOnMinimap(e); });
minimap.addEventListener("pointermove", (e) => { if (e.buttons) centreOnMinimap(e); });
window.addEventListener("resize", () => { resize(); fit(); });
