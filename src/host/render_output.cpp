#include "host/render_output.h"

namespace host {

RenderOutput::RenderOutput(int descriptor, const std::filesystem::path& name, bool flac,
                           uint32_t rateHz)
    : writer_(descriptor, name, flac, rateHz),
      pipeline_(
          rateHz,
          [this](const int16_t* frames, std::size_t count) { writer_.Write(frames, count); },
          /*ownThread=*/true) {}

uint64_t RenderOutput::Finish() {
  pipeline_.Finish();
  writer_.Close();
  return writer_.FramesWritten();
}

}  // namespace host
