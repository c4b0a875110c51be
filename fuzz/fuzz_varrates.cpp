// The VarRates reader on any text, matched to a small fixed tree and replayed on it both
// ways (scalars on the node alone and spread over its clade), then thinned.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz/FuzzFile.h"
#include "text/TextInput.h"
#include "varrates/PassVarRates.h"

namespace {

constexpr std::string_view kTree = "#NEXUS\nBEGIN TREES;\n  TREE t = ((A:1,B:2):1,(C:3,(D:1,E:1):2):0.5);\nEND;\n";

morlan::Trees& FixedTree() {
  static const morlan::fuzz::FuzzFile file(".nex");
  static morlan::Trees trees(file.Hold(reinterpret_cast<const std::uint8_t*>(kTree.data()), kTree.size()));
  return trees;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const morlan::fuzz::FuzzFile input(".txt");
  morlan::Trees& trees = FixedTree();
  try {
    morlan::VarRatesData loaded = morlan::LoadData(input.Hold(data, size));
    loaded.NodeHash = morlan::CreateNodeHash(loaded, trees);
    morlan::MapData(trees, loaded, false);
    morlan::MapData(trees, loaded, true);
    morlan::ReSampleData(loaded, static_cast<std::int64_t>(loaded.Sample.size() + 1) / 2);
    morlan::MapData(trees, loaded, false);
  } catch (const morlan::Error&) {
  }
  return 0;
}
