/*
 * Grows a tree with a wanted number of tips and writes it as Newick text. GrowTree starts from a
 * lone root and splits open tips until there are enough; node indices follow creation, so Preorder
 * is needed for the order of the text. TipsBelow, given that order, numbers the tips from 1 just
 * as Newick does, so a number means the same tip in both.
 */
#include "treegen/TreeGenerator.h"

#include <algorithm>
#include <charconv>
#include <utility>

namespace morlan::treegen {

std::size_t GeneratedTree::AddNode(std::int64_t parent, double length) {
  Parent.push_back(parent);
  Children.emplace_back();
  Length.push_back(length);
  const std::size_t node = Parent.size() - 1;
  if (parent >= 0) Children[static_cast<std::size_t>(parent)].push_back(node);
  return node;
}

std::vector<std::size_t> GeneratedTree::Preorder() const {
  std::vector<std::size_t> order;
  order.reserve(Parent.size());
  std::vector<std::size_t> stack{0};
  while (!stack.empty()) {
    const std::size_t node = stack.back();
    stack.pop_back();
    order.push_back(node);
    // Pushed in reverse, so the first child is on top and comes out next.
    stack.insert(stack.end(), Children[node].rbegin(), Children[node].rend());
  }
  return order;
}

GeneratedTree GrowTree(std::size_t tips, Shape shape, std::mt19937_64& random, const std::function<double()>& length,
                       std::size_t maxChildren) {
  GeneratedTree tree;
  // The tips in the order the shape picks from: a ladder always splits the last one.
  std::vector<std::size_t> open{tree.AddNode(-1, 0.0)};
  while (open.size() < tips) {
    const std::size_t pick = shape == Shape::Yule ? random() % open.size() : open.size() - 1;
    std::size_t children = 2;
    // A split into c children adds c - 1 tips. The draw gives 2 to maxChildren, and the cap keeps
    // the total from passing the wanted count: with 9 of 10 tips open it is 2.
    if (maxChildren > 2) children = std::min<std::size_t>(2 + random() % (maxChildren - 1), tips - open.size() + 1);
    const auto split = static_cast<std::int64_t>(open[pick]);
    std::vector<std::size_t> added;
    for (std::size_t k = 0; k < children; ++k) added.push_back(tree.AddNode(split, length()));
    open[pick] = added.front();
    // In a ladder the first child stays last and is split next: with two children a split, [0]
    // becomes [2, 1], then [2, 4, 3].
    const auto at = shape == Shape::Yule ? open.end() : open.end() - 1;
    open.insert(at, added.begin() + 1, added.end());
  }
  if (shape == Shape::RightLadder) {
    for (auto& children : tree.Children) std::reverse(children.begin(), children.end());
  }
  return tree;
}

std::vector<std::vector<std::size_t>> TipsBelow(const GeneratedTree& tree, const std::vector<std::size_t>& preorder) {
  std::vector<std::vector<std::size_t>> tips(tree.Parent.size());
  std::size_t tipNumber = 0;
  for (std::size_t node : preorder) {
    if (tree.IsTip(node)) tips[node].push_back(++tipNumber);
  }
  // Read backwards, preorder meets each node after its whole clade, so its list is complete when
  // it is passed up. Lists are not in ascending order: a root over tips 1 and 2 holds 2, 1.
  for (std::size_t at = preorder.size(); at > 0; --at) {
    const std::size_t node = preorder[at - 1];
    if (tree.Parent[node] < 0) continue;
    auto& up = tips[static_cast<std::size_t>(tree.Parent[node])];
    up.insert(up.end(), tips[node].begin(), tips[node].end());
  }
  return tips;
}

std::string Newick(const GeneratedTree& tree, const std::function<std::string(std::size_t)>& tipName) {
  std::string text;
  std::size_t tipNumber = 0;
  // A stack of (node, next child) pairs in place of recursion.
  std::vector<std::pair<std::size_t, std::size_t>> stack{{0, 0}};
  while (!stack.empty()) {
    auto& [node, next] = stack.back();
    const auto& children = tree.Children[node];
    if (children.empty()) {
      text += tipName(++tipNumber);
    } else if (next < children.size()) {
      text += next == 0 ? '(' : ',';
      // emplace_back may move the stack and leave node and next dangling, so next is advanced
      // first and the loop starts over.
      stack.emplace_back(children[next++], 0);
      continue;
    } else {
      text += ')';
    }
    const std::size_t done = node;
    stack.pop_back();
    if (tree.Parent[done] < 0) continue;
    char digits[64];
    const auto end = std::to_chars(digits, digits + sizeof digits, tree.Length[done], std::chars_format::fixed, 6).ptr;
    text += ':';
    text.append(digits, end);
  }
  return text;
}

}  // namespace morlan::treegen
