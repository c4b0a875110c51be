// An output file written under a temporary name in the target's folder and renamed over the
// target only when complete, so a failed run never leaves half a file or destroys an old one.
#pragma once

#include <memory>
#include <ostream>
#include <string>

namespace morlan {

class ReplacingFile {
 public:
  // Creates the temporary file at once; Error when the folder does not allow it.
  explicit ReplacingFile(std::string target);
  ReplacingFile(const ReplacingFile&) = delete;
  ReplacingFile& operator=(const ReplacingFile&) = delete;
  // Removes the temporary file unless Commit() succeeded.
  ~ReplacingFile();

  std::ostream& Stream();
  const std::string& Target() const;
  // Closes the stream (writing out what it holds) and checks it, then renames over the target;
  // Error on any failure.
  void Commit();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace morlan
