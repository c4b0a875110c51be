// The log reader on any text.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "logfile/PassLogFile.h"
#include "text/TextInput.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  try {
    // Construction alone runs the reader. Error is the accepted answer to malformed text; other
    // exceptions escape and count as failures.
    const morlan::PassLogFile log(morlan::InputText::View(text, "fuzz.log"));
  } catch (const morlan::Error&) {
  }
  return 0;
}
