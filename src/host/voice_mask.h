// --solo / --mute: which card voices reach the output.
#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/options.h"
#include "machine/machine.h"

namespace host {

// Channels from a list of numbers and ranges, "0,1,4-7" (0-based, each at most 255). Throws
// std::invalid_argument saying what is wrong with the text.
std::vector<int> ParseChannelList(std::string_view text);

// What makes the choice wrong for a song of channelCount channels (a channel it does not have,
// one both soloed and muted), as a message naming the count; nothing when it fits.
std::optional<std::string> ChannelChoiceProblem(const ChannelChoice& choice, int channelCount);

void ApplyVoiceMask(machine::Machine& machine, const ChannelChoice& choice);
// The same with voices of the mute mask toggled on top (play's number keys).
void ApplyVoiceMask(machine::Machine& machine, const ChannelChoice& choice, uint32_t extraMute);

}  // namespace host
