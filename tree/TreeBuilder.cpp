/*
 * Stores the nodes of one tree in parallel arrays under their index, then has Finish turn them
 * into a linked Tree. LinkNodes comes first, since the later passes rest on its nodes, parent
 * pointers and tip list, and SetHeights must come before SortBranchSpans, which reads the heights.
 * LinkNodes moves the names out, so one builder can finish one tree.
 */
#include "tree/TreeBuilder.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "text/TextInput.h"

namespace morlan {

std::uint32_t TreeBuilder::AddInner(std::uint32_t parent) { return Add(parent, {}); }

std::uint32_t TreeBuilder::AddTip(std::uint32_t parent, std::string name, std::size_t offset) {
  // IndexTipNames pairs the k-th offset with the k-th childless node, so tips must be added in
  // preorder and every AddInner node must get a child.
  tipOffsets_.push_back(offset);
  return Add(parent, std::move(name));
}

std::uint32_t TreeBuilder::Add(std::uint32_t parent, std::string name) {
  parents_.push_back(parent);
  lengths_.push_back(0.0);
  names_.push_back(std::move(name));
  return static_cast<std::uint32_t>(parents_.size() - 1);
}

Tree TreeBuilder::Finish(std::string name, const SourceText& source) {
  Tree tree;
  tree.Name = std::move(name);
  LinkNodes(tree);
  SpanClades(tree);
  SetHeights(tree);
  IndexTipNames(tree, source);
  BuildJumps(tree);
  SortBranchSpans(tree);
  return tree;
}

void TreeBuilder::LinkNodes(Tree& tree) {
  std::size_t size = parents_.size();
  std::vector<std::uint32_t> childCount(size, 0);
  for (std::size_t i = 1; i < size; ++i) ++childCount[parents_[i]];
  // The vector takes its full size before any address is taken: growing it later would leave
  // Parent, NodeList and tips_ dangling.
  tree.nodes_.resize(size);
  tree.tips_.reserve(tipOffsets_.size());
  for (std::size_t i = 0; i < size; ++i) {
    Node& node = tree.nodes_[i];
    node.Index = static_cast<std::uint32_t>(i);
    node.Name = std::move(names_[i]);
    node.BranchLength = lengths_[i];
    // A parent comes before its children, so its list is reserved before they join it.
    node.NodeList.reserve(childCount[i]);
    if (parents_[i] != kNoParent) {
      node.Parent = &tree.nodes_[parents_[i]];
      node.Parent->NodeList.push_back(&node);
    }
    if (childCount[i] == 0) tree.tips_.push_back(&node);
  }
}

void TreeBuilder::SpanClades(Tree& tree) {
  auto& nodes = tree.nodes_;
  for (Node& node : nodes) {
    node.CladeEnd = node.Index + 1;
    node.TipCount = node.IsTip() ? 1 : 0;
  }
  // Children follow their parent, so one backward pass closes every clade.
  for (std::size_t i = nodes.size(); i-- > 1;) {
    // With root 0, inner node 1 over tips 2 and 3, and tip 4, node 1 has CladeEnd 4 and two tips
    // before it passes them to the root, which ends at 5 with three.
    Node& parent = *nodes[i].Parent;
    parent.CladeEnd = std::max(parent.CladeEnd, nodes[i].CladeEnd);
    parent.TipCount += nodes[i].TipCount;
  }
  std::uint32_t tipsBefore = 0;
  for (Node& node : nodes) {
    node.FirstTip = tipsBefore;
    if (node.IsTip()) ++tipsBefore;
  }
}

void TreeBuilder::SetHeights(Tree& tree) {
  auto& nodes = tree.nodes_;
  std::vector<double> depth(nodes.size(), 0.0);
  for (std::size_t i = 1; i < nodes.size(); ++i) depth[i] = depth[nodes[i].Parent->Index] + nodes[i].BranchLength;
  // Negative lengths can put every tip at a depth below 0, so the search cannot start at 0. Tips
  // at depths 3 and 5 get heights 2 and 0.
  double deepest = -std::numeric_limits<double>::infinity();
  for (const Node* tip : tree.tips_) deepest = std::max(deepest, depth[tip->Index]);
  for (Node& node : nodes) node.Height = deepest - depth[node.Index];
}

void TreeBuilder::IndexTipNames(Tree& tree, const SourceText& source) const {
  tree.tipByName_.reserve(tree.tips_.size());
  for (std::size_t k = 0; k < tree.tips_.size(); ++k) {
    const Node& tip = *tree.tips_[k];
    if (!tree.tipByName_.emplace(tip.Name, tip.Index).second) {
      throw Error(source.At(tipOffsets_[k]) + ": tip name " + Quoted(tip.Name) +
                  " is already the name of another tip of this tree; each tip needs its own name");
    }
  }
}

void TreeBuilder::BuildJumps(Tree& tree) {
  auto& nodes = tree.nodes_;
  std::vector<std::uint32_t> level(nodes.size(), 0);
  auto& jump = tree.jump_;
  jump.assign(nodes.size(), 0);
  // A node jumps twice as far as its parent when the parent's two jumps below it are of equal
  // length, otherwise one step: every ancestor is then O(log N) jumps away.
  for (std::size_t i = 1; i < nodes.size(); ++i) {
    std::uint32_t parent = nodes[i].Parent->Index;
    std::uint32_t far = jump[parent];
    level[i] = level[parent] + 1;
    // Down a single chain, nodes 1 to 7 jump to 0, 1, 0, 3, 4, 3 and 0.
    jump[i] = level[parent] - level[far] == level[far] - level[jump[far]] ? jump[far] : parent;
  }
}

void TreeBuilder::SortBranchSpans(Tree& tree) {
  for (const Node& node : tree.nodes_) {
    double start = node.Height;
    double end = node.Height + node.BranchLength;
    // A branch of zero or negative length covers no height, and a NaN would break the order
    // std::sort relies on.
    if (node.BranchLength > 0.0 && !std::isnan(start) && !std::isnan(end)) {
      tree.branchStarts_.push_back(start);
      tree.branchEnds_.push_back(end);
    }
  }
  // The lists need not stay paired, since LinagesAtHeight only subtracts counts: branches [0, 2)
  // and [1, 3) at height 2 give 2 starts - 1 end = 1.
  std::sort(tree.branchStarts_.begin(), tree.branchStarts_.end());
  std::sort(tree.branchEnds_.begin(), tree.branchEnds_.end());
}

}  // namespace morlan
