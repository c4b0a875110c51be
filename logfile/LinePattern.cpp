#include "logfile/LinePattern.h"

#include "text/TextInput.h"

namespace morlan {

namespace {

// Consumes the whole whitespace run at the start of text. The literal that follows every run
// starts with a letter, so the greedy run is the only way to match.
bool SkipSpaces(std::string_view& text, Spaces spaces) {
  if (spaces == Spaces::None) return true;
  std::size_t count = 0;
  while (std::size_t len = LeadingSpaceLength(text)) {
    text.remove_prefix(len);
    ++count;
  }
  return spaces == Spaces::ZeroOrMore || count > 0;
}

bool SkipLiteral(std::string_view& text, std::string_view literal) {
  if (!text.starts_with(literal)) return false;
  text.remove_prefix(literal.size());
  return true;
}

}  // namespace

std::optional<std::string_view> MatchLine(const LinePattern& pattern, std::string_view line) {
  if (!SkipSpaces(line, pattern.lead) || !SkipLiteral(line, pattern.first) || !SkipSpaces(line, pattern.middle) ||
      !SkipLiteral(line, pattern.second)) {
    return std::nullopt;
  }
  if (!pattern.captures) return std::string_view();
  if (line.empty()) return std::nullopt;
  return line;
}

}  // namespace morlan
