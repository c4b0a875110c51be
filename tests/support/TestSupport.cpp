/*
 * Gives the tests scratch folders, whole-file text and the run of a built program with both output
 * streams caught. RunProgram makes a scratch folder of its own for the streams and forks; the
 * child sets its folder and streams and becomes the program, while the parent waits and reads both
 * files back. The streams' folder is apart from the work folder, so its files don't appear among
 * that folder's entries.
 */
#include "tests/support/TestSupport.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <stdexcept>

namespace morlan::test {

ScratchDir::ScratchDir(std::string_view stem) {
  std::string pattern = (fs::temp_directory_path() / (std::string(stem) + "-XXXXXX")).string();
  if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot make a scratch folder from " + pattern);
  path_ = pattern;
}

ScratchDir::~ScratchDir() {
  std::error_code ignored;
  // The overload with an error code keeps a failed removal from throwing out of the destructor,
  // which would end the test program.
  fs::remove_all(path_, ignored);
}

std::string ScratchDir::Write(const std::string& name, std::string_view text) const {
  WriteText(path_ / name, text);
  return (path_ / name).string();
}

std::set<std::string> ScratchDir::Entries() const {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(path_)) names.insert(entry.path().filename().string());
  return names;
}

std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteText(const fs::path& path, std::string_view text) { std::ofstream(path, std::ios::binary) << text; }

ProgramRun RunProgram(const std::string& program, const std::vector<std::string>& arguments, const fs::path& workDir,
                      bool removeWorkDir) {
  const ScratchDir streams("morlan-run");
  const fs::path out = streams.Path() / "stdout.txt";
  const fs::path err = streams.Path() / "stderr.txt";
  const pid_t child = fork();
  if (child == 0) {
    if (chdir(workDir.c_str()) != 0) _exit(100);
    if (removeWorkDir && rmdir(workDir.c_str()) != 0) _exit(101);
    for (auto [file, stream] : {std::pair{&out, STDOUT_FILENO}, std::pair{&err, STDERR_FILENO}}) {
      const int fd = open(file->c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (fd < 0 || dup2(fd, stream) < 0) _exit(103);
      close(fd);
    }
    std::vector<char*> argv = {const_cast<char*>(program.c_str())};
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    execv(program.c_str(), argv.data());
    // Reached only when execv fails. _exit leaves the child without flushing stdio buffers copied
    // from the parent or running its exit handlers.
    _exit(102);
  }
  int status = 0;
  waitpid(child, &status, 0);
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, ReadText(out), ReadText(err)};
}

}  // namespace morlan::test
