// The hardware view's sky: a dome of two hemispheres, four rows of 128 columns each, built around
// the eye and streamed with the frame's vertices, its texture repeated round the turn and hung
// so the classic short skies end just below the horizon; the openings at the top and the bottom
// are closed with the average colours of the texture's first and last rows, into which the
// texture fades over the strips next to them.
#include "presentation/hwrenderer/sky.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "framework/console/cvars.h"
#include "framework/platform/framebuffer.h"
#include "framework/rendering/renderstate.h"
#include "framework/textures/gametexture.h"
#include "framework/textures/imagesource.h"
#include "framework/textures/skyboxtexture.h"
#include "framework/textures/texturemanager.h"
#include "framework/textures/upscaling.h"
#include "simulation/gamedata/mapinfo/levelinfo.h"
#include "simulation/records/levellocals.h"
#include "simulation/records/mapgeometry.h"
#include "presentation/hwrenderer/drawinfo.h"
#include "presentation/hwrenderer/sprites.h"
#include "presentation/renderview/skysetup.h"

CVAR(Float, skyoffset, 0.0f, 0, nullptr);

namespace
{
	constexpr uint32_t DoubleSkyFlag = 0x4, NoSkyStretchFlag = 0x2000;
	constexpr int DomeRows = 4, DomeColumns = 128;
	constexpr double DomeRadius = 10000;
	// The picture a sky layer shows now: an animated sky (ANIMDEFS, ANIMATED) moves on with its
	// animation; null for an id outside the list, one the animation hides or the null texture.
	FGameTexture *ShownSkyTexture(int id)
	{
		if (id < 0 || id >= TexMan.NumTextures()) return nullptr;
		const int shown = TexMan.ShownTexture(id);
		return shown < 0 ? nullptr : HW_DrawableTexture(shown);
	}
} // namespace

void HW_FillLevelSkyDescriptor(HWSkyDescriptor &sky, FLevelLocals *level)
{
	memset(static_cast<void *>(&sky), 0, sizeof(sky));
	if (level == nullptr) return;
	const int s1 = level->skytexture1.GetIndex(), s2 = level->skytexture2.GetIndex();
	if (level->flags & DoubleSkyFlag)
	{
		sky.textureBack = HW_DrawableTexture(s1);
		sky.twoLayers = true;
		sky.xOffsetBack = SkyScroll.hardwareAngle[0];
		if (s2 != s1)
		{
			sky.texture = ShownSkyTexture(s2);
			sky.textureId = s2;
			sky.secondSky = true;
			sky.xOffset = SkyScroll.hardwareAngle[1];
		}
	}
	else
	{
		sky.texture = ShownSkyTexture(s1);
		sky.textureId = s1;
		sky.xOffset = SkyScroll.hardwareAngle[0];
	}
}

namespace
{
	constexpr uint32_t SecondSkyFlag = 0x10000000;
	constexpr int32_t TransferBit = 0x40000000, TransferLineMask = 0x3fffffff;
	// A transferred sky's turn per unit of its texture offset.
	constexpr double TransferTurn = 360.0 / 65536;
} // namespace

