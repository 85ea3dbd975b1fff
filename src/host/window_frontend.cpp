#include "host/window_frontend.h"

#include <SDL.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <deque>
#include <mutex>
#include <thread>

#include "host/audio_fifo.h"
#include "host/exit_report.h"
#include "host/frame_image.h"
#include "host/headless_runner.h"
#include "host/png_writer.h"
#include "host/traces.h"
#include "machine/console.h"
#include "machine/gf1/gf1.h"
#include "machine/machine.h"
#include "machine/program_exit.h"
#include "presentation/presentation.h"

namespace host {

namespace {

constexpr int kDisplayWidth = 320;
constexpr int kDisplayHeight = 240;  // 4:3
constexpr std::size_t kMaxQueuedFrames = 64;

// State shared by the three threads: display (SDL main), audio callback, main flow.
struct Shared {
  machine::Machine* machine = nullptr;
  AudioFifo* fifo = nullptr;
  uint32_t deviceRate = 48000;
  uint32_t deviceBufferFrames = 1024;

  std::atomic<bool> quit{false};
  std::atomic<bool> paused{false};
  std::atomic<bool> programEnded{false};
  std::atomic<bool> fadeOut{false};
  std::atomic<bool> faded{false};
  std::atomic<int> exitCode{0};
  std::atomic<machine::Ticks> heardTime{0};
  std::atomic<uint64_t> lateCallbacks{0};
  int fadeRemaining = 0;  // audio thread only
  int fadeLength = 0;

