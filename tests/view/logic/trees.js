"use strict";
// Small trees as parent arrays in preorder.

// ((a,b),(c,(d,e))): 0 root, 1 (a,b), 2 a, 3 b, 4 (c,(d,e)), 5 c, 6 (d,e), 7 d, 8 e.
const NESTED = [-1, 0, 1, 1, 0, 4, 4, 6, 6];
// A root with the given number of tips as its children.
const star = (tips) => [-1, ...Array(tips).fill(0)];
// A ladder (((t1,t2),t3),...): every inner node's first child the next inner node.
const ladder = (tips) => {
  const parent = [-1];
  for (let inner = 0; inner < tips - 2; inner++) parent.push(parent.length - 1);
  const deepest = parent.length - 1;
  parent.push(deepest, deepest);
  for (let inner = deepest - 1; inner >= 0; inner--) parent.push(inner);
  return parent;
};

module.exports = { NESTED, star, ladder };
