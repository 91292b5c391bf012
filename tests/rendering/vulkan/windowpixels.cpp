// XGetImage over the SDL window's X11 handle, or over a window of another program.
#include "windowpixels.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

std::vector<uint32_t> ReadWindowPixels(SDL_Window *window, int width, int height)
{
	SDL_SysWMinfo info;
	// SDL reads this version to know which layout of the struct the caller was built with; without
	// it the query below fails.
	SDL_VERSION(&info.version);
	std::vector<uint32_t> pixels;
	if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return pixels;
	Display *display = info.info.x11.display;
	// Waits until the server has handled the requests already sent on SDL's own connection, so the
	// image includes them.
	XSync(display, False);
	XImage *image =
	    XGetImage(display, info.info.x11.window, 0, 0, unsigned(width), unsigned(height), AllPlanes, ZPixmap);
	if (image == nullptr) return pixels;
	for (int y = 0; y < height; y++)
		for (int x = 0; x < width; x++)
			pixels.push_back(uint32_t(XGetPixel(image, x, y)) & 0xffffff);
	XDestroyImage(image);
	return pixels;
}

std::vector<std::vector<uint8_t>>
GrabChangedFrames(unsigned long window, int w, int h,
                  const std::function<bool(const std::vector<uint8_t> &)> &wanted, size_t most,
                  const std::atomic<bool> &stop)
{
	std::vector<std::vector<uint8_t>> frames;
	// A connection of its own, apart from SDL's; window ids hold across the server's clients.
	Display *display = XOpenDisplay(nullptr);
	if (display == nullptr) return frames;
	std::vector<uint8_t> rgb(size_t(w * h * 3));
	while (!stop && frames.size() < most)
	{
		XImage *image =
		    XGetImage(display, Window(window), 0, 0, unsigned(w), unsigned(h), AllPlanes, ZPixmap);
		if (image == nullptr) break;
		for (int y = 0; y < h; y++)
			for (int x = 0; x < w; x++)
			{
				const unsigned long pixel = XGetPixel(image, x, y);
				uint8_t *out = &rgb[size_t((y * w + x) * 3)];
				// Red sits in bits 16 to 23: 0x123456 gives the bytes 0x12, 0x34, 0x56.
				out[0] = uint8_t(pixel >> 16), out[1] = uint8_t(pixel >> 8), out[2] = uint8_t(pixel);
			}
		XDestroyImage(image);
		// Compares with the last kept frame only, so pictures A, B, A give three entries, and a
		// frame `wanted` refuses leaves that comparison unchanged.
		if ((frames.empty() || rgb != frames.back()) && wanted(rgb)) frames.push_back(rgb);
	}
	XCloseDisplay(display);
	return frames;
}
