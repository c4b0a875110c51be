#include <fcntl.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <memory>
#include <vector>

#include "record/Record.h"

namespace morlan {

namespace {

struct CloseFile {
  void operator()(const int* fd) const { ::close(*fd); }
};

struct FreeDigest {
  void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};

std::string Hex(const unsigned char* bytes, unsigned size) {
  static constexpr char DIGITS[] = "0123456789abcdef";
  std::string text;
  for (unsigned i = 0; i < size; ++i) {
    text += DIGITS[bytes[i] >> 4];
    text += DIGITS[bytes[i] & 0xF];
  }
  return text;
}

}  // namespace

FileFacts DigestFile(const std::string& path) {
  FileFacts facts{path, path, std::nullopt, ""};
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) throw Error(path + ": cannot open to take its SHA-256: " + std::strerror(errno));
  const std::unique_ptr<const int, CloseFile> closing(&fd);
  struct stat info {};
  // A pipe or a device was read once already and cannot be read again.
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) return facts;
  const std::unique_ptr<EVP_MD_CTX, FreeDigest> context(EVP_MD_CTX_new());
  if (!context || EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) != 1) {
    throw Error(path + ": cannot start a SHA-256 digest");
  }
  std::vector<char> buffer(std::size_t{1} << 20);
  std::uint64_t bytes = 0;
  for (;;) {
    const ssize_t got = ::read(fd, buffer.data(), buffer.size());
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) throw Error(path + ": cannot read to take its SHA-256: " + std::strerror(errno));
    if (got == 0) break;
    EVP_DigestUpdate(context.get(), buffer.data(), static_cast<std::size_t>(got));
    bytes += static_cast<std::uint64_t>(got);
  }
  std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
  unsigned size = 0;
  EVP_DigestFinal_ex(context.get(), digest.data(), &size);
  facts.Bytes = bytes;
  facts.Sha256 = Hex(digest.data(), size);
  return facts;
}

}  // namespace morlan
