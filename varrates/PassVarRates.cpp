#include "varrates/PassVarRates.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "text/Activity.h"
#include "text/TextInput.h"

namespace morlan {

namespace {

// The lines of the file, trailing whitespace removed, handed out with their numbers.
class VarRatesLines {
 public:
  explicit VarRatesLines(const InputText& input) : name_(input.Name()), reader_(input.Text()) {}

  bool Next(std::string_view& line) {
    if (!reader_.Next(line)) return false;
    line = TrimTrailingSpace(line);
    return true;
  }
  std::string_view Require(std::string_view what) {
    std::string_view line;
    if (!Next(line)) {
      throw Error(Place{name_, reader_.LineNumber() + 1}.Text() + ": the file ends where " + std::string(what) +
                  " was expected");
    }
    return line;
  }
  Place Here() const { return {name_, reader_.LineNumber()}; }
  // The next line, trailing whitespace removed, without handing it out.
  std::string_view Peek() const {
    LineReader ahead = reader_;
    std::string_view line;
    return ahead.Next(line) ? TrimTrailingSpace(line) : std::string_view();
  }
  std::size_t LineNumber() const { return reader_.LineNumber(); }

 private:
  const std::string& name_;
  LineReader reader_;
};

// Splits a line at single tabs into `fields` (reused between lines to spare allocations).
void SplitTabs(std::string_view line, std::vector<std::string_view>& fields) {
  fields.clear();
  std::size_t start = 0;
  while (true) {
    const void* tab = std::memchr(line.data() + start, '\t', line.size() - start);
    if (!tab) break;
    std::size_t at = static_cast<std::size_t>(static_cast<const char*>(tab) - line.data());
    fields.push_back(line.substr(start, at - start));
    start = at + 1;
  }
  fields.push_back(line.substr(start));
}

void RequireFields(const std::vector<std::string_view>& fields, std::size_t needed, std::string_view kind,
                   const VarRatesLines& lines) {
  if (fields.size() >= needed) return;
  throw Error(lines.Here().Text() + ": " + std::string(kind) + " line has " + std::to_string(fields.size()) + " field" +
              (fields.size() == 1 ? "" : "s") + "; at least " + std::to_string(needed) + " are needed");
}

std::int64_t ReadCount(VarRatesLines& lines, std::string_view what) {
  std::string_view line = lines.Require(what);
  std::int64_t count = ReadWhole(line, lines.Here(), what);
  if (count < 0)
    throw Error(lines.Here().Text() + ": " + std::string(what) + " must not be negative, found " + Quoted(line));
  return count;
}

TaxonNames LoadTaxa(VarRatesLines& lines) {
  std::int64_t count = ReadCount(lines, "the number of taxa");
  TaxonNames taxa;
  std::vector<std::string_view> fields;
  for (std::int64_t i = 0; i < count; ++i) {
    SplitTabs(lines.Require("taxon line " + std::to_string(i + 1) + " of " + std::to_string(count)), fields);
    RequireFields(fields, 2, "taxon", lines);
    taxa[ReadWhole(fields[0], lines.Here(), "the taxon ID")] = std::string(fields[1]);
  }
  return taxa;
}

NodeRecord MakeNode(const std::vector<std::string_view>& fields, const VarRatesData& data, const VarRatesLines& lines) {
  NodeRecord record;
  record.Line = lines.LineNumber();
  record.NodeID = ReadWhole(fields[0], lines.Here(), "the node ID");
  record.BranchLength = ReadReal(fields[1], lines.Here(), "the branch length");
  // The record stands for a set of names; repeats cost nothing where the set is used.
  for (std::size_t f = 3; f < fields.size(); ++f) {
    std::int64_t id = ReadWhole(fields[f], lines.Here(), "a taxon ID");
    auto taxon = data.IDTaxaMap.find(id);
    if (taxon == data.IDTaxaMap.end()) {
      throw Error(lines.Here().Text() + ": node " + std::to_string(record.NodeID) + " names taxon ID " +
                  std::to_string(id) + ", which no taxon line defines");
    }
    record.Taxa.push_back(&taxon->second);
  }
  return record;
}

// A node count of 0 is followed by the samples' header; a line that reads like a node line
// (a whole node ID first) means the count is wrong, which the sample rules would not say.
void RequireNoNodeLine(VarRatesLines& lines) {
  std::string_view next = lines.Peek();
  std::int64_t id = 0;
  if (ParseWhole(next.substr(0, next.find('\t')), id) != WholeText::Ok) return;
  throw Error(Place{lines.Here().File, lines.LineNumber() + 1}.Text() + ": the number of nodes on line " +
              std::to_string(lines.LineNumber()) + " is 0, but this line reads like a node line (node ID " +
              std::to_string(id) + "); the number must count the node lines that follow it");
}

void LoadNodes(VarRatesLines& lines, VarRatesData& data) {
  std::int64_t count = ReadCount(lines, "the number of nodes");
  if (count == 0) RequireNoNodeLine(lines);
  std::vector<std::string_view> fields;
  for (std::int64_t i = 0; i < count; ++i) {
    SplitTabs(lines.Require("node line " + std::to_string(i + 1) + " of " + std::to_string(count)), fields);
    RequireFields(fields, 2, "node", lines);
    data.NodeList.push_back(MakeNode(fields, data, lines));
  }
}

EntryType TypeOf(std::string_view word) {
  if (word == "Node") return EntryType::Node;
  if (word == "LS_Beta") return EntryType::LS_Beta;
  if (word == "Branch") return EntryType::Branch;
  return EntryType::Other;
}

// Where each node ID leads: the last node record that has it.
using RecordOfID = std::unordered_map<std::int64_t, std::uint32_t, KeyedIntegerHash>;

SampleEntry PassSampleNode(const std::string_view* piece, const Place& where, const RecordOfID& records) {
  SampleEntry entry;
  entry.NodeID = ReadWhole(piece[0], where, "an entry's node ID");
  auto record = records.find(entry.NodeID);
  if (record == records.end()) {
    throw Error(where.Text() + ": an entry names node ID " + std::to_string(entry.NodeID) +
                ", which no node line defines");
  }
  entry.Record = record->second;
  entry.Scalar = ReadReal(piece[1], where, "an entry's value");
  entry.CrateIT = ReadWhole(piece[2], where, "an entry's CrateIT");
  entry.Type = TypeOf(piece[3]);
  return entry;
}

SampleRecord PassSample(const std::vector<std::string_view>& fields, const Place& where, const RecordOfID& records) {
  SampleRecord record;
  record.It = ReadWhole(fields[0], where, "the iteration");
  record.Lh = ReadReal(fields[1], where, "Lh");
  record.LhPrior = ReadReal(fields[2], where, "Lh+Prior");
  record.Alpha = ReadReal(fields[4], where, "Alpha");
  record.Sig2 = ReadReal(fields[5], where, "Sig2");
  if (fields.size() <= 7) return record;
  const std::size_t entryFields = fields.size() - 7;
  if (entryFields % 4 != 0) {
    throw Error(where.Text() +
                ": the entries from field 8 on come in groups of four (node ID, value, CrateIT, type); " +
                std::to_string(entryFields) + " fields leave an incomplete group");
  }
  record.Sample.reserve(entryFields / 4);
  for (std::size_t at = 7; at < fields.size(); at += 4) {
    record.Sample.push_back(PassSampleNode(&fields[at], where, records));
  }
  return record;
}

RecordOfID IndexRecords(const VarRatesData& data) {
  RecordOfID records;
  for (std::uint32_t k = 0; k < data.NodeList.size(); ++k) records[data.NodeList[k].NodeID] = k;
  return records;
}

void LoadPosterior(VarRatesLines& lines, VarRatesData& data) {
  const RecordOfID records = IndexRecords(data);
  std::vector<std::string_view> fields;
  std::string_view line;
  while (lines.Next(line)) {
    SplitTabs(line, fields);
    RequireFields(fields, 6, "sample", lines);
    data.Sample.push_back(PassSample(fields, lines.Here(), records));
  }
  data.SampleSize = data.Sample.size();
}

// Replay state: which nodes the current sample has changed, so that resetting and saving
// cost what the sample's entries cost, not what the tree costs.
class Replay {
 public:
  Replay(Tree& tree, const VarRatesData& data) : tree_(tree), touchedIn_(tree.Size(), kNever) {
    recordNodes_.reserve(data.NodeList.size());
    for (const NodeRecord& record : data.NodeList) recordNodes_.push_back(data.NodeHash.at(record.NodeID));
  }

