// MergeMorlan [options] REPORT.csv [REPORT.csv ...]
// Exit status: 0 merged, 1 the runs hold different clades, 2 the merge could not run.
#include <string>

#include "cli/CommandLine.h"
#include "cli/Libraries.h"
#include "merge/Merge.h"

// Building the option set throws only when the set itself is malformed, a programming error.
// NOLINTNEXTLINE(bugprone-exception-escape)
int main(int argc, char* argv[]) {
  morlan::MergeOptions options;
  morlan::cli::CommonOptions common;
  CLI::App app(
      "Checks that the node reports of several runs on one tree describe the same clades and merges "
      "them: for every clade, in how many runs the beta and the scalar were significant, beside every "
      "run's Z values.",
      "MergeMorlan");
  morlan::cli::SetUpApp(app, "Usage: MergeMorlan [options] REPORT.csv [REPORT.csv ...]", common, {morlan::cli::Zlib()});
  app.add_option("-o,--output", options.Output, "The merged table's file name (default: out.csv)")
      ->type_name("FILE")
      ->group(morlan::cli::OUTPUT);
  morlan::cli::AddForceOption(app, options.Force, "Merge");
  morlan::cli::AddThreadsOption(app, options.Threads,
                                "Read up to N node reports at a time, with their records beside them",
                                "the merged table is the same whatever N is");
  app.add_option("REPORT.csv", options.Files, "The node report of each run; the first is the reference run")
      ->required()
      ->type_name("");
  app.callback([&] { morlan::RequireOutputApart(options); });
  return morlan::cli::RunApp(
      app, argc, argv, common,
      [&](morlan::Warnings& warnings, std::string& summary) {
        return morlan::RunMergeMorlan(options, warnings, summary);
      },
      2);
}
