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

constexpr machine::Ticks kStep = machine::kTimerClockHz / 100;  // 10 ms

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

// The card output of a render: held until it is known where the pass ends.
class RenderSink : public machine::AudioSink {
 public:
  void OnAudio(const int16_t* frames, std::size_t frameCount, uint32_t rateHz) override {
    pending.insert(pending.end(), frames, frames + frameCount * 2);
    total += frameCount;
    rate = rateHz;
  }
  std::vector<int16_t> pending;
  uint64_t total = 0;  // card frames produced since power-on
  uint32_t rate = 44100;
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
    RenderSink sink;
    session.machine().SetAudioSink(&sink);

    std::unique_ptr<std::ofstream> timeline;
    if (render.timeline) {
      timeline = std::make_unique<std::ofstream>(*render.timeline);
      if (!*timeline) throw ModuleError(render.timeline->string() + ": cannot create file", 1);
      *timeline << "# time_s order pattern row speed tempo\n";
    }

    PassTracker tracker;
    int passes = 0;
    bool ended = false;
    bool started = false;
    uint64_t startFrame = 0;
    uint64_t endFrame = UINT64_MAX;
    machine::Ticks firstRowTime = 0;
    session.Start([&](const RowStart& r) {
      if (ended) return;
      if (!started) {
        started = true;
        firstRowTime = r.time;
        startFrame = sink.total;
      }
      if (tracker.OnRowStart(r.order, r.row, r.loopRunning) && ++passes > render.loops) {
        ended = true;
        endFrame = sink.total;
        return;
      }
      if (timeline) {
        char line[96];
        std::snprintf(line, sizeof line, "%.4f %u %u %u %d %d\n",
                      static_cast<double>(r.time - firstRowTime) / machine::kTimerClockHz,
                      unsigned{r.order}, unsigned{r.pattern}, unsigned{r.row}, r.speed, r.tempo);
        *timeline << line;
      }
    });

    std::unique_ptr<AudioFileWriter> writer;
    std::unique_ptr<Resampler> resampler;
    std::vector<int16_t> converted;
    uint64_t flushed = 0;  // card frames already handed on (counted from power-on)
    const uint64_t pendingBase = sink.total;
    uint64_t pendingStart = pendingBase;  // card frame index of sink.pending[0]
    (void)flushed;
    const auto limitTicks =
        render.seconds ? static_cast<machine::Ticks>(*render.seconds * machine::kTimerClockHz) : 0;
    machine::Ticks now = session.machine().clock().Now();
    const machine::Ticks safety = static_cast<machine::Ticks>(7200) * machine::kTimerClockHz;
    while (true) {
      session.Advance(kStep);
      now = session.machine().clock().Now();
      uint64_t cut = sink.total;
      if (ended) cut = std::min<uint64_t>(cut, endFrame);
      if (render.seconds && started) {
        const uint64_t limitFrame = startFrame + static_cast<uint64_t>(*render.seconds * sink.rate);
        cut = std::min(cut, limitFrame);
        if (sink.total >= limitFrame) ended = true;
      }
      if (veska::speed == 0 && started) ended = true;
      // Hand on what lies between the first row and the cut.
      const uint64_t from = std::max(pendingStart, started ? startFrame : sink.total);
      if (started && cut > from) {
        const uint32_t outRate = render.nativeRate ? sink.rate : render.rate;
        if (!writer) writer = std::make_unique<AudioFileWriter>(render.output, outRate);
        const int16_t* data = sink.pending.data() + (from - pendingStart) * 2;
        const std::size_t count = static_cast<std::size_t>(cut - from);
        if (render.nativeRate) {
          writer->Write(data, count);
        } else {
          if (!resampler) resampler = std::make_unique<Resampler>(render.rate);
          converted.clear();
          resampler->Process(data, count, sink.rate, converted);
          writer->Write(converted.data(), converted.size() / 2);
        }
      }
      sink.pending.clear();
      pendingStart = sink.total;
      if (ended) break;
      if (now > safety + limitTicks) break;  // a song that never starts a row
    }
    if (!writer)
      writer = std::make_unique<AudioFileWriter>(render.output,
                                                 render.nativeRate ? sink.rate : render.rate);
    if (resampler) {
      converted.clear();
      resampler->Flush(converted);
      writer->Write(converted.data(), converted.size() / 2);
    }
    writer->Close();
    std::fprintf(stderr, "veska: wrote %s: %.2f s\n", render.output.c_str(),
                 static_cast<double>(writer->FramesWritten()) /
                     (render.nativeRate ? sink.rate : render.rate));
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
