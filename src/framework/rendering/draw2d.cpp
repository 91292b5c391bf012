// The 2D list through a render state: the fixed 2D set-up, one upload of the list, and each
// command's style, scissor, special colour map, overlay colour, desaturation, texture and
// transform as render-state settings before its draw.
#include "framework/rendering/draw2d.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "framework/drawing2d/drawlist2d.h"
#include "framework/drawing2d/shape2d.h"
#include "framework/console/cvars.h"
#include "framework/platform/framebuffer.h"
#include "framework/platform/renderstats.h"
#include "framework/rendering/buffers.h"
#include "framework/rendering/renderstate.h"
#include "framework/textures/gametexture.h"
#include "framework/textures/material.h"
#include "framework/textures/upscaling.h"
#include "framework/utility/systemclock.h"

EXTERN_CVAR(Int, gl_light_shadow_filter);

CVAR(Bool, hw_2dmip, true, CVF_Archive, nullptr);
CVAR(Bool, gl_aalines, false, CVF_Archive, nullptr);

namespace
{
	// A texture drawn by the 2D layer is in use (precaching keeps it).
	constexpr int TextureUsedFlag = 0x800;
	// The special colour map's texture mode.
	constexpr int SpecialColormapMode = 7;

	const VertexAttributeDesc Attributes2D[3] = {
	    {0, 0, VFmt_Float4, int(offsetof(F2DVertex, x))},
	    {0, 1, VFmt_Float2, int(offsetof(F2DVertex, u))},
	    {0, 2, VFmt_Byte4, int(offsetof(F2DVertex, color0))},
	};

	uint32_t SwapRedBlue(uint32_t c)
	{
		return (c & 0xff00ff00) | ((c >> 16) & 0xff) | ((c & 0xff) << 16);
	}

	void SetIdentity(float *m)
	{
		memset(m, 0, 16 * sizeof(float));
		m[0] = m[5] = m[10] = m[15] = 1.0f;
	}

	void Set4(float *dst, uint32_t packed)
	{
		dst[0] = float((packed >> 16) & 0xff) / 255.0f;
		dst[1] = float((packed >> 8) & 0xff) / 255.0f;
		dst[2] = float(packed & 0xff) / 255.0f;
		dst[3] = float((packed >> 24) & 0xff) / 255.0f;
	}

	// Buffers of the render device, deleted at the end of the list.
	struct FListBuffers
	{
		std::unique_ptr<IBuffer> Vertices, Indices;

		bool Make(const F2DVertex *vertices, size_t vertexCount, const uint32_t *indices, size_t indexCount)
		{
			if (RenderDevice == nullptr) return false;
			Vertices.reset(RenderDevice->CreateVertexBuffer(1, 3, sizeof(F2DVertex), Attributes2D));
			Indices.reset(RenderDevice->CreateIndexBuffer());
			if (!Vertices || !Indices) return false;
			Vertices->SetData(vertexCount * sizeof(F2DVertex), vertices, BufferUsage_Stream);
			Indices->SetData(indexCount * sizeof(uint32_t), indices, BufferUsage_Stream);
			return true;
		}
	};

	// The material of a command's texture, bound as the scene binds surfaces: the upscaling
	// flag when the use kind is upscaled and the texture allows it.
	void BindTexture(FRenderState &state, FGameTexture *texture, int useKind, int scaleFlags, int clampMode,
	                 int translation)
	{
		scaleFlags |= UpscaleFlagFor(texture, useKind);
		FMaterial *material =
		    RenderDevice != nullptr ? RenderDevice->GetMaterial(texture, scaleFlags) : nullptr;
		state.SetMaterial(material, clampMode, translation, -1);
		state.mSurfaceUniforms.DetailParms[2] = 2.0f;
		state.mSurfaceUniforms.DetailParms[3] = 0.0f;
	}

	// A command whose range lies outside the list draws nothing.
	bool VerticesInList(const F2DCommand &cmd, const FDrawList2D &list)
	{
		return cmd.VertIndex >= 0 && cmd.VertCount > 0 &&
		       int64_t(cmd.VertIndex) + cmd.VertCount <= int64_t(list.Vertices.Size());
	}

