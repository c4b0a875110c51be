#include "text/TextPieces.h"

#include <algorithm>
#include <cstring>

#include "base/KeyedHash.h"
#include "text/MemoryBound.h"

namespace morlan {

namespace {

[[noreturn]] void ThrowInvalidUtf8(std::string_view text, std::size_t bad, std::string_view fileName) {
  throw Error(InvalidUtf8Message({fileName, LineOfOffset(text, bad)}, static_cast<unsigned char>(text[bad])));
}

// The bytes a windowed file's text is read in at a time, and the parts the UTF-8 check and the
// hash take it in: small enough to stay in the processor's cache between the two.
constexpr std::size_t kPiece = std::size_t{256} << 10;

// Where a part of a longer text may end for its UTF-8 check: after an ASCII last byte, else before
// its last byte that does not continue a character. Four continuation bytes at its end break
// UTF-8 within the part, so it is not cut then.
std::size_t CharacterBoundary(std::string_view part) {
  const auto continues = [&](std::size_t at) { return (static_cast<unsigned char>(part[at]) & 0xC0) == 0x80; };
  if (part.empty() || static_cast<unsigned char>(part.back()) < 0x80) return part.size();
  for (std::size_t at = part.size(); at-- > part.size() - std::min<std::size_t>(4, part.size());) {
    if (!continues(at)) return at;
  }
  return part.size();
}

}  // namespace

TextPieces::TextPieces(const InputText& input, bool check, bool hash)
    : input_(input), check_(check), hash_(hash ? std::make_unique<KeyedLongHash>() : nullptr) {}

TextPieces::~TextPieces() = default;

std::string_view TextPieces::From(std::size_t from) {
  const std::string_view text = input_.Text();
  if (!input_.windowed_) {
    if (passed_ < text.size()) Pass(text.substr(passed_));
    return text.substr(from);
  }
  // A read that ends inside a character gives nothing new until the character's end is read.
  const std::size_t given = passed_;
  do {
    ReadOn(from);
  } while (passed_ == given && end_ < text.size());
  return {buffer_.data() + (from - start_), passed_ - from};
}

void TextPieces::PassRest() {
  if ((!check_ && !hash_) || failed_) return;
  const std::size_t size = input_.Text().size();
  if (input_.windowed_) {
    while (passed_ < size) ReadOn(passed_);
  } else {
    From(size);
  }
  // An empty text has no part to pass.
  if (hash_) input_.hash_ = hash_->Value();
}

void TextPieces::ReadOn(std::size_t from) {
  const std::size_t kept = end_ - from;
  // A reader that keeps all the buffer holds gets twice the room, within the bound on an input's
  // memory.
  if (buffer_.size() <= kept) {
    const std::size_t room = std::max(kPiece, 2 * buffer_.size());
    if (room > InputMemoryBound().Bytes) throw Error(InputTooLargeMessage(input_.Name()));
    buffer_.resize(room);
  }
  std::memmove(buffer_.data(), buffer_.data() + (from - start_), kept);
  const std::size_t more = std::min(buffer_.size() - kept, input_.Text().size() - end_);
  input_.ReadFromFile(end_, buffer_.data() + kept, more);
  start_ = from;
  end_ += more;
  Pass({buffer_.data() + (passed_ - start_), end_ - passed_});
}

// In parts of kPiece bytes, checked then hashed while in cache. A part that stops short of the
// text's end stops before its last byte that does not continue a character, so that a check of
// the parts finds the byte a check of the whole text finds.
void TextPieces::Pass(std::string_view read) {
  const std::string_view text = input_.Text();
  const bool toEnd = passed_ + read.size() == text.size();
  if (!check_ && !hash_) {
    passed_ += read.size();
    return;
  }
  for (std::size_t at = 0; at < read.size();) {
    std::string_view part = read.substr(at, kPiece);
    if (!toEnd || at + part.size() < read.size()) part = part.substr(0, CharacterBoundary(part));
    if (part.empty()) break;
    const std::size_t bad = check_ ? FindInvalidUtf8(part) : std::string_view::npos;
    if (bad != std::string_view::npos) {
      failed_ = true;
      ThrowInvalidUtf8(text, passed_ + bad, input_.Name());
    }
    if (hash_) hash_->Add(part);
    passed_ += part.size();
    at += part.size();
  }
  if (hash_ && passed_ == text.size()) input_.hash_ = hash_->Value();
}

}  // namespace morlan
