// MorlanPostProcessor [options] TREE_FILE VARRATES_FILE LOG_FILE
// Summarises a variable-rates run into one CSV row per node of the tree, written as
// "<varrates-file>.csv" unless -o names the report. Nothing is written unless every stage
// succeeded.
#include <cstdio>
#include <string>

#include "cli/CommandLine.h"
#include "cli/Libraries.h"
#include "report/PostProcessorRun.h"
#include "text/TextInput.h"

// Building the option set throws only when the set itself is malformed, a programming error.
// NOLINTNEXTLINE(bugprone-exception-escape)
int main(int argc, char** argv) {
  // Without any argument the program says what it takes, naming itself as it was started.
  if (argc <= 1) {
    // With argc 0, argv[0] is a null pointer, which %s must not be given, so the fixed name stands
    // in.
    std::printf("%s takes a tree file, a VarRates file and a log file.\n", argc > 0 ? argv[0] : "MorlanPostProcessor");
    // Returning before the parse matters: the three file names are required, so parsing an empty
    // command line would end in an error instead of this hint.
    return 0;
  }
  // The app keeps references to these variables and fills them while it parses, so they are
  // declared before it and must outlive it.
  morlan::PostProcessorOptions options;
  morlan::cli::CommonOptions common;
  std::string burnIn;
  // The check on --taxa sees only text given on the command line, so this default must itself be a
  // name TaxaLayoutNamed knows.
  std::string taxa = "columns";
  CLI::App app(
      "Summarises a variable-rates MCMC run into one CSV row per node of the tree: the node report, "
      "VARRATES_FILE.csv unless -o names it.",
      "MorlanPostProcessor");
  morlan::cli::SetUpApp(app, "Usage: MorlanPostProcessor [options] TREE_FILE VARRATES_FILE LOG_FILE", common,
                        {morlan::cli::Zlib(), morlan::cli::OpenSsl(), morlan::cli::Gmp()});
  app.add_option("-o,--output", options.Output, "The node report's file name (default: VARRATES_FILE.csv)")
      ->type_name("FILE")
      ->group(morlan::cli::OUTPUT);
  app.add_option("--taxa", taxa,
                 "The clade's taxon names after the fixed columns: columns (the default: one column per name, "
                 "as many as the tree has tips, so the report grows as the square of the tips), joined (one "
                 "\"Taxa\" column, the names joined by |) or none (the clade key and \"No Taxa\" identify the "
                 "clade)")
      ->type_name("columns|joined|none")
      ->check(CLI::Validator(
          [](const std::string& text) -> std::string {
            // A CLI11 validator accepts by returning an empty string; other text is the error
            // message.
            if (morlan::TaxaLayoutNamed(text)) return "";
            return morlan::Quoted(text) + " is not a layout of the taxa cells (expected columns, joined or none)";
          },
          ""))
      ->group(morlan::cli::OUTPUT);
  bool noRecord = false;
  app.add_flag("--no-record", noRecord,
               "Write no record (REPORT.json) beside the report, and remove an older one it would contradict")
      ->group(morlan::cli::OUTPUT);
  app.add_option("--burnin", burnIn,
                 "Drop the samples whose iteration is below N, or the first P% of them, and the likelihood-table "
                 "rows before them")
      ->type_name("N|P%")
      ->group(morlan::cli::INPUT);
  // With S = 10 samples and N = 4, every 2nd is taken (1, 3, 5, 7, 9), then the first four of
  // those, so sample 9 is dropped.
  app.add_option("--samples", options.Thin.Count,
                 "Thin the samples (after any burn-in) to N: every (S / N)-th from the first on, then the first N "
                 "of those, which come from the start of the run unless N divides S")
      ->type_name("N")
      ->check(morlan::cli::WholeNumber(1))
      ->group(morlan::cli::INPUT);
  app.add_option("--thin", options.Thin.Every,
                 "Keep every K-th sample (after any burn-in) from the first on; not with --samples")
      ->type_name("K")
      ->check(morlan::cli::WholeNumber(1))
      ->group(morlan::cli::INPUT);
  app.add_flag("--propagate", options.PropNodeScalar,
               "Let a \"Node\" scale factor act on the whole clade below the node, not on the node alone")
      ->group(morlan::cli::INPUT);
  morlan::cli::AddThreadsOption(
      app, options.Threads,
      "Parse and replay the samples, and make and write the node rows, in up to N parts side by side",
      "the report is the same whatever N is");
  // CLI11 fills positional arguments in the order they are added, so these three must stay in the
  // order of the usage line.
  app.add_option("TREE_FILE", options.TreeFile, "The tree file (NEXUS or Newick); its first tree is used")
      ->required()
      ->type_name("");
  app.add_option("VARRATES_FILE", options.VarRatesFile, "The run's VarRates file (may be gzip-compressed)")
      ->required()
      ->type_name("");
  app.add_option("LOG_FILE", options.LogFile, "The run's log file (may be gzip-compressed)")->required()->type_name("");
  // Runs once parsing has filled the variables and the required arguments are known to be there.
  app.callback([&] {
    // The comma puts both assignments under the if. Parsing comes first, so BurnInGiven holds only
    // text that parsed.
    if (!burnIn.empty()) options.Burn = morlan::cli::ParseBurnInOption(burnIn), options.BurnInGiven = burnIn;
    // Dereferenced untested: the text is either the default or has passed the check above.
    options.Taxa = *morlan::TaxaLayoutNamed(taxa);
    options.Record = !noRecord;
    // Uses are counted, not values compared, so even --thin 1 beside --samples is refused.
    if (app.count("--thin") > 0 && app.count("--samples") > 0) {
      throw CLI::ValidationError("--thin and --samples both choose the samples kept; give one of them");
    }
    // Needs the output and input names in their final form, hence its place inside the callback.
    morlan::RequireOutputsApart(options);
  });
  // Set before RunApp, because the work itself runs inside that call and reads options by
  // reference.
  options.CommandLine.assign(argv, argv + argc);
  options.Version = morlan::cli::ProjectVersion();
  return morlan::cli::RunApp(app, argc, argv, common, [&](morlan::Warnings& warnings, std::string& summary) {
    summary = morlan::RunPostProcessor(options, warnings);
    return 0;
  });
}
