// Export: the whole tree as SVG (built as text, one path per branch, names as text, with the
// legend and a scale bar), the view as PNG, and printing the whole tree fitted to the page.
const { D, N, esc, fmt, onClick, scalarRuns, split, LENGTHS, depth, measured } = require("./data.js");
const { collapsed, L, nameText } = require("./collapse.js");
const { shade, shadeColours, WIDTHS, widthClass, MARKS, MARK_R, markPath, legendSvg } = require("./colour.js");
const { sx, sy, COLLAPSED_FILL, triangle, stemX, markList, nameX } = require("./draw.js");
const { canvas, roundLength } = require("./view.js");

const EXPORT = { rowH: 14, treeW: 900, left: 24, legendW: 300 };
const f1 = (v) => v.toFixed(1);

const svgBranches = (TE) => {
  const out = [];
  for (let i = 0; i < N; i++) {
    if (L.hiddenBy[i] >= 0) continue;
    const p = D.parent[i], x0 = stemX(TE, i), y0 = sy(TE, p < 0 ? L.row[i] : L.row[p]);
    out.push('<path class="branch' + (scalarRuns[i] > 0 ? " sig" : "") + '" data-node="' + i + '" stroke="' + shadeColours[shade[i]] +
      '" stroke-width="' + WIDTHS[widthClass[i]] + '" d="M' + f1(x0) + " " + f1(y0) + "V" + f1(sy(TE, L.row[i])) + "H" + f1(sx(TE, depth[i])) + '"/>');
    if (collapsed[i]) {
      const t = triangle(TE, i).map(f1);
      out.push('<path class="collapsed" data-node="' + i + '" fill="' + shadeColours[shade[i]] + '" fill-opacity="' + COLLAPSED_FILL +
        '" stroke="' + shadeColours[shade[i]] + '" d="M' + t[0] + " " + t[1] + "L" + t[2] + " " + t[3] + "L" + t[4] + " " + t[5] + 'z"/>');
    }
  }
  return out;
};
const svgNames = (TE) => {
  const out = [];
  for (let r = 0; r < L.rows; r++) {
    const i = L.rowNode[r];
    out.push('<text x="' + f1(nameX(TE, i)) + '" y="' + f1(sy(TE, r) + 4) + '">' + esc(nameText(i)) + "</text>");
  }
  return out;
};
const svgMarks = (TE) => markList(TE).map((m) => (split[m.node] ? '<circle class="split-mark" data-node="' + m.node + '" cx="' + f1(m.x) + '" cy="' +
  f1(m.y) + '" r="' + (MARK_R + 3) + '" fill="none" stroke="#d62728" stroke-opacity="0.6" stroke-width="2.5"/>' : "") +
  '<path class="mark ' + m.kind + '" data-node="' + m.node + '" fill="' + MARKS[m.kind].colour + '" stroke="#fff" d="' + markPath(m.kind, m.x, m.y) + '"/>');

const svgScaleBar = (TE, y) => {
  if (!(TE.kx > 0)) return "";
  const length = roundLength(120, TE.kx), w = length * TE.kx;
  return '<g class="scale-bar"><path d="M' + EXPORT.left + " " + (y - 4) + "v4h" + f1(w) + 'v-4" fill="none" stroke="#333" stroke-width="1.5"/>' +
    '<text x="' + (EXPORT.left + w + 6) + '" y="' + y + '">' + fmt(length) + " (" + LENGTHS[measured.lengths] + ")</text></g>";
};

const svgExport = () => {
  const legend = legendSvg(EXPORT.legendW), top = legend.height + 40;
  const TE = { kx: measured.maxDepth > 0 ? EXPORT.treeW / measured.maxDepth : 0, ky: EXPORT.rowH, ox: EXPORT.left, oy: top };
  const width = Math.round(EXPORT.left + EXPORT.treeW + 2 * MARK_R + L.longestName * 7 + 40), height = Math.round(top + L.rows * EXPORT.rowH + 10);
  return ['<?xml version="1.0" encoding="UTF-8"?>\n<svg xmlns="http://www.w3.org/2000/svg" width="' + width + '" height="' + height +
    '" viewBox="0 0 ' + width + " " + height + '" font-family="sans-serif" font-size="11">',
  '<rect width="100%" height="100%" fill="#fff"/>', '<g class="legend" transform="translate(' + EXPORT.left + ' 8)">' + legend.svg + "</g>",
  svgScaleBar(TE, top - 10), '<g class="tree" fill="none" stroke-linecap="butt">', svgBranches(TE).join("\n"), "</g>",
  '<g class="names" fill="#222">', svgNames(TE).join("\n"), "</g>", '<g class="marks">', svgMarks(TE).join("\n"), "</g>", "</svg>\n"].join("\n");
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
onClick("save-svg", () => download(pageName() + "-tree.svg", new Blob([svgExport()], { type: "image/svg+xml" })));
onClick("save-png", () => canvas.toBlob((blob) => download(pageName() + "-view.png", blob), "image/png"));
const printTree = document.getElementById("print-tree");
window.addEventListener("beforeprint", () => {
  printTree.innerHTML = svgExport().replace(/^<\?xml[^>]*>\n/, "").replace("<svg ", '<svg preserveAspectRatio="xMidYMin meet" ');
});
window.addEventListener("afterprint", () => { printTree.innerHTML = ""; });

module.exports = { svgExport };
