// Texts stored end to end and numbered from 0, so a table holds each shared text once and its
// rows hold four-byte numbers instead of strings.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "text/TextInput.h"

namespace morlan {

class TextPool {
 public:
  std::uint32_t Add(std::string_view text) {
    if (ends_.size() > std::numeric_limits<std::uint32_t>::max()) {
      throw Error("more than 2^32 distinct texts in one table");
    }
    bytes_.insert(bytes_.end(), text.begin(), text.end());
    ends_.push_back(bytes_.size());
    return static_cast<std::uint32_t>(ends_.size() - 2);
  }
  std::string_view Text(std::uint32_t id) const {
    return {bytes_.data() + ends_[id], static_cast<std::size_t>(ends_[id + 1] - ends_[id])};
  }
  std::size_t Size() const { return ends_.size() - 1; }
  void Reserve(std::size_t bytes) { bytes_.reserve(bytes); }
  void ShrinkToFit() {
    bytes_.shrink_to_fit();
    ends_.shrink_to_fit();
  }

 private:
  std::vector<char> bytes_;
  std::vector<std::uint64_t> ends_{0};
};

}  // namespace morlan
