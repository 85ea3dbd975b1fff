// The presentation from start to exit, with the test in the timer's place: after every frame the
// frame-done handler tells which phase drew it and sets the song position for the next one.
#include "presentation/phase_script.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "bound_machine.h"
#include "gus/gus.h"
#include "loader/load_module.h"
#include "machine/console.h"
#include "machine/dos_heap.h"
#include "machine/interrupt_vectors.h"
#include "machine/port_bus.h"
#include "machine/program_exit.h"
#include "machine/vga.h"
#include "player/player_state.h"
#include "presentation/presentation.h"
#include "presentation/screen_effects.h"
#include "presentation/tables.h"
#include "support/module_builder.h"

namespace veska {
namespace {

using presentation_test::BoundMachine;
using presentation_test::Bytes;
using presentation_test::EncodeRuns;
using presentation_test::MakePcx;

constexpr uint8_t kMarker = 0xA5;
constexpr uint8_t kFirstPictureColour = 7;   // veska.dll: top half, bottom half 0
constexpr uint8_t kSecondPictureColour = 9;  // veska.ini: everywhere
constexpr uint8_t kTargets[8] = {1, 2, 3, 4, 7, 9, 11, 13};
constexpr int kFrameLimit = 3000;

struct Position {
  uint8_t order;
  uint8_t row;
};

// What the song does after a frame: given the phase that drew it, how many frames that phase
// has drawn so far and the song position, where the song is for the next frame.
using Song = std::function<Position(int phase, int framesInPhase, Position now)>;

// The row the zoom and plasma frames read: varies from frame to frame so that every phase's
// use of the clock shows, and stays below 60.
uint8_t VaryingRow(int frame) {
  return static_cast<uint8_t>(10 + frame % 5);
}

Bytes Palette(uint8_t colour, uint8_t r, uint8_t g, uint8_t b) {
  Bytes pal(768, 0);
  pal[colour * 3] = r;
  pal[colour * 3 + 1] = g;
  pal[colour * 3 + 2] = b;
  pal[255 * 3] = pal[255 * 3 + 1] = pal[255 * 3 + 2] = 255;
  return pal;
}

struct PortEvent {
  uint16_t port;
  uint16_t value;
  uint64_t heapBytes;
  uint8_t mode;
  machine::InterruptHandler timerVector;
};

class Recorder : public machine::PortObserver {
 public:
  explicit Recorder(machine::Machine& m) : machine_(m) {}
  void OnPortAccess(const machine::PortAccess& a) override {
    if (a.kind == machine::PortAccessKind::kIn8) return;
    events.push_back({a.port, a.value, machine_.heap().BytesInUse(), machine_.vga().Mode(),
                      machine_.vectors().Get(8)});
  }
  std::vector<PortEvent> events;

 private:
  machine::Machine& machine_;
};

class PresentationRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Bytes first(kPictureBytes, 0);
    std::fill_n(first.begin(), kPictureBytes / 2, kFirstPictureColour);
    machine_.WriteFile("veska.dll",
                       MakePcx(EncodeRuns(first), Palette(kFirstPictureColour, 255, 0, 0)));
    const Bytes second(kPictureBytes, kSecondPictureColour);
    machine_.WriteFile("VESKA.INI",
                       MakePcx(EncodeRuns(second), Palette(kSecondPictureColour, 0, 255, 0)));
    machine_.WriteFile("veska.wav", module_builder::Build(module_builder::ModModule{}));
    machine_->SetFrameDoneHandler([this] { OnFrame(); });
    machine_->ports().SetObserver(&recorder_);
    orderPos = 0;
    row = 0;
  }
  void TearDown() override { machine_->ports().SetObserver(nullptr); }

  int Run(Song song) {
    song_ = std::move(song);
    try {
      PresentationMain();
    } catch (const machine::ProgramExit& exit) {
      return exit.code();
    } catch (const std::exception& e) {
      ADD_FAILURE() << e.what();
    }
    return -1;
  }

