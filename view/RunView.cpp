/*
 * Takes the viewer from its options to its finished files and the summary line. The outputs are
 * opened first; then the tree and reports are loaded while the records are read beside them. The
 * records supply or check the logs and burn-ins, and are then moved into the view, from which the
 * diagnostics and all the writers work. The outputs replace their targets together at the end, so
 * an error on the way leaves the earlier files in place. The path checks keep outputs off the
 * inputs: once for the paths in the options, and again for logs that only the records name.
 */
#include <filesystem>
#include <map>
#include <optional>

#include "base/Warnings.h"
#include "cli/OutputsApart.h"
#include "output/ReplacingFile.h"
#include "record/Record.h"
#include "text/TextInput.h"
#include "view/View.h"

namespace morlan {

namespace {

// The member pointer chooses the parameter. A clade counts once however many runs agree: one
// significant in three runs of four adds 1, not 3.
std::size_t CladesSignificantInSomeRun(const View& view, bool NodeValues::*sig) {
  std::size_t count = 0;
  for (std::size_t node = 0; node < view.TheTree.Size(); ++node) count += SignificantRuns(view, node, sig) > 0 ? 1 : 0;
  return count;
}

// Runs are told apart by name on the page and in the tables.
void WarnOfSameRunNames(const View& view, Warnings& warnings) {
  std::map<std::string, const std::string*> files;
  for (const RunReport& run : view.Runs) {
    // A failed emplace leaves the first file in the map, so a third run of the same name is also
    // reported against the first.
    const auto [first, added] = files.emplace(run.Name, &run.File);
    if (!added) {
      warnings.Add("run name", run.File + ": its run name \"" + run.Name + "\" is also that of " + *first->second +
                                   "; the page and the tables cannot tell the two runs apart");
    }
  }
}

// The order is fixed: RunMorlanView picks these by index, and Summary is given the second as the
// page.
std::vector<std::string> OutputsOf(const ViewOptions& options) {
  return {options.Prefix + ".nex", options.Prefix + ".html", options.Prefix + ".csv",
          options.Prefix + "-diagnostics.csv", options.Prefix + "-shifts.csv"};
}

std::string LockOf(const ViewOptions& options) { return options.Prefix + ".lock"; }

std::vector<cli::RunFile> OutputFiles(const ViewOptions& options) {
  std::vector<cli::RunFile> files;
  for (const std::string& output : OutputsOf(options)) files.push_back({output, "the output", "--output"});
  // The lock counts as an output, so an input at that path is refused as well.
  files.push_back({LockOf(options), "the outputs' lock", "--output"});
  if (!options.Newick.empty()) files.push_back({options.Newick, "the --newick file", "--newick"});
  return files;
}

std::vector<cli::RunFile> LogFiles(const std::vector<std::string>& logs) {
  std::vector<cli::RunFile> files;
  files.reserve(logs.size());
  for (const std::string& log : logs) files.push_back({log, "the log file", ""});
  return files;
}

}  // namespace

// Covers only logs given with --log; those named by records are unknown until the records are
// read. Each report's record path is included whether or not the file exists.
void RequireOutputsApart(const ViewOptions& options) {
  std::vector<cli::RunFile> inputs = LogFiles(options.Logs);
  inputs.push_back({options.TreeFile, "the tree file", ""});
  for (const std::string& report : options.Reports) {
    inputs.push_back({report, "the node report", ""});
    inputs.push_back({RecordNameOf(report), "the record", ""});
  }
  cli::RequireOutputsApart(OutputFiles(options), inputs);
}

namespace {

// Logs found from the records are inputs too, and checked once they are known.
void RequireOutputsApartFromLogs(const ViewOptions& options, const std::vector<std::string>& logs) {
  // The run is already under way here, so a clash is thrown as an ordinary Error; the temporary
  // files have not yet replaced anything.
  if (std::string clash = cli::OutputClash(OutputFiles(options), LogFiles(logs)); !clash.empty()) throw Error(clash);
}

}  // namespace

std::string PrefixProblem(const std::string& prefix) {
  const std::string example = " such as results/morlan-view";
  if (prefix.empty()) return "the prefix is empty; give one" + example;
  if (prefix == "-") return "the five files cannot all go to standard output; give a prefix" + example;
  std::error_code unknown;
  // The empty prefix has to be ruled out above, since back() on an empty string is undefined. A
  // lookup that fails counts as no folder instead of throwing.
  if (prefix.back() == '/' || std::filesystem::is_directory(prefix, unknown)) {
    return prefix + " is a folder; give the files' own name in it too," + example;
  }
  return "";
}

std::string Summary(const View& view, const std::string& pageFile) {
  return pageFile + ": " + Count(view.TheTree.Size(), "clade", "clades") + ", " +
         Count(view.Runs.size(), "run", "runs") + "; significant in at least one run: " +
         Count(CladesSignificantInSomeRun(view, &NodeValues::BetaSig), "beta", "betas") + ", " +
         Count(CladesSignificantInSomeRun(view, &NodeValues::ScalarSig), "scalar", "scalars");
}

std::string RunMorlanView(const ViewOptions& options, Warnings& warnings) {
  const std::vector<std::string> outputs = OutputsOf(options);
  ReplacingFile::RequireLockable(LockOf(options));
  ReplacingFile tree(outputs[0]);
  ReplacingFile page(outputs[1]);
  ReplacingFile table(outputs[2]);
  ReplacingFile diagnosticsTable(outputs[3]);
  ReplacingFile shiftsTable(outputs[4]);
  std::optional<ReplacingFile> newick;
  if (!options.Newick.empty()) newick.emplace(options.Newick);
  // As in the merger, the records' faults and refusals come before any fault of the tree or a
  // report, though all are read side by side.
  RecordsBeside recordsBeside(options.Reports, options.Threads);
  Records records;
  // Runs once on either path: after a successful load, or inside the handler of a failed one.
  const auto checkRecords = [&] {
    records = recordsBeside.Get(warnings);
    CheckRecordsAgree(options.Reports, records, options.Force, warnings);
  };
  View view = [&] {
    try {
      return LoadView(options.TreeFile, options.Reports, options.Threads);
    } catch (const Error&) {
      // If the records are at fault too, their Error leaves from here and takes the place of the
      // load's; otherwise the bare throw passes the first one on unchanged.
      checkRecords();
      throw;
    }
  }();
  WarnOfSameRunNames(view, warnings);
  checkRecords();
  // Has to come before ApplyRecords, which moves the records away; the burn-ins below depend on
  // them too.
  const std::vector<std::string> logs = RunLogs(options, records);
  if (options.Logs.empty()) RequireOutputsApartFromLogs(options, logs);
  std::vector<RunTrace> traces;
  // Without logs the loop does not run, and Diagnose gets no traces, which it accepts.
  for (std::size_t i = 0; i < logs.size(); ++i)
    traces.push_back(ReadTrace(logs[i], RunBurnIn(options.Reports[i], records[i], options.Burn), warnings));
  // The tidy table reads the ESS tests and posterior figures from the view, so this must come
  // before the writing.
  ApplyRecords(view, std::move(records));
  // The shift summaries point into the records held by the view, so the runs must not be changed
  // or moved from here until the tables are written.
  const Diagnostics diagnostics = Diagnose(view, std::move(traces));
  WriteAnnotatedTree(view, tree.Stream());
  WritePage(view, diagnostics, page.Stream());
  WriteCsvTable(MakeTidyTable(view), table.Stream(), "\n", table.Target());
  WriteCsvTable(MakeDiagnosticsTable(view, diagnostics), diagnosticsTable.Stream(), "\n", diagnosticsTable.Target());
  WriteCsvTable(MakeShiftsTable(view, diagnostics.Shifts), shiftsTable.Stream(), "\n", shiftsTable.Target());
  // Pointers to the locals above, valid until this function returns; the Newick file joins the
  // same commit when asked for.
  std::vector<ReplacingFile*> files = {&tree, &page, &table, &diagnosticsTable, &shiftsTable};
  if (newick) {
    WriteRateScaledNewick(view, newick->Stream());
    files.push_back(&*newick);
  }
  ReplacingFile::CommitTogether(LockOf(options), files);
  std::string summary = Summary(view, outputs[1]);
  // The verdict needs at least one trace; without logs the summary stays a single line.
  if (diagnostics.Runs) summary += "\n" + VerdictLines(*diagnostics.Runs, diagnostics.Calibration);
  return summary;
}

}  // namespace morlan
