// CollidingKeys COUNT BITS: prints COUNT clade-key-shaped texts (32 hexadecimal digits) whose
// std::hash values agree in their low BITS bits: a table that places texts by an unkeyed hash
// piles them into one bucket. The hostile-input bench makes node reports of them.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <string_view>

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: CollidingKeys COUNT BITS\n");
    return 2;
  }
  const long count = std::strtol(argv[1], nullptr, 10);
  const std::uint64_t mask = (std::uint64_t{1} << std::strtol(argv[2], nullptr, 10)) - 1;
  static const char digits[] = "0123456789abcdef";
  std::string key(32, '0');
  long found = 0;
  for (std::uint64_t n = 0; found < count; ++n) {
    for (int d = 0; d < 16; ++d) key[31 - d] = digits[(n >> (4 * d)) & 15];
    if ((std::hash<std::string_view>{}(key)&mask) != 0) continue;
    std::printf("%s\n", key.c_str());
    ++found;
  }
  return 0;
}
