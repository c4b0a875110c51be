// The records beside the reports, read downstream: MorlanView finds each run's log and burn-in
// in them and refuses a log a report was not made from; both programs refuse reports that do not
// belong together (unless --force) and name the reports made with warnings.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "tests/support/TestSupport.h"

namespace {

namespace fs = std::filesystem;
using morlan::test::ProgramRun;
using morlan::test::ReadText;
using morlan::test::RunProgram;

// One scratch directory serves the whole suite: it is filled once with the example inputs and five
// reports made by the real post-processor, and the tests then run the merger, MorlanView or both
// there as separate programs. They judge a run from outside, by its exit status, its standard
// error and the files it leaves. What a test adds to the directory stays there for the tests after
// it, so shared inputs must be left as they were found, and copies made under a reused name must
// overwrite. MorlanView writes to a folder of its own that is emptied before each of its runs,
// which is what lets a test read an empty folder as "nothing written".
class RecordsTest : public ::testing::Test {
 protected:
  // The example's two runs, each report made with its record: run1.txt.csv and run2.txt.csv, and
  // run2p.csv with --propagate, copy.csv from a copy of run1.txt, warned.csv from run2.txt
  // against run1.log.
  static void SetUpTestSuite() {
    dir_ = std::make_unique<morlan::test::ScratchDir>("records-test");
    for (const char* name : {"tree.nex", "run1.txt", "run1.log", "run2.txt", "run2.log"}) {
      fs::copy_file(fs::path(MORLAN_EXAMPLES) / name, dir_->Path() / name);
    }
    // The copy has the same bytes as run1.txt under another name, so copy.csv's record holds the
    // same SHA-256. The tests of one run given twice depend on that.
    fs::copy_file(dir_->Path() / "run1.txt", dir_->Path() / "copy.txt");
    const std::vector<std::vector<std::string>> runs = {
        {"run1.txt", "run1.log"},
        {"run2.txt", "run2.log"},
        {"--propagate", "-o", "run2p.csv", "run2.txt", "run2.log"},
        {"-o", "copy.csv", "copy.txt", "run1.log"},
        {"-o", "warned.csv", "run2.txt", "run1.log"},
    };
    // Each list is taken by value because it is completed here. The tree goes before the last two
    // arguments, so each list must end with its VarRates file and its log: "--propagate -o
    // run2p.csv run2.txt run2.log" becomes "-q --propagate -o run2p.csv tree.nex run2.txt
    // run2.log".
    for (std::vector<std::string> arguments : runs) {
      arguments.insert(arguments.end() - 2, "tree.nex");
      arguments.insert(arguments.begin(), "-q");
      const ProgramRun made = RunProgram(MORLAN_POST_PROCESSOR, arguments, dir_->Path());
      // ASSERT leaves the function at the first report that fails, so the later ones are then not
      // made. The last argument, shown in the message, is the log.
      ASSERT_EQ(made.Status, 0) << arguments.back() << ": " << made.Err;
    }
  }
  static void TearDownTestSuite() { dir_.reset(); }

  // Runs MorlanView on the tree with the caller's options and reports placed after it. The output
  // folder is made anew each time, so out/view.html and out/view-diagnostics.csv can only come
  // from the latest run; a test must read them before it calls this again.
  static ProgramRun View(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), {"-q", "-o", "out/view", "tree.nex"});
    fs::remove_all(dir_->Path() / "out");
    fs::create_directory(dir_->Path() / "out");
    return RunProgram(MORLAN_VIEW, arguments, dir_->Path());
  }
  // Valid only between the suite's set-up and tear-down, since it dereferences the shared
  // directory.
  static fs::path File(const std::string& name) { return dir_->Path() / name; }

  // Static because GoogleTest makes a new fixture object for each test while the directory must
  // outlast them all. The pointer delays its creation until the suite is set up.
  static std::unique_ptr<morlan::test::ScratchDir> dir_;
};

std::unique_ptr<morlan::test::ScratchDir> RecordsTest::dir_;

