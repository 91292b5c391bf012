// The 2D draw list: every picture, glyph, fill and line drawn flat on the screen or into a canvas
// is recorded here as vertices, indices and commands, merged while their set-up stays the same.
// The renderer uploads the arrays once per frame and issues one draw per command.
#pragma once

#include "framework/platform/framebuffer.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "framework/scriptruntime/objects/serializer.h"
#include "framework/utility/dynarray.h"

class FGameTexture;
class DShape2D;
struct FDrawParams;

// Colours here are FPalColor values: 0xAARRGGBB, bytes blue, green, red, alpha in memory.
inline uint8_t PalA(uint32_t c)
{
	return uint8_t(c >> 24);
}
inline uint8_t PalR(uint32_t c)
{
	return uint8_t(c >> 16);
}
inline uint8_t PalG(uint32_t c)
{
	return uint8_t(c >> 8);
}
inline uint8_t PalB(uint32_t c)
{
	return uint8_t(c);
}
inline uint32_t MakePal(int a, int r, int g, int b)
{
	return (uint32_t(a & 255) << 24) | (uint32_t(r & 255) << 16) | (uint32_t(g & 255) << 8) |
	       uint32_t(b & 255);
}

// A point (x, y) maps to (Cells[0][0]x + Cells[0][1]y + Cells[0][2], Cells[1][0]x + ...).
struct FMatrix3x3
{
	double Cells[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};

	static FMatrix3x3 Identity() { return {}; }
	FMatrix3x3 operator*(const FMatrix3x3 &o) const;
	void Map(double x, double y, double &ox, double &oy) const
	{
		ox = Cells[0][0] * x + Cells[0][1] * y + Cells[0][2];
		oy = Cells[1][0] * x + Cells[1][1] * y + Cells[1][2];
	}
	// The bounds of the mapped corners of the rectangle from (x0, y0) to (x1, y1).
	void MapBounds(double x0, double y0, double x1, double y1, double &minx, double &miny, double &maxx,
	               double &maxy) const
	{
		minx = miny = 1e300;
		maxx = maxy = -1e300;
		const double cx[4] = {x0, x0, x1, x1}, cy[4] = {y0, y1, y0, y1};
		for (int i = 0; i < 4; i++)
		{
			double mx, my;
			Map(cx[i], cy[i], mx, my);
			minx = std::min(minx, mx);
			miny = std::min(miny, my);
			maxx = std::max(maxx, mx);
			maxy = std::max(maxy, my);
		}
	}
};

// The vertex of every list, also the GPU vertex format (stride 28).
struct F2DVertex
{
	float x, y, z, w;
	float u, v;
	uint32_t color0;

	void Set(double xx, double yy, double uu, double vv, uint32_t col)
	{
		x = float(xx);
		y = float(yy);
		z = 0;
		w = -1.f;
		u = float(uu);
		v = float(vv);
		color0 = col;
	}
};
static_assert(sizeof(F2DVertex) == 28);

// One upload of a shape: the vertices and indices its commands draw. The render device streams
// them from here; a pair is never written again once made.
struct F2DVertexBuffer
{
	TDynArray<F2DVertex> Vertices;
	TDynArray<uint32_t> Indices;
};

// A shape's own buffer pairs, shared by the commands that draw it; deletes itself when the last
// reference goes.
class DShape2DBufferInfo
{
public:
	virtual ~DShape2DBufferInfo() = default;
	void AddRef() { ++RefCount; }
	void Release()
	{
		if (--RefCount < 1) delete this;
	}

	std::vector<F2DVertexBuffer> Buffers;
	int32_t RefCount = 1;
	bool NeedsVertexUpload = true;
	int32_t BufIndex = -1;
	int32_t LastCommand = -1;
	bool UploadedOnce = false;
	// How many uploads were made over the shape's life.
	int32_t UploadCount = 0;
};

enum ECommandFlags : uint8_t
{
	CMDF_Wrap = 1,
	CMDF_Scissor = 2,
	CMDF_Burn = 4,
	CMDF_Indexed = 8,
};

enum EDrawMode : int32_t
{
	TM_NORMAL = 0,
	TM_STENCIL = 1,
	TM_OPAQUE = 2,
	TM_INVERSE = 3,
	TM_ALPHATEXTURE = 4,
	TM_INVERTOPAQUE = 6,
};

