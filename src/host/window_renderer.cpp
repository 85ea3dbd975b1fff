/*
 * Makes the window's renderer first and judges it afterwards, because the GL_RENDERER string can
 * be read only while a GL context is current. CreateWindowRenderer tries vsync, then no vsync, and
 * replaces the result only when RasterizesOnTheCpu recognises a CPU rasterizer by that string.
 */
#include "host/window_renderer.h"

#include <SDL.h>

#include <cstdlib>
#include <cstring>
#include <initializer_list>

namespace host {

namespace {

// The GL_RENDERER string of the renderer's current context, or null.
const char* GlRendererName() {
  if (SDL_GL_GetCurrentContext() == nullptr) return nullptr;
  using GetString = const unsigned char* (*)(unsigned int);
  const auto getString = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
  if (getString == nullptr) return nullptr;
  constexpr unsigned int kGlRenderer = 0x1F01;
  return reinterpret_cast<const char*>(getString(kGlRenderer));
}

// Any query that fails answers false, so a renderer that can't be identified is kept. The
// six-letter prefix also matches "opengles2".
bool RasterizesOnTheCpu(SDL_Renderer* renderer) {
  SDL_RendererInfo info{};
  if (SDL_GetRendererInfo(renderer, &info) != 0 || info.name == nullptr) return false;
  if (std::strncmp(info.name, "opengl", 6) != 0) return false;
  const char* name = GlRendererName();
  if (name == nullptr) return false;
  for (const char* software : {"llvmpipe", "softpipe", "Software Rasterizer"}) {
    if (std::strstr(name, software) != nullptr) return true;
  }
  return false;
}

}  // namespace

SDL_Renderer* CreateWindowRenderer(SDL_Window* window) {
  SDL_Renderer* renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_PRESENTVSYNC);
  if (renderer == nullptr) renderer = SDL_CreateRenderer(window, -1, 0);
  const char* chosen = std::getenv("SDL_RENDER_DRIVER");
  // An empty SDL_RENDER_DRIVER counts as unset.
  if (renderer == nullptr || (chosen != nullptr && *chosen != '\0') ||
      !RasterizesOnTheCpu(renderer)) {
    return renderer;
  }
  // The first renderer has to go before the next is made: a window holds one at a time.
  SDL_DestroyRenderer(renderer);
  // The window's own framebuffer, not one more GL texture behind it.
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
  if (renderer == nullptr) renderer = SDL_CreateRenderer(window, -1, 0);
  return renderer;
}

}  // namespace host
