// The replay of the samples on the tree: every node gets its BetaList and ScalarList.
#include <algorithm>
#include <limits>
#include <memory>

#include "base/Parallel.h"
#include "varrates/PassVarRates.h"

namespace morlan {

namespace {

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

  // Replays `samples`, the first of them at sample position `first`, and counts each one's shifts
  // into `shifts` at its position.
  void Run(std::span<const SampleRecord> samples, std::uint32_t first, bool PropNodeScalar, ShiftCounts& shifts) {
    position_ = first;
    for (const SampleRecord& sample : samples) {
      ReSetTree();
      RunSampleLine(sample, PropNodeScalar);
      SaveSample();
      CountShifts(shifts);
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

  // Only the nodes the sample touched can hold a parameter. A scale factor that is not a number is
  // present, though neither above 1 nor below it.
  void CountShifts(ShiftCounts& shifts) const {
    std::uint32_t scalars = 0, faster = 0, slower = 0, betas = 0;
    for (std::uint32_t i : touched_) {
      scalars += scalar_[i] != 1.0 ? 1 : 0;
      faster += scalar_[i] > 1.0 ? 1 : 0;
      slower += scalar_[i] < 1.0 ? 1 : 0;
      betas += beta_[i] != 0.0 ? 1 : 0;
    }
    shifts.Scalars[position_] = scalars;
    shifts.Faster[position_] = faster;
    shifts.Slower[position_] = slower;
    shifts.Betas[position_] = betas;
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

}  // namespace

ShiftCounts MapData(Trees& trees, const VarRatesData& data, bool PropNodeScalar, unsigned threads) {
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
  // Each stretch counts into its own positions.
  ShiftCounts shifts;
  for (auto* counts : {&shifts.Scalars, &shifts.Faster, &shifts.Slower, &shifts.Betas}) counts->resize(samples.size());
  RunOverStretches(samples.size(), parts, [&](std::size_t k, std::size_t begin, std::size_t end) {
    replays[k].Run(samples.subspan(begin, end - begin), static_cast<std::uint32_t>(begin), PropNodeScalar, shifts);
  });
  // Each node's lists are joined by one part, taking the stretches in sample order.
  RunOverStretches(tree.Size(), parts, [&](std::size_t, std::size_t begin, std::size_t end) {
    for (std::size_t later = 1; later < parts; ++later) {
      replays[later].AppendTo(static_cast<std::uint32_t>(begin), static_cast<std::uint32_t>(end));
    }
  });
  replays.back().LeaveLastSample();
  SetSizes(tree, samples.size());
  return shifts;
}

}  // namespace morlan
