/*
 * Keeps two tables of system calls: a constant one, and a changeable copy of it that callers go
 * through.
 */
#include "output/SystemCalls.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace morlan::system {

const Calls& Real() {
  // Filled by position, so the order must follow the fields of Calls.
  static const Calls calls = {
      [](const char* path, int flags, mode_t mode) { return ::open(path, flags, mode); },
      ::close,
      ::read,
      ::write,
      ::mkstemp,
      ::flock,
      ::fstat,
      ::stat,
      ::link,
      std::rename,
      ::unlink,
      ::sigaction,
  };
  return calls;
}

Calls& Current() {
  static Calls calls = Real();
  return calls;
}

}  // namespace morlan::system