void HW_FillSkyDescriptor(HWSkyDescriptor &sky, FLevelLocals *level, const Sector *sector, int plane)
{
	memset(static_cast<void *>(&sky), 0, sizeof(sky));
	if (level == nullptr) return;
	if (sector == nullptr || plane < 0 || plane > 1)
	{
		HW_FillLevelSkyDescriptor(sky, level);
		return;
	}
	const int32_t transfer = sector->sky;
	bool done = false;
	if ((transfer & TransferBit) && (transfer & TransferLineMask) != 0)
	{
		const uint32_t index = uint32_t(transfer & TransferLineMask) - 1;
		const Line *line = index < level->lines.Size() ? &level->lines[index] : nullptr;
		const Side *side = line != nullptr ? line->sidedef[0] : nullptr;
		if (side != nullptr)
		{
			int part = SIDE_TOP;
			if ((level->flags & SecondSkyFlag) && side->GetTexture(SIDE_BOTTOM).GetIndex() > 0)
				part = SIDE_BOTTOM;
			if (FGameTexture *texture = ShownSkyTexture(side->GetTexture(part).GetIndex()))
			{
				sky.texture = texture;
				sky.textureId = side->GetTexture(part).GetIndex();
				sky.xOffset = float(side->textures[part].xOffset * TransferTurn);
				sky.yOffset = float(side->textures[part].yOffset);
				sky.mirrored = line->args[2] == 0;
				done = true;
			}
		}
	}
	if (!done)
	{
		const int own1 = sector->planes[plane].skytexture[0].GetIndex(),
		          own2 = sector->planes[plane].skytexture[1].GetIndex();
		const int s1 = own1 >= 1 ? own1 : level->skytexture1.GetIndex();
		const int s2 = own2 >= 1 ? own2 : level->skytexture2.GetIndex();
		if (level->flags & DoubleSkyFlag)
		{
			sky.textureBack = HW_DrawableTexture(s1);
			sky.twoLayers = true;
			sky.xOffsetBack = SkyScroll.hardwareAngle[0];
			if (s2 != s1)
			{
				sky.texture = ShownSkyTexture(s2);
				sky.textureId = s2;
				sky.secondSky = true;
				sky.xOffset = SkyScroll.hardwareAngle[1];
			}
		}
		else if (((level->flags & SecondSkyFlag) || transfer == TransferBit) && s2 != s1)
		{
			sky.texture = ShownSkyTexture(s2);
			sky.textureId = s2;
			sky.secondSky = true;
			sky.xOffset = SkyScroll.hardwareAngle[1];
		}
		else
		{
			sky.texture = ShownSkyTexture(s1);
			sky.textureId = level->skytexture1.GetIndex();
			sky.xOffset = SkyScroll.hardwareAngle[0];
		}
	}
	if (level->skyfog > 0) sky.fadeColor = sector->Colormap.FadeColor & 0xffffff;
}

// Field by field: copies need not carry the zeroed padding along.
bool HW_SameSky(const HWSkyDescriptor &a, const HWSkyDescriptor &b)
{
	return a.xOffset == b.xOffset && a.xOffsetBack == b.xOffsetBack && a.yOffset == b.yOffset &&
	       a.texture == b.texture && a.textureBack == b.textureBack && a.textureId == b.textureId &&
	       a.mirrored == b.mirrored && a.twoLayers == b.twoLayers && a.secondSky == b.secondSky &&
	       a.fadeColor == b.fadeColor;
}

void HWSkyChoice::Note(const HWSkyDescriptor &sky)
{
	for (auto &entry : seen)
		if (HW_SameSky(entry.first, sky))
		{
			entry.second++;
			return;
		}
	seen.emplace_back(sky, 1u);
}

const HWSkyDescriptor *HWSkyChoice::Best() const
{
	const HWSkyDescriptor *best = nullptr;
	uint32_t most = 0;
	for (const auto &entry : seen)
		if (entry.second > most) best = &entry.first, most = entry.second;
	return best;
}

HWSkyDomeMapping HW_SkyDomeMapping(double w, double h, int skyOffset, bool stretchShort)
{
	HWSkyDomeMapping m;
	m.xRepeats = w > 0 && w < 1024 ? std::floor(1024 / w) : 1;
	const double base = skyOffset + double(*skyoffset);
	if (h <= 128 && stretchShort)
		m.heightShift = (base - 40) * 57, m.heightScale = 1.404, m.vScale = 240 / h;
	else if (h < 128)
		m.heightShift = -1250, m.heightScale = 128.0 / 230, m.vScale = 128 / h;
	else if (h < 200)
		m.heightShift = -1250, m.heightScale = h / 230, m.vScale = 1;
	else if (h <= 240)
		m.heightShift = (base + 200 - h) * 57, m.heightScale = 1 + (h - 200) / 200 * 1.17, m.vScale = 1;
	else
		m.heightShift = (base - 40) * 57, m.heightScale = 1.404, m.vScale = 240 / h;
	return m;
}

