// The particles of the hardware view: each particle linked to a subsector the walk reaches
// becomes a sprite piece at its interpolated place: a square across the view, its own picture or
// the round or smooth particle picture tinted with its colour (untextured with
// gl_particles_style 0), lit by its sector or full bright, in its legacy style. Visual thinkers
// linked there become sprites of their own picture, placed by its offsets and their scale.
#include <algorithm>
#include <cmath>

#include "framework/console/cvars.h"
#include "presentation/renderview/subsectordrawlists.h"
#include "framework/platform/renderstats.h"
#include "framework/scriptruntime/objects/legacyrenderstyles.h"
#include "framework/textures/gametexture.h"
#include "framework/textures/texturemanager.h"
#include "framework/utility/services/textureservice.h"
#include "simulation/records/actorflags.h"
#include "simulation/records/ffloor.h"
#include "simulation/records/linesides.h"
#include "simulation/records/levellocals.h"
#include "simulation/records/mapgeometry.h"
#include "simulation/actors/visualthinker.h"
#include "simulation/records/particle.h"
#include "presentation/hwrenderer/drawinfo.h"
#include "presentation/hwrenderer/portals.h"
#include "presentation/hwrenderer/sprites.h"
#include "presentation/renderview/particleanimation.h"
#include "presentation/renderview/spritelight.h"
#include "presentation/renderview/viewsetup.h"

CVAR(Bool, gl_light_particles, true, CVF_Archive | 0x400, nullptr);
EXTERN_CVAR(Int, gl_particles_style);
EXTERN_CVAR(Bool, gl_billboard_particles);

namespace
{
	// The particle's flag bits the drawing reads beyond those the world names.
	constexpr uint16_t NoBillboardBit = 0x100, FacingBits = 0x1800, FacingCamera = 0x800,
	                   RollCentreBit = 0x2000;

	// The particle's own picture at `time`: the frame of its own animation, or its texture as
	// the level's animations show it now; none for a missing or empty one.
	FGameTexture *ShownTexture(const FParticle &particle, double time)
	{
		if (particle.Texture <= 0 || particle.Texture >= TexMan.NumTextures()) return nullptr;
		const int own = R_ParticleAnimationFrame(particle, time);
		return HW_DrawableTexture(own >= 0 ? own : TexMan.ShownTexture(particle.Texture));
	}

	// A fixed colour map lights every particle alike, without fog.
	bool FixedColormapView(const HWDrawInfo *di)
	{
		return (di->FullbrightFlags & 1) != 0;
	}

	// A particle's light and colours at height `z` of `sector`, from `light` (the sector's
	// level for it): full bright, under the view's fixed colour map, or in the 3D-floor light
	// band it is in.
	void LightParticle(const HWDrawInfo *di, HWSpritePiece &piece, const Sector *sector, double x, double y,
	                   double z, int light)
	{
		piece.lightlevel = piece.fullbright ? 255 : std::clamp(light, 0, 255);
		piece.LightColor = piece.fullbright ? 0xffffff : SpriteLightColor(sector) & 0xffffff;
		piece.Desaturation = sector->Colormap.Desaturation;
		if (!piece.fullbright)
		{
			piece.BlendFactor = sector->Colormap.BlendFactor;
			piece.FadeColor = sector->Colormap.FadeColor;
			piece.FogDensity = sector->Colormap.FogDensity;
		}
		if (FixedColormapView(di))
		{
			piece.LightColor = 0xffffff;
			piece.FadeColor = 0;
			return;
		}
		if (piece.fullbright || sector->e == nullptr || sector->e->lightlist.Size() == 0) return;
		// The first band whose lower plane (the next band's, the floor under the last) lies below.
		const TDynArray<FLightListEntry> &bands = sector->e->lightlist;
		for (unsigned i = 0; i < bands.Size(); i++)
		{
			const double lower =
			    i + 1 < bands.Size() ? bands[i + 1].plane.ZatPoint(x, y) : sector->floorplane.ZatPoint(x, y);
			if (!(lower < z)) continue;
			const FLightListEntry &band = bands[i];
			if (band.p_lightlevel != nullptr) piece.lightlevel = std::clamp(int(*band.p_lightlevel), 0, 255);
			piece.LightColor =
			    SpriteLightColorOf(band.extra_colormap, sector->SpecialColors[4], sector->Level) & 0xffffff;
			piece.Desaturation = band.extra_colormap.Desaturation;
			piece.BlendFactor = band.extra_colormap.BlendFactor;
			break;
		}
	}

	// Queues a particle's piece, cut into the light bands of its sector it reaches unless it is
	// full bright or the view has a fixed colour map.
	void QueueParticle(HWDrawInfo *di, const HWSpritePiece &piece, const Sector *sector)
	{
		const bool banded =
		    !piece.fullbright && !FixedColormapView(di) &&
		    HWSpritePiece::QueueByLightBands(di, piece, sector, piece.x, piece.y,
		                                     [](int level) { return std::clamp(level, 0, 255); });
		if (!banded) di->QueueSprite(piece);
		rsSprites++;
	}

