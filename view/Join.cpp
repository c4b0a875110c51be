/*
 * Reads node reports and places their rows on the nodes of one tree by clade key, giving the view
 * that the diagnostics, table and page draw on. LoadView reads the tree and computes its keys
 * once, then joins the reports in parallel against them. A join succeeds only if tree and report
 * hold the same clades; otherwise it throws with counts and an example from each side that has
 * extras. Node values sit at the node's index in every run, and the helpers at the end rely on
 * that to compare runs.
 */
#include <cmath>
#include <filesystem>
#include <limits>

#include "base/Parallel.h"
#include "clade/CladeKey.h"
#include "columns/ReportCells.h"
#include "columns/ReportColumns.h"
#include "csv/ParsedTable.h"
#include "text/TextInput.h"
#include "view/View.h"

namespace morlan {

namespace {

// Where the columns the viewer reads stand in one report.
struct ReportColumns {
  // The order of these members matters: FindReportColumns fills them by position.
  std::size_t Id, Md5, Samples, BetaAbsent, ScalarAbsent, BetaMean, ScalarMean, BetaZ, ScalarZ, BetaSig, ScalarSig,
      BetaP, ScalarP;
};

// The columns the view reads, as the reader is asked for them.
const std::vector<std::string_view> READ_COLUMNS = {
    columns::ID,         columns::MD5_SUM,     columns::SAMPLE_SIZE, columns::BETA_ABSENT, columns::SCALAR_ABSENT,
    columns::MEAN_BETA,  columns::MEAN_SCALAR, columns::BETA_Z,      columns::SCALAR_Z,    columns::BETA_SIG,
    columns::SCALAR_SIG, columns::BETA_P,      columns::SCALAR_P};

// The values must follow the order of ReportColumns exactly. All are plain indices, so two swapped
// entries would compile and silently exchange columns. A column added here must also be added to
// READ_COLUMNS, or the reader is not asked for it.
ReportColumns FindReportColumns(const ParsedTable& table) {
  auto at = [&](std::string_view name) { return RequireColumn(table, name); };
  return {at(columns::ID),          at(columns::MD5_SUM),       at(columns::SAMPLE_SIZE),
          at(columns::BETA_ABSENT), at(columns::SCALAR_ABSENT), at(columns::MEAN_BETA),
          at(columns::MEAN_SCALAR), at(columns::BETA_Z),        at(columns::SCALAR_Z),
          at(columns::BETA_SIG),    at(columns::SCALAR_SIG),    at(columns::BETA_P),
          at(columns::SCALAR_P)};
}

std::int64_t WholeAt(const ParsedTable& table, std::size_t row, std::size_t column) {
  const double value = table.Number(row, column);
  // The bound lies just under 2^53, about 9.007e15, up to which a double holds every whole number
  // exactly, so the cast loses nothing. NaN fails the first comparison and infinity the second,
  // and both end in the error, as 12.5 does.
  if (value == std::floor(value) && std::abs(value) < 9.0e15) return static_cast<std::int64_t>(value);
  throw Error(Place{table.Source(), table.Line(row)}.Text() + ": \"" + std::string(table.Title(column)) +
              "\" must be a whole number, found " + Quoted(table.Text(row, column)));
}

// The share of samples that have the parameter, 1 - the share without it, taken as a count over
// the samples: 1 - 0.987 of 1,000 samples gives 0.013, not 0.013000000000000012.
double PresentShare(double absent, std::int64_t samples) {
  // Without a sample count there is nothing to round to, and dividing by it would fail.
  if (samples <= 0) return 1.0 - absent;
  const auto count = static_cast<double>(samples);
  return std::round((1.0 - absent) * count) / count;
}

// Turns one row into a node's values. The report gives the share of samples without each
// parameter, so the PP fields are its complement. The ESS-based fields and the posterior entry are
// not set here.
NodeValues ValuesAt(const ParsedTable& table, const ReportColumns& c, std::size_t row) {
  auto number = [&](std::size_t column) { return table.Number(row, column); };
  const std::int64_t samples = WholeAt(table, row, c.Samples);
  NodeValues values;
  values.Id = WholeAt(table, row, c.Id);
  values.BetaPP = PresentShare(number(c.BetaAbsent), samples);
  values.ScalarPP = PresentShare(number(c.ScalarAbsent), samples);
  values.BetaMean = number(c.BetaMean);
  values.ScalarMean = number(c.ScalarMean);
  values.BetaZ = number(c.BetaZ);
  values.ScalarZ = number(c.ScalarZ);
  values.BetaSig = Significant(table.At(row, c.BetaSig));
  values.ScalarSig = Significant(table.At(row, c.ScalarSig));
  values.BetaP = number(c.BetaP);
  values.ScalarP = number(c.ScalarP);
  return values;
}

// Counts of the clades found on one side only, and the first of each for the message.
struct KeyMismatch {
  // A First field means something only while its count is above 0; its initial 0 is otherwise no
  // node or row.
  std::size_t TreeOnly = 0;
  std::size_t ReportOnly = 0;
  std::size_t FirstTreeOnly = 0;    // a node
  std::size_t FirstReportOnly = 0;  // a row
};

// Called once both sides have been scanned, so the message can give both counts. The examples are
// added only for a side that has a mismatch.
[[noreturn]] void ThrowMismatch(const ParsedTable& table, const ReportColumns& c, const Tree& tree,
                                const std::vector<std::string>& keys, const std::string& treeFile,
                                const KeyMismatch& m) {
  std::string message = table.Source() + " was made on another tree than " + treeFile + ": the tree lacks " +
                        std::to_string(m.ReportOnly) + " of the report's " + std::to_string(table.RowCount()) +
                        " clade keys";
  if (m.ReportOnly > 0) {
    message += " (the first, " + Quoted(table.Text(m.FirstReportOnly, c.Md5)) + ", on line " +
               std::to_string(table.Line(m.FirstReportOnly)) + ")";
  }
  message += " and the report lacks " + std::to_string(m.TreeOnly) + " of the tree's " + std::to_string(keys.size()) +
             " clades";
  if (m.TreeOnly > 0) {
    message += " (the first, " + keys[m.FirstTreeOnly] + ", " + Quoted(CladeLabel(tree, tree[m.FirstTreeOnly])) + ")";
  }
  throw Error(message);
}

}  // namespace

std::string RunName(const std::string& reportFile) {
  std::string name = std::filesystem::path(reportFile).filename().string();
  // Only a lower-case ".csv" is cut: "out/run1.csv" becomes "run1", while "run1.CSV" keeps its
  // ending.
  if (name.ends_with(".csv")) name.resize(name.size() - 4);
  return name;
}

// Joins one report to the tree, reading the shared tree and keys without changing them, so that
// several joins can run at once. The record stays empty here.
RunReport JoinReport(const Tree& tree, const std::vector<std::string>& keys, const std::string& treeFile,
                     const std::string& reportFile) {
  // Only the columns the view shows are kept: a report's taxa columns are most of its size.
  auto table = ReadCsvTable(reportFile, READ_COLUMNS);
  const ReportColumns c = FindReportColumns(table);
  // The lookups by clade key below depend on this index.
  table.KeyBy(columns::MD5_SUM);
  RunReport run{reportFile, RunName(reportFile), 0, std::vector<NodeValues>(tree.Size()), std::nullopt};
  std::vector<bool> used(table.RowCount(), false);
  KeyMismatch mismatch;
  for (std::size_t node = 0; node < keys.size(); ++node) {
    const auto row = table.FindRow(keys[node]);
    if (!row) {
      // The old count is tested before it grows, so only the first missing clade is remembered.
      if (mismatch.TreeOnly++ == 0) mismatch.FirstTreeOnly = node;
      continue;
    }
    used[*row] = true;
    run.Nodes[node] = ValuesAt(table, c, *row);
  }
  // Rows that no node claimed are clades the tree lacks.
  for (std::size_t row = 0; row < used.size(); ++row) {
    if (!used[row] && mismatch.ReportOnly++ == 0) mismatch.FirstReportOnly = row;
  }
  if (mismatch.TreeOnly > 0 || mismatch.ReportOnly > 0) ThrowMismatch(table, c, tree, keys, treeFile, mismatch);
  // The run's sample count is taken from the first row alone.
  if (table.RowCount() > 0) run.Samples = WholeAt(table, 0, c.Samples);
  return run;
}

View LoadView(const std::string& treeFile, const std::vector<std::string>& reportFiles, unsigned threads) {
  // Only the first tree of the file is used; a file that yields none makes at() throw.
  Trees trees(treeFile);
  View view{treeFile, std::move(trees.TreeList.at(0)), {}, {}};
  view.Keys = GetCladeKeys(view.TheTree);
  // Each job writes only its own slot, so the runs keep the order of the report files whichever
  // finishes first.
  std::vector<std::optional<RunReport>> joined(reportFiles.size());
  ForEachInStretches(reportFiles.size(), threads,
                     [&](std::size_t i) { joined[i] = JoinReport(view.TheTree, view.Keys, treeFile, reportFiles[i]); });
  view.Runs.reserve(reportFiles.size());
  for (std::optional<RunReport>& run : joined) view.Runs.push_back(std::move(*run));
  return view;
}

std::string CladeLabel(const Tree& tree, const Node& node) {
  const auto& tips = tree.Tips();
  if (node.IsTip()) return node.Name;
  // A clade's tips stand next to each other in Tips(): FirstTip 4 with TipCount 3 names tips 4 and
  // 6.
  return tips[node.FirstTip]->Name + " \u2026 " + tips[node.FirstTip + node.TipCount - 1]->Name + " (" +
         std::to_string(node.TipCount) + " taxa)";
}

// Needs at least one run; with none the division is 0 by 0 and gives NaN.
double MeanOverRuns(const View& view, std::size_t node, double NodeValues::*value) {
  double sum = 0.0;
  for (const RunReport& run : view.Runs) sum += run.Nodes[node].*value;
  return sum / static_cast<double>(view.Runs.size());
}

int SignificantRuns(const View& view, std::size_t node, bool NodeValues::*sig) {
  int count = 0;
  for (const RunReport& run : view.Runs) count += run.Nodes[node].*sig ? 1 : 0;
  return count;
}

int SignificantRuns(const View& view, std::size_t node, std::optional<bool> NodeValues::*sig) {
  int count = 0;
  // A flag without a value compares unequal to true, so a run that has no such test counts as not
  // significant.
  for (const RunReport& run : view.Runs) count += run.Nodes[node].*sig == true ? 1 : 0;
  return count;
}

}  // namespace morlan
