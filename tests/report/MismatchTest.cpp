// Inputs that don't belong together: each case warns on standard error and still writes its
// report, with the warning in the report's record, and under --strict ends with the warning as
// its error and writes nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <sstream>

#include "record/Record.h"
#include "tests/support/TestSupport.h"

namespace fs = std::filesystem;
using morlan::test::ProgramRun;
using morlan::test::ReadText;

namespace {

const fs::path kData = fs::path(MORLAN_TEST_DATA) / "report";

// Only the first occurrence of `from` is changed. When `from` is absent, the expectation records a
// failure and the text comes back unedited, so a case whose edit no longer fits the fixture is
// reported here, not just through a missing warning later.
std::string Replaced(std::string text, const std::string& from, const std::string& to) {
  const std::size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  return at == std::string::npos ? text : text.replace(at, from.size(), to);
}

// The three fixtures belong together: InputsThatBelongTogetherWarnOfNothing runs them unedited
// under --strict. A warning in a case below therefore comes from that case's edit.
std::string Fixture(const char* name) { return ReadText(kData / name); }

// A run whose taxa a, bc, ab and c make two clades with the same key: "a"+"bc" = "ab"+"c".
const std::string kCollidingTree = "((a:1,bc:1):1,(ab:1,c:1):1);\n";
const std::string kCollidingRun =
    "4\n1\ta\n2\tbc\n3\tab\n4\tc\n1\n1\t1\t2\t1\n"
    "It\tLh\tLh+Prior\tNo Pram\tAlpha\tSig2\n"
    "1000\t1\t0\t0\t0.1\t0.2\n2000\t3\t0\t0\t0.1\t0.2\n3000\t2\t0\t0\t0.1\t0.2\n4000\t5\t0\t0\t0.1\t0.2\n";

// One set of inputs and the text it must provoke. Run writes `files` and does not look at
// `warning`, so tests that check standard error themselves leave it empty.
struct MismatchCase {
  const char* what;
  std::map<std::string, std::string> files;  // tree.nex, run.txt and run.log, each as the case has it
  // Holds the text without its "warning: " prefix, because the record and the --strict error begin
  // with the text itself. It is matched from its start and may stop early, as several cases do.
  std::string warning;                       // what standard error must hold
};

// Each case edits the fixtures as little as it can. An edit that adds a record or taxon must also
// raise the count standing before the list, as "4\n10\t" becoming "5\n10\t" does for a fifth node
// record.
std::vector<MismatchCase> Cases() {
  const std::string tree = Fixture("tree.nex"), run = Fixture("run.txt"), log = Fixture("run.log");
  // Starts from the three unedited fixtures and overwrites just the files named in `changed`, so a
  // case lists only what differs.
  auto with = [&](const std::map<std::string, std::string>& changed) {
    std::map<std::string, std::string> files = {{"tree.nex", tree}, {"run.txt", run}, {"run.log", log}};
    for (const auto& [name, text] : changed) files[name] = text;
    return files;
  };
  return {
      {"another topology: a node record is no clade of this tree",
       with({{"tree.nex", Replaced(tree, "((A:1,B:2):1,C:3)", "((A:1,C:3):1,B:2)")}}),
       "run.txt:6: node 10 lists 2 taxa, but their common ancestor in the tree holds 3 (also \"C\"), so the "
       "node's values are reported for a larger clade; the tree may not be the run's tree"},
      {"two node records on one node of the tree",
       with({{"run.txt",
              Replaced(Replaced(run, "4\n10\t", "5\n10\t"), "13\t2\t1\t2\n", "13\t2\t1\t2\n14\t1\t1\t1\t2\n")}}),
       "run.txt:10: nodes 10 and 14 fall on the same node of the tree, so their entries act on it together"},
      {"a node ID standing twice, its first record no clade",
       with({{"run.txt", Replaced(Replaced(run, "4\n10\t1\t2\t1\t2\n", "5\n10\t1\t2\t1\t3\n"), "13\t2\t1\t2\n",
                                  "13\t2\t1\t2\n10\t1\t2\t1\t2\n")}}),
       "run.txt:6: node 10 lists 2 taxa, but their common ancestor in the tree holds 3 (also \"B\"), so the "
       "node's values are reported for a larger clade"},
      {"a tip that no taxon names", with({{"tree.nex", Replaced(tree, "C:3)", "(C:3,D:1):1)")}}),
       "run.txt:1: 1 tip of the tree named by no taxon of this file (\"D\"), so the clades that hold them "
       "count taxa the run never had"},
      {"a tree that writes the run's blanks as underscores",
       with({{"tree.nex", Replaced(tree, "(A:1,B:2)", "(A_a:1,B:2)")},
             {"run.txt", Replaced(run, "1\tA\n", "1\tA a\n")}}),
       "run.txt:1: the tree writes blanks as underscores, so 1 taxon of this file is matched to the tip that differs "
       "only in blanks and underscores (\"A a\" to \"A_a\")"},
      {"a taxon that no tip bears",
       with({{"run.txt", Replaced(run, "3\n1\tA\n2\tB\n3\tC\n", "4\n1\tA\n2\tB\n3\tC\n4\tD\n")}}),
       "run.txt:1: 1 taxon of this file naming no tip of the tree (\"D\")"},
      {"two taxa spelled like one tip, with blanks and underscores exchanged: neither takes it",
       with({{"tree.nex", Replaced(tree, "C:3)", "(C:3,'x_y_z':1):1)")},
             {"run.txt", Replaced(run, "3\n1\tA\n", "5\n4\tx y_z\n5\tx_y z\n1\tA\n")}}),
       "run.txt:1: 1 tip of the tree named by no taxon of this file (\"x_y_z\")"},
      {"a tip named exactly by one taxon is not another's with blanks and underscores exchanged",
       with({{"tree.nex", Replaced(tree, "C:3)", "(C:3,'x_y':1):1)")},
             {"run.txt", Replaced(run, "3\n1\tA\n", "5\n4\tx_y\n5\tx y\n1\tA\n")}}),
       "run.txt:1: 1 taxon of this file naming no tip of the tree (\"x y\")"},
      {"a likelihood table of two rows", with({{"run.log", Replaced(log, "3000\t2\t0\n4000\t5\t0\n5000\t4\t0\n", "")}}),
       "run.log:6: the likelihood table has 2 rows; fewer than three, so LhR2 is NaN and no node can be "
       "significant unless present in every sample"},
      {"the log of another run: no iteration in common",
       with({{"run.log", Replaced(log, "1000\t1\t0\n2000\t3\t0\n3000\t2\t0\n4000\t5\t0\n5000\t4\t0\n",
                                  "1\t1\t0\n2\t3\t0\n3\t2\t0\n4\t5\t0\n5\t4\t0\n")}}),
       "run.log:6: no iteration of the likelihood table (5 rows) is the iteration of a sample of run.txt (4 "
       "samples)"},
      {"the log of another run: other likelihoods",
       with({{"run.log", Replaced(log, "2000\t3\t0\n", "2000\t3.5\t0\n")}}),
       "run.log:8: at iteration 2000 the likelihood table has Lh 3.5 but run.txt has 3.0; the log may belong to "
       "another run"},
      {"two clades with one clade key",
       {{"tree.nex", kCollidingTree}, {"run.txt", kCollidingRun}, {"run.log", log}},
       "run.txt.csv:6: nodes 1 and 4 are different clades with the same clade key"},
      {"a node of one child", with({{"tree.nex", Replaced(tree, "((A:1,B:2):1,C:3)", "(((A:1,B:2):1):1,C:3)")}}),
       "run.txt.csv:4: node 1 has one child (node 2), so the two hold the same taxa and the same clade key "
       "b86fc6b051f63d73de262d4c34e3a0a9; the merger will refuse this report"},
  };
}

class MismatchTest : public ::testing::Test {
 protected:
  // The options go before the three file names. The program runs inside the scratch directory and
  // gets bare names, which is why the expected messages begin with "run.txt:" and not with a path.
  ProgramRun Run(const MismatchCase& c, std::vector<std::string> options) const {
    // One test calls Run many times on the same directory. Without emptying it, a report left by
    // an earlier run would satisfy the check that one was written, and would break the check that
    // --strict writes nothing.
    fs::remove_all(dir_.Path());
    fs::create_directories(dir_.Path());
    for (const auto& [name, text] : c.files) morlan::test::WriteText(dir_.Path() / name, text);
    options.insert(options.end(), {"tree.nex", "run.txt", "run.log"});
    return morlan::test::RunProgram(MORLAN_POST_PROCESSOR, options, dir_.Path());
  }