	// The render subsector a particle stands in, for the dynamic lights of its section.
	const Subsector *ParticleSubsector(const HWDrawInfo *di, const FParticle &particle, double x, double y)
	{
		if (particle.subsector != nullptr) return particle.subsector;
		return di->Level != nullptr ? di->Level->FindRenderSubsectorAt(ToFixed(x), ToFixed(y)) : nullptr;
	}
} // namespace

int HW_ParticleAnimationFrame(const FParticle &particle, double time)
{
	const int own = R_ParticleAnimationFrame(particle, time);
	return own >= 0 ? own : particle.Texture;
}

void HWSpritePiece::FromSubsectorParticles(HWDrawInfo *di, FRenderState &state, Subsector *sub)
{
	FLevelLocals *level = di->Level;
	if (level == nullptr || sub == nullptr || sub->sector == nullptr) return;
	const unsigned index = unsigned(sub->Index());
	// Lit as the view sees the leaf's sector: through its height transfer, when it has one.
	Sector *sector = di->DrawnSector(sub->sector, false);
	// Through a line portal, what stands behind the portal's far line is not seen.
	const auto hidden = [di](const DVector3 &p)
	{ return di->ClipPortal != nullptr && !di->ClipPortal->TestPoint(p.X, p.Y); };
	if (const auto *thinkers = SubsectorDrawLists.VisualThinkers(level, index))
		for (DVisualThinker *thinker : *thinkers)
			if (thinker != nullptr && !thinker->IsDestroyed() && !hidden(thinker->PT.Pos))
				FromVisualThinker(di, state, thinker, sector);
	// The links are only followed as far as there are particles, whatever the list holds.
	unsigned left = level->Particles.Size();
	for (uint16_t i = SubsectorDrawLists.FirstParticle(level, index);
	     i != NO_PARTICLE && i < level->Particles.Size() && left > 0;
	     i = SubsectorDrawLists.NextParticle(i), left--)
		if (!hidden(level->Particles[i].Pos)) FromParticle(di, state, level->Particles[i], sector);
}

void HWSpritePiece::FromVisualThinker(HWDrawInfo *di, FRenderState &, DVisualThinker *thinker, Sector *sector)
{
	if (thinker == nullptr || thinker->IsDestroyed() || sector == nullptr) return;
	const FParticle &particle = thinker->PT;
	if (!(particle.Alpha > 0)) return;
	const FRenderViewpoint &vp = di->Viewpoint;
	const bool paused = ViewGamePausedHook != nullptr && ViewGamePausedHook();
	const double f = paused || thinker->IsFrozen() ? 0.0 : vp.TicFrac;
	const FLevelLocals *level = di->Level;
	const double now = (level != nullptr ? level->maptime : 0) + f;
	FGameTexture *texture = ShownTexture(particle, now);
	if (texture == nullptr) return;
	HWSpritePiece piece;
	piece.texture = texture;
	piece.fullbright = (particle.Flags & SPF_FULLBRIGHT) != 0;
	piece.trans = std::min(particle.Alpha, 1.0f);
	const FVector3 at = thinker->GetInterpolatedPosition(f);
	LightParticle(di, piece, sector, at.X, at.Y, at.Z, thinker->GetLightLevel(sector));
	piece.particleSubsector = ParticleSubsector(di, particle, at.X, at.Y);
	const int style = particle.Style > 0 && particle.Style <= 18 ? particle.Style : 6;
	piece.RenderStyle = LegacyRenderStyleTable[style];
	piece.ThingColor = 0xff000000u | (particle.Color & 0xffffff);
	piece.translation = int32_t(thinker->Translation.index());

	if (particle.Flags & SPF_ROLL)
	{
		piece.roll = thinker->GetInterpolatedRoll(f);
		piece.renderFlags |= ARF1_ROLLSPRITE;
		if (particle.Flags & RollCentreBit) piece.renderFlags |= ARF1_ROLLCENTER;
	}
	if (*gl_billboard_particles && !(particle.Flags & NoBillboardBit))
		piece.renderFlags |= ARF1_FORCEXYBILLBOARD;

	// The picture's offsets and the thinker's scale, in square pixels unless it asks otherwise.
	const double stretch = level != nullptr && level->pixelstretch > 0 ? level->pixelstretch : 1.2;
	piece.pixelStretch = float(stretch);
	double sx = thinker->Scale.X / texture->ScaleX, sy = thinker->Scale.Y / texture->ScaleY;
	if ((particle.Flags & 0x4040) == 0x40)
	{
		sx *= std::sqrt(stretch);
		sy /= std::sqrt(stretch);
	}
	const double w = texture->TexelWidth * sx, h = texture->TexelHeight * sy;
	const double left = texture->LeftOffset[SpriteAdjustHardware] * sx,
	             top = texture->TopOffset[SpriteAdjustHardware] * sy;
	const double offx = thinker->GetDrawOffset(false), offy = thinker->GetDrawOffset(true);
	double leftEdge;
	if (thinker->bXFlip)
	{
		piece.uLeft = 1, piece.uRight = 0;
		leftEdge = left - w + offx;
	}
	else
		leftEdge = -left + offx;
	if (thinker->bYFlip) std::swap(piece.vTop, piece.vBottom);
	const double rightEdge = leftEdge + w;
	const double rx = std::sin(vp.Yaw * M_PI / 180), ry = -std::cos(vp.Yaw * M_PI / 180);
	const double x = at.X, y = at.Y, z = at.Z;
	piece.x = float(x), piece.y = float(y), piece.z = float(z);
	piece.x1 = float(x + leftEdge * rx), piece.y1 = float(y + leftEdge * ry);
	piece.x2 = float(x + rightEdge * rx), piece.y2 = float(y + rightEdge * ry);
	piece.z1 = float(z + top + offy), piece.z2 = float(z + top + offy - h);
	piece.depth = float((x - vp.Pos.X) * -ry + (y - vp.Pos.Y) * rx);
	piece.blendmode = BlendTranslucent;
	QueueParticle(di, piece, sector);
}

