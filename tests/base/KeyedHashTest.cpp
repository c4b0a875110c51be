#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "base/ContentDigest.h"
#include "base/KeyedHash.h"

using namespace morlan;

namespace {

// 1,300 bytes: two whole 512-byte blocks and a part one, ending in part of a 32-byte stripe.
std::string Sample() {
  std::string text;
  for (int i = 0; text.size() < 1300; ++i) text += "T" + std::to_string(i % 97) + ",";
  return text.substr(0, 1300);
}

// The long hash of a text given in parts of `size` bytes (the last may be shorter).
std::uint64_t LongHash(std::string_view text, std::size_t size = std::string_view::npos) {
  KeyedLongHash hash;
  for (std::size_t at = 0; at < text.size(); at += size) hash.Add(text.substr(at, size));
  return hash.Value();
}

// The long hash tells a text from the same bytes moved, from itself with a zero byte added, and
// from itself with any one bit flipped; the parts a text comes in do not change it.
TEST(KeyedLongHashTest, TellsMovedFlippedAndPaddedBytesApart) {
  const std::string text = Sample();
  const std::uint64_t hash = LongHash(text);
  EXPECT_EQ(LongHash(std::string(text)), hash);
  for (const std::size_t size : {1, 7, 64, 240, 1299}) EXPECT_EQ(LongHash(text, size), hash) << size;
  // Offsets and lengths of two spans swapped: words within a stripe, stripes within a block,
  // whole blocks, and a word of a whole block with one of the part block.
  const std::vector<std::pair<std::size_t, std::size_t>> swaps = {{0, 8}, {0, 32}, {64, 32}, {0, 512}, {8, 1280}};
  const std::vector<std::size_t> lengths = {8, 32, 32, 512, 8};
  for (std::size_t i = 0; i < swaps.size(); ++i) {
    std::string moved = text;
    const auto [a, b] = swaps[i];
    const std::string first = moved.substr(a, lengths[i]);
    moved.replace(a, lengths[i], moved.substr(b, lengths[i]));
    moved.replace(b, lengths[i], first);
    ASSERT_NE(moved, text);
    EXPECT_NE(LongHash(moved), hash) << a << " " << b;
  }
  EXPECT_NE(LongHash(text + '\0'), hash);
  EXPECT_NE(LongHash(std::string(32, '\0')), LongHash(std::string(31, '\0')));
  for (std::size_t bit = 0; bit < 8 * text.size(); ++bit) {
    std::string flipped = text;
    flipped[bit / 8] = static_cast<char>(flipped[bit / 8] ^ (1 << (bit % 8)));
    ASSERT_NE(LongHash(flipped), hash) << bit;
  }
}

// The content digest is the same in every process (a record written by one run is checked by
// another), whatever parts the bytes come in; the empty text's is XXH3-128's published one.
TEST(ContentDigestTest, IsStableAndIndependentOfParts) {
  EXPECT_EQ(ContentDigest().Hex(), "99aa06d3014798d86001c324468d497f");
  const std::string text = Sample();
  ContentDigest whole;
  whole.Add(text);
  for (const std::size_t size : {1, 7, 240, 1299}) {
    ContentDigest parts;
    for (std::size_t at = 0; at < text.size(); at += size) parts.Add(std::string_view(text).substr(at, size));
    EXPECT_EQ(parts.Hex(), whole.Hex()) << size;
  }
  ContentDigest shorter;
  shorter.Add(std::string_view(text).substr(1));
  EXPECT_NE(shorter.Hex(), whole.Hex());
}

}  // namespace
