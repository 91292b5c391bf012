// The script canvases of canvas textures and the natives of the Canvas class: the screen's drawing
// natives on a canvas's own list, allowed outside the frame's 2D pass, each marking the canvas.
#include "common/2d/canvas.h"

#include "common/2d/drawparams.h"
#include "common/2d/drawtext.h"
#include "common/2d/screengeometry.h"
#include "common/2d/shape2d.h"
#include "common/scriptruntime/objects/collector.h"
#include "common/scriptruntime/vm/nativebinder.h"
#include "common/textures/gametexture.h"
#include "common/textures/texturehooks.h"
#include "common/textures/texturemanager.h"

IMPLEMENT_CLASS(FCanvas, false, false)

TDynArray<FCanvas *> AllCanvases;

namespace
{
	// AllCanvases acts as a root for the collector. Without this marking, a canvas that no script
	// holds could be collected while its array entry still pointed at it.
	void MarkCanvases()
	{
		for (FCanvas *&canvas : AllCanvases)
			GC::Mark(canvas);
	}

	// Drops the canvas of a texture that is going away. Both texture pointers are cleared because
	// a script may still hold the canvas object. Leaving the array also ends the marking, so from
	// then on only other references keep it alive. GetTextureCanvas makes at most one canvas per
	// texture, which is why the first match ends the search.
	void ForgetCanvasTexture(FTexture *texture)
	{
		for (unsigned i = 0; i < AllCanvases.Size(); i++)
		{
			if (AllCanvases[i]->Tex != texture) continue;
			AllCanvases[i]->Tex = nullptr;
			AllCanvases[i]->GameTex = nullptr;
			AllCanvases.Delete(i);
			return;
		}
	}
} // namespace

// Finds the canvas of a named texture, creating it on first request. Null comes back for an
// unknown name or a texture that is no canvas texture, so a lookup never turns an ordinary texture
// into a canvas.
FCanvas *GetTextureCanvas(const char *name)
{
	const int id = TexMan.CheckForTexture(name, ETextureUse::Wall, TEXMAN_AcceptOverride);
	if (id <= 0 || id >= *TexMan.CountAddress()) return nullptr;
	FGameTexture *tex = TexMan.GetGameTexture(id);
	FTexture *base = tex != nullptr ? tex->GetTexture() : nullptr;
	if (base == nullptr || base->CanvasAspectRatio() == nullptr) return nullptr;
	// The match is on the underlying texture rather than the name, so two names that resolve to
	// the same texture share one canvas and one drawing list.
	for (FCanvas *canvas : AllCanvases)
		if (canvas->Tex == base) return canvas;
	// The marker is registered once per run, before the first canvas exists; the flag keeps later
	// canvases from adding it again.
	static bool marking = false;
	if (!marking)
	{
		GC::AddMarkerFunc(MarkCanvases);
		marking = true;
	}
	auto *canvas = new FCanvas;
	canvas->Drawer.Width = int(tex->TexelWidth);
	canvas->Drawer.Height = int(tex->TexelHeight);
	canvas->Tex = base;
	canvas->GameTex = tex;
	// From here on MarkCanvases reaches the new canvas and later lookups return it.
	AllCanvases.Push(canvas);
	return canvas;
}

// The texture code reaches canvases only through these two hooks. They belong together: lookups
// create the canvases, and the destruction hook keeps them from pointing at a dead texture.
void V_InstallCanvasHooks()
{
	CanvasLookupHook = [](const char *name) -> DObject * { return GetTextureCanvas(name); };
	CanvasTextureDestroyedHook = ForgetCanvasTexture;
}

// ---- the natives ----

