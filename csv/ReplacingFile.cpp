#include "csv/ReplacingFile.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <vector>

#include "text/TextInput.h"

namespace morlan {

namespace {

// A hidden name beside the target: "dir/.name.XXXXXX" for mkstemp.
std::string TemporaryPattern(const std::string& target) {
  const std::size_t slash = target.rfind('/');
  const std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
  return target.substr(0, nameStart) + "." + target.substr(nameStart) + ".XXXXXX";
}

// mkstemp makes the file readable by its owner alone; an output file gets the usual mode.
bool GiveUsualMode(int fd) {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return ::fchmod(fd, 0666 & ~mask) == 0;
}

}  // namespace

struct ReplacingFile::Impl {
  std::string Target;
  std::string Temporary;
  std::ofstream Stream;
  bool Committed = false;
};

ReplacingFile::ReplacingFile(std::string target) : impl_(std::make_unique<Impl>()) {
  impl_->Target = std::move(target);
  std::string pattern = TemporaryPattern(impl_->Target);
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  const int fd = ::mkstemp(name.data());
  if (fd < 0) {
    throw Error(impl_->Target + ": cannot create a temporary file in its folder: " + std::strerror(errno));
  }
  impl_->Temporary = name.data();
  const bool modeSet = GiveUsualMode(fd);
  const int modeErrno = errno;
  ::close(fd);
  if (!modeSet) {
    std::remove(impl_->Temporary.c_str());
    throw Error(impl_->Temporary + ": cannot set the file mode: " + std::strerror(modeErrno));
  }
  impl_->Stream.open(impl_->Temporary, std::ios::binary | std::ios::trunc);
  if (!impl_->Stream) {
    std::remove(impl_->Temporary.c_str());
    throw Error(impl_->Temporary + ": cannot open for writing: " + std::strerror(errno));
  }
}

ReplacingFile::~ReplacingFile() {
  if (impl_->Committed) return;
  impl_->Stream.close();
  std::remove(impl_->Temporary.c_str());
}

std::ostream& ReplacingFile::Stream() { return impl_->Stream; }

const std::string& ReplacingFile::Target() const { return impl_->Target; }

void ReplacingFile::Commit() {
  // Closing writes out what the stream still holds; a write, that last flush or the close
  // failing all leave the stream failed.
  impl_->Stream.close();
  if (impl_->Stream.fail()) throw Error(impl_->Target + ": cannot write: " + std::strerror(errno));
  if (std::rename(impl_->Temporary.c_str(), impl_->Target.c_str()) != 0) {
    throw Error(impl_->Target + ": cannot replace it with the finished file: " + std::strerror(errno));
  }
  impl_->Committed = true;
}

}  // namespace morlan
