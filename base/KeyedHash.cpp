/*
 * Draws one random key per process and hashes texts, long streams and whole numbers under it.
 * Short texts go through SipHash and numbers through a mixing step, while long texts stream into a
 * seeded XXH3 state. All three take their key from ProcessKey, so values agree within a run but
 * not between runs and must not be stored.
 */
#include "base/KeyedHash.h"

#include <cstring>
#include <random>

// Header-only: the programs need no xxHash library at run time.
#define XXH_INLINE_ALL
#include <xxhash.h>

namespace morlan {

namespace {

struct Key {
  std::uint64_t K0;
  std::uint64_t K1;
};

const Key& ProcessKey() {
  static const Key key = [] {
    std::random_device device;
    // The device gives 32 bits a call, so two calls fill the 64.
    auto draw = [&] { return (static_cast<std::uint64_t>(device()) << 32) ^ device(); };
    return Key{draw(), draw()};
  }();
  return key;
}

// `bits` must be 1 to 63: a shift by 64 is undefined.
constexpr std::uint64_t RotateLeft(std::uint64_t x, int bits) { return (x << bits) | (x >> (64 - bits)); }

struct SipState {
  std::uint64_t V0, V1, V2, V3;

  void Round() {
    V0 += V1;
    V1 = RotateLeft(V1, 13) ^ V0;
    V0 = RotateLeft(V0, 32);
    V2 += V3;
    V3 = RotateLeft(V3, 16) ^ V2;
    V0 += V3;
    V3 = RotateLeft(V3, 21) ^ V0;
    V2 += V1;
    V1 = RotateLeft(V1, 17) ^ V2;
    V2 = RotateLeft(V2, 32);
  }

  void Absorb(std::uint64_t word) {
    V3 ^= word;
    Round();
    V0 ^= word;
  }
};

}  // namespace

std::uint64_t KeyedHash(std::string_view bytes) {
  const Key& key = ProcessKey();
  SipState s{key.K0 ^ 0x736f6d6570736575ULL, key.K1 ^ 0x646f72616e646f6dULL, key.K0 ^ 0x6c7967656e657261ULL,
             key.K1 ^ 0x7465646279746573ULL};
  // Rounds down to a multiple of 8: of 13 bytes, 8 go through the loop and 5 into the last word.
  const std::size_t whole = bytes.size() & ~std::size_t{7};
  for (std::size_t at = 0; at < whole; at += 8) {
    std::uint64_t word;
    std::memcpy(&word, bytes.data() + at, 8);
    s.Absorb(word);
  }
  // The length modulo 256 fills the top byte; the tail is at most 7 bytes, so it never reaches
  // that byte. Without the length, a text and the same text with a zero byte added could give
  // equal words.
  std::uint64_t last = static_cast<std::uint64_t>(bytes.size()) << 56;
  for (std::size_t at = whole; at < bytes.size(); ++at) {
    last |= static_cast<std::uint64_t>(static_cast<unsigned char>(bytes[at])) << (8 * (at - whole));
  }
  s.Absorb(last);
  s.V2 ^= 0xFF;
  s.Round();
  s.Round();
  s.Round();
  return s.V0 ^ s.V1 ^ s.V2 ^ s.V3;
}

struct KeyedLongHash::State {
  XXH3_state_t Xxh;
};

KeyedLongHash::KeyedLongHash() : state_(std::make_unique<State>()) {
  XXH3_64bits_reset_withSeed(&state_->Xxh, ProcessKey().K1);
}

KeyedLongHash::~KeyedLongHash() = default;

void KeyedLongHash::Add(std::string_view bytes) { XXH3_64bits_update(&state_->Xxh, bytes.data(), bytes.size()); }

std::uint64_t KeyedLongHash::Value() const { return XXH3_64bits_digest(&state_->Xxh); }

std::uint64_t KeyedHash(std::uint64_t value) {
  // The finaliser of splitmix64 over the value and the key: a bijection, so distinct IDs never
  // share a full hash, and without the key their buckets cannot be foreseen.
  std::uint64_t x = value ^ ProcessKey().K0;
  x += 0x9E3779B97F4A7C15ULL;
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ULL;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBULL;
  return x ^ (x >> 31);
}

}  // namespace morlan
