// Export as SVG, built as text (one path per branch, names and counts as text, with the legend and
// a scale bar): a figure a page wide of what is on the screen or of the marked clade, or the whole
// tree at one row per tip; the view as PNG; and printing the whole tree fitted to the page.
const Frame = require("./frame.js");
const Circle = require("./circle.js");
const { D, N, R, esc, fmt, clamp, onClick, scalarRuns, split, end, LENGTHS, depth, deepest, measured } = require("./data.js");
const { collapsed, L, nameText } = require("./collapse.js");
const { shade, shadeColours, WIDTHS, widthClass, MARKS, MARK_R, markPath, HOLLOW, legendSvg } = require("./colour.js");
const { AXIS_H, svgTimeAxis } = require("./dated.js");
const { namePlace } = require("./ring.js");
const { sx, sy, frameTree, COLLAPSED_FILL, triangle, stemX, markList, overlays, COUNT_FONT, MAX_COUNTS, countAt, NAME_ROW,
  nameGap, nameX } = require("./draw.js");
const { canvas, T, screen, state, roundLength } = require("./view.js");

const EXPORT = { rowH: 14, treeW: 900, left: 24, legendW: 300 };
// A figure's width as the page gives it, and its height at most (both in the page's units).
const PAGES = { a4: { width: 210, height: 297, unit: "mm" }, letter: { width: 8.5, height: 11, unit: "in" } };
// A clade's figure: this many units wide, its rows as tall as a page allows, yet never too low for
// its names to be read (the figure then runs past one page); its node far enough from the left
// edge for the count left of a scale factor's mark.
const CLADE = { width: 900, margin: 12, left: 70, maxRow: 14 };
const f1 = (v) => v.toFixed(1);

// Round the circle: an arc at the parent's depth from its row to the node's, then out along the
// node's row; the root, at the centre, a point.
const ringPath = (TE, i, thin, stemRow) => {
  const [x1, y1] = Circle.point(TE, thin ? deepest[i] : depth[i], L.row[i]);
  if (D.parent[i] < 0) return "M" + f1(x1) + " " + f1(y1) + "h0";
  const r = depth[D.parent[i]] * TE.kx, a0 = Circle.angleOf(TE, stemRow), a1 = Circle.angleOf(TE, L.row[i]);
  const [x0, y0] = Circle.point(TE, depth[D.parent[i]], stemRow), [xa, ya] = Circle.point(TE, depth[D.parent[i]], L.row[i]);
  return "M" + f1(x0) + " " + f1(y0) + "A" + f1(r) + " " + f1(r) + " 0 " + (Math.abs(a1 - a0) > Math.PI ? 1 : 0) + " " + (a1 > a0 ? 1 : 0) +
    " " + f1(xa) + " " + f1(ya) + "L" + f1(x1) + " " + f1(y1);
};
// A node's branch: an elbow from its parent's row (stemRow) at the parent's depth, to its own
// depth, or to its deepest tip when its clade is drawn as one line (thin).
const svgBranch = (TE, i, thin, stemRow) => {
  const x0 = stemX(TE, i), y0 = sy(TE, stemRow), x1 = sx(TE, thin ? deepest[i] : depth[i]);
  const d = TE.circular ? ringPath(TE, i, thin, stemRow) : "M" + f1(x0) + " " + f1(y0) + "V" + f1(sy(TE, L.row[i])) + "H" + f1(x1);
  let out = '<path class="branch' + (scalarRuns[i] > 0 ? " sig" : "") + '" data-node="' + i + '" stroke="' + shadeColours[shade[i]] +
    '" stroke-width="' + WIDTHS[widthClass[i]] + '" d="' + d + '"/>';
  if (collapsed[i]) {
    const t = triangle(TE, i).map(f1);
    out += '\n<path class="collapsed" data-node="' + i + '" fill="' + shadeColours[shade[i]] + '" fill-opacity="' + COLLAPSED_FILL +
      '" stroke="' + shadeColours[shade[i]] + '" d="M' + t[0] + " " + t[1] + "L" + t[2] + " " + t[3] + "L" + t[4] + " " + t[5] + 'z"/>';
  }
  return out;
};
const stemRowOf = (i) => (D.parent[i] < 0 ? L.row[i] : L.row[D.parent[i]]);
// Every node drawn: the whole tree; what the frame draws: the view.
const wholeBranches = (TE) => {
  const out = [];
  for (let i = 0; i < N; i++) if (L.hiddenBy[i] < 0) out.push(svgBranch(TE, i, false, stemRowOf(i)));
  return out;
};
const framedBranches = (TE, w, h) => {
  const out = [];
  (TE.circular ? Circle.eachDrawn : Frame.eachDrawn)(frameTree, L, collapsed, TE, w, h, (i, thin, stemRow) => out.push(svgBranch(TE, i, thin, stemRow)));
  return out;
};
// A clade's nodes, its own branch from its parent's depth on its own row.
const cladeBranches = (TE, c) => {
  const out = [svgBranch(TE, c, false, L.row[c])];
  for (let i = c + 1; i < end[c]; i++) if (L.hiddenBy[i] < 0) out.push(svgBranch(TE, i, false, stemRowOf(i)));
  return out;
};

