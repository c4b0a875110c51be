// An output file written under a temporary name in the target's folder and renamed over the
// target only when complete, so a failed run never leaves half a file or destroys an old one.
// A target that is not an ordinary file (a device such as /dev/null, a named pipe, or a link to
// one such as /dev/stdout) cannot be replaced that way: it is written in place, and "-" stands
// for standard output. While any output is open, every signal that would end the process first
// removes the temporary files; SIGPIPE and SIGXFSZ are ignored so that a write into a closed
// pipe or past the file-size limit fails with a reason the program reports.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace morlan {

// Why no file of this name can be made in its folder ("the file name is 256 bytes long; its
// folder allows at most 255"); none when the name fits.
std::optional<std::string> NameTooLong(const std::string& target);

class ReplacingFile {
 public:
  // Creates the temporary file (or opens the target written in place) at once; Error when that
  // fails, so an unwritable folder fails before the work.
  explicit ReplacingFile(std::string target);
  ReplacingFile(const ReplacingFile&) = delete;
  ReplacingFile& operator=(const ReplacingFile&) = delete;
  // Removes the temporary file unless Commit() succeeded.
  ~ReplacingFile();

  std::ostream& Stream();
  // The target's name for messages: "standard output" for "-".
  const std::string& Target() const;
  // Whether the target is written in place (standard output, a device, a pipe), not replaced.
  bool InPlace() const;
  // Whether a ReplacingFile made now for `target` would write it in place.
  static bool WritesInPlace(const std::string& target);
  // The bytes given to Stream() so far.
  std::uint64_t BytesWritten() const;
  // The content digest (base/ContentDigest.h) of the bytes given to Stream() so far, taken as
  // they were written out; "" when a write failed (Commit then says why).
  std::string DigestWritten();
  // Writes out what the stream holds and checks every write and the close, then renames over
  // the target; Error on any failure.
  void Commit();

  // Commits a set of outputs as one: every file is checked complete first, then all are renamed
  // under a lock on `lockFile` (created beside them and removed afterwards), so that two runs
  // finishing the same set at once leave one run's files, not a mix. A file at `lockFile` that
  // is not such a lock (the user's own, a pipe, a link) is an Error and left as it is; a wait of
  // more than a second for another run's lock is told on standard error.
  static void CommitTogether(const std::string& lockFile, const std::vector<ReplacingFile*>& files);
  // Error when a file at `lockFile` is not such a lock, so that a run finds out before its work.
  static void RequireLockable(const std::string& lockFile);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace morlan
