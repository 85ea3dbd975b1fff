// veska play: modules through the speakers, one after the other, with keys and a status line
// that fits the terminal.
#include <SDL.h>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/clip_report.h"
#include "host/exit_report.h"
#include "host/module_player.h"
#include "host/module_session.h"
#include "host/pass_tracker.h"
#include "host/realtime_audio.h"
#include "host/song_choices.h"
#include "host/song_pass.h"
#include "host/stop_request.h"
#include "host/terminal_keys.h"
#include "host/traced_module_session.h"
#include "host/traces.h"
#include "host/voice_mask.h"
#include "machine/console.h"
#include "machine/gf1/gf1.h"
#include "machine/port_bus.h"
#include "player/player_state.h"

namespace host {

namespace {

constexpr int kMeterSteps = 8;
constexpr double kSeekSeconds = 10;
constexpr int kVolumeStep = 10;  // percent
constexpr int kMaxVolume = 200;

// Where a new run of the song begins to be heard: an order position, or a time into the song.
struct SeekTarget {
  int order = 0;
  std::optional<machine::Ticks> time;
};

struct Player {
  MachineOptions options;
  PlayOptions play;
  std::filesystem::path module;
  std::unique_ptr<ModuleSession> session;
  // After the session, so that the traces are detached before it goes.
  Traces traces;
  std::unique_ptr<RealtimeAudio> audio;
  int runs = 0;
  uint32_t deviceRate = 48000;
  uint32_t deviceBufferFrames = 0;
  PassTracker tracker{0, 0};
  SeekTarget seek;
  bool seekReached = true;
  std::atomic<machine::Ticks> firstRowTime{0};
  machine::Ticks resumeAt = 0;  // where the run is first heard
  std::atomic<bool> started{false};
  std::atomic<bool> passEnded{false};
  std::atomic<uint8_t> order{0}, pattern{0}, row{0};
  std::atomic<int16_t> speed{0}, tempo{0};
  std::array<std::atomic<uint8_t>, 32> level{};
  std::atomic<int> volume{100};
  std::atomic<uint32_t> keyMuted{0};  // channels the number keys silenced
  // Card output samples clipped, and heard, over all runs of the song (each seek starts a new
  // machine). With the device locked.
  uint64_t clipped = 0, samples = 0;

  void CountClips() {
    if (!session || !audio) return;
    if (const machine::Gf1* card = session->machine().gf1()) clipped += card->ClipCount();
    samples += 2 * audio->FramesIn();
  }

  // Ends the run that plays now (its clips counted), the traces let go of its machine first.
  void Close() {
    CountClips();
    audio.reset();
    traces.Detach();
    session.reset();
  }

  void OnRow(const RowStart& r) {
    if (!started.load()) {
      started = true;
      firstRowTime = r.time;
    }
    if (!seekReached) {
      seekReached = seek.time ? r.time - firstRowTime >= *seek.time : r.order == seek.order;
    }
    if (tracker.OnRowStart(r.order, r.row, r.loopedBack, r.jumpedBack) || r.halted)
      passEnded = true;
    order = r.order;
    pattern = r.pattern;
    row = r.row;
    speed = r.speed;
    tempo = r.tempo;
  }

  // A fresh run of the song from the start on a new machine, played unheard up to the target
  // (the machine replays far faster than real time), then heard from there. Call with the
  // audio device locked once it plays.
  void Restart(SeekTarget target) {
    Close();
    // Each run starts a new machine, whose virtual time begins at 0 again.
    if (runs++ > 0) {
      traces.Comment("the song starts again (seek to " +
                     (target.time ? std::to_string(*target.time / machine::kTimerClockHz) + " s"
                                  : "order " + std::to_string(target.order)) +
                     ")");
    }
    session = OpenTracedModuleSession(options, module, traces);
    // Before anything of the song plays: a choice it cannot meet is refused at once.
    CheckSongChoices(module, play.channels, play.startOrder);
    ApplyVoiceMask(session->machine(), play.channels, keyMuted.load());
    tracker = PassTracker::ForLoadedSong();
    started = false;
    passEnded = false;
    seek = target;
    seekReached = !target.time ? target.order <= 0 : *target.time == 0;
    session->Start([this](const RowStart& r) { OnRow(r); });
    const machine::Ticks step = machine::kTimerClockHz / 1000;
    while (!seekReached && !passEnded.load() && veska::speed != 0) session->Advance(step);
    if (passEnded.load() && (target.order > 0 || target.time)) {
      // Past the end of the pass: the end of this song.
      return;
    }
    resumeAt = session->machine().clock().Now();
    audio = std::make_unique<RealtimeAudio>(session->machine(), deviceRate, deviceBufferFrames);
  }

