// What the records beside the reports tell MorlanView: which log each run was made with, and its
// burn-in, so that neither needs to be given again and neither can be given wrong.
#include <algorithm>
#include <filesystem>
#include <unordered_map>

#include "base/KeyedHash.h"
#include "columns/PresenceTest.h"
#include "text/TextInput.h"
#include "view/View.h"

namespace morlan {

namespace {

// Both fields must match, so a percentage and an iteration that cut the same rows still count as
// different burn-ins.
bool SameBurnIn(const BurnIn& a, const BurnIn& b) { return a.Iteration == b.Iteration && a.Percent == b.Percent; }

// For messages only: twelve characters are enough to tell two logs apart by eye, while the checks
// compare whole digests.
std::string ShortDigest(const std::string& sha256) { return sha256.empty() ? "none" : sha256.substr(0, 12) + "..."; }

// The log given for `report` must be the one its record names.
void RequireRecordedLog(const std::string& report, const RunRecord& record, const std::string& log) {
  // A log given by hand is accepted when the record holds no digest to check it by; FoundLog
  // refuses that same case, because there nobody has named the file.
  if (record.Log.Sha256.empty()) return;
  const FileFacts given = FactsOfFile(log);
  // A log whose own digest comes back empty cannot be compared either, so it passes; only two
  // known and different digests are an error.
  if (given.Sha256.empty() || given.Sha256 == record.Log.Sha256) return;
  throw Error(log + " is not the log " + report + " was made from: its record " + RecordNameOf(report) + " names " +
              Quoted(record.Log.Path) + " (SHA-256 " + ShortDigest(record.Log.Sha256) + "), but " + log +
              " has SHA-256 " + ShortDigest(given.Sha256) + "; give each report's own log, in the reports' order");
}

std::string FoundLog(const std::string& report, const RunRecord& record) {
  // Without a digest nothing tells the file at that name from any other: the record could name
  // any file as the log.
  if (record.Log.Sha256.empty()) {
    throw Error(
        RecordNameOf(report) + ": the record names the log " + Quoted(record.Log.Path) +
        " without its SHA-256 (as for a log read from a pipe), so it cannot be checked; give the logs with --log, "
        "one per report");
  }
  const std::optional<std::string> found = RecordedFile(report, record.Log);
  if (!found) {
    throw Error(RecordNameOf(report) + ": the log " + report + " was made from, " + Quoted(record.Log.Path) +
                " (from the report's folder: " + Quoted(record.Log.PathFromReport) +
                "), is not there; give the logs with --log, one per report");
  }
  // Being at the recorded place is not enough, since the file there may have been replaced since
  // the run; its digest has to match too.
  RequireRecordedLog(report, record, *found);
  return *found;
}

using NodeOfKey = std::unordered_map<std::string_view, std::size_t, KeyedTextHash, std::equal_to<>>;

// A record whose own report is this one holds that report's node count and only its clade keys.
[[noreturn]] void RecordFails(const RunReport& run, const std::string& field, const std::string& expected,
                              const std::string& found) {
  throw Error(RecordNameOf(run.File) + ": not the record of " + run.File + ": " + field + ": expected " + expected +
              ", found " + found);
}

// Each node's test over its record's ESS.
void TestNodesOverEss(const NodeOfKey& nodeOf, const RunReport& run, std::vector<NodeValues>& nodes) {
  // The caller must have put the record into the run already; ApplyRecords calls this only after
  // checking that it is there.
  const RunRecord& record = *run.Record;
  // The count is compared before any key, so a record of another tree fails with both numbers
  // rather than at whichever key happens to be missing first.
  if (record.Nodes != nodes.size())
    RecordFails(run, "report.nodes", "the report's " + std::to_string(nodes.size()), std::to_string(record.Nodes));
  // A node without an entry in the record keeps its null, which reaches TestOverEss as an unknown
  // ESS. The pointers lead into the run's own record, which stays unchanged here.
  std::vector<const NodeEss*> essOf(nodes.size(), nullptr);
  for (std::size_t i = 0; i < record.PresenceEss.size(); ++i) {
    const NodeEss& ess = record.PresenceEss[i];
    const auto found = nodeOf.find(ess.Key);
    if (found == nodeOf.end()) {
      RecordFails(run, "presence_ess[" + std::to_string(i) + "].key", "the clade key of a node of the report",
                  Quoted(ess.Key));
    }
    // Should a key occur twice, the later entry takes the node.
    essOf[found->second] = &ess;
  }
  for (std::size_t node = 0; node < nodes.size(); ++node) {
    NodeValues& values = nodes[node];
    const NodeEss* ess = essOf[node];
    // The share the report expects, BetaP, is reused, so this Z differs from the report's only
    // through the number of independent samples.
    const EssTest beta = TestOverEss(values.BetaPP, values.BetaP, ess ? ess->Beta : std::nullopt);
    const EssTest scalar = TestOverEss(values.ScalarPP, values.ScalarP, ess ? ess->Scalar : std::nullopt);
    values.BetaZEss = beta.Z, values.BetaSigEss = beta.Significant;
    values.ScalarZEss = scalar.Z, values.ScalarSigEss = scalar.Significant;
  }
}

void TakeSummary(const PresentSummary& summary, double& mean, double& median, double& low, double& high) {
  mean = summary.Mean, median = summary.Median, low = summary.HpdLow, high = summary.HpdHigh;
}

// Each node's parameters where present, found by the report's ID.
void TakePosterior(const RunReport& run, std::vector<NodeValues>& nodes) {
  std::unordered_map<std::int64_t, std::size_t, KeyedIntegerHash> nodeOfId;
  // The record's posterior names nodes by the report's ID, not by clade key, so a second index is
  // needed. With a repeated ID, emplace keeps the first node.
  for (std::size_t node = 0; node < nodes.size(); ++node) nodeOfId.emplace(nodes[node].Id, node);
  const std::vector<NodePosterior>& entries = run.Record->Posterior->Nodes;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const auto found = nodeOfId.find(static_cast<std::int64_t>(entries[i].Node));
    if (found == nodeOfId.end()) {
      RecordFails(run, "posterior.nodes[" + std::to_string(i) + "].node", "the ID of a node of the report",
                  std::to_string(entries[i].Node));
    }
    NodeValues& v = nodes[found->second];
    // This is a place in the record's list, not a copy, so it holds only while the run keeps this
    // record with its entries in this order.
    v.PosteriorEntry = i;
    // A parameter without a summary leaves the four figures at their NaN, which the tidy table
    // writes as empty cells.
    if (entries[i].Beta)
      TakeSummary(*entries[i].Beta, v.BetaMeanPresent, v.BetaMedianPresent, v.BetaHpdLow, v.BetaHpdHigh);
    if (entries[i].Scalar) {
      TakeSummary(*entries[i].Scalar, v.ScalarMeanPresent, v.ScalarMedianPresent, v.ScalarHpdLow, v.ScalarHpdHigh);
    }
  }
}

}  // namespace

