// veska play: a module through the speakers with a live status line.
#include <SDL.h>

#include <array>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <memory>
#include <string>

#include "host/audio_fifo.h"
#include "host/clip_report.h"
#include "host/module_player.h"
#include "host/module_session.h"
#include "host/pass_tracker.h"
#include "host/song_pass.h"
#include "host/terminal_keys.h"
#include "host/traced_module_session.h"
#include "host/traces.h"
#include "host/voice_mask.h"
#include "machine/gf1/gf1.h"
#include "machine/port_bus.h"
#include "player/player_state.h"

namespace host {

namespace {

std::atomic<bool> stopRequested{false};
extern "C" void OnStopSignal(int) {
  stopRequested = true;
}

constexpr int kMeterSteps = 8;

struct Player {
  MachineOptions options;
  PlayOptions play;
  std::unique_ptr<ModuleSession> session;
  // After the session, so that the traces are detached before it goes.
  Traces traces;
  int runs = 0;
  std::unique_ptr<AudioFifo> fifo;
  uint32_t deviceRate = 48000;
  PassTracker tracker{0, 0};
  int seekTarget = 0;
  bool seekReached = true;
  machine::Ticks firstRowTime = 0;
  bool started = false;
  std::atomic<bool> passEnded{false};
  std::atomic<machine::Ticks> songTime{0};
  std::atomic<uint8_t> order{0}, pattern{0}, row{0};
  std::atomic<int16_t> speed{0}, tempo{0};
  std::array<std::atomic<uint8_t>, 32> level{};
  std::string error;
  // Card output samples clipped, and heard, over all runs (each seek starts a new machine).
  uint64_t clipped = 0, samples = 0;

  void CountClips() {
    if (!session || !fifo) return;
    if (const machine::Gf1* card = session->machine().gf1()) clipped += card->ClipCount();
    samples += 2 * fifo->FramesIn();
  }

  void OnRow(const RowStart& r) {
    if (!started) {
      started = true;
      firstRowTime = r.time;
    }
    if (tracker.OnRowStart(r.order, r.row, r.loopedBack, r.jumpedBack) || r.halted)
      passEnded = true;
    order = r.order;
    pattern = r.pattern;
    row = r.row;
    speed = r.speed;
    tempo = r.tempo;
  }

  // A fresh run of the song from the start, played silently up to the first row at order
  // target (or to the end of the pass, when the song never gets there).
  void Restart(int target) {
    CountClips();
    traces.Detach();
    session.reset();
    // Each run starts a new machine, whose virtual time begins at 0 again.
    if (runs++ > 0) {
      traces.Comment("the song starts again (seek to order " + std::to_string(target) + ")");
    }
    session = OpenTracedModuleSession(options, play.modules.front(), traces);
    ApplyVoiceMask(session->machine(), play.channels);
    tracker = PassTracker::ForLoadedSong();
    started = false;
    passEnded = false;
    seekTarget = target;
    seekReached = target <= 0;
    session->Start([this](const RowStart& r) {
      OnRow(r);
      if (r.order == seekTarget) seekReached = true;
    });
    const machine::Ticks step = machine::kTimerClockHz / 1000;
    while (!seekReached && !passEnded.load() && veska::speed != 0) session->Advance(step);
    if (passEnded.load() && target > 0) {
      // Past the end: start over from the first order instead.
      Restart(0);
      return;
    }
    fifo = std::make_unique<AudioFifo>(deviceRate);
    session->machine().SetAudioSink(fifo.get());
  }

