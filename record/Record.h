// The record beside a node report (REPORT.json): how the report was made (the program, its
// options, each input's size and SHA-256 and what was used of it, LhR2, the warnings printed) and
// the effective sample size of each node's parameters. The post-processor writes it; the merger
// and MorlanView read it to check that reports belong together. A report without one is read as
// before: the record is never required.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <future>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/Warnings.h"

namespace morlan {

// A file as stored: its name as given, and where it is a regular file, its size and SHA-256 (in
// lower-case hex, as sha256sum prints it). A gzip file is digested compressed.
struct FileFacts {
  std::string Path;
  // The path from the report's folder, so the file is found again wherever the run was started.
  std::string PathFromReport;
  std::optional<std::uint64_t> Bytes;
  std::string Sha256;  // "" for a pipe or a device
};

// Reads `path` once for its size and SHA-256; Error when it cannot be read.
FileFacts FactsOfFile(const std::string& path);
// `facts` with PathFromReport filled in for a report written as `report`.
FileFacts SeenFromReport(FileFacts facts, const std::string& report);

// The iterations of the samples (or table rows) kept, and how many were read.
struct KeptStretch {
  std::size_t Read = 0;
  std::size_t Kept = 0;
  std::optional<std::int64_t> First;
  std::optional<std::int64_t> Last;
};

// One node's effective sample sizes of its parameters' presence (1 in a sample with the
// parameter on the node, 0 without), where a parameter is present in some samples but not all.
struct NodeEss {
  std::size_t Node = 0;  // the report's "ID"
  std::string Key;       // the report's "Md5 Sum"
  std::optional<double> Beta;
  std::optional<double> Scalar;
};

// What the run's kept likelihood trace says: its ESS, the convergence verdict from them and,
// apart, the calibration note of the significance tests ("" when they assume no more independent
// samples than the bulk-ESS supports).
struct TraceVerdict {
  std::optional<double> EssBulk;
  std::optional<double> EssTail;
  bool Converged = false;
  std::string Verdict;
  std::string Calibration;
};

// The histogram bins of one parameter, the same for every node of a run: `Count` bins of equal
// width from `Low` to `High` over the value, or over its log2 for a scale factor.
struct ParameterBins {
  bool Log2 = false;
  double Low = 0.0;
  double High = 1.0;
  std::size_t Count = 0;
};

// One parameter on one node over the kept samples where it is present: the quantiles are linear
// between order statistics (R's type 7), the HPD interval the shortest holding 95% of the values.
struct PresentSummary {
  std::size_t Present = 0;
  double Mean = 0.0;
  double Median = 0.0;
  double Q025 = 0.0;
  double Q25 = 0.0;
  double Q75 = 0.0;
  double Q975 = 0.0;
  double HpdLow = 0.0;
  double HpdHigh = 0.0;
  // The counts of the bins from FirstBin to the last holding a value.
  std::size_t FirstBin = 0;
  std::vector<std::uint32_t> Counts;
};

// The parameters of one node (the report's "ID") where some kept samples have them.
struct NodePosterior {
  std::size_t Node = 0;
  std::optional<PresentSummary> Beta;
  std::optional<PresentSummary> Scalar;
};

struct Posteriors {
  std::optional<ParameterBins> BetaBins;  // none where no node has a beta
  std::optional<ParameterBins> ScalarBins;
  std::vector<NodePosterior> Nodes;  // in node order
};
// How many nodes held one kind of parameter in each kept sample, in sample order.
struct CountTrace {
  std::string Kind;  // one of SHIFT_KINDS
  std::vector<std::uint32_t> PerSample;
};

// The kinds of shift a record counts, in its order: nodes with a scale factor other than 1, those
// above 1 and those below 1, and nodes with a beta.
inline constexpr std::array<std::string_view, 4> SHIFT_KINDS = {"scalars", "faster", "slower", "betas"};

// How many samples hold each count: element k for the count k, up to the largest count found.
std::vector<std::uint64_t> CountDistribution(const std::vector<std::uint32_t>& perSample);

struct RunRecord {
  std::string Program;
  std::string Version;
  std::vector<std::string> CommandLine;
  // The options in effect.
  std::optional<std::string> BurnInGiven;
  std::size_t SamplesDropped = 0;
  // The iteration from which the log's likelihood table is kept; none when all of it is.
  std::optional<std::int64_t> LogKeptFrom;
  std::int64_t ThinEvery = 1;
  std::optional<std::int64_t> ThinSamples;
  std::int64_t Stride = 1;
  bool Propagate = false;
  std::string Taxa;
  // The report itself, so that a record left beside another report is told from its own.
  std::string Report;
  std::uint64_t ReportBytes = 0;
  // Its content digest (base/ContentDigest.h), as it was written; "" in a record of the first
  // format, which holds none.
  std::string ReportDigest;
  std::size_t Nodes = 0;
  // The taxon names that hold "|", which a joined Taxa cell cannot tell from two names. Written
  // only: records of earlier versions lack it, and no reader needs it.
  std::size_t TaxaNamesWithBar = 0;
  FileFacts Tree;
  std::size_t TreesInFile = 0;
  std::size_t Tips = 0;
  FileFacts VarRates;
  KeptStretch Samples;
  FileFacts Log;
  KeptStretch LogRows;
  std::optional<double> LhR2;  // none where it is not a number
  std::vector<Warnings::Shown> ShownWarnings;
  std::map<std::string, std::size_t, std::less<>> WarningsPerKind;
  std::vector<NodeEss> PresenceEss;
  // None in records of earlier versions, which did not judge the trace.
  std::optional<TraceVerdict> Trace;
  // None in records of earlier versions.
  std::optional<Posteriors> Posterior;
  // One trace per kind of SHIFT_KINDS, in that order; none in records of formats 1 and 2.
  std::vector<CountTrace> Shifts;

