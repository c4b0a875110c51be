/*
 * Checks the tree model: preorder and links, heights, lineage counts, common ancestors, taxa
 * lists, working fields and moves of a collection. Trees are read from Newick or NEXUS text,
 * mostly through ReadOne, and compared with values worked out by hand, while ExpectConsistent
 * tests the links of a tree of any shape. Random trees are held to two slow direct answers,
 * CountLineages and CommonAncestorByWalking, and very large ladders and nestings to index
 * formulas.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <random>
#include <set>
#include <string>
#include <type_traits>
#include <vector>

#include "tests/support/TestSupport.h"
#include "tests/tree/TreeTestSupport.h"
#include "treegen/TreeGenerator.h"

namespace morlan {
namespace {

using test::Read;
using test::Shape;

// Nodes hold raw pointers to nodes of their own tree, so a memberwise copy would point into its
// source.
static_assert(!std::is_copy_constructible_v<Tree> && std::is_nothrow_move_constructible_v<Tree>);
static_assert(!std::is_copy_constructible_v<Trees> && std::is_move_constructible_v<Trees>);

Tree ReadOne(std::string_view text) { return std::move(Read(text).front()); }

// Every link of the flat model agrees with every other: indices, parents, children in
// preorder, clade ranges, tip ranges, and every pointer into this tree's own nodes.
void ExpectConsistent(const Tree& tree) {
  // Tips met so far in preorder, which is also the FirstTip the next node must have: in
  // "((A,B),C);" C comes after two tips and must have 2.
  std::uint32_t tipsSeen = 0;
  for (std::size_t i = 0; i < tree.Size(); ++i) {
    const Node& node = tree[i];
    SCOPED_TRACE("node " + std::to_string(i));
    ASSERT_EQ(node.Index, i);
    if (i == 0) {
      EXPECT_EQ(node.Parent, nullptr);
    } else {
      ASSERT_NE(node.Parent, nullptr);
      // Taking the address through this tree's own storage catches a pointer left aimed at another
      // tree's nodes after a move.
      EXPECT_EQ(node.Parent, &tree[node.Parent->Index]);
      EXPECT_LT(node.Parent->Index, i);
    }
    // Where the next child must stand: the first right after its parent, each later one where the
    // clade before it ends. For the root of "((A,B),C);" that is 1, then 4, then 5, which must be
    // the root's CladeEnd.
    std::uint32_t expectedEnd = node.Index + 1;
    std::uint32_t tips = node.IsTip() ? 1 : 0;
    for (const Node* child : node) {
      EXPECT_EQ(child, &tree[expectedEnd]) << "children follow one another in preorder";
      EXPECT_EQ(child->Parent, &node);
      expectedEnd = child->CladeEnd;
      tips += child->TipCount;
    }
    EXPECT_EQ(node.CladeEnd, expectedEnd);
    EXPECT_EQ(node.TipCount, tips);
    EXPECT_EQ(node.FirstTip, tipsSeen);
    if (node.IsTip()) {
      ASSERT_LT(tipsSeen, tree.Tips().size());
      EXPECT_EQ(tree.Tips()[tipsSeen], &node);
      ++tipsSeen;
    }
  }
  EXPECT_EQ(tipsSeen, tree.Tips().size());
  EXPECT_EQ(tree.Root().CladeEnd, tree.Size());
}

std::string Names(const Tree& tree) {
  std::string names;
  for (const Node& node : tree) names += (node.IsTip() ? node.Name : "-") + " ";
  return names;
}

std::string Parents(const Tree& tree) {
  std::string parents;
  for (const Node& node : tree) parents += (node.Parent ? std::to_string(node.Parent->Index) : "x") + " ";
  return parents;
}

std::string ChildCounts(const Tree& tree) {
  std::string counts;
  for (const Node& node : tree) counts += std::to_string(node.NodeList.size()) + " ";
  return counts;
}

struct OrderCase {
  std::string newick;
  std::string names;     // in preorder, "-" for inner nodes
  std::string parents;   // parent index in preorder, "x" for the root
  std::string children;  // NodeList sizes in preorder
};

// GoogleTest picks this overload up and shows a failing case by its Newick text instead of its raw
// bytes.
void PrintTo(const OrderCase& c, std::ostream* os) { *os << c.newick; }

class NodeOrder : public ::testing::TestWithParam<OrderCase> {};

TEST_P(NodeOrder, PreorderWithChildrenInFileOrder) {
  Tree tree = ReadOne(GetParam().newick);
  // Consistency alone would also hold for a tree with its children turned round; the three strings
  // pin the file's order.
  ExpectConsistent(tree);
  EXPECT_EQ(Names(tree), GetParam().names);
  EXPECT_EQ(Parents(tree), GetParam().parents);
  EXPECT_EQ(ChildCounts(tree), GetParam().children);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Shapes, NodeOrder, ::testing::Values(
    OrderCase{"((A,B),(C,(D,E)),F);", "- - A B - C - D E F ", "x 0 1 1 0 4 4 6 6 0 ", "3 2 0 0 2 0 2 0 0 0 "},
    OrderCase{"(F,((E,D),C),(B,A));", "- F - - E D C - B A ", "x 0 0 2 3 3 2 0 7 7 ", "3 0 2 2 0 0 0 2 0 0 "},
    OrderCase{"(A,B,C,D);", "- A B C D ", "x 0 0 0 0 ", "4 0 0 0 0 "},
    OrderCase{"(((A)));", "- - - A ", "x 0 1 2 ", "1 1 1 0 "},
    OrderCase{"#NEXUS begin trees; tree t = A; end;", "A ", "x ", "0 "}));
// clang-format on

TEST(NodeOrder, IteratingANodeYieldsItsDirectChildrenInFileOrder) {
  Tree tree = ReadOne("((A,B),C,(D,E,F));");
  std::vector<std::string> childTaxa;
  for (const Node* child : tree.Root())
    childTaxa.push_back(child->IsTip() ? child->Name : "clade of " + std::to_string(child->TipCount));
  EXPECT_EQ(childTaxa, (std::vector<std::string>{"clade of 2", "C", "clade of 3"}));
  EXPECT_EQ(tree.Root().NodeList.size(), 3u);
  EXPECT_TRUE(tree[2].NodeList.empty());
}

struct HeightCase {
  const char* what;
  std::string newick;
  std::vector<double> heights;  // in preorder
};

void PrintTo(const HeightCase& c, std::ostream* os) { *os << c.what; }

class Heights : public ::testing::TestWithParam<HeightCase> {};

// Compared exactly, without a tolerance, so the order of additions matters. For
// "((A:1,B:2):3,C:1);" the depths in preorder are 0, 3, 4, 5 and 1; taken from the deepest, 5,
// they give 5, 2, 1, 0 and 4. A negative length can put a tip above the root.
TEST_P(Heights, AreTheDeepestTipDepthLessTheNodeDepth) {
  Tree tree = ReadOne(GetParam().newick);
  std::vector<double> heights;
  for (const Node& node : tree) heights.push_back(node.Height);
  EXPECT_EQ(heights, GetParam().heights);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Trees, Heights, ::testing::Values(
    HeightCase{"tips at several depths", "((A:1,B:2):3,C:1);", {5, 2, 1, 0, 4}},
    HeightCase{"root length is no depth", "(A:1,B:1):10;", {1, 0, 0}},
    HeightCase{"missing lengths are 0", "((A,B:2),C:1);", {2, 2, 2, 0, 1}},
    HeightCase{"negative length", "(A:-1,B:2);", {2, 3, 0}},
    HeightCase{"single tip", "#NEXUS begin trees; tree t = A:3; end;", {0}},
    // Depths are summed from the root down: 0.3 + 0.2 + 0.1 is 0.6 exactly while 0.1 + 0.2 + 0.3 is not.
    HeightCase{"summed from the root down", "(((A:0.1):0.2):0.3,B:0.6);", {0.6, 0.6 - 0.3, 0.6 - (0.3 + 0.2), 0.0, 0.0}}));
// clang-format on

struct LineageCase {
  double height;
  std::int64_t lineages;
};

// Spans of "((A:1,B:2):3,C:1):0.5": root [5,5.5), AB [2,5), A [1,2), B [0,2), C [4,5).
class LineagesOfAClock : public ::testing::TestWithParam<LineageCase> {};

// A span holds its lower end but not its upper. At 2 the spans of A and B end as that of AB
// begins, which leaves 1; at 4 AB and C overlap, which gives 2. NaN lies in no span and counts 0.
TEST_P(LineagesOfAClock, CountBranchesThatSpanTheHeight) {
  static const Tree tree = ReadOne("((A:1,B:2):3,C:1):0.5;");
  EXPECT_EQ(tree.LinagesAtHeight(GetParam().height), GetParam().lineages) << "at " << GetParam().height;
}

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// clang-format off
INSTANTIATE_TEST_SUITE_P(Heights, LineagesOfAClock, ::testing::Values(
    LineageCase{-1, 0}, LineageCase{0, 1}, LineageCase{0.5, 1}, LineageCase{1, 2}, LineageCase{1.5, 2},
    LineageCase{2, 1}, LineageCase{3, 1}, LineageCase{4, 2}, LineageCase{4.999, 2}, LineageCase{5, 1},
    LineageCase{5.25, 1}, LineageCase{5.5, 0}, LineageCase{100, 0}, LineageCase{kInf, 0}, LineageCase{-kInf, 0},
    LineageCase{kNaN, 0}));
// clang-format on

TEST(Lineages, BranchesOfLengthZeroOrLessNeverCount) {
  // Heights: root 1, A 1 (length 0), B 0 (length 1), C 2 (length -1).
  Tree tree = ReadOne("(A:0,B:1,C:-1);");
  // Only B's span, [0,1), holds a height: A's would be [1,1) and C's would run from 2 down to 1.
  EXPECT_EQ(tree.LinagesAtHeight(0), 1);
  EXPECT_EQ(tree.LinagesAtHeight(1), 0);
  EXPECT_EQ(tree.LinagesAtHeight(1.5), 0);
  EXPECT_EQ(tree.LinagesAtHeight(2), 0);
}

TEST(Lineages, EndsAreComputedAsWritten) {
  // The root's branch runs from 0.1 to 0.1 + 0.2, which is 0.30000000000000004: it spans 0.3.
  Tree tree = ReadOne("(A:0.1,B:0.05):0.2;");
  ASSERT_EQ(tree.Root().Height, 0.1);
  EXPECT_EQ(tree.LinagesAtHeight(0.3), 1);
  EXPECT_EQ(tree.LinagesAtHeight(0.1 + 0.2), 0);
}

// Random topologies of up to four children per node, with lengths from a small set so that many
// branches start and end at one height; tips T0, T1, ... in preorder.
std::string RandomNewick(std::mt19937_64& random, int tipCount) {
  // All are multiples of 0.25, so depths add up without rounding and branches meant to meet at a
  // height meet exactly there.
  static constexpr double kLengths[] = {0, 0.25, 0.5, 1, 1.5, 2, -0.5};
  const auto tree = treegen::GrowTree(
      static_cast<std::size_t>(tipCount), treegen::Shape::Yule, random,
      [&] { return kLengths[random() % std::size(kLengths)]; }, 4);
  // GrowTree's numbers start at 1, while RandomTrees draws names from T0 to T(n-1); a name missing
  // from the tree would make GetMRCA fail.
  return treegen::Newick(tree, [](std::size_t number) { return "T" + std::to_string(number - 1); }) + ";";
}

// The slow answer for LinagesAtHeight: one pass over the nodes. The upper end is the same sum,
// Height + BranchLength, that the random test queries, so rounding can't put an end inside its own
// branch.
std::int64_t CountLineages(const Tree& tree, double h) {
  std::int64_t count = 0;
  for (const Node& node : tree) {
    if (node.BranchLength > 0 && node.Height <= h && h < node.Height + node.BranchLength) ++count;
  }
  return count;
}

// Climbs from each name's tip to the root, adding a hit to each node on the way; a node holding
// all the names has as many hits as there are names. A repeated name counts twice on both sides,
// so {T3, T3} gives the tip T3. Needs at least one name: with none, every node matches at 0 hits.
const Node* CommonAncestorByWalking(const Tree& tree, const std::vector<std::string>& names) {
  std::vector<int> hits(tree.Size(), 0);
  for (const std::string& name : names) {
    const Node* tip = nullptr;
    for (const Node* t : tree.Tips()) {
      if (t->Name == name) tip = t;
    }
    for (const Node* up = tip; up; up = up->Parent) ++hits[up->Index];
  }
  // Ancestors shared by all names form a path from the root; the deepest has the largest index.
  const Node* deepest = nullptr;
  for (const Node& node : tree) {
    if (hits[node.Index] == static_cast<int>(names.size())) deepest = &node;
  }
  return deepest;
}

// The parameter is both the number of tips and the seed, so a failing size fails again on the same
// tree and queries.
class RandomTrees : public ::testing::TestWithParam<int> {};

TEST_P(RandomTrees, AgreeWithDirectCounts) {
  std::mt19937_64 rng(static_cast<unsigned>(GetParam()));
  Tree tree = ReadOne(RandomNewick(rng, GetParam()));
  ExpectConsistent(tree);
  for (const Node& node : tree) {
    // The lower end, the middle and the upper end, since a wrongly open or closed border shows
    // only at the ends themselves.
    for (double h : {node.Height, node.Height + node.BranchLength * 0.5, node.Height + node.BranchLength}) {
      ASSERT_EQ(tree.LinagesAtHeight(h), CountLineages(tree, h)) << "at " << h;
    }
  }
  for (int query = 0; query < 300; ++query) {
    std::vector<std::string> names;
    for (std::size_t k = 1 + rng() % 5; k > 0; --k) names.push_back("T" + std::to_string(rng() % GetParam()));
    std::vector<Node*> found = tree.GetMRCA(names);
    ASSERT_EQ(found.size(), 1u);
    ASSERT_EQ(found[0], CommonAncestorByWalking(tree, names)) << ::testing::PrintToString(names);
  }
}

INSTANTIATE_TEST_SUITE_P(Sizes, RandomTrees, ::testing::Values(2, 3, 10, 57, 400));

struct MrcaCase {
  std::vector<std::string> names;
  std::uint32_t index;
};

class CommonAncestor : public ::testing::TestWithParam<MrcaCase> {};

// Preorder of "((A,B),(C,(D,E)),F)": 0 root, 1 (A,B), 2 A, 3 B, 4 (C,(D,E)), 5 C, 6 (D,E), 7 D, 8 E, 9 F.
TEST_P(CommonAncestor, IsTheDeepestNodeHoldingEveryName) {
  Tree tree = ReadOne("((A,B),(C,(D,E)),F);");
  std::vector<Node*> found = tree.GetMRCA(GetParam().names);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0], &tree[GetParam().index]);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Sets, CommonAncestor, ::testing::Values(
    MrcaCase{{"A"}, 2}, MrcaCase{{"F"}, 9}, MrcaCase{{"A", "B"}, 1}, MrcaCase{{"B", "A"}, 1},
    MrcaCase{{"D", "E"}, 6}, MrcaCase{{"C", "E"}, 4}, MrcaCase{{"E", "C", "D"}, 4}, MrcaCase{{"A", "A"}, 2},
    MrcaCase{{"B", "C"}, 0}, MrcaCase{{"A", "F"}, 0}, MrcaCase{{"F", "B", "A", "C", "E", "D"}, 0}));
// clang-format on

TEST(CommonAncestor, UnknownNameOrEmptySetIsAnError) {
  Tree tree = ReadOne("((A,B),C);");
  auto mrcaError = [&](const std::vector<std::string>& names) { return test::ErrorOf([&] { tree.GetMRCA(names); }); };
  // The message gives the first unknown name in the order asked, X and not Y.
  EXPECT_EQ(mrcaError({"A", "X", "Y"}), "no tip of the tree is named \"X\"");
  EXPECT_EQ(mrcaError({"a"}), "no tip of the tree is named \"a\"");
  // Inner labels are no names of the tree.
  EXPECT_EQ(mrcaError({""}), "no tip of the tree is named \"\"");
  EXPECT_EQ(mrcaError({}), "the set of taxon names is empty; a common ancestor needs at least one name");
}

TEST(CommonAncestor, OfTheCollectionSearchesTheFirstTree) {
  const test::ScratchDir dir("tree-model");
  Trees trees(dir.Write("mrca.nex", "#NEXUS\nbegin trees;\ntree one = ((A,B),C);\ntree two = (A,(B,C));\nend;\n"));
  std::vector<Node*> found = trees.GetMRCA({"B", "A"});
  // In the second tree A and B meet only at the root, so a search there would not give node 1.
  EXPECT_EQ(found.at(0), &trees.TreeList[0][1]);
  EXPECT_EQ(trees.GetMRCA({"C"}).at(0), trees.TreeList[0].Tips()[2]);
}

TEST(TaxaList, HoldsTheCladesTipsInPreorder) {
  Tree tree = ReadOne("((A,B),(C,(D,E)),F);");
  EXPECT_EQ(tree[2].GetTaxaList(), (std::vector<std::string>{"A"}));
  EXPECT_EQ(tree[4].GetTaxaList(), (std::vector<std::string>{"C", "D", "E"}));
  EXPECT_EQ(tree.Root().GetTaxaList(), (std::vector<std::string>{"A", "B", "C", "D", "E", "F"}));
  // A new list each time: the caller may sort it in place.
  std::vector<std::string> list = tree[1].GetTaxaList();
  list[0] = "Z";
  EXPECT_EQ(tree[1].GetTaxaList(), (std::vector<std::string>{"A", "B"}));
}

TEST(WorkingFields, StartNeutralAndStayOnTheirNode) {
  Tree tree = ReadOne("((A:1,B:2):3,C:1);");
  for (const Node& node : tree) {
    EXPECT_EQ(node.Beta, 0.0);
    EXPECT_EQ(node.Scalar, 1.0);
    EXPECT_EQ(node.BetaList.Size(), 0u);
    EXPECT_EQ(node.ScalarList.Neutral(), 1.0);
  }
  // GetMRCA points into the tree, so a value set through its answer must show in tree[1]; copied
  // nodes would lose it.
  Node* node = tree.GetMRCA({"A", "B"})[0];
  node->Beta = 0.4;
  node->BetaList.Record(0, 0.4);
  EXPECT_EQ(tree[1].Beta, 0.4);
  EXPECT_EQ(tree[1].BetaList.Positions().size(), 1u);
}

TEST(Collection, NodeLinksSurviveManyTreesAndMoves) {
  std::string text = "#NEXUS\nbegin trees;\n";
  std::mt19937_64 rng(7);
  for (int i = 0; i < 40; ++i) text += "tree t" + std::to_string(i) + " = " + RandomNewick(rng, 5 + i) + "\n";
  const test::ScratchDir dir("tree-model");
  Trees loaded(dir.Write("many.nex", text + "end;\n"));
  // Loading and moving the collection may shift the Tree objects; parent and child pointers must
  // still lead into each tree's own nodes.
  Trees trees = std::move(loaded);
  ASSERT_EQ(trees.TreeList.size(), 40u);
  for (const Tree& tree : trees.TreeList) ExpectConsistent(tree);
  EXPECT_EQ(trees.TreeList[39].Name, "t39");
  EXPECT_EQ(trees.TreeList[39].Tips().size(), 44u);
}

// Ladders and deep nestings are read and walked with no recursion. Tips T0, T1, ... in preorder,
// every branch of length 1.
std::string Ladder(treegen::Shape shape, int tips) {
  std::mt19937_64 unused;
  // Unit lengths make the heights whole numbers, so they can be compared exactly: the deepest tip
  // lies n - 1 branches below the root.
  const auto tree = treegen::GrowTree(static_cast<std::size_t>(tips), shape, unused, [] { return 1.0; });
  return treegen::Newick(tree, [](std::size_t number) { return "T" + std::to_string(number - 1); }) + ";";
}

constexpr int kLadderTips = 100000;

TEST(Scale, LadderOfAHundredThousandTipsOpeningLeft) {
  Tree tree = ReadOne(Ladder(treegen::Shape::LeftLadder, kLadderTips));
  ExpectConsistent(tree);
  constexpr std::uint32_t n = kLadderTips;
  ASSERT_EQ(tree.Size(), 2 * n - 1);
  EXPECT_EQ(tree.Root().TipCount, n);
  EXPECT_EQ(tree.Root().Height, n - 1);
  // Inner node k holds T0 .. T(n-1-k).
  EXPECT_EQ(tree.GetMRCA({"T0", "T1"})[0], &tree[n - 2]);
  // Holding T7 needs n-1-k to be at least 7, so the deepest node with both tips is k = n-8.
  EXPECT_EQ(tree.GetMRCA({"T7", "T5"})[0], &tree[n - 8]);
  EXPECT_EQ(tree.GetMRCA({"T1", std::to_string(n - 1).insert(0, "T")})[0], &tree.Root());
  EXPECT_EQ(tree.Root().GetTaxaList().size(), n);
  for (const Node& node : tree) {
    // At a node's height its own branch and its sibling's begin while those a level down end,
    // which leaves 2; at the root's height the branches below it have all ended. With 199,999
    // queries, a scan of all nodes for each would take some 4 x 10^10 steps.
    ASSERT_EQ(tree.LinagesAtHeight(node.Height), node.Index == 0 ? 0 : 2) << node.Index;
  }
}

TEST(Scale, LadderOfAHundredThousandTipsOpeningRight) {
  Tree tree = ReadOne(Ladder(treegen::Shape::RightLadder, kLadderTips));
  ExpectConsistent(tree);
  constexpr std::uint32_t n = kLadderTips;
  ASSERT_EQ(tree.Tips().size(), n);
  // Preorder alternates tip and inner node: T_i is node 2i+1, the last inner node is 2n-4.
  EXPECT_EQ(tree.GetMRCA({"T99998", "T99999"})[0], &tree[2 * n - 4]);
  EXPECT_EQ(tree.GetMRCA({"T99999", "T0"})[0], &tree.Root());
  // Inner node j stands at 2j and holds T_j and all later tips, so T50000 and the last tip meet at
  // 100000.
  EXPECT_EQ(tree.GetMRCA({"T50000", "T99999"})[0], &tree[100000]);
  EXPECT_EQ(tree.Root().Height, n - 1);
  // Only the two deepest tips, T99998 and T99999, have branches from 0 to 1; the next tip up
  // starts at 1.
  EXPECT_EQ(tree.LinagesAtHeight(0.5), 2);
}

TEST(Scale, NestingAHundredThousandDeep) {
  std::string text = "(C," + std::string(kLadderTips, '(') + "A,B" + std::string(kLadderTips, ')') + ");";
  Tree tree = ReadOne(text);
  ExpectConsistent(tree);
  // The root, C, A and B, and one node for each pair of nested parentheses, at 2 to kLadderTips +
  // 1.
  ASSERT_EQ(tree.Size(), kLadderTips + 4u);
  // Every nested node holds both A and B, and the innermost must be the answer. The index also
  // shows that nodes with a single child are kept.
  EXPECT_EQ(tree.GetMRCA({"A", "B"})[0], &tree[kLadderTips + 1]);
  EXPECT_EQ(tree.GetMRCA({"B", "C"})[0], &tree.Root());
  EXPECT_EQ(tree[2].GetTaxaList(), (std::vector<std::string>{"A", "B"}));
}

}  // namespace
}  // namespace morlan