// The names of rows [first, last], in the size the screen gives rows of that height.
const nameSize = (TE) => clamp(Math.round(TE.ky * 0.8), 9, 13);
// Round the circle, each turned along its row where the row gives it room, within a w x h box.
const ringNames = (TE, first, last, w, h) => {
  const out = [];
  for (let r = first; r <= last; r++) {
    const i = L.rowNode[r], p = namePlace(TE, i, nameGap(i));
    if (TE.turn * Math.hypot(p.x - TE.ox, p.y - TE.oy) < NAME_ROW || p.x < -300 || p.x > w + 300 || p.y < -300 || p.y > h + 300) continue;
    out.push('<text transform="translate(' + f1(p.x) + " " + f1(p.y) + ") rotate(" + f1((p.turn * 180) / Math.PI) + ')" dy="0.35em"' +
      (p.align === "right" ? ' text-anchor="end"' : "") + ">" + esc(nameText(i)) + "</text>");
  }
  return out;
};
const svgNames = (TE, first, last, w = Infinity, h = Infinity) => {
  if (TE.circular) return ringNames(TE, first, last, w, h);
  const out = [], drop = 0.35 * nameSize(TE);
  for (let r = first; r <= last; r++) {
    const i = L.rowNode[r];
    out.push('<text x="' + f1(nameX(TE, i)) + '" y="' + f1(sy(TE, r) + drop) + '">' + esc(nameText(i)) + "</text>");
  }
  return out;
};

// The marks and, as on the screen, the count of runs beside each.
const measure = document.createElement("canvas").getContext("2d");
measure.font = COUNT_FONT;
const svgMark = (m) => (split[m.node] ? '<circle class="split-mark" data-node="' + m.node + '" cx="' + f1(m.x) + '" cy="' + f1(m.y) +
  '" r="' + (MARK_R + 3) + '" fill="none" stroke="#d62728" stroke-opacity="0.6" stroke-width="2.5"/>' : "") +
  '<path class="mark ' + m.kind + (m.hollow ? " hollow" : "") + '" data-node="' + m.node + '" ' +
  (m.hollow ? HOLLOW + '"' + MARKS[m.kind].colour + '"' : 'fill="' + MARKS[m.kind].colour + '" stroke="#fff"') + ' d="' + markPath(m.kind, m.x, m.y) + '"/>';
const svgCount = (m) => {
  const c = countAt(m, (text) => measure.measureText(text).width);
  return '<text class="count" data-node="' + m.node + '" data-kind="' + m.kind + '" x="' + f1(c.x) + '" y="' + f1(c.y) + '">' + esc(c.text) + "</text>";
};
const svgMarks = (TE, marks) => {
  const counts = R > 1 && (marks.length <= MAX_COUNTS || TE.ky >= NAME_ROW) ? marks.map(svgCount) : [];
  return ['<g class="marks">', ...marks.map(svgMark), "</g>",
    '<g class="counts" font-weight="600" font-size="10" fill="#000" stroke="#fff" stroke-width="3" paint-order="stroke">', ...counts, "</g>",
    ...overlays.map((overlay) => overlay.svg(marks))];
};

const svgScaleBar = (TE, y) => {
  if (!(TE.kx > 0)) return "";
  const length = roundLength(120, TE.kx), w = length * TE.kx;
  return '<g class="scale-bar"><path d="M' + EXPORT.left + " " + (y - 4) + "v4h" + f1(w) + 'v-4" fill="none" stroke="#333" stroke-width="1.5"/>' +
    '<text x="' + (EXPORT.left + w + 6) + '" y="' + y + '">' + fmt(length) + " (" + LENGTHS[measured.lengths] + ")</text></g>";
};

