// The clade x analysis matrix as a tidy table, and two analyses compared.
#include <algorithm>
#include <cmath>
#include <numeric>

#include "study/Study.h"

namespace morlan {

namespace {

// The names stand in the order in which MatrixRow lays its cells: six that identify the clade and
// the analysis, then six values. A column added here needs its cell at the same place there.
const std::vector<std::string> MATRIX_HEADER = {"analysis",  "md5",         "n_taxa",        "label",
                                                "analyses",  "runs",        "beta_sig_runs", "scalar_sig_runs",
                                                "beta_mean", "scalar_mean", "beta_pp",       "scalar_pp"};

// Only NaN becomes an empty cell; an infinite value is still written.
Cell Known(double value) { return std::isnan(value) ? Cell{} : Cell{value}; }
Cell Whole(std::size_t value) { return Cell{static_cast<std::int64_t>(value)}; }

// A clade not in the analysis's tree has no values at all.
std::vector<Cell> MatrixRow(const Study& study, const StudyAnalysis& analysis, std::size_t clade) {
  // One index serves both lists, so each analysis's Values must already be as long as the study's
  // Clades.
  const StudyClade& c = study.Clades[clade];
  const CladeValues& v = analysis.Values[clade];
  // SharedBy looks at the whole study, so this count is the same in each of a clade's rows.
  std::vector<Cell> row = {analysis.Name, c.Key, c.Taxa, c.Label, Whole(SharedBy(study, clade)), Whole(analysis.Runs)};
  if (!v.InTree) {
    // The row holds 6 cells here and is filled up to 12 with empty ones, which keeps a clade
    // missing from the tree apart from one that is there with 0 significant runs.
    row.resize(MATRIX_HEADER.size());
    return row;
  }
  row.insert(row.end(), {Cell{std::int64_t{v.BetaRuns}}, Cell{std::int64_t{v.ScalarRuns}}, Known(v.BetaMean),
                         Known(v.ScalarMean), Cell{v.BetaPP}, Cell{v.ScalarPP}});
  return row;
}

// The matrix, the choice of its clades and the comparison all ask through here, so they agree on
// what is significant.
bool In(const StudyAnalysis& analysis, std::size_t clade) { return analysis.Values[clade].Significant(); }

// Ranks 1, 2, ... by the size of the difference, the largest first; equal sizes keep the rows' order;
// an unknown or infinite one has none.
void Rank(std::vector<Difference>& rows, double Difference::*value, std::size_t Difference::*rank) {
  // Places are sorted, not the rows, so the rows stay grouped as they were built and can be ranked
  // again by another value.
  std::vector<std::size_t> order(rows.size());
  std::iota(order.begin(), order.end(), 0);
  // Values that are not finite are settled before any comparison of sizes, because NaN compares
  // false both ways and would break the strict order a sort needs. They come last as equals.
  // Differences of 0.5, NaN, -2 and 0.5 get the ranks 2, none, 1 and 3.
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    const double x = std::abs(rows[a].*value), y = std::abs(rows[b].*value);
    if (!std::isfinite(y)) return std::isfinite(x);
    return std::isfinite(x) && x > y;
  });
  // Counting from 1 leaves 0, which the rows start with, to mean no rank.
  std::size_t next = 1;
  for (std::size_t at : order)
    if (std::isfinite(rows[at].*value)) rows[at].*rank = next++;
}

const char* Where(SignificantIn in) {
  switch (in) {
    case SignificantIn::Both: return "both";
    case SignificantIn::First: return "first";
    case SignificantIn::Second: return "second";
  }
  return "";
}

}  // namespace

std::size_t SharedBy(const Study& study, std::size_t clade) {
  return static_cast<std::size_t>(std::count_if(study.Analyses.begin(), study.Analyses.end(),
                                                [&](const StudyAnalysis& a) { return In(a, clade); }));
}

