// Text input shared by every reader: the error type, whole-file reading, UTF-8 checking,
// places for messages, line splitting (LF, CR LF, lone CR), whitespace and number text. Reading
// in pieces is TextPieces.h's; the words of messages are MessageWords.h's.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "base/Error.h"
// Every reader's messages quote its input through these.
#include "text/MessageWords.h"

namespace morlan {

// Whether an input's whole text must be UTF-8, checked before it is read (Check) or as a reader
// that passes once from start to end reads it in pieces (CheckAsRead, TextPieces: the text is
// then read once, not twice; an input not read in pieces is checked at once), or whether its
// reader checks the parts it reads (a tree file's comments may hold any bytes).
enum class Utf8 { Check, CheckAsRead, LeftToReader };

// How a regular file's pages are held: all at once (for readers that come back to earlier text), or
// not at all: a reader that passes once from start to end reads the file in pieces through a buffer
// of its own (TextPieces), so that a file of gigabytes costs a few hundred kilobytes of resident
// memory. Copying the file is cheaper than touching its mapping: a page's first touch costs more
// than its copy, above all on a virtual machine.
enum class Pages { All, Window };

// When an input's hash is taken: on demand (InputText::TextHash), or in the pass of its UTF-8
// check (which CheckAsRead makes the reader's pass), so that a reader that wants both reads the
// text once for the two.
enum class Hashing { OnDemand, WhileChecking };

// How a file's bytes are given back: unmapped (with the file a windowed mapping keeps open), or
// freed.
struct ReleaseBytes {
  std::size_t MappedSize = 0;
  int File = -1;
  void operator()(char* bytes) const;
};

// An input's text and the name messages give it: a file read whole, or text already in memory
// (which the caller keeps alive). A UTF-8 byte-order mark at its very start is not part of Text().
// A regular file is mapped, not copied; anything else (a pipe, a gzip file's text) is read into
// memory of its own that nothing zero-fills first. An input whose text would outgrow the memory
// bound of text/MemoryBound.h is an error before it takes that memory.
class InputText {
 public:
  static InputText ReadFile(std::string name, Utf8 check = Utf8::Check, Pages pages = Pages::All,
                            Hashing hashing = Hashing::OnDemand);
  static InputText View(std::string_view bytes, std::string name, Utf8 check = Utf8::Check);

  const std::string& Name() const { return name_; }
  std::string_view Text() const { return text_; }

  // A hash of the whole text, the same for equal texts in one process however they were read;
  // taken by a pass of its own unless it was taken while the text was checked.
  std::uint64_t TextHash() const;

  using Bytes = std::unique_ptr<char, ReleaseBytes>;

 private:
  friend class TextPieces;
  InputText(std::string name, Bytes bytes, std::string_view text, Utf8 check, Pages pages, Hashing hashing);
  // One pass over the text: its UTF-8 check, its hash, or both.
  void Walk(bool check, bool hash) const;
  // Reads `size` bytes of a windowed file's text from `offset` into `into`, from the file.
  void ReadFromFile(std::size_t offset, char* into, std::size_t size) const;

  std::string name_;
  Bytes bytes_;
  std::string_view text_;
  bool windowed_ = false;
  // Whether the pieces a reader reads are checked, and hashed, on the way (Utf8::CheckAsRead).
  bool checkAsRead_ = false;
  bool hashAsRead_ = false;
  mutable std::optional<std::uint64_t> hash_;
};

// The eight bytes at `at` as one word, in the machine's order, wherever they stand: for scans that
// test eight bytes at a time.
inline std::uint64_t LoadWord(const void* at) {
  std::uint64_t word = 0;
  std::memcpy(&word, at, sizeof word);
  return word;
}

// Where the run of bytes from `at` whose words `flags` finds nothing in ends, to within eight
// bytes: 64 bytes a step (eight words, each loaded on its own, which the compiler keeps in
// registers), then eight. The bytes after it are the caller's to look at one by one.
template <class Flags>
std::size_t WordRunEnd(std::string_view text, std::size_t at, Flags flags) {
  const auto found = [&](std::size_t k) { return flags(LoadWord(text.data() + k)); };
  for (; at + 64 <= text.size(); at += 64) {
    if ((found(at) | found(at + 8) | found(at + 16) | found(at + 24) | found(at + 32) | found(at + 40) |
         found(at + 48) | found(at + 56)) != 0) {
      break;
    }
  }
  for (; at + 8 <= text.size(); at += 8) {
    if (found(at) != 0) break;
  }
  return at;
}

// Offset of the first byte that breaks UTF-8 (overlongs, surrogates and values above
// U+10FFFF included), or npos when the whole text is valid.
std::size_t FindInvalidUtf8(std::string_view text);

// The message for an invalid UTF-8 byte at `place`; `where` says what part of the text it was in.
std::string InvalidUtf8Message(const Place& place, unsigned char byte, std::string_view where = "");

// 1-based line number of a byte offset, lines ending at LF, CR LF or a lone CR.
std::size_t LineOfOffset(std::string_view text, std::size_t offset);

// Hands out the lines of a text one by one. A line end at the very end of the text
// makes no extra empty line.
class LineReader {
 public:
  // `linesBefore` counts the lines of the input that come before `text`, when it is a part of one.
  explicit LineReader(std::string_view text, std::size_t linesBefore = 0) : text_(text), line_(linesBefore) {}
  bool Next(std::string_view& line);
  std::size_t LineNumber() const { return line_; }
  // Where the next line begins in the text.
  std::size_t Offset() const { return std::min(pos_, text_.size()); }

 private:
  std::string_view text_;
  std::size_t pos_ = 0;
  std::size_t line_ = 0;
  std::size_t nextLf_ = 0;
  std::size_t nextCr_ = 0;
  bool scanned_ = false;
};

// Where the first line that begins at or after `offset` begins (the text's size when none does):
// where a text can be cut into parts of whole lines.
std::size_t NextLineStart(std::string_view text, std::size_t offset);

// Whitespace as Unicode classes it: the ASCII blanks and controls \t \n \v \f \r, \x1c-\x1f,
// and U+0085, U+00A0, U+1680, U+2000-U+200A, U+2028, U+2029, U+202F, U+205F, U+3000.
bool IsSpace(char32_t c);
// Byte length of the whitespace character that starts (or ends) the text, 0 when there is none.
std::size_t LeadingSpaceLength(std::string_view text);
std::size_t TrailingSpaceLength(std::string_view text);
std::string_view TrimSpace(std::string_view text);
std::string_view TrimTrailingSpace(std::string_view text);

// A real: the whole text one decimal real (optional sign, digits with optional point and
// exponent, or inf / infinity / nan in any case), whitespace around it allowed. Text beyond
// the double range reads as the nearest double would round it (1e999 is inf, 1e-400 is 0).
std::optional<double> ParseReal(std::string_view text);

// A whole number: optional sign and decimal digits, whitespace around allowed.
enum class WholeText { Ok, NotWhole, TooLarge };
WholeText ParseWhole(std::string_view text, std::int64_t& value);

// Readers' conversions: `at` is where the field stands, `what` names it.
double ReadReal(std::string_view text, const Place& at, std::string_view what);
std::int64_t ReadWhole(std::string_view text, const Place& at, std::string_view what);

// Whether two texts are equal once the ASCII capitals A to Z are lowered; every other byte
// compares as it is. The words compared so (NEXUS keywords, prior family names) are ASCII, and
// no other character lowers to an ASCII letter.
bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b);

}  // namespace morlan
