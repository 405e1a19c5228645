// SPDX-FileCopyrightText: 2026 the ziri developers
// SPDX-License-Identifier: MIT

// How the program's operator new takes a block (run_heap.cc): from the bump
// arena while it has room, else from the general heap (a block aligned
// beyond the arena's alignment from the heap at once), and as the standard
// asks where neither gives one: the new handler is called and the heap
// tried again, and with no handler std::bad_alloc is thrown, never a null
// pointer returned.
#ifndef ZIRI_HOST_RUN_HEAP_H_
#define ZIRI_HOST_RUN_HEAP_H_

#include <cstddef>
#include <new>

#include "host/bump_arena.h"

namespace host {

// A block of `size` bytes from `heap`, which takes a size, as malloc does,
// and answers null where it has no block.
template <typename Heap>
void* TakeHeapBlock(std::size_t size, Heap heap) {
  for (;;) {
    if (void* block = heap(size == 0 ? 1 : size)) return block;
    std::new_handler handler = std::get_new_handler();
    if (handler == nullptr) throw std::bad_alloc();
    handler();
  }
}

// A block of `size` bytes from `arena`, or from `heap` where the arena has
// no room.
inline void* TakeBlock(BumpArena& arena, std::size_t size,
                       void* (*heap)(std::size_t)) {
  if (void* block = arena.Allocate(size)) return block;
  return TakeHeapBlock(size, heap);
}

}  // namespace host

#endif  // ZIRI_HOST_RUN_HEAP_H_
