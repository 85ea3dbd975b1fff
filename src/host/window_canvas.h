// What the window shows: the frame at 4:3, by the largest whole scale that fits (smaller
// windows keep 4:3 as large as fits), nearest-neighbour pixels, black bars around it.
#pragma once
#include <chrono>
#include <memory>

#include "machine/machine.h"

struct SDL_Renderer;
struct SDL_Texture;
struct SDL_Window;

namespace host {

// The picture's shape in the window: 320 x 200 shown at 4:3.
constexpr int kDisplayWidth = 320;
constexpr int kDisplayHeight = 240;

class WindowCanvas {
 public:
  // Draws through SDL's first renderer, with vsync when it has it; but where that would be an
  // OpenGL driver rasterizing on the CPU (Mesa's llvmpipe or softpipe: virtual machines, remote
  // desktops, X servers without a GPU) or there is none, straight onto the window's own
  // surface, the picture enlarged here line by line (repeated lines are copies). An
  // SDL_RENDER_DRIVER that is set is left to decide.
  explicit WindowCanvas(SDL_Window* window);

  // False, with SDL's error, when the window cannot be drawn into.
  bool Ready() const { return ready_; }
  // Draws frame into the window as it is now and shows it.
  void Show(const machine::FrameCapture& frame);
  // The window's contents may be gone (it was resized, uncovered, made fullscreen): the next
  // Show draws all of it.
  void Invalidate() { shownValid_ = false; }
  // The least time from one Show to the next that the monitor can tell apart: zero when
  // showing waits for the monitor's refresh itself, else its refresh period (60 Hz when the
  // display does not say).
  std::chrono::microseconds ShowInterval() const;

 private:
  bool TextureOfSize(int width, int height);
  void ShowOnSurface(const machine::FrameCapture& frame);

  struct DestroyRenderer {
    void operator()(SDL_Renderer* renderer) const;
  };
  struct DestroyTexture {
    void operator()(SDL_Texture* texture) const;
  };

  SDL_Window* window_;
  std::unique_ptr<SDL_Renderer, DestroyRenderer> renderer_;  // null: the window's surface
  std::unique_ptr<SDL_Texture, DestroyTexture> texture_;     // gone before its renderer
  int textureWidth_ = 0;
  int textureHeight_ = 0;
  bool ready_ = false;
  bool waitsForRefresh_ = false;
  // What the window's surface shows now, so that a new frame changes only what differs.
  machine::FrameCapture shown_;
  bool shownValid_ = false;
  const void* shownPixels_ = nullptr;
  int shownWidth_ = 0;
  int shownHeight_ = 0;
};

}  // namespace host
