// MorlanView [options] TREE_FILE REPORT.csv [REPORT.csv ...]
// Draws the node reports of one or more runs on their tree: an annotated NEXUS tree, a web page
// and a tidy CSV table.
#include "cli/CommandLine.h"
#include "view/View.h"

int main(int argc, char** argv) {
  morlan::ViewOptions options;
  morlan::cli::CommonOptions common;
  CLI::App app(
      "Puts the node reports of one or more runs on their tree: PREFIX.nex (the tree with every node "
      "annotated), PREFIX.html (a page that draws it) and PREFIX.csv (one row per clade and run).",
      "MorlanView");
  morlan::cli::SetUpApp(app, "Usage: MorlanView [options] TREE_FILE REPORT.csv [REPORT.csv ...]", common);
  app.add_option("-o,--output", options.Prefix, "Prefix of the three output files (default: morlan-view)")
      ->type_name("PREFIX");
  app.add_option("TREE_FILE", options.TreeFile, "The tree the runs were made on (its first tree is used)")
      ->required()
      ->type_name("");
  app.add_option("REPORT.csv", options.Reports, "The node report of each run, as the post-processor wrote it")
      ->required()
      ->type_name("");
  return morlan::cli::RunApp(app, argc, argv, common, [&](morlan::Warnings& warnings, std::string& summary) {
    summary = morlan::RunMorlanView(options, warnings);
    return 0;
  });
}
