#include "host/tick_trace.h"

#include <cinttypes>
#include <stdexcept>

#include "player/player.h"
#include "player/player_state.h"

namespace host {

namespace {
TickTrace* activeTrace = nullptr;
}

TickTrace::TickTrace(const std::filesystem::path& path, machine::Machine& machine)
    : file_(std::fopen(path.c_str(), "w")), machine_(machine) {
  if (file_ == nullptr) throw std::runtime_error(path.string() + ": cannot create trace file");
  static char buffer[1 << 16];
  std::setvbuf(file_, buffer, _IOFBF, sizeof buffer);
  activeTrace = this;
  veska::tickObserver = &TickTrace::OnTick;
}

TickTrace::~TickTrace() {
  veska::tickObserver = nullptr;
  activeTrace = nullptr;
  std::fclose(file_);
}

void TickTrace::OnTick() {
  if (activeTrace != nullptr) activeTrace->Write();
}

void TickTrace::Write() {
  const int channels = std::min<int>(std::max<int>(veska::activeChannels, 0), veska::kMaxChannels);
  if (channels != headerChannels_) {
    // A header line before the first tick, and again should the song's channel count change.
    headerChannels_ = channels;
    std::fputs("time_ticks\torder\trow\ttick\tspeed\ttempo\tglobal_volume", file_);
    for (int c = 0; c < channels; ++c) {
      std::fprintf(file_,
                   "\tch%d_note\tch%d_instrument\tch%d_volume\tch%d_period\tch%d_effect\tch%d_param"
                   "\tch%d_gus_volume\tch%d_pan",
                   c, c, c, c, c, c, c, c);
    }
    std::fputc('\n', file_);
  }
  std::fprintf(file_, "%" PRIu64 "\t%u\t%u\t%u\t%d\t%d\t%d", machine_.clock().Now(),
               unsigned{veska::orderPos}, unsigned{veska::row}, unsigned{veska::tick}, veska::speed,
               veska::tempo, veska::globalVolume);
  for (int c = 0; c < channels; ++c) {
    const veska::ChannelState& ch = veska::channels[c];
    std::fprintf(file_, "\t%u\t%u\t%u\t%u\t%u\t%u\t%u\t%u", ch.note, ch.instrument, ch.volume,
                 ch.period, ch.effect, ch.param, ch.gusVolume, ch.pan);
  }
  std::fputc('\n', file_);
}

}  // namespace host
