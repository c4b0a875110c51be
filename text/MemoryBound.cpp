#include "text/MemoryBound.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <fstream>
#include <limits>

#include "text/TextInput.h"

namespace morlan {

namespace {

constexpr std::size_t kNone = std::numeric_limits<std::size_t>::max();
constexpr std::string_view kOptionSource = "set by --max-input";

std::size_t optionBound = kNone;

// The number a limit file holds; kNone for "max", a missing file or anything else.
std::size_t LimitInFile(const std::string& path) {
  std::ifstream in(path);
  std::string text;
  std::int64_t value = 0;
  if (!std::getline(in, text) || ParseWhole(text, value) != WholeText::Ok || value < 0) return kNone;
  return static_cast<std::size_t>(value);
}

// The least `file` of cgroup `path` (relative to the hierarchy's `root`) and of its ancestors,
// whose limits bound it too.
std::size_t LeastLimitUpFrom(const std::string& root, std::string path, const std::string& file) {
  std::size_t least = kNone;
  for (;;) {
    if (path == "/") path.clear();
    least = std::min(least, LimitInFile(root + path + "/" + file));
    if (path.empty()) return least;
    path.erase(path.rfind('/'));
  }
}

// The memory limit of the process's cgroup: "0::PATH" under cgroup v2, "N:...memory...:PATH"
// under v1; none where neither is found.
std::size_t CgroupMemoryLimit() {
  std::ifstream in("/proc/self/cgroup");
  std::size_t least = kNone;
  for (std::string line; std::getline(in, line);) {
    const std::size_t first = line.find(':');
    const std::size_t second = line.find(':', first + 1);
    if (first == std::string::npos || second == std::string::npos) continue;
    const std::string controllers = "," + line.substr(first + 1, second - first - 1) + ",";
    const std::string path = line.substr(second + 1);
    if (line.starts_with("0::")) {
      least = std::min(least, LeastLimitUpFrom("/sys/fs/cgroup", path, "memory.max"));
    } else if (controllers.find(",memory,") != std::string::npos) {
      least = std::min(least, LeastLimitUpFrom("/sys/fs/cgroup/memory", path, "memory.limit_in_bytes"));
    }
  }
  return least;
}

std::size_t PhysicalMemory() {
  const long pages = ::sysconf(_SC_PHYS_PAGES);
  const long pageSize = ::sysconf(_SC_PAGESIZE);
  return pages > 0 && pageSize > 0 ? static_cast<std::size_t>(pages) * static_cast<std::size_t>(pageSize) : kNone;
}

std::size_t AddressSpaceLimit() {
  rlimit limit{};
  if (::getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return kNone;
  return static_cast<std::size_t>(limit.rlim_cur);
}

void Lower(MemoryBound& bound, std::size_t bytes, std::string_view source) {
  if (bytes < bound.Bytes) bound = {bytes, source};
}

// Physical memory and the cgroup's limit, read once: they do not change under a running program.
MemoryBound MachineBound() {
  MemoryBound bound{kNone, ""};
  Lower(bound, PhysicalMemory(), "the machine's physical memory");
  Lower(bound, CgroupMemoryLimit(), "its cgroup's memory limit");
  return bound;
}

// Gigabytes (10^9 bytes) to three significant digits: "0.5", "25.2", "0.001".
std::string Gigabytes(std::size_t bytes) {
  char digits[32];
  const auto end =
      std::to_chars(digits, digits + sizeof digits, static_cast<double>(bytes) / 1e9, std::chars_format::general, 3)
          .ptr;
  return std::string(digits, end);
}

}  // namespace

MemoryBound InputMemoryBound() {
  static const MemoryBound machine = MachineBound();
  // The address-space limit is read each time: the process may set it itself.
  MemoryBound bound = machine;
  Lower(bound, AddressSpaceLimit(), "its address-space limit, ulimit -v");
  Lower(bound, optionBound, kOptionSource);
  return bound;
}

void LimitInputMemory(std::size_t bytes) { optionBound = bytes; }

std::string InputTooLargeMessage(const std::string& name) {
  const MemoryBound bound = InputMemoryBound();
  const std::string message = name + ": out of memory while reading it: the input is larger than the ";
  if (bound.Bytes == kNone) return message + "memory the process may use";
  const std::string lower = bound.Source == kOptionSource ? "" : "; --max-input GB sets a lower bound";
  return message + Gigabytes(bound.Bytes) + " GB of memory the process may use (" + std::string(bound.Source) + lower +
         ")";
}

}  // namespace morlan
