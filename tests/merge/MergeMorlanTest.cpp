/*
 * Runs the built MergeMorlan on small node reports and checks its exit status, its messages and
 * the bytes of the table it writes. A fixture test puts reports into a working folder of its own,
 * starts the program there, then reads the output and often lists the folder to see that nothing
 * else was left. Status 0 means merged, 1 that two reports hold different clades, and 2 an error.
 * The last test starts no program and checks Significant directly.
 */
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <map>
#include <set>

#include "columns/ReportCells.h"
#include "tests/support/TestSupport.h"

using namespace std::string_literals;
namespace fs = std::filesystem;

namespace {

const std::string A = "ad1db96defd0314795502b33df29917e";
const std::string B = "938db156ad9b67fa1d4276ac67649940";
const std::string C = "ace31f451ae00b684abd336da60787c9";

// Checksum, "Sig (Beta * BL)", "Z (Beta * BL)", "Sig Scalar", "Z Scalar", as they stand in the file.
using ReportRow = std::array<std::string, 5>;

// A small node report: the five columns the merger reads among others it ignores.
std::string Report(const std::vector<ReportRow>& rows) {
  std::string text = "ID,Z (Beta * BL),Sig (Beta * BL),Z Scalar,Sig Scalar,Md5 Sum,No Taxa,Taxa-1\n";
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const auto& [md5, betaSig, betaZ, nodeSig, nodeZ] = rows[i];
    // Z stands before Sig in the file but after it in ReportRow, so each pair is swapped here: {A,
    // "1", "2.5", "0", "0.0"} as the first row starts with "0,2.5,1,0.0,0,". Cells are joined
    // without quoting, so a value holding a comma would shift the columns.
    text += std::to_string(i) + "," + betaZ + "," + betaSig + "," + nodeZ + "," + nodeSig + "," + md5 + ",1,Ant\n";
  }
  return text;
}

using morlan::test::ProgramRun;

// Runs the built MergeMorlan in a temporary working directory of its own.
class MergeMorlanTest : public ::testing::Test {
 protected:
  void SetUp() override { fs::create_directory(work_); }

  void Put(const std::string& name, const std::string& text) const { morlan::test::WriteText(work_ / name, text); }

  void PutExample() const {
    for (const char* name : {"a.csv", "b.csv"})
      fs::copy_file(fs::path(MORLAN_TEST_DATA) / "merge" / name, work_ / name);
  }

  std::string Get(const fs::path& path) const { return morlan::test::ReadText(path); }
  std::string Out() const { return Get(work_ / "out.csv"); }

  // A set makes the comparison independent of the order in which the directory is listed, which
  // the standard leaves unspecified.
  std::set<std::string> Entries() const {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(work_)) names.insert(entry.path().filename().string());
    return names;
  }

  // With `removeWorkDir` the program starts in a working directory that no longer exists, where
  // no file can be created.
  ProgramRun Run(const std::vector<std::string>& arguments, bool removeWorkDir = false) const {
    // Reports are given by bare name because the program starts in work_, and those names return
    // in the column titles of the merged table.
    return morlan::test::RunProgram(MERGE_MORLAN, arguments, work_, removeWorkDir);
  }

  morlan::test::ScratchDir root_{"merge-test"};
  // Must be declared after root_, whose path it needs at construction. A folder below the scratch
  // folder can be deleted and made again by a test while root_ stays.
  fs::path work_ = root_.Path() / "work";
};

// Each "No Sig" column counts the runs in which the clade is significant. The first clade is so
// for beta in both runs (2) and for the scalar in one (1), the second in neither (0).
const std::string EXAMPLE_OUT =
    "Md5 Sum,No Sig Beta,Z (Beta * BL) - a.csv,Z (Beta * BL) - b.csv,No Sig Nodes,Z Scalar - a.csv,Z Scalar - b.csv\n"
    "ad1db96defd0314795502b33df29917e,2,2.5,3.25,1,0.0,2.0\n"
    "938db156ad9b67fa1d4276ac67649940,0,0.0,-0.5,0,0.0,0.0\n";

