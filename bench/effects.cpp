// The cost of one frame of each screen effect, drawn into a bound machine's frame memory over
// the bundled first picture, with the clock and song row stepping as the phases step them.
#include <benchmark/benchmark.h>

#include <filesystem>

#include "machine/machine.h"
#include "platform/binding.h"
#include "player/player_state.h"
#include "presentation/pcx_loader.h"
#include "presentation/phase_script.h"
#include "presentation/screen_effects.h"
#include "presentation/tables.h"

namespace {

uint8_t picture[veska::kPictureBytes];

// A machine on the bundled assets with the tables filled and the first picture loaded.
class EffectsMachine {
 public:
  EffectsMachine() : machine_(Config()) {
    platform::BindMachine(&machine_);
    veska::FillStepTable();
    veska::FillCentreTable();
    veska::FillWaveTables();
    veska::pictureBuffer = picture;
    veska::SetVideoMode(veska::kGraphicsMode);
    veska::LoadPcx("veska.dll", picture);
  }
  ~EffectsMachine() {
    veska::pictureBuffer = nullptr;
    veska::row = 0;
    platform::BindMachine(nullptr);
  }

 private:
  static machine::MachineConfig Config() {
    machine::MachineConfig config;
    config.dataDir = std::filesystem::path(VESKA_SOURCE_DIR) / "assets";
    config.gusPresent = false;
    return config;
  }
  machine::Machine machine_;
};

// The song row for frame n: about eight frames a row at 70 frames a second.
uint8_t RowFor(int64_t frame) {
  return static_cast<uint8_t>((frame / 8) % 64);
}

void BM_ZoomBlend(benchmark::State& state) {
  EffectsMachine m;
  int64_t n = 0;
  for (auto _ : state) {
    veska::effectTime = RowFor(n++);
    veska::ZoomBlend(static_cast<uint16_t>(2 * veska::effectTime));
  }
}
BENCHMARK(BM_ZoomBlend)->Unit(benchmark::kMicrosecond);

void BM_DrawPlasma(benchmark::State& state) {
  EffectsMachine m;
  int64_t n = 0;
  for (auto _ : state) {
    veska::row = RowFor(n++);
    veska::UpdateEffectTime();
    veska::DrawPlasma();
  }
}
BENCHMARK(BM_DrawPlasma)->Unit(benchmark::kMicrosecond);

// A new clock every frame: the colours are worked out each time.
void BM_DrawPlasmaNewClock(benchmark::State& state) {
  EffectsMachine m;
  int64_t n = 0;
  for (auto _ : state) {
    veska::row = static_cast<uint8_t>(n++ % 64);
    veska::UpdateEffectTime();
    veska::DrawPlasma();
  }
}
BENCHMARK(BM_DrawPlasmaNewClock)->Unit(benchmark::kMicrosecond);

void BM_DrawMaskedPlasma(benchmark::State& state) {
  EffectsMachine m;
  int64_t n = 0;
  for (auto _ : state) {
    veska::row = RowFor(n++);
    veska::UpdateEffectTime();
    veska::DrawMaskedPlasma(state.range(0) != 0);
  }
}
BENCHMARK(BM_DrawMaskedPlasma)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

void BM_OverlayPicture(benchmark::State& state) {
  EffectsMachine m;
  for (auto _ : state) veska::OverlayPicture();
}
BENCHMARK(BM_OverlayPicture)->Unit(benchmark::kMicrosecond);

void BM_MeltFrame(benchmark::State& state) {
  EffectsMachine m;
  int64_t n = 0;
  for (auto _ : state) {
    veska::row = RowFor(n++);
    veska::MeltFrame();
  }
}
BENCHMARK(BM_MeltFrame)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
