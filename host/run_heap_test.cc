// SPDX-FileCopyrightText: 2026 the ziri developers
// SPDX-License-Identifier: MIT

#include "host/run_heap.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <new>

namespace host {
namespace {

int g_heap_calls = 0;
bool g_heap_has_room = false;

// A heap that has a block only once the new handler made room.
void* HeapAsToldTo(std::size_t size) {
  ++g_heap_calls;
  return g_heap_has_room ? std::malloc(size) : nullptr;
}

void MakeRoom() { g_heap_has_room = true; }

class TakeBlockTest : public ::testing::Test {
 protected:
  TakeBlockTest() : saved_(std::set_new_handler(nullptr)) {
    g_heap_calls = 0;
    g_heap_has_room = false;
  }
  ~TakeBlockTest() override { std::set_new_handler(saved_); }

  // Room for one block of 32 bytes.
  alignas(BumpArena::kAlignment) unsigned char memory_[32 + BumpArena::kGap];
  BumpArena arena_{memory_, sizeof memory_};
  std::new_handler saved_;
};

TEST_F(TakeBlockTest, TheArenaFirstThenTheHeap) {
  g_heap_has_room = true;
  void* from_arena = TakeBlock(arena_, 32, HeapAsToldTo);
  EXPECT_TRUE(arena_.Owns(from_arena));
  EXPECT_EQ(g_heap_calls, 0);
  void* from_heap = TakeBlock(arena_, 1, HeapAsToldTo);
  ASSERT_NE(from_heap, nullptr);
  EXPECT_FALSE(arena_.Owns(from_heap));
  EXPECT_EQ(g_heap_calls, 1);
  std::free(from_heap);
}

TEST_F(TakeBlockTest, NoRoomAnywhereThrowsBadAllocNeverNull) {
  // The callers rely on it: the step that asked reports error 7.
  ASSERT_NE(TakeBlock(arena_, 32, HeapAsToldTo), nullptr);
  EXPECT_THROW(TakeBlock(arena_, 1, HeapAsToldTo), std::bad_alloc);
  EXPECT_EQ(g_heap_calls, 1);
}

TEST_F(TakeBlockTest, TheNewHandlerIsAskedBeforeGivingUp) {
  ASSERT_NE(TakeBlock(arena_, 32, HeapAsToldTo), nullptr);
  std::set_new_handler(MakeRoom);
  void* block = TakeBlock(arena_, 8, HeapAsToldTo);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(g_heap_calls, 2);
  std::free(block);
}

}  // namespace
}  // namespace host