// The path relative to the report is tried first, so a folder moved as a whole still finds its
// log. For the report runs/a/r.csv and the relative path ../logs/a.txt, the first candidate is
// runs/logs/a.txt; the path as given comes second and is resolved from the working directory when
// relative.
std::optional<std::string> RecordedFile(const std::string& report, const FileFacts& file) {
  namespace fs = std::filesystem;
  const fs::path fromReport = fs::path(report).parent_path() / file.PathFromReport;
  for (const std::string& candidate : {fromReport.lexically_normal().string(), file.Path}) {
    // With an error code, a path that cannot be looked up counts as not there and the next
    // candidate is tried, where the other overload would throw.
    std::error_code missing;
    if (fs::is_regular_file(candidate, missing)) return candidate;
  }
  return std::nullopt;
}

// The shares 0 and 1 are settled before the ESS is looked at, so such nodes get an answer even
// without one. Otherwise a missing ESS gives NaN and no verdict, which is not the same as not
// significant. An observed 0.6 against an expected 0.2 with a spread of 0.1 gives Z 4.
EssTest TestOverEss(double observed, double expected, std::optional<double> ess) {
  if (observed == 0.0) return {0.0, false};
  if (observed == 1.0) return {0.0, true};
  if (!ess) return {std::numeric_limits<double>::quiet_NaN(), std::nullopt};
  const double sd = PresenceSd(observed, *ess);
  // A spread of zero has to be caught here, or the division below would give an infinite Z or NaN.
  if (sd == 0.0) return {0.0, true};
  const double z = (observed - expected) / sd;
  return {z, SignificantZ(z)};
}

