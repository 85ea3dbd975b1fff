#include "host/capture.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "host/audio_file_writer.h"
#include "host/audio_pipeline.h"
#include "host/capture_span.h"
#include "host/clip_report.h"
#include "host/display_sampler.h"
#include "host/exit_report.h"
#include "host/file_extension.h"
#include "host/frame_image.h"
#include "host/headless_runner.h"
#include "host/loadable_parts.h"
#include "host/machine_config.h"
#include "host/png_writer.h"
#include "host/progress_bar.h"
#include "host/staged_file.h"
#include "host/stop_request.h"
#include "host/traces.h"
#include "host/video_writer.h"
#include "player/player_state.h"

namespace host {

namespace {

// The script ends at row 60 of order 13.
constexpr double kScriptRows = 13 * 64 + 60;
constexpr unsigned kScriptEndOrder = 13;
constexpr unsigned kScriptEndRow = 60;

// A capture without a span ends here when the presentation has not: with a song that never
// reaches the script's last position, the presentation runs on for ever.
constexpr machine::Ticks kLongestUnboundedRun = machine::Ticks{3600} * machine::kTimerClockHz;

// Card output -> resampler -> every writer; silence where no card plays. Sound alone is
// resampled and written on a thread of its own; with video the muxer takes both on this one.
// Only the span's samples reach the writers.
class CaptureAudio : public machine::AudioSink {
 public:
  CaptureAudio(uint32_t rate, const CaptureSpan& span, AudioFileWriter* file, VideoWriter* video)
      : pipeline_(
            rate,
            [this, file, video](const int16_t* frames, std::size_t count) {
              // [index, index + count) of every sample since the beginning, cut to the span.
              const uint64_t index = delivered_;
              delivered_ += count;
              const uint64_t from = std::max(index, firstSample_);
              const uint64_t to = std::min(index + count, endSample_);
              if (from >= to) return;
              const int16_t* part = frames + 2 * (from - index);
              const auto length = static_cast<std::size_t>(to - from);
              if (file != nullptr) file->Write(part, length);
              if (video != nullptr) video->WriteAudio(part, length);
            },
            /*ownThread=*/video == nullptr),
        firstSample_(span.FirstSample(rate)),
        endSample_(span.EndSample(rate)) {}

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
  // Consumer side (the pipeline's thread, or this one).
  uint64_t delivered_ = 0;
  const uint64_t firstSample_;
  const uint64_t endSample_;
};

enum class Stop { kNone, kSpanEnd, kSignal, kHourPassed };

class CaptureObserver : public HeadlessObserver {
 public:
  CaptureObserver(DisplaySampler& sampler, bool wantFrames, CaptureAudio& audio, bool silentCard,
                  const CaptureSpan& span, Traces& traces)
      : sampler_(sampler),
        wantFrames_(wantFrames),
        audio_(audio),
        silentCard_(silentCard),
        stopAfter_(span.StopAfter()),
        traces_(traces) {}

  bool WantsPictures() const override { return wantFrames_; }
  void OnStart(machine::Machine& machine) override { traces_.Attach(machine); }
  void OnEnd(machine::Machine&) override { traces_.Detach(); }

  void OnFrame(uint64_t, const machine::FrameCapture& frame) override {
    // Sound alone: no frame needs keeping.
    if (wantFrames_) sampler_.OnFrameDone(frame);
    if (silentCard_) audio_.PadTo(frame.time);
    if (StopRequested()) StopWith(Stop::kSignal);
    if (stopAfter_ && frame.time >= *stopAfter_) StopWith(Stop::kSpanEnd);
    if (!stopAfter_ && frame.time >= kLongestUnboundedRun) StopWith(Stop::kHourPassed);
    if (!progress_.Enabled()) return;
    const double rows = veska::orderPos * 64.0 + veska::row;
    char detail[64];
    std::snprintf(detail, sizeof detail, "order %2u row %2u  %6.1f s", unsigned{veska::orderPos},
                  unsigned{veska::row}, static_cast<double>(frame.time) / machine::kTimerClockHz);
    progress_.Update(rows / kScriptRows, detail);
  }

  Stop Stopped() const { return stop_; }
  void Done() { progress_.Finish(); }

 private:
  [[noreturn]] void StopWith(Stop why) {
    stop_ = why;
    throw StopRun{};
  }

  DisplaySampler& sampler_;
  bool wantFrames_;
  CaptureAudio& audio_;
  bool silentCard_;
  std::optional<machine::Ticks> stopAfter_;
  Traces& traces_;
  Stop stop_ = Stop::kNone;
  ProgressBar progress_{"capturing"};
};

double Seconds(machine::Ticks t) {
  return static_cast<double>(t) / machine::kTimerClockHz;
}

std::string FormatSeconds(machine::Ticks t) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f s", Seconds(t));
  return text;
}

std::string Where(const std::filesystem::path& path) {
  std::error_code error;
  const std::filesystem::path full = std::filesystem::absolute(path, error);
  return error ? path.string() : full.lexically_normal().string();
}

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
  const CaptureSpan span(demo, demo.record ? std::optional<Rational>(refresh) : std::nullopt);

