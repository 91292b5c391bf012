// The drawer sets' shared tables and rules: fuzz pattern, particle shapes, the wall column light
// gatherer and the three light sums, and the projective wall mapping of one column.
#include <algorithm>
#include <cmath>

#include "simulation/actors/lightsources.h"
#include "framework/console/cvars.h"
#include "framework/statusbar/viewwindow.h"
#include "presentation/swrenderer/drawershared.h"

// Computes the fuzz, particle, lighting and texture-mapping values that the drawers turn into
// pixels. Static constructors fill the fuzz shades and particle shapes at program start, and the
// switches below select how they are used. FuzzFrameStep moves one global position, which
// StartFuzzFrame copies into each drawer object; nothing locks it, so the step has to finish
// before render threads read it. For a lit wall column, ComputeWallNormal must run before
// GatherColumnLights, which tests lights against that normal and leaves a list for WallLightSum to
// add up at a given row height. MapWallColumn and the light sums depend on their arguments alone.
CVAR(Bool, r_blendmethod, false, CVF_GlobalConfig, "blend 8-bit translucency through the palette colours");
CVAR(Bool, r_dynlights, true, CVF_Archive | CVF_GlobalConfig, "draw dynamic lights in the software renderer");
CVAR(Bool, r_fuzzscale, true, CVF_Archive | CVF_GlobalConfig, "scale the fuzz pattern to the view height");
EXTERN_CVAR(Int, gl_particles_style);

namespace swrenderer
{
	bool BlendMethodColor()
	{
		return r_blendmethod != nullptr && bool(*r_blendmethod);
	}
	bool LevelLightmapped = false;
	bool DynamicLightsOn()
	{
		// A lightmapped level overrides the switch, and a missing switch counts as on.
		return LevelLightmapped || r_dynlights == nullptr || bool(*r_dynlights);
	}
	bool FuzzScaled()
	{
		return r_fuzzscale == nullptr || bool(*r_fuzzscale);
	}
	int ParticleStyle()
	{
		// The clamp keeps the result a valid first index into ParticleShapes, whatever number the
		// user set.
		return std::clamp(gl_particles_style != nullptr ? int(*gl_particles_style) : 1, 0, 2);
	}

	namespace
	{
		constexpr int FuzzSteps[50] = {1,  -1, 1,  -1, 1,  1,  -1, 1, 1, -1, 1, 1,  1, -1, 1,  1, 1,
		                               -1, -1, -1, -1, 1,  -1, -1, 1, 1, 1,  1, -1, 1, -1, 1,  1, -1,
		                               -1, 1,  1,  -1, -1, -1, -1, 1, 1, 1,  1, -1, 1, 1,  -1, 1};

		struct FuzzShadeTable
		{
			int v[50];
			FuzzShadeTable()
			{
				int depth[50];
				depth[0] = 1;
				depth[1] = 2;
				// Depth counts how far a run of -1 steps has gone and restarts at 1 on each +1.
				// Entries 16 to 20 step +1, -1, -1, -1, -1 and get depths 1 to 5.
				for (int i = 2; i < 50; i++)
					depth[i] = FuzzSteps[i] == -1 ? depth[i - 1] + 1 : 1;
				// Each level of depth keeps 0.8125 of the light, and the loss is stored in 32nds,
				// rounded: depth 1 gives 6, depth 2 gives 11, depth 5 gives 21.
				for (int i = 0; i < 50; i++)
					v[i] = std::clamp(int((1.0f - std::pow(0.8125f, float(depth[i]))) * 32.0f + 0.5f), 0, 31);
			}
		};
		const FuzzShadeTable FuzzShadeValues;

		struct ParticleShapeBuilder
		{
			ParticleShapeBuilder()
			{
				for (int i = 0; i < 64; i++)
				{
					for (int j = 0; j < 64; j++)
					{
						ParticleShapes[0][i][j] = 128;
						// The shape is 1 minus the squared distance from the centre of the 64 by
						// 64 cell, so corners go negative and clamp to 0. The factors widen the
						// solid middle: at i = 0, j = 31, v is about 0.031, giving 7 for style 1
						// and 4 for style 2.
						const double a = (31.5 - i) / 32, b = (31.5 - j) / 32, v = 1 - a * a - b * b;
						const float factors[2] = {1.7f, 1.1f};
						for (int s = 1; s <= 2; s++)
							ParticleShapes[s][i][j] =
							    int32_t(std::clamp(v * double(factors[s - 1]), 0.0, 1.0) * 128 + 0.5);
					}
				}
			}
		};
	} // namespace

	int32_t ParticleShapes[3][64][64];
	namespace
	{
		const ParticleShapeBuilder BuildParticleShapes;
	}

