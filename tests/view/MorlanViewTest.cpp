// Runs the built MorlanView as a user would: its command line, its outputs and its errors.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>

#include "tests/support/TestSupport.h"

namespace fs = std::filesystem;
using morlan::test::ProgramRun;
using morlan::test::ReadText;

namespace {

// Usage errors print this line after their message, and the help text contains it. Tests that
// check only the message cut the error output at its first line break.
const std::string USAGE = "Usage: MorlanView [options] TREE_FILE REPORT.csv [REPORT.csv ...]\n";
// Three tips and two inner nodes, (A,B) and the root, make the 5 clades that the summary line and
// the messages count.
const std::string TREE = "#NEXUS\nBEGIN TREES;\n  TREE small = ((A:1,B:2):1,C:3);\nEND;\n";
// The folder as SetUp leaves it. Comparing Entries() with this set proves that a refused command
// line wrote nothing.
const std::set<std::string> INPUTS = {"tree.nex", "run.txt.csv"};

// The hand-checked report of the three-tip tree, as run.txt.csv beside its tree.
class MorlanViewTest : public ::testing::Test {
 protected:
  // The report's copied name decides its run's name: the last extension goes, so run.txt.csv is
  // the run "run.txt" in tables and messages.
  void SetUp() override {
    dir_.Write("tree.nex", TREE);
    fs::copy_file(fs::path(MORLAN_TEST_DATA) / "report" / "expected-report.csv", File("run.txt.csv"));
  }

  // Passing the scratch folder lets the arguments and the expected messages use bare file names,
  // free of the machine's own paths.
  ProgramRun Run(const std::vector<std::string>& arguments) const {
    return morlan::test::RunProgram(MORLAN_VIEW, arguments, dir_.Path());
  }
  fs::path File(const std::string& name) const { return dir_.Path() / name; }

