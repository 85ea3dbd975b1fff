#include "host/window_frontend.h"

#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "host/bundled_files.h"
#include "host/clip_report.h"
#include "host/exit_report.h"
#include "host/frame_image.h"
#include "host/frame_queue.h"
#include "host/headless_runner.h"
#include "host/machine_config.h"
#include "host/png_writer.h"
#include "host/realtime_audio.h"
#include "host/traces.h"
#include "host/window_canvas.h"
#include "machine/console.h"
#include "machine/gf1/gf1.h"
#include "machine/machine.h"
#include "presentation/presentation.h"

namespace host {

namespace {

constexpr int kDeviceRate = 48000;

// The icon the asset generator draws, for the window's title bar and the task switcher.
void ShowIcon(SDL_Window* window) {
  const auto icons = WindowIconFiles();
  if (icons.empty() || icons[0].bytes.size() != std::size_t{kIconSize} * kIconSize * 4) return;
  // SDL only reads the pixels while it copies them into the window's icon.
  SDL_Surface* icon =
      SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint8_t*>(icons[0].bytes.data()), kIconSize,
                                         kIconSize, 32, kIconSize * 4, SDL_PIXELFORMAT_RGBA32);
  if (icon == nullptr) return;
  SDL_SetWindowIcon(window, icon);
  SDL_FreeSurface(icon);
}

void ReportNoDisplay(const char* why) {
  std::fprintf(stderr,
               "veska: no display available (%s); capture to a file instead: veska --record "
               "veska.mkv\n",
               why);
}

// SDL falls back to drawing nowhere when it finds no display; asked for by name, that is fine.
bool DrawsNowhere() {
  const char* driver = SDL_GetCurrentVideoDriver();
  if (driver == nullptr) return true;
  const bool offscreen = std::strcmp(driver, "offscreen") == 0 ||
                         std::strcmp(driver, "dummy") == 0 || std::strcmp(driver, "evdev") == 0;
  return offscreen && std::getenv("SDL_VIDEODRIVER") == nullptr;
}

std::string ScreenshotName() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
  std::string name = std::string("veska-") + stamp + ".png";
  for (int i = 2; std::filesystem::exists(name); ++i) {
    name = std::string("veska-") + stamp + "-" + std::to_string(i) + ".png";
  }
  return name;
}

void SaveScreenshot(const std::filesystem::path& path, const machine::FrameCapture& frame) {
  try {
    WritePng(path, FrameToRgb(frame));
    std::fprintf(stderr, "veska: screenshot saved to %s\n", path.c_str());
  } catch (const std::exception& e) {
    std::fprintf(stderr, "veska: %s\n", e.what());
  }
}

// Keeps the main flow to its frame rate against the wall clock; holds it while paused.
class FramePacer {
 public:
  explicit FramePacer(int fps) : fps_(fps) {}

