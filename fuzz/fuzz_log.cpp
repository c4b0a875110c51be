// The log reader on any text.
#include <cstddef>
#include <cstdint>

#include "fuzz/FuzzFile.h"
#include "logfile/PassLogFile.h"
#include "text/TextInput.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const morlan::fuzz::FuzzFile input(".log");
  try {
    const morlan::PassLogFile log(input.Hold(data, size));
  } catch (const morlan::Error&) {
  }
  return 0;
}
