// Helpers of the tree tests: reading a text, and drawing a tree back as Newick text.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "tree/NexusReader.h"
#include "tree/Tree.h"

namespace morlan::test {

inline std::vector<Tree> Read(std::string_view text) { return ReadTrees(text, "t.nex"); }

// The tree as Newick text without lengths, walked in preorder with the clade ranges.
inline std::string Shape(const Tree& tree) {
  std::string out;
  std::vector<std::uint32_t> openEnds;
  for (const Node& node : tree) {
    if (!out.empty() && out.back() != '(') out += ',';
    if (node.IsTip()) {
      out += node.Name;
    } else {
      out += '(';
      openEnds.push_back(node.CladeEnd);
    }
    while (!openEnds.empty() && openEnds.back() == node.Index + 1) {
      out += ')';
      openEnds.pop_back();
    }
  }
  return out;
}

inline std::vector<double> BranchLengths(const Tree& tree) {
  std::vector<double> lengths;
  for (const Node& node : tree) lengths.push_back(node.BranchLength);
  return lengths;
}

}  // namespace morlan::test
