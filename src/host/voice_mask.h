// --solo / --mute: which card voices reach the output.
#pragma once
#include <vector>

#include "machine/machine.h"

namespace host {

void ApplyVoiceMask(machine::Machine& machine, const std::vector<int>& solo,
                    const std::vector<int>& mute);

}  // namespace host
