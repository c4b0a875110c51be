// Hostile but plausible inputs, reader by reader: huge counts, huge lines and tables, a file
// that never closes what it opens, a byte-order mark. Each is read or refused with a message
// naming the file and line; any other exception, a crash or a sanitizer report is a fault.
#include <gtest/gtest.h>

#include <functional>
#include <new>
#include <string>
#include <vector>

#include "base/Activity.h"
#include "csv/ParsedTable.h"
#include "logfile/PassLogFile.h"
#include "tests/support/DenseSeries.h"
#include "tests/support/TestSupport.h"
#include "text/TextInput.h"
#include "tree/Tree.h"
#include "varrates/PassVarRates.h"

namespace morlan {
namespace {

constexpr std::string_view kBom = "\xEF\xBB\xBF";
constexpr std::size_t kMillion = 1000000;
constexpr std::size_t kTenMegabytes = 10 * kMillion;

// ((A,B),C) in preorder: 0 root, 1 AB, 2 A, 3 B, 4 C.
const std::string kTree = "#NEXUS\nbegin trees;\ntree t = ((A:1,B:1):1,C:2);\nend;\n";
const std::string kTaxa = "3\n1\tA\n2\tB\n3\tC\n";
const std::string kSampleHeader = "It\tLh\tLh+Prior\tNo Pram\tAlpha\tSig2\tNo Local\n";
const std::string kSampleStart = "1000\t-1\t-2\t3\t0.1\t0.2\t1";
const std::string kLogSettings =
    "  VR_LS_BL - gamma 2 3\nRJ Local LandscapeBL: True Threshold 0.5\n  VRNode - exp 1\n"
    "RJ Local Node: True Threshold 0.25\nIteration\tLh\n";

// `piece` `times` over, built by doubling so that a big text costs a few copies.
std::string Repeat(std::string_view piece, std::size_t times) {
  if (times == 0) return {};
  std::string text(piece);
  const std::size_t size = piece.size() * times;
  while (text.size() < size) text += text;
  text.resize(size);
  return text;
}

// A node line naming a million taxon IDs, cycling through the three taxa, then `last`.
std::string NodeLineWithAMillionIDs(std::string_view last = "") {
  return "10\t1.0\t" + std::to_string(kMillion) + Repeat("\t1\t2\t3", kMillion / 3) + "\t1" + std::string(last) + "\n";
}

// A sample line of about ten megabytes: its entries, then `tail`.
constexpr std::string_view kEntry = "\t11\t0.5\t900\tNode";
constexpr std::size_t kTenMegabyteEntries = kTenMegabytes / kEntry.size();
std::string TenMegabyteSampleLine(std::string_view tail = "") {
  return kSampleStart + Repeat(kEntry, kTenMegabyteEntries) + std::string(tail) + "\n";
}

// The settings, then a table whose rows alternate between Lh -1.5 and -2.5.
std::string LogWithRows(std::size_t rows) { return kLogSettings + Repeat("7\t-1.5\n7\t-2.5\n", rows / 2); }

enum class Reader { Tree, VarRates, Log, Csv };

class HostileInputTest : public ::testing::Test {
 protected:
  std::string Put(const std::string& name, const std::string& text) const { return dir_.Write(name, text); }

