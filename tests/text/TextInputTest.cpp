#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <limits>
#include <thread>
#include <vector>

#include "tests/support/TestSupport.h"
#include "text/MemoryBound.h"
#include "text/TextInput.h"
#include "text/TextPieces.h"

using namespace morlan;

namespace {

// The resident bytes of the mapping that holds `text`, as /proc/self/smaps gives them.
std::size_t ResidentBytesOf(std::string_view text) {
  std::ifstream smaps("/proc/self/smaps");
  const auto address = reinterpret_cast<std::uintptr_t>(text.data());
  bool inside = false;
  for (std::string line; std::getline(smaps, line);) {
    std::uintptr_t begin = 0, end = 0;
    if (std::sscanf(line.c_str(), "%lx-%lx ", &begin, &end) == 2 && line.find(' ') > line.find('-')) {
      inside = begin <= address && address < end;
    } else if (inside && line.starts_with("Rss:")) {
      return std::stoul(line.substr(4)) * 1024;
    }
  }
  return 0;
}

std::vector<std::string> Lines(std::string_view text) {
  LineReader reader(text);
  std::vector<std::string> lines;
  std::string_view line;
  while (reader.Next(line)) lines.emplace_back(line);
  return lines;
}

TEST(LineReaderTest, SplitsAtEveryKindOfLineEnd) {
  struct Case {
    std::string text;
    std::vector<std::string> lines;
  };
  const std::vector<Case> cases = {
      {"", {}},
      {"a", {"a"}},
      {"a\n", {"a"}},
      {"a\nb", {"a", "b"}},
      {"a\r\nb\r\n", {"a", "b"}},
      {"a\rb\rc", {"a", "b", "c"}},
      {"a\n\nb", {"a", "", "b"}},
      {"a\r\n\r\nb", {"a", "", "b"}},
      {"a\r\r\nb", {"a", "", "b"}},
      {"\n", {""}},
      {"a\n\r\nb\rc\n", {"a", "", "b", "c"}},
  };
  for (const auto& c : cases) EXPECT_EQ(Lines(c.text), c.lines) << c.text;
}

TEST(LineReaderTest, CountsLines) {
  LineReader reader("one\r\ntwo\rthree\nfour");
  std::string_view line;
  ASSERT_TRUE(reader.Next(line));
  ASSERT_TRUE(reader.Next(line));
  EXPECT_EQ(line, "two");
  EXPECT_EQ(reader.LineNumber(), 2u);
  EXPECT_EQ(LineOfOffset("one\r\ntwo\rthree\nfour", 10), 3u);
}

TEST(ParseRealTest, AcceptsTheDecimalForms) {
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    std::string text;
    double value;
  };
  // clang-format off
  const std::vector<Case> cases = {
      {"0", 0.0},         {"1.5", 1.5},        {"-2", -2.0},      {"+3", 3.0},
      {" 4.25 ", 4.25},   {"\t5\n", 5.0},      {"1e3", 1000.0},   {"2.9e-001", 0.29},
      {"1.51E-4", 1.51e-4}, {".5", 0.5},      {"5.", 5.0},       {"inf", inf},
      {"-Infinity", -inf}, {"+INF", inf},     {"1e999", inf},    {"-1e999", -inf},
      {"1e-400", 0.0},    {"4.9e-324", 4.9e-324}, {"\xC2\xA0" "7\xE3\x80\x80", 7.0},
  };
  // clang-format on
  for (const auto& c : cases) {
    auto value = ParseReal(c.text);
    ASSERT_TRUE(value.has_value()) << c.text;
    EXPECT_EQ(*value, c.value) << c.text;
  }
  EXPECT_TRUE(std::signbit(*ParseReal("-0.0")));
  EXPECT_TRUE(std::signbit(*ParseReal("-1e-400")));
  EXPECT_TRUE(std::isnan(*ParseReal("nan")));
  EXPECT_TRUE(std::isnan(*ParseReal("-NaN")));
}

