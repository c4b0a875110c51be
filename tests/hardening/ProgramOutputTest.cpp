// The programs on hostile inputs and unwritable outputs: each run ends with status and message
// as a user sees them, and a failed run leaves the folder exactly as it was.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "csv/CsvTable.h"
#include "tests/support/TestSupport.h"
#include "text/TextInput.h"

namespace {

using morlan::test::ReadText;
using morlan::test::RunProgram;
namespace fs = std::filesystem;

const std::string kBom = "\xEF\xBB\xBF";
// Built from a count, because a string made from a literal would end at its first NUL. The size
// shows up again in the expected messages as "(4096 bytes)".
const std::string kNuls(4096, '\0');
const fs::path kReportData = fs::path(MORLAN_TEST_DATA) / "report";
const fs::path kMergeData = fs::path(MORLAN_TEST_DATA) / "merge";

// A folder's entries and the text of each regular file.
using Listing = std::map<std::string, std::string>;

// Keyed by bare file name, so listings taken before and after a rebuild of the folder compare
// equal, and the map's sorting hides the unspecified order of directory_iterator. It does not
// descend: a folder inside counts only as "<folder>", and a change within it would go unnoticed.
Listing List(const fs::path& dir) {
  Listing listing;
  for (const auto& entry : fs::directory_iterator(dir)) {
    listing[entry.path().filename().string()] = entry.is_directory() ? "<folder>" : ReadText(entry.path());
  }
  return listing;
}

// The tables fill this by position, so a field moved here must move in each row as well.
struct ProgramCase {
  const char* what;
  const char* program;
  // The input files: copied from the test data, then replaced or added to.
  Listing files;
  // Names are relative to the working folder the program is run in, which is why the expected
  // messages can hold them without a scratch path.
  std::vector<std::string> arguments;
  // In the table MorlanPostProcessor and MorlanView end with 1 for a run that fails and 2 for a
  // usage error, while MergeMorlan ends with 2 for both.
  int status;
  // The whole of standard error, compared exactly, so an extra warning or a missing final newline
  // fails the case.
  std::string error;
};

// GoogleTest builds a new fixture object for each test, so tests do not share a scratch folder.
// Within one test, though, all calls of Prepare share the one folder "work".
class ProgramOutputTest : public ::testing::Test {
 protected:
  // A fresh working folder holding the test data of the programs, changed by `files`.
  fs::path Prepare(const Listing& files) const {
    // The path is the same on each call, so a new call wipes what the last one returned. Whatever
    // a test still needs from the earlier folder must be read into memory first.
    fs::path work = root_.Path() / "work";
    // Removing a folder that is not there is no error, so the first call needs no special case.
    fs::remove_all(work);
    fs::create_directory(work);
    for (const char* name : {"tree.nex", "run.txt", "run.log"}) fs::copy_file(kReportData / name, work / name);
    for (const char* name : {"a.csv", "b.csv"}) fs::copy_file(kMergeData / name, work / name);
    for (const auto& [name, text] : files) {
      // The copied file has to go first: create_directory fails where a regular file already has
      // the name. For a name that is new to the folder this does nothing.
      fs::remove(work / name);
      // The same marker that List writes for a folder, so one Listing type serves both to set up a
      // folder and to describe it.
      if (text == "<folder>") {
        fs::create_directory(work / name);
      } else {
        morlan::test::WriteText(work / name, text);
      }
    }
    return work;
  }

