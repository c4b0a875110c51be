// The record beside a node report: read back as written, refused with a reason when damaged, set
// aside when it describes another report, and the checks of reports given together.
#include <gtest/gtest.h>

#include <limits>
#include <nlohmann/json.hpp>
#include <sstream>

#include "base/ContentDigest.h"
#include "record/Record.h"
#include "tests/support/TestSupport.h"
#include "text/TextInput.h"

namespace {

using morlan::RunRecord;
using morlan::test::ErrorOf;

// The values fit one another, since the reader checks them against each other: 1000 samples read
// less 100 dropped leave 900, and a stride of 2 keeps 450. They start at iteration 101000 and lie
// 2000 apart, so the last is 101000 + 449 * 2000 = 999000. Change one number and its partners
// here, and the messages expected further down, must change with it.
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
  // A made-up digest of the right shape, 32 hex digits. That is enough for parsing, but a test
  // that puts the record beside a real report has to set the true digest first.
  record.ReportDigest = std::string(32, 'e');
  record.Nodes = 79;
  // 40 tips go with 79 nodes, as in a rooted binary tree: 2 * 40 - 1. The reader refuses a report
  // whose node count differs from the tree's.
  record.Tree = {"tree.nex", "../tree.nex", 1901, std::string(64, 'f')};
  record.TreesInFile = 2;
  record.Tips = 40;
  record.VarRates = {"run1.txt", "run1.txt", 224204, std::string(64, 'a')};
  record.Samples = {1000, 450, 101000, 999000};
  // An input read through a pipe has no size or digest to record, so the byte count is missing and
  // the SHA-256 is empty. Both must survive the round trip as "absent" and not turn into a fault.
  record.Log = {"/dev/fd/63", "/dev/fd/63", std::nullopt, ""};
  record.LogRows = {1000, 900, 101000, 1000000};
  record.ShownWarnings = {{"Lh differs", "run1.log", 12, "run1.log:12: at iteration 2000 ..."},
                          {"trees unused", "", 0, "tree.nex: only the first of 2 trees is used"}};
  record.WarningsPerKind = {{"Lh differs", 7}, {"trees unused", 1}};
  // Between them the two nodes cover both halves of a missing value: node 3 has no ESS for its
  // scalar, node 4 none for its beta. The reals here are exact in binary, so the tests can compare
  // them with plain equality.
  record.PresenceEss = {{3, std::string(32, 'b'), 12.5, std::nullopt}, {4, std::string(32, 'c'), std::nullopt, 880.25}};
  record.Trace = {58.5, std::nullopt, false, "not converged: bulk-ESS 58 is not above 100; tail-ESS is not defined",
                  "the test assumes 630 independent samples, the trace supports 58: read Sig (ESS)"};
  // The last two fields are the first occupied bin and the counts from there on: 2 + 0 + 30 + 8 =
  // 40, the n in front, in bins 4 to 7 of the run's 32. The quantiles rise and the HPD interval
  // runs from -1.125 to 1.0, as the reader demands.
  const morlan::PresentSummary beta{40, 0.25, 0.5, -1.0, 0.0, 0.75, 1.25, -1.125, 1.0, 4, {2, 0, 30, 8}};
  // Beyond single precision's range, a scale factor keeps its double's digits.
  const morlan::PresentSummary scalar{450, 3.5, 3.25, 1e-300, 2.75, 4.0, 6.0, 1e-300, 5e300, 20, {10, 440}};
  // Nodes must stand in rising ID order. Node 3 has no scalar summary and node 4 has both, so the
  // optional part is read both ways.
  record.Posterior = morlan::Posteriors{morlan::ParameterBins{false, -1.5, 2.5, 32},
                                        morlan::ParameterBins{true, -2.0, 3.0, 32},
                                        {{3, beta, std::nullopt}, {4, beta, scalar}}};
  // Counts up to 39, two base-36 digits each; none slower; betas 0 to 4, 90 samples each.
  for (std::string_view kind : morlan::SHIFT_KINDS) record.Shifts.push_back({std::string(kind), {}});
  // One count for each of the 450 samples kept; the reader refuses a trace of another length.
  for (std::uint32_t i = 0; i < 450; ++i) {
    // As 7 and 40 share no factor, the counts run through 0 to 39. The largest, 39, is "13" in
    // base 36 (1 * 36 + 3), which forces two digits a sample, while the other kinds need one.
    record.Shifts[0].PerSample.push_back(i * 7 % 40);
    record.Shifts[1].PerSample.push_back(i % 3);
    record.Shifts[2].PerSample.push_back(0);
    record.Shifts[3].PerSample.push_back(i % 5);
  }
  return record;
}

