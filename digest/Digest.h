// Message digests in lower-case hex, as md5sum and sha256sum print them, through OpenSSL: MD5
// for the clade key, SHA-256 for the inputs a record names.
#pragma once

#include <cstddef>
#include <string>

namespace morlan {

enum class DigestKind { Md5, Sha256 };

// Error when the crypto library fails.
std::string HexDigest(DigestKind kind, const void* bytes, std::size_t size);

}  // namespace morlan
