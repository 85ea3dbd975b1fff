#include "host/module_player.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <memory>
#include <optional>
#include <string>

#include "host/clip_report.h"
#include "host/module_session.h"
#include "host/pass_tracker.h"
#include "host/render_output.h"
#include "host/song_pass.h"
#include "host/traced_module_session.h"
#include "host/traces.h"
#include "host/voice_mask.h"
#include "machine/gf1/gf1.h"
#include "player/player_state.h"

namespace host {

namespace {

std::string InstrumentName(const veska::Instrument& ins) {
  const auto length = std::min<std::size_t>(static_cast<unsigned char>(ins.name[0]), 27);
  std::string name(ins.name + 1, length);
  while (!name.empty() && (name.back() == ' ' || name.back() == '\0')) name.pop_back();
  for (char& c : name) {
    if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7E) c = ' ';
  }
  return name;
}

std::string FormatTime(double seconds) {
  char text[32];
  const int minutes = static_cast<int>(seconds / 60);
  std::snprintf(text, sizeof text, "%d:%06.3f", minutes, seconds - minutes * 60);
  return text;
}

int ActiveVoices() {
  for (int n = 14; n <= 32; ++n) {
    if (veska::gusRateTable[n] == veska::gusRateFactor) return n;
  }
  return 14;
}

// A rate as it is: "44100 Hz", "38587.5 Hz", "36317.647 Hz (617400/17)" where the decimals
// do not end.
std::string ExactRate(machine::FrameRate rate) {
  char text[64];
  if (rate.numerator % rate.divisor == 0) {
    std::snprintf(text, sizeof text, "%u Hz", rate.numerator / rate.divisor);
    return text;
  }
  std::snprintf(text, sizeof text, "%.3f", rate.Hz());
  std::string hz = text;
  while (hz.back() == '0') hz.pop_back();
  if (uint64_t{rate.numerator} * 1000 % rate.divisor == 0) return hz + " Hz";
  return hz + " Hz (" + std::to_string(rate.numerator) + "/" + std::to_string(rate.divisor) + ")";
}

// The kinds of sample the file holds, with how the card plays those it cannot hold as they
// are: "2 8-bit mono, 1 16-bit stereo (played as 8-bit mono: high bytes, left channel)".
std::string SampleFormats() {
  const bool s3m = veska::moduleFormat == veska::kFormatS3m;
  int counts[2][2] = {};  // [16-bit][stereo]
  int adlib = 0;
  for (int i = 1; i <= std::min<int>(veska::instrumentCount, 99); ++i) {
    const veska::Instrument& ins = veska::instruments[i];
    if (!s3m) {
      if (ins.length > 0) ++counts[0][0];
    } else if (ins.sampleType == 1) {
      ++counts[(ins.flags & 4) != 0][(ins.flags & 2) != 0];
    } else if (ins.sampleType >= 2) {
      ++adlib;
    }
  }
  std::string text;
  const auto add = [&](int count, const char* what) {
    if (count == 0) return;
    text += (text.empty() ? "" : ", ") + std::to_string(count) + " " + what;
  };
  add(counts[0][0], "8-bit mono");
  add(counts[1][0], "16-bit mono (played as 8-bit: high bytes)");
  add(counts[0][1], "8-bit stereo (left channel played)");
  add(counts[1][1], "16-bit stereo (played as 8-bit mono: high bytes, left channel)");
  add(adlib, "AdLib (silent: the card has no FM synthesis)");
  return text.empty() ? "none" : text;
}

// The card output of a render, handed on from the first row of the song to the end of the
// pass (or the cut): straight to the file at the card's rate, or through the resampler.
// A render without a file only measures what it would have written.
class RenderSink : public machine::AudioSink {
 public:
  RenderSink(const RenderOptions& options, bool toFile) : options_(options), toFile_(toFile) {}