  // Tells the phase from what the frame left: the clock against the row it was drawn with, the
  // picture, and which half of the screen (filled with a marker before the frame) changed.
  int Classify() const {
    const uint16_t t = effectTime;
    const bool firstPicture = pictureBuffer[0] == kFirstPictureColour;
    if (t == drawnRow_) return firstPicture ? 1 : 3;
    if (t == 63 - drawnRow_) return firstPicture ? 2 : 4;
    if (t != 255 + 4 * drawnRow_) return 9;
    const uint8_t* frame = platform::FrameMemory();
    int topChanged = 0, topPicture = 0, bottomChanged = 0;
    for (int y = 0; y < 200; y += 2) {
      for (int x = 0; x < 320; ++x) {
        const uint8_t p = frame[y * 320 + x];
        if (y < 100) {
          topChanged += p != kMarker;
          topPicture += p == kFirstPictureColour;
        } else {
          bottomChanged += p != kMarker;
        }
      }
    }
    // A masked plasma's last pixel in a row spills one pixel into the next row.
    const int half = 50 * 320;
    const bool top = topChanged > half / 2, bottom = bottomChanged > half / 2;
    const bool topStill = topChanged < 320, bottomStill = bottomChanged < 320;
    if (topPicture == half && bottom) return 6;
    if (top && bottom) return 5;
    if (top && bottomStill) return 7;
    if (topStill && bottom) return 8;
    return 0;
  }

  void OnFrame() {
    const int phase = Classify();
    const auto& dac = machine_->vga().Dac();
    if (phases_.empty() || phases_.back() != phase) {
      framesInPhase_ = 0;
      firstPixelOfPhase_[phase] = platform::FrameMemory()[0];
      dacColour255OfPhase_[phase] = dac[765];
      dacOfPhase_[phase].assign(dac.begin(), dac.end());
    }
    if (recordFrames_ && phase >= 1 && phase <= 5) {
      const uint8_t* frame = platform::FrameMemory();
      drawn_.push_back({phase, framesInPhase_ == 0, static_cast<uint8_t>(drawnRow_),
                        Bytes(frame, frame + kPictureBytes)});
    }
    ++framesInPhase_;
    phases_.push_back(phase);
    heapAtLastFrame_ = machine_->heap().BytesInUse();
    eventsAtLastFrame_ = recorder_.events.size();
    if (phases_.size() > kFrameLimit) throw std::runtime_error("the presentation does not end");
    const Position next = song_(phase, framesInPhase_, {orderPos, row});
    orderPos = next.order;
    row = next.row;
    drawnRow_ = next.row;
    machine_.FillFrame(kMarker);
  }

  static std::vector<int> Repeated(std::vector<std::pair<int, int>> runs) {
    std::vector<int> out;
    for (auto [phase, count] : runs) out.insert(out.end(), count, phase);
    return out;
  }

  BoundMachine machine_;
  Recorder recorder_{*machine_};
  Song song_;
  std::vector<int> phases_;
  int framesInPhase_ = 0;
  uint16_t drawnRow_ = 0;
  uint8_t firstPixelOfPhase_[10] = {};
  uint8_t dacColour255OfPhase_[10] = {};
  Bytes dacOfPhase_[10];
  // With recordFrames_, the visible part of every frame of phases 1 to 5, with the row it was
  // drawn at.
  struct DrawnFrame {
    int phase;
    bool firstOfPhase;
    uint8_t row;
    Bytes screen;
  };
  bool recordFrames_ = false;
  std::vector<DrawnFrame> drawn_;
  uint64_t heapAtLastFrame_ = 0;
  std::size_t eventsAtLastFrame_ = 0;
};