	bool IsCanvas(FGameTexture *texture)
	{
		return texture->GetTexture() != nullptr && texture->GetTexture()->CanvasAspectRatio() != nullptr;
	}

	// The affine 2D transform as a column-major model matrix.
	void TransformMatrix(const FMatrix3x3 &t, float *m)
	{
		SetIdentity(m);
		m[0] = float(t.Cells[0][0]);
		m[1] = float(t.Cells[1][0]);
		m[4] = float(t.Cells[0][1]);
		m[5] = float(t.Cells[1][1]);
		m[12] = float(t.Cells[0][2]);
		m[13] = float(t.Cells[1][2]);
	}

	// The shape's own pair (its vertices in the shape's coordinates, placed by the model matrix),
	// drawn from buffers of its own; its colours are in the engine's order like the list's were.
	// The buffers live in `kept` until the whole list is drawn: the render state knows its bound
	// buffers by address, and a second shape's buffers made where the first one's had just been
	// freed would draw from the first one's.
	void DrawShape(FRenderState &state, const F2DCommand &cmd, IBuffer *listVertices, IBuffer *listIndices,
	               std::vector<FListBuffers> &kept)
	{
		const DShape2DBufferInfo *info = cmd.ShapeBuffers;
		if (cmd.ShapeBufferIndex < 0 || size_t(cmd.ShapeBufferIndex) >= info->Buffers.size()) return;
		const F2DVertexBuffer &pair = info->Buffers[size_t(cmd.ShapeBufferIndex)];
		if (pair.Vertices.Size() == 0 || cmd.ShapeIndexCount <= 0 ||
		    unsigned(cmd.ShapeIndexCount) > pair.Indices.Size())
			return;
		std::vector<F2DVertex> vertices(&pair.Vertices[0], &pair.Vertices[0] + pair.Vertices.Size());
		for (F2DVertex &v : vertices)
			v.color0 = SwapRedBlue(v.color0);
		FListBuffers &buffers = kept.emplace_back();
		if (!buffers.Make(vertices.data(), vertices.size(), &pair.Indices[0], pair.Indices.Size())) return;
		state.SetVertexBuffer(buffers.Vertices.get(), 0, 0);
		state.SetIndexBuffer(buffers.Indices.get());
		state.DrawIndexed(DT_Triangles, 0, cmd.ShapeIndexCount);
		state.SetVertexBuffer(listVertices, 0, 0);
		state.SetIndexBuffer(listIndices);
	}
} // namespace

const VertexAttributeDesc *Get2DVertexAttributes(int &count)
{
	count = 3;
	return Attributes2D;
}

void Render2DList(FDrawList2D &list, FRenderState &state)
{
	const IntRect area = RenderDevice != nullptr ? RenderDevice->screenArea : IntRect{};
	Render2DList(list, state, area.x, area.y, area.width, area.height);
}

