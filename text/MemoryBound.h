// How large one input's text may grow: the least of the memory the process may use (its cgroup's
// memory limit, its address-space limit, the machine's physical memory) and the bound --max-input
// sets. Reading checks it before each growth of a buffer and before mapping a file, so that a
// small gzip file of gigabytes of text, or a device that never ends, stops with a message naming
// the file instead of taking all the memory there is.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace morlan {

struct MemoryBound {
  std::size_t Bytes = 0;
  // Where the bound comes from, for the message: "its address-space limit, ulimit -v".
  std::string_view Source;
};

MemoryBound InputMemoryBound();

// Lowers the bound to `bytes` for the rest of the process (--max-input).
void LimitInputMemory(std::size_t bytes);

// "FILE: out of memory while reading it: the input is larger than the 2 GB of memory the process
// may use (...)": for an input past the bound, or one whose memory could not be had below it.
std::string InputTooLargeMessage(const std::string& name);

}  // namespace morlan