  void ApplyKeyMutes() {
    if (session) ApplyVoiceMask(session->machine(), play.channels, keyMuted.load());
  }

  // Seconds into the song of what is heard now.
  double HeardSeconds() const {
    if (!audio || !started.load()) return 0;
    // Until the sound after a seek is heard, the seek's target.
    const machine::Ticks heard = std::max(audio->HeardTime(), resumeAt);
    return heard > firstRowTime ? static_cast<double>(heard - firstRowTime) / machine::kTimerClockHz
                                : 0;
  }

  void Fill(int16_t* out, std::size_t frames) {
    if (!audio || passEnded.load()) {
      std::fill(out, out + frames * 2, int16_t{0});
      return;
    }
    audio->Fill(out, frames);
    if (veska::speed == 0) passEnded = true;
    const int gain = volume.load();
    if (gain != 100) {
      for (std::size_t i = 0; i < frames * 2; ++i) {
        out[i] = static_cast<int16_t>(std::clamp(out[i] * gain / 100, -32768, 32767));
      }
    }
    if (machine::Gf1* card = session->machine().gf1()) {
      for (int v = 0; v < 32; ++v) {
        const machine::Gf1VoiceRegisters regs = card->VoiceRegisters(static_cast<unsigned>(v));
        const bool stopped = (regs.control & 0x03) != 0;
        const int loudness = stopped ? 0 : std::max(0, (regs.volume >> 8) - 0xA0);
        level[static_cast<size_t>(v)] = static_cast<uint8_t>(loudness * kMeterSteps / 0x5F);
      }
    }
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

// Columns of the terminal the status line is drawn on (standard error, else the keyboard's).
int TerminalColumns() {
  for (int fd : {STDERR_FILENO, STDIN_FILENO}) {
    winsize size{};
    if (isatty(fd) == 1 && ioctl(fd, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) {
      return size.ws_col;
    }
  }
  return 80;
}

// Columns a UTF-8 text takes (every character here is one column wide).
std::size_t Columns(const std::string& text) {
  return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) {
    return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  }));
}

// The status line from its parts, most important first: as many as fit in width columns
// (the first cut short if even it does not).
std::string FitLine(const std::vector<std::string>& parts, std::size_t width) {
  std::string line;
  for (const std::string& part : parts) {
    const std::string next = line.empty() ? part : line + "  " + part;
    if (Columns(next) > width) break;
    line = next;
  }
  if (line.empty() && !parts.empty()) {
    line = parts.front().substr(0, width);
  }
  return line;
}

constexpr const char* kHelpLine =
    "keys: space pause, left/right order, up/down 10 s, +/- volume, 1..9 0 channels, n/p file, "
    "q/esc quit";

// Sound libraries print their complaints (ALSA's lines when there is no device) straight to
// standard error; while the device is looked for they go nowhere instead.
class QuietStderr {
 public:
  QuietStderr() : saved_(dup(STDERR_FILENO)) {
    const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (saved_ >= 0 && null >= 0) dup2(null, STDERR_FILENO);
    if (null >= 0) close(null);
  }
  ~QuietStderr() {
    if (saved_ >= 0) {
      dup2(saved_, STDERR_FILENO);
      close(saved_);
    }
  }
  QuietStderr(const QuietStderr&) = delete;
  QuietStderr& operator=(const QuietStderr&) = delete;