  void Fill(int16_t* out, std::size_t frames) {
    try {
      machine::Machine& m = session->machine();
      while (fifo->Available() < frames && !passEnded.load()) {
        const std::size_t missing = frames - fifo->Available();
        m.Advance(static_cast<machine::Ticks>(missing) * machine::kTimerClockHz / deviceRate + 64);
        if (veska::speed == 0) passEnded = true;
      }
      if (machine::Gf1* card = m.gf1()) {
        for (int v = 0; v < 32; ++v) {
          const machine::Gf1VoiceRegisters regs = card->VoiceRegisters(static_cast<unsigned>(v));
          const bool stopped = (regs.control & 0x03) != 0;
          const int loudness = stopped ? 0 : std::max(0, (regs.volume >> 8) - 0xA0);
          level[static_cast<size_t>(v)] = static_cast<uint8_t>(loudness * kMeterSteps / 0x5F);
        }
      }
      songTime = started ? m.clock().Now() - firstRowTime : 0;
    } catch (const std::exception& e) {
      error = e.what();
      passEnded = true;
    }
    const std::size_t got = fifo->Take(out, frames);
    std::fill(out + got * 2, out + frames * 2, int16_t{0});
  }
};

void AudioCallback(void* userdata, Uint8* stream, int len) {
  static_cast<Player*>(userdata)->Fill(reinterpret_cast<int16_t*>(stream),
                                       static_cast<std::size_t>(len) / 4);
}

int NextOrder(int from, int direction) {
  int o = from + direction;
  while (o >= 0 && o < veska::orderCount && veska::orderList[o] == veska::kOrderSkip)
    o += direction;
  if (o < 0) return 0;
  if (o >= veska::orderCount) return from;
  return o;
}

std::string Clock(double seconds) {
  char text[16];
  std::snprintf(text, sizeof text, "%d:%04.1f", static_cast<int>(seconds / 60),
                seconds - 60 * static_cast<int>(seconds / 60));
  return text;
}

}  // namespace

int RunPlay(const MachineOptions& machineOptions, const PlayOptions& play) {
  double length = 0;
  try {
    length = static_cast<double>(MeasurePass(machineOptions, play.modules.front()).length) /
             machine::kTimerClockHz;
  } catch (const ModuleError& e) {
    std::fprintf(stderr, "veska: %s\n", e.what());
    return e.exitCode();
  }
  if (SDL_Init(SDL_INIT_AUDIO) != 0) {
    std::fprintf(stderr, "veska: no sound device: %s (try veska render FILE -o OUT.wav)\n",
                 SDL_GetError());
    return 1;
  }
  Player player;
  player.options = machineOptions;
  player.options.realTime = true;
  player.play = play;
  try {
    player.traces = Traces(machineOptions);
  } catch (const std::exception& e) {
    SDL_Quit();
    std::fprintf(stderr, "veska: %s\n", e.what());
    return 1;
  }
  SDL_AudioSpec want{};
  want.freq = 48000;
  want.format = AUDIO_S16SYS;
  want.channels = 2;
  want.samples = 256;
  while (want.samples * 2 <= 48000 * play.audioLatencyMs / 1000) want.samples *= 2;
  want.callback = &AudioCallback;
  want.userdata = &player;
  SDL_AudioSpec have{};
  const SDL_AudioDeviceID device =
      SDL_OpenAudioDevice(nullptr, 0, &want, &have, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
  if (device == 0) {
    std::fprintf(stderr, "veska: cannot open the sound device: %s\n", SDL_GetError());
    SDL_Quit();
    return 1;
  }
  player.deviceRate = static_cast<uint32_t>(have.freq);
  try {
    player.Restart(0);
  } catch (const ModuleError& e) {
    SDL_CloseAudioDevice(device);
    SDL_Quit();
    std::fprintf(stderr, "veska: %s\n", e.what());
    return e.exitCode();
  }

  stopRequested = false;
  auto previousInt = std::signal(SIGINT, &OnStopSignal);
  auto previousTerm = std::signal(SIGTERM, &OnStopSignal);
  bool paused = false;
  {
    TerminalKeys keys;
    SDL_PauseAudioDevice(device, 0);
    std::fprintf(stderr, "veska: playing %s (space pause, q quit, left/right order)\n",
                 play.modules.front().c_str());
    while (!stopRequested.load() && !player.passEnded.load()) {
      const Key key = keys.Read(50);
      if (key == Key::kQuit) break;
      if (key == Key::kSpace) {
        paused = !paused;
        SDL_PauseAudioDevice(device, paused ? 1 : 0);
      }
      if (key == Key::kLeft || key == Key::kRight) {
        const int target = NextOrder(player.order.load(), key == Key::kLeft ? -1 : 1);
        SDL_LockAudioDevice(device);
        try {
          player.Restart(target);
        } catch (const ModuleError& e) {
          player.error = e.what();
          player.passEnded = true;
        }
        SDL_UnlockAudioDevice(device);
      }
      std::string meter;
      for (int ch = 0; ch < std::min<int>(veska::activeChannels, 32); ++ch) {
        static const char* const kBars[] = {" ",      "\u2581", "\u2582", "\u2583", "\u2584",
                                            "\u2585", "\u2586", "\u2587", "\u2588"};
        meter += kBars[std::min<int>(player.level[static_cast<size_t>(ch)].load(), kMeterSteps)];
      }
      std::fprintf(
          stderr, "\r%s / %s  order %3u pattern %3u row %2u  speed %2d tempo %3d  |%s|%s\033[K",
          Clock(static_cast<double>(player.songTime.load()) / machine::kTimerClockHz).c_str(),
          Clock(length).c_str(), unsigned{player.order.load()}, unsigned{player.pattern.load()},
          unsigned{player.row.load()}, player.speed.load(), player.tempo.load(), meter.c_str(),
          paused ? "  paused" : "");
      std::fflush(stderr);
    }
    // At the end of the pass, let the device play out what it still holds.
    if (player.passEnded.load() && player.error.empty() && !paused) {
      SDL_Delay(static_cast<Uint32>(2 * play.audioLatencyMs + 50));
    }
    std::fprintf(stderr, "\n");
  }
  std::signal(SIGINT, previousInt);
  std::signal(SIGTERM, previousTerm);
  SDL_CloseAudioDevice(device);
  SDL_Quit();
  player.CountClips();
  if (player.clipped != 0) {
    std::fprintf(stderr, "veska: played %s%s\n", play.modules.front().c_str(),
                 ClipNote(player.clipped, player.samples).c_str());
  }
  if (!player.error.empty()) {
    std::fprintf(stderr, "veska: %s\n", player.error.c_str());
    return 1;
  }
  return 0;
}

}  // namespace host