  const test::ScratchDir dir_{"hostile"};
  const std::string treeFile_ = Put("tree.nex", kTree);
};

struct RefusedCase {
  const char* what;
  Reader reader;
  std::function<std::string()> text;
  // The whole message, "@" standing for the file's path.
  std::string error;
};

void PrintTo(const RefusedCase& c, std::ostream* os) { *os << c.what; }

const std::vector<RefusedCase> kRefused = {
    {"10^18 taxa claimed", Reader::VarRates, [] { return "1000000000000000000\n1\tA\n"; },
     "@:3: the file ends where taxon line 2 of 1000000000000000000 was expected"},
    {"10^18 nodes claimed", Reader::VarRates, [] { return kTaxa + "1000000000000000000\n10\t1\t1\t1\n"; },
     "@:7: the file ends where node line 2 of 1000000000000000000 was expected"},
    {"a taxon count beyond 64 bits", Reader::VarRates, [] { return "99999999999999999999999\n"; },
     "@:1: the number of taxa \"99999999999999999999999\" is beyond the 64-bit range of whole numbers"},
    {"a million taxon IDs, then an unknown one", Reader::VarRates,
     [] { return kTaxa + "1\n" + NodeLineWithAMillionIDs("\t4"); },
     "@:6: node 10 names taxon ID 4, which no taxon line defines"},
    {"a ten-megabyte sample line ending in half an entry", Reader::VarRates,
     [] { return kTaxa + "1\n11\t1\t2\t1\t2\n" + kSampleHeader + TenMegabyteSampleLine("\t11\t0.5"); },
     "@:8: the entries from field 8 on come in groups of four (node ID, value, CrateIT, type); " +
         std::to_string(4 * kTenMegabyteEntries + 2) + " fields leave an incomplete group"},
    {"a ten-megabyte field where a node ID belongs", Reader::VarRates,
     [] {
       return kTaxa + "1\n11\t1\t2\t1\t2\n" + kSampleHeader + kSampleStart + "\t" + std::string(kTenMegabytes, '7') +
              "x\t1\t1\tNode\n";
     },
     "@:8: an entry's node ID must be a whole number, found \"" + std::string(60, '7') + "...\" (10000001 bytes)"},
    {"a tree nested 100,000 deep that never closes", Reader::Tree,
     [] { return "#NEXUS\nbegin trees;\ntree t = " + std::string(100000, '(') + "A;\nend;\n"; },
     "@:3:100011: expected ',' or ')' closing the '(' at line 3, column 100009, found ';'"},
    {"a comment that never closes", Reader::Tree, [] { return "#NEXUS\n[" + std::string(kMillion, 'x'); },
     "@:2:1: expected ']' closing the comment that starts here, found the end of the file"},
    {"a quoted field that never closes", Reader::Csv,
     [] { return "Key,Name\nk1,\"open\n" + Repeat("k2,b\n", kMillion / 5); }, "@:2: a quoted field never closes"},
    {"a node count of 0 followed by node lines", Reader::VarRates,
     [] { return kTaxa + "0\n10\t1\t2\t1\t2\n" + kSampleHeader; },
     "@:6: the number of nodes on line 5 is 0, but this line reads like a node line (node ID 10); the number must "
     "count the node lines that follow it"},
    {"ten megabytes of blanks in a prior line", Reader::Log,
     [] { return "  VR_LS_BL - gamma 2" + std::string(kTenMegabytes, ' ') + "3\n" + kLogSettings; },
     "@:1: a prior parameter must be a real number, found \"\""},
    {"a prior of five million parameters", Reader::Log,
     [] { return "  VR_LS_BL - gamma" + Repeat(" 1", 5 * kMillion) + "\n" + kLogSettings; },
     "@:1: the gamma prior takes 2 parameters, found 5000000: gamma prior (1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, "
     "... 5,000,000 parameters in all)"},
    {"a log table of 10^6 rows, the last without Lh", Reader::Log, [] { return LogWithRows(kMillion) + "7\n"; },
     "@:1000006: a row of the likelihood table needs its Lh value after a TAB, found \"7\""},
};

class Refuses : public HostileInputTest, public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(Refuses, WithAMessageNamingFileAndLine) {
  const RefusedCase& c = GetParam();
  const std::string path = Put("input", c.text());
  std::string expected = c.error;
  expected.replace(expected.find('@'), 1, path);
  const auto read = [&] {
    switch (c.reader) {
      case Reader::Tree: Trees{path}; break;
      case Reader::VarRates: PassVarRates(treeFile_, path); break;
      case Reader::Log: PassLogFile{path}; break;
      case Reader::Csv: ReadCsvTable(path); break;
    }
  };
  EXPECT_EQ(test::ErrorOf(read), expected);
}

INSTANTIATE_TEST_SUITE_P(Hostile, Refuses, ::testing::ValuesIn(kRefused));

struct ReadCase {
  const char* what;
  std::function<std::string()> text;
  // Reads the file (the VarRates reader with kTree's file) and checks what it gives.
  std::function<void(const std::string& treeFile, const std::string& path)> check;
};

void PrintTo(const ReadCase& c, std::ostream* os) { *os << c.what; }

const std::vector<ReadCase> kRead = {
    {"a node line with a million taxon IDs", [] { return kTaxa + "1\n" + NodeLineWithAMillionIDs(); },
     [](const std::string& treeFile, const std::string& path) {
       VarRatesResult result = PassVarRates(treeFile, path);
       EXPECT_EQ(result.Data.NodeList.at(0).Taxa.size(), kMillion);
       EXPECT_EQ(result.Data.NodeHash.at(10), &result.Collection.TreeList[0].Root());
     }},
    {"a sample line of ten megabytes",
     [] { return kTaxa + "1\n11\t1\t2\t1\t2\n" + kSampleHeader + TenMegabyteSampleLine(); },
     [](const std::string& treeFile, const std::string& path) {
       VarRatesResult result = PassVarRates(treeFile, path);
       ASSERT_EQ(result.Data.Sample.size(), 1u);
       EXPECT_EQ(result.Data.Sample[0].Sample.size(), kTenMegabyteEntries);
       // Every entry halves the scalar of the node of A and B, down to 0 after 1,075 halvings.
       EXPECT_EQ(morlan::test::Dense(result.Collection.TreeList[0][1].ScalarList), std::vector<double>{0.0});
     }},
    {"node IDs that all fall in one bucket of an unkeyed table",
     [] {
       // Multiples of a prime bucket count: with the identity hash every lookup would scan them all.
       std::string text = kTaxa + "20000\n";
       for (std::int64_t k = 1; k <= 20000; ++k) text += std::to_string(k * 351061) + "\t1\t2\t1\t2\n";
       return text + kSampleHeader + kSampleStart + "\t" + std::to_string(20000 * 351061LL) + "\t0.5\t1\tNode\n";
     },
     [](const std::string& treeFile, const std::string& path) {
       VarRatesResult result = PassVarRates(treeFile, path);
       EXPECT_EQ(result.Data.NodeHash.size(), 20000u);
       EXPECT_EQ(morlan::test::Dense(result.Collection.TreeList[0][1].ScalarList), std::vector<double>{0.5});
     }},
    {"a file of 2,000 trees",
     [] { return "#NEXUS\nbegin trees;\n" + Repeat("tree t = ((A,B),C);\n", 2000) + "end;\n"; },
     [](const std::string&, const std::string& path) {
       const Trees trees(path, TreesKept::FirstOnly);
       EXPECT_EQ(trees.TreeList.size(), 1u);
       EXPECT_EQ(trees.TreeCount, 2000u);
     }},
    {"a log table of 10^6 rows", [] { return LogWithRows(kMillion); },
     [](const std::string&, const std::string& path) {
       const PassLogFile log(path);
       ASSERT_EQ(log.Lh.size(), kMillion);
       EXPECT_EQ(log.Lh.back(), -2.5);
     }},
};

class Reads : public HostileInputTest, public ::testing::WithParamInterface<ReadCase> {};

TEST_P(Reads, HugeButValidInput) {
  const std::string path = Put("input", GetParam().text());
  EXPECT_NO_THROW(GetParam().check(treeFile_, path));
}

INSTANTIATE_TEST_SUITE_P(Hostile, Reads, ::testing::ValuesIn(kRead));

// Lines of the VarRates file lose trailing blanks; a tree that keeps one on a tip is named in the
// message, not only the trimmed name that no tip bears.
TEST_F(HostileInputTest, ATrailingBlankTheTreeKeepsIsNamed) {
  const std::string tree = Put("blank.nex", "#NEXUS\nbegin trees;\ntree t = ((A,B),'trail ');\nend;\n");
  const std::string run = Put("blank.txt", "3\n1\tA\n2\tB\n3\ttrail \n1\n10\t1\t2\t3\n");
  try {
    PassVarRates(tree, run);
    ADD_FAILURE() << "read without complaint";
  } catch (const Error& e) {
    EXPECT_EQ(std::string(e.what()),
              run +
                  ":6: node 10 cannot be matched to the tree: no tip of the tree is named "
                  "\"trail\"; the tree has a tip named \"trail \", which ends in whitespace that the VarRates file's "
                  "lines cannot keep (trailing whitespace is trimmed there): rename the tip");
  }
}

// Memory running out where no reader can name the input: main says what the program was doing,
// the innermost stage the failure left; stages that ended normally leave nothing.
TEST(Activity, AFailureLeavesTheInnermostStage) {
  Activity::ForgetFailed();
  { Activity done("reading the tree file tree.nex"); }
  EXPECT_EQ(Activity::Failed(), "");
  try {
    Activity outer("reading the samples of run1.txt");
    Activity inner("replaying the samples of run1.txt");
    throw std::bad_alloc();
  } catch (const std::bad_alloc&) {
  }
  EXPECT_EQ(Activity::Failed(), "replaying the samples of run1.txt");
  Activity::ForgetFailed();
}

// A UTF-8 byte-order mark at the very start of a file is skipped by every reader.
TEST_F(HostileInputTest, EveryReaderSkipsAByteOrderMark) {
  const std::string bom(kBom);
  {
    const Trees trees(Put("bom.nex", bom + kTree));
    EXPECT_EQ(trees.TreeList.at(0).Tips().at(0)->Name, "A");
  }
  {
    const VarRatesData data = LoadData(Put("bom.txt", bom + kTaxa + "1\n10\t1\t2\t1\t2\n"));
    EXPECT_EQ(data.IDTaxaMap.size(), 3u);
    EXPECT_EQ(data.NodeList.at(0).Line, 6u);
  }
  {
    // The first line is the landscape prior, whose pattern wants whitespace at the line start.
    const PassLogFile log(Put("bom.log", bom + kLogSettings + "1\t-1\n"));
    EXPECT_EQ(log.LandPriorName, "gamma");
  }
  {
    const ParsedTable table = ReadCsvTable(Put("bom.csv", bom + "Key,Value\nk,1\n"));
    EXPECT_EQ(table.Width(), 2u);
    EXPECT_EQ(table.Title(0), "Key");
    EXPECT_EQ(table.Line(0), 2u);
  }
}

}  // namespace
}  // namespace morlan
