// The system calls under the output files, called through one table so that a test can make a
// call fail, or let another run act at a chosen moment (a lock let go between two steps), and so
// reach the paths a real system takes only by bad luck. The signal handler calls the system
// directly: it must not read a table a test may be changing.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <csignal>
#include <cstddef>

namespace morlan::system {

struct Calls {
  int (*Open)(const char* path, int flags, mode_t mode);
  int (*Close)(int fd);
  ssize_t (*Read)(int fd, void* data, std::size_t size);
  ssize_t (*Write)(int fd, const void* data, std::size_t size);
  int (*Mkstemp)(char* pattern);
  int (*Flock)(int fd, int operation);
  int (*Fstat)(int fd, struct stat* info);
  int (*Stat)(const char* path, struct stat* info);
  int (*Link)(const char* from, const char* to);
  int (*Rename)(const char* from, const char* to);
  int (*Unlink)(const char* path);
  int (*Sigaction)(int signal, const struct sigaction* action, struct sigaction* old);
};

// The table in use: the system's own calls unless a test replaced some.
Calls& Current();
// The system's own calls, for a replacement that acts and then calls through.
const Calls& Real();

// Replaces the table for a scope (a test's), and puts the system's calls back at its end.
class ReplacedCalls {
 public:
  explicit ReplacedCalls(const Calls& calls) { Current() = calls; }
  ReplacedCalls(const ReplacedCalls&) = delete;
  ReplacedCalls& operator=(const ReplacedCalls&) = delete;
  ~ReplacedCalls() { Current() = Real(); }
};

}  // namespace morlan::system