  morlan::test::ScratchDir dir_{"mismatch-test"};
};

// Each case runs twice on the same inputs, first plainly and then under --strict. The checks on
// the first run's report must come before the second run, which empties the directory.
TEST_F(MismatchTest, WarnsAndWritesThenUnderStrictFailsAndWritesNothing) {
  for (const MismatchCase& c : Cases()) {
    const ProgramRun warned = Run(c, {"-q"});
    EXPECT_EQ(warned.Status, 0) << c.what << ": " << warned.Err;
    EXPECT_NE(warned.Err.find("warning: " + c.warning), std::string::npos) << c.what << ": " << warned.Err;
    EXPECT_TRUE(fs::exists(dir_.Path() / "run.txt.csv")) << c.what;
    // The warning must reach the JSON record as well as standard error. Other warnings may stand
    // beside it, so one entry that begins with the expected text is enough.
    const auto record = morlan::ParseRecord(ReadText(dir_.Path() / "run.txt.csv.json"), "run.txt.csv.json");
    EXPECT_TRUE(std::any_of(record.ShownWarnings.begin(), record.ShownWarnings.end(), [&](const auto& shown) {
      return shown.Text.find(c.warning) == 0;
    })) << c.what;

    const ProgramRun strict = Run(c, {"--strict"});
    EXPECT_EQ(strict.Status, 1) << c.what;
    // Position 0 means the error opens with this warning. A case that raised a different warning
    // first would fail here, although the plain run accepts its warning anywhere in the output.
    EXPECT_EQ(strict.Err.find(c.warning), 0u) << c.what << ": " << strict.Err;
    EXPECT_NE(strict.Err.find("(an error under --strict)"), std::string::npos) << c.what;
    // Comparing the whole listing also catches a leftover record or partial output, which a check
    // for run.txt.csv alone would miss.
    EXPECT_EQ(dir_.Entries(), (std::set<std::string>{"run.log", "run.txt", "tree.nex"})) << c.what;
  }
}

// NEXUS reads an unquoted "_" as a blank, so a tree re-saved by another program may spell the
// run's taxa with underscores for blanks, or the reverse. The one tip so spelled is matched, with
// one warning for the run, and the report is the one the run's own spelling gives; where several
// tips or taxa are spelled so, nothing is matched and the error says why.
TEST_F(MismatchTest, MatchesATipSpelledWithBlanksAndUnderscoresExchanged) {
  // Err is compared with the whole of standard error, so a second warning fails the case. TreeTaxa
  // stays empty where Status is 1, since the loop leaves such a case before using it.
  struct Case {
    std::string TreeNames;  // the tips in the tree, for A, B and C
    std::string Taxa;       // the run's taxon lines
    std::string TreeTaxa;   // the same taxa spelled as the tree spells them
    int Status;
    std::string Err;
  };
  const std::string exchanged = "warning: run.txt:1: the tree writes ";
  // The first case differs in one direction, the second in both at once, and the third has two
  // taxa and two tips that all become the same name once blanks and underscores are treated alike.
  // Names with blanks are quoted in the tree.
  const std::vector<Case> cases = {
      {"(Felis_silvestris:1,Lynx_lynx:2):1,C:3", "1\tFelis silvestris\n2\tLynx lynx\n3\tC\n",
       "1\tFelis_silvestris\n2\tLynx_lynx\n3\tC\n", 0,
       exchanged +
           "blanks as underscores, so 2 taxa of this file are matched to the tip that differs only in blanks and "
           "underscores (\"Felis silvestris\" to \"Felis_silvestris\", ...)\n"},
      {"('Felis silvestris':1,B:2):1,'C_c':3", "1\tFelis_silvestris\n2\tB\n3\tC c\n",
       "1\tFelis silvestris\n2\tB\n3\tC_c\n", 0,
       exchanged +
           "blanks as underscores and underscores as blanks, so 2 taxa of this file are matched to the tip that "
           "differs only in blanks and underscores (\"C c\" to \"C_c\", ...)\n"},
      {"('a b_c':1,'a_b c':2):1,C:3", "1\ta_b_c\n2\ta b c\n3\tC\n", "", 1,
       "run.txt:6: node 10 cannot be matched to the tree: no tip of the tree is named \"a_b_c\"; the tree has 2 tips "
       "whose name differs from it only in blanks and underscores (\"a b_c\", \"a_b c\"), but another taxon or tip "
       "is spelled so too, so none is taken for it: give the taxa the tree's spelling\n"},
  };
  const std::string run = Fixture("run.txt"), log = Fixture("run.log");
  // Only the names change: branch lengths, node records and samples stay the same, so two runs
  // differing just in `taxa` can be compared byte for byte.
  auto files = [&](const Case& c, const std::string& taxa) {
    return std::map<std::string, std::string>{
        {"tree.nex", Replaced(Fixture("tree.nex"), "(A:1,B:2):1,C:3", c.TreeNames)},
        {"run.txt", Replaced(run, "1\tA\n2\tB\n3\tC\n", taxa)},
        {"run.log", log}};
  };
  for (const Case& c : cases) {
    const ProgramRun result = Run({"exchanged", files(c, c.Taxa), ""}, {"-q"});
    EXPECT_EQ(result.Status, c.Status) << c.TreeNames;
    EXPECT_EQ(result.Err, c.Err);
    if (c.Status != 0) continue;
    // Read before the next Run, which deletes the directory and this report with it.
    const std::string report = ReadText(dir_.Path() / "run.txt.csv");
    // With the taxa spelled as in the tree nothing needs matching by exchange, so even --strict
    // must stay silent.
    const ProgramRun same = Run({"the tree's spelling", files(c, c.TreeTaxa), ""}, {"--strict", "-q"});
    EXPECT_EQ(same.Err, "");
    EXPECT_EQ(ReadText(dir_.Path() / "run.txt.csv"), report) << c.TreeNames;
  }
}

TEST_F(MismatchTest, InputsThatBelongTogetherWarnOfNothing) {
  // A record may list a taxon twice: its clade still holds the two tips it names.
  const std::string repeated = Replaced(Fixture("run.txt"), "10\t1\t2\t1\t2\n", "10\t1\t2\t1\t2\t1\t2\n");
  // Makes sure the edit took effect; otherwise the loop would test the unedited run twice. Node 10
  // now lists 1, 2, 1, 2: four entries but two taxa, and counting entries would wrongly set 4
  // against a clade of 2.
  ASSERT_NE(repeated, Fixture("run.txt"));
  for (const std::string& rates : {Fixture("run.txt"), repeated}) {
    const MismatchCase same{"the hand-checked run",
                            {{"tree.nex", Fixture("tree.nex")}, {"run.txt", rates}, {"run.log", Fixture("run.log")}},
                            ""};
    // Under --strict a warning would also change the exit status, so both checks guard against
    // one.
    const ProgramRun run = Run(same, {"--strict", "-q"});
    EXPECT_EQ(run.Status, 0) << run.Err;
    EXPECT_EQ(run.Err, "");
  }
}

// At most five warnings of one kind are shown, then a count of the rest.
TEST_F(MismatchTest, CapsEachKindAtFiveLines) {
  // Appending "1" to the likelihood turns 1 into 11, 3 into 31, 2 into 21 and 5 into 51, so the
  // first four iterations disagree with the run while their iteration numbers still match.
  std::string log = Fixture("run.log");
  for (const char* row : {"1000\t1", "2000\t3", "3000\t2", "4000\t5"}) {
    log = Replaced(log, row, std::string(row) + "1");
  }
  std::string run = Fixture("run.txt");
  // Two more samples make six differing iterations.
  run += "5000\t4\t-2\t3\t0.1\t0.2\t0\n6000\t7\t-2\t3\t0.1\t0.2\t0\n";
  // The run's new samples have Lh 4 at 5000 and 7 at 6000. The log gets a new row with 8 at 6000,
  // and its existing row at 5000 goes from 4 to 41, which brings the differing iterations to six.
  log += "6000\t8\t0\n";
  log = Replaced(log, "5000\t4", "5000\t41");
  const MismatchCase c{"six iterations with other likelihoods",
                       {{"tree.nex", Fixture("tree.nex")}, {"run.txt", run}, {"run.log", log}},
                       ""};
  const ProgramRun result = Run(c, {"-q"});
  EXPECT_EQ(result.Status, 0);
  std::istringstream lines(result.Err);
  std::vector<std::string> shown;
  // Six rows of a trace are also too few for it to converge: a warning of another kind.
  for (std::string line; std::getline(lines, line);) {
    // Dropping this line leaves only the warnings the cap is about, so the count below is exact.
    if (line.find("the likelihood trace's bulk-ESS") == std::string::npos) shown.push_back(line);
  }
  // Five warnings shown and one line counting the rest make six. The check is fatal because back()
  // on an empty list would be undefined.
  ASSERT_EQ(shown.size(), 6u) << result.Err;
  EXPECT_EQ(shown.back(), "warning: 1 more warning of the kind \"Lh differs\" not shown");
}

}  // namespace
