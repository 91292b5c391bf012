// What the 8-bit and 32-bit drawer sets share: the canvas addressing of a record, the fuzz and
// particle tables, the dynamic-light gatherer of wall columns and the light sums, and the
// saturating conversions that keep degenerate records from undefined float-to-int casts.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "presentation/swrenderer/drawers.h"
#include "presentation/swrenderer/viewport.h"

namespace swrenderer
{
	// Low 32 bits of the truncation of v, with non-finite and out-of-range values saturated first.
	inline uint32_t TruncateLow32(double v)
	{
		if (!(v == v)) return 0;
		if (v >= 9.2e18) return uint32_t(int64_t(INT64_MAX));
		if (v <= -9.2e18) return uint32_t(int64_t(INT64_MIN));
		return uint32_t(int64_t(v));
	}
	inline int32_t SaturateInt32(double v)
	{
		if (!(v == v)) return 0;
		if (v >= 2147483647.0) return INT32_MAX;
		if (v <= -2147483648.0) return INT32_MIN;
		return int32_t(v);
	}

	inline int CanvasPitch(const SceneViewport *viewport)
	{
		return viewport->Target->GetPitch();
	}

	// Fuzz: the darkening steps, the fixed shuffle and the shared frame position.
	extern int FuzzShades[50];
	extern const int FuzzRandom[100];
	extern int32_t FuzzPosition;    // the frame's position, stepped once per frame on the main thread
	extern int32_t FuzzRandomIndex; // next entry of FuzzRandom
	extern int32_t FuzzViewHeight;  // ViewWindowHeight - 2, set with the view
	// Per-frame step of the scaled pattern; call once per rendered view before the slices start.
	void FuzzFrameStep();

	// Particle coverage [style][column][row], 0..128.
	extern int32_t ParticleShapes[3][64][64];
	int ParticleStyle();

	bool BlendMethodColor(); // r_blendmethod
	bool DynamicLightsOn();  // r_dynlights, or a lightmapped level
	// Whether the viewed level builds lightmaps: the game keeps its lights whatever the switch
	// says, and they are drawn. Set with the view, before its slices start.
	extern bool LevelLightmapped;
	bool FuzzScaled(); // r_fuzzscale

	// Fills the column light list of one wall column (x, top) and the state's view position and
	// row height; leaves the count 0 when the wall has no light within reach.
	void GatherColumnLights(WallColumnState &state, const WallParams &wall, int x, int top);
	// The wall normal in the view plane, from the wall's ends.
	void ComputeWallNormal(WallColumnState &state, const WallParams &wall);

	// Light sums of the three rules: channel sums (each up to 256 per light) for a pixel.
	struct LightSum
	{
		uint32_t r = 0, g = 0, b = 0;
		bool Any() const { return (r | g | b) != 0; }
	};
	LightSum WallLightSum(const ColumnLight *lights, int count, float rowHeight);
	LightSum SpanLightSum(const SpanLight *lights, int count, float x);
	LightSum SlopeLightSum(const SlopeLight *lights, int count, const float pos[3], const float normal[3]);

	// A sloped row's gradients evaluated at absolute screen columns: the depth term and the
	// texture coordinates times it are planes over the screen relative to the view window's
	// centre. Texture coordinates are divided out exactly at every 16th column and stepped
	// linearly between, so each pixel depends on its column only, never on where its span starts.
	struct SlopeGradients
	{
		const FVector3 &a, &u, &v;
		double centerX, rowTerm;
		int y;
		SlopeGradients(const SpanParams &p, const FVector3 &a, const FVector3 &u, const FVector3 &v)
		    : a(a), u(u), v(v), centerX(double(p.viewport->ViewWindow.CenterX)),
		      rowTerm(double(p.viewport->ViewWindow.CenterY - p.y)), y(p.y)
		{
		}
		static int BlockStart(int x) { return x & ~15; }
		double At(const FVector3 &g, int x) const
		{
			return double(g.X) * (double(x) - centerX) + double(g.Y) * rowTerm + double(g.Z);
		}
		double Depth(int x) const { return At(a, x); }
		// Calls put(x, tu, tv) for x1..x2 with the texture coordinates offset by (xOffset, yOffset).
		template <class Put>
		void ForEachPixel(int x1, int x2, int32_t xOffset, int32_t yOffset, Put put) const
		{
			for (int x = x1; x <= x2;)
			{
				const int b0 = BlockStart(x), b1 = b0 + 16;
				const double iz0 = Depth(b0), iz1 = Depth(b1);
				const double u0 = At(u, b0) / iz0, v0 = At(v, b0) / iz0;
				const double u1 = At(u, b1) / iz1, v1 = At(v, b1) / iz1;
				const uint32_t su = TruncateLow32((u1 - u0) / 16), sv = TruncateLow32((v1 - v0) / 16);
				const uint32_t k = uint32_t(x - b0);
				uint32_t tu = TruncateLow32(u0) + uint32_t(xOffset) + su * k;
				uint32_t tv = TruncateLow32(v0) + uint32_t(yOffset) + sv * k;
				for (const int end = std::min(x2 + 1, b1); x < end; x++, tu += su, tv += sv)
					put(x, tu, tv);
			}
		}
	};
	// The view-space position a sloped row's lights see at column x: the record holds it at
	// column 0 and its step per column.
	inline void SlopeLightPosition(const SpanParams &p, int x, float out[3])
	{
		for (int k = 0; k < 3; k++)
			out[k] = p.viewPos[k] + p.viewPosStep[k] * float(x);
	}

	// One projected wall column: the texture column and vertical mapping at its top row.
	struct WallColumnMapping
	{
		float u = 0, v = 0;     // whole repeats
		float vPerRowOverW = 0; // vertical texture step per row in repeats
		float uPerColumnOverW = 0;
		float iz = 0; // 1 / the denominator at the column's top row
	};
	WallColumnMapping MapWallColumn(const WallParams &wall, int x, int top);

	inline float Fraction(float v)
	{
		return v - std::floor(v);
	}
} // namespace swrenderer
