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
  std::string hex(2 * std::size_t{length}, '0');
  for (std::size_t i = 0; i < length; ++i) {
    hex[2 * i] = DIGITS[bytes[i] >> 4];
    hex[2 * i + 1] = DIGITS[bytes[i] & 0xF];
  }
  return hex;
}

// Fetched once: fetching an algorithm by name costs more than digesting a clade's names.
const EVP_MD* TypeOf(DigestKind kind) {
  static EVP_MD* const md5 = EVP_MD_fetch(nullptr, "MD5", nullptr);
  static EVP_MD* const sha256 = EVP_MD_fetch(nullptr, "SHA256", nullptr);
  return kind == DigestKind::Md5 ? md5 : sha256;
}

// One context a thread, reset by each digest: the report takes one digest a node.
EVP_MD_CTX* ThreadContext() {
  thread_local const std::unique_ptr<EVP_MD_CTX, FreeContext> context(EVP_MD_CTX_new());
  return context.get();
}

}  // namespace

std::string HexDigest(DigestKind kind, const void* bytes, std::size_t size) {
  EVP_MD_CTX* context = ThreadContext();
  const EVP_MD* type = TypeOf(kind);
  std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
  unsigned length = 0;
  if (!context || !type || EVP_DigestInit_ex2(context, type, nullptr) != 1 ||
      EVP_DigestUpdate(context, bytes, size) != 1 || EVP_DigestFinal_ex(context, digest.data(), &length) != 1) {
    throw Error(std::string(kind == DigestKind::Md5 ? "MD5" : "SHA-256") + " digest failed in the crypto library");
  }
  return Hex(digest.data(), length);
}

}  // namespace morlan
