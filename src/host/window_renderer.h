// The renderer that draws the window.
#pragma once

struct SDL_Renderer;
struct SDL_Window;

namespace host {

// SDL's first choice, with vsync when it has it; but where that is an OpenGL driver that
// rasterizes on the CPU (Mesa's llvmpipe or softpipe: virtual machines, remote desktops, X
// servers without a GPU), SDL's own software renderer instead, which scales the frame into
// the window for a fraction of that cost. SDL_RENDER_DRIVER, when set, is left to decide.
// Null with SDL's error when no renderer can be made.
SDL_Renderer* CreateWindowRenderer(SDL_Window* window);

}  // namespace host