// The round trip is checked on the text, which covers the written fields at once; the single
// checks after it pin down values that could be lost the same way in both directions, above all
// the missing ones.
TEST(RecordTest, ReadsBackWhatItWrites) {
  const RunRecord written = FullRecord();
  const std::string text = morlan::RecordText(written);
  const RunRecord read = morlan::ParseRecord(text, "run1.txt.csv.json");
  EXPECT_EQ(morlan::RecordText(read), text);
  // The total comes from the counts per kind, 7 + 1, not from the two warnings shown.
  EXPECT_EQ(read.WarningCount(), 8u);
  EXPECT_EQ(read.Log.Sha256, "");
  EXPECT_EQ(read.Log.Bytes, std::nullopt);
  EXPECT_EQ(read.ShownWarnings[1].Line, 0u);
  ASSERT_EQ(read.PresenceEss.size(), 2u);
  EXPECT_EQ(read.PresenceEss[1].Scalar, 880.25);
  EXPECT_EQ(read.PresenceEss[0].Scalar, std::nullopt);
  ASSERT_TRUE(read.Trace);
  EXPECT_EQ(read.Trace->EssBulk, 58.5);
  EXPECT_FALSE(read.Trace->Converged);
  ASSERT_EQ(read.Shifts.size(), 4u);
  EXPECT_EQ(read.Shifts[0].PerSample, written.Shifts[0].PerSample);
  EXPECT_EQ(read.Shifts[3].Kind, "betas");
  // The distribution is indexed by count: the betas cycle through 0 to 4 over 450 samples, so the
  // five entries hold 90 each.
  EXPECT_EQ(morlan::CountDistribution(read.Shifts[3].PerSample), std::vector<std::uint64_t>(5, 90));
  // A record of an earlier version judged no trace.
  nlohmann::ordered_json earlier = nlohmann::ordered_json::parse(text);
  // The format stays at 3 here, so a missing trace is accepted by itself, unlike a missing kind of
  // shift, which is refused.
  earlier.erase("trace");
  EXPECT_FALSE(morlan::ParseRecord(earlier.dump(1), "run1.txt.csv.json").Trace);
  ASSERT_TRUE(read.Posterior);
  ASSERT_EQ(read.Posterior->Nodes.size(), 2u);
  EXPECT_FALSE(read.Posterior->Nodes[0].Scalar);
  EXPECT_EQ(read.Posterior->Nodes[1].Scalar->Counts, (std::vector<std::uint32_t>{10, 440}));
  EXPECT_EQ(read.Posterior->Nodes[1].Beta->HpdLow, -1.125);
  EXPECT_TRUE(read.Posterior->ScalarBins->Log2);
  // Nor did a record of the second format hold the parameters' distributions.
  earlier.erase("posterior");
  earlier.erase("shifts");
  // The two fields have to go before the format is lowered: a record of format 2 that still holds
  // "posterior" is refused for an unknown field.
  earlier["format"] = 2;
  EXPECT_FALSE(morlan::ParseRecord(earlier.dump(1), "run1.txt.csv.json").Posterior);
}

