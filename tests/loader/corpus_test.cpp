// Every corpus module loads, and its played patterns agree cell by cell with libopenmpt's
// reading of the same file, apart from differences of a known, listed kind.
#include <libopenmpt/libopenmpt.h>

#include <fstream>
#include <iostream>
#include <set>
#include <sstream>

#include "loader/loader_fixture.h"

namespace loader_test {
namespace {

using module_builder::Bytes;

// Owns a libopenmpt handle for as long as the comparison needs it. The handle is null when the
// library rejects the data, so check it before calling the getters. Pass a Peer by reference,
// since a copy would destroy the same handle again.
struct Peer {
  explicit Peer(const Bytes& file) {
    module = openmpt_module_create_from_memory2(file.data(), file.size(), nullptr, nullptr, nullptr,
                                                nullptr, nullptr, nullptr, nullptr);
  }
  ~Peer() {
    if (module) openmpt_module_destroy(module);
  }
  int Get(int pattern, int row, int channel, int command) const {
    return openmpt_module_get_pattern_row_channel_command(module, pattern, row, channel, command);
  }
  char EffectLetter(int pattern, int row, int channel) const {
    const char* text = openmpt_module_format_pattern_row_channel_command(
        module, pattern, row, channel, OPENMPT_MODULE_COMMAND_EFFECT);
    // The letter is copied out before the string goes back to the library. A missing, empty or
    // blank text becomes '.', the mark that S3mLetter and ModLetter use for no effect.
    const char letter = text && text[0] ? text[0] : '.';
    openmpt_free_string(text);
    return letter == ' ' ? '.' : letter;
  }
  openmpt_module* module = nullptr;
};

// libopenmpt numbers notes from 1 = C-0, twelve to an octave, 254 = note cut, 0 = none.
int PeerNote(uint8_t note) {
  // The two special notes must be handled first, because the arithmetic below would turn them into
  // ordinary numbers. A real note has its octave in the high four bits and its semitone in the low
  // four: 0x45 gives 4 * 12 + 5 + 1 = 54.
  if (note == veska::kNoNote) return 0;
  if (note == veska::kNoteCut) return 254;
  return (note >> 4) * 12 + (note & 15) + 1;
}

// Turns the loader's effect number back into the letter an S3M pattern shows. The numbers are
// shared with MOD, where 4 prints as '4' but here as 'H'. Both 14 and 19 print as S, 255 is an
// empty effect, and '?' marks a number without a letter, which CompareCell then has to account
// for.
char S3mLetter(uint8_t effect) {
  switch (effect) {
    case 16:
      return 'A';
    case 11:
      return 'B';
    case 13:
      return 'C';
    case 21:
      return 'D';
    case 17:
      return 'E';
    case 18:
      return 'F';
    case 3:
      return 'G';
    case 4:
      return 'H';
    case 0:
      return 'J';
    case 6:
      return 'K';
    case 5:
      return 'L';
    case 9:
      return 'O';
    case 22:
      return 'Q';
    case 15:
      return 'T';
    case 23:
      return 'V';
    case 8:
      return 'X';
    case 14:
    case 19:
      return 'S';
    case 255:
      return '.';
    default:
      return '?';
  }
}

char ModLetter(uint8_t effect) {
  // The mask keeps the index inside the sixteen digits, so only the low four bits of the number
  // are compared.
  return effect == 255 ? '.' : "0123456789ABCDEF"[effect & 15];
}

// Sorts differences into two groups: kinds counts those with a known cause and is only printed,
// while a single entry in unexplained fails the test.
struct Tally {
  std::map<std::string, int> kinds;
  std::vector<std::string> unexplained;
  void Add(const std::string& kind) { ++kinds[kind]; }
};

Bytes ReadWhole(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

// How many rows the packed data of an S3M pattern finishes (0 bytes within its packed length)
// and whether a row it starts is cut off by its end.
std::pair<int, bool> S3mPackedRows(const Bytes& f, int pattern) {
  // Reads past the end give 0, so a truncated module yields small numbers instead of an access
  // outside the buffer.
  auto le16 = [&](size_t at) { return at + 1 < f.size() ? f[at] | f[at + 1] << 8 : 0; };
  // The pattern pointers come after the 96-byte header, one byte per order and two bytes per
  // instrument. With 4 orders and 3 instruments the table starts at 96 + 4 + 6 = 106.
  const size_t table = 96 + le16(32) + 2 * le16(34);
  // Pointers count in units of 16 bytes, so 0x0123 means offset 0x1230.
  const size_t at = static_cast<size_t>(le16(table + 2 * pattern)) * 16;
  const size_t length = std::min(le16(at), 8192);
  int rows = 0;
  bool inRow = false;
  // Starts after the two length bytes and stops at the packed length, the end of the data or 64
  // rows, whichever comes first.
  for (size_t pos = at + 2; pos < at + 2 + length && pos < f.size() && rows < 64;) {
    const uint8_t mask = f[pos++];
    inRow = mask != 0;
    if (mask == 0) {
      ++rows;
      continue;
    }
    // Each flag announces bytes to skip: two for note and instrument, one for volume, two for
    // effect and parameter. A mask with all three set is followed by five bytes.
    pos += (mask & 0x20 ? 2 : 0) + (mask & 0x40 ? 1 : 0) + (mask & 0x80 ? 2 : 0);
  }
  // inRow is still true when the last mask read was not a row end, so the data stopped in the
  // middle of a row.
  return {rows, inRow && rows < 64};
}

// Compares note, instrument, volume and effect independently, so one cell can add several entries
// to the tally. A mismatch is excused only if it fits the exact pattern of a known difference;
// otherwise it is recorded with its position and both values.
void CompareCell(const veska::PatternCell& ours, const Peer& peer, int pattern, int row, int ch,
                 bool s3m, int peerNoteOffset, Tally& tally) {
  std::ostringstream where;
  where << "pattern " << pattern << " row " << row << " channel " << ch << ": ";

  const int theirNote = peer.Get(pattern, row, ch, OPENMPT_MODULE_COMMAND_NOTE);
  int ourNote = PeerNote(ours.note);
  // The shift applies to real notes only, as 0 and 254 mean the same on both sides.
  if (ourNote != 0 && ourNote != 254) ourNote += peerNoteOffset;
  if (ourNote != theirNote) {
    // The direction matters: a note held at the lowest value may differ only from a lower one, and
    // one held at the highest, 0x6B, only from a higher one.
    if (!s3m && ours.note == 0x20 && theirNote < ourNote) {
      tally.Add("MOD period above 1712 read as the lowest note");
    } else if (!s3m && ours.note == 0x6B && theirNote > ourNote) {
      tally.Add("MOD period below 57 read as the highest note");
    } else if (s3m && ours.note != 255 && ours.note != 254 && (ours.note & 15) > 11) {
      tally.Add("S3M note byte with a semitone above 11 kept as it stands");
    } else {
      std::ostringstream s;
      s << where.str() << "note ours " << int(ours.note) << " (" << ourNote << ") theirs "
        << theirNote;
      tally.unexplained.push_back(s.str());
    }
  }

  const int theirInstrument = peer.Get(pattern, row, ch, OPENMPT_MODULE_COMMAND_INSTRUMENT);
  if (ours.instrument != theirInstrument) {
    std::ostringstream s;
    s << where.str() << "instrument ours " << int(ours.instrument) << " theirs " << theirInstrument;
    tally.unexplained.push_back(s.str());
  }

  const int volumeEffect = peer.Get(pattern, row, ch, OPENMPT_MODULE_COMMAND_VOLUMEEFFECT);
  // Volume effect 1 is a plain set-volume. Any other kind is treated as no volume, which is 255 in
  // the loader's cells, so it is reported if the loader stored a volume.
  const int theirVolume =
      volumeEffect == 1 ? peer.Get(pattern, row, ch, OPENMPT_MODULE_COMMAND_VOLUME) : 255;
  if (ours.volume != theirVolume) {
    if (s3m && ours.volume > 64 && ours.volume != 255) {
      tally.Add("S3M volume byte above 64 kept as it stands");
    } else {
      std::ostringstream s;
      s << where.str() << "volume ours " << int(ours.volume) << " theirs " << theirVolume
        << " (volume effect " << volumeEffect << ")";
      tally.unexplained.push_back(s.str());
    }
  }

  const char theirs = peer.EffectLetter(pattern, row, ch);
  const char mine = s3m ? S3mLetter(ours.effect) : ModLetter(ours.effect);
  if (mine != theirs) {
    const std::string unsupported = "IMNPRUWYZ";
    // Such a command keeps only the low four bits of its number, counted from A = 1. R is 18, and
    // 18 & 15 = 2, so it must have been stored as effect 14 with parameter 2.
    if (s3m && ours.effect == 14 && (ours.param >> 4) == 0 &&
        unsupported.find(theirs) != std::string::npos &&
        (((theirs - 'A' + 1) & 15) == ours.param)) {
      tally.Add(std::string("S3M command ") + theirs + " not supported: stored as S0x");
    } else if (s3m && ours.effect == 14 && ours.param == 0 && theirs == '.') {
      tally.Add("S3M command byte 0 stored as S00");
    } else if (!s3m && ours.effect == 8 && ours.param == 0xA4 && theirs == '?') {
      tally.Add("MOD 8A4 read by libopenmpt as a surround command");
    } else if (s3m && ours.effect >= 29 && theirs == '.') {
      tally.Add("S3M command byte above 28 stored unchanged");
    } else {
      std::ostringstream s;
      s << where.str() << "effect ours " << int(ours.effect) << "/" << int(ours.param) << " ("
        << mine << ") theirs " << theirs;
      tally.unexplained.push_back(s.str());
    }
  }
}

class CorpusTest : public LoaderTest {};

TEST_F(CorpusTest, EveryModuleLoadsAndAgreesWithLibopenmpt) {
  // The environment may point at the corpus when the tree is checked out elsewhere.
  const char* corpus = std::getenv("VESKA_CORPUS_DIR");
  const std::filesystem::path dir =
      std::filesystem::path(corpus ? corpus : VESKA_CORPUS_DIR) / "modules";
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) files.push_back(entry.path());
  std::sort(files.begin(), files.end());
  ASSERT_FALSE(files.empty());
  StopTracing();  // sample uploads are checked elsewhere; the trace would only slow this down

  for (const auto& path : files) {
    SCOPED_TRACE(path.filename().string());
    // The loader writes to global state, so each module has to start from a cleared one.
    ResetPlayerState();
    const Bytes file = ReadWhole(path);
    ASSERT_EQ(Load(file), std::nullopt);
    ASSERT_EQ(veska::loadError, 0);
    ExpectCleanEnd();

    Peer peer(file);
    ASSERT_NE(peer.module, nullptr);
    const bool s3m = veska::moduleFormat == veska::kFormatS3m;
    const int peerChannels = openmpt_module_get_num_channels(peer.module);
    Tally tally;
    std::set<int> played;
    // Order entries at or above patternCount name no stored pattern and are skipped. The set makes
    // a pattern that is played several times count once.
    for (int pos = 0; pos < veska::orderCount && pos < 256; ++pos) {
      if (veska::orderList[pos] < veska::patternCount) played.insert(veska::orderList[pos]);
    }
    // libopenmpt's octaves lie one above the note bytes' own.
    const int noteOffset = 12;
    for (int p : played) {
      const int peerRows = openmpt_module_get_pattern_num_rows(peer.module, p);
      if (peerRows != 64) tally.Add("libopenmpt pattern of other than 64 rows");
      // MOD patterns get 64 full rows and no cut, so the two special cases in the row loop never
      // apply to them.
      const auto [packedRows, cutRow] = s3m ? S3mPackedRows(file, p) : std::pair{64, false};
      for (int r = 0; r < 64 && r < peerRows; ++r) {
        // Must come before the r >= packedRows test, which is true for this row as well. With 40
        // finished rows and a cut, row 40 is compared leniently and rows 41 to 63 must be empty.
        if (r == packedRows && cutRow) {
          // The row the packed data ends in: libopenmpt reads on past the packed length, and
          // its further entries fill or overwrite cells of this row.
          for (int ch = 0; ch < veska::channelCount && ch < peerChannels; ++ch) {
            // A tally for this cell alone, so its mismatches do not fail the test; they become a
            // single known kind in the main tally.
            Tally cell;
            CompareCell(CellAt(p, r, ch), peer, p, r, ch, s3m, 12, cell);
            if (!cell.unexplained.empty()) {
              tally.Add("S3M cell of the row cut by the end of the packed data");
            }
          }
          continue;
        }
        if (r >= packedRows) {
          // Past the end of the packed data this reader stops; libopenmpt reads on.
          for (int ch = 0; ch < veska::channelCount; ++ch) {
            EXPECT_TRUE(SameCell(CellAt(p, r, ch), veska::kEmptyCell));
          }
          tally.Add("S3M row after the end of the packed data left empty");
          continue;
        }
        for (int ch = 0; ch < veska::channelCount; ++ch) {
          if (ch >= peerChannels) {
            // Having more channels than libopenmpt is accepted as long as the extra ones are
            // empty.
            if (!SameCell(CellAt(p, r, ch), veska::kEmptyCell)) {
              tally.unexplained.push_back("data on a channel libopenmpt does not have");
            }
            continue;
          }
          CompareCell(CellAt(p, r, ch), peer, p, r, ch, s3m, noteOffset, tally);
        }
        // The opposite case: libopenmpt has channels that the loader does not keep. Entries there
        // are counted as dropped and do not fail the test.
        for (int ch = veska::channelCount; ch < peerChannels; ++ch) {
          if (peer.Get(p, r, ch, OPENMPT_MODULE_COMMAND_NOTE) != 0 ||
              peer.Get(p, r, ch, OPENMPT_MODULE_COMMAND_INSTRUMENT) != 0 ||
              peer.Get(p, r, ch, OPENMPT_MODULE_COMMAND_VOLUMEEFFECT) != 0 ||
              peer.EffectLetter(p, r, ch) != '.') {
            tally.Add("entry on a channel at or above channelCount dropped");
          }
        }
      }
    }
    std::cout << path.filename().string() << ": " << played.size() << " played patterns, "
              << veska::channelCount << " channels (libopenmpt " << peerChannels << ")\n";
    for (const auto& [kind, count] : tally.kinds)
      std::cout << "  " << count << " x " << kind << "\n";
    // At most ten differences are printed for each module, but the check of the total below still
    // fails on any and reports how many there were.
    const size_t shown = std::min<size_t>(tally.unexplained.size(), 10);
    for (size_t i = 0; i < shown; ++i) ADD_FAILURE() << tally.unexplained[i];
    EXPECT_EQ(tally.unexplained.size(), 0u);
  }
}

}  // namespace
}  // namespace loader_test
