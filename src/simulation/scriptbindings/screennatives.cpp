// Where the 3D view lies on the screen, for scripts; the screen's drawing natives are the 2D
// drawer's own (src/framework/drawing2d/drawnatives.cpp).
#include "framework/scriptruntime/vm/nativebinder.h"
#include "framework/statusbar/viewwindow.h"

namespace
{
	void Screen_GetViewWindow(TNativeResult<int> x, TNativeResult<int> y, TNativeResult<int> width,
	                          TNativeResult<int> height)
	{
		*x = ViewWindowLeft;
		*y = ViewWindowTop;
		*width = ViewWindowWidth;
		*height = ViewWindowHeight;
	}
} // namespace

DEFINE_NATIVE_STATIC_VM_ONLY(_Screen, GetViewWindow, Screen_GetViewWindow);