// A document of width x height units; a page's width when one is given, its height in proportion.
const svgDocument = (width, height, page, parts) => {
  const size = page ? [page.width, (page.width * height) / width].map((v) => Number(v.toFixed(2)) + page.unit) : [width, height];
  return ['<?xml version="1.0" encoding="UTF-8"?>\n<svg xmlns="http://www.w3.org/2000/svg" width="' + size[0] + '" height="' + size[1] +
    '" viewBox="0 0 ' + width + " " + height + '" font-family="sans-serif" font-size="11">', '<rect width="100%" height="100%" fill="#fff"/>',
  ...parts, "</svg>\n"].join("\n");
};
const legendPart = () => {
  const legend = legendSvg(EXPORT.legendW);
  return { svg: '<g class="legend" transform="translate(' + EXPORT.left + ' 8)">' + legend.svg + "</g>", top: legend.height + 40 };
};
// The tree of a w x h box: round the circle, the time axis's rings behind it.
const treeParts = (TE, branches, first, last, marks, w, h) => [...(TE.circular ? [svgTimeAxis(TE, w, h, 0)] : []),
  '<g class="tree" fill="none" stroke-linecap="butt">', ...branches, "</g>",
  '<g class="names" fill="#222" font-size="' + nameSize(TE) + '">', ...(TE.ky >= NAME_ROW ? svgNames(TE, first, last, w, h) : []), "</g>",
  ...svgMarks(TE, marks)];
// In rows, the time axis below a w px wide tree whose rows end at y; its height (0 on an undated tree).
const axisBelow = (TE, w, y) => {
  const axis = TE.circular ? "" : svgTimeAxis(TE, w, 0, y + 8);
  return { svg: axis, h: axis ? AXIS_H + 12 : 0 };
};

// The whole tree, one row per tip; round the circle, a row per tip at the deepest tip's radius.
const wholeTransform = (top) => {
  if (!T.circular) return { kx: measured.maxDepth > 0 ? EXPORT.treeW / measured.maxDepth : 0, ky: EXPORT.rowH, ox: EXPORT.left, oy: top };
  const radius = Math.max(EXPORT.treeW / 2, ((L.rows + 1) * EXPORT.rowH) / (2 * Math.PI)), room = 2 * MARK_R + L.longestName * 7 + 20;
  const TE = { circular: true, kx: radius / measured.maxDepth, ox: EXPORT.left + radius + room, oy: top + radius + room };
  return Circle.settle(TE, L.rows, measured.maxDepth);
};
const svgExport = () => {
  const legend = legendPart(), top = legend.top, TE = wholeTransform(top);
  const width = Math.round(TE.circular ? 2 * TE.ox - EXPORT.left : EXPORT.left + EXPORT.treeW + 2 * MARK_R + L.longestName * 7 + 40);
  const treeH = TE.circular ? 2 * (TE.oy - top) : L.rows * EXPORT.rowH, axis = axisBelow(TE, width, top + treeH);
  return svgDocument(width, Math.round(top + treeH + 10 + axis.h), null, [legend.svg, svgScaleBar(TE, top - 10),
    ...treeParts(TE, wholeBranches(TE), 0, L.rows - 1, markList(TE), width, top + treeH), ...(axis.svg ? [axis.svg] : [])]);
};

