// The page's program: main waits for the page to ask for the presentation and runs it (giving
// the browser its turns through Asyncify); the module player's functions are called by the
// page directly, between the presentation's runs.
#include <emscripten.h>
#include <sys/stat.h>
#include <unistd.h>

#include <exception>
#include <memory>
#include <string>

#include "web/page_module.h"
#include "web/page_presentation.h"

namespace {

constexpr const char* kDataDir = "/data";
constexpr const char* kModuleDir = "/modules";

int presentationRequest = 0;  // 0 none, 1 real time, 2 fast
std::unique_ptr<web::PageModule> playing;
std::unique_ptr<web::PageModule> rendering;
std::string lastError;
std::string lastTitle;
std::vector<uint8_t> wav;
std::vector<float> levels;
web::PlayState state{};

// Runs body; a failure leaves its one-line message (as the native player prints it) in
// lastError and returns the exit code.
template <typename Body>
int Guarded(Body body) {
  try {
    body();
    return 0;
  } catch (const host::ModuleError& e) {
    lastError = std::string("veska: ") + e.what();
    return e.exitCode() != 0 ? e.exitCode() : 1;
  } catch (const std::exception& e) {
    lastError = std::string("veska: ") + e.what();
    return 1;
  }
}

bool Busy() {
  if (!web::PresentationRunning()) return false;
  lastError = "veska: the presentation is running";
  return true;
}

}  // namespace

extern "C" {

// The presentation starts at the next turn of main's loop.
EMSCRIPTEN_KEEPALIVE void veska_presentation_start(int fast) {
  presentationRequest = fast != 0 ? 2 : 1;
}

EMSCRIPTEN_KEEPALIVE const char* veska_last_error() {
  return lastError.c_str();
}

// Opens name (in the module folder) for playing; 0 or the exit code veska play would give.
EMSCRIPTEN_KEEPALIVE int veska_module_open(const char* name) {
  if (Busy()) return 1;
  playing.reset();
  rendering.reset();
  return Guarded([&] {
    playing = std::make_unique<web::PageModule>(name);
    lastTitle = playing->Title();
  });
}

EMSCRIPTEN_KEEPALIVE void veska_module_close() {
  playing.reset();
}

// Plays on for seconds of song; returns the card frames now waiting in veska_module_sound.
EMSCRIPTEN_KEEPALIVE int veska_module_play(double seconds) {
  if (!playing) return 0;
  const int code = Guarded([&] { playing->Play(seconds); });
  if (code != 0) playing.reset();
  return playing ? static_cast<int>(playing->Sound().size() / 2) : -1;
}

EMSCRIPTEN_KEEPALIVE const int16_t* veska_module_sound() {
  return playing ? playing->Sound().data() : nullptr;
}

// The page has taken the waiting sound.
EMSCRIPTEN_KEEPALIVE void veska_module_sound_taken() {
  if (playing) playing->Sound().clear();
}

EMSCRIPTEN_KEEPALIVE int veska_module_rate() {
  return playing ? static_cast<int>(playing->Rate()) : 0;
}

EMSCRIPTEN_KEEPALIVE const char* veska_module_title() {
  return lastTitle.c_str();
}

// The fields of web::PlayState, in its order.
EMSCRIPTEN_KEEPALIVE const int* veska_module_state() {
  state = playing ? playing->State() : web::PlayState{};
  return state.data();
}

EMSCRIPTEN_KEEPALIVE const float* veska_module_levels() {
  levels = playing ? playing->Levels() : std::vector<float>{};
  return levels.data();
}

EMSCRIPTEN_KEEPALIVE void veska_module_seek(int order) {
  if (playing) playing->Seek(order);
}

// Begins rendering name from its first row: one pass, or the first seconds when seconds > 0.
EMSCRIPTEN_KEEPALIVE int veska_render_open(const char* name, double seconds) {
  if (Busy()) return 1;
  playing.reset();
  rendering.reset();
  return Guarded([&] {
    rendering = std::make_unique<web::PageModule>(
        name, seconds > 0 ? std::optional<double>(seconds) : std::nullopt);
  });
}

// Renders on by half a second of song at a time for up to sliceMs of wall time; returns 1 when
// the song is complete, 0 to go on, -1 on a failure (veska_last_error).
EMSCRIPTEN_KEEPALIVE int veska_render_step(double sliceMs) {
  if (!rendering) return -1;
  bool done = false;
  const int code = Guarded([&] {
    const double start = emscripten_get_now();
    while (!done && emscripten_get_now() - start < sliceMs) done = rendering->RenderStep(0.5);
  });
  if (code != 0) {
    rendering.reset();
    return -1;
  }
  return done ? 1 : 0;
}

EMSCRIPTEN_KEEPALIVE double veska_render_seconds() {
  return rendering ? rendering->SecondsPlayed() : 0;
}

// The rendered card output (interleaved stereo) and its frame count and rate.
EMSCRIPTEN_KEEPALIVE const int16_t* veska_render_samples() {
  return rendering ? rendering->Sound().data() : nullptr;
}
EMSCRIPTEN_KEEPALIVE int veska_render_frames() {
  return rendering ? static_cast<int>(rendering->Sound().size() / 2) : 0;
}
EMSCRIPTEN_KEEPALIVE int veska_render_rate() {
  return rendering ? static_cast<int>(rendering->Rate()) : 0;
}

// The rendered song as a WAV file: veska_render_wav, then veska_render_wav_size.
EMSCRIPTEN_KEEPALIVE const uint8_t* veska_render_wav() {
  if (!rendering) return nullptr;
  wav = web::WavFile(rendering->Sound(), rendering->Rate());
  return wav.data();
}
EMSCRIPTEN_KEEPALIVE int veska_render_wav_size() {
  return static_cast<int>(wav.size());
}

EMSCRIPTEN_KEEPALIVE void veska_render_close() {
  rendering.reset();
  wav.clear();
  wav.shrink_to_fit();
}

}  // extern "C"

int main() {
  mkdir(kDataDir, 0755);
  mkdir(kModuleDir, 0755);
  chdir(kModuleDir);
  for (;;) {
    if (presentationRequest == 0) {
      emscripten_sleep(20);
      continue;
    }
    web::PresentationRun run;
    run.dataDir = kDataDir;
    run.fast = presentationRequest == 2;
    presentationRequest = 0;
    playing.reset();
    rendering.reset();
    web::RunPresentation(run);
  }
}