TEST(ParseRealTest, RejectsEverythingElse) {
  for (std::string text : {"", " ", "abc", "1,5", "1.5x", "1 2", "++1", "+-1", "- 1", "1e", "e5", "0x10", "nan(1)",
                           "infinit", "1_000", "1.2.3", "--1"}) {
    EXPECT_FALSE(ParseReal(text).has_value()) << text;
  }
}

TEST(ParseWholeTest, AcceptsSignedDigitsOnly) {
  struct Case {
    std::string text;
    WholeText result;
    std::int64_t value;
  };
  const std::vector<Case> cases = {
      {"007", WholeText::Ok, 7},
      {"+7", WholeText::Ok, 7},
      {" 7 ", WholeText::Ok, 7},
      {"-12", WholeText::Ok, -12},
      {"9223372036854775807", WholeText::Ok, INT64_MAX},
      {"-9223372036854775808", WholeText::Ok, INT64_MIN},
      {"9223372036854775808", WholeText::TooLarge, 0},
      {"-9223372036854775809", WholeText::TooLarge, 0},
      {"123456789012345678901234567890", WholeText::TooLarge, 0},
      // Past nineteen digits the digits no longer fit 64 bits as they are added up.
      {"9999999999999999999", WholeText::TooLarge, 0},
      {"18446744073709551616", WholeText::TooLarge, 0},
      {"-000000000000000000000042", WholeText::Ok, -42},
      {"3.0", WholeText::NotWhole, 0},
      {"1e3", WholeText::NotWhole, 0},
      {"", WholeText::NotWhole, 0},
      {"-", WholeText::NotWhole, 0},
      {"12a", WholeText::NotWhole, 0},
  };
  for (const auto& c : cases) {
    std::int64_t value = 0;
    EXPECT_EQ(ParseWhole(c.text, value), c.result) << c.text;
    if (c.result == WholeText::Ok) {
      EXPECT_EQ(value, c.value) << c.text;
    }
  }
}

TEST(ReadNumberTest, MessagesSayWhereAndWhat) {
  EXPECT_EQ(test::ErrorOf([] {
              ReadWhole("12x", {"run1.txt", 4}, "taxon ID");
            }),
            "run1.txt:4: taxon ID must be a whole number, found \"12x\"");
  EXPECT_EQ(test::ErrorOf([] {
              ReadWhole("99999999999999999999", {"run1.txt", 4}, "taxon ID");
            }),
            "run1.txt:4: taxon ID \"99999999999999999999\" is beyond the 64-bit range of whole numbers");
  EXPECT_EQ(test::ErrorOf([] {
              ReadReal("1,5", {"x", 1}, "value");
            }),
            "x:1: value must be a real number, found \"1,5\"");
}

TEST(Utf8Test, FindsTheFirstBadByte) {
  struct Case {
    std::string text;
    std::size_t bad;
  };
  const auto ok = std::string_view::npos;
  const std::vector<Case> cases = {
      {"plain ascii text that is long enough for the fast path", ok},
      {"caf\xC3\xA9", ok},
      {"\xE2\x82\xAC \xF0\x9F\x98\x80", ok},
      {"ab\xFF", 2},
      {"\xC0\xAF", 0},          // overlong
      {"\xED\xA0\x80", 0},      // surrogate
      {"\xF4\x90\x80\x80", 0},  // above U+10FFFF
      {"abcdefgh\xC3", 8},      // cut short
      {"x\xE2\x82", 1},
  };
  for (const auto& c : cases) EXPECT_EQ(FindInvalidUtf8(c.text), c.bad) << c.text;
  EXPECT_EQ(test::ErrorOf([] { InputText::View("ok\nok\r\nbad \xFF", "f.txt"); }),
            "f.txt:3: invalid UTF-8 (byte 0xFF); the file must be UTF-8 text");
}

