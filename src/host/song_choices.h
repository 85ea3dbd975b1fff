// What a command line asks of a song that only the loaded song can say is possible: channels
// to solo or mute, and an order position to start at.
#pragma once
#include <filesystem>
#include <stdexcept>

#include "host/options.h"

namespace host {

// A choice the song cannot meet: a usage error (exit 64), though it shows only once the song
// is loaded. The message names the file and what the song has.
class SongUsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Checks the choices against the song loaded in the player now; throws SongUsageError.
void CheckSongChoices(const std::filesystem::path& module, const ChannelChoice& channels,
                      int startOrder);

}  // namespace host
