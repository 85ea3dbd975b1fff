// The GF1 synthesizer chip of the Gravis UltraSound: ports, registers, voices, DRAM, output.
#pragma once
#include <array>
#include <cstdint>
#include <memory>

#include "machine/audio_sink.h"
#include "machine/clock.h"
#include "machine/gf1/gf1_output.h"
#include "machine/gf1/gf1_registers.h"
#include "machine/gf1/gf1_voice.h"
#include "machine/port_bus.h"
#include "machine/port_device.h"

namespace machine {

// What the last write to the card's data ports (base + 0x104, 0x105, 0x107) reached, for port
// traces: "voice 3 reg 0x09 = 0x4E00".
struct Gf1DataWrite {
  enum class Target : uint8_t {
    kNone,
    kVoiceRegister,   // voice, reg, value
    kGlobalRegister,  // reg, value
    kLowByte,         // an 8-bit write to base + 0x104, latched for the high half (value)
    kDram,            // dramAddress, value; dropped beyond the installed memory
  };
  Target target = Target::kNone;
  uint8_t voice = 0;
  uint8_t reg = 0;
  uint16_t value = 0;
  uint32_t dramAddress = 0;
};

// One voice's registers as their read forms (0x80 + n) give them.
struct Gf1VoiceRegisters {
  uint8_t control;
  uint16_t frequency;
  uint16_t startHigh;
  uint16_t startLow;
  uint16_t endHigh;
  uint16_t endLow;
  uint8_t rampRate;
  uint8_t rampStart;
  uint8_t rampEnd;
  uint16_t volume;
  uint16_t positionHigh;
  uint16_t positionLow;
  uint8_t pan;
  uint8_t rampControl;
};

class Gf1 : public PortDevice {
 public:
  Gf1(const Clock& clock, uint32_t dramBytes);
  ~Gf1() override;
  Gf1(const Gf1&) = delete;
  Gf1& operator=(const Gf1&) = delete;

  // Claims base + 0x0..0xF and base + 0x100..0x10F (once).
  void Attach(PortBus& bus, uint16_t basePort);
  uint16_t BasePort() const { return base_; }

  // Produces the output frames that fall before virtual time t and hands them to the sink.
  // Without a sink the voices still move but nothing is mixed. Called under the device lock.
  void RunUntil(Ticks t);
  void SetSink(AudioSink* sink);

  uint8_t In8(uint16_t port) override;
  void Out8(uint16_t port, uint8_t value) override;
  bool TakesOut16(uint16_t port) const override;
  void Out16(uint16_t port, uint16_t value) override;

  // Output: N active voices give 617400 / N frames a second.
  uint32_t ActiveVoices() const { return activeVoices_; }
  FrameRate OutputRate() const { return {gf1::kRateNumerator, activeVoices_}; }
  // The earliest time t at which RunUntil(t) has produced `frames` more frames than so far
  // at the current number of active voices.
  Ticks TimeAfterFrames(uint64_t frames) const;

  // Host controls, called under the device lock like everything else.
  // Which voices reach the output (all of them still move): a non-zero solo mask keeps only
  // its voices, the mute mask then removes voices.
  void SetSoloMask(uint32_t voices) { solo_ = voices; }
  void SetMuteMask(uint32_t voices) { mute_ = voices; }

  // The analog stage of the line output (AC coupling, gentle low-pass); on by default.
  void SetAnalogStage(bool on) { output_.SetAnalog(on); }
  bool AnalogStage() const { return output_.Analog(); }
  // Gain applied to the mix before the DAC clips it to 16 bits. The default leaves real songs
  // the headroom they need: their loudest moments stay below the rails.
  static constexpr double kDefaultMasterGain = 0.3;
  void SetMasterGain(float linear) { masterGain_ = linear; }
  float MasterGain() const { return masterGain_; }
  // Output samples (left or right) that were clipped.
  uint64_t ClipCount() const { return output_.Clips(); }
  // The largest magnitude of the mix the DAC was given (16-bit units, before clipping).
  float DacPeak() const { return output_.InputPeak(); }
  void ResetClipCount() { output_.ResetClips(); }

  // Inspection, free of side effects.
  Gf1VoiceRegisters VoiceRegisters(unsigned voice) const;
  // A voice register by number (0x00..0x0D or its read form), as the read form gives it.
  uint16_t PeekVoiceRegister(unsigned voice, uint8_t reg) const;
  const Gf1DataWrite& LastDataWrite() const { return lastWrite_; }
  uint8_t PeekDram(uint32_t address) const;

 private:
  static constexpr uint32_t kBlockFrames = 4096;
  static constexpr uint32_t kOutFrames = 4096;

