// The reading floor: what a plain reader of a delimited text file pays. It reads each file whole,
// splits every line at the separator and parses every field once as a number (a field that is no
// number is only counted, after the attempt). The scale workloads compare a program's time with
// this one's on the same files, in the same run.
//
//   floor [--sep C] FILE...     (fields are TAB-separated unless --sep says otherwise)
#include <charconv>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <system_error>

namespace {

struct Tally {
  std::size_t Lines = 0;
  std::size_t Fields = 0;
  std::size_t Numbers = 0;
  double Sum = 0.0;  // printed, so that no parse can be left out
};

void ParseField(std::string_view field, Tally& tally) {
  ++tally.Fields;
  double value = 0.0;
  if (std::from_chars(field.data(), field.data() + field.size(), value).ec != std::errc()) return;
  ++tally.Numbers;
  tally.Sum += value;
}

void ParseLine(std::string_view line, char sep, Tally& tally) {
  ++tally.Lines;
  for (;;) {
    const std::size_t end = line.find(sep);
    ParseField(line.substr(0, end), tally);
    if (end == std::string_view::npos) return;
    line.remove_prefix(end + 1);
  }
}

void ParseText(std::string_view text, char sep, Tally& tally) {
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    ParseLine(text.substr(0, end), sep, tally);
    if (end == std::string_view::npos) return;
    text.remove_prefix(end + 1);
  }
}

// The file's bytes through the stream buffer into a growing string, as every ratio in the
// bench README was measured; false when the file cannot be opened or read.
bool ReadWhole(const char* path, std::string& bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  bytes = std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

}  // namespace

int main(int argc, char** argv) {
  char sep = '\t';
  Tally tally;
  std::string bytes;
  for (int a = 1; a < argc; ++a) {
    if (std::strcmp(argv[a], "--sep") == 0 && a + 1 < argc) {
      sep = argv[++a][0];
      continue;
    }
    if (!ReadWhole(argv[a], bytes)) {
      std::fprintf(stderr, "floor: cannot read %s\n", argv[a]);
      return 1;
    }
    ParseText(bytes, sep, tally);
  }
  std::printf("%zu lines, %zu fields, %zu numbers (sum %g)\n", tally.Lines, tally.Fields, tally.Numbers, tally.Sum);
  return 0;
}
