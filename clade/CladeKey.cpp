#include "clade/CladeKey.h"

#include <algorithm>
#include <memory>
#include <numeric>

#include "digest/Digest.h"
#include "text/TextInput.h"

namespace morlan {

namespace {

std::string Md5(std::string_view bytes) { return HexDigest(DigestKind::Md5, bytes.data(), bytes.size()); }

using RankList = std::vector<std::uint32_t>;

// The node's list from its children's, which are released. Two children (the usual case) merge
// in linear time; the runs of a polytomy are sorted together, so no tree makes this quadratic.
RankList MergeChildren(const Node& node, std::vector<RankList>& ranks) {
  RankList merged;
  merged.reserve(node.TipCount);
  for (const Node* child : node) {
    RankList& list = ranks[child->Index];
    merged.insert(merged.end(), list.begin(), list.end());
    RankList().swap(list);
  }
  if (node.NodeList.size() == 2) {
    const auto middle = merged.begin() + node.NodeList.front()->TipCount;
    std::inplace_merge(merged.begin(), middle, merged.end());
  } else {
    std::sort(merged.begin(), merged.end());
  }
  return merged;
}

}  // namespace

std::string GetMD5Sum(std::span<const std::string_view> names) {
  std::string joined;
  for (std::string_view name : names) joined += name;
  return Md5(joined);
}

std::vector<std::uint32_t> SortTipsByName(const Tree& tree) {
  const auto& tips = tree.Tips();
  std::vector<std::uint32_t> order(tips.size());
  std::iota(order.begin(), order.end(), 0u);
  std::sort(order.begin(), order.end(),
            [&](std::uint32_t a, std::uint32_t b) { return tips[a]->Name < tips[b]->Name; });
  return order;
}

std::vector<std::string> GetCladeKeys(const Tree& tree) {
  const auto& tips = tree.Tips();
  const std::vector<std::uint32_t> order = SortTipsByName(tree);
  RankList rankOfTip(tips.size());
  for (std::uint32_t rank = 0; rank < order.size(); ++rank) rankOfTip[order[rank]] = rank;
  std::vector<RankList> ranks(tree.Size());
  std::vector<std::string> keys(tree.Size());
  std::vector<std::string_view> names;
  // Reverse preorder reaches every child before its parent.
  for (std::size_t i = tree.Size(); i-- > 0;) {
    const Node& node = tree[i];
    ranks[i] = node.IsTip() ? RankList{rankOfTip[node.FirstTip]} : MergeChildren(node, ranks);
    names.clear();
    for (std::uint32_t rank : ranks[i]) names.push_back(tips[order[rank]]->Name);
    keys[i] = GetMD5Sum(names);
  }
  return keys;
}

}  // namespace morlan