  uint16_t Offset(uint16_t port) const { return static_cast<uint16_t>(port - base_); }
  // Catches up before an access; within one interrupt all but the first find nothing due.
  void Sync() {
    const Ticks now = clock_.Now();
    if (nextFrameTick_ < now) Render(now);
  }
  void Render(Ticks t);
  // Whether catching up to t could change v's ramp control (a ramp event falls due).
  bool RampMayMoveBy(const gf1::Voice& v, Ticks t) const;
  // The busiest ports, as the bus calls them directly (what In8 and Out8 do there).
  static void OutVoiceSelect(PortDevice& card, uint16_t port, uint8_t value);
  static void OutRegisterSelect(PortDevice& card, uint16_t port, uint8_t value);
  static void OutDataLow(PortDevice& card, uint16_t port, uint8_t value);
  static void OutDataHigh(PortDevice& card, uint16_t port, uint8_t value);
  static void OutDataWord(PortDevice& card, uint16_t port, uint16_t value);
  static void OutDram(PortDevice& card, uint16_t port, uint8_t value);
  static uint8_t InDataLow(PortDevice& card, uint16_t port);
  static uint8_t InDataHigh(PortDevice& card, uint16_t port);
  static uint8_t InDram(PortDevice& card, uint16_t port);
  static uint8_t InOther(PortDevice& card, uint16_t port);
  // The same after the catch-up.
  void SelectRegister(uint8_t value) {
    registerSelect_ = value;
    lowLatch_ = 0;
  }
  void LatchLow(uint8_t value) {
    lowLatch_ = value;
    lastWrite_ = {Gf1DataWrite::Target::kLowByte, voiceSelect_, registerSelect_, value, 0};
  }
  void WriteDram(uint8_t value);
  uint8_t ReadDram() const;
  uint8_t ReadDataLow() {
    const uint16_t value = ReadRegister(registerSelect_);
    return static_cast<uint8_t>(gf1::IsWideRegister(registerSelect_) ? value & 0xFF : value);
  }
  uint8_t ReadDataHigh() {
    const uint16_t value = ReadRegister(registerSelect_);
    return static_cast<uint8_t>(gf1::IsWideRegister(registerSelect_) ? value >> 8 : value);
  }
  uint32_t FramesDue(Ticks t) const;
  void RenderBlock(uint32_t frames, int16_t* out);
  void ProcessVoice(gf1::Voice& v, uint32_t frames, float* acc);
  void Flush();

  void WriteData(uint16_t value);
  void WriteRegister(uint8_t reg, uint16_t value);
  uint16_t ReadRegister(uint8_t reg);
  void SetActiveVoices(uint8_t value);
  uint32_t DramAddress() const;
  uint8_t IrqStatus() const;
  uint8_t TakeIrqSource();

  const Clock& clock_;
  uint16_t base_ = 0x240;
  uint32_t dramSize_;
  struct FreeDram {
    void operator()(uint8_t* memory) const;
  };
  // 1 MB and a guard: its first byte mirrors address 0, the rest is room for the mixing
  // loops' reads a little past a run (their unused lanes). From calloc: the system hands it
  // over zeroed, page by page as it is first touched, instead of it being cleared up front.
  static constexpr uint32_t kDramGuard = 96;
  std::unique_ptr<uint8_t[], FreeDram> dram_;

  std::array<gf1::Voice, gf1::kMaxVoices> voices_{};
  std::array<uint16_t, 256> globals_{};  // global registers as written (0x0E, 0x41..0x4C, ...)
  uint32_t activeVoices_ = gf1::kMinActiveVoices;
  uint8_t voiceSelect_ = 0;
  uint8_t registerSelect_ = 0;
  uint8_t lowLatch_ = 0;
  uint8_t mixControl_ = 0x0B;
  uint8_t adlibIndex_ = 0;
  uint8_t midiControl_ = 0;
  Gf1DataWrite lastWrite_;

  // Time of the next frame: nextFrameTick_ + nextFrameRem_ / kRateNumerator ticks.
  Ticks nextFrameTick_;
  uint32_t nextFrameRem_ = 0;

  AudioSink* sink_ = nullptr;
  uint32_t outFrames_ = 0;
  FrameRate outRate_;
  uint32_t solo_ = 0;
  uint32_t mute_ = 0;
  float masterGain_ = static_cast<float>(kDefaultMasterGain);
  const gf1::WideMixLoops* const wideMix_ = gf1::WidestMixLoops();  // null: the plain loops
  gf1::OutputStage output_;
  alignas(64) std::array<float, 2 * kBlockFrames> mix_{};
  std::array<int16_t, 2 * kOutFrames> out_{};
};

}  // namespace machine
