// Writes small seed inputs for the harnesses: modules from the tests' module builder that use
// every effect the player knows, in both formats and several channel counts, and pictures with
// runs and literals. Usage: fuzz_make_seeds OUTPUT_DIR (creates one folder per harness).
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/module_builder.h"

namespace mb = module_builder;
namespace fs = std::filesystem;

namespace {

void WriteSeed(const fs::path& dir, const std::string& name, const mb::Bytes& bytes) {
  fs::create_directories(dir);
  std::ofstream out(dir / name, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

mb::Bytes Wave(size_t length, bool isSigned) {
  mb::Bytes data(length);
  for (size_t i = 0; i < length; ++i) {
    const int v = static_cast<int>(std::lround(100 * std::sin(i * 0.3)));
    data[i] = static_cast<uint8_t>(isSigned ? v : v + 128);
  }
  return data;
}

// Commands A..Z with info bytes that reach each effect's branches.
std::vector<mb::Cell> S3mEffectPattern(int channels) {
  std::vector<mb::Cell> cells;
  const uint8_t infos[] = {0x00, 0x0F, 0xF0, 0x37, 0xF3, 0x3F, 0xE2, 0x81, 0xB2, 0xC3, 0xD1};
  int row = 0;
  for (uint8_t command = 1; command <= 26 && row < 64; ++command) {
    for (uint8_t info : infos) {
      if (row >= 64) break;
      mb::Cell c;
      c.row = row;
      c.channel = row % channels;
      if (row % 3 == 0) {
        c.note = static_cast<uint8_t>(0x30 + row % 0x4C);
        c.instrument = static_cast<uint8_t>(1 + row % 2);
      }
      if (row % 4 == 1) c.volume = static_cast<uint8_t>(row);
      c.command = command;
      c.info = info;
      cells.push_back(c);
      ++row;
      if (command == 2 || command == 3) break;  // one jump or break a pattern is enough
    }
  }
  return cells;
}

mb::S3mModule S3mSong(int channels) {
  mb::S3mModule m;
  for (int ch = 0; ch < 32; ++ch) {
    m.channelSettings[ch] =
        ch < channels ? static_cast<uint8_t>(ch % 2 ? 8 + ch / 2 : ch / 2) : 255;
  }
  mb::S3mInstrument looped;
  looped.data = Wave(600, false);
  looped.loopStart = 100;
  looped.loopEnd = 600;
  looped.flags = 1;
  mb::S3mInstrument plain;
  plain.data = Wave(300, false);
  plain.c4Speed = 22050;
  m.instruments = {looped, plain};
  m.orders = {0, 1, 254, 0, 255};
  m.patterns = {S3mEffectPattern(channels), S3mEffectPattern(channels > 1 ? channels - 1 : 1)};
  return m;
}

std::vector<mb::Cell> ModEffectPattern(int channels) {
  std::vector<mb::Cell> cells;
  const uint8_t infos[] = {0x00, 0x37, 0x0F, 0xF0, 0x93, 0x1A, 0x62, 0xC4, 0xD2, 0xE1};
  int row = 0;
  for (uint8_t effect = 0; effect < 16 && row < 64; ++effect) {
    for (uint8_t info : infos) {
      if (row >= 64) break;
      mb::Cell c;
      c.row = row;
      c.channel = row % channels;
      if (row % 2 == 0) {
        c.period = static_cast<uint16_t>(113 + (row * 37) % 800);
        c.instrument = static_cast<uint8_t>(1 + row % 2);
      }
      c.command = effect;
      c.info = effect == 14 ? static_cast<uint8_t>(info ^ (row << 4)) : info;
      cells.push_back(c);
      ++row;
      if (effect == 11 || effect == 13) break;
    }
  }
  return cells;
}

mb::ModModule ModSong(const std::string& signature, int channels) {
  mb::ModModule m;
  m.signature = signature;
  m.channels = channels;
  mb::ModSample looped;
  looped.data = Wave(800, true);
  looped.loopStartWords = 50;
  looped.loopLengthWords = 300;
  looped.finetune = 3;
  mb::ModSample plain;
  plain.data = Wave(400, true);
  plain.volume = 48;
  m.samples = {looped, plain};
  m.songLength = 3;
  m.orders[0] = 0;
  m.orders[1] = 1;
  m.orders[2] = 0;
  m.patterns = {ModEffectPattern(channels), ModEffectPattern(channels)};
  return m;
}

// A 320 x 200 picture: literal pixels, runs of every length class, then the palette.
mb::Bytes Pcx(int variant) {
  mb::Bytes f(128, 0);
  f[0] = 10;
  f[1] = 5;
  f[2] = 1;
  f[3] = 8;
  mb::PutLe16(f, 8, 319);
  mb::PutLe16(f, 10, 199);
  f[65] = 1;
  mb::PutLe16(f, 66, 320);
  for (int y = 0; y < 200; ++y) {
    int x = 0;
    while (x < 320) {
      const int run = std::min(320 - x, 1 + (x * 7 + y + variant) % 63);
      const uint8_t value = static_cast<uint8_t>(x + y * variant);
      if (run == 1 && value < 192) {
        f.push_back(value);
      } else {
        f.push_back(static_cast<uint8_t>(0xC0 | run));
        f.push_back(value);
      }
      x += run;
    }
  }
  f.push_back(12);
  for (int i = 0; i < 768; ++i) f.push_back(static_cast<uint8_t>(i * (variant + 1)));
  return f;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OUTPUT_DIR\n", argv[0]);
    return 64;
  }
  const fs::path out = argv[1];

  std::vector<std::pair<std::string, mb::Bytes>> s3m;
  s3m.emplace_back("effects_4ch.s3m", mb::Build(S3mSong(4)));
  s3m.emplace_back("effects_16ch.s3m", mb::Build(S3mSong(16)));
  mb::S3mModule panned = S3mSong(2);
  std::array<uint8_t, 32> pans{};
  pans.fill(0x27);
  panned.panTable = pans;
  panned.initialSpeed = 1;
  panned.initialTempo = 255;
  s3m.emplace_back("pan_table_fast.s3m", mb::Build(panned));

  std::vector<std::pair<std::string, mb::Bytes>> mod;
  mod.emplace_back("effects_mk.mod", mb::Build(ModSong("M.K.", 4)));
  mod.emplace_back("effects_6chn.mod", mb::Build(ModSong("6CHN", 6)));
  mod.emplace_back("effects_16ch.mod", mb::Build(ModSong("16CH", 16)));
  mod.emplace_back("old_15_samples.mod", mb::Build(ModSong("", 4)));

  for (const auto& [name, bytes] : s3m) {
    WriteSeed(out / "s3m_loader", name, bytes);
    WriteSeed(out / "load_then_play", name, bytes);
  }
  for (const auto& [name, bytes] : mod) {
    WriteSeed(out / "mod_loader", name, bytes);
    WriteSeed(out / "load_then_play", name, bytes);
  }
  for (int variant = 0; variant < 3; ++variant) {
    WriteSeed(out / "pcx_loader", "picture_" + std::to_string(variant) + ".pcx", Pcx(variant));
  }
  return 0;
}
