// A log of the sequencer's state after every tick, one tab-separated line each, with a header
// line naming the columns:
//   time_ticks order row tick speed tempo global_volume, then for each played channel N:
//   chN_note chN_instrument chN_volume chN_period chN_effect chN_param chN_gus_volume chN_pan
// All values are decimal (note = octave * 16 + semitone, 254 cut, 255 none; effect 255 none).
#pragma once
#include <cstdio>
#include <filesystem>

#include "machine/machine.h"

namespace host {

class TickTrace {
 public:
  // Throws std::runtime_error naming the file when it cannot be created. One trace at a time.
  TickTrace(const std::filesystem::path& path, machine::Machine& machine);
  ~TickTrace();
  TickTrace(const TickTrace&) = delete;
  TickTrace& operator=(const TickTrace&) = delete;

 private:
  static void OnTick();
  void Write();

  std::FILE* file_;
  machine::Machine& machine_;
  int headerChannels_ = -1;
};

}  // namespace host
