#include "host/module_player.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>

#include "host/audio_file_writer.h"
#include "host/module_session.h"
#include "host/pass_tracker.h"
#include "host/resampler.h"
#include "host/song_pass.h"
#include "host/traced_module_session.h"
#include "host/traces.h"
#include "host/voice_mask.h"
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

uint32_t CardRate(int voices) {
  return 617400u / static_cast<uint32_t>(std::max(voices, 14));
}

// The card output of a render, handed on from the first row of the song to the end of the
// pass (or the cut): straight to the file at the card's rate, or through the resampler.
class RenderSink : public machine::AudioSink {
 public:
  explicit RenderSink(const RenderOptions& options) : options_(options) {}

  void OnAudio(const int16_t* frames, std::size_t frameCount, uint32_t rateHz) override {
    if (!started || ended) return;
    if (cutFrames_ != 0) {
      if (written_ >= cutFrames_) {
        ended = true;
        return;
      }
      frameCount = static_cast<std::size_t>(std::min<uint64_t>(frameCount, cutFrames_ - written_));
    }
    if (cutSeconds_ == 0 && options_.seconds) {
      // The cut counts card frames, at the rate the song starts with.
      cutFrames_ = static_cast<uint64_t>(*options_.seconds * rateHz + 0.5);
      cutSeconds_ = *options_.seconds;
      if (cutFrames_ == 0) {
        ended = true;
        return;
      }
      frameCount = static_cast<std::size_t>(std::min<uint64_t>(frameCount, cutFrames_));
    }
    written_ += frameCount;
    OutputFor(rateHz).Write(frames, frameCount, rateHz);
  }

  // Drains the resampler and completes the file; returns the seconds written.
  double Finish(uint32_t fallbackRate) {
    OutputFor(fallbackRate).Finish();
    return static_cast<double>(out_->writer.FramesWritten()) / out_->rate;
  }

  bool started = false;
  bool ended = false;

 private:
  // The card hands on about a millisecond at a time: gathered into large blocks before they
  // go to the resampler and the file.
  struct Output {
    static constexpr std::size_t kBlockFrames = 1 << 15;
    Output(const std::filesystem::path& path, uint32_t rateHz)
        : writer(path, rateHz), rate(rateHz) {
      block.reserve(2 * kBlockFrames);
    }
    void Write(const int16_t* frames, std::size_t count, uint32_t inputRate) {
      if (inputRate != blockRate || block.size() + 2 * count > 2 * kBlockFrames) Pass();
      blockRate = inputRate;
      block.insert(block.end(), frames, frames + 2 * count);
    }
    void Pass() {
      if (block.empty()) return;
      const std::size_t count = block.size() / 2;
      // Nothing to convert while the card runs at the output rate.
      if (!resampler && blockRate == rate) {
        writer.Write(block.data(), count);
      } else {
        if (!resampler) resampler = std::make_unique<Resampler>(rate, ResamplerQuality::k16Bit);
        converted.clear();
        resampler->Process(block.data(), count, blockRate, converted);
        writer.Write(converted.data(), converted.size() / 2);
      }
      block.clear();
    }
    void Finish() {
      Pass();
      if (resampler) {
        converted.clear();
        resampler->Flush(converted);
        writer.Write(converted.data(), converted.size() / 2);
      }
      writer.Close();
    }
    AudioFileWriter writer;
    uint32_t rate;
    std::vector<int16_t> block;
    uint32_t blockRate = 0;
    std::unique_ptr<Resampler> resampler;
    std::vector<int16_t> converted;
  };

  Output& OutputFor(uint32_t cardRate) {
    if (!out_) {
      out_ =
          std::make_unique<Output>(options_.output, options_.nativeRate ? cardRate : options_.rate);
    }
    return *out_;
  }

  const RenderOptions& options_;
  std::unique_ptr<Output> out_;
  uint64_t written_ = 0;  // card frames handed on
  uint64_t cutFrames_ = 0;
  double cutSeconds_ = 0;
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
      std::printf("signature:   %s\n", s3m ? "SCRM" : (in ? signature : "(none: 15 samples)"));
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
    std::printf("card:        %d voices, output %u Hz\n", voices, CardRate(voices));
    const uint32_t memory = veska::cardMemoryNext;
    const uint32_t capacity = machineOptions.gusMemoryKb * 1024;
    std::printf("card memory: %u bytes of %u\n", memory, capacity);
    if (memory > capacity) {
      std::printf(
          "warning:     the samples need more than the card's %u KB: they wrap in card memory\n",
          machineOptions.gusMemoryKb);
    }
    const double seconds = static_cast<double>(pass.length) / machine::kTimerClockHz;
    std::printf("length:      %s (%zu rows%s)\n", FormatTime(seconds).c_str(), pass.rows.size(),
                pass.halted ? ", the song halts" : "");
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
