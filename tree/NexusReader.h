// Reads the trees of a NEXUS text (the TREES blocks; other blocks are skipped) or, when the
// text starts with '(', of a plain Newick text holding one tree per ';'.
#pragma once

#include <string_view>
#include <vector>

#include "tree/Tree.h"

namespace morlan {

// Every tree in file order. Throws Error "file:line:col: expected ..., found ..." on bad input
// and when the text holds no tree.
std::vector<Tree> ReadTrees(std::string_view text, std::string_view fileName);

}  // namespace morlan