TEST_F(MergeMorlanTest, MergesTheWorkedExampleByteForByte) {
  PutExample();
  const ProgramRun result = Run({"a.csv", "b.csv"});
  EXPECT_EQ(result.Status, 0);
  // The summary follows from those counts: with 2 runs, a count of 2 is "in every run" and 1 is
  // "in some but not all", while the second clade's zeros fall into neither group.
  EXPECT_EQ(result.Err,
            "out.csv: 2 clades, 2 runs; significant in every run: 1 beta, 0 scalars; in some but not all: 0 betas, "
            "1 scalar\n");
  EXPECT_EQ(result.Out, "");
  EXPECT_EQ(Out(), EXAMPLE_OUT);
  EXPECT_EQ(Entries(), (std::set<std::string>{"a.csv", "b.csv", "out.csv"}));
}

TEST_F(MergeMorlanTest, ReportsTheWorkedExamplesMismatch) {
  Put("a.csv", Report({{A, "1", "2.5", "0", "0.0"}, {B, "0", "0.0", "0", "0.0"}}));
  Put("b.csv", Report({{C, "0", "-0.5", "0", "0.0"}, {A, "1", "3.25", "1", "2.0"}}));
  // The older file shows that a mismatch does replace the output, unlike the failures with status
  // 2.
  Put("out.csv", "previous\n");
  // Quiet or not, the mismatch is told on standard error too.
  const ProgramRun result = Run({"-q", "a.csv", "b.csv"});
  EXPECT_EQ(result.Status, 1);
  EXPECT_EQ(result.Err,
            "MergeMorlan: a.csv and b.csv describe different clades: a.csv holds 1 of its 2 clades that b.csv lacks, "
            "and b.csv 1 of its 2 that a.csv lacks (were the runs made on different trees?); the clade keys are in "
            "the output\n");
  const std::string head = "Differences btween checksums for files a.csv and b.csv\n";
  // The two keys share one line, and either order is accepted.
  EXPECT_TRUE(Out() == head + B + " " + C + "\n" || Out() == head + C + " " + B + "\n") << Out();
  EXPECT_EQ(Entries(), (std::set<std::string>{"a.csv", "b.csv", "out.csv"}));
}

struct MergeCase {
  std::string name;
  std::map<std::string, std::string> files;
  std::vector<std::string> arguments;
  std::string out;
  std::string err = "";
};

