// Text input shared by every reader: the error type, whole-file reading, UTF-8 checking,
// places for messages, line splitting (LF, CR LF, lone CR), whitespace and number text.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "base/Error.h"

namespace morlan {

// Whether an input's whole text must be UTF-8, or its reader checks the parts it reads (a tree
// file's comments may hold any bytes).
enum class Utf8 { Check, LeftToReader };

// How a regular file's pages are held: all at once (for readers that come back to earlier text), or
// a window about the place a reader that passes once from start to end has got to (see
// InputText::Passed), so that a file of gigabytes costs a few megabytes of resident memory.
enum class Pages { All, Window };

// How a file's bytes are given back: unmapped, or freed.
struct ReleaseBytes {
  std::size_t MappedSize = 0;
  void operator()(char* bytes) const;
};

// An input's text and the name messages give it: a file read whole, or text already in memory
// (which the caller keeps alive). A UTF-8 byte-order mark at its very start is not part of Text().
// A regular file is mapped, not copied; anything else (a pipe, a gzip file's text) is read into
// memory of its own that nothing zero-fills first. An input whose text would outgrow the memory
// bound of text/MemoryBound.h is an error before it takes that memory.
class InputText {
 public:
  static InputText ReadFile(std::string name, Utf8 check = Utf8::Check, Pages pages = Pages::All);
  static InputText View(std::string_view bytes, std::string name, Utf8 check = Utf8::Check);

  const std::string& Name() const { return name_; }
  std::string_view Text() const { return text_; }

  // Says that a reader has got to `offset` in Text(). A file mapped with Pages::Window gives back
  // its pages wholly before it and reads in those of the next window; the text stays whole (a
  // page given back is read in again from the file if it is touched), and nothing else changes.
  void Passed(std::size_t offset) const;
  // A digest of the whole text, the same for equal texts in one process however they were read;
  // a windowed text is read for it a window at a time.
  std::uint64_t Digest() const;

  using Bytes = std::unique_ptr<char, ReleaseBytes>;

 private:
  InputText(std::string name, Bytes bytes, std::string_view text, Utf8 check, Pages pages);
  void CheckUtf8() const;
  // Hands the text to `each` in windows, with where each starts, saying Passed after each.
  void InWindows(const std::function<void(std::size_t, std::string_view)>& each) const;

  std::string name_;
  Bytes bytes_;
  std::string_view text_;
  bool windowed_ = false;
  // Where the pages given back end and those read in end, as offsets in text_.
  mutable std::size_t released_ = 0;
  mutable std::size_t readIn_ = 0;
};

// Offset of the first byte that breaks UTF-8 (overlongs, surrogates and values above
// U+10FFFF included), or npos when the whole text is valid.
std::size_t FindInvalidUtf8(std::string_view text);

// Throws "file:line: invalid UTF-8 ..." at the first offending byte.
void RequireUtf8(std::string_view text, std::string_view fileName);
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

// A count and its noun for a message, thousands separated by commas: "1 tip", "1,000 samples".
std::string Count(std::size_t count, std::string_view one, std::string_view many);

// A field's text in double quotes for a message, cut short when it is long, its control
// characters shown as escapes: how every message echoes text read from an input.
std::string Quoted(std::string_view text);

// Whether two texts are equal once the ASCII capitals A to Z are lowered; every other byte
// compares as it is. The words compared so (NEXUS keywords, prior family names) are ASCII, and
// no other character lowers to an ASCII letter.
bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b);

}  // namespace morlan
