// MorlanPostProcessor tree-file varrates-file log-file
// Summarises a variable-rates run into one CSV row per node of the tree.
#include <cstdio>
#include <exception>

#include "text/TextInput.h"

int main(int argc, char** argv) {
  if (argc != 4) {
    std::printf("%s takes a tree file, a VarRates file and a log file.\n", argc > 0 ? argv[0] : "MorlanPostProcessor");
    return 0;
  }
  try {
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
}
