#include "varrates/PassVarRates.h"

#include <algorithm>
#include <future>
#include <limits>

#include "base/Activity.h"
#include "base/Parallel.h"
#include "text/TextInput.h"

namespace morlan {

namespace {

// The lines of the file, trailing whitespace removed, handed out with their numbers.
class VarRatesLines {
 public:
  explicit VarRatesLines(const InputText& input) : name_(input.Name()), reader_(input.Text()) {}
  // A part of the file's lines, `linesBefore` of them coming before it.
  VarRatesLines(const std::string& name, std::string_view part, std::size_t linesBefore)
      : name_(name), reader_(part, linesBefore) {}

  bool Next(std::string_view& line) {
    if (!reader_.Next(line)) return false;
    line = TrimTrailingSpace(line);
    return true;
  }
  std::string_view Require(std::string_view what) {
    std::string_view line;
    if (!Next(line)) FailAtEnd(what);
    return line;
  }
  // Line `i` (from 0) of `count` of a block: "taxon line 3 of 40" is what a message calls it.
  std::string_view Require(std::string_view kind, std::int64_t i, std::int64_t count) {
    std::string_view line;
    if (!Next(line)) FailAtEnd(std::string(kind) + " " + std::to_string(i + 1) + " of " + std::to_string(count));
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
  std::size_t Offset() const { return reader_.Offset(); }
  // The tabs of the next `count` lines (fewer where the file ends first), read ahead.
  std::size_t TabsAhead(std::int64_t count) const {
    LineReader ahead = reader_;
    std::string_view line;
    std::size_t tabs = 0;
    for (std::int64_t i = 0; i < count && ahead.Next(line); ++i) tabs += std::count(line.begin(), line.end(), '\t');
    return tabs;
  }

 private:
  [[noreturn]] void FailAtEnd(std::string_view what) const {
    throw Error(Place{name_, reader_.LineNumber() + 1}.Text() + ": the file ends where " + std::string(what) +
                " was expected");
  }

  const std::string& name_;
  LineReader reader_;
};

// Splits a line at single tabs into `fields` (reused between lines to spare allocations).
// Fields are a few bytes long, so a plain loop finds the tabs sooner than a call per field would.
void SplitTabs(std::string_view line, std::vector<std::string_view>& fields) {
  fields.clear();
  std::size_t start = 0;
  for (std::size_t at = 0; at < line.size(); ++at) {
    if (line[at] != '\t') continue;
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

// Where each ID of a list leads: its place in the list (the last where it stands twice). The
// analysis program numbers its taxa and nodes closely, so IDs that lie within a few times their
// count of one another are found by their place in a table; scattered ones are hashed under the
// process's key.
class IndexOfID {
 public:
  explicit IndexOfID(const std::vector<std::int64_t>& ids) {
    if (ids.empty()) return;
    const auto [low, high] = std::minmax_element(ids.begin(), ids.end());
    lowest_ = *low;
    // Unsigned, so that IDs at both ends of the 64-bit range cannot overflow the span.
    const std::uint64_t span = static_cast<std::uint64_t>(*high) - static_cast<std::uint64_t>(lowest_);
    if (span < 4 * ids.size() + 1024) {
      table_.assign(span + 1, kNone);
      for (std::uint32_t k = 0; k < ids.size(); ++k) table_[Slot(ids[k])] = k;
    } else {
      for (std::uint32_t k = 0; k < ids.size(); ++k) hashed_[ids[k]] = k;
    }
  }

  // The place of `id`, or nullopt when the list does not hold it.
  std::optional<std::uint32_t> Find(std::int64_t id) const {
    if (table_.empty()) {
      const auto found = hashed_.find(id);
      return found == hashed_.end() ? std::nullopt : std::optional(found->second);
    }
    const std::uint64_t at = Slot(id);
    if (at >= table_.size() || table_[at] == kNone) return std::nullopt;
    return table_[at];
  }

 private:
  static constexpr std::uint32_t kNone = std::numeric_limits<std::uint32_t>::max();

  std::uint64_t Slot(std::int64_t id) const {
    return static_cast<std::uint64_t>(id) - static_cast<std::uint64_t>(lowest_);
  }

  std::int64_t lowest_ = 0;
  std::vector<std::uint32_t> table_;
  std::unordered_map<std::int64_t, std::uint32_t, KeyedIntegerHash> hashed_;
};

// The taxa of the file by ID, for reading the node lines' taxon IDs.
class TaxonOfID {
 public:
  explicit TaxonOfID(const TaxonNames& taxa) : places_(IDsAndNames(taxa)) {}
  const std::string* Find(std::int64_t id) const {
    const std::optional<std::uint32_t> place = places_.Find(id);
    return place ? names_[*place] : nullptr;
  }

 private:
  std::vector<std::int64_t> IDsAndNames(const TaxonNames& taxa) {
    std::vector<std::int64_t> ids;
    ids.reserve(taxa.size());
    names_.reserve(taxa.size());
    for (const auto& [id, name] : taxa) {
      ids.push_back(id);
      names_.push_back(&name);
    }
    return ids;
  }

  std::vector<const std::string*> names_;
  IndexOfID places_;
};

TaxonNames LoadTaxa(VarRatesLines& lines) {
  std::int64_t count = ReadCount(lines, "the number of taxa");
  TaxonNames taxa;
  std::vector<std::string_view> fields;
  for (std::int64_t i = 0; i < count; ++i) {
    SplitTabs(lines.Require("taxon line", i, count), fields);
    RequireFields(fields, 2, "taxon", lines);
    taxa[ReadWhole(fields[0], lines.Here(), "the taxon ID")] = std::string(fields[1]);
  }
  return taxa;
}

// Reads one node line; its taxa are appended to `data.NodeTaxa`, where the caller points the
// record once the whole block is read.
NodeRecord MakeNode(const std::vector<std::string_view>& fields, const TaxonOfID& taxa, VarRatesData& data,
                    const VarRatesLines& lines) {
  NodeRecord record;
  record.Line = lines.LineNumber();
  record.NodeID = ReadWhole(fields[0], lines.Here(), "the node ID");
  record.BranchLength = ReadReal(fields[1], lines.Here(), "the branch length");
  // The record stands for a set of names; repeats cost nothing where the set is used.
  for (std::size_t f = 3; f < fields.size(); ++f) {
    std::int64_t id = ReadWhole(fields[f], lines.Here(), "a taxon ID");
    const std::string* taxon = taxa.Find(id);
    if (taxon == nullptr) {
      throw Error(lines.Here().Text() + ": node " + std::to_string(record.NodeID) + " names taxon ID " +
                  std::to_string(id) + ", which no taxon line defines");
    }
    data.NodeTaxa.push_back(taxon);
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
  const TaxonOfID taxa(data.IDTaxaMap);
  // A node line's taxa follow its third tab: the block's tabs bound them, so the list is
  // allocated once.
  data.NodeTaxa.reserve(lines.TabsAhead(count));
  std::vector<std::string_view> fields;
  std::vector<std::size_t> taxaEnd;
  for (std::int64_t i = 0; i < count; ++i) {
    SplitTabs(lines.Require("node line", i, count), fields);
    RequireFields(fields, 2, "node", lines);
    data.NodeList.push_back(MakeNode(fields, taxa, data, lines));
    taxaEnd.push_back(data.NodeTaxa.size());
  }
  std::size_t begin = 0;
  for (std::size_t k = 0; k < data.NodeList.size(); ++k) {
    data.NodeList[k].Taxa = std::span(data.NodeTaxa).subspan(begin, taxaEnd[k] - begin);
    begin = taxaEnd[k];
  }
}

EntryType TypeOf(std::string_view word) {
  if (word == "Node") return EntryType::Node;
  if (word == "LS_Beta") return EntryType::LS_Beta;
  if (word == "Branch") return EntryType::Branch;
  return EntryType::Other;
}

SampleEntry PassSampleNode(const std::string_view* piece, const Place& where, const IndexOfID& records) {
  SampleEntry entry;
  entry.NodeID = ReadWhole(piece[0], where, "an entry's node ID");
  const std::optional<std::uint32_t> record = records.Find(entry.NodeID);
  if (!record) {
    throw Error(where.Text() + ": an entry names node ID " + std::to_string(entry.NodeID) +
                ", which no node line defines");
  }
  entry.Record = *record;
  entry.Scalar = ReadReal(piece[1], where, "an entry's value");
  entry.CrateIT = ReadWhole(piece[2], where, "an entry's CrateIT");
  entry.Type = TypeOf(piece[3]);
  return entry;
}

// Hands out room for each line's entries from large blocks, so that a file costs a few
// allocations, not one a line.
class EntryStore {
 public:
  static constexpr std::size_t kBlockEntries = std::size_t{1} << 18;

  // For `bytes` of sample lines, which hold at most one entry per 8 bytes ("1\t1\t1\tNode\t"):
  // a small part gets a small block.
  explicit EntryStore(std::size_t bytes) : blockEntries_(std::min(kBlockEntries, bytes / 8 + 1)) {}

  // Room for `count` entries, to be filled with Add before the next call.
  void Open(std::size_t count) {
    if (blocks_.empty() || blocks_.back().capacity() - blocks_.back().size() < count) {
      blocks_.emplace_back().reserve(std::max(blockEntries_, count));
    }
  }
  SampleEntry& Add() { return blocks_.back().emplace_back(); }
  // The last `count` entries added.
  std::span<const SampleEntry> Last(std::size_t count) const {
    const EntryBlock& block = blocks_.back();
    return {block.data() + block.size() - count, count};
  }
  std::vector<EntryBlock>& Blocks() { return blocks_; }

 private:
  std::size_t blockEntries_;
  std::vector<EntryBlock> blocks_;
};

SampleRecord PassSample(const std::vector<std::string_view>& fields, const Place& where, const IndexOfID& records,
                        EntryStore& entries) {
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
  entries.Open(entryFields / 4);
  for (std::size_t at = 7; at < fields.size(); at += 4) entries.Add() = PassSampleNode(&fields[at], where, records);
  record.Sample = entries.Last(entryFields / 4);
  return record;
}

// The sample records of a run of whole sample lines, and how many lines it has.
struct SamplePart {
  explicit SamplePart(std::string_view text) : Entries(text.size()) {}

  std::vector<SampleRecord> Samples;
  EntryStore Entries;
  std::size_t Lines = 0;
};

void PassSampleLines(VarRatesLines& lines, const IndexOfID& records, SamplePart& part) {
  std::vector<std::string_view> fields;
  std::string_view line;
  while (lines.Next(line)) {
    SplitTabs(line, fields);
    RequireFields(fields, 6, "sample", lines);
    part.Samples.push_back(PassSample(fields, lines.Here(), records, part.Entries));
    ++part.Lines;
  }
}

std::vector<std::int64_t> NodeIDs(const std::vector<NodeRecord>& records) {
  std::vector<std::int64_t> ids;
  ids.reserve(records.size());
  for (const NodeRecord& record : records) ids.push_back(record.NodeID);
  return ids;
}

// Parses the sample lines in `threads` parts of whole lines side by side. A part is parsed
// before the lines of the parts before it are counted, so it numbers its lines from 0; when it
// fails, it is parsed again, knowing where it starts, for the message the first failure in file
// order gives.
void LoadPosterior(std::string_view samples, const std::string& name, std::size_t linesBefore, unsigned threads,
                   VarRatesData& data) {
  const IndexOfID records(NodeIDs(data.NodeList));
  // A part of less than a few pages would cost more to start than to parse.
  constexpr std::size_t kLeastPartBytes = 16384;
  const std::size_t parts =
      std::clamp<std::size_t>(threads, 1, std::max<std::size_t>(samples.size() / kLeastPartBytes, 1));
  std::vector<std::size_t> starts(parts + 1, samples.size());
  for (std::size_t k = 0; k < parts; ++k) starts[k] = NextLineStart(samples, PartStart(samples.size(), parts, k));
  auto text = [&](std::size_t k) { return samples.substr(starts[k], starts[k + 1] - starts[k]); };
  std::vector<SamplePart> parsed;
  parsed.reserve(parts);
  for (std::size_t k = 0; k < parts; ++k) parsed.emplace_back(text(k));
  const std::vector<std::exception_ptr> failures = RunInParts(parts, [&](std::size_t k) {
    VarRatesLines lines(name, text(k), k == 0 ? linesBefore : 0);
    PassSampleLines(lines, records, parsed[k]);
  });
  std::size_t lineOfPart = linesBefore;
  for (std::size_t k = 0; k < parts; ++k) {
    if (failures[k] && k > 0) {
      SamplePart again(text(k));
      VarRatesLines lines(name, text(k), lineOfPart);
      PassSampleLines(lines, records, again);
    }
    if (failures[k]) std::rethrow_exception(failures[k]);
    lineOfPart += parsed[k].Lines;
  }
  std::size_t count = 0;
  for (const SamplePart& part : parsed) count += part.Samples.size();
  data.Sample = std::move(parsed[0].Samples);
  data.Sample.reserve(count);
  for (SamplePart& part : parsed) {
    if (&part != &parsed[0]) data.Sample.insert(data.Sample.end(), part.Samples.begin(), part.Samples.end());
    for (auto& block : part.Entries.Blocks()) data.EntryBlocks.push_back(std::move(block));
  }
  data.SampleSize = data.Sample.size();
}

// For each node, how many values its lists are to have room for.
struct Room {
  std::vector<std::uint32_t> Beta;
  std::vector<std::uint32_t> Scalar;
};

// Replays a stretch of samples on working values of its own, so that stretches can be replayed
// side by side. The first stretch records into the nodes' lists; every later one into lists of
// its own, appended to the nodes' lists afterwards in sample order. It remembers which nodes the
// current sample has changed, so that resetting and saving cost what the sample's entries cost,
// not what the tree costs.
class Replay {
 public:
  Replay(Tree& tree, const std::vector<std::uint32_t>& recordNodes, bool intoTree, const Room& room)
      : tree_(tree),
        recordNodes_(recordNodes),
        beta_(tree.Size(), 0.0),
        scalar_(tree.Size(), 1.0),
        touchedIn_(tree.Size(), kNever) {
    if (intoTree) {
      tree.MakeListRoom(room.Beta, room.Scalar);
      return;
    }
    arena_ = std::make_unique<BlockArena>(SeriesBytes(room.Beta) + SeriesBytes(room.Scalar));
    ownBeta_ = SeriesWithRoom(0.0, room.Beta, *arena_);
    ownScalar_ = SeriesWithRoom(1.0, room.Scalar, *arena_);
  }

  // Replays `samples`, the first of them at sample position `first`.
  void Run(std::span<const SampleRecord> samples, std::uint32_t first, bool PropNodeScalar) {
    position_ = first;
    for (const SampleRecord& sample : samples) {
      ReSetTree();
      RunSampleLine(sample, PropNodeScalar);
      SaveSample();
      ++position_;
    }
  }

  // Appends what this stretch recorded for the nodes from `begin` to `end` to their lists.
  void AppendTo(std::uint32_t begin, std::uint32_t end) const {
    for (std::uint32_t i = begin; i < end; ++i) {
      tree_[i].BetaList.Append(ownBeta_[i]);
      tree_[i].ScalarList.Append(ownScalar_[i]);
    }
  }

  // Leaves on the nodes the values of the stretch's last sample.
  void LeaveLastSample() const {
    for (Node& node : tree_) {
      node.Beta = beta_[node.Index];
      node.Scalar = scalar_[node.Index];
    }
  }

 private:
  static constexpr std::uint32_t kNever = std::numeric_limits<std::uint32_t>::max();

  void ReSetTree() {
    for (std::uint32_t i : touched_) {
      beta_[i] = 0.0;
      scalar_[i] = 1.0;
    }
    touched_.clear();
  }

  void RunSampleLine(const SampleRecord& sample, bool PropNodeScalar) {
    for (const SampleEntry& entry : sample.Sample) {
      const std::uint32_t node = recordNodes_[entry.Record];
      switch (entry.Type) {
        case EntryType::Node: SetNodeScalar(node, entry.Scalar, PropNodeScalar); break;
        case EntryType::LS_Beta: beta_[Touch(node)] = entry.Scalar; break;
        case EntryType::Branch: scalar_[Touch(node)] *= entry.Scalar; break;
        case EntryType::Other: break;
      }
    }
  }

  void SaveSample() {
    const bool intoTree = ownBeta_.empty();
    for (std::uint32_t i : touched_) {
      (intoTree ? tree_[i].BetaList : ownBeta_[i]).Record(position_, beta_[i]);
      (intoTree ? tree_[i].ScalarList : ownScalar_[i]).Record(position_, scalar_[i]);
    }
  }

  std::uint32_t Touch(std::uint32_t node) {
    if (touchedIn_[node] != position_) {
      touchedIn_[node] = position_;
      touched_.push_back(node);
    }
    return node;
  }

  void SetNodeScalar(std::uint32_t node, double value, bool PropNodeScalar) {
    if (PropNodeScalar) {
      RecPropNode(node, value);
    } else {
      scalar_[Touch(node)] *= value;
    }
  }

  // The clade is a preorder range: the node first, then every node below it in order.
  void RecPropNode(std::uint32_t node, double value) {
    for (std::uint32_t i = node; i < tree_[node].CladeEnd; ++i) scalar_[Touch(i)] *= value;
  }

  Tree& tree_;
  // The tree node (its preorder index) of each node record, as NodeHash gives it for the record's ID.
  const std::vector<std::uint32_t>& recordNodes_;
  std::vector<double> beta_;
  std::vector<double> scalar_;
  // A later stretch's own lists, and their room: declared first, so it outlives them.
  std::unique_ptr<BlockArena> arena_;
  std::vector<SampleSeries> ownBeta_;
  std::vector<SampleSeries> ownScalar_;
  std::vector<std::uint32_t> touchedIn_;
  std::vector<std::uint32_t> touched_;
  std::uint32_t position_ = 0;
};

void SetSizes(Tree& tree, std::size_t samples) {
  for (Node& node : tree) {
    node.BetaList.SetSize(samples);
    node.ScalarList.SetSize(samples);
  }
}

std::vector<std::uint32_t> RecordNodes(const VarRatesData& data) {
  std::vector<std::uint32_t> nodes;
  nodes.reserve(data.NodeList.size());
  for (const NodeRecord& record : data.NodeList) nodes.push_back(data.NodeHash.at(record.NodeID)->Index);
  return nodes;
}

// For each node, how many values of `samples` its lists can record at most: one for each entry
// that reaches the node, and no more than there are samples. Counting first lets each list be
// allocated once.
Room Reach(const Tree& tree, const std::vector<std::uint32_t>& recordNodes, std::span<const SampleRecord> samples,
           bool PropNodeScalar) {
  // Each entry adds 1 over a preorder range (its node, or with propagation its clade): +1 where
  // the range begins and -1 where it ends, summed up afterwards.
  std::vector<std::int64_t> betaSteps(tree.Size() + 1, 0);
  std::vector<std::int64_t> scalarSteps(tree.Size() + 1, 0);
  for (const SampleRecord& sample : samples) {
    for (const SampleEntry& entry : sample.Sample) {
      if (entry.Type == EntryType::Other) continue;
      const std::uint32_t node = recordNodes[entry.Record];
      auto& steps = entry.Type == EntryType::LS_Beta ? betaSteps : scalarSteps;
      ++steps[node];
      --steps[PropNodeScalar && entry.Type == EntryType::Node ? tree[node].CladeEnd : node + 1];
    }
  }
  const auto limit = static_cast<std::int64_t>(samples.size());
  auto sum = [&](const std::vector<std::int64_t>& steps) {
    std::vector<std::uint32_t> reach(tree.Size());
    std::int64_t running = 0;
    for (std::size_t i = 0; i < reach.size(); ++i) {
      running += steps[i];
      reach[i] = static_cast<std::uint32_t>(std::min(running, limit));
    }
    return reach;
  };
  return {sum(betaSteps), sum(scalarSteps)};
}

// A stretch costs working values and lists for every node of the tree: no more stretches than
// leave each at least as many entries to replay as the tree has nodes, so that memory and time
// stay in proportion to the input whatever the number of threads.
std::size_t StretchesWorthTheirCost(std::span<const SampleRecord> samples, const Tree& tree) {
  std::size_t entries = 0;
  for (const SampleRecord& sample : samples) entries += sample.Sample.size();
  return std::max<std::size_t>(1, std::min(samples.size(), entries / std::max<std::size_t>(tree.Size(), 1)));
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
  std::uint32_t first = std::numeric_limits<std::uint32_t>::max();
  std::uint32_t last = 0;
  for (const std::string* name : record.Taxa) {
    const Node* tip = tipOf.at(name);
    if (tip == nullptr) return nullptr;
    first = std::min(first, tip->Index);
    last = std::max(last, tip->Index);
  }
  return &tree.CommonAncestor(first, last);
}

// Where ListedClade finds no node, says why: the record lists no taxon, or one that no tip bears.
[[noreturn]] void ThrowUnmatched(const VarRatesData& data, const NodeRecord& record, const TipOfTaxon& tipOf,
                                 const Tree& tree) {
  const auto missing = std::find_if(record.Taxa.begin(), record.Taxa.end(),
                                    [&](const std::string* name) { return tipOf.at(name) == nullptr; });
  const std::string why = missing == record.Taxa.end()
                              ? "the set of taxon names is empty; a common ancestor needs at least one name"
                              : "no tip of the tree is named " + Quoted(**missing) + TrimmedNameHint(**missing, tree) +
                                    ExchangedBlanksHint(**missing, tree);
  throw Error(Place{data.FName, record.Line}.Text() + ": node " + std::to_string(record.NodeID) +
              " cannot be matched to the tree: " + why);
}

// Keeps the samples at 0, stride, 2 x stride, ..., at most `limit` of them.
void KeepEvery(VarRatesData& data, std::int64_t stride, std::int64_t limit) {
  const auto count = static_cast<std::int64_t>(data.Sample.size());
  std::vector<SampleRecord> kept;
  kept.reserve(static_cast<std::size_t>(std::min(limit, count == 0 ? 0 : (count - 1) / stride + 1)));
  for (std::int64_t at = 0; at < count && static_cast<std::int64_t>(kept.size()) < limit; at += stride) {
    kept.push_back(data.Sample[static_cast<std::size_t>(at)]);
  }
  data.Sample = std::move(kept);
  data.SampleSize = data.Sample.size();
}

}  // namespace

VarRatesData LoadData(const std::string& fileName, unsigned threads) {
  return LoadData(InputText::ReadFile(fileName), threads);
}

VarRatesData LoadData(const InputText& input, unsigned threads) {
  if (input.Text().empty()) throw Error(input.Name() + ": the VarRates file is empty");
  VarRatesData data;
  data.FName = input.Name();
  VarRatesLines lines(input);
  data.IDTaxaMap = LoadTaxa(lines);
  LoadNodes(lines, data);
  std::string_view header;
  if (lines.Next(header)) {
    data.HeaderLine = lines.LineNumber();
    LoadPosterior(input.Text().substr(lines.Offset()), input.Name(), lines.LineNumber(), threads, data);
  }
  return data;
}

std::optional<std::int64_t> DropBurnIn(VarRatesData& data, const BurnIn& burnIn) {
  auto& samples = data.Sample;
  const std::size_t before = samples.size();
  std::optional<std::int64_t> keepFrom = burnIn.Iteration;
  if (burnIn.Iteration) {
    std::erase_if(samples, [&](const SampleRecord& sample) { return sample.It < *burnIn.Iteration; });
  } else if (burnIn.Percent) {
    const std::size_t dropped = PercentDropped(*burnIn.Percent, samples.size());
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

std::int64_t ReSampleData(VarRatesData& data, std::int64_t size) {
  const auto count = static_cast<std::int64_t>(data.Sample.size());
  if (size < 1 || size > count) {
    throw Error(data.FName + ": cannot thin " + std::to_string(count) + " samples to " + std::to_string(size) +
                "; the number of samples kept must be between 1 and the number of samples");
  }
  const std::int64_t stride = count / size;
  KeepEvery(data, stride, size);
  return stride;
}

void ThinEvery(VarRatesData& data, std::int64_t every) {
  if (every < 1)
    throw Error(data.FName + ": cannot thin the samples to every " + std::to_string(every) +
                "-th; the interval must be at least 1");
  KeepEvery(data, every, static_cast<std::int64_t>(data.Sample.size()));
}

void RequireSamples(const VarRatesData& data) {
  if (!data.Sample.empty()) return;
  if (data.HeaderLine == 0) {
    throw Error(data.FName +
                ": no posterior samples: the file ends after its node records, without the samples' "
                "header line (It, Lh, ...) or any sample line, so no mean or fraction can be taken");
  }
  throw Error(Place{data.FName, data.HeaderLine}.Text() +
              ": no posterior samples: no sample line follows the samples' header, so no mean or fraction can be "
              "taken");
}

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

void MapData(Trees& trees, const VarRatesData& data, bool PropNodeScalar, unsigned threads) {
  Tree& tree = trees.TreeList.at(0);
  const std::vector<std::uint32_t> recordNodes = RecordNodes(data);
  const std::span<const SampleRecord> samples(data.Sample);
  const std::size_t parts = std::clamp<std::size_t>(threads, 1, StretchesWorthTheirCost(samples, tree));
  std::vector<Room> reach(parts);
  RunOverStretches(samples.size(), parts, [&](std::size_t k, std::size_t begin, std::size_t end) {
    reach[k] = Reach(tree, recordNodes, samples.subspan(begin, end - begin), PropNodeScalar);
  });
  // The nodes' own lists, which the first stretch fills, get room for every stretch.
  for (std::size_t k = 1; k < parts; ++k) {
    for (std::size_t i = 0; i < tree.Size(); ++i) {
      reach[0].Beta[i] += reach[k].Beta[i];
      reach[0].Scalar[i] += reach[k].Scalar[i];
    }
  }
  // The lists are allocated here, not by the parts' threads: memory a thread allocates stays with
  // its own pool when freed, where the stages after the replay could not use it again.
  std::vector<Replay> replays;
  replays.reserve(parts);
  for (std::size_t k = 0; k < parts; ++k) replays.emplace_back(tree, recordNodes, k == 0, reach[k]);
  RunOverStretches(samples.size(), parts, [&](std::size_t k, std::size_t begin, std::size_t end) {
    replays[k].Run(samples.subspan(begin, end - begin), static_cast<std::uint32_t>(begin), PropNodeScalar);
  });
  // Each node's lists are joined by one part, taking the stretches in sample order.
  RunOverStretches(tree.Size(), parts, [&](std::size_t, std::size_t begin, std::size_t end) {
    for (std::size_t later = 1; later < parts; ++later) {
      replays[later].AppendTo(static_cast<std::uint32_t>(begin), static_cast<std::uint32_t>(end));
    }
  });
  replays.back().LeaveLastSample();
  SetSizes(tree, samples.size());
}

VarRatesResult PassVarRates(const std::string& TreeFN, const std::string& VarRatesFN, bool PropNodeScalar,
                            const Thinning& thinning, const BurnIn& burnIn, unsigned threads) {
  // With threads to spare the tree is read beside the samples: neither needs the other until the
  // clades are matched.
  const auto launch = threads > 1 ? std::launch::async | std::launch::deferred : std::launch::deferred;
  std::future<Trees> treeRead = std::async(launch, [&TreeFN] { return Trees(TreeFN, TreesKept::FirstOnly); });
  VarRatesData data = [&] {
    Activity reading("reading the samples of " + VarRatesFN);
    return LoadData(VarRatesFN, threads);
  }();
  const std::size_t samplesRead = data.Sample.size();
  const std::optional<std::int64_t> keepLogFrom = DropBurnIn(data, burnIn);
  const std::size_t burnInDropped = samplesRead - data.Sample.size();
  std::int64_t stride = thinning.Every;
  if (stride != 1) ThinEvery(data, stride);
  if (thinning.Count != -1) stride *= ReSampleData(data, thinning.Count);
  Trees trees = [&] {
    Activity reading("reading the tree file " + TreeFN);
    return treeRead.get();
  }();
  data.NodeHash = CreateNodeHash(data, trees);
  Activity replaying("replaying the samples of " + VarRatesFN);
  MapData(trees, data, PropNodeScalar, threads);
  return {std::move(trees), std::move(data), keepLogFrom, stride, samplesRead, burnInDropped};
}

}  // namespace morlan
