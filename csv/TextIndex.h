// Finds numbered texts by their text: the reader's field texts by content, a read table's rows by
// key. Open addressing over one 64-bit slot per entry, the high half of a keyed hash beside the
// entry's number, so a lookup touches one cache line and the text itself only on a likely match.
// The hash is keyed per process (text/KeyedHash.h): no file can make its texts collide.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "base/KeyedHash.h"

namespace morlan {

// TextOf(number) gives an entry's text back; the index stores no text of its own.
template <class TextOf>
class TextIndex {
 public:
  explicit TextIndex(TextOf textOf) : textOf_(textOf), slots_(1024, 0) {}

  std::optional<std::uint32_t> Find(std::string_view text) const { return Find(text, KeyedHash(text)); }

  std::optional<std::uint32_t> Find(std::string_view text, std::uint64_t hash) const {
    const std::uint64_t tag = TagOf(hash);
    for (std::size_t i = hash & Mask();; i = (i + 1) & Mask()) {
      const std::uint64_t slot = slots_[i];
      if (slot == 0) return std::nullopt;
      const auto number = static_cast<std::uint32_t>(slot);
      if ((slot >> 32) == tag && textOf_(number) == text) return number;
    }
  }

  // Adds an entry whose text is not in the index yet; `hash` is KeyedHash of its text.
  void Add(std::uint32_t number, std::uint64_t hash) {
    if (2 * (count_ + 1) > slots_.size()) Grow();
    Place(number, hash);
    ++count_;
  }

  void Reserve(std::size_t entries) {
    while (2 * entries > slots_.size()) Grow();
  }

 private:
  static std::uint64_t TagOf(std::uint64_t hash) { return (hash >> 32) | 1; }
  std::size_t Mask() const { return slots_.size() - 1; }

  void Place(std::uint32_t number, std::uint64_t hash) {
    std::size_t i = hash & Mask();
    while (slots_[i] != 0) i = (i + 1) & Mask();
    slots_[i] = (TagOf(hash) << 32) | number;
  }

  void Grow() {
    std::vector<std::uint64_t> old(2 * slots_.size(), 0);
    old.swap(slots_);
    for (std::uint64_t slot : old) {
      if (slot == 0) continue;
      const auto number = static_cast<std::uint32_t>(slot);
      Place(number, KeyedHash(textOf_(number)));
    }
  }

  TextOf textOf_;
  std::vector<std::uint64_t> slots_;
  std::size_t count_ = 0;
};

}  // namespace morlan
