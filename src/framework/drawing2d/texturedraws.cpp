// The textured draws of the list: a picture as a quad, textured polygons, vertex polygons and
// flat fills, and the evaluation of a render style into draw mode and vertex colour.
#include <algorithm>
#include <cmath>

#include "framework/textures/renderstyles.h"
#include "framework/drawing2d/drawlist2d.h"
#include "framework/drawing2d/drawparams.h"
#include "framework/drawing2d/screengeometry.h"
#include "framework/textures/gametexture.h"

// Turns requests for pictures, polygons and fills into F2DCommand records plus entries in the
// shared Vertices and Indices arrays. A draw sets up style and flags, reserves its vertices and
// keeps their start in VertIndex, appends indices counted from that start, and hands the command
// to the list last. Pictures get their mode and colour from SetStyle, which combines overlay,
// fill, tint and alpha; the other draws start from a legacy style and a given colour. Offsets and
// transform are read during the call, so a caller sets them beforehand. The two settings here feed
// the classic scale factors of flat fills.
CVAR(Float, classic_scaling_factor, 2.0f, CVF_Archive, "scale of classic flat fills");
CVAR(Float, classic_scaling_pixelaspect, 1.2f, CVF_Archive, "pixel aspect of classic flat fills");

namespace
{

	// CVars of the renderers' style settings, read by name: they are declared with the renderers
	// and the texture system's style checks, and a program without them keeps their defaults.
	float CVarFloat(const char *name, float def)
	{
		// Looked up again on each call, so a changed setting takes effect with the next draw.
		FBaseCVar *var = FindConsoleVariable(name);
		return var != nullptr ? var->GetValueAs(CVAR_Float).Float : def;
	}

	// A canvas is recognised by a non-null CanvasAspectRatio; AddTexture gives such a texture no
	// translation.
	bool IsCanvasTexture(FGameTexture *texture)
	{
		return texture != nullptr && texture->GetTexture() != nullptr &&
		       texture->GetTexture()->CanvasAspectRatio() != nullptr;
	}

} // namespace

// Splits a blend towards the overlay colour into a darkened vertex colour and an added colour.
// With overlay alpha 128 and red 200, the vertices get 255 - 128 = 127 and the overlay adds 200 *
// 128 >> 8 = 100. A black overlay adds nothing but still darkens.
void FDrawList2D::SetColorOverlay(uint32_t overlay, float alpha, uint32_t &vertexColor,
                                  uint32_t &overlayColor)
{
	const int a = PalA(overlay);
	if (a != 0 && (overlay & 0xFFFFFF) != 0)
	{
		// Rescales 0..255 to 0..256 so that the shift by 8 loses nothing at full alpha: 255
		// becomes 256 and a channel of 200 stays 200.
		const int k = a * 256 / 255;
		overlayColor =
		    MakePal(0, (PalR(overlay) * k) >> 8, (PalG(overlay) * k) >> 8, (PalB(overlay) * k) >> 8);
	}
	else
		overlayColor = 0;
	const int bright = 255 - a;
	vertexColor = MakePal(int(alpha * 255), bright, bright, bright);
}