  void Wait(const RealtimeAudio& audio, const std::atomic<bool>& quit) {
    using Clock = std::chrono::steady_clock;
    if (frames_ == 0) start_ = Clock::now();
    ++frames_;
    auto due = start_ + std::chrono::nanoseconds(frames_ * 1'000'000'000LL / fps_);
    const auto now = Clock::now();
    if (due < now - std::chrono::milliseconds(100)) {
      // Fell far behind (a slow machine, a stop in a debugger): carry on from now.
      start_ = now;
      frames_ = 0;
      due = now;
    }
    std::this_thread::sleep_until(due);
    if (audio.Paused()) {
      while (audio.Paused() && !quit.load()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
      start_ = Clock::now();
      frames_ = 0;
    }
  }

 private:
  int64_t fps_;
  int64_t frames_ = 0;
  std::chrono::steady_clock::time_point start_;
};

// Wakes the display when a frame comes into an empty queue; otherwise it sleeps until the next
// frame falls due or the monitor can show it, 20 ms at most (input waits for that too).
class DisplayWake {
 public:
  // Any thread.
  void Notify() {
    {
      std::lock_guard guard(lock_);
      woken_ = true;
    }
    woken_up_.notify_one();
  }
  // Display thread: until the next wake-up, or until then at the latest.
  void Wait(std::chrono::steady_clock::time_point until) {
    std::unique_lock guard(lock_);
    woken_up_.wait_until(guard, until, [this] { return woken_; });
    woken_ = false;
  }

 private:
  std::mutex lock_;
  std::condition_variable woken_up_;
  bool woken_ = false;
};

// Stands in for a sound device when there is none: requests at the device's pace, output unheard.
class SilentDevice {
 public:
  SilentDevice(RealtimeAudio& audio, uint32_t frames)
      : thread_([this, &audio, frames] {
          std::vector<int16_t> buffer(frames * 2);
          auto due = std::chrono::steady_clock::now();
          const auto period = std::chrono::microseconds(int64_t{frames} * 1'000'000 / kDeviceRate);
          while (!stop_.load()) {
            audio.Fill(buffer.data(), frames);
            due += period;
            std::this_thread::sleep_until(due);
          }
        }) {}
  ~SilentDevice() {
    stop_ = true;
    thread_.join();
  }

 private:
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// The device is opened before the sound side exists (its rate decides the resampling).
struct DeviceTarget {
  std::atomic<RealtimeAudio*> audio{nullptr};
};

void AudioCallback(void* userdata, Uint8* stream, int len) {
  RealtimeAudio* audio = static_cast<DeviceTarget*>(userdata)->audio.load();
  if (audio == nullptr) {
    SDL_memset(stream, 0, static_cast<size_t>(len));
    return;
  }
  audio->Fill(reinterpret_cast<int16_t*>(stream), static_cast<std::size_t>(len) / 4);
}

struct SdlWindow {
  SDL_Window* window = nullptr;
  std::unique_ptr<WindowCanvas> canvas;
  ~SdlWindow() {
    canvas.reset();
    if (window != nullptr) SDL_DestroyWindow(window);
    SDL_Quit();
  }
};

}  // namespace

int RunWindow(const MachineOptions& machineOptions, const DemoOptions& demo) {
  Traces traces(machineOptions);
  const auto set = [](const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0';
  };
  if (!set("DISPLAY") && !set("WAYLAND_DISPLAY") && !set("SDL_VIDEODRIVER")) {
    ReportNoDisplay("neither DISPLAY nor WAYLAND_DISPLAY is set");
    return 1;
  }
  if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
    ReportNoDisplay(SDL_GetError());
    SDL_Quit();
    return 1;
  }
  SdlWindow sdl;
  if (DrawsNowhere()) {
    ReportNoDisplay("no X11 or Wayland display found");
    return 1;
  }
  SDL_DisplayMode mode{};
  int scale = 3;
  if (SDL_GetDesktopDisplayMode(0, &mode) == 0) {
    scale = std::max(
        1, std::min((mode.w * 9 / 10) / kDisplayWidth, (mode.h * 9 / 10) / kDisplayHeight));
  }
  const Uint32 windowFlags =
      SDL_WINDOW_RESIZABLE | (demo.fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
  sdl.window = SDL_CreateWindow("veska", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                kDisplayWidth * scale, kDisplayHeight * scale, windowFlags);
  if (sdl.window == nullptr) {
    ReportNoDisplay(SDL_GetError());
    return 1;
  }
  ShowIcon(sdl.window);
  sdl.canvas = std::make_unique<WindowCanvas>(sdl.window);
  if (!sdl.canvas->Ready()) {
    std::fprintf(stderr, "veska: cannot draw into the window: %s\n", SDL_GetError());
    return 1;
  }

  machine::MachineConfig config = MachineConfigFrom(machineOptions);
  UsePresentationFiles(config, demo.dataDir);
  MachineSession session(config);
  machine::Machine& machine = session.machine();
  const TracesAttached attachedTraces(traces, machine);

  // About the asked latency, in a power of two of frames (what devices like).
  uint32_t deviceFrames = 256;
  while (deviceFrames * 2 <= static_cast<uint32_t>(kDeviceRate * demo.audioLatencyMs / 1000)) {
    deviceFrames *= 2;
  }
  SDL_AudioDeviceID device = 0;
  DeviceTarget target;
  std::unique_ptr<RealtimeAudio> audio;
  std::unique_ptr<SilentDevice> silentDevice;
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) == 0) {
    SDL_AudioSpec want{};
    want.freq = kDeviceRate;
    want.format = AUDIO_S16SYS;
    want.channels = 2;
    want.samples = static_cast<Uint16>(deviceFrames);
    want.callback = &AudioCallback;
    want.userdata = &target;
    SDL_AudioSpec have{};
    device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
    if (device != 0) {
      audio =
          std::make_unique<RealtimeAudio>(machine, static_cast<uint32_t>(have.freq), have.samples);
      target.audio = audio.get();
    }
  }
  if (device == 0) {
    std::fprintf(stderr, "veska: no sound device (%s); playing without sound\n", SDL_GetError());
    audio = std::make_unique<RealtimeAudio>(machine, kDeviceRate, deviceFrames);
  }

