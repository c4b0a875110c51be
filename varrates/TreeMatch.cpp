// The node records matched to the first tree: each taxon's tip, each record's node (the common
// ancestor of its tips), and the signs that the tree file is not the run's tree, since matching
// through common ancestors succeeds on any tree that bears the names.
#include <algorithm>
#include <bit>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/KeyedHash.h"
#include "varrates/PassVarRates.h"

namespace morlan {

namespace {

constexpr std::size_t kNamesShown = 3;
const std::string OTHER_TREE = "; the tree may not be the run's tree";

// The tip each taxon of the file names, as its place in Tree::Tips() (NO_TIP where none), found
// once by name, so the node records' lists (pointers to the taxa's names) are read without
// looking names up again. One flat table with a slot per pointer (open addressing, at most half
// full): the records of a 50,000-tip tree list a million taxa, each found in a probe or two.
class TipOfTaxon {
 public:
  static constexpr std::uint32_t NO_TIP = std::numeric_limits<std::uint32_t>::max();

  explicit TipOfTaxon(std::size_t taxa) : taxa_(std::bit_ceil(2 * taxa + 2), nullptr), tips_(taxa_.size(), NO_TIP) {}

  void Set(const std::string* taxon, std::uint32_t tip) {
    const std::size_t slot = SlotOf(taxon);
    taxa_[slot] = taxon;
    tips_[slot] = tip;
  }
  // The tip of a taxon of the file (NO_TIP where it names none).
  std::uint32_t At(const std::string* taxon) const { return tips_[SlotOf(taxon)]; }

  // Calls f(taxon, tip) for every taxon of the file, in no particular order.
  template <typename F>
  void ForEach(F&& f) const {
    for (std::size_t slot = 0; slot < taxa_.size(); ++slot) {
      if (taxa_[slot] != nullptr) f(*taxa_[slot], tips_[slot]);
    }
  }

 private:
  // The taxon's slot, or the empty one where it would go. The hash is keyed, as every table's.
  std::size_t SlotOf(const std::string* taxon) const {
    const std::size_t mask = taxa_.size() - 1;
    std::size_t slot = KeyedHash(reinterpret_cast<std::uintptr_t>(taxon)) & mask;
    while (taxa_[slot] != nullptr && taxa_[slot] != taxon) slot = (slot + 1) & mask;
    return slot;
  }

