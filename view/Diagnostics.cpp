// Did the runs converge? The likelihood trace of each run (ESS, and R-hat across runs) and the
// agreement of the runs clade by clade, for the page and PREFIX-diagnostics.csv.
#include <algorithm>
#include <cmath>
#include <limits>

#include "convergence/Convergence.h"
#include "convergence/Summaries.h"
#include "logfile/PassLogFile.h"
#include "view/View.h"

namespace morlan {

namespace {

// Stands for "no figure" where a statistic is undefined.
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

// The iteration from which rows are kept, as the post-processor finds it for the same burn-in.
std::optional<std::int64_t> KeepFrom(const PassLogFile& all, const BurnIn& burnIn) {
  // An iteration given outright wins and is returned unchecked against the table; a percentage has
  // to be turned into one first.
  if (burnIn.Iteration) return burnIn.Iteration;
  if (!burnIn.Percent) return std::nullopt;
  // The number of rows dropped is also the index of the first row kept: with 250 of 1,000 rows
  // dropped, the iteration comes from row 250, counted from 0. The range check on the next line
  // keeps that index inside the table.
  const std::size_t dropped = PercentDropped(*burnIn.Percent, all.Lh.size());
  if (dropped == 0 || dropped >= all.Lh.size()) return std::nullopt;
  if (!all.LhIteration[dropped]) {
    throw Error(all.FlieName + ", line " + std::to_string(all.LhLine[dropped]) +
                ": a percentage burn-in needs the row's iteration as its first field, found none");
  }
  return all.LhIteration[dropped];
}

// Figures of one run, taken over the rows after the burn-in. Own and Calibration are left for
// Diagnose, which needs these figures to judge the run.
TraceSummary Summarise(const RunTrace& trace, std::int64_t samples) {
  TraceSummary summary;
  const std::span<const double> kept = trace.Kept();
  // The ESS functions take a set of chains, so the single run is wrapped as an array of one.
  const std::vector<double> chain[] = {std::vector<double>(kept.begin(), kept.end())};
  summary.Rows = kept.size();
  summary.LhMean = MeanLikeR(kept);
  // One row has no spread to estimate, so its SD is NaN rather than a misleading 0.
  summary.LhSd = kept.size() > 1 ? std::sqrt(VarianceLikeR(kept)) : NaN;
  summary.EssBulk = EssBulk(chain);
  summary.EssTail = EssTail(chain);
  // The sample count shrinks by the kept trace's LhR2: 1,000 samples at an LhR2 of 0.2 count as
  // 800.
  summary.TestSamples = static_cast<double>(samples) * (1.0 - trace.LhR2);
  return summary;
}

std::vector<std::vector<double>> KeptChains(const std::vector<RunTrace>& traces) {
  std::vector<std::vector<double>> chains;
  chains.reserve(traces.size());
  for (const RunTrace& trace : traces) chains.emplace_back(trace.Kept().begin(), trace.Kept().end());
  return chains;
}

// The two member pointers choose the parameter, beta or scalar, and must name the same one. At
// least one run is needed, since the minimum and maximum are dereferenced; Diagnose asks only with
// two or more.
Agreement Agree(const View& view, std::size_t node, double NodeValues::*pp, bool NodeValues::*sig) {
  std::vector<double> shares;
  for (const RunReport& run : view.Runs) shares.push_back(run.Nodes[node].*pp);
  Agreement agreement;
  agreement.Mean = MeanLikeR(shares);
  agreement.Min = *std::min_element(shares.begin(), shares.end());
  agreement.Max = *std::max_element(shares.begin(), shares.end());
  agreement.Sd = std::sqrt(VarianceLikeR(shares));
  agreement.SigRuns = SignificantRuns(view, node, sig);
  // Split means that some runs but not all find the clade significant: 1 of 3 is split, 0 of 3 and
  // 3 of 3 are not.
  agreement.Split = agreement.SigRuns > 0 && agreement.SigRuns < static_cast<int>(view.Runs.size());
  return agreement;
}

// Entry i belongs to node i of the tree; NodesSplitFirst and the table index by that.
std::vector<Agreement> AgreementOfEveryNode(const View& view, double NodeValues::*pp, bool NodeValues::*sig) {
  std::vector<Agreement> nodes;
  nodes.reserve(view.TheTree.Size());
  for (std::size_t node = 0; node < view.TheTree.Size(); ++node) nodes.push_back(Agree(view, node, pp, sig));
  return nodes;
}

// The analogue of the average SD of split frequencies: clades that no run holds at
// MIN_ENTERING_PP or more would pull it towards 0 and are left out.
AverageSd AverageOfSds(const std::vector<Agreement>& nodes) {
  AverageSd average;
  long double sum = 0;
  for (const Agreement& node : nodes) {
    // One run at the threshold is enough to count the clade, because the test is on the maximum
    // over the runs.
    if (node.Max < MIN_ENTERING_PP) continue;
    sum += node.Sd;
    ++average.Clades;
  }
  // With no clade counted, the value stays as it was initialised and nothing is divided by zero.
  if (average.Clades > 0) average.Value = static_cast<double>(sum / static_cast<long double>(average.Clades));
  return average;
}

}  // namespace

RunTrace ReadTrace(const std::string& logFile, const BurnIn& burnIn, Warnings& warnings) {
  const InputText input = InputText::ReadFile(logFile);
  const PassLogFile all(input);
  const std::optional<std::int64_t> keepFrom = KeepFrom(all, burnIn);
  // The same text is parsed a second time from the kept iteration on, so that LhR2 and the checks
  // below rest on the kept rows alone.
  const PassLogFile kept = keepFrom ? PassLogFile(input, keepFrom) : PassLogFile(input);
  if (kept.Lh.empty()) {
    throw Error(logFile + ": the burn-in drops all " + Count(all.Lh.size(), "row", "rows") +
                " of the likelihood table; nothing is left to diagnose");
  }
  CheckLhTrace(kept, warnings);
  RunTrace trace;
  trace.File = logFile;
  trace.BurnRows = all.Lh.size() - kept.Lh.size();
  trace.LhR2 = kept.LhR2;
  // The whole trace is stored, burn-in included, with BurnRows telling how many rows at its start
  // were dropped.
  trace.Lh = all.Lh;
  return trace;
}

// The traces must be empty or stand in the order of the view's runs, as they are paired by index.
Diagnostics Diagnose(const View& view, std::vector<RunTrace> traces) {
  Diagnostics diagnostics;
  std::vector<RunFigures> figures;
  for (std::size_t r = 0; r < traces.size(); ++r) {
    TraceSummary summary = Summarise(traces[r], view.Runs[r].Samples);
    figures.push_back(
        {view.Runs[r].Name, summary.EssBulk, summary.EssTail, summary.TestSamples, view.Runs[r].Record.has_value()});
    summary.Own = JudgeRun(figures.back());
    summary.Calibration = CalibrationNote(figures.back());
    diagnostics.Summaries.push_back(summary);
  }
  // R-hat compares chains, so it needs two; it is set before JudgeRuns, which reads it.
  if (traces.size() >= 2) diagnostics.Rhat = Rhat(KeptChains(traces));
  if (!traces.empty()) {
    diagnostics.Runs = JudgeRuns(diagnostics.Rhat, figures);
    diagnostics.Calibration = CalibrationNotes(figures);
  }
  // Moved only here, after the last use of the traces above.
  diagnostics.Traces = std::move(traces);
  // Agreement comes from the reports alone, so it is worked out even without logs.
  if (view.Runs.size() >= 2) {
    diagnostics.Beta = AgreementOfEveryNode(view, &NodeValues::BetaPP, &NodeValues::BetaSig);
    diagnostics.Scalar = AgreementOfEveryNode(view, &NodeValues::ScalarPP, &NodeValues::ScalarSig);
    diagnostics.BetaAverageSd = AverageOfSds(diagnostics.Beta);
    diagnostics.ScalarAverageSd = AverageOfSds(diagnostics.Scalar);
  }
  diagnostics.Shifts = SummariseShifts(view);
  return diagnostics;
}

std::vector<std::size_t> NodesSplitFirst(const Diagnostics& diagnostics, std::size_t nodes) {
  std::vector<std::size_t> order(nodes);
  for (std::size_t i = 0; i < nodes; ++i) order[i] = i;
  if (diagnostics.Beta.empty()) return order;
  // Stable, so tree order holds within both groups: with nodes 1 and 3 of 0 to 4 split, the order
  // is 1, 3, 0, 2, 4.
  std::stable_partition(order.begin(), order.end(),
                        [&](std::size_t i) { return diagnostics.Beta[i].Split || diagnostics.Scalar[i].Split; });
  return order;
}

}  // namespace morlan
