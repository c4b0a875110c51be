// Reading a study: every analysis's reports, records and logs through the viewer's own join and
// diagnostics, each analysis summarised clade by clade and dropped before the next is read.
#include "study/Study.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <unordered_map>

#include "base/KeyedHash.h"
#include "record/Record.h"
#include "text/MessageWords.h"

namespace morlan {

namespace {

namespace fs = std::filesystem;

// run2 before run10: runs of digits compare as numbers.
bool NaturalLess(const std::string& a, const std::string& b) {
  // Both names are walked together, a run of digits or a single character at a time, until a
  // difference decides.
  std::size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    if (std::isdigit(static_cast<unsigned char>(a[i])) && std::isdigit(static_cast<unsigned char>(b[j]))) {
      // Leading zeros are passed over so that 007 equals 7. A run of zeros at the very end finds
      // no other character and gives npos, which the min below turns into the run's end, an empty
      // number.
      const std::size_t i0 = a.find_first_not_of('0', i), j0 = b.find_first_not_of('0', j);
      std::size_t i1 = i, j1 = j;
      while (i1 < a.size() && std::isdigit(static_cast<unsigned char>(a[i1]))) ++i1;
      while (j1 < b.size() && std::isdigit(static_cast<unsigned char>(b[j1]))) ++j1;
      const std::string_view x = std::string_view(a).substr(std::min(i0, i1), i1 - std::min(i0, i1));
      const std::string_view y = std::string_view(b).substr(std::min(j0, j1), j1 - std::min(j0, j1));
      // Without leading zeros the longer run is the greater number, and runs of equal length
      // compare as text. In run2 and run10, 1 digit against 2 decides. Nothing is converted, so no
      // run of digits is too long.
      if (x.size() != y.size()) return x.size() < y.size();
      if (x != y) return x < y;
      i = i1, j = j1;
    } else {
      if (a[i] != b[j]) return a[i] < b[j];
      ++i, ++j;
    }
  }
  // One name has run out with no difference found, so the one with less left comes first: run
  // before run2.
  return a.size() - i < b.size() - j;
}

using CladeOfKey = std::unordered_map<std::string, std::size_t, KeyedTextHash, std::equal_to<>>;

// The mean of the values that are numbers; NaN when none is.
struct KnownMean {
  // Adding 2, NaN and 4 gives a Sum of 6 over a Count of 2, so a mean of 3.
  double Sum = 0.0;
  int Count = 0;
  void Add(double value) {
    if (!std::isnan(value)) Sum += value, ++Count;
  }
  double Value() const { return Count > 0 ? Sum / Count : std::numeric_limits<double>::quiet_NaN(); }
};

// One clade over an analysis's runs: a mean only over the runs where the parameter is present.
CladeValues ValuesOver(const View& view, std::size_t node) {
  CladeValues values;
  values.InTree = true;
  KnownMean beta, scalar;
  for (const RunReport& run : view.Runs) {
    const NodeValues& v = run.Nodes[node];
    values.BetaRuns += v.BetaSig, values.ScalarRuns += v.ScalarSig;
    // Divided by all the runs, so a run without the parameter lowers it: 0.9, 0.6 and 0 over three
    // runs give 0.5, while BetaMean is taken over the first two runs alone.
    values.BetaPP += v.BetaPP / static_cast<double>(view.Runs.size());
    values.ScalarPP += v.ScalarPP / static_cast<double>(view.Runs.size());
    if (v.BetaPP > 0) beta.Add(v.BetaMean);
    if (v.ScalarPP > 0) scalar.Add(v.ScalarMean);
  }
  values.BetaMean = beta.Value(), values.ScalarMean = scalar.Value();
  return values;
}

// A tree given with --tree goes before the recorded one, and no record is needed then.
std::string TreeOf(const StudyOptions& options, const std::string& report, const std::optional<RunRecord>& record) {
  if (!options.TreeFile.empty()) return options.TreeFile;
  if (!record) throw Error(report + ": no record beside it names its tree; give the tree with --tree");
  const std::optional<std::string> found = RecordedFile(report, record->Tree);
  if (!found) {
    throw Error(RecordNameOf(report) + ": the tree " + report + " was made on, " + Quoted(record->Tree.Path) +
                ", is not there; give the tree with --tree");
  }
  return *found;
}

// The page beside the analysis's reports, as a link from the study page's folder.
std::string PageLink(const std::string& folder, const std::string& prefix) {
  // The error_code form makes a page that is absent or cannot be looked at an empty link, where
  // the plain form could throw.
  const fs::path page = fs::path(folder) / "morlan-view.html";
  std::error_code missing;
  if (!fs::is_regular_file(page, missing)) return "";
  const fs::path from = fs::absolute(prefix).parent_path();
  // lexically_relative compares the text of paths only, so both are made absolute and normal
  // first. A prefix of /out/study and a folder /out/a give a/morlan-view.html, with forward
  // slashes on any platform, as a link needs.
  return fs::absolute(page).lexically_normal().lexically_relative(from.lexically_normal()).generic_string();
}

void CountSignificant(StudyAnalysis& analysis) {
  for (const CladeValues& v : analysis.Values) {
    // A clade counts once, however many of the runs find it significant. For scale factors the
    // mean decides the side, and a mean of exactly 1 goes with the faster.
    analysis.BetaClades += v.BetaRuns > 0;
    if (v.ScalarRuns > 0) (v.ScalarMean >= 1 ? analysis.FasterClades : analysis.SlowerClades) += 1;
  }
}

// Collects the study over one Read for each folder, in order, and gives it up in a single Take,
// which moves it out. The analyses share one growing list of clades: cladeOf_ finds a clade by its
// key, so nodes of different trees with the same key meet at the same index.
class StudyReader {
 public:
  StudyReader(const StudyOptions& options, Warnings& warnings) : options_(options), warnings_(warnings) {}