  std::size_t WarningCount() const;
};

// "run1.txt.csv" -> "run1.txt.csv.json".
std::string RecordNameOf(const std::string& report);
// The record as JSON text.
std::string RecordText(const RunRecord& record);
// The record beside `report`, read and parsed: none where there is none (or `report` is standard
// output). Error, naming the record, when it is not a record, or far larger than one beside
// `report` could be.
std::optional<RunRecord> ParseRecordBeside(const std::string& report);
// Why `record` describes another report than `report` (its size or content digest differs: the
// report was rewritten after it was made); "" when it is the report's own.
std::string StaleRecord(const std::string& report, const RunRecord& record);
// Parses a record's text; Error naming `name` when it is not one.
RunRecord ParseRecord(const std::string& text, const std::string& name);

// The records beside the reports, in their order; none where a report has none.
using Records = std::vector<std::optional<RunRecord>>;

// The records beside the reports, read and parsed from construction on, on a thread of their own
// where more than one thread is allowed, so that a program reads its reports meanwhile; else when
// Get is called. Get gives them: the errors of their reading, then a warning for each that
// describes another report (StaleRecord), which is set aside.
class RecordsBeside {
 public:
  RecordsBeside(std::vector<std::string> reports, unsigned threads);
  RecordsBeside(RecordsBeside&&) = delete;
  RecordsBeside& operator=(RecordsBeside&&) = delete;
  Records Get(Warnings& warnings);

 private:
  std::vector<std::string> reports_;
  struct Parsed {
    Records Found;
    std::vector<std::string> Stale;
  };
  std::future<Parsed> parsed_;
};

// Checks that reports given together belong together, as far as their records tell: a warning
// names each report made with warnings (with their counts per kind) and each whose burn-in or
// thinning differs from the first recorded one's. Reports whose records differ in propagation,
// or two made from the same VarRates file (one SHA-256), are an Error, or with `force` a warning.
void CheckRecordsAgree(const std::vector<std::string>& reports, const Records& records, bool force, Warnings& warnings);

}  // namespace morlan