TEST_F(MergeMorlanTest, MergesByChecksumWhateverTheFilesHold) {
  const std::string ab = Report({{A, "1", "2.5", "0", "0"}, {B, "0", "0", "1", "-1"}});
  // Z cells are written as reals, so "0" comes out as 0.0 and "1e-5" as 1e-05, while an empty cell
  // stays empty. In the case with text in a Sig column, the second clade's scalar count is 0
  // although b.csv has "1" there: next to "yes" in the same column it does not count as a number.
  // With three files the rows follow a.csv, and A's beta cells 1, 1 and 0 add up to 2.
  const std::vector<MergeCase> cases = {
      {"one file",
       {{"a.csv", ab}},
       {"a.csv"},
       "Md5 Sum,No Sig Beta,Z (Beta * BL) - a.csv,No Sig Nodes,Z Scalar - a.csv\n" + A + ",1,2.5,0,0.0\n" + B +
           ",0,0.0,1,-1.0\n"},
      {"the same file twice",
       {{"a.csv", ab}},
       {"a.csv", "a.csv"},
       "Md5 Sum,No Sig Beta,Z (Beta * BL) - a.csv,Z (Beta * BL) - a.csv,No Sig Nodes,Z Scalar - a.csv,Z Scalar - a.csv\n" +
           A + ",2,2.5,2.5,0,0.0,0.0\n" + B + ",0,0.0,0.0,2,-1.0,-1.0\n",
       "warning: a.csv:1: the same file as a.csv, so one run is counted twice and agrees with itself\n"},
      {"three files in different row orders, rows following the first",
       {{"a.csv", Report({{C, "0", "1", "0", "1"}, {A, "1", "2", "1", "2"}, {B, "0", "3", "0", "3"}})},
        {"b.csv", Report({{A, "1", "4", "0", "4"}, {B, "1", "5", "1", "5"}, {C, "1", "6", "0", "6"}})},
        {"c.csv", Report({{B, "0", "7", "0", "7"}, {C, "0", "8", "0", "8"}, {A, "0", "9", "0", "9"}})}},
       {"a.csv", "b.csv", "c.csv"},
       "Md5 Sum,No Sig Beta,Z (Beta * BL) - a.csv,Z (Beta * BL) - b.csv,Z (Beta * BL) - c.csv,No Sig Nodes,"
       "Z Scalar - a.csv,Z Scalar - b.csv,Z Scalar - c.csv\n" +
           C + ",1,1.0,6.0,8.0,0,1.0,6.0,8.0\n" + A + ",2,2.0,4.0,9.0,1,2.0,4.0,9.0\n" + B +
           ",1,3.0,5.0,7.0,1,3.0,5.0,7.0\n"},
      {"a file name with a comma",
       {{"run,1.csv", ab}},
       {"run,1.csv"},
       "Md5 Sum,No Sig Beta,\"Z (Beta * BL) - run,1.csv\",No Sig Nodes,\"Z Scalar - run,1.csv\"\n" + A +
           ",1,2.5,0,0.0\n" + B + ",0,0.0,1,-1.0\n"},
      {"empty Z and Sig cells, and Sig as 1.0, 2 or text",
       {{"a.csv", Report({{A, "", "", "1.0", ""}, {B, "1", "0.5", "2", "-inf"}})},
        {"b.csv", Report({{A, "1.0", "1e-5", "yes", "3"}, {B, "", "", "1", ""}})}},
       {"a.csv", "b.csv"},
       "Md5 Sum,No Sig Beta,Z (Beta * BL) - a.csv,Z (Beta * BL) - b.csv,No Sig Nodes,Z Scalar - a.csv,Z Scalar - b.csv\n" +
           A + ",1,,1e-05,1,,3.0\n" + B + ",1,0.5,,0,-inf,\n"},
      {"header-only reports",
       {{"a.csv", Report({})}, {"b.csv", Report({})}},
       {"a.csv", "b.csv"},
       "Md5 Sum,No Sig Beta,Z (Beta * BL) - a.csv,Z (Beta * BL) - b.csv,No Sig Nodes,Z Scalar - a.csv,Z Scalar - b.csv\n",
       "warning: b.csv:1: byte for byte the same report as a.csv, so one run is counted twice and agrees with "
       "itself\n"},
  };
  for (const auto& c : cases) {
    // Each case starts from an empty folder, so an out.csv left by the case before cannot make it
    // pass.
    fs::remove_all(work_);
    fs::create_directory(work_);
    for (const auto& [name, text] : c.files) Put(name, text);
    std::vector<std::string> arguments = c.arguments;
    // Silences the summary line but not the warnings, so standard error holds just what the case
    // expects.
    arguments.push_back("--quiet");
    const ProgramRun result = Run(arguments);
    EXPECT_EQ(result.Status, 0) << c.name;
    EXPECT_EQ(result.Err, c.err) << c.name;
    EXPECT_EQ(Out(), c.out) << c.name;
  }
}

