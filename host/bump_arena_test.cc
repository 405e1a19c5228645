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

TEST(BumpArenaTest, HandsOutAlignedBlocksUntilFull) {
  alignas(BumpArena::kAlignment) unsigned char memory[64];
  BumpArena arena(memory, sizeof memory);
  void* a = arena.Allocate(1);
  void* b = arena.Allocate(17);  // Rounded up to 32.
  void* c = arena.Allocate(0);   // At least one byte, so a distinct block.
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  ASSERT_NE(c, nullptr);
  EXPECT_TRUE(Aligned(a) && Aligned(b) && Aligned(c));
  EXPECT_EQ(static_cast<unsigned char*>(b) - static_cast<unsigned char*>(a),
            16);
  EXPECT_EQ(static_cast<unsigned char*>(c) - static_cast<unsigned char*>(b),
            32);
  EXPECT_EQ(arena.used(), 64u);
  EXPECT_EQ(arena.Allocate(1), nullptr);
}

TEST(BumpArenaTest, RefusesWhatDoesNotFitWithoutWrapping) {
  alignas(BumpArena::kAlignment) unsigned char memory[64];
  BumpArena arena(memory, sizeof memory);
  EXPECT_EQ(arena.Allocate(65), nullptr);
  EXPECT_EQ(arena.Allocate(std::numeric_limits<std::size_t>::max()), nullptr);
  EXPECT_EQ(arena.Allocate(std::numeric_limits<std::size_t>::max() - 3),
            nullptr);
  EXPECT_EQ(arena.used(), 0u);
  EXPECT_NE(arena.Allocate(64), nullptr);
}

TEST(BumpArenaTest, OnlyTheLastBlockIsTakenBack) {
  alignas(BumpArena::kAlignment) unsigned char memory[64];
  BumpArena arena(memory, sizeof memory);
  void* a = arena.Allocate(16);
  void* b = arena.Allocate(20);
  arena.Release(a, 16);  // Not the last: stays taken.
  EXPECT_EQ(arena.used(), 48u);
  arena.Release(b, 20);
  EXPECT_EQ(arena.used(), 16u);
  EXPECT_EQ(arena.Allocate(20), b);  // The same memory again.
}

TEST(BumpArenaTest, OwnsOnlyItsOwnMemory) {
  alignas(BumpArena::kAlignment) unsigned char memory[64];
  unsigned char elsewhere = 0;
  BumpArena arena(memory, sizeof memory);
  EXPECT_TRUE(arena.Owns(memory));
  EXPECT_TRUE(arena.Owns(memory + 63));
  EXPECT_FALSE(arena.Owns(memory + 64));
  EXPECT_FALSE(arena.Owns(&elsewhere));
  EXPECT_FALSE(arena.Owns(nullptr));
}

}  // namespace
}  // namespace host