  const morlan::test::ScratchDir root_{"program-output"};
};

// Without -o the report takes the VarRates file's name plus ".csv", here run.txt.csv, while
// MergeMorlan writes out.csv. Tests that look for an output rely on these names.
const std::vector<std::string> kPostArguments = {"tree.nex", "run.txt", "run.log"};
const std::vector<std::string> kMergeArguments = {"a.csv", "b.csv"};
// A VarRates file whose report's name (251 bytes) fits the folder's 255 but whose record's (256)
// does not.
const std::string kLongRun = std::string(247 - 4, 'r') + ".txt";
// The run's name is 243 + 4 = 247 bytes, the report's 247 + 4 = 251 and the record's 251 + 5 =
// 256, one past the limit. The text stops short of a newline because each test adds its own
// ending: an error under --strict, a warning without it.
const std::string kNoLongRecord = kLongRun + ".csv.json: no record is written beside " + kLongRun +
                                  ".csv: the file name is 256 bytes long; its folder allows at most 255";

// The message of a usage error: the reason, then the program's usage line.
std::string Usage(const std::string& program, const std::string& reason) {
  // The keys are program names as they appear in messages, not paths. A name missing here makes
  // at() throw, which fails the test instead of comparing with an empty usage line.
  const std::map<std::string, std::string> lines = {
      {"MorlanPostProcessor", "TREE_FILE VARRATES_FILE LOG_FILE"},
      {"MergeMorlan", "REPORT.csv [REPORT.csv ...]"},
      {"MorlanView", "TREE_FILE REPORT.csv [REPORT.csv ...]"},
  };
  return program + ": " + reason + "\nUsage: " + program + " [options] " + lines.at(program) + "\n";
}

TEST_F(ProgramOutputTest, AFailedRunSaysWhyAndLeavesTheFolderAsItWas) {
  // The messages quote only the first 60 bytes of the bad text, each NUL as the four characters
  // \x00, and then give the full size. For kNuls that is 240 characters of escapes, "..." and 4096
  // bytes.
  const std::string nulsQuoted = [] {
    std::string text;
    for (int i = 0; i < 60; ++i) text += "\\x00";
    return "\"" + text + "...\" (4096 bytes)";
  }();
  // clang-format off
  const std::vector<ProgramCase> cases = {
      {"a tree file of NUL bytes", MORLAN_POST_PROCESSOR, {{"tree.nex", kNuls}}, kPostArguments, 1,
       "tree.nex:1:1: expected BEGIN opening a block, found " + nulsQuoted + "\n"},
      {"a VarRates file of NUL bytes", MORLAN_POST_PROCESSOR, {{"run.txt", kNuls}}, kPostArguments, 1,
       "run.txt:1: the number of taxa must be a whole number, found " + nulsQuoted + "\n"},
      {"a log file of NUL bytes", MORLAN_POST_PROCESSOR, {{"run.log", kNuls}}, kPostArguments, 1,
       "Landscape Threshold could not be found in log flie run.log\n"},
      {"a report name taken by a folder", MORLAN_POST_PROCESSOR, {{"run.txt.csv", "<folder>"}}, kPostArguments, 1,
       "run.txt.csv: is a folder; the output must name a file\n"},
      {"a node report of NUL bytes", MERGE_MORLAN, {{"b.csv", kNuls}, {"out.csv", "older\n"}}, kMergeArguments, 2,
       "b.csv is not a node report: it has no column \"Md5 Sum\"\n"},
      {"out.csv taken by a folder", MERGE_MORLAN, {{"out.csv", "<folder>"}}, kMergeArguments, 2,
       "out.csv: is a folder; the output must name a file\n"},
      // An output over an input, or over another output, is refused before anything is read.
      {"the report over the log", MORLAN_POST_PROCESSOR, {}, {"-o", "run.log", "tree.nex", "run.txt", "run.log"}, 2,
       Usage("MorlanPostProcessor", R"(the report "run.log" would replace the log file "run.log"; choose another --output)")},
      {"the report over the VarRates file", MORLAN_POST_PROCESSOR, {}, {"-o", "./run.txt", "tree.nex", "run.txt", "run.log"}, 2,
       Usage("MorlanPostProcessor", R"(the report "./run.txt" would replace the VarRates file "run.txt"; choose another --output)")},
      {"the report over the tree", MORLAN_POST_PROCESSOR, {}, {"-o", "tree.nex", "tree.nex", "run.txt", "run.log"}, 2,
       Usage("MorlanPostProcessor", R"(the report "tree.nex" would replace the tree file "tree.nex"; choose another --output)")},
      {"the record over the log", MORLAN_POST_PROCESSOR, {{"L.json", ReadText(kReportData / "run.log")}},
       {"-o", "L", "tree.nex", "run.txt", "L.json"}, 2,
       Usage("MorlanPostProcessor", R"(the report's record "L.json" would replace the log file "L.json"; choose another --output)")},
      {"the lock over the tree", MORLAN_POST_PROCESSOR, {{"T.lock", ReadText(kReportData / "tree.nex")}},
       {"-o", "T", "T.lock", "run.txt", "run.log"}, 2,
       Usage("MorlanPostProcessor", R"(the report's lock "T.lock" would replace the tree file "T.lock"; choose another --output)")},
      {"out.csv over a report", MERGE_MORLAN, {}, {"-o", "b.csv", "a.csv", "b.csv"}, 2,
       Usage("MergeMorlan", R"(the merged table "b.csv" would replace the node report "b.csv"; choose another --output)")},
      {"out.csv over a report's record", MERGE_MORLAN, {}, {"-o", "b.csv.json", "a.csv", "b.csv"}, 2,
       Usage("MergeMorlan", R"(the merged table "b.csv.json" would replace the record "b.csv.json"; choose another --output)")},
      {"--newick over a record", MORLAN_VIEW, {{"a.csv.json", "{}"}}, {"--newick", "a.csv.json", "tree.nex", "a.csv"}, 2,
       Usage("MorlanView", R"(the --newick file "a.csv.json" would replace the record "a.csv.json"; choose another --newick)")},
      {"the lock over a report", MORLAN_VIEW, {{"v.lock", ReadText(kMergeData / "a.csv")}}, {"-o", "v", "tree.nex", "v.lock"}, 2,
       Usage("MorlanView", R"(the outputs' lock "v.lock" would replace the node report "v.lock"; choose another --output)")},
      {"the lock over a log", MORLAN_VIEW, {{"v.lock", ReadText(kReportData / "run.log")}},
       {"-o", "v", "--log", "v.lock", "tree.nex", "a.csv"}, 2,
       Usage("MorlanView", R"(the outputs' lock "v.lock" would replace the log file "v.lock"; choose another --output)")},
      {"--newick over the lock", MORLAN_VIEW, {}, {"-o", "v", "--newick", "v.lock", "tree.nex", "a.csv"}, 2,
       Usage("MorlanView", R"(the outputs' lock "v.lock" and the --newick file "v.lock" are one file; choose another --newick)")},
      // The lock never takes over, nor removes, a file the program did not make; such a file is
      // found before the inputs are read.
      {"a file of the user's at the report's lock", MORLAN_POST_PROCESSOR,
       {{"run.txt.csv.lock", "mine\n"}, {"tree.nex", kNuls}}, kPostArguments, 1,
       "run.txt.csv.lock: is not a lock file of this program's (it is a file of other content); move it away, or "
       "choose another output name\n"},
      {"a file of the user's at the outputs' lock", MORLAN_VIEW, {{"v.lock", "mine\n"}}, {"-o", "v", "tree.nex", "a.csv"}, 1,
       "v.lock: is not a lock file of this program's (it is a file of other content); move it away, or choose "
       "another output name\n"},
      {"a record's name too long, under --strict", MORLAN_POST_PROCESSOR,
       {{kLongRun, ReadText(kReportData / "run.txt")}}, {"--strict", "tree.nex", kLongRun, "run.log"}, 1,
       kNoLongRecord + " (an error under --strict)\n"},
  };
  // clang-format on
  for (const ProgramCase& c : cases) {
    // Rebuilt for each case, so a file left by one failing case cannot make the next one fail or
    // pass.
    const fs::path work = Prepare(c.files);
    // Taken after the case's own files are in place and before the program starts. Comparing texts
    // as well as names catches an overwritten input or a lost older out.csv, besides a forgotten
    // temporary or lock file.
    const Listing before = List(work);
    const morlan::test::ProgramRun run = RunProgram(c.program, c.arguments, work);
    // These checks are EXPECT, not ASSERT, so one bad case does not keep the rest of the table
    // from running; c.what tells which one failed.
    EXPECT_EQ(run.Status, c.status) << c.what;
    EXPECT_EQ(run.Err, c.error) << c.what;
    EXPECT_EQ(List(work), before) << c.what;
  }
}

// Without --strict the report is written, and the record left out with a warning.
TEST_F(ProgramOutputTest, ARecordWhoseNameWouldBeTooLongIsLeftOut) {
  const fs::path work = Prepare({{kLongRun, ReadText(kReportData / "run.txt")}});
  // The warning is expected even with -q, and it must be all that standard error holds.
  const morlan::test::ProgramRun run = RunProgram(MORLAN_POST_PROCESSOR, {"-q", "tree.nex", kLongRun, "run.log"}, work);
  EXPECT_EQ(run.Status, 0);
  EXPECT_EQ(run.Err, "warning: " + kNoLongRecord + "\n");
  Listing written = List(work);
  // erase gives 1 only if the report was written. With it taken out, what remains should be just
  // the inputs.
  EXPECT_EQ(written.erase(kLongRun + ".csv"), 1u);
  // Prepare deletes the folder the run used, which is fine here because its listing is already in
  // memory. Equality shows that neither a record nor a lock was left beside the report.
  EXPECT_EQ(written, List(Prepare({{kLongRun, ReadText(kReportData / "run.txt")}})));
}

// Every input starting with a UTF-8 byte-order mark gives the same output as without one.
TEST_F(ProgramOutputTest, InputsWithAByteOrderMarkGiveTheSameOutput) {
  Listing marked;
  for (const char* name : {"tree.nex", "run.txt", "run.log"}) marked[name] = kBom + ReadText(kReportData / name);
  for (const char* name : {"a.csv", "b.csv"}) marked[name] = kBom + ReadText(kMergeData / name);
  const fs::path work = Prepare(marked);
  for (const auto& [program, arguments, output] :
       {std::tuple{MORLAN_POST_PROCESSOR, kPostArguments, "run.txt.csv"}, {MERGE_MORLAN, kMergeArguments, "out.csv"}}) {
    const morlan::test::ProgramRun withMark = RunProgram(program, arguments, work);
    EXPECT_EQ(withMark.Status, 0) << withMark.Err;
    const std::string markedOutput = ReadText(work / output);
    const fs::path plain = Prepare({});
    EXPECT_EQ(RunProgram(program, arguments, plain).Status, 0);
    EXPECT_EQ(markedOutput, ReadText(plain / output)) << program;
  }
}

// The writer makes its temporary file beside the target at once, so a missing folder fails
// before any work and creates nothing.
TEST_F(ProgramOutputTest, AnOutputFolderThatDoesNotExistFailsAtOnce) {
  const morlan::CsvTable table({"Key"}, std::vector<std::vector<morlan::Cell>>{{std::string("k")}});
  // Only "missing" is absent, since the scratch folder above it exists, so the error can come from
  // nothing else in the path.
  const fs::path target = root_.Path() / "missing" / "out.csv";
  // The message names the target the caller asked for, not the temporary file whose creation
  // failed.
  EXPECT_EQ(morlan::test::ErrorOf([&] { morlan::WriteCsvTable(table, target.string()); }),
            target.string() + ": cannot create a temporary file in its folder: No such file or directory");
  // The writer must not make up for the missing folder by creating it.
  EXPECT_FALSE(fs::exists(root_.Path() / "missing"));
}

// "-o -" sends the output to standard output, the same bytes as the file, and creates no file.
TEST_F(ProgramOutputTest, DashAsTheOutputIsStandardOutput) {
  // The first element spells out std::tuple and so fixes the element type; the second is a plain
  // braced list converted to it.
  for (const auto& [program, arguments, output] :
       {std::tuple{MORLAN_POST_PROCESSOR, kPostArguments, "run.txt.csv"}, {MERGE_MORLAN, kMergeArguments, "out.csv"}}) {
    const fs::path toFile = Prepare({});
    // ASSERT, because without a successful run to a file there would be nothing to compare
    // standard output with.
    ASSERT_EQ(RunProgram(program, arguments, toFile).Status, 0);
    // Read now, because the next Prepare deletes this folder. That fresh folder is needed so that
    // the file from this run is not already in the listing taken before the second one.
    const std::string written = ReadText(toFile / output);
    const fs::path toStandardOutput = Prepare({});
    const Listing before = List(toStandardOutput);
    std::vector<std::string> dashed = {"-o", "-"};
    dashed.insert(dashed.end(), arguments.begin(), arguments.end());
    const morlan::test::ProgramRun run = RunProgram(program, dashed, toStandardOutput);
    EXPECT_EQ(run.Status, 0) << run.Err;
    EXPECT_EQ(run.Out, written) << program;
    // Even a successful run writes a message that starts with the output's name. It has to go to
    // standard error, or it would mix with the table's bytes.
    EXPECT_TRUE(run.Err.starts_with("standard output: ")) << run.Err;
    EXPECT_EQ(List(toStandardOutput), before) << program;
  }
}

}  // namespace
