// The tokens of a NEXUS (or Newick) text: words, punctuation and the end of the text, with
// comments and blanks skipped. Every token keeps its byte offset, so messages can say where.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "text/TextInput.h"

namespace morlan {

// A file's text and name, turning byte offsets into "file:line:col" for messages.
class SourceText {
 public:
  SourceText(std::string_view text, std::string_view fileName) : text_(text), fileName_(fileName) {}
  std::string_view Text() const { return text_; }
  Place PlaceOf(std::size_t offset) const;
  // "file:line:col" of a byte offset; lines end at LF, CR LF or a lone CR, and the column
  // counts characters from 1.
  std::string At(std::size_t offset) const;
  // "line L, column C" of a byte offset, for pointing at a second place in one message.
  std::string LineColumn(std::size_t offset) const;

 private:
  std::size_t ColumnOf(std::size_t offset) const;

  std::string_view text_;
  std::string_view fileName_;
};

enum class TokenKind { Word, Punct, End };

struct Token {
  TokenKind kind = TokenKind::End;
  // A word's text (quotes removed, '' read as one quote) or the punctuation character.
  std::string_view text;
  std::size_t offset = 0;
  // A quoted word is always a name or a label, never a keyword.
  bool quoted = false;

  bool Is(char punct) const { return kind == TokenKind::Punct && text.front() == punct; }
  bool IsWord() const { return kind == TokenKind::Word; }
  // An unquoted word equal to `keyword` in any letter case.
  bool IsKeyword(std::string_view keyword) const;
  // The token as a message shows it: "';'", "\"name\"" or "the end of the file".
  std::string Describe() const;
};

// A word is a single-quoted text or a run of characters other than blanks, ( ) [ ] , ; : = and
// the quote. Comments in square brackets nest and are skipped unread; everything else must be
// valid UTF-8.
class NexusTokenizer {
 public:
  explicit NexusTokenizer(const SourceText& source) : source_(source), text_(source.Text()) {}

  // Moves to the next token; a word's text stays valid until the following call.
  const Token& Next();
  const Token& Current() const { return token_; }
  // Throws "file:line:col: expected <expected>, found <the current token>".
  [[noreturn]] void Fail(std::string_view expected) const;

 private:
  void SkipBlanksAndComments();
  void SkipComment();
  void ReadQuoted();
  void ReadUnquoted();
  // Byte length of the character at `at`; throws when it is not valid UTF-8.
  std::size_t CharLength(std::size_t at) const;
  bool IsBlankAt(std::size_t at) const;
  [[noreturn]] void FailUtf8(std::size_t at) const;

  const SourceText& source_;
  std::string_view text_;
  std::size_t pos_ = 0;
  Token token_;
  std::string unquoted_;
};

}  // namespace morlan