void Render2DList(FDrawList2D &list, FRenderState &state, int x, int y, int width, int height)
{
	const bool timing = renderTimingEnabled;
	if (timing) rt2D -= I_CycleSeconds();

	state.SetViewport(x, y, width, height);
	ViewpointUniforms viewpoint = {};
	// Ortho (0, width, height, 0, -1, 1): the list's top row at y = 0.
	const float l = 0.0f, r = float(std::max(list.GetWidth(), 1)), b = float(std::max(list.GetHeight(), 1));
	const float t = 0.0f, n = -1.0f, f = 1.0f;
	viewpoint.ProjectionMatrix[0] = 2.0f / (r - l);
	viewpoint.ProjectionMatrix[5] = 2.0f / (t - b);
	viewpoint.ProjectionMatrix[10] = -2.0f / (f - n);
	viewpoint.ProjectionMatrix[12] = -(r + l) / (r - l);
	viewpoint.ProjectionMatrix[13] = -(t + b) / (t - b);
	viewpoint.ProjectionMatrix[14] = -(f + n) / (f - n);
	viewpoint.ProjectionMatrix[15] = 1.0f;
	SetIdentity(viewpoint.ViewMatrix);
	SetIdentity(viewpoint.NormalViewMatrix);
	viewpoint.ClipHeight = -10000000.0f;
	viewpoint.GlobVis = 1.0f;
	viewpoint.ShadowmapFilter = *gl_light_shadow_filter;
	state.UploadViewpoint(viewpoint);

	state.EnableStencil(false);
	state.SetStencil(0, SOP_Keep, 0);
	state.Clear(CT_Stencil);
	state.EnableDepthTest(false);
	state.EnableLineSmooth(*gl_aalines);

	if (list.Commands.Size() == 0)
	{
		if (timing) rt2D += I_CycleSeconds();
		return;
	}

	if (list.ColorsInEngineOrder)
	{
		// 0xAARRGGBB words are blue, green, red, alpha in memory; the vertex format reads red first.
		for (unsigned i = 0; i < list.Vertices.Size(); i++)
		{
			list.Vertices[i].color0 = SwapRedBlue(list.Vertices[i].color0);
		}
		list.ColorsInEngineOrder = false;
	}

	FListBuffers buffers;
	const bool uploaded =
	    list.Vertices.Size() > 0 || list.Indices.Size() > 0
	        ? buffers.Make(list.Vertices.Size() > 0 ? &list.Vertices[0] : nullptr, list.Vertices.Size(),
	                       list.Indices.Size() > 0 ? &list.Indices[0] : nullptr, list.Indices.Size())
	        : false;
	state.SetVertexBuffer(buffers.Vertices.get(), 0, 0);
	state.SetIndexBuffer(buffers.Indices.get());
	std::vector<FListBuffers> shapeBuffers;

	float identity[16], matrix[16], flip[16];
	SetIdentity(identity);
	SetIdentity(flip);
	// v' = 1 - v: a canvas is drawn into upside down.
	flip[5] = -1.0f;
	flip[13] = 1.0f;

	for (unsigned i = 0; i < list.Commands.Size(); i++)
	{
		F2DCommand &cmd = list.Commands[i];
		if (cmd.Kind == 1)
		{
			state.EnableStencil(cmd.StencilEnable);
			continue;
		}
		if (cmd.Kind == 2)
		{
			state.SetStencil(cmd.StencilOffset, cmd.StencilOp, cmd.StencilFlags);
			continue;
		}
		if (cmd.Kind == 3)
		{
			state.Clear(CT_Stencil);
			continue;
		}
		if (cmd.Kind != 0) continue;

		state.SetRenderStyle(cmd.Style);
		state.SetTextureMode(cmd.DrawMode);
		state.mSurfaceUniforms.DynLightColor[3] = cmd.ScreenFade;
		state.mFogEnabled = 2;
		state.EnableBrightmap((cmd.Style.Flags & 0x08) == 0);

		if ((cmd.Flags & CMDF_Scissor) != 0 && RenderDevice != nullptr)
		{
			// Window coordinates run from the bottom: the rectangle's bottom edge is the lower one.
			int left = RenderDevice->ScreenToWindowX(cmd.Scissor[0]);
			int right = RenderDevice->ScreenToWindowX(cmd.Scissor[2]);
			int top = RenderDevice->ScreenToWindowY(cmd.Scissor[1]);
			int bottom = RenderDevice->ScreenToWindowY(cmd.Scissor[3]);
			left = std::max(left, 0);
			bottom = std::max(bottom, 0);
			state.SetScissor(left, bottom, right - left, top - bottom);
		}
		else
			state.SetScissor(-1, -1, -1, -1);

		if ((cmd.SpecialColormap[0] >> 24) != 0)
		{
			state.SetTextureMode(SpecialColormapMode);
			Set4(state.mSurfaceUniforms.ObjectColor, cmd.SpecialColormap[0]);
			Set4(state.mSurfaceUniforms.AddColor, cmd.SpecialColormap[1]);
		}

		state.mFogColor = cmd.OverlayColor;
		Set4(state.mSurfaceUniforms.FogColor, cmd.OverlayColor);
		state.mSurfaceUniforms.FogDensity = -0.0f;
		state.SetColor(1.0f, 1.0f, 1.0f, 1.0f);
		state.mSurfaceUniforms.DesaturationFactor = float(cmd.Desaturate) / 255.0f;
		if ((cmd.Flags & CMDF_Indexed) != 0)
			state.mSurfaceUniforms.LightLevel = float(cmd.LightLevel) / 255.0f;
		state.mSurfaceUniforms.LightFactor = 0.0f;
		state.mSurfaceUniforms.LightDist = 0.0f;
		state.AlphaFunc(0.0f);

		if (cmd.UseTransform)
		{
			TransformMatrix(cmd.Transform, matrix);
			state.SetModelMatrix(matrix, identity);
		}

		bool canvas = false;
		if (cmd.Texture != nullptr && cmd.Texture->UseType != ETextureUse::Null)
		{
			cmd.Texture->Flags |= TextureUsedFlag;
			const ETextureUse use = cmd.Texture->UseType;
			const int useKind = int(use) > 14 ? 0 : use == ETextureUse::FontChar ? UF_Font : UF_Texture;
			const int clampMode = (cmd.Flags & CMDF_Wrap) != 0 ? 0 : 4 - int(*hw_2dmip);
			const int scaleFlags = (cmd.Flags & CMDF_Indexed) != 0 ? 4 : 0;
			BindTexture(state, cmd.Texture, useKind, scaleFlags, clampMode, cmd.Translation);
			state.EnableTexture(true);
			canvas = IsCanvas(cmd.Texture);
			if (canvas) state.SetTextureMatrix(flip);
			if ((cmd.Flags & CMDF_Burn) != 0) state.mSpecialEffect = 2;
		}
		else
			state.EnableTexture(false);

		if (cmd.ShapeBuffers != nullptr)
		{
			DrawShape(state, cmd, buffers.Vertices.get(), buffers.Indices.get(), shapeBuffers);
			ShapeCommandDrawn(cmd);
		}
		else if (uploaded)
		{
			if (cmd.DrawType == F2DCommand::DrawTypeLines)
			{
				if (VerticesInList(cmd, list)) state.Draw(DT_Lines, cmd.VertIndex, cmd.VertCount);
			}
			else if (cmd.DrawType == F2DCommand::DrawTypePoints)
			{
				if (VerticesInList(cmd, list)) state.Draw(DT_Points, cmd.VertIndex, cmd.VertCount);
			}
			else if (cmd.IndexCount > 0)
			{
				if (cmd.IndexIndex >= 0 &&
				    int64_t(cmd.IndexIndex) + cmd.IndexCount <= int64_t(list.Indices.Size()))
					state.DrawIndexed(DT_Triangles, cmd.IndexIndex, cmd.IndexCount);
			}
			else if (VerticesInList(cmd, list))
				state.Draw(DT_Triangles, cmd.VertIndex, cmd.VertCount);
		}

		for (float &c : state.mSurfaceUniforms.ObjectColor)
			c = 1.0f;
		memset(state.mSurfaceUniforms.ObjectColor2, 0, sizeof(state.mSurfaceUniforms.ObjectColor2));
		memset(state.mSurfaceUniforms.AddColor, 0, sizeof(state.mSurfaceUniforms.AddColor));
		if (canvas) state.SetTextureMatrix(identity);
		if (cmd.UseTransform) state.SetModelMatrix(identity, identity);
		state.mSpecialEffect = -1;
	}

	state.SetScissor(-1, -1, -1, -1);
	state.SetRenderStyle(LegacyRenderStyle(6));
	state.SetVertexBuffer(nullptr, 0, 0);
	state.SetIndexBuffer(nullptr);
	state.EnableStencil(false);
	state.SetStencil(0, SOP_Keep, 0);
	state.SetTextureMode(0);
	state.mSurfaceUniforms.DynLightColor[3] = 1.0f;
	state.SetColor(1.0f, 1.0f, 1.0f, 1.0f);
	state.mSurfaceUniforms.LightLevel = 1.0f;
	state.mFogEnabled = 0;
	state.EnableTexture(true);
	state.EnableBrightmap(true);
	state.mSurfaceUniforms.DesaturationFactor = 0.0f;
	if (timing) rt2D += I_CycleSeconds();
}

