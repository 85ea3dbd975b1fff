// The module player: inspect, render and play any MOD or S3M through the presentation's own
// engine and card model.
#pragma once
#include "host/options.h"

namespace host {

int RunInfo(const MachineOptions& machineOptions, const InfoOptions& info);
int RunRender(const MachineOptions& machineOptions, const RenderOptions& render);
int RunPlay(const MachineOptions& machineOptions, const PlayOptions& play);

}  // namespace host