// How many likelihood-trace rows the diagnostics table has: one per run whose log was read.
std::size_t TraceRows(const fs::path& diagnostics) {
  const std::string text = ReadText(diagnostics);
  std::size_t rows = 0;
  // The newline in the pattern ties a match to the start of a row, so "trace," inside a row does
  // not count. Searching on from at + 1 steps past the newline just matched, and two rows in
  // succession are both found.
  for (std::size_t at = text.find("\ntrace,"); at != std::string::npos; at = text.find("\ntrace,", at + 1)) ++rows;
  return rows;
}

TEST_F(RecordsTest, ViewerFindsEachRunsLogAndBurnInInItsRecord) {
  const struct {
    const char* what;
    std::vector<std::string> arguments;
    int status;
    std::string error;  // the start of standard error
    std::size_t traces;
  } cases[] = {
      {"logs from the records", {"run1.txt.csv", "run2.txt.csv"}, 0, "", 2},
      {"logs given as made", {"--log", "run1.log", "--log", "run2.log", "run1.txt.csv", "run2.txt.csv"}, 0, "", 2},
      {"logs in the wrong order",
       {"--log", "run2.log", "--log", "run1.log", "run1.txt.csv", "run2.txt.csv"},
       1,
       "run2.log is not the log run1.txt.csv was made from: its record run1.txt.csv.json names \"run1.log\" (SHA-256 ",
       0},
      {"the log of another analysis",
       {"--log", "other.log", "--log", "run2.log", "run1.txt.csv", "run2.txt.csv"},
       1,
       "other.log is not the log run1.txt.csv was made from: its record run1.txt.csv.json names \"run1.log\" (SHA-256 ",
       0},
      {"a --burnin the record contradicts",
       {"--burnin", "10%", "run1.txt.csv"},
       1,
       "--burnin: run1.txt.csv was made with no burn-in (its record run1.txt.csv.json says so), not --burnin 10%; "
       "leave --burnin out to take each run's own\n",
       0},
      {"a report without a record and no log", {"no-record.csv"}, 0, "", 0},
      {"--newick over a log a record names",
       {"--newick", "run1.log", "run1.txt.csv", "run2.txt.csv"},
       1,
       "the --newick file \"run1.log\" would replace the log file \"run1.log\"; choose another --newick\n",
       0},
  };
  // Only the report is copied, not its .json, so MorlanView has no record to take a log from. That
  // is the case which succeeds with 0 trace rows.
  fs::copy_file(File("run1.txt.csv"), File("no-record.csv"), fs::copy_options::overwrite_existing);
  // The same table but for one row: a log of another analysis made alike.
  std::string other = ReadText(File("run1.log"));
  // Searching back from size - 2 passes over the final newline, so the new row goes in front of
  // the last line: "a\nb\n" becomes "a\n999999999\t-1.5\nb\n". The table still reads as a log, but
  // its digest is no longer the one in the record.
  other.insert(other.rfind('\n', other.size() - 2) + 1, "999999999\t-1.5\n");
  morlan::test::WriteText(File("other.log"), other);
  for (const auto& c : cases) {
    const ProgramRun run = View(c.arguments);
    EXPECT_EQ(run.Status, c.status) << c.what << ": " << run.Err;
    // Only the start of standard error is compared, because some messages go on with a digest.
    // Where the expected text is "" this holds for whatever was printed, so the successful cases
    // rest on the status and the trace count.
    EXPECT_EQ(run.Err.substr(0, c.error.size()), c.error) << c.what;
    // A refused run leaves no diagnostics table to read, so the 0 in the refused cases is not
    // compared with anything.
    if (c.status == 0) {
      EXPECT_EQ(TraceRows(File("out/view-diagnostics.csv")), c.traces) << c.what;
    }
  }
}

