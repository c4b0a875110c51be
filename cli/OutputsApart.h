// An output must never land on an input or on another output of the same run: the run would
// destroy the input, or leave one output where two were meant. Each program lists the files of a
// run before it reads any, and a clash is a usage error naming both files.
#pragma once

#include <string>
#include <vector>

namespace morlan::cli {

struct RunFile {
  std::string Name;
  // What the file is to the run, for messages: "the log file", "the lock of the outputs".
  std::string Role;
  // The option that names an output, for the advice to choose another; empty for an input.
  std::string Option;
};

// The message of the first clash, or "" when none: an output and an input, or two outputs, are
// one file (the same device and inode), or where one does not exist yet, one name once links and
// "." and ".." are resolved. "-" (standard input or output) and a device or socket (written or
// read in place, never replaced) clash with nothing.
std::string OutputClash(const std::vector<RunFile>& outputs, const std::vector<RunFile>& inputs);

// CLI::ValidationError (a usage error) with the message of the first clash.
void RequireOutputsApart(const std::vector<RunFile>& outputs, const std::vector<RunFile>& inputs);

}  // namespace morlan::cli