void HWSpritePiece::FromParticle(HWDrawInfo *di, FRenderState &, const FParticle &particle, Sector *sector)
{
	if (!(particle.Alpha > 0) || sector == nullptr) return;
	const FRenderViewpoint &vp = di->Viewpoint;
	HWSpritePiece piece;
	const int sky = TextureService->SkyFlat();
	const int light = sector->GetTexture(SECTOR_CEILING).GetIndex() == sky ? sector->GetCeilingLight()
	                                                                       : sector->GetFloorLight();
	piece.fullbright = (particle.Flags & SPF_FULLBRIGHT) != 0;
	piece.trans = std::min(particle.Alpha, 1.0f);
	const int style = particle.Style > 0 && particle.Style <= 18 ? particle.Style : 6;
	piece.RenderStyle = LegacyRenderStyleTable[style];
	piece.ThingColor = 0xff000000u | (particle.Color & 0xffffff);

	// Paused or frozen, a particle stands where it is.
	const FLevelLocals *level = di->Level;
	const bool paused = ViewGamePausedHook != nullptr && ViewGamePausedHook();
	const bool frozen = level != nullptr && level->frozen && !(particle.Flags & SPF_NOTIMEFREEZE);
	const double f = paused || frozen ? 0.0 : vp.TicFrac;

	const int pictureStyle = *gl_particles_style;
	FGameTexture *texture = ShownTexture(particle, (level != nullptr ? level->maptime : 0) + f);
	bool smooth = texture != nullptr;
	if (texture == nullptr && pictureStyle == 1) texture = HW_DrawableTexture(TexMan.ParticleTexture);
	if (texture == nullptr && pictureStyle == 2)
	{
		texture = HW_DrawableTexture(TexMan.ParticleTexture2);
		smooth = true;
	}
	piece.texture = texture;

	const double x = particle.Pos.X + particle.Vel.X * f, y = particle.Pos.Y + particle.Vel.Y * f,
	             z = particle.Pos.Z + particle.Vel.Z * f;
	LightParticle(di, piece, sector, x, y, z, light);
	piece.particleSubsector = ParticleSubsector(di, particle, x, y);
	if (particle.Flags & SPF_ROLL)
	{
		piece.roll = float(particle.Roll + particle.RollVel * f);
		piece.renderFlags |= ARF1_ROLLSPRITE;
		if (particle.Flags & RollCentreBit) piece.renderFlags |= ARF1_ROLLCENTER;
	}
	if (*gl_billboard_particles && !(particle.Flags & NoBillboardBit))
		piece.renderFlags |= ARF1_FORCEXYBILLBOARD;
	if (particle.TTL > 0 && (particle.Flags & FacingBits) == FacingCamera)
		piece.renderFlags2 |= ARF2_BILLBOARDFACECAMERA;

	// Half the square's side: the round and smooth pictures are drawn larger, as their edges fade.
	const double k = smooth ? 2.5 / 7 : pictureStyle == 1 ? 1.3 / 7 : 1.0 / 7;
	const double stretch = level != nullptr && level->pixelstretch > 0 ? level->pixelstretch : 1.2;
	piece.pixelStretch = float(stretch);
	const double s = k * particle.Size / std::sqrt(stretch);
	const double vx = std::cos(vp.Yaw * M_PI / 180), vy = std::sin(vp.Yaw * M_PI / 180);
	const double a = stretch * vx * s, b = vy * s;
	piece.x = float(x), piece.y = float(y), piece.z = float(z);
	piece.x1 = float(x - b), piece.y1 = float(y + a);
	piece.x2 = float(x + b), piece.y2 = float(y - a);
	piece.z1 = float(z + s), piece.z2 = float(z - s);
	piece.depth = float((x - vp.Pos.X) * vx + (y - vp.Pos.Y) * vy);
	piece.blendmode = smooth || piece.trans < 0.9999999f ? BlendTranslucent : BlendOpaque;
	QueueParticle(di, piece, sector);
}
