// The real form of the tables: whatever double is written, reading the text back gives the
// same double bit for bit, and NaN is written as an empty field. The doubles come from the
// input's first eight bytes and from the input read as a number.
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "text/RealText.h"
#include "text/TextInput.h"

namespace {

[[noreturn]] void Fail(double value, const std::string& text, const char* what) {
  std::fprintf(stderr, "real 0x%016llx written as \"%s\": %s\n",
               static_cast<unsigned long long>(std::bit_cast<std::uint64_t>(value)), text.c_str(), what);
  std::abort();
}

void CheckRoundTrip(double value) {
  const std::string text = morlan::FormatReal(value);
  std::string appended = "x";
  morlan::AppendReal(appended, value);
  if (appended != "x" + text) Fail(value, text, "AppendReal and FormatReal differ");
  if (std::isnan(value)) {
    if (!text.empty()) Fail(value, text, "NaN must be written as an empty field");
    return;
  }
  const auto back = morlan::ParseReal(text);
  if (!back) Fail(value, text, "the text does not read as a real");
  if (std::bit_cast<std::uint64_t>(*back) != std::bit_cast<std::uint64_t>(value)) {
    Fail(value, text, "the text reads back as a different double");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size >= sizeof(double)) {
    double value;
    std::memcpy(&value, data, sizeof value);
    CheckRoundTrip(value);
  }
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (const auto value = morlan::ParseReal(text)) CheckRoundTrip(*value);
  return 0;
}
