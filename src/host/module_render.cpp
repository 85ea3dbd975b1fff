// veska render: each module's pass (or passes, or cut) to a file, written under a temporary
// name and put in place when it is complete.

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "host/clip_report.h"
#include "host/module_player.h"
#include "host/module_session.h"
#include "host/pass_tracker.h"
#include "host/progress_bar.h"
#include "host/render_output.h"
#include "host/song_choices.h"
#include "host/staged_file.h"
#include "host/stop_request.h"
#include "host/traced_module_session.h"
#include "host/traces.h"
#include "host/voice_mask.h"
#include "machine/gf1/gf1.h"
#include "player/player_state.h"

namespace host {

namespace {

// A cut with no --fade still ends on this much of a fade, so that it does not click.
constexpr double kCutFadeSeconds = 0.005;

// The card output of a render, handed on from the first row played to the end of the pass
// (or the cut): straight to the file at the card's rate, or through the resampler. The last
// stretch is held back so that it can be faded once the end is known. Without a file the
// output is only measured.
class RenderSink : public machine::AudioSink {
 public:
  RenderSink(const RenderOptions& options, const StagedFile* file)
      : options_(options), file_(file) {}

  void OnAudio(const int16_t* frames, std::size_t frameCount, machine::FrameRate rate) override {
    if (!started || ended) return;
    if (written_ == 0) cardRate_ = rate;
    const double rateHz = rate.Hz();
    // The cut counts card frames, at the rate the song starts with.
    if (options_.seconds && !cut_) cut_ = static_cast<uint64_t>(*options_.seconds * rateHz + 0.5);
    if (cut_) {
      if (written_ >= *cut_) {
        End(/*cut=*/true);
        return;
      }
      frameCount = static_cast<std::size_t>(std::min<uint64_t>(frameCount, *cut_ - written_));
    }
    written_ += frameCount;
    Hold(frames, frameCount, rateHz);
    if (cut_ && written_ >= *cut_) End(/*cut=*/true);
  }

  // The render ends here: at a cut (--seconds, a stop request, the time bound) the held
  // stretch fades out over --fade or a few milliseconds; at the end of the pass over --fade.
  void End(bool cut) {
    if (ended) return;
    ended = true;
    const double seconds = options_.fade ? *options_.fade : cut ? kCutFadeSeconds : 0;
    const std::size_t frames = held_.size() / 2;
    const auto fade = std::min(frames, static_cast<std::size_t>(seconds * heldRate_ + 0.5));
    for (std::size_t i = 0; i < fade; ++i) {
      // The last frame reaches silence.
      const double gain = static_cast<double>(fade - 1 - i) / static_cast<double>(fade);
      for (std::size_t c = 0; c < 2; ++c) {
        int16_t& sample = held_[(frames - fade + i) * 2 + c];
        sample = static_cast<int16_t>(sample * gain);
      }
    }
    Emit(frames);
  }

  // Drains the resampler and completes the file; returns the seconds written.
  double Finish(double fallbackRate) {
    End(/*cut=*/false);
    RenderOutput& out = OutputFor(fallbackRate);
    return static_cast<double>(out.Finish()) / out.Rate();
  }
  bool Rf64() const { return out_ && out_->Rf64(); }
  int Peak() const { return out_ ? out_->Peak() : 0; }
  // The card's rate as the render began (the file's, with --native-rate).
  machine::FrameRate CardRate() const { return cardRate_; }
  uint64_t CardFrames() const { return written_; }
  // Seconds of card output so far.
  double Seconds() const { return heldRate_ == 0 ? 0 : static_cast<double>(written_) / heldRate_; }

  bool started = false;
  bool ended = false;

 private:
  void Hold(const int16_t* frames, std::size_t count, double rateHz) {
    if (heldRate_ != rateHz) {
      Emit(held_.size() / 2);  // the held part goes on at its own rate
      heldRate_ = rateHz;
      const double seconds = std::max(options_.fade.value_or(0), kCutFadeSeconds);
      holdFrames_ = static_cast<std::size_t>(seconds * rateHz) + 1;
    }
    held_.insert(held_.end(), frames, frames + count * 2);
    // Handed on in large pieces, so that the held stretch is seldom moved.
    const std::size_t heldFrames = held_.size() / 2;
    if (heldFrames > holdFrames_ + 16384) Emit(heldFrames - holdFrames_);
  }

