// A digest of a file's bytes that stays the same from run to run (unlike the keyed hashes), cheap
// enough to take while a large file is written: XXH3-128, ten times as fast as SHA-256 here
// (bench/README.md). It tells a
// file from a later rewrite of it, not from a forgery: whoever can rewrite a report can rewrite
// the record beside it too.
#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace morlan {

class ContentDigest {
 public:
  ContentDigest();
  ~ContentDigest();
  ContentDigest(const ContentDigest&) = delete;
  ContentDigest& operator=(const ContentDigest&) = delete;

  // The bytes may come in parts of any size: the digest is that of the parts joined.
  void Add(std::string_view bytes);
  // 32 lower-case hex digits.
  std::string Hex() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace morlan