  void OnAudio(const int16_t* frames, std::size_t frameCount, machine::FrameRate rate) override {
    if (!started || ended) return;
    // The cut counts card frames, at the rate the song starts with.
    if (options_.seconds && !cut_) {
      cut_ = static_cast<uint64_t>(*options_.seconds * rate.Hz() + 0.5);
    }
    if (cut_) {
      if (written_ >= *cut_) {
        ended = true;
        return;
      }
      frameCount = static_cast<std::size_t>(std::min<uint64_t>(frameCount, *cut_ - written_));
    }
    written_ += frameCount;
    OutputFor(rate).Write(frames, frameCount, rate.Hz());
  }

  // Drains the resampler and completes the file; returns the seconds written.
  double Finish(machine::FrameRate fallbackRate) {
    RenderOutput& out = OutputFor(fallbackRate);
    return static_cast<double>(out.Finish()) / out.Rate();
  }
  const RenderOutput& Output() const { return *out_; }
  // The card's rate the render started at (the file's, with --native-rate).
  machine::FrameRate CardRate() const { return cardRate_; }
  uint64_t CardFrames() const { return written_; }

  bool started = false;
  bool ended = false;

 private:
  RenderOutput& OutputFor(machine::FrameRate cardRate) {
    if (!out_) {
      cardRate_ = cardRate;
      out_ = std::make_unique<RenderOutput>(
          toFile_ ? std::optional(options_.output) : std::nullopt,
          options_.nativeRate ? cardRate.Hz() : static_cast<double>(options_.rate));
    }
    return *out_;
  }

