// Trees for the tests and the benchmarks: grown from a seed into a flat table of parents and
// children, and written as Newick text without recursion, so that a ladder of 100,000 tips
// costs no deeper stack than a balanced tree.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace morlan::treegen {

struct GeneratedTree {
  std::vector<std::int64_t> Parent;  // -1 for the root, node 0
  std::vector<std::vector<std::size_t>> Children;
  std::vector<double> Length;  // of the branch above the node

  std::size_t AddNode(std::int64_t parent, double length);
  bool IsTip(std::size_t node) const { return Children[node].empty(); }
  // The nodes in preorder, each node's children in order.
  std::vector<std::size_t> Preorder() const;
};

enum class Shape {
  Yule,         // a tip chosen at random splits
  LeftLadder,   // the newest left child splits: ((((1,2),3),4),5)
  RightLadder,  // its mirror image: (1,(2,(3,(4,5))))
};

// Splits tips until there are `tips` of them. A split gives two children, or with `maxChildren`
// above two a random number from two up to it (never more than the tips still missing). A Yule
// split draws its tip from `random` first, then the number of children, then asks `length` for
// each new branch in turn.
GeneratedTree GrowTree(std::size_t tips, Shape shape, std::mt19937_64& random, const std::function<double()>& length,
                       std::size_t maxChildren = 2);

// For every node, the numbers of the tips below it (tips numbered in preorder from 1), as a
// VarRates node line lists them: each node's list passed up to its parent, from the last node
// in `preorder` to the first.
std::vector<std::vector<std::size_t>> TipsBelow(const GeneratedTree& tree, const std::vector<std::size_t>& preorder);

// The tree as Newick text without the closing ';': the tips named by `tipName` from their
// number in preorder (1 for the first), every branch but the root's with its length written
// with six decimals.
std::string Newick(const GeneratedTree& tree, const std::function<std::string(std::size_t)>& tipName);

}  // namespace morlan::treegen
