// Signs that the tree file is not the run's tree: the run's node records are matched to the
// tree through common ancestors, which succeeds on any tree that bears the names.
#include <algorithm>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "text/KeyedHash.h"
#include "varrates/PassVarRates.h"

namespace morlan {

namespace {

constexpr std::size_t kNamesShown = 3;
const std::string OTHER_TREE = "; the tree may not be the run's tree";

// The record's distinct tips in preorder; every name is a tip, or matching would have failed.
std::vector<std::uint32_t> RecordTips(const NodeRecord& record, const TipOfTaxon& tipOf) {
  std::vector<std::uint32_t> tips;
  tips.reserve(record.Taxa.size());
  for (const std::string* name : record.Taxa) tips.push_back(tipOf.at(name)->FirstTip);
  std::sort(tips.begin(), tips.end());
  tips.erase(std::unique(tips.begin(), tips.end()), tips.end());
  return tips;
}

// The first tip of the clade, in preorder, that the record does not list.
const Node& FirstTipNotListed(const Node& clade, const std::vector<std::uint32_t>& listed, const Tree& tree) {
  std::uint32_t tip = clade.FirstTip;
  for (std::uint32_t own : listed) {
    if (own != tip) break;
    ++tip;
  }
  return *tree.Tips()[tip];
}

void CheckRecordClades(const VarRatesData& data, Tree& tree, Warnings& warnings) {
  const TipOfTaxon tipOf = TipsOfTaxa(data, tree);
  for (const NodeRecord& record : data.NodeList) {
    if (record.Taxa.empty()) continue;
    const std::vector<std::uint32_t> listed = RecordTips(record, tipOf);
    // The node the record was matched to: the common ancestor of its first and last tip.
    const Node& clade = tree.CommonAncestor(tree.Tips()[listed.front()]->Index, tree.Tips()[listed.back()]->Index);
    if (clade.TipCount == listed.size()) continue;
    warnings.Add("node record not a clade", {data.FName, record.Line},
                 "node " + std::to_string(record.NodeID) + " lists " + Count(listed.size(), "taxon", "taxa") +
                     ", but their common ancestor in the tree holds " + std::to_string(clade.TipCount) + " (also " +
                     Quoted(FirstTipNotListed(clade, listed, tree).Name) +
                     "), so the node's values are reported for a larger clade" + OTHER_TREE);
  }
}

void CheckSharedNodes(const VarRatesData& data, Warnings& warnings) {
  std::unordered_map<const Node*, std::int64_t> firstID;
  for (const NodeRecord& record : data.NodeList) {
    const Node* node = data.NodeHash.at(record.NodeID);
    auto [it, added] = firstID.try_emplace(node, record.NodeID);
    if (added || it->second == record.NodeID) continue;
    warnings.Add("node records on one node", {data.FName, record.Line},
                 "nodes " + std::to_string(it->second) + " and " + std::to_string(record.NodeID) +
                     " fall on the same node of the tree, so their entries act on it together" + OTHER_TREE);
  }
}

std::string FirstNames(const std::vector<std::string_view>& names) {
  std::string text;
  for (std::size_t i = 0; i < std::min(names.size(), kNamesShown); ++i) text += (i ? ", " : "") + Quoted(names[i]);
  return text + (names.size() > kNamesShown ? ", ..." : "");
}

void CheckNames(const VarRatesData& data, const Tree& tree, Warnings& warnings) {
  std::unordered_set<std::string_view, KeyedTextHash, std::equal_to<>> taxa;
  for (const auto& [id, name] : data.IDTaxaMap) taxa.insert(name);
  std::vector<std::string_view> unnamedTips;
  for (const Node* tip : tree.Tips()) {
    if (!taxa.contains(tip->Name)) unnamedTips.push_back(tip->Name);
  }
  const Place taxaBlock{data.FName, 1};
  if (!unnamedTips.empty()) {
    warnings.Add("tips without taxa", taxaBlock,
                 Count(unnamedTips.size(), "tip", "tips") + " of the tree named by no taxon of this file (" +
                     FirstNames(unnamedTips) + "), so the clades that hold them count taxa the run never had" +
                     OTHER_TREE);
  }
  std::vector<std::string_view> missingTaxa;
  for (const auto& [id, name] : data.IDTaxaMap) {
    if (!tree.FindTip(name)) missingTaxa.push_back(name);
  }
  std::sort(missingTaxa.begin(), missingTaxa.end());
  if (!missingTaxa.empty()) {
    warnings.Add("taxa without tips", taxaBlock,
                 Count(missingTaxa.size(), "taxon", "taxa") + " of this file naming no tip of the tree (" +
                     FirstNames(missingTaxa) + ")" + OTHER_TREE);
  }
}

}  // namespace

TipOfTaxon TipsOfTaxa(const VarRatesData& data, const Tree& tree) {
  TipOfTaxon tips;
  tips.reserve(data.IDTaxaMap.size());
  for (const auto& [id, name] : data.IDTaxaMap) tips.emplace(&name, tree.FindTip(name));
  return tips;
}

void CheckTreeMatch(const VarRatesData& data, Tree& tree, Warnings& warnings) {
  CheckNames(data, tree, warnings);
  CheckRecordClades(data, tree, warnings);
  CheckSharedNodes(data, warnings);
}

}  // namespace morlan
