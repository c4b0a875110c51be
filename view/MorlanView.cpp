// MorlanView [options] TREE_FILE REPORT.csv [REPORT.csv ...]
// Draws the node reports of one or more runs on their tree: an annotated NEXUS tree, a web page
// and a tidy CSV table.
#include "cli/CommandLine.h"
#include "cli/Libraries.h"
#include "text/TextInput.h"
#include "view/View.h"

// Building the option set throws only when the set itself is malformed, a programming error.
// NOLINTNEXTLINE(bugprone-exception-escape)
int main(int argc, char** argv) {
  // Both structs must outlive the parser, which writes the arguments into them through references
  // kept from the calls below.
  morlan::ViewOptions options;
  morlan::cli::CommonOptions common;
  CLI::App app(
      "Puts the node reports of one or more runs on their tree: PREFIX.nex (the tree with every node "
      "annotated, and the rate-scaled tree), PREFIX.html (a page that draws it), PREFIX.csv (one row per clade and run), "
      "PREFIX-diagnostics.csv (the runs' likelihood traces and their agreement clade by clade) and PREFIX-shifts.csv "
      "(the posterior probability of each number of shifts, per run).",
      "MorlanView");
  morlan::cli::SetUpApp(
      app, "Usage: MorlanView [options] TREE_FILE REPORT.csv [REPORT.csv ...]", common,
      {morlan::cli::Zlib(), morlan::cli::OpenSsl(), morlan::cli::Gmp(), morlan::cli::Fftw(), morlan::cli::Boost()});
  // The validator's function returns a message for a bad prefix and an empty string for a good
  // one, as CLI11 expects.
  app.add_option("-o,--output", options.Prefix, "Prefix of the five output files (default: morlan-view)")
      ->type_name("PREFIX")
      ->group(morlan::cli::OUTPUT)
      ->check(CLI::Validator(morlan::PrefixProblem, ""));
  app.add_option("--newick", options.Newick,
                 "Also write the rate-scaled tree (every branch length times its mean \"Mean Scalar\") alone as "
                 "plain Newick to FILE, - for standard output")
      ->type_name("FILE")
      ->group(morlan::cli::OUTPUT);
  // Each --log takes exactly one file. Without allow_extra_args(false) a list option would go on
  // to swallow the tree and report names that follow it.
  app.add_option("--log", options.Logs,
                 "A run's log file, once per report in the reports' order: adds the likelihood-trace diagnostics "
                 "(default: the logs the reports' records name, when every report has a record)")
      ->type_name("FILE")
      ->allow_extra_args(false)
      ->group(morlan::cli::INPUT);
  // Held as text until the callback parses it, since it may be a count or a percentage.
  std::string burnIn;
  app.add_option("--burnin", burnIn,
                 "For reports without a record: drop the likelihood-table rows whose iteration is below N, or the "
                 "first P% of the table's rows (a report's record gives its own burn-in)")
      ->type_name("N|P%")
      ->group(morlan::cli::INPUT);
  morlan::cli::AddForceOption(app, options.Force, "Take");
  morlan::cli::AddThreadsOption(app, options.Threads,
                                "Read up to N node reports at a time, with their records beside them",
                                "the outputs are the same whatever N is");
  // Positional arguments are filled in the order they are added, so the tree must come before the
  // reports, which take all that remain.
  app.add_option("TREE_FILE", options.TreeFile, "The tree the runs were made on (its first tree is used)")
      ->required()
      ->type_name("");
  app.add_option("REPORT.csv", options.Reports, "The node report of each run, as the post-processor wrote it")
      ->required()
      ->type_name("");
  // Runs once the arguments are parsed, because these checks compare options with each other and
  // cannot be made on one alone.
  app.callback([&] {
    // Without --burnin, options.Burn keeps its initial state.
    if (!burnIn.empty()) options.Burn = morlan::cli::ParseBurnInOption(burnIn);
    // Logs are matched to reports by position, so 2 logs for 3 reports is refused; giving none at
    // all is allowed.
    if (!options.Logs.empty() && options.Logs.size() != options.Reports.size()) {
      throw CLI::ValidationError("--log", "give one log per report, in the reports' order: found " +
                                              morlan::Count(options.Logs.size(), "log", "logs") + " for " +
                                              morlan::Count(options.Reports.size(), "report", "reports"));
    }
    morlan::RequireOutputsApart(options);
  });
  // The lambda captures the options by reference and so sees them as parsed. It hands back the
  // summary text through its parameter and returns 0 as the status; failures leave it as
  // exceptions.
  return morlan::cli::RunApp(app, argc, argv, common, [&](morlan::Warnings& warnings, std::string& summary) {
    summary = morlan::RunMorlanView(options, warnings);
    return 0;
  });
}