  std::mutex framesLock;
  std::deque<machine::FrameCapture> frames;
};

void AudioCallback(void* userdata, Uint8* stream, int len) {
  auto& s = *static_cast<Shared*>(userdata);
  auto* out = reinterpret_cast<int16_t*>(stream);
  const std::size_t want = static_cast<std::size_t>(len) / 4;
  if (s.faded.load() || (s.paused.load() && !s.fadeOut.load())) {
    // Paused: virtual time stands still with the picture.
    SDL_memset(stream, 0, static_cast<size_t>(len));
    return;
  }
  const auto started = std::chrono::steady_clock::now();
  try {
    machine::Machine& m = *s.machine;
    while (s.fifo->Available() < want) {
      const std::size_t missing = want - s.fifo->Available();
      if (m.gf1() == nullptr) {
        // No card: time still runs, in silence.
        const machine::Ticks ticks = (missing * machine::kTimerClockHz) / s.deviceRate + 1;
        m.Advance(ticks);
        std::vector<int16_t> silence(missing * 2, 0);
        s.fifo->OnAudio(silence.data(), missing, s.deviceRate);
        break;
      }
      const uint32_t cardRate = s.fifo->InputRate();
      const machine::Ticks ticks = (static_cast<machine::Ticks>(missing) * machine::kTimerClockHz *
                                        cardRate / s.deviceRate / cardRate +
                                    64);
      m.Advance(ticks);
    }
  } catch (...) {
    // The program ended inside the interrupt: the main flow sees it at its next frame.
    s.programEnded = true;
  }
  const std::size_t got = s.fifo->Take(out, want);
  std::fill(out + got * 2, out + want * 2, int16_t{0});
  if (s.fadeOut.load()) {
    if (s.fadeLength == 0) s.fadeLength = s.fadeRemaining = static_cast<int>(s.deviceRate / 50);
    for (std::size_t i = 0; i < want; ++i) {
      const int gain = s.fadeRemaining > 0 ? s.fadeRemaining-- : 0;
      out[2 * i] = static_cast<int16_t>(out[2 * i] * gain / s.fadeLength);
      out[2 * i + 1] = static_cast<int16_t>(out[2 * i + 1] * gain / s.fadeLength);
    }
    if (s.fadeRemaining == 0) s.faded = true;
  }
  // What plays now lies a device buffer behind what was just made.
  const machine::Ticks now = s.machine->clock().Now();
  const machine::Ticks behind = static_cast<machine::Ticks>(s.deviceBufferFrames + want) *
                                machine::kTimerClockHz / s.deviceRate;
  s.heardTime = now > behind ? now - behind : 0;
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  if (seconds > static_cast<double>(want) / s.deviceRate) ++s.lateCallbacks;
}

SDL_Rect LetterboxRect(int windowWidth, int windowHeight) {
  int scale = std::min(windowWidth / kDisplayWidth, windowHeight / kDisplayHeight);
  SDL_Rect rect;
  if (scale >= 1) {
    rect.w = kDisplayWidth * scale;
    rect.h = kDisplayHeight * scale;
  } else {
    // Smaller than 320 x 240: keep 4:3 as large as it fits.
    rect.w = std::min(windowWidth, windowHeight * 4 / 3);
    rect.h = rect.w * 3 / 4;
  }
  rect.x = (windowWidth - rect.w) / 2;
  rect.y = (windowHeight - rect.h) / 2;
  return rect;
}

std::string ScreenshotName() {
  const std::time_t now = std::time(nullptr);
  char name[64];
  std::strftime(name, sizeof name, "veska-%Y%m%d-%H%M%S.png", std::localtime(&now));
  return name;
}

}  // namespace

int RunWindow(const MachineOptions& machineOptions, const DemoOptions& demo) {
  Traces traces(machineOptions);
  if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_AUDIO | SDL_INIT_EVENTS) != 0) {
    std::fprintf(stderr,
                 "veska: no display available (%s); capture headless instead, e.g. "
                 "veska --record veska.mkv\n",
                 SDL_GetError());
    return 1;
  }
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "0");
  SDL_DisplayMode mode{};
  int scale = 3;
  if (SDL_GetDesktopDisplayMode(0, &mode) == 0) {
    scale = std::max(
        1, std::min((mode.w * 9 / 10) / kDisplayWidth, (mode.h * 9 / 10) / kDisplayHeight));
  }
  Uint32 windowFlags = SDL_WINDOW_RESIZABLE | (demo.fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
  SDL_Window* window = SDL_CreateWindow("veska", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                        kDisplayWidth * scale, kDisplayHeight * scale, windowFlags);
  if (window == nullptr) {
    std::fprintf(stderr,
                 "veska: no display available (%s); capture headless instead, e.g. "
                 "veska --record veska.mkv\n",
                 SDL_GetError());
    SDL_Quit();
    return 1;
  }
  SDL_Renderer* renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_PRESENTVSYNC);
  if (renderer == nullptr) renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
  SDL_Texture* texture = renderer == nullptr ? nullptr
                                             : SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888,
                                                                 SDL_TEXTUREACCESS_STREAMING,
                                                                 kScreenWidth, kScreenHeight);
  if (texture == nullptr) {
    std::fprintf(stderr, "veska: cannot draw into the window: %s\n", SDL_GetError());
    SDL_DestroyWindow(window);
    SDL_Quit();
    return 1;
  }

  machine::MachineConfig config;
  config.dataDir = demo.dataDir;
  config.gusPresent = machineOptions.gusPresent;
  config.gusBasePort = machineOptions.gusPort;
  config.gusMemoryBytes = machineOptions.gusMemoryKb * 1024;
  MachineSession session(config);
  machine::Machine& machine = session.machine();
  const TracesAttached attachedTraces(traces, machine);
  Shared shared;
  shared.machine = &machine;

  SDL_AudioSpec want{};
  want.freq = 48000;
  want.format = AUDIO_S16SYS;
  want.channels = 2;
  want.samples = 512;
  while (want.samples * 2 <= 48000 * demo.audioLatencyMs / 1000) want.samples *= 2;
  want.callback = &AudioCallback;
  want.userdata = &shared;
  SDL_AudioSpec have{};
  SDL_AudioDeviceID device =
      SDL_OpenAudioDevice(nullptr, 0, &want, &have, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
  if (device == 0) {
    std::fprintf(stderr, "veska: cannot open the sound device: %s\n", SDL_GetError());
    SDL_DestroyTexture(texture);
    SDL_DestroyRenderer(renderer);
    SDL_DestroyWindow(window);
    SDL_Quit();
    return 1;
  }
  shared.deviceRate = static_cast<uint32_t>(have.freq);
  shared.deviceBufferFrames = have.samples;
  AudioFifo fifo(shared.deviceRate);
  shared.fifo = &fifo;
  machine.SetAudioSink(&fifo);

  machine.SetFrameDoneHandler([&shared, &machine, fps = machineOptions.fps] {
    static thread_local auto nextFrame = std::chrono::steady_clock::now();
    if (shared.quit.load()) throw StopRun{};
    {
      machine::FrameCapture frame = machine.CaptureFrame();
      std::lock_guard lock(shared.framesLock);
      if (shared.frames.size() >= kMaxQueuedFrames) shared.frames.pop_front();
      shared.frames.push_back(std::move(frame));
    }
    nextFrame += std::chrono::nanoseconds(1'000'000'000 / fps);
    const auto now = std::chrono::steady_clock::now();
    if (nextFrame < now - std::chrono::milliseconds(100)) nextFrame = now;  // fell behind
    std::this_thread::sleep_until(nextFrame);
    while (shared.paused.load() && !shared.quit.load()) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      nextFrame = std::chrono::steady_clock::now();
    }
    if (shared.quit.load()) throw StopRun{};
  });

  SDL_PauseAudioDevice(device, 0);
  std::thread mainFlow([&shared, &session] {
    // Quitting unwinds the main flow: exit code 0.
    shared.exitCode = session.Run([] { veska::PresentationMain(); }).value_or(0);
    shared.programEnded = true;
  });

  std::vector<uint32_t> pixels(static_cast<size_t>(kScreenWidth) * kScreenHeight, 0xFF000000u);
  machine::FrameCapture shown;
  bool haveShown = false;
  bool running = true;
  while (running) {
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
      if (event.type == SDL_QUIT) shared.quit = true;
      if (event.type == SDL_KEYDOWN) {
        const SDL_Keycode key = event.key.keysym.sym;
        const bool alt = (event.key.keysym.mod & KMOD_ALT) != 0;
        const bool ctrl = (event.key.keysym.mod & KMOD_CTRL) != 0;
        if (key == SDLK_ESCAPE || (ctrl && key == SDLK_c)) shared.quit = true;
        if (key == SDLK_SPACE || key == SDLK_PAUSE) shared.paused = !shared.paused.load();
        if (key == SDLK_F11 || (alt && key == SDLK_RETURN)) {
          const bool full = (SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
          SDL_SetWindowFullscreen(window, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
        }
        if ((key == SDLK_F12 || key == SDLK_PRINTSCREEN) && haveShown) {
          const std::string name = ScreenshotName();
          try {
            WritePng(name, FrameToRgb(shown));
            std::fprintf(stderr, "veska: screenshot saved to %s\n", name.c_str());
          } catch (const std::exception& e) {
            std::fprintf(stderr, "veska: %s\n", e.what());
          }
        }
      }
    }
    {
      const machine::Ticks heard = shared.heardTime.load();
      std::lock_guard lock(shared.framesLock);
      while (!shared.frames.empty() && shared.frames.front().time <= heard) {
        shown = std::move(shared.frames.front());
        shared.frames.pop_front();
        haveShown = true;
        FrameToArgb(shown, pixels.data());
      }
      if (shared.programEnded.load() || shared.quit.load()) {
        // Nothing more will play: show what is left at once.
        if (shared.quit.load()) shared.frames.clear();
      }
    }
    SDL_UpdateTexture(texture, nullptr, pixels.data(), kScreenWidth * 4);
    int w = 0;
    int h = 0;
    SDL_GetRendererOutputSize(renderer, &w, &h);
    const SDL_Rect rect = LetterboxRect(w, h);
    SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
    SDL_RenderClear(renderer);
    SDL_RenderCopy(renderer, texture, nullptr, &rect);
    SDL_RenderPresent(renderer);
    if (shared.programEnded.load()) running = false;
    if (!(SDL_GetWindowFlags(window) & SDL_WINDOW_SHOWN)) SDL_Delay(10);
  }

  // Fade the sound out without a click, then stop the timer and silence the card (the main flow
  // is unwound at its next frame; after a normal end the program has done both itself).
  shared.fadeOut = true;
  for (int i = 0; i < 200 && !shared.faded.load(); ++i) SDL_Delay(5);
  shared.faded = true;
  SDL_LockAudioDevice(device);
  SDL_UnlockAudioDevice(device);
  mainFlow.join();
  StopSound();
  SDL_CloseAudioDevice(device);
  SDL_DestroyTexture(texture);
  SDL_DestroyRenderer(renderer);
  SDL_DestroyWindow(window);
  SDL_Quit();

  if (shared.lateCallbacks.load() > 0) {
    std::fprintf(stderr, "veska: %llu audio underruns\n",
                 static_cast<unsigned long long>(shared.lateCallbacks.load()));
  }
  return ReportProgramEnd(machine.console().Bytes(), shared.exitCode.load());
}

}  // namespace host
