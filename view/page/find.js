// Finding taxa by part of their name (case-blind), and stepping through the significant clades
// in the table's order.
const Search = require("./search.js");
const { D, esc, onClick, thousands, childCount } = require("./data.js");
const { state, zoomToClade, clearMarks, showNode } = require("./view.js");
const { tableOrder, selectRow } = require("./table.js");

const search = document.getElementById("search"), matchList = document.getElementById("matches");
const matchCount = document.getElementById("match-count");
const MATCHES_LISTED = 50;
let lowerNames = null, matches = [], matchAt = -1;

const findTaxa = (text) => {
  if (!lowerNames && text.trim()) lowerNames = D.name.map((s) => s.toLowerCase());
  return lowerNames ? Search.findTaxa(lowerNames, childCount, text) : [];
};
const listMatches = () => {
  matches = findTaxa(search.value);
  matchAt = -1;
  matchCount.textContent = search.value.trim() ? thousands(matches.length) + (matches.length === 1 ? " taxon" : " taxa") +
    (matches.length > MATCHES_LISTED ? ", the first " + MATCHES_LISTED + " listed" : "") : "";
  matchList.innerHTML = matches.slice(0, MATCHES_LISTED).map((i, k) => '<li data-match="' + k + '">' + esc(D.name[i]) + "</li>").join("");
};
// Takes the view to a match, with the path from the root to it highlighted.
const goToMatch = (k) => {
  if (!matches.length) return;
  matchAt = (k + matches.length) % matches.length;
  for (const li of matchList.querySelectorAll("li.current")) li.classList.remove("current");
  matchList.querySelector('li[data-match="' + matchAt + '"]')?.classList.add("current");
  state.tip = matches[matchAt];
  state.clade = -1;
  showNode(state.tip);
};
// A new search, or Escape, takes away what the last one marked.
search.addEventListener("input", () => {
  listMatches();
  clearMarks();
});
search.addEventListener("keydown", (e) => {
  if (e.key === "Escape") {
    search.value = "";
    listMatches();
    clearMarks();
  } else if (e.key === "Enter") {
    goToMatch(matchAt + (e.shiftKey ? -1 : 1));
  } else {
    return;
  }
  e.preventDefault();
});
matchList.addEventListener("click", (e) => {
  const li = e.target.closest("li");
  if (li) goToMatch(Number(li.dataset.match));
});

// The significant clades in the table's order: the previous and next button step through them.
const sigAt = document.getElementById("sig-at");
let stepAt = -1;
const goToClade = (i) => {
  stepAt = tableOrder.indexOf(i);
  sigAt.textContent = tableOrder.length ? stepAt + 1 + " of " + thousands(tableOrder.length) : "none";
  state.tip = -1;
  selectRow(i);
  zoomToClade(i);
};
const stepClade = (by) => {
  const at = Search.stepFrom(stepAt, by, tableOrder.length);
  if (at >= 0) goToClade(tableOrder[at]);
};
onClick("next-sig", () => stepClade(1));
onClick("prev-sig", () => stepClade(-1));

module.exports = { goToClade };
