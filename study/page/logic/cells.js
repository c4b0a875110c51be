"use strict";
// The study's pure logic: the matrix's cells (four values an analysis per clade: the runs in which
// the beta and the scale factor are significant, and their means; all null where the analysis's
// tree lacks the clade), in how many analyses a clade is significant, and two analyses compared.

const cellOf = (cells, a) => {
  const at = 4 * a;
  if (cells[at] === null) return null;
  return { beta: cells[at], scalar: cells[at + 1], betaMean: cells[at + 2], scalarMean: cells[at + 3] };
};
// Significant in an analysis: in at least one of its runs, as the analysis's own page lists it.
const significantIn = (cells, a) => cells[4 * a] > 0 || cells[4 * a + 1] > 0;
const sharedBy = (cells, analyses) => {
  let n = 0;
  for (let a = 0; a < analyses; a++) n += significantIn(cells, a);
  return n;
};

// "n/R mean" of one parameter, the mean left out where the parameter is never present.
const partText = (runs, mean, total) => runs + "/" + total + (mean === null ? "" : " " + String(Number(mean.toPrecision(3))));

// Rows ordered by a value, each way; a value that is not a number goes last either way, and ties
// keep the rows' order.
const orderBy = (rows, value, descending) => {
  const keyed = rows.map((row, at) => ({ row, at, v: value(row) }));
  const missing = (v) => v === null || (typeof v === "number" && Number.isNaN(v));
  keyed.sort((x, y) => {
    if (missing(x.v) || missing(y.v)) return missing(x.v) - missing(y.v) || x.at - y.at;
    const c = typeof x.v === "string" ? x.v.localeCompare(y.v) : x.v - y.v;
    return (descending ? -c : c) || x.at - y.at;
  });
  return keyed.map((k) => k.row);
};

// Ranks 1, 2, ... by the size of a difference, the largest first; 0 where it is unknown.
const rank = (rows, field, into) => {
  const order = orderBy(rows, (r) => (Number.isFinite(r[field]) ? Math.abs(r[field]) : null), true);
  let next = 1;
  for (const r of order) r[into] = Number.isFinite(r[field]) ? next++ : 0;
};

// The clades (indexes into `cells`) significant in both analyses, then in the first alone, then in
// the second alone, with the log2 ratio of their mean scale factors and the difference of their
// mean betas, each ranked.
const IN = ["both", "first", "second"];
const compare = (cells, first, second) => {
  const rows = [];
  for (const where of IN) {
    cells.forEach((c, clade) => {
      const a = significantIn(c, first), b = significantIn(c, second);
      if (where !== (a && b ? "both" : a ? "first" : b ? "second" : "")) return;
      const x = cellOf(c, first), y = cellOf(c, second);
      const known = (v) => (v === null || v === undefined ? NaN : v);
      rows.push({ clade, in: where,
        scalarLog2: x && y ? Math.log2(known(x.scalarMean) / known(y.scalarMean)) : NaN,
        betaDifference: x && y ? known(x.betaMean) - known(y.betaMean) : NaN });
    });
  }
  rank(rows, "scalarLog2", "scalarRank");
  rank(rows, "betaDifference", "betaRank");
  return rows;
};

module.exports = { cellOf, significantIn, sharedBy, partText, orderBy, compare };
