// The X side of bench_platformwindow, apart from the engine's headers (Xlib's Bool and Window
// would clash with them).
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

void *XTestOpen()
{
	return XOpenDisplay(nullptr);
}

void XTestSendSpace(void *display, bool down)
{
	auto *x = static_cast<Display *>(display);
	XTestFakeKeyEvent(x, XKeysymToKeycode(x, XK_space), down ? True : False, CurrentTime);
	XFlush(x);
}

void XTestClose(void *display)
{
	XCloseDisplay(static_cast<Display *>(display));
}