// Writes to parms as well as to cmd: the fill colour, overlay and desaturation may be changed.
// Parse fresh parms for each draw, because a second call with the same ones would invert an
// already inverted colour again.
bool FDrawList2D::SetStyle(FGameTexture *, FDrawParams &parms, uint32_t &vertexColor, F2DCommand &cmd)
{
	// A working copy: its flags choose the draw mode and colours below, while the command stores
	// parms.Style as the caller passed it.
	FBlendStyle style = parms.Style;
	float alpha;
	// Flag 0x01 wins over 0x02, and both ignore parms.Alpha; only the last case clamps.
	if (style.Flags & 0x01)
		alpha = CVarFloat("transsouls", 0.75f);
	else if (style.Flags & 0x02)
		alpha = 1.f;
	else
		alpha = std::clamp(parms.Alpha, 0.f, 1.f);

	CheckFuzz(style);
	if (style.BlendOp == 4 || style.BlendOp == 8)
	{
		style = LegacyRenderStyle(9);
		parms.FillColor = 0;
		alpha = 0.3f;
	}
	else if (style.BlendOp == 5)
		style.BlendOp = 1;
	else if (style.BlendOp == 6)
		style.BlendOp = 2;
	else if (style.BlendOp == 7)
		style.BlendOp = 3;

	// Inverts the overlay's RGB and keeps its alpha, which is the blend strength. It must happen
	// before SetColorOverlay reads the value.
	if (style.Flags & 0x20)
		parms.ColorOverlay = (parms.ColorOverlay & 0xFF000000) | (~parms.ColorOverlay & 0xFFFFFF);
	SetColorOverlay(parms.ColorOverlay, alpha, vertexColor, cmd.OverlayColor);

	if (style.Flags & 0x08)
	{
		if (style.Flags & 0x10)
		{
			// With a flat fill the inversion can be done on the colour itself, so the flag is
			// cleared afterwards.
			parms.FillColor = (parms.FillColor & 0xFF000000) | (~parms.FillColor & 0xFFFFFF);
			style.Flags &= ~0x10;
		}
		if (parms.Desaturate > 0)
		{
			parms.Desaturate = 0;
			const uint32_t f = parms.FillColor;
			const int gray = (PalR(f) * 77 + PalG(f) * 143 + PalB(f) * 37) >> 8;
			auto mix = [gray](int c) { return (c * (255 - gray) + gray * 255) / 255; };
			parms.FillColor = MakePal(PalA(f), mix(PalR(f)), mix(PalG(f)), mix(PalB(f)));
		}
		// The fill colour replaces the RGB that SetColorOverlay computed; only the alpha survives
		// from there.
		vertexColor = (vertexColor & 0xFF000000) | (parms.FillColor & 0xFFFFFF);
		cmd.DrawMode = (style.Flags & 0x04) ? TM_ALPHATEXTURE : TM_STENCIL;
	}
	else
	{
		// Flag 0x04 wins when both are set; with neither, the command keeps the mode it came in
		// with.
		if (style.Flags & (0x04 | 0x10)) cmd.DrawMode = (style.Flags & 0x04) ? TM_ALPHATEXTURE : TM_INVERSE;
		if (parms.SpecialColormap != nullptr)
		{
			const FSpecialColormap2D *m = parms.SpecialColormap;
			// The factor 127.5 packs a range of 0 to 2 into a byte: 1.0 becomes 127 and 2.0
			// becomes 255.
			cmd.SpecialColormap[0] =
			    MakePal(255, int(m->ColorizeStart[0] * 127.5f), int(m->ColorizeStart[1] * 127.5f),
			            int(m->ColorizeStart[2] * 127.5f));
			cmd.SpecialColormap[1] =
			    MakePal(255, int(m->ColorizeEnd[0] * 127.5f), int(m->ColorizeEnd[1] * 127.5f),
			            int(m->ColorizeEnd[2] * 127.5f));
			// A special colormap takes the place of the overlay, so the value set by
			// SetColorOverlay is dropped.
			cmd.OverlayColor = 0;
		}
		cmd.Desaturate = parms.Desaturate;
	}

	// Multiplies by the tint per channel, alpha included. White leaves the colour as it is, and
	// 128 times 128 gives 64. This comes after the fill colour is put in, so stencils are tinted
	// too.
	const uint32_t c = parms.Color, v = vertexColor;
	vertexColor = MakePal(PalA(v) * PalA(c) / 255, PalR(v) * PalR(c) / 255, PalG(v) * PalG(c) / 255,
	                      PalB(v) * PalB(c) / 255);

	// Only the normal and inverse modes have an opaque counterpart here; stencil and alpha texture
	// modes stay as chosen.
	if (!parms.Masked)
	{
		if (cmd.DrawMode == TM_NORMAL)
			cmd.DrawMode = TM_OPAQUE;
		else if (cmd.DrawMode == TM_INVERSE)
			cmd.DrawMode = TM_INVERTOPAQUE;
	}
	cmd.Style = parms.Style;
	if (parms.Burn) cmd.Flags |= CMDF_Burn;
	return true;
}

