// Samples the emulated display at its refresh rate: each refresh shows the last frame that the
// program had finished by then. Also takes the screenshots asked for at given times.
#pragma once
#include <cstdint>
#include <functional>
#include <vector>

#include "host/options.h"
#include "machine/machine.h"

namespace host {

// A frame rate as an exact fraction.
struct Rational {
  int64_t num = 125875;  // mode 13h: 25.175 MHz / (800 x 449)
  int64_t den = 1796;
};

// "125875/1796", "60" or "59.94"; throws std::invalid_argument on anything else.
Rational ParseFrameRate(const std::string& text);

// The virtual time of refresh k (refresh 0 at time 0), exact.
machine::Ticks RefreshTime(const Rational& refresh, uint64_t k);

class DisplaySampler {
 public:
  using FrameSink = std::function<void(const machine::FrameCapture&)>;
  using ShotSink = std::function<void(const Screenshot&, const machine::FrameCapture&)>;

  DisplaySampler(Rational refresh, FrameSink onRefresh, std::vector<Screenshot> shots,
                 ShotSink onShot);

  // A frame the program finished at frame.time.
  void OnFrameDone(const machine::FrameCapture& frame);
  // The program ended at time end: the last frame stays on screen until then.
  void Finish(machine::Ticks end);

  // Screenshots whose time lay beyond the end of the run.
  const std::vector<Screenshot>& MissedShots() const { return missed_; }

 private:
  void EmitUntil(machine::Ticks t);

  Rational refresh_;
  FrameSink onRefresh_;
  std::vector<Screenshot> shots_;  // sorted by time, not yet taken
  ShotSink onShot_;
  machine::FrameCapture current_;  // black text-mode screen until the first frame
  bool haveFrame_ = false;
  uint64_t next_ = 0;
  std::vector<Screenshot> missed_;
};

}  // namespace host