// The record's text is laid out exactly as the JSON library lays out the same values, whatever
// the presence ESS holds: none, whole numbers, both forms of a real, values that are no number.
TEST(RecordTest, IsLaidOutAsTheJsonLibraryLaysItOut) {
  // JSON has no infinity and the library writes null for it, so the record's writer has to do the
  // same. The key with a quote in it checks the escaping; it would not pass ParseRecord, but this
  // test reads the text with the library alone.
  const double inf = std::numeric_limits<double>::infinity();
  const std::vector<std::vector<morlan::NodeEss>> cases = {
      {},
      {{0, std::string(32, 'a'), 20000.0, 1.5e-7}},
      {{7, std::string(32, '0'), 123456789012.375, std::nullopt}, {8, "a\"b", inf, 1e22}},
  };
  for (const auto& ess : cases) {
    RunRecord record = FullRecord();
    // The posterior is laid out a node a line, more compactly than the library would.
    record.Posterior.reset();
    record.PresenceEss = ess;
    const std::string text = morlan::RecordText(record);
    // An ordered_json keeps the fields in the order they were read, so a difference here is one of
    // spacing, number form or escaping and not of sorting. The indent is one space, and the text
    // ends with a newline that dump does not add.
    EXPECT_EQ(nlohmann::ordered_json::parse(text).dump(1) + "\n", text) << text;
  }
}

// The written record with the value at `pointer` replaced by `value` (JSON text), or removed
// where `value` is empty.
std::string Changed(const std::string& pointer, const std::string& value) {
  // Starting from a fresh, valid record means the change made below is the one fault in it, so the
  // error can be blamed on that.
  nlohmann::ordered_json json = nlohmann::ordered_json::parse(morlan::RecordText(FullRecord()));
  const nlohmann::ordered_json::json_pointer at(pointer);
  // Removal goes through the parent, which must be an object, as the last step of the pointer is
  // used as a key.
  if (value.empty()) {
    json[at.parent_pointer()].erase(at.back());
  } else {
    // Indexing by pointer creates a member that is missing, which is how the cases add unknown
    // fields such as "/options/extra". The value has to be JSON itself, so a string brings its own
    // quotes.
    json[at] = nlohmann::ordered_json::parse(value);
  }
  return json.dump(1);
}

// The written record with LhR2 as `value` as it stands: a value nlohmann's parser refuses.
std::string LhR2(const std::string& value) {
  // The value is put into the text directly, because Changed would parse it first: 1e999 would
  // throw there, before ParseRecord saw it.
  std::string text = morlan::RecordText(FullRecord());
  return text.replace(text.find("\"LhR2\": null"), 13, "\"LhR2\": " + value);
}