TEST(TrimTest, RemovesUnicodeWhitespace) {
  EXPECT_EQ(TrimSpace(" \t a b \xE2\x80\x83\n"), "a b");
  EXPECT_EQ(TrimTrailingSpace("x\xC2\xA0\xE3\x80\x80 "), "x");
  EXPECT_EQ(TrimTrailingSpace("\xC3\xA9"), "\xC3\xA9");
  EXPECT_EQ(TrimSpace(""), "");
}

TEST(InputTextTest, SkipsAByteOrderMarkAndReportsMissingFiles) {
  const test::ScratchDir dir("input-text");
  const std::string path = dir.Write("bom.txt", "\xEF\xBB\xBFhello");
  EXPECT_EQ(InputText::ReadFile(path).Text(), "hello");
  EXPECT_EQ(InputText::View("\xEF\xBB\xBFhi", "mem").Text(), "hi");
  // Every input is checked as it enters, unless its reader checks the parts it reads.
  EXPECT_THROW(InputText::View("ok\n\xFF", "mem"), Error);
  EXPECT_EQ(InputText::View("[\xFF]", "t.nex", Utf8::LeftToReader).Text(), "[\xFF]");
  const std::string missing = (dir.Path() / "no-such-file").string();
  EXPECT_EQ(test::ErrorOf([&] { InputText::ReadFile(missing); }), missing + ": cannot open: No such file or directory");
  EXPECT_EQ(test::ErrorOf([&] { InputText::ReadFile(dir.Path().string()); }),
            dir.Path().string() + ": cannot read: it is a directory");
}

TEST(InputTextTest, ReadsGzipFilesByTheirFirstBytes) {
  const std::string packed = std::string(MORLAN_TEST_DATA) + "/text/two-members.txt.gz";
  EXPECT_EQ(InputText::ReadFile(packed).Text(), "1\tfirst line\n2\tsecond line\n");
  // The same bytes under a name that says nothing of gzip, then cut short.
  const std::string bytes = test::ReadText(packed);
  const test::ScratchDir dir("input-text");
  const std::string renamed = dir.Write("renamed.txt", bytes);
  EXPECT_EQ(InputText::ReadFile(renamed).Text(), "1\tfirst line\n2\tsecond line\n");
  test::WriteText(renamed, bytes.substr(0, 20));
  EXPECT_EQ(test::ErrorOf([&] { InputText::ReadFile(renamed); }),
            renamed + ": the gzip file ends before its compressed data does");
}

// What cannot be mapped is read to its end: a pipe of several read sizes, an empty file, and a
// file whose size says nothing of its content.
TEST(InputTextTest, ReadsPipesAndFilesThatCannotBeMapped) {
  const test::ScratchDir dir("input-text");
  const std::string fifo = (dir.Path() / "input.fifo").string();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  std::string text;
  for (int line = 0; text.size() < 300000; ++line) text += std::to_string(line) + "\tx\n";
  std::thread writer([&] { std::ofstream(fifo, std::ios::binary) << text; });
  const InputText piped = InputText::ReadFile(fifo);
  writer.join();
  EXPECT_EQ(piped.Text(), text);
  const std::string empty = dir.Write("empty.txt", "");
  EXPECT_EQ(InputText::ReadFile(empty).Text(), "");
  EXPECT_NE(InputText::ReadFile("/proc/self/status").Text().find("Name:"), std::string_view::npos);
}

// The parts the UTF-8 check and the digest take a text in, and the pieces a windowed file is read in.
constexpr std::size_t kPiece = std::size_t{256} << 10;

// 64 MB of lines whose two- and three-byte characters straddle the ends of many pieces.
std::string LargeText() {
  std::string lines;
  while (lines.size() < (std::size_t{1} << 20)) lines += "12345,\xC3\xA9t\xC3\xA9,\xE2\x82\xAC,abc\n";
  std::string text =
      "\xEF\xBB\xBF"
      "ab\n";
  while (text.size() < (std::size_t{64} << 20)) text += lines;
  return text;
}

