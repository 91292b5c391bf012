// XGetImage over the SDL window's X11 handle.
#include "windowpixels.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

std::vector<uint32_t> ReadWindowPixels(SDL_Window *window, int width, int height)
{
	SDL_SysWMinfo info;
	SDL_VERSION(&info.version);
	std::vector<uint32_t> pixels;
	if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return pixels;
	Display *display = info.info.x11.display;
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
