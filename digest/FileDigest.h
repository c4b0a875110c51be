// Digests of a file as stored, read once through: the SHA-256 of an input a record names, and the
// content digest (base/ContentDigest.h) of a report. A pipe or a device has none: it was read
// once already and cannot be read again.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace morlan {

// A regular file's size and SHA-256 in lower-case hex, as sha256sum prints it.
struct FileSha256 {
  std::uint64_t Bytes = 0;
  std::string Hex;
};

// Error when the file cannot be read.
std::optional<FileSha256> Sha256OfFile(const std::string& path);
std::optional<std::string> ContentDigestOfFile(const std::string& path);

}  // namespace morlan
