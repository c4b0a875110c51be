/*
 * Feeds bytes in parts to an XXH3-128 state and gives the digest of all added so far as hex. The
 * constructor's reset must come before the first Add; Hex only reads the state, so more bytes may
 * follow it.
 */
#include "base/ContentDigest.h"

// Header-only: the programs need no xxHash library at run time.
#define XXH_INLINE_ALL
#include <xxhash.h>

namespace morlan {

struct ContentDigest::State {
  XXH3_state_t Xxh;
};

ContentDigest::ContentDigest() : state_(std::make_unique<State>()) { XXH3_128bits_reset(&state_->Xxh); }

ContentDigest::~ContentDigest() = default;

void ContentDigest::Add(std::string_view bytes) { XXH3_128bits_update(&state_->Xxh, bytes.data(), bytes.size()); }

std::string ContentDigest::Hex() const {
  XXH128_canonical_t canonical;
  // The canonical form has a fixed byte order, so every machine prints the same text.
  XXH128_canonicalFromHash(&canonical, XXH3_128bits_digest(&state_->Xxh));
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string hex;
  for (const unsigned char byte : canonical.digest) {
    hex += kDigits[byte >> 4];
    hex += kDigits[byte & 15];
  }
  return hex;
}

}  // namespace morlan
