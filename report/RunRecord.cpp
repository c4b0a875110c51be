/*
 * Gathers the finished results of a run into the one record that goes with its report.
 * MakeRunRecord computes almost nothing itself: it copies from the options, from what was read and
 * from the warnings, and leaves a field unset where the run has no value for it. The facts of the
 * input files are taken apart from it, by DigestInputs, and handed in. PresenceEssOfNodes stands
 * beside the record and lists the nodes whose beta or scalar is on them in only part of the
 * samples.
 */
#include <cmath>

#include "columns/ReportColumns.h"
#include "convergence/Convergence.h"
#include "report/PostProcessorRun.h"

namespace morlan {

namespace {

// The ends are the first and last elements, not a least and a greatest, so they are right only
// while Sample is in order of iteration.
KeptStretch KeptSamples(const VarRatesResult& read) {
  const std::vector<SampleRecord>& samples = read.Data.Sample;
  KeptStretch stretch{read.SamplesRead, samples.size(), std::nullopt, std::nullopt};
  if (!samples.empty()) stretch.First = samples.front().It, stretch.Last = samples.back().It;
  return stretch;
}

KeptStretch KeptRows(const PassLogFile& log) {
  // Rows dropped and rows kept add up to the rows read: 100 dropped and 900 kept give 1000 and
  // 900. LhIteration must run parallel to Lh, for it is read on the strength of Lh not being
  // empty.
  KeptStretch stretch{log.DroppedRows + log.Lh.size(), log.Lh.size(), std::nullopt, std::nullopt};
  if (!log.Lh.empty()) stretch.First = log.LhIteration.front(), stretch.Last = log.LhIteration.back();
  return stretch;
}

// Whether the parameter is on the node in some samples but not all.
bool ComesAndGoes(const SampleSeries& list) {
  // With 1000 samples, 1 to 999 positions count as coming and going; 0 and 1000 do not.
  const std::size_t present = list.Positions().size();
  return present > 0 && present < list.Size();
}

// The ESS of a list's presence where it comes and goes; none where it does not, or where the ESS
// is not defined (fewer than six samples).
std::optional<double> PresenceEssOf(const SampleSeries& list) {
  if (!ComesAndGoes(list)) return std::nullopt;
  return PresenceEss(list.Positions(), list.Size());
}

// The counts in the record's order of kinds.
std::vector<CountTrace> ShiftTraces(const ShiftCounts& shifts) {
  // These pointers are paired with SHIFT_KINDS by place, so the two orders must change together,
  // and a kind added there needs its pointer here before the loop reaches it.
  const std::vector<std::uint32_t>* perKind[] = {&shifts.Scalars, &shifts.Faster, &shifts.Slower, &shifts.Betas};
  std::vector<CountTrace> traces;
  for (std::size_t k = 0; k < SHIFT_KINDS.size(); ++k) traces.push_back({std::string(SHIFT_KINDS[k]), *perKind[k]});
  return traces;
}

}  // namespace

std::vector<NodeEss> PresenceEssOfNodes(const Tree& tree, const CsvTable& report) {
  constexpr std::size_t KEY_COLUMN = columns::PlaceOf(columns::MD5_SUM);
  std::vector<NodeEss> nodes;
  for (std::size_t i = 0; i < tree.Size(); ++i) {
    // Listed, with a null ESS where it is not defined, as the record's readers are told.
    if (!ComesAndGoes(tree[i].BetaList) && !ComesAndGoes(tree[i].ScalarList)) continue;
    NodeEss node{tree[i].Index, "", PresenceEssOf(tree[i].BetaList), PresenceEssOf(tree[i].ScalarList)};
    // Row i of the report has to be node i of the tree; rows sorted or dropped beforehand would
    // give nodes each other's keys.
    node.Key = std::get<std::string_view>(report.At(i, KEY_COLUMN));
    nodes.push_back(std::move(node));
  }
  return nodes;
}

InputFacts DigestInputs(const PostProcessorOptions& options) {
  return {FactsOfFile(options.TreeFile), FactsOfFile(options.VarRatesFile), FactsOfFile(options.LogFile)};
}

RunRecord MakeRunRecord(const PostProcessorOptions& options, const std::string& report, const VarRatesResult& read,
                        const PassLogFile& log, const NodeRows& rows, const Warnings& warnings,
                        const InputFacts& inputs) {
  RunRecord record;
  record.Program = "MorlanPostProcessor";
  record.Version = options.Version;
  record.CommandLine = options.CommandLine;
  record.BurnInGiven = options.BurnInGiven;
  record.SamplesDropped = read.BurnInDropped;
  record.LogKeptFrom = read.KeepLogFrom;
  record.ThinEvery = options.Thin.Every;
  // A count of -1 stands for none given, and the record then leaves ThinSamples unset instead of
  // showing -1.
  if (options.Thin.Count != -1) record.ThinSamples = options.Thin.Count;
  record.Stride = read.Stride;
  record.Propagate = options.PropNodeScalar;
  record.Taxa = TaxaLayoutName(options.Taxa);
  record.Report = report;
  record.Nodes = rows.Table.RowCount();
  record.Tree = SeenFromReport(inputs.Tree, report);
  record.TreesInFile = read.Collection.TreeCount;
  // Tips are counted on the first tree alone, whatever TreesInFile says; at() checks that there is
  // one.
  record.Tips = read.Collection.TreeList.at(0).Tips().size();
  record.VarRates = SeenFromReport(inputs.VarRates, report);
  record.Samples = KeptSamples(read);
  record.Log = SeenFromReport(inputs.Log, report);
  record.LogRows = KeptRows(log);
  // A NaN is kept out of the record, so an unset LhR2 means that there was none to give.
  if (!std::isnan(log.LhR2)) record.LhR2 = log.LhR2;
  record.ShownWarnings = warnings.ShownWarnings();
  for (const auto& [kind, count] : warnings.CountPerKind()) record.WarningsPerKind.emplace(kind, count);
  record.Shifts = ShiftTraces(read.Shifts);
  return record;
}

}  // namespace morlan
