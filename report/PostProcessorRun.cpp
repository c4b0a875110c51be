#include "report/PostProcessorRun.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <future>
#include <unordered_map>
#include <utility>

#include "base/Activity.h"
#include "base/KeyedHash.h"
#include "cli/OutputsApart.h"
#include "columns/ReportColumns.h"
#include "convergence/Convergence.h"
#include "output/ReplacingFile.h"
#include "text/RealText.h"

namespace morlan {

namespace {

constexpr std::size_t MD5_COLUMN = columns::PlaceOf(columns::MD5_SUM);
constexpr std::size_t BETA_SIG_COLUMN = columns::PlaceOf(columns::BETA_SIG);
constexpr std::size_t SCALAR_SIG_COLUMN = columns::PlaceOf(columns::SCALAR_SIG);

// Both files print Lh with six decimals (or six significant digits): values that agree to that
// precision are the same value.
bool SameLh(double a, double b) {
  return std::fabs(a - b) <= std::max(1e-6, 1e-5 * std::max(std::fabs(a), std::fabs(b)));
}

const std::string OTHER_RUN = "; the log may belong to another run";

std::int64_t CountSignificant(const NodeRows& rows, std::size_t column) {
  std::int64_t count = 0;
  for (std::size_t row = 0; row < rows.Table.RowCount(); ++row) {
    count += std::get<std::int64_t>(rows.Table.At(row, column));
  }
  return count;
}

// "3rd": a whole number as English counts places.
std::string Ordinal(std::int64_t n) {
  const std::int64_t lastTwo = n % 100;
  if (lastTwo >= 11 && lastTwo <= 13) return std::to_string(n) + "th";
  constexpr std::array<const char*, 4> SUFFIXES = {"th", "st", "nd", "rd"};
  return std::to_string(n) + SUFFIXES[n % 10 < 4 ? static_cast<std::size_t>(n % 10) : 0];
}

// "234 samples kept (iterations 300000 to 999000, every 3rd)": which samples the report is over.
std::string KeptSamples(const VarRatesResult& read) {
  const std::vector<SampleRecord>& samples = read.Data.Sample;
  std::string text = Count(samples.size(), "sample", "samples") + " kept";
  if (samples.empty()) return text;
  text += samples.size() == 1
              ? " (iteration " + std::to_string(samples.front().It)
              : " (iterations " + std::to_string(samples.front().It) + " to " + std::to_string(samples.back().It);
  if (read.Stride > 1) text += ", every " + Ordinal(read.Stride);
  return text + ")";
}

// What the log's kept likelihood trace says of the run, for the verdicts: a test over each clade's
// own ESS is at hand where the run has a record.
RunFigures TraceFigures(const PassLogFile& log, std::size_t samples, bool withRecord) {
  const std::vector<double> chain[] = {log.Lh};
  return {"", EssBulk(chain), EssTail(chain), static_cast<double>(samples) * (1.0 - log.LhR2), withRecord};
}

// A trace that fails on its own is warned of, so that the record, and the page's banner, keep it.
void CheckOwnTrace(const PassLogFile& log, const RunFigures& trace, Warnings& warnings) {
  for (const std::string& failure : TraceFailures(log.LhR2, trace))
    warnings.Add("likelihood trace", {log.FlieName, log.HeaderLine}, failure);
}

std::string Summary(const std::string& report, const NodeRows& rows, const PassLogFile& log, const VarRatesResult& read,
                    const PostProcessorOptions& options) {
  std::string text = report + ": " + Count(rows.Table.RowCount(), "node", "nodes") + ", " + KeptSamples(read);
  if (options.Burn.Iteration) text += " from iteration " + std::to_string(*options.Burn.Iteration);
  if (options.Burn.Percent) text += " after a " + PercentText(*options.Burn.Percent) + "% burn-in";
  if (options.PropNodeScalar) text += ", Node scalars propagated to their clades";
  char r2[32];
  std::snprintf(r2, sizeof r2, "%.2f", log.LhR2);
  text += std::string(", LhR2 ") + (std::isnan(log.LhR2) ? "NaN" : r2);
  const auto betas = static_cast<std::size_t>(CountSignificant(rows, BETA_SIG_COLUMN));
  const auto scalars = static_cast<std::size_t>(CountSignificant(rows, SCALAR_SIG_COLUMN));
  return text + "; significant: " + Count(betas, "beta", "betas") + ", " + Count(scalars, "scalar", "scalars");
}

// Whether the record and its lock can stand beside the report: a report whose name fits, but
// only just, is written without them, with a warning.
bool RecordFits(const std::string& report, Warnings& warnings) {
  const std::string record = RecordNameOf(report);
  for (const std::string& name : {record, report + ".lock"}) {
    if (const auto tooLong = NameTooLong(name)) {
      warnings.Add("no record", record + ": no record is written beside " + report + ": " + *tooLong);
      return false;
    }
  }
  return true;
}

// The tips whose names hold "|"; in a joined Taxa cell such a name cannot be told from two, so
// the joined layout warns of them.
std::size_t CheckNamesWithBar(const Tree& tree, const PostProcessorOptions& options, const std::string& report,
                              Warnings& warnings) {
  std::size_t count = 0;
  const Node* first = nullptr;
  for (const Node* tip : tree.Tips()) {
    if (tip->Name.find('|') == std::string::npos) continue;
    if (count++ == 0) first = tip;
  }
  if (count > 0 && options.Taxa == TaxaLayout::Joined) {
    warnings.Add("| in a taxon name", options.TreeFile + ": " + Count(count, "taxon name holds", "taxon names hold") +
                                          " \"|\" (" + Quoted(first->Name) + (count > 1 ? ", ..." : "") +
                                          "), so the joined Taxa cells of " + report +
                                          " cannot be split back into names; use --taxa columns for such names");
  }
  return count;
}

void RemoveStaleRecord(const std::string& name, Warnings& warnings) {
  std::error_code failed;
  std::filesystem::remove(name, failed);
  // No record can stand under a name longer than its folder allows.
  if (failed && failed != std::errc::filename_too_long)
    warnings.Add("stale record", name + ": cannot remove the record of the report just replaced: " + failed.message());
}

std::string ReportOf(const PostProcessorOptions& options) {
  return options.Output.value_or(options.VarRatesFile + ".csv");
}

std::string LockOf(const std::string& report) { return report + ".lock"; }

// The report and its record, replaced together: a failure leaves both as they were.
void WriteWithRecord(const CsvTable& table, const Tree& tree, ReplacingFile& out, RunRecord& record,
                     std::future<Posteriors>& posterior, unsigned threads) {
  const std::string& report = out.Target();
  ReplacingFile recordFile(RecordNameOf(report));
  Activity writing("writing " + report);
  // The presence ESS is taken on a thread beside the writing, whose flushes leave a core idle.
  std::future<void> figures = std::async(threads > 1 ? std::launch::async : std::launch::deferred,
                                         [&] { record.PresenceEss = PresenceEssOfNodes(tree, table); });
  WriteCsvTable(table, out.Stream(), "\n", report, threads);
  figures.get();
  record.Posterior = posterior.get();
  record.ReportBytes = out.BytesWritten();
  record.ReportDigest = out.DigestWritten();
  recordFile.Stream() << RecordText(record);
  ReplacingFile::CommitTogether(LockOf(report), {&out, &recordFile});
}

}  // namespace

void CheckLogMatchesSamples(const PassLogFile& log, const VarRatesData& data, Warnings& warnings) {
  if (log.Lh.empty() || data.Sample.empty()) return;
  std::unordered_map<std::int64_t, std::size_t, KeyedIntegerHash> rowOf;
  for (std::size_t row = 0; row < log.Lh.size(); ++row) {
    if (log.LhIteration[row]) rowOf.try_emplace(*log.LhIteration[row], row);
  }
  std::size_t common = 0;
  for (const SampleRecord& sample : data.Sample) {
    const auto found = rowOf.find(sample.It);
    if (found == rowOf.end()) continue;
    ++common;
    const double logLh = log.Lh[found->second];
    if (SameLh(logLh, sample.Lh)) continue;
    warnings.Add("Lh differs", {log.FlieName, log.LhLine[found->second]},
                 "at iteration " + std::to_string(sample.It) + " the likelihood table has Lh " + RealInMessage(logLh) +
                     " but " + data.FName + " has " + RealInMessage(sample.Lh) + OTHER_RUN);
  }
  if (common == 0) {
    warnings.Add("no common iteration", {log.FlieName, log.HeaderLine},
                 "no iteration of the likelihood table (" + Count(log.Lh.size(), "row", "rows") +
                     ") is the iteration of a sample of " + data.FName + " (" +
                     Count(data.Sample.size(), "sample", "samples") + "), so LhR2 describes another chain" + OTHER_RUN);
  }
}

void CheckTreeCount(const Trees& trees, const std::string& treeFile, Warnings& warnings) {
  if (trees.TreeCount < 2) return;
  warnings.Add("trees unused", treeFile + ": only the first of " + std::to_string(trees.TreeCount) + " trees is used");
}

void CheckCladeKeys(const NodeRows& rows, const std::string& reportName, Warnings& warnings) {
  // Each key's latest row: in preorder the child of a node of one child is the next row, so a
  // chain of such nodes is told pair by pair.
  std::unordered_map<std::string_view, std::size_t, KeyedTextHash, std::equal_to<>> latestRow;
  for (std::size_t row = 0; row < rows.Table.RowCount(); ++row) {
    const auto key = std::get<std::string_view>(rows.Table.At(row, MD5_COLUMN));
    auto [it, added] = latestRow.try_emplace(key, row);
    if (added) continue;
    const std::size_t earlier = std::exchange(it->second, row);
    const CladeNames::TipRun a = rows.Clades.Runs[earlier], b = rows.Clades.Runs[row];
    const std::string message =
        a.First == b.First && a.Count == b.Count
            ? "node " + std::to_string(earlier) + " has one child (node " + std::to_string(row) +
                  "), so the two hold the same taxa and the same clade key " + std::string(key) +
                  "; the merger will refuse this report"
            : "nodes " + std::to_string(earlier) + " and " + std::to_string(row) +
                  " are different clades with the same clade key " + std::string(key) +
                  " (their names run together the same way), so the merger will refuse this report";
    // Rows are written from the second line on, one per node.
    warnings.Add("clade key twice", {reportName, row + 2}, message);
  }
}

void RequireOutputsApart(const PostProcessorOptions& options) {
  const std::string report = ReportOf(options);
  std::vector<cli::RunFile> outputs = {{report, "the report", "--output"}};
  // Beside a report written in place there is no record, nor one to remove, nor a lock.
  if (!ReplacingFile::WritesInPlace(report)) {
    outputs.push_back({RecordNameOf(report), "the report's record", "--output"});
    outputs.push_back({LockOf(report), "the report's lock", "--output"});
  }
  cli::RequireOutputsApart(outputs, {{options.TreeFile, "the tree file", ""},
                                     {options.VarRatesFile, "the VarRates file", ""},
                                     {options.LogFile, "the log file", ""}});
}

std::string RunPostProcessor(const PostProcessorOptions& options, Warnings& warnings) {
  // Made first, so an unwritable folder fails before any work is done.
  ReplacingFile out(ReportOf(options));
  const std::string& report = out.Target();
  const bool withRecord = options.Record && !out.InPlace() && RecordFits(report, warnings);
  if (withRecord) ReplacingFile::RequireLockable(LockOf(report));
  // The inputs are digested for the record beside the reading, on a thread of its own where one
  // can be started.
  std::future<InputFacts> digests;
  if (withRecord) digests = std::async(std::launch::async | std::launch::deferred, DigestInputs, std::cref(options));
  VarRatesResult read = PassVarRates(options.TreeFile, options.VarRatesFile, options.PropNodeScalar, options.Thin,
                                     options.Burn, options.Threads);
  RequireSamples(read.Data);
  Tree& tree = read.Collection.TreeList.at(0);
  // Each node's parameters where present, taken from here on a thread of its own: the checks and
  // the log that come next keep one core busy.
  std::future<Posteriors> posterior;
  if (withRecord) {
    posterior =
        std::async(options.Threads > 1 ? std::launch::async : std::launch::deferred, PosteriorOfNodes, std::cref(tree));
  }
  CheckTreeCount(read.Collection, options.TreeFile, warnings);
  CheckTreeMatch(read.Data, tree, warnings);
  const PassLogFile log = [&] {
    Activity reading("reading the log " + options.LogFile);
    return PassLogFile(InputText::ReadFile(options.LogFile), read.KeepLogFrom);
  }();
  CheckLhTrace(log, warnings);
  const RunFigures trace = TraceFigures(log, read.Data.Sample.size(), withRecord);
  CheckOwnTrace(log, trace, warnings);
  CheckLogMatchesSamples(log, read.Data, warnings);
  Activity summarising("summarising the samples of " + options.VarRatesFile + " node by node");
  NodeRows rows = CreateData(read.Collection, log, options.Taxa, options.Threads);
  CheckCladeKeys(rows, report, warnings);
  const std::size_t namesWithBar = CheckNamesWithBar(tree, options, report, warnings);
  const Verdict verdict = JudgeRun(trace);
  const std::string calibration = CalibrationNote(trace);
  std::string summary = Summary(report, rows, log, read, options) + "\n" + VerdictLines(verdict, calibration);
  if (!withRecord) {
    Activity writing("writing " + report);
    WriteCsvTable(MakeReportTable(std::move(rows)), out, options.Threads);
    // A record left by an earlier run would describe the report just replaced.
    if (!out.InPlace()) RemoveStaleRecord(RecordNameOf(report), warnings);
    return summary;
  }
  RunRecord record = [&] {
    Activity digesting("taking the SHA-256 of the inputs for the record");
    return MakeRunRecord(options, report, read, log, rows, warnings, digests.get());
  }();
  record.TaxaNamesWithBar = namesWithBar;
  record.Trace = {trace.BulkEss, trace.TailEss, verdict.Converged, verdict.Text(), calibration};
  WriteWithRecord(MakeReportTable(std::move(rows)), tree, out, record, posterior, options.Threads);
  return summary;
}

}  // namespace morlan
