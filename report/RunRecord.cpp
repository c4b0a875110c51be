#include <cmath>

#include "report/PostProcessorRun.h"
#include "report/ReportColumns.h"

namespace morlan {

namespace {

constexpr std::string_view TAXA_NAMES[] = {"columns", "joined", "none"};

KeptStretch KeptSamples(const VarRatesResult& read) {
  const std::vector<SampleRecord>& samples = read.Data.Sample;
  KeptStretch stretch{read.SamplesRead, samples.size(), std::nullopt, std::nullopt};
  if (!samples.empty()) stretch.First = samples.front().It, stretch.Last = samples.back().It;
  return stretch;
}

KeptStretch KeptRows(const PassLogFile& log) {
  KeptStretch stretch{log.DroppedRows + log.Lh.size(), log.Lh.size(), std::nullopt, std::nullopt};
  if (!log.Lh.empty()) stretch.First = log.LhIteration.front(), stretch.Last = log.LhIteration.back();
  return stretch;
}

}  // namespace

RunRecord MakeRunRecord(const PostProcessorOptions& options, const std::string& report, const VarRatesResult& read,
                        const PassLogFile& log, const NodeRows& rows, const Warnings& warnings) {
  RunRecord record;
  record.Program = "MorlanPostProcessor";
  record.Version = options.Version;
  record.CommandLine = options.CommandLine;
  record.BurnInGiven = options.BurnInGiven;
  record.SamplesDropped = read.BurnInDropped;
  record.LogKeptFrom = read.KeepLogFrom;
  record.ThinEvery = options.Thin.Every;
  if (options.Thin.Count != -1) record.ThinSamples = options.Thin.Count;
  record.Stride = read.Stride;
  record.Propagate = options.PropNodeScalar;
  record.Taxa = TAXA_NAMES[static_cast<std::size_t>(options.Taxa)];
  record.Report = report;
  record.Nodes = rows.Table.RowCount();
  record.Tree = SeenFromReport(DigestFile(options.TreeFile), report);
  record.TreesInFile = read.Collection.TreeCount;
  record.Tips = read.Collection.TreeList.at(0).Tips().size();
  record.VarRates = SeenFromReport(DigestFile(options.VarRatesFile), report);
  record.Samples = KeptSamples(read);
  record.Log = SeenFromReport(DigestFile(options.LogFile), report);
  record.LogRows = KeptRows(log);
  if (!std::isnan(log.LhR2)) record.LhR2 = log.LhR2;
  record.ShownWarnings = warnings.ShownWarnings();
  for (const auto& [kind, count] : warnings.CountPerKind()) record.WarningsPerKind.emplace(kind, count);
  return record;
}

}  // namespace morlan
