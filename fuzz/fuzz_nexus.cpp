// The NEXUS / Newick tree reader on any text, then the lookups the post-processor makes on
// the trees it gets: common ancestors of tip pairs, lineage counts and clade taxa.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "text/TextInput.h"
#include "tree/NexusReader.h"

namespace {

void Exercise(morlan::Tree& tree) {
  const auto& tips = tree.Tips();
  const std::vector<std::string> ends = {tips.front()->Name, tips.back()->Name};
  tree.GetMRCA(ends).at(0)->GetTaxaList();
  tree.GetMRCA({tips[tips.size() / 2]->Name});
  tree.LinagesAtHeight(tree.Root().Height / 2);
  tree.LinagesAtHeight(0.0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  try {
    for (morlan::Tree& tree : morlan::ReadTrees(text, "fuzz.nex")) Exercise(tree);
  } catch (const morlan::Error&) {
  }
  return 0;
}
