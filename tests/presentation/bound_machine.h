// A fresh emulated PC for each test, bound to the platform seam, with a data directory of its
// own in a temporary folder.
#pragma once
#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "machine/machine.h"
#include "machine/vga.h"
#include "platform/binding.h"
#include "platform/video.h"

namespace presentation_test {

using Bytes = std::vector<uint8_t>;

class BoundMachine {
 public:
  explicit BoundMachine(machine::MachineConfig config = {}) {
    std::string pattern = (std::filesystem::temp_directory_path() / "veska-presentation-XXXXXX");
    dataDir_ = mkdtemp(pattern.data());
    config.dataDir = dataDir_;
    machine_ = std::make_unique<machine::Machine>(config);
    platform::BindMachine(machine_.get());
  }
  ~BoundMachine() {
    platform::BindMachine(nullptr);
    machine_.reset();
    std::error_code ignored;
    std::filesystem::remove_all(dataDir_, ignored);
  }
  BoundMachine(const BoundMachine&) = delete;
  BoundMachine& operator=(const BoundMachine&) = delete;

  machine::Machine& operator*() { return *machine_; }
  machine::Machine* operator->() { return machine_.get(); }
  const std::filesystem::path& DataDir() const { return dataDir_; }

  void WriteFile(const std::string& name, const Bytes& bytes) const {
    std::ofstream out(dataDir_ / name, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
  }

  uint8_t* Frame() { return platform::FrameMemory(); }
  void FillFrame(uint8_t value) { std::fill_n(Frame(), platform::kFrameMemoryBytes, value); }

 private:
  std::filesystem::path dataDir_;
  std::unique_ptr<machine::Machine> machine_;
};

// A PCX file: 128-byte header, the given compressed pixels, the marker 12 and the palette.
inline Bytes MakePcx(const Bytes& compressed, const Bytes& palette8) {
  Bytes file(128, 0);
  file[0] = 10;
  file[1] = 5;
  file[2] = 1;
  file[3] = 8;
  file[8] = 0x3F;  // 319
  file[9] = 1;
  file[10] = 0xC7;  // 199
  file[65] = 1;
  file[66] = 0x40;  // 320 bytes a line
  file[67] = 1;
  file.insert(file.end(), compressed.begin(), compressed.end());
  file.push_back(12);
  Bytes pal = palette8;
  pal.resize(768, 0);
  file.insert(file.end(), pal.begin(), pal.end());
  return file;
}

// Run-length codes a 64000-byte picture the way a PCX encoder does, one scan line at a time.
inline Bytes EncodeRuns(const Bytes& pixels) {
  Bytes out;
  for (std::size_t line = 0; line < pixels.size(); line += 320) {
    std::size_t x = 0;
    while (x < 320) {
      const uint8_t v = pixels[line + x];
      std::size_t run = 1;
      while (x + run < 320 && run < 63 && pixels[line + x + run] == v) ++run;
      if (run > 1 || v >= 0xC0) {
        out.push_back(static_cast<uint8_t>(0xC0 | run));
        out.push_back(v);
      } else {
        out.push_back(v);
      }
      x += run;
    }
  }
  return out;
}

}  // namespace presentation_test
