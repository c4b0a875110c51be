// What --version prints: the program's name and the project's version, then what the program was
// built from and with, so that a result can be traced to the build that made it.
#pragma once

#include <string>
#include <vector>

namespace morlan::cli {

// A library a program runs with: its name and the version it reports.
struct Library {
  std::string Name;
  std::string Version;
};

// "NAME VERSION", then the source revision (the commit as `git describe` gives it when the build
// was made, "unknown" outside a git checkout), the compiler, and the libraries: CLI11's, then the
// given ones in order.
std::string VersionText(const std::string& program, const std::vector<Library>& libraries);
// The project's version and the source revision, e.g. "1.2.0 (v1.2.0-3-gabc1234)", for records.
std::string ProjectVersion();

}  // namespace morlan::cli