// Every fault is refused, naming the record, the field and the value found, quoted and cut.
TEST(RecordTest, RefusesWhatIsNoRecordNamingTheFileAndTheField) {
  const std::string prefix = "r.json: not a node report's record: ";
  const std::string whole = "a whole number from 0 on, found ";
  const std::string ess = "presence_ess/0/beta";
  // The limit lies above the 450 samples kept, since an effective size may exceed the number of
  // samples: FullRecord's 880.25 is valid.
  const std::string tooMuch = "an effective sample size above 0 and at most 1193.95 (for 450 samples kept), found ";
  // The next few texts are huge on purpose. A long string, deep nesting and a great many fields
  // must each end in a short message, without the input being echoed whole.
  const std::string long1 = "\"" + std::string(100000, 'x') + "\"";
  const std::string deep = std::string(100000, '[') + std::string(100000, ']');
  std::string wide = morlan::RecordText(FullRecord());
  // Cutting at the last brace opens the outermost object again, so the 80000 fields join the top
  // level. The first of them, "k0", is the one the error names.
  wide.resize(wide.rfind('}'));
  for (int i = 0; i < 80000; ++i) wide += ", \"k" + std::to_string(i) + "\": 0";
  wide += "}";
  // The opening 1 and 80 more make 81 counts, one too many: with 79 nodes a sample can hold from 0
  // to 79 shifts, which is 80 different counts.
  std::string eightyOneCounts = "[1";
  for (int i = 0; i < 80; ++i) eightyOneCounts += ", 1";
  eightyOneCounts += "]";
  // Values are chosen to pass the earlier checks and fail at the one meant. [449, 1, 0] sums to
  // the 450 samples, so its closing zero is at fault; a trace of 450 zeros has the right length
  // and range but contradicts the 90 samples at each count; first bin 29 with four counts would
  // reach bin 32, when the last is 31; counts 30 and 11 make 41, above n = 40.
  const struct {
    std::string text;
    std::string error;  // after the prefix
  } cases[] = {
      {"{\n \"record\": \"node report record\",\n oops\n}", "r.json:3: not a node report's record: expected JSON"},
      {"{\"record\": \"a sample sheet\"}", "record: expected \"node report record\", found \"a sample sheet\""},
      {"[1, 2]", "expected \"record\": \"node report record\", found none"},
      {Changed("/options", ""), "options: expected a field \"options\", found none"},
      {Changed("/options/propagate", "\"no\""), "options.propagate: expected true or false, found \"no\""},
      {Changed("/options/thinning/every", "0"),
       "options.thinning.every: expected a whole number from 1 to 9223372036854775807, found 0"},
      {Changed("/options/thinning/every", "-3"), "options.thinning.every: expected a whole number from 1"},
      {Changed("/options/thinning/every", "2.5"), "options.thinning.every: expected a whole number from 1"},
      {Changed("/options/burnin/samples_dropped", "-5"), "options.burnin.samples_dropped: expected " + whole + "-5"},
      {Changed("/options/burnin/samples_dropped", "1001"),
       "options.burnin.samples_dropped: expected at most inputs.varrates.samples_read, found 1001"},
      {Changed("/inputs/varrates/samples_kept", "1e300"), "inputs.varrates.samples_kept: expected " + whole + "1e+300"},
      {Changed("/inputs/tree/bytes", "-1"), "inputs.tree.bytes: expected " + whole + "-1"},
      {Changed("/report/nodes", "5"), "inputs.tree.nodes: expected report.nodes, 5, found 79"},
      {Changed("/format", "4"), "format: expected a format from 1 to 3 (a later program's record?), found 4"},
      {Changed("/format", "2"), "expected only the fields the schema lists, found the field \"posterior\""},
      {Changed("/shifts/faster", ""), "shifts.faster: expected a field \"faster\", found none"},
      {Changed("/shifts/betas/digits", "8"), "shifts.betas.digits: expected a whole number from 1 to 7, found 8"},
      {Changed("/shifts/betas/distribution", "[449, 1, 0]"),
       "shifts.betas.distribution[2]: expected a count found in some sample, above 0, found 0"},
      {Changed("/shifts/betas/distribution", "[1, 1]"),
       "shifts.betas.distribution: expected samples summing to inputs.varrates.samples_kept, 450, found a sum of 2"},
      {Changed("/shifts/betas/distribution", eightyOneCounts),
       "shifts.betas.distribution: expected from 1 to 80 counts (report.nodes + 1), found an array"},
      {Changed("/shifts/betas/distribution", "[]"), "shifts.betas.distribution: expected from 1 to 80 counts"},
      {Changed("/shifts/betas/trace", "\"00\""),
       "shifts.betas.trace: expected 1 digit for each of the 450 samples kept, found 2 characters"},
      {Changed("/shifts/betas/trace", "\"" + std::string(450, 'Z') + "\""),
       "shifts.betas.trace: expected base-36 digits (0-9, a-z), found the character \"Z\""},
      {Changed("/shifts/betas/trace", "\"" + std::string(450, '9') + "\""),
       "shifts.betas.trace: expected counts up to 4 (the distribution's), found the count 9 of sample 1"},
      {Changed("/shifts/betas/trace", "\"" + std::string(450, '0') + "\""),
       "shifts.betas.trace: expected the counts the distribution gives, found other counts"},
      {Changed("/format", ""), "format: expected a field \"format\", found none"},
      {Changed("/program", "\"OtherTool\""), "program: expected \"MorlanPostProcessor\", found \"OtherTool\""},
      {Changed("/presence_ess/0/beta", "-5"), "presence_ess[0].beta: expected " + tooMuch + "-5"},
      {Changed("/presence_ess/0/beta", "0"), "presence_ess[0].beta: expected " + tooMuch + "0"},
      {Changed("/presence_ess/0/beta", "1e308"), "presence_ess[0].beta: expected " + tooMuch + "1e+308"},
      {Changed("/presence_ess/0/node", "79"), "presence_ess[0].node: expected a node ID below report.nodes, 79"},
      {Changed("/presence_ess/0/key", "\"<b>\""), "presence_ess[0].key: expected 32 lower-case hex digits"},
      {Changed("/inputs/tree/sha256", "\"<img src=ab\""), "inputs.tree.sha256: expected 64 lower-case hex digits"},
      {Changed("/report/xxh3_128", "null"), "report.xxh3_128: expected 32 lower-case hex digits, found null"},
      {Changed("/warnings/count", "9"), "warnings.count: expected the sum of warnings.per_kind, 8, found 9"},
      {Changed("/warnings/per_kind/Lh differs", "0"),
       "warnings.per_kind[\"Lh differs\"]: expected a whole number "
       "from 1 on, found 0"},
      {Changed("/options/extra", "1"), "options: expected only the fields the schema lists, found the field \"extra\""},
      {Changed("/options/thinning/every", long1),
       "options.thinning.every: expected a whole number from 1 to "
       "9223372036854775807, found \"xxx"},
      {Changed("/options/" + std::string(300, 'y') + "\a", "1"),
       "options: expected only the fields the schema lists, found the field \"yyy"},
      {Changed("/version", "[1]"), "version: expected a string, found an array"},
      {Changed("/options/taxa", long1), "options.taxa: expected \"columns\", \"joined\" or \"none\", found \"xxx"},
      {Changed("/options/burnin/given", "\"1\\u001b[31m\\u0007" + std::string(100000, '9') + "\""),
       "options.burnin.given: expected a burn-in such as 5000 or 10%, found \"1\\x1B[31m\\x07999"},
      {Changed("/posterior/nodes/0/beta/0", "0"),
       "posterior.nodes[0].beta[0]: expected a whole number from 1 to the samples kept, 450, found 0"},
      {Changed("/posterior/nodes/0/beta", "[1, 2]"), "posterior.nodes[0].beta: expected [n, mean, median"},
      {Changed("/posterior/nodes/0/beta/3", "0.6"), "posterior.nodes[0].beta: expected quantiles rising"},
      {Changed("/posterior/nodes/0/beta/8", "-2"), "posterior.nodes[0].beta[8]: expected the HPD interval's high"},
      {Changed("/posterior/nodes/0/beta/10", "[30, 11]"),
       "posterior.nodes[0].beta[10][1]: expected counts adding up to at most n, 40, found 11"},
      {Changed("/posterior/nodes/0/beta/9", "29"),
       "posterior.nodes[0].beta[10]: expected at most the run's 32 bins from the first bin on"},
      {Changed("/posterior/beta_bins", "null"), "posterior.nodes[0].beta[10]: expected at most the run's 0 bins"},
      {Changed("/posterior/nodes/1/node", "3"), "posterior.nodes[1].node: expected a node ID from 4 (the nodes"},
      {Changed("/posterior/scalar_bins/scale", "\"linear\""),
       "posterior.scalar_bins.scale: expected \"log2\", found \"linear\""},
      {Changed("/posterior/beta_bins/high", "-1.5"), "posterior.beta_bins.high: expected a number above low"},
      {LhR2("1e999"), "expected numbers a double can hold, found a larger one"},
      {LhR2(deep), "expected values nested at most 8 deep, found deeper ones"},
      {wide, "expected only the fields the schema lists, found the field \"k0\""},
  };
  for (const auto& c : cases) {
    const std::string error = ErrorOf([&] { morlan::ParseRecord(c.text, "r.json"); });
    // A syntax error is placed by line, so its case spells out the whole beginning; the others get
    // the common prefix, which has no line.
    const std::string expected = c.error.rfind("r.json:3:", 0) == 0 ? c.error : prefix + c.error;
    // Just the beginning is compared, so a case may stop early, as it does where the value found
    // is cut. A text that is wrongly accepted fails too, because ErrorOf then gives "no error".
    EXPECT_EQ(error.substr(0, expected.size()), expected) << c.text.substr(0, 200);
    // Short, whatever the value; nothing of the JSON library's own wording.
    EXPECT_LT(error.size(), 300u) << error.substr(0, 400);
    EXPECT_EQ(error.find("json.exception"), std::string::npos) << error;
  }
}

