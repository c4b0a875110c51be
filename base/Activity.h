// What the program is doing, for the one message that no reader can give: memory running out in
// the middle of a stage. Each stage holds an Activity while it runs; one that ends by an exception
// leaves its text behind, so main can say "out of memory while replaying the samples of run1.txt".
#pragma once

#include <string>

namespace morlan {

class Activity {
 public:
  // `what` follows "while": "reading the tree file tree.nex".
  explicit Activity(std::string what);
  ~Activity();
  Activity(const Activity&) = delete;
  Activity& operator=(const Activity&) = delete;

  // The innermost stage an exception left, or empty; ForgetFailed clears it for the next run.
  static const std::string& Failed();
  static void ForgetFailed();

 private:
  std::string what_;
  int exceptionsAtStart_;
};

}  // namespace morlan
