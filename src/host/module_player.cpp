#include "host/module_player.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <memory>
#include <optional>
#include <string>

#include "host/module_session.h"
#include "host/song_pass.h"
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

uint32_t CardRate(int voices) {
  return 617400u / static_cast<uint32_t>(std::max(voices, 14));
}

}  // namespace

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
      std::ifstream in(info.module, std::ios::binary);
      char title[29] = {};
      char signature[5] = {};
      in.read(title, s3m ? 28 : 20);
      if (s3m) {
        in.seekg(44);
        in.read(signature, 4);
      } else {
        in.seekg(1080);
        in.read(signature, 4);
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
    std::printf("card:        %d voices, output %u Hz\n", voices, CardRate(voices));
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
