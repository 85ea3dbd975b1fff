#include "host/capture.h"

#include <atomic>
#include <csignal>
#include <cstdio>
#include <memory>
#include <optional>
#include <vector>

#include "host/audio_file_writer.h"
#include "host/audio_pipeline.h"
#include "host/clip_report.h"
#include "host/display_sampler.h"
#include "host/exit_report.h"
#include "host/frame_image.h"
#include "host/headless_runner.h"
#include "host/loadable_parts.h"
#include "host/png_writer.h"
#include "host/progress_bar.h"
#include "host/traces.h"
#include "host/video_writer.h"
#include "player/player_state.h"

namespace host {

namespace {

std::atomic<bool> interrupted{false};

extern "C" void OnInterruptSignal(int) {
  interrupted = true;
}

// The script ends at row 60 of order 13.
constexpr double kScriptRows = 13 * 64 + 60;

// Card output -> resampler -> every writer; silence where no card plays. Sound alone is
// resampled and written on a thread of its own; with video the muxer takes both on this one.
class CaptureAudio : public machine::AudioSink {
 public:
  CaptureAudio(uint32_t rate, AudioFileWriter* file, VideoWriter* video)
      : pipeline_(
            rate,
            [file, video](const int16_t* frames, std::size_t count) {
              if (file != nullptr) file->Write(frames, count);
              if (video != nullptr) video->WriteAudio(frames, count);
            },
            /*ownThread=*/video == nullptr) {}

  void OnAudio(const int16_t* frames, std::size_t frameCount, machine::FrameRate rate) override {
    // Exactly: a whole tick count per call would lose up to a tick each time. The card's rates
    // share their numerator, so the remainder keeps its unit when the voice count changes.
    tickRemainder_ += static_cast<uint64_t>(frameCount) * machine::kTimerClockHz * rate.divisor;
    producedTicks_ += tickRemainder_ / rate.numerator;
    tickRemainder_ %= rate.numerator;
    cardSamples_ += 2 * frameCount;
    pipeline_.Write(frames, frameCount, rate.Hz());
  }

  uint64_t CardSamples() const { return cardSamples_; }

  // Pads with silence up to virtual time t (no card, or a card that stopped producing).
  void PadTo(machine::Ticks t) {
    if (t <= producedTicks_) return;
    const auto rate = static_cast<uint64_t>(pipeline_.OutputRate());
    const auto frames =
        static_cast<std::size_t>((t - producedTicks_) * rate / machine::kTimerClockHz);
    if (frames == 0) return;
    producedTicks_ += static_cast<uint64_t>(frames) * machine::kTimerClockHz / rate;
    pipeline_.WriteSilence(frames);
  }

  void Finish() { pipeline_.Finish(); }

 private:
  AudioPipeline pipeline_;
  uint64_t producedTicks_ = 0;  // virtual time the audio covers so far
  uint64_t tickRemainder_ = 0;  // of producedTicks_, in 1/numerator ticks
  uint64_t cardSamples_ = 0;
};

class CaptureObserver : public HeadlessObserver {
 public:
  CaptureObserver(DisplaySampler& sampler, bool wantFrames, CaptureAudio& audio, bool silentCard,
                  Traces& traces)
      : sampler_(sampler),
        wantFrames_(wantFrames),
        audio_(audio),
        silentCard_(silentCard),
        traces_(traces) {}

  bool WantsPictures() const override { return wantFrames_; }
  void OnStart(machine::Machine& machine) override { traces_.Attach(machine); }
  void OnEnd(machine::Machine&) override { traces_.Detach(); }

  void OnFrame(uint64_t, const machine::FrameCapture& frame) override {
    if (interrupted.load()) throw StopRun{};
    // Sound alone: no frame needs keeping.
    if (wantFrames_) sampler_.OnFrameDone(frame);
    if (silentCard_) audio_.PadTo(frame.time);
    lastTime_ = frame.time;
    if (!progress_.Enabled()) return;
    const double rows = veska::orderPos * 64.0 + veska::row;
    char detail[64];
    std::snprintf(detail, sizeof detail, "order %2u row %2u  %6.1f s", unsigned{veska::orderPos},
                  unsigned{veska::row}, static_cast<double>(frame.time) / machine::kTimerClockHz);
    progress_.Update(rows / kScriptRows, detail);
  }

  machine::Ticks LastTime() const { return lastTime_; }
  void Done() { progress_.Finish(); }

