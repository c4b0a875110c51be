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
constexpr std::string_view kAvailableSource = "seven eighths of the memory available when the run started";
constexpr std::string_view kPhysicalSource = "the machine's physical memory";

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

// What the kernel counts as available (MemAvailable of /proc/meminfo: free memory and the caches
// it can reclaim without swapping); kNone where it does not say.
std::size_t AvailableMemory() {
  std::ifstream in("/proc/meminfo");
  constexpr std::string_view kField = "MemAvailable:";
  for (std::string line; std::getline(in, line);) {
    if (!line.starts_with(kField)) continue;
    std::string_view kilobytes = TrimSpace(std::string_view(line).substr(kField.size()));
    if (!kilobytes.ends_with(" kB")) return kNone;
    std::int64_t value = 0;
    if (ParseWhole(kilobytes.substr(0, kilobytes.size() - 3), value) != WholeText::Ok || value < 0) return kNone;
    return static_cast<std::size_t>(value) * 1024;
  }
  return kNone;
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

// The bound without --max-input: what the machine can give when the run starts, less an eighth
// for the rest of the run and for the other programs. Physical memory, which a process never
// gets whole, is only the fallback where the kernel does not say what is available.
MemoryBound DefaultBound() {
  const std::size_t available = AvailableMemory();
  if (available == kNone) return {PhysicalMemory(), kPhysicalSource};
  return {available - available / 8, kAvailableSource};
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
  // Read once, at the first input: the default describes the machine as the run starts, and the
  // cgroup's limit does not change under a running program.
  static const MemoryBound byDefault = DefaultBound();
  static const std::size_t cgroupLimit = CgroupMemoryLimit();
  // --max-input takes the default's place, raising or lowering it, but not past the limits.
  MemoryBound bound = optionBound == kNone ? byDefault : MemoryBound{optionBound, kOptionSource};
  Lower(bound, cgroupLimit, "its cgroup's memory limit");
  // The address-space limit is read each time: the process may set it itself.
  Lower(bound, AddressSpaceLimit(), "its address-space limit, ulimit -v");
  return bound;
}

void LimitInputMemory(std::size_t bytes) { optionBound = bytes; }

std::string InputTooLargeMessage(const std::string& name) {
  const MemoryBound bound = InputMemoryBound();
  const std::string message = name + ": out of memory while reading it: the input is larger than the ";
  if (bound.Bytes == kNone) return message + "memory the process may use";
  const bool byDefault = bound.Source == kAvailableSource || bound.Source == kPhysicalSource;
  const std::string hint = bound.Source == kOptionSource ? ""
                           : byDefault                   ? "; --max-input GB raises or lowers it"
                                                         : "; --max-input GB sets a lower bound";
  return message + Gigabytes(bound.Bytes) + " GB of memory the process may use (" + std::string(bound.Source) + hint +
         ")";
}

}  // namespace morlan
