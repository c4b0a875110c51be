#include "digest/Digest.h"

#include <openssl/evp.h>

#include <array>
#include <memory>

#include "base/Error.h"

namespace morlan {

namespace {

struct FreeContext {
  void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};

std::string Hex(const unsigned char* bytes, unsigned length) {
  static constexpr char DIGITS[] = "0123456789abcdef";
  std::string hex;
  for (unsigned i = 0; i < length; ++i) {
    hex += DIGITS[bytes[i] >> 4];
    hex += DIGITS[bytes[i] & 0xF];
  }
  return hex;
}

}  // namespace

std::string HexDigest(DigestKind kind, const void* bytes, std::size_t size) {
  const std::unique_ptr<EVP_MD_CTX, FreeContext> context(EVP_MD_CTX_new());
  std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
  unsigned length = 0;
  const EVP_MD* type = kind == DigestKind::Md5 ? EVP_md5() : EVP_sha256();
  if (!context || EVP_DigestInit_ex(context.get(), type, nullptr) != 1 ||
      EVP_DigestUpdate(context.get(), bytes, size) != 1 ||
      EVP_DigestFinal_ex(context.get(), digest.data(), &length) != 1) {
    throw Error(std::string(kind == DigestKind::Md5 ? "MD5" : "SHA-256") + " digest failed in the crypto library");
  }
  return Hex(digest.data(), length);
}

}  // namespace morlan
