#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <vector>

#include "bound_machine.h"
#include "player/player_state.h"
#include "presentation/screen_effects.h"
#include "presentation/tables.h"

namespace veska {
namespace {

using presentation_test::BoundMachine;

class MeltFrameTest : public ::testing::Test {
 protected:
  void SetUp() override { FillStepTable(); }
  void TearDown() override { row = 0; }

  std::vector<uint8_t> Melt(uint8_t songRow, uint8_t lastHidden, uint8_t firstHidden) {
    machine_.FillFrame(0);
    machine_.Frame()[65535] = lastHidden;
    machine_.Frame()[64000] = firstHidden;
    row = songRow;
    MeltFrame();
    return {machine_.Frame(), machine_.Frame() + platform::kFrameMemoryBytes};
  }

  BoundMachine machine_;
};

TEST_F(MeltFrameTest, EachPixelCountsItsNewLeftNeighbour) {
  const std::vector<uint8_t> frame = Melt(1, 0, 0);
  const std::vector<uint8_t> firstPixels(frame.begin(), frame.begin() + 5);
  EXPECT_EQ(firstPixels, (std::vector<uint8_t>{128, 160, 168, 170, 170}));
  // Rows further down subtract their row number before the shift.
  EXPECT_EQ(frame[199 * 320 + 319],
            static_cast<uint8_t>((12800 + frame[199 * 320 + 318] - 199) >> 2));
}

TEST_F(MeltFrameTest, ReadsTheHiddenBytesAtBothEnds) {
  const std::vector<uint8_t> plain = Melt(1, 0, 0);
  // Left of the first pixel: offset 65535. (12800 + 40) / 4 = 3210, low byte 138.
  EXPECT_EQ(Melt(1, 40, 0)[0], 138);
  // Right of the last pixel: offset 64000, read by that pixel only.
  const std::vector<uint8_t> withRight = Melt(1, 0, 80);
  for (int o = 0; o < 63999; ++o) ASSERT_EQ(withRight[o], plain[o]) << o;
  EXPECT_EQ(withRight[63999], static_cast<uint8_t>(plain[63999] + 20));
}

TEST_F(MeltFrameTest, StepFollowsTheSongRow) {
  // Row 10: d = 1280, first pixel 320 -> 64. Row 0 melts like row 1.
  EXPECT_EQ(Melt(10, 0, 0)[0], 64);
  EXPECT_EQ(Melt(0, 0, 0), Melt(1, 0, 0));
}

// The song moving on in the middle of a frame, at a pixel chosen exactly: the page of frame
// memory that holds it is made read-only, so that writing the pixel faults; the handler moves
// the row on, as the timer interrupt would between two pixels, and gives the page back.
class RowChangeAtPixel {
 public:
  RowChangeAtPixel(uint8_t* frame, uint8_t newRow) {
    const auto pageSize = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
    // The first page boundary past the top ten lines.
    const auto address = reinterpret_cast<uintptr_t>(frame + 10 * kScreenWidth);
    page_ = reinterpret_cast<uint8_t*>((address + pageSize - 1) / pageSize * pageSize);
    pageSize_ = pageSize;
    pixel = static_cast<int>(page_ - frame);
    newRow_ = newRow;
    active_ = this;
    struct sigaction action = {};
    action.sa_sigaction = &OnFault;
    action.sa_flags = SA_SIGINFO;
    sigemptyset(&action.sa_mask);
    sigaction(SIGSEGV, &action, &previous_);
    mprotect(page_, pageSize_, PROT_READ);
  }
  ~RowChangeAtPixel() {
    mprotect(page_, pageSize_, PROT_READ | PROT_WRITE);
    sigaction(SIGSEGV, &previous_, nullptr);
    active_ = nullptr;
  }
  RowChangeAtPixel(const RowChangeAtPixel&) = delete;
  RowChangeAtPixel& operator=(const RowChangeAtPixel&) = delete;

  int pixel = 0;  // the offset whose write moves the row on
  int faults = 0;

 private:
  static void OnFault(int, siginfo_t* info, void*) {
    RowChangeAtPixel* self = active_;
    auto* at = static_cast<uint8_t*>(info->si_addr);
    if (self == nullptr || at < self->page_ || at >= self->page_ + self->pageSize_) {
      // Not ours: fault as the program would have.
      signal(SIGSEGV, SIG_DFL);
      return;
    }
    ++self->faults;
    row = self->newRow_;
    mprotect(self->page_, self->pageSize_, PROT_READ | PROT_WRITE);
  }

  static inline RowChangeAtPixel* active_ = nullptr;
  uint8_t* page_ = nullptr;
  std::size_t pageSize_ = 0;
  uint8_t newRow_ = 0;
  struct sigaction previous_ = {};
};

TEST_F(MeltFrameTest, EachPixelTakesTheStepOfTheRowPlayingAsItIsMade) {
  machine_.FillFrame(0);
  row = 1;
  int changedAt = 0;
  {
    RowChangeAtPixel change(machine_.Frame(), 10);
    MeltFrame();
    ASSERT_EQ(change.faults, 1);
    changedAt = change.pixel;
  }
  // Each pixel from the top left: its step, the new left neighbour, the old right one (all 0
  // here) less the line number, bits 2..9. The pixel whose write moved the row on was made
  // with the step before.
  const uint8_t* frame = machine_.Frame();
  int left = 0;
  for (int offset = 0; offset < kScreenWidth * kScreenHeight; ++offset) {
    const int step = stepTable[offset <= changedAt ? 1 : 10];
    const auto expected = static_cast<uint8_t>((step + left - offset / kScreenWidth) >> 2);
    ASSERT_EQ(int{frame[offset]}, int{expected})
        << "pixel " << offset << ", the row moved on at " << changedAt;
    left = frame[offset];
  }
}

}  // namespace
}  // namespace veska
