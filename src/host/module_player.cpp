#include "host/module_player.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <optional>
#include <string>

#include "host/module_session.h"
#include "host/pass_tracker.h"
#include "host/render_output.h"
#include "host/song_pass.h"
#include "host/traced_module_session.h"
#include "host/traces.h"
#include "host/voice_mask.h"
#include "loader/load_mod.h"
#include "loader/load_s3m.h"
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

// The card's rate as it is, 617400 / voices: "44100 Hz", "38587.5 Hz", "36317.647 Hz
// (617400/17)" where the decimals do not end.
std::string ExactCardRate(int voices) {
  const uint32_t n = static_cast<uint32_t>(std::max(voices, 14));
  char text[64];
  if (617400u % n == 0) {
    std::snprintf(text, sizeof text, "%u Hz", 617400u / n);
    return text;
  }
  std::snprintf(text, sizeof text, "%.3f", 617400.0 / n);
  std::string rate = text;
  while (rate.back() == '0') rate.pop_back();
  const bool ends = 617400u * 1000 % n == 0;
  if (ends) return rate + " Hz";
  return rate + " Hz (617400/" + std::to_string(n) + ")";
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
class RenderSink : public machine::AudioSink {
 public:
  explicit RenderSink(const RenderOptions& options) : options_(options) {}

  void OnAudio(const int16_t* frames, std::size_t frameCount, uint32_t rateHz) override {
    if (!started || ended) return;
    // The cut counts card frames, at the rate the song starts with.
    if (options_.seconds && !cut_) cut_ = static_cast<uint64_t>(*options_.seconds * rateHz + 0.5);
    if (cut_) {
      if (written_ >= *cut_) {
        ended = true;
        return;
      }
      frameCount = static_cast<std::size_t>(std::min<uint64_t>(frameCount, *cut_ - written_));
    }
    written_ += frameCount;
    OutputFor(rateHz).Write(frames, frameCount, rateHz);
  }

  // Drains the resampler and completes the file; returns the seconds written.
  double Finish(uint32_t fallbackRate) {
    RenderOutput& out = OutputFor(fallbackRate);
    return static_cast<double>(out.Finish()) / out.Rate();
  }

  bool started = false;
  bool ended = false;

 private:
  RenderOutput& OutputFor(uint32_t cardRate) {
    if (!out_) {
      out_ = std::make_unique<RenderOutput>(options_.output,
                                            options_.nativeRate ? cardRate : options_.rate);
    }
    return *out_;
  }

  const RenderOptions& options_;
  std::unique_ptr<RenderOutput> out_;
  uint64_t written_ = 0;         // card frames handed on
  std::optional<uint64_t> cut_;  // card frames up to the --seconds cut
};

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
      // Title and signature as the loader read them, from the header it keeps.
      char title[sizeof veska::s3mHeader.title + 1] = {};
      char signature[sizeof veska::s3mHeader.signature + 1] = {};
      if (s3m) {
        std::memcpy(title, veska::s3mHeader.title, sizeof veska::s3mHeader.title);
        std::memcpy(signature, veska::s3mHeader.signature, sizeof veska::s3mHeader.signature);
      } else {
        std::memcpy(title, veska::modHeader.title, sizeof veska::modHeader.title);
        std::memcpy(signature, veska::modHeader.signature, sizeof veska::modHeader.signature);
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
    std::printf("card:        %d voices, output %s\n", voices, ExactCardRate(voices).c_str());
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
    std::unique_ptr<ModuleSession> sessionHolder;
    // Declared after the session so that they are detached before it goes.
    Traces traces(machineOptions);
    sessionHolder = OpenTracedModuleSession(machineOptions, render.module, traces);
    ModuleSession& session = *sessionHolder;
    ApplyVoiceMask(session.machine(), render.solo, render.mute);
    RenderSink sink(render);
    session.machine().SetAudioSink(&sink);

    std::unique_ptr<std::ofstream> timeline;
    if (render.timeline) {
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
      if (tracker.OnRowStart(r.order, r.row, r.loopedBack, r.jumpedBack) &&
          ++passes > render.loops) {
        sink.ended = true;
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
    if (!sink.ended && veska::speed != 0) {
      std::fprintf(stderr, "veska: %s: the song did not come back within %.0f s; cut there\n",
                   render.module.c_str(), maxSeconds);
    }
    const double seconds = sink.Finish(44100);
    if (timeline) {
      timeline->close();
      if (!*timeline) throw ModuleError(render.timeline->string() + ": write error", 1);
    }
    std::fprintf(stderr, "veska: wrote %s: %.2f s\n", render.output.c_str(), seconds);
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