  // GoogleTest builds a new fixture for each test, so files one test writes or overwrites do not
  // carry over to the next.
  morlan::test::ScratchDir dir_{"view-test"};
};

TEST_F(MorlanViewTest, WritesTheThreeFilesAndASummaryLine) {
  const ProgramRun run = Run({"tree.nex", "run.txt.csv"});
  EXPECT_EQ(run.Status, 0) << run.Err;
  EXPECT_EQ(run.Out, "");
  EXPECT_EQ(run.Err, "morlan-view.html: 5 clades, 1 run; significant in at least one run: 0 betas, 0 scalars\n");
  // The whole set is compared, so a leftover temporary file would fail the test as surely as a
  // missing output.
  EXPECT_EQ(dir_.Entries(),
            (std::set<std::string>{"tree.nex", "run.txt.csv", "morlan-view.nex", "morlan-view.html", "morlan-view.csv",
                                   "morlan-view-diagnostics.csv", "morlan-view-shifts.csv"}));
  EXPECT_TRUE(ReadText(File("morlan-view.nex")).starts_with("#NEXUS\n\nBEGIN TAXA;\n\tDIMENSIONS NTAX=3;\n"));
  // Without a record no run counts its shifts.
  EXPECT_EQ(ReadText(File("morlan-view-shifts.csv")), "run,kind,shifts,samples,probability\n");
  EXPECT_TRUE(ReadText(File("morlan-view.csv")).starts_with("run,id,parent_id,md5,n_taxa,label,"));
}

TEST_F(MorlanViewTest, OptionsStandBeforeOrAfterTheFilesAndDoubleHyphenEndsThem) {
  fs::create_directory(File("out"));
  // A report whose name begins with a hyphen would be read as an option; the last case can name it
  // only because "--" comes first.
  fs::copy_file(File("run.txt.csv"), File("-run.csv"));
  const std::vector<std::vector<std::string>> cases = {
      {"-q", "-o", "out/a", "tree.nex", "run.txt.csv"},
      {"tree.nex", "run.txt.csv", "--output", "out/a", "--quiet"},
      {"--output=out/a", "-q", "--", "tree.nex", "-run.csv"},
  };
  // The output folder is emptied before each case, so files written for one case cannot make the
  // next one pass.
  for (const auto& arguments : cases) {
    fs::remove_all(File("out"));
    fs::create_directory(File("out"));
    const ProgramRun run = Run(arguments);
    EXPECT_EQ(run.Status, 0) << arguments[0] << run.Err;
    EXPECT_EQ(run.Err, "");
    std::set<std::string> written;
    for (const auto& entry : fs::directory_iterator(File("out"))) written.insert(entry.path().filename().string());
    EXPECT_EQ(written, (std::set<std::string>{"a.nex", "a.html", "a.csv", "a-diagnostics.csv", "a-shifts.csv"}))
        << arguments[0];
  }
  // After the loop the folder holds the last case's files, made from -run.csv, so the rows must
  // carry the run name "-run".
  EXPECT_TRUE(ReadText(File("out/a.csv")).find("\n-run,0,0,") != std::string::npos);
}

TEST_F(MorlanViewTest, HelpVersionAndUsageErrors) {
  struct Case {
    std::vector<std::string> Arguments;
    int Status;
    std::string Out, Err;
  };
  // The text after "Source revision: " is left open, so the expected output stops there and is
  // compared as a prefix.
  const std::string version = std::string("MorlanView ") + MORLAN_VERSION + "\nSource revision: ";
  // Neither --version case names a report, yet both succeed: the option wins over missing files.
  // Usage errors exit with 2, and a short option is reported by its long name, -o as --output. The
  // two percentages fail for different reasons: "100%" is well formed but out of range, while
  // "0x10%" is not a decimal number.
  const std::vector<Case> cases = {
      {{"--version"}, 0, version, ""},
      {{"tree.nex", "--version"}, 0, version, ""},
      {{}, 2, "", "MorlanView: TREE_FILE is required\n" + USAGE},
      {{"tree.nex"}, 2, "", "MorlanView: REPORT.csv is required\n" + USAGE},
      {{"--bogus", "tree.nex", "run.txt.csv"}, 2, "", "MorlanView: unknown option --bogus\n" + USAGE},
      {{"tree.nex", "run.txt.csv", "-o"}, 2, "", "MorlanView: --output: 1 required PREFIX missing\n" + USAGE},
      {{"--log", "run.log", "--log", "run.log", "tree.nex", "run.txt.csv"},
       2,
       "",
       "MorlanView: --log: give one log per report, in the reports' order: found 2 logs for 1 report\n" + USAGE},
      {{"--burnin", "100%", "tree.nex", "run.txt.csv"},
       2,
       "",
       "MorlanView: --burnin: a percentage must be at least 0 and below 100, found \"100%\"\n" + USAGE},
      {{"--burnin", "0x10%", "tree.nex", "run.txt.csv"},
       2,
       "",
       "MorlanView: --burnin: a percentage must be a decimal number such as 10% or 12.5%, found \"0x10%\"\n" + USAGE},
  };
  for (const Case& c : cases) {
    const ProgramRun run = Run(c.Arguments);
    EXPECT_EQ(run.Status, c.Status) << c.Err;
    EXPECT_TRUE(run.Out.starts_with(c.Out)) << run.Out;
    // Any text starts with an empty string, so the prefix check alone would accept stray output
    // where none is expected. Comparing emptiness closes that gap.
    EXPECT_EQ(run.Out.empty(), c.Out.empty());
    EXPECT_EQ(run.Err, c.Err);
    EXPECT_EQ(dir_.Entries(), INPUTS) << c.Err;
  }
  // Help succeeds although no report is given, and it goes to standard output, unlike the usage
  // text after an error.
  for (const char* help : {"-h", "--help"}) {
    const ProgramRun run = Run({help, "tree.nex"});
    EXPECT_EQ(run.Status, 0);
    EXPECT_NE(run.Out.find(USAGE), std::string::npos) << run.Out;
    EXPECT_NE(run.Out.find("-o, --output PREFIX"), std::string::npos) << run.Out;
    EXPECT_EQ(run.Err, "");
  }
}

// The log's table has Lh 1 3 2 5 4 at iterations 1000 to 5000; the report counts 4 samples.
TEST_F(MorlanViewTest, LogsAddTheTraceRowsOfTheDiagnosticsTable) {
  fs::copy_file(fs::path(MORLAN_TEST_DATA) / "report" / "run.log", File("run.log"));
  const std::string header =
      "section,run,rows,lh_mean,lh_sd,ess_bulk,ess_tail,test_n,rhat,id,md5,label,parameter,pp,pp_mean,pp_min,"
      "pp_max,pp_sd,sig_runs,split,verdict,record,warnings,propagate,burnin,varrates_sha256,log_sha256,calibration\n";
  struct Case {
    std::vector<std::string> Options;
    std::string Trace;  // the trace row's first cells
  };
  // The cells pinned after the run name are rows, mean and standard deviation. All five values
  // give 3.0 and sqrt(10/4). A burn-in of 2000 drops the row at 1000 and keeps the one at 2000
  // itself: 3 2 5 4, mean 3.5. A burn-in of 40% drops 2 of 5 rows: 2 5 4, mean 11/3. The
  // deviations divide by n - 1.
  const std::vector<Case> cases = {
      {{}, header},
      {{"--log", "run.log"}, header + "trace,run.txt,5,3.0,1.5811388300841898,"},
      {{"--log", "run.log", "--burnin", "2000"}, header + "trace,run.txt,4,3.5,1.2909944487358056,"},
      {{"--burnin", "40%", "--log", "run.log"}, header + "trace,run.txt,3,3.6666666666666665,1.5275252316519468,"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> arguments = c.Options;
    arguments.insert(arguments.end(), {"-q", "tree.nex", "run.txt.csv"});
    const ProgramRun run = Run(arguments);
    EXPECT_EQ(run.Status, 0) << run.Err;
    EXPECT_TRUE(ReadText(File("morlan-view-diagnostics.csv")).starts_with(c.Trace))
        << ReadText(File("morlan-view-diagnostics.csv"));
  }
  // The last iteration is 5000, so 6000 leaves no row. The command line is well formed and the
  // data fail it, hence status 1 and not the 2 of a usage error.
  const ProgramRun all = Run({"--log", "run.log", "--burnin", "6000", "tree.nex", "run.txt.csv"});
  EXPECT_EQ(all.Status, 1);
  EXPECT_EQ(all.Err, "run.log: the burn-in drops all 5 rows of the likelihood table; nothing is left to diagnose\n");
}

// One log gives its run a verdict: on the line after the summary and in the trace row's
// verdict cell. The report counts 4 samples, so its tests never assume more than a trace's
// bulk-ESS: no calibration note.
TEST_F(MorlanViewTest, OneLogGivesItsRunAVerdict) {
  const std::string handChecked = ReadText(fs::path(MORLAN_TEST_DATA) / "report" / "run.log");
  // Keeps the log's text up to and including the line that holds the first "Iteration", so
  // generated rows can follow the column names directly. Both generated logs share this head.
  std::string independent = handChecked.substr(0, handChecked.find('\n', handChecked.find("Iteration")) + 1);
  std::string walk = independent;
  // The standard fixes this generator's sequence for a given seed, and the plain remainder below
  // avoids the distributions, whose results differ between libraries. The traces are therefore the
  // same on every platform.
  std::minstd_rand draws(7);
  long position = 0;
  for (int row = 1; row <= 400; ++row) {
    const long draw = static_cast<long>(draws() % 1000);
    // Draws run from 0 to 999, so a step lies between -500 and 499. Summing the steps ties each
    // value to the one before it, which lowers the effective sample size; the independent trace
    // takes the same draws unsummed.
    position += draw - 500;
    independent += std::to_string(row * 1000) + "\t" + std::to_string(draw) + "\t0\n";
    walk += std::to_string(row * 1000) + "\t" + std::to_string(position) + "\t0\n";
  }
  struct Case {
    std::string Log;
    std::string Verdict;  // its start for the walk, whose ESS is not pinned here
  };
  // The hand-checked log has five rows, too few for an ESS, so its verdict gives that reason
  // instead of a number. The other two have 400 rows and differ only in how their values depend on
  // each other.
  const std::vector<Case> cases = {
      {handChecked,
       "not converged: bulk-ESS is not defined (the trace is too short, constant or not a number); tail-ESS is not "
       "defined"},
      {independent, "converged"},
      {walk, "not converged: bulk-ESS "},
  };
  const std::string summary =
      "morlan-view.html: 5 clades, 1 run; significant in at least one run: 0 betas, 0 scalars\n";
  for (const Case& c : cases) {
    dir_.Write("run.log", c.Log);
    const ProgramRun run = Run({"--log", "run.log", "tree.nex", "run.txt.csv"});
    EXPECT_EQ(run.Status, 0) << run.Err;
    EXPECT_TRUE(run.Err.starts_with(summary + "convergence: " + c.Verdict)) << run.Err;
    EXPECT_EQ(run.Err.find("calibration"), std::string::npos) << run.Err;
    const std::string table = ReadText(File("morlan-view-diagnostics.csv"));
    const std::size_t trace = table.find("\ntrace,");
    // The row runs from after the line break to the next one. Without a trace row, trace is npos
    // and trace + 1 wraps to 0, so the header is taken instead and the verdict check below fails.
    const std::string row = table.substr(trace + 1, table.find('\n', trace + 1) - trace - 1);
    // The verdict (quoted where it holds a comma), then the record's cells, empty without one, and
    // no calibration note.
    const std::size_t verdict = row.find(c.Verdict);
    // The verdict must open its cell, so a comma or a quote stands before it. This also tells
    // "converged" from "not converged", where the match would follow a space.
    EXPECT_TRUE(verdict != std::string::npos && (row[verdict - 1] == ',' || row[verdict - 1] == '"')) << row;
    // Seven columns follow the verdict, from record to calibration. All of them are empty, which
    // leaves seven commas at the end.
    EXPECT_TRUE(row.ends_with(",,,,,,,")) << row;
  }
}

TEST_F(MorlanViewTest, ReportsThatDoNotBelongToTheTreeAreErrorsThatNameTheFileAndTheCounts) {
  struct Case {
    std::string Tree;  // the tree file's text; the report stays that of ((A,B),C)
    std::string File;  // the report's text, or empty for run.txt.csv
    std::string Err;
  };
  const std::string ab = "b86fc6b051f63d73de262d4c34e3a0a9", ac = "4144e097d2fa7a491cec2a7a4322f2bc";
  const std::string abc = "902fbdd2b1df0c4f70b4a5d23525e932", d = "f623e75af30e62bbd73d6df5b50bb7b5";
  // The report's clades are A, B, C, (A,B) and the root (A,B,C). The first tree swaps (A,B) for
  // (A,C), one missing on each side. The second keeps all five and adds D and its own root, so the
  // report lacks 2 of 7. The third loses (A,B,C) and adds D, (C,D) and its root, so the report
  // lacks 3. The last two files fail earlier, for want of an ID column.
  const std::vector<Case> cases = {
      {"((A:1,C:2):1,B:3);", "",
       "run.txt.csv was made on another tree than tree.nex: the tree lacks 1 of the report's 5 clade keys (the "
       "first, \"" +
           ab + "\", on line 3) and the report lacks 1 of the tree's 5 clades (the first, " + ac +
           ", \"A \u2026 C (2 taxa)\")\n"},
      {"(((A:1,B:2):1,C:3),D:1);", "",
       "run.txt.csv was made on another tree than tree.nex: the tree lacks 0 of the report's 5 clade keys and the "
       "report lacks 2 of the tree's 7 clades (the first, cb08ca4a7bb5f9683c19133a84872ca7, \"A \u2026 D (4 "
       "taxa)\")\n"},
      {"((A:1,B:2):1,(C:3,D:1));", "",
       "run.txt.csv was made on another tree than tree.nex: the tree lacks 1 of the report's 5 clade keys (the "
       "first, \"" +
           abc + "\", on line 2) and the report lacks 3 of the tree's 7 clades (the first, " +
           "cb08ca4a7bb5f9683c19133a84872ca7, \"A \u2026 D (4 taxa)\")\n"},
      {TREE, "Iteration\tLh\n1\t-10.5\n", "run.txt.csv is not a node report: it has no column \"ID\"\n"},
      {TREE, "Md5 Sum,No Sig Beta\n" + d + ",0\n", "run.txt.csv is not a node report: it has no column \"ID\"\n"},
  };
  for (const Case& c : cases) {
    dir_.Write("tree.nex", c.Tree);
    // The folder is shared by the cases, so a report written here stays for the later ones. Cases
    // that need the original report must stand before those that replace it.
    if (!c.File.empty()) dir_.Write("run.txt.csv", c.File);
    // An output from an earlier run must survive the failure unchanged, and no other output may
    // appear beside it.
    dir_.Write("morlan-view.html", "an older page");
    const ProgramRun run = Run({"tree.nex", "run.txt.csv"});
    EXPECT_EQ(run.Status, 1);
    EXPECT_EQ(run.Out, "");
    EXPECT_EQ(run.Err, c.Err);
    EXPECT_EQ(dir_.Entries(), (std::set<std::string>{"tree.nex", "run.txt.csv", "morlan-view.html"})) << c.Err;
    EXPECT_EQ(ReadText(File("morlan-view.html")), "an older page");
  }
}

// A report's clade key reaches the message cut short and with its control characters escaped:
// a key of megabytes made a message of megabytes, and escape sequences reached the terminal.
TEST_F(MorlanViewTest, ACladeKeyTheTreeLacksIsEchoedCutAndEscaped) {
  struct Case {
    std::string Cell;  // the CSV cell that replaces the key of clade (A,B), on line 3
    std::string Shown;
  };
  const std::vector<Case> cases = {
      {std::string(1'000'000, 'k'), "\"" + std::string(60, 'k') + "...\" (1000000 bytes)"},
      {"\x1B]0;owned\x07\x1B[2J\u009B31m", "\"\\x1B]0;owned\\x07\\x1B[2J\\u009B31m\""},
      {"\"b86f\nc6b0\r\n\"", "\"b86f\\x0Ac6b0\\x0D\\x0A\""},
  };
  const std::string report = ReadText(File("run.txt.csv"));
  const std::string key = "b86fc6b051f63d73de262d4c34e3a0a9";
  for (const Case& c : cases) {
    std::string hostile = report;
    // Each case alters a fresh copy of the report. If the key were not found, replace would throw
    // on npos, so a changed data file cannot pass unnoticed.
    hostile.replace(hostile.find(key), key.size(), c.Cell);
    dir_.Write("run.txt.csv", hostile);
    const ProgramRun run = Run({"tree.nex", "run.txt.csv"});
    EXPECT_EQ(run.Status, 1);
    // Overwriting one key counts on both sides: the tree lacks the new text, and the report now
    // lacks the tree's clade (A,B), whose real key and label close the message.
    EXPECT_EQ(run.Err,
              "run.txt.csv was made on another tree than tree.nex: the tree lacks 1 of the report's 5 clade "
              "keys (the first, " +
                  c.Shown + ", on line 3) and the report lacks 1 of the tree's 5 clades (the first, " + key +
                  ", \"A \u2026 B (2 taxa)\")\n");
  }
}

TEST_F(MorlanViewTest, RunsOfOneNameAreAWarningThatStrictTurnsIntoAnError) {
  // The run name comes from the file name without its folder, so the same report in another folder
  // is enough for a clash.
  fs::create_directory(File("b"));
  fs::copy_file(File("run.txt.csv"), File("b/run.txt.csv"));
  const std::string what =
      "b/run.txt.csv: its run name \"run.txt\" is also that of run.txt.csv; the page and the tables cannot tell the "
      "two runs apart\n";
  const ProgramRun warned = Run({"-q", "tree.nex", "run.txt.csv", "b/run.txt.csv"});
  EXPECT_EQ(warned.Status, 0);
  // Under -q the summary line disappears, but the warning is still printed.
  EXPECT_EQ(warned.Err, "warning: " + what);
  // The first run's outputs are removed so that the folder check at the end shows whether the
  // strict run wrote anything.
  for (const char* name : {"morlan-view.nex", "morlan-view.html", "morlan-view.csv", "morlan-view-diagnostics.csv",
                           "morlan-view-shifts.csv"}) {
    fs::remove(File(name));
  }
  const ProgramRun strict = Run({"--strict", "tree.nex", "run.txt.csv", "b/run.txt.csv"});
  EXPECT_EQ(strict.Status, 1);
  // The error is the warning's text without its "warning: " start; the final line break is cut off
  // so that the note on --strict can come before it.
  EXPECT_EQ(strict.Err, what.substr(0, what.size() - 1) + " (an error under --strict)\n");
  EXPECT_EQ(dir_.Entries(), (std::set<std::string>{"tree.nex", "run.txt.csv", "b"}));
}

TEST_F(MorlanViewTest, RefusesAnOutputThatWouldReplaceAnInput) {
  // The prefix run.txt with the table's ending .csv gives the report's own name, so the clash
  // shows only once the output names are built.
  const ProgramRun run = Run({"-o", "run.txt", "tree.nex", "run.txt.csv"});
  EXPECT_EQ(run.Status, 2);
  EXPECT_EQ(run.Err.substr(0, run.Err.find('\n')),
            "MorlanView: the output \"run.txt.csv\" would replace the node report \"run.txt.csv\"; choose another "
            "--output");
  EXPECT_EQ(dir_.Entries(), INPUTS);
}

// The --newick file goes with the four others: written and replaced with them, to standard output
// for "-", and refused over an input or one of the four before anything is written.
TEST_F(MorlanViewTest, NewickWritesTheRateScaledTreeWithTheOtherOutputs) {
  // Branch lengths are multiplied by the report's rates: A goes from 1 to 1.5 and the branch above
  // (A,B) from 1 to 1.5, while B and C keep 2 and 3.
  const std::string newick = "((A:1.5,B:2.0):1.5,C:3.0);\n";
  const ProgramRun toFile = Run({"-q", "--newick", "scaled.tre", "tree.nex", "run.txt.csv"});
  EXPECT_EQ(toFile.Status, 0) << toFile.Err;
  EXPECT_EQ(ReadText(File("scaled.tre")), newick);
  EXPECT_NE(ReadText(File("morlan-view.nex")).find("\tTREE rate.scaled = [&R] (("), std::string::npos);
  // With "-" the tree is all that standard output holds, so it can be piped on. The other outputs
  // go to the prefix b.
  const ProgramRun toOut = Run({"-q", "--newick", "-", "-o", "b", "tree.nex", "run.txt.csv"});
  EXPECT_EQ(toOut.Status, 0) << toOut.Err;
  EXPECT_EQ(toOut.Out, newick);
  const std::string refusedNewick = "MorlanView: the --newick file ";
  // The first element spells out std::pair to give the list its type; the braces after it convert
  // to that. The third file clashes with no input but with the table that the prefix c names,
  // c.csv.
  for (const auto& [file, why] :
       {std::pair{"tree.nex", refusedNewick + "\"tree.nex\" would replace the tree file \"tree.nex\""},
        {"run.txt.csv", refusedNewick + "\"run.txt.csv\" would replace the node report \"run.txt.csv\""},
        {"c.csv", "MorlanView: the output \"c.csv\" and the --newick file \"c.csv\" are one file"}}) {
    const ProgramRun refused = Run({"--newick", file, "-o", "c", "tree.nex", "run.txt.csv"});
    EXPECT_EQ(refused.Status, 2);
    EXPECT_EQ(refused.Err.substr(0, refused.Err.find('\n')), why + "; choose another --newick");
    // The refusal must come before the first write, so even the outputs that clash with nothing
    // are absent.
    EXPECT_FALSE(fs::exists(File("c.nex"))) << file;
  }
}

}  // namespace
