/*
 * Runs the headless host inside the browser, with one object receiving its sound and another its
 * frames and console text. Each picture is sent with the count of card frames produced so far,
 * which ties it to its sound. The run blocks inside OnFrame, where emscripten_sleep gives the
 * browser its turns, so page code can run while a presentation is still in progress.
 */
#include "web/page_presentation.h"

#include <emscripten.h>

#include <string>
#include <vector>

#include "host/frame_image.h"
#include "host/headless_runner.h"
#include "machine/console.h"
#include "machine/ticks.h"
#include "web/page_calls.h"

namespace web {

namespace {

bool running = false;

// Fast mode: the work done between two turns of the browser.
constexpr double kFastSliceMs = 16;

std::vector<uint8_t> ToRgba(const host::RgbImage& image) {
  std::vector<uint8_t> rgba(static_cast<std::size_t>(image.width) * image.height * 4);
  for (std::size_t i = 0, o = 0; i < image.rgb.size(); i += 3, o += 4) {
    rgba[o] = image.rgb[i];
    rgba[o + 1] = image.rgb[i + 1];
    rgba[o + 2] = image.rgb[i + 2];
    rgba[o + 3] = 255;
  }
  return rgba;
}

class PageSound : public machine::AudioSink {
 public:
  explicit PageSound(bool silent) : silent_(silent) {}
  void OnAudio(const int16_t* frames, std::size_t count, machine::FrameRate rate) override {
    // Counted in silent runs too, so frame stamps keep advancing in fast mode.
    framesOut_ += count;
    if (!silent_) PageAudio(frames, count, rate.Hz());
  }
  double FramesOut() const { return static_cast<double>(framesOut_); }

 private:
  bool silent_;
  uint64_t framesOut_ = 0;
};

class PageScreen : public host::HeadlessObserver {
 public:
  PageScreen(const PresentationRun& run, PageSound& sound) : run_(run), sound_(sound) {}

  void OnFrame(uint64_t /*index*/, const machine::FrameCapture& frame) override {
    if (run_.fast) {
      // Frames within the slice are skipped without a browser turn or a look at the stop request.
      if (PageNow() - sliceStart_ < kFastSliceMs) return;
      Show(frame);
      emscripten_sleep(0);
      // Restarted after the sleep, so the browser's own time is not charged to the next slice.
      sliceStart_ = PageNow();
    } else {
      Show(frame);
      // The frame is shown when its sound is heard; the program draws on once the sound queued
      // ahead of the speakers runs low.
      while (true) {
        const PageControl control = PageControlNow();
        // Tested before the pause, so that a paused presentation can still be stopped.
        if (control.stop) break;
        if (!control.paused && PageAudioAhead() < PageAudioWanted()) break;
        emscripten_sleep(4);
      }
    }
    // Throwing leaves the program's call stack from the middle of a frame.
    if (PageControlNow().stop) throw host::StopRun{};
  }

  void OnConsole(std::string_view bytes) override {
    const std::string text = machine::Cp437ToUtf8(bytes);
    PageConsole(text.data(), text.size());
  }

 private:
  void Show(const machine::FrameCapture& frame) {
    const std::vector<uint8_t> rgba = ToRgba(host::FrameToRgb(frame));
    PageFrame(rgba.data(), host::kScreenWidth, host::kScreenHeight, sound_.FramesOut());
  }

  // Both are references: the run and the sound must outlive the screen.
  const PresentationRun& run_;
  PageSound& sound_;
  double sliceStart_ = PageNow();
};

}  // namespace

bool PresentationRunning() {
  return running;
}

void RunPresentation(const PresentationRun& run) {
  running = true;
  PageSound sound(run.fast);
  PageScreen screen(run, sound);
  host::HeadlessOptions options;
  options.dataDir = run.dataDir;
  const double started = PageNow();
  host::HeadlessResult result;
  try {
    result = host::RunHeadless(options, &screen, &sound);
  } catch (const std::exception& e) {
    const std::string line = std::string("veska: ") + e.what() + "\n";
    PageConsole(line.data(), line.size());
    result.exitCode = 1;
  }
  // Cleared before the page is told, so its end handler already finds no presentation running.
  running = false;
  // A missing exit code is reported as code 0 with stopped set; a caught exception gives code 1
  // and not stopped.
  PagePresentationEnded(result.exitCode.value_or(0), !result.exitCode.has_value(),
                        static_cast<double>(result.endTime) / machine::kTimerClockHz,
                        PageNow() - started);
}

}  // namespace web
