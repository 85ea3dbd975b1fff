// veska_assetgen OUTDIR: writes the bundled pictures and song (veska.dll, veska.ini,
// veska.wav) into OUTDIR. veska_assetgen --icon FILE.png (or FILE.rgba, bare 128 x 128 RGBA
// pixels): writes the program's icon.
// The output depends on nothing but this program.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "emblem_picture.h"
#include "pcx_writer.h"
#include "png_writer.h"
#include "scene_picture.h"
#include "song.h"

namespace {

bool WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  out.close();
  if (!out) {
    std::fprintf(stderr, "veska_assetgen: cannot write %s: %s\n", path.c_str(),
                 std::strerror(errno));
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--icon") == 0) {
    // FILE.png, or FILE.rgba for the bare pixels (the window's icon, built into the program).
    constexpr int kIconSize = 128;
    const std::string file = argv[2];
    const std::vector<uint8_t> pixels = assetgen::DrawEmblemIcon(kIconSize);
    const bool raw = file.ends_with(".rgba");
    return WriteFile(file, raw ? pixels : assetgen::EncodePng(kIconSize, kIconSize, pixels)) ? 0
                                                                                             : 1;
  }
  if (argc != 2) {
    std::fprintf(stderr,
                 "usage: veska_assetgen OUTDIR | veska_assetgen --icon FILE.png|FILE.rgba\n");
    return 2;
  }
  const std::string dir = argv[1];
  bool ok = WriteFile(dir + "/veska.dll", assetgen::EncodePcx(assetgen::DrawEmblem()));
  ok = WriteFile(dir + "/veska.ini", assetgen::EncodePcx(assetgen::DrawScene())) && ok;
  ok = WriteFile(dir + "/veska.wav", assetgen::ComposeSong()) && ok;
  return ok ? 0 : 1;
}
