"use strict";
// Finding taxa by part of their name, and stepping through a list of clades.

// The tips whose lower-case name holds the text (trimmed, case-blind), in preorder.
const findTaxa = (lowerNames, childCount, text) => {
  const wanted = text.trim().toLowerCase(), out = [];
  if (!wanted) return out;
  for (let i = 0; i < lowerNames.length; i++) if (childCount[i] === 0 && lowerNames[i].includes(wanted)) out.push(i);
  return out;
};

// The place in a list of n to go to from place at (-1: none yet) by one step forward (by 1) or
// back (by -1), wrapping round at both ends; -1 for an empty list.
const stepFrom = (at, by, n) => {
  if (n === 0) return -1;
  if (at < 0) return by > 0 ? 0 : n - 1;
  return (at + by + n) % n;
};

module.exports = { findTaxa, stepFrom };
