// How fast the deterministic runner plays the bundled presentation: virtual seconds per second
// of wall time (start-up included), and the cost of advancing the machine alone.
#include <benchmark/benchmark.h>

#include <filesystem>

#include "host/headless_runner.h"
#include "machine/interrupt_vectors.h"
#include "machine/machine.h"
#include "platform/binding.h"
#include "platform/port_io.h"

namespace {

void BM_PresentationTenSeconds(benchmark::State& state) {
  host::HeadlessOptions options;
  options.dataDir = std::filesystem::path(VESKA_SOURCE_DIR) / "assets";
  options.maxFrames = 700;
  double virtualSeconds = 0;
  for (auto _ : state) {
    const host::HeadlessResult r = host::RunHeadless(options);
    virtualSeconds += static_cast<double>(r.endTime) / machine::kTimerClockHz;
  }
  state.counters["virtual_s_per_s"] =
      benchmark::Counter(virtualSeconds, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PresentationTenSeconds)->Unit(benchmark::kMillisecond);

// One second of machine time with a 1000 Hz handler that acknowledges itself.
void BM_AdvanceOneSecondAt1000Hz(benchmark::State& state) {
  machine::MachineConfig config;
  config.gusPresent = state.range(0) != 0;
  machine::Machine m(config);
  platform::BindMachine(&m);
  m.vectors().Set(8, [] { platform::OutPort8(0x20, 0x20); });
  platform::OutPort8(0x43, 0x36);
  platform::OutPort8(0x40, 1193 & 0xFF);
  platform::OutPort8(0x40, 1193 >> 8);
  for (auto _ : state) {
    for (int i = 0; i < 70; ++i) m.Advance(17045);
  }
  platform::BindMachine(nullptr);
}
BENCHMARK(BM_AdvanceOneSecondAt1000Hz)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
