// VGA: mode set, frame memory, the DAC and what the host reads.
#include "machine/vga.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "machine/machine.h"
#include "platform/binding.h"
#include "platform/port_io.h"
#include "platform/video.h"

namespace {

// Drives the emulated VGA through port writes and the BIOS mode call, then checks its state from
// inside the machine or in a captured frame. Each test gets a new machine, which the fixture binds
// to the platform layer; the platform functions take no machine argument, so the binding has to
// stand before the first port access. The DAC tests depend on the order of writes: an index to
// 0x3C8, then red, green and blue in turn to 0x3C9.
class VgaTest : public ::testing::Test {
 protected:
  VgaTest() : machine_(machine::MachineConfig{.gusPresent = false}) {
    platform::BindMachine(&machine_);
  }
  // Unbinds while machine_ still exists: a destructor's body runs before its members are
  // destroyed, so the platform layer is not left with a dead machine.
  ~VgaTest() override { platform::BindMachine(nullptr); }
  machine::Machine machine_;
};

TEST_F(VgaTest, Mode13ClearsAllOfTheWindowAndLoadsTheDefaultPalette) {
  uint8_t* frame = platform::FrameMemory();
  // The non-zero fill, and the changed red of colour 0 below, give the mode set something to undo;
  // zeros already in memory would pass the count without a clear.
  std::fill_n(frame, platform::kFrameMemoryBytes, uint8_t{0x5A});
  platform::OutPort8(0x3C8, 0);
  platform::OutPort8(0x3C9, 1);
  platform::BiosSetVideoMode(0x13);
  EXPECT_EQ(platform::FrameMemory(), frame);  // the window does not move
  EXPECT_EQ(std::count(frame, frame + platform::kFrameMemoryBytes, 0), 65536);
  EXPECT_EQ(machine_.vga().Mode(), 0x13);
  EXPECT_EQ(machine_.vga().Dac(), machine::DefaultVgaPalette());

  // The hidden bytes past the visible 64000 hold what is written there.
  frame[64000] = 1;
  frame[65535] = 2;
  const machine::FrameCapture shot = machine_.CaptureFrame();
  EXPECT_EQ(shot.frameMemory[64000], 1);
  EXPECT_EQ(shot.frameMemory[65535], 2);
}

TEST_F(VgaTest, DefaultPaletteHasTheBiosColours) {
  const auto& p = machine::DefaultVgaPalette();
  auto colour = [&p](int i) { return std::array<int, 3>{p[i * 3], p[i * 3 + 1], p[i * 3 + 2]}; };
  EXPECT_EQ(colour(1), (std::array<int, 3>{0, 0, 42}));
  EXPECT_EQ(colour(6), (std::array<int, 3>{42, 21, 0}));
  EXPECT_EQ(colour(15), (std::array<int, 3>{63, 63, 63}));
  EXPECT_EQ(colour(23), (std::array<int, 3>{24, 24, 24}));
  EXPECT_EQ(colour(32), (std::array<int, 3>{0, 0, 63}));
  EXPECT_EQ(colour(36), (std::array<int, 3>{63, 0, 63}));
  EXPECT_EQ(colour(40), (std::array<int, 3>{63, 0, 0}));
  EXPECT_EQ(colour(44), (std::array<int, 3>{63, 63, 0}));
  EXPECT_EQ(colour(55), (std::array<int, 3>{0, 16, 63}));
  EXPECT_EQ(colour(56), (std::array<int, 3>{31, 31, 63}));
  EXPECT_EQ(colour(104), (std::array<int, 3>{0, 0, 28}));
  EXPECT_EQ(colour(247), (std::array<int, 3>{11, 12, 16}));
  EXPECT_EQ(colour(248), (std::array<int, 3>{0, 0, 0}));
}

TEST_F(VgaTest, DacAutoIncrementsAndKeepsSixBits) {
  platform::OutPort8(0x3C8, 254);
  // Colour 254, then 255, then wrap to 0; each value masked to 6 bits.
  const uint8_t values[9] = {63, 0x40, 0xFF, 1, 2, 3, 0x3F, 0x80 | 5, 6};
  for (uint8_t v : values) platform::OutPort8(0x3C9, v);
  const auto& dac = machine_.vga().Dac();
  EXPECT_EQ(dac[254 * 3 + 0], 63);
  EXPECT_EQ(dac[254 * 3 + 1], 0);
  EXPECT_EQ(dac[254 * 3 + 2], 63);
  EXPECT_EQ(dac[255 * 3 + 0], 1);
  EXPECT_EQ(dac[255 * 3 + 2], 3);
  EXPECT_EQ(dac[0], 63);
  EXPECT_EQ(dac[1], 5);
  EXPECT_EQ(dac[2], 6);
  // Nine writes filled three colours, so the index went 254, 255, 0 and now stands at 1.
  EXPECT_EQ(platform::InPort8(0x3C8), 1);

  // Reading back through 0x3C7 / 0x3C9 walks the same way.
  platform::OutPort8(0x3C7, 255);
  EXPECT_EQ(platform::InPort8(0x3C9), 1);
  EXPECT_EQ(platform::InPort8(0x3C9), 2);
  EXPECT_EQ(platform::InPort8(0x3C9), 3);
  EXPECT_EQ(platform::InPort8(0x3C9), 63);

  // A new write index restarts at red.
  platform::OutPort8(0x3C8, 10);
  platform::OutPort8(0x3C9, 7);
  // Only red was written, so without the restart the 9 would land in green, dac[31], and dac[30]
  // would keep 7.
  platform::OutPort8(0x3C8, 10);
  platform::OutPort8(0x3C9, 9);
  EXPECT_EQ(dac[30], 9);
}

TEST_F(VgaTest, HostSeesThePaletteAsEightBitRgb) {
  // A plain shift by two would stop at 252 for 63. The pairs fit v * 4 + v / 16: 32 gives 128 + 2
  // = 130, and 63 gives 252 + 3 = 255.
  for (auto [six, eight] : {std::pair{0, 0}, {1, 4}, {16, 65}, {32, 130}, {42, 170}, {63, 255}}) {
    EXPECT_EQ(machine::Dac6To8(static_cast<uint8_t>(six)), eight) << six;
  }
  platform::OutPort8(0x3C8, 3);
  platform::OutPort8(0x3C9, 63);
  platform::OutPort8(0x3C9, 32);
  platform::OutPort8(0x3C9, 0);
  const machine::FrameCapture shot = machine_.CaptureFrame();
  EXPECT_EQ(shot.palette[9], 255);
  EXPECT_EQ(shot.palette[10], 130);
  EXPECT_EQ(shot.palette[11], 0);
}

}  // namespace