  std::vector<const std::string*> taxa_;
  std::vector<std::uint32_t> tips_;
};

std::string FirstNames(const std::vector<std::string_view>& names) {
  std::string text;
  for (std::size_t i = 0; i < std::min(names.size(), kNamesShown); ++i) text += (i ? ", " : "") + Quoted(names[i]);
  return text + (names.size() > kNamesShown ? ", ..." : "");
}

// A name with every underscore read as a blank: names that differ only in blanks and underscores
// have the same one.
std::string Blanked(std::string_view name) {
  std::string blanked(name);
  std::replace(blanked.begin(), blanked.end(), '_', ' ');
  return blanked;
}

// Which tips of Tree::Tips() some taxon names.
std::vector<bool> NamedTips(const TipOfTaxon& tips, const Tree& tree) {
  std::vector<bool> named(tree.Tips().size(), false);
  tips.ForEach([&](const std::string&, std::uint32_t tip) {
    if (tip != TipOfTaxon::NO_TIP) named[tip] = true;
  });
  return named;
}

// Gives each taxon that names no tip the tip that no taxon names and that differs from it only in
// blanks and underscores, where exactly one taxon and one tip share that spelling.
void MatchExchangingBlanks(const std::vector<const std::string*>& unmatched, const Tree& tree, TipOfTaxon& tips) {
  struct Spelling {
    const std::string* Taxon = nullptr;
    std::uint32_t Tip = TipOfTaxon::NO_TIP;
    std::size_t Taxa = 0;
    std::size_t Tips = 0;
  };
  std::unordered_map<std::string, Spelling, KeyedTextHash, std::equal_to<>> spellings;
  for (const std::string* taxon : unmatched) {
    Spelling& spelling = spellings[Blanked(*taxon)];
    spelling.Taxon = taxon;
    ++spelling.Taxa;
  }
  const std::vector<bool> named = NamedTips(tips, tree);
  for (std::uint32_t tip = 0; tip < tree.Tips().size(); ++tip) {
    const auto found = named[tip] ? spellings.end() : spellings.find(Blanked(tree.Tips()[tip]->Name));
    if (found == spellings.end()) continue;
    found->second.Tip = tip;
    ++found->second.Tips;
  }
  for (const auto& [blanked, spelling] : spellings) {
    if (spelling.Taxa == 1 && spelling.Tips == 1) tips.Set(spelling.Taxon, spelling.Tip);
  }
}

TipOfTaxon TipsOfTaxa(const VarRatesData& data, const Tree& tree) {
  TipOfTaxon tips(data.IDTaxaMap.size());
  std::vector<const std::string*> unmatched;
  for (const auto& [id, name] : data.IDTaxaMap) {
    const Node* tip = tree.FindTip(name);
    tips.Set(&name, tip == nullptr ? TipOfTaxon::NO_TIP : tip->FirstTip);
    if (tip == nullptr) unmatched.push_back(&name);
  }
  if (!unmatched.empty()) MatchExchangingBlanks(unmatched, tree, tips);
  return tips;
}

// For the message about a taxon that names no tip: the tips that differ from it only in blanks
// and underscores, too many to choose one; "" when there are none.
std::string ExchangedBlanksHint(std::string_view taxon, const Tree& tree) {
  const std::string blanked = Blanked(taxon);
  std::vector<std::string_view> alike;
  for (const Node* tip : tree.Tips()) {
    if (tip->Name.size() == blanked.size() && Blanked(tip->Name) == blanked) alike.push_back(tip->Name);
  }
  if (alike.empty()) return "";
  return "; the tree has " + Count(alike.size(), "tip", "tips") +
         " whose name differs from it only in blanks and underscores (" + FirstNames(alike) +
         "), but another taxon or tip is spelled so too, so none is taken for it: give the taxa the tree's spelling";
}

// Lines of the VarRates file lose their trailing blanks, so a taxon named "trail " there is
// "trail", while a tree may keep the blank (quoted). Says so where that is why a name is missing.
std::string TrimmedNameHint(std::string_view missing, const Tree& tree) {
  for (const Node* tip : tree.Tips()) {
    if (tip->Name.size() == missing.size() || TrimTrailingSpace(tip->Name) != missing) continue;
    return "; the tree has a tip named " + Quoted(tip->Name) + ", which ends in whitespace that the VarRates file's " +
           "lines cannot keep (trailing whitespace is trimmed there): rename the tip";
  }
  return "";
}

// The node a record lists: the deepest whose clade holds every listed tip, each taxon's tip found
// once for all records; null when the list is empty or names no tip.
Node* ListedClade(const NodeRecord& record, const TipOfTaxon& tipOf, Tree& tree) {
  if (record.Taxa.empty()) return nullptr;
  std::uint32_t first = TipOfTaxon::NO_TIP;
  std::uint32_t last = 0;
  for (const std::string* name : record.Taxa) {
    const std::uint32_t tip = tipOf.At(name);
    if (tip == TipOfTaxon::NO_TIP) return nullptr;
    first = std::min(first, tip);
    last = std::max(last, tip);
  }
  // Tips are numbered in preorder, so the first and last tip are the first and last node.
  return &tree.CommonAncestor(tree.Tips()[first]->Index, tree.Tips()[last]->Index);
}

// Where ListedClade finds no node, says why: the record lists no taxon, or one that no tip bears.
[[noreturn]] void ThrowUnmatched(const VarRatesData& data, const NodeRecord& record, const TipOfTaxon& tipOf,
                                 const Tree& tree) {
  const auto missing = std::find_if(record.Taxa.begin(), record.Taxa.end(),
                                    [&](const std::string* name) { return tipOf.At(name) == TipOfTaxon::NO_TIP; });
  const std::string why = missing == record.Taxa.end()
                              ? "the set of taxon names is empty; a common ancestor needs at least one name"
                              : "no tip of the tree is named " + Quoted(**missing) + TrimmedNameHint(**missing, tree) +
                                    ExchangedBlanksHint(**missing, tree);
  throw Error(Place{data.FName, record.Line}.Text() + ": node " + std::to_string(record.NodeID) +
              " cannot be matched to the tree: " + why);
}

// The record's distinct tips in preorder; every name is a tip, or matching would have failed.
std::vector<std::uint32_t> RecordTips(const NodeRecord& record, const TipOfTaxon& tipOf) {
  std::vector<std::uint32_t> tips;
  tips.reserve(record.Taxa.size());
  for (const std::string* name : record.Taxa) tips.push_back(tipOf.At(name));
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

// A record's span of tips in preorder and how many distinct tips it lists. `countedBy` says which
// record last counted each tip, so repeats are told apart without sorting the list.
struct RecordSpan {
  std::uint32_t First = std::numeric_limits<std::uint32_t>::max();
  std::uint32_t Last = 0;
  std::size_t Distinct = 0;
};

RecordSpan SpanOf(const NodeRecord& record, const TipOfTaxon& tipOf, std::vector<const NodeRecord*>& countedBy) {
  RecordSpan span;
  for (const std::string* name : record.Taxa) {
    const std::uint32_t tip = tipOf.At(name);
    span.First = std::min(span.First, tip);
    span.Last = std::max(span.Last, tip);
    if (countedBy[tip] == &record) continue;
    countedBy[tip] = &record;
    ++span.Distinct;
  }
  return span;
}

void CheckRecordClades(const VarRatesData& data, const TipOfTaxon& tipOf, Tree& tree, Warnings& warnings) {
  std::vector<const NodeRecord*> countedBy(tree.Tips().size(), nullptr);
  for (const NodeRecord& record : data.NodeList) {
    if (record.Taxa.empty()) continue;
    const RecordSpan span = SpanOf(record, tipOf, countedBy);
    // The node the record was matched to: the common ancestor of its first and last tip.
    const Node& clade = tree.CommonAncestor(tree.Tips()[span.First]->Index, tree.Tips()[span.Last]->Index);
    if (clade.TipCount == span.Distinct) continue;
    const std::vector<std::uint32_t> listed = RecordTips(record, tipOf);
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

// Once per run, whatever the number of taxa: how the tree spells them, and the first pair in
// code-point order as the example.
void WarnOfExchangedBlanks(std::vector<std::pair<std::string_view, const Node*>> exchanged, const Place& taxaBlock,
                           Warnings& warnings) {
  if (exchanged.empty()) return;
  std::sort(exchanged.begin(), exchanged.end());
  bool blanksAsUnderscores = false;
  bool underscoresAsBlanks = false;
  for (const auto& [taxon, tip] : exchanged) {
    for (std::size_t i = 0; i < taxon.size(); ++i) {
      blanksAsUnderscores = blanksAsUnderscores || (taxon[i] == ' ' && tip->Name[i] == '_');
      underscoresAsBlanks = underscoresAsBlanks || (taxon[i] == '_' && tip->Name[i] == ' ');
    }
  }
  const std::string how = blanksAsUnderscores && underscoresAsBlanks ? "blanks as underscores and underscores as blanks"
                          : blanksAsUnderscores                      ? "blanks as underscores"
                                                                     : "underscores as blanks";
  const auto& [taxon, tip] = exchanged.front();
  warnings.Add("blanks and underscores", taxaBlock,
               "the tree writes " + how + ", so " + Count(exchanged.size(), "taxon", "taxa") + " of this file " +
                   (exchanged.size() == 1 ? "is" : "are") +
                   " matched to the tip that differs only in blanks and underscores (" + Quoted(taxon) + " to " +
                   Quoted(tip->Name) + (exchanged.size() > 1 ? ", ..." : "") + ")");
}

void CheckNames(const VarRatesData& data, const TipOfTaxon& tipOf, const Tree& tree, Warnings& warnings) {
  std::vector<std::string_view> missingTaxa;
  std::vector<std::pair<std::string_view, const Node*>> exchanged;
  tipOf.ForEach([&](const std::string& taxon, std::uint32_t tip) {
    if (tip == TipOfTaxon::NO_TIP) {
      missingTaxa.push_back(taxon);
    } else if (tree.Tips()[tip]->Name != taxon) {
      exchanged.emplace_back(taxon, tree.Tips()[tip]);
    }
  });
  const std::vector<bool> named = NamedTips(tipOf, tree);
  const Place taxaBlock{data.FName, 1};
  WarnOfExchangedBlanks(std::move(exchanged), taxaBlock, warnings);
  std::vector<std::string_view> unnamedTips;
  for (std::uint32_t tip = 0; tip < tree.Tips().size(); ++tip) {
    if (!named[tip]) unnamedTips.push_back(tree.Tips()[tip]->Name);
  }
  if (!unnamedTips.empty()) {
    warnings.Add("tips without taxa", taxaBlock,
                 Count(unnamedTips.size(), "tip", "tips") + " of the tree named by no taxon of this file (" +
                     FirstNames(unnamedTips) + "), so the clades that hold them count taxa the run never had" +
                     OTHER_TREE);
  }
  std::sort(missingTaxa.begin(), missingTaxa.end());
  if (!missingTaxa.empty()) {
    warnings.Add("taxa without tips", taxaBlock,
                 Count(missingTaxa.size(), "taxon", "taxa") + " of this file naming no tip of the tree (" +
                     FirstNames(missingTaxa) + ")" + OTHER_TREE);
  }
}

}  // namespace

NodeOfID CreateNodeHash(const VarRatesData& data, Trees& trees) {
  Tree& tree = trees.TreeList.at(0);
  const TipOfTaxon tipOf = TipsOfTaxa(data, tree);
  NodeOfID hash;
  for (const NodeRecord& record : data.NodeList) {
    Node* node = ListedClade(record, tipOf, tree);
    if (node == nullptr) ThrowUnmatched(data, record, tipOf, tree);
    hash[record.NodeID] = node;
    node->VarRatesID = record.NodeID;
  }
  return hash;
}

void CheckTreeMatch(const VarRatesData& data, Tree& tree, Warnings& warnings) {
  const TipOfTaxon tipOf = TipsOfTaxa(data, tree);
  CheckNames(data, tipOf, tree, warnings);
  CheckRecordClades(data, tipOf, tree, warnings);
  CheckSharedNodes(data, warnings);
}

}  // namespace morlan
