// SPDX-FileCopyrightText: 2026 the ziri developers
// SPDX-License-Identifier: MIT

// The forms of operator new and delete that run_heap.cc defines, in a test
// program of their own, which run_heap.cc serves as it serves ziri.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>

#include "host/address_sanitizer.h"

#if ZIRI_ADDRESS_SANITIZER
// A size no heap has: the sanitizer's malloc answers null, as glibc's does,
// instead of reporting it.
extern "C" const char* __asan_default_options() {
  return "allocator_may_return_null=1";
}
#endif

namespace {

// Above PTRDIFF_MAX, which no object may exceed and glibc's malloc refuses
// on every architecture (SIZE_MAX / 2 itself is PTRDIFF_MAX: on a 32-bit
// system 2 GiB, which its heap may well give). Volatile, so that the
// compiler does not refuse the calls with the constant.
volatile std::size_t no_heap_has_this = SIZE_MAX / 2 + 1;
std::size_t NoHeapHasThis() { return no_heap_has_this; }

bool AlignedTo(const void* block, std::size_t alignment) {
  return reinterpret_cast<std::uintptr_t>(block) % alignment == 0;
}

TEST(RunHeapFormsTest, ArrayFormsHandOutUsableBlocks) {
  char* bytes = new char[40];
  std::memset(bytes, 'x', 40);
  EXPECT_EQ(bytes[39], 'x');
  delete[] bytes;
  void* raw = ::operator new[](24);
  std::memset(raw, 0, 24);
#if __cpp_sized_deallocation
  ::operator delete[](raw, 24);
#else
  ::operator delete[](raw);  // A compiler without sized deallocation.
#endif
}

TEST(RunHeapFormsTest, AlignedFormsKeepTheAlignment) {
  for (std::size_t alignment : {16, 64, 4096}) {
    SCOPED_TRACE(alignment);
    const auto align = std::align_val_t{alignment};
    void* single = ::operator new(100, align);
    void* array = ::operator new[](3, align);
    void* quiet = ::operator new(5, align, std::nothrow);
    void* quiet_array = ::operator new[](70, align, std::nothrow);
    for (void* block : {single, array, quiet, quiet_array}) {
      ASSERT_NE(block, nullptr);
      EXPECT_TRUE(AlignedTo(block, alignment)) << block;
    }
    std::memset(single, 1, 100);
    std::memset(quiet_array, 1, 70);
#if __cpp_sized_deallocation
    ::operator delete(single, 100, align);
    ::operator delete[](quiet_array, 70, align);
#else
    ::operator delete(single, align);
    ::operator delete[](quiet_array, align);
#endif
    ::operator delete[](array, align);
    ::operator delete(quiet, align, std::nothrow);
  }
}

TEST(RunHeapFormsTest, NothrowFormsAnswerNullWhereTheOthersThrow) {
  EXPECT_THROW(static_cast<void>(::operator new(NoHeapHasThis())),
               std::bad_alloc);
  EXPECT_THROW(static_cast<void>(::operator new[](NoHeapHasThis())),
               std::bad_alloc);
  EXPECT_THROW(
      static_cast<void>(::operator new (NoHeapHasThis(), std::align_val_t{64})),
      std::bad_alloc);
  EXPECT_EQ(::operator new(NoHeapHasThis(), std::nothrow), nullptr);
  EXPECT_EQ(::operator new[](NoHeapHasThis(), std::nothrow), nullptr);
  EXPECT_EQ(
      ::operator new (NoHeapHasThis(), std::align_val_t{64}, std::nothrow),
      nullptr);
  EXPECT_EQ(
      ::operator new[](NoHeapHasThis(), std::align_val_t{16}, std::nothrow),
      nullptr);
  // And a size that fits is a block.
  void* block = ::operator new(8, std::nothrow);
  ASSERT_NE(block, nullptr);
  ::operator delete(block, std::nothrow);
}

}  // namespace
