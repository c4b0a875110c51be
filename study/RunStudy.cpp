// MorlanStudy's run: the analyses' folders (given, or listed in a file), read, then the page, the
// matrix's tidy table and a comparison, each written through a temporary file and replaced
// together.
#include <algorithm>
#include <optional>

#include "cli/OutputsApart.h"
#include "output/ReplacingFile.h"
#include "record/Record.h"
#include "study/Study.h"
#include "text/MessageWords.h"
#include "text/TextInput.h"

namespace morlan {

namespace {

// One folder a line; blank lines and lines starting with "#" are skipped, whitespace around trimmed.
std::vector<std::string> ListedFolders(const std::string& list) {
  // The text is held in a local until the last line is read, since the reader works on a view of
  // it; the folders are copied out as strings.
  const InputText text = InputText::ReadFile(list);
  LineReader lines(text.Text());
  std::vector<std::string> folders;
  for (std::string_view line; lines.Next(line);) {
    line = TrimSpace(line);
    // Tested after trimming, so an indented "#" starts a comment too, while one further along is
    // part of the folder's name.
    if (!line.empty() && line.front() != '#') folders.emplace_back(line);
  }
  return folders;
}

// Where two analyses share a name the first is taken; LoadStudy has warned of it by then.
std::size_t AnalysisNamed(const Study& study, const std::string& name) {
  const auto found = std::find_if(study.Analyses.begin(), study.Analyses.end(),
                                  [&](const StudyAnalysis& a) { return a.Name == name; });
  if (found == study.Analyses.end()) {
    std::string names;
    for (const StudyAnalysis& a : study.Analyses) names += (names.empty() ? "" : ", ") + Quoted(a.Name);
    throw Error("--compare: expected the name of an analysis (" + names + "), found " + Quoted(name));
  }
  return static_cast<std::size_t>(found - study.Analyses.begin());
}

// An output must not land on a report or a record of an analysis, nor on the list.
void RequireOutputsApart(const StudyOptions& options, const std::vector<std::string>& outputs,
                         const std::vector<std::string>& folders) {
  // ReportsIn throws for a folder without reports, so a mistyped folder ends the run here, before
  // any output is opened.
  std::vector<cli::RunFile> written, read;
  for (const std::string& output : outputs) written.push_back({output, "the output", "--output"});
  if (!options.List.empty()) read.push_back({options.List, "the list of analyses", ""});
  for (const std::string& folder : folders) {
    for (const std::string& report : ReportsIn(folder)) {
      read.push_back({report, "the node report", ""});
      read.push_back({RecordNameOf(report), "the record", ""});
    }
  }
  if (std::string clash = cli::OutputClash(written, read); !clash.empty()) throw Error(clash);
}

std::string Summary(const Study& study, const std::string& page) {
  return page + ": " + Count(study.Analyses.size(), "analysis", "analyses") + ", " +
         Count(MatrixClades(study).size(), "clade", "clades") + " significant in at least one";
}

}  // namespace

// The order matters: names are settled and checked first, then the temporary files are opened, the
// study is read and written, and the targets are replaced last. An exception on the way leaves the
// earlier outputs as they were.
std::string RunMorlanStudy(const StudyOptions& options, Warnings& warnings) {
  // Given folders come before listed ones, and this order is the order of the analyses; the first
  // one's tree is drawn.
  std::vector<std::string> folders = options.Folders;
  if (!options.List.empty()) {
    const std::vector<std::string> listed = ListedFolders(options.List);
    folders.insert(folders.end(), listed.begin(), listed.end());
  }
  // The command line refuses a run with neither folders nor a list, so from there this is reached
  // only with a list that names none.
  if (folders.empty()) throw Error(options.List + ": expected analyses' folders, one a line, found none");
  const std::string lock = options.Prefix + ".lock";
  // The places count: 0 and 1 are opened below, and the comparison is at 3 because the lock, at 2,
  // is among the outputs checked.
  std::vector<std::string> outputs = {options.Prefix + ".html", options.Prefix + ".csv", lock};
  if (!options.Compare.empty()) outputs.push_back(options.Prefix + "-compare.csv");
  RequireOutputsApart(options, outputs, folders);
  // Asked before the reading, so that a long read is not spent on outputs that could not be
  // replaced.
  ReplacingFile::RequireLockable(lock);
  ReplacingFile page(outputs[0]);
  ReplacingFile table(outputs[1]);
  std::optional<ReplacingFile> comparison;
  if (!options.Compare.empty()) comparison.emplace(outputs[3]);
  const Study study = LoadStudy(options, folders, warnings);
  WriteStudyPage(study, page.Stream());
  WriteCsvTable(MakeStudyTable(study), table.Stream(), "\n", table.Target());
  // These point to the local files above, which have to live until CommitTogether is done.
  std::vector<ReplacingFile*> files = {&page, &table};
  if (comparison) {
    // Names can be looked up only once the study is read. An unknown one throws before the commit,
    // so the page and the table are not replaced either.
    const std::size_t first = AnalysisNamed(study, options.Compare[0]);
    const std::size_t second = AnalysisNamed(study, options.Compare[1]);
    WriteCsvTable(MakeComparisonTable(study, first, second), comparison->Stream(), "\n", comparison->Target());
    files.push_back(&*comparison);
  }
  ReplacingFile::CommitTogether(lock, files);
  return Summary(study, page.Target());
}

}  // namespace morlan