  std::atomic<bool> quit{false};
  std::atomic<bool> mainFlowEnded{false};
  std::atomic<int> exitCode{0};
  FrameQueue frames;
  DisplayWake wake;
  FramePacer pacer(machineOptions.fps);
  // --start: the main flow runs the machine itself, frame by frame as a capture does and
  // unheard, up to the start; only then does the device start and pull it on.
  const auto skipTo =
      static_cast<machine::Ticks>(std::llround(demo.start.value_or(0) * machine::kTimerClockHz));
  std::atomic<bool> skipping{skipTo > 0};
  FrameTicker skipTicker(static_cast<uint32_t>(machineOptions.fps));
  if (skipping) audio->SetListening(false);
  machine.SetFrameDoneHandler([&] {
    if (quit.load()) throw StopRun{};
    if (skipping.load()) {
      machine.Advance(skipTicker.Next());
      if (machine.clock().Now() >= skipTo) {
        audio->SetListening(true);
        skipping = false;
        wake.Notify();
      }
      return;
    }
    if (frames.Push(machine, audio->FrameTime())) wake.Notify();
    audio->CountUnderruns();
    pacer.Wait(*audio, quit);
    if (quit.load()) throw StopRun{};
  });

  bool deviceStarted = false;
  const auto startDevice = [&] {
    deviceStarted = true;
    if (device != 0) {
      SDL_PauseAudioDevice(device, 0);
    } else {
      silentDevice = std::make_unique<SilentDevice>(*audio, deviceFrames);
    }
  };
  if (!skipping) startDevice();
  std::thread mainFlow([&] {
    // Quitting unwinds the main flow: exit code 0.
    exitCode = session.Run([] { veska::PresentationMain(); }).value_or(0);
    mainFlowEnded = true;
  });

  std::vector<Screenshot> shots = demo.screenshots;
  std::sort(shots.begin(), shots.end(),
            [](const Screenshot& a, const Screenshot& b) { return a.seconds < b.seconds; });
  std::size_t nextShot = 0;
  machine::FrameCapture shown;
  bool haveShown = false;
  bool redraw = true;
  const std::optional<double> quitAt =
      demo.seconds ? std::optional<double>(demo.start.value_or(0) + *demo.seconds) : demo.end;
  const auto seconds = [](machine::Ticks t) {
    return static_cast<double>(t) / machine::kTimerClockHz;
  };