	int FuzzShades[50];
	namespace
	{
		struct FuzzShadeInit
		{
			FuzzShadeInit() { std::copy(FuzzShadeValues.v, FuzzShadeValues.v + 50, FuzzShades); }
		};
		// Must stay below FuzzShadeValues: statics in one source file are constructed in order of
		// definition, and an earlier copy would read zeros.
		const FuzzShadeInit InitFuzzShades;
	} // namespace
	const int FuzzRandom[100] = {
	    75, 76, 21, 91,  56, 33, 62, 99, 61, 79, 95, 54, 41, 18, 69, 43, 49, 59, 10, 84, 94, 17, 57, 46, 9,
	    39, 55, 34, 100, 81, 73, 88, 92, 3,  63, 36, 7,  28, 13, 80, 16, 96, 78, 29, 71, 58, 89, 24, 1,  35,
	    52, 82, 4,  14,  22, 53, 38, 66, 12, 72, 90, 44, 77, 83, 6,  27, 48, 30, 42, 32, 65, 15, 97, 20, 67,
	    74, 98, 85, 60,  68, 19, 26, 8,  87, 86, 64, 11, 37, 31, 47, 25, 5,  50, 51, 23, 2,  93, 70, 40, 45};
	int32_t FuzzPosition = 0;
	int32_t FuzzRandomIndex = 0;
	int32_t FuzzViewHeight = 0;

	void FuzzFrameStep()
	{
		if (!FuzzScaled()) return;
		// Moves on by 0 to 50 entries and wraps to 0..49. From the initial state the first two
		// calls give 75 / 2 = 37, then (38 + 37) % 50 = 25.
		FuzzPosition = (FuzzRandom[FuzzRandomIndex] / 2 + FuzzPosition) % 50;
		FuzzRandomIndex = FuzzRandomIndex + 1 > 99 ? 0 : FuzzRandomIndex + 1;
	}

	void SWPixelFormatDrawers::StartFuzzFrame()
	{
		// The scaled pattern takes the frame's step; the classic one goes on from where this
		// thread's last column left it, so it still moves from frame to frame.
		if (FuzzScaled()) FuzzPos = FuzzPosition;
	}

	// Turns the wall direction by 90 degrees and scales it to length 1, so dx = 4, dd = 3 gives
	// (0.6, -0.8); swapping the ends flips the sign. A wall of no length gets a zero normal, which
	// leaves its lights with distance falloff only.
	void ComputeWallNormal(WallColumnState &state, const WallParams &wall)
	{
		const float dx = wall.wallEndX - wall.wallStartX, dd = wall.wallEndDepth - wall.wallStartDepth;
		const float len = std::sqrt(dx * dx + dd * dd);
		if (len > 0)
		{
			state.normalX = dd / len;
			state.normalY = -dx / len;
		}
		else
		{
			state.normalX = state.normalY = 0;
		}
		state.normalZero = 0;
	}

	void GatherColumnLights(WallColumnState &state, const WallParams &wall, int x, int top)
	{
		const int xm = (wall.flags & 1) ? ViewWindowWidth - 1 - x : x;
		const float span = float(wall.screenEndColumn - wall.screenStartColumn);
		const float t = span != 0 ? (x - wall.screenStartColumn + 0.5f) / span : 0.0f;
		// Depth is not linear across the screen but its reciprocal is, so the reciprocals are
		// blended. Halfway between depths 100 and 300 this gives 150, not 200.
		float depth = 1.0f / (t / wall.screenEndDepth + (1 - t) / wall.screenStartDepth);
		if (!std::isfinite(depth)) depth = wall.screenStartDepth;
		state.viewX = (xm + 0.5f - wall.centerX) / wall.centerX * depth;
		state.viewDepth = depth;
		state.rowHeight = (wall.centerY - top - 0.5f) / wall.focalY * depth;
		state.rowHeightStep = -depth / wall.focalY;
		state.lightCount = 0;
		const float *r = wall.viewRotation;
		// The limit is the size of state.lights; once 16 are stored, later nodes in the list are
		// ignored.
		for (const FLightNode *node = wall.lights; node != nullptr && state.lightCount < 16;
		     node = node->targetNext)
		{
			const FLightSource *light = node->light;
			if (light == nullptr || !light->Active) continue;
			const float radius = light->CurrentRadius;
			if (!(radius > 0)) continue;
			const double dx = light->Pos.X - wall.viewX, dy = light->Pos.Y - wall.viewY;
			const float lx = float(r[0] * dx - r[1] * dy) - state.viewX;
			const float ld = float(r[2] * dx + r[3] * dy) - state.viewDepth;
			const float d2 = lx * lx + ld * ld;
			float normalTerm = 0;
			if (light->LightFlags != nullptr && (*light->LightFlags & 8))
			{
				const float dot = lx * state.normalX + ld * state.normalY;
				// A light behind the wall plane is dropped; otherwise its distance along the
				// normal is kept for the angle term in LightStrength.
				if (dot < 0) continue;
				normalTerm = dot;
			}
			// Strength reaches 0 at twice the radius, and a height difference can only add
			// distance, so no row of this column could be lit.
			if (d2 > (2 * radius) * (2 * radius)) continue;
			ColumnLight &entry = state.lights[state.lightCount++];
			const int32_t *args = light->Args;
			const uint32_t red = args ? uint32_t(std::clamp(args[LIGHTARG_RED], 0, 255)) : 0;
			const uint32_t green = args ? uint32_t(std::clamp(args[LIGHTARG_GREEN], 0, 255)) : 0;
			const uint32_t blue = args ? uint32_t(std::clamp(args[LIGHTARG_BLUE], 0, 255)) : 0;
			entry.color = red << 16 | green << 8 | blue;
			entry.distanceSquared = d2;
			entry.normalTerm = normalTerm;
			entry.height = float(light->Pos.Z - wall.viewZ);
			entry.falloff = 128.0f / radius;
		}
	}

