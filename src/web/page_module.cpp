/*
 * Plays or renders one module by advancing a machine session in slices of virtual time, while the
 * card's output gathers in the recorder. The session's row callback opens the recorder at the
 * first row and closes it when the pass tracker sees the pass end or the player halts. Song
 * position, speed and tempo live in the player's globals, which are read and written here
 * directly, so they describe whichever song is loaded.
 */
#include "web/page_module.h"

#include <algorithm>
#include <cstring>

#include "host/header_text.h"
#include "host/wav_header.h"
#include "loader/load_mod.h"
#include "loader/load_s3m.h"
#include "machine/gf1/gf1.h"
#include "player/player_state.h"

namespace web {

namespace {

// A song that never comes back stops after an hour, as veska render stops it.
constexpr double kLongestPassSeconds = 3600;

}  // namespace

void SongRecorder::OnAudio(const int16_t* frames, std::size_t count, machine::FrameRate rateNow) {
  // Card output from before the first row and after the end is dropped.
  if (!started || ended) return;
  if (samples.empty()) rate = rateNow;
  // The cut counts card frames, at the rate the song starts with.
  if (seconds_ && !cut_) cut_ = static_cast<uint64_t>(*seconds_ * rateNow.Hz() + 0.5);
  if (cut_) {
    const uint64_t written = samples.size() / 2;
    if (written >= *cut_) {
      ended = true;
      return;
    }
    // The buffer that crosses the cut is shortened, and the next one sets ended. With a cut of
    // 88200 frames and 88000 held, a buffer of 500 gives 200.
    count = static_cast<std::size_t>(std::min<uint64_t>(count, *cut_ - written));
  }
  samples.insert(samples.end(), frames, frames + 2 * count);
}

// The session comes first, since the title and the tracker are taken from the loaded song. The
// sink pointer and the row callback both refer to this object, so it must stay at its address
// while the session runs.
PageModule::PageModule(const std::filesystem::path& name, std::optional<double> seconds)
    : recorder_(seconds) {
  session_ = std::make_unique<host::ModuleSession>(host::MachineOptions{}, name, true);
  title_ = veska::moduleFormat == veska::kFormatS3m
               ? host::HeaderText(veska::s3mHeader.title, sizeof veska::s3mHeader.title)
               : host::HeaderText(veska::modHeader.title, sizeof veska::modHeader.title);
  session_->machine().SetAudioSink(&recorder_);
  tracker_ = host::PassTracker::ForLoadedSong();
  session_->Start([this](const host::RowStart& r) {
    if (recorder_.ended) return;
    recorder_.started = true;
    if (tracker_.OnRowStart(r.order, r.row, r.loopedBack, r.jumpedBack) || r.halted) {
      recorder_.ended = true;
    }
  });
  // Taken after Start, so that time spent starting up does not count as played.
  begin_ = session_->machine().clock().Now();
}

void PageModule::Play(double seconds) {
  if (recorder_.ended || veska::speed == 0) {
    recorder_.ended = true;
    return;
  }
  session_->Advance(static_cast<machine::Ticks>(seconds * machine::kTimerClockHz));
}

// The hour is measured in virtual time from begin_ and tested before advancing, so the last step
// may run past it. A speed of 0 counts as ended, as in Play.
bool PageModule::RenderStep(double seconds) {
  const auto limit = static_cast<machine::Ticks>(kLongestPassSeconds * machine::kTimerClockHz);
  const auto step = static_cast<machine::Ticks>(seconds * machine::kTimerClockHz);
  if (!recorder_.ended && veska::speed != 0 && session_->machine().clock().Now() - begin_ < limit) {
    session_->Advance(step);
  }
  return recorder_.ended || veska::speed == 0 ||
         session_->machine().clock().Now() - begin_ >= limit;
}

uint32_t PageModule::Rate() const {
  // A numerator of 0 is the recorder's initial value: no sound has been kept yet, so the card's
  // present rate stands in.
  if (recorder_.rate.numerator != 0) return recorder_.rate.NearestHz();
  machine::Gf1* card = session_->machine().gf1();
  return card != nullptr ? card->OutputRate().NearestHz() : 44100;
}

PlayState PageModule::State() const {
  PlayState s;
  s[kOrder] = veska::orderPos;
  s[kOrderCount] = veska::orderCount;
  s[kPattern] = veska::orderList[veska::orderPos];
  s[kRow] = veska::row;
  s[kSpeed] = veska::speed;
  s[kTempo] = veska::tempo;
  s[kChannels] = veska::activeChannels;
  s[kEnded] = recorder_.ended || veska::speed == 0 ? 1 : 0;
  return s;
}

std::vector<float> PageModule::Levels() {
  std::vector<float> levels(static_cast<std::size_t>(std::max<int>(veska::activeChannels, 0)));
  machine::Gf1* card = session_->machine().gf1();
  if (card == nullptr) return levels;
  for (std::size_t voice = 0; voice < levels.size(); ++voice) {
    const machine::Gf1VoiceRegisters regs = card->VoiceRegisters(static_cast<unsigned>(voice));
    // Bit 0 of the voice control: the voice has stopped. The 12-bit volume is logarithmic,
    // about 6 dB every 256 steps; the meter shows its top 48 dB.
    if ((regs.control & 1) != 0) continue;
    // Drops the low four bits to get the 12-bit volume. A register of 0xC000 gives 3072, and (3072
    // - 2048) / 2047 is about 0.5; volumes of 2048 and below show as 0.
    const int volume = regs.volume >> 4;
    levels[voice] = std::clamp((volume - 2048) / 2047.0f, 0.0f, 1.0f);
  }
  return levels;
}

// Writes only the pending position, so State() reports the old order until the player runs on.
// Orders outside the song are ignored. Resetting the tracker and clearing ended lets a finished
// song be recorded again from the new place.
void PageModule::Seek(int order) {
  if (order < 0 || order >= veska::orderCount) return;
  veska::nextOrderPos = static_cast<uint8_t>(order);
  veska::nextRow = 0;
  veska::jumpPending = 1;
  veska::patternDelay = 0;
  veska::loopRunning = 0;
  if (veska::speed > 0) veska::tick = static_cast<uint8_t>(veska::speed);
  tracker_.Reset();
  recorder_.ended = false;
}

double PageModule::SecondsPlayed() const {
  return static_cast<double>(session_->machine().clock().Now() - begin_) / machine::kTimerClockHz;
}

std::vector<uint8_t> WavFile(const std::vector<int16_t>& samples, uint32_t rateHz) {
  const auto dataBytes = static_cast<uint32_t>(samples.size() * 2);
  const std::array<uint8_t, 44> header = host::WavHeader(rateHz, dataBytes);
  std::vector<uint8_t> file(header.begin(), header.end());
  file.reserve(44 + dataBytes);
  for (int16_t s : samples) {
    // Low byte first, whatever the host's byte order: -2 is written as 0xFE, 0xFF.
    file.push_back(static_cast<uint8_t>(s));
    file.push_back(static_cast<uint8_t>(static_cast<uint16_t>(s) >> 8));
  }
  return file;
}

}  // namespace web
