#include "host/module_player.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <optional>
#include <string>

#include "host/module_session.h"
#include "host/song_pass.h"
#include "loader/load_mod.h"
#include "loader/load_s3m.h"
#include "player/player_state.h"

namespace host {

namespace {

std::string InstrumentName(const veska::Instrument& ins) {
  const auto length = std::min<std::size_t>(static_cast<unsigned char>(ins.name[0]), 27);
  std::string name(ins.name + 1, length);
  while (!name.empty() && (name.back() == ' ' || name.back() == '\0')) name.pop_back();
  for (char& c : name) {
    if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7E) c = ' ';
  }
  return name;
}

std::string FormatTime(double seconds) {
  char text[32];
  const int minutes = static_cast<int>(seconds / 60);
  std::snprintf(text, sizeof text, "%d:%06.3f", minutes, seconds - minutes * 60);
  return text;
}

int ActiveVoices() {
  for (int n = 14; n <= 32; ++n) {
    if (veska::gusRateTable[n] == veska::gusRateFactor) return n;
  }
  return 14;
}

// The kinds of sample the file holds, with how the card plays those it cannot hold as they
// are: "2 8-bit mono, 1 16-bit stereo (played as 8-bit mono: high bytes, left channel)".
std::string SampleFormats() {
  const bool s3m = veska::moduleFormat == veska::kFormatS3m;
  int counts[2][2] = {};  // [16-bit][stereo]
  int adlib = 0;
  for (int i = 1; i <= std::min<int>(veska::instrumentCount, 99); ++i) {
    const veska::Instrument& ins = veska::instruments[i];
    if (!s3m) {
      if (ins.length > 0) ++counts[0][0];
    } else if (ins.sampleType == 1) {
      ++counts[(ins.flags & 4) != 0][(ins.flags & 2) != 0];
    } else if (ins.sampleType >= 2) {
      ++adlib;
    }
  }
  std::string text;
  const auto add = [&](int count, const char* what) {
    if (count == 0) return;
    text += (text.empty() ? "" : ", ") + std::to_string(count) + " " + what;
  };
  add(counts[0][0], "8-bit mono");
  add(counts[1][0], "16-bit mono (played as 8-bit: high bytes)");
  add(counts[0][1], "8-bit stereo (left channel played)");
  add(counts[1][1], "16-bit stereo (played as 8-bit mono: high bytes, left channel)");
  add(adlib, "AdLib (silent: the card has no FM synthesis)");
  return text.empty() ? "none" : text;
}

}  // namespace

std::string DescribeRate(machine::FrameRate rate) {
  char text[64];
  if (rate.numerator % rate.divisor == 0) {
    std::snprintf(text, sizeof text, "%u Hz", rate.numerator / rate.divisor);
    return text;
  }
  std::snprintf(text, sizeof text, "%.3f", rate.Hz());
  std::string hz = text;
  while (hz.back() == '0') hz.pop_back();
  if (uint64_t{rate.numerator} * 1000 % rate.divisor == 0) return hz + " Hz";
  return hz + " Hz (" + std::to_string(rate.numerator) + "/" + std::to_string(rate.divisor) + ")";
}

namespace {

void DescribeModule(const MachineOptions& machineOptions, const std::filesystem::path& module) {
  struct Info {
    std::filesystem::path module;
  } info{module};
  {
    SongPass pass = MeasurePass(machineOptions, info.module);
    // A fresh load for the song data (the pass left the player running).
    ModuleSession session(machineOptions, info.module, /*withCard=*/false);
    const bool s3m = veska::moduleFormat == veska::kFormatS3m;
    std::printf("file:        %s\n", info.module.c_str());
    std::printf("format:      %s\n", s3m ? "S3M (Scream Tracker 3)" : "MOD (ProTracker)");
    {
      // Title and signature as the loader read them, from the header it keeps.
      char title[sizeof veska::s3mHeader.title + 1] = {};
      char signature[sizeof veska::s3mHeader.signature + 1] = {};
      if (s3m) {
        std::memcpy(title, veska::s3mHeader.title, sizeof veska::s3mHeader.title);
        std::memcpy(signature, veska::s3mHeader.signature, sizeof veska::s3mHeader.signature);
      } else {
        std::memcpy(title, veska::modHeader.title, sizeof veska::modHeader.title);
        std::memcpy(signature, veska::modHeader.signature, sizeof veska::modHeader.signature);
      }
      for (char& c : title) {
        if (c != 0 &&
            (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7E))
          c = ' ';
      }
      for (char& c : signature) {
        if (c != 0 &&
            (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7E))
          c = '?';
      }
      const bool oldMod = !s3m && veska::instrumentCount == 15;
      std::printf("signature:   %s\n", oldMod ? "(none: the 15-sample format)" : signature);
      std::printf("title:       %s\n", title);
    }
    std::printf("channels:    %d (%d played)\n", veska::channelCount, veska::activeChannels);
    std::printf("orders:      %d:", veska::orderCount);
    for (int i = 0; i < veska::orderCount; ++i) {
      if (veska::orderList[i] == veska::kOrderSkip) {
        std::printf(" +");
      } else {
        std::printf(" %u", veska::orderList[i]);
      }
    }
    std::printf("\npatterns:    %d\n", veska::patternCount);
    std::printf("speed/tempo: %d/%d\n", veska::initialSpeed, veska::initialTempo);
    const int voices = ActiveVoices();
    std::printf("card:        %d voices, output %s\n", voices,
                DescribeRate({617400, static_cast<uint32_t>(std::max(voices, 14))}).c_str());
    // Card memory from address 16 on holds the samples (the first 16 bytes stay silent).
    const uint32_t memory = veska::cardMemoryNext;
    const uint32_t capacity = machineOptions.gusMemoryKb * 1024;
    std::printf("card memory: %u bytes of samples, %u bytes used of %u\n", memory - 16, memory,
                capacity);
    if (memory > capacity) {
      std::printf(
          "warning:     the samples need more than the card's %u KB: what lies beyond is lost and "
          "plays as silence\n",
          machineOptions.gusMemoryKb);
    }
    const double seconds = static_cast<double>(pass.length) / machine::kTimerClockHz;
    std::printf("length:      %s (%zu rows%s)\n", FormatTime(seconds).c_str(), pass.rows.size(),
                pass.halted ? ", the song halts" : "");
    std::printf("samples:     %s\n", SampleFormats().c_str());
    std::printf("instruments: %d\n", veska::instrumentCount);
    std::printf("  no  name                         length  loop start    loop end  c4 speed\n");
    for (int i = 1; i <= std::min<int>(veska::instrumentCount, 99); ++i) {
      const veska::Instrument& ins = veska::instruments[i];
      std::printf("  %2d  %-27s %8u  ", i, InstrumentName(ins).c_str(), ins.length);
      if (ins.loopOn) {
        std::printf("%10u  %10u", ins.loopStart, ins.loopEnd);
      } else {
        std::printf("%10s  %10s", "-", "-");
      }
      std::printf("  %8u\n", ins.c4Speed);
    }
  }
}

}  // namespace

int RunInfo(const MachineOptions& machineOptions, const InfoOptions& info) {
  int result = 0;
  for (std::size_t i = 0; i < info.modules.size(); ++i) {
    if (i > 0) std::printf("\n");
    try {
      DescribeModule(machineOptions, info.modules[i]);
    } catch (const ModuleError& e) {
      std::fflush(stdout);
      std::fprintf(stderr, "veska: %s\n", e.what());
      if (result == 0) result = e.exitCode();
    }
  }
  return result;
}

}  // namespace host
