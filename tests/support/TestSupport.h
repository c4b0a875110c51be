// What the test programs share: the message of an expected error, scratch folders, whole-file
// text, and running a built program.
#pragma once

#include <filesystem>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "text/TextInput.h"

namespace morlan::test {

namespace fs = std::filesystem;

// The message of the morlan::Error that `call` throws, or "no error" when it returns, so that
// EXPECT_EQ(ErrorOf([&] { ... }), "message") checks that it fails and how. Other exceptions
// pass through and fail the test as they are.
template <class Call>
std::string ErrorOf(Call&& call) {
  try {
    call();
  } catch (const Error& e) {
    return e.what();
  }
  return "no error";
}

// A new folder under the system's temporary folder, removed with its content at the end.
class ScratchDir {
 public:
  explicit ScratchDir(std::string_view stem = "morlan-test");
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  const fs::path& Path() const { return path_; }
  // Writes `text` to the named file in the folder and gives the file's path.
  std::string Write(const std::string& name, std::string_view text) const;
  // The names of the folder's entries.
  std::set<std::string> Entries() const;

 private:
  fs::path path_;
};

std::string ReadText(const fs::path& path);
void WriteText(const fs::path& path, std::string_view text);

struct ProgramRun {
  int Status = -1;  // the exit status; -1 when the program did not exit normally
  std::string Out;
  std::string Err;
};

// Runs a program with the arguments, without a shell, in `workDir`. With `removeWorkDir` the
// folder is deleted once the program stands in it, so that nothing can be created there.
ProgramRun RunProgram(const std::string& program, const std::vector<std::string>& arguments, const fs::path& workDir,
                      bool removeWorkDir = false);

}  // namespace morlan::test