TEST_F(RecordsTest, ViewerNamesTheLogARecordPointsToWhenItHasMoved) {
  fs::create_directory(File("moved"));
  // The record keeps naming run2.log beside the report, where it no longer is.
  fs::rename(File("run2.log"), File("moved/run2.log"));
  const ProgramRun run = View({"run1.txt.csv", "run2.txt.csv"});
  // The log is put back as soon as the run is over and before anything is checked, because later
  // tests use it from its first place.
  fs::rename(File("moved/run2.log"), File("run2.log"));
  EXPECT_EQ(run.Status, 1);
  EXPECT_EQ(run.Err,
            "run2.txt.csv.json: the log run2.txt.csv was made from, \"run2.log\" (from the report's folder: "
            "\"run2.log\"), is not there; give the logs with --log, one per report\n");
  EXPECT_TRUE(fs::is_empty(File("out")));
}

TEST_F(RecordsTest, ReportsThatDoNotBelongTogetherAreRefusedUnlessForced) {
  // Runs whose VarRates files came through pipes: their records hold no SHA-256 to compare.
  for (const auto& [report, piped] :
       {std::pair{"run1.txt.csv", "run1-piped.csv"}, std::pair{"run2.txt.csv", "run2-piped.csv"}}) {
    // The report is copied byte for byte, so its edited record still describes it; the missing
    // SHA-256 is the only difference from the original pair.
    fs::copy_file(File(report), File(piped), fs::copy_options::overwrite_existing);
    nlohmann::ordered_json record = nlohmann::ordered_json::parse(ReadText(File(std::string(report) + ".json")));
    record["inputs"]["varrates"]["sha256"] = nullptr;
    morlan::test::WriteText(File(std::string(piped) + ".json"), record.dump(1));
  }
  const struct {
    const char* what;
    std::string second;
    std::string error;  // "" where the reports are taken together
    // The last member, with a default, so that a case names its first report only where it is not
    // run1.txt.csv.
    std::string first = "run1.txt.csv";
  } cases[] = {
      {"other propagation", "run2p.csv", "run2p.csv was made with --propagate but run1.txt.csv without --propagate"},
      {"one run twice", "copy.csv",
       "run1.txt.csv and copy.csv were made from the same VarRates file (\"run1.txt\" and "
       "\"copy.txt\", SHA-256 "},
      {"two runs read from pipes, which cannot be compared", "run2-piped.csv", "", "run1-piped.csv"},
  };
  for (const auto& c : cases) {
    for (const bool force : {false, true}) {
      std::vector<std::string> merge = {"-q", "-o", "out.csv", c.first, c.second};
      // MorlanView checks each log against the report's record, so the second log must be the one
      // that report was made from: run2.log for run2p.csv and run2-piped.csv, run1.log for
      // copy.csv. With another log the run would fail over the log and not over the pair of
      // reports.
      const std::string secondLog = c.second.starts_with("run2") ? "run2.log" : "run1.log";
      std::vector<std::string> view = {"--log", "run1.log", "--log", secondLog, c.first, c.second};
      if (force) merge.push_back("--force"), view.push_back("--force");
      const ProgramRun merged = RunProgram(MERGE_MORLAN, merge, dir_->Path());
      const ProgramRun viewed = View(view);
      // Without --force a mismatched pair stops the merger with status 2 and MorlanView with
      // status 1. With it both end with 0 and say the same text after "warning: ", so run2p.csv
      // gives "warning: run2p.csv was made with --propagate but ...".
      const bool refused = !c.error.empty() && !force;
      const std::string expected = force && !c.error.empty() ? "warning: " + c.error : c.error;
      EXPECT_EQ(merged.Status, refused ? 2 : 0) << c.what << ": " << merged.Err;
      EXPECT_EQ(viewed.Status, refused ? 1 : 0) << c.what << ": " << viewed.Err;
      EXPECT_EQ(merged.Err.substr(0, expected.size()), expected) << c.what;
      EXPECT_EQ(viewed.Err.substr(0, expected.size()), expected) << c.what;
      // Comparing a prefix of length 0 proves nothing, so here the merger's whole standard error
      // must be empty.
      if (c.error.empty()) {
        EXPECT_EQ(merged.Err, "") << c.what;
      }
    }
  }
}

