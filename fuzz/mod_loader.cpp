// The MOD loader on any bytes: a clean load or a clean error, never a fault.
#include "fuzz_machine.h"
#include "gus/gus.h"
#include "loader/load_mod.h"
#include "loader/load_module.h"
#include "player/player.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const fuzz::DataDir& dir = fuzz::TheDataDir();
  dir.Write("veska.wav", data, size);
  fuzz::OnFreshMachine(fuzz::ConfigFor(dir), [](machine::Machine&) {
    veska::GusDetect();
    veska::GusReset();
    veska::PlayerInit();
    veska::LoadMod("veska.wav");
    veska::PlayerUnload();
  });
  return 0;
}
