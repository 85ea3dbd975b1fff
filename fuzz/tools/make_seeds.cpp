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

constexpr uint8_t kInfos[] = {0x00, 0x0F, 0xF0, 0x37, 0xF3, 0x3F,
                              0xE2, 0x81, 0xB2, 0xC3, 0xD1, 0x5A};

// Every command of the list on its own rows with info bytes that reach its branches (variant
// picks which), notes and volumes between them; the jump or break that ends the pattern comes
// last. A speed of 0 would halt the song, so speed commands never get info 0.
std::vector<mb::Cell> EffectPattern(const std::vector<uint8_t>& commands, uint8_t speedCommand,
                                    uint8_t lastCommand, int channels, int variant, bool s3m) {
  std::vector<mb::Cell> cells;
  const int rowsEach = 63 / static_cast<int>(commands.size());
  int row = 0;
  auto add = [&](uint8_t command, uint8_t info) {
    mb::Cell c;
    c.row = row;
    c.channel = row % channels;
    if (row % 3 == 0) {
      if (s3m) {
        c.note = static_cast<uint8_t>(0x30 + (row * 5) % 0x4C);
      } else {
        c.period = static_cast<uint16_t>(113 + (row * 37) % 800);
      }
      c.instrument = static_cast<uint8_t>(1 + row % 2);
    }
    if (s3m && row % 4 == 1) c.volume = static_cast<uint8_t>(row);
    c.command = command;
    c.info = info;
    cells.push_back(c);
    ++row;
  };
  for (uint8_t command : commands) {
    for (int k = 0; k < rowsEach; ++k) {
      uint8_t info = kInfos[(variant * rowsEach + k + command) % std::size(kInfos)];
      // Short rows, so that a few seconds of play meet many commands.
      if (command == speedCommand && (s3m || info <= 32)) info = static_cast<uint8_t>(info % 6 + 1);
      if (s3m && command == 20 && info < 33) info = static_cast<uint8_t>(info + 100);
      add(command, info);
    }
  }
  // A jump goes on to the next order position, a break to its first row.
  row = 63;
  add(lastCommand, lastCommand == (s3m ? 2 : 11) ? static_cast<uint8_t>(variant + 1) : 0);
  return cells;
}

std::vector<mb::Cell> S3mEffectPattern(int channels, int variant) {
  std::vector<uint8_t> commands;
  for (uint8_t c = 1; c <= 26; ++c) {
    if (c != 2 && c != 3) commands.push_back(c);  // B and C end patterns
  }
  return EffectPattern(commands, 1, variant % 2 ? 2 : 3, channels, variant, true);
}

mb::S3mModule S3mSong(int channels) {
  mb::S3mModule m;
  m.patterns.clear();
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
  m.orders = {0, 1, 254, 2, 3, 255};
  for (int p = 0; p < 4; ++p) m.patterns.push_back(S3mEffectPattern(channels, p));
  return m;
}

std::vector<mb::Cell> ModEffectPattern(int channels, int variant) {
  std::vector<uint8_t> effects;
  for (uint8_t e = 0; e < 16; ++e) {
    if (e != 11 && e != 13) effects.push_back(e);  // B and D end patterns
  }
  // The extended commands E0x..EFx each once, then the rest.
  std::vector<mb::Cell> cells =
      EffectPattern(effects, 15, variant % 2 ? 11 : 13, channels, variant, false);
  for (mb::Cell& c : cells) {
    if (c.command == 14)
      c.info = static_cast<uint8_t>((c.row * 5 + variant) << 4 | (c.info & 0x0F));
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
  m.songLength = 4;
  m.patterns.clear();
  for (int p = 0; p < 4; ++p) {
    m.orders[p] = static_cast<uint8_t>(p);
    m.patterns.push_back(ModEffectPattern(channels, p));
  }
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
  // A few seconds of play reach a pattern's first rows only: songs that start on each pattern.
  for (uint8_t first = 1; first < 4; ++first) {
    mb::S3mModule s = S3mSong(4);
    s.orders = {first, 255};
    WriteSeed(out / "load_then_play", "from_pattern_" + std::to_string(first) + ".s3m",
              mb::Build(s));
    mb::ModModule m = ModSong("M.K.", 4);
    m.orders[0] = first;
    m.songLength = 1;
    WriteSeed(out / "load_then_play", "from_pattern_" + std::to_string(first) + ".mod",
              mb::Build(m));
  }
  for (int variant = 0; variant < 3; ++variant) {
    WriteSeed(out / "pcx_loader", "picture_" + std::to_string(variant) + ".pcx", Pcx(variant));
  }
  return 0;
}
