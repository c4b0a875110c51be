// The one failure type of the three programs, and the place in a file that a message names.
#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>

namespace morlan {

// A message saying which file, where, and what was expected.
class Error : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Where in an input something stands; turned into text only when a message is built.
struct Place {
  std::string_view File;
  std::size_t Line = 0;
  // 0 when the message names no column.
  std::size_t Column = 0;
  // "file:line" or "file:line:column".
  std::string Text() const;
};

}  // namespace morlan
