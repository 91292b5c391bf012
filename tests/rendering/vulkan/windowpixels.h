// The window's pixels as the X server holds them, 0xRRGGBB each, rows from the top; empty when
// the window is not on X11. Apart from the tests, since Xlib's names collide with the engine's.
#pragma once

#include <cstdint>
#include <vector>

struct SDL_Window;

std::vector<uint32_t> ReadWindowPixels(SDL_Window *window, int width, int height);
