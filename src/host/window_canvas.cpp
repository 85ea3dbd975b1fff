/*
 * Draws captured frames into an SDL window by one of two paths, chosen once in the constructor: a
 * renderer with a streaming texture, or the window's own surface. Show takes the surface path when
 * there is no renderer. Both paths place the picture with the same letterbox rectangle and paint
 * bars around it. The surface path also remembers the last frame and the surface it went to, so
 * that a following frame can update just the rows that differ. Show relies on the constructor
 * having succeeded, which Ready reports.
 */
#include "host/window_canvas.h"

#include <SDL.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "host/frame_image.h"

namespace host {

namespace {

// Whole scales come first: 1000 x 700 gives min(3, 2) = 2, so 640 x 480 at (180, 110). A window
// too small for scale 1 gets the largest 4:3 fit: 300 x 200 gives 266 x 199 at (17, 0).
SDL_Rect LetterboxRect(int windowWidth, int windowHeight) {
  const int scale = std::min(windowWidth / kDisplayWidth, windowHeight / kDisplayHeight);
  SDL_Rect rect;
  if (scale >= 1) {
    rect.w = kDisplayWidth * scale;
    rect.h = kDisplayHeight * scale;
  } else {
    rect.w = std::min(windowWidth, windowHeight * 4 / 3);
    rect.h = rect.w * 3 / 4;
  }
  rect.x = (windowWidth - rect.w) / 2;
  rect.y = (windowHeight - rect.h) / 2;
  return rect;
}

// The four bars of a window of width x height around rect.
struct Bars {
  SDL_Rect rects[4];
  // Top and bottom bars span the full width and the side bars just the picture's height, so none
  // overlap. The right and bottom bars take what is left, including the odd pixel from the halving
  // in LetterboxRect.
  Bars(int width, int height, const SDL_Rect& r)
      : rects{{0, 0, width, r.y},
              {0, r.y + r.h, width, height - r.y - r.h},
              {0, r.y, r.x, r.h},
              {r.x + r.w, r.y, width - r.x - r.w, r.h}} {}
};

// The GL_RENDERER string of the renderer's current context, or null.
const char* GlRendererName() {
  if (SDL_GL_GetCurrentContext() == nullptr) return nullptr;
  using GetString = const unsigned char* (*)(unsigned int);
  const auto getString = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
  if (getString == nullptr) return nullptr;
  constexpr unsigned int kGlRenderer = 0x1F01;
  return reinterpret_cast<const char*>(getString(kGlRenderer));
}

// True for renderers that do their work on the CPU: SDL's own, or OpenGL on a software
// rasterizer.
bool RasterizesOnTheCpu(SDL_Renderer* renderer) {
  // Where the answer cannot be found out, the result is false and the renderer is kept. The GL
  // name is read from the current context, so this has to run right after the renderer was
  // created.
  SDL_RendererInfo info{};
  if (SDL_GetRendererInfo(renderer, &info) != 0 || info.name == nullptr) return false;
  if ((info.flags & SDL_RENDERER_SOFTWARE) != 0) return true;
  if (std::strncmp(info.name, "opengl", 6) != 0) return false;
  const char* name = GlRendererName();
  if (name == nullptr) return false;
  for (const char* software : {"llvmpipe", "softpipe", "Software Rasterizer"}) {
    if (std::strstr(name, software) != nullptr) return true;
  }
  return false;
}

}  // namespace

void WindowCanvas::DestroyRenderer::operator()(SDL_Renderer* renderer) const {
  SDL_DestroyRenderer(renderer);
}

void WindowCanvas::DestroyTexture::operator()(SDL_Texture* texture) const {
  SDL_DestroyTexture(texture);
}

WindowCanvas::WindowCanvas(SDL_Window* window) : window_(window) {
  // SDL reads this hint when a texture is created, so it has to be set before TextureOfSize; "0"
  // is nearest-neighbour.
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "0");
  renderer_.reset(SDL_CreateRenderer(window, -1, SDL_RENDERER_PRESENTVSYNC));
  if (renderer_ == nullptr) renderer_.reset(SDL_CreateRenderer(window, -1, 0));
  const char* chosen = std::getenv("SDL_RENDER_DRIVER");
  const bool asked = chosen != nullptr && *chosen != '\0';
  if (renderer_ != nullptr && (asked || !RasterizesOnTheCpu(renderer_.get()))) {
    SDL_RendererInfo info{};
    // Asking for vsync does not guarantee it, and the second attempt does not ask, so the flag is
    // read back from the renderer. ShowInterval depends on it.
    waitsForRefresh_ = SDL_GetRendererInfo(renderer_.get(), &info) == 0 &&
                       (info.flags & SDL_RENDERER_PRESENTVSYNC) != 0;
    ready_ = TextureOfSize(kScreenWidth, kScreenHeight);
    return;
  }
  // SDL does not allow a window surface alongside a renderer on the same window, so the renderer
  // goes first.
  renderer_.reset();
  // The window's own framebuffer, not one more GL texture behind it.
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  ready_ = SDL_GetWindowSurface(window) != nullptr;
}

