#include "tree/Tree.h"

#include <algorithm>

#include "text/TextInput.h"
#include "tree/NexusReader.h"

namespace morlan {

std::vector<std::string> Node::GetTaxaList() const {
  std::vector<std::string> names;
  names.reserve(TipCount);
  // The clade is the run [Index, CladeEnd) of the tree's node vector, and this node opens it.
  const Node* cladeEnd = this + (CladeEnd - Index);
  for (const Node* node = this; node != cladeEnd; ++node) {
    if (node->IsTip()) names.push_back(node->Name);
  }
  return names;
}

std::int64_t Tree::LinagesAtHeight(double h) const {
  // A counted branch spans h when it starts at or below h and does not end at or below h.
  auto started = std::upper_bound(branchStarts_.begin(), branchStarts_.end(), h) - branchStarts_.begin();
  auto ended = std::upper_bound(branchEnds_.begin(), branchEnds_.end(), h) - branchEnds_.begin();
  return started - ended;
}

std::vector<Node*> Tree::GetMRCA(const std::vector<std::string>& names) {
  const std::vector<std::string_view> views(names.begin(), names.end());
  return GetMRCA(views);
}

std::vector<Node*> Tree::GetMRCA(std::span<const std::string_view> names) {
  if (names.empty()) throw Error("the set of taxon names is empty; a common ancestor needs at least one name");
  std::uint32_t first = UINT32_MAX;
  std::uint32_t last = 0;
  for (std::string_view name : names) {
    std::uint32_t tip = TipIndex(name);
    first = std::min(first, tip);
    last = std::max(last, tip);
  }
  // Clades are preorder ranges, so the common ancestor is the deepest ancestor of the first
  // tip whose range reaches the last one.
  return {&CommonAncestor(first, last)};
}

const Node* Tree::FindTip(std::string_view name) const {
  auto found = tipByName_.find(name);
  return found == tipByName_.end() ? nullptr : &nodes_[found->second];
}

std::uint32_t Tree::TipIndex(std::string_view name) const {
  auto found = tipByName_.find(name);
  if (found == tipByName_.end()) throw Error("no tip of the tree is named " + Quoted(name));
  return found->second;
}

std::uint32_t Tree::LowestCover(std::uint32_t from, std::uint32_t last) const {
  auto reaches = [&](std::uint32_t node) { return nodes_[node].CladeEnd > last; };
  std::uint32_t node = from;
  while (!reaches(node)) node = reaches(jump_[node]) ? nodes_[node].Parent->Index : jump_[node];
  return node;
}

Trees::Trees(const std::string& fileName, TreesKept kept)
    : Trees(InputText::ReadFile(fileName, Utf8::LeftToReader), kept) {}

Trees::Trees(const InputText& input, TreesKept kept) {
  if (kept == TreesKept::Every) {
    TreeList = ReadTrees(input.Text(), input.Name());
    TreeCount = TreeList.size();
    return;
  }
  FirstTree first = ReadFirstTree(input.Text(), input.Name());
  TreeList.push_back(std::move(first.First));
  TreeCount = first.Count;
}

std::vector<Node*> Trees::GetMRCA(std::span<const std::string_view> names) {
  if (TreeList.empty()) throw Error("there is no tree in which to find a common ancestor");
  return TreeList.front().GetMRCA(names);
}

std::vector<Node*> Trees::GetMRCA(const std::vector<std::string>& names) {
  const std::vector<std::string_view> views(names.begin(), names.end());
  return GetMRCA(views);
}

void Tree::MakeListRoom(std::span<const std::uint32_t> beta, std::span<const std::uint32_t> scalar) {
  auto arena = std::make_unique<BlockArena>(SeriesBytes(beta) + SeriesBytes(scalar));
  std::vector<SampleSeries> betas = SeriesWithRoom(0.0, beta, *arena);
  std::vector<SampleSeries> scalars = SeriesWithRoom(1.0, scalar, *arena);
  for (Node& node : nodes_) {
    node.BetaList = std::move(betas[node.Index]);
    node.ScalarList = std::move(scalars[node.Index]);
  }
  // The old lists are gone, so their arena may go.
  lists_ = std::move(arena);
}

}  // namespace morlan
