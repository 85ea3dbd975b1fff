// The card's port offsets, register numbers and register bits as the driver uses them, and the
// voice modes the player hands to the voice operations.
#pragma once
#include <cstdint>

namespace veska {

// Offsets from the base port.
constexpr uint16_t kGusMixControlOffset = 0x000;
constexpr uint16_t kGusIrqStatusOffset = 0x006;
constexpr uint16_t kGusIrqDmaControlOffset = 0x00B;
constexpr uint16_t kGusRegisterControlOffset = 0x00F;
constexpr uint16_t kGusDelayPortOffset = 0x100;
constexpr uint16_t kGusVoiceSelectOffset = 0x102;
constexpr uint16_t kGusRegisterSelectOffset = 0x103;
constexpr uint16_t kGusDataLowOffset = 0x104;
constexpr uint16_t kGusDataHighOffset = 0x105;
constexpr uint16_t kGusDramOffset = 0x107;

// The base port while no card has been found.
constexpr uint16_t kGusNoCardBase = 0x200;

// Registers (write form; voice registers read at kGusReadForm + n).
constexpr uint8_t kGusVoiceControl = 0x00;
constexpr uint8_t kGusFrequency = 0x01;
constexpr uint8_t kGusLoopStartHigh = 0x02;
constexpr uint8_t kGusLoopStartLow = 0x03;
constexpr uint8_t kGusLoopEndHigh = 0x04;
constexpr uint8_t kGusLoopEndLow = 0x05;
constexpr uint8_t kGusRampRate = 0x06;
constexpr uint8_t kGusRampStart = 0x07;
constexpr uint8_t kGusRampEnd = 0x08;
constexpr uint8_t kGusCurrentVolume = 0x09;
constexpr uint8_t kGusCurrentHigh = 0x0A;
constexpr uint8_t kGusCurrentLow = 0x0B;
constexpr uint8_t kGusPan = 0x0C;
constexpr uint8_t kGusRampControl = 0x0D;
constexpr uint8_t kGusActiveVoices = 0x0E;
constexpr uint8_t kGusReadForm = 0x80;
constexpr uint8_t kGusReadVoiceControl = kGusReadForm + kGusVoiceControl;
constexpr uint8_t kGusReadRampControl = kGusReadForm + kGusRampControl;
constexpr uint8_t kGusDramDmaControl = 0x41;
constexpr uint8_t kGusDramAddressLow = 0x43;
constexpr uint8_t kGusDramAddressHigh = 0x44;
constexpr uint8_t kGusTimerControl = 0x45;
constexpr uint8_t kGusSamplingControl = 0x49;
constexpr uint8_t kGusReset = 0x4C;

// Voice control (0x00).
constexpr uint8_t kGusVoiceStopped = 0x01;  // the voice is not moving
constexpr uint8_t kGusVoiceStop = 0x02;     // written to stop it
constexpr uint8_t kGusVoiceLoop = 0x08;
constexpr uint8_t kGusVoiceIrqEnable = 0x20;

// Volume ramp control (0x0D).
constexpr uint8_t kGusRampStopped = 0x01;  // the ramp has reached its end
constexpr uint8_t kGusRampStop = 0x02;
constexpr uint8_t kGusRampUp = 0x00;
constexpr uint8_t kGusRampDown = 0x40;

constexpr int kGusVoices = 32;

// Active voices (0x0E): the last voice's number in b4-0; b7-6 always set.
constexpr uint8_t kGusActiveVoicesFixedBits = 0xC0;
// 14 voices, the fewest the card mixes: the count it runs with before a module asks for more.
constexpr int16_t kGusFirstLastVoice = 13;

// Reset (0x4C).
constexpr uint8_t kGusResetHold = 0x00;
constexpr uint8_t kGusResetRun = 0x01;
constexpr uint8_t kGusResetDacEnable = 0x02;
constexpr uint8_t kGusResetIrqEnable = 0x04;

// Mix control (base + 0x0).
constexpr uint8_t kGusMixLineInDisable = 0x01;
constexpr uint8_t kGusMixLineOutDisable = 0x02;
constexpr uint8_t kGusMixLatchesEnable = 0x08;

// Register control (base + 0xF): which register the IRQ/DMA latch port (base + 0xB) reaches.
constexpr uint8_t kGusRegisterControlLatches = 0;
constexpr uint8_t kGusRegisterControlClearIrqs = 5;  // a 0 written there clears power-up IRQs

// Voice modes for GusStartVoice and GusSetVoiceMode: voice control values.
constexpr uint8_t kGusModeOnce = 0;
constexpr uint8_t kGusModeLoop = kGusVoiceLoop;
constexpr uint8_t kGusModeStopped = kGusVoiceStop;

}  // namespace veska
