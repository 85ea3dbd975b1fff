// The DOS heap: sizes, the limit, exhaustion and misuse.
#include "machine/dos_heap.h"

#include <gtest/gtest.h>

#include "machine/console.h"
#include "machine/program_exit.h"

namespace {

TEST(DosHeap, BlocksAreZeroedAndAccounted) {
  machine::Console console;
  machine::DosHeap heap(console, std::nullopt);
  auto* a = static_cast<uint8_t*>(heap.Take(64000));
  void* b = heap.Take(5);
  EXPECT_EQ(a[0], 0);
  // The last byte is checked as well as the first, so that a block cleared only in part would be
  // noticed.
  EXPECT_EQ(a[63999], 0);
  EXPECT_EQ(heap.BytesInUse(), 64005u);
  // The caller passes the size back, and it must be the size that was taken.
  heap.Return(a, 64000);
  heap.Return(b, 5);
  EXPECT_EQ(heap.BytesInUse(), 0u);
  EXPECT_EQ(heap.BlocksInUse(), 0u);
}

TEST(DosHeap, ExhaustionEndsWithCode203) {
  machine::Console console;
  machine::DosHeap heap(console, 100000u);
  void* a = heap.Take(64000);
  try {
    // 64000 and 36001 make 100001, one byte over the limit.
    heap.Take(36001);
    ADD_FAILURE() << "request past the limit was met";
  } catch (const machine::ProgramExit& e) {
    EXPECT_EQ(e.code(), 203);
  }
  EXPECT_EQ(console.Bytes(), "Runtime error 203: heap overflow\r\n");
  // What was returned can be taken again, up to the limit exactly.
  heap.Return(a, 64000);
  // This fits only if the failed request was not charged to the heap.
  heap.Take(100000);
}

#ifndef NDEBUG
TEST(DosHeapDeathTest, ReturningWithAnotherSizeIsCaught) {
  // In this style the child process runs the test again from its start instead of continuing from
  // a fork, which is more reliable when threads exist.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        machine::Console console;
        machine::DosHeap heap(console, std::nullopt);
        void* p = heap.Take(16);
        heap.Return(p, 15);
      },
      "wrong size");
}
#endif

}  // namespace
