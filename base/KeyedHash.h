// Hashes an input cannot steer: each is keyed by a value drawn at random once per process, so a
// file cannot be made of texts or IDs that land in one bucket and turn lookups quadratic.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

namespace morlan {

// SipHash-1-3 of the bytes under the process's key.
std::uint64_t KeyedHash(std::string_view bytes);

// A hash of a long text under the process's key at several bytes a cycle (SipHash takes one or
// two cycles a byte), for digests of whole files: XXH3, seeded with the key. The text may come in
// parts of any size: the hash is that of the parts joined.
class KeyedLongHash {
 public:
  KeyedLongHash();
  ~KeyedLongHash();
  KeyedLongHash(const KeyedLongHash&) = delete;
  KeyedLongHash& operator=(const KeyedLongHash&) = delete;

  void Add(std::string_view bytes);
  std::uint64_t Value() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// A strong 64-bit mix of a whole number and the process's key, for hash tables keyed by IDs.
std::uint64_t KeyedHash(std::uint64_t value);

struct KeyedIntegerHash {
  std::size_t operator()(std::int64_t value) const { return KeyedHash(static_cast<std::uint64_t>(value)); }
};

struct KeyedTextHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view text) const { return KeyedHash(text); }
};

}  // namespace morlan
