/*
 * Cuts a text into words, punctuation marks and an end token, one for each call of Next. Next
 * passes over blanks and nested comments, then lets the byte at pos_ choose between ReadQuoted, a
 * one-character mark and ReadUnquoted, which move pos_ past what they read. They all fill the one
 * token_ that Next returns by reference, so the following call overwrites it. Fail points at
 * token_ and so reports the token read last.
 */
#include "tree/NexusTokenizer.h"

#include "text/TextInput.h"

namespace morlan {

namespace {

// A ']' outside a comment becomes a token of its own. '[' is not listed because
// SkipBlanksAndComments has used it up before Next looks here.
constexpr std::string_view kPunctuation = "(),;:=]";

bool EndsWord(unsigned char c) {
  return IsSpace(c) || c == '[' || c == '\'' || kPunctuation.find(static_cast<char>(c)) != std::string_view::npos;
}

bool IsLineEnd(char c) { return c == '\n' || c == '\r'; }

bool IsContinuationByte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

}  // namespace

Place SourceText::PlaceOf(std::size_t offset) const {
  return {fileName_, LineOfOffset(text_, offset), ColumnOf(offset)};
}

std::string SourceText::At(std::size_t offset) const { return PlaceOf(offset).Text(); }

std::string SourceText::LineColumn(std::size_t offset) const {
  return "line " + std::to_string(LineOfOffset(text_, offset)) + ", column " + std::to_string(ColumnOf(offset));
}

std::size_t SourceText::ColumnOf(std::size_t offset) const {
  std::size_t lineStart = offset;
  while (lineStart > 0 && !IsLineEnd(text_[lineStart - 1])) --lineStart;
  std::size_t column = 1;
  // UTF-8 continuation bytes add nothing, so in "aé;" the ';' at offset 3 is in column 3.
  for (std::size_t i = lineStart; i < offset; ++i) {
    if (!IsContinuationByte(text_[i])) ++column;
  }
  return column;
}

bool Token::IsKeyword(std::string_view keyword) const {
  return kind == TokenKind::Word && !quoted && EqualsIgnoringAsciiCase(text, keyword);
}

std::string Token::Describe() const {
  switch (kind) {
    case TokenKind::Word: return Quoted(text);
    case TokenKind::Punct: return std::string(1, '\'').append(text).append(1, '\'');
    case TokenKind::End: break;
  }
  return "the end of the file";
}

const Token& NexusTokenizer::Next() {
  SkipBlanksAndComments();
  token_.offset = pos_;
  token_.quoted = false;
  if (pos_ == text_.size()) {
    token_.kind = TokenKind::End;
    token_.text = {};
  } else if (text_[pos_] == '\'') {
    ReadQuoted();
  } else if (kPunctuation.find(text_[pos_]) != std::string_view::npos) {
    token_.kind = TokenKind::Punct;
    token_.text = text_.substr(pos_++, 1);
  } else {
    ReadUnquoted();
  }
  return token_;
}

void NexusTokenizer::Fail(std::string_view expected) const {
  throw Error(source_.At(token_.offset) + ": expected " + std::string(expected) + ", found " + token_.Describe());
}

void NexusTokenizer::SkipBlanksAndComments() {
  while (pos_ < text_.size()) {
    if (text_[pos_] == '[') {
      SkipComment();
    } else if (IsBlankAt(pos_)) {
      pos_ += CharLength(pos_);
    } else {
      return;
    }
  }
}

void NexusTokenizer::SkipComment() {
  std::size_t open = pos_;
  // The text at pos_ is '[', so depth is 1 before a ']' can lower it: "[a[b]c]" runs 1, 2, 1, 0
  // and stops after the last bracket.
  std::size_t depth = 0;
  for (; pos_ < text_.size(); ++pos_) {
    if (text_[pos_] == '[') {
      ++depth;
    } else if (text_[pos_] == ']' && --depth == 0) {
      ++pos_;
      return;
    }
  }
  throw Error(source_.At(open) + ": expected ']' closing the comment that starts here, found the end of the file");
}

void NexusTokenizer::ReadQuoted() {
  std::size_t open = pos_++;
  std::size_t start = pos_;
  bool doubled = false;
  for (;; ++pos_) {
    if (pos_ == text_.size()) {
      throw Error(source_.At(open) +
                  ": expected ' closing the quoted word that starts here, found the end of the file");
    }
    if (text_[pos_] != '\'') continue;
    if (pos_ + 1 < text_.size() && text_[pos_ + 1] == '\'') {
      doubled = true;
      ++pos_;
      continue;
    }
    break;
  }
  std::string_view inside = text_.substr(start, pos_ - start);
  ++pos_;
  // Quoted text does not pass through CharLength, so its UTF-8 is checked here in one go; bad
  // counts from start, hence the sum.
  if (std::size_t bad = FindInvalidUtf8(inside); bad != std::string_view::npos) FailUtf8(start + bad);
  token_.kind = TokenKind::Word;
  token_.quoted = true;
  token_.text = inside;
  if (!doubled) return;
  unquoted_.clear();
  // Copies the first quote of each pair and steps over the second, so it''s becomes it's. Without
  // a pair the token stays a view of the source and nothing is copied.
  for (std::size_t i = 0; i < inside.size(); ++i) {
    unquoted_ += inside[i];
    if (inside[i] == '\'') ++i;
  }
  token_.text = unquoted_;
}

void NexusTokenizer::ReadUnquoted() {
  std::size_t start = pos_;
  while (pos_ < text_.size()) {
    auto c = static_cast<unsigned char>(text_[pos_]);
    // Next has ruled out blanks, marks, quotes and '[' at the first character, so the word is
    // never empty. Characters beyond ASCII go through IsBlankAt, which also throws on bad UTF-8.
    if (c < 0x80 ? EndsWord(c) : IsBlankAt(pos_)) break;
    pos_ += CharLength(pos_);
  }
  token_.kind = TokenKind::Word;
  token_.text = text_.substr(start, pos_ - start);
}

std::size_t NexusTokenizer::CharLength(std::size_t at) const {
  auto lead = static_cast<unsigned char>(text_[at]);
  if (lead < 0x80) return 1;
  // Only the first character of the window matters; a cut one after it is not this one's fault.
  if (FindInvalidUtf8(text_.substr(at, 4)) == 0) FailUtf8(at);
  return lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
}

bool NexusTokenizer::IsBlankAt(std::size_t at) const {
  auto c = static_cast<unsigned char>(text_[at]);
  if (c < 0x80) return IsSpace(c);
  // Called for its throw alone; the length is not needed.
  CharLength(at);
  return LeadingSpaceLength(text_.substr(at)) > 0;
}

void NexusTokenizer::FailUtf8(std::size_t at) const {
  throw Error(InvalidUtf8Message(source_.PlaceOf(at), static_cast<unsigned char>(text_[at]), " outside a comment"));
}

}  // namespace morlan
