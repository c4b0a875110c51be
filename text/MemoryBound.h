// How large one input's text may grow: the bound --max-input sets or, without it, seven eighths
// of the memory available when the run starts (a bound the run can meet, where the machine's
// physical memory is one the kernel's out-of-memory killer stops it short of); either within the
// process's cgroup memory limit and its address-space limit. Reading checks it before each growth
// of a buffer and before mapping a file, so that a small gzip file of gigabytes of text, or a
// device that never ends, stops with a message naming the file instead of taking all the memory
// there is.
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

// Sets the bound to `bytes`, within the limits, for the rest of the process (--max-input).
void LimitInputMemory(std::size_t bytes);

// "FILE: out of memory while reading it: the input is larger than the 2 GB of memory the process
// may use (...)": for an input past the bound, or one whose memory could not be had below it. The
// parenthesis names where the bound comes from and what --max-input can do about it.
std::string InputTooLargeMessage(const std::string& name);

}  // namespace morlan
