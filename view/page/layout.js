// Rows: the shown tips and collapsed clades evenly spaced top to bottom in preorder, each inner
// node midway between its first and last child; x is the depth. Laid out again on every collapse.
const collapsed = new Uint8Array(N);
const L = {
  rows: 0,
  longestName: 0,
  row: new Float64Array(N),       // a hidden node takes the row of the collapsed clade holding it
  hiddenBy: new Int32Array(N),    // -1 when drawn, else the collapsed ancestor
  top: new Float64Array(N),       // the first and last row the drawn subtree spans
  bottom: new Float64Array(N),
  rowNode: new Int32Array(N),     // the tip or collapsed clade on each row
  byRow: new Int32Array(N),       // drawn nodes by the row they stand on (for the pointer)
  rowStart: new Int32Array(N + 2),
};

const layOut = () => {
  let rows = 0;
  for (let i = 0; i < N; i++) {
    const p = D.parent[i];
    const by = p < 0 ? -1 : L.hiddenBy[p] >= 0 ? L.hiddenBy[p] : collapsed[p] ? p : -1;
    L.hiddenBy[i] = by;
    if (by >= 0) L.row[i] = L.row[by];
    else if (childCount[i] === 0 || collapsed[i]) { L.rowNode[rows] = i; L.row[i] = rows++; }
  }
  L.rows = rows;
  L.longestName = 0;  // in characters, of the names drawn on the rows
  for (let r = 0; r < rows; r++) L.longestName = Math.max(L.longestName, nameText(L.rowNode[r]).length);
  for (let i = N - 1; i >= 0; i--) {
    if (L.hiddenBy[i] >= 0) continue;
    if (childCount[i] > 0 && !collapsed[i]) {
      L.row[i] = (L.row[i + 1] + L.row[lastChild[i]]) / 2;
      L.top[i] = L.top[i + 1];
      L.bottom[i] = L.bottom[lastChild[i]];
    } else {
      L.top[i] = L.bottom[i] = L.row[i];
    }
  }
  sortByRow();
};

// A counting sort of the drawn nodes by the whole row they stand on.
const sortByRow = () => {
  const start = L.rowStart;
  start.fill(0);
  for (let i = 0; i < N; i++) if (L.hiddenBy[i] < 0) start[Math.floor(L.row[i]) + 1]++;
  for (let r = 1; r < start.length; r++) start[r] += start[r - 1];
  const next = Int32Array.from(start);
  for (let i = 0; i < N; i++) if (L.hiddenBy[i] < 0) L.byRow[next[Math.floor(L.row[i])]++] = i;
};

// Collapses or expands clades; false when nothing changed.
const setCollapsed = (nodes, value) => {
  let changed = false;
  for (const i of nodes) {
    if (childCount[i] === 0 || collapsed[i] === value) continue;
    collapsed[i] = value;
    changed = true;
  }
  if (changed) layOut();
  return changed;
};

// The largest clades without a significant shift inside: collapsing them leaves every mark's path.
const quietClades = () => {
  const out = [];
  for (let i = 0; i < N; ) {
    if (!holdsShift[i] && childCount[i] > 0) { out.push(i); i = end[i]; } else i++;
  }
  return out;
};

// Expands every collapsed ancestor of a node so that it is drawn.
const reveal = (i) => {
  const closed = [];
  for (let a = D.parent[i]; a >= 0; a = D.parent[a]) if (collapsed[a]) closed.push(a);
  return setCollapsed(closed, 0);
};
