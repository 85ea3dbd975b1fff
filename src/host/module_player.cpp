/*
 * Gathers the facts of a module and prints them as text or JSON, for one file after the other.
 * GatherFacts first measures a pass of the song, then loads the module afresh and copies what it
 * needs out of the player's global state into a ModuleFacts. The printing functions work from that
 * copy. SampleFormats and ActiveVoices read the globals directly, so they have to run while the
 * fresh load is still the latest one.
 */
#include "host/module_player.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/header_text.h"
#include "host/module_session.h"
#include "host/song_pass.h"
#include "loader/load_mod.h"
#include "loader/load_s3m.h"
#include "machine/gf1/gf1_registers.h"
#include "player/player_state.h"

namespace host {

namespace {

std::string InstrumentName(const veska::Instrument& ins) {
  // The name is a length byte followed by its characters; the limit of 27 holds whatever the
  // length byte says. The byte is read as unsigned, or a value above 127 would turn into a huge
  // size.
  const auto length = std::min<std::size_t>(static_cast<unsigned char>(ins.name[0]), 27);
  std::string name(ins.name + 1, length);
  while (!name.empty() && (name.back() == ' ' || name.back() == '\0')) name.pop_back();
  // What is left is plain ASCII: one column per byte in the text table, and valid in JSON.
  for (char& c : name) {
    if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7E) c = ' ';
  }
  return name;
}

// Minutes, then seconds padded to two digits before the point: 75.5 gives "1:15.500".
std::string FormatTime(double seconds) {
  char text[32];
  const int minutes = static_cast<int>(seconds / 60);
  std::snprintf(text, sizeof text, "%d:%06.3f", minutes, seconds - minutes * 60);
  return text;
}

// The voice count is worked back from the rate factor the player has set: the table is indexed by
// voice count, and the first entry equal to the factor gives the answer. If none matches, the
// smallest count is returned.
int ActiveVoices() {
  constexpr int kFewestVoices = static_cast<int>(machine::gf1::kMinActiveVoices);
  for (int n = kFewestVoices; n <= static_cast<int>(machine::gf1::kMaxVoices); ++n) {
    if (veska::gusRateTable[n] == veska::gusRateFactor) return n;
  }
  return kFewestVoices;
}

// The kinds of sample the file holds, with how the card plays those it cannot hold as they
// are: "2 8-bit mono, 1 16-bit stereo (played as 8-bit mono: high bytes, left channel)".
std::string SampleFormats() {
  const bool s3m = veska::moduleFormat == veska::kFormatS3m;
  int counts[2][2] = {};  // [16-bit][stereo]
  int adlib = 0;
  // Instruments are numbered from 1, and at most 99 are looked at, the same range GatherFacts
  // lists.
  for (int i = 1; i <= std::min<int>(veska::instrumentCount, 99); ++i) {
    const veska::Instrument& ins = veska::instruments[i];
    if (!s3m) {
      // A MOD sample is counted as 8-bit mono, and an empty slot is not counted.
      if (ins.length > 0) ++counts[0][0];
    } else if (ins.sampleType == 1) {
      // Bit 4 of the flags selects 16-bit and bit 2 stereo, so flags of 6 count in counts[1][1].
      // The comparisons turn the bits into an index of 0 or 1.
      ++counts[(ins.flags & 4) != 0][(ins.flags & 2) != 0];
    } else if (ins.sampleType >= 2) {
      ++adlib;
    }
  }
  std::string text;
  // Kinds that do not occur leave no text, and the comma goes in only once something stands before
  // it.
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

// Gives the rate as exactly as a short text can. 1000/4 is "250 Hz", 1000/16 is "62.5 Hz", and
// 1000/3, which three decimals cannot hold, is "333.333 Hz (1000/3)" with the fraction added.
std::string DescribeRate(machine::FrameRate rate) {
  char text[64];
  if (rate.numerator % rate.divisor == 0) {
    std::snprintf(text, sizeof text, "%u Hz", rate.numerator / rate.divisor);
    return text;
  }
  std::snprintf(text, sizeof text, "%.3f", rate.Hz());
  std::string hz = text;
  while (hz.back() == '0') hz.pop_back();
  // No remainder after scaling by 1000 means three decimals are exact. The product is formed in 64
  // bits because it can exceed 32.
  if (uint64_t{rate.numerator} * 1000 % rate.divisor == 0) return hz + " Hz";
  return hz + " Hz (" + std::to_string(rate.numerator) + "/" + std::to_string(rate.divisor) + ")";
}

namespace {

// The tracker that saved an S3M, from the header's version word (0xTVVV: tracker T, version
// V.VV in hexadecimal digits).
std::string S3mTracker(uint16_t version) {
  static const char* const kTrackers[] = {nullptr,           "Scream Tracker", "Imago Orpheus",
                                          "Impulse Tracker", "Schism Tracker", "OpenMPT",
                                          "BeRoTracker",     "CreamTracker"};
  // The top four bits choose the tracker and the rest is the version: 0x3214 reads as "Impulse
  // Tracker 2.14".
  const unsigned kind = version >> 12;
  char text[64];
  // The number can reach 15, past the end of the table, and entry 0 has no name; both cases fall
  // to the "unknown" text, which shows the whole word.
  if (kind < std::size(kTrackers) && kTrackers[kind] != nullptr) {
    std::snprintf(text, sizeof text, "%s %X.%02X", kTrackers[kind], (version >> 8) & 0x0F,
                  version & 0xFF);
  } else {
    std::snprintf(text, sizeof text, "unknown (version word 0x%04X)", version);
  }
  return text;
}

// The tracker a MOD's signature points to.
std::string ModTracker(const std::string& signature, bool oldFormat) {
  if (oldFormat) return "Ultimate Soundtracker or compatible (15 samples, no signature)";
  if (signature == "M.K.") return "ProTracker or compatible";
  if (signature == "M!K!") return "ProTracker (more than 64 patterns)";
  if (signature == "FLT4" || signature == "FLT8") return "StarTrekker";
  if (signature == "CD81" || signature == "OKTA" || signature == "OCTA")
    return "Oktalyzer or compatible (8 channels)";
  // One digit and "CHN", as in "6CHN"; the next test takes two digits and "CH", as in "16CH". The
  // size is tested first because compare throws when its start lies beyond the end of the string.
  if (signature.size() == 4 && signature.compare(1, 3, "CHN") == 0) return "FastTracker";
  if (signature.size() == 4 && signature.compare(2, 2, "CH") == 0)
    return "FastTracker 2 or TakeTracker";
  return "unknown";
}

// Order list entries that are markers, not patterns: "+" skips on, "end" ends the song.
constexpr int kSkipEntry = -1;
// Both markers are negative, so they cannot be mistaken for a pattern number, which comes from a
// byte. OrderJson relies on the sign to tell them apart.
constexpr int kEndEntry = -2;

std::string OrderText(int entry) {
  return entry == kSkipEntry ? "+" : entry == kEndEntry ? "end" : std::to_string(entry);
}

// GatherFacts fills this by position, so the order of the fields has to match the braces there.
struct InstrumentFacts {
  int number = 0;
  std::string name;
  uint32_t length = 0;
  int volume = 0;
  bool loop = false;
  uint32_t loopStart = 0;
  uint32_t loopEnd = 0;
  uint32_t c4Speed = 0;
};

// Everything info tells of a module, for the text and the JSON form alike.
struct ModuleFacts {
  std::string file;
  uint64_t size = 0;
  bool s3m = false;
  std::string format;
  std::string tracker;
  std::string signature;  // empty for the 15-sample MOD
  std::string title;
  int channels = 0;
  int played = 0;
  std::vector<int> orders;  // -1 for a skip marker
  // The order list's entries after the song's end that lead to patterns, with the markers
  // among them (kSkipEntry, kEndEntry); empty when there are none.
  std::vector<int> beyondEnd;
  int patterns = 0;
  int speed = 0;
  int tempo = 0;
  int voices = 0;
  std::string rate;
  uint32_t sampleBytes = 0;
  // Counted from address 0 of the card, so it is larger than sampleBytes; it can also exceed
  // memory, and PrintText then warns.
  uint32_t memoryUsed = 0;
  uint32_t memory = 0;
  double seconds = 0;
  std::size_t rows = 0;
  bool halts = false;
  std::string sampleFormats;
  std::vector<InstrumentFacts> instruments;
};

ModuleFacts GatherFacts(const MachineOptions& machineOptions, const std::filesystem::path& module) {
  ModuleFacts f;
  // The measuring comes first because it runs the player and changes the globals; everything read
  // from them below belongs to the session opened next.
  const SongPass pass = MeasurePass(machineOptions, module);
  // A fresh load for the song data (the pass left the player running).
  ModuleSession session(machineOptions, module, /*withCard=*/false);
  f.file = module.string();
  std::error_code error;
  // The form with an error code does not throw: RunInfo catches ModuleError alone, so a filesystem
  // exception would end the whole listing.
  f.size = std::filesystem::file_size(module, error);
  f.s3m = veska::moduleFormat == veska::kFormatS3m;
  f.format = f.s3m ? "S3M (Scream Tracker 3)" : "MOD (ProTracker)";
  // Fifteen instruments mark the old MOD format. Its signature is left empty, which both printed
  // forms show as having none.
  const bool oldMod = !f.s3m && veska::instrumentCount == 15;
  // Title and signature as the loader read them, from the header it keeps.
  if (f.s3m) {
    f.title = HeaderText(veska::s3mHeader.title, sizeof veska::s3mHeader.title);
    f.signature = HeaderText(veska::s3mHeader.signature, sizeof veska::s3mHeader.signature);
    f.tracker = S3mTracker(veska::s3mHeader.trackerVersion);
  } else {
    f.title = HeaderText(veska::modHeader.title, sizeof veska::modHeader.title);
    if (!oldMod) {
      f.signature = HeaderText(veska::modHeader.signature, sizeof veska::modHeader.signature);
    }
    f.tracker = ModTracker(f.signature, oldMod);
  }
  f.channels = veska::channelCount;
  f.played = veska::activeChannels;
  for (int i = 0; i < veska::orderCount; ++i) {
    // Only the skip marker needs translating here; other entries are pattern numbers and are kept
    // as they are.
    f.orders.push_back(veska::orderList[i] == veska::kOrderSkip ? kSkipEntry : veska::orderList[i]);
  }
  // The entries the file stores after the song's end (hidden songs, leftovers): for an S3M
  // up to its order count, for a MOD the 128 bytes of its order table up to the last one that
  // names a pattern other than 0 (the loader keeps all of them in the order list).
  int stored = std::min<int>(veska::s3mHeader.ordNum, veska::kOrderListSize);
  if (!f.s3m) {
    stored = veska::orderCount;
    for (int i = veska::orderCount; i < 128; ++i) {
      // Ends one past the last entry that is not 0. With 10 orders and a last such entry at index
      // 12, stored is 13 and entries 10 to 12 are reported, zeros among them included.
      if (veska::orderList[i] != 0) stored = i + 1;
    }
  }
  bool anyPattern = false;
  for (int i = veska::orderCount; i < stored; ++i) {
    const uint8_t entry = veska::orderList[i];
    // Marker bytes exist in an S3M only; in a MOD the same values are taken as pattern numbers.
    const bool marker = f.s3m && (entry == veska::kOrderSkip || entry == 255);
    f.beyondEnd.push_back(!marker ? entry : entry == 255 ? kEndEntry : kSkipEntry);
    anyPattern = anyPattern || !marker;
  }
  while (!f.beyondEnd.empty() && f.beyondEnd.back() == kEndEntry) f.beyondEnd.pop_back();
  // Markers alone lead to nothing and are dropped. An S3M tail of 255, 7, 255, 255 loses its
  // closing ends above and is reported as "end 7".
  if (!anyPattern) f.beyondEnd.clear();
  f.patterns = veska::patternCount;
  f.speed = veska::initialSpeed;
  f.tempo = veska::initialTempo;
  f.voices = ActiveVoices();
  // The output rate is a fixed numerator divided by the number of active voices, so more voices
  // mean a lower rate.
  f.rate = DescribeRate({machine::gf1::kRateNumerator, static_cast<uint32_t>(f.voices)});
  // Card memory from kFirstSampleAddress on holds the samples (the bytes below stay silent).
  f.memoryUsed = veska::cardMemoryNext;
  f.sampleBytes = f.memoryUsed - veska::kFirstSampleAddress;
  f.memory = machineOptions.gusMemoryKb * 1024;
  f.seconds = static_cast<double>(pass.length) / machine::kTimerClockHz;
  f.rows = pass.rows.size();
  f.halts = pass.halted;
  f.sampleFormats = SampleFormats();
  for (int i = 1; i <= std::min<int>(veska::instrumentCount, 99); ++i) {
    const veska::Instrument& ins = veska::instruments[i];
    f.instruments.push_back({i, InstrumentName(ins), ins.length, ins.defaultVolume, ins.loopOn != 0,
                             ins.loopStart, ins.loopEnd, ins.c4Speed});
  }
  return f;
}

void PrintText(const ModuleFacts& f, const MachineOptions& machineOptions) {
  std::printf("file:        %s\n", f.file.c_str());
  std::printf("size:        %llu bytes\n", static_cast<unsigned long long>(f.size));
  std::printf("format:      %s\n", f.format.c_str());
  std::printf("tracker:     %s\n", f.tracker.c_str());
  // An empty signature means the 15-sample format for a MOD only; an S3M's is printed as it is.
  std::printf("signature:   %s\n",
              f.signature.empty() && !f.s3m ? "(none: the 15-sample format)" : f.signature.c_str());
  std::printf("title:       %s\n", f.title.c_str());
  std::printf("channels:    %d (%d played)\n", f.channels, f.played);
  std::printf("orders:      %zu:", f.orders.size());
  for (int o : f.orders) std::printf(" %s", OrderText(o).c_str());
  std::printf("\n");
  if (!f.beyondEnd.empty()) {
    std::printf("beyond end:  %zu:", f.beyondEnd.size());
    for (int o : f.beyondEnd) std::printf(" %s", OrderText(o).c_str());
    std::printf(" (stored after the song's end, not played)\n");
  }
  std::printf("patterns:    %d\n", f.patterns);
  std::printf("speed/tempo: %d/%d\n", f.speed, f.tempo);
  std::printf("card:        %d voices, output %s\n", f.voices, f.rate.c_str());
  std::printf("card memory: %u bytes of samples, %u bytes used of %u\n", f.sampleBytes,
              f.memoryUsed, f.memory);
  if (f.memoryUsed > f.memory) {
    std::printf(
        "warning:     the samples need more than the card's %u KB: what lies beyond is lost and "
        "plays as silence\n",
        machineOptions.gusMemoryKb);
  }
  std::printf("length:      %s (%zu rows%s)\n", FormatTime(f.seconds).c_str(), f.rows,
              f.halts ? ", the song halts" : "");
  std::printf("samples:     %s\n", f.sampleFormats.c_str());
  std::printf("instruments: %zu\n", f.instruments.size());
  std::printf(
      "  no  name                         length  volume  loop start    loop end  c4 speed\n");
  for (const InstrumentFacts& ins : f.instruments) {
    // The widths follow the heading above; 27 is the longest name InstrumentName returns.
    std::printf("  %2d  %-27s %8u  %6d  ", ins.number, ins.name.c_str(), ins.length, ins.volume);
    if (ins.loop) {
      std::printf("%10u  %10u", ins.loopStart, ins.loopEnd);
    } else {
      std::printf("%10s  %10s", "-", "-");
    }
    std::printf("  %8u\n", ins.c4Speed);
  }
}

std::string JsonString(const std::string& text) {
  std::string out = "\"";
  for (const char c : text) {
    // Taken as unsigned so that bytes from 0x80 up are not seen as negative and escaped as control
    // characters; they pass through unchanged.
    const auto u = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (u < 0x20) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", u);
      out += escaped;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

// The item function is a plain pointer taking a const reference, which is why OrderJson takes its
// int that way. An empty list gives "[]".
template <typename T>
std::string JsonList(const std::vector<T>& items, std::string (*item)(const T&)) {
  std::string out = "[";
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i > 0) out += ',';
    out += item(items[i]);
  }
  out += ']';
  return out;
}

// Patterns become numbers and markers strings, so a list can read [0,"+",1].
std::string OrderJson(const int& o) {
  if (o >= 0) return std::to_string(o);
  std::string quoted(1, '"');
  quoted += OrderText(o);
  quoted += '"';
  return quoted;
}

std::string InstrumentJson(const InstrumentFacts& ins) {
  std::string out = "{\"number\":" + std::to_string(ins.number) +
                    ",\"name\":" + JsonString(ins.name) +
                    ",\"length\":" + std::to_string(ins.length) +
                    ",\"volume\":" + std::to_string(ins.volume) + ",\"loop\":";
  // A sample without a loop has null here, where the text form prints dashes.
  out += ins.loop ? "{\"start\":" + std::to_string(ins.loopStart) +
                        ",\"end\":" + std::to_string(ins.loopEnd) + "}"
                  : "null";
  return out + ",\"c4_speed\":" + std::to_string(ins.c4Speed) + "}";
}

// One object on one line: the same facts as the text form.
void PrintJson(const ModuleFacts& f) {
  char seconds[32];
  std::snprintf(seconds, sizeof seconds, "%.3f", f.seconds);
  std::string out =
      "{\"file\":" + JsonString(f.file) + ",\"size\":" + std::to_string(f.size) +
      ",\"format\":" + JsonString(f.s3m ? "S3M" : "MOD") + ",\"tracker\":" + JsonString(f.tracker) +
      ",\"signature\":" + (f.signature.empty() && !f.s3m ? "null" : JsonString(f.signature)) +
      ",\"title\":" + JsonString(f.title) + ",\"channels\":" + std::to_string(f.channels) +
      ",\"channels_played\":" + std::to_string(f.played) +
      ",\"orders\":" + JsonList(f.orders, &OrderJson) +
      ",\"orders_beyond_end\":" + JsonList(f.beyondEnd, &OrderJson) +
      ",\"patterns\":" + std::to_string(f.patterns) + ",\"speed\":" + std::to_string(f.speed) +
      ",\"tempo\":" + std::to_string(f.tempo) +
      ",\"card\":{\"voices\":" + std::to_string(f.voices) + ",\"rate\":" + JsonString(f.rate) +
      ",\"sample_bytes\":" + std::to_string(f.sampleBytes) +
      ",\"memory_used\":" + std::to_string(f.memoryUsed) +
      ",\"memory\":" + std::to_string(f.memory) + "}" + ",\"length_seconds\":" + seconds +
      ",\"rows\":" + std::to_string(f.rows) + ",\"halts\":" + (f.halts ? "true" : "false") +
      ",\"sample_formats\":" + JsonString(f.sampleFormats) +
      ",\"instruments\":" + JsonList(f.instruments, &InstrumentJson) + "}";
  std::printf("%s\n", out.c_str());
}

}  // namespace

int RunInfo(const MachineOptions& machineOptions, const InfoOptions& info) {
  int result = 0;
  bool first = true;
  for (const auto& module : info.modules) {
    // Each file has its own try, so one that cannot be loaded does not keep the others from being
    // listed.
    try {
      const ModuleFacts facts = GatherFacts(machineOptions, module);
      if (info.json) {
        PrintJson(facts);
      } else {
        // The blank line separates text blocks. The flag is cleared only after a block is printed,
        // so a first file that fails leaves no blank line at the top. JSON output has one object
        // per line and needs none.
        if (!first) std::printf("\n");
        PrintText(facts, machineOptions);
      }
      first = false;
    } catch (const ModuleError& e) {
      // Pending output goes out before the message, which keeps the two in order when both streams
      // lead to the same place.
      std::fflush(stdout);
      std::fprintf(stderr, "veska: %s\n", e.what());
      // The first failure decides the exit code; later files, good or bad, do not change it.
      if (result == 0) result = e.exitCode();
    }
    std::fflush(stdout);
  }
  return result;
}

}  // namespace host
