#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <random>
#include <sstream>

#include "clade/CladeKey.h"
#include "report/NodeReport.h"
#include "tests/report/ReportTestSupport.h"
#include "text/TextInput.h"
#include "tree/NexusReader.h"
#include "treegen/TreeGenerator.h"
#include "varrates/PassVarRates.h"

using namespace morlan;

namespace {

std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::stringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::vector<std::string> SplitFields(const std::string& line) {
  std::vector<std::string> fields;
  std::size_t start = 0;
  for (std::size_t comma; (comma = line.find(',', start)) != std::string::npos; start = comma + 1) {
    fields.push_back(line.substr(start, comma - start));
  }
  fields.push_back(line.substr(start));
  return fields;
}

// Runs the whole post-processing on a tree and samples; returns the report's lines.
std::vector<std::string> Report(const std::string& newick, const std::string& varRates,
                                TaxaLayout taxa = TaxaLayout::Columns) {
  std::string tree = test::WriteFile("report.nwk", newick);
  std::string rates = test::WriteFile("report.txt", varRates);
  PassLogFile log(test::WriteFile("report.log", test::LogText()));
  Trees trees = PassVarRates(tree, rates).Collection;
  WriteCsvTable(MakeReportTable(CreateData(trees, log, taxa)), rates + ".csv");
  return SplitLines(test::ReadText(rates + ".csv"));
}

const std::string kNoSamples = "0\n0\nheader\n1\t-1\t-1\t0\t1\t1\n1\t-1\t-1\t0\t1\t1\n";

TEST(NodeReportTest, HeaderHasTheFixedTitlesThenOneTaxaColumnPerName) {
  const std::vector<std::string> header = GetHeader();
  ASSERT_EQ(header.size(), 41u);
  EXPECT_EQ(header[19], "SD Observed P(Beta * BL)");
  EXPECT_EQ(header[37], "Prop Variance scalar followed by a beta ");
  auto lines = Report("((Zea:1,abies:2):1,(T10:1,T9:1):0.5);", kNoSamples);
  const std::string fixed =
      "ID,Branch Length,Height,Height Mid-Point,Sum BL,No Descendants,No Concurrent Linages Start,"
      "No Concurrent Linages Mid-point,No Concurrent Linages End,Mean (Beta * BL),SD (Beta * BL),"
      "Mean (Beta * BL) NZ,SD (Beta * BL) NZ,Sample Size,P < 0,P == 0,P > 0,P (Beta * BL),"
      "Observed P (Beta * BL),SD Observed P(Beta * BL),Z (Beta * BL),Sig (Beta * BL),Mean Scalar,SD Scalar,"
      "Mean Non 1 Scalar,Median Non 1,SD Non 1 Scalar,P < 1,P == 1,P > 1,P Scalar,Observed P Scalar,"
      "SD Observed P Scalar,Z Scalar,Sig Scalar,Prop beta followed by a variance scalar,No Beta or Node,"
      "Prop Variance scalar followed by a beta ,Prop Beta on Dec Nodes,Md5 Sum,No Taxa";
  EXPECT_EQ(lines.at(0), fixed + ",Taxa-1,Taxa-2,Taxa-3,Taxa-4");
}

TEST(NodeReportTest, RowsOfTheRootAnInnerNodeAndATip) {
  auto lines = Report("((Zea:1,abies:2):1,(T10:1,T9:1):0.5);", kNoSamples);
  ASSERT_EQ(lines.size(), 8u);  // header and seven nodes in preorder
  auto root = SplitFields(lines[1]);
  auto inner = SplitFields(lines[2]);
  auto tip = SplitFields(lines[3]);
  // ID, Branch Length, Height, Height Mid-Point, Sum BL, No Descendants, three lineage counts
  EXPECT_EQ(std::vector<std::string>(root.begin(), root.begin() + 9),
            (std::vector<std::string>{"0", "0.0", "3.0", "3.0", "6.5", "2", "0", "0", "0"}));
  EXPECT_EQ(std::vector<std::string>(inner.begin(), inner.begin() + 9),
            (std::vector<std::string>{"1", "1.0", "2.0", "2.5", "3.0", "2", "3", "2", "0"}));
  EXPECT_EQ(std::vector<std::string>(tip.begin(), tip.begin() + 9),
            (std::vector<std::string>{"2", "1.0", "1.0", "1.5", "0.0", "0", "2", "4", "3"}));
  // Names in code-point order: T10 before T9, Zea before abies; the tip's other taxa cells are empty.
  EXPECT_EQ(std::vector<std::string>(root.begin() + 40, root.end()),
            (std::vector<std::string>{"4", "T10", "T9", "Zea", "abies"}));
  EXPECT_EQ(std::vector<std::string>(tip.begin() + 40, tip.end()), (std::vector<std::string>{"1", "Zea", "", "", ""}));
  EXPECT_EQ(tip[39], GetMD5Sum(std::vector<std::string_view>{"Zea"}));
  EXPECT_EQ(root[39], GetMD5Sum(std::vector<std::string_view>{"T10", "T9", "Zea", "abies"}));
  // Without betas the beta columns stay whole: MeanNZ, SDNZ and the test's first four.
  for (int column : {11, 12, 17, 18, 19, 20}) EXPECT_EQ(tip[column], "0") << column;
  EXPECT_EQ(tip[37], "0.0");  // scalar followed by a beta
  EXPECT_EQ(tip[38], "0.0");  // beta on descendant branches
}

TEST(NodeReportTest, CladeKeyIsTheDigestOfTheNamesRunTogether) {
  EXPECT_EQ(GetMD5Sum(std::vector<std::string_view>{"a", "bc"}), GetMD5Sum(std::vector<std::string_view>{"ab", "c"}));
  EXPECT_EQ(GetMD5Sum(std::vector<std::string_view>{"a", "b"}), "187ef4436122d1cc2f40dc2b92f0eba0");  // MD5("ab")
  EXPECT_EQ(GetMD5Sum(std::vector<std::string_view>{}), "d41d8cd98f00b204e9800998ecf8427e");
}

TEST(NodeReportTest, SameCladeKeysUnderAnotherNumbering) {
  auto first = Report("((A:1,B:1):1,(C:1,D:1):1);", kNoSamples);
  auto second = Report("((D:1,C:1):1,(B:1,A:1):1);", kNoSamples);
  // Taxa columns (from the 42nd on) to clade key.
  auto keys = [](const std::vector<std::string>& lines) {
    std::map<std::vector<std::string>, std::string> keyOfTaxa;
    for (std::size_t i = 1; i < lines.size(); ++i) {
      auto fields = SplitFields(lines[i]);
      keyOfTaxa[std::vector<std::string>(fields.begin() + 41, fields.end())] = fields[39];
    }
    return keyOfTaxa;
  };
  EXPECT_EQ(keys(first), keys(second));
  EXPECT_NE(SplitFields(first[2])[39], SplitFields(second[2])[39]);  // ID 1 is another clade there
}

// A tree of 2^depth tips, every inner node with two children.
treegen::GeneratedTree Balanced(std::size_t depth) {
  treegen::GeneratedTree tree;
  std::vector<std::size_t> level{tree.AddNode(-1, 0.0)};
  for (std::size_t d = 0; d < depth; ++d) {
    std::vector<std::size_t> next;
    for (std::size_t node : level) {
      for (int child = 0; child < 2; ++child) next.push_back(tree.AddNode(static_cast<std::int64_t>(node), 1.0));
    }
    level = std::move(next);
  }
  return tree;
}

treegen::GeneratedTree Grown(std::size_t tips, treegen::Shape shape) {
  std::mt19937_64 random(7);
  return treegen::GrowTree(tips, shape, random, [] { return 1.0; });
}

// What is wrong in a report row's clade key, "No Taxa" and taxa cells for the clade of `names`
// (sorted here by std::string, which compares bytes as unsigned: code-point order), or "".
std::string CladeCellsProblem(const std::vector<std::string>& fields, std::vector<std::string> names,
                              std::size_t tips) {
  std::sort(names.begin(), names.end());
  if (fields.size() != 41 + tips) return "a row of " + std::to_string(fields.size()) + " cells";
  if (fields[39] != GetMD5Sum(std::vector<std::string_view>(names.begin(), names.end()))) return "key " + fields[39];
  if (fields[40] != std::to_string(names.size()))
    return "No Taxa " + fields[40] + ", not " + std::to_string(names.size());
  names.resize(tips);
  if (!std::equal(names.begin(), names.end(), fields.begin() + 41)) return "other taxa names";
  return "";
}

// Clades of a good share of the tips have their names read off in rank order rather than
// sorted, so every row of trees of a few hundred tips is checked against the tips below its
// node, named T1, T2, ... (T10 before T9 in code-point order). MorlanView finds the rows by keys
// it computes another way (merged from the children), so those must agree with every row too.
TEST(NodeReportTest, EveryCladeOfALargeTreeHoldsTheTipsBelowItsNode) {
  const std::vector<std::pair<const char*, treegen::GeneratedTree>> trees = {
      {"left ladder", Grown(300, treegen::Shape::LeftLadder)},
      {"right ladder", Grown(300, treegen::Shape::RightLadder)},
      {"balanced", Balanced(8)},
      {"random", Grown(400, treegen::Shape::Yule)}};
  const auto name = [](std::size_t number) { return "T" + std::to_string(number); };
  for (const auto& [shape, tree] : trees) {
    const std::string newick = treegen::Newick(tree, name) + ";";
    const auto lines = Report(newick, kNoSamples);
    const std::vector<std::string> viewerKeys = GetCladeKeys(ReadTrees(newick, "t.tre").at(0));
    const std::vector<std::size_t> preorder = tree.Preorder();
    const auto tipsBelow = treegen::TipsBelow(tree, preorder);
    ASSERT_EQ(lines.size(), preorder.size() + 1) << shape;
    std::vector<std::string> problems;
    for (std::size_t row = 0; row < preorder.size(); ++row) {
      std::vector<std::string> names;
      for (std::size_t tip : tipsBelow[preorder[row]]) names.push_back(name(tip));
      const std::vector<std::string> fields = SplitFields(lines[row + 1]);
      std::string problem = CladeCellsProblem(fields, names, tipsBelow[0].size());
      if (problem.empty() && viewerKeys.at(row) != fields[39]) problem = "the viewer's key " + viewerKeys[row];
      if (!problem.empty()) problems.push_back("row " + std::to_string(row) + ": " + problem);
    }
    EXPECT_TRUE(problems.empty()) << shape << ": " << problems.size() << " of " << preorder.size()
                                  << " rows wrong, first " << problems.front();
  }
}

// Rows are made and written by stretches of nodes on several threads; trees of thousands of
// nodes take several stretches, and every layout gives the bytes of one thread.
TEST(NodeReportTest, TheReportIsTheSameMadeAndWrittenOnSeveralThreads) {
  const std::string rates = test::WriteFile("threads.txt", kNoSamples);
  PassLogFile log(test::WriteFile("threads.log", test::LogText()));
  const auto name = [](std::size_t number) { return "T" + std::to_string(number); };
  auto written = [&](const std::string& tree, TaxaLayout taxa, unsigned threads) {
    Trees trees = PassVarRates(tree, rates).Collection;
    std::ostringstream out;
    WriteCsvTable(MakeReportTable(CreateData(trees, log, taxa, threads)), out, "\n", "report", threads);
    return out.str();
  };
  for (const treegen::Shape shape : {treegen::Shape::Yule, treegen::Shape::LeftLadder}) {
    const std::string tree = test::WriteFile("threads.nwk", treegen::Newick(Grown(2500, shape), name) + ";");
    for (const TaxaLayout taxa : {TaxaLayout::Columns, TaxaLayout::Joined, TaxaLayout::None}) {
      const std::string one = written(tree, taxa, 1);
      EXPECT_EQ(std::count(one.begin(), one.end(), '\n'), 5000);
      EXPECT_TRUE(written(tree, taxa, 3) == one) << TaxaLayoutName(taxa);
    }
  }
}

TEST(NodeReportTest, JoinedModeWritesOneTaxaColumn) {
  auto lines = Report("((c:1,a:1):1,b:1);", kNoSamples, TaxaLayout::Joined);
  EXPECT_TRUE(lines[0].ends_with(",Md5 Sum,No Taxa,Taxa"));
  EXPECT_TRUE(lines[1].ends_with(",3,a|b|c")) << lines[1];
  EXPECT_TRUE(lines[3].ends_with(",1,c")) << lines[3];
}

}  // namespace
