#include "machine/gf1/gf1.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <new>

#include "machine/gf1/gf1_levels.h"
#include "machine/gf1/gf1_ramp.h"

namespace machine {

using namespace gf1;

namespace {

// Frame period in 1/kRateNumerator ticks: 16 chip clocks per active voice.
uint64_t FramePeriod(uint32_t voices) {
  return uint64_t{kTimerClockHz} * voices;
}

}  // namespace

Gf1::Gf1(const Clock& clock, uint32_t dramBytes)
    : clock_(clock),
      dramSize_(std::min(dramBytes, kMaxDram)),
      dram_(static_cast<uint8_t*>(std::calloc(kMaxDram + kDramGuard, 1))),
      nextFrameTick_(clock.Now()) {
  if (dram_ == nullptr) throw std::bad_alloc();
  output_.SetRate(OutputRate().Hz());
}

void Gf1::FreeDram::operator()(uint8_t* memory) const {
  std::free(memory);
}

Gf1::~Gf1() = default;

void Gf1::Attach(PortBus& bus, uint16_t basePort) {
  base_ = basePort;
  bus.Claim(basePort, static_cast<uint16_t>(basePort + 0xF), this);
  bus.Claim(static_cast<uint16_t>(basePort + 0x100), static_cast<uint16_t>(basePort + 0x10F), this);
  auto route = [&](uint16_t offset, PortIn8 in8, PortOut8 out8) {
    bus.SetHandlers(static_cast<uint16_t>(basePort + offset), in8, out8);
  };
  route(kVoiceSelectPort, &InOther, &OutVoiceSelect);
  route(kRegisterSelectPort, &InOther, &OutRegisterSelect);
  route(kDataLowPort, &InDataLow, &OutDataLow);
  route(kDataHighPort, &InDataHigh, &OutDataHigh);
  route(kDramPort, &InDram, &OutDram);
  bus.SetWordHandler(static_cast<uint16_t>(basePort + kDataLowPort), &OutDataWord);
}

Ticks Gf1::TimeAfterFrames(uint64_t frames) const {
  if (frames == 0) return nextFrameTick_;
  // The last of those frames starts at next + (frames - 1) periods; one tick later it is due.
  const uint64_t span = nextFrameRem_ + (frames - 1) * FramePeriod(activeVoices_);
  return nextFrameTick_ + span / kRateNumerator + 1;
}

void Gf1::SetSink(AudioSink* sink) {
  Flush();
  sink_ = sink;
}

void Gf1::RunUntil(Ticks t) {
  Render(t);
  Flush();
}

void Gf1::Flush() {
  if (outFrames_ != 0 && sink_ != nullptr) sink_->OnAudio(out_.data(), outFrames_, outRate_);
  outFrames_ = 0;
}

bool Gf1::RampMayMoveBy(const Voice& v, Ticks t) const {
  if (nextFrameTick_ >= t || !RampRunning(v)) return false;
  if (&v >= voices_.data() + activeVoices_) return false;  // inactive voices stand still
  // FramesDue stops at a block: a span that long is taken as reaching the event.
  const uint32_t due = FramesDue(t);
  return due >= kBlockFrames || FramesToRampEvent(v) <= due;
}

uint32_t Gf1::FramesDue(Ticks t) const {
  // Bounded so the products below stay within 64 bits; longer spans take several blocks.
  const uint64_t ticks = std::min<uint64_t>(t - nextFrameTick_, uint64_t{1} << 32);
  const uint64_t span = ticks * kRateNumerator - nextFrameRem_;
  const uint64_t period = FramePeriod(activeVoices_);
  const uint64_t due = (span + period - 1) / period;
  return static_cast<uint32_t>(std::min<uint64_t>(due, kBlockFrames));
}

void Gf1::Render(Ticks t) {
  while (nextFrameTick_ < t) {
    const FrameRate rate = OutputRate();
    if (outFrames_ == kOutFrames || (outFrames_ != 0 && outRate_ != rate)) Flush();
    outRate_ = rate;
    const uint32_t frames = std::min(FramesDue(t), kOutFrames - outFrames_);
    RenderBlock(frames, out_.data() + 2 * outFrames_);
    outFrames_ += frames;
    const uint64_t rem = nextFrameRem_ + frames * FramePeriod(activeVoices_);
    nextFrameTick_ += rem / kRateNumerator;
    nextFrameRem_ = static_cast<uint32_t>(rem % kRateNumerator);
  }
}

void Gf1::RenderBlock(uint32_t frames, int16_t* out) {
  const uint16_t reset = globals_[kReset];
  if (!(reset & kResetRun)) {  // held: nothing moves, nothing sounds
    output_.Silence(out, frames);
    return;
  }
  // With nobody listening the voices only move, which keeps long silent runs cheap.
  const bool audible =
      sink_ != nullptr && (reset & kResetDacEnable) && !(mixControl_ & kMixLineOutDisable);
  const uint32_t heard = audible ? (solo_ != 0 ? solo_ : ~0u) & ~mute_ : 0;
  if (audible) std::fill_n(mix_.data(), 2 * frames, 0.0f);
  for (uint32_t n = 0; n < activeVoices_; ++n) {
    Voice& v = voices_[n];
    float* acc = (heard >> n) & 1 ? mix_.data() : nullptr;
    // A voice that sits still and adds nothing (most voices of most songs, most of the time)
    // is passed over here, without a call.
    if (!VoiceRunning(v) && !RampRunning(v) && (acc == nullptr || SampleAt(dram_.get(), v) == 0)) {
      continue;
    }
    ProcessVoice(v, frames, acc);
  }
  if (audible) {
    output_.Process(mix_.data(), out, frames);
  } else {
    output_.Silence(out, frames);
  }
}

// Runs one voice over `frames`, stretch by stretch: each stretch ends at the next event of its
// position or its ramp, so the loops inside need no checks. acc null: moved but not heard.
void Gf1::ProcessVoice(Voice& v, uint32_t frames, float* acc) {
  const bool wide = v.control & kVoice16Bit;
  const float scale = masterGain_ * (wide ? 1.0f / 512 : 1.0f / 2);
  const float panLeft = kPanLeft[v.pan & 15] * scale;
  const float panRight = kPanRight[v.pan & 15] * scale;
  const auto* mem = reinterpret_cast<const int8_t*>(dram_.get());
  const float* amplitude = kAmplitude.data();

  uint32_t done = 0;
  while (done < frames) {
    const bool running = VoiceRunning(v);
    const bool ramping = RampRunning(v);
    if (!running && !ramping) {  // nothing changes for the rest of the request
      if (acc != nullptr) {
        const float amp = amplitude[v.volume];
        MixSteady(SampleAt(dram_.get(), v), amp * panLeft, amp * panRight, frames - done,
                  acc + 2 * done);
      }
      return;
    }
    // A plain forward loop, heard: the rest of the request, or up to its ramp's next event, in
    // one run with the wraps inside.
    if (acc != nullptr && running && !wide && wideMix_ != nullptr &&
        (v.control & (kVoiceLoop | kVoiceBidi | kVoiceIrqEnable | kVoiceBackward)) == kVoiceLoop &&
        MixesLoopInOneRun(v.position, PositionStep(v), v.start, v.end)) {
      const uint32_t rampEvent = ramping ? FramesToRampEvent(v) : kNoEvent;
      const uint32_t k = std::min(frames - done, rampEvent);
      const int32_t volumeStep = RampVolumeStep(v);
      float* a = acc + 2 * done;
      if (volumeStep != 0) {
        v.position = wideMix_->loopRamping(mem, v.position, PositionStep(v), v.start, v.end, k,
                                           v.volume, volumeStep, panLeft, panRight, a);
      } else {
        const float amp = amplitude[v.volume];
        v.position = wideMix_->loop(mem, v.position, PositionStep(v), v.start, v.end, k,
                                    amp * panLeft, amp * panRight, a);
      }
      v.position &= kPositionMask;
      if (ramping) AdvanceRamp(v, k, k == rampEvent);
      done += k;
      continue;
    }
    const uint32_t positionEvent =
        running ? FramesToPositionEventWithin(v, frames - done) : kNoEvent;
    const uint32_t rampEvent = ramping ? FramesToRampEvent(v) : kNoEvent;
    const uint32_t k = std::min({frames - done, positionEvent, rampEvent});
    if (acc != nullptr) {
      float* a = acc + 2 * done;
      const int32_t volumeStep = RampVolumeStep(v);
      const uint32_t distance = PositionStep(v);
      const uint32_t step = !running ? 0 : (v.control & kVoiceBackward) ? 0u - distance : distance;
      if (wide) {
        Mix16(dram_.get(), v.position, step, k, amplitude, v.volume, volumeStep, panLeft, panRight,
              a);
      } else if (volumeStep != 0) {
        if (wideMix_ != nullptr) {
          wideMix_->ramping(mem, v.position, step, k, amplitude, v.volume, volumeStep, panLeft,
                            panRight, a);
        } else {
          MixRamping8(mem, v.position, step, k, amplitude, v.volume, volumeStep, panLeft, panRight,
                      a);
        }
      } else if (running) {
        const float amp = amplitude[v.volume];
        if (wideMix_ != nullptr) {
          wideMix_->constant(mem, v.position, step, k, amp * panLeft, amp * panRight, a);
        } else {
          MixConstant8(mem, v.position, step, k, amp * panLeft, amp * panRight, a);
        }
      } else {
        const float amp = amplitude[v.volume];
        MixSteady(SampleAt(dram_.get(), v), amp * panLeft, amp * panRight, k, a);
      }
    }
    if (running) AdvancePosition(v, k, k == positionEvent);
    if (ramping) AdvanceRamp(v, k, k == rampEvent);
    done += k;
  }
}

uint8_t Gf1::In8(uint16_t port) {
  Sync();
  switch (Offset(port)) {
    case kIrqStatusPort:
      return IrqStatus();
    case kTimerControlPort:
      return 0x00;  // no timer expired
    case kAdlibReadbackPort:
      return adlibIndex_;
    case kMidiControlPort:
      return (midiControl_ & kMidiMasterReset) == kMidiMasterReset ? 0x00 : kMidiStatusIdle;
    case kDataLowPort:
      return ReadDataLow();
    case kDataHighPort:
      return ReadDataHigh();
    case kDramPort:
      return ReadDram();
    default:
      return 0xFF;  // write-only or not decoded
  }
}

void Gf1::Out8(uint16_t port, uint8_t value) {
  Sync();
  switch (Offset(port)) {
    case kMixControlPort:
      mixControl_ = value;
      break;
    case kTimerControlPort:
      adlibIndex_ = value;
      break;
    case kMidiControlPort:
      midiControl_ = value;
      break;
    case kVoiceSelectPort:
      voiceSelect_ = value & 0x1F;
      break;
    case kRegisterSelectPort:
      SelectRegister(value);
      break;
    case kDataLowPort:
      LatchLow(value);
      break;
    case kDataHighPort:
      WriteData(static_cast<uint16_t>(value << 8 | lowLatch_));
      break;
    case kDramPort:
      WriteDram(value);
      break;
    default:
      break;
  }
}

// The selections and the low latch change nothing the voices play from: the catch-up can wait
// for the access that follows them.
void Gf1::OutVoiceSelect(PortDevice& card, uint16_t, uint8_t value) {
  static_cast<Gf1&>(card).voiceSelect_ = value & 0x1F;
}

void Gf1::OutRegisterSelect(PortDevice& card, uint16_t, uint8_t value) {
  static_cast<Gf1&>(card).SelectRegister(value);
}

void Gf1::OutDataLow(PortDevice& card, uint16_t, uint8_t value) {
  static_cast<Gf1&>(card).LatchLow(value);
}

void Gf1::OutDataHigh(PortDevice& card, uint16_t, uint8_t value) {
  auto& g = static_cast<Gf1&>(card);
  g.Sync();
  g.WriteData(static_cast<uint16_t>(value << 8 | g.lowLatch_));
}

void Gf1::OutDataWord(PortDevice& card, uint16_t, uint16_t value) {
  auto& g = static_cast<Gf1&>(card);
  g.Sync();
  g.WriteData(value);
}

void Gf1::OutDram(PortDevice& card, uint16_t, uint8_t value) {
  auto& g = static_cast<Gf1&>(card);
  g.Sync();
  g.WriteDram(value);
}

uint8_t Gf1::InDataLow(PortDevice& card, uint16_t) {
  auto& g = static_cast<Gf1&>(card);
  g.Sync();
  return g.ReadDataLow();
}

uint8_t Gf1::InDataHigh(PortDevice& card, uint16_t) {
  auto& g = static_cast<Gf1&>(card);
  // The read the driver makes of every voice every interrupt, straight from the voice, and
  // without a catch-up while its ramp cannot reach an event before now: the mix then runs in
  // long blocks, between the writes.
  if (g.registerSelect_ == kReadForm + kRampControl) {
    const Voice& v = g.voices_[g.voiceSelect_];
    if (g.RampMayMoveBy(v, g.clock_.Now())) g.Sync();
    return v.rampControl;
  }
  g.Sync();
  return g.ReadDataHigh();
}

uint8_t Gf1::InDram(PortDevice& card, uint16_t) {
  auto& g = static_cast<Gf1&>(card);
  g.Sync();
  return g.ReadDram();
}

uint8_t Gf1::InOther(PortDevice& card, uint16_t port) {
  return static_cast<Gf1&>(card).In8(port);
}

void Gf1::WriteDram(uint8_t value) {
  const uint32_t a = DramAddress();
  if (a < dramSize_) {
    dram_[a] = value;
    if (a == 0) dram_[kMaxDram] = value;  // voice fetches wrap at 20 bits
  }
  lastWrite_ = {Gf1DataWrite::Target::kDram, 0, 0, value, a};
}

uint8_t Gf1::ReadDram() const {
  const uint32_t a = DramAddress();
  return a < dramSize_ ? dram_[a] : 0;
}

bool Gf1::TakesOut16(uint16_t port) const {
  return Offset(port) == kDataLowPort;
}

void Gf1::Out16(uint16_t port, uint16_t value) {
  if (Offset(port) != kDataLowPort) {
    Out8(port, static_cast<uint8_t>(value));
    Out8(static_cast<uint16_t>(port + 1), static_cast<uint8_t>(value >> 8));
    return;
  }
  Sync();
  WriteData(value);
}

// A completed data write: a whole 16-bit write at base + 0x104, or the write at base + 0x105
// (the high half over the latched low byte, or an 8-bit register's value).
void Gf1::WriteData(uint16_t value) {
  const uint8_t reg = registerSelect_;
  const uint16_t v = IsWideRegister(reg) ? value : static_cast<uint16_t>(value >> 8);
  const bool voiceRegister = reg <= kLastVoiceRegister;
  lastWrite_ = {
      voiceRegister ? Gf1DataWrite::Target::kVoiceRegister : Gf1DataWrite::Target::kGlobalRegister,
      voiceRegister ? voiceSelect_ : uint8_t{0}, reg, v, 0};
  WriteRegister(reg, v);
}

namespace {

// Voice control and ramp control take a write alike: a stop request marks the voice (or ramp)
// stopped, and the pending bit stays only when written together with the enable, which forces
// an interrupt.
uint8_t WrittenControl(uint8_t byte, uint8_t stop, uint8_t stopped, uint8_t irqEnable,
                       uint8_t irqPending) {
  uint8_t c = byte & ~irqPending;
  if (c & stop) c |= stopped;
  if ((byte & (irqPending | irqEnable)) == (irqPending | irqEnable)) c |= irqPending;
  return c;
}

// A 20.9 address is written in halves: the high register sets its bits 16..28, the low its
// 0..15.
uint32_t WithHalfWritten(uint32_t address, uint16_t value, bool high) {
  return high ? (address & 0xFFFF) | uint32_t{value & 0x1FFFu} << 16 : (address & ~0xFFFFu) | value;
}

// And read back as the same halves.
uint16_t High16(uint32_t address) {
  return static_cast<uint16_t>(address >> 16);
}
uint16_t Low16(uint32_t address) {
  return static_cast<uint16_t>(address);
}

// A voice's registers by number, as their read forms (kReadForm + n) give them.
using VoiceReadForms = std::array<uint16_t, kLastVoiceRegister + 1>;

VoiceReadForms ReadForms(const Voice& v) {
  VoiceReadForms r{};
  r[kVoiceControl] = v.control;
  r[kFrequency] = v.frequency;
  r[kStartHigh] = High16(v.start);
  r[kStartLow] = Low16(v.start);
  r[kEndHigh] = High16(v.end);
  r[kEndLow] = Low16(v.end);
  r[kRampRate] = v.rampRate;
  r[kRampStart] = v.rampStart;
  r[kRampEnd] = v.rampEnd;
  r[kVolume] = static_cast<uint16_t>(v.volume << 4);
  r[kPositionHigh] = High16(v.position);
  r[kPositionLow] = Low16(v.position);
  r[kPan] = v.pan;
  r[kRampControl] = v.rampControl;
  return r;
}

}  // namespace

void Gf1::WriteRegister(uint8_t reg, uint16_t value) {
  Voice& v = voices_[voiceSelect_];
  const auto byte = static_cast<uint8_t>(value);
  switch (reg) {
    case kVoiceControl:
      v.control =
          WrittenControl(byte, kVoiceStop, kVoiceStopped, kVoiceIrqEnable, kVoiceIrqPending);
      break;
    case kFrequency:
      v.frequency = value;
      break;
    // Loop points keep four fraction bits (a high-half write leaves the low half as it was).
    case kStartHigh:
    case kStartLow:
      v.start = WithHalfWritten(v.start, value, reg == kStartHigh) & kLoopFractionMask;
      break;
    case kEndHigh:
    case kEndLow:
      v.end = WithHalfWritten(v.end, value, reg == kEndHigh) & kLoopFractionMask;
      break;
    case kRampRate:
      v.rampRate = byte;
      v.rampCounter = 0;
      break;
    case kRampStart:
      v.rampStart = byte;
      break;
    case kRampEnd:
      v.rampEnd = byte;
      break;
    case kVolume:
      v.volume = value >> 4;
      break;
    case kPositionHigh:
    case kPositionLow:
      v.position = WithHalfWritten(v.position, value, reg == kPositionHigh);
      break;
    case kPan:
      v.pan = byte;
      break;
    case kRampControl:
      v.rampControl =
          WrittenControl(byte, kRampStop, kRampStopped, kRampIrqEnable, kRampIrqPending);
      v.rampCounter = 0;
      break;
    case kActiveVoices:
      globals_[reg] = byte;
      SetActiveVoices(byte);
      break;
    case kReset: {
      // Only three bits exist. Holding the chip, and the first write that lets it run, clear
      // the DAC and interrupt enables: programs write 0x01 before 0x07.
      const uint16_t old = globals_[kReset];
      globals_[kReset] = !(byte & kResetRun)  ? 0
                         : !(old & kResetRun) ? kResetRun
                                              : static_cast<uint16_t>(byte & 0x07);
      break;
    }
    default:
      globals_[reg] = value;
      break;
  }
}

uint16_t Gf1::ReadRegister(uint8_t reg) {
  if (reg <= kLastVoiceRegister || (reg >= kReadForm && reg <= kReadForm + kLastVoiceRegister)) {
    return PeekVoiceRegister(voiceSelect_, reg);
  }
  switch (reg) {
    case kReadForm + kActiveVoices:
      return globals_[kActiveVoices];
    case kIrqSource:
      return TakeIrqSource();
    case kDmaControl:
    case kSamplingControl:
      return globals_[reg] & ~0x40u;  // no DMA or sampling interrupt is ever pending
    default:
      return globals_[reg];
  }
}

void Gf1::SetActiveVoices(uint8_t value) {
  const uint32_t n = std::clamp<uint32_t>((value & 0x1Fu) + 1, kMinActiveVoices, kMaxVoices);
  if (n == activeVoices_) return;
  activeVoices_ = n;
  output_.SetRate(OutputRate().Hz());
}

uint32_t Gf1::DramAddress() const {
  return (uint32_t{globals_[kDramAddressHigh] & 0x0Fu} << 16) | globals_[kDramAddressLow];
}

uint8_t Gf1::IrqStatus() const {
  if (!(globals_[kReset] & kResetIrqEnable)) return 0;
  uint8_t status = 0;
  for (const Voice& v : voices_) {
    if (v.control & kVoiceIrqPending) status |= kIrqStatusWave;
    if (v.rampControl & kRampIrqPending) status |= kIrqStatusRamp;
  }
  return status;
}

// The voice interrupt source register: the lowest voice with a pending interrupt, which the
// read acknowledges.
uint8_t Gf1::TakeIrqSource() {
  for (uint32_t n = 0; n < kMaxVoices; ++n) {
    Voice& v = voices_[n];
    const bool wave = v.control & kVoiceIrqPending;
    const bool ramp = v.rampControl & kRampIrqPending;
    if (!wave && !ramp) continue;
    v.control &= ~kVoiceIrqPending;
    v.rampControl &= ~kRampIrqPending;
    return static_cast<uint8_t>(0x20 | n | (wave ? 0 : 0x80) | (ramp ? 0 : 0x40));
  }
  return kIrqSourceNone;
}

uint16_t Gf1::PeekVoiceRegister(unsigned voice, uint8_t reg) const {
  const auto n = static_cast<uint8_t>(reg & ~kReadForm);  // the read form names the same register
  return n <= kLastVoiceRegister ? ReadForms(voices_[voice % kMaxVoices])[n] : 0;
}

Gf1VoiceRegisters Gf1::VoiceRegisters(unsigned voice) const {
  const VoiceReadForms r = ReadForms(voices_[voice % kMaxVoices]);
  auto b = [&](uint8_t reg) { return static_cast<uint8_t>(r[reg]); };
  return {b(kVoiceControl), r[kFrequency],   r[kStartHigh], r[kStartLow],   r[kEndHigh],
          r[kEndLow],       b(kRampRate),    b(kRampStart), b(kRampEnd),    r[kVolume],
          r[kPositionHigh], r[kPositionLow], b(kPan),       b(kRampControl)};
}

uint8_t Gf1::PeekDram(uint32_t address) const {
  return address < dramSize_ ? dram_[address] : 0;
}

}  // namespace machine
