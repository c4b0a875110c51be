// Reads a VarRates file: the taxa, the node records and the sample lines, the sample lines
// parsed in parts side by side.
#include <algorithm>
#include <limits>

#include "base/Parallel.h"
#include "text/TextInput.h"
#include "varrates/PassVarRates.h"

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

}  // namespace morlan