void FDrawList2D::AddTexture(FGameTexture *img, FDrawParams &parms)
{
	if (parms.Style.BlendOp == 0) return;

	// Screen units per texture pixel; Left, Top and the window edges are in texture pixels and are
	// multiplied by these.
	const double xscale = parms.DestWidth / parms.TexWidth;
	const double yscale = parms.DestHeight / parms.TexHeight;
	F2DCommand cmd;
	cmd.Texture = img;
	cmd.VertCount = 4;
	if (img != nullptr && img->WarpEffect != 0) cmd.Flags |= CMDF_Wrap;
	if (parms.Indexed) cmd.Flags |= CMDF_Indexed;

	uint32_t vertexcolor = 0;
	SetStyle(img, parms, vertexcolor, cmd);
	if (parms.Indexed)
	{
		// The brightness must be taken before the vertex colour is overwritten. It already
		// includes parms.Color; the alpha is replaced by 255 along with the rest.
		cmd.LightLevel =
		    uint8_t((PalG(vertexcolor) * 143 + PalR(vertexcolor) * 77 + PalB(vertexcolor) * 37) >> 8);
		vertexcolor = 0xFFFFFFFF;
	}
	// A translation of -1 means none and is stored as 0.
	cmd.Translation = (!IsCanvasTexture(img) && parms.Translation != -1) ? parms.Translation : 0;

	double u1 = parms.SrcX, u2 = parms.SrcX + parms.SrcWidth;
	double v1 = parms.SrcY, v2 = parms.SrcY + parms.SrcHeight;
	if (parms.FlipX) std::swap(u1, u2);
	if (parms.FlipY) std::swap(v1, v2);

	// The scissor and the stamping both read the OffsetX and OffsetY members, so NoOffset clears
	// them for the length of this draw. An early return added below would have to restore them.
	const double savedx = OffsetX, savedy = OffsetY;
	if (parms.NoOffset) OffsetX = OffsetY = 0;

	auto setScissor = [&]
	{
		// The clip edges are given without the offsets, which are added here cut to whole units.
		cmd.Scissor[0] = parms.ClipLeft + int(OffsetX);
		cmd.Scissor[1] = parms.ClipTop + int(OffsetY);
		cmd.Scissor[2] = parms.ClipRight + int(OffsetX);
		cmd.Scissor[3] = parms.ClipBottom + int(OffsetY);
		cmd.Flags |= CMDF_Scissor;
	};

	cmd.VertIndex = int(Vertices.Reserve(4));
	// Points into the shared array, so fill all four vertices before anything else reserves more.
	// AddQuadIndices is given just the first vertex, so the order matters: top left, bottom left,
	// top right, bottom right, the same for each quad built here.
	F2DVertex *ptr = &Vertices[unsigned(cmd.VertIndex)];
	if (parms.Rotate == 0)
	{
		// X and Y say where the picture's own point (Left, Top) lands, so the corner lies that far
		// up and to the left, scaled.
		double x = parms.X - parms.Left * xscale;
		double y = parms.Y - parms.Top * yscale;
		double w = parms.DestWidth;
		double h = parms.DestHeight;
		if (parms.WindowLeft > 0 || parms.WindowRight < parms.TexWidth)
		{
			// Crops to the window by moving both the edges and the texture coordinates, so the
			// visible part keeps its place and scale. For a 64 wide picture drawn 128 wide with a
			// window from 16 to 48, x moves by 32, w shrinks from 128 to 64, and u runs from 0.25
			// to 0.75 instead of 0 to 1.
			const double wr = std::min(parms.WindowRight, parms.TexWidth);
			x += parms.WindowLeft * xscale;
			w -= (parms.TexWidth - wr + parms.WindowLeft) * xscale;
			u1 = float(u1 + parms.WindowLeft / parms.TexWidth);
			u2 = float(u2 - (parms.TexWidth - wr) / parms.TexWidth);
		}
		double minx, miny, maxx, maxy;
		// The bounds are compared after the transform, and a scissor is set only when the quad
		// reaches past a clip edge; touching it exactly needs none.
		Transform.MapBounds(x, y, x + w, y + h, minx, miny, maxx, maxy);
		if (minx < parms.ClipLeft || miny < parms.ClipTop || maxx > parms.ClipRight ||
		    maxy > parms.ClipBottom)
			setScissor();
		ptr[0].Set(x, y, u1, v1, vertexcolor);
		ptr[1].Set(x, y + h, u1, v2, vertexcolor);
		ptr[2].Set(x + w, y, u2, v1, vertexcolor);
		ptr[3].Set(x + w, y + h, u2, v2, vertexcolor);
	}
	else
	{
		const double a = parms.Rotate * 0.017453292519943295;
		const double c = std::cos(a), s = std::sin(a);
		// Corners are measured from (Left, Top) in texture pixels, which makes that point the
		// pivot.
		const double xd1 = -parms.Left, yd1 = -parms.Top;
		const double xd2 = xd1 + parms.TexWidth, yd2 = yd1 + parms.TexHeight;
		auto corner = [&](F2DVertex &v, double xd, double yd, double u, double vv) {
			// Rotates first and scales after. At 90 degrees a point one pixel to the right of the
			// pivot lands at Y - yscale, so with positive scales and y growing downwards the turn
			// is counterclockwise.
			v.Set(parms.X + xscale * (xd * c + yd * s), parms.Y - yscale * (xd * s - yd * c), u, vv,
			      vertexcolor);
		};
		corner(ptr[0], xd1, yd1, u1, v1);
		corner(ptr[1], xd1, yd2, u1, v2);
		corner(ptr[2], xd2, yd1, u2, v1);
		corner(ptr[3], xd2, yd2, u2, v2);
		// Set without testing the bounds, unlike the unrotated case.
		setScissor();
	}
	// Taken before the six indices are appended, or the command would start behind its own.
	cmd.IndexIndex = int(Indices.Size());
	cmd.IndexCount = 6;
	AddQuadIndices(cmd.VertIndex);
	// Stamped before the offsets come back: a NoOffset picture draws without them.
	AddStampedCommand(cmd);
	OffsetX = savedx;
	OffsetY = savedy;
}

