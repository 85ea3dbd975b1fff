/*
 * Turns the text of a channel list into numbers, checks a solo and mute choice against a song's
 * channel count, and hands the choice to the card as two bit masks, one bit a voice. Bad text
 * throws, while a choice that does not fit the song comes back as a message.
 */
#include "host/voice_mask.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <mutex>
#include <stdexcept>

#include "machine/gf1/gf1.h"
#include "machine/port_bus.h"

namespace host {

namespace {

int ChannelNumber(std::string_view text, std::string_view whole) {
  int value = -1;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The number has to use up the whole text: 4x stops early, and the -7 left over from 4--7 is
  // below 0. The error quotes the full list, not just this item.
  if (text.empty() || error != std::errc() || end != text.data() + text.size() || value < 0 ||
      value > 255) {
    throw std::invalid_argument("'" + std::string(whole) +
                                "' is not a list of channels such as 0,1,4-7");
  }
  return value;
}

uint32_t Mask(const std::vector<int>& channels) {
  uint32_t mask = 0;
  for (int ch : channels) {
    // Lists may name channels up to 255, but the mask has 32 bits and a shift by 32 or more is
    // undefined, so higher channels are left out.
    if (ch < 32) mask |= 1u << ch;
  }
  return mask;
}

std::string Join(const std::vector<int>& channels) {
  std::string text;
  for (int ch : channels) {
    if (!text.empty()) text += ',';
    text += std::to_string(ch);
  }
  return text;
}

}  // namespace

std::vector<int> ParseChannelList(std::string_view text) {
  std::vector<int> channels;
  std::size_t from = 0;
  // With <=, the empty item after a trailing comma is still parsed, and rejected. After the last
  // item from is size + 1, which ends the loop.
  while (from <= text.size()) {
    const std::size_t comma = std::min(text.find(',', from), text.size());
    const std::string_view item = text.substr(from, comma - from);
    const std::size_t dash = item.find('-');
    const int first = ChannelNumber(item.substr(0, dash), text);
    const int last =
        dash == std::string_view::npos ? first : ChannelNumber(item.substr(dash + 1), text);
    if (last < first) {
      throw std::invalid_argument("'" + std::string(item) + "': a range goes from low to high");
    }
    for (int ch = first; ch <= last; ++ch) channels.push_back(ch);
    from = comma + 1;
  }
  return channels;
}

std::optional<std::string> ChannelChoiceProblem(const ChannelChoice& choice, int channelCount) {
  const std::string has = "the song has " + std::to_string(channelCount) + " channels (0 to " +
                          std::to_string(channelCount - 1) + ")";
  for (const auto* list : {&choice.solo, &choice.mute}) {
    std::vector<int> missing;
    for (int ch : *list) {
      if (ch >= channelCount) missing.push_back(ch);
    }
    if (!missing.empty()) {
      return std::string(list == &choice.solo ? "--solo " : "--mute ") + Join(missing) + ": " + has;
    }
  }
  std::vector<int> both;
  for (int ch : choice.solo) {
    if (std::find(choice.mute.begin(), choice.mute.end(), ch) != choice.mute.end())
      both.push_back(ch);
  }
  if (!both.empty()) {
    return "channel " + Join(both) + " is both soloed and muted; " + has;
  }
  return std::nullopt;
}

void ApplyVoiceMask(machine::Machine& machine, const ChannelChoice& choice) {
  ApplyVoiceMask(machine, choice, 0);
}

void ApplyVoiceMask(machine::Machine& machine, const ChannelChoice& choice, uint32_t extraMute) {
  machine::Gf1* card = machine.gf1();
  if (card == nullptr) return;
  // Held over both calls, so no other holder of this lock sees the new solo mask with the old mute
  // mask.
  std::lock_guard lock(machine.ports().DeviceLock());
  card->SetSoloMask(Mask(choice.solo));
  // Exclusive or toggles: mute 3 (voices 0 and 1) with extraMute 6 gives 5, so voice 1 is unmuted
  // and voice 2 muted.
  card->SetMuteMask(Mask(choice.mute) ^ extraMute);
}

}  // namespace host
