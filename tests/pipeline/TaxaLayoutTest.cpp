// The node report's three layouts of taxa cells on the bundled example: every layout keeps the
// same fixed columns, and the merger and MorlanView, which find their columns by title, write the
// same files whatever layouts the reports they read have, mixed in one call.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/TestSupport.h"

namespace {

namespace fs = std::filesystem;
using morlan::test::ProgramRun;
using morlan::test::ReadText;
using morlan::test::RunProgram;

std::vector<std::string> Lines(const fs::path& file) {
  std::vector<std::string> lines;
  std::istringstream in(ReadText(file));
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The first line of `report` that is not the line of the report without taxa cells followed by
// taxa cells (a single cell when `oneCell`), or "".
std::string FirstLineNotExtending(const std::vector<std::string>& fixed, const std::vector<std::string>& report,
                                  bool oneCell) {
  if (report.size() != fixed.size()) return std::to_string(report.size()) + " lines";
  for (std::size_t i = 0; i < fixed.size(); ++i) {
    const std::string prefix = fixed[i] + ",";
    const bool extends = std::count(fixed[i].begin(), fixed[i].end(), ',') == 40 && report[i].starts_with(prefix) &&
                         (!oneCell || report[i].find(',', prefix.size()) == std::string::npos);
    if (!extends) return "line " + std::to_string(i + 1) + ": " + report[i];
  }
  return "";
}

class TaxaLayoutTest : public ::testing::Test {
 protected:
  // Each run's report in each layout, made once: LAYOUT/RUN.txt.csv, and default/ without --taxa.
  static void SetUpTestSuite() {
    dir_ = std::make_unique<morlan::test::ScratchDir>("taxa-layout-test");
    for (const char* name : {"tree.nex", "run1.txt", "run1.log", "run2.txt", "run2.log"}) {
      fs::copy_file(fs::path(MORLAN_EXAMPLES) / name, dir_->Path() / name);
    }
    for (const std::string layout : {"default", "columns", "joined", "none"}) {
      fs::create_directory(dir_->Path() / layout);
      for (const std::string run : {"run1", "run2"}) {
        std::vector<std::string> arguments = {"-q",       "-o",         Report(layout, run).string(),
                                              "tree.nex", run + ".txt", run + ".log"};
        if (layout != "default") arguments.insert(arguments.end(), {"--taxa", layout});
        const ProgramRun made = RunProgram(MORLAN_POST_PROCESSOR, arguments, dir_->Path());
        ASSERT_EQ(made.Status, 0) << layout << " " << run << ": " << made.Err;
      }
    }
  }
  static void TearDownTestSuite() { dir_.reset(); }

  static fs::path Report(const std::string& layout, const std::string& run) {
    return dir_->Path() / layout / (run + ".txt.csv");
  }

  // The merged table and MorlanView's four files from run1's report in one layout and run2's in
  // another, each under its usual name, in a folder of their own.
  static std::vector<std::string> MergedAndViewed(const std::string& first, const std::string& second) {
    const fs::path folder = dir_->Path() / (first + "-" + second);
    fs::create_directory(folder);
    for (const char* name : {"tree.nex", "run1.log", "run2.log"}) fs::copy_file(dir_->Path() / name, folder / name);
    fs::copy_file(Report(first, "run1"), folder / "run1.txt.csv");
    fs::copy_file(Report(second, "run2"), folder / "run2.txt.csv");
    const ProgramRun merged = RunProgram(MERGE_MORLAN, {"-q", "run1.txt.csv", "run2.txt.csv"}, folder);
    EXPECT_EQ(merged.Status, 0) << first << "-" << second << ": " << merged.Err;
    const ProgramRun viewed = RunProgram(
        MORLAN_VIEW, {"-q", "--log", "run1.log", "--log", "run2.log", "tree.nex", "run1.txt.csv", "run2.txt.csv"},
        folder);
    EXPECT_EQ(viewed.Status, 0) << first << "-" << second << ": " << viewed.Err;
    std::vector<std::string> outputs;
    for (const char* name :
         {"out.csv", "morlan-view.nex", "morlan-view.html", "morlan-view.csv", "morlan-view-diagnostics.csv"}) {
      outputs.push_back(fs::exists(folder / name) ? ReadText(folder / name) : "(no " + std::string(name) + ")");
    }
    return outputs;
  }

  static inline std::unique_ptr<morlan::test::ScratchDir> dir_;
};

TEST_F(TaxaLayoutTest, ColumnsIsTheDefaultAndEveryLayoutKeepsTheFixedColumns) {
  for (const std::string run : {"run1", "run2"}) {
    EXPECT_EQ(ReadText(Report("columns", run)), ReadText(Report("default", run))) << run;
    const std::vector<std::string> fixed = Lines(Report("none", run));
    EXPECT_EQ(FirstLineNotExtending(fixed, Lines(Report("columns", run)), false), "") << run;
    EXPECT_EQ(FirstLineNotExtending(fixed, Lines(Report("joined", run)), true), "") << run;
  }
}

TEST_F(TaxaLayoutTest, MergerAndViewerWriteTheSameWhateverTheLayouts) {
  const std::vector<std::string> reference = MergedAndViewed("columns", "columns");
  const std::vector<std::pair<std::string, std::string>> mixes = {
      {"columns", "none"}, {"none", "joined"}, {"joined", "columns"}, {"none", "none"}};
  for (const auto& [first, second] : mixes) {
    EXPECT_EQ(MergedAndViewed(first, second), reference) << first << " and " << second;
  }
}

// One run's report in two layouts is still one run given twice: the merger warns of it (an error
// under --strict), as it does of a copy, also where no record beside the reports tells it first.
TEST_F(TaxaLayoutTest, TheMergerTellsOneRunInAnotherLayout) {
  const fs::path bare = dir_->Path() / "without-records";
  fs::create_directory(bare);
  const std::vector<std::string> layouts = {"columns", "joined", "none"};
  for (const std::string& layout : layouts) fs::copy_file(Report(layout, "run1"), bare / (layout + ".csv"));
  fs::copy_file(Report("joined", "run2"), bare / "run2.csv");
  for (const std::string& first : layouts) {
    for (const std::string& second : layouts) {
      if (first == second) continue;
      const ProgramRun merged = RunProgram(MERGE_MORLAN, {"-q", first + ".csv", second + ".csv", "-o", "-"}, bare);
      EXPECT_EQ(merged.Status, 0) << first << " " << second;
      EXPECT_EQ(merged.Err, "warning: " + second + ".csv:1: the same report as " + first +
                                ".csv in every cell before the taxa names (only the layout differs), so one run is "
                                "counted twice and agrees with itself\n");
    }
  }
  EXPECT_EQ(RunProgram(MERGE_MORLAN, {"--strict", "columns.csv", "none.csv", "-o", "-"}, bare).Status, 2);
  const ProgramRun two = RunProgram(MERGE_MORLAN, {"-q", "--strict", "columns.csv", "run2.csv", "-o", "-"}, bare);
  EXPECT_EQ(two.Status, 0) << two.Err;
}

// A taxon name holding "|" makes the joined Taxa cells ambiguous: a warning, said in the record
// too; an error under --strict. The other layouts need no warning.
TEST(TaxaJoinedTest, ANameHoldingTheSeparatorIsNamed) {
  const morlan::test::ScratchDir dir("taxa-joined-bar");
  const fs::path data = fs::path(MORLAN_TEST_DATA) / "report";
  dir.Write("tree.nex", "#NEXUS\nBEGIN TREES;\n  TREE small = (('A|x':1,B:2):1,C:3);\nEND;\n");
  std::string varRates = ReadText(data / "run.txt");
  varRates.replace(varRates.find("1\tA"), 3, "1\tA|x");
  dir.Write("run.txt", varRates);
  fs::copy_file(data / "run.log", dir.Path() / "run.log");
  const std::string warning =
      "tree.nex: 1 taxon name holds \"|\" (\"A|x\"), so the joined Taxa cells of run.txt.csv cannot be split back "
      "into names; use --taxa columns for such names";
  const std::vector<std::string> files = {"tree.nex", "run.txt", "run.log"};
  struct Case {
    std::vector<std::string> options;
    int status;
    std::string err;
  };
  const std::vector<Case> cases = {
      {{"--taxa", "joined"}, 0, "warning: " + warning + "\n"},
      {{"--taxa", "columns"}, 0, ""},
      {{"--taxa", "joined", "--strict"}, 1, warning + " (an error under --strict)\n"},
  };
  for (const Case& c : cases) {
    fs::remove(dir.Path() / "run.txt.csv");
    fs::remove(dir.Path() / "run.txt.csv.json");
    std::vector<std::string> arguments = {"-q"};
    arguments.insert(arguments.end(), c.options.begin(), c.options.end());
    arguments.insert(arguments.end(), files.begin(), files.end());
    const ProgramRun run = RunProgram(MORLAN_POST_PROCESSOR, arguments, dir.Path());
    EXPECT_EQ(run.Status, c.status) << c.options.back();
    EXPECT_EQ(run.Err, c.err) << c.options.back();
    if (c.status != 0) {
      EXPECT_FALSE(fs::exists(dir.Path() / "run.txt.csv"));
      continue;
    }
    const std::string record = ReadText(dir.Path() / "run.txt.csv.json");
    EXPECT_NE(record.find("\"taxa_names_with_bar\": 1"), std::string::npos) << c.options.back();
    EXPECT_EQ(record.find(" cannot be split back ") != std::string::npos, !c.err.empty()) << c.options.back();
  }
}

}  // namespace