namespace
{
	void DrawDomeLayer(HWDrawInfo *di, FRenderState &state, FGameTexture *texture, float xOffset,
	                   float yOffset, bool mirrored, bool withCaps)
	{
		FMaterial *material = RenderDevice != nullptr
		                          ? RenderDevice->GetMaterial(texture, UpscaleFlagFor(texture, UF_Texture))
		                          : nullptr;
		if (material == nullptr) return;
		const double w = texture->DisplayWidth > 0 ? texture->DisplayWidth : texture->TexelWidth;
		const double h = texture->DisplayHeight > 0 ? texture->DisplayHeight : texture->TexelHeight;
		const bool stretchShort = di->Level != nullptr && (di->Level->flags & NoSkyStretchFlag) != 0;
		const HWSkyDomeMapping map = HW_SkyDomeMapping(w, h, texture->SkyOffset, stretchShort);
		const double turn = (double(xOffset) - 180) * M_PI / 180;
		const double ca = std::cos(turn), sa = std::sin(turn);
		const DVector3 eye = di->Viewpoint.Pos;
		const double xs = mirrored ? -map.xRepeats : map.xRepeats;
		// A moved sky's offset counts rows of the texture, which the vertical repeat then scales
		// with the rest: a short sky stretched over the dome moves as far as its rows do.
		const double vShift = yOffset / h;

		// A point of the dome: row r from the top, column c, in the lower half when `lower`.
		auto point = [&](int r, int c, bool lower, double v) -> FlatVertex
		{
			const double elevation = (DomeRows - r) * 60.0 / DomeRows * M_PI / 180;
			const double yaw = double(c) / DomeColumns * 2 * M_PI;
			const double R = DomeRadius * std::cos(elevation);
			const double x = -R * std::cos(yaw), z = R * std::sin(yaw);
			double y = (lower ? -1 : 1) * DomeRadius * std::sin(elevation) + (r != DomeRows ? 300 : 0) - 1;
			y = y * map.heightScale + map.heightShift;
			const double rx = x * ca + z * sa, rz = -x * sa + z * ca;
			return {float(eye.X + rx),
			        float(eye.Z + y),
			        float(eye.Y + rz),
			        -1.0f,
			        float(-double(c) / DomeColumns * xs),
			        float((v + vShift) * map.vScale),
			        0,
			        0};
		};

		if (withCaps)
		{
			const FTextureEdgeColors caps = TextureEdgeColors(texture);
			state.EnableTexture(false);
			for (int lower = 0; lower < 2; lower++)
			{
				const uint32_t c = lower ? caps.bottom : caps.top;
				state.SetColor(float((c >> 16) & 255) / 255, float((c >> 8) & 255) / 255,
				               float(c & 255) / 255, 1);
				auto [v, first] = state.AllocVertices(DomeColumns);
				for (int col = 0; col < DomeColumns; col++)
					v[col] = point(1, col, lower != 0, 0);
				state.Draw(DT_TriangleFan, int(first), DomeColumns);
			}
			state.EnableTexture(true);
		}
		state.SetMaterial(material, 2, 0);
		state.SetColor(1, 1, 1, 1);
		// The strip at each opening fades from its texture at row 1 to nothing at row 0, over the
		// cap drawn under it. The vertices have no colours of their own: the fade is laid in
		// steps, each as opaque as the middle of its rows.
		constexpr int FadeSteps = 16;
		const auto between = [](const FlatVertex &p, const FlatVertex &q, double t) -> FlatVertex
		{
			const auto mix = [t](float a, float b) { return float(a + (b - a) * t); };
			return {mix(p.x, q.x), mix(p.y, q.y), mix(p.z, q.z), -1.0f, mix(p.u, q.u), mix(p.v, q.v), 0, 0};
		};
		for (int lower = 0; lower < 2; lower++)
			for (int d = 0; d < DomeRows; d++)
			{
				// Upper strips run from the top down, lower ones from the horizon down.
				const int a = lower ? d + 1 : d, b = lower ? d : d + 1;
				auto vOf = [&](int r)
				{ return lower ? double(DomeRows - r) / DomeRows + 1 : double(r) / DomeRows; };
				if (d == 0)
				{
					for (int k = 0; k < FadeSteps; k++)
					{
						const double near = double(k) / FadeSteps, far = double(k + 1) / FadeSteps;
						state.SetColor(1, 1, 1, float((near + far) / 2));
						auto [v, first] = state.AllocVertices(2 * (DomeColumns + 1));
						for (int col = 0; col <= DomeColumns; col++)
						{
							const FlatVertex top = point(0, col, lower != 0, vOf(0)),
							                 edge = point(1, col, lower != 0, vOf(1));
							v[2 * col] = between(top, edge, near);
							v[2 * col + 1] = between(top, edge, far);
						}
						state.Draw(DT_TriangleStrip, int(first), 2 * (DomeColumns + 1));
					}
					state.SetColor(1, 1, 1, 1);
					continue;
				}
				auto [v, first] = state.AllocVertices(2 * (DomeColumns + 1));
				for (int col = 0; col <= DomeColumns; col++)
				{
					v[2 * col] = point(a, col, lower != 0, vOf(a));
					v[2 * col + 1] = point(b, col, lower != 0, vOf(b));
				}
				state.Draw(DT_TriangleStrip, int(first), 2 * (DomeColumns + 1));
			}
		state.SetMaterial(nullptr, 0, 0);
	}
} // namespace