  void InitTrees() {
    for (Node& node : tree_) {
      node.Beta = 0.0;
      node.Scalar = 1.0;
      node.BetaList.Clear();
      node.ScalarList.Clear();
    }
  }

  void ReSetTree() {
    for (Node* node : touched_) {
      node->Beta = 0.0;
      node->Scalar = 1.0;
    }
    touched_.clear();
  }

  void RunSampleLine(const SampleRecord& sample, std::uint32_t position, bool PropNodeScalar) {
    position_ = position;
    for (const SampleEntry& entry : sample.Sample) {
      Node& node = *recordNodes_[entry.Record];
      switch (entry.Type) {
        case EntryType::Node: SetNodeScalar(node, entry.Scalar, PropNodeScalar); break;
        case EntryType::LS_Beta: Touch(node).Beta = entry.Scalar; break;
        case EntryType::Branch: Touch(node).Scalar *= entry.Scalar; break;
        case EntryType::Other: break;
      }
    }
  }

  void SaveSample() {
    for (Node* node : touched_) {
      node->BetaList.Record(position_, node->Beta);
      node->ScalarList.Record(position_, node->Scalar);
    }
  }

  void SetSizes(std::size_t samples) {
    for (Node& node : tree_) {
      node.BetaList.SetSize(samples);
      node.ScalarList.SetSize(samples);
    }
  }

