// The study: many analyses (one per trait, prior or data subset), each of several runs, put side
// by side: which clades shift in which analysis, how two analyses differ, and one page for all.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "base/Parallel.h"
#include "base/Warnings.h"
#include "csv/CsvTable.h"
#include "view/View.h"

namespace morlan {

// One clade in one analysis, over the analysis's runs.
struct CladeValues {
  int BetaRuns = 0;    // runs in which the beta is significant
  int ScalarRuns = 0;  // the same for the scale factor
  // Means over the runs in which the parameter is present at all; NaN where it never is (or the
  // clade is not in the analysis's tree).
  double BetaMean = std::numeric_limits<double>::quiet_NaN();
  double ScalarMean = std::numeric_limits<double>::quiet_NaN();
  double BetaPP = 0.0;  // shares of samples with the parameter, mean over the runs
  double ScalarPP = 0.0;
  bool InTree = false;  // the analysis's tree has this clade
  bool Significant() const { return BetaRuns > 0 || ScalarRuns > 0; }
};

// A clade of any analysis's tree, known by its key (analyses on different trees share the clades
// they have in common).
struct StudyClade {
  std::string Key;
  std::string Label;  // as the tidy table labels it: "First … Last (n taxa)", or the tip's name
  std::int64_t Taxa = 0;
};

struct StudyAnalysis {
  std::string Name;    // its folder's name
  std::string Folder;  // as given
  std::string Page;    // its page (morlan-view.html) relative to the study page's folder; "" when absent
  std::string TreeFile;
  std::size_t Runs = 0;
  std::string Verdict;              // over the runs, as MorlanView words it; "" without logs
  std::string Calibration;          // the runs' calibration notes
  std::int64_t Samples = 0;         // kept, over all runs
  std::size_t Warnings = 0;         // the runs' records' warnings
  std::vector<CladeValues> Values;  // indexed as Study::Clades
  std::size_t BetaClades = 0, FasterClades = 0, SlowerClades = 0;  // significant in at least one run
};

struct Study {
  std::vector<StudyClade> Clades;  // the first analysis's tree in preorder, then others' new clades
  std::vector<StudyAnalysis> Analyses;
  // The tree drawn: the first analysis's, its one "run" the mean over the analyses (significant
  // where any analysis is); CladeOfNode maps its nodes to Clades. (A tree is moved, never assigned.)
  std::optional<View> Drawn;
  std::vector<std::size_t> CladeOfNode;
};

// A clade is significant in an analysis when it is in at least one of its runs, as the analysis's
// own page lists it. The matrix's clades: significant in at least one analysis, in Clades' order.
std::vector<std::size_t> MatrixClades(const Study& study);
// In how many analyses the clade is significant.
std::size_t SharedBy(const Study& study, std::size_t clade);
// One row per matrix clade and analysis.
CsvTable MakeStudyTable(const Study& study);

// Two analyses compared, over the clades significant in either.
enum class SignificantIn { Both, First, Second };
struct Difference {
  std::size_t Clade = 0;
  SignificantIn In = SignificantIn::Both;
  double ScalarLog2Ratio = 0.0;  // log2 of the first's mean scale factor over the second's; NaN where unknown
  double BetaDifference = 0.0;   // the first's mean beta less the second's; NaN where unknown
  std::size_t ScalarRank = 0;    // 1 for the clade whose scale factor differs most; 0 where unknown
  std::size_t BetaRank = 0;
};
// Both first, then the first's alone, then the second's, each in Clades' order.
std::vector<Difference> CompareAnalyses(const Study& study, std::size_t first, std::size_t second);
CsvTable MakeComparisonTable(const Study& study, std::size_t first, std::size_t second);

struct StudyOptions {
  std::string Prefix = "morlan-study";
  std::vector<std::string> Folders;
  std::string List;                  // a file naming the folders, one a line
  std::string TreeFile;              // the tree drawn; "" for the first analysis's
  std::vector<std::string> Compare;  // none, or the two analyses whose comparison is written
  bool Force = false;
  unsigned Threads = MachineThreads();
};

// An analysis folder's node reports: its *.csv files with a record beside, in natural order (run2
// before run10).
std::vector<std::string> ReportsIn(const std::string& folder);
// Reads every analysis (reports, records, logs) into the study.
Study LoadStudy(const StudyOptions& options, const std::vector<std::string>& folders, Warnings& warnings);
void WriteStudyPage(const Study& study, std::ostream& out);
// Writes PREFIX.html, PREFIX.csv and with --compare PREFIX-compare.csv, replaced together; gives the
// summary line.
std::string RunMorlanStudy(const StudyOptions& options, Warnings& warnings);

}  // namespace morlan
