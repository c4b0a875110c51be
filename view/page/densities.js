// Each run's histogram of a clade's parameters where present, overlaid in the runs' colours with
// its 95% HPD interval (a bar below) and its mean (a dashed line): in the hover card, and in a
// panel that a click on the clade pins, so that its densities stay while the card goes.
const H = require("./density.js");
const { D, N, R, esc, fmt, label } = require("./data.js");
const { extendCard } = require("./card.js");
const { runColour } = require("./diagnostics.js");

// Per run, null where its record holds none.
const POSTERIOR = D.posterior || null;
const PARAMETERS = [
  { key: "scalar", place: 2, log2: true, title: "scale factor where present (log axis)" },
  { key: "beta", place: 1, log2: false, title: "beta where present" },
];
const W = 220, HIGH = 56, INTERVAL_ROW = 4;

// Each run's entries (JSON text in the page's data), parsed and indexed by node when first asked for.
const entries = [], indexes = [];
const entryOf = (r, i) => {
  const run = POSTERIOR[r];
  if (!run) return null;
  if (!indexes[r]) {
    entries[r] = JSON.parse(run.nodes);
    indexes[r] = new Int32Array(N).fill(-1);
    entries[r].forEach((entry, k) => { indexes[r][entry[0]] = k; });
  }
  const k = indexes[r][i];
  return k < 0 ? null : entries[r][k];
};

const plot = (i, p) => {
  const runs = [];
  for (let r = 0; r < R; r++) {
    const node = entryOf(r, i), entry = node && node[p.place], bins = POSTERIOR[r] && POSTERIOR[r][p.key];
    if (entry && bins) runs.push({ r, entry, bars: H.bars(bins, entry) });
  }
  const f = H.frameOf(runs.map((run) => run.bars));
  if (!f) return "";
  let svg = "";
  for (const { r, entry, bars } of runs) {
    const colour = runColour(r), at = H.markPlaces(entry, p.log2, f, W), y = HIGH + 2 + r * INTERVAL_ROW;
    svg += '<path class="density" data-run="' + r + '" stroke="' + colour + '" d="' + H.stepPath(bars, f, W, HIGH) + '"/>';
    if (at.low !== null && at.high !== null) {
      svg += '<rect class="hpd" data-run="' + r + '" x="' + at.low + '" y="' + y + '" width="' + Math.max(1, at.high - at.low) +
        '" height="2" fill="' + colour + '"/>';
    }
    if (at.mean !== null) svg += '<line class="mean" data-run="' + r + '" x1="' + at.mean + '" x2="' + at.mean + '" y1="0" y2="' + HIGH + '" stroke="' + colour + '"/>';
  }
  const tick = (x) => fmt(p.log2 ? 2 ** x : x), tall = HIGH + 4 + R * INTERVAL_ROW;
  return '<div class="density-plot" data-parameter="' + p.key + '"><div>' + p.title + "</div>" +
    '<svg width="' + W + '" height="' + (tall + 12) + '" font-size="10">' + svg +
    '<text x="0" y="' + (tall + 10) + '">' + tick(f.lo) + '</text><text x="' + W + '" y="' + (tall + 10) +
    '" text-anchor="end">' + tick(f.hi) + "</text></svg></div>";
};

const densityHtml = (i) => {
  const plots = POSTERIOR ? PARAMETERS.map((p) => plot(i, p)).join("") : "";
  return plots && plots + '<div class="density-key">each run in its colour; bar: 95% HPD interval; dashes: mean</div>';
};

const panel = document.createElement("div");
panel.id = "density-panel";
document.body.appendChild(panel);
const closeDensities = () => { panel.style.display = "none"; };
const pinDensities = (i) => {
  const html = densityHtml(i);
  if (!html) { closeDensities(); return; }
  panel.innerHTML = '<div class="head"><b>' + esc(label(i)) + '</b><button type="button" aria-label="Close">\u00d7</button></div>' + html;
  panel.dataset.node = i;
  panel.style.display = "block";
};
panel.addEventListener("click", (e) => { if (e.target.closest("button")) closeDensities(); });
// Escape, anywhere but a text box, closes it as it clears the other highlights.
document.addEventListener("keydown", (e) => {
  if (e.key === "Escape" && !e.target.closest("input, select")) closeDensities();
});
extendCard(densityHtml, pinDensities);

module.exports = { densityHtml, pinDensities, closeDensities };
