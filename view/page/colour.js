// Branch colours: any per-node value the page holds, on a colour-blind-safe palette (ColorBrewer's
// PuOr and RdBu diverging around "no change", viridis for sequential values). Each value is put in
// one of SHADES classes so that the drawing strokes one path per class.
const Scale = require("./scale.js");
const { N, R, esc, fmt, betaMean, scalarMean, betaPPMean, scalarPPMean, betaRuns, scalarRuns } = require("./data.js");
const { groups } = require("./counts.js");

const SHADES = 33;
const mix = (a, b, t) => a.map((c, k) => Math.round(c + (b[k] - c) * t));
const rgb = (c) => "rgb(" + c.join(",") + ")";
const NEUTRAL = [150, 150, 150];
const diverging = (low, high) => (t) => rgb(t < 0.5 ? mix(low, NEUTRAL, t * 2) : mix(NEUTRAL, high, t * 2 - 1));
const VIRIDIS = [[68, 1, 84], [59, 82, 139], [33, 145, 140], [94, 201, 98], [253, 231, 37]];
const sequential = (t) => {
  const k = Math.min(VIRIDIS.length - 2, Math.floor(t * (VIRIDIS.length - 1)));
  return rgb(mix(VIRIDIS[k], VIRIDIS[k + 1], t * (VIRIDIS.length - 1) - k));
};
const clamp01 = (t) => (Number.isNaN(t) ? 0.5 : Math.max(0, Math.min(1, t)));

// The diverging scales reach the largest value over the nodes (logic/scale.js).
const scalarExtent = Scale.scalarExtent(scalarMean), betaExtent = Scale.betaExtent(betaMean);
const maxSigRuns = (i) => Math.max(betaRuns[i], scalarRuns[i]);

// Each mode: the value's place t in [0, 1] and the palette, with a few ticks for its legend.
const COLOUR_MODES = {
  scalar: {
    title: "Mean scale factor (log scale)", palette: diverging([94, 60, 153], [230, 97, 1]),
    t: (i) => 0.5 + Math.log2(scalarMean[i]) / (2 * scalarExtent),
    ticks: Scale.scalarTicks(scalarExtent),
  },
  beta: {
    title: "Mean beta", palette: diverging([33, 102, 172], [178, 24, 43]),
    t: (i) => 0.5 + betaMean[i] / (2 * betaExtent),
    ticks: [[0, fmt(-betaExtent)], [0.5, "0"], [1, fmt(betaExtent)]],
  },
  scalarPP: {
    title: "Share of samples with a scale factor", palette: sequential,
    t: (i) => scalarPPMean[i], ticks: [[0, "0"], [0.5, "0.5"], [1, "1"]],
  },
  betaPP: {
    title: "Share of samples with a beta", palette: sequential,
    t: (i) => betaPPMean[i], ticks: [[0, "0"], [0.5, "0.5"], [1, "1"]],
  },
  sigRuns: {
    title: "Runs with a significant shift", palette: sequential,
    t: (i) => maxSigRuns(i) / R, ticks: Array.from({ length: R + 1 }, (_, k) => [k / R, String(k)]),
  },
};
const COLOUR_NAMES = { scalar: "mean scale factor", beta: "mean beta", scalarPP: "scale factor proportion",
  betaPP: "beta proportion", sigRuns: "runs significant" };

// Each node's class, and the colour of each class, in the mode chosen (the first on opening).
let colourMode = "";
const shade = new Uint8Array(N), shadeColours = [];
const setColourMode = (mode) => {
  colourMode = mode;
  const m = COLOUR_MODES[mode];
  for (let i = 0; i < N; i++) shade[i] = Math.round(clamp01(m.t(i)) * (SHADES - 1));
  shadeColours.splice(0, SHADES, ...Array.from({ length: SHADES }, (_, k) => m.palette(k / (SHADES - 1))));
};
setColourMode(Object.keys(COLOUR_MODES)[0]);

// Line width by the runs in which the branch's shift is significant.
const WIDTHS = Array.from({ length: R + 1 }, (_, k) => 1.25 + (2.75 * k) / R);
const widthClass = new Uint8Array(N);
for (let i = 0; i < N; i++) widthClass[i] = maxSigRuns(i);
// A branch's style, its colour and width as one number: the drawing gathers branches by it.
const styleOf = (i) => shade[i] * (R + 1) + widthClass[i];