  const RenderOptions& options_;
  const bool toFile_;
  std::unique_ptr<RenderOutput> out_;
  machine::FrameRate cardRate_;
  uint64_t written_ = 0;         // card frames handed on
  std::optional<uint64_t> cut_;  // card frames up to the --seconds cut
};

struct RenderResult {
  double seconds = 0;
  uint64_t clipped = 0;      // card output samples held at the rails
  uint64_t cardSamples = 0;  // card output samples rendered (left and right)
  int peak = 0;              // the largest output sample's magnitude
  float dacPeak = 0;         // the largest magnitude the card's DAC was given
  machine::FrameRate cardRate;
};

// One render of the song; without toFile nothing is written (no file, no timeline).
RenderResult RenderSong(const MachineOptions& machineOptions, const RenderOptions& render,
                        bool toFile) {
  std::unique_ptr<ModuleSession> sessionHolder;
  // Declared after the session so that they are detached before it goes.
  Traces traces(toFile ? machineOptions : MachineOptions{});
  sessionHolder = OpenTracedModuleSession(machineOptions, render.module, traces);
  ModuleSession& session = *sessionHolder;
  ApplyVoiceMask(session.machine(), render.solo, render.mute);
  RenderSink sink(render, toFile);
  session.machine().SetAudioSink(&sink);
  const machine::Gf1* card = session.machine().gf1();
  auto clips = [card] { return card != nullptr ? card->ClipCount() : 0; };
  auto dacPeak = [card] { return card != nullptr ? card->DacPeak() : 0.0f; };
  std::optional<uint64_t> clippedAtEnd;
  std::optional<float> dacPeakAtEnd;

  std::unique_ptr<std::ofstream> timeline;
  if (render.timeline && toFile) {
    timeline = std::make_unique<std::ofstream>(*render.timeline);
    if (!*timeline) throw ModuleError(render.timeline->string() + ": cannot create file", 1);
    *timeline << "# time_s order pattern row speed tempo\n";
  }

  PassTracker tracker = PassTracker::ForLoadedSong();
  int passes = 0;
  machine::Ticks firstRowTime = 0;
  session.Start([&](const RowStart& r) {
    if (sink.ended) return;
    if (!sink.started) {
      sink.started = true;
      firstRowTime = r.time;
    }
    if (tracker.OnRowStart(r.order, r.row, r.loopedBack, r.jumpedBack) && ++passes > render.loops) {
      sink.ended = true;
      clippedAtEnd = clips();  // the card has made its frames up to this row, no further
      dacPeakAtEnd = dacPeak();
      return;
    }
    if (timeline) {
      char line[96];
      std::snprintf(line, sizeof line, "%.4f %u %u %u %d %d\n",
                    static_cast<double>(r.time - firstRowTime) / machine::kTimerClockHz,
                    unsigned{r.order}, unsigned{r.pattern}, unsigned{r.row}, r.speed, r.tempo);
      *timeline << line;
    }
    if (r.halted) sink.ended = true;  // the song stops on this row
  });

  // The sink cuts exactly where the pass ends, so the machine can run in long steps.
  const machine::Ticks step = machine::kTimerClockHz / 2;
  // A song that never comes back (a pattern loop that never ends, say) stops at a bound.
  const double maxSeconds = render.seconds ? *render.seconds + 60 : 3600.0 * (render.loops + 1);
  const auto limit = static_cast<machine::Ticks>(maxSeconds * machine::kTimerClockHz);
  const machine::Ticks begin = session.machine().clock().Now();
  while (!sink.ended && veska::speed != 0 && session.machine().clock().Now() - begin < limit) {
    session.Advance(step);
  }
  if (!sink.ended && veska::speed != 0 && toFile) {
    std::fprintf(stderr, "veska: %s: the song did not come back within %.0f s; cut there\n",
                 render.module.c_str(), maxSeconds);
  }
  RenderResult result;
  result.clipped = clippedAtEnd.value_or(clips());
  result.dacPeak = dacPeakAtEnd.value_or(dacPeak());
  result.seconds = sink.Finish(card != nullptr ? card->OutputRate() : machine::FrameRate{});
  result.peak = sink.Output().Peak();
  result.cardRate = sink.CardRate();
  result.cardSamples = 2 * sink.CardFrames();
  if (timeline) {
    timeline->close();
    if (!*timeline) throw ModuleError(render.timeline->string() + ": write error", 1);
  }
  return result;
}

constexpr double kNormalizedPeakDb = -1.0;

// The gain that puts the song's peak at -1 dBFS: first passes without a file measure the peak,
// at the asked level unless that clips (a clipped peak says nothing of the true one). Where
// the analog stage rounds the peaks off, the DAC would reach its rails first: then the gain
// stops just below them.
double NormalizedGainDb(const MachineOptions& machineOptions, const RenderOptions& render) {
  MachineOptions measure = machineOptions;
  for (int attempt = 0; attempt < 6; ++attempt) {
    const RenderResult pass = RenderSong(measure, render, /*toFile=*/false);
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

}  // namespace

int RunInfo(const MachineOptions& machineOptions, const InfoOptions& info) {
  try {
    SongPass pass = MeasurePass(machineOptions, info.module);
    // A fresh load for the song data (the pass left the player running).
    ModuleSession session(machineOptions, info.module, /*withCard=*/false);
    const bool s3m = veska::moduleFormat == veska::kFormatS3m;
    std::printf("file:        %s\n", info.module.c_str());
    std::printf("format:      %s\n", s3m ? "S3M (Scream Tracker 3)" : "MOD (ProTracker)");
    {
      std::ifstream in(info.module, std::ios::binary);
      char title[29] = {};
      char signature[5] = {};
      in.read(title, s3m ? 28 : 20);
      if (s3m) {
        in.seekg(44);
        in.read(signature, 4);
      } else {
        in.seekg(1080);
        in.read(signature, 4);
      }
      for (char& c : title) {
        if (c != 0 &&
            (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7E))
          c = ' ';
      }
      for (char& c : signature) {
        if (c != 0 &&
            (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7E))
          c = '?';
      }
      const bool oldMod = !s3m && veska::instrumentCount == 15;
      std::printf("signature:   %s\n", oldMod ? "(none: the 15-sample format)" : signature);
      std::printf("title:       %s\n", title);
    }
    std::printf("channels:    %d (%d played)\n", veska::channelCount, veska::activeChannels);
    std::printf("orders:      %d:", veska::orderCount);
    for (int i = 0; i < veska::orderCount; ++i) {
      if (veska::orderList[i] == veska::kOrderSkip) {
        std::printf(" +");
      } else {
        std::printf(" %u", veska::orderList[i]);
      }
    }
    std::printf("\npatterns:    %d\n", veska::patternCount);
    std::printf("speed/tempo: %d/%d\n", veska::initialSpeed, veska::initialTempo);
    const int voices = ActiveVoices();
    std::printf("card:        %d voices, output %s\n", voices,
                ExactRate({617400, static_cast<uint32_t>(std::max(voices, 14))}).c_str());
    // Card memory from address 16 on holds the samples (the first 16 bytes stay silent).
    const uint32_t memory = veska::cardMemoryNext;
    const uint32_t capacity = machineOptions.gusMemoryKb * 1024;
    std::printf("card memory: %u bytes of samples, %u bytes used of %u\n", memory - 16, memory,
                capacity);
    if (memory > capacity) {
      std::printf(
          "warning:     the samples need more than the card's %u KB: what lies beyond is lost and "
          "plays as silence\n",
          machineOptions.gusMemoryKb);
    }
    const double seconds = static_cast<double>(pass.length) / machine::kTimerClockHz;
    std::printf("length:      %s (%zu rows%s)\n", FormatTime(seconds).c_str(), pass.rows.size(),
                pass.halted ? ", the song halts" : "");
    std::printf("samples:     %s\n", SampleFormats().c_str());
    std::printf("instruments: %d\n", veska::instrumentCount);
    std::printf("  no  name                         length  loop start    loop end  c4 speed\n");
    for (int i = 1; i <= std::min<int>(veska::instrumentCount, 99); ++i) {
      const veska::Instrument& ins = veska::instruments[i];
      std::printf("  %2d  %-27s %8u  ", i, InstrumentName(ins).c_str(), ins.length);
      if (ins.loopOn) {
        std::printf("%10u  %10u", ins.loopStart, ins.loopEnd);
      } else {
        std::printf("%10s  %10s", "-", "-");
      }
      std::printf("  %8u\n", ins.c4Speed);
    }
  } catch (const ModuleError& e) {
    std::fprintf(stderr, "veska: %s\n", e.what());
    return e.exitCode();
  }
  return 0;
}

int RunRender(const MachineOptions& machineOptions, const RenderOptions& render) {
  try {
    MachineOptions options = machineOptions;
    if (render.normalize) options.gainDb = NormalizedGainDb(machineOptions, render);
    const RenderResult result = RenderSong(options, render, /*toFile=*/true);
    std::string rate;
    if (render.nativeRate &&
        result.cardRate.NearestHz() * result.cardRate.divisor != result.cardRate.numerator) {
      // The file's header holds a whole number; the frames are the card's own.
      rate = " at the card's " + ExactRate(result.cardRate) + ", stored as " +
             std::to_string(result.cardRate.NearestHz()) + " Hz";
    }
    char gain[96] = "";
    if (render.normalize) {
      const double peakDb = 20 * std::log10(std::max(result.peak, 1) / 32768.0);
      std::snprintf(
          gain, sizeof gain, ", gain %+.2f dB%s", options.gainDb,
          peakDb < kNormalizedPeakDb - 0.1 ? ", peak held below -1 dBFS by the DAC's rails" : "");
    }
    std::fprintf(stderr, "veska: wrote %s: %.2f s%s%s%s\n", render.output.c_str(), result.seconds,
                 rate.c_str(), gain, ClipNote(result.clipped, result.cardSamples).c_str());
  } catch (const ModuleError& e) {
    std::fprintf(stderr, "veska: %s\n", e.what());
    return e.exitCode();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "veska: %s\n", e.what());
    return 1;
  }
  return 0;
}

}  // namespace host
