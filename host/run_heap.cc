// SPDX-FileCopyrightText: 2026 the ziri developers
// SPDX-License-Identifier: MIT

// The program's operator new and delete, in every replaceable form: a run's
// strings come from a bump arena in static storage (untouched pages cost
// nothing), and only what does not fit there from malloc. Linked into the
// program alone, the sanitizer build's too (the arena then poisons what it
// has not handed out); a coverage or profiling build keeps the library's
// own.
#include "host/run_heap.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>

#include "host/bump_arena.h"

namespace {

// A typical run takes well under 1 KiB, one with a 32,750-byte line about
// 100 KiB; only a directory crowded with spellings of one name needs more.
constexpr std::size_t kArenaSize = 256 * 1024;

static_assert(host::BumpArena::kAlignment >= __STDCPP_DEFAULT_NEW_ALIGNMENT__);

// The program has one thread: nothing here is guarded.
alignas(host::BumpArena::kAlignment) unsigned char g_memory[kArenaSize];
// Ready before any constructor runs that might allocate.
constinit host::BumpArena g_arena(g_memory, kArenaSize);

// A block aligned to more than the arena's blocks are: from the heap.
void* TakeAlignedBlock(std::size_t size, std::align_val_t alignment) {
  const auto align = static_cast<std::size_t>(alignment);
  if (align <= host::BumpArena::kAlignment) return ::operator new(size);
  return host::TakeHeapBlock(size, [align](std::size_t wanted) -> void* {
    // aligned_alloc takes a multiple of the alignment.
    if (wanted > SIZE_MAX - (align - 1)) return nullptr;
    return std::aligned_alloc(align, (wanted + (align - 1)) & ~(align - 1));
  });
}

void GiveBack(void* block) noexcept {
  // Without its size an arena block cannot be given back: it stays taken
  // until the run ends.
  if (g_arena.Owns(block)) {
    g_arena.Release(block);
  } else {
    std::free(block);
  }
}

void GiveBack(void* block, std::size_t size) noexcept {
  if (g_arena.Owns(block)) {
    g_arena.Release(block, size);
  } else {
    std::free(block);
  }
}

}  // namespace

void* operator new(std::size_t size) {
  return host::TakeBlock(g_arena, size, std::malloc);
}

void* operator new[](std::size_t size) { return ::operator new(size); }

void* operator new(std::size_t size, std::align_val_t alignment) {
  return TakeAlignedBlock(size, alignment);
}

void* operator new[](std::size_t size, std::align_val_t alignment) {
  return TakeAlignedBlock(size, alignment);
}

// The nothrow forms answer null where the others throw std::bad_alloc.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return ::operator new(size);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  return ::operator new(size, std::nothrow);
}

void* operator new(std::size_t size, std::align_val_t alignment,
                   const std::nothrow_t&) noexcept {
  try {
    return TakeAlignedBlock(size, alignment);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

void* operator new[](std::size_t size, std::align_val_t alignment,
                     const std::nothrow_t&) noexcept {
  return ::operator new(size, alignment, std::nothrow);
}

// Every block, aligned or not, goes back to the arena it came from or to
// free(): aligned_alloc's blocks too.
void operator delete(void* block) noexcept {
  if (block != nullptr) GiveBack(block);
}

void operator delete[](void* block) noexcept { ::operator delete(block); }

void operator delete(void* block, std::size_t size) noexcept {
  GiveBack(block, size);
}

void operator delete[](void* block, std::size_t size) noexcept {
  GiveBack(block, size);
}

void operator delete(void* block, std::align_val_t) noexcept {
  ::operator delete(block);
}

void operator delete[](void* block, std::align_val_t) noexcept {
  ::operator delete(block);
}

void operator delete(void* block, std::size_t size, std::align_val_t) noexcept {
  GiveBack(block, size);
}

void operator delete[](void* block, std::size_t size,
                       std::align_val_t) noexcept {
  GiveBack(block, size);
}

void operator delete(void* block, const std::nothrow_t&) noexcept {
  ::operator delete(block);
}

void operator delete[](void* block, const std::nothrow_t&) noexcept {
  ::operator delete(block);
}

void operator delete(void* block, std::align_val_t,
                     const std::nothrow_t&) noexcept {
  ::operator delete(block);
}

void operator delete[](void* block, std::align_val_t,
                       const std::nothrow_t&) noexcept {
  ::operator delete(block);
}