namespace
{
	// Boxes this close are drawn as one: a few larger boxes cost less than many small ones, unless
	// the box around both would be mostly neither (a weapon sprite over the view's bottom edge
	// beside the status bar's full width): those pixels would go through the whole draw path for
	// nothing, and a part that changes every frame would keep its neighbour from being kept.
	constexpr int MergeGap = 16;

	struct FBox
	{
		int x0, y0, x1, y1;
	};

	FBox Union(const FBox &a, const FBox &b)
	{
		return {std::min(a.x0, b.x0), std::min(a.y0, b.y0), std::max(a.x1, b.x1), std::max(a.y1, b.y1)};
	}

	int64_t Area(const FBox &b)
	{
		return int64_t(b.x1 - b.x0) * int64_t(b.y1 - b.y0);
	}

	// Overlapping boxes always merge, so that the rectangles never share a pixel.
	bool Overlap(const FBox &a, const FBox &b)
	{
		return a.x0 < b.x1 && b.x0 < a.x1 && a.y0 < b.y1 && b.y0 < a.y1;
	}

	bool Near(const FBox &a, const FBox &b)
	{
		const bool close = a.x0 <= b.x1 + MergeGap && b.x0 <= a.x1 + MergeGap && a.y0 <= b.y1 + MergeGap &&
		                   b.y0 <= a.y1 + MergeGap;
		return close && Area(Union(a, b)) <= 2 * (Area(a) + Area(b));
	}