namespace
{
	// A cube round the eye, its faces in the order a sky box names them (the four walls from
	// the one ahead at no turn, then the top and the bottom), turned as the level turns its sky
	// about the axis the level gives, its heights undoing the view's pixel stretch. Three faces
	// wrap the first round the four walls.
	void DrawSkyBox(HWDrawInfo *di, FRenderState &state, const FSkyBox &box, const HWSkyDescriptor &sky)
	{
		const LevelInfo *info = di->Level != nullptr ? di->Level->info : nullptr;
		const float *axis = info == nullptr ? nullptr
		                    : sky.secondSky ? info->skyrotatevector2
		                                    : info->skyrotatevector;
		// The map's (x, y, z) axis in the view's (x, height, depth) order.
		double k[3] = {0, 1, 0};
		if (axis != nullptr)
		{
			const double length =
			    std::sqrt(double(axis[0]) * axis[0] + double(axis[1]) * axis[1] + double(axis[2]) * axis[2]);
			if (length > 0) k[0] = axis[0] / length, k[1] = axis[2] / length, k[2] = axis[1] / length;
		}
		const double turn = (double(sky.xOffset) - 180) * M_PI / 180;
		const double c = std::cos(turn), s = std::sin(turn);
		const double stretch =
		    di->Level != nullptr && di->Level->pixelstretch > 0 ? di->Level->pixelstretch : 1;
		const DVector3 eye = di->Viewpoint.Pos;
		auto corner = [&](double x, double y, double z, double u, double v) -> FlatVertex
		{
			// Turned about the axis, then the heights scaled.
			const double dot = k[0] * x + k[1] * y + k[2] * z;
			const double cx = k[1] * z - k[2] * y, cy = k[2] * x - k[0] * z, cz = k[0] * y - k[1] * x;
			const double rx = x * c + cx * s + k[0] * dot * (1 - c);
			const double ry = y * c + cy * s + k[1] * dot * (1 - c);
			const double rz = z * c + cz * s + k[2] * dot * (1 - c);
			return {float(eye.X + rx),
			        float(eye.Z + ry / stretch),
			        float(eye.Y + rz),
			        -1.0f,
			        float(u),
			        float(v),
			        0,
			        0};
		};
		auto face = [&](FGameTexture *texture, const std::initializer_list<FlatVertex> &strip)
		{
			FMaterial *material =
			    texture != nullptr && RenderDevice != nullptr
			        ? RenderDevice->GetMaterial(texture, UpscaleFlagFor(texture, UF_Texture))
			        : nullptr;
			if (material == nullptr) return;
			state.SetMaterial(material, 3, 0);
			auto [v, first] = state.AllocVertices(unsigned(strip.size()));
			int i = 0;
			for (const FlatVertex &p : strip)
				v[i++] = p;
			state.Draw(DT_TriangleStrip, int(first), int(strip.size()));
		};
		constexpr double E = 128;
		int next;
		if (box.faces[5] != nullptr)
		{
			face(box.faces[0], {corner(E, E, -E, 0, 0), corner(-E, E, -E, 1, 0), corner(E, -E, -E, 0, 1),
			                    corner(-E, -E, -E, 1, 1)});
			face(box.faces[1], {corner(-E, E, -E, 0, 0), corner(-E, E, E, 1, 0), corner(-E, -E, -E, 0, 1),
			                    corner(-E, -E, E, 1, 1)});
			face(box.faces[2], {corner(-E, E, E, 0, 0), corner(E, E, E, 1, 0), corner(-E, -E, E, 0, 1),
			                    corner(E, -E, E, 1, 1)});
			face(box.faces[3], {corner(E, E, E, 0, 0), corner(E, E, -E, 1, 0), corner(E, -E, E, 0, 1),
			                    corner(E, -E, -E, 1, 1)});
			next = 4;
		}
		else
		{
			face(box.faces[0], {corner(E, E, -E, 0, 0), corner(E, -E, -E, 0, 1), corner(-E, E, -E, 0.25, 0),
			                    corner(-E, -E, -E, 0.25, 1), corner(-E, E, E, 0.5, 0),
			                    corner(-E, -E, E, 0.5, 1), corner(E, E, E, 0.75, 0),
			                    corner(E, -E, E, 0.75, 1), corner(E, E, -E, 1, 0), corner(E, -E, -E, 1, 1)});
			next = 1;
		}
		const double t0 = box.fliptop ? 1 : 0, t1 = box.fliptop ? 0 : 1;
		face(box.faces[next], {corner(E, E, -E, 0, t0), corner(-E, E, -E, 1, t0), corner(E, E, E, 0, t1),
		                       corner(-E, E, E, 1, t1)});
		face(box.faces[next + 1], {corner(E, -E, -E, 0, 0), corner(-E, -E, -E, 1, 0), corner(E, -E, E, 0, 1),
		                           corner(-E, -E, E, 1, 1)});
		state.SetMaterial(nullptr, 0, 0);
	}
} // namespace