std::vector<std::size_t> MatrixClades(const Study& study) {
  std::vector<std::size_t> clades;
  for (std::size_t c = 0; c < study.Clades.size(); ++c)
    if (SharedBy(study, c) > 0) clades.push_back(c);
  return clades;
}

// Each clade significant somewhere gets a row for every analysis, also for those where it is not
// significant or not in the tree: 3 such clades in 4 analyses make 12 rows.
CsvTable MakeStudyTable(const Study& study) {
  CsvTable table(MATRIX_HEADER);
  for (std::size_t clade : MatrixClades(study)) {
    for (const StudyAnalysis& analysis : study.Analyses) table.AddRow(MatrixRow(study, analysis, clade));
  }
  table.SetIndex("analysis");
  table.KeepWholeNumbersWhole();
  return table;
}

std::vector<Difference> CompareAnalyses(const Study& study, std::size_t first, std::size_t second) {
  const StudyAnalysis& a = study.Analyses[first];
  const StudyAnalysis& b = study.Analyses[second];
  std::vector<Difference> rows;
  // Going round once for each group puts the rows in the order both, first only, second only, with
  // the clades in study order within each. A clade fits at most one group, and one significant in
  // neither gets no row.
  for (SignificantIn in : {SignificantIn::Both, SignificantIn::First, SignificantIn::Second}) {
    for (std::size_t c = 0; c < study.Clades.size(); ++c) {
      const bool inA = In(a, c), inB = In(b, c);
      if (!(in == SignificantIn::Both ? inA && inB : in == SignificantIn::First ? inA && !inB : inB && !inA)) continue;
      const CladeValues& x = a.Values[c];
      const CladeValues& y = b.Values[c];
      // Scalar means of 2 and 0.5 give log2(4) = 2, and -2 with the analyses swapped, so equal
      // changes either way have equal size for Rank. A NaN mean makes the difference NaN, which
      // stays unranked and is written as an empty cell.
      rows.push_back({c, in, std::log2(x.ScalarMean / y.ScalarMean), x.BetaMean - y.BetaMean, 0, 0});
    }
  }
  Rank(rows, &Difference::ScalarLog2Ratio, &Difference::ScalarRank);
  Rank(rows, &Difference::BetaDifference, &Difference::BetaRank);
  return rows;
}

// Both indices are used unchecked, so they must be places in study.Analyses, as AnalysisNamed
// returns them.
CsvTable MakeComparisonTable(const Study& study, std::size_t first, std::size_t second) {
  const StudyAnalysis& a = study.Analyses[first];
  const StudyAnalysis& b = study.Analyses[second];
  CsvTable table({"md5", "n_taxa", "label", "significant_in", "first", "second", "first_beta_sig_runs",
                  "second_beta_sig_runs", "first_scalar_sig_runs", "second_scalar_sig_runs", "first_scalar_mean",
                  "second_scalar_mean", "scalar_log2_ratio", "scalar_rank", "first_beta_mean", "second_beta_mean",
                  "beta_difference", "beta_rank"});
  // A rank of 0 is written as an empty cell.
  const auto rank = [](std::size_t r) { return r > 0 ? Whole(r) : Cell{}; };
  for (const Difference& d : CompareAnalyses(study, first, second)) {
    const StudyClade& c = study.Clades[d.Clade];
    const CladeValues& x = a.Values[d.Clade];
    const CladeValues& y = b.Values[d.Clade];
    table.AddRow({c.Key, c.Taxa, c.Label, std::string(Where(d.In)), a.Name, b.Name, std::int64_t{x.BetaRuns},
                  std::int64_t{y.BetaRuns}, std::int64_t{x.ScalarRuns}, std::int64_t{y.ScalarRuns}, Known(x.ScalarMean),
                  Known(y.ScalarMean), Known(d.ScalarLog2Ratio), rank(d.ScalarRank), Known(x.BetaMean),
                  Known(y.BetaMean), Known(d.BetaDifference), rank(d.BetaRank)});
  }
  table.SetIndex("md5");
  table.KeepWholeNumbersWhole();
  return table;
}

}  // namespace morlan