bool AnyRunHasRecord(const View& view) {
  return std::any_of(view.Runs.begin(), view.Runs.end(), [](const RunReport& run) { return run.Record.has_value(); });
}

bool AnyRunHasPosterior(const View& view) {
  return std::any_of(view.Runs.begin(), view.Runs.end(),
                     [](const RunReport& run) { return run.Record && run.Record->Posterior; });
}

// Needs one entry in records for each run, in the runs' order, and empties them: whatever else
// reads the records, such as RunLogs and RunBurnIn, must come first.
void ApplyRecords(View& view, Records records) {
  NodeOfKey nodeOf;
  // The map holds views of the strings in view.Keys, so those must not change while it is in use.
  // Its values are preorder places, which index each run's Nodes as well.
  for (std::size_t node = 0; node < view.Keys.size(); ++node) nodeOf.emplace(view.Keys[node], node);
  for (std::size_t r = 0; r < view.Runs.size(); ++r) {
    RunReport& run = view.Runs[r];
    // Moved in before the tests, because both helpers read the record from the run.
    run.Record = std::move(records[r]);
    if (run.Record) TestNodesOverEss(nodeOf, run, run.Nodes);
    if (run.Record && run.Record->Posterior) TakePosterior(run, run.Nodes);
  }
}

BurnIn RunBurnIn(const std::string& report, const std::optional<RunRecord>& record,
                 const std::optional<BurnIn>& given) {
  if (!record) return given.value_or(BurnIn{});
  // A record that holds no given burn-in stands for the default one, so a --burnin that differs
  // from the default contradicts it.
  const BurnIn recorded = record->BurnInGiven ? ParseBurnIn(*record->BurnInGiven) : BurnIn{};
  if (given && !SameBurnIn(*given, recorded)) {
    throw Error("--burnin: " + report + " was made with " + BurnInOption(recorded) + " (its record " +
                RecordNameOf(report) + " says so), not " + BurnInOption(*given) +
                "; leave --burnin out to take each run's own");
  }
  // The rows before the first sample the report kept, exactly as the post-processor cut them.
  BurnIn rows;
  // The percentage is not passed on, even if the run was made with one. If a run cut by 10 percent
  // kept samples from iteration 1000, the result is iteration 1000, and ReadTrace drops the rows
  // below it.
  rows.Iteration = record->LogKeptFrom;
  return rows;
}

// The result is empty or holds one log per report in the reports' order, which lets the caller use
// one index for logs, reports and records. Logs, when given, must already match the reports in
// number.
std::vector<std::string> RunLogs(const ViewOptions& options, const Records& records) {
  if (!options.Logs.empty()) {
    // Runs without a record have nothing to be checked against, so their logs are taken as given.
    for (std::size_t i = 0; i < options.Logs.size(); ++i)
      if (records[i]) RequireRecordedLog(options.Reports[i], *records[i], options.Logs[i]);
    return options.Logs;
  }
  // Found from the records only when every run has one: the diagnostics need every run's trace.
  for (const auto& record : records)
    if (!record) return {};
  std::vector<std::string> logs;
  for (std::size_t i = 0; i < records.size(); ++i) logs.push_back(FoundLog(options.Reports[i], *records[i]));
  return logs;
}

}  // namespace morlan