// The records are read beside the reports, yet both programs name the records' faults and what
// they refuse before any fault of a report: here an invalid byte in a report of the same size
// under an old record, which holds no digest of its report and so still holds; and a broken
// record of one run beside a broken report of another.
TEST_F(RecordsTest, BothProgramsNameTheRecordsFaultsBeforeAReports) {
  std::string broken = ReadText(File("copy.csv"));
  // 0xFF occurs nowhere in valid UTF-8, so the report is faulty whatever character stood here.
  // Replacing a byte, not adding one, keeps the size that the record states.
  broken[broken.size() - 2] = '\xFF';
  morlan::test::WriteText(File("broken.csv"), broken);
  nlohmann::ordered_json old = nlohmann::ordered_json::parse(ReadText(File("copy.csv.json")));
  old["format"] = 1;
  old["report"].erase("xxh3_128");
  old.erase("trace");  // nor did it judge the trace
  old.erase("posterior");
  morlan::test::WriteText(File("broken.csv.json"), old.dump(1));
  fs::copy_file(File("run2.txt.csv"), File("fine.csv"), fs::copy_options::overwrite_existing);
  // The report fine.csv is sound and only its record is at fault. In the second case it comes
  // after broken.csv, so a program that read the first report through before looking at the second
  // record would name the wrong fault.
  morlan::test::WriteText(File("fine.csv.json"), "{\"record\": \"node report record\", \"format\": 7}");
  const struct {
    std::vector<std::string> reports;
    std::string error;
  } cases[] = {
      {{"run1.txt.csv", "broken.csv"}, "run1.txt.csv and broken.csv were made from the same VarRates file"},
      {{"broken.csv", "fine.csv"}, "fine.csv.json: not a node report's record: format: expected a format from 1 to 3"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> merge = {"-q", "-o", "out.csv"};
    merge.insert(merge.end(), c.reports.begin(), c.reports.end());
    const ProgramRun merged = RunProgram(MERGE_MORLAN, merge, dir_->Path());
    const ProgramRun viewed = View({"--log", "run1.log", "--log", "run2.log", c.reports[0], c.reports[1]});
    EXPECT_NE(merged.Status, 0);
    EXPECT_EQ(viewed.Status, 1);
    EXPECT_EQ(merged.Err.substr(0, c.error.size()), c.error) << merged.Err;
    EXPECT_EQ(viewed.Err.substr(0, c.error.size()), c.error) << viewed.Err;
  }
  // Under --force the shared VarRates file is only a warning, so the merger goes on to read the
  // reports and meets the invalid byte. The texts are searched for anywhere in standard error
  // because that warning may stand before them.
  const ProgramRun forced =
      RunProgram(MERGE_MORLAN, {"-q", "--force", "-o", "out.csv", "run1.txt.csv", "broken.csv"}, dir_->Path());
  EXPECT_NE(forced.Err.find("broken.csv:"), std::string::npos) << forced.Err;
  EXPECT_NE(forced.Err.find(": invalid UTF-8 (byte 0xFF)"), std::string::npos) << forced.Err;
}

// run1.txt.csv as h.csv, its record changed by `change` (the record's JSON text) as h.csv.json.
void WriteHostile(const fs::path& dir, const std::function<std::string(std::string)>& change) {
  // Every case reuses the name h.csv, hence the overwriting. The report itself is copied
  // unchanged, so whatever a program then objects to comes from the change to the record.
  fs::copy_file(dir / "run1.txt.csv", dir / "h.csv", fs::copy_options::overwrite_existing);
  morlan::test::WriteText(dir / "h.csv.json", change(ReadText(dir / "run1.txt.csv.json")));
}

// The record with the value at `pointer` set to `value` (JSON text).
std::function<std::string(std::string)> Set(const std::string& pointer, const std::string& value) {
  // The captures must be copies: the function returned is called after the strings behind both
  // references may be gone. The value is parsed as JSON, so "0" gives a number and a string needs
  // quotes of its own, as in "\"Other\"". A last field that does not exist yet is added, which is
  // how "/trace/advice" brings in an unknown one.
  return [=](const std::string& text) {
    nlohmann::ordered_json json = nlohmann::ordered_json::parse(text);
    json[nlohmann::ordered_json::json_pointer(pointer)] = nlohmann::ordered_json::parse(value);
    return json.dump(1);
  };
}

// A record is untrusted input: each fault is an error naming the record and the field (the
// merger, which uses fewer fields, passes over what it does not use), in short messages, with
// nothing written and no temporary file left; only the warning kinds a merge names are bounded.
TEST_F(RecordsTest, HostileRecordsAreRefusedNamingTheRecordAndTheField) {
  const std::string field = "h.csv.json: not a node report's record: ";
  // The brackets balance, so the text is well-formed JSON and its depth is the only thing wrong
  // with it.
  const std::string deep = std::string(100000, '[') + std::string(100000, ']');
  // Works on the text because a number such as 1e999 would not get through the parser used by Set.
  // The replacement ends in a new key, "x", which takes over the old value, so the JSON stays well
  // formed. The text sought must occur in the record: replace throws if find gives npos.
  const auto replaced = [](const std::string& from, const std::string& to) {
    return [=](std::string text) { return text.replace(text.find(from), from.size(), to); };
  };
  // Each of the 40,000 kinds counts one warning and the total is set to agree, so the record is
  // valid and both programs accept it. The message names five kinds in text order (0, 1, 10, 100,
  // 1000) and sums up the other 40,000 - 5 = 39,995.
  const auto manyKinds = [](const std::string& text) {
    nlohmann::ordered_json json = nlohmann::ordered_json::parse(text);
    for (int i = 0; i < 40000; ++i) json["warnings"]["per_kind"]["kind " + std::to_string(i)] = 1;
    json["warnings"]["count"] = 40000;
    return json.dump(1);
  };
  // Cuts the record off at its last closing brace, adds the keys to the outermost object and
  // closes it again. The error names "k0", the first of them.
  const auto wide = [](std::string text) {
    text.resize(text.rfind('}'));
    for (int i = 0; i < 80000; ++i) text += ", \"k" + std::to_string(i) + "\": 0";
    return text + "}";
  };
  const struct {
    const char* what;
    std::function<std::string(std::string)> change;
    std::string merged;  // the start of the merger's standard error; "" where it merges
    std::string viewed;  // MorlanView's, without --log
  } cases[] = {
      {"thinning every 0", Set("/options/thinning/every", "0"), field + "options.thinning.every: expected a whole",
       field + "options.thinning.every: expected a whole"},
      {"thinning every -3", Set("/options/thinning/every", "-3"), field + "options.thinning.every: expected",
       field + "options.thinning.every: expected"},
      {"thinning every 2.5", Set("/options/thinning/every", "2.5"), field + "options.thinning.every: expected",
       field + "options.thinning.every: expected"},
      {"samples dropped -5", Set("/options/burnin/samples_dropped", "-5"), field + "options.burnin.samples_dropped",
       field + "options.burnin.samples_dropped"},
      {"a count of 1e300", Set("/inputs/varrates/samples_read", "1e300"), field + "inputs.varrates.samples_read",
       field + "inputs.varrates.samples_read"},
      {"bytes -1", Set("/inputs/tree/bytes", "-1"), field + "inputs.tree.bytes", field + "inputs.tree.bytes"},
      {"a later format", Set("/format", "4"), field + "format: expected", field + "format: expected"},
      {"no format",
       [](const std::string& text) {
         nlohmann::ordered_json json = nlohmann::ordered_json::parse(text);
         json.erase("format");
         return json.dump(1);
       },
       field + "format: expected a field \"format\", found none", field + "format: expected a field"},
      {"another program", Set("/program", "\"Other\""), field + "program: expected", field + "program: expected"},
      {"an ESS of 1e308", Set("/presence_ess/0/beta", "1e308"), field + "presence_ess[0].beta: expected",
       field + "presence_ess[0].beta: expected"},
      {"an ESS of 0", Set("/presence_ess/0/scalar", "0"), field + "presence_ess[0].scalar: expected",
       field + "presence_ess[0].scalar: expected"},
      {"an ESS of -5", Set("/presence_ess/0/scalar", "-5"), field + "presence_ess[0].scalar: expected",
       field + "presence_ess[0].scalar: expected"},
      {"a trace's ESS of 0", Set("/trace/ess_bulk", "0"), field + "trace.ess_bulk: expected",
       field + "trace.ess_bulk: expected"},
      {"a converged trace with reasons", Set("/trace/verdict", "\"not converged: x\""),
       field + "trace.verdict: expected \"converged\"", field + "trace.verdict: expected"},
      {"a trace's field the schema lacks", Set("/trace/advice", "\"x\""),
       field + "trace: expected only the fields the schema lists", field + "trace: expected only"},
      {"shifts in a record of the second format",
       [](const std::string& text) {
         // With the posterior gone, the shifts are the field left over that the second format does
         // not have. The next case removes the shifts instead, so that each field is refused on
         // its own account.
         nlohmann::ordered_json json = nlohmann::ordered_json::parse(text);
         json.erase("posterior");
         return Set("/format", "2")(json.dump(1));
       },
       field + "expected only the fields the schema lists, found the field \"shifts\"", field + "expected only"},
      {"a posterior in a record of the second format",
       [](const std::string& text) {
         nlohmann::ordered_json json = nlohmann::ordered_json::parse(text);
         json.erase("shifts");
         return Set("/format", "2")(json.dump(1));
       },
       field + "expected only the fields the schema lists, found the field \"posterior\"", field + "expected only"},
      {"a shift trace one sample short", Set("/shifts/betas/trace", "\"\""),
       field + "shifts.betas.trace: expected 1 digit for each of the 1,000 samples kept, found 0 characters",
       field + "shifts.betas.trace: expected"},
      {"a bad burn-in", Set("/options/burnin/given", "\"\\u001b\\u0007x\""), field + "options.burnin.given",
       field + "options.burnin.given: expected a burn-in such as 5000 or 10%, found \"\\x1B\\x07x\""},
      {"a node count the tree's contradicts", Set("/report/nodes", "5"),
       field + "inputs.tree.nodes: expected report.nodes, 5, found 79", field + "inputs.tree.nodes"},
      {"a wrong node count throughout",
       [](const std::string& text) {
         // The shifts' counts would go past 5 nodes.
         nlohmann::ordered_json json = nlohmann::ordered_json::parse(text);
         // Both node counts are set to 5 and the lists emptied so that the record agrees with
         // itself. The merger then takes it, while MorlanView compares the count with the 79 nodes
         // of the report and refuses. The nested calls run from the inside out.
         json.erase("shifts");
         json["posterior"]["nodes"] = nlohmann::ordered_json::array();
         return Set("/presence_ess", "[]")(Set("/inputs/tree/nodes", "5")(Set("/report/nodes", "5")(json.dump(1))));
       },
       "", "h.csv.json: not the record of h.csv: report.nodes: expected the report's 79, found 5"},
      {"an ESS key of no clade", Set("/presence_ess/0/key", "\"00000000000000000000000000000000\""), "",
       "h.csv.json: not the record of h.csv: presence_ess[0].key: expected the clade key of a node of the report, "
       "found \"00000000000000000000000000000000\""},
      {"a log without a digest, naming another file",
       [](const std::string& text) {
         // Only the path relative to the report changes; the log's own path stays run1.log, which
         // is the name the message gives.
         return Set("/inputs/log/path_from_report", "\"../../etc/passwd\"")(Set("/inputs/log/sha256", "null")(text));
       },
       "", "h.csv.json: the record names the log \"run1.log\" without its SHA-256"},
      {"a log without a digest, naming the other run's log",
       [](const std::string& text) {
         // This log does exist in the directory, so the refusal comes from the missing digest and
         // not from a missing file.
         return Set("/inputs/log/path", "\"run2.log\"")(
             Set("/inputs/log/sha256", "null")(Set("/inputs/log/path_from_report", "\"run2.log\"")(text)));
       },
       "",
       "h.csv.json: the record names the log \"run2.log\" without its SHA-256 (as for a log read from a pipe), so it "
       "cannot be checked; give the logs with --log, one per report\n"},
      {"a number beyond a double", replaced("\"LhR2\": ", "\"LhR2\": 1e999, \"x\": "),
       field + "expected numbers a double can hold, found a larger one", field + "expected numbers"},
      {"nested 100,000 deep", replaced("\"LhR2\": ", "\"LhR2\": " + deep + ", \"x\": "),
       field + "expected values nested at most 8 deep", field + "expected values nested at most 8 deep"},
      {"80,000 unused keys", wide, field + "expected only the fields the schema lists, found the field \"k0\"",
       field + "expected only the fields"},
      {"25 MB",
       [](std::string text) {
         // Spaces after the closing brace are still valid JSON, so nothing but the size, over
         // 25,000,000 bytes against a limit of 21,163,920, can be the reason for refusal.
         text.resize(text.size() + 25'000'000, ' ');
         return text;
       },
       field + "expected at most 21,163,920 bytes beside \"h.csv\", found ", field + "expected at most"},
      {"40,000 warning kinds", manyKinds,
       "warning: h.csv was made with 40,000 warnings (1 \"kind 0\", 1 \"kind 1\", 1 \"kind 10\", 1 \"kind 100\", 1 "
       "\"kind 1000\" and 39,995 other kinds; its record h.csv.json lists them)\n",
       "warning: h.csv was made with 40,000 warnings"},
  };
  for (const auto& c : cases) {
    WriteHostile(dir_->Path(), c.change);
    // An out.csv from an earlier case or test would otherwise make a refused merge look as if it
    // had written something.
    fs::remove(File("out.csv"));
    const ProgramRun merged = RunProgram(MERGE_MORLAN, {"-q", "-o", "out.csv", "run2.txt.csv", "h.csv"}, dir_->Path());
    // No --log is given, so MorlanView has to turn to the record for the log, which the cases
    // without a digest need.
    const ProgramRun viewed = View({"run2.txt.csv", "h.csv"});
    // The expected text also decides the status: "" or a warning means the merger succeeds,
    // anything else is an error with status 2. MorlanView's text is never "" in this table, so for
    // it only a warning means success.
    EXPECT_EQ(merged.Status, c.merged.empty() || c.merged.starts_with("warning") ? 0 : 2) << c.what << merged.Err;
    EXPECT_EQ(merged.Err.substr(0, c.merged.size()), c.merged) << c.what;
    EXPECT_EQ(viewed.Status, c.viewed.starts_with("warning") ? 0 : 1) << c.what << viewed.Err;
    EXPECT_EQ(viewed.Err.substr(0, c.viewed.size()), c.viewed) << c.what;
    // Bounds both messages together, so that a record with 80,000 keys or 100,000 brackets cannot
    // be echoed back at length.
    EXPECT_LT(merged.Err.size() + viewed.Err.size(), 800u) << c.what;
    if (viewed.Status != 0) {
      EXPECT_TRUE(fs::is_empty(File("out"))) << c.what;
    }
    if (merged.Status != 0) {
      EXPECT_FALSE(fs::exists(File("out.csv"))) << c.what;
    }
  }
}

// A report rewritten after it was made, at the same size, no longer has its record: the content
// digest the record holds tells them apart.
TEST_F(RecordsTest, ARecordBesideAReportRewrittenAtTheSameSizeIsSetAside) {
  WriteHostile(dir_->Path(), [](std::string text) { return text; });
  std::string report = ReadText(File("h.csv"));
  // A letter of the last taxon name in another case: a report the programs read alike.
  const std::size_t letter = report.find_last_of("abcdefghijklmnopqrstuvwxyz");
  report[letter] = static_cast<char>(report[letter] - 'a' + 'A');
  morlan::test::WriteText(File("h.csv"), report);
  const std::string warning = "warning: h.csv.json: the record describes a report of content digest ";
  const ProgramRun merged = RunProgram(MERGE_MORLAN, {"-q", "-o", "out.csv", "run2.txt.csv", "h.csv"}, dir_->Path());
  // The logs are given because a record that is set aside can no longer supply one. They follow
  // the order of the reports: h.csv comes from run1.
  const ProgramRun viewed = View({"--log", "run2.log", "--log", "run1.log", "run2.txt.csv", "h.csv"});
  EXPECT_EQ(merged.Status, 0) << merged.Err;
  EXPECT_EQ(viewed.Status, 0) << viewed.Err;
  EXPECT_EQ(merged.Err.substr(0, warning.size()), warning);
  EXPECT_EQ(viewed.Err.substr(0, warning.size()), warning);
}

// Reports read several at a time, their records beside them, give the files, the warnings and,
// of several faulty reports, the error that one at a time gives.
TEST_F(RecordsTest, ReportsReadSideBySideGiveWhatOneAtATimeGives) {
  std::string invalid = ReadText(File("run1.txt.csv"));
  invalid[invalid.size() - 2] = '\xFF';
  morlan::test::WriteText(File("invalid.csv"), invalid);
  // An empty file is a second, different fault. With several threads either could be met first,
  // yet the error must be that of invalid.csv, which comes first on the command line.
  morlan::test::WriteText(File("headless.csv"), "");
  // These need --force: the last three were all made from run2.txt, and run2p.csv differs in
  // propagation. They so give several warnings whose order can be compared.
  const std::vector<std::string> reports = {"run1.txt.csv", "run2.txt.csv", "warned.csv", "run2p.csv"};
  std::vector<std::string> first;
  for (const std::string threads : {"1", "2", "3"}) {
    std::vector<std::string> merge = {"-q", "--force", "--threads", threads, "-o", "out.csv"};
    merge.insert(merge.end(), reports.begin(), reports.end());
    const ProgramRun merged = RunProgram(MERGE_MORLAN, merge, dir_->Path());
    std::vector<std::string> view = {"--force", "--threads", threads};
    // One log for each report, in the same order; warned.csv is the third and was made from
    // run1.log.
    for (const char* log : {"run1.log", "run2.log", "run1.log", "run2.log"}) view.insert(view.end(), {"--log", log});
    view.insert(view.end(), reports.begin(), reports.end());
    const ProgramRun viewed = View(view);
    const ProgramRun faulty =
        RunProgram(MERGE_MORLAN, {"--threads", threads, "-o", "out.csv", "run1.txt.csv", "invalid.csv", "headless.csv"},
                   dir_->Path());
    // The faulty merge names the same out.csv, so reading the good merge's result here relies on a
    // refused merge leaving an existing output alone.
    const std::vector<std::string> seen = {merged.Err,
                                           ReadText(File("out.csv")),
                                           viewed.Err,
                                           ReadText(File("out/view.html")),
                                           ReadText(File("out/view-diagnostics.csv")),
                                           faulty.Err};
    EXPECT_EQ(merged.Status, 0) << merged.Err;
    EXPECT_EQ(viewed.Status, 0) << viewed.Err;
    EXPECT_NE(faulty.Err.find("invalid.csv:"), std::string::npos) << faulty.Err;
    // The pass with one thread comes first and becomes the reference; those with two and three
    // threads must match it byte for byte in all six texts.
    if (first.empty()) {
      first = seen;
      continue;
    }
    for (std::size_t i = 0; i < seen.size(); ++i) EXPECT_EQ(seen[i], first[i]) << threads << " threads, output " << i;
  }
}

TEST_F(RecordsTest, BothProgramsNameAReportMadeWithWarnings) {
  const std::string named =
      "warning: warned.csv was made with 999 warnings (999 \"Lh differs\"; its record "
      "warned.csv.json lists them)\n";
  const ProgramRun merged =
      RunProgram(MERGE_MORLAN, {"-q", "-o", "out.csv", "run1.txt.csv", "warned.csv"}, dir_->Path());
  // Both logs are run1.log because that is the one warned.csv was made from. Its mismatch with
  // run2.txt is what caused the 999 warnings.
  const ProgramRun viewed = View({"--log", "run1.log", "--log", "run1.log", "run1.txt.csv", "warned.csv"});
  EXPECT_EQ(merged.Status, 0) << merged.Err;
  EXPECT_EQ(viewed.Status, 0) << viewed.Err;
  EXPECT_NE(merged.Err.find(named), std::string::npos) << merged.Err;
  EXPECT_NE(viewed.Err.find(named), std::string::npos) << viewed.Err;
}

}  // namespace
