/*
 * Tests the requested channels first, then the start position, against the player's global song
 * data, so the song must already be loaded.
 */
#include "host/song_choices.h"

#include <string>

#include "host/voice_mask.h"
#include "player/player_state.h"

namespace host {

void CheckSongChoices(const std::filesystem::path& module, const ChannelChoice& channels,
                      int startOrder) {
  if (auto problem = ChannelChoiceProblem(channels, veska::channelCount)) {
    throw SongUsageError(module.string() + ": " + *problem);
  }
  // Position 0 passes unchecked, even when it holds a skip marker.
  if (startOrder == 0) return;
  const std::string start = module.string() + ": --start " + std::to_string(startOrder) + ": ";
  const std::string has = "the song has " + std::to_string(veska::orderCount) +
                          " order positions (0 to " + std::to_string(veska::orderCount - 1) + ")";
  // Must come before the marker test, which indexes orderList with startOrder.
  if (startOrder >= veska::orderCount) throw SongUsageError(start + has);
  if (veska::orderList[startOrder] == veska::kOrderSkip) {
    throw SongUsageError(start + "that order position is a skip marker (+); " + has);
  }
}

}  // namespace host