void FDrawList2D::AddPoly(FGameTexture *texture, const float (*points)[2], int count, double originX,
                          double originY, double scaleX, double scaleY, double rotation, uint32_t lightColor,
                          uint32_t fadeColor, int desaturate, double fadeLevel, const uint32_t *indices,
                          size_t indexCount)
{
	F2DCommand cmd;
	cmd.Texture = texture;
	cmd.Flags = CMDF_Wrap;
	cmd.Style = LegacyRenderStyle(1);
	cmd.Desaturate = desaturate;
	// The fade is split in two: the light colour is scaled down in the vertices and the fade
	// colour is added as overlay. At fadeLevel 0.25, light 200 and fade 80 give 150 in the
	// vertices and 20 in the overlay.
	cmd.OverlayColor = MakePal(0, int(PalR(fadeColor) * fadeLevel), int(PalG(fadeColor) * fadeLevel),
	                           int(PalB(fadeColor) * fadeLevel));
	cmd.VertCount = count;
	// A negative count would turn into a huge unsigned number, so it is raised to 0.
	cmd.VertIndex = int(Vertices.Reserve(unsigned(std::max(count, 0))));
	const uint32_t color =
	    MakePal(255, int(PalR(lightColor) * (1 - fadeLevel)), int(PalG(lightColor) * (1 - fadeLevel)),
	            int(PalB(lightColor) * (1 - fadeLevel)));
	const bool rotated = rotation != 0;
	const double ra = rotation * 0.017453292519943295;
	const float c = float(std::cos(ra)), s = float(std::sin(ra));
	// Turns screen distance into texture repeats: a 64 wide texture at scaleX 2 repeats once per
	// 128 units. Coordinates beyond 1 rely on CMDF_Wrap. Without a texture the size counts as 1.
	const float uscale = float(1 / (double(texture != nullptr ? texture->DisplayWidth : 1) * scaleX));
	const float vscale = float(1 / (double(texture != nullptr ? texture->DisplayHeight : 1) * scaleY));
	for (int i = 0; i < count; i++)
	{
		float du = points[i][0] - 0.5f - float(originX);
		float dv = points[i][1] - 0.5f - float(originY);
		if (rotated)
		{
			// The new du waits in t because the line for dv still needs the old one.
			const float t = du * c - dv * s;
			dv = dv * c + du * s;
			du = t;
		}
		Vertices[unsigned(cmd.VertIndex + i)].Set(points[i][0], points[i][1], du * uscale, dv * vscale,
		                                          color);
	}
	cmd.IndexIndex = int(Indices.Size());
	if (indices == nullptr || indexCount == 0)
	{
		// Builds a fan around the first point, so the points must outline a convex shape. Five
		// points give 0-1-2, 0-2-3 and 0-3-4, which is 5 * 3 - 6 = 9 indices.
		for (int i = 2; i < count; i++)
			AddIndices(cmd.VertIndex, 3, 0, i - 1, i);
		cmd.IndexCount = count >= 3 ? count * 3 - 6 : 0;
	}
	else
	{
		// The caller's indices count from its own first point and are shifted to where the points
		// landed in the shared array. They are not checked against count.
		const unsigned at = Indices.Reserve(unsigned(indexCount));
		for (size_t i = 0; i < indexCount; i++)
			Indices[at + unsigned(i)] = indices[i] + uint32_t(cmd.VertIndex);
		cmd.IndexCount = int(indexCount);
	}
	// The vertices hold the points untransformed; the transform travels with the command.
	cmd.UseTransform = true;
	cmd.Transform = StampedTransform();
	AddCommand(cmd);
}

