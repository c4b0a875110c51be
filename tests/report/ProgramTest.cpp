// Runs the built MorlanPostProcessor as a user would.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/TestSupport.h"

namespace fs = std::filesystem;
using morlan::test::ProgramRun;
using morlan::test::ReadText;
using morlan::test::WriteText;

namespace {

// GoogleTest builds a new fixture for each test, so every test starts with its own scratch folder
// and its own copies of the three inputs and may rename, overwrite or delete them freely. The
// program is started in that folder, which is why arguments and expected messages can use bare
// file names.
class ProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // CommandLinesFollowTheUsualHabits and AFailedRunLeavesAnOlderReportAlone check the folder's
    // exact contents or entry count, so a file added here changes what they must expect.
    for (const char* name : {"tree.nex", "run.txt", "run.log"}) {
      fs::copy_file(fs::path(MORLAN_TEST_DATA) / "report" / name, dir_.Path() / name);
    }
  }

  ProgramRun Run(const std::vector<std::string>& arguments) const {
    return morlan::test::RunProgram(MORLAN_POST_PROCESSOR, arguments, dir_.Path());
  }
  fs::path File(const std::string& name) const { return dir_.Path() / name; }

  morlan::test::ScratchDir dir_{"program-test"};
};

TEST_F(ProgramTest, WritesTheHandCheckedReport) {
  const ProgramRun run = Run({"tree.nex", "run.txt", "run.log"});
  EXPECT_EQ(run.Status, 0) << run.Err;
  EXPECT_EQ(run.Out, "");
  // Standard error is compared whole, so an extra warning would fail the test as surely as a
  // changed figure. The summary belongs there, and standard output stays empty.
  EXPECT_EQ(run.Err,
            "run.txt.csv: 5 nodes, 4 samples kept (iterations 1000 to 4000), LhR2 0.01; significant: 0 betas, 0 "
            "scalars\nconvergence: not converged: bulk-ESS is not defined (the trace is too short, constant or not a "
            "number); tail-ESS is not defined\n");
  EXPECT_EQ(ReadText(File("run.txt.csv")), ReadText(fs::path(MORLAN_TEST_DATA) / "report" / "expected-report.csv"));
}

// The joined and the name-less reports were written by hand from the one-column-per-name one.
TEST_F(ProgramTest, EveryTaxaLayoutWritesItsHandCheckedReport) {
  // The "columns" layout is held to the same file as the run without --taxa in
  // WritesTheHandCheckedReport, which pins it as the default.
  const std::vector<std::pair<std::string, std::string>> cases = {{"columns", "expected-report.csv"},
                                                                  {"joined", "expected-report-joined.csv"},
                                                                  {"none", "expected-report-none.csv"}};
  for (const auto& [layout, expected] : cases) {
    // Each pass writes to the same run.txt.csv, so the later layouts also prove that a successful
    // run replaces an existing report.
    const ProgramRun run = Run({"--taxa", layout, "tree.nex", "run.txt", "run.log"});
    EXPECT_EQ(run.Status, 0) << layout << ": " << run.Err;
    EXPECT_EQ(ReadText(File("run.txt.csv")), ReadText(fs::path(MORLAN_TEST_DATA) / "report" / expected)) << layout;
  }
}

