// The drawing natives of Screen and Canvas. Each operation is written once on a draw list; the
// table at the end binds it to the screen's list, where the draws refuse to run outside the
// frame's 2D pass, and to a canvas's own list, allowed at any time, where every change marks the
// canvas for the renderer. A new primitive is one operation and one line of that table.
#include "framework/drawing2d/drawnatives.h"

#include <type_traits>

#include "framework/drawing2d/canvas.h"
#include "framework/drawing2d/drawlist2d.h"
#include "framework/drawing2d/drawparams.h"
#include "framework/drawing2d/drawtext.h"
#include "framework/drawing2d/screengeometry.h"
#include "framework/drawing2d/shape2d.h"
#include "framework/platform/framebuffer.h"
#include "framework/platform/screengeometry.h"
#include "framework/scriptruntime/vm/nativebinder.h"
#include "framework/scriptruntime/vm/vmerrors.h"
#include "framework/textures/palette.h"

// Connects script calls to a draw list. A call enters through an adapter in TDrawOp, which picks
// the list and passes it, with the script's arguments, to one operation function; that function
// converts the arguments and forwards them to the list or to a drawing helper. Draws that accept
// tags first wrap their trailing arguments in an FDrawTagArgs, whose read position the tag parser
// then moves. The adapters share Screen2D on one side and a canvas's Drawer and NeedsUpdate on the
// other. A handful of plain queries take no list and are bound without the adapter.
void CheckScreenDrawing()
{
	if (!Screen2D->InDrawPass)
		ThrowAbortException(X_OTHER, "Attempt to draw to screen outside a draw function");
}

namespace
{
	// ---- the operations ----

