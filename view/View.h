// The viewer: the node reports of one or more runs joined to the nodes of their tree by clade
// key, then written as an annotated NEXUS tree, a self-contained web page and a tidy CSV table.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "base/Parallel.h"
#include "base/Warnings.h"
#include "burnin/BurnIn.h"
#include "convergence/Convergence.h"
#include "csv/CsvTable.h"
#include "record/Record.h"
#include "tree/Tree.h"

namespace morlan {

// What one run's report says about one node.
struct NodeValues {
  std::int64_t Id = 0;      // the report's "ID"
  double BetaPP = 0.0;      // share of samples with a beta on the node: 1 - "P == 0"
  double ScalarPP = 0.0;    // share of samples with a scale factor on the node: 1 - "P == 1"
  double BetaMean = 0.0;    // "Mean (Beta * BL)"
  double ScalarMean = 0.0;  // "Mean Scalar"
  double BetaZ = 0.0;       // "Z (Beta * BL)"; NaN where the report's cell is empty
  double ScalarZ = 0.0;     // "Z Scalar"
  bool BetaSig = false;     // "Sig (Beta * BL)" is 1
  bool ScalarSig = false;   // "Sig Scalar" is 1
  double BetaP = 0.0;       // "P (Beta * BL)": the share the prior and threshold expect
  double ScalarP = 0.0;     // "P Scalar"
  // The same test over the ESS of the parameter's presence on the node (from the run's record) in
  // place of S x (1 - LhR2); NaN and none without a record or where that ESS is not defined.
  double BetaZEss = std::numeric_limits<double>::quiet_NaN();
  double ScalarZEss = std::numeric_limits<double>::quiet_NaN();
  std::optional<bool> BetaSigEss;
  std::optional<bool> ScalarSigEss;
  // Over the samples where the parameter is present (from the run's record): NaN without a
  // record that holds them, or where the parameter is never present.
  double BetaMeanPresent = std::numeric_limits<double>::quiet_NaN();
  double BetaMedianPresent = std::numeric_limits<double>::quiet_NaN();
  double BetaHpdLow = std::numeric_limits<double>::quiet_NaN();
  double BetaHpdHigh = std::numeric_limits<double>::quiet_NaN();
  double ScalarMeanPresent = std::numeric_limits<double>::quiet_NaN();
  double ScalarMedianPresent = std::numeric_limits<double>::quiet_NaN();
  double ScalarHpdLow = std::numeric_limits<double>::quiet_NaN();
  double ScalarHpdHigh = std::numeric_limits<double>::quiet_NaN();
  // The node's place in its record's posterior.nodes, for the page's histograms.
  std::optional<std::size_t> PosteriorEntry;
};

// The parameters where present as the tidy table and the annotated tree name them, in their order.
struct PresentFigure {
  const char* Key;
  double NodeValues::*Value;
};
inline constexpr std::array<PresentFigure, 8> PRESENT_FIGURES = {{
    {"scalar_mean_present", &NodeValues::ScalarMeanPresent},
    {"scalar_median_present", &NodeValues::ScalarMedianPresent},
    {"scalar_hpd_low", &NodeValues::ScalarHpdLow},
    {"scalar_hpd_high", &NodeValues::ScalarHpdHigh},
    {"beta_mean_present", &NodeValues::BetaMeanPresent},
    {"beta_median_present", &NodeValues::BetaMedianPresent},
    {"beta_hpd_low", &NodeValues::BetaHpdLow},
    {"beta_hpd_high", &NodeValues::BetaHpdHigh},
}};

struct RunReport {
  std::string File;
  std::string Name;  // the file's name without its folder and without ".csv"
  std::int64_t Samples = 0;
  std::vector<NodeValues> Nodes;  // indexed by the node's place in the tree's preorder
  std::optional<RunRecord> Record;
};

struct View {
  std::string TreeFile;
  Tree TheTree;
  std::vector<std::string> Keys;  // every node's clade key, in preorder
  std::vector<RunReport> Runs;
};

// Reads the first tree of the file and every report (up to `threads` at a time; the first faulty
// report is the one reported whatever their number); Error when a report is not a node report
// or holds other clades than the tree (naming the file and both counts).
View LoadView(const std::string& treeFile, const std::vector<std::string>& reportFiles, unsigned threads = 1);
// One report's rows, each put on the node of the same clade key.
RunReport JoinReport(const Tree& tree, const std::vector<std::string>& keys, const std::string& treeFile,
                     const std::string& reportFile);
std::string RunName(const std::string& reportFile);

// A tip's name; for an inner node "First … Last (n taxa)", its first and last tips in preorder,
// the order in which the page draws them from top to bottom.
std::string CladeLabel(const Tree& tree, const Node& node);

// Over the runs, for one node.
double MeanOverRuns(const View& view, std::size_t node, double NodeValues::*value);
int SignificantRuns(const View& view, std::size_t node, bool NodeValues::*sig);
// Over the runs whose test over the ESS is known.
int SignificantRuns(const View& view, std::size_t node, std::optional<bool> NodeValues::*sig);

// One run's likelihood trace, read from its log file.
struct RunTrace {
  std::string File;
  std::vector<double> Lh;    // every row of the table, the burn-in's too (the page shades them)
  std::size_t BurnRows = 0;  // the rows before the kept stretch
  double LhR2 = 0.0;         // of the kept rows, as the post-processor takes it; NaN when undefined
  std::span<const double> Kept() const { return std::span<const double>(Lh).subspan(BurnRows); }
};

// The burn-in as the post-processor takes it: rows whose iteration is below N, or without a record
// the first P% of the table's rows (the VarRates file is not read here). Error when it leaves no row.
RunTrace ReadTrace(const std::string& logFile, const BurnIn& burnIn, Warnings& warnings);

// What one run's kept likelihood trace says.
struct TraceSummary {
  std::size_t Rows = 0;
  double LhMean = 0.0;
  double LhSd = 0.0;  // NaN for one row
  std::optional<double> EssBulk;
  std::optional<double> EssTail;
  double TestSamples = 0.0;  // S x (1 - LhR2): the independent samples the significance test assumes
  Verdict Own;               // from the figures above alone
  std::string Calibration;   // whether the test assumes more independent samples than bulk-ESS
};

// One parameter of one clade over the runs: the share of samples with the parameter on the node.
struct Agreement {
  double Mean = 0.0;
  double Min = 0.0;
  double Max = 0.0;
  double Sd = 0.0;  // as R's sd(), over n - 1
  int SigRuns = 0;
  bool Split = false;  // significant in some runs but not all
};

// Over the clades whose share reaches MIN_ENTERING_PP in at least one run.
inline constexpr double MIN_ENTERING_PP = 0.1;
struct AverageSd {
  std::size_t Clades = 0;
  std::optional<double> Value;  // none when no clade enters
};

// One run's count of one kind of shift (its record's), its distribution and the ESS of its trace.
struct ShiftSummary {
  std::size_t Run = 0;
  const CountTrace* Trace = nullptr;
  std::vector<std::uint64_t> Distribution;
  std::optional<double> EssBulk;
  std::optional<double> EssTail;
};

// The runs with a record that counts shifts, each kind in the record's order.
std::vector<ShiftSummary> SummariseShifts(const View& view);
// PREFIX-shifts.csv: per run, kind and number of shifts, the kept samples holding that number and
// their share, the posterior probability; its header alone where no record counts shifts.
CsvTable MakeShiftsTable(const View& view, const std::vector<ShiftSummary>& shifts);

struct Diagnostics {
  std::vector<RunTrace> Traces;  // empty without logs
  std::vector<TraceSummary> Summaries;
  std::optional<double> Rhat;  // two or more logs
  // One log or more: the verdict over the runs (R-hat's with two or more) and the runs' calibration notes.
  std::optional<Verdict> Runs;
  std::string Calibration;
  // Per node in preorder; empty for a single report.
  std::vector<Agreement> Beta;
  std::vector<Agreement> Scalar;
  AverageSd BetaAverageSd;
  AverageSd ScalarAverageSd;
  std::vector<ShiftSummary> Shifts;
};

// The traces are the runs' in the same order (one per run, or none).
Diagnostics Diagnose(const View& view, std::vector<RunTrace> traces);
// Split clades first, each group in preorder.
std::vector<std::size_t> NodesSplitFirst(const Diagnostics& diagnostics, std::size_t nodes);
CsvTable MakeDiagnosticsTable(const View& view, const Diagnostics& diagnostics);

// The input tree, then the same tree named rate.scaled at the rate-scaled lengths.
void WriteAnnotatedTree(const View& view, std::ostream& out);
// The rate-scaled tree alone as plain Newick: tip names, lengths, no annotations.
void WriteRateScaledNewick(const View& view, std::ostream& out);
// The branch stretched by its rate: the length times the mean over runs of "Mean Scalar", or the
// length alone where that mean is not a number; the root keeps its length.
double RateScaledLength(const View& view, const Node& node);
void WritePage(const View& view, const Diagnostics& diagnostics, std::ostream& out);
// The page's data as JSON (another page built on the same modules takes it too), and the pieces it
// is written with: a string safe inside a <script> element, a number to `digits` significant digits.
std::string PageData(const View& view, const Diagnostics& diagnostics);
void AppendString(std::string& out, std::string_view text);
void AppendNumber(std::string& out, double value, int digits);
CsvTable MakeTidyTable(const View& view);

// The line printed after success: the page, the clades, the runs and how many clades are
// significant in at least one run, for each parameter.
std::string Summary(const View& view, const std::string& pageFile);

struct ViewOptions {
  std::string Prefix = "morlan-view";
  std::string TreeFile;
  std::vector<std::string> Reports;
  std::vector<std::string> Logs;  // none, or one per report in the same order
  std::string Newick;             // the rate-scaled tree's plain Newick file, "-" for standard output; "" for none
  std::optional<BurnIn> Burn;     // for runs without a record
  bool Force = false;             // take runs whose records say they do not belong together
  unsigned Threads = MachineThreads();  // reports read at a time; records read beside them if above 1
};

// A run's burn-in: its record's, or without one the --burnin given. Error when --burnin
// contradicts the record.
BurnIn RunBurnIn(const std::string& report, const std::optional<RunRecord>& record, const std::optional<BurnIn>& given);
// Each run's log: the --log given, checked against the run's record, or without --log the log the
// record names, found and checked; none when neither is there. Error for a log that is not the
// one a report was made from, or one a record names but that cannot be found.
std::vector<std::string> RunLogs(const ViewOptions& options, const Records& records);
// Where a file a record names is: from the report's folder as the record saw it, else as it was
// given; none when neither is there.
std::optional<std::string> RecordedFile(const std::string& report, const FileFacts& file);
// Gives each run its record, and with it the test of every node over its own ESS.
void ApplyRecords(View& view, Records records);
// Whether some run has a record: without one, nothing of the records or the ESS test is shown.
bool AnyRunHasRecord(const View& view);
// Whether some run's record holds its nodes' parameters where present.
bool AnyRunHasPosterior(const View& view);
// The test over `ess` independent samples of a parameter present in the share `observed` of the
// samples where the prior expects `expected`, as the report's test takes it: absent everywhere,
// not significant; present everywhere (or no spread), significant with Z 0.
struct EssTest {
  double Z;
  std::optional<bool> Significant;
};
EssTest TestOverEss(double observed, double expected, std::optional<double> ess);

// Why `prefix` cannot name the four outputs, or "" when it can: it must end in a file name of
// its own (not "", "-", a name ending in "/" or an existing folder).
std::string PrefixProblem(const std::string& prefix);

// A usage error (CLI::ValidationError) naming both files when an output (the four, the lock, the
// --newick file) would land on an input (the tree, a report, its record, a --log file) or on
// another output; checked before anything is read.
void RequireOutputsApart(const ViewOptions& options);

// Writes PREFIX.nex, PREFIX.html, PREFIX.csv, PREFIX-diagnostics.csv and PREFIX-shifts.csv (and
// the --newick file),
// each through a temporary file: all are created before any input is read and replaced only once all are complete.
// Gives the summary line.
std::string RunMorlanView(const ViewOptions& options, Warnings& warnings);

}  // namespace morlan
