// SPDX-FileCopyrightText: 2026 the ziri developers
// SPDX-License-Identifier: MIT

// A bump allocator over one block of memory: a run makes a few dozen small
// strings and ends, so taking memory by moving an offset spares the general
// heap's bookkeeping. Only the block handed out last can be given back.
//
// Under AddressSanitizer the arena tells the sanitizer what may be touched:
// its memory is poisoned at the first allocation, each block is unpoisoned
// as it is handed out and followed by a poisoned gap of kGap bytes, and a
// block given back is poisoned again, so that a read or write past a block
// or after its release is reported as the library's heap would report it.
#ifndef ZIRI_HOST_BUMP_ARENA_H_
#define ZIRI_HOST_BUMP_ARENA_H_

#include <cstddef>
#include <cstdint>

#include "host/address_sanitizer.h"

namespace host {

class BumpArena {
 public:
  // Every block it hands out is aligned to this.
  static constexpr std::size_t kAlignment = 16;
  // The poisoned bytes after each block: none outside AddressSanitizer.
  static constexpr std::size_t kGap = ZIRI_ADDRESS_SANITIZER ? 16 : 0;

  // `memory` must be aligned to kAlignment and outlive the arena.
  constexpr BumpArena(unsigned char* memory, std::size_t size)
      : begin_(memory), size_(size) {}

  // A block of `size` bytes (at least one), or nullptr when the rest of the
  // memory is too small.
  void* Allocate(std::size_t size) {
#if ZIRI_ADDRESS_SANITIZER
    if (!poisoned_) {
      Poison(begin_, size_);
      poisoned_ = true;
    }
#endif
    // Compared before rounding: a size near the top of the range would wrap.
    if (size > size_ - top_ || Rounded(size) + kGap > size_ - top_) {
      return nullptr;
    }
    void* block = begin_ + top_;
    top_ += Rounded(size) + kGap;
    Unpoison(block, size);
    return block;
  }

  // True when `block` came from this arena.
  bool Owns(const void* block) const {
    // As addresses: pointers into different objects do not compare.
    const auto at = reinterpret_cast<std::uintptr_t>(block);
    const auto begin = reinterpret_cast<std::uintptr_t>(begin_);
    return at - begin < size_;
  }

  // Gives back `block` of `size` bytes, which came from this arena: the
  // memory is taken again only when it was the last block handed out.
  void Release(void* block, std::size_t size) {
    Poison(block, Rounded(size));
    const auto at =
        static_cast<std::size_t>(static_cast<unsigned char*>(block) - begin_);
    if (at + Rounded(size) + kGap == top_) top_ = at;
  }

  // Gives back `block`, which came from this arena, without its size: it
  // stays taken until the run ends. Under AddressSanitizer it is poisoned
  // as far as the gap after it.
  void Release([[maybe_unused]] void* block) {
#if ZIRI_ADDRESS_SANITIZER
    auto* at = static_cast<unsigned char*>(block);
    auto* end = static_cast<unsigned char*>(__asan_region_is_poisoned(
        at, static_cast<std::size_t>(begin_ + top_ - at)));
    if (end != nullptr) Poison(at, static_cast<std::size_t>(end - at));
#endif
  }

  // The bytes handed out and not given back, with their gaps.
  std::size_t used() const { return top_; }

 private:
  // What the sanitizer is told of the memory; nothing in any other build.
  static void Poison([[maybe_unused]] void* at,
                     [[maybe_unused]] std::size_t size) {
#if ZIRI_ADDRESS_SANITIZER
    ASAN_POISON_MEMORY_REGION(at, size);
#endif
  }
  static void Unpoison([[maybe_unused]] void* at,
                       [[maybe_unused]] std::size_t size) {
#if ZIRI_ADDRESS_SANITIZER
    ASAN_UNPOISON_MEMORY_REGION(at, size);
#endif
  }

  static constexpr std::size_t Rounded(std::size_t size) {
    if (size == 0) size = 1;
    return (size + (kAlignment - 1)) & ~(kAlignment - 1);
  }

  unsigned char* begin_;
  std::size_t size_;
  std::size_t top_ = 0;
#if ZIRI_ADDRESS_SANITIZER
  bool poisoned_ = false;
#endif
};

}  // namespace host

#endif  // ZIRI_HOST_BUMP_ARENA_H_
