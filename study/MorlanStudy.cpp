// MorlanStudy [options] ANALYSIS_FOLDER [ANALYSIS_FOLDER ...]
// Puts many analyses of one study side by side on one page: their verdicts and counts, the clades
// significant in each, the shifts of all on one tree, and two analyses compared.
#include "cli/CommandLine.h"
#include "cli/Libraries.h"
#include "study/Study.h"
#include "view/View.h"

// Building the option set throws only when the set itself is malformed, a programming error.
// NOLINTNEXTLINE(bugprone-exception-escape)
int main(int argc, char** argv) {
  morlan::StudyOptions options;
  morlan::cli::CommonOptions common;
  CLI::App app(
      "Puts the analyses of a study side by side (each a results folder as the workflow writes it: node reports "
      "with their records, and the logs they name): PREFIX.html (the analyses, the clades significant in each, "
      "all shifts on one tree, two analyses compared) and PREFIX.csv (one row per clade and analysis).",
      "MorlanStudy");
  morlan::cli::SetUpApp(
      app, "Usage: MorlanStudy [options] ANALYSIS_FOLDER [ANALYSIS_FOLDER ...]", common,
      {morlan::cli::Zlib(), morlan::cli::OpenSsl(), morlan::cli::Gmp(), morlan::cli::Fftw(), morlan::cli::Boost()});
  app.add_option("-o,--output", options.Prefix, "Prefix of the output files (default: morlan-study)")
      ->type_name("PREFIX")
      ->group(morlan::cli::OUTPUT)
      ->check(CLI::Validator(morlan::PrefixProblem, ""));
  app.add_option("--compare", options.Compare,
                 "Also write PREFIX-compare.csv: the clades significant in both analyses, in one only, and how "
                 "far their mean scale factors and betas differ")
      ->type_name("FIRST SECOND")
      ->expected(2)
      ->allow_extra_args(false)
      ->group(morlan::cli::OUTPUT);
  app.add_option("--list", options.List, "A file naming analyses' folders, one a line (after those given)")
      ->type_name("FILE")
      ->group(morlan::cli::INPUT);
  app.add_option("--tree", options.TreeFile,
                 "The tree of every analysis (default: the tree each analysis's records name); the first "
                 "analysis's tree is drawn")
      ->type_name("FILE")
      ->group(morlan::cli::INPUT);
  morlan::cli::AddForceOption(app, options.Force, "Take");
  morlan::cli::AddThreadsOption(app, options.Threads, "Read up to N node reports of an analysis at a time",
                                "the outputs are the same whatever N is");
  app.add_option("ANALYSIS_FOLDER", options.Folders, "An analysis's results folder")->type_name("");
  app.callback([&] {
    if (options.Folders.empty() && options.List.empty())
      throw CLI::ValidationError("ANALYSIS_FOLDER", "give analyses' folders, or --list FILE");
  });
  return morlan::cli::RunApp(app, argc, argv, common, [&](morlan::Warnings& warnings, std::string& summary) {
    summary = morlan::RunMorlanStudy(options, warnings);
    return 0;
  });
}
