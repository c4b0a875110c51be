// The layout of the rows (logic/layout.js) with the clades collapsed now; x is the depth. Laid
// out again on every collapse.
const Tree = require("./tree.js");
const Layout = require("./layout.js");
const { D, N, shape, childCount, label, holdsShift } = require("./data.js");

const collapsed = new Uint8Array(N);
const L = Layout.newLayout(N);
// The name on a row: a tip's, or a collapsed clade's first and last tip and its tip count.
const nameText = (i) => (collapsed[i] ? label(i).replace(/ \((\d+) taxa\)$/, " \u25B8 $1 tips") : D.name[i]);
const layOut = () => {
  Layout.layOut(L, D.parent, shape, collapsed);
  L.longestName = 0;
  for (let r = 0; r < L.rows; r++) L.longestName = Math.max(L.longestName, nameText(L.rowNode[r]).length);
};

// Collapses or expands clades; false when nothing changed.
const setCollapsed = (nodes, value) => {
  const changed = Layout.markCollapsed(collapsed, childCount, nodes, value);
  if (changed) layOut();
  return changed;
};

// The largest clades without a significant shift inside: collapsing them leaves every mark's path.
const quietClades = () => Tree.quietClades(shape, holdsShift);

// Expands every collapsed ancestor of a node so that it is drawn.
const reveal = (i) => setCollapsed(Layout.closedAncestors(D.parent, collapsed, i), 0);

module.exports = { collapsed, L, nameText, layOut, setCollapsed, quietClades, reveal };
