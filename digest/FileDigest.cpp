/*
 * Computes digests over a file's bytes in memory rather than through a read loop. Both public
 * functions hand DigestOfFile a callable, which receives the mapped bytes and their count while
 * the mapping is alive and returns the hex text. A path that stat cannot find or that is no
 * regular file gives nullopt, while a failure after that point throws Error.
 */
#include "digest/FileDigest.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include "base/ContentDigest.h"
#include "base/Error.h"
#include "digest/Digest.h"

namespace morlan {

namespace {

// Takes the address of the descriptor, so the int must outlive the unique_ptr that uses this
// deleter.
struct CloseFile {
  void operator()(const int* fd) const { ::close(*fd); }
};

// A regular file mapped whole for reading, once through.
class Mapping {
 public:
  Mapping(int fd, std::size_t size, const std::string& path) : size_(size) {
    // mmap rejects a length of zero, so an empty file keeps a null pointer and the destructor has
    // nothing to unmap.
    if (size == 0) return;
    bytes_ = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
    if (bytes_ == MAP_FAILED) throw Error(path + ": cannot read to take its digest: " + std::strerror(errno));
    ::madvise(bytes_, size, MADV_SEQUENTIAL);
  }
  Mapping(const Mapping&) = delete;
  Mapping& operator=(const Mapping&) = delete;
  ~Mapping() {
    if (size_ > 0) ::munmap(bytes_, size_);
  }
  const void* Bytes() const { return bytes_; }

 private:
  void* bytes_ = nullptr;
  std::size_t size_;
};

// `digest` of the bytes of `path`, with their count, where it is a regular file: a pipe or a
// device was read once already and cannot be read again.
template <typename Digest>
std::optional<std::pair<std::uint64_t, std::string>> DigestOfFile(const std::string& path, Digest digest) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw Error(path + ": cannot open to take its digest: " + std::strerror(errno));
  const std::unique_ptr<const int, CloseFile> closing(&fd);
  // The size comes from the open descriptor, because the path may name another file since the stat
  // above.
  if (::fstat(fd, &info) != 0) throw Error(path + ": cannot read to take its digest: " + std::strerror(errno));
  const auto size = static_cast<std::size_t>(info.st_size);
  const Mapping mapping(fd, size, path);
  return std::pair{std::uint64_t{size}, digest(mapping.Bytes(), size)};
}

}  // namespace

std::optional<FileSha256> Sha256OfFile(const std::string& path) {
  const auto digest = DigestOfFile(
      path, [](const void* bytes, std::size_t size) { return HexDigest(DigestKind::Sha256, bytes, size); });
  if (!digest) return std::nullopt;
  return FileSha256{digest->first, digest->second};
}

std::optional<std::string> ContentDigestOfFile(const std::string& path) {
  const auto digest = DigestOfFile(path, [](const void* bytes, std::size_t size) {
    ContentDigest content;
    content.Add(std::string_view(static_cast<const char*>(bytes), size));
    return content.Hex();
  });
  if (!digest) return std::nullopt;
  return digest->second;
}

}  // namespace morlan
