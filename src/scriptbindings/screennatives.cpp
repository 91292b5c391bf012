// The script side of the screen: where the 3D view lies on it, and the drawing natives of the
// `_Screen` class, which reach the screen's draw list through the 2D drawer service. The drawing
// natives refuse to run outside the frame's 2D pass.
#include "common/scriptruntime/vm/nativebinder.h"
#include "common/statusbar/viewwindow.h"
#include "common/utility/services/drawer2dservice.h"

namespace
{
	// Reads the view window globals at the time of the call, so a script sees a new size only
	// after R_ApplyViewSize has worked it out.
	void Screen_GetViewWindow(TNativeResult<int> x, TNativeResult<int> y, TNativeResult<int> width,
	                          TNativeResult<int> height)
	{
		*x = ViewWindowLeft;
		*y = ViewWindowTop;
		*width = ViewWindowWidth;
		*height = ViewWindowHeight;
	}

	// Called first by natives that must not run outside the 2D pass. The exception ends the native
	// at once, so nothing after the check reaches the drawer.
	void CheckDrawing()
	{
		if (!Drawer2DService->IsDrawingOpen())
			ThrowAbortException(X_OTHER, "Attempt to draw to screen outside a draw function");
	}

	FScriptDrawTags Tags(const FNativeVarArgs &args)
	{
		// The result only points into the caller's argument arrays, so it must not be kept after
		// the native returns.
		FScriptDrawTags tags;
		tags.Args = args.Params + args.First;
		// Counts what follows the fixed parameters, less the last entry: with 9 parameters and
		// First at 4, 4 tag arguments remain. Types is shifted by the same First, so each type
		// stays beside its argument.
		tags.Count = args.Count - 1 - args.First;
		tags.Types = args.Types() + args.First;
		return tags;
	}

	void Screen_ClearClipRect()
	{
		// The clip rectangle is state and not a drawing operation, so its natives skip the check
		// and work outside the 2D pass too.
		Drawer2DService->ClearClipRect();
	}
	void Screen_SetClipRect(int x, int y, int w, int h)
	{
		Drawer2DService->SetClipRect(x, y, w, h);
	}
	void Screen_GetClipRect(TNativeResult<int> x, TNativeResult<int> y, TNativeResult<int> w,
	                        TNativeResult<int> h)
	{
		// The service fills plain ints, which are then copied into the script's result slots.
		int cx, cy, cw, ch;
		Drawer2DService->GetClipRect(&cx, &cy, &cw, &ch);
		*x = cx;
		*y = cy;
		*w = cw;
		*h = ch;
	}
	DVector2 Screen_SetOffset(double x, double y)
	{
		double ox, oy;
		Drawer2DService->SetOffset(x, y, &ox, &oy);
		// Returns the pair the service wrote to ox and oy, not the arguments themselves.
		return DVector2(ox, oy);
	}
	void Screen_SetScreenFade(double fade)
	{
		// Script numbers are doubles; the service takes the fade as a float, so extra precision is
		// dropped here.
		Drawer2DService->SetScreenFade(float(fade));
	}
	void Screen_ClearTransform()
	{
		CheckDrawing();
		Drawer2DService->ClearTransform();
	}
	void Screen_ClearScreen()
	{
		Drawer2DService->ClearScreen();
	}
	void Screen_DrawLine(double x0, double y0, double x1, double y1, int color, int alpha)
	{
		CheckDrawing();
		// Script colours arrive as signed ints. The cast keeps the bit pattern, so an opaque white
		// of -1 becomes 0xFFFFFFFF instead of a negative number; the other colour natives do the
		// same.
		Drawer2DService->DrawLine(x0, y0, x1, y1, uint32_t(color), alpha);
	}
	void Screen_DrawThickLine(double x0, double y0, double x1, double y1, double thickness, int color,
	                          int alpha)
	{
		CheckDrawing();
		Drawer2DService->DrawThickLine(x0, y0, x1, y1, thickness, uint32_t(color), alpha);
	}
	void Screen_EnableStencil(bool on)
	{
		CheckDrawing();
		Drawer2DService->EnableStencil(on);
	}
	void Screen_SetStencil(int offset, int op, int flags)
	{
		CheckDrawing();
		Drawer2DService->SetStencil(offset, op, flags);
	}
	void Screen_ClearStencil()
	{
		CheckDrawing();
		Drawer2DService->ClearStencil();
	}
	void Screen_Clear(int left, int top, int right, int bottom, int color, int palcolor)
	{
		CheckDrawing();
		Drawer2DService->Clear(left, top, right, bottom, uint32_t(color), palcolor);
	}
	void Screen_Dim(int color, double amount, int x, int y, int w, int h, int style)
	{
		CheckDrawing();
		Drawer2DService->Dim(uint32_t(color), amount, x, y, w, h, style);
	}
	void Screen_DrawLineFrame(int color, int x, int y, int w, int h, int thickness)
	{
		Drawer2DService->DrawLineFrame(uint32_t(color), x, y, w, h, thickness);
	}
	DVector2 Screen_VirtualToRealCoords(DVector2 pos, DVector2 size, DVector2 vsize, bool vbottom,
	                                    bool handleaspect, TNativeResult<DVector2> outsize)
	{
		// The service converts these four copies in place, so they must hold the virtual values
		// before the call and are read back only after it.
		double x = pos.X, y = pos.Y, w = size.X, h = size.Y;
		Drawer2DService->VirtualToRealCoords(x, y, w, h, vsize.X, vsize.Y, vbottom, handleaspect);
		*outsize = DVector2(w, h);
		// The position is the return value, while the converted size leaves through outsize.
		return DVector2(x, y);
	}
	double Screen_GetFullscreenRect(double vw, double vh, int mode, TNativeResult<double> top,
	                                TNativeResult<double> width, TNativeResult<double> height)
	{
		// The order is left, top, width, height. Left becomes the return value and the other three
		// go to the result slots.
		double rect[4];
		Drawer2DService->GetFullscreenRect(vw, vh, mode, rect);
		*top = rect[1];
		*width = rect[2];
		*height = rect[3];
		return rect[0];
	}
	void Screen_DrawTexture(int texture, bool animate, double x, double y, FNativeVarArgs args)
	{
		CheckDrawing();
		// Tags skips the fixed parameters, so the drawer sees only the optional tag list.
		Drawer2DService->DrawTexture(texture, animate, x, y, Tags(args));
	}
	void Screen_DrawText(FFont *font, int color, double x, double y, const FString &text, FNativeVarArgs args)
	{
		// The font is tested before the pass, so a null font is reported as such even when the
		// call also comes at the wrong time.
		if (font == nullptr) ThrowNullParamError("\"font\"");
		CheckDrawing();
		Drawer2DService->DrawText(font, color, x, y, text.GetText(), Tags(args));
	}
	void Screen_DrawChar(FFont *font, int color, double x, double y, int character, FNativeVarArgs args)
	{
		CheckDrawing();
		// The character goes on as a number, where DrawText hands over the characters of its
		// string.
		Drawer2DService->DrawChar(font, color, x, y, character, Tags(args));
	}
} // namespace