TEST_F(MergeMorlanTest, ComparesEveryFileWithTheFirstAndStopsAtTheFirstMismatch) {
  const std::string abc = Report({{A, "0", "0", "0", "0"}, {B, "0", "0", "0", "0"}, {C, "0", "0", "0", "0"}});
  const std::string ab = Report({{A, "0", "0", "0", "0"}, {B, "0", "0", "0", "0"}});
  // Faults that fail a merge, but only after the comparison: the mismatch report comes first.
  const std::string abWithoutZ =
      "ID,Md5 Sum,Sig (Beta * BL),Z (Beta * BL),Sig Scalar\n0," + A + ",1,2.5,0\n1," + B + ",0,0,0\n";
  const std::string abWithBTwice = ab + "2,0,0,0,0," + B + ",1,Ant\n";
  const std::string abWithEmptyKey = ab + "2,0,0,0,0,,1,Ant\n";
  const std::string head = "Differences btween checksums for files a.csv and ";
  struct Case {
    std::string first, second, third, out;
  };
  // The difference is taken in both directions: C is reported whether the first report holds it or
  // the second, and a B that stands twice changes nothing. In the second row b.csv equals a.csv,
  // so the comparison goes on and names c.csv.
  const std::vector<Case> cases = {
      {abc, ab, Report({{A, "0", "0", "0", "0"}}), head + "b.csv\n" + C + "\n"},
      {abc, abc, ab, head + "c.csv\n" + C + "\n"},
      // The third file is read but never compared, so its faults never come up.
      {abc, ab, abWithoutZ, head + "b.csv\n" + C + "\n"},
      {abc, ab, abWithBTwice, head + "b.csv\n" + C + "\n"},
      {abc, ab, abWithEmptyKey, head + "b.csv\n" + C + "\n"},
      {abc, abWithoutZ, abc, head + "b.csv\n" + C + "\n"},
      {abc, abWithBTwice, abc, head + "b.csv\n" + C + "\n"},
      {abWithoutZ, abc, abc, head + "b.csv\n" + C + "\n"},
      {abWithBTwice, abc, abc, head + "b.csv\n" + C + "\n"},
  };
  for (const auto& c : cases) {
    Put("a.csv", c.first);
    Put("b.csv", c.second);
    Put("c.csv", c.third);
    const ProgramRun result = Run({"a.csv", "b.csv", "c.csv"});
    EXPECT_EQ(result.Status, 1) << result.Err;
    EXPECT_EQ(Out(), c.out);
  }
}

TEST_F(MergeMorlanTest, FailsWithStatusTwoAndLeavesOutCsvAsItWas) {
  const std::string good = Report({{A, "1", "2.5", "0", "0"}});
  struct Case {
    std::string name;
    std::map<std::string, std::string> files;
    std::vector<std::string> arguments;
    std::string error;
  };
  const std::vector<Case> cases = {
      {"the same report twice under --strict",
       {{"a.csv", good}, {"b.csv", good}},
       {"--strict", "a.csv", "b.csv"},
       "b.csv:1: byte for byte the same report as a.csv, so one run is counted twice and agrees with itself (an "
       "error under --strict)\n"},
      {"missing file", {{"a.csv", good}}, {"a.csv", "none.csv"}, "none.csv: cannot open: No such file or directory\n"},
      {"missing column",
       {{"a.csv", good}, {"b.csv", "ID,Md5 Sum,Sig (Beta * BL),Z (Beta * BL),Sig Scalar\n0," + A + ",1,2.5,0\n"}},
       {"a.csv", "b.csv"},
       "b.csv is not a node report: it has no column \"Z Scalar\"\n"},
      {"too many fields",
       {{"a.csv", good + "1,0.5,0,0.5,0," + B + ",1,Ant,Bee\n"}},
       {"a.csv"},
       "a.csv:3: record has 9 fields; the header has 8\n"},
      {"a checksum twice",
       {{"a.csv", good + Report({{B, "0", "0", "0", "0"}, {A, "0", "0", "0", "0"}}).substr(good.find('\n') + 1)}},
       {"a.csv"},
       "a.csv:4: key \"" + A + "\" of column \"Md5 Sum\" stands twice (also at a.csv:2)\n"},
      {"a Z that is not a number",
       {{"a.csv", Report({{A, "1", "high", "0", "0"}})}},
       {"a.csv"},
       "a.csv:2: \"Z (Beta * BL)\" must be a number, found \"high\"\n"},
      {"a broken third report, read before any comparison",
       {{"a.csv", good}, {"b.csv", Report({{B, "0", "0", "0", "0"}})}, {"c.csv", "ID,Md5 Sum\n\"open"}},
       {"a.csv", "b.csv", "c.csv"},
       "c.csv:2: a quoted field never closes\n"},
  };
  for (const auto& c : cases) {
    fs::remove_all(work_);
    fs::create_directory(work_);
    for (const auto& [name, text] : c.files) Put(name, text);
    Put("out.csv", "previous\n");
    // Taken after the reports and out.csv are written, so an equal listing later means the failed
    // run left no new file.
    const auto before = Entries();
    const ProgramRun result = Run(c.arguments);
    EXPECT_EQ(result.Status, 2) << c.name;
    EXPECT_EQ(result.Err, c.error) << c.name;
    EXPECT_EQ(Out(), "previous\n") << c.name;
    EXPECT_EQ(Entries(), before) << c.name;
  }
}