void HW_DrawSkyDome(HWDrawInfo *di, FRenderState &state, const HWSkyDescriptor &sky)
{
	if (sky.texture == nullptr && sky.textureBack == nullptr) return;
	state.EnableDepthTest(false);
	state.SetDepthMask(false);
	state.SetTextureMode(0);
	// Blended by the texels' alpha: the main layer is opaque by its texture mode, and a back
	// layer's soft texels (clouds over the sky behind them) let what lies under them show.
	state.SetRenderStyle(FBlendStyle{1, 2, 3, 0});
	state.mSurfaceUniforms.LightLevel = -1.0f;
	state.mSurfaceUniforms.DesaturationFactor = 0;
	const int savedMode = state.mLightMode;
	state.mLightMode = -1;
	const auto *box =
	    sky.texture != nullptr ? dynamic_cast<const FSkyBox *>(sky.texture->GetTexture()) : nullptr;
	if (box != nullptr)
	{
		state.AlphaFunc(-1.0f);
		state.SetColor(1, 1, 1, 1);
		DrawSkyBox(di, state, *box, sky);
	}
	else
	{
		// The main layer is laid opaque with its caps; the back layer goes over it, blended by its
		// texels' alpha where they are not wholly clear, never mirrored. One texture on both layers is one
		// layer, and a back layer without a main one (a two-layer sky of one texture) is the main one, so the
		// dome keeps its caps.
		const bool alone = sky.texture == nullptr;
		FGameTexture *main = alone ? sky.textureBack : sky.texture;
		const bool twoLayers =
		    sky.twoLayers && !alone && sky.textureBack != nullptr && sky.textureBack != sky.texture;
		state.AlphaFunc(-1.0f);
		state.SetTextureMode(TM_OPAQUE);
		DrawDomeLayer(di, state, main, alone ? sky.xOffsetBack : sky.xOffset, sky.yOffset, sky.mirrored,
		              true);
		state.SetTextureMode(TM_NORMAL);
		if (twoLayers)
		{
			state.AlphaFunc(0.0f);
			DrawDomeLayer(di, state, sky.textureBack, sky.xOffsetBack, sky.yOffset, false, false);
		}
	}
	// The level's sky fog: the fade colour laid over the whole sky, as opaque as the level says.
	// A full-bright view sees through fog, the sky's as well.
	const int skyfog = di->Level != nullptr ? di->Level->skyfog : 0;
	if (box == nullptr && skyfog > 0 && (sky.fadeColor & 0xffffff) != 0 && !(di->FullbrightFlags & 1))
	{
		state.EnableTexture(false);
		state.AlphaFunc(-1.0f);
		state.SetColor(float((sky.fadeColor >> 16) & 255) / 255, float((sky.fadeColor >> 8) & 255) / 255,
		               float(sky.fadeColor & 255) / 255, float(std::min(skyfog, 255)) / 255);
		// A tetrahedron round the eye, well past the near plane, covers every direction.
		const DVector3 eye = di->Viewpoint.Pos;
		const double r = 1000;
		const double corners[4][3] = {{1, -1, 1}, {1, -1, -1}, {-1, -1, 0}, {0, 1, 0}};
		const int faces[4][3] = {{0, 1, 2}, {0, 1, 3}, {2, 0, 3}, {1, 2, 3}};
		auto [v, first] = state.AllocVertices(12);
		for (int f = 0; f < 4; f++)
			for (int k = 0; k < 3; k++)
			{
				const double *c = corners[faces[f][k]];
				v[f * 3 + k] = {float(eye.X + c[0] * r),
				                float(eye.Z + c[1] * r),
				                float(eye.Y + c[2] * r),
				                -1.0f,
				                0,
				                0,
				                0,
				                0};
			}
		state.Draw(DT_Triangles, int(first), 12);
		state.EnableTexture(true);
		state.SetColor(1, 1, 1, 1);
	}
	state.SetRenderStyle(FBlendStyle{1, 1, 0, 0});
	state.mLightMode = savedMode;
	state.EnableDepthTest(true);
	state.SetDepthMask(true);
}