// Records of the earlier formats are read as before: the first holds no digest of its report,
// neither counts shifts.
TEST(RecordTest, ReadsRecordsOfTheEarlierFormats) {
  // The trace judgement is left in and must not disturb the older formats. The fields newer than
  // format 2 are removed first, then the digest for format 1, whose absence reads as an empty
  // string.
  nlohmann::ordered_json json = nlohmann::ordered_json::parse(morlan::RecordText(FullRecord()));
  json.erase("shifts");
  json.erase("posterior");
  json["format"] = 2;
  const RunRecord second = morlan::ParseRecord(json.dump(1), "r.json");
  EXPECT_TRUE(second.Shifts.empty());
  EXPECT_EQ(second.ReportDigest, std::string(32, 'e'));
  json["format"] = 1;
  json["report"].erase("xxh3_128");
  EXPECT_EQ(morlan::ParseRecord(json.dump(1), "r.json").ReportDigest, "");
}

// A record is its report's own only while the report has the size and content digest it was
// written with; one far larger than its report could need is refused unread.
TEST(RecordTest, ARecordBesideAnotherReportIsSetAsideWithAWarning) {
  const morlan::test::ScratchDir dir("record-test");
  const std::string report = dir.Write("run1.txt.csv", "12345");
  std::ostringstream err;
  morlan::Warnings warnings(err, false);
  // The records are looked up anew at each call, so the lambda sees whatever the lines before it
  // wrote. The first call finds no record at all, which is no reason for a warning: the stream is
  // still checked to be empty after the second.
  const auto recordBeside = [&] { return morlan::RecordsBeside({report}, 2).Get(warnings).at(0); };
  EXPECT_FALSE(recordBeside());

  RunRecord record = FullRecord();
  morlan::ContentDigest digest;
  digest.Add("12345");
  // FullRecord already gives 5 bytes, the length of "12345"; its digest is a dummy and must be
  // replaced for the record to match.
  record.ReportDigest = digest.Hex();
  dir.Write("run1.txt.csv.json", morlan::RecordText(record));
  EXPECT_TRUE(recordBeside());
  EXPECT_EQ(err.str(), "");

  // The same length with other content, so the size agrees and the digest alone can tell the
  // reports apart.
  dir.Write("run1.txt.csv", "54321");
  EXPECT_FALSE(recordBeside());
  EXPECT_NE(err.str().find("the record describes a report of content digest " + digest.Hex().substr(0, 12) +
                           "..., but " + report + " has "),
            std::string::npos)
      << err.str();

  // Now the size differs, and the message speaks of bytes, not digests. The stream still holds the
  // earlier warning, hence the search within it.
  dir.Write("run1.txt.csv", "123456");
  EXPECT_FALSE(recordBeside());
  EXPECT_NE(err.str().find("the record describes a report of 5 bytes, but " + report + " has 6"), std::string::npos)
      << err.str();

  // 20 * 1048576 + 25 = 20,971,545 bytes, one more than the limit in the message. The file is
  // nothing but spaces, so a complaint about its size and not its syntax shows that the size is
  // checked first. Unlike a mismatch, this is an error and not a warning.
  dir.Write("run1.txt.csv.json", std::string((20 << 20) + 25, ' '));
  EXPECT_EQ(ErrorOf(recordBeside), report +
                                       ".json: not a node report's record: expected at most 20,971,544 bytes beside " +
                                       morlan::Quoted(report) + ", found 20,971,545 bytes");
}

