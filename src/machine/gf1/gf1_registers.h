// The GF1's port offsets, register numbers and register bit layouts.
#pragma once
#include <cstdint>

namespace machine::gf1 {

// Port offsets from the card's base (0x2X0).
constexpr uint16_t kMixControlPort = 0x000;    // write: line in/out, latches
constexpr uint16_t kIrqStatusPort = 0x006;     // read: pending interrupt causes
constexpr uint16_t kTimerControlPort = 0x008;  // write: AdLib-style index; read: timer status
constexpr uint16_t kAdlibReadbackPort = 0x00A;
constexpr uint16_t kMidiControlPort = 0x100;  // write: 6850 control; read: 6850 status
constexpr uint16_t kMidiDataPort = 0x101;
constexpr uint16_t kVoiceSelectPort = 0x102;
constexpr uint16_t kRegisterSelectPort = 0x103;
constexpr uint16_t kDataLowPort = 0x104;   // 16-bit writes land here whole
constexpr uint16_t kDataHighPort = 0x105;  // 8-bit register values, high half of 16-bit ones
constexpr uint16_t kDramPort = 0x107;

// Register numbers (write form; voice registers read at kReadForm + n).
enum Register : uint8_t {
  kVoiceControl = 0x00,
  kFrequency = 0x01,
  kStartHigh = 0x02,
  kStartLow = 0x03,
  kEndHigh = 0x04,
  kEndLow = 0x05,
  kRampRate = 0x06,
  kRampStart = 0x07,
  kRampEnd = 0x08,
  kVolume = 0x09,
  kPositionHigh = 0x0A,
  kPositionLow = 0x0B,
  kPan = 0x0C,
  kRampControl = 0x0D,
  kActiveVoices = 0x0E,
  kDmaControl = 0x41,
  kDmaAddress = 0x42,
  kDramAddressLow = 0x43,
  kDramAddressHigh = 0x44,
  kTimerControl = 0x45,
  kSamplingControl = 0x49,
  kReset = 0x4C,
  kReadForm = 0x80,
  kIrqSource = 0x8F,
};
constexpr uint8_t kLastVoiceRegister = kRampControl;

// True for the registers that take a 16-bit value (write or read form).
constexpr bool IsWideRegister(uint8_t reg) {
  const uint8_t r = reg >= kReadForm && reg < kReadForm + 0x0E ? reg - kReadForm : reg;
  return (r >= kFrequency && r <= kEndLow) || (r >= kVolume && r <= kPositionLow) ||
         r == kDmaAddress || r == kDramAddressLow;
}

// Voice control (0x00).
constexpr uint8_t kVoiceStopped = 0x01;  // set by the chip at a one-shot end or on a stop
constexpr uint8_t kVoiceStop = 0x02;     // written to force a stop
constexpr uint8_t kVoice16Bit = 0x04;
constexpr uint8_t kVoiceLoop = 0x08;
constexpr uint8_t kVoiceBidi = 0x10;
constexpr uint8_t kVoiceIrqEnable = 0x20;
constexpr uint8_t kVoiceBackward = 0x40;  // flipped by the chip in bidirectional loops
constexpr uint8_t kVoiceIrqPending = 0x80;

// Volume ramp control (0x0D).
constexpr uint8_t kRampStopped = 0x01;  // set when a non-looping ramp reaches its boundary
constexpr uint8_t kRampStop = 0x02;
constexpr uint8_t kRampRollover = 0x04;  // acts on the voice position, not the ramp
constexpr uint8_t kRampLoop = 0x08;
constexpr uint8_t kRampBidi = 0x10;
constexpr uint8_t kRampIrqEnable = 0x20;
constexpr uint8_t kRampDown = 0x40;
constexpr uint8_t kRampIrqPending = 0x80;

// Ramp rate (0x06): b5-0 increment, b7-6 update interval (every 1, 8, 64 or 512 frames).
constexpr uint8_t kRampIncrementMask = 0x3F;
constexpr unsigned kRampIntervalShift = 6;

// Reset (0x4C).
constexpr uint8_t kResetRun = 0x01;  // 0 holds the chip
constexpr uint8_t kResetDacEnable = 0x02;
constexpr uint8_t kResetIrqEnable = 0x04;

// Mix control (base + 0x0).
constexpr uint8_t kMixLineOutDisable = 0x02;

// IRQ status (base + 0x6).
constexpr uint8_t kIrqStatusWave = 0x20;
constexpr uint8_t kIrqStatusRamp = 0x40;

// Voice IRQ source (0x8F): b4-0 voice, b5 always 1, b6 = 0 ramp pending, b7 = 0 wave pending.
constexpr uint8_t kIrqSourceNone = 0xE0;

// MIDI status: transmitter empty, nothing received.
constexpr uint8_t kMidiStatusIdle = 0x02;
constexpr uint8_t kMidiMasterReset = 0x03;

// Positions are 20.9 fixed point (20-bit byte or word address, 9-bit fraction).
constexpr unsigned kFractionBits = 9;
constexpr uint32_t kPositionMask = (1u << 29) - 1;
constexpr uint32_t kLoopFractionMask = 0xFFFFFFE0u;  // loop points keep 4 fraction bits
constexpr uint32_t kMaxDram = 1u << 20;

constexpr uint32_t kMinActiveVoices = 14;
constexpr uint32_t kMaxVoices = 32;
// Output rate = kRateNumerator / active voices (the 9.8784 MHz clock over 16 per voice).
constexpr uint32_t kRateNumerator = 617400;

}  // namespace machine::gf1