  void Read(const std::string& folder) {
    const std::vector<std::string> reports = ReportsIn(folder);
    RecordsBeside beside(reports, options_.Threads);
    Records records = beside.Get(warnings_);
    CheckRecordsAgree(reports, records, options_.Force, warnings_);
    StudyAnalysis analysis;
    // Named as its folder is, given as "." or with a "/" at its end too.
    fs::path path = fs::absolute(folder).lexically_normal();
    // A path ending in "/" has an empty last part after normalising; its parent is the same folder
    // without the slash.
    if (path.filename().empty()) path = path.parent_path();
    analysis.Name = path.filename().string();
    analysis.Folder = folder;
    analysis.Page = PageLink(folder, options_.Prefix);
    // The first report's record speaks for the whole analysis. This has to come before the records
    // are moved into ReadRuns.
    analysis.TreeFile = TreeOf(options_, reports.front(), records.front());
    View view = LoadView(analysis.TreeFile, reports, options_.Threads);
    ReadRuns(analysis, view, reports, std::move(records));
    Summarise(analysis, view);
    study_.Analyses.push_back(std::move(analysis));
    // Only the first analysis's view is kept, for drawing. It is moved from, so this stays after
    // ReadRuns and Summarise.
    if (study_.Analyses.size() == 1) study_.Drawn.emplace(std::move(view));
  }

  // The study has at least one analysis: LoadStudy is given a folder or more.
  Study Take() {
    // Later trees may have added clades after an analysis was read, so its Values can be too
    // short. The entries filled in here were never marked InTree by ValuesOver.
    for (StudyAnalysis& analysis : study_.Analyses) {
      analysis.Values.resize(study_.Clades.size());
      CountSignificant(analysis);
    }
    DrawnRun();
    return std::move(study_);
  }

 private:
  // The runs' verdict and calibration from their logs, their samples and their records' warnings.
  void ReadRuns(StudyAnalysis& analysis, View& view, const std::vector<std::string>& reports, Records records) {
    ViewOptions found;
    found.Reports = reports;
    const std::vector<std::string> logs = RunLogs(found, records);
    std::vector<RunTrace> traces;
    // Logs, reports and records are matched by place: item i of each belongs to the same run.
    for (std::size_t i = 0; i < logs.size(); ++i)
      traces.push_back(ReadTrace(logs[i], RunBurnIn(reports[i], records[i], std::nullopt), warnings_));
    // Summed while the records are still here, for ApplyRecords takes them over below; a run
    // without a record adds 0.
    for (const auto& record : records) analysis.Warnings += record ? record->WarningCount() : 0;
    // As on the analysis's own page: its runs with their records, so that the calibration note
    // points to the test over the ESS where a record gives one.
    ApplyRecords(view, std::move(records));
    const Diagnostics diagnostics = Diagnose(view, std::move(traces));
    if (diagnostics.Runs) analysis.Verdict = diagnostics.Runs->Text();
    analysis.Calibration = diagnostics.Calibration;
    analysis.Runs = view.Runs.size();
    for (const RunReport& run : view.Runs) analysis.Samples += run.Samples;
  }

  void Summarise(StudyAnalysis& analysis, const View& view) {
    const bool first = study_.Analyses.empty();
    for (std::size_t node = 0; node < view.TheTree.Size(); ++node) {
      // The index offered is the one the clade will have if it is new. With 40 clades known, a new
      // key gets 40 and is pushed there at once; a known key keeps its index and nothing is added.
      const auto [at, added] = cladeOf_.emplace(view.Keys[node], study_.Clades.size());
      if (added) {
        const Node& n = view.TheTree[node];
        study_.Clades.push_back({view.Keys[node], CladeLabel(view.TheTree, n), static_cast<std::int64_t>(n.TipCount)});
      }
      // Only the first tree is drawn, so only its nodes need a way back to their clades.
      if (first) study_.CladeOfNode.push_back(at->second);
      if (analysis.Values.size() < study_.Clades.size()) analysis.Values.resize(study_.Clades.size());
      analysis.Values[at->second] = ValuesOver(view, node);
    }
  }

