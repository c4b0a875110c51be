// Reads the trees of a NEXUS text (the TREES blocks; other blocks are skipped) or, when the
// text starts with '(', of a plain Newick text holding one tree per ';'.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

#include "tree/Tree.h"

namespace morlan {

// Every tree in file order. Throws Error "file:line:col: expected ..., found ..." on bad input
// and when the text holds no tree.
std::vector<Tree> ReadTrees(std::string_view text, std::string_view fileName);

// The first tree only, and how many trees the text holds: the later trees are counted at their
// ';' and never built, so a file of thousands of trees costs the memory of one.
struct FirstTree {
  Tree First;
  std::size_t Count = 0;
};
FirstTree ReadFirstTree(std::string_view text, std::string_view fileName);

}  // namespace morlan
