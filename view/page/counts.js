// In how many runs each clade is significant, the converged runs counted apart from those whose
// chain has not converged (logic/marks.js): for the marks, their counts, the table, the card and
// the header. Without logs every run counts as converged and the counts read "n/R".
const Marks = require("./marks.js");
const { D, N, esc, thousands } = require("./data.js");

const groups = Marks.runGroups(D.runs.map((run) => run.converged ?? null));
const tallies = { beta: Marks.tally(D.betaSig, groups, N), scalar: Marks.tally(D.scalarSig, groups, N) };
const parameterOf = (kind) => (kind.startsWith("beta") ? "beta" : "scalar");
const counted = (parameter, i) => [tallies[parameter].inConverged[i], tallies[parameter].inLeft[i]];

const countText = (parameter, i) => Marks.countText(...counted(parameter, i), groups);
const countLabel = (parameter, i) => Marks.countLabel(...counted(parameter, i), groups);
const countOrder = (parameter, i) => Marks.countOrder(...counted(parameter, i), groups);
const hollowMark = (parameter, i) => Marks.hollow(...counted(parameter, i));
const leftOut = (r) => groups.apart[r];

// The header's words on the runs left out of the counts, and (on hover) what still takes every run.
const STILL_EVERY_RUN = "The branch widths, the split rings, the colour by runs significant and the agreement plots still take every run.";
const leftOutFact = () => {
  const names = D.runs.filter((run, r) => leftOut(r)).map((run) => esc(run.name)), one = names.length === 1;
  let hollow = 0;
  for (let i = 0; i < N; i++) hollow += hollowMark("beta", i) + hollowMark("scalar", i);
  return '<span title="' + STILL_EVERY_RUN + '">' + names.join(", ") + (one ? " has" : " have") + " not converged: left out of " +
    "the counts n/C of runs significant, added to them as \u201c+ n not converged\u201d; " + thousands(hollow) +
    (hollow === 1 ? " mark is" : " marks are") + " hollow: significant only in " + (one ? "it" : "them") + "</span>";
};

module.exports = { groups, parameterOf, countText, countLabel, countOrder, hollowMark, leftOut, leftOutFact };
