// The card's output stage on its own, in the block sizes the machine hands it: about 19 frames
// (32 voices, a 1000 Hz interrupt), 44 frames (14 voices), 256-frame blocks and the long
// blocks the card mixes between writes.
#include "machine/gf1/gf1_output.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

namespace {

constexpr uint32_t kFrames = 1 << 14;

void BM_OutputStage(benchmark::State& state) {
  const auto block = static_cast<uint32_t>(state.range(0));
  std::vector<float> mix(2 * kFrames);
  uint32_t x = 12345;
  for (float& s : mix) {
    x = x * 1103515245 + 12345;
    s = static_cast<float>(static_cast<int32_t>(x) >> 17);
  }
  std::vector<int16_t> out(2 * kFrames);
  machine::gf1::OutputStage stage;
  stage.SetRate(617400.0 / 32);
  for (auto _ : state) {
    for (uint32_t done = 0; done + block <= kFrames; done += block) {
      stage.Process(mix.data() + 2 * done, out.data() + 2 * done, block);
    }
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * (kFrames / block) * block);
}
BENCHMARK(BM_OutputStage)->ArgName("block")->Arg(19)->Arg(44)->Arg(256)->Arg(4096);

}  // namespace

BENCHMARK_MAIN();
