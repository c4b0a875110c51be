"use strict";
// The tree's shape from its parent array. Nodes come in preorder (a parent before its children),
// so every pass is a loop down or up the arrays: no recursion, whatever the tree's depth.

// A subtree is the stretch [i, end[i]) of the preorder; a node's first child is i + 1 and
// lastChild[i] its last; nTaxa[i] counts its tips, firstTip[i] is its first.
const shapeOf = (parent) => {
  const n = parent.length;
  const childCount = new Int32Array(n), lastChild = new Int32Array(n).fill(-1);
  for (let i = 1; i < n; i++) {
    childCount[parent[i]]++;
    lastChild[parent[i]] = i;
  }
  const end = new Int32Array(n), nTaxa = new Int32Array(n), firstTip = new Int32Array(n);
  for (let i = n - 1; i >= 0; i--) {
    if (childCount[i] === 0) { end[i] = i + 1; nTaxa[i] = 1; firstTip[i] = i; }
    else { end[i] = end[lastChild[i]]; firstTip[i] = firstTip[i + 1]; }
    if (parent[i] >= 0) nTaxa[parent[i]] += nTaxa[i];
  }
  return { childCount, lastChild, end, nTaxa, firstTip };
};

// Fills each node's distance from the root (a missing or negative length counts 0) and the
// deepest distance below it; gives the tree's depth.
const measureDepths = (parent, lengths, depth, deepest) => {
  for (let i = 1; i < parent.length; i++) depth[i] = depth[parent[i]] + Math.max(0, lengths[i] || 0);
  deepest.set(depth);
  for (let i = parent.length - 1; i > 0; i--) deepest[parent[i]] = Math.max(deepest[parent[i]], deepest[i]);
  return deepest[0];
};

// Whether a clade holds a node for which shifted(i) holds, itself or below.
const holdingShift = (parent, shifted) => {
  const holds = new Uint8Array(parent.length);
  for (let i = parent.length - 1; i >= 0; i--) {
    if (shifted(i)) holds[i] = 1;
    if (holds[i] && i > 0) holds[parent[i]] = 1;
  }
  return holds;
};

// The largest clades without a shift inside: collapsing them leaves every mark's path, and
// a quiet clade inside one of them stays as it is.
const quietClades = (shape, holds) => {
  const out = [];
  for (let i = 0; i < holds.length; ) {
    if (!holds[i] && shape.childCount[i] > 0) { out.push(i); i = shape.end[i]; } else i++;
  }
  return out;
};

module.exports = { shapeOf, measureDepths, holdingShift, quietClades };