struct F2DCommand
{
	enum
	{
		DrawTypeTriangles = 0,
		DrawTypeLines = 1,
		DrawTypePoints = 2,
	};

	int32_t Kind = 0; // 0 draw, 1 enable stencil, 2 set stencil, 3 clear stencil
	bool StencilEnable = false;
	int32_t StencilOffset = 0, StencilOp = 0, StencilFlags = 0;
	uint8_t DrawType = 0;
	int32_t VertIndex = 0, VertCount = 0;
	int32_t IndexIndex = 0, IndexCount = 0;
	FGameTexture *Texture = nullptr;
	int32_t Translation = 0;
	uint32_t SpecialColormap[2] = {};
	int32_t Scissor[4] = {};
	int32_t Desaturate = 0;
	FBlendStyle Style;
	uint32_t OverlayColor = 0;
	int32_t DrawMode = 0;
	uint8_t LightLevel = 0;
	uint8_t Flags = 0;
	float ScreenFade = 0;
	bool UseTransform = false;
	FMatrix3x3 Transform;
	DShape2DBufferInfo *ShapeBuffers = nullptr;
	int32_t ShapeBufferIndex = 0;
	int32_t ShapeIndexCount = 0;
	int32_t ShapeCommandCounter = 0;

	F2DCommand() = default;
	F2DCommand(const F2DCommand &o) { *this = o; }
	F2DCommand &operator=(const F2DCommand &o);
	~F2DCommand();

	// Same set-up: a following command with equal set-up extends this one.
	bool MergesWith(const F2DCommand &o) const;
	// The same without the transforms, which the caller compares itself.
	bool MergesWithBesidesTransform(const F2DCommand &o) const;
};

class FDrawList2D
{
public:
	TDynArray<uint32_t> Indices;
	TDynArray<F2DVertex> Vertices;
	TDynArray<F2DCommand> Commands;
	int32_t Width = 0, Height = 0;
	bool InDrawPass = false;
	bool Locked = false;
	float ScreenFade = 1.f;
	double OffsetX = 0, OffsetY = 0;
	FMatrix3x3 Transform;
	int32_t FullscreenAutoAspect = 3;
	int32_t ClipTop = -1, ClipLeft = -1, ClipWidth = -1, ClipHeight = -1;
	bool ColorsInEngineOrder = true;

	int GetWidth() const { return Width; }
	int GetHeight() const { return Height; }

	int AddCommand(F2DCommand &cmd);
	// Adds a command drawn under the list's stamped transform: the transform is compared with the
	// last command's in place and copied into `cmd` only when it starts a new command.
	int AddStampedCommand(F2DCommand &cmd);
	// Whether `t` is the list's transform with the offset stamped in.
	bool IsStampedTransform(const FMatrix3x3 &t) const
	{
		for (int i = 0; i < 3; i++)
			for (int j = 0; j < 3; j++)
			{
				const double offset = j != 2 ? 0 : i == 0 ? OffsetX : i == 1 ? OffsetY : 0;
				if (!(t.Cells[i][j] == Transform.Cells[i][j] + offset)) return false;
			}
		return true;
	}
	void AddIndices(int base, int count, ...);
	void AddIndices(int base, const TDynArray<int> &indices);
	// Appends the six indices of the quad whose first vertex is `base`.
	void AddQuadIndices(int base);

	// The textured draws and the style evaluation.
	void SetColorOverlay(uint32_t overlay, float alpha, uint32_t &vertexColor, uint32_t &overlayColor);
	bool SetStyle(FGameTexture *texture, FDrawParams &parms, uint32_t &vertexColor, F2DCommand &cmd);
	void AddTexture(FGameTexture *texture, FDrawParams &parms);
	void AddPoly(FGameTexture *texture, const float (*points)[2], int count, double originX, double originY,
	             double scaleX, double scaleY, double rotation, uint32_t lightColor, uint32_t fadeColor,
	             int desaturate, double fadeLevel, const uint32_t *indices, size_t indexCount);
	void AddVertexPoly(FGameTexture *texture, const float (*vertices)[4], size_t count,
	                   const uint32_t *indices, size_t indexCount, int translation, uint32_t color,
	                   const IntRect *clip);
	void AddFlatFill(int left, int top, int right, int bottom, FGameTexture *texture, int originMode,
	                 double flatScale, uint32_t color, int legacyStyle);
	// One command drawing the shape (never merged); aborts the script on a null shape, unequal
	// vertex and coordinate counts or an index outside the vertices (shape2d.cpp).
	void AddShape(FGameTexture *texture, DShape2D *shape, FDrawParams &parms);

