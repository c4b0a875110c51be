#include "text/MessageWords.h"

#include <cstdio>

namespace morlan {

namespace {

// Control characters would garble a message on a terminal (a NUL cuts it short, ESC or the
// C1 control CSI start escape sequences), so a quoted text shows the ASCII ones as \xNN and the
// C1 ones (U+0080 to U+009F, two bytes in UTF-8) as \uNNNN.
void AppendVisible(std::string& out, std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto b = static_cast<unsigned char>(text[i]);
    const auto next = i + 1 < text.size() ? static_cast<unsigned char>(text[i + 1]) : 0;
    char escaped[7];
    if (b == 0xC2 && next >= 0x80 && next <= 0x9F) {
      std::snprintf(escaped, sizeof escaped, "\\u%04X", next);
      ++i;
    } else if (b < 0x20 || b == 0x7F) {
      std::snprintf(escaped, sizeof escaped, "\\x%02X", b);
    } else {
      out += text[i];
      continue;
    }
    out += escaped;
  }
}

}  // namespace

std::string Count(std::size_t count, std::string_view one, std::string_view many) {
  std::string digits = std::to_string(count);
  for (std::size_t at = digits.size(); at > 3; at -= 3) digits.insert(at - 3, 1, ',');
  return digits.append(1, ' ').append(count == 1 ? one : many);
}

std::string Quoted(std::string_view text) {
  constexpr std::size_t kLimit = 60;
  std::string quoted(1, '"');
  if (text.size() <= kLimit) {
    AppendVisible(quoted, text);
    return quoted.append(1, '"');
  }
  std::size_t cut = kLimit;
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  AppendVisible(quoted, text.substr(0, cut));
  return quoted.append("...\" (").append(std::to_string(text.size())).append(" bytes)");
}

}  // namespace morlan