  auto handle = [&](const SDL_Event& event) {
    if (event.type == SDL_QUIT) quit = true;
    if (event.type == SDL_WINDOWEVENT) {
      sdl.canvas->Invalidate();
      redraw = true;
    }
    if (event.type != SDL_KEYDOWN) return;
    const SDL_Keycode key = event.key.keysym.sym;
    const bool alt = (event.key.keysym.mod & KMOD_ALT) != 0;
    const bool ctrl = (event.key.keysym.mod & KMOD_CTRL) != 0;
    if (key == SDLK_ESCAPE || (ctrl && key == SDLK_c)) quit = true;
    if ((key == SDLK_SPACE || key == SDLK_PAUSE) && event.key.repeat == 0) {
      audio->SetPaused(!audio->Paused());
    }
    if (key == SDLK_F11 || (alt && key == SDLK_RETURN)) {
      const bool full = (SDL_GetWindowFlags(sdl.window) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
      SDL_SetWindowFullscreen(sdl.window, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
      redraw = true;
    }
    if ((key == SDLK_F12 || key == SDLK_PRINTSCREEN) && haveShown) {
      SaveScreenshot(ScreenshotName(), shown);
    }
  };

  // The window shows at most one frame each time the monitor refreshes, the newest that is due.
  using Clock = std::chrono::steady_clock;
  const auto showInterval = sdl.canvas->ShowInterval();
  auto nextShow = Clock::now();
  while (!mainFlowEnded.load()) {
    SDL_Event event;
    const auto now = Clock::now();
    auto wakeAt = now + std::chrono::milliseconds(20);
    if (redraw) {
      // A frame waits for the monitor.
      wakeAt = std::min(wakeAt, nextShow);
    } else if (const std::optional<machine::Ticks> next = frames.NextTime();
               next && !audio->Paused()) {
      // The next frame falls due when its sound is heard.
      const machine::Ticks heardNow = audio->HeardTime();
      const machine::Ticks ahead = *next > heardNow ? *next - heardNow : 0;
      const auto untilDue = std::chrono::microseconds(
          static_cast<int64_t>(ahead * 1'000'000 / machine::kTimerClockHz));
      wakeAt = std::min(wakeAt, now + std::max(untilDue, std::chrono::microseconds(1000)));
    }
    wake.Wait(wakeAt);
    if (!deviceStarted && !skipping.load()) startDevice();
    while (SDL_PollEvent(&event) != 0) handle(event);
    // The program ended inside the timer interrupt: the machine stands still.
    if (audio->ExitInInterrupt()) quit = true;
    const machine::Ticks heard = audio->HeardTime();
    if (frames.TakeDue(heard, shown)) {
      haveShown = true;
      redraw = true;
    }
    while (haveShown && nextShot < shots.size() && seconds(heard) >= shots[nextShot].seconds) {
      SaveScreenshot(shots[nextShot++].path, shown);
    }
    if (quitAt && seconds(heard) >= *quitAt) quit = true;
    if (redraw && Clock::now() >= nextShow) {
      redraw = false;
      sdl.canvas->Show(shown);
      const auto shownAt = Clock::now();
      nextShow += showInterval;
      // After a pause in showing, the next refresh is counted from now.
      if (nextShow < shownAt) nextShow = shownAt + showInterval / 2;
    }
  }
  for (; nextShot < shots.size(); ++nextShot) {
    std::fprintf(stderr, "veska: no screenshot at %.3f s: the run ended before (%s)\n",
                 shots[nextShot].seconds, shots[nextShot].path.c_str());
  }

  // Fade the sound out without a click, then stop the timer and silence the card (after a
  // normal end the program has done both itself).
  audio->StartFadeOut();
  for (int i = 0; i < 200 && !audio->FadedOut() && !audio->ExitInInterrupt(); ++i) SDL_Delay(5);
  if (device != 0) SDL_CloseAudioDevice(device);
  silentDevice.reset();
  mainFlow.join();
  StopSound();

  if (const machine::Gf1* card = machine.gf1(); card != nullptr && card->ClipCount() != 0) {
    const double samples = 2.0 * card->OutputRate().Hz() *
                           static_cast<double>(machine.clock().Now()) / machine::kTimerClockHz;
    std::fprintf(stderr, "veska: the presentation ran%s\n",
                 ClipNote(card->ClipCount(), static_cast<uint64_t>(samples)).c_str());
  }
  if (audio->Underruns() > 0) {
    std::fprintf(stderr, "veska: %llu audio underruns\n",
                 static_cast<unsigned long long>(audio->Underruns()));
  }
  return ReportProgramEnd(machine.console().Bytes(),
                          audio->ExitInInterrupt().value_or(exitCode.load()));
}

}  // namespace host
