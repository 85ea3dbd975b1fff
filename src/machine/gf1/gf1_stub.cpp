// Placeholder until the card model lands; its owner deletes this file.
#include "machine/gf1/gf1.h"

namespace machine {

Gf1::Gf1(const Clock&, uint32_t) {}
Gf1::~Gf1() = default;
void Gf1::Attach(PortBus&, uint16_t) {}
void Gf1::RunUntil(Ticks) {}
void Gf1::SetSink(AudioSink*) {}
uint8_t Gf1::In8(uint16_t) { return 0xFF; }
void Gf1::Out8(uint16_t, uint8_t) {}
bool Gf1::TakesOut16(uint16_t) const { return false; }
void Gf1::Out16(uint16_t, uint16_t) {}

}  // namespace machine
