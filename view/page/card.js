// The hover card: a clade's values in every run. Hovering shows it; a click pins it, with buttons
// to zoom to the clade and to collapse or expand it.
const Place = require("./place.js");
const Circle = require("./circle.js");
const { D, R, esc, fmt, clamp, thousands, betaMean, scalarMean, childCount, nTaxa, depth, label,
  cladeKey } = require("./data.js");
const { countText, leftOut } = require("./counts.js");
const { RECORDED, ESS, betaRunsEss, scalarRunsEss, differs, DIFFERS_TIP } = require("./records.js");
const { collapsed, L, setCollapsed } = require("./collapse.js");
const { MARK_R } = require("./colour.js");
const { frameTree } = require("./ring.js");
const { sx, sy, triangle, stemX } = require("./draw.js");
const { T, zoomToClade, redrawAll } = require("./view.js");

const card = document.getElementById("card");
let pinned = -1;
// What a later concern adds to a clade's card, and does when a card is pinned (densities.js).
const hooks = { extra: () => "", pinned: () => {} };
const extendCard = (extra, onPin) => { hooks.extra = extra; hooks.pinned = onPin; };

// The drawn branch nearest the canvas point (mx, my), or -1; found through the nodes' rows.
const nodeAt = (mx, my) => {
  if (T.circular) return Circle.nodeNear(frameTree, L, collapsed, T, mx, my, 5);
  const reachPx = Math.max(5, T.ky / 2), row = (my - T.oy) / T.ky - 0.5, reach = reachPx / T.ky;
  const from = clamp(Math.floor(row - reach), 0, L.rows), to = clamp(Math.floor(row + reach), 0, L.rows - 1);
  let best = -1, bestD = Infinity;
  for (let k = L.rowStart[from]; k < L.rowStart[to + 1]; k++) {
    const i = L.byRow[k];
    const x0 = stemX(T, i), x1 = collapsed[i] ? triangle(T, i)[2] : sx(T, depth[i]);
    const dy = Math.abs(sy(T, L.row[i]) - my);
    if (mx >= x0 - 3 && mx <= x1 + MARK_R && dy <= reachPx && dy < bestD) { best = i; bestD = dy; }
  }
  return best;
};

const cardRow = (name, cells) => "<tr><td>" + esc(name) + "</td>" + cells.map((c) => (c.startsWith("<td") ? c : "<td>" + c + "</td>")).join("") + "</tr>";
// With records, each parameter's Z and Sig over the clade's own ESS follow the report's; a Sig
// the two tests give differently is marked.
const essHeads = ESS ? '<th title="Z over the clade\'s own ESS">Z (ESS)</th><th title="Sig over the clade\'s own ESS">Sig (ESS)</th>' : "";
const essCells = (z, sigEss, sig, r, i) => {
  if (!ESS) return [];
  const apart = sigEss[r][i] !== null && sigEss[r][i] !== sig[r][i];
  return [fmt(z[r][i]), "<td" + (apart ? ' class="differs" title="' + esc(DIFFERS_TIP) + '"' : "") + ">" + (sigEss[r][i] ?? "\u2013") + "</td>"];
};
const describe = (i) => {
  let html = "<b>" + esc(label(i)) + "</b><br>" + thousands(nTaxa[i]) + (nTaxa[i] === 1 ? " taxon" : " taxa") +
    " &middot; ID " + D.id[i] + ' &middot; <span class="key">' + cladeKey(i) + "</span>";
  html += "<table><tr><th>run</th><th>P(beta)</th><th>mean beta</th><th>Z</th><th>Sig</th>" + essHeads +
    "<th>P(scalar)</th><th>mean scalar</th><th>Z</th><th>Sig</th>" + essHeads + "</tr>";
  for (let r = 0; r < R; r++) {
    const name = D.runs[r].name + (leftOut(r) ? " (not converged)" : "");
    html += cardRow(name, [fmt(D.betaPP[r][i]), fmt(D.betaMean[r][i]), fmt(D.betaZ[r][i]), String(D.betaSig[r][i]),
      ...essCells(D.betaZEss, D.betaSigEss, D.betaSig, r, i),
      fmt(D.scalarPP[r][i]), fmt(D.scalarMean[r][i]), fmt(D.scalarZ[r][i]), String(D.scalarSig[r][i]),
      ...essCells(D.scalarZEss, D.scalarSigEss, D.scalarSig, r, i)]);
  }
  const essMean = (runs) => (ESS ? ["", runs[i] + "/" + RECORDED] : []);
  if (R > 1) {
    html += cardRow("mean", ["", fmt(betaMean[i]), "", countText("beta", i), ...essMean(betaRunsEss), "", fmt(scalarMean[i]), "",
      countText("scalar", i), ...essMean(scalarRunsEss)]);
  }
  html += "</table>";
  if (differs[i]) html += '<div class="differs-note">' + esc(DIFFERS_TIP) + ".</div>";
  html += hooks.extra(i);
  const actions = ['<button type="button" data-action="zoom">Zoom to clade</button>'];
  if (childCount[i] > 0) actions.push('<button type="button" data-action="toggle">' + (collapsed[i] ? "Expand" : "Collapse") + "</button>");
  actions.push('<button type="button" data-action="close">Close</button>');
  return html + '<div class="actions">' + actions.join("") + "</div>";
};

// Beside the pointer and inside the window. The card is measured at the window's left edge: where
// it was last, its width would shrink to the room left of the window's right edge.
const placeCard = (x, y) => {
  card.style.left = card.style.top = "0px";
  const { clientWidth, clientHeight } = document.documentElement;
  const at = Place.cardPlace(x, y, card.offsetWidth, card.offsetHeight, clientWidth, clientHeight);
  card.style.left = at.left + "px";
  card.style.top = at.top + "px";
};
const showCard = (i, x, y, pin) => {
  if (pinned >= 0 && !pin) return;
  if (i < 0) { hideCard(); return; }
  card.innerHTML = describe(i);
  card.classList.toggle("pinned", pin);
  card.style.display = "block";
  pinned = pin ? i : -1;
  placeCard(x, y);
  if (pin) hooks.pinned(i);
};
const isPinned = () => pinned >= 0;
const hideCard = () => {
  pinned = -1;
  card.classList.remove("pinned");
  card.style.display = "none";
};

// Collapses an expanded clade, expands a collapsed one.
const toggleClade = (i) => {
  setCollapsed([i], collapsed[i] ? 0 : 1);
  redrawAll();
};
card.addEventListener("click", (e) => {
  const action = e.target.closest("button")?.dataset.action;
  const i = pinned;
  if (!action || i < 0) return;
  hideCard();
  if (action === "zoom") zoomToClade(i);
  else if (action === "toggle") toggleClade(i);
});

module.exports = { card, placeCard, nodeAt, showCard, isPinned, hideCard, toggleClade, extendCard };
