/*
 * Writes small tree and VarRates files, runs the VarRates code on them and checks the outcome.
 * LoadData, ReSampleData and DropBurnIn are called directly where loading, thinning or burn-in is
 * at stake; the replay tests go through PassVarRates, which takes a tree file and a rates file and
 * leaves each tree node with a beta and a scalar per kept sample. A replay input is put together
 * from a tree, a head with taxon and node lines, and sample lines. All files share one scratch
 * directory and reuse a few names, so a file keeps its content only until the next write under
 * that name.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <numeric>
#include <optional>

#include "burnin/BurnIn.h"
#include "tests/support/DenseSeries.h"
#include "tests/support/PercentBurnIn.h"
#include "tests/support/TestSupport.h"
#include "text/TextInput.h"
#include "varrates/PassVarRates.h"

using namespace morlan;

namespace {

// The static is built on the first call and then shared, so the directory is the same for all
// tests of this program and a path can be worked out before its file is written.
const test::ScratchDir& Scratch() {
  static const test::ScratchDir scratch("varrates-test");
  return scratch;
}

// Returns the path of the written file, ready to be passed to the code that reads it. A second
// write under the same name replaces the first.
std::string WriteFile(const std::string& name, const std::string& text) { return Scratch().Write(name, text); }

// ((A,B),(C,D)) in preorder: 0 root, 1 AB, 2 A, 3 B, 4 CD, 5 C, 6 D.
const std::string kTree = "#NEXUS\nbegin trees;\ntree t = ((A:1,B:1):1,(C:1,D:1):1);\nend;\n";
const std::string kHead =
    "4\n1\tA\n2\tB\n3\tC\n4\tD\n"
    "4\n10\t1.0\tx\t1\t2\n11\t1.0\tx\t3\t4\n12\t0.5\tx\t1\n13\t1.0\tx\t2\t1\t2\n"
    "It\tLh\tLh+Prior\tNo Pram\tAlpha\tSig2\tNo Nodes\n";

// Seven fixed fields, so the entries begin at field 8. Each entry brings its own leading tab and
// has four fields: node ID, value, CrateIT, type. The seventh field stays 0 whatever entries
// follow, so the tests that use this helper depend on the entries being found from the fields
// themselves.
std::string Sample(const std::string& entries) { return "1\t-1.5\t-2.5\t0\t0.1\t0.2\t0" + entries + "\n"; }

// Keeps the parts of the result that the tests look at. The accessors take a preorder node index
// and return one value per kept sample of the first tree.
struct Replayed {
  Trees Collection;
  ShiftCounts Shifts;
  std::vector<double> Beta(std::size_t node) const { return test::Dense(Collection.TreeList[0][node].BetaList); }
  std::vector<double> Scalar(std::size_t node) const { return test::Dense(Collection.TreeList[0][node].ScalarList); }
};

// Both files are written before the call. A size of -1 keeps every sample; other values go to the
// thinning.
Replayed ReplayOn(const std::string& treeText, const std::string& text, bool propagate, std::int64_t size = -1) {
  std::string tree = WriteFile("tree.nex", treeText);
  std::string rates = WriteFile("rates.txt", text);
  VarRatesResult read = PassVarRates(tree, rates, propagate, {size});
  // Returning a local moves it as a whole but not its members, so the moves are spelled out to
  // avoid copying the trees and counts.
  return {std::move(read.Collection), std::move(read.Shifts)};
}

// The usual case: the balanced four-tip tree with its matching head. The node IDs in the samples
// must be among 10 to 13.
Replayed Replay(const std::string& samples, bool propagate = false, std::int64_t size = -1) {
  return ReplayOn(kTree, kHead + samples, propagate, size);
}

TEST(ReplayTest, AppliesEntriesByType) {
  // Four samples. The first puts 2 and 3 on tip A, which multiply to 6; the second has no entries;
  // the third sets two betas on one node, where the later replaces the earlier; the fourth carries
  // a type that is not known.
  Replayed r = Replay(Sample("\t12\t2.0\t0\tNode\t12\t3.0\t0\tBranch") + Sample("") +
                      Sample("\t10\t0.4\t0\tLS_Beta\t10\t-0.7\t0\tLS_Beta") + Sample("\t11\t5.0\t0\tFoo"));
  EXPECT_EQ(r.Scalar(2), (std::vector<double>{6.0, 1.0, 1.0, 1.0}));  // Node x Branch on tip A
  EXPECT_EQ(r.Scalar(1), (std::vector<double>{1.0, 1.0, 1.0, 1.0}));
  EXPECT_EQ(r.Beta(1), (std::vector<double>{0.0, 0.0, -0.7, 0.0}));   // the later beta wins, then resets
  EXPECT_EQ(r.Scalar(4), (std::vector<double>{1.0, 1.0, 1.0, 1.0}));  // an unknown type changes nothing
  // Every node gets a value for every sample, also nodes that no entry names, so lists of
  // different nodes line up by sample.
  for (const Node& node : r.Collection.TreeList[0]) {
    EXPECT_EQ(node.BetaList.Size(), 4u);
    EXPECT_EQ(node.ScalarList.Size(), 4u);
  }
}

TEST(ReplayTest, PropagatesNodeFactorsDownTheClade) {
  // The Node factor 2 reaches AB and both its tips, and the Branch factor 3 stays on A, giving 2 *
  // 3 = 6 there and 2 on B. The root and the CD side keep 1, because a factor travels down and
  // never up or across.
  Replayed r = Replay(Sample("\t10\t2.0\t0\tNode\t12\t3.0\t0\tBranch"), true);
  const std::vector<double> expected = {1.0, 2.0, 6.0, 2.0, 1.0, 1.0, 1.0};
  for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(r.Scalar(i)[0], expected[i]) << i;
}

// (((A,B),C),D) in preorder: 0 root, 1 ABC, 2 AB, 3 A, 4 B, 5 C, 6 D. Node 2 is an inner node
// below an inner node, so a factor that reaches only direct children misses A and B.
const std::string kLadderTree = "#NEXUS\nbegin trees;\ntree t = (((A:1,B:1):1,C:1):1,D:1);\nend;\n";
// Here 20 is node 1 (ABC), 21 is node 2 (AB) and 22 is tip A, node 3. The root and the tips B, C
// and D have no line of their own, so a value on them can only come from propagation.
const std::string kLadderHead =
    "4\n1\tA\n2\tB\n3\tC\n4\tD\n"
    "3\n20\t1.0\tx\t1\t2\t3\n21\t1.0\tx\t1\t2\n22\t1.0\tx\t1\n"
    "It\tLh\tLh+Prior\tNo Pram\tAlpha\tSig2\tNo Nodes\n";

// The two-sample cases put different kinds of entry in neighbouring samples, so a value left over
// from the first would appear in the second.
TEST(ReplayTest, EachSampleStartsFromNeutralValuesAndNodeFactorsReachTheWholeClade) {
  struct Case {
    const char* what;
    // The entries of each sample, to be wrapped by Sample; an empty string is a sample without
    // entries. Element s here belongs to element s of betas and scalars, so the three must have
    // equal length.
    std::vector<std::string> samples;
    bool propagate;
    // Per sample, the Beta and the Scalar of the nodes 0 to 6.
    std::vector<std::vector<double>> betas, scalars;
  };
  // A node without a parameter has beta 0 and scalar 1. Seven values each, one per node of the
  // ladder tree.
  const std::vector<double> none = {0, 0, 0, 0, 0, 0, 0};
  const std::vector<double> neutral = {1, 1, 1, 1, 1, 1, 1};
  // In the nested case, 2 on ABC reaches nodes 1 to 5, 3 on AB raises nodes 2 to 4 to 6, and 5 on
  // tip A alone makes 30. In the last case 2 * 0.5 is exactly 1 in binary, so the node counts as
  // having no shift, even though two entries named it.
  const std::vector<Case> cases = {
      {"a beta, then a scale factor on the same node",
       {"\t21\t0.4\t0\tLS_Beta", "\t21\t2.0\t0\tBranch"},
       false,
       {{0, 0, 0.4, 0, 0, 0, 0}, none},
       {neutral, {1, 1, 2, 1, 1, 1, 1}}},
      {"a scale factor, then a beta on the same node",
       {"\t21\t2.0\t0\tNode", "\t21\t0.4\t0\tLS_Beta"},
       false,
       {none, {0, 0, 0.4, 0, 0, 0, 0}},
       {{1, 1, 2, 1, 1, 1, 1}, neutral}},
      {"a propagated factor, then a beta on a tip it reached",
       {"\t20\t2.0\t0\tNode", "\t22\t0.4\t0\tLS_Beta"},
       true,
       {none, {0, 0, 0, 0.4, 0, 0, 0}},
       {{1, 2, 2, 2, 2, 2, 1}, neutral}},
      {"nested propagated factors and a branch factor multiply",
       {"\t20\t2.0\t0\tNode\t21\t3.0\t0\tNode\t22\t5.0\t0\tBranch"},
       true,
       {none},
       {{1, 2, 6, 30, 6, 2, 1}}},
      {"without propagation a node factor acts on its node alone",
       {"\t20\t2.0\t0\tNode\t21\t3.0\t0\tNode"},
       false,
       {none},
       {{1, 2, 3, 1, 1, 1, 1}}},
      {"factors that multiply to 1 leave no shift; one below 1 slows",
       {"\t21\t2.0\t0\tNode\t21\t0.5\t0\tBranch\t22\t0.25\t0\tBranch\t20\t0.3\t0\tLS_Beta", ""},
       false,
       {{0, 0.3, 0, 0, 0, 0, 0}, none},
       {{1, 1, 1, 0.25, 1, 1, 1}, neutral}},
  };
  // A sample's shifts: its nodes with a parameter, as the report counts presence.
  const auto count = [](const std::vector<double>& values, auto present) {
    // std::count_if returns a signed type, hence the cast to an unsigned count.
    return static_cast<std::uint32_t>(std::count_if(values.begin(), values.end(), present));
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string samples;
    for (const std::string& entries : c.samples) samples += Sample(entries);
    const Replayed r = ReplayOn(kLadderTree, kLadderHead + samples, c.propagate);
    // Beta and Scalar give all samples of one node, while the table lists all nodes of one sample,
    // so the values are regrouped by sample first. The at calls throw if a list is shorter than
    // the number of samples.
    for (std::size_t s = 0; s < c.samples.size(); ++s) {
      std::vector<double> betas, scalars;
      for (std::size_t node = 0; node < 7; ++node) {
        betas.push_back(r.Beta(node).at(s));
        scalars.push_back(r.Scalar(node).at(s));
      }
      EXPECT_EQ(betas, c.betas[s]) << "sample " << s + 1;
      EXPECT_EQ(scalars, c.scalars[s]) << "sample " << s + 1;
      // The expected counts come from the values just read. For the first sample of the last case,
      // with 0.25 on tip A and beta 0.3 on ABC, they are one scalar, none faster, one slower and
      // one beta.
      EXPECT_EQ(r.Shifts.Scalars.at(s), count(scalars, [](double v) { return v != 1; })) << "sample " << s + 1;
      EXPECT_EQ(r.Shifts.Faster.at(s), count(scalars, [](double v) { return v > 1; })) << "sample " << s + 1;
      EXPECT_EQ(r.Shifts.Slower.at(s), count(scalars, [](double v) { return v < 1; })) << "sample " << s + 1;
      EXPECT_EQ(r.Shifts.Betas.at(s), count(betas, [](double v) { return v != 0; })) << "sample " << s + 1;
    }
  }
}

TEST(ReplayTest, RecordsWithOneCommonAncestorActTogether) {
  // Records 10 and 13 both lead to node 1, so 2 and 5 multiply to 10. If the last record won, the
  // result would be 5.
  Replayed r = Replay(Sample("\t10\t2.0\t0\tBranch\t13\t5.0\t0\tNode"));
  EXPECT_EQ(r.Scalar(1)[0], 10.0);
}

TEST(ReplayTest, TrailingTabsAndShortLinesCarryNoEntries) {
  // The first line stops at six fields, the fewest allowed. The second claims 3 in its seventh
  // field and then has only a tab and a blank; the third ends in a tab after a complete entry.
  // Those tails must be dropped before the entries are grouped in fours, since an incomplete group
  // is an error.
  Replayed r = Replay("1\t-1\t-2\t0\t0.1\t0.2\n1\t-1\t-2\t0\t0.1\t0.2\t3\t \n" + Sample("\t12\t2.0\t0\tBranch\t"));
  EXPECT_EQ(r.Scalar(2), (std::vector<double>{1.0, 1.0, 2.0}));
}

TEST(ReplayTest, FilesWithoutSamplesGiveEmptyLists) {
  std::string tree = WriteFile("tree.nex", kTree);
  // Cuts the head just before the column header. The texts tried are thus a file that ends after
  // the node lines, one that ends after the header, and one with a blank line in place of the
  // header.
  std::string head = kHead.substr(0, kHead.rfind("It\t"));
  for (const std::string& text : {head, kHead, head + "\n"}) {
    Trees trees = PassVarRates(tree, WriteFile("rates.txt", text)).Collection;
    for (const Node& node : trees.TreeList[0]) EXPECT_EQ(node.BetaList.Size(), 0u);
  }
}

TEST(LoadDataTest, ReadsTheRecords) {
  // Both taxon lines use ID 1, and the field after the second name is ignored. The header line may
  // hold any text. The sample has one entry, for node 7, the only node line.
  VarRatesData data = LoadData(WriteFile("names.txt",
                                         "2\n1\tHomo sapiens \t\n1\tPan troglodytes\textra\n1\n7\t0.25\tx\t1\t1\n"
                                         "header\n5\t-1\t-2\t0\t0.5\t0.25\t1\t7\t1.5\t9\tNode\n"));
  EXPECT_EQ(data.IDTaxaMap.at(1), "Pan troglodytes");  // the later line wins
  ASSERT_EQ(data.NodeList.size(), 1u);
  EXPECT_EQ(data.NodeList[0].BranchLength, 0.25);
  ASSERT_EQ(data.Sample.size(), 1u);
  EXPECT_EQ(data.Sample[0].It, 5);
  EXPECT_EQ(data.Sample[0].Sig2, 0.25);
  ASSERT_EQ(data.Sample[0].Sample.size(), 1u);
  EXPECT_EQ(data.Sample[0].Sample[0].CrateIT, 9);
  EXPECT_EQ(data.Sample[0].Sample[0].Type, EntryType::Node);
  // The name with trailing blanks in the file above is overwritten by the later line, so trimming
  // needs a file of its own: blanks at the end go, the one inside the name stays. It also shows
  // that a node count of 0 may end the file.
  EXPECT_EQ(LoadData(WriteFile("blank.txt", "1\n1\tHomo sapiens  \n0\n")).IDTaxaMap.at(1), "Homo sapiens");
}

// IDs numbered closely are found by place in a table, scattered ones (here the ends of the 64-bit
// range) by hashing: either way each ID leads to its own taxon and node line.
TEST(LoadDataTest, FindsTaxaAndNodesByIDWhetherCloseOrScattered) {
  // The IDs are 3 and 4 in the first round and the smallest and largest 64-bit values in the
  // second.
  for (const std::string& far : {std::string("3"), std::string("-9223372036854775808")}) {
    const std::string top = far == "3" ? "4" : "9223372036854775807";
    // The references are crossed on purpose: the first node line names the second taxon, and the
    // first entry names the second node. A lookup that went by order of appearance and not by ID
    // would give the wrong names and records below.
    const VarRatesData data =
        LoadData(WriteFile("ids.txt", "2\n" + far + "\tA\n" + top + "\tB\n2\n" + far + "\t1\tx\t" + top + "\n" + top +
                                          "\t1\tx\t" + far + "\t" + top + "\nheader\n1\t-1\t-2\t0\t0.5\t0.25\t2\t" +
                                          top + "\t1.5\t0\tNode\t" + far + "\t2.5\t0\tNode\n"));
    SCOPED_TRACE(far);
    ASSERT_EQ(data.NodeList.size(), 2u);
    ASSERT_EQ(data.NodeList[1].Taxa.size(), 2u);
    EXPECT_EQ(*data.NodeList[0].Taxa[0], "B");
    EXPECT_EQ(*data.NodeList[1].Taxa[0], "A");
    ASSERT_EQ(data.Sample.at(0).Sample.size(), 2u);
    // Record is an index into NodeList, not an ID from the file, so it must follow any change to
    // the order of that list.
    EXPECT_EQ(data.Sample[0].Sample[0].Record, 1u);
    EXPECT_EQ(data.Sample[0].Sample[1].Record, 0u);
  }
}

// The stride is samples / size rounded down, counted from the first sample until size samples are
// kept. 10 to 4 has stride 2 and keeps 0, 2, 4, 6; 7 to 4 has stride 1 and keeps 0 to 3, so the
// rest at the end is dropped.
TEST(ThinningTest, KeepsEveryStrideFromTheStart) {
  struct Case {
    std::size_t samples;
    std::int64_t size;
    std::vector<std::int64_t> kept;
  };
  // 100 to 30 has stride 3: the 30 multiples of 3 from 0 to 87.
  std::vector<std::int64_t> every3;
  for (std::int64_t i = 0; i <= 87; i += 3) every3.push_back(i);
  std::vector<std::int64_t> all(9);
  std::iota(all.begin(), all.end(), 0);
  const std::vector<Case> cases = {
      {10, 4, {0, 2, 4, 6}}, {7, 4, {0, 1, 2, 3}}, {100, 30, every3}, {9, 9, all}, {9, 1, {0}}};
  for (const Case& c : cases) {
    VarRatesData data;
    for (std::size_t i = 0; i < c.samples; ++i) {
      SampleRecord record;
      // It holds the original position, which shows afterwards which samples were kept.
      record.It = static_cast<std::int64_t>(i);
      data.Sample.push_back(record);
    }
    ReSampleData(data, c.size);
    std::vector<std::int64_t> kept;
    for (const SampleRecord& s : data.Sample) kept.push_back(s.It);
    EXPECT_EQ(kept, c.kept) << c.samples << " to " << c.size;
    EXPECT_EQ(data.SampleSize, static_cast<std::size_t>(c.size));
  }
  VarRatesData five;
  five.Sample.resize(5);
  // A size must lie between 1 and the number of samples: none, more than the five present, and a
  // negative count are refused.
  for (std::int64_t bad : {0, 6, -2}) EXPECT_THROW(ReSampleData(five, bad), Error) << bad;
}

TEST(ThinningTest, ReplaysOnlyTheKeptSamples) {
  // 3 / 2 rounds down to a stride of 1, so the first two samples stay and the 4.0 of the third
  // never reaches the tree.
  Replayed r = Replay(Sample("\t12\t2.0\t0\tBranch") + Sample("\t12\t3.0\t0\tBranch") + Sample("\t12\t4.0\t0\tBranch"),
                      false, 2);
  EXPECT_EQ(r.Scalar(2), (std::vector<double>{2.0, 3.0}));
}

// P% of the samples rounded down; the log's table is kept from the first sample left.
TEST(BurnInTest, APercentageDropsThatShareOfTheSamplesRoundedDown) {
  for (const test::PercentBurnIn& c : test::kPercentBurnIns) {
    VarRatesData data;
    data.Sample.resize(c.Count);
    // Sample i gets It 1000 * (i + 1), so It cannot be mistaken for an index. Dropping 25% of 10
    // samples, for instance, removes 2, leaves 8 and returns 3000, the It of the first one left.
    for (std::size_t i = 0; i < c.Count; ++i) data.Sample[i].It = static_cast<std::int64_t>(1000 * (i + 1));
    const std::optional<std::int64_t> keepLogFrom = DropBurnIn(data, ParseBurnIn(std::string(c.Percent) + "%"));
    EXPECT_EQ(data.SampleSize, c.Count - c.Dropped) << c.Percent << "% of " << c.Count;
    // An empty optional never equals a value, so this also fails when no starting point is
    // returned.
    EXPECT_EQ(keepLogFrom, static_cast<std::int64_t>(1000 * (c.Dropped + 1))) << c.Percent << "% of " << c.Count;
  }
}

TEST(LoadDataTest, FailuresSayWhereAndWhat) {
  // The same path that WriteFile gives for "bad.txt" in the loop below; the two names must agree,
  // as each message starts with it.
  const std::string f = (Scratch().Path() / "bad.txt").string();
  struct Case {
    std::string text;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"", f + ": the VarRates file is empty"},
      {"two\n", f + ":1: the number of taxa must be a whole number, found \"two\""},
      {"3.0\n", f + ":1: the number of taxa must be a whole number, found \"3.0\""},
      {"-1\n", f + ":1: the number of taxa must not be negative, found \"-1\""},
      {"2\n1\tA\n", f + ":3: the file ends where taxon line 2 of 2 was expected"},
      {"1\n1\n", f + ":2: taxon line has 1 field; at least 2 are needed"},
      {"1\nx\tA\n", f + ":2: the taxon ID must be a whole number, found \"x\""},
      {"1\n1\tA\n", f + ":3: the file ends where the number of nodes was expected"},
      {"1\n1\tA\n1\n5\tshort\n", f + ":4: the branch length must be a real number, found \"short\""},
      {"1\n1\tA\n1\n5\t1\tx\t2\n", f + ":4: node 5 names taxon ID 2, which no taxon line defines"},
      {"1\n1\tA\n1\n5\t1\tx\t1\nh\n1\t2\t3\t4\t5\n", f + ":6: sample line has 5 fields; at least 6 are needed"},
      {"1\n1\tA\n1\n5\t1\tx\t1\nh\n\n", f + ":6: sample line has 1 field; at least 6 are needed"},
      {"1\n1\tA\n1\n5\t1\tx\t1\nh\n1\t2\t3\t4\tfive\t6\n", f + ":6: Alpha must be a real number, found \"five\""},
      {"1\n1\tA\n1\n5\t1\tx\t1\nh\n1\t2\t3\t4\t5\t6\t7\t5\t1.0\t0\n",
       f + ":6: the entries from field 8 on come in groups of four (node ID, value, CrateIT, type); 3 fields leave "
           "an incomplete group"},
      {"1\n1\tA\n1\n5\t1\tx\t1\nh\n1\t2\t3\t4\t5\t6\t7\t9\t1.0\t0\tOther\n",
       f + ":6: an entry names node ID 9, which no node line defines"},
      {"1\n1\tA\n1\n5\t1\tx\t1\nh\n1\t2\t3\t4\t5\t6\t7\t5\tbig\t0\tNode\n",
       f + ":6: an entry's value must be a real number, found \"big\""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(test::ErrorOf([&] { LoadData(WriteFile("bad.txt", c.text)); }), c.message) << c.text;
  }
}

TEST(PassVarRatesTest, NamesTheRecordThatMatchesNoTip) {
  std::string tree = WriteFile("tree.nex", kTree);
  std::string rates = WriteFile("rates.txt", "2\n1\tA\n2\tZebra\n2\n10\t1\tx\t1\n11\t1\tx\t2\n");
  EXPECT_EQ(test::ErrorOf([&] { PassVarRates(tree, rates); }),
            rates + ":6: node 11 cannot be matched to the tree: no tip of the tree is named \"Zebra\"");
  rates = WriteFile("rates.txt", "1\n1\tA\n2\n10\t1\tx\t1\n11\t1\tx\n");
  EXPECT_EQ(test::ErrorOf([&] { PassVarRates(tree, rates); }),
            rates +
                ":5: node 11 cannot be matched to the tree: the set of taxon names is empty; a common "
                "ancestor needs at least one name");
}

TEST(PassVarRatesTest, DoesNotOpenTheTreeWhenTheVarRatesFileFails) {
  // Both files are bad: the rates start with "x" and the tree does not exist. Getting the message
  // about the rates shows that they are read first; opening the tree first would report the
  // missing file instead.
  std::string rates = WriteFile("rates.txt", "x\n");
  EXPECT_EQ(test::ErrorOf([&] { PassVarRates((Scratch().Path() / "no-such-tree.nex").string(), rates); }),
            rates + ":1: the number of taxa must be a whole number, found \"x\"");
}

}  // namespace
