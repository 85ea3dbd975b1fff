// The card's sample memory through programmed I/O: single bytes and uploaded stretches.
#pragma once
#include <cstdint>

namespace veska {

void GusPoke(uint32_t address, uint8_t value);
uint8_t GusPeek(uint32_t address);
// Writes count bytes, each less subtrahend, from address on; the address carries into its high
// byte every 64 KB.
void GusUpload(const uint8_t* source, uint32_t address, uint16_t count, uint8_t subtrahend);

}  // namespace veska
