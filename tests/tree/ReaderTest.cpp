/*
 * Feeds short tree texts to the reader and compares the outcome with values written beside each
 * input. Most checks are tables: a parameterised suite holds one assertion, and its instantiations
 * supply rows of input and expectation. A text that should load goes through Read, and Shape or
 * BranchLengths then flattens its first tree to a string or a list that is compared whole. A text
 * that should fail goes through test::ErrorOf, and the complete message is compared. Checks of
 * several trees, of tree names or of files on disk are separate tests. Read passes "t.nex" as the
 * file name, which is why the messages in the error tables begin with it.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/TestSupport.h"
#include "tests/tree/TreeTestSupport.h"

namespace morlan {
namespace {

using test::BranchLengths;
using test::Read;
using test::Shape;

// One row of the shape tables. Shape writes tip names and parentheses and nothing else, so a row
// cannot notice a wrong length or inner label: "((A,B)194[&rate=1]:2,C)195;" is expected as plain
// "((A,B),C)".
struct ShapeCase {
  // Identifies the row in test output through PrintTo; it takes no part in the comparison.
  const char* what;
  std::string text;
  std::string shape;  // of the first tree
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// ShapeCase. Without it a row would be printed as the raw bytes of the struct.
void PrintTo(const ShapeCase& c, std::ostream* os) { *os << c.what; }

// Holds no state. Each instantiation adds rows under its own prefix, so the first comment row runs
// as Comments/ReadsShape.FirstTree/0, and the number follows the position in the table: a row
// inserted in the middle renumbers those after it.
class ReadsShape : public ::testing::TestWithParam<ShapeCase> {};

TEST_P(ReadsShape, FirstTree) {
  std::vector<Tree> trees = Read(GetParam().text);
  // Ends the test here when nothing was read, because trees[0] on an empty vector is undefined
  // behaviour.
  ASSERT_FALSE(trees.empty());
  // Shape relies on preorder indexes and on CladeEnd being one past the last node of a clade. For
  // ((A,B),C) the nodes are 0 root, 1 AB, 2 A, 3 B, 4 C; AB ends at 4, so its ')' is written after
  // B (3 + 1 = 4), and that of the root after C (4 + 1 = 5). A wrong clade range therefore shows
  // up as a misplaced parenthesis. Trees after the first are not looked at.
  EXPECT_EQ(Shape(trees[0]), GetParam().shape);
}

// Comments may stand anywhere outside a quoted word; they nest, and quotes inside them mean nothing.
// clang-format off
INSTANTIATE_TEST_SUITE_P(Comments, ReadsShape, ::testing::Values(
    ShapeCase{"before the header", "[written by hand]#NEXUS\nbegin trees; tree t = (A,B); end;", "(A,B)"},
    ShapeCase{"nested", "#NEXUS [a [b [c] ] d] begin trees; tree t = (A,B); end;", "(A,B)"},
    ShapeCase{"quote inside", "#NEXUS [it's \"x\" ] begin trees; tree t = (A,B); end;", "(A,B)"},
    ShapeCase{"brackets only count", "#NEXUS [' ] begin trees; tree t = (A,B); end;", "(A,B)"},
    ShapeCase{"between name and =", "#NEXUS begin trees; tree t [&lnP=-1] = [&R] (A,B); end;", "(A,B)"},
    ShapeCase{"glued to a tip", "#NEXUS begin trees; tree t = (A[&x=1],B[&y={1,2}]); end;", "(A,B)"},
    ShapeCase{"several in a row", "#NEXUS begin trees; tree t = [&R] [&R=true] [x] (A,B)[&a][&b]; end;", "(A,B)"},
    ShapeCase{"inside a command", "#NEXUS begin trees; [c] tree [c] t [c] = (A,B)[c];[c] end [c];", "(A,B)"},
    ShapeCase{"bytes that are not UTF-8", "[! \xAC\xED\xFF ]#NEXUS begin trees; tree t = (A,B); end;", "(A,B)"}));

// #NEXUS in any case or missing; a text starting with '(' is plain Newick.
INSTANTIATE_TEST_SUITE_P(Header, ReadsShape, ::testing::Values(
    ShapeCase{"upper case", "#NEXUS\nBEGIN TREES; TREE t = (A,B); END;", "(A,B)"},
    ShapeCase{"lower case", "#nexus\nbegin trees; tree t = (A,B); end;", "(A,B)"},
    ShapeCase{"missing", "begin trees; tree t = (A,B); end;", "(A,B)"},
    ShapeCase{"missing after a comment", "[!download \xAC\xED]\nBEGIN TREES; TREE t = (A,B); END;", "(A,B)"},
    ShapeCase{"plain Newick", "((A,B),C);", "((A,B),C)"},
    ShapeCase{"plain Newick after a comment", "[&R] ((A,B),C);\n", "((A,B),C)"}));

// Only TREES blocks are read; every other block is skipped whole, whatever its commands hold.
INSTANTIATE_TEST_SUITE_P(Blocks, ReadsShape, ::testing::Values(
    ShapeCase{"ENDBLOCK", "#NEXUS begin trees; tree t = (A,B); endblock;", "(A,B)"},
    ShapeCase{"blanks before ';'", "#NEXUS begin taxa ;\n dimensions ntax = 2 ;\nend ;\nbegin trees ; tree t = (A,B) ; end ;", "(A,B)"},
    ShapeCase{"mixed case keywords", "#NEXUS Begin Trees; Tree t = (A,B); End;", "(A,B)"},
    ShapeCase{"end of file instead of END", "#NEXUS begin trees; tree t = (A,B);", "(A,B)"},
    ShapeCase{"characters block", "#NEXUS\nBEGIN CHARACTERS;\n DIMENSIONS NCHAR=2;\n FORMAT SYMBOLS = \"  0 1\" MISSING=?;\n"
                                  " MATRIX\n Aus 1(0 1)\n Bus {01}\n ;\nEND;\nBEGIN TREES; TREE t = (A,B); END;", "(A,B)"},
    ShapeCase{"quoted ';' and END in a skipped block", "#NEXUS begin notes; text 'a; end;'; end; begin trees; tree t = (A,B); end;", "(A,B)"},
    ShapeCase{"taxon named end", "#NEXUS begin taxa; taxlabels end A; end; begin trees; tree t = (A,B); end;", "(A,B)"},
    ShapeCase{"display block after the trees", "#NEXUS begin trees; tree t = (A,B); end;\nbegin display;\n set x=#-1;\n set y=\"a b\";\nend;", "(A,B)"}));

// Quoted words drop their quotes and read '' as one quote; unquoted names keep / - | + . and _.
INSTANTIATE_TEST_SUITE_P(Words, ReadsShape, ::testing::Values(
    ShapeCase{"quoted with blanks", "(('Felis catus','Canis lupus'),C);", "((Felis catus,Canis lupus),C)"},
    ShapeCase{"doubled quote", "('witches''-broom AY','a''''b');", "(witches'-broom AY,a''b)"},
    ShapeCase{"punctuation inside quotes", "('x (y), z; w: v=[u]',B);", "(x (y), z; w: v=[u],B)"},
    ShapeCase{"unquoted punctuation kept", "(AbuDhabi/Gayathi_UAE_2_2014|KP209310|2014-03-07,a+b.c,Smilax_bona-nox);",
              "(AbuDhabi/Gayathi_UAE_2_2014|KP209310|2014-03-07,a+b.c,Smilax_bona-nox)"},
    ShapeCase{"underscores stay", "(Homo_sapiens,Pan__troglodytes_);", "(Homo_sapiens,Pan__troglodytes_)"},
    ShapeCase{"non-ASCII names", "(Gar\xC3\xA7on,\xE6\x97\xA5\xE6\x9C\xAC);", "(Gar\xC3\xA7on,\xE6\x97\xA5\xE6\x9C\xAC)"},
    ShapeCase{"blanks of any kind", "(\tA\xC2\xA0,\r\nB\xE2\x80\x83);", "(A,B)"}));

// TRANSLATE maps tip words of its own block; TREE or UTREE, an optional star, a name of any kind.
INSTANTIATE_TEST_SUITE_P(TreesBlock, ReadsShape, ::testing::Values(
    ShapeCase{"translate", "#NEXUS begin trees; translate 1 Aus, 2 'B us', 3 C_us; tree t = ((1,2),3); end;", "((Aus,B us),C_us)"},
    ShapeCase{"translate separated by tabs and lines", "#NEXUS begin trees; translate\n\t1\tAus,\n\t2\tBus\n\t;\ntree t = (2,1); end;", "(Bus,Aus)"},
    ShapeCase{"word missing from translate", "#NEXUS begin trees; translate 1 Aus; tree t = (1,Bus); end;", "(Aus,Bus)"},
    ShapeCase{"translate by name", "#NEXUS begin trees; translate a Aus, b Bus; tree t = (b,a); end;", "(Bus,Aus)"},
    ShapeCase{"quoted tip translated", "#NEXUS begin trees; translate 1 Aus, 2 Bus; tree t = ('1',2); end;", "(Aus,Bus)"},
    ShapeCase{"utree", "#NEXUS begin trees; utree 1 = (A,B); end;", "(A,B)"},
    ShapeCase{"star", "#NEXUS BEGIN TREES; TREE * UNTITLED = [&R] (A,B); END;", "(A,B)"},
    ShapeCase{"no blank before =", "#NEXUS begin trees; tree bootrep1= [&U] [-1913.4 e 0.5] (A,B); end;", "(A,B)"},
    ShapeCase{"other commands skipped", "#NEXUS begin trees; title 'Tree block \"x.nex\"'; link taxa = taxa; tree t = (A,B); end;", "(A,B)"},
    ShapeCase{"end glued to the tree", "#NEXUS begin trees; tree t = (A,B);end;", "(A,B)"}));

// A quoted word is a name or a label, never a keyword, whatever it spells.
INSTANTIATE_TEST_SUITE_P(QuotedWords, ReadsShape, ::testing::Values(
    ShapeCase{"root label 'END'", "#NEXUS begin trees; tree t = ((A,B),C)'END'; end;", "((A,B),C)"},
    ShapeCase{"command 'tree'", "#NEXUS begin trees; 'tree' s = (C,D); tree t = (A,B); end;", "(A,B)"},
    ShapeCase{"command 'end'", "#NEXUS begin trees; 'end'; tree t = (A,B); end;", "(A,B)"}));

// Internal labels and supports are ignored (never translated); lengths in any decimal form.
INSTANTIATE_TEST_SUITE_P(Newick, ReadsShape, ::testing::Values(
    ShapeCase{"support labels", "#NEXUS begin trees; translate 1 A, 2 B, 3 C; tree t = ((1,2)1.00:0.03,3)0.5; end;", "((A,B),C)"},
    ShapeCase{"numeric labels matching translate", "#NEXUS begin trees; translate 1 A, 2 B, 3 C; tree t = ((1,2)3,3)1; end;", "((A,B),C)"},
    ShapeCase{"label then comment", "((A,B)194[&rate=1]:2,C)195;", "((A,B),C)"},
    ShapeCase{"polytomy", "((A,B,C,D),E);", "((A,B,C,D),E)"},
    ShapeCase{"multi-way root", "(A,(B,C),D);", "(A,(B,C),D)"},
    ShapeCase{"single tip", "#NEXUS begin trees; tree t = A; end;", "A"},
    ShapeCase{"one-child node", "((A),B);", "((A),B)"}));
// clang-format on

struct LengthCase {
  // Plain Newick in each row, so no block or header is needed around the tree.
  std::string newick;
  // One value per node, root first, with 0.0 where the text gives no length. "(A:182,B:0):7;"
  // gives 7 for the root, then 182 and 0; "(A,B:1);" gives 0, 0, 1. An absent length and a written
  // 0 look the same here.
  std::vector<double> lengths;  // in preorder
};

// Besides number formats, the rows place comments and blanks around the ':'. In
// "(A:[&rate=7.8E-4]3.82,...)" the number inside the comment must be passed over and 3.82 taken as
// the length of A.
class ReadsLengths : public ::testing::TestWithParam<LengthCase> {};

// Compares doubles exactly, without a tolerance: the text and the C++ literal must round to the
// same value, so 1.00000e-08 and 0.00000001 both have to equal 1e-8. Each row must hold a tree,
// since the first one is taken directly.
TEST_P(ReadsLengths, AsWritten) { EXPECT_EQ(BranchLengths(Read(GetParam().newick)[0]), GetParam().lengths); }

// clang-format off
INSTANTIATE_TEST_SUITE_P(Forms, ReadsLengths, ::testing::Values(
    LengthCase{"(A:1.51E-4,B:2.9e-001);", {0.0, 1.51e-4, 0.29}},
    LengthCase{"(A:182,B:0):7;", {7.0, 182.0, 0.0}},
    LengthCase{"(A:1.00000e-08,B:0.00000001);", {0.0, 1e-8, 1e-8}},
    LengthCase{"(A:7.76603755686346E-002,B:-0.5);", {0.0, 7.76603755686346e-2, -0.5}},
    LengthCase{"(A: 1.048609, B :\t2 );", {0.0, 1.048609, 2.0}},
    LengthCase{"(A:[&rate=7.8E-4]3.82,B[&x]:[y]1[z]);", {0.0, 3.82, 1.0}},
    LengthCase{"((A,B)[&95%={0.365, 0.913}]: 0.278870,C);", {0.0, 0.27887, 0.0, 0.0, 0.0}},
    LengthCase{"(A,B:1);", {0.0, 0.0, 1.0}}));
// clang-format on

TEST(Reading, EveryTreeOfEveryBlockInFileOrder) {
  // Both TREES blocks use the keys 1 to 3 but map 1 and 3 the other way round. If the table of the
  // first block were still in force, the third tree would come out as ((A,B),C) and not as
  // ((C,B),A). The TAXA block between them has to be skipped without ending the search for trees.
  std::vector<Tree> trees = Read(
      "#NEXUS\n"
      "begin trees; translate 1 A, 2 B, 3 C; tree first = ((1,2),3); tree 'second one' = (1,(2,3)); end;\n"
      "begin taxa; taxlabels A B C; end;\n"
      "begin trees; translate 1 C, 2 B, 3 A; tree third = ((1,2),3); end;\n");
  // Three trees must exist before the indexes below may be used.
  ASSERT_EQ(trees.size(), 3u);
  EXPECT_EQ(trees[0].Name, "first");
  // The quotes are dropped from the name and the blank inside them is kept.
  EXPECT_EQ(trees[1].Name, "second one");
  EXPECT_EQ(trees[2].Name, "third");
  // Shows that one table serves each tree of its block, not just the tree right after it:
  // (1,(2,3)) becomes (A,(B,C)).
  EXPECT_EQ(Shape(trees[1]), "(A,(B,C))");
  // Each block has its own table.
  EXPECT_EQ(Shape(trees[2]), "((C,B),A)");
}

// Differs from the test above in that the second block has no TRANSLATE at all, so nothing
// replaces an old table; it has to be dropped when its block ends.
TEST(Reading, TranslateAppliesOnlyToItsOwnBlock) {
  std::vector<Tree> trees = Read(
      "#NEXUS begin trees; translate 1 A, 2 B; tree a = (1,2); end;\n"
      "begin trees; tree b = (1,2); end;");
  // With no table the words 1 and 2 are themselves the tip names. A table left over from the first
  // block would give (A,B).
  EXPECT_EQ(Shape(trees[1]), "(1,2)");
}

// The trees are separated by LF and by CR LF, and the last has no line end after it, so the
// semicolon alone decides where a tree stops.
TEST(Reading, PlainNewickHoldsOneTreePerSemicolon) {
  std::vector<Tree> trees = Read("((A,B),C);\n(A,(B,C));\r\n((A,C),B);");
  ASSERT_EQ(trees.size(), 3u);
  EXPECT_EQ(Shape(trees[2]), "((A,C),B)");
  // Plain Newick has no place for a tree name, so the name is empty and not made up from a
  // position or the file name.
  EXPECT_EQ(trees[0].Name, "");
}

// A bare star before the name is a mark and is dropped, whereas the quoted '*' is a name. Blanks,
// '#' and parentheses survive inside quotes, and a number will do as a name.
TEST(Reading, TreeNamesOfEveryKind) {
  std::vector<Tree> trees = Read(
      "#NEXUS begin trees; tree 'Tree # 1 (Yule)' = (A,B); utree 1 = (A,B); tree * 'TREE_1' = (A,B);"
      " tree consensus = (A,B); tree consensus = (A,B); tree '*' = (A,B); end;");
  std::vector<std::string> names;
  for (const Tree& tree : trees) names.push_back(tree.Name);
  // Comparing the whole list checks count and order too. "consensus" is expected twice: trees that
  // share a name are neither merged nor refused, so a name cannot serve as a unique key.
  EXPECT_EQ(names, (std::vector<std::string>{"Tree # 1 (Yule)", "1", "TREE_1", "consensus", "consensus", "*"}));
}

// Goes through a file and the Trees constructor, where the other reading tests hand a text
// straight to Read.
TEST(Reading, ByteOrderMarkIsNotPartOfTheText) {
  const test::ScratchDir dir("tree-reader");
  // The '#' ends the hex escape before it, so the file starts with the three bytes EF BB BF, the
  // UTF-8 byte order mark, directly followed by #NEXUS.
  Trees trees(dir.Write("bom.nex", "\xEF\xBB\xBF#NEXUS\nbegin trees; tree t = (A,B); end;\n"));
  EXPECT_EQ(Shape(trees.TreeList[0]), "(A,B)");
}

TEST(Reading, MissingFileIsAnError) {
  // The temporary Trees object is built only for what its constructor throws. The message has no
  // line or column, as no text was read, and it ends in the usual POSIX wording for a missing
  // file, so this expectation depends on the platform.
  EXPECT_EQ(test::ErrorOf([] { Trees{"/nonexistent/tree.nex"}; }),
            "/nonexistent/tree.nex: cannot open: No such file or directory");
}

// One row of the error tables: a text that must be refused, and the exact words of the refusal.
struct ErrorCase {
  const char* what;
  std::string text;
  // The full message, starting with file, line and column, both counted from 1. The place is where
  // the unexpected token starts: in "(A,,B);" it is column 4, the second comma. The end of the
  // file counts as the place after the last character, so the eight characters of "((A,B),C" give
  // column 9, and a text that ends in a line break gives column 1 of the next line.
  std::string message;
};

// Chosen by the row type, in the same way as the overload for ShapeCase.
void PrintTo(const ErrorCase& c, std::ostream* os) { *os << c.what; }

// Each row is stopped by a single error, the first one met; what follows that place in the text
// has no influence on the message.
class ReadError : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(ReadError, NamesPlaceAndExpectation) {
  // The lambda needs no capture because GetParam is a static member. The message is compared
  // whole, so rewording an error in the reader means changing each row that quotes it.
  EXPECT_EQ(test::ErrorOf([] { Read(GetParam().text); }), GetParam().message);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(NoTree, ReadError, ::testing::Values(
    ErrorCase{"empty file", "", "t.nex:1:1: expected a TREES block holding a tree, found the end of the file"},
    ErrorCase{"only blanks and comments", " [x]\n\n", "t.nex:3:1: expected a TREES block holding a tree, found the end of the file"},
    ErrorCase{"taxa only", "#NEXUS\nbegin taxa;\n taxlabels A B;\nend;\n",
              "t.nex:5:1: expected a TREES block holding a tree, found the end of the file"},
    ErrorCase{"empty trees block", "#NEXUS\nbegin trees;\nend;",
              "t.nex:3:5: expected a TREES block holding a tree, found the end of the file"},
    ErrorCase{"not NEXUS", "Iteration\tLh\n1\t-2.5\n", "t.nex:1:1: expected BEGIN opening a block, found \"Iteration\""},
    ErrorCase{"block without name", "#NEXUS begin ;", "t.nex:1:14: expected the name of the block after BEGIN, found ';'"},
    ErrorCase{"block name without ';'", "#NEXUS begin trees tree", "t.nex:1:20: expected ';' after the name of the block, found \"tree\""},
    ErrorCase{"quoted 'begin'", "#NEXUS 'begin' trees; tree t = (A,B); end;",
              "t.nex:1:8: expected BEGIN opening a block, found \"begin\""},
    ErrorCase{"END without ';'", "#NEXUS begin trees; tree t = (A,B); end trees;", "t.nex:1:41: expected ';' after END, found \"trees\""}));

// The message names the innermost '(' that is still open, so the reader has to remember where each
// one stood. In the first row the '(' at column 11 is closed by the ')' after B, which leaves the
// one at column 10 to be reported. The remark that every '(' is closed already belongs to a
// surplus ')' alone; a '(' in the same place gets the shorter message.
INSTANTIATE_TEST_SUITE_P(Parentheses, ReadError, ::testing::Values(
    ErrorCase{"unclosed", "#NEXUS\nbegin trees;\ntree t = ((A,B),\n C;\nend;",
              "t.nex:4:3: expected ',' or ')' closing the '(' at line 3, column 10, found ';'"},
    ErrorCase{"unclosed at end of file", "((A,B),C", "t.nex:1:9: expected ',' or ')' closing the '(' at line 1, column 1, found the end of the file"},
    ErrorCase{"one ')' too many", "((A,B),C));", "t.nex:1:10: expected ';' ending the tree (every '(' is closed already), found ')'"},
    ErrorCase{"empty parentheses", "(A,());", "t.nex:1:5: expected a tip name or '(', found ')'"},
    ErrorCase{"empty tip", "(A,,B);", "t.nex:1:4: expected a tip name or '(', found ','"},
    ErrorCase{"two trees without ';'", "(A,B)(C,D);", "t.nex:1:6: expected ';' ending the tree, found '('"},
    ErrorCase{"stray ']'", "(A,B]);", "t.nex:1:5: expected ',' or ')' closing the '(' at line 1, column 1, found ']'"}));

// An unquoted word after the last ')' could pass for a root label, yet "end" on the next line is
// reported as a missing ';'. The quoted label 'END' in the QuotedWords table is accepted. For a
// TRANSLATE entry cut short, the message repeats the key that still waits for its name, here "2".
INSTANTIATE_TEST_SUITE_P(Semicolon, ReadError, ::testing::Values(
    ErrorCase{"missing before END", "#NEXUS\nbegin trees;\ntree t = (A,B)\nend;",
              "t.nex:4:1: expected ';' ending the tree, found \"end\""},
    ErrorCase{"missing at end of file", "#NEXUS begin trees; tree t = (A,B)", "t.nex:1:35: expected ';' ending the tree, found the end of the file"},
    ErrorCase{"tree without =", "#NEXUS begin trees; tree t (A,B); end;", "t.nex:1:28: expected '=' after the tree name, found '('"},
    ErrorCase{"translate without ';'", "#NEXUS begin trees; translate 1 A, 2 B tree t = (1,2); end;",
              "t.nex:1:40: expected ',' or ';' after a TRANSLATE entry, found \"tree\""},
    ErrorCase{"translate entry without name", "#NEXUS begin trees; translate 1 A, 2; end;",
              "t.nex:1:37: expected the taxon name for \"2\" in the TRANSLATE table, found ';'"}));

INSTANTIATE_TEST_SUITE_P(BranchLength, ReadError, ::testing::Values(
    ErrorCase{"text", "(A:abc,B);", "t.nex:1:4: expected a branch length (a number) after ':', found \"abc\""},
    ErrorCase{"missing", "(A:,B);", "t.nex:1:4: expected a branch length (a number) after ':', found ','"},
    ErrorCase{"trailing text", "(A:1.5x,B);", "t.nex:1:4: expected a branch length (a number) after ':', found \"1.5x\""},
    ErrorCase{"two points", "((A,B):0.1.2,C);", "t.nex:1:8: expected a branch length (a number) after ':', found \"0.1.2\""},
    ErrorCase{"after a comment", "(A:[&x]\n  e5,B);", "t.nex:2:3: expected a branch length (a number) after ':', found \"e5\""}));

// Names are compared after translation, so the different words 1 and 2 clash when both stand for
// A. The place is that of the second use. Each tree starts with no names taken: in
// "(A,B);\n(B,B);" the first B of the second tree is accepted and the one at column 4 is refused.
INSTANTIATE_TEST_SUITE_P(RepeatedTip, ReadError, ::testing::Values(
    ErrorCase{"same word", "((A,B),A);",
              "t.nex:1:8: tip name \"A\" is already the name of another tip of this tree; each tip needs its own name"},
    ErrorCase{"two words translated to one name", "#NEXUS begin trees; translate 1 A, 2 A; tree t = (1,\n2); end;",
              "t.nex:2:1: tip name \"A\" is already the name of another tip of this tree; each tip needs its own name"},
    ErrorCase{"in the second tree", "(A,B);\n(B,B);",
              "t.nex:2:4: tip name \"B\" is already the name of another tip of this tree; each tip needs its own name"}));

// The place is where the comment or quoted word opens, although the fault shows only at the end of
// the file. In "[a [b]" the single ']' closes the inner comment, so the outer one, at column 1, is
// still open and is reported.
INSTANTIATE_TEST_SUITE_P(Unclosed, ReadError, ::testing::Values(
    ErrorCase{"comment", "#NEXUS\n[a [b]\nbegin trees;", "t.nex:2:1: expected ']' closing the comment that starts here, found the end of the file"},
    ErrorCase{"quoted word", "#NEXUS begin trees; tree t = ('A,B);",
              "t.nex:1:31: expected ' closing the quoted word that starts here, found the end of the file"}));

// Invalid UTF-8 outside comments, with the column counted in characters.
INSTANTIATE_TEST_SUITE_P(Utf8, ReadError, ::testing::Values(
    ErrorCase{"in a name", "(\xC3\xA7\xC3\xA7\xFF,B);", "t.nex:1:4: invalid UTF-8 (byte 0xFF) outside a comment; the file must be UTF-8 text"},
    ErrorCase{"in a quoted name", "('ab\xED\xA0\x80',B);", "t.nex:1:5: invalid UTF-8 (byte 0xED) outside a comment; the file must be UTF-8 text"},
    ErrorCase{"between tokens", "(A, \x80\n B);", "t.nex:1:5: invalid UTF-8 (byte 0x80) outside a comment; the file must be UTF-8 text"},
    ErrorCase{"in a skipped block", "#NEXUS\nbegin taxa; taxlabels \xC0\xAF; end;",
              "t.nex:2:23: invalid UTF-8 (byte 0xC0) outside a comment; the file must be UTF-8 text"},
    ErrorCase{"cut short at the end", "(A,B);\xE2\x82", "t.nex:1:7: invalid UTF-8 (byte 0xE2) outside a comment; the file must be UTF-8 text"}));

// LF, CR LF and a lone CR each end one line.
INSTANTIATE_TEST_SUITE_P(LineEnds, ReadError, ::testing::Values(
    ErrorCase{"LF", "#NEXUS\nbegin trees;\ntree t = (A:x,B);", "t.nex:3:13: expected a branch length (a number) after ':', found \"x\""},
    ErrorCase{"CR LF", "#NEXUS\r\nbegin trees;\r\ntree t = (A:x,B);", "t.nex:3:13: expected a branch length (a number) after ':', found \"x\""},
    ErrorCase{"CR", "#NEXUS\rbegin trees;\rtree t = (A:x,B);", "t.nex:3:13: expected a branch length (a number) after ':', found \"x\""},
    ErrorCase{"inside a comment", "#NEXUS\n[Note: a\rb\r\nc]\nbegin trees; tree t = (A:x,B);",
              "t.nex:5:26: expected a branch length (a number) after ':', found \"x\""},
    ErrorCase{"blank lines of each kind", "#NEXUS\r\n\r\r\n\n\rbegin trees; tree t = (A:x,B);",
              "t.nex:6:26: expected a branch length (a number) after ':', found \"x\""}));
// clang-format on

}  // namespace
}  // namespace morlan
