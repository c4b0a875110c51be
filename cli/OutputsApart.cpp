#include "cli/OutputsApart.h"

#include <sys/stat.h>

#include <CLI/CLI.hpp>
#include <filesystem>

#include "text/TextInput.h"

namespace morlan::cli {

namespace {

namespace fs = std::filesystem;

// Where a name leads: the file it names now, if any, and the path it resolves to.
struct Place {
  bool Exists = false;
  bool Replaceable = true;  // false for a device or socket
  dev_t Device = 0;
  ino_t Inode = 0;
  fs::path Path;
};

// The folder is resolved but not the last name: an output replaces a link rather than following
// it, and a link to an input is found by the file it leads to.
fs::path Resolved(const std::string& name) {
  const fs::path path(name);
  std::error_code failed;
  const fs::path last = path.filename();
  if (last.empty() || last == "." || last == "..") return fs::weakly_canonical(path, failed);
  const fs::path folder = path.parent_path().empty() ? fs::path(".") : path.parent_path();
  fs::path resolved = fs::weakly_canonical(folder, failed);
  return failed ? fs::absolute(path, failed).lexically_normal() : resolved / last;
}

Place Locate(const std::string& name) {
  Place place;
  if (name == "-") {
    place.Replaceable = false;  // standard input or output
    return place;
  }
  struct stat info {};
  if (::stat(name.c_str(), &info) == 0) {
    place.Exists = true;
    place.Replaceable = S_ISREG(info.st_mode) || S_ISFIFO(info.st_mode) || S_ISDIR(info.st_mode);
    place.Device = info.st_dev;
    place.Inode = info.st_ino;
  }
  place.Path = Resolved(name);
  return place;
}

bool Clash(const Place& a, const Place& b) {
  if (!a.Replaceable || !b.Replaceable) return false;
  if (a.Exists && b.Exists) return a.Device == b.Device && a.Inode == b.Inode;
  return a.Path == b.Path;
}

std::string Named(const RunFile& file) { return file.Role + " " + Quoted(file.Name); }

}  // namespace

std::string OutputClash(const std::vector<RunFile>& outputs, const std::vector<RunFile>& inputs) {
  std::vector<Place> inputPlaces;
  inputPlaces.reserve(inputs.size());
  for (const RunFile& input : inputs) inputPlaces.push_back(Locate(input.Name));
  std::vector<Place> placed;
  for (const RunFile& output : outputs) {
    const Place place = Locate(output.Name);
    for (std::size_t input = 0; input < inputs.size(); ++input) {
      if (Clash(place, inputPlaces[input])) {
        return Named(output) + " would replace " + Named(inputs[input]) + "; choose another " + output.Option;
      }
    }
    for (std::size_t earlier = 0; earlier < placed.size(); ++earlier) {
      if (Clash(placed[earlier], place)) {
        return Named(outputs[earlier]) + " and " + Named(output) + " are one file; choose another " + output.Option;
      }
    }
    placed.push_back(place);
  }
  return "";
}

void RequireOutputsApart(const std::vector<RunFile>& outputs, const std::vector<RunFile>& inputs) {
  if (std::string clash = OutputClash(outputs, inputs); !clash.empty()) throw CLI::ValidationError(clash);
}

}  // namespace morlan::cli