	void ClearClipRectOp(FDrawList2D &list)
	{
		ClearClipRect(list);
	}
	void SetClipRectOp(FDrawList2D &list, int x, int y, int w, int h)
	{
		SetClipRect(list, x, y, w, h);
	}
	void GetClipRectOp(FDrawList2D &list, TNativeResult<int> x, TNativeResult<int> y, TNativeResult<int> w,
	                   TNativeResult<int> h)
	{
		// GetClipRect writes through int pointers while the script's results are TNativeResult
		// objects, so the values pass through locals.
		int cx, cy, cw, ch;
		GetClipRect(list, &cx, &cy, &cw, &ch);
		*x = cx;
		*y = cy;
		*w = cw;
		*h = ch;
	}
	DVector2 SetOffsetOp(FDrawList2D &list, double x, double y)
	{
		// The old offset must be read before the two writes below, since it is the return value; a
		// script can hand it back later to restore the previous offset.
		const DVector2 old(list.OffsetX, list.OffsetY);
		list.OffsetX = x;
		list.OffsetY = y;
		return old;
	}
	void SetScreenFadeOp(FDrawList2D &list, double fade)
	{
		list.ScreenFade = float(fade);
	}
	void SetTransformOp(FDrawList2D &list, TNotNull<DShape2DTransform, "transform"> transform)
	{
		// The matrix is assigned into the list, so a script that changes its transform object
		// afterwards has to set it again for the list to follow.
		list.Transform = transform->Transform;
	}
	void ClearTransformOp(FDrawList2D &list)
	{
		// A default-constructed matrix takes the place of whatever SetTransformOp stored.
		list.Transform = FMatrix3x3();
	}
	void ClearScreenOp(FDrawList2D &list)
	{
		list.ClearScreen(0xFF000000);
	}
	void DrawLineOp(FDrawList2D &list, double x0, double y0, double x1, double y1, int color, int alpha)
	{
		const double from[2] = {x0, y0}, to[2] = {x1, y1};
		// The top byte of the colour is forced to FF, so 0x00FF8040 goes in as 0xFFFF8040 and a
		// script may leave that byte out. Opacity travels separately in alpha, which belongs in 0
		// to 255 because the cast keeps its low eight bits.
		list.AddLine(from, to, nullptr, int(uint32_t(color) | 0xFF000000), uint8_t(alpha));
	}
	void DrawThickLineOp(FDrawList2D &list, double x0, double y0, double x1, double y1, double thickness,
	                     int color, int alpha)
	{
		const double from[2] = {x0, y0}, to[2] = {x1, y1};
		list.AddThickLine(from, to, thickness, uint32_t(color), uint8_t(alpha));
	}
	void EnableStencilOp(FDrawList2D &list, bool on)
	{
		list.AddEnableStencil(on);
	}
	void SetStencilOp(FDrawList2D &list, int offset, int op, int flags)
	{
		list.AddSetStencil(offset, op, flags);
	}
	void ClearStencilOp(FDrawList2D &list)
	{
		list.AddClearStencil();
	}
	void ClearOp(FDrawList2D &list, int left, int top, int right, int bottom, int color, int palcolor)
	{
		// FillRect wants the palette index before the colour, the reverse of the script's order;
		// both are integers, so a swap would compile unnoticed.
		FillRect(list, left, top, right, bottom, palcolor, uint32_t(color));
	}
	void DimOp(FDrawList2D &list, int color, double amount, int x, int y, int w, int h, int style)
	{
		// The script gives the amount right after the colour, but Dim takes it after the
		// rectangle.
		Dim(list, uint32_t(color), x, y, w, h, float(amount), style);
	}
	void DrawLineFrameOp(FDrawList2D &list, int color, int x, int y, int w, int h, int thickness)
	{
		DrawLineFrame(list, uint32_t(color), x, y, w, h, thickness);
	}
	DVector2 VirtualToRealCoordsOp(FDrawList2D &list, DVector2 pos, DVector2 size, DVector2 vsize,
	                               bool vbottom, bool handleaspect, TNativeResult<DVector2> outsize)
	{
		// The conversion rewrites its four arguments in place, so it works on local copies: the
		// position goes back as the return value and the size through outsize.
		double x = pos.X, y = pos.Y, w = size.X, h = size.Y;
		list.VirtualToRealCoords(x, y, w, h, vsize.X, vsize.Y, vbottom, handleaspect);
		*outsize = DVector2(w, h);
		return DVector2(x, y);
	}
	double GetFullscreenRectOp(FDrawList2D &list, double vw, double vh, int mode, TNativeResult<double> top,
	                           TNativeResult<double> width, TNativeResult<double> height)
	{
		DoubleRect r;
		GetFullscreenRect(list, vw, vh, mode, &r);
		*top = r.top;
		*width = r.width;
		*height = r.height;
		// The rectangle has four numbers and a native one return value, so left is returned and
		// the other three go out through the result parameters.
		return r.left;
	}
	void DrawTextureOp(FDrawList2D &list, int texture, bool animate, double x, double y,
	                   FNativeVarArgs varargs)
	{
		// The wrapper has to be a named local: the parser takes it by reference and advances its
		// Pos as it reads tags and values.
		FDrawTagArgs args = ScriptDrawTagArgs(varargs);
		DrawTextureScript(&list, ResolveDrawTexture(texture, animate), x, y, args);
	}
	void DrawShapeOp(FDrawList2D &list, int texture, bool animate, DShape2D *shape, FNativeVarArgs varargs)
	{
		FDrawTagArgs args = ScriptDrawTagArgs(varargs);
		DrawShapeScript(&list, ResolveDrawTexture(texture, animate), shape, args);
	}
	void DrawShapeFillOp(FDrawList2D &list, int color, double alpha, DShape2D *shape, FNativeVarArgs varargs)
	{
		FDrawTagArgs args = ScriptDrawTagArgs(varargs);
		// The colour and alpha stand apart from the tag list, because a fill has no texture to
		// take its look from.
		DrawShapeFillScript(&list, uint32_t(color), alpha, shape, args);
	}
	void DrawTextOp(FDrawList2D &list, TNotNull<FFont, "font"> font, int color, double x, double y,
	                const FString &text, FNativeVarArgs varargs)
	{
		FDrawTagArgs args = ScriptDrawTagArgs(varargs);
		DrawTextScript(&list, font, color, x, y, text.GetText(), args);
	}
	// A null font draws no glyph, on the screen and on a canvas alike; only a text needs its font.
	void DrawCharOp(FDrawList2D &list, FFont *font, int color, double x, double y, int character,
	                FNativeVarArgs varargs)
	{
		FDrawTagArgs args = ScriptDrawTagArgs(varargs);
		DrawCharScript(&list, font, color, x, y, character, args);
	}

	// ---- the two targets ----

	// Whether the screen's form refuses to run outside the frame's 2D pass.
	enum class EPass
	{
		Any,
		// CheckScreenDrawing runs before the operation, so a refused call has not touched the
		// list.
		Draw
	};
	// Whether the canvas's form marks the canvas to be drawn again.
	enum class EMark
	{
		// For operations that leave the canvas's picture as it is, such as reading the clip
		// rectangle.
		Keep,
		Mark
	};

