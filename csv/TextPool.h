// Texts stored end to end and numbered from 0, so a table holds each shared text once and its
// rows hold four-byte numbers instead of strings.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "text/TextInput.h"

namespace morlan {

class TextPool {
 public:
  // With a separator, each text is stored followed by it, so that a run of texts added one after
  // another can be read whole with the separators between them (see Run).
  explicit TextPool(std::optional<char> separator = std::nullopt) : separator_(separator) {}

  std::uint32_t Add(std::string_view text) {
    if (ends_.size() > std::numeric_limits<std::uint32_t>::max()) {
      throw Error("more than 2^32 distinct texts in one table");
    }
    bytes_.insert(bytes_.end(), text.begin(), text.end());
    if (separator_) bytes_.push_back(*separator_);
    ends_.push_back(bytes_.size());
    return static_cast<std::uint32_t>(ends_.size() - 2);
  }
  std::string_view Text(std::uint32_t id) const { return Run(id, 1); }
  // Texts first to first + count - 1 (count > 0) with the separator between each two.
  std::string_view Run(std::uint32_t first, std::size_t count) const {
    const std::uint64_t begin = ends_[first];
    const std::uint64_t end = ends_[first + count] - (separator_ ? 1 : 0);
    return {bytes_.data() + begin, static_cast<std::size_t>(end - begin)};
  }
  std::size_t Size() const { return ends_.size() - 1; }
  void Reserve(std::size_t bytes) { bytes_.reserve(bytes); }
  void ShrinkToFit() {
    bytes_.shrink_to_fit();
    ends_.shrink_to_fit();
  }

 private:
  std::optional<char> separator_;
  std::vector<char> bytes_;
  std::vector<std::uint64_t> ends_{0};
};

}  // namespace morlan
