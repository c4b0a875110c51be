// The tree model: a collection of trees read from a NEXUS (or plain Newick) file, each tree a
// flat vector of nodes in preorder with links to parent and children. Walks are loops over the
// vector, never recursion, so a ladder of 100,000 tips is as safe as a balanced tree.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/KeyedHash.h"
#include "text/TextInput.h"
#include "tree/SampleSeries.h"

namespace morlan {

struct Node {
  // A tip's taxon name (TRANSLATE applied); empty on inner nodes.
  std::string Name;
  // Length of the branch to the parent as written; 0.0 where the file gives none.
  double BranchLength = 0.0;
  // Distance back from the deepest tip: Dmax - depth.
  double Height = 0.0;
  Node* Parent = nullptr;
  // Direct children in file order.
  std::vector<Node*> NodeList;
  // Position in preorder (the root is 0); the clade is the preorder range [Index, CladeEnd).
  std::uint32_t Index = 0;
  std::uint32_t CladeEnd = 0;
  // The clade's tips are Tree::Tips()[FirstTip, FirstTip + TipCount).
  std::uint32_t FirstTip = 0;
  std::uint32_t TipCount = 0;

  // Working fields of the sample replay; the tree code never touches them.
  double Beta = 0.0;
  double Scalar = 1.0;
  SampleSeries BetaList{0.0};
  SampleSeries ScalarList{1.0};
  // The ID of the VarRates file's node record matched to this node (the last where several
  // are), so messages can name the node as that file does.
  std::optional<std::int64_t> VarRatesID;

  bool IsTip() const { return NodeList.empty(); }
  // Iterating a node yields its direct children.
  auto begin() const { return NodeList.begin(); }
  auto end() const { return NodeList.end(); }
  // A new list of the tip names at or below this node (a tip gives its own name).
  std::vector<std::string> GetTaxaList() const;
};

class Tree {
 public:
  Tree() = default;
  // Nodes point at one another, so a copy would point back into the original: moves only. No
  // move assignment: it would free the lists' arena before the lists it replaces.
  Tree(const Tree&) = delete;
  Tree& operator=(const Tree&) = delete;
  Tree(Tree&&) noexcept = default;
  Tree& operator=(Tree&&) noexcept = delete;

  std::string Name;

  // Iterating a tree yields every node once, in preorder.
  auto begin() { return nodes_.begin(); }
  auto end() { return nodes_.end(); }
  auto begin() const { return nodes_.begin(); }
  auto end() const { return nodes_.end(); }
  std::size_t Size() const { return nodes_.size(); }
  Node& operator[](std::size_t i) { return nodes_[i]; }
  const Node& operator[](std::size_t i) const { return nodes_[i]; }
  Node& Root() { return nodes_.front(); }
  const Node& Root() const { return nodes_.front(); }
  // The tips in preorder.
  const std::vector<Node*>& Tips() const { return tips_; }
  // The tip of that name, or null.
  const Node* FindTip(std::string_view name) const;

  // Number of nodes n with Height(n) <= h < Height(n) + BranchLength(n); O(log N).
  std::int64_t LinagesAtHeight(double h) const;

  // Element 0 is the deepest node whose clade holds every name (one name: that tip); the list
  // has no other element. Throws Error naming the first name that no tip bears, or on an empty
  // set. O(k log N) for k names.
  std::vector<Node*> GetMRCA(std::span<const std::string_view> names);
  std::vector<Node*> GetMRCA(const std::vector<std::string>& names);
  // The deepest node whose clade holds nodes `first` and `last` (preorder indices, first <= last).
  // O(log N).
  Node& CommonAncestor(std::uint32_t first, std::uint32_t last) { return nodes_[LowestCover(first, last)]; }

  // Gives every node empty lists with room for beta[i] and scalar[i] values (i its index), all
  // in one arena the tree keeps.
  void MakeListRoom(std::span<const std::uint32_t> beta, std::span<const std::uint32_t> scalar);

 private:
  std::uint32_t TipIndex(std::string_view name) const;
  // The deepest ancestor of node `from` (itself included) whose clade reaches node `last`.
  std::uint32_t LowestCover(std::uint32_t from, std::uint32_t last) const;

  // Room for the nodes' lists: declared before the nodes, so it outlives them.
  std::unique_ptr<BlockArena> lists_;
  std::vector<Node, LargeBlockAllocator<Node>> nodes_;
  std::vector<Node*> tips_;
  // Views into the tips' own names, which stay put when the tree moves; keyed so that no file's
  // names can share a bucket.
  std::unordered_map<std::string_view, std::uint32_t, KeyedTextHash> tipByName_;
  // A jump pointer per node towards the root, spaced so that any ancestor is O(log N) jumps away.
  std::vector<std::uint32_t> jump_;
  // Heights where the counted branches start and end, each sorted ascending.
  std::vector<double> branchStarts_;
  std::vector<double> branchEnds_;
  friend class TreeBuilder;
};

// Whether a collection builds every tree of its file or only the first (the later ones are
// then counted, not kept).
enum class TreesKept { Every, FirstOnly };

class Trees {
 public:
  // Reads every tree of the file; throws Error naming file, line and column on bad input
  // and when the file holds no tree.
  explicit Trees(const std::string& fileName, TreesKept kept = TreesKept::Every);
  // The same from text in memory; the tokenizer checks UTF-8 outside comments.
  explicit Trees(const InputText& input, TreesKept kept = TreesKept::Every);
  Trees(const Trees&) = delete;
  Trees& operator=(const Trees&) = delete;
  Trees(Trees&&) noexcept = default;
  Trees& operator=(Trees&&) noexcept = default;

  std::vector<Tree> TreeList;
  // How many trees the file holds, whether built or only counted.
  std::size_t TreeCount = 0;

  // Element 0 is the deepest node of the first tree whose clade holds every name (one name:
  // that tip). Throws Error naming the first name that no tip bears, or on an empty set.
  std::vector<Node*> GetMRCA(std::span<const std::string_view> names);
  std::vector<Node*> GetMRCA(const std::vector<std::string>& names);
};

}  // namespace morlan