namespace
{
	// Like the drawing natives below, this one hands the canvas's own Drawer to the function and
	// then sets NeedsUpdate. A new native that changes the picture must set the flag too.
	void Canvas_ClearClipRect(FCanvas *self)
	{
		ClearClipRect(self->Drawer);
		self->NeedsUpdate = true;
	}
	void Canvas_SetClipRect(FCanvas *self, int x, int y, int w, int h)
	{
		SetClipRect(self->Drawer, x, y, w, h);
		self->NeedsUpdate = true;
	}
	void Canvas_GetClipRect(FCanvas *self, TNativeResult<int> x, TNativeResult<int> y, TNativeResult<int> w,
	                        TNativeResult<int> h)
	{
		// Plain ints receive the rectangle and are then copied to the script's results. Reading
		// changes nothing, so NeedsUpdate stays as it was.
		int cx, cy, cw, ch;
		GetClipRect(self->Drawer, &cx, &cy, &cw, &ch);
		*x = cx;
		*y = cy;
		*w = cw;
		*h = ch;
	}
	DVector2 Canvas_SetOffset(FCanvas *self, double x, double y)
	{
		// The old offset has to be read before it is overwritten; returning it lets a script put
		// it back after drawing. The update flag is left to the draws that follow.
		const DVector2 old(self->Drawer.OffsetX, self->Drawer.OffsetY);
		self->Drawer.OffsetX = x;
		self->Drawer.OffsetY = y;
		return old;
	}
	void Canvas_SetScreenFade(FCanvas *self, double fade)
	{
		self->Drawer.ScreenFade = float(fade);
		self->NeedsUpdate = true;
	}
	void Canvas_SetTransform(FCanvas *self, TNotNull<DShape2DTransform, "transform"> transform)
	{
		// The matrix is copied, so changing the script's transform object afterwards has no effect
		// on the canvas until SetTransform is called again.
		self->Drawer.Transform = transform->Transform;
		self->NeedsUpdate = true;
	}
	void Canvas_ClearTransform(FCanvas *self)
	{
		self->Drawer.Transform = FMatrix3x3();
		self->NeedsUpdate = true;
	}
	void Canvas_ClearScreen(FCanvas *self)
	{
		self->Drawer.ClearScreen(0xFF000000);
		self->NeedsUpdate = true;
	}
	void Canvas_DrawLine(FCanvas *self, double x0, double y0, double x1, double y1, int color, int alpha)
	{
		const double from[2] = {x0, y0}, to[2] = {x1, y1};
		// The colour's top byte is forced to 255, turning 0x00FF8000 into 0xFFFF8000, so
		// transparency comes from alpha alone. Alpha keeps just its low 8 bits: 255 stays 255, but
		// 256 becomes 0.
		self->Drawer.AddLine(from, to, nullptr, int(uint32_t(color) | 0xFF000000), uint8_t(alpha));
		self->NeedsUpdate = true;
	}
	void Canvas_DrawThickLine(FCanvas *self, double x0, double y0, double x1, double y1, double thickness,
	                          int color, int alpha)
	{
		const double from[2] = {x0, y0}, to[2] = {x1, y1};
		// Unlike DrawLine, the colour is passed on without filling its top byte.
		self->Drawer.AddThickLine(from, to, thickness, uint32_t(color), uint8_t(alpha));
		self->NeedsUpdate = true;
	}
	void Canvas_EnableStencil(FCanvas *self, bool on)
	{
		self->Drawer.AddEnableStencil(on);
		self->NeedsUpdate = true;
	}
	void Canvas_SetStencil(FCanvas *self, int offset, int op, int flags)
	{
		self->Drawer.AddSetStencil(offset, op, flags);
		self->NeedsUpdate = true;
	}
	void Canvas_ClearStencil(FCanvas *self)
	{
		self->Drawer.AddClearStencil();
		self->NeedsUpdate = true;
	}
	void Canvas_Clear(FCanvas *self, int left, int top, int right, int bottom, int color, int palcolor)
	{
		// FillRect takes the palette colour before the true colour, the reverse of the script's
		// order.
		FillRect(self->Drawer, left, top, right, bottom, palcolor, uint32_t(color));
		self->NeedsUpdate = true;
	}
	void Canvas_Dim(FCanvas *self, int color, double amount, int x, int y, int w, int h, int style)
	{
		// The amount comes second in the script's call but after the rectangle here.
		Dim(self->Drawer, uint32_t(color), x, y, w, h, float(amount), style);
		self->NeedsUpdate = true;
	}
	void Canvas_DrawLineFrame(FCanvas *self, int color, int x, int y, int w, int h, int thickness)
	{
		DrawLineFrame(self->Drawer, uint32_t(color), x, y, w, h, thickness);
		self->NeedsUpdate = true;
	}
	DVector2 Canvas_VirtualToRealCoords(FCanvas *self, DVector2 pos, DVector2 size, DVector2 vsize,
	                                    bool vbottom, bool handleaspect, TNativeResult<DVector2> outsize)
	{
		// VirtualToRealCoords rewrites these four in place, hence the local copies. The position
		// goes back as the return value and the size through outsize. Nothing is drawn, so the
		// canvas is not marked.
		double x = pos.X, y = pos.Y, w = size.X, h = size.Y;
		self->Drawer.VirtualToRealCoords(x, y, w, h, vsize.X, vsize.Y, vbottom, handleaspect);
		*outsize = DVector2(w, h);
		return DVector2(x, y);
	}
	double Canvas_GetFullscreenRect(FCanvas *self, double vw, double vh, int mode, TNativeResult<double> top,
	                                TNativeResult<double> width, TNativeResult<double> height)
	{
		// A script gets the left edge as the return value and the other three through its result
		// arguments.
		DoubleRect r;
		GetFullscreenRect(self->Drawer, vw, vh, mode, &r);
		*top = r.top;
		*width = r.width;
		*height = r.height;
		return r.left;
	}
	void Canvas_DrawTexture(FCanvas *self, int texture, bool animate, double x, double y,
	                        FNativeVarArgs varargs)
	{
		// The script's trailing tags are gathered into one argument object first, as in the other
		// natives that take varargs. The texture is resolved at the time of the call, with animate
		// passed along.
		FDrawTagArgs args = ScriptDrawTagArgs(varargs);
		DrawTextureScript(&self->Drawer, ResolveDrawTexture(texture, animate), x, y, args);
		self->NeedsUpdate = true;
	}
	void Canvas_DrawShape(FCanvas *self, int texture, bool animate, DShape2D *shape, FNativeVarArgs varargs)
	{
		FDrawTagArgs args = ScriptDrawTagArgs(varargs);
		DrawShapeScript(&self->Drawer, ResolveDrawTexture(texture, animate), shape, args);
		self->NeedsUpdate = true;
	}
	void Canvas_DrawShapeFill(FCanvas *self, int color, double alpha, DShape2D *shape, FNativeVarArgs varargs)
	{
		FDrawTagArgs args = ScriptDrawTagArgs(varargs);
		DrawShapeFillScript(&self->Drawer, uint32_t(color), alpha, shape, args);
		self->NeedsUpdate = true;
	}
	void Canvas_DrawText(FCanvas *self, TNotNull<FFont, "font"> font, int color, double x, double y,
	                     const FString &text, FNativeVarArgs varargs)
	{
		FDrawTagArgs args = ScriptDrawTagArgs(varargs);
		// The text is passed as a raw pointer into the script's string, valid only while that
		// string lives unchanged.
		DrawTextScript(&self->Drawer, font, color, x, y, text.GetText(), args);
		self->NeedsUpdate = true;
	}
	void Canvas_DrawChar(FCanvas *self, TNotNull<FFont, "font"> font, int color, double x, double y,
	                     int character, FNativeVarArgs varargs)
	{
		FDrawTagArgs args = ScriptDrawTagArgs(varargs);
		DrawCharScript(&self->Drawer, font, color, x, y, character, args);
		self->NeedsUpdate = true;
	}
} // namespace

