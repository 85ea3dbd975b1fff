// The driver against the emulated card.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "gus/gus.h"
#include "machine/gf1/gf1.h"
#include "machine/machine.h"
#include "platform/port_io.h"
#include "player/player_state.h"
#include "port_trace.h"

namespace {

// The player hands the driver its channels' card volumes this way.
uint16_t ChannelCardVolume(uint8_t voice) {
  return veska::channels[voice].gusVolume;
}

using gus_test::DriverFixture;

// Reads a register back through the ports, as the driver would.
uint8_t ReadRegister(uint8_t reg) {
  platform::OutPort8(veska::gusRegisterSelectPort, reg);
  return platform::InPort8(veska::gusDataHighPort);
}

TEST(CardModel, DetectFindsTheCardAtEachBaseItCanSitAt) {
  for (uint16_t base = 0x210; base <= 0x260; base += 0x10) {
    SCOPED_TRACE(testing::Message() << std::hex << base);
    DriverFixture fixture(true, base);
    veska::GusDetect();
    EXPECT_EQ(veska::gusBasePort, base);
    EXPECT_EQ(veska::gusVoiceSelectPort, base + 0x102);
    EXPECT_EQ(veska::gusDramPort, base + 0x107);
    EXPECT_FALSE(veska::GusProbe(static_cast<uint16_t>(base == 0x210 ? 0x220 : 0x210)));
  }
}

TEST(CardModel, WithoutACardTheDriverRunsThroughAndFindsNothing) {
  DriverFixture fixture(false);
  veska::GusDetect();
  EXPECT_EQ(veska::gusBasePort, 0x200);
  // The start-up and shutdown calls all run to their end on the empty bus.
  veska::GusReset();
  veska::GusSetActiveVoices(31);
  const uint8_t bytes[4] = {1, 2, 3, 4};
  veska::GusUpload(bytes, 0xFFFE, 4, 0x80);
  veska::GusStartVoice(0, 8, 2, 2, 4, 0x400, 0x4E00);
  veska::GusRampVolume(0, 0x4E, 0xF0, 0x1F);
  veska::channelCount = 4;
  veska::GusRefreshVolumes(veska::channelCount, ChannelCardVolume);
  veska::channelCount = 0;
  veska::GusStopVoice(0);
  veska::GusShutdown();
  EXPECT_EQ(veska::GusPeek(0), 0xFF);
  EXPECT_EQ(veska::gusBasePort, 0x200);
}

TEST(CardModel, PokedBytesPeekBack) {
  DriverFixture fixture(true, 0x220);
  veska::GusDetect();
  const uint32_t addresses[] = {0, 1, 0xFFFF, 0x10000, 0x12345, 0xFFFFF};
  for (uint32_t a : addresses) {
    veska::GusPoke(a, static_cast<uint8_t>(a * 7 + 3));
  }
  for (uint32_t a : addresses) {
    EXPECT_EQ(veska::GusPeek(a), static_cast<uint8_t>(a * 7 + 3)) << std::hex << a;
  }
}

TEST(CardModel, AnUploadedStretchReadsBackConverted) {
  DriverFixture fixture(true, 0x240);
  veska::GusDetect();
  std::vector<uint8_t> source(4096);
  for (size_t i = 0; i < source.size(); ++i) {
    source[i] = static_cast<uint8_t>(i * 37 + i / 256);
  }
  // Starts 1000 bytes below a 64 KB boundary, so the high address has to follow.
  const uint32_t start = 0x30000 - 1000;
  veska::GusPoke(start - 1, 0x5A);
  veska::GusPoke(start + 4096, 0xA5);
  veska::GusUpload(source.data(), start, 4096, 0x80);
  for (uint32_t i = 0; i < source.size(); ++i) {
    ASSERT_EQ(veska::GusPeek(start + i), static_cast<uint8_t>(source[i] - 0x80)) << i;
  }
  EXPECT_EQ(veska::GusPeek(start - 1), 0x5A);
  EXPECT_EQ(veska::GusPeek(start + 4096), 0xA5);
  EXPECT_EQ(veska::GusPeek(start + 1000 - 0x10000), 0);  // nothing landed in the bank below
}

TEST(CardModel, ResetLeavesFourteenSilentVoicesAtAddressZero) {
  DriverFixture fixture(true, 0x240);
  veska::GusDetect();
  // Leave the card in a state that the reset has to undo.
  veska::GusSetActiveVoices(31);
  for (uint8_t v = 0; v < 32; ++v) {
    veska::GusStartVoice(v, 8, 0x1000 + v, 0x1000, 0x2000, 0x400, 0xF000);
  }
  veska::GusReset();
  EXPECT_EQ(ReadRegister(0x8E), 0xCD);
  machine::Gf1* card = fixture.machine->gf1();
  ASSERT_NE(card, nullptr);
  EXPECT_EQ(card->ActiveVoices(), 14u);
  for (unsigned v = 0; v <= 13; ++v) {
    SCOPED_TRACE(v);
    const machine::Gf1VoiceRegisters r = card->VoiceRegisters(v);
    EXPECT_EQ(r.volume, 0);
    EXPECT_EQ(r.positionHigh, 0);
    EXPECT_EQ(r.positionLow, 0);
    EXPECT_EQ(r.control & 3, 3);  // stopped
  }
}

TEST(CardModel, ARampThatEndsGetsTheChannelVolumeBackOnce) {
  DriverFixture fixture(true, 0x240);
  veska::GusDetect();
  veska::GusReset();
  veska::channelCount = 1;
  veska::channels[0].gusVolume = 0xB000;
  // Fastest ramp: 63 steps a frame from 0x40 up to 0x80 ends within a few frames.
  veska::GusRampVolume(0, 0x40, 0x80, 0x3F);
  fixture.recorder->Clear();
  veska::GusRefreshVolumes(veska::channelCount, ChannelCardVolume);
  EXPECT_EQ(fixture.recorder->lines.size(), 3u);  // still ramping: only the status read
  machine::Gf1* card = fixture.machine->gf1();
  fixture.machine->Advance(1193);  // about a millisecond
  EXPECT_EQ(card->VoiceRegisters(0).rampControl & 3, 1);
  veska::GusRefreshVolumes(veska::channelCount, ChannelCardVolume);
  EXPECT_EQ(card->VoiceRegisters(0).volume, 0xB000);
  EXPECT_EQ(card->VoiceRegisters(0).rampControl & 3, 3);
  fixture.recorder->Clear();
  veska::GusRefreshVolumes(veska::channelCount,
                           ChannelCardVolume);  // the stop was written: nothing more to do
  EXPECT_EQ(fixture.recorder->lines.size(), 3u);
  veska::channelCount = 0;
}

}  // namespace
