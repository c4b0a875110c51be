/*
 * Takes the size and SHA-256 of a regular file by mapping it whole and hashing the mapped bytes. A
 * path that cannot be examined, or is not a regular file, yields facts with no size and no digest,
 * while a failure after that check is an Error.
 */
#include "digest/Digest.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include "record/Record.h"

namespace morlan {

namespace {

struct CloseFile {
  void operator()(const int* fd) const { ::close(*fd); }
};

// A regular file mapped whole for reading, once through.
class Mapping {
 public:
  Mapping(int fd, std::size_t size, const std::string& path) : size_(size) {
    // mmap refuses a length of zero, so an empty file keeps a null pointer and the destructor has
    // nothing to unmap.
    if (size == 0) return;
    bytes_ = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
    if (bytes_ == MAP_FAILED) throw Error(path + ": cannot read to take its SHA-256: " + std::strerror(errno));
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

}  // namespace

FileFacts DigestFile(const std::string& path) {
  FileFacts facts{path, path, std::nullopt, ""};
  struct stat info {};
  // A pipe or a device was read once already and cannot be read again.
  if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return facts;
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw Error(path + ": cannot open to take its SHA-256: " + std::strerror(errno));
  const std::unique_ptr<const int, CloseFile> closing(&fd);
  // Asked of the open descriptor, as the path may have come to name another file since the stat.
  if (::fstat(fd, &info) != 0) throw Error(path + ": cannot read to take its SHA-256: " + std::strerror(errno));
  const auto size = static_cast<std::size_t>(info.st_size);
  const Mapping mapping(fd, size, path);
  facts.Bytes = size;
  facts.Sha256 = HexDigest(DigestKind::Sha256, mapping.Bytes(), size);
  return facts;
}

}  // namespace morlan
