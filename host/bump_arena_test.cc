// SPDX-FileCopyrightText: 2026 the ziri developers
// SPDX-License-Identifier: MIT

#include "host/bump_arena.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace host {
namespace {

bool Aligned(const void* block) {
  return reinterpret_cast<std::uintptr_t>(block) % BumpArena::kAlignment == 0;
}

// The arenas' memory is static: under AddressSanitizer an arena poisons its
// memory, which on the stack would stay poisoned for the next frames.

// What a block of `rounded` bytes takes of the arena: under AddressSanitizer
// a poisoned gap follows it.
constexpr std::size_t Taken(std::size_t rounded) {
  return rounded + BumpArena::kGap;
}

TEST(BumpArenaTest, HandsOutAlignedBlocksUntilFull) {
  alignas(BumpArena::kAlignment) static unsigned char
      memory[Taken(16) + Taken(32) + Taken(16)];
  BumpArena arena(memory, sizeof memory);
  void* a = arena.Allocate(1);
  void* b = arena.Allocate(17);  // Rounded up to 32.
  void* c = arena.Allocate(0);   // At least one byte, so a distinct block.
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  ASSERT_NE(c, nullptr);
  EXPECT_TRUE(Aligned(a) && Aligned(b) && Aligned(c));
  EXPECT_EQ(static_cast<unsigned char*>(b) - static_cast<unsigned char*>(a),
            Taken(16));
  EXPECT_EQ(static_cast<unsigned char*>(c) - static_cast<unsigned char*>(b),
            Taken(32));
  EXPECT_EQ(arena.used(), sizeof memory);
  EXPECT_EQ(arena.Allocate(1), nullptr);
}

TEST(BumpArenaTest, RefusesWhatDoesNotFitWithoutWrapping) {
  alignas(BumpArena::kAlignment) static unsigned char memory[Taken(64)];
  BumpArena arena(memory, sizeof memory);
  EXPECT_EQ(arena.Allocate(65), nullptr);
  EXPECT_EQ(arena.Allocate(std::numeric_limits<std::size_t>::max()), nullptr);
  EXPECT_EQ(arena.Allocate(std::numeric_limits<std::size_t>::max() - 3),
            nullptr);
  EXPECT_EQ(arena.used(), 0u);
  EXPECT_NE(arena.Allocate(64), nullptr);
}

TEST(BumpArenaTest, OnlyTheLastBlockIsTakenBack) {
  alignas(BumpArena::kAlignment) static unsigned char memory[Taken(64)];
  BumpArena arena(memory, sizeof memory);
  void* a = arena.Allocate(16);
  void* b = arena.Allocate(20);
  arena.Release(a, 16);  // Not the last: stays taken.
  EXPECT_EQ(arena.used(), Taken(16) + Taken(32));
  arena.Release(b, 20);
  EXPECT_EQ(arena.used(), Taken(16));
  EXPECT_EQ(arena.Allocate(20), b);  // The same memory again.
}

TEST(BumpArenaTest, OwnsOnlyItsOwnMemory) {
  alignas(BumpArena::kAlignment) static unsigned char memory[64];
  unsigned char elsewhere = 0;
  BumpArena arena(memory, sizeof memory);
  EXPECT_TRUE(arena.Owns(memory));
  EXPECT_TRUE(arena.Owns(memory + 63));
  EXPECT_FALSE(arena.Owns(memory + 64));
  EXPECT_FALSE(arena.Owns(&elsewhere));
  EXPECT_FALSE(arena.Owns(nullptr));
}

#if ZIRI_ADDRESS_SANITIZER
// Reads the byte at `at` as the program would, where the sanitizer checks
// it.
unsigned char Read(const unsigned char* at) {
  return *static_cast<const volatile unsigned char*>(at);
}

TEST(BumpArenaDeathTest, TouchingWhatIsNotHandedOutIsReported) {
  alignas(BumpArena::kAlignment) static unsigned char memory[6 * Taken(16)];
  BumpArena arena(memory, sizeof memory);
  auto* ten = static_cast<unsigned char*>(arena.Allocate(10));
  auto* given_back = static_cast<unsigned char*>(arena.Allocate(8));
  auto* given_back_unsized = static_cast<unsigned char*>(arena.Allocate(12));
  auto* sixteen = static_cast<unsigned char*>(arena.Allocate(16));
  auto* next = static_cast<unsigned char*>(arena.Allocate(1));  // After a gap.
  arena.Release(given_back, 8);
  arena.Release(given_back_unsized);
  // What was handed out reads as it should.
  for (int i = 0; i < 10; ++i) Read(ten + i);
  for (int i = 0; i < 16; ++i) Read(sixteen + i);
  Read(next);
  struct {
    const char* what;
    const unsigned char* at;
  } cases[] = {
      {"one byte past a 10-byte block", ten + 10},
      {"the gap after a 16-byte block", sixteen + 16},
      {"a block given back", given_back},
      {"a block given back without its size", given_back_unsized + 11},
      {"memory not handed out yet", memory + sizeof memory - 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_DEATH(Read(c.at),
                 "AddressSanitizer: (heap-buffer-overflow|use-after-poison)");
  }
}
#endif

}  // namespace
}  // namespace host
