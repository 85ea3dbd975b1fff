/*
 * Writes a row of the player's global state each time its tick hook fires. The hook is a static
 * function with no object, so attachedTrace names the instance and OnTick passes the call to its
 * Write. Attach sets both, and Detach, which the destructor also calls, clears them.
 */
#include "host/tick_trace.h"

#include <algorithm>
#include <cinttypes>

#include "player/player.h"
#include "player/player_state.h"
#include "player/sequencer.h"

namespace host {

namespace {
TickTrace* attachedTrace = nullptr;
}

TickTrace::TickTrace(const std::filesystem::path& path) : file_(path) {}

TickTrace::~TickTrace() {
  Detach();
}

void TickTrace::Attach(machine::Machine& machine) {
  clock_ = &machine.clock();
  attachedTrace = this;
  veska::tickObserver = &TickTrace::OnTick;
}

void TickTrace::Detach() {
  // If another trace has attached since, the hook is its own and stays. clock_ is dropped without
  // being read, so the machine may already be gone.
  if (attachedTrace == this) {
    veska::tickObserver = nullptr;
    attachedTrace = nullptr;
  }
  clock_ = nullptr;
  std::fflush(file_.get());
}

void TickTrace::Comment(std::string_view text) {
  if (headerChannels_ < 0) {
    pendingComments_.append(text).push_back('\n');
  } else {
    file_.Comment(text);
  }
}

void TickTrace::OnTick() {
  if (attachedTrace != nullptr) attachedTrace->Write();
}

void TickTrace::Write() {
  std::FILE* f = file_.get();
  const int channels = std::clamp<int>(veska::activeChannels, 0, veska::kMaxChannels);
  // headerChannels_ starts at -1, which no clamped count equals, so the first tick writes a header
  // even with 0 channels.
  if (channels != headerChannels_) {
    headerChannels_ = channels;
    std::fputs("time\torderPos\trow\ttick\tspeed\ttempo\tglobalVolume", f);
    // Eight columns per channel after the seven common ones: 4 channels make 39. The rows below
    // must keep this order.
    for (int c = 0; c < channels; ++c) {
      std::fprintf(f,
                   "\tch%d.note\tch%d.instrument\tch%d.volume\tch%d.period\tch%d.effect"
                   "\tch%d.param\tch%d.gusVolume\tch%d.pan",
                   c, c, c, c, c, c, c, c);
    }
    std::fputc('\n', f);
    // Each held comment ends in '\n', so find() succeeds every time: "a\nb\n" gives lines at 0 and
    // 2, then stops at 4.
    for (std::size_t at = 0; at < pendingComments_.size();) {
      const std::size_t end = pendingComments_.find('\n', at);
      file_.Comment(std::string_view(pendingComments_).substr(at, end - at));
      at = end + 1;
    }
    pendingComments_.clear();
  }
  std::fprintf(f, "%" PRIu64 "\t%u\t%u\t%u\t%d\t%d\t%d", clock_ != nullptr ? clock_->Now() : 0,
               unsigned{veska::orderPos}, unsigned{veska::row}, unsigned{veska::tick},
               int{veska::speed}, int{veska::tempo}, int{veska::globalVolume});
  for (int c = 0; c < channels; ++c) {
    const veska::ChannelState& ch = veska::channels[c];
    std::fprintf(f, "\t%u\t%u\t%u\t%u\t%u\t%u\t%u\t%u", unsigned{ch.note}, unsigned{ch.instrument},
                 unsigned{ch.volume}, unsigned{ch.period}, unsigned{ch.effect}, unsigned{ch.param},
                 unsigned{ch.gusVolume}, unsigned{ch.pan});
  }
  std::fputc('\n', f);
}

}  // namespace host
