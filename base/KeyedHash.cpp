#include "base/KeyedHash.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <random>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace morlan {

namespace {

struct Key {
  std::uint64_t K0;
  std::uint64_t K1;
};

const Key& ProcessKey() {
  static const Key key = [] {
    std::random_device device;
    auto draw = [&] { return (static_cast<std::uint64_t>(device()) << 32) ^ device(); };
    return Key{draw(), draw()};
  }();
  return key;
}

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
  const std::size_t whole = bytes.size() & ~std::size_t{7};
  for (std::size_t at = 0; at < whole; at += 8) {
    std::uint64_t word;
    std::memcpy(&word, bytes.data() + at, 8);
    s.Absorb(word);
  }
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

namespace {

constexpr std::size_t kLanes = 4;
constexpr std::size_t kStripe = kLanes * 8;
constexpr std::size_t kStripes = 16;
constexpr std::size_t kBlock = kStripes * kStripe;

// A key word for each place of a word in a block, and one for each lane's scramble.
using LongKey = std::array<std::uint64_t, kBlock / 8 + kLanes>;

const LongKey& LongHashKey() {
  static const LongKey key = [] {
    LongKey words{};
    for (std::size_t i = 0; i < words.size(); ++i) words[i] = KeyedHash(std::uint64_t{i});
    return words;
  }();
  return key;
}

using Lanes = std::array<std::uint64_t, kLanes>;

#if defined(__SSE2__)
// `stripes` stripes of four words into the lanes, two lanes a vector register: SSE2 is in every
// x86-64 processor, and its 32 x 32-bit product (pmuludq) is the one the plain loop below asks
// for, which compilers do not always find.
void AddStripes(Lanes& lanes, const char* bytes, const std::uint64_t* key, std::size_t stripes) {
  const auto load = [](const void* at) { return _mm_loadu_si128(static_cast<const __m128i*>(at)); };
  const auto add = [](__m128i sum, __m128i words, __m128i mixed) {
    // Each lane's product, and the words of the lane beside it (the two halves swapped).
    return _mm_add_epi64(_mm_add_epi64(sum, _mm_mul_epu32(mixed, _mm_srli_epi64(mixed, 32))),
                         _mm_shuffle_epi32(words, 0x4E));
  };
  __m128i low = load(lanes.data());
  __m128i high = load(lanes.data() + 2);
  for (std::size_t stripe = 0; stripe < stripes; ++stripe, bytes += kStripe, key += kLanes) {
    const __m128i first = load(bytes);
    const __m128i second = load(bytes + 16);
    low = add(low, first, _mm_xor_si128(first, load(key)));
    high = add(high, second, _mm_xor_si128(second, load(key + 2)));
  }
  _mm_storeu_si128(reinterpret_cast<__m128i*>(lanes.data()), low);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(lanes.data() + 2), high);
}
#else
void AddStripes(Lanes& lanes, const char* bytes, const std::uint64_t* key, std::size_t stripes) {
  for (std::size_t stripe = 0; stripe < stripes; ++stripe, bytes += kStripe, key += kLanes) {
    Lanes words{};
    std::memcpy(words.data(), bytes, kStripe);
    for (std::size_t lane = 0; lane < kLanes; ++lane) {
      const std::uint64_t mixed = words[lane] ^ key[lane];
      lanes[lane] += (mixed & 0xFFFFFFFFU) * (mixed >> 32);
      lanes[lane ^ 1] += words[lane];
    }
  }
}
#endif

void Scramble(Lanes& lanes, const std::uint64_t* key) {
  for (std::size_t lane = 0; lane < kLanes; ++lane) {
    lanes[lane] = ((lanes[lane] ^ (lanes[lane] >> 47)) ^ key[lane]) * 0x9E3779B1U;
  }
}

}  // namespace

std::uint64_t KeyedLongHash(std::string_view bytes) {
  const LongKey& key = LongHashKey();
  Lanes lanes{key[0], key[1], key[2], key[3]};
  std::size_t at = 0;
  for (; at + kBlock <= bytes.size(); at += kBlock) {
    AddStripes(lanes, bytes.data() + at, key.data(), kStripes);
    Scramble(lanes, key.data() + kBlock / 8);
  }
  // The last part block, its last stripe padded with zeros; the length tells the padding apart.
  for (std::size_t stripe = 0; at < bytes.size(); ++stripe, at += kStripe) {
    std::array<char, kStripe> padded{};
    std::memcpy(padded.data(), bytes.data() + at, std::min(kStripe, bytes.size() - at));
    AddStripes(lanes, padded.data(), key.data() + stripe * kLanes, 1);
  }
  std::array<std::uint64_t, kLanes + 1> last{lanes[0], lanes[1], lanes[2], lanes[3], bytes.size()};
  return KeyedHash({reinterpret_cast<const char*>(last.data()), sizeof last});
}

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
