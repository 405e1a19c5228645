// SPDX-FileCopyrightText: 2026 the ziri developers
// SPDX-License-Identifier: MIT

// A bump allocator over one block of memory: a run makes a few dozen small
// strings and ends, so taking memory by moving an offset spares the general
// heap's bookkeeping. Only the block handed out last can be given back.
#ifndef ZIRI_HOST_BUMP_ARENA_H_
#define ZIRI_HOST_BUMP_ARENA_H_

#include <cstddef>
#include <cstdint>

namespace host {

class BumpArena {
 public:
  // Every block it hands out is aligned to this.
  static constexpr std::size_t kAlignment = 16;

  // `memory` must be aligned to kAlignment and outlive the arena.
  constexpr BumpArena(unsigned char* memory, std::size_t size)
      : begin_(memory), size_(size) {}

  // A block of `size` bytes (at least one), or nullptr when the rest of the
  // memory is too small.
  void* Allocate(std::size_t size) {
    // Compared before rounding: a size near the top of the range would wrap.
    if (size > size_ - top_ || Rounded(size) > size_ - top_) return nullptr;
    void* block = begin_ + top_;
    top_ += Rounded(size);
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
    const auto at =
        static_cast<std::size_t>(static_cast<unsigned char*>(block) - begin_);
    if (at + Rounded(size) == top_) top_ = at;
  }

  // The bytes handed out and not given back.
  std::size_t used() const { return top_; }

 private:
  static constexpr std::size_t Rounded(std::size_t size) {
    if (size == 0) size = 1;
    return (size + (kAlignment - 1)) & ~(kAlignment - 1);
  }

  unsigned char* begin_;
  std::size_t size_;
  std::size_t top_ = 0;
};

}  // namespace host

#endif  // ZIRI_HOST_BUMP_ARENA_H_
