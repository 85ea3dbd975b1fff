// The song's instruments, synthesised. Pitched ones are tuned so that note C-4 sounds
// middle C (261.63 Hz); drums play their recording rate at C-4.
#pragma once
#include <vector>

#include "s3m_writer.h"

namespace assetgen {

// Instrument numbers as the patterns use them (1-based, the S3M way).
enum Instrument : uint8_t {
  kKick = 1,
  kSnare,
  kClosedHat,
  kOpenHat,
  kBass,
  kPad,
  kLead,
  kPluck,
  kCrash,
  kRiser,
  kTom,
};

std::vector<S3mSample> SynthesiseInstruments();

}  // namespace assetgen