// The second argument is the script-side name and the third the function above that serves it; the
// signatures of both sides have to agree.
DEFINE_NATIVE_STATIC_VM_ONLY(_Screen, GetViewWindow, Screen_GetViewWindow);
DEFINE_NATIVE_STATIC_VM_ONLY(_Screen, ClearClipRect, Screen_ClearClipRect);
DEFINE_NATIVE_STATIC_VM_ONLY(_Screen, SetClipRect, Screen_SetClipRect);
DEFINE_NATIVE_STATIC_VM_ONLY(_Screen, GetClipRect, Screen_GetClipRect);
DEFINE_NATIVE_STATIC_VM_ONLY(_Screen, SetOffset, Screen_SetOffset);
DEFINE_NATIVE_STATIC_VM_ONLY(_Screen, SetScreenFade, Screen_SetScreenFade);
DEFINE_NATIVE_STATIC_VM_ONLY(_Screen, ClearTransform, Screen_ClearTransform);
DEFINE_NATIVE_STATIC_VM_ONLY(_Screen, ClearScreen, Screen_ClearScreen);
DEFINE_NATIVE_STATIC(_Screen, DrawLine, Screen_DrawLine);
DEFINE_NATIVE_STATIC(_Screen, DrawThickLine, Screen_DrawThickLine);
DEFINE_NATIVE_STATIC_VM_ONLY(_Screen, EnableStencil, Screen_EnableStencil);
DEFINE_NATIVE_STATIC_VM_ONLY(_Screen, SetStencil, Screen_SetStencil);
DEFINE_NATIVE_STATIC_VM_ONLY(_Screen, ClearStencil, Screen_ClearStencil);
DEFINE_NATIVE_STATIC_VM_ONLY(_Screen, Clear, Screen_Clear);
DEFINE_NATIVE_STATIC_VM_ONLY(_Screen, Dim, Screen_Dim);
DEFINE_NATIVE_STATIC_VM_ONLY(_Screen, DrawLineFrame, Screen_DrawLineFrame);
DEFINE_NATIVE_STATIC_VM_ONLY(_Screen, VirtualToRealCoords, Screen_VirtualToRealCoords);
DEFINE_NATIVE_STATIC_VM_ONLY(_Screen, GetFullscreenRect, Screen_GetFullscreenRect);
DEFINE_NATIVE_STATIC_VM_ONLY(_Screen, DrawTexture, Screen_DrawTexture);
DEFINE_NATIVE_STATIC_VM_ONLY(_Screen, DrawText, Screen_DrawText);
DEFINE_NATIVE_STATIC_VM_ONLY(_Screen, DrawChar, Screen_DrawChar);