 private:
  DisplaySampler& sampler_;
  bool wantFrames_;
  CaptureAudio& audio_;
  bool silentCard_;
  Traces& traces_;
  machine::Ticks lastTime_ = 0;
  ProgressBar progress_{"capturing"};
};

}  // namespace

int RunCapture(const MachineOptions& machineOptions, const DemoOptions& demo) {
  Rational refresh;
  if (demo.videoFps) {
    try {
      refresh = ParseFrameRate(*demo.videoFps);
    } catch (const std::invalid_argument& e) {
      std::fprintf(stderr, "veska: --video-fps: %s\n", e.what());
      return 64;
    }
  }

  std::unique_ptr<VideoWriter> video;
  std::unique_ptr<AudioFileWriter> audioFile;
  Traces traces;
  try {
    traces = Traces(machineOptions);
    if (demo.record) {
      VideoWriterOptions v;
      v.path = *demo.record;
      v.width = kScreenWidth * demo.scale;
      v.height = kScreenHeight * demo.scale;
      v.frameRateNum = static_cast<int>(refresh.num);
      v.frameRateDen = static_cast<int>(refresh.den);
      v.audioRateHz = demo.audioRate;
      v.threads = demo.threads;
      video = VideoParts().openVideoWriter(v);
    }
    if (demo.wav) audioFile = std::make_unique<AudioFileWriter>(*demo.wav, demo.audioRate);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "veska: %s\n", e.what());
    return 1;
  }

  CaptureAudio audio(demo.audioRate, audioFile.get(), video.get());
  std::vector<std::string> shotErrors;
  std::vector<Screenshot> shotsWritten;
  DisplaySampler sampler(
      refresh,
      [&](const machine::FrameCapture& frame) {
        if (video) video->WriteVideoFrame(frame, demo.scale);
      },
      demo.screenshots,
      [&](const Screenshot& shot, const machine::FrameCapture& frame) {
        try {
          WritePng(shot.path, FrameToRgb(frame).ScaledBy(demo.scale));
          shotsWritten.push_back(shot);
        } catch (const std::exception& e) {
          shotErrors.push_back(e.what());
        }
      });

  HeadlessOptions options;
  options.dataDir = demo.dataDir;
  options.fps = static_cast<uint32_t>(machineOptions.fps);
  options.gusPresent = machineOptions.gusPresent;
  options.gusBasePort = machineOptions.gusPort;
  options.gusMemoryBytes = machineOptions.gusMemoryKb * 1024;
  options.gusGainDb = machineOptions.gainDb;
  options.gusAnalog = machineOptions.analog;
  CaptureObserver observer(sampler, video || !demo.screenshots.empty(), audio,
                           !machineOptions.gusPresent, traces);

  interrupted = false;
  auto previousHandler = std::signal(SIGINT, &OnInterruptSignal);
  HeadlessResult result;
  try {
    result = RunHeadless(options, &observer, &audio);
    sampler.Finish(result.endTime);
    audio.PadTo(result.endTime);
    audio.Finish();
    if (video) video->Finish();
    if (audioFile) audioFile->Close();
  } catch (const std::exception& e) {
    std::signal(SIGINT, previousHandler);
    observer.Done();
    std::fprintf(stderr, "veska: %s\n", e.what());
    return 1;
  }
  std::signal(SIGINT, previousHandler);
  observer.Done();

  for (const auto& error : shotErrors) std::fprintf(stderr, "veska: %s\n", error.c_str());
  for (const auto& shot : sampler.MissedShots()) {
    std::fprintf(stderr, "veska: no screenshot at %.3f s: the run ended before (%s)\n",
                 shot.seconds, shot.path.c_str());
  }
  const double seconds = static_cast<double>(result.endTime) / machine::kTimerClockHz;
  int code = 130;  // stopped by Ctrl+C
  if (result.exitCode) {
    code = ReportProgramEnd(result.console, *result.exitCode);
  } else {
    std::fprintf(stderr, "veska: capture stopped at %.2f s\n", seconds);
  }
  // A failure has said so in one line; the files hold what ran until then.
  const bool report = code == 0 || !result.exitCode;
  const char* early = result.exitCode ? "" : " (stopped early)";
  auto where = [](const std::filesystem::path& path) {
    std::error_code error;
    const std::filesystem::path full = std::filesystem::absolute(path, error);
    return error ? path.string() : full.lexically_normal().string();
  };
  // The sound's clip note goes with the sound file, or else with the video that holds it.
  const std::string clips = ClipNote(result.clippedSamples, audio.CardSamples());
  if (video && report) {
    std::fprintf(stderr, "veska: wrote %s: %.2f s, %llu frames%s%s\n", where(*demo.record).c_str(),
                 seconds, static_cast<unsigned long long>(video->VideoFrames()), early,
                 audioFile ? "" : clips.c_str());
  }
  for (const auto& shot : shotsWritten) {
    if (report) {
      std::fprintf(stderr, "veska: wrote %s: the frame shown at %.3f s\n", where(shot.path).c_str(),
                   shot.seconds);
    }
  }
  if (audioFile && report) {
    std::fprintf(stderr, "veska: wrote %s: %.2f s, %llu audio frames at %u Hz%s%s\n",
                 where(*demo.wav).c_str(), seconds,
                 static_cast<unsigned long long>(audioFile->FramesWritten()), demo.audioRate, early,
                 clips.c_str());
  }
  // A screenshot asked for and not written is a failure of its own.
  const bool shotsMissing = !shotErrors.empty() || !sampler.MissedShots().empty();
  return shotsMissing && code == 0 ? 1 : code;
}

}  // namespace host
