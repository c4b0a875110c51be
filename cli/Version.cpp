#include "cli/Version.h"

#include <CLI/Version.hpp>

#include "cli/Help.h"

namespace morlan::cli {

// Written at build time by cli/WriteRevision.cmake into a file of its own, so that a new commit
// recompiles that file alone.
extern const char* const SOURCE_REVISION;

std::string VersionText(const std::string& program, const std::vector<Library>& libraries) {
  std::string names = std::string("Libraries: CLI11 ") + CLI11_VERSION;
  for (const Library& library : libraries) names += ", " + library.Name + " " + library.Version;
  return program + " " + MORLAN_VERSION + "\nSource revision: " + SOURCE_REVISION + "\nCompiler: " + MORLAN_COMPILER +
         "\n" + Wrapped(names, 2, 0, ", ");
}

std::string ProjectVersion() { return std::string(MORLAN_VERSION) + " (" + SOURCE_REVISION + ")"; }

}  // namespace morlan::cli