// Reports given together: what their records say of each pair.
TEST(RecordTest, ReportsThatDoNotBelongTogetherAreRefusedOrNamed) {
  // Warnings are cleared because FullRecord's own 8 would add a "made with" warning to the pairs
  // and hide what a case is about.
  const auto with = [](auto change) {
    RunRecord record = FullRecord();
    record.ShownWarnings.clear();
    record.WarningsPerKind.clear();
    change(record);
    return std::optional<RunRecord>(record);
  };
  // Two records count as the same run when their VarRates digests agree, so a case about anything
  // else needs a second digest, or it would be refused as one run given twice.
  const auto other = with([](RunRecord& r) { r.VarRates.Sha256 = std::string(64, 'b'); });
  // Differences in burn-in or thinning give a warning, while different propagation and a repeated
  // run are refused. Burn-ins are compared by value, so 10% and 10.0% agree; runs are compared by
  // digest, so another path does not hide a copy.
  const struct {
    const char* what;
    std::optional<RunRecord> second;
    std::string error;    // without --force; "" for none
    std::string warning;  // on standard error (with --force, for a refusal)
  } cases[] = {
      {"alike", other, "", ""},
      {"no record", std::nullopt, "", ""},
      {"made with warnings", with([](RunRecord& r) {
         r.VarRates.Sha256 = std::string(64, 'b'), r.WarningsPerKind = {{"Lh differs", 3}};
       }),
       "", "warning: b.csv was made with 3 warnings (3 \"Lh differs\"; its record b.csv.json lists them)\n"},
      {"one burn-in written two ways",
       with([](RunRecord& r) { r.VarRates.Sha256 = std::string(64, 'b'), r.BurnInGiven = "10.0%"; }), "", ""},
      {"other burn-in",
       with([](RunRecord& r) { r.VarRates.Sha256 = std::string(64, 'b'), r.BurnInGiven = std::nullopt; }), "",
       "warning: b.csv was made with no burn-in but a.csv with --burnin 10%: the runs are summarised over different "
       "stretches\n"},
      {"other thinning",
       with([](RunRecord& r) { r.VarRates.Sha256 = std::string(64, 'b'), r.ThinSamples = std::nullopt; }), "",
       "warning: b.csv was made with no thinning but a.csv with --samples 450: their tests count different numbers "
       "of samples\n"},
      {"other propagation", with([](RunRecord& r) { r.VarRates.Sha256 = std::string(64, 'b'), r.Propagate = true; }),
       "b.csv was made with --propagate but a.csv without --propagate (their records say so): a \"Node\" scale "
       "factor means another thing in each, so their scalars would differ by the option alone",
       ""},
      {"one run twice", with([](RunRecord& r) { r.VarRates.Path = "copy.txt"; }),
       "a.csv and b.csv were made from the same VarRates file (\"run1.txt\" and \"copy.txt\", SHA-256 aaaaaaaaaaaa...): one run "
       "given twice looks like perfect agreement",
       ""},
  };
  const std::vector<std::string> reports = {"a.csv", "b.csv"};
  for (const auto& c : cases) {
    const morlan::Records records = {with([](RunRecord&) {}), c.second};
    // Both settings are tried on each pair: a plain warning must read the same with and without
    // force, and a pair without a fault must stay silent in both.
    for (const bool force : {false, true}) {
      std::ostringstream err;
      morlan::Warnings warnings(err, false);
      const std::string error = ErrorOf([&] { morlan::CheckRecordsAgree(reports, records, force, warnings); });
      if (c.error.empty()) {
        EXPECT_EQ(error, "no error") << c.what;
        EXPECT_EQ(err.str(), c.warning) << c.what;
      } else if (force) {
        // With force the refusal is not lost but becomes a warning with the same wording, so the
        // user still learns what was overridden.
        EXPECT_EQ(err.str(), "warning: " + c.error + "; taken anyway (--force)\n") << c.what;
      } else {
        EXPECT_EQ(error, c.error + "; give --force to take them anyway") << c.what;
      }
    }
  }
}

}  // namespace
