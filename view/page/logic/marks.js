"use strict";
// Which runs a clade's marks and counts rest on: a clade significant only in runs whose chain has
// not converged is no finding, so those runs are counted apart from the converged ones.

// The runs split by their verdict: a run without one (no log) counts as converged, so that pages
// without logs read as they always did.
const runGroups = (converged) => {
  const apart = converged.map((c) => c === false);
  const left = apart.filter(Boolean).length;
  return { apart, converged: converged.length - left, left };
};

// For every node, the runs significant among the converged ones and among the rest; a run's
// value may be null (no such test in that run), which counts as not significant.
const tally = (perRun, groups, nodes) => {
  const inConverged = new Int32Array(nodes), inLeft = new Int32Array(nodes);
  perRun.forEach((values, r) => {
    const into = groups.apart[r] ? inLeft : inConverged;
    for (let i = 0; i < nodes; i++) into[i] += values[i] === 1;
  });
  return { inConverged, inLeft };
};

// The count in words: "n/C" over the converged runs, then the others that find the clade.
const countText = (n, u, groups) => {
  if (groups.left === 0) return n + "/" + groups.converged;
  if (groups.converged === 0) return u + "/" + groups.left + " not converged";
  return n + "/" + groups.converged + (u > 0 ? " + " + u + " not converged" : "");
};
// The same beside a mark on the tree, where room is short: "n/C (+u)".
const countLabel = (n, u, groups) => {
  if (groups.left === 0) return n + "/" + groups.converged;
  if (groups.converged === 0) return u + "/" + groups.left;
  return n + "/" + groups.converged + (u > 0 ? " (+" + u + ")" : "");
};
// A mark is hollow when no converged run finds the clade, only runs that have not converged.
const hollow = (n, u) => n === 0 && u > 0;
// For sorting by a count: the converged runs first, the others break ties.
const countOrder = (n, u, groups) => n * (groups.left + 1) + u;

module.exports = { runGroups, tally, countText, countLabel, hollow, countOrder };