 private:
  static constexpr std::uint32_t kNever = std::numeric_limits<std::uint32_t>::max();

  Node& Touch(Node& node) {
    if (touchedIn_[node.Index] != position_) {
      touchedIn_[node.Index] = position_;
      touched_.push_back(&node);
    }
    return node;
  }

  void SetNodeScalar(Node& node, double value, bool PropNodeScalar) {
    if (PropNodeScalar) {
      RecPropNode(node, value);
    } else {
      Touch(node).Scalar *= value;
    }
  }

  // The clade is a preorder range: the node first, then every node below it in order.
  void RecPropNode(Node& node, double value) {
    for (std::uint32_t i = node.Index; i < node.CladeEnd; ++i) Touch(tree_[i]).Scalar *= value;
  }

  Tree& tree_;
  // The tree node of each node record, as NodeHash gives it for the record's ID.
  std::vector<Node*> recordNodes_;
  std::vector<std::uint32_t> touchedIn_;
  std::vector<Node*> touched_;
  std::uint32_t position_ = 0;
};

// Lines of the VarRates file lose their trailing blanks, so a taxon named "trail " there is
// "trail", while a tree may keep the blank (quoted). Says so where that is why a name is missing.
std::string TrimmedNameHint(const std::vector<std::string_view>& names, const Tree& tree) {
  const auto missing = std::find_if(names.begin(), names.end(), [&](std::string_view n) { return !tree.FindTip(n); });
  if (missing == names.end()) return "";
  for (const Node* tip : tree.Tips()) {
    if (tip->Name.size() == missing->size() || TrimTrailingSpace(tip->Name) != *missing) continue;
    return "; the tree has a tip named " + Quoted(tip->Name) + ", which ends in whitespace that the VarRates file's " +
           "lines cannot keep (trailing whitespace is trimmed there): rename the tip";
  }
  return "";
}

}  // namespace

VarRatesData LoadData(const std::string& fileName) { return LoadData(InputText::ReadFile(fileName)); }

VarRatesData LoadData(const InputText& input) {
  if (input.Text().empty()) throw Error(input.Name() + ": the VarRates file is empty");
  VarRatesData data;
  data.FName = input.Name();
  VarRatesLines lines(input);
  data.IDTaxaMap = LoadTaxa(lines);
  LoadNodes(lines, data);
  std::string_view header;
  if (lines.Next(header)) LoadPosterior(lines, data);
  return data;
}

std::optional<std::int64_t> DropBurnIn(VarRatesData& data, const BurnIn& burnIn) {
  auto& samples = data.Sample;
  const std::size_t before = samples.size();
  std::optional<std::int64_t> keepFrom = burnIn.Iteration;
  if (burnIn.Iteration) {
    std::erase_if(samples, [&](const SampleRecord& sample) { return sample.It < *burnIn.Iteration; });
  } else if (burnIn.Percent) {
    const auto dropped = static_cast<std::size_t>(*burnIn.Percent / 100.0 * static_cast<double>(samples.size()));
    samples.erase(samples.begin(), samples.begin() + static_cast<std::ptrdiff_t>(std::min(dropped, samples.size())));
    if (!samples.empty()) keepFrom = samples.front().It;
  }
  data.SampleSize = samples.size();
  if ((burnIn.Iteration || burnIn.Percent) && samples.empty()) {
    throw Error(data.FName + ": the burn-in drops all " + std::to_string(before) +
                " samples of the VarRates file; nothing is left to summarise");
  }
  return keepFrom;
}

void ReSampleData(VarRatesData& data, std::int64_t size) {
  const auto count = static_cast<std::int64_t>(data.Sample.size());
  if (size < 1 || size > count) {
    throw Error(data.FName + ": cannot thin " + std::to_string(count) + " samples to " + std::to_string(size) +
                "; the number of samples kept must be between 1 and the number of samples");
  }
  const std::int64_t stride = count / size;
  std::vector<SampleRecord> kept;
  kept.reserve(static_cast<std::size_t>(size));
  for (std::int64_t at = 0; at < count && static_cast<std::int64_t>(kept.size()) < size; at += stride) {
    kept.push_back(std::move(data.Sample[static_cast<std::size_t>(at)]));
  }
  data.Sample = std::move(kept);
  data.SampleSize = data.Sample.size();
}

NodeOfID CreateNodeHash(const VarRatesData& data, Trees& trees) {
  NodeOfID hash;
  std::vector<std::string_view> names;
  for (const NodeRecord& record : data.NodeList) {
    names.clear();
    for (const std::string* name : record.Taxa) names.push_back(*name);
    try {
      Node* node = trees.GetMRCA(names).at(0);
      hash[record.NodeID] = node;
      node->VarRatesID = record.NodeID;
    } catch (const Error& e) {
      throw Error(Place{data.FName, record.Line}.Text() + ": node " + std::to_string(record.NodeID) +
                  " cannot be matched to the tree: " + e.what() + TrimmedNameHint(names, trees.TreeList.at(0)));
    }
  }
  return hash;
}

void MapData(Trees& trees, const VarRatesData& data, bool PropNodeScalar) {
  Replay replay(trees.TreeList.at(0), data);
  replay.InitTrees();
  std::uint32_t position = 0;
  for (const SampleRecord& sample : data.Sample) {
    replay.ReSetTree();
    replay.RunSampleLine(sample, position, PropNodeScalar);
    replay.SaveSample();
    ++position;
  }
  replay.SetSizes(data.Sample.size());
}

VarRatesResult PassVarRates(const std::string& TreeFN, const std::string& VarRatesFN, bool PropNodeScalar,
                            std::int64_t SampleSize, const BurnIn& burnIn) {
  VarRatesData data = [&] {
    Activity reading("reading the samples of " + VarRatesFN);
    return LoadData(VarRatesFN);
  }();
  const std::optional<std::int64_t> keepLogFrom = DropBurnIn(data, burnIn);
  if (SampleSize != -1) ReSampleData(data, SampleSize);
  Trees trees = [&] {
    Activity reading("reading the tree file " + TreeFN);
    return Trees(TreeFN, TreesKept::FirstOnly);
  }();
  data.NodeHash = CreateNodeHash(data, trees);
  Activity replaying("replaying the samples of " + VarRatesFN);
  MapData(trees, data, PropNodeScalar);
  return {std::move(trees), std::move(data), keepLogFrom};
}

}  // namespace morlan
