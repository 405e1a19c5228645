// SPDX-FileCopyrightText: 2026 the ziri developers
// SPDX-License-Identifier: MIT

// How the program's operator new takes a block (run_heap.cc): from the bump
// arena while it has room, else from the general heap, and as the standard
// asks where neither gives one: the new handler is called and the heap
// tried again, and with no handler std::bad_alloc is thrown, never a null
// pointer returned.
#ifndef ZIRI_HOST_RUN_HEAP_H_
#define ZIRI_HOST_RUN_HEAP_H_

#include <cstddef>
#include <new>

#include "host/bump_arena.h"

namespace host {

// `heap` takes a size, as malloc does, and answers null where it has no
// block.
inline void* TakeBlock(BumpArena& arena, std::size_t size,
                       void* (*heap)(std::size_t)) {
  if (void* block = arena.Allocate(size)) return block;
  for (;;) {
    if (void* block = heap(size == 0 ? 1 : size)) return block;
    std::new_handler handler = std::get_new_handler();
    if (handler == nullptr) throw std::bad_alloc();
    handler();
  }
}

}  // namespace host

#endif  // ZIRI_HOST_RUN_HEAP_H_