	// The primary template is declared without a body, so a function that does not take an
	// FDrawList2D reference first fails to compile when it is put in the table.
	template <auto Op> struct TDrawOp;
	template <class R, class... A, R (*Op)(FDrawList2D &, A...)> struct TDrawOp<Op>
	{
		// A is deduced from the operation's own signature. The bound function therefore has the
		// same parameters minus the list, and changing an operation's parameters changes both
		// script forms at once.
		template <EPass Pass> static R OnScreen(A... args)
		{
			if constexpr (Pass == EPass::Draw) CheckScreenDrawing();
			return Op(*Screen2D, args...);
		}
		// The mark follows the operation, so a draw the tag list aborts leaves the canvas as it was.
		template <EMark Mark> static R OnCanvas(FCanvas *self, A... args)
		{
			// A void result cannot be stored in a variable, hence the two branches; if constexpr
			// discards the one that does not fit R.
			if constexpr (std::is_void_v<R>)
			{
				Op(self->Drawer, args...);
				if constexpr (Mark == EMark::Mark) self->NeedsUpdate = true;
			}
			else
			{
				// The result is held so that the mark can still be set after the operation and
				// before the return.
				const R result = Op(self->Drawer, args...);
				if constexpr (Mark == EMark::Mark) self->NeedsUpdate = true;
				return result;
			}
		}
	};

	// ---- the screen's queries ----

	int Screen_GetWidth()
	{
		// Without a screen list the size reads as 0, so a script dividing by it has to test for
		// that first.
		return Screen2D != nullptr ? Screen2D->GetWidth() : 0;
	}
	int Screen_GetHeight()
	{
		return Screen2D != nullptr ? Screen2D->GetHeight() : 0;
	}
	// An index outside the palette gives 0 rather than a neighbour's colour.
	int Screen_PaletteColor(int index)
	{
		if (index < 0 || index > 255) return 0;
		return int(GamePalette.BaseColors[index]);
	}
	double Screen_GetAspectRatio()
	{
		// Without a render device there is no size to measure, so the ratio falls back to 4:3. The
		// literals are doubles; integer division would give 1.
		if (RenderDevice == nullptr) return 4.0 / 3.0;
		return V_GetActiveAspectRatio(RenderDevice->Width, RenderDevice->Height);
	}
} // namespace

// The screen's form and the canvas's of each operation. The direct forms (without _VM_ONLY) let
// compiled script code call the native without the VM wrapper.
#define TX_SCREEN_NATIVE(define, name, pass) define(_Screen, name, &TDrawOp<name##Op>::OnScreen<EPass::pass>)
// The name is pasted to Op, so a table name must match its operation exactly: Dim with Mark binds
// TDrawOp<DimOp>::OnCanvas<EMark::Mark>. The expression contains no bare comma, which the
// preprocessor would take as the start of another macro argument.
#define TX_CANVAS_NATIVE(define, name, mark) define(FCanvas, name, &TDrawOp<name##Op>::OnCanvas<EMark::mark>)

TX_SCREEN_NATIVE(DEFINE_NATIVE_STATIC_VM_ONLY, ClearClipRect, Any);
TX_SCREEN_NATIVE(DEFINE_NATIVE_STATIC_VM_ONLY, SetClipRect, Any);
TX_SCREEN_NATIVE(DEFINE_NATIVE_STATIC_VM_ONLY, GetClipRect, Any);
TX_SCREEN_NATIVE(DEFINE_NATIVE_STATIC_VM_ONLY, SetOffset, Any);
TX_SCREEN_NATIVE(DEFINE_NATIVE_STATIC_VM_ONLY, SetScreenFade, Any);
// The transform changes are held to the 2D pass as well, unlike the clip, offset and fade settings
// above.
TX_SCREEN_NATIVE(DEFINE_NATIVE_STATIC_VM_ONLY, SetTransform, Draw);
TX_SCREEN_NATIVE(DEFINE_NATIVE_STATIC_VM_ONLY, ClearTransform, Draw);
TX_SCREEN_NATIVE(DEFINE_NATIVE_STATIC_VM_ONLY, ClearScreen, Any);
// The two line draws have plain numeric parameters and get the direct form, so compiled script can
// call them without the wrapper.
TX_SCREEN_NATIVE(DEFINE_NATIVE_STATIC, DrawLine, Draw);
TX_SCREEN_NATIVE(DEFINE_NATIVE_STATIC, DrawThickLine, Draw);
TX_SCREEN_NATIVE(DEFINE_NATIVE_STATIC_VM_ONLY, EnableStencil, Draw);
TX_SCREEN_NATIVE(DEFINE_NATIVE_STATIC_VM_ONLY, SetStencil, Draw);
TX_SCREEN_NATIVE(DEFINE_NATIVE_STATIC_VM_ONLY, ClearStencil, Draw);
TX_SCREEN_NATIVE(DEFINE_NATIVE_STATIC_VM_ONLY, Clear, Draw);
TX_SCREEN_NATIVE(DEFINE_NATIVE_STATIC_VM_ONLY, Dim, Draw);
TX_SCREEN_NATIVE(DEFINE_NATIVE_STATIC_VM_ONLY, DrawLineFrame, Any);
TX_SCREEN_NATIVE(DEFINE_NATIVE_STATIC_VM_ONLY, VirtualToRealCoords, Any);
TX_SCREEN_NATIVE(DEFINE_NATIVE_STATIC_VM_ONLY, GetFullscreenRect, Any);
TX_SCREEN_NATIVE(DEFINE_NATIVE_STATIC_VM_ONLY, DrawTexture, Draw);
TX_SCREEN_NATIVE(DEFINE_NATIVE_STATIC_VM_ONLY, DrawShape, Draw);
TX_SCREEN_NATIVE(DEFINE_NATIVE_STATIC_VM_ONLY, DrawShapeFill, Draw);
TX_SCREEN_NATIVE(DEFINE_NATIVE_STATIC_VM_ONLY, DrawText, Draw);
TX_SCREEN_NATIVE(DEFINE_NATIVE_STATIC_VM_ONLY, DrawChar, Draw);

