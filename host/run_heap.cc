// SPDX-FileCopyrightText: 2026 the ziri developers
// SPDX-License-Identifier: MIT

// The program's operator new and delete: a run's strings come from a bump
// arena in static storage (untouched pages cost nothing), and only what
// does not fit there from malloc. Linked into the program alone; an
// instrumented build keeps the library's own, which a sanitizer checks.
#include "host/run_heap.h"

#include <cstddef>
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

}  // namespace

void* operator new(std::size_t size) {
  return host::TakeBlock(g_arena, size, std::malloc);
}

void operator delete(void* block) noexcept {
  // Without its size an arena block cannot be given back: it stays taken
  // until the run ends. (The library's array and nothrow forms come here.)
  if (block != nullptr && !g_arena.Owns(block)) std::free(block);
}

void operator delete(void* block, std::size_t size) noexcept {
  if (g_arena.Owns(block)) {
    g_arena.Release(block, size);
  } else {
    std::free(block);
  }
}