TEST_F(ProgramTest, CommandLinesFollowTheUsualHabits) {
  // Without any argument: the line stored expectations hold, naming the program as it was started.
  const std::string bare = std::string(MORLAN_POST_PROCESSOR) + " takes a tree file, a VarRates file and a log file.\n";
  const std::string usage = "Usage: MorlanPostProcessor [options] TREE_FILE VARRATES_FILE LOG_FILE\n";
  struct Case {
    std::vector<std::string> arguments;
    int status;
    std::string out;  // exact, or a text it must begin with ("" for none)
    std::string err;  // a text it must hold ("" for none at all)
  };
  // Bare, version and help calls end with status 0, and command lines that cannot be accepted end
  // with 2. The percentages cover forms a general number parser would take, such as 0x10 and 1e1,
  // and a value so near 100 that a double would round it to 100 and blur the "below 100" limit.
  const std::vector<Case> cases = {
      {{}, 0, bare, ""},
      {{"--version"}, 0, std::string("MorlanPostProcessor ") + MORLAN_VERSION + "\n", ""},
      {{"-h"}, 0, usage + "Summarises a variable-rates MCMC run", ""},
      {{"tree.nex", "run.txt"}, 2, "", "LOG_FILE is required\n" + usage},
      {{"tree.nex", "run.txt", "run.log", "extra"}, 2, "", "not expected"},
      {{"--no-such-option", "tree.nex", "run.txt", "run.log"}, 2, "", "--no-such-option"},
      {{"tree.nex", "run.txt", "run.log", "--burnin", "ten"}, 2, "", "found \"ten\""},
      {{"tree.nex", "run.txt", "run.log", "--burnin", "0x10%"},
       2,
       "",
       "--burnin: a percentage must be a decimal number such as 10% or 12.5%, found \"0x10%\"\n"},
      {{"tree.nex", "run.txt", "run.log", "--burnin", "1e1%"}, 2, "", "must be a decimal number"},
      {{"tree.nex", "run.txt", "run.log", "--burnin", "99.99999999999999999%"},
       2,
       "",
       "--burnin: a percentage may have at most 16 decimals, found \"99.99999999999999999%\"\n"},
      {{"tree.nex", "run.txt", "run.log", "--burnin", "100.0%"}, 2, "", "at least 0 and below 100, found \"100.0%\"\n"},
      {{"tree.nex", "run.txt", "run.log", "--samples", "0"}, 2, "", "--samples"},
      {{"tree.nex", "run.txt", "run.log", "--taxa", "bogus"},
       2,
       "",
       "--taxa: \"bogus\" is not a layout of the taxa cells (expected columns, joined or none)\n" + usage},
  };
  for (const Case& c : cases) {
    const ProgramRun run = Run(c.arguments);
    // Calling front() on an empty vector is undefined, so the case without arguments gets a label
    // of its own.
    const std::string shown = c.arguments.empty() ? "(none)" : c.arguments.front();
    EXPECT_EQ(run.Status, c.status) << shown;
    // Only the beginning is compared, which lets the help case give its first lines alone. With an
    // empty expectation this compares "" with "" and proves nothing, hence the stricter check that
    // follows.
    EXPECT_EQ(run.Out.substr(0, c.out.size()), c.out) << shown;
    if (c.out.empty()) {
      EXPECT_EQ(run.Out, "") << shown;
    }
    // Searching for an empty text succeeds at position 0 whatever was printed, so silence on
    // standard error needs its own check.
    if (c.err.empty()) {
      EXPECT_EQ(run.Err, "") << shown;
    }
    EXPECT_NE(run.Err.find(c.err), std::string::npos) << shown << ": " << run.Err;
    // None of these calls may leave a file behind. The folder is shared by all the cases, so a
    // stray file would also fail every case after the one that made it.
    EXPECT_EQ(dir_.Entries(), (std::set<std::string>{"run.log", "run.txt", "tree.nex"})) << shown;
  }
  // The loop compares just a prefix; this repeats the bare call to show that nothing follows the
  // line.
  EXPECT_EQ(Run({}).Out, bare);
}

TEST_F(ProgramTest, OptionsMayFollowTheFilesAndDoubleHyphenEndsThem) {
  const std::string expected = ReadText(fs::path(MORLAN_TEST_DATA) / "report" / "expected-report.csv");
  // The options stand after the three files here. The -q option silences the summary, and --output
  // takes the place of the default name, so run.txt.csv must not appear.
  ProgramRun run = Run({"tree.nex", "run.txt", "run.log", "-q", "--output", "named.csv"});
  EXPECT_EQ(run.Status, 0) << run.Err;
  EXPECT_EQ(run.Err, "");
  EXPECT_EQ(ReadText(File("named.csv")), expected);
  EXPECT_FALSE(fs::exists(File("run.txt.csv")));
  fs::copy_file(File("run.txt"), File("-run.txt"));
  // Without the double hyphen, -run.txt would look like an option. The -q has to come before it,
  // because whatever follows is taken as a file name.
  run = Run({"-q", "--", "tree.nex", "-run.txt", "run.log"});
  EXPECT_EQ(run.Status, 0) << run.Err;
  EXPECT_EQ(ReadText(File("-run.txt.csv")), expected);
}

// The .csv is added to the full name, giving run1.txt.csv and not run1.csv, and the report lands
// beside the VarRates file in out, not in the folder the program was started in.
TEST_F(ProgramTest, NamesTheReportAfterTheWholeVarRatesName) {
  fs::create_directories(File("out"));
  fs::rename(File("run.txt"), File("out") / "run1.txt");
  const ProgramRun run = Run({"tree.nex", "out/run1.txt", "run.log"});
  EXPECT_EQ(run.Status, 0) << run.Err;
  EXPECT_TRUE(fs::exists(File("out") / "run1.txt.csv"));
}