  // Every file is written under a temporary name and takes its own only when the capture has
  // succeeded; until then an existing file of that name stays as it was.
  std::vector<StagedFile> staged;
  std::unique_ptr<VideoWriter> video;
  std::unique_ptr<AudioFileWriter> audioFile;
  Traces traces;
  try {
    traces = Traces(machineOptions);
    if (demo.record) {
      staged.emplace_back(*demo.record);
      VideoWriterOptions v;
      v.path = *demo.record;
      v.writePath = staged.back().WritePath();
      v.width = kScreenWidth * demo.scale;
      v.height = kScreenHeight * demo.scale;
      v.frameRateNum = static_cast<int>(refresh.num);
      v.frameRateDen = static_cast<int>(refresh.den);
      v.audioRateHz = demo.audioRate;
      v.threads = demo.threads;
      video = VideoParts().openVideoWriter(v);
    }
    if (demo.wav) {
      staged.emplace_back(*demo.wav);
      audioFile =
          std::make_unique<AudioFileWriter>(staged.back().Descriptor(), *demo.wav,
                                            LowerExtension(*demo.wav) == ".flac", demo.audioRate);
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "veska: %s\n", e.what());
    return 1;
  }

  CaptureAudio audio(demo.audioRate, span, audioFile.get(), video.get());
  std::vector<Screenshot> shotsWritten;
  uint64_t refreshIndex = 0;
  DisplaySampler sampler(
      refresh,
      [&](const machine::FrameCapture& frame) {
        if (video && span.HoldsRefresh(refreshIndex)) video->WriteVideoFrame(frame, demo.scale);
        ++refreshIndex;
      },
      demo.screenshots,
      [&](const Screenshot& shot, const machine::FrameCapture& frame) {
        // A screenshot that cannot be written fails the capture like any other file.
        StagedFile file(shot.path);
        WritePng(file.WritePath(), FrameToRgb(frame).ScaledBy(demo.scale), shot.path);
        staged.push_back(std::move(file));
        shotsWritten.push_back(shot);
      });

  HeadlessOptions options;
  options.dataDir = demo.dataDir;
  options.fps = static_cast<uint32_t>(machineOptions.fps);
  options.machine = MachineConfigFrom(machineOptions);
  CaptureObserver observer(sampler, video || !demo.screenshots.empty(), audio,
                           !machineOptions.gusPresent, span, traces);

  HeadlessResult result;
  {
    const StopRequestScope stopRequests;
    try {
      result = RunHeadless(options, &observer, &audio);
      sampler.Finish(result.endTime);
      audio.PadTo(result.endTime);
      audio.Finish();
      if (video) video->Finish();
      if (audioFile) audioFile->Close();
      if (result.exitCode == 0 && result.endTime <= span.Start() && (video || audioFile)) {
        throw std::runtime_error("the presentation ended at " + FormatSeconds(result.endTime) +
                                 ", before --start; nothing written");
      }
      if (!result.exitCode || *result.exitCode == 0) {
        for (StagedFile& file : staged) file.Commit();
      }
    } catch (const std::exception& e) {
      observer.Done();
      std::fprintf(stderr, "veska: %s\n", e.what());
      return 1;
    }
  }
  observer.Done();

  // The program's own failure (a missing file): its message, its code, and no files.
  if (result.exitCode && *result.exitCode != 0) {
    return ReportProgramEnd(result.console, *result.exitCode);
  }
  if (result.exitCode) ReportProgramEnd(result.console, 0);

  const machine::Ticks endTime =
      span.End() ? std::min(result.endTime, *span.End()) : result.endTime;
  const double from = Seconds(span.Start());
  const double to = Seconds(endTime);
  const double length = std::max(to - from, 0.0);
  int code = 0;
  const char* early = "";
  switch (observer.Stopped()) {
    case Stop::kSignal:
      std::fprintf(stderr, "veska: capture stopped at %.2f s: %s\n", Seconds(result.endTime),
                   StopReason());
      code = StopExitCode();
      early = " (stopped early)";
      break;
    case Stop::kHourPassed:
      std::fprintf(stderr,
                   "veska: capture stopped after an hour of the presentation: it had not ended, "
                   "because the song never reached order %u, row %u, where the last phase "
                   "ends; choose a span with --seconds or --end\n",
                   kScriptEndOrder, kScriptEndRow);
      break;
    case Stop::kNone:
      if (span.End() && result.endTime < *span.End()) {
        std::fprintf(stderr, "veska: the presentation ended at %.2f s, before the span's end\n",
                     to);
      }
      break;
    case Stop::kSpanEnd:
      break;
  }
  const bool spanned = span.Start() > 0 || span.End();
  char range[64] = "";
  if (spanned) std::snprintf(range, sizeof range, " from %.2f s", from);
  // The sound's clip note goes with the sound file, or else with the video that holds it.
  const std::string clips = ClipNote(result.clippedSamples, audio.CardSamples());
  if (video) {
    std::fprintf(stderr, "veska: wrote %s: %.2f s%s, %llu frames%s%s\n",
                 Where(*demo.record).c_str(), length, range,
                 static_cast<unsigned long long>(video->VideoFrames()), early,
                 audioFile ? "" : clips.c_str());
  }
  for (const auto& shot : shotsWritten) {
    std::fprintf(stderr, "veska: wrote %s: the frame shown at %.3f s\n", Where(shot.path).c_str(),
                 shot.seconds);
  }
  if (audioFile) {
    std::fprintf(stderr, "veska: wrote %s: %.2f s%s, %llu audio frames at %u Hz%s%s\n",
                 Where(*demo.wav).c_str(), length, range,
                 static_cast<unsigned long long>(audioFile->FramesWritten()), demo.audioRate, early,
                 clips.c_str());
  }
  // A screenshot asked for and not taken is a failure of its own.
  for (const auto& shot : sampler.MissedShots()) {
    std::fprintf(stderr, "veska: no screenshot at %.3f s: the run ended before (%s)\n",
                 shot.seconds, shot.path.c_str());
  }
  return !sampler.MissedShots().empty() && code == 0 ? 1 : code;
}

}  // namespace host