void FDrawList2D::AddVertexPoly(FGameTexture *texture, const float (*vertices)[4], size_t count,
                                const uint32_t *indices, size_t indexCount, int translation, uint32_t color,
                                const IntRect *clip)
{
	if (texture == nullptr || texture->UseType == ETextureUse::Null) return;
	F2DCommand cmd;
	cmd.Texture = texture;
	cmd.Translation = translation;
	cmd.Style = LegacyRenderStyle(6);
	cmd.Flags = CMDF_Wrap;
	if (clip != nullptr)
	{
		// The scissor holds edges, not a size, so width and height are added to the corner.
		cmd.Scissor[0] = clip->x + int(OffsetX);
		cmd.Scissor[1] = clip->y + int(OffsetY);
		cmd.Scissor[2] = clip->x + clip->width + int(OffsetX);
		cmd.Scissor[3] = clip->y + clip->height + int(OffsetY);
		cmd.Flags |= CMDF_Scissor;
	}
	cmd.VertCount = int(count);
	cmd.VertIndex = int(Vertices.Reserve(unsigned(count)));
	// Each input row is x, y, u, v; the texture coordinates are used as given.
	for (size_t i = 0; i < count; i++)
		Vertices[unsigned(cmd.VertIndex) + unsigned(i)].Set(vertices[i][0], vertices[i][1], vertices[i][2],
		                                                    vertices[i][3], color);
	cmd.IndexIndex = int(Indices.Size());
	if (indices != nullptr && indexCount > 0)
	{
		const unsigned at = Indices.Reserve(unsigned(indexCount));
		for (size_t i = 0; i < indexCount; i++)
			Indices[at + unsigned(i)] = indices[i] + uint32_t(cmd.VertIndex);
		cmd.IndexCount = int(indexCount);
	}
	else
	{
		// Without indices each vertex is used once, in order, so the caller has to list the
		// corners of whole triangles.
		const unsigned at = Indices.Reserve(unsigned(count));
		for (size_t i = 0; i < count; i++)
			Indices[at + unsigned(i)] = uint32_t(cmd.VertIndex) + uint32_t(i);
		cmd.IndexCount = int(count);
	}
	cmd.UseTransform = true;
	cmd.Transform = StampedTransform();
	AddCommand(cmd);
}

float V_GetClassicScaleFactors()
{
	const int w = Screen2D->GetWidth(), h = Screen2D->GetHeight();
	if (w <= 0 || h <= 0) return 1.f;
	const float ratio = V_GetActiveAspectRatio(int(float(w)), int(float(h)));
	// With the factor at 2, a 1280 wide screen with a 4:3 ratio gives 640 / 1280 = 0.5. At 1920
	// wide and a ratio of 1.7778, 0.3333 is divided by 0.75 and gives about 0.444.
	return 320.f * *classic_scaling_factor / float(w) / (1.3333334f / ratio);
}