TEST_F(ProgramTest, AFailedRunLeavesAnOlderReportAlone) {
  WriteText(File("run.txt.csv"), "an older report\n");
  // This log has a prior line but no threshold line, so the run fails on its contents; the later
  // no-such.log fails because it cannot be opened.
  WriteText(File("broken.log"), "    VR_LS_BL - uniform 0 4\n");
  const ProgramRun run = Run({"tree.nex", "run.txt", "broken.log"});
  EXPECT_EQ(run.Status, 1);
  EXPECT_EQ(run.Err, "Landscape Threshold could not be found in log flie broken.log\n");
  EXPECT_EQ(ReadText(File("run.txt.csv")), "an older report\n");
  // The five are the fixture's three inputs, the older report and broken.log.
  EXPECT_EQ(dir_.Entries().size(), 5u);  // no temporary file left behind

  const ProgramRun missing = Run({"tree.nex", "run.txt", "no-such.log"});
  EXPECT_EQ(missing.Status, 1);
  EXPECT_NE(missing.Err.find("no-such.log"), std::string::npos);
  EXPECT_EQ(ReadText(File("run.txt.csv")), "an older report\n");

  // With the older report gone, the same failure must not create a new one, not even an empty or
  // partial file.
  fs::remove(File("run.txt.csv"));
  EXPECT_EQ(Run({"tree.nex", "run.txt", "broken.log"}).Status, 1);
  EXPECT_FALSE(fs::exists(File("run.txt.csv")));
}

// A prior that gives a node's mean no density is the log's fault: the message points at the
// prior's line and names the node as the report and as the VarRates file do.
TEST_F(ProgramTest, APriorFailureNamesItsLineAndTheNodeBothWays) {
  std::string log = ReadText(File("run.log"));
  log.replace(log.find("Uniform 0 4"), 11, "Uniform 0 0.1");
  WriteText(File("narrow.log"), log);
  const ProgramRun run = Run({"tree.nex", "run.txt", "narrow.log"});
  EXPECT_EQ(run.Status, 1);
  EXPECT_EQ(run.Err,
            "narrow.log:2: node 1 (node ID 10 of the VarRates file): the beta prior's density at |0.5| is 0.0, "
            "which has no logarithm\n");
  EXPECT_FALSE(fs::exists(File("run.txt.csv")));
}

// A node of one child holds its child's taxa, so the two share a clade key; a chain of such nodes
// is told pair by pair, each node with its own child.
TEST_F(ProgramTest, NodesOfOneChildShareTheirChildsCladeKey) {
  // Numbered from the root as 0, nodes 1 and 2 have one child each, and node 3 holds A and B. That
  // makes two pairs, 1 with 2 and 2 with 3, and so two warnings with the same key.
  WriteText(File("tree.nex"), "((((A:1,B:2):1):1):1,C:3);\n");
  const ProgramRun run = Run({"-q", "tree.nex", "run.txt", "run.log"});
  EXPECT_EQ(run.Status, 0);
  const std::string same =
      "), so the two hold the same taxa and the same clade key b86fc6b051f63d73de262d4c34e3a0a9; the merger will "
      "refuse this report\n";
  // The warnings appear in spite of -q and leave the status at 0, since the report itself is still
  // written.
  EXPECT_EQ(run.Err, "warning: run.txt.csv:4: node 1 has one child (node 2" + same +
                         "warning: run.txt.csv:5: node 2 has one child (node 3" + same);
}

TEST_F(ProgramTest, AVarRatesFileWithoutSamplesIsNamed) {
  const std::string text = ReadText(File("run.txt"));
  const std::string nodes = text.substr(0, text.find("It\t"));
  const std::vector<std::pair<std::string, std::string>> cases = {
      {nodes,
       "empty.txt: no posterior samples: the file ends after its node records, without the samples' header line (It, "
       "Lh, ...) or any sample line, so no mean or fraction can be taken\n"},
      {nodes + "It\tLh\tLh+Prior\tNo Pram\tAlpha\tSig2\tNo Local\n",
       "empty.txt:10: no posterior samples: no sample line follows the samples' header, so no mean or fraction can be "
       "taken\n"},
  };
  for (const auto& [rates, message] : cases) {
    WriteText(File("empty.txt"), rates);
    const ProgramRun run = Run({"tree.nex", "empty.txt", "run.log"});
    EXPECT_EQ(run.Status, 1);
    EXPECT_EQ(run.Err, message);
  }
}

TEST_F(ProgramTest, AReportThatCannotBeWrittenFailsCleanly) {
  // A directory standing where the report should go stops the write even for a user whose rights
  // would get past a read-only file.
  fs::create_directories(File("run.txt.csv"));
  const ProgramRun run = Run({"tree.nex", "run.txt", "run.log"});
  EXPECT_NE(run.Status, 0);
  EXPECT_NE(run.Err.find("run.txt.csv"), std::string::npos) << run.Err;
}

}  // namespace