// A failed run leaves the older file alone: FailsWithStatusTwoAndLeavesOutCsvAsItWas.
TEST_F(MergeMorlanTest, ReplacesAnOlderOutCsv) {
  PutExample();
  Put("out.csv", "previous\n");
  EXPECT_EQ(Run({"a.csv", "b.csv"}).Status, 0);
  EXPECT_EQ(Out(), EXAMPLE_OUT);
  EXPECT_EQ(Entries(), (std::set<std::string>{"a.csv", "b.csv", "out.csv"}));
}

TEST_F(MergeMorlanTest, FailsOnAnUnwritableWorkingDirectoryBeforeReadingAnyReport) {
  // The report does not exist either, so a message about out.csv shows that the output is prepared
  // before a report is opened.
  const ProgramRun result = Run({"none.csv"}, true);
  EXPECT_EQ(result.Status, 2);
  // Searching backwards from position 0 tests for a prefix only; the system's reason behind it is
  // left open.
  EXPECT_EQ(result.Err.rfind("out.csv: cannot create a temporary file in its folder: ", 0), 0u) << result.Err;
}

TEST_F(MergeMorlanTest, CommandLinesFollowTheUsualHabits) {
  PutExample();
  const std::string usage = "Usage: MergeMorlan [options] REPORT.csv [REPORT.csv ...]\n";
  ProgramRun result = Run({});
  // A faulty command line has the same status as an unreadable report and explains itself on
  // standard error, whereas help that was asked for goes to standard output with status 0.
  EXPECT_EQ(result.Status, 2);
  EXPECT_EQ(result.Err, "MergeMorlan: REPORT.csv is required\n" + usage);
  result = Run({"--help"});
  EXPECT_EQ(result.Status, 0);
  EXPECT_NE(result.Out.find(usage), std::string::npos) << result.Out;
  EXPECT_NE(result.Out.find("--output"), std::string::npos) << result.Out;
  EXPECT_TRUE(Run({"--version"}).Out.starts_with(std::string("MergeMorlan ") + MORLAN_VERSION + "\n"));
  EXPECT_EQ(Run({"a.csv", "--bogus"}).Status, 2);
  // None of the runs so far may have made an output, not even the one that names a report beside
  // an unknown option.
  EXPECT_EQ(Entries(), (std::set<std::string>{"a.csv", "b.csv"}));
  // Options after the files, and a merged table under another name.
  result = Run({"a.csv", "b.csv", "-q", "-o", "merged.csv"});
  EXPECT_EQ(result.Status, 0) << result.Err;
  EXPECT_EQ(result.Err, "");
  EXPECT_EQ(Get(work_ / "merged.csv"), EXAMPLE_OUT);
  EXPECT_EQ(Entries(), (std::set<std::string>{"a.csv", "b.csv", "merged.csv"}));
}

// The merger and MorlanView judge a "Sig" cell alike: only a whole 1 or a real 1.0 counts.
TEST(ReportCells, OnlyAOneIsSignificant) {
  // The string "1" is not significant although the integer is, so a Sig column that holds text
  // adds nothing to the counts. An empty Cell does not count either.
  const std::vector<std::pair<morlan::Cell, bool>> cases = {
      {std::int64_t{1}, true},   {1.0, true},
      {std::int64_t{0}, false},  {0.5, false},
      {std::int64_t{2}, false},  {morlan::Cell{}, false},
      {std::string("1"), false}, {std::string("yes"), false},
  };
  for (const auto& [cell, significant] : cases) EXPECT_EQ(morlan::Significant(cell), significant) << cell.index();
}

}  // namespace