float V_GetClassicFlatScale()
{
	const int h = Screen2D->GetHeight();
	if (h <= 0) return 1.f;
	// With the default settings this is 400 / h, so a height of 800 gives 0.5.
	return 240.f / *classic_scaling_pixelaspect * *classic_scaling_factor / float(h);
}

void FDrawList2D::AddFlatFill(int left, int top, int right, int bottom, FGameTexture *texture, int originMode,
                              double flatScale, uint32_t color, int legacyStyle)
{
	F2DCommand cmd;
	cmd.Texture = texture;
	cmd.Style = LegacyRenderStyle(legacyStyle);
	cmd.Flags = CMDF_Wrap;
	cmd.VertCount = 4;
	// flatScale is the size of a texture pixel on screen and must not be zero: a 64 wide texture
	// at 2 repeats every 128 units.
	const float fs = 1.f / float(flatScale);
	const float W = texture != nullptr ? texture->DisplayWidth : 1.f;
	const float H = texture != nullptr ? texture->DisplayHeight : 1.f;
	const float l = float(left), t = float(top), r = float(right), b = float(bottom);
	float uL, vT, uR, vB;
	switch (originMode)
	{
	default:
		// Coordinates follow the screen position, so neighbouring fills continue one pattern
		// without a seam. Any mode not listed below ends up here as well.
		uL = l / W * fs, vT = t / H * fs, uR = r / W * fs, vB = b / H * fs;
		break;
	case 1:
		// Modes 1 to 3 anchor the pattern to a corner of the fill instead: top left, bottom left
		// and top right. The coordinate is 0 at that corner and grows away from it.
		uL = 0, vT = 0, uR = (r - l) / W * fs, vB = (b - t) / H * fs;
		break;
	case 2:
		uL = 0, vT = (b - t) / H * fs, uR = (r - l) / W * fs, vB = 0;
		break;
	case 3:
		uL = (r - l) / W * fs, vT = 0, uR = 0, vB = (b - t) / H * fs;
		break;
	case 4:
		uL = (r - l) / W * fs, vT = (b - t) / H * fs, uR = 0, vB = 0;
		break;
	case 5:
		uL = 0, vT = 0, uR = (b - t) / W * fs, vB = (r - l) / H * fs;
		break;
	case 6:
		uL = (b - t) / W * fs, vT = 0, uR = 0, vB = (r - l) / H * fs;
		break;
	case 7:
		uL = 0, vT = (r - l) / H * fs, uR = (b - t) / W * fs, vB = 0;
		break;
	case -1:
	{
		const float sw = V_GetClassicScaleFactors(), sh = V_GetClassicFlatScale();
		// The screen-aligned mapping of the default case, with the classic scales multiplied in;
		// -2 does the same for the mapping anchored at the top left.
		uL = l / W * fs * sw, vT = t / H * fs * sh, uR = r / W * fs * sw, vB = b / H * fs * sh;
		break;
	}
	case -2:
	{
		const float sw = V_GetClassicScaleFactors(), sh = V_GetClassicFlatScale();
		uL = 0, vT = 0, uR = (r - l) / W * fs * sw, vB = (b - t) / H * fs * sh;
		break;
	}
	}
	cmd.VertIndex = int(Vertices.Reserve(4));
	F2DVertex *v = &Vertices[unsigned(cmd.VertIndex)];
	v[0].Set(l, t, uL, vT, color);
	if (originMode < 4)
	{
		v[1].Set(l, b, uL, vB, color);
		v[2].Set(r, t, uR, vT, color);
	}
	else
	{
		// Swapping the two middle corners lays the picture on its side, with u running down the
		// fill. In mode 5, a fill 128 wide and 64 high with a 64 by 64 texture at scale 1 has u
		// going from 0 to 1 downwards and v from 0 to 2 across.
		v[1].Set(l, b, uR, vT, color);
		v[2].Set(r, t, uL, vB, color);
	}
	v[3].Set(r, b, uR, vB, color);
	cmd.IndexIndex = int(Indices.Size());
	cmd.IndexCount = 6;
	AddQuadIndices(cmd.VertIndex);
	cmd.UseTransform = true;
	cmd.Transform = StampedTransform();
	AddCommand(cmd);
}
