// Memory for large arrays that are filled once from start to end (sample entries, sample lists,
// table cells). Where the system lends huge pages on request, filling such a block costs one
// page fault per 2 MB instead of one per 4 KB; on a virtual machine a fault can cost 10 us.
#pragma once

#include <cstddef>
#include <memory>
#include <new>
#include <type_traits>

namespace morlan {

// Blocks of at least this size are aligned to it and offered huge pages.
inline constexpr std::size_t HUGE_PAGE = std::size_t{2} << 20;

// `bytes` of uninitialised memory; throws std::bad_alloc. Give the size back to FreeLarge.
void* AllocateLarge(std::size_t bytes);
void FreeLarge(void* block, std::size_t bytes) noexcept;

// An allocator for containers that grow large: it hands out large blocks as above and small ones
// as operator new does.
template <class T>
struct LargeBlockAllocator {
  using value_type = T;
  LargeBlockAllocator() = default;
  template <class U>
  explicit LargeBlockAllocator(const LargeBlockAllocator<U>& /*other*/) {}
  T* allocate(std::size_t n) { return static_cast<T*>(AllocateLarge(n * sizeof(T))); }
  void deallocate(T* block, std::size_t n) noexcept { FreeLarge(block, n * sizeof(T)); }
  friend bool operator==(const LargeBlockAllocator&, const LargeBlockAllocator&) { return true; }
};

// One large block handed out piece by piece and freed whole: many small arrays whose sizes are
// known beforehand cost one allocation, and their pages are filled together.
class BlockArena {
 public:
  explicit BlockArena(std::size_t bytes);
  ~BlockArena();
  BlockArena(const BlockArena&) = delete;
  BlockArena& operator=(const BlockArena&) = delete;

  // `bytes` aligned to `align` (a power of two), or null when the block has no room left.
  void* Take(std::size_t bytes, std::size_t align);
  bool Holds(const void* piece) const;

 private:
  std::byte* block_;
  std::size_t size_;
  std::size_t used_ = 0;
};

// Allocates from an arena while it has room, else as operator new does; an arena's pieces are
// freed with the arena. A container moved into another takes its arena along; a copy never uses
// one, so it may outlive the arena.
template <class T>
class ArenaAllocator {
 public:
  using value_type = T;
  using propagate_on_container_move_assignment = std::true_type;
  using propagate_on_container_swap = std::true_type;

  explicit ArenaAllocator(BlockArena* arena = nullptr) : arena_(arena) {}
  template <class U>
  explicit ArenaAllocator(const ArenaAllocator<U>& other) : arena_(other.Arena()) {}
  ArenaAllocator select_on_container_copy_construction() const { return ArenaAllocator(); }

  T* allocate(std::size_t n) {
    void* piece = arena_ != nullptr ? arena_->Take(n * sizeof(T), alignof(T)) : nullptr;
    return piece != nullptr ? static_cast<T*>(piece) : std::allocator<T>().allocate(n);
  }
  void deallocate(T* piece, std::size_t n) noexcept {
    if (arena_ == nullptr || !arena_->Holds(piece)) std::allocator<T>().deallocate(piece, n);
  }
  BlockArena* Arena() const { return arena_; }
  friend bool operator==(const ArenaAllocator& a, const ArenaAllocator& b) { return a.arena_ == b.arena_; }

 private:
  BlockArena* arena_;
};

}  // namespace morlan
