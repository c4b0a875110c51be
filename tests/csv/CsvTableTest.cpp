/*
 * Writes small tables as CSV and reads CSV text back, checking bytes, column kinds, cells and
 * error messages. CsvTable is the writing side: rows of cells, optionally followed by ids of
 * pooled texts, go through WriteCsvTable to a stream or a file. ParsedTable is the reading side,
 * filled by ReadCsvTable from a path or from an InputText in memory. The fixture's helpers work on
 * one file name, t.csv, so each write replaces what an earlier step left there. Several tests
 * reach one result by two routes and compare them, such as pooled against stored cells, or a file
 * read in pieces against the same text in memory.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <random>
#include <sstream>

#include "csv/CsvTable.h"
#include "csv/ParsedTable.h"
#include "tests/support/TestSupport.h"
#include "text/TextInput.h"

using namespace morlan;
namespace fs = std::filesystem;

namespace {

// The pieces a file is read in (Pages::Window).
constexpr std::size_t kPiece = std::size_t{256} << 10;

const double INF = std::numeric_limits<double>::infinity();
const double NaN = std::numeric_limits<double>::quiet_NaN();

// gtest builds a new fixture for each test, so each has its own dir_ object, while the steps
// inside one test see each other's files.
class CsvTableTest : public ::testing::Test {
 protected:
  std::string Path(const std::string& name) const { return (dir_.Path() / name).string(); }
  std::string Put(const std::string& name, const std::string& bytes) const { return dir_.Write(name, bytes); }
  std::string Get(const std::string& name) const { return test::ReadText(Path(name)); }

  // Leaves t.csv in place after reading it, so a test can go on to parse the same file with
  // ReadCsvTable.
  std::string WriteAndGet(const CsvTable& table) const {
    WriteCsvTable(table, Path("t.csv"));
    return Get("t.csv");
  }

  // Goes through a real file rather than a view, so error messages begin with Path("t.csv").
  ParsedTable ReadText(const std::string& bytes) const { return ReadCsvTable(Put("t.csv", bytes)); }

  test::ScratchDir dir_{"csv-test"};
};

// Uses the stream overload and so needs no fixture; the terminator ends the header line as well as
// each row.
std::string Written(const CsvTable& table, std::string_view terminator = "\n") {
  std::ostringstream out;
  WriteCsvTable(table, out, terminator);
  return out.str();
}

std::vector<std::string> Titles(const ParsedTable& table) {
  std::vector<std::string> titles;
  for (std::size_t c = 0; c < table.Width(); ++c) titles.emplace_back(table.Title(c));
  return titles;
}

std::vector<ColumnKind> Kinds(const ParsedTable& table) {
  std::vector<ColumnKind> kinds;
  for (std::size_t c = 0; c < table.Width(); ++c) kinds.push_back(table.Kind(c));
  return kinds;
}

using K = ColumnKind;
using Cells = std::vector<std::vector<Cell>>;
// The missing cell. It is written as an empty field, and an empty field reads back as this, even
// in a text column.
const Cell M = std::monostate{};

const std::vector<std::string> EXAMPLE_HEADER = {"ID",      "Sum BL", "Sig (Beta * BL)", "Md5 Sum",
                                                 "No Taxa", "Taxa-1", "Taxa-2"};
// The zeros of "Sum BL" stand as 0.0 because 1.25 makes the whole column real, and the one-taxon
// rows end in a comma that pads "Taxa-2".
const std::string EXAMPLE_FILE =
    "ID,Sum BL,Sig (Beta * BL),Md5 Sum,No Taxa,Taxa-1,Taxa-2\n"
    "0,1.25,1,ad1db96defd0314795502b33df29917e,2,Ant,Bee\n"
    "1,0.0,0,938db156ad9b67fa1d4276ac67649940,1,Ant,\n"
    "2,0.0,0,ace31f451ae00b684abd336da60787c9,1,Bee,\n";

// The five columns before the taxa. sumBl is a Cell so that callers can pass a real in one row and
// a whole number in another.
std::vector<Cell> Fixed(std::int64_t id, Cell sumBl, std::int64_t sig, std::string md5, std::int64_t taxa) {
  return {id, std::move(sumBl), sig, std::move(md5), taxa};
}

// The taxa as pooled texts, the way the node report builds its rows.
CsvTable ExampleWithPool() {
  // The header sets the width at once; rows are added later, each as stored cells followed by the
  // ids of pooled texts. An id may be used in several rows, as ant is in rows 0 and 1.
  CsvTable table(EXAMPLE_HEADER);
  const auto ant = table.PoolText("Ant");
  const auto bee = table.PoolText("Bee");
  table.AddRow(Fixed(0, 1.25, 1, "ad1db96defd0314795502b33df29917e", 2), {ant, bee});
  // A whole 0 on purpose: the expected file has 0.0 here, so the kind must come from the column
  // and not from the cell.
  table.AddRow(Fixed(1, std::int64_t{0}, 0, "938db156ad9b67fa1d4276ac67649940", 1), {ant});
  table.AddRow(Fixed(2, std::int64_t{0}, 0, "ace31f451ae00b684abd336da60787c9", 1), {bee});
  return table;
}

// The same table with every cell stored as a cell.
CsvTable ExampleWithCells() {
  // Appends the taxa as text cells, so a row has five cells plus one for each taxon and the
  // one-taxon rows stay one short of the header.
  auto row = [](std::vector<Cell> cells, std::vector<std::string> taxa) {
    for (auto& taxon : taxa) cells.emplace_back(std::move(taxon));
    return cells;
  };
  return CsvTable(EXAMPLE_HEADER,
                  Cells{row(Fixed(0, 1.25, 1, "ad1db96defd0314795502b33df29917e", 2), {"Ant", "Bee"}),
                        row(Fixed(1, std::int64_t{0}, 0, "938db156ad9b67fa1d4276ac67649940", 1), {"Ant"}),
                        row(Fixed(2, std::int64_t{0}, 0, "ace31f451ae00b684abd336da60787c9", 1), {"Bee"})});
}

TEST_F(CsvTableTest, WritesTheWorkedExampleByteForByte) {
  for (auto build : {ExampleWithPool, ExampleWithCells}) {
    CsvTable table = build();
    // ID is the first column already, so naming it as the index must leave the column order as it
    // is.
    table.SetIndex("ID");
    EXPECT_EQ(WriteAndGet(table), EXAMPLE_FILE);
  }
}

TEST_F(CsvTableTest, ReadsTheWorkedExampleBackWithItsKinds) {
  const ParsedTable table = ReadText(EXAMPLE_FILE);
  EXPECT_EQ(Titles(table), EXAMPLE_HEADER);
  // "Taxa-2" has missing cells and stays text, while a number column with a missing cell would
  // turn from whole to real.
  EXPECT_EQ(Kinds(table), (std::vector<K>{K::Whole, K::Real, K::Whole, K::Text, K::Whole, K::Text, K::Text}));
  EXPECT_EQ(table.Column("Sum BL"), (std::vector<Cell>{1.25, 0.0, 0.0}));
  EXPECT_EQ(table.Column("No Taxa"), (std::vector<Cell>{std::int64_t{2}, std::int64_t{1}, std::int64_t{1}}));
  EXPECT_EQ(table.Column("Taxa-2"), (std::vector<Cell>{std::string("Bee"), M, M}));
  EXPECT_EQ(table.Line(2), 4u);
}

// Plain notation runs from 1e-4 up to just below 1e16 and has at least one digit after the point;
// outside that range the exponent has a sign and at least two digits. NaN becomes the empty text,
// the same as a missing cell.
TEST(RealFormTest, WritesEveryForm) {
  struct Case {
    double value;
    std::string text;
  };
  const std::vector<Case> cases = {
      {0.1, "0.1"},
      {1e-4, "0.0001"},
      {1.25e-4, "0.000125"},
      {1e-5, "1e-05"},
      {1.5e-8, "1.5e-08"},
      {12.0, "12.0"},
      {1.25, "1.25"},
      {-2.5, "-2.5"},
      {123456.789, "123456.789"},
      {1e15, "1000000000000000.0"},
      {std::nextafter(1e16, 0.0), "9999999999999998.0"},
      {1e16, "1e+16"},
      {2.5e100, "2.5e+100"},
      {1.0 / 3.0, "0.3333333333333333"},
      {0.0, "0.0"},
      {-0.0, "-0.0"},
      {std::numeric_limits<double>::denorm_min(), "5e-324"},
      {std::numeric_limits<double>::max(), "1.7976931348623157e+308"},
      {-1.5e-5, "-1.5e-05"},
      {INF, "inf"},
      {-INF, "-inf"},
      {NaN, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(FormatReal(c.value), c.text) << c.text;
}

// The significant digits of a real text and the power of ten of its last digit.
struct Decimal {
  // Without sign, point, leading zeros or trailing zeros; a zero value keeps the single digit "0".
  std::string Digits;
  int LastExponent = 0;
};

// Reads "1.5e-05" as digits 15 with last exponent -6: the written exponent -5 less one digit after
// the point. "12.0" gives 120 and -1 at first, then 12 and 0 once its trailing zero is dropped.
Decimal DecimalOf(std::string_view text) {
  // The sign is lost here, which is why the caller compares the neighbours with the absolute
  // value.
  if (text.front() == '-') text.remove_prefix(1);
  const std::size_t e = text.find('e');
  int exponent = 0;
  if (e != std::string_view::npos) {
    std::string_view power = text.substr(e + 1);
    // std::from_chars accepts a minus sign but no plus, so "+16" would leave the exponent at 0.
    if (power.front() == '+') power.remove_prefix(1);
    std::from_chars(power.data(), power.data() + power.size(), exponent);
    text = text.substr(0, e);
  }
  Decimal decimal;
  const std::size_t point = text.find('.');
  for (char c : text) {
    if (c != '.') decimal.Digits += c;
  }
  const std::size_t fraction = point == std::string_view::npos ? 0 : text.size() - point - 1;
  decimal.LastExponent = exponent - static_cast<int>(fraction);
  const std::size_t lead = decimal.Digits.find_first_not_of('0');
  decimal.Digits = lead == std::string::npos ? "0" : decimal.Digits.substr(lead);
  // Each zero dropped raises the exponent by one, which keeps the value the same; the last digit
  // stays even if it is a zero.
  while (decimal.Digits.size() > 1 && decimal.Digits.back() == '0') {
    decimal.Digits.pop_back();
    ++decimal.LastExponent;
  }
  return decimal;
}

// The two texts of one digit fewer around a decimal: cut off, and cut off plus one unit.
std::vector<std::string> ShorterNeighbours(const Decimal& decimal) {
  // Digits 15 with last exponent -6 give "1e-5" and "2e-5". Reading keeps the order of numbers, so
  // if a text with one digit fewer read back as the value, one of these two would as well; testing
  // them is enough.
  std::string cut = decimal.Digits.substr(0, decimal.Digits.size() - 1);
  const int exponent = decimal.LastExponent + 1;
  std::string up = cut;
  // Signed, because the carry below may run past the first digit to -1.
  int i = static_cast<int>(up.size()) - 1;
  while (i >= 0 && up[static_cast<std::size_t>(i)] == '9') up[static_cast<std::size_t>(i--)] = '0';
  // Every digit was a 9: cut "99" has become "00" and needs a leading 1 to make "100". Otherwise
  // the carry stops at a smaller digit, as "19" becomes "20".
  if (i < 0) {
    up.insert(up.begin(), '1');
  } else {
    ++up[static_cast<std::size_t>(i)];
  }
  const std::string power = "e" + std::to_string(exponent);
  return {(cut.empty() ? "0" : cut) + power, up + power};
}

TEST(RealFormTest, RandomDoublesReadBackExactlyFromTheShortestText) {
  // The fixed seed gives the same bit patterns on each run, so a failing value can be met again.
  std::mt19937_64 random(20240611);
  std::vector<double> values = {0.0,
                                -0.0,
                                INF,
                                -INF,
                                NaN,
                                std::numeric_limits<double>::denorm_min(),
                                std::numeric_limits<double>::min(),
                                std::numeric_limits<double>::max()};
  // Raw bit patterns spread over all exponents and both signs, and may also be NaN or infinite, so
  // the loop below has to handle those.
  for (int i = 0; i < 20000; ++i) values.push_back(std::bit_cast<double>(random()));
  // The mask keeps the sign and the 52 fraction bits and clears the exponent, which leaves
  // subnormals, too rare among the patterns above to be tested well there.
  for (int i = 0; i < 5000; ++i) values.push_back(std::bit_cast<double>(random() & 0x800FFFFFFFFFFFFFULL));
  std::uniform_real_distribution<double> ordinary(-1e6, 1e6);
  for (int i = 0; i < 5000; ++i) values.push_back(ordinary(random));

  for (double value : values) {
    const std::string text = FormatReal(value);
    if (std::isnan(value)) {
      EXPECT_EQ(text, "");
      continue;
    }
    const auto back = ParseReal(text);
    ASSERT_TRUE(back) << text;
    // Comparing bits tells -0.0 from 0.0, which == would take as equal.
    EXPECT_EQ(std::bit_cast<std::uint64_t>(*back), std::bit_cast<std::uint64_t>(value)) << text;
    // An infinity has no digits to shorten and a zero has no shorter form; both are done once they
    // have read back exactly.
    if (std::isinf(value) || value == 0.0) continue;
    const Decimal decimal = DecimalOf(text);
    // One digit cannot be cut any further.
    if (decimal.Digits.size() < 2) continue;
    for (const std::string& shorter : ShorterNeighbours(decimal)) {
      // An empty optional differs from any number, so a neighbour that ParseReal turns down passes
      // too.
      EXPECT_NE(ParseReal(shorter), std::abs(value)) << text << " could be " << shorter;
    }
  }
}

TEST_F(CsvTableTest, DecidesColumnKindsFromAllCells) {
  struct Case {
    std::string name;
    std::vector<Cell> cells;
    ColumnKind kind;
    std::string fields;  // the column's fields, one per row, joined by '|'
    // Calls KeepWholeNumbersWhole before writing, so missing cells no longer turn a whole column
    // real; a real cell still does.
    bool keepWhole = false;
  };
  // Numbers in a text column keep their own form, 3 and not 3.0, while in a real column a whole 3
  // is written as 3.0. A column with nothing but missing cells counts as text.
  const std::vector<Case> cases = {
      {"whole only", {std::int64_t{0}, std::int64_t{-7}}, K::Whole, "0|-7"},
      {"whole with a missing cell", {std::int64_t{3}, M}, K::Real, "3.0|"},
      {"whole and real", {std::int64_t{0}, 2.0}, K::Real, "0.0|2.0"},
      {"real NaN", {NaN, 1.5}, K::Real, "|1.5"},
      {"text and numbers", {std::string("x"), std::int64_t{3}, 0.5}, K::Text, "x|3|0.5"},
      {"empty text", {std::string(""), std::string("y")}, K::Text, "|y"},
      {"all missing", {M, M}, K::Text, "|"},
      {"whole with a missing cell, kept whole", {M, std::int64_t{3}, M}, K::Whole, "|3|", true},
      {"kept whole, but with a real", {std::int64_t{3}, M, 0.5}, K::Real, "3.0||0.5", true},
  };
  for (const auto& c : cases) {
    Cells rows;
    for (const Cell& cell : c.cells) rows.push_back({cell});
    CsvTable table({"Column"}, rows);
    if (c.keepWhole) table.KeepWholeNumbersWhole();
    EXPECT_EQ(table.Kinds().at(0), c.kind) << c.name;
    std::string expected = "Column\n" + c.fields + "\n";
    // With one column each field is a line of its own, so "3.0|" becomes 3.0 followed by an empty
    // line for the missing cell.
    std::replace(expected.begin(), expected.end(), '|', '\n');
    EXPECT_EQ(Written(table), expected) << c.name;
  }
}

// Comma, quote, carriage return and line feed each force quotes, in titles as in cells; a space
// does not.
TEST_F(CsvTableTest, QuotesFieldsAndNamesThatNeedIt) {
  const std::vector<std::string> texts = {"Homo sapiens, 1758", "a\"b", "cr\rhere", "lf\nhere", "plain", ""};
  std::vector<std::vector<Cell>> rows(1);
  std::vector<std::string> header;
  for (const auto& text : texts) {
    header.push_back("h " + text);
    rows[0].emplace_back(text);
  }
  const CsvTable table(header, rows);
  const std::string expected =
      "\"h Homo sapiens, 1758\",\"h a\"\"b\",\"h cr\rhere\",\"h lf\nhere\",h plain,h \n"
      "\"Homo sapiens, 1758\",\"a\"\"b\",\"cr\rhere\",\"lf\nhere\",plain,\n";
  EXPECT_EQ(WriteAndGet(table), expected);

  const ParsedTable back = ReadText(expected);
  EXPECT_EQ(Titles(back), header);
  for (std::size_t c = 0; c < texts.size(); ++c) EXPECT_EQ(back.Text(0, c), texts[c]);
  // Text gave "" for this field just above, but as a cell it is missing: an empty text does not
  // survive the round trip as a text.
  EXPECT_EQ(back.At(0, 5), Cell(M));
}

TEST_F(CsvTableTest, QuotesPooledTexts) {
  CsvTable table({"A", "B"});
  table.AddRow({}, {table.PoolText("x,y"), table.PoolText("q\"")});
  EXPECT_EQ(Written(table), "A,B\n\"x,y\",\"q\"\"\"\n");
}

// Texts pooled one after another are written as one run: runs broken, out of order, holding a
// text that needs quotes, an empty text, or after a stored cell.
TEST_F(CsvTableTest, WritesRunsOfPooledTextsAsSingleTexts) {
  CsvTable table({"A", "B", "C", "D"});
  const std::vector<CsvTable::TextId> ids = {table.PoolText("a"), table.PoolText("b"), table.PoolText("x,y"),
                                             table.PoolText("c"), table.PoolText(""),  table.PoolText("d")};
  table.AddRow({}, {ids[0], ids[1], ids[2], ids[3]});
  // The id order jumps back from the fourth text to the first, so the run breaks after one text;
  // with three texts for four columns the row also needs a padding comma.
  table.AddRow({}, {ids[3], ids[0], ids[1]});
  table.AddRow({}, {ids[4], ids[5], ids[0]});
  // The pooled texts start in the second column here, so the separator after the stored 7 must not
  // be lost or doubled.
  table.AddRow({std::int64_t{7}}, {ids[0], ids[1], ids[3]});
  EXPECT_EQ(Written(table), "A,B,C,D\na,b,\"x,y\",c\nc,a,b,\n,d,a,\n7,a,b,c\n");
}

// The short rows leave cells missing in X, Y and Id, so their whole numbers are written as reals.
TEST_F(CsvTableTest, PadsShortRowsWithCommasAndPutsTheIndexFirst) {
  Cells rows = {{std::string("a"), std::int64_t{1}, std::int64_t{2}, std::int64_t{3}},
                {std::string("b"), std::int64_t{4}},
                {std::string("c")},
                {}};
  CsvTable table({"Name", "X", "Y", "Id"}, rows);
  EXPECT_EQ(Written(table), "Name,X,Y,Id\na,1.0,2.0,3.0\nb,4.0,,\nc,,,\n,,,\n");
  table.SetIndex("Id");
  // With Id moved to the front, the padding of a short row no longer stands at its end alone: row
  // b begins with an empty field and also ends with one.
  EXPECT_EQ(Written(table, "\r\n"), "Id,Name,X,Y\r\n3.0,a,1.0,2.0\r\n,b,4.0,\r\n,c,,\r\n,,,\r\n");
}

TEST_F(CsvTableTest, WritesATableWithoutRowsAsItsHeader) {
  CsvTable table({"Md5 Sum", "No Sig Beta"}, Cells{});
  table.SetIndex("No Sig Beta");
  EXPECT_EQ(WriteAndGet(table), "No Sig Beta,Md5 Sum\n");
}

TEST_F(CsvTableTest, RefusesAHeaderThatDoesNotFitTheLongestRow) {
  // Given rows, the constructor wants as many titles as the longest row has cells: one too many is
  // refused like one too few.
  EXPECT_THROW(CsvTable({"A", "B"}, Cells{{std::int64_t{1}}}), Error);
  EXPECT_THROW(CsvTable({"A"}, Cells{{std::int64_t{1}, std::int64_t{2}}}), Error);
  CsvTable pooled({"A"});
  pooled.PoolText("only");
  // The pool holds one text, so 3 is not an id it gave out.
  EXPECT_THROW(pooled.AddRow({}, {3}), Error);
  // The id is good here; one stored cell plus one pooled text make two fields under a single
  // title.
  EXPECT_THROW(pooled.AddRow({std::int64_t{1}}, {0}), Error);
  // A short row is fine as long as another row fills the header.
  EXPECT_NO_THROW(CsvTable({"A", "B"}, Cells{{std::int64_t{1}}, {std::int64_t{1}, std::int64_t{2}}}));
}

// One row of many pooled texts among many short rows: every short row is padded to the full
// width and reads back with its padding missing.
TEST_F(CsvTableTest, PadsShortRowsBesideOneWideRow) {
  // Row 500 alone reaches the full width; the other 999 hold just their ID and get 1999 commas
  // each.
  const std::size_t width = 2000;
  std::vector<std::string> header(width, "T");
  header[0] = "ID";
  CsvTable table(header);
  const auto tip = table.PoolText("tip");
  for (std::size_t r = 0; r < 1000; ++r) {
    table.AddRow({static_cast<std::int64_t>(r)},
                 r == 500 ? std::vector<CsvTable::TextId>(width - 1, tip) : std::vector<CsvTable::TextId>{});
  }
  std::string expected = "ID";
  for (std::size_t c = 1; c < width; ++c) expected += ",T";
  expected += "\n";
  for (std::size_t r = 0; r < 1000; ++r) {
    expected += std::to_string(r);
    for (std::size_t c = 1; c < width; ++c) expected += r == 500 ? ",tip" : ",";
    expected += "\n";
  }
  EXPECT_EQ(WriteAndGet(table), expected);
  // Parses the file that WriteAndGet has just left in the folder.
  const ParsedTable back = ReadCsvTable(Path("t.csv"));
  EXPECT_EQ(back.RowCount(), 1000u);
  EXPECT_EQ(back.Kind(0), K::Whole);
  EXPECT_EQ(back.Kind(width - 1), K::Text);
  EXPECT_EQ(back.Text(500, width - 1), "tip");
  EXPECT_EQ(back.At(499, width - 1), Cell(M));
}

TEST_F(CsvTableTest, ReadsColumnKindsFromTheFields) {
  struct Case {
    std::vector<std::string> fields;
    ColumnKind kind;
  };
  // A column is whole if each field is a whole number that fits, real if the rest are reals or
  // empty, and text if any other field turns up. Twenty nines are too large for 64 bits and so
  // read as real; "NAN" is a number but "NA" is text, and a column of empty fields is text too.
  const std::vector<Case> cases = {
      {{"1", "2"}, K::Whole},
      {{"12", "13"}, K::Whole},  // taxon names that look numeric
      {{"1", ""}, K::Real},
      {{"1", "2.5"}, K::Real},
      {{"inf", "-inf", "1"}, K::Real},
      {{"Infinity", "NAN"}, K::Real},
      {{"+7", " 8 ", "007"}, K::Whole},
      {{"99999999999999999999"}, K::Real},
      {{"1e3"}, K::Real},
      {{"NA", "1"}, K::Text},
      {{"0x10"}, K::Text},
      {{"1.5", "abc"}, K::Text},
      {{"", ""}, K::Text},
  };
  for (const auto& c : cases) {
    std::string text = "Head,Column\n";
    // The leading "x," keeps a record with an empty field from being a blank line, which the
    // reader would skip.
    for (const auto& field : c.fields) text += "x," + field + "\n";
    EXPECT_EQ(ReadText(text).Kind(1), c.kind) << text;
  }
}

TEST_F(CsvTableTest, ConvertsCellsByTheirColumnsKind) {
  // Signs and leading zeros vanish from whole cells, the missing cell makes R real so that its 1
  // reads as 1.0, and the 5 in T stays a text.
  const ParsedTable table = ReadText("W,R,T\n007,1,a\n-3,2.5,\n+4,,5\n");
  EXPECT_EQ(table.Column("W"), (std::vector<Cell>{std::int64_t{7}, std::int64_t{-3}, std::int64_t{4}}));
  EXPECT_EQ(table.Column("R"), (std::vector<Cell>{1.0, 2.5, M}));
  EXPECT_EQ(table.Column("T"), (std::vector<Cell>{std::string("a"), M, std::string("5")}));
}

// Keys match by their text although the column counts as real: "1.5" does not find "1.50", and
// "123" does not find "0123".
TEST_F(CsvTableTest, KeepsKeyTextsAsTheyStoodInTheFile) {
  ParsedTable table = ReadText("Key,V\n0123,1\n123e4567,2\n1.50,3\n");
  EXPECT_EQ(table.Kind(0), K::Real);
  EXPECT_EQ(table.Text(0, 0), "0123");
  table.KeyBy("Key");
  EXPECT_EQ(table.FindRow("123e4567"), 1u);
  EXPECT_EQ(table.FindRow("1.50"), 2u);
  EXPECT_EQ(table.FindRow("1.5"), std::nullopt);
  EXPECT_EQ(table.FindRow("123"), std::nullopt);
  // The key lookup must still work after a move, so it may not depend on where the old table
  // object stood.
  const ParsedTable moved = std::move(table);
  EXPECT_EQ(moved.FindRow("0123"), 0u);
}

TEST_F(CsvTableTest, SplitsRecordsAtEveryLineEndAndSkipsBlankLines) {
  // Covers LF, CRLF and a lone CR, a last record without a line end, and a byte order mark that
  // must not become part of the title "A". The mark is a literal of its own because a hex escape
  // would take the following A as one more digit.
  const std::vector<std::string> texts = {
      "A,B\n1,x\n2,y\n",
      "A,B\r\n1,x\r\n2,y\r\n",
      "A,B\r1,x\r2,y",
      "\xEF\xBB\xBF"
      "A,B\n\n1,x\r\n\r\n\n2,y",
  };
  for (const auto& text : texts) {
    const ParsedTable table = ReadText(text);
    EXPECT_EQ(Titles(table), (std::vector<std::string>{"A", "B"}));
    EXPECT_EQ(table.Column("A"), (std::vector<Cell>{std::int64_t{1}, std::int64_t{2}}));
    EXPECT_EQ(table.Column("B"), (std::vector<Cell>{std::string("x"), std::string("y")}));
  }
}

TEST_F(CsvTableTest, ReadsAQuotedFieldAcrossLines) {
  const ParsedTable table = ReadText("A,B\n\"one\r\ntwo\n\"\"three\"\"\",x\n4,y\n");
  EXPECT_EQ(table.Text(0, 0), "one\r\ntwo\n\"three\"");
  EXPECT_EQ(table.Text(1, 1), "y");
  EXPECT_EQ(table.Line(1), 5u);
}

// A reader that needs a few columns keeps only those, reads them as a whole table would, and
// still checks every field of the file.
TEST_F(CsvTableTest, KeepsOnlyTheNamedColumnsButChecksTheWholeFile) {
  const std::string text = "Skip,Key,Num,Skip\nx,k1,1,y\nx,k2,,y\nx,k3\n";
  // Names may come in any order, twice, or without a column in the file; none of that is an error
  // here.
  const ParsedTable table = ReadCsvTable(InputText::View(text, "t.csv"), {"Num", "Key", "Absent", "Key"});
  // Dropped columns still count, so column numbers are the same as in a table read whole.
  EXPECT_EQ(table.Width(), 4u);
  EXPECT_EQ(table.Column("Key"), (std::vector<Cell>{std::string("k1"), std::string("k2"), std::string("k3")}));
  EXPECT_EQ(table.Kind(2), K::Real);
  EXPECT_EQ(table.Column("Num"), (std::vector<Cell>{1.0, M, M}));
  EXPECT_EQ(test::ErrorOf([&] { table.Text(0, 0); }), "t.csv: column \"Skip\" was not kept when the table was read");
  // The stray text stands in column B while A alone is kept, so the fault shows that dropped
  // fields are parsed too.
  for (const auto& broken : std::vector<std::pair<std::string, std::string>>{
           {"A,B\n1,\"x\"y\n", "t.csv:2: text after the closing quote of a field"},
           {"A,B\n1,2,3\n", "t.csv:2: record has 3 fields; the header has 2"}}) {
    EXPECT_EQ(test::ErrorOf([&] { ReadCsvTable(InputText::View(broken.first, "t.csv"), {"A"}); }), broken.second);
  }
}

// The leading columns' digest sees the cells before the first stop column and nothing else: not
// the cells after it, the quoting, the line ends, nor the padding of short rows; any change of a
// cell or title before it, or of where a cell stands, changes it.
TEST_F(CsvTableTest, DigestsTheLeadingColumnsAlone) {
  const auto digest = [](const std::string& text) {
    // The braces hold the stop titles and the starting value; ReadCsvTable leaves the digest in
    // Value.
    LeadingColumnsDigest leading{{"T", "T-1"}, 0};
    ReadCsvTable(InputText::View(text, "t.csv"), {"Key"}, leading);
    return leading.Value;
  };
  const std::string base = "Key,N,T-1,T-2\nk1,1,a,b\nk2,,c,\n";
  // These differ from the base in the stop title or its absence, in line ends, quotes and padding,
  // and in cells after the stop column.
  for (const std::string same : {"Key,N,T\nk1,1,a|b\nk2,,c\n", "Key,N\r\nk1,1\r\nk2,\r\n",
                                 "\"Key\",N,T-1\nk1,\"1\",a\nk2\n", "Key,N,T-1,T-2\nk1,1,x,y\nk2,,z,\n"}) {
    EXPECT_EQ(digest(same), digest(base)) << same;
  }
  // In turn: another title, another cell, two cells swapped between rows, a row fewer, a row more,
  // and an extra column before the stop.
  for (const std::string other :
       {"Key,M,T-1,T-2\nk1,1,a,b\nk2,,c,\n", "Key,N,T-1,T-2\nk1,2,a,b\nk2,,c,\n", "Key,N,T-1,T-2\nk1,,a,b\nk2,1,c,\n",
        "Key,N,T-1,T-2\nk1,1,a,b\n", "Key,N,T-1,T-2\nk1,1,a,b\nk2,,c,\nk3,,d,\n", "Key,N,X,T-1\nk1,1,a,b\nk2,,c,\n"}) {
    EXPECT_NE(digest(other), digest(base)) << other;
  }
  // Without a stop column every column counts.
  EXPECT_NE(digest("Key,N,U\nk1,1,a\nk2,,c\n"), digest("Key,N,U\nk1,1,b\nk2,,c\n"));
}

// A header of a million empty titles costs its scan, not a string each.
TEST_F(CsvTableTest, ReadsAHeaderOfManyEmptyTitles) {
  const std::string text = "Key" + std::string(1'000'000, ',') + "\nk\n";
  const ParsedTable table = ReadCsvTable(InputText::View(text, "t.csv"), {"Key"});
  EXPECT_EQ(table.Width(), 1'000'001u);
  EXPECT_EQ(table.Title(0), "Key");
  EXPECT_EQ(table.Title(1'000'000), "");
  // A title that occurs many times is found at its first column, here the one right after "Key".
  EXPECT_EQ(ReadText(text).FindColumn(""), 1u);
  EXPECT_EQ(ReadText(text).Kind(1'000'000), K::Text);
}

// Everything a table holds, or the message of its failure, as one text to compare.
std::string Contents(const std::function<ParsedTable()>& read) {
  std::string contents;
  try {
    const ParsedTable table = read();
    for (std::size_t column = 0; column < table.Width(); ++column) {
      contents += std::string(table.Title(column)) + ":" + std::to_string(static_cast<int>(table.Kind(column))) + "|";
    }
    for (std::size_t row = 0; row < table.RowCount(); ++row) {
      contents += "\n" + std::to_string(table.Line(row)) + ":";
      for (std::size_t column = 0; column < table.Width(); ++column)
        contents += std::string(table.Text(row, column)) + "|";
    }
  } catch (const Error& error) {
    // Replaces whatever was gathered, so a failed read compares by its message alone. Exceptions
    // of other types pass through and fail the test.
    contents = error.what();
  }
  return contents;
}

// A file is read in pieces of 256 KB (Pages::Window): each byte of each text below in turn stands
// first in the second piece, and fields longer than a piece run across several, yet the table, or
// the failure, is that of the text read whole.
TEST_F(CsvTableTest, ReadsAFileInPiecesAsAWhole) {
  const std::vector<std::string> tails = {
      "1,\"a\"\"b\r\nc\",,,,x\r\n2,\"\",y,,,\r\r\n",
      "1,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,z\n",
      "1,\"open\r\n,,\n",
      "1,\"x\"y,,,\n",
      "1,2,3,4,5,6,7\n",
  };
  const std::string header = "A,B,C,D,E,F\n";
  const std::string path = Path("t.csv");
  for (const std::string& tail : tails) {
    for (std::size_t at = 0; at < tail.size(); ++at) {
      // Header, filler and the first `at` bytes of the tail add up to one piece: 12 + 262129 + 3 =
      // 262144 for `at` 3. The filler is blank lines, which add no records and change line numbers
      // alone.
      const std::string text = header + std::string(kPiece - header.size() - at, '\n') + tail;
      Put("t.csv", text);
      // The view carries the file's path as its name, so that failure messages from both sides can
      // be equal.
      EXPECT_EQ(Contents([&] { return ReadCsvTable(path); }),
                Contents([&] { return ReadCsvTable(InputText::View(text, path)); }))
          << tail << " " << at;
    }
  }
  // After three pieces of q come a doubled quote and a line end inside the quotes, so the reader
  // must still know that the field is open several pieces after its start.
  const std::string longField = "\"" + std::string(3 * kPiece, 'q') + "\"\"\r\n\"";
  const std::string longRun = std::string(3 * kPiece, ',');
  for (const std::string& text :
       {"A,B\n" + longField + ",1\n2," + longField + "\n", "A" + longRun + "\n1" + longRun + "\n"}) {
    Put("t.csv", text);
    EXPECT_EQ(Contents([&] { return ReadCsvTable(path); }),
              Contents([&] { return ReadCsvTable(InputText::View(text, path)); }));
  }
}

TEST_F(CsvTableTest, ReportsBrokenFilesWithFileAndLine) {
  struct Case {
    std::string text;
    std::string message;
  };
  const std::string file = Path("t.csv");
  // Lines are counted in the file, blank ones included, and an unclosed quote is reported where it
  // opens. 0xC3 starts a two-byte character that "(" cannot continue.
  const std::vector<Case> cases = {
      {"A,B,C\n1,2,3\n\n1,2,3,,\n", file + ":4: record has 5 fields; the header has 3"},
      {"A,B\n1,\"open\n\n", file + ":2: a quoted field never closes"},
      {"A,B\n\"x\"y,2\n", file + ":2: text after the closing quote of a field"},
      {"A,B\n1,2\n\xC3(,3\n", file + ":3: invalid UTF-8 (byte 0xC3); the file must be UTF-8 text"},
      {"", file + ": no header row; the file holds no records"},
      {"\r\n\n", file + ": no header row; the file holds no records"},
  };
  for (const auto& c : cases) EXPECT_EQ(test::ErrorOf([&] { ReadText(c.text); }), c.message) << c.text;
  EXPECT_THROW(ReadCsvTable(Path("absent.csv")), Error);
}

// A file is checked as it is read, but an invalid byte anywhere in it is reported before a fault
// of the table's form, however far past the fault it stands.
TEST_F(CsvTableTest, ReportsAnInvalidByteBeforeAFaultOfForm) {
  const std::string file = Path("t.csv");
  const std::string gap(3 * kPiece, '\n');
  const std::string line = std::to_string(3 + gap.size());
  struct Case {
    std::string text;
    std::string message;
  };
  // The last case has a valid two-byte character in the same place, so there the fault of form is
  // what gets reported.
  const std::vector<Case> cases = {
      {"A,B\n1,2,3\n" + gap + "\xC3(\n",
       file + ":" + line + ": invalid UTF-8 (byte 0xC3); the file must be UTF-8 text"},
      {"A,B\n\"open\n" + gap + "\x80", file + ":" + line + ": invalid UTF-8 (byte 0x80); the file must be UTF-8 text"},
      {"A,B\n1,2,3\n" + gap + "\xC3\xA9\n", file + ":2: record has 3 fields; the header has 2"},
  };
  for (const auto& c : cases) EXPECT_EQ(test::ErrorOf([&] { ReadText(c.text); }), c.message) << c.message;
}

TEST_F(CsvTableTest, ReportsAbsentColumnsAndBadKeys) {
  const std::string file = Path("t.csv");
  struct Case {
    std::string text;
    std::string column;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"K,V\nab,1\n", "Z Scalar", file + " has no column \"Z Scalar\""},
      {"K,V\nab,1\ncd,2\n\nab,3\n", "K", file + ":5: key \"ab\" of column \"K\" stands twice (also at " + file + ":2)"},
      {"K,V\nab,1\n,2\n", "K", file + ":3: no key in column \"K\""},
  };
  for (const auto& c : cases) {
    ParsedTable table = ReadText(c.text);
    EXPECT_EQ(test::ErrorOf([&] { table.KeyBy(c.column); }), c.message) << c.text;
  }
}

// Writing does not create missing folders; it throws the same Error type as the reading side.
TEST_F(CsvTableTest, FailsToWriteIntoAFolderThatDoesNotExist) {
  const CsvTable table({"A"}, Cells{{std::int64_t{1}}});
  EXPECT_THROW(WriteCsvTable(table, Path("no/such/t.csv")), Error);
}

}  // namespace
