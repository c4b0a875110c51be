#include <filesystem>
#include <map>
#include <optional>

#include "base/Warnings.h"
#include "csv/ReplacingFile.h"
#include "text/TextInput.h"
#include "view/View.h"

namespace morlan {

namespace {

std::size_t CladesSignificantInSomeRun(const View& view, bool NodeValues::*sig) {
  std::size_t count = 0;
  for (std::size_t node = 0; node < view.TheTree.Size(); ++node) count += SignificantRuns(view, node, sig) > 0 ? 1 : 0;
  return count;
}

// Runs are told apart by name on the page and in the tables.
void WarnOfSameRunNames(const View& view, Warnings& warnings) {
  std::map<std::string, const std::string*> files;
  for (const RunReport& run : view.Runs) {
    const auto [first, added] = files.emplace(run.Name, &run.File);
    if (!added) {
      warnings.Add("run name", run.File + ": its run name \"" + run.Name + "\" is also that of " + *first->second +
                                   "; the page and the tables cannot tell the two runs apart");
    }
  }
}

std::vector<std::string> InputsOf(const ViewOptions& options) {
  std::vector<std::string> inputs = options.Reports;
  inputs.insert(inputs.end(), options.Logs.begin(), options.Logs.end());
  inputs.push_back(options.TreeFile);
  return inputs;
}

// Whether two names are one file. A name that cannot be resolved is no input; creating it then
// fails with its own reason.
bool SameFile(const std::string& a, const std::string& b) {
  namespace fs = std::filesystem;
  std::error_code unresolved;
  const fs::path first = fs::weakly_canonical(a, unresolved);
  if (unresolved) return false;
  return fs::weakly_canonical(b, unresolved) == first && !unresolved;
}

// An output over one of the inputs would destroy it.
void RequireOutputsApartFromInputs(const ViewOptions& options, const std::vector<std::string>& outputs,
                                   const std::string& option) {
  const std::vector<std::string> inputs = InputsOf(options);
  for (const std::string& output : outputs) {
    for (const std::string& input : inputs) {
      if (SameFile(output, input)) throw Error(output + " is one of the inputs; choose another " + option);
    }
  }
}

// The --newick file and one of the four under one name would leave only one of them.
void RequireNewickApartFromOutputs(const std::string& newick, const std::vector<std::string>& outputs) {
  for (const std::string& output : outputs) {
    if (SameFile(newick, output)) throw Error(newick + " is also one of the --output files; choose another --newick");
  }
}

// No output may stand over an input, nor the --newick file over one of the four.
void RequireOutputsApart(const ViewOptions& options, const std::vector<std::string>& outputs) {
  RequireOutputsApartFromInputs(options, outputs, "--output");
  if (options.Newick.empty()) return;
  RequireOutputsApartFromInputs(options, {options.Newick}, "--newick");
  RequireNewickApartFromOutputs(options.Newick, outputs);
}

}  // namespace

std::string PrefixProblem(const std::string& prefix) {
  const std::string example = " such as results/morlan-view";
  if (prefix.empty()) return "the prefix is empty; give one" + example;
  if (prefix == "-") return "the four files cannot all go to standard output; give a prefix" + example;
  std::error_code unknown;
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
  const std::vector<std::string> outputs = {options.Prefix + ".nex", options.Prefix + ".html", options.Prefix + ".csv",
                                            options.Prefix + "-diagnostics.csv"};
  RequireOutputsApart(options, outputs);
  ReplacingFile tree(outputs[0]);
  ReplacingFile page(outputs[1]);
  ReplacingFile table(outputs[2]);
  ReplacingFile diagnosticsTable(outputs[3]);
  std::optional<ReplacingFile> newick;
  if (!options.Newick.empty()) newick.emplace(options.Newick);
  RecordsBeside recordsBeside(options.Reports, options.Threads);
  View view = LoadView(options.TreeFile, options.Reports, options.Threads);
  WarnOfSameRunNames(view, warnings);
  Records records = recordsBeside.Get(warnings);
  CheckRecordsAgree(options.Reports, records, options.Force, warnings);
  const std::vector<std::string> logs = RunLogs(options, records);
  // Logs found from the records are inputs too, and checked once they are known.
  if (options.Logs.empty() && !logs.empty()) {
    ViewOptions withLogs = options;
    withLogs.Logs = logs;
    RequireOutputsApart(withLogs, outputs);
  }
  std::vector<RunTrace> traces;
  for (std::size_t i = 0; i < logs.size(); ++i)
    traces.push_back(ReadTrace(logs[i], RunBurnIn(options.Reports[i], records[i], options.Burn), warnings));
  ApplyRecords(view, std::move(records));
  const Diagnostics diagnostics = Diagnose(view, std::move(traces));
  WriteAnnotatedTree(view, tree.Stream());
  WritePage(view, diagnostics, page.Stream());
  WriteCsvTable(MakeTidyTable(view), table.Stream(), "\n", table.Target());
  WriteCsvTable(MakeDiagnosticsTable(view, diagnostics), diagnosticsTable.Stream(), "\n", diagnosticsTable.Target());
  std::vector<ReplacingFile*> files = {&tree, &page, &table, &diagnosticsTable};
  if (newick) {
    WriteRateScaledNewick(view, newick->Stream());
    files.push_back(&*newick);
  }
  ReplacingFile::CommitTogether(options.Prefix + ".lock", files);
  std::string summary = Summary(view, outputs[1]);
  if (!diagnostics.Advice.empty()) summary += "\n" + diagnostics.Advice;
  return summary;
}

}  // namespace morlan