bool WindowCanvas::TextureOfSize(int width, int height) {
  if (texture_ != nullptr && textureWidth_ == width && textureHeight_ == height) return true;
  // The old texture is freed before the new one is made. If creation fails texture_ stays null, so
  // the size test above cannot match by mistake on a later call.
  texture_.reset();
  texture_.reset(SDL_CreateTexture(renderer_.get(), SDL_PIXELFORMAT_RGB888,
                                   SDL_TEXTUREACCESS_STREAMING, width, height));
  if (texture_ == nullptr) return false;
  // The frame covers its rectangle: copied, not blended.
  SDL_SetTextureBlendMode(texture_.get(), SDL_BLENDMODE_NONE);
  textureWidth_ = width;
  textureHeight_ = height;
  return true;
}

std::chrono::microseconds WindowCanvas::ShowInterval() const {
  if (waitsForRefresh_) return std::chrono::microseconds(0);
  SDL_DisplayMode mode{};
  const int hz = SDL_GetWindowDisplayMode(window_, &mode) == 0 && mode.refresh_rate > 0
                     ? mode.refresh_rate
                     : 60;
  // Whole microseconds, rounded down: 60 Hz gives 16666.
  return std::chrono::microseconds(1'000'000 / hz);
}

void WindowCanvas::Show(const machine::FrameCapture& frame) {
  if (renderer_ == nullptr) {
    ShowOnSurface(frame);
    return;
  }
  int width = 0;
  int height = 0;
  SDL_GetRendererOutputSize(renderer_.get(), &width, &height);
  const SDL_Rect rect = LetterboxRect(width, height);
  void* pixels = nullptr;
  int pitch = 0;
  // If the lock fails, the bars are still drawn and presented but the texture is not copied.
  const bool drawn = SDL_LockTexture(texture_.get(), nullptr, &pixels, &pitch) == 0;
  if (drawn) {
    // The pitch is in bytes and the scaler takes pixels of 4 bytes, hence the division.
    FrameToArgbScaled(frame, static_cast<uint32_t*>(pixels), kScreenWidth, kScreenHeight,
                      pitch / 4);
    SDL_UnlockTexture(texture_.get());
  }
  // Bars are repainted for each frame, because the back buffer's contents are undefined after a
  // present.
  const Bars bars(width, height, rect);
  SDL_SetRenderDrawColor(renderer_.get(), 0, 0, 0, 255);
  SDL_RenderFillRects(renderer_.get(), bars.rects, 4);
  if (drawn) SDL_RenderCopy(renderer_.get(), texture_.get(), nullptr, &rect);
  SDL_RenderPresent(renderer_.get());
}

void WindowCanvas::ShowOnSurface(const machine::FrameCapture& frame) {
  // The surface is made anew when the window's size changes.
  SDL_Surface* surface = SDL_GetWindowSurface(window_);
  if (surface == nullptr) return;
  const SDL_Rect rect = LetterboxRect(surface->w, surface->h);
  if (rect.w <= 0 || rect.h <= 0) return;
  // The old picture counts as still there only if nothing invalidated it and the surface has the
  // same pixels and size; then the bars are left alone and rows can be compared.
  const bool kept = shownValid_ && surface->pixels == shownPixels_ && surface->w == shownWidth_ &&
                    surface->h == shownHeight_;
  // Cleared until the new picture is in place, so that an early return below makes the next call
  // draw everything.
  shownValid_ = false;
  if (!kept) {
    const Bars bars(surface->w, surface->h, rect);
    SDL_FillRects(surface, bars.rects, 4, SDL_MapRGB(surface->format, 0, 0, 0));
  }
  const Uint32 format = surface->format->format;
  if (format == SDL_PIXELFORMAT_RGB888 || format == SDL_PIXELFORMAT_ARGB8888) {
    // The usual case: the picture is made where the window shows it, and of a frame like the
    // one before only the lines that changed are made and sent.
    if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0) return;
    auto* pixels = static_cast<uint8_t*>(surface->pixels) +
                   static_cast<std::ptrdiff_t>(rect.y) * surface->pitch + rect.x * 4;
    const RowsWritten written =
        FrameToArgbScaled(frame, reinterpret_cast<uint32_t*>(pixels), rect.w, rect.h,
                          surface->pitch / 4, kept ? &shown_ : nullptr);
    if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
    // Stored after the scaler has run, since the scaler compares against the previous frame
    // through shown_.
    shown_ = frame;
    shownValid_ = true;
    shownPixels_ = surface->pixels;
    shownWidth_ = surface->w;
    shownHeight_ = surface->h;
    if (kept) {
      // The rows count from the picture's top: with rect.y 110, rows 40 to 60 make a band at y
      // 150, 20 high. Equal ends mean nothing changed, and nothing is sent.
      if (written.first == written.end) return;
      const SDL_Rect band{rect.x, rect.y + written.first, rect.w, written.end - written.first};
      SDL_UpdateWindowSurfaceRects(window_, &band, 1);
      return;
    }
  } else {
    // Any other layout: made apart, then converted by SDL.
    SDL_Surface* picture =
        SDL_CreateRGBSurfaceWithFormat(0, rect.w, rect.h, 32, SDL_PIXELFORMAT_RGB888);
    if (picture == nullptr) return;
    FrameToArgbScaled(frame, static_cast<uint32_t*>(picture->pixels), rect.w, rect.h,
                      picture->pitch / 4);
    // SDL_BlitSurface writes the clipped rectangle back into its argument, so it gets a copy.
    // shownValid_ stays false on this path, so each frame is drawn in full.
    SDL_Rect at = rect;
    SDL_BlitSurface(picture, nullptr, surface, &at);
    SDL_FreeSurface(picture);
  }
  // Sends the whole window, as the bars may have been repainted too.
  SDL_UpdateWindowSurface(window_);
}

}  // namespace host