// The marks, of one screen size whatever the branch: kind by parameter, shape by sign.
const MARKS = {
  "beta-up": { colour: "#b2182b", text: "beta, mean > 0" },
  "beta-down": { colour: "#2166ac", text: "beta, mean < 0" },
  faster: { colour: "#e66101", text: "scale factor, faster (> 1)" },
  slower: { colour: "#5e3c99", text: "scale factor, slower (< 1)" },
};
const MARK_R = 6;
// A mark significant only in runs that have not converged: outlined in its colour, white inside.
const HOLLOW = 'fill="#fff" stroke-width="1.5" stroke=';
// The corners of a mark centred on (x, y): a triangle up or down for a beta, a diamond for a
// faster and a square for a slower scale factor.
const markPoints = (kind, x, y) => {
  const r = MARK_R, h = 0.85 * r, q = 0.8 * r;
  if (kind === "beta-up") return [x, y - r, x + r, y + h, x - r, y + h];
  if (kind === "beta-down") return [x, y + r, x + r, y - h, x - r, y - h];
  if (kind === "faster") return [x, y - r, x + r, y, x, y + r, x - r, y];
  return [x - q, y - q, x + q, y - q, x + q, y + q, x - q, y + q];
};
const markPath = (kind, x, y) => {
  const p = markPoints(kind, x, y).map((v) => v.toFixed(1));
  let d = "M" + p[0] + " " + p[1];
  for (let k = 2; k < p.length; k += 2) d += "L" + p[k] + " " + p[k + 1];
  return d + "z";
};
// A node's marks: its scale factor's just left of the node, its beta's just right.
const marksOf = (i) => {
  const out = [];
  if (scalarRuns[i] > 0) out.push([scalarMean[i] >= 1 ? "faster" : "slower", -MARK_R - 1]);
  if (betaRuns[i] > 0) out.push([betaMean[i] > 0 ? "beta-up" : "beta-down", MARK_R + 1]);
  return out;
};

// The legend as an SVG fragment of the given width, for the page and the export alike; gives its height too.
const legendSvg = (width) => {
  const m = COLOUR_MODES[colourMode], barW = width - 30;
  let out = '<text x="0" y="12" font-weight="600">' + esc(m.title) + "</text>";
  out += Array.from({ length: 24 }, (_, k) => '<rect x="' + (15 + (k * barW) / 24).toFixed(1) + '" y="18" width="' +
    (barW / 24 + 0.5).toFixed(1) + '" height="10" fill="' + m.palette(k / 23) + '"/>').join("");
  for (const [t, text] of m.ticks) {
    const x = (15 + t * barW).toFixed(1);
    out += '<path d="M' + x + " 28v4" + '" stroke="#444"/><text x="' + x + '" y="43" text-anchor="middle">' + esc(text) + "</text>";
  }
  let y = 64;
  const counts = groups.left ? "Significant (n/C: converged runs)" : "Significant (n/R: in n of R runs)";
  out += '<text x="0" y="' + y + '" font-weight="600">' + counts + "</text>";
  y += 18;
  for (const [kind, mark] of Object.entries(MARKS)) {
    out += '<path class="legend-mark" d="' + markPath(kind, 8, y - 4) + '" fill="' + mark.colour + '" stroke="#fff"/>' +
      '<text x="20" y="' + y + '">' + esc(mark.text) + "</text>";
    y += 17;
  }
  if (groups.left) {
    out += '<path class="legend-mark" d="' + markPath("beta-up", 8, y - 4) + '" ' + HOLLOW + '"' + MARKS["beta-up"].colour + '"/>' +
      '<text x="20" y="' + y + '">hollow: only in runs not converged</text><text x="20" y="' + (y + 17) + '">(+u): also in u runs not converged</text>';
    y += 34;
  }
  if (R > 1) {
    out += '<circle cx="8" cy="' + (y - 4) + '" r="8" fill="none" stroke="#d62728" stroke-width="2.5" stroke-opacity="0.6"/>' +
      '<text x="20" y="' + y + '">split: in some runs, not all</text>';
    y += 17;
  }
  out += '<path d="M0 ' + (y - 4) + 'h14" stroke="#777" stroke-width="' + WIDTHS[R] + '"/><text x="20" y="' + y +
    '">width: runs significant (' + R + "/" + R + ")</text>";
  return { svg: out, height: y + 6 };
};

module.exports = { COLOUR_MODES, COLOUR_NAMES, shade, shadeColours, setColourMode, WIDTHS, widthClass, styleOf, MARKS, MARK_R,
  markPoints, markPath, marksOf, HOLLOW, legendSvg };
