// Warnings about inputs that don't belong together: one line each on standard error,
// "warning: FILE:LINE: what is wrong, and what it means for the result", at most five lines of
// one kind and then a count of the rest. A warning changes no output and no exit status; in
// strict mode the first one is an Error instead, so nothing is written.
#pragma once

#include <cstddef>
#include <iosfwd>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "base/Error.h"

namespace morlan {

class Warnings {
 public:
  static constexpr std::size_t kShownPerKind = 5;

  Warnings(std::ostream& out, bool strict) : out_(out), strict_(strict) {}

  // `kind` groups warnings of one sort for the cap; `text` follows "warning: " as it stands.
  void Add(std::string_view kind, const std::string& text);
  void Add(std::string_view kind, const Place& place, std::string_view text);
  // Prints the count of the warnings each kind held back; once, at the end of the run.
  void Finish();
  std::size_t Count() const { return count_; }

  // A warning as printed, kept for the run's record; File is empty and Line 0 where it names none.
  struct Shown {
    std::string Kind;
    std::string File;
    std::size_t Line = 0;
    std::string Text;
  };
  const std::vector<Shown>& ShownWarnings() const { return shown_; }
  // How many warnings of each kind were given, shown or not.
  const std::map<std::string, std::size_t, std::less<>>& CountPerKind() const { return perKind_; }

 private:
  std::ostream& out_;
  bool strict_;
  std::size_t count_ = 0;
  // How many warnings of each kind were given.
  std::map<std::string, std::size_t, std::less<>> perKind_;
  std::vector<Shown> shown_;

  void Add(std::string_view kind, const Place* place, const std::string& text);
};

}  // namespace morlan
