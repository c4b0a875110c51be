#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "merge/Merge.h"

// Exit status: 0 merged, 1 the runs hold different clades, 2 the merge could not run.
int main(int argc, char* argv[]) {
  try {
    return morlan::RunMergeMorlan(std::vector<std::string>(argv, argv + argc));
  } catch (const std::exception& e) {
    std::cerr << e.what() << '\n';
    return 2;
  }
}
