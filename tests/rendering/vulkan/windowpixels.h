// The window's pixels as the X server holds them, 0xRRGGBB each, rows from the top; empty when
// the window is not on X11. Apart from the tests, since Xlib's names collide with the engine's.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

struct SDL_Window;

std::vector<uint32_t> ReadWindowPixels(SDL_Window *window, int width, int height);

// The distinct frames a window shows for which `wanted` holds (say, that the frame is no longer
// the page before a change), RGB bytes a pixel, read with XGetImage as fast as the server gives
// them: a melt steps once a frame, so a reader that is faster than the game's frames sees its
// steps however slowly a loaded machine draws them (a reader process a frame, as `import` is,
// falls behind and may see only the end). It reads until it has `most` frames or `stop` is set.
std::vector<std::vector<uint8_t>>
GrabChangedFrames(unsigned long window, int w, int h,
                  const std::function<bool(const std::vector<uint8_t> &)> &wanted, size_t most,
                  const std::atomic<bool> &stop);