  // The drawn tree's one run: each node over the analyses whose tree has it.
  void DrawnRun() {
    // Needs the first analysis's view and the finished Values of every analysis, so it comes last
    // in Take.
    View& drawn = *study_.Drawn;
    RunReport all;
    all.File = "the mean of each analysis's runs";
    all.Name = "mean over " + Count(study_.Analyses.size(), "analysis", "analyses");
    // The first run's nodes are reused for their number and Ids; every other value is reset before
    // the means are filled in.
    all.Nodes = std::move(drawn.Runs.front().Nodes);
    for (std::size_t node = 0; node < all.Nodes.size(); ++node) {
      NodeValues& v = all.Nodes[node];
      const std::int64_t id = v.Id;
      v = NodeValues{};
      v.Id = id;
      // Each analysis weighs the same, whether it has 2 runs or 10, as its values are already
      // means over its runs.
      KnownMean beta, scalar, betaPP, scalarPP;
      for (const StudyAnalysis& analysis : study_.Analyses) {
        const CladeValues& c = analysis.Values[study_.CladeOfNode[node]];
        // An analysis whose tree lacks the clade is left out, not counted as 0, so it does not
        // lower the mean probabilities.
        if (!c.InTree) continue;
        beta.Add(c.BetaMean), scalar.Add(c.ScalarMean), betaPP.Add(c.BetaPP), scalarPP.Add(c.ScalarPP);
        // One significant run in one analysis is enough to mark the node.
        v.BetaSig = v.BetaSig || c.BetaRuns > 0;
        v.ScalarSig = v.ScalarSig || c.ScalarRuns > 0;
      }
      v.BetaMean = beta.Value(), v.ScalarMean = scalar.Value(), v.BetaPP = betaPP.Value(),
      v.ScalarPP = scalarPP.Value();
      // No z is formed across analyses, so it is set to NaN and not left at a number that could be
      // read as a result.
      v.BetaZ = v.ScalarZ = std::numeric_limits<double>::quiet_NaN();
    }
    drawn.Runs.clear();
    drawn.Runs.push_back(std::move(all));
  }

  // Held by reference: the options and the warnings must outlive the reader.
  const StudyOptions& options_;
  Warnings& warnings_;
  Study study_;
  CladeOfKey cladeOf_;
};

}  // namespace

std::vector<std::string> ReportsIn(const std::string& folder) {
  std::error_code fault;
  fs::directory_iterator entries(folder, fault);
  if (fault) throw Error(folder + ": cannot list the analysis's folder: " + fault.message());
  std::vector<std::string> names;
  for (const fs::directory_entry& entry : entries) {
    const std::string name = entry.path().filename().string();
    // The .json beside it is what tells a node report from other tables in the folder. A failed
    // look counts as no record, and the file is passed over.
    if (name.ends_with(".csv") && fs::is_regular_file(entry.path().string() + ".json", fault)) names.push_back(name);
  }
  if (names.empty()) {
    throw Error(folder +
                ": expected an analysis's results folder holding node reports with their records "
                "(run1.txt.csv and run1.txt.csv.json), found none");
  }
  // A directory is listed in no particular order, so sorting is what fixes the order of the runs,
  // and with it which report comes first.
  std::sort(names.begin(), names.end(), NaturalLess);
  std::vector<std::string> reports;
  reports.reserve(names.size());
  for (const std::string& name : names) reports.push_back((fs::path(folder) / name).string());
  return reports;
}

Study LoadStudy(const StudyOptions& options, const std::vector<std::string>& folders, Warnings& warnings) {
  StudyReader reader(options, warnings);
  for (const std::string& folder : folders) reader.Read(folder);
  Study study = reader.Take();
  // The map points to the Folder strings inside study.Analyses, so that list must not change while
  // the map is in use.
  std::unordered_map<std::string, const std::string*> seen;
  for (const StudyAnalysis& analysis : study.Analyses) {
    // emplace keeps the first entry, so a third analysis of the same name is also reported against
    // the first. The study is still returned, since a shared name is only a warning.
    const auto [first, added] = seen.emplace(analysis.Name, &analysis.Folder);
    if (!added) {
      warnings.Add("analysis name", analysis.Folder + ": its name " + Quoted(analysis.Name) + " is also that of " +
                                        *first->second + "; the page and the tables cannot tell the two apart");
    }
  }
  return study;
}

}  // namespace morlan
