#include "clade/CladeKey.h"

#include <openssl/evp.h>

#include <algorithm>
#include <memory>
#include <numeric>

#include "text/TextInput.h"

namespace morlan {

namespace {

struct DigestDeleter {
  void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};

std::string Hex(const unsigned char* bytes, unsigned length) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string hex;
  for (unsigned i = 0; i < length; ++i) {
    hex += kDigits[bytes[i] >> 4];
    hex += kDigits[bytes[i] & 0xF];
  }
  return hex;
}

std::string Md5(std::string_view bytes) {
  std::unique_ptr<EVP_MD_CTX, DigestDeleter> context(EVP_MD_CTX_new());
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned length = 0;
  if (!context || EVP_DigestInit_ex(context.get(), EVP_md5(), nullptr) != 1 ||
      EVP_DigestUpdate(context.get(), bytes.data(), bytes.size()) != 1 ||
      EVP_DigestFinal_ex(context.get(), digest, &length) != 1) {
    throw Error("MD5 digest failed in the crypto library");
  }
  return Hex(digest, length);
}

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