// A file read in pieces (Pages::Window) never reads its mapping in; its pieces, given to a reader
// that keeps nothing, a byte or more than a piece of what it was given, are its text, and its
// digest, taken while it is checked (before it is read, or as it is read), is that of the text in
// memory.
TEST(InputTextTest, AWindowedFileIsReadInPiecesNeverThroughItsMapping) {
  const test::ScratchDir dir("input-text");
  const std::string text = LargeText();
  const std::string_view body = std::string_view(text).substr(3);
  const std::string path = dir.Write("large.csv", text);
  const std::vector<std::pair<Utf8, Pages>> ways = {
      {Utf8::Check, Pages::All}, {Utf8::Check, Pages::Window}, {Utf8::CheckAsRead, Pages::Window}};
  for (const auto& [check, pages] : ways) {
    const InputText input = InputText::ReadFile(path, check, pages, Hashing::WhileChecking);
    TextPieces pieces(input);
    std::size_t end = 0;
    for (std::size_t at = 0, round = 0;; ++round) {
      const std::string_view piece = pieces.From(at);
      ASSERT_EQ(piece, body.substr(at, piece.size())) << at;
      if (at + piece.size() == body.size()) break;
      ASSERT_GT(at + piece.size(), end) << at;
      end = at + piece.size();
      at = end - std::min(piece.size(), std::vector<std::size_t>{0, 1, kPiece + 1}[round % 3]);
    }
    // The byte-order mark's test touches the first page, which may bring in its neighbours.
    const std::size_t resident = ResidentBytesOf(input.Text());
    if (pages == Pages::Window) {
      EXPECT_LT(resident, text.size() / 16);
    } else {
      EXPECT_GE(resident, text.size() - 4096);
    }
    EXPECT_EQ(input.TextHash(), InputText::View(text, "large.csv").TextHash());
  }
}

// The check of the text in parts finds the first bad byte, on the line, that a check of the whole
// text finds, wherever it stands against the parts' ends; a changed text has another digest.
TEST(InputTextTest, AWindowedFileIsCheckedAsAWhole) {
  const test::ScratchDir dir("input-text");
  const std::string text = LargeText();
  const std::string_view intact = std::string_view(text).substr(3);
  struct Case {
    std::size_t at;  // in the text after the byte-order mark
    std::string_view bytes;
  };
  const std::vector<Case> cases = {
      {kPiece - 1, "\xE2x"},                // a character cut short by the part's end
      {kPiece - 2, "\xF0\x9F\x98x"},        // a four-byte one, cut after three
      {kPiece - 1, "\xF0\x9F\x98\x80"},     // a whole four-byte one across the end: valid
      {kPiece, "\x80"},                     // a lone continuation byte first in a part
      {kPiece - 3, "\x80\x80\x80\x80"},     // four continuation bytes across the end
      {3 * kPiece - 2, "\xED\xA0\x80"},     // a surrogate
      {std::size_t{40} << 20, "\xC0\xAF"},  // an overlong
  };
  for (const Case& c : cases) {
    std::string broken = text;
    broken.replace(3 + c.at, c.bytes.size(), c.bytes);
    const std::string path = dir.Write("broken.csv", broken);
    const std::string whole = test::ErrorOf([&] { InputText::ReadFile(path); });
    EXPECT_EQ(test::ErrorOf([&] { InputText::ReadFile(path, Utf8::Check, Pages::Window); }), whole) << c.at;
    const InputText asRead = InputText::ReadFile(path, Utf8::CheckAsRead, Pages::Window);
    EXPECT_EQ(test::ErrorOf([&] { TextPieces(asRead).PassRest(); }), whole) << c.at;
    EXPECT_EQ(test::ErrorOf([&] { InputText::View(broken, path); }), whole) << c.at;
    EXPECT_NE(InputText::ReadFile(path, Utf8::LeftToReader, Pages::Window).TextHash(),
              InputText::View(intact, "large.csv").TextHash());
  }
}

