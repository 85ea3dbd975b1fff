// The module player: inspect, render and play any MOD or S3M through the presentation's own
// engine and card model.
#pragma once
#include <string>

#include "host/options.h"
#include "machine/audio_sink.h"

namespace host {

// A rate as it is: "44100 Hz", "38587.5 Hz", "36317.647 Hz (617400/17)" where the decimals
// do not end.
std::string DescribeRate(machine::FrameRate rate);

int RunInfo(const MachineOptions& machineOptions, const InfoOptions& info);
int RunRender(const MachineOptions& machineOptions, const RenderOptions& render);
int RunPlay(const MachineOptions& machineOptions, const PlayOptions& play);

}  // namespace host