  void Emit(std::size_t frames) {
    if (frames == 0) return;
    OutputFor(heldRate_).Write(held_.data(), frames, heldRate_);
    held_.erase(held_.begin(), held_.begin() + static_cast<std::ptrdiff_t>(frames * 2));
  }

  RenderOutput& OutputFor(double cardRate) {
    if (!out_) {
      std::optional<RenderOutput::Target> target;
      if (file_ != nullptr) {
        target = RenderOutput::Target{file_->Descriptor(), file_->Target(),
                                      options_.format == AudioFormat::kFlac};
      }
      out_ = std::make_unique<RenderOutput>(
          target, options_.nativeRate ? cardRate : static_cast<double>(options_.rate),
          /*measurePeak=*/options_.normalize);
    }
    return *out_;
  }

  const RenderOptions& options_;
  const StagedFile* file_;
  std::unique_ptr<RenderOutput> out_;
  machine::FrameRate cardRate_;
  std::vector<int16_t> held_;  // interleaved stereo, not yet handed on
  double heldRate_ = 0;
  std::size_t holdFrames_ = 0;
  uint64_t written_ = 0;         // card frames taken in
  std::optional<uint64_t> cut_;  // card frames up to the --seconds cut
};

std::filesystem::path OutputFor(const RenderOptions& render, const std::filesystem::path& module) {
  if (render.output) return *render.output;
  return *render.outputDir /
         (module.stem().string() + (render.format == AudioFormat::kFlac ? ".flac" : ".wav"));
}

struct PlayedSong {
  double seconds = 0;    // of sound written
  bool stopped = false;  // by a stop request
  bool rf64 = false;
  uint64_t clipped = 0;      // card output samples held at the rails
  uint64_t cardSamples = 0;  // card output samples taken in (left and right)
  int peak = 0;              // the largest output sample's magnitude
  float dacPeak = 0;         // the largest magnitude the card's DAC was given
  machine::FrameRate cardRate;
};

// Plays the song as render asked into file, the timeline (when asked) into timeline. Without a
// file nothing is written and nothing shown: a pass that only measures.
PlayedSong PlaySong(const MachineOptions& machineOptions, const RenderOptions& render,
                    const std::filesystem::path& module, Traces& traces, const StagedFile* file,
                    std::string* timeline) {
  std::unique_ptr<ModuleSession> session = OpenTracedModuleSession(machineOptions, module, traces);
  // The traces outlive this song's machine (the next file's follows): they let go of it
  // before it goes, however the song ends.
  struct TracesDetach {
    Traces& traces;
    ~TracesDetach() { traces.Detach(); }
  } tracesDetach{traces};
  CheckSongChoices(module, render.channels, render.startOrder);
  ApplyVoiceMask(session->machine(), render.channels);
  RenderSink sink(render, file);
  session->machine().SetAudioSink(&sink);
  const machine::Gf1* card = session->machine().gf1();
  auto clips = [card] { return card != nullptr ? card->ClipCount() : 0; };
  auto dacPeak = [card] { return card != nullptr ? card->DacPeak() : 0.0f; };
  // Taken as the pass ends: the card has made its frames up to that row, no further.
  std::optional<uint64_t> clippedAtEnd;
  std::optional<float> dacPeakAtEnd;
  // However the render ends, the card lets go of the sink before the sink goes (the card hands
  // on what it still holds then, which an ended sink drops).
  struct SinkDetach {
    machine::Machine& machine;
    RenderSink& sink;
    ~SinkDetach() {
      sink.ended = true;
      machine.SetAudioSink(nullptr);
    }
  } detach{session->machine(), sink};

  PassTracker tracker = PassTracker::ForLoadedSong();
  int passes = 0;
  machine::Ticks firstRowTime = 0;
  int order = 0;
  session->Start([&](const RowStart& r) {
    if (sink.ended) return;
    if (!sink.started) {
      // Before --start's order position the song plays unheard.
      if (render.startOrder != 0 && r.order != render.startOrder) return;
      sink.started = true;
      firstRowTime = r.time;
    }
    order = r.order;
    if (tracker.OnRowStart(r.order, r.row, r.loopedBack, r.jumpedBack) && ++passes > render.loops) {
      sink.End(/*cut=*/false);
      clippedAtEnd = clips();
      dacPeakAtEnd = dacPeak();
      return;
    }
    if (timeline != nullptr) {
      char line[96];
      std::snprintf(line, sizeof line, "%.4f %u %u %u %d %d\n",
                    static_cast<double>(r.time - firstRowTime) / machine::kTimerClockHz,
                    unsigned{r.order}, unsigned{r.pattern}, unsigned{r.row}, r.speed, r.tempo);
      *timeline += line;
    }
    if (r.halted) sink.End(/*cut=*/false);  // the song stops on this row
  });

  ProgressBar progress(file != nullptr ? "veska: rendering " + module.filename().string()
                                       : std::string("veska: measuring ") +
                                             module.filename().string() + "'s level");
  const auto wallStart = std::chrono::steady_clock::now();
  // The sink cuts exactly where the pass ends, so the machine can run in long steps.
  const machine::Ticks step = machine::kTimerClockHz / 2;
  // A song that never comes back (a pattern loop that never ends, say) stops at a bound.
  const double maxSeconds = render.seconds ? *render.seconds + 60 : 3600.0 * (render.loops + 1);
  const auto limit = static_cast<machine::Ticks>(maxSeconds * machine::kTimerClockHz);
  const machine::Ticks begin = session->machine().clock().Now();
  while (!sink.ended && veska::speed != 0 && !StopRequested() &&
         session->machine().clock().Now() - begin < limit) {
    session->Advance(step);
    if (progress.Enabled() &&
        std::chrono::steady_clock::now() - wallStart > std::chrono::seconds(1)) {
      const double done =
          render.seconds
              ? sink.Seconds() / *render.seconds
              : (passes + static_cast<double>(order) / std::max<int>(veska::orderCount, 1)) /
                    (render.loops + 1);
      char detail[48];
      std::snprintf(detail, sizeof detail, "%.0f s of sound", sink.Seconds());
      progress.Update(done, detail);
    }
  }
  progress.Finish();
  const bool stopped = StopRequested() && !sink.ended;
  if (render.startOrder != 0 && !sink.started && !stopped) {
    throw ModuleError(module.string() + ": the song never reaches order position " +
                          std::to_string(render.startOrder),
                      1);
  }
  if (!sink.ended && veska::speed != 0 && !stopped && file != nullptr) {
    std::fprintf(stderr, "veska: %s: the song did not come back within %.0f s; cut there\n",
                 module.c_str(), maxSeconds);
  }
  if (!sink.ended) sink.End(/*cut=*/veska::speed != 0);
  PlayedSong played;
  played.stopped = stopped;
  played.clipped = clippedAtEnd.value_or(clips());
  played.dacPeak = dacPeakAtEnd.value_or(dacPeak());
  played.seconds = sink.Finish(card != nullptr ? card->OutputRate().Hz() : 44100.0);
  played.rf64 = sink.Rf64();
  played.peak = sink.Peak();
  played.cardRate = sink.CardRate();
  played.cardSamples = 2 * sink.CardFrames();
  return played;
}

constexpr double kNormalizedPeakDb = -1.0;

// The gain that puts the song's peak at -1 dBFS: first passes without a file measure the peak,
// at the asked level unless that clips (a clipped peak says nothing of the true one). Where
// the analog stage rounds the peaks off, the DAC would reach its rails first: then the gain
// stops just below them.
double NormalizedGainDb(const MachineOptions& machineOptions, const RenderOptions& render,
                        const std::filesystem::path& module) {
  Traces none;
  MachineOptions measure = machineOptions;
  for (int attempt = 0; attempt < 6 && !StopRequested(); ++attempt) {
    const PlayedSong pass = PlaySong(measure, render, module, none, nullptr, nullptr);
    if (pass.peak == 0) return machineOptions.gainDb;  // silence stays as it is
    if (pass.clipped == 0 && pass.peak < 32767) {
      const double toTarget = kNormalizedPeakDb - 20 * std::log10(pass.peak / 32768.0);
      const double toRails = -20 * std::log10(pass.dacPeak / 32767.4);
      return measure.gainDb + std::min(toTarget, toRails);
    }
    measure.gainDb -= 12;
  }
  return measure.gainDb;
}

// Renders one module to target; returns the exit code (0, or the stop request's).
int RenderModule(const MachineOptions& machineOptions, const RenderOptions& render,
                 const std::filesystem::path& module, Traces& traces) {
  const std::filesystem::path target = OutputFor(render, module);
  // The output exists (under a temporary name) before anything is rendered.
  StagedFile file(target);
  // The timeline is gathered in memory and written when the render is complete.
  std::optional<StagedFile> timelineFile;
  std::string timeline;
  if (render.timeline) {
    timelineFile.emplace(*render.timeline);
    timeline = "# time_s order pattern row speed tempo\n";
  }
  MachineOptions options = machineOptions;
  if (render.normalize) options.gainDb = NormalizedGainDb(machineOptions, render, module);
  const PlayedSong played =
      PlaySong(options, render, module, traces, &file, timelineFile ? &timeline : nullptr);
  if (timelineFile) {
    WriteAll(timelineFile->Descriptor(), timeline.data(), timeline.size(), timelineFile->Target());
  }
  // A trace that could not be written fails the run before the sound is put in place.
  traces.Flush();
  file.Commit();
  if (timelineFile) timelineFile->Commit();
  std::string notes = played.rf64 ? " (RF64: a WAV past 4 GiB)" : "";
  const machine::FrameRate rate = played.cardRate;
  if (render.nativeRate && rate.numerator % rate.divisor != 0) {
    // The file's header holds a whole number; the frames are the card's own.
    notes += " at the card's " + DescribeRate(rate) + ", stored as " +
             std::to_string(rate.NearestHz()) + " Hz";
  }
  if (render.normalize) {
    char gain[96];
    const double peakDb = 20 * std::log10(std::max(played.peak, 1) / 32768.0);
    std::snprintf(
        gain, sizeof gain, ", gain %+.2f dB%s", options.gainDb,
        peakDb < kNormalizedPeakDb - 0.1 ? ", the peak held below -1 dBFS by the DAC's rails" : "");
    notes += gain;
  }
  notes += ClipNote(played.clipped, played.cardSamples);
  const std::string written = target == "-" ? "standard output" : target.string();
  if (played.stopped) {
    std::fprintf(stderr, "veska: %s: wrote %s: %.2f s so far%s\n", StopReason(), written.c_str(),
                 played.seconds, notes.c_str());
    return StopExitCode();
  }
  std::fprintf(stderr, "veska: wrote %s: %.2f s%s\n", written.c_str(), played.seconds,
               notes.c_str());
  return 0;
}

}  // namespace

int RunRender(const MachineOptions& machineOptions, const RenderOptions& render) {
  StopRequestScope stops;
  int result = 0;
  try {
    Traces traces(machineOptions);
    for (const auto& module : render.modules) {
      int code = 0;
      try {
        code = RenderModule(machineOptions, render, module, traces);
      } catch (const SongUsageError& e) {
        std::fprintf(stderr, "veska: %s\n", e.what());
        code = 64;
      } catch (const ModuleError& e) {
        std::fprintf(stderr, "veska: %s\n", e.what());
        code = e.exitCode();
      }
      if (result == 0) result = code;
      if (StopRequested()) return StopExitCode();
    }
    traces.Flush();
  } catch (const std::exception& e) {
    // An output that cannot be written ends the whole run.
    std::fprintf(stderr, "veska: %s\n", e.what());
    return 1;
  }
  return result;
}

}  // namespace host
