// A log of the sequencer after every tick, one tab-separated line each after a header naming
// the columns:
//   time orderPos row tick speed tempo globalVolume, then for each active channel N:
//   chN.note chN.instrument chN.volume chN.period chN.effect chN.param chN.gusVolume chN.pan
// time in 1193182 Hz ticks of virtual time; every value decimal, as the player holds it after
// the tick (tick counts 1..speed within the row; note = octave * 16 + semitone, 254 cut,
// 255 none; effect is the internal effect number, 255 none). Lines starting with '#' are
// comments, never before the header; the header comes again should the number of active
// channels change.
#pragma once
#include <filesystem>
#include <string>
#include <string_view>

#include "host/trace_file.h"
#include "machine/clock.h"
#include "machine/machine.h"

namespace host {

class TickTrace {
 public:
  // Creates the file; throws std::runtime_error naming the file. One trace attached at a time.
  explicit TickTrace(const std::filesystem::path& path);
  ~TickTrace();  // detaches; the file makes it non-copyable

  // Starts logging the ticks the player runs on this machine.
  void Attach(machine::Machine& machine);
  void Detach();
  // Throws naming the file when the trace could not be written in full.
  void Flush() { file_.Flush(); }
  // Kept back until the header is out, so that the header is always the first line.
  void Comment(std::string_view text);

 private:
  static void OnTick();
  void Write();

  TraceFile file_;
  const machine::Clock* clock_ = nullptr;
  int headerChannels_ = -1;
  std::string pendingComments_;
};

}  // namespace host
