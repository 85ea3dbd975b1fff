// The sound side of the real-time path. The audio device is the master clock: each request for
// output frames advances the machine by the matching virtual time (so the card plays and the
// timer interrupt runs on the device's thread), and the card's output, resampled to the
// device's rate, fills the request. Pausing stops virtual time; quitting fades out without a
// click.
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "host/audio_fifo.h"
#include "machine/machine.h"

namespace host {

class RealtimeAudio {
 public:
  // deviceBufferFrames: what the device holds beyond a request, for the heard time.
  RealtimeAudio(machine::Machine& machine, uint32_t deviceRateHz, uint32_t deviceBufferFrames);
  ~RealtimeAudio();
  RealtimeAudio(const RealtimeAudio&) = delete;
  RealtimeAudio& operator=(const RealtimeAudio&) = delete;

  // The device's request: frameCount interleaved stereo frames into out. Device thread only.
  void Fill(int16_t* out, std::size_t frameCount);

  // Any thread.
  void SetPaused(bool paused) { paused_.store(paused); }
  bool Paused() const { return paused_.load(); }
  // From now on the output fades to silence over 20 ms and then stays silent; the machine is no
  // longer advanced once faded.
  void StartFadeOut() { fadeRequested_.store(true); }
  bool FadedOut() const { return faded_.load(); }
  // The virtual time whose sound the speakers play now: as of the last request, carried on at
  // the sound's pace (by at most one request) until the next, so that it moves smoothly however
  // long the requests are. Any thread.
  machine::Ticks HeardTime() const;
  // The time stamp for a frame the main flow finishes now. The machine's virtual time moves a
  // whole request at a time, every interrupt of it run at once; stamped with it, every frame of
  // one request would fall due together and only the last be seen. Carried on like the heard
  // time instead, from the end of the request, each frame falls due in its turn, at most about
  // one request after the sound of the song position it shows. Any thread.
  machine::Ticks FrameTime() const;
  // Requests that could not be filled in time or in full, once counting has begun (start-up
  // holds the machine while the samples go to the card, in silence; that is not counted).
  uint64_t Underruns() const { return underruns_.load(); }
  void CountUnderruns() { counting_.store(true); }
  // Whether the card's output is taken in (on from the start). Off while the main flow runs
  // the machine ahead by itself to a later start, before the device is started: that sound
  // is never heard.
  void SetListening(bool on) { machine_.SetAudioSink(on ? &fifo_ : nullptr); }
  // Card frames taken in so far. Device thread, or with the device locked.
  uint64_t FramesIn() const { return fifo_.FramesIn(); }
  // Set when the program ended inside the timer interrupt (the machine then stands still).
  std::optional<int> ExitInInterrupt() const;

 private:
  void Produce(std::size_t frameCount);
  void ApplyFade(int16_t* out, std::size_t frameCount);

  machine::Machine& machine_;
  const uint32_t deviceRate_;
  const uint32_t deviceBufferFrames_;
  AudioFifo fifo_;
  uint64_t silentRemainder_ = 0;  // fraction of a tick carried when there is no card
  int fadeLength_ = 0;
  int fadeRemaining_ = 0;
  bool fading_ = false;  // device thread only

  std::atomic<bool> paused_{false};
  std::atomic<bool> fadeRequested_{false};
  std::atomic<bool> faded_{false};
  std::atomic<bool> ended_{false};
  std::atomic<int> exitCode_{0};
  // As of the last request: the heard time, the machine's time before it, when it was filled
  // (steady clock, ns) and how long it plays (zero while time stands still); written together,
  // read whole by the even/odd version.
  struct Timing {
    machine::Ticks heard = 0;
    machine::Ticks machineBefore = 0;
    int64_t atNs = 0;
    machine::Ticks span = 0;
  };
  void SetTiming(const Timing& timing);
  Timing ReadTiming() const;
  // How far the sound has played on since timing was set, at most its span.
  static machine::Ticks PlayedSince(const Timing& timing);
  std::atomic<uint64_t> timingVersion_{0};
  std::atomic<machine::Ticks> heard_{0};
  std::atomic<machine::Ticks> machineBefore_{0};
  std::atomic<int64_t> atNs_{0};
  std::atomic<machine::Ticks> span_{0};
  std::atomic<uint64_t> underruns_{0};
  std::atomic<bool> counting_{false};
};

}  // namespace host