TX_CANVAS_NATIVE(DEFINE_NATIVE_METHOD, ClearClipRect, Mark);
TX_CANVAS_NATIVE(DEFINE_NATIVE_METHOD, SetClipRect, Mark);
// Only reads the clip rectangle, so asking for it does not cause the canvas to be drawn again.
TX_CANVAS_NATIVE(DEFINE_NATIVE_METHOD, GetClipRect, Keep);
TX_CANVAS_NATIVE(DEFINE_NATIVE_METHOD, SetOffset, Keep);
TX_CANVAS_NATIVE(DEFINE_NATIVE_METHOD, SetScreenFade, Mark);
TX_CANVAS_NATIVE(DEFINE_NATIVE_METHOD, SetTransform, Mark);
TX_CANVAS_NATIVE(DEFINE_NATIVE_METHOD, ClearTransform, Mark);
TX_CANVAS_NATIVE(DEFINE_NATIVE_METHOD, ClearScreen, Mark);
TX_CANVAS_NATIVE(DEFINE_NATIVE_METHOD, DrawLine, Mark);
TX_CANVAS_NATIVE(DEFINE_NATIVE_METHOD, DrawThickLine, Mark);
TX_CANVAS_NATIVE(DEFINE_NATIVE_METHOD, EnableStencil, Mark);
TX_CANVAS_NATIVE(DEFINE_NATIVE_METHOD, SetStencil, Mark);
TX_CANVAS_NATIVE(DEFINE_NATIVE_METHOD, ClearStencil, Mark);
TX_CANVAS_NATIVE(DEFINE_NATIVE_METHOD, Clear, Mark);
TX_CANVAS_NATIVE(DEFINE_NATIVE_METHOD, Dim, Mark);
TX_CANVAS_NATIVE(DEFINE_NATIVE_METHOD, DrawLineFrame, Mark);
// These two hand back computed coordinates and add nothing to the canvas, hence Keep.
TX_CANVAS_NATIVE(DEFINE_NATIVE_METHOD_VM_ONLY, VirtualToRealCoords, Keep);
TX_CANVAS_NATIVE(DEFINE_NATIVE_METHOD_VM_ONLY, GetFullscreenRect, Keep);
TX_CANVAS_NATIVE(DEFINE_NATIVE_METHOD_VM_ONLY, DrawTexture, Mark);
TX_CANVAS_NATIVE(DEFINE_NATIVE_METHOD_VM_ONLY, DrawShape, Mark);
TX_CANVAS_NATIVE(DEFINE_NATIVE_METHOD_VM_ONLY, DrawShapeFill, Mark);
TX_CANVAS_NATIVE(DEFINE_NATIVE_METHOD_VM_ONLY, DrawText, Mark);
TX_CANVAS_NATIVE(DEFINE_NATIVE_METHOD_VM_ONLY, DrawChar, Mark);

// The queries take no draw list, so they are bound straight to their functions, with neither a
// pass check nor a canvas counterpart.
DEFINE_NATIVE_STATIC(_Screen, GetWidth, Screen_GetWidth);
DEFINE_NATIVE_STATIC(_Screen, GetHeight, Screen_GetHeight);
DEFINE_NATIVE_STATIC(_Screen, PaletteColor, Screen_PaletteColor);
DEFINE_NATIVE_STATIC(_Screen, GetAspectRatio, Screen_GetAspectRatio);