// Each line ties a method name of the Canvas class to its function above; self comes first, and
// the rest follow the script's argument order.
DEFINE_NATIVE_METHOD(FCanvas, ClearClipRect, Canvas_ClearClipRect);
DEFINE_NATIVE_METHOD(FCanvas, SetClipRect, Canvas_SetClipRect);
DEFINE_NATIVE_METHOD(FCanvas, GetClipRect, Canvas_GetClipRect);
DEFINE_NATIVE_METHOD(FCanvas, SetOffset, Canvas_SetOffset);
DEFINE_NATIVE_METHOD(FCanvas, SetScreenFade, Canvas_SetScreenFade);
DEFINE_NATIVE_METHOD(FCanvas, SetTransform, Canvas_SetTransform);
DEFINE_NATIVE_METHOD(FCanvas, ClearTransform, Canvas_ClearTransform);
DEFINE_NATIVE_METHOD(FCanvas, ClearScreen, Canvas_ClearScreen);
DEFINE_NATIVE_METHOD(FCanvas, DrawLine, Canvas_DrawLine);
DEFINE_NATIVE_METHOD(FCanvas, DrawThickLine, Canvas_DrawThickLine);
DEFINE_NATIVE_METHOD(FCanvas, EnableStencil, Canvas_EnableStencil);
DEFINE_NATIVE_METHOD(FCanvas, SetStencil, Canvas_SetStencil);
DEFINE_NATIVE_METHOD(FCanvas, ClearStencil, Canvas_ClearStencil);
DEFINE_NATIVE_METHOD(FCanvas, Clear, Canvas_Clear);
DEFINE_NATIVE_METHOD(FCanvas, Dim, Canvas_Dim);
DEFINE_NATIVE_METHOD(FCanvas, DrawLineFrame, Canvas_DrawLineFrame);
// The VM-only form covers the natives that take varargs and the two coordinate queries.
DEFINE_NATIVE_METHOD_VM_ONLY(FCanvas, VirtualToRealCoords, Canvas_VirtualToRealCoords);
DEFINE_NATIVE_METHOD_VM_ONLY(FCanvas, GetFullscreenRect, Canvas_GetFullscreenRect);
DEFINE_NATIVE_METHOD_VM_ONLY(FCanvas, DrawTexture, Canvas_DrawTexture);
DEFINE_NATIVE_METHOD_VM_ONLY(FCanvas, DrawShape, Canvas_DrawShape);
DEFINE_NATIVE_METHOD_VM_ONLY(FCanvas, DrawShapeFill, Canvas_DrawShapeFill);
DEFINE_NATIVE_METHOD_VM_ONLY(FCanvas, DrawText, Canvas_DrawText);
DEFINE_NATIVE_METHOD_VM_ONLY(FCanvas, DrawChar, Canvas_DrawChar);
