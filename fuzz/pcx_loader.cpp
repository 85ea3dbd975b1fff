// The PCX loader on any bytes, into a picture buffer of exactly 64000 bytes.
#include "presentation/pcx_loader.h"

#include "fuzz_machine.h"
#include "platform/heap.h"
#include "presentation/tables.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const fuzz::DataDir& dir = fuzz::TheDataDir();
  dir.Write("veska.dll", data, size);
  fuzz::OnFreshMachine(fuzz::ConfigFor(dir, /*withCard=*/false), [](machine::Machine&) {
    auto* picture = static_cast<uint8_t*>(platform::HeapTake(veska::kPictureBytes));
    veska::SetVideoMode(veska::kGraphicsMode);
    veska::LoadPcx("veska.dll", picture);
    platform::HeapReturn(picture, veska::kPictureBytes);
  });
  return 0;
}