// A figure of a box w x h drawn through TE, below the legend and the scale bar, clipped to the box.
const svgFigure = (TE, w, h, page, branches, first, last, marks) => {
  const legend = legendPart(), top = legend.top, axis = axisBelow(TE, w, h);
  return svgDocument(Math.round(w), Math.round(top + h + axis.h), page, [legend.svg, svgScaleBar(TE, top - 10),
    '<clipPath id="figure-box"><rect width="' + f1(w) + '" height="' + f1(h) + '"/></clipPath>',
    '<g transform="translate(0 ' + top + ')" clip-path="url(#figure-box)">', ...treeParts(TE, branches, first, last, marks, w, h), "</g>",
    ...(axis.svg ? ['<g transform="translate(0 ' + top + ')">', axis.svg, "</g>"] : [])]);
};
// What is on the screen, as it is drawn there.
const viewFigure = (page) => {
  const { W, H } = screen, TE = { ...T };
  const { first, last } = TE.circular ? { first: 0, last: L.rows - 1 } : Frame.rowsOnScreen(TE, L.rows, H);
  const marks = markList(TE).filter((m) => m.x >= -MARK_R && m.y >= -MARK_R && m.x <= W + MARK_R && m.y <= H + MARK_R);
  return svgFigure(TE, W, H, page, framedBranches(TE, W, H), first, last, marks);
};
// A clade from its parent's depth to its deepest tip, its rows filling the page's height if they can.
const cladeFigure = (c, page) => {
  if (T.circular) return cladeRingFigure(c, page);
  const rows = L.bottom[c] - L.top[c] + 1, from = c > 0 ? depth[D.parent[c]] : 0, span = deepest[c] - from;
  let longest = 0;
  for (let r = L.top[c]; r <= L.bottom[c]; r++) longest = Math.max(longest, nameText(L.rowNode[r]).length);
  const pageRows = (CLADE.width * page.height) / page.width - legendPart().top - 2 * CLADE.margin;
  const room = Math.max(CLADE.width * 0.4, CLADE.width - CLADE.left - CLADE.margin - 2 * MARK_R - longest * 7);
  const kx = span > 0 ? room / span : 0, ky = clamp(pageRows / rows, NAME_ROW, CLADE.maxRow);
  const TE = { kx, ky, ox: CLADE.left - from * kx, oy: CLADE.margin - L.top[c] * ky };
  const marks = markList(TE).filter((m) => m.node >= c && m.node < end[c]);
  return svgFigure(TE, CLADE.width, rows * ky + 2 * CLADE.margin, page, cladeBranches(TE, c), L.top[c], L.bottom[c], marks);
};

// Round the circle: the clade's sector in a square a page wide, room kept round it for its names.
const cladeRingFigure = (c, page) => {
  let longest = 0;
  for (let r = L.top[c]; r <= L.bottom[c]; r++) longest = Math.max(longest, nameText(L.rowNode[r]).length);
  const none = { left: 0, top: 0, right: 0, bottom: 0 }, side = CLADE.width, from = c > 0 ? depth[D.parent[c]] : 0;
  const whole = Circle.fitted(side, side, none, measured.maxDepth, L.rows, 0);
  const TE = Circle.cladeView({ top: L.top[c], bottom: L.bottom[c], from, to: deepest[c] }, side, side, none,
    CLADE.margin + 2 * MARK_R + Math.min(side / 4, longest * 7), whole);
  const marks = markList(TE).filter((m) => m.node >= c && m.node < end[c]);
  return svgFigure(TE, side, side, page, cladeBranches(TE, c), L.top[c], L.bottom[c], marks);
};

const pageName = () => decodeURIComponent(location.pathname.split("/").pop() || "morlan-view.html").replace(/\.html?$/i, "") || "morlan-view";
const download = (name, blob) => {
  const a = document.createElement("a");
  a.href = URL.createObjectURL(blob);
  a.download = name;
  document.body.append(a);
  a.click();
  a.remove();
  setTimeout(() => URL.revokeObjectURL(a.href), 10000);
};

// What "Save" saves: a clade's figure only while one is marked.
const saveWhat = document.getElementById("save-what");
const offerClade = () => {
  for (const option of saveWhat.querySelectorAll('option[value^="clade"]')) option.disabled = state.clade < 0;
  if (saveWhat.selectedOptions[0].disabled) saveWhat.value = "view a4";
};
saveWhat.addEventListener("focus", offerClade);
saveWhat.addEventListener("pointerdown", offerClade);
// The SVG of what is chosen ("view", "clade" or "tree") at a page's width ("a4" or "letter").
const figure = (what, size) => {
  if (what === "tree") return svgExport();
  return what === "clade" && state.clade >= 0 ? cladeFigure(state.clade, PAGES[size]) : viewFigure(PAGES[size]);
};
onClick("save", () => {
  offerClade();
  const [what, size] = saveWhat.value.split(" ");
  if (what === "png") canvas.toBlob((blob) => download(pageName() + "-view.png", blob), "image/png");
  else download(pageName() + "-" + what + ".svg", new Blob([figure(what, size)], { type: "image/svg+xml" }));
});
const printTree = document.getElementById("print-tree");
window.addEventListener("beforeprint", () => {
  printTree.innerHTML = svgExport().replace(/^<\?xml[^>]*>\n/, "").replace("<svg ", '<svg preserveAspectRatio="xMidYMin meet" ');
});
window.addEventListener("afterprint", () => { printTree.innerHTML = ""; });

module.exports = { svgExport, figure };