TEST_F(PresentationRunTest, PhasesRunInOrderAndTheEndShutsDownInOrder) {
  int frame = 0;
  const int code = Run([&](int phase, int n, Position now) -> Position {
    const uint8_t r = VaryingRow(++frame);
    if (phase >= 1 && phase <= 8) return {n == 2 ? kTargets[phase - 1] : now.order, r};
    // Phase 9 ends only on order 13 with row 60 or more.
    if (phase == 9 && n == 1) return {12, 63};
    if (phase == 9 && n == 2) return {13, 59};
    return {13, 60};
  });
  EXPECT_EQ(code, 0);
  EXPECT_EQ(phases_,
            Repeated({{1, 2}, {2, 2}, {3, 2}, {4, 2}, {5, 2}, {6, 2}, {7, 2}, {8, 2}, {9, 3}}));
  // Before the plasma: the clock starts at 255 (colour 63 at the top left) and colour 255 is
  // black; in the zoom it was the picture's white.
  EXPECT_EQ(firstPixelOfPhase_[5], 63);
  EXPECT_EQ(dacColour255OfPhase_[1], 63);
  EXPECT_EQ(dacColour255OfPhase_[5], 0);

  const std::string text = machine_->console().Bytes();
  const std::string credits = "vx6/st3/dp2/mablot.";
  ASSERT_GT(text.size(), 2u);
  EXPECT_EQ(static_cast<uint8_t>(text[0]), 0xED);
  const std::size_t titleEnd = text.find("\r\n");
  ASSERT_NE(titleEnd, std::string::npos);
  EXPECT_GT(titleEnd, 1u);
  EXPECT_EQ(text.substr(titleEnd), "\r\n\r\n" + credits + "\r\n");
  EXPECT_EQ(machine_->vga().Mode(), 3);

  // After the last frame: text mode and the picture buffer returned before the player slows the
  // timer back down and restores its vector; the song's memory freed before the card is shut.
  const std::vector<PortEvent> after(
      recorder_.events.begin() + static_cast<long>(eventsAtLastFrame_), recorder_.events.end());
  ASSERT_GE(after.size(), 3u);
  EXPECT_EQ(after[0].port, 0x43);
  EXPECT_EQ(after[0].value, 0x36);
  EXPECT_EQ(after[1].port, 0x40);
  EXPECT_EQ(after[2].port, 0x40);
  EXPECT_EQ(after[1].value | after[2].value << 8, 65535);
  EXPECT_EQ(after[0].mode, 3);
  EXPECT_EQ(after[0].heapBytes, heapAtLastFrame_ - kPictureBytes);
  std::size_t shutdown = 0;
  while (shutdown < after.size() &&
         !(after[shutdown].port == gusBasePort + 0x103 && after[shutdown].value == 0x0E)) {
    ++shutdown;
  }
  ASSERT_LT(shutdown, after.size()) << "the card was not shut down";
  EXPECT_EQ(after[shutdown].timerVector, machine_->vectors().BiosTimerHandler());
  EXPECT_LT(after[shutdown].heapBytes, after[0].heapBytes);
  EXPECT_EQ(after.back().heapBytes, after[shutdown].heapBytes);
  EXPECT_EQ(machine_->heap().BytesInUse(), after[shutdown].heapBytes);
}

// The zoom phases against ZoomBlend itself: each frame is drawn with the clock of its own row
// (set before the blend), phases 1 and 3 start on the screen a mode set has just cleared, and
// the palette of the picture each shows is on the DAC, so the mode set comes before the picture
// is loaded. The plasma starts over the last zoom frame, with no mode set between them.
TEST_F(PresentationRunTest, PhasesDrawWithTheirOwnRowOnTheScreenTheStepsBeforeLeave) {
  recordFrames_ = true;
  int frame = 0;
  const int code = Run([&](int phase, int n, Position now) -> Position {
    const uint8_t r = VaryingRow(++frame);
    if (phase >= 1 && phase <= 8) return {n == 2 ? kTargets[phase - 1] : now.order, r};
    return {13, 60};
  });
  ASSERT_EQ(code, 0);

  Bytes firstPicture(kPictureBytes, 0);
  std::fill_n(firstPicture.begin(), kPictureBytes / 2, kFirstPictureColour);
  Bytes secondPicture(kPictureBytes, kSecondPictureColour);
  int zoomFrames = 0;
  for (const DrawnFrame& d : drawn_) {
    if (d.phase > 4) continue;
    ++zoomFrames;
    SCOPED_TRACE(::testing::Message() << "phase " << d.phase << " row " << int{d.row}
                                      << (d.firstOfPhase ? ", first frame" : ""));
    machine_.FillFrame(kMarker);
    if (d.firstOfPhase && (d.phase == 1 || d.phase == 3)) machine_->vga().SetMode(kGraphicsMode);
    pictureBuffer = (d.phase <= 2 ? firstPicture : secondPicture).data();
    effectTime = static_cast<uint16_t>(d.phase % 2 == 1 ? d.row : 63 - d.row);
    ZoomBlend(static_cast<uint16_t>(2 * effectTime));
    const uint8_t* screen = platform::FrameMemory();
    EXPECT_TRUE(std::equal(d.screen.begin(), d.screen.end(), screen));
  }
  pictureBuffer = nullptr;
  EXPECT_EQ(zoomFrames, 8);

  // 6-bit DAC values of each picture's own colour (its palette has no other but 255).
  EXPECT_EQ(dacOfPhase_[1][kFirstPictureColour * 3], 63);
  EXPECT_EQ(dacOfPhase_[3][kSecondPictureColour * 3 + 1], 63);
  EXPECT_EQ(dacOfPhase_[3][kFirstPictureColour * 3], 0);
  EXPECT_EQ(dacOfPhase_[5][kFirstPictureColour * 3], 63);
  const auto plasma =
      std::find_if(drawn_.begin(), drawn_.end(), [](const DrawnFrame& d) { return d.phase == 5; });
  ASSERT_NE(plasma, drawn_.end());
  // The plasma writes no odd row's first pixel: there the last zoom frame's marker stays.
  for (int y = 1; y < 200; y += 2) {
    ASSERT_EQ(plasma->screen[y * 320], kMarker) << "row " << y;
  }
}

