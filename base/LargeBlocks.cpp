#include "base/LargeBlocks.h"

#include <sys/mman.h>

#include <functional>

namespace morlan {

void* AllocateLarge(std::size_t bytes) {
  if (bytes < HUGE_PAGE) return ::operator new(bytes);
  void* block = ::operator new (bytes, std::align_val_t{HUGE_PAGE});
  // Only the whole huge pages: a partly used one would be resident whole. Only advice, too:
  // without huge pages the block works as any other.
  ::madvise(block, bytes / HUGE_PAGE * HUGE_PAGE, MADV_HUGEPAGE);
  return block;
}

void FreeLarge(void* block, std::size_t bytes) noexcept {
  if (bytes < HUGE_PAGE) {
    ::operator delete(block);
  } else {
    ::operator delete (block, std::align_val_t{HUGE_PAGE});
  }
}

BlockArena::BlockArena(std::size_t bytes)
    : block_(bytes > 0 ? static_cast<std::byte*>(AllocateLarge(bytes)) : nullptr), size_(bytes) {}

BlockArena::~BlockArena() {
  if (block_ != nullptr) FreeLarge(block_, size_);
}

void* BlockArena::Take(std::size_t bytes, std::size_t align) {
  const std::size_t start = (used_ + align - 1) & ~(align - 1);
  if (start > size_ || size_ - start < bytes) return nullptr;
  used_ = start + bytes;
  return block_ + start;
}

bool BlockArena::Holds(const void* piece) const {
  const auto* byte = static_cast<const std::byte*>(piece);
  return block_ != nullptr && std::less_equal<>()(block_, byte) && std::less<>()(byte, block_ + size_);
}

}  // namespace morlan
