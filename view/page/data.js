// The data MorlanView embeds, and what the page derives from it once for every node. Nodes come
// in preorder (a parent before its children), so every per-node pass is a loop down or up the
// arrays: no recursion, whatever the tree's depth. The pure logic is in modules (logic/*.js).
const Tree = require("./tree.js");
const { clamp } = require("./place.js");

const D = JSON.parse(document.getElementById("data").textContent);
const N = D.parent.length, R = D.runs.length;
// MorlanView packs what would be a value a node into strings, one for JSON.parse to read instead of
// 100,000 (view/Page.cpp): the runs' flags as a digit a node ("-": none), and the clade keys as
// 22 digits a node. The flags and the report's IDs (offsets from the node's place) are unpacked
// into the arrays the modules read.
const FLAGS = ["betaSig", "scalarSig", "betaSigEss", "scalarSigEss"];
const unpackFlags = (digits) => {
  const out = new Array(digits.length);
  for (let i = 0; i < digits.length; i++) out[i] = digits[i] === "-" ? null : digits.charCodeAt(i) - 48;
  return out;
};
for (const flag of FLAGS) if (D[flag]) D[flag] = D[flag].map(unpackFlags);
for (let i = 0; i < N; i++) D.id[i] += i;

// The one way a text from the inputs enters markup, the page's HTML or the SVG export's XML: the
// markup characters escaped, and the characters XML 1.0 forbids made blanks (every control, as the
// annotated tree's labels have them, U+FFFE, U+FFFF and lone surrogates). Everything else that
// shows an input's text sets textContent.
const ESCAPED = { "&": "&amp;", "<": "&lt;", ">": "&gt;", '"': "&quot;", "'": "&#39;" };
const esc = (s) => String(s).replace(/[\x00-\x1f\x7f\ufffe\uffff\p{Cs}]/gu, " ").replace(/[&<>"']/g, (c) => ESCAPED[c]);
const num = (v) => (v === null ? NaN : v);
const fmt = (v) => {
  v = num(v);
  if (Number.isNaN(v)) return "\u2013";
  if (!Number.isFinite(v)) return v > 0 ? "\u221e" : "\u2212\u221e";
  return String(Number(v.toPrecision(4)));
};
const onClick = (id, action) => document.getElementById(id).addEventListener("click", action);
// 12,345: by hand, since the first toLocaleString costs tens of milliseconds of start-up.
const thousands = (n) => String(n).replace(/\B(?=(\d{3})+(?!\d))/g, ",");

// Over the runs, for every node.
const meanOverRuns = (perRun) => {
  const out = new Float64Array(N);
  for (const values of perRun) for (let i = 0; i < N; i++) out[i] += (values[i] ?? NaN) / R;
  return out;
};
const runsWith = (perRun) => {
  const out = new Int32Array(N);
  for (const values of perRun) for (let i = 0; i < N; i++) out[i] += values[i];
  return out;
};
const betaMean = meanOverRuns(D.betaMean), scalarMean = meanOverRuns(D.scalarMean);
const betaPPMean = meanOverRuns(D.betaPP), scalarPPMean = meanOverRuns(D.scalarPP);
const betaRuns = runsWith(D.betaSig), scalarRuns = runsWith(D.scalarSig);
// Split clades: significant in some runs but not all.
const split = new Uint8Array(N);
for (const i of D.split) split[i] = 1;

// The tree's shape: a subtree is the stretch [i, end[i]) of the preorder (logic/tree.js).
const shape = Tree.shapeOf(D.parent);
const { childCount, lastChild, end, nTaxa, firstTip } = shape;
const tipCount = nTaxa[0];

// x is the distance from the root along the branches drawn: the input tree's lengths, or the
// rate-scaled tree's (each branch times its mean scale factor over the runs).
const LENGTHS = { length: "branch length", scaledLength: "rate-scaled length" };
const depth = new Float64Array(N), deepest = new Float64Array(N);
// The lengths drawn now and the deepest tip's depth with them.
const measured = { lengths: "length", maxDepth: 0 };
const measureDepths = (lengths) => {
  measured.lengths = lengths;
  measured.maxDepth = Tree.measureDepths(D.parent, D[lengths], depth, deepest);
};
measureDepths("length");

// A tip's name; for an inner node "First … Last (n taxa)", its first and last tips top to bottom.
const label = (i) => (childCount[i] === 0 ? D.name[i] :
  D.name[firstTip[i]] + " \u2026 " + D.name[end[i] - 1] + " (" + nTaxa[i] + " taxa)");

// A clade key as the reports write it: the page holds its 32 hex digits as 22 base-64 digits.
const BASE64 = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/", KEY_DIGITS = 22;
const cladeKey = (i) => {
  let hex = "", held = 0, bits = 0;
  for (let k = KEY_DIGITS * i; k < KEY_DIGITS * (i + 1); k++) {
    const c = D.key[k];
    held = ((held << 6) | BASE64.indexOf(c)) & 0x3ff;
    for (bits += 6; bits >= 4 && hex.length < 32; bits -= 4) hex += ((held >> (bits - 4)) & 15).toString(16);
  }
  return hex;
};

// The significant clades, and whether a clade holds any (for collapsing the quiet ones).
const significant = [];
for (let i = 0; i < N; i++) if (betaRuns[i] > 0 || scalarRuns[i] > 0) significant.push(i);
const holdsShift = Tree.holdingShift(D.parent, (i) => betaRuns[i] > 0 || scalarRuns[i] > 0);

module.exports = { D, N, R, esc, num, fmt, clamp, onClick, thousands, runsWith, betaMean, scalarMean, betaPPMean,
  scalarPPMean, betaRuns, scalarRuns, split, end, shape, childCount, nTaxa, tipCount, LENGTHS, depth, deepest,
  measured, measureDepths, label, cladeKey, significant, holdsShift };
