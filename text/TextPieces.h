// Reading an input's text in pieces, for a reader that passes once from start to end.
#pragma once

#include <cstddef>
#include <memory>
#include <string_view>
#include <vector>

#include "text/TextInput.h"

namespace morlan {

class KeyedLongHash;

// An input's text for a reader that passes once from start to end: a text in memory whole, a
// windowed file's in pieces read into a buffer that holds a few hundred kilobytes, or as much as
// the reader keeps (a field longer than that). A text checked as read (Utf8::CheckAsRead) is
// given only as far as it has been found valid.
class TextPieces {
 public:
  explicit TextPieces(const InputText& input) : TextPieces(input, input.checkAsRead_, input.hashAsRead_) {}
  // `check` and `hash`: whether the text is checked for UTF-8, and hashed, as it is read.
  TextPieces(const InputText& input, bool check, bool hash);
  ~TextPieces();
  TextPieces(const TextPieces&) = delete;
  TextPieces& operator=(const TextPieces&) = delete;

  // The text from `from` on, as far as it has been read: further than the last view given when
  // the text goes on past it. `from` lies in the last view given (or at its end), which it
  // replaces. Throws the UTF-8 error when the text read on is not valid.
  std::string_view From(std::size_t from);
  // Reads the rest of the text through the check and the hash. A reader of a text checked as
  // read calls it before it reports an error of its own, so that an invalid byte anywhere in the
  // text is reported first, as it is for a text checked before it is read.
  void PassRest();

 private:
  void ReadOn(std::size_t from);
  // Checks and hashes the text read from passed_ on, which is `read`.
  void Pass(std::string_view read);

  const InputText& input_;
  std::vector<char> buffer_;
  // The offsets in the text of the buffer's first byte, of the end of what it holds, and of the
  // end of what has been checked and hashed.
  std::size_t start_ = 0;
  std::size_t end_ = 0;
  std::size_t passed_ = 0;
  bool check_;
  bool failed_ = false;
  std::unique_ptr<KeyedLongHash> hash_;
};

}  // namespace morlan
