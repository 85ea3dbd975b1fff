// veska_contact_sheet DATADIR OUT.png: runs the presentation headless on the pictures and song
// in DATADIR and writes one frame of each of its nine phases side by side, three to a row.
#include <cstdio>
#include <string>

#include "host/headless_runner.h"
#include "player/player_state.h"
#include "png_file.h"

namespace {

constexpr int kWidth = 320, kHeight = 200, kGap = 4, kColumns = 3, kPhases = 9;

// Where in the song each phase is shown: the first frame at or after this order and row.
struct Moment {
  int order, row;
};
constexpr Moment kMoments[kPhases] = {{0, 40}, {1, 30},  {2, 44},  {3, 24}, {5, 16},
                                      {8, 8},  {10, 16}, {12, 40}, {13, 36}};

class PhaseFrames : public host::HeadlessObserver {
 public:
  PhaseFrames() {
    sheet_.width = kColumns * kWidth + (kColumns + 1) * kGap;
    sheet_.height = (kPhases / kColumns) * kHeight + (kPhases / kColumns + 1) * kGap;
    sheet_.rgb.assign(static_cast<std::size_t>(sheet_.width) * sheet_.height * 3, 24);
  }

  void OnFrame(uint64_t, const machine::FrameCapture& frame) override {
    if (next_ >= kPhases) throw host::StopRun{};
    const int order = veska::orderPos, row = veska::row;
    const Moment& m = kMoments[next_];
    if (order != m.order || row < m.row) return;
    Paste(frame, next_);
    ++next_;
  }

  int Taken() const { return next_; }
  const contact_sheet::RgbImage& Sheet() const { return sheet_; }

 private:
  void Paste(const machine::FrameCapture& frame, int phase) {
    const int left = kGap + (phase % kColumns) * (kWidth + kGap);
    const int top = kGap + (phase / kColumns) * (kHeight + kGap);
    for (int y = 0; y < kHeight; ++y) {
      for (int x = 0; x < kWidth; ++x) {
        const uint8_t index = frame.frameMemory[y * kWidth + x];
        uint8_t* out =
            &sheet_.rgb[(static_cast<std::size_t>(top + y) * sheet_.width + left + x) * 3];
        for (int c = 0; c < 3; ++c) out[c] = frame.palette[index * 3 + c];
      }
    }
  }

  contact_sheet::RgbImage sheet_;
  int next_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: veska_contact_sheet DATADIR OUT.png\n");
    return 2;
  }
  host::HeadlessOptions options;
  options.dataDir = argv[1];
  PhaseFrames frames;
  host::RunHeadless(options, &frames);
  if (frames.Taken() < kPhases) {
    std::fprintf(stderr, "veska_contact_sheet: the presentation ended after %d of %d phases\n",
                 frames.Taken(), kPhases);
    return 1;
  }
  const std::string error = contact_sheet::WritePng(argv[2], frames.Sheet());
  if (!error.empty()) {
    std::fprintf(stderr, "veska_contact_sheet: %s\n", error.c_str());
    return 1;
  }
  return 0;
}
