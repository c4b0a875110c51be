#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "base/LargeBlocks.h"

using namespace morlan;

namespace {

using ArenaVector = std::vector<std::uint64_t, ArenaAllocator<std::uint64_t>>;

TEST(LargeBlocksTest, BlocksOfEverySizeAreWhollyUsable) {
  for (const std::size_t bytes : {std::size_t{1}, HUGE_PAGE - 1, HUGE_PAGE, 3 * HUGE_PAGE + 5}) {
    void* block = AllocateLarge(bytes);
    if (bytes >= HUGE_PAGE) {
      EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block) % HUGE_PAGE, 0u) << bytes;
    }
    std::memset(block, 0x5a, bytes);
    EXPECT_EQ(static_cast<unsigned char*>(block)[bytes - 1], 0x5a);
    FreeLarge(block, bytes);
  }
}

// The arena holds what was reserved for; what does not fit lives on the heap, and so does every
// copy, which may then outlive the arena.
TEST(LargeBlocksTest, ArenaGivesRoomWhileItLastsAndCopiesNeverUseIt) {
  ArenaVector copy;
  {
    BlockArena arena(4 * sizeof(std::uint64_t) + 4);
    ArenaVector held{ArenaAllocator<std::uint64_t>(&arena)};
    held.reserve(4);
    ArenaVector spilled{ArenaAllocator<std::uint64_t>(&arena)};
    spilled.reserve(4);
    EXPECT_TRUE(arena.Holds(held.data()));
    EXPECT_FALSE(arena.Holds(spilled.data()));

    held.assign({1, 2, 3, 4});
    held.push_back(5);  // outgrows its room: moved to the heap, the old room left to the arena
    EXPECT_FALSE(arena.Holds(held.data()));
    spilled.assign({6, 7});
    EXPECT_EQ(spilled, (ArenaVector{6, 7}));
    const ArenaVector moved = std::move(held);
    copy = moved;
  }
  EXPECT_EQ(copy, (ArenaVector{1, 2, 3, 4, 5}));
}

}  // namespace