 private:
  int saved_;
};

enum class SongEnd { kDone, kNext, kPrevious, kQuit };

}  // namespace

int RunPlay(const MachineOptions& machineOptions, const PlayOptions& play) {
  SDL_AudioDeviceID device = 0;
  SDL_AudioSpec have{};
  Player player;
  player.options = machineOptions;
  player.options.realTime = true;
  player.play = play;
  try {
    player.traces = Traces(machineOptions);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "veska: %s\n", e.what());
    return 1;
  }
  {
    QuietStderr quiet;
    if (SDL_Init(SDL_INIT_AUDIO) == 0) {
      SDL_AudioSpec want{};
      want.freq = 48000;
      want.format = AUDIO_S16SYS;
      want.channels = 2;
      want.samples = 256;
      while (want.samples * 2 <= 48000 * play.audioLatencyMs / 1000) want.samples *= 2;
      want.callback = &AudioCallback;
      want.userdata = &player;
      device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
    }
  }
  if (device == 0) {
    std::fprintf(stderr,
                 "veska: no sound device (%s); veska render FILE -o OUT.wav writes a file\n",
                 SDL_GetError());
    SDL_Quit();
    return 1;
  }
  player.deviceRate = static_cast<uint32_t>(have.freq);
  player.deviceBufferFrames = have.samples;