TEST(NextLineStartTest, CutsOnlyBetweenWholeLines) {
  struct Case {
    std::string_view text;
    std::size_t offset;
    std::size_t start;
  };
  const std::vector<Case> cases = {
      {"ab\ncd", 0, 0},   {"ab\ncd", 1, 3}, {"ab\ncd", 3, 3},     {"ab\ncd", 4, 5}, {"ab\r\ncd", 3, 4},
      {"ab\r\ncd", 4, 4}, {"ab\rcd", 2, 3}, {"ab\r\r\ncd", 4, 5}, {"ab", 1, 2},     {"", 0, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(NextLineStart(c.text, c.offset), c.start) << c.text << " " << c.offset;
}

TEST(EqualsIgnoringAsciiCaseTest, LowersOnlyTheAsciiCapitals) {
  struct Case {
    std::string_view a, b;
    bool equal;
  };
  const std::vector<Case> cases = {
      {"GAMMA", "gamma", true},
      {"sGamma", "SGAMMA", true},
      {"", "", true},
      {"gamma ", "gamma", false},
      {"gam", "gamma", false},
      // Bytes next to the letters, which a fold by bit 5 would pair: @ [ \ ] ^ _ with ` { | } ~ DEL.
      {"@[\\]^_", "`{|}~\x7F", false},
      {"\xC3\x89", "\xC3\xA9", false},  // É and é: not ASCII, not folded
  };
  for (const Case& c : cases) {
    EXPECT_EQ(EqualsIgnoringAsciiCase(c.a, c.b), c.equal) << c.a << " / " << c.b;
    EXPECT_EQ(EqualsIgnoringAsciiCase(c.b, c.a), c.equal) << c.b << " / " << c.a;
  }
}

TEST(QuotedTest, CutsLongTextsShort) {
  EXPECT_EQ(Quoted("abc"), "\"abc\"");
  std::string longText(100, 'x');
  EXPECT_EQ(Quoted(longText), "\"" + std::string(60, 'x') + "...\" (100 bytes)");
}

TEST(QuotedTest, ShowsControlCharactersAsHexEscapes) {
  EXPECT_EQ(Quoted(std::string("a\0\tb\x7F\xC3\xA7", 7)), "\"a\\x00\\x09b\\x7F\xC3\xA7\"");
  // ESC and the C1 control CSI (U+009B) would start terminal escape sequences.
  EXPECT_EQ(Quoted("\x1B[2J\u009B31m\u00A0"), "\"\\x1B[2J\\u009B31m\u00A0\"");
  std::string sixtyNuls;
  for (int i = 0; i < 60; ++i) sixtyNuls += "\\x00";
  EXPECT_EQ(Quoted(std::string(100, '\0')), "\"" + sixtyNuls + "...\" (100 bytes)");
}

// Without --max-input an input may take what the machine has available as the run starts, less a
// margin: never its whole physical memory, which the kernel's out-of-memory killer stops a process
// short of. The message says how to change the bound, and --max-input takes the default's place,
// above it as below it, within the cgroup's and the address-space limits. (Last in this file: it
// sets the bound for the rest of the process.)
TEST(MemoryBoundTest, TheDefaultIsOneARunCanMeetAndMaxInputReplacesIt) {
  const auto physical = static_cast<std::size_t>(::sysconf(_SC_PHYS_PAGES) * ::sysconf(_SC_PAGESIZE));
  const MemoryBound byDefault = InputMemoryBound();
  EXPECT_LT(byDefault.Bytes, physical) << byDefault.Source;
  const std::string message = InputTooLargeMessage("in.log");
  EXPECT_NE(message.find("; --max-input GB "), std::string::npos) << message;
  const bool capped = byDefault.Source.starts_with("its ");  // the cgroup's or the address-space limit
  LimitInputMemory(byDefault.Bytes + 1000);
  EXPECT_EQ(InputMemoryBound().Bytes, capped ? byDefault.Bytes : byDefault.Bytes + 1000);
  LimitInputMemory(1000000);
  EXPECT_EQ(InputTooLargeMessage("in.log"),
            "in.log: out of memory while reading it: the input is larger than the 0.001 GB of memory the process may "
            "use (set by --max-input)");
}

}  // namespace
