// The record's reader on any text: a record beside a report is untrusted input.
#include <cstddef>
#include <cstdint>
#include <string>

#include "base/Error.h"
#include "record/Record.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  try {
    morlan::ParseRecord(text, "fuzz.json");
  } catch (const morlan::Error&) {
  }
  return 0;
}