// At start-up the first picture is loaded, and its palette sent, before the card is looked for
// and the song loaded.
TEST_F(PresentationRunTest, TheFirstPictureComesBeforeTheCardAndTheSong) {
  int frame = 0;
  const int code = Run([&](int phase, int, Position) -> Position {
    if (phase >= 1 && phase <= 7) return {kTargets[phase - 1], VaryingRow(++frame)};
    return {13, 60};
  });
  ASSERT_EQ(code, 0);
  std::size_t dacWrites = 0, firstPaletteEnd = 0, firstCardWrite = 0;
  for (std::size_t i = 0; i < recorder_.events.size(); ++i) {
    const uint16_t port = recorder_.events[i].port;
    if (port == 0x3C9 && ++dacWrites == 768) firstPaletteEnd = i;
    if (port >= 0x200 && port < 0x380 && firstCardWrite == 0) firstCardWrite = i;
  }
  ASSERT_GE(dacWrites, 768u);
  ASSERT_GT(firstCardWrite, 0u);
  EXPECT_LT(firstPaletteEnd, firstCardWrite);
}

TEST_F(PresentationRunTest, EveryPhaseDrawsAFrameEvenWhenItsEndHoldsAtOnce) {
  int frame = 0;
  const int code = Run([&](int phase, int, Position) -> Position {
    const uint8_t r = VaryingRow(++frame);
    if (phase >= 1 && phase <= 7) return {kTargets[phase - 1], r};
    return {13, 60};  // phase 9 finds its end already reached
  });
  EXPECT_EQ(code, 0);
  EXPECT_EQ(phases_, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9}));
}

TEST_F(PresentationRunTest, ASongThatSkipsOrderSevenKeepsThePlasmaRunning) {
  // Orders the song passes through in phase 5: 7 comes only after a full round.
  const std::vector<uint8_t> orders = {5, 6, 8, 9, 10, 11, 12, 13, 0, 1, 2, 3, 4, 5, 6, 7};
  int frame = 0;
  const int code = Run([&](int phase, int n, Position) -> Position {
    const uint8_t r = VaryingRow(++frame);
    if (phase == 5) return {orders[static_cast<std::size_t>(n - 1)], r};
    if (phase >= 1 && phase <= 7) return {kTargets[phase - 1], r};
    return {13, 60};
  });
  EXPECT_EQ(code, 0);
  EXPECT_EQ(phases_,
            Repeated({{1, 1}, {2, 1}, {3, 1}, {4, 1}, {5, 16}, {6, 1}, {7, 1}, {8, 1}, {9, 1}}));
}

TEST_F(PresentationRunTest, ModuleLoadErrorEndsBeforeAnyPhase) {
  module_builder::ModModule tooManyChannels;
  tooManyChannels.signature = "33CH";
  struct Case {
    const char* what;
    Bytes module;
  };
  for (const Case& c : {Case{"format not supported", module_builder::Build(tooManyChannels)},
                        Case{"damaged", Bytes(100, 0)}}) {
    SCOPED_TRACE(c.what);
    BoundMachine fresh;
    fresh.WriteFile("veska.dll", MakePcx(EncodeRuns(Bytes(kPictureBytes, 1)), {}));
    fresh.WriteFile("veska.ini", MakePcx(EncodeRuns(Bytes(kPictureBytes, 2)), {}));
    fresh.WriteFile("veska.wav", c.module);
    int frames = 0;
    fresh->SetFrameDoneHandler([&] {
      if (++frames > 1) throw std::runtime_error("a phase ran");
    });
    int code = -1;
    try {
      PresentationMain();
    } catch (const machine::ProgramExit& exit) {
      code = exit.code();
    }
    EXPECT_EQ(code, 1);
    EXPECT_NE(loadError, 0);
    EXPECT_EQ(frames, 0);
    EXPECT_EQ(fresh->console().Bytes(), "module load error!\r\n");
    EXPECT_EQ(fresh->vga().Mode(), 0x13);
  }
}

}  // namespace
}  // namespace veska

namespace veska {
namespace {

TEST(UpdateEffectTime, FollowsTheRowAndStaysBelow512) {
  struct Case {
    uint8_t row;
    uint16_t time;
  };
  for (const Case& c : {Case{0, 255}, Case{1, 259}, Case{63, 507}, Case{64, 511}, Case{65, 256}}) {
    row = c.row;
    UpdateEffectTime();
    EXPECT_EQ(effectTime, c.time) << int{c.row};
  }
  row = 0;
}

}  // namespace
}  // namespace veska