	namespace
	{
		// Attenuation of one light at squared distance d2: 256 at the light, 0 from twice the radius.
		// A pixel exactly at the light takes the full colour (the reciprocal would be infinite there).
		inline int LightStrength(float d2, float falloff, float normalTerm)
		{
			if (!(d2 > 0)) return d2 == 0 ? 256 : 0;
			const float r = 1.0f / std::sqrt(d2);
			// d2 * r is the plain distance. With radius 64 the falloff is 2, so distance 32 gives
			// 256 - 64 = 192; a normalTerm of 16 then halves that to 96.
			const float a = 256.0f - std::min(d2 * r * falloff, 256.0f);
			if (normalTerm != 0) return int(std::clamp(normalTerm * r * a, -32768.0f, 32767.0f));
			return int(a);
		}

		inline void AddLight(LightSum &sum, uint32_t color, int k)
		{
			// A negative strength must stop here, since the unsigned cast below would turn it into
			// a huge value.
			if (k <= 0) return;
			// Strength 256 adds the channel unchanged. The sums are not capped, so two full white
			// lights reach 510 and the caller has to saturate.
			sum.r += uint32_t(k) * ((color >> 16) & 255) / 256;
			sum.g += uint32_t(k) * ((color >> 8) & 255) / 256;
			sum.b += uint32_t(k) * (color & 255) / 256;
		}
	} // namespace

	LightSum WallLightSum(const ColumnLight *lights, int count, float h)
	{
		LightSum sum;
		for (int i = 0; i < count; i++)
		{
			const float dh = lights[i].height - h;
			AddLight(
			    sum, lights[i].color,
			    LightStrength(dh * dh + lights[i].distanceSquared, lights[i].falloff, lights[i].normalTerm));
		}
		return sum;
	}

	LightSum SpanLightSum(const SpanLight *lights, int count, float x)
	{
		LightSum sum;
		for (int i = 0; i < count; i++)
		{
			const float dx = lights[i].x - x;
			AddLight(
			    sum, lights[i].color,
			    LightStrength(dx * dx + lights[i].distanceSquared, lights[i].falloff, lights[i].normalTerm));
		}
		return sum;
	}

	LightSum SlopeLightSum(const SlopeLight *lights, int count, const float pos[3], const float normal[3])
	{
		LightSum sum;
		// pos holds x / depth, y / depth and 1 / depth, which are linear across the screen;
		// dividing restores the real position. For example (0.5, 0.25, 0.01) becomes x 50, y 25,
		// depth 100.
		const float px = pos[0] / pos[2], py = pos[1] / pos[2], pd = 1.0f / pos[2];
		for (int i = 0; i < count; i++)
		{
			const float dx = lights[i].x - px, dy = lights[i].y - py, dd = lights[i].depth - pd;
			const float d2 = dx * dx + dy * dy + dd * dd;
			int k;
			if (!(d2 > 0))
				k = d2 == 0 ? 256 : 0;
			else
			{
				const float r = 1.0f / std::sqrt(d2);
				const float a = 256.0f - std::min(std::fabs(lights[i].falloff) * d2 * r, 256.0f);
				// The sign of falloff is only a flag for skipping the angle term, which is why the
				// line above takes its absolute value.
				if (lights[i].falloff < 0)
					k = int(a);
				else
					k = int(std::max((dx * normal[0] + dy * normal[1] + dd * normal[2]) * r, 0.0f) * a);
			}
			AddLight(sum, lights[i].color, k);
		}
		return sum;
	}

	WallColumnMapping MapWallColumn(const WallParams &wall, int x, int top)
	{
		// Every term comes from the absolute column, so a run cut into slices maps each column alike.
		const float xr = float(x) - wall.mapCenterX + 0.5f;
		const float yr = float(top) + 0.5f - wall.centerY;
		// u, v and w are each linear in screen position, sampled at the pixel centre; dividing by
		// w gives the perspective-correct coordinate.
		const float w = wall.wOrigin + wall.wPerColumn * xr + wall.wPerRow * yr;
		const float iz = 1.0f / w;
		WallColumnMapping m;
		m.u = (wall.uOrigin + wall.uPerColumn * xr + wall.uPerRow * yr) * iz;
		m.v = (wall.vOrigin + wall.vPerColumn * xr + wall.vPerRow * yr) * iz;
		// Uses w at the top row, so this step is exact down the column when wPerRow is 0. With w =
		// 0.01 and vPerRow = 0.0001, each row advances 0.01 of a repeat.
		m.vPerRowOverW = wall.vPerRow * iz;
		m.uPerColumnOverW = wall.uPerColumn * iz;
		m.iz = iz;
		return m;
	}
} // namespace swrenderer
