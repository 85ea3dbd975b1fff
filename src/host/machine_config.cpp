/*
 * Copies the card's options into a machine configuration, with the memory size turned from KB into
 * bytes (1024 becomes 1048576).
 */
#include "host/machine_config.h"

namespace host {

machine::MachineConfig MachineConfigFrom(const MachineOptions& options) {
  machine::MachineConfig config;
  config.gusPresent = options.gusPresent;
  config.gusBasePort = options.gusPort;
  config.gusMemoryBytes = options.gusMemoryKb * 1024;
  config.gusGainDb = options.gainDb;
  config.gusAnalog = options.analog;
  return config;
}

}  // namespace host