	// Adds `box` to the `count` boxes, merging it with every box it overlaps or comes near (and
	// the merged box with the others in turn), an overlapped one first: a bar's digit beside a
	// sprite over the bar's edge joins the bar it lies in, not the sprite. When all `capacity`
	// are taken, it merges with the one whose union with it grows least.
	void AddBox(FBox box, FBox *boxes, int capacity, int &count)
	{
		for (;;)
		{
			int near = -1;
			for (int i = 0; i < count && near < 0; i++)
				if (Overlap(boxes[i], box)) near = i;
			for (int i = 0; i < count && near < 0; i++)
				if (Near(boxes[i], box)) near = i;
			if (near < 0) break;
			box = Union(box, boxes[near]);
			boxes[near] = boxes[--count];
		}
		if (count < capacity)
		{
			boxes[count++] = box;
			return;
		}
		int best = 0;
		int64_t bestGrowth = INT64_MAX;
		for (int i = 0; i < count; i++)
		{
			const int64_t growth = Area(Union(boxes[i], box)) - Area(boxes[i]);
			if (growth < bestGrowth)
			{
				bestGrowth = growth;
				best = i;
			}
		}
		box = Union(box, boxes[best]);
		boxes[best] = boxes[--count];
		AddBox(box, boxes, capacity, count);
	}
} // namespace

