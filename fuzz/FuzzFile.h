// For the readers that take a file name: one temporary file per fuzzing process, rewritten
// with each input and removed when the process ends.
#pragma once

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace morlan::fuzz {

class FuzzFile {
 public:
  explicit FuzzFile(const std::string& suffix) {
    std::string pattern = (std::filesystem::temp_directory_path() / ("morlan-fuzz-XXXXXX" + suffix)).string();
    const int fd = ::mkstemps(pattern.data(), static_cast<int>(suffix.size()));
    if (fd < 0) std::abort();
    ::close(fd);
    name_ = pattern;
  }
  FuzzFile(const FuzzFile&) = delete;
  FuzzFile& operator=(const FuzzFile&) = delete;
  ~FuzzFile() { std::remove(name_.c_str()); }

  // Replaces the file's bytes and returns its name.
  const std::string& Hold(const std::uint8_t* data, std::size_t size) const {
    std::FILE* file = std::fopen(name_.c_str(), "wb");
    if (!file || std::fwrite(data, 1, size, file) != size || std::fclose(file) != 0) std::abort();
    return name_;
  }

 private:
  std::string name_;
};

}  // namespace morlan::fuzz
