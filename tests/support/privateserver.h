// Whether a test of the program runs under the private X server of tests/support/run-with-display.sh,
// which sets SDL's X11 driver and a display; picture and window tests skip themselves elsewhere.
#pragma once

#include <cstdlib>
#include <cstring>

inline bool PrivateServer()
{
	const char *driver = std::getenv("SDL_VIDEODRIVER");
	const char *display = std::getenv("DISPLAY");
	return driver != nullptr && std::strcmp(driver, "x11") == 0 && display != nullptr && *display != 0;
}
