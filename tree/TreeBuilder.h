// Collects one tree's nodes in the order the reader meets them, which for Newick text is
// preorder with children in file order, and turns them into a Tree.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "tree/NexusTokenizer.h"
#include "tree/Tree.h"

namespace morlan {

class TreeBuilder {
 public:
  static constexpr std::uint32_t kNoParent = UINT32_MAX;

  // Adds a node as the last child of `parent` (kNoParent for the root) and returns its index.
  std::uint32_t AddInner(std::uint32_t parent);
  // As AddInner for a tip; `offset` is where its name stands in the source, for messages.
  std::uint32_t AddTip(std::uint32_t parent, std::string name, std::size_t offset);
  void SetBranchLength(std::uint32_t node, double length) { lengths_[node] = length; }

  // Builds the tree and its lookup tables; throws Error at the second of two tips with one name.
  Tree Finish(std::string name, const SourceText& source);

 private:
  std::uint32_t Add(std::uint32_t parent, std::string name);
  void LinkNodes(Tree& tree);
  static void SpanClades(Tree& tree);
  static void SetHeights(Tree& tree);
  void IndexTipNames(Tree& tree, const SourceText& source) const;
  static void BuildJumps(Tree& tree);
  static void SortBranchSpans(Tree& tree);

  std::vector<std::uint32_t> parents_;
  std::vector<double> lengths_;
  std::vector<std::string> names_;
  // Source offsets of the tips' names, tips in preorder.
  std::vector<std::size_t> tipOffsets_;
};

}  // namespace morlan