bool ForEachDrawnBox(
    const FDrawList2D &list, unsigned first, int width, int height,
    const std::function<void(unsigned command, int64_t element, int group, const IntRect &box)> &visit)
{
	const unsigned vertexCount = list.Vertices.Size(), indexCount = list.Indices.Size();
	for (unsigned i = first; i < list.Commands.Size(); i++)
	{
		const F2DCommand &cmd = list.Commands[i];
		if (cmd.Kind != 0) continue;
		if (cmd.ShapeBuffers != nullptr) return false;
		// Each triangle, line or point on its own: commands of one set-up merge, and one command
		// may draw at both ends of the screen.
		const bool indexed = cmd.DrawType == F2DCommand::DrawTypeTriangles && cmd.IndexCount > 0;
		const int64_t begin = indexed ? cmd.IndexIndex : cmd.VertIndex;
		const int64_t end = std::min<int64_t>(begin + (indexed ? cmd.IndexCount : cmd.VertCount),
		                                      indexed ? indexCount : vertexCount);
		const int group = cmd.DrawType == F2DCommand::DrawTypeTriangles ? 3
		                  : cmd.DrawType == F2DCommand::DrawTypeLines   ? 2
		                                                                : 1;
		// Lines and points are drawn wider than their vertices: a pixel more all round. A
		// triangle covers only pixels whose centres lie in its box; the margin takes in the
		// rasteriser's rounding of its vertices, so that a quad on whole pixels (a status bar
		// under the view) reaches no pixel beyond its edges.
		constexpr int pad = 2;
		constexpr float centreMargin = 1.0f / 64.0f;
		for (int64_t k = std::max<int64_t>(begin, 0); k + group <= end; k += group)
		{
			float x0 = FLT_MAX, y0 = FLT_MAX, x1 = -FLT_MAX, y1 = -FLT_MAX;
			for (int g = 0; g < group; g++)
			{
				const unsigned v = indexed ? list.Indices[unsigned(k + g)] : unsigned(k + g);
				if (v >= vertexCount) continue;
				const F2DVertex &p = list.Vertices[v];
				double x = p.x, y = p.y;
				if (cmd.UseTransform) cmd.Transform.Map(p.x, p.y, x, y);
				x0 = std::min(x0, float(x));
				y0 = std::min(y0, float(y));
				x1 = std::max(x1, float(x));
				y1 = std::max(y1, float(y));
			}
			if (!(x0 <= x1 && y0 <= y1)) continue;
			// A position beyond any screen's reach (or none at all) cannot be boxed.
			if (!(std::fabs(x0) < 1e6f && std::fabs(x1) < 1e6f && std::fabs(y0) < 1e6f &&
			      std::fabs(y1) < 1e6f))
				return false;
			FBox box = group == 3 ? FBox{int(std::ceil(x0 - 0.5f - centreMargin)),
			                             int(std::ceil(y0 - 0.5f - centreMargin)),
			                             int(std::floor(x1 - 0.5f + centreMargin)) + 1,
			                             int(std::floor(y1 - 0.5f + centreMargin)) + 1}
			                      : FBox{int(std::floor(x0)) - pad, int(std::floor(y0)) - pad,
			                             int(std::ceil(x1)) + pad, int(std::ceil(y1)) + pad};
			if ((cmd.Flags & CMDF_Scissor) != 0)
			{
				box.x0 = std::max(box.x0, cmd.Scissor[0]);
				box.y0 = std::max(box.y0, cmd.Scissor[1]);
				box.x1 = std::min(box.x1, cmd.Scissor[2]);
				box.y1 = std::min(box.y1, cmd.Scissor[3]);
			}
			box.x0 = std::max(box.x0, 0);
			box.y0 = std::max(box.y0, 0);
			box.x1 = std::min(box.x1, width);
			box.y1 = std::min(box.y1, height);
			if (box.x0 < box.x1 && box.y0 < box.y1)
				visit(i, k, group, IntRect{box.x0, box.y0, box.x1 - box.x0, box.y1 - box.y0});
		}
	}
	return true;
}

bool CollectDrawnRects(const FDrawList2D &list, unsigned first, int width, int height, IntRect *rects,
                       int capacity, int &count)
{
	count = 0;
	if (capacity <= 0) return false;
	constexpr int MaxBoxes = 32;
	FBox boxes[MaxBoxes];
	capacity = std::min(capacity, MaxBoxes);
	if (!ForEachDrawnBox(list, first, width, height,
	                     [&](unsigned, int64_t, int, const IntRect &r) {
		                     AddBox({r.x, r.y, r.x + r.width, r.y + r.height}, boxes, capacity, count);
	                     }))
		return false;
	for (int i = 0; i < count; i++)
		rects[i] = {boxes[i].x0, boxes[i].y0, boxes[i].x1 - boxes[i].x0, boxes[i].y1 - boxes[i].y0};
	return true;
}