	void AddColorOnlyQuad(int x, int y, int w, int h, uint32_t color, const FBlendStyle *style);
	void ClearScreen(uint32_t color) { AddColorOnlyQuad(0, 0, Width, Height, color, nullptr); }
	void AddLine(const double from[2], const double to[2], const IntRect *clip, int rgb, uint8_t alpha);
	// `lines` lines of one colour, from ends[2i] to ends[2i+1]: as many AddLine calls, in one step.
	void AddLines(const double (*ends)[2], int lines, const IntRect *clip, int rgb, uint8_t alpha);
	void AddThickLine(const double from[2], const double to[2], double thickness, uint32_t rgb,
	                  uint8_t alpha);
	void AddPixel(int x, int y, uint32_t rgb);
	// Extends the last command by an untextured, plain-coloured draw of this set-up when that
	// command has the same set-up; false when a new command is needed.
	bool ExtendLastColorOnlyDraw(uint8_t drawType, uint8_t flags, const int32_t scissor[4], int vertices,
	                             int indices);
	void AddEnableStencil(bool on);
	void AddSetStencil(int offset, int op, int flags);
	void AddClearStencil();

	void ClearCommands();
	void Begin(int width, int height)
	{
		InDrawPass = true;
		Width = width;
		Height = height;
	}
	void End() { InDrawPass = false; }

	// The virtual-to-real conversions of the screen geometry, on this list's size.
	void VirtualToRealCoords(double &x, double &y, double &w, double &h, double vwidth, double vheight,
	                         bool vbottom, bool handleaspect) const;
	void VirtualToRealCoordsInt(int &x, int &y, int &w, int &h, int vwidth, int vheight, bool vbottom,
	                            bool handleaspect) const;

	// The list's Transform with the Offset added to its translation column, for a new command.
	// Inline: every glyph of a text takes one, and a call's returned copy stalls the store.
	FMatrix3x3 StampedTransform() const
	{
		FMatrix3x3 t = Transform;
		t.Cells[0][2] += OffsetX;
		t.Cells[1][2] += OffsetY;
		return t;
	}
};

// The screen's list; every screen component draws through it.
extern FDrawList2D *Screen2D;

// Shape buffers of destroyed shapes, kept until the frame that may still draw them is presented.
extern TDynArray<DShape2DBufferInfo *> DeferredShapeBuffers;
void ReleaseDeferredShapeBuffers();

// The legacy render style of that number; 0 (none) outside 0..18.
FBlendStyle LegacyRenderStyle(int number);

// ---- the drawer operations of the script interface and the engine's screen code ----

// A negative x or y shortens the rectangle; one starting beyond the drawer has no size.
void SetClipRect(FDrawList2D &list, int x, int y, int w, int h);
void GetClipRect(const FDrawList2D &list, int *x, int *y, int *w, int *h);
void ClearClipRect(FDrawList2D &list);
// A rectangle of `color`, or of the game palette's colour `palcolor` when `color` is 0 and the
// index is not negative; clipped to the drawer's clip rectangle.
void FillRect(FDrawList2D &list, int left, int top, int right, int bottom, int palcolor, uint32_t color);
// A rectangle of `color` at `amount` opacity in a legacy render style; styles outside 0..18 draw
// nothing. The unclipped form skips the clip rectangle. Style 6 (translucent) lays the colour
// over what is there; style 0 blends with nothing and leaves the rectangle black.
void Dim(FDrawList2D &list, uint32_t color, int x, int y, int w, int h, float amount, int style = 6);
void DimUnclipped(FDrawList2D &list, uint32_t color, int x, int y, int w, int h, float amount, int style);
void FillBorder(FDrawList2D &list, int flat, int left, int top, int right, int bottom);
// Four quads framing the rectangle; a thickness of -1 is the drawer's height / 400.
void DrawLineFrame(FDrawList2D &list, uint32_t color, int x, int y, int w, int h, int thickness);
