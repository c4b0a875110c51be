// One working list of a node: a value per posterior sample, held sparsely. Only the samples
// whose value differs from the neutral one are stored, so a node costs what its entries cost,
// not what the chain's length costs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "base/LargeBlocks.h"

namespace morlan {

class SampleSeries {
 public:
  // With an arena, the series' room comes from it (sized with SeriesBytes) and the series must not
  // outlive it.
  explicit SampleSeries(double neutral, BlockArena* arena = nullptr)
      : neutral_(neutral), positions_(ArenaAllocator<std::uint32_t>(arena)), values_(ArenaAllocator<double>(arena)) {}

  double Neutral() const { return neutral_; }
  // Number of samples the series covers (S).
  std::size_t Size() const { return size_; }
  // Sample positions whose value differs from the neutral one, ascending, and their values.
  std::span<const std::uint32_t> Positions() const { return positions_; }
  std::span<const double> Values() const { return values_; }

  // Records the value of sample `position`; positions must come in ascending order.
  // A value equal to the neutral one (0.0 and -0.0 alike for a neutral 0) is not stored.
  void Record(std::uint32_t position, double value) {
    if (value == neutral_) return;
    positions_.push_back(position);
    values_.push_back(value);
  }
  // Room for `count` recorded values, so that recording them moves nothing.
  void Reserve(std::size_t count) {
    positions_.reserve(count);
    values_.reserve(count);
  }
  // Appends what a later stretch of samples recorded: positions beyond every one held here.
  void Append(const SampleSeries& later) {
    positions_.insert(positions_.end(), later.positions_.begin(), later.positions_.end());
    values_.insert(values_.end(), later.values_.begin(), later.values_.end());
  }
  void SetSize(std::size_t size) { size_ = size; }

 private:
  double neutral_;
  std::size_t size_ = 0;
  std::vector<std::uint32_t, ArenaAllocator<std::uint32_t>> positions_;
  std::vector<double, ArenaAllocator<double>> values_;
};

// The bytes of arena that series reserving each of `counts` values take.
inline std::size_t SeriesBytes(std::span<const std::uint32_t> counts) {
  std::size_t bytes = 0;
  for (const std::uint32_t count : counts) {
    bytes += (count * sizeof(std::uint32_t) + alignof(double) - 1) / alignof(double) * alignof(double);
    bytes += count * sizeof(double);
  }
  return bytes;
}

// Empty series in `arena`, the i-th with room for counts[i] values.
inline std::vector<SampleSeries> SeriesWithRoom(double neutral, std::span<const std::uint32_t> counts,
                                                BlockArena& arena) {
  std::vector<SampleSeries> series;
  series.reserve(counts.size());
  for (const std::uint32_t count : counts) series.emplace_back(neutral, &arena).Reserve(count);
  return series;
}

}  // namespace morlan
