// The record beside a node report: read back as written, refused with a reason when damaged, set
// aside when it describes another report, and the checks of reports given together.
#include <gtest/gtest.h>

#include <sstream>

#include "record/Record.h"
#include "tests/support/TestSupport.h"

namespace {

using morlan::RunRecord;
using morlan::test::ErrorOf;

RunRecord FullRecord() {
  RunRecord record;
  record.Program = "MorlanPostProcessor";
  record.Version = "1.0 (abc)";
  record.CommandLine = {"MorlanPostProcessor", "--burnin", "10%", "tree.nex", "run1.txt", "run1.log"};
  record.BurnInGiven = "10%";
  record.SamplesDropped = 100;
  record.LogKeptFrom = 101000;
  record.ThinSamples = 450;
  record.Stride = 2;
  record.Taxa = "none";
  record.Report = "run1.txt.csv";
  record.ReportBytes = 5;
  record.Nodes = 79;
  record.Tree = {"tree.nex", "../tree.nex", 1901, "ff45"};
  record.TreesInFile = 2;
  record.Tips = 40;
  record.VarRates = {"run1.txt", "run1.txt", 224204, "a644"};
  record.Samples = {1000, 450, 101000, 999000};
  record.Log = {"/dev/fd/63", "/dev/fd/63", std::nullopt, ""};
  record.LogRows = {1000, 900, 101000, 1000000};
  record.ShownWarnings = {{"Lh differs", "run1.log", 12, "run1.log:12: at iteration 2000 ..."},
                          {"trees unused", "", 0, "tree.nex: only the first of 2 trees is used"}};
  record.WarningsPerKind = {{"Lh differs", 7}, {"trees unused", 1}};
  record.PresenceEss = {{3, "0a1b", 12.5, std::nullopt}, {4, "0a1c", std::nullopt, 880.25}};
  return record;
}

TEST(RecordTest, ReadsBackWhatItWrites) {
  const RunRecord written = FullRecord();
  const std::string text = morlan::RecordText(written);
  const RunRecord read = morlan::ParseRecord(text, "run1.txt.csv.json");
  EXPECT_EQ(morlan::RecordText(read), text);
  EXPECT_EQ(read.WarningCount(), 8u);
  EXPECT_EQ(read.Log.Sha256, "");
  EXPECT_EQ(read.Log.Bytes, std::nullopt);
  EXPECT_EQ(read.ShownWarnings[1].Line, 0u);
  ASSERT_EQ(read.PresenceEss.size(), 2u);
  EXPECT_EQ(read.PresenceEss[1].Scalar, 880.25);
  EXPECT_EQ(read.PresenceEss[0].Scalar, std::nullopt);
}

TEST(RecordTest, RefusesWhatIsNoRecordNamingTheFileAndTheField) {
  std::string noOptions = morlan::RecordText(FullRecord());
  noOptions.replace(noOptions.find("\"options\""), 9, "\"choices\"");
  std::string textTaxa = morlan::RecordText(FullRecord());
  textTaxa.replace(textTaxa.find("\"propagate\": false"), 18, "\"propagate\": \"no\"");
  const struct {
    std::string text;
    std::string error;
  } cases[] = {
      {"{\n \"record\": \"node report record\",\n oops\n}",
       "r.json:3: not a node report's record: the JSON does not parse ("},
      {"{\"record\": \"a sample sheet\"}",
       "r.json: not a node report's record: expected \"record\": \"node report record\", found \"a sample sheet\""},
      {"[1, 2]", "r.json: not a node report's record: expected \"record\": \"node report record\", found none"},
      {noOptions, "r.json: not a node report's record: expected a field \"options\", found none"},
      {textTaxa, "r.json: not a node report's record: expected \"propagate\" of another type, found \"no\""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ErrorOf([&] { morlan::ParseRecord(c.text, "r.json"); }).substr(0, c.error.size()), c.error) << c.text;
  }
}

TEST(RecordTest, ARecordBesideAnotherReportIsSetAsideWithAWarning) {
  const morlan::test::ScratchDir dir("record-test");
  const std::string report = dir.Write("run1.txt.csv", "12345");
  std::ostringstream err;
  morlan::Warnings warnings(err, false);
  const auto recordBeside = [&] { return morlan::RecordsBeside({report}, 2).Get(warnings).at(0); };
  EXPECT_FALSE(recordBeside());

  dir.Write("run1.txt.csv.json", morlan::RecordText(FullRecord()));
  EXPECT_TRUE(recordBeside());
  EXPECT_EQ(err.str(), "");

  dir.Write("run1.txt.csv", "123456");
  EXPECT_FALSE(recordBeside());
  EXPECT_NE(err.str().find("the record describes a report of 5 bytes, but " + report + " has 6"), std::string::npos)
      << err.str();
}

// Reports given together: what their records say of each pair.
TEST(RecordTest, ReportsThatDoNotBelongTogetherAreRefusedOrNamed) {
  const auto with = [](auto change) {
    RunRecord record = FullRecord();
    record.ShownWarnings.clear();
    record.WarningsPerKind.clear();
    change(record);
    return std::optional<RunRecord>(record);
  };
  const auto other = with([](RunRecord& r) { r.VarRates.Sha256 = "b000"; });
  const struct {
    const char* what;
    std::optional<RunRecord> second;
    std::string error;    // without --force; "" for none
    std::string warning;  // on standard error (with --force, for a refusal)
  } cases[] = {
      {"alike", other, "", ""},
      {"no record", std::nullopt, "", ""},
      {"made with warnings", with([](RunRecord& r) {
         r.VarRates.Sha256 = "b000", r.WarningsPerKind = {{"Lh differs", 3}};
       }),
       "", "warning: b.csv was made with 3 warnings (3 \"Lh differs\"; its record b.csv.json lists them)\n"},
      {"one burn-in written two ways", with([](RunRecord& r) { r.VarRates.Sha256 = "b000", r.BurnInGiven = "10.0%"; }),
       "", ""},
      {"other burn-in", with([](RunRecord& r) { r.VarRates.Sha256 = "b000", r.BurnInGiven = std::nullopt; }), "",
       "warning: b.csv was made with no burn-in but a.csv with --burnin 10%: the runs are summarised over different "
       "stretches\n"},
      {"other thinning", with([](RunRecord& r) { r.VarRates.Sha256 = "b000", r.ThinSamples = std::nullopt; }), "",
       "warning: b.csv was made with no thinning but a.csv with --samples 450: their tests count different numbers "
       "of samples\n"},
      {"other propagation", with([](RunRecord& r) { r.VarRates.Sha256 = "b000", r.Propagate = true; }),
       "b.csv was made with --propagate but a.csv without --propagate (their records say so): a \"Node\" scale "
       "factor means another thing in each, so their scalars would differ by the option alone",
       ""},
      {"one run twice", with([](RunRecord& r) { r.VarRates.Path = "copy.txt"; }),
       "a.csv and b.csv were made from the same VarRates file (run1.txt and copy.txt, SHA-256 a644...): one run "
       "given twice looks like perfect agreement",
       ""},
  };
  const std::vector<std::string> reports = {"a.csv", "b.csv"};
  for (const auto& c : cases) {
    const morlan::Records records = {with([](RunRecord&) {}), c.second};
    for (const bool force : {false, true}) {
      std::ostringstream err;
      morlan::Warnings warnings(err, false);
      const std::string error = ErrorOf([&] { morlan::CheckRecordsAgree(reports, records, force, warnings); });
      if (c.error.empty()) {
        EXPECT_EQ(error, "no error") << c.what;
        EXPECT_EQ(err.str(), c.warning) << c.what;
      } else if (force) {
        EXPECT_EQ(err.str(), "warning: " + c.error + "; taken anyway (--force)\n") << c.what;
      } else {
        EXPECT_EQ(error, c.error + "; give --force to take them anyway") << c.what;
      }
    }
  }
}

}  // namespace
