// One working list of a node: a value per posterior sample, held sparsely. Only the samples
// whose value differs from the neutral one are stored, so a node costs what its entries cost,
// not what the chain's length costs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace morlan {

class SampleSeries {
 public:
  explicit SampleSeries(double neutral) : neutral_(neutral) {}

  double Neutral() const { return neutral_; }
  // Number of samples the series covers (S).
  std::size_t Size() const { return size_; }
  // Sample positions whose value differs from the neutral one, ascending, and their values.
  const std::vector<std::uint32_t>& Positions() const { return positions_; }
  const std::vector<double>& Values() const { return values_; }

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
  void Clear() {
    positions_.clear();
    values_.clear();
    size_ = 0;
  }

  // The full sequence, one value per sample (for tests and small inputs).
  std::vector<double> Dense() const {
    std::vector<double> dense(size_, neutral_);
    for (std::size_t k = 0; k < positions_.size(); ++k) dense[positions_[k]] = values_[k];
    return dense;
  }

 private:
  double neutral_;
  std::size_t size_ = 0;
  std::vector<std::uint32_t> positions_;
  std::vector<double> values_;
};

}  // namespace morlan