  StopRequestScope stops;
  int result = 0;
  bool paused = false;
  bool showHelp = false;
  std::optional<int> programExit;
  // A new run of the song under the device lock, the pause kept; on a failure the device lets
  // go of the run before the lock does.
  auto restart = [&](SeekTarget target) {
    SDL_LockAudioDevice(device);
    try {
      player.Restart(target);
      if (player.audio) player.audio->SetPaused(paused);
    } catch (...) {
      player.audio.reset();
      SDL_UnlockAudioDevice(device);
      throw;
    }
    SDL_UnlockAudioDevice(device);
  };
  {
    TerminalKeys keys;
    const bool statusLine = isatty(STDERR_FILENO) == 1 || isatty(STDIN_FILENO) == 1;
    std::size_t index = 0;
    while (index < play.modules.size() && !StopRequested() && !programExit) {
      player.module = play.modules[index];
      double length = 0;
      SongEnd end = SongEnd::kDone;
      try {
        length = static_cast<double>(MeasurePass(machineOptions, player.module).length) /
                 machine::kTimerClockHz;
        player.runs = 0;
        restart({play.startOrder, std::nullopt});
        SDL_PauseAudioDevice(device, 0);
        std::fprintf(stderr, "veska: playing %s (h for keys)\n", player.module.c_str());
        while (!StopRequested() && !player.passEnded.load()) {
          const KeyPress press = keys.Read(50);
          if (player.audio && player.audio->ExitInInterrupt()) {
            programExit = *player.audio->ExitInInterrupt();
            break;
          }
          std::optional<SeekTarget> seek;
          switch (press.key) {
            case Key::kQuit:
              end = SongEnd::kQuit;
              break;
            case Key::kNext:
              end = SongEnd::kNext;
              break;
            case Key::kPrevious:
              end = SongEnd::kPrevious;
              break;
            case Key::kSpace:
              paused = !paused;
              if (player.audio) player.audio->SetPaused(paused);
              break;
            case Key::kLeft:
            case Key::kRight:
              seek = SeekTarget{NextOrder(player.order.load(), press.key == Key::kLeft ? -1 : 1),
                                std::nullopt};
              break;
            case Key::kUp:
            case Key::kDown: {
              const double to =
                  std::max(0.0, player.HeardSeconds() +
                                    (press.key == Key::kUp ? kSeekSeconds : -kSeekSeconds));
              seek = SeekTarget{0, static_cast<machine::Ticks>(to * machine::kTimerClockHz)};
              break;
            }
            case Key::kVolumeUp:
            case Key::kVolumeDown:
              player.volume = std::clamp(
                  player.volume.load() + (press.key == Key::kVolumeUp ? kVolumeStep : -kVolumeStep),
                  0, kMaxVolume);
              break;
            case Key::kDigit: {
              const int channel = press.digit == 0 ? 9 : press.digit - 1;
              player.keyMuted = player.keyMuted.load() ^ (1u << channel);
              SDL_LockAudioDevice(device);
              player.ApplyKeyMutes();
              SDL_UnlockAudioDevice(device);
              break;
            }
            case Key::kHelp:
              showHelp = !showHelp;
              break;
            default:
              break;
          }
          if (end != SongEnd::kDone) break;
          if (seek) restart(*seek);
          if (!statusLine) continue;
          std::string meter;
          for (int ch = 0; ch < std::min<int>(veska::activeChannels, 32); ++ch) {
            static const char* const kBars[] = {" ",      "\u2581", "\u2582", "\u2583", "\u2584",
                                                "\u2585", "\u2586", "\u2587", "\u2588"};
            const bool muted = ch < 10 && (player.keyMuted.load() >> ch & 1) != 0;
            meter += muted ? "\u00b7"
                           : kBars[std::min<int>(player.level[static_cast<size_t>(ch)].load(),
                                                 kMeterSteps)];
          }
          char position[64];
          std::snprintf(position, sizeof position, "order %u pattern %u row %u",
                        unsigned{player.order.load()}, unsigned{player.pattern.load()},
                        unsigned{player.row.load()});
          char tempo[32];
          std::snprintf(tempo, sizeof tempo, "speed %d tempo %d", player.speed.load(),
                        player.tempo.load());
          std::vector<std::string> parts = {
              Clock(player.HeardSeconds()) + " / " + Clock(length) + (paused ? " paused" : ""),
              position, "|" + meter + "|", tempo,
              "vol " + std::to_string(player.volume.load()) + "%"};
          if (showHelp) {
            // A line of its own above the status line.
            std::fprintf(stderr, "\r\033[K%s\n", kHelpLine);
            showHelp = false;
          }
          const int columns = TerminalColumns();
          // One column spare: a line that fills the last one wraps on some terminals.
          const std::string line =
              FitLine(parts, static_cast<std::size_t>(std::max(columns - 1, 1)));
          std::fprintf(stderr, "\r%s\033[K", line.c_str());
          std::fflush(stderr);
        }
        // At the end of the pass, let the device play out what it still holds.
        if (player.passEnded.load() && !paused && end == SongEnd::kDone) {
          SDL_Delay(static_cast<Uint32>(2 * play.audioLatencyMs + 50));
        }
        if (statusLine) std::fprintf(stderr, "\r\033[K");
      } catch (const SongUsageError& e) {
        std::fprintf(stderr, "veska: %s\n", e.what());
        if (result == 0) result = 64;
      } catch (const ModuleError& e) {
        std::fprintf(stderr, "veska: %s\n", e.what());
        if (result == 0) result = 1;
      }
      SDL_LockAudioDevice(device);
      if (programExit) {
        result = ReportProgramEnd(player.session->machine().console().Bytes(), *programExit);
      }
      player.Close();
      if (player.clipped != 0) {
        std::fprintf(stderr, "veska: played %s%s\n", player.module.c_str(),
                     ClipNote(player.clipped, player.samples).c_str());
      }
      player.clipped = player.samples = 0;
      SDL_UnlockAudioDevice(device);
      if (end == SongEnd::kQuit) break;
      if (end == SongEnd::kPrevious) {
        index = index > 0 ? index - 1 : 0;
      } else {
        ++index;
      }
    }
  }
  SDL_CloseAudioDevice(device);
  SDL_Quit();
  try {
    player.traces.Flush();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "veska: %s\n", e.what());
    return 1;
  }
  // Ctrl+C is one of the player's ways to quit, as in the window; other signals end it with
  // the shell's code for them.
  if (StopRequested() && StopSignal() != SIGINT) return StopExitCode();
  return result;
}

}  // namespace host
