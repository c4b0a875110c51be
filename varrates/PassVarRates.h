// The VarRates reader: the taxa, the node records and the posterior samples of a run, matched
// to the first tree and replayed on it, so that every node carries its BetaList and ScalarList.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/KeyedHash.h"
#include "base/LargeBlocks.h"
#include "base/Warnings.h"
#include "burnin/BurnIn.h"
#include "text/TextInput.h"
#include "tree/Tree.h"

namespace morlan {

enum class EntryType : std::uint8_t { Node, LS_Beta, Branch, Other };

// One entry of a sample line: four fields from the eighth on.
struct SampleEntry {
  std::int64_t NodeID = 0;
  double Scalar = 0.0;
  std::int64_t CrateIT = 0;
  EntryType Type = EntryType::Other;
  // The node record NodeID names (the later one where an ID stands twice), so the replay finds
  // the entry's tree node without a lookup by ID.
  std::uint32_t Record = 0;
};

using EntryBlock = std::vector<SampleEntry, LargeBlockAllocator<SampleEntry>>;

struct NodeRecord {
  std::int64_t NodeID = 0;
  double BranchLength = 0.0;
  // The names the node line's taxon IDs map to (owned by the taxon map), held in the data
  // record's NodeTaxa.
  std::span<const std::string* const> Taxa;
  std::size_t Line = 0;
};

struct SampleRecord {
  std::int64_t It = 0;
  double Lh = 0.0;
  double LhPrior = 0.0;  // "Lh+Prior"
  double Alpha = 0.0;
  double Sig2 = 0.0;
  // The line's entries, held in the data record's entry blocks.
  std::span<const SampleEntry> Sample;
};

// Tables keyed by the file's own IDs hash them under the process's key: IDs chosen to share a
// bucket cannot make lookups quadratic.
using TaxonNames = std::unordered_map<std::int64_t, std::string, KeyedIntegerHash>;
using NodeOfID = std::unordered_map<std::int64_t, Node*, KeyedIntegerHash>;

struct VarRatesData {
  VarRatesData() = default;
  // Node records point into IDTaxaMap, so a copy would point into the original: moves only.
  VarRatesData(const VarRatesData&) = delete;
  VarRatesData& operator=(const VarRatesData&) = delete;
  VarRatesData(VarRatesData&&) = default;
  VarRatesData& operator=(VarRatesData&&) = default;

  std::string FName;
  TaxonNames IDTaxaMap;
  std::vector<NodeRecord> NodeList;
  std::vector<SampleRecord> Sample;
  std::size_t SampleSize = 0;
  // The line of the samples' header ("It\tLh..."); 0 when the file ends before it.
  std::size_t HeaderLine = 0;
  NodeOfID NodeHash;
  // The taxa of every node record, one record after another: one allocation for the node block.
  std::vector<const std::string*> NodeTaxa;
  // What the samples' entries are held in: a few large blocks for the whole file, not one
  // allocation a line. A block never grows, so the samples' views of it stay valid.
  std::vector<EntryBlock> EntryBlocks;
};

// How many nodes hold each kind of parameter, one count per sample replayed, in sample order: a
// scale factor other than 1 (and of those, above 1 and below 1) and a beta other than 0, exactly
// as the node report counts presence.
struct ShiftCounts {
  std::vector<std::uint32_t> Scalars;
  std::vector<std::uint32_t> Faster;
  std::vector<std::uint32_t> Slower;
  std::vector<std::uint32_t> Betas;
};

struct VarRatesResult {
  Trees Collection;
  VarRatesData Data;
  // After a burn-in, the iteration from which the log's likelihood table is to be kept.
  std::optional<std::int64_t> KeepLogFrom;
  // The samples kept are every Stride-th of those left after the burn-in.
  std::int64_t Stride = 1;
  // The samples the file holds, and how many of them the burn-in dropped.
  std::size_t SamplesRead = 0;
  std::size_t BurnInDropped = 0;
  ShiftCounts Shifts;
};

// Which of the samples left after the burn-in are kept: every Every-th from the first; then, when
// Count is not -1, every (S / Count)-th of those (S their number) and the first Count of these.
// The command line gives one or the other.
struct Thinning {
  std::int64_t Count = -1;
  std::int64_t Every = 1;
};

// Reads the VarRates file, thins it, reads the tree file, matches the node records to the first
// tree and replays every sample on it.
// A burn-in, when given, comes before the thinning. With `threads` above 1 the sample lines are
// parsed and replayed in that many contiguous parts side by side; the result, and the first
// error in file order, are those of one thread.
VarRatesResult PassVarRates(const std::string& TreeFN, const std::string& VarRatesFN, bool PropNodeScalar = false,
                            const Thinning& thinning = {}, const BurnIn& burnIn = {}, unsigned threads = 1);

// The reader (VarRatesReader.cpp).
VarRatesData LoadData(const std::string& fileName, unsigned threads = 1);
VarRatesData LoadData(const InputText& input, unsigned threads = 1);

// The samples kept (SampleSelection.cpp).
// Drops the burn-in's samples; gives the iteration from which the log's table is kept: the
// burn-in's own iteration, or the It of the first sample kept after a percentage.
std::optional<std::int64_t> DropBurnIn(VarRatesData& data, const BurnIn& burnIn);
// Keeps every F-th sample (F = S / size, at least 1) and then the first `size` of those; gives F.
std::int64_t ReSampleData(VarRatesData& data, std::int64_t size);
// Keeps every `every`-th sample from the first.
void ThinEvery(VarRatesData& data, std::int64_t every);
// Throws when the file holds no sample, naming it (and the samples' header line, if any): a run
// without samples has nothing to summarise.
void RequireSamples(const VarRatesData& data);

// The match to the tree (TreeMatch.cpp).
// Each node record's node of the first tree: the common ancestor of the tips its taxa name.
// A taxon that names no tip as it stands takes the one tip whose name differs from it only in
// blanks and underscores (NEXUS reads an unquoted "_" as a blank, so trees written by other
// programs spell names either way); where another taxon or tip is spelled so too, it takes none.
NodeOfID CreateNodeHash(const VarRatesData& data, Trees& trees);
// Warns where the tree and the VarRates file may not belong together: a node record whose taxa
// are not exactly one clade of the tree, two node IDs on one node of the tree, tips that no taxon
// names, taxa that no tip bears, and taxa matched to a tip only with blanks and underscores
// exchanged.
void CheckTreeMatch(const VarRatesData& data, Tree& tree, Warnings& warnings);

// The replay (Replay.cpp).
// Fills both lists of every node of the first tree, one value per sample, stored sparsely; gives
// the shifts of every sample, counted as it is replayed.
ShiftCounts MapData(Trees& trees, const VarRatesData& data, bool PropNodeScalar, unsigned threads = 1);

}  // namespace morlan
