// Sector, side and level property operations (sectorproperties.h). A plane's glow comes from its
// own colour or from the glow GLDEFS gives its texture; texture changes are told to the level
// mesh; the sector action class comes from scripts.
#include "simulation/world/sectorproperties.h"

#include <algorithm>
#include <unordered_set>

#include "simulation/records/actor.h"
#include "simulation/records/actorflags.h"
#include "framework/utility/detmath.h"
#include "simulation/gamedata/mapinfo/levelinfo.h"
#include "simulation/records/levellocals.h"
#include "framework/utility/narrowing.h"
#include "simulation/world/playsimservice.h"
#include "framework/scriptruntime/objects/serializer.h"
#include "framework/textures/gametexture.h"
#include "framework/textures/texturemanager.h"
#include "framework/utility/services/textureservice.h"
#include "simulation/gamedata/terrain.h"
#include "framework/scriptruntime/vm/vm.h"
#include "simulation/records/levelmeshservice.h"

// Answers light, glow, terrain and friction queries for sectors and sides, and applies property
// changes to them, up to a texture swap across the whole level. The queries share one pattern: a
// value set on the sector, plane or side itself wins, and the texture's or a default value fills
// in otherwise. Changes are written to the records first and then, where surfaces depend on them,
// reported to the level mesh. Vertex height lists are rebuilt here after plane moves have marked
// them stale, and sector action chains are run through a virtual function that scripts supply.
CUSTOM_CVAR(Int, r_fakecontrast, 1, CVF_Archive, "0 no wall shading, 1 walls along an axis, 2 every wall")
{
	if (self < 0)
		self = 1;
	else if (self > 2)
		self = 2;
}

namespace
{
	// A plane's GlowColor has two special values: this one switches the glow off even over a
	// glowing texture, and 0 asks the texture. Any other value is the plane's own colour.
	constexpr uint32_t NO_GLOW = 0xFFFFFFFF;
	constexpr int SPECIAL_FORCEFIELD = 33;
	// The texture use types of walls and flats in the texture service's look-ups.
	constexpr int USE_WALL = 1;
	constexpr int USE_FLAT = 2;

	// Absolute light is returned as stored. Relative light is added in 64 bits and held to the
	// 16-bit range, so 32000 + 1000 gives 32767 instead of wrapping.
	int PlaneLight(const Sector &sec, int pos)
	{
		const SectorPlanePart &plane = sec.planes[pos];
		if (plane.Flags & PLANEF_ABSLIGHTING) return plane.Light;
		return int(std::clamp<int64_t>(int64_t(sec.lightlevel) + plane.Light, INT16_MIN, INT16_MAX));
	}

	// The glow a plane's texture gives it: a texture GLDEFS made glowing, or, for one whose glow
	// colour was given rather than taken from its picture, the animation frame it shows, which
	// must glow itself. The colour is the given one or the picture's average.
	bool TextureGlow(FTexHandle texture, uint32_t *color, float *height)
	{
		constexpr int32_t GlowFromPicture = 0x10;
		// The outputs are written only on success, so after a false answer the caller still has
		// its own values.
		FGameTexture *tex = TexMan.GetGameTexture(texture.texnum);
		if (tex == nullptr || !(tex->Flags & GTexf_Glowing)) return false;
		if (!(tex->Flags & GlowFromPicture))
		{
			tex = TexMan.GetGameTexture(TexMan.ShownTexture(texture.texnum));
			if (tex == nullptr || !(tex->Flags & GTexf_Glowing)) return false;
		}
		float rgb[3];
		tex->GetGlowColor(rgb);
		// A picture whose average is black stops glowing there.
		if (!(tex->Flags & GTexf_Glowing)) return false;
		*color = tex->GlowColor & 0xFFFFFF;
		*height = float(tex->GlowHeight);
		return true;
	}

	// Rounded to the nearest integer, ties to even, whatever the rounding mode; the values are
	// light shades, far inside 32 bits.
	int RoundToEven(double value)
	{
		return int32_t(det_BinaryAngle(value));
	}
} // namespace

FSerializer &Serialize(FSerializer &arc, const char *key, SecSpecial &spec, SecSpecial *)
{
	// When the object can't be opened, spec keeps the values it came with, and EndObject is not
	// called.
	if (arc.BeginObject(key))
	{
		arc("special", spec.special)("damageamount", spec.damageamount)("damagetype", spec.damagetype)(
		    "damageinterval", spec.damageinterval)("leakydamage", spec.leakydamage)("flags", spec.Flags);
		arc.EndObject();
	}
	return arc;
}

int Sector::GetFloorLight() const
{
	return PlaneLight(*this, SECTOR_FLOOR);
}

int Sector::GetCeilingLight() const
{
	return PlaneLight(*this, SECTOR_CEILING);
}

void Sector::SetColor(uint32_t color, int desaturation)
{
	Colormap.LightColor = color;
	Colormap.Desaturation = uint8_t(desaturation);
	UpdateColormaps();
	// The level mesh keeps each surface's light with the colour map in it: it is lit again.
	LevelMeshUpdates->NotifySectorLightChanged(this);
}

void Sector::SetFade(uint32_t color)
{
	Colormap.FadeColor = color;
	UpdateColormaps();
	LevelMeshUpdates->NotifySectorLightChanged(this);
}

void Sector::SetFogDensity(int density)
{
	Colormap.FogDensity = uint16_t(density);
}

void Sector::GetSpecial(SecSpecial *spec) const
{
	spec->damagetype = damagetype;
	spec->damageamount = damageamount;
	spec->special = special;
	spec->damageinterval = damageinterval;
	spec->leakydamage = leakydamage;
	// Only the flags that belong to the special travel in the record; SetSpecial masks them again
	// and leaves the sector's other flags as they were.
	spec->Flags = Flags & SECTOR_SPECIAL_FLAGS;
}

void Sector::SetSpecial(const SecSpecial *spec)
{
	damagetype = spec->damagetype;
	damageamount = spec->damageamount;
	special = spec->special;
	damageinterval = spec->damageinterval;
	leakydamage = spec->leakydamage;
	Flags = (Flags & ~SECTOR_SPECIAL_FLAGS) | (spec->Flags & SECTOR_SPECIAL_FLAGS);
}

void Sector::TransferSpecial(const Sector *model)
{
	SecSpecial spec;
	model->GetSpecial(&spec);
	SetSpecial(&spec);
}

int Sector::GetTerrain(int pos) const
{
	// The sector's own terrain number wins when it is 0 or more. A negative one defers to the
	// flat's table entry, and a flat outside the table or with a negative entry gets
	// DefaultTerrain.
	if (terrainnum[pos] >= 0) return terrainnum[pos];
	const int tex = planes[pos].Texture.GetIndex();
	if (tex < 0 || unsigned(tex) >= FlatTerrainTable.Size() || FlatTerrainTable[tex] < 0)
		return DefaultTerrain;
	return FlatTerrainTable[tex];
}

const FTerrainDef *Sector::GetFloorTerrain(int pos) const
{
	const int index = GetTerrain(pos);
	// An index outside the table falls back to the first terrain. The answer is null only when no
	// terrains are defined, which callers have to check.
	if (index >= 0 && unsigned(index) < Terrains.Size()) return &Terrains[index];
	return Terrains.Size() > 0 ? &Terrains[0] : nullptr;
}

double Sector::GetFriction(int plane, double *pmovefactor) const
{
	double f = 0.90625, m = 0.03125;
	// Friction and move factor are taken as a pair from one source: the sector's flag first, then
	// the terrain. A terrain friction of 0 counts as not set and leaves the defaults.
	if (Flags & SECF_FRICTION)
	{
		f = friction;
		m = movefactor;
	}
	else if (const FTerrainDef *terrain = GetFloorTerrain(plane);
	         terrain != nullptr && terrain->Friction != 0)
	{
		f = terrain->Friction;
		m = terrain->MoveFactor;
	}
	if (pmovefactor != nullptr) *pmovefactor = m;
	return f;
}

void Sector::RemoveForceField()
{
	for (int i = 0; i < linecount; i++)
	{
		Line *line = Lines[i];
		// Only two-sided lines still carrying the force field special are touched. As the special
		// is cleared below, a second call, or one from the sector across the line, passes them by.
		if (line->backsector == nullptr || line->special != SPECIAL_FORCEFIELD) continue;
		line->flags &= ~(ML_BLOCKING | ML_BLOCKEVERYTHING);
		line->special = 0;
		for (Side *side : line->sidedef)
			if (side != nullptr)
			{
				side->SetTexture(SIDE_MID, FTexHandle(0));
				LevelMeshUpdates->NotifySideTextureChanged(side, SIDE_MID);
			}
	}
}

void Sector::AdjustFloorClip()
{
	PlaySimService->AdjustFloorClip(this);
}

int Sector::GetFloorGlowLight(int light, const DVector3 &pos) const
{
	uint32_t color = planes[SECTOR_FLOOR].GlowColor;
	float height = planes[SECTOR_FLOOR].GlowHeight;
	if (color == NO_GLOW) return light;
	if (color == 0 && !TextureGlow(planes[SECTOR_FLOOR].Texture, &color, &height)) return light;
	const double d = pos.Z - floorplane.ZatPoint(pos.X, pos.Y);
	// Written as negated comparisons so that a height of zero, or one that is not a number, leaves
	// here before the division.
	if (!(height > 0) || !(d < height)) return light;
	// The light is blended towards the midpoint between itself and 255 as the position nears the
	// floor. With light 100, height 64 and a position 16 above the floor, f is 0.25 and the result
	// is 100 * 0.25 + 177 * 0.75 = 157.75 before conversion. Positions below the floor get the
	// full glow.
	const double f = std::max(d / height, 0.0);
	return ClampToInt(light * f + ((light + 255) >> 1) * (1 - f));
}

void Vertex::RecalcVertexHeights()
{
	heightCount = 0;
	for (int i = 0; i < sectorCount && heightList != nullptr; i++)
	{
		const Sector *sector = sectorList[i];
		for (const Secplane *plane : {&sector->ceilingplane, &sector->floorplane})
		{
			// Heights are compared as floats, so planes that differ by less than float precision
			// at this vertex share one entry. The insertion keeps the list ascending, which the
			// binary search relies on.
			const float h = float(plane->ZatPoint(p));
			float *end = heightList + heightCount;
			float *at = std::lower_bound(heightList, end, h);
			if (at != end && *at == h) continue;
			// The list holds two heights a sector: there is always room.
			std::copy_backward(at, end, end + 1);
			*at = h;
			heightCount++;
		}
	}
	// Fewer than three distinct heights are reported as none. Two sectors with floors at 0 and 16
	// and ceilings at 128 keep the list 0, 16, 128; with equal floors only two heights remain and
	// the count becomes 0.
	if (heightCount < 3) heightCount = 0;
	heightsDirty = false;
}

bool Sector::GetWallGlow(float topglow[4], float bottomglow[4]) const
{
	bool glows = false;
	// The fourth component carries the glow height, not an alpha. It starts at 0 so that a plane
	// skipped below reads as no glow; that plane's colour components stay unwritten.
	topglow[3] = bottomglow[3] = 0;
	for (int pos : {SECTOR_CEILING, SECTOR_FLOOR})
	{
		float *out = pos == SECTOR_CEILING ? topglow : bottomglow;
		uint32_t color = planes[pos].GlowColor;
		float height = planes[pos].GlowHeight;
		if (color == NO_GLOW) continue;
		if (color == 0)
		{
			if (!TextureGlow(planes[pos].Texture, &color, &height)) continue;
			glows = true;
		}
		else if (height > 0)
		{
			glows = true;
		}
		out[0] = ((color >> 16) & 255) / 255.f;
		out[1] = ((color >> 8) & 255) / 255.f;
		out[2] = (color & 255) / 255.f;
		out[3] = height;
	}
	return glows;
}

bool Sector::TriggerSectorActions(AActor *activator, int activation)
{
	if (AActor::Checked(SecActTarget) == nullptr) return false;

	// The virtual is looked up once per class the scripts define; a restart makes a new one.
	static PClassInfo *actionClass = nullptr;
	static int actionIndex = -1;
	PClassInfo *current = PClassInfo::FindClass(FName("SectorAction"));
	// The class pointer serves as the cache key, so the index is looked up again only when the
	// scripts' class has changed.
	if (current != actionClass)
	{
		actionClass = current;
		actionIndex = current != nullptr ? GetVirtualIndex(current, "TriggerAction") : -1;
	}

	bool fired = false;
	// A chain that leads back into itself ends where it would repeat.
	std::unordered_set<const AActor *> met;
	for (AActor *action = SecActTarget; action != nullptr && met.insert(action).second;)
	{
		// The next link is read before the script runs, since the action may be destroyed below. A
		// destroyed successor is unlinked and ends the walk.
		AActor *next = action->tracer;
		if (next != nullptr && next->IsDestroyed())
		{
			action->tracer = nullptr;
			next = nullptr;
		}
		PClassInfo *cls = action->GetClass();
		if (actionIndex >= 0 && cls->IsDescendantOf(actionClass) &&
		    unsigned(actionIndex) < cls->Virtuals.Size() && cls->Virtuals[actionIndex] != nullptr)
		{
			VMValue params[3] = {VMValue(static_cast<DObject *>(action)),
			                     VMValue(static_cast<DObject *>(activator)), VMValue(activation)};
			int result = 0;
			VMReturn ret(&result);
			VMCall(cls->Virtuals[actionIndex], params, 3, &ret, 1);
			// A nonzero result counts as fired but doesn't stop the chain; later actions still get
			// their turn. An action with the standstill flag is used up by firing.
			if (result != 0)
			{
				fired = true;
				if (action->flags4 & AF4_STANDSTILL) action->Destroy();
			}
		}
		action = next;
	}
	return fired;
}

int Side::GetLightLevel(bool foggy, int baseLight, int part, bool noabsolute, int *fakecontrast) const
{
	// Shifting by the part index relies on the three per-part flags being adjacent bits in the
	// order top, middle, bottom.
	const uint16_t partFlag = uint16_t(WALLF_ABSLIGHTING_TOP << part);
	if (!noabsolute)
	{
		if (Flags & partFlag)
			baseLight = TierLights[part];
		else if (Flags & WALLF_ABSLIGHTING)
			baseLight = Light + TierLights[part];
	}
	if (fakecontrast != nullptr) *fakecontrast = 0;

	const FLevelLocals *level = sector != nullptr ? sector->Level : nullptr;
	const LevelInfo *info = level != nullptr ? level->info : nullptr;
	const bool forced = level != nullptr && (level->flags3 & LEVEL3_FORCEFAKECONTRAST);
	if ((!foggy || forced) && !(Flags & WALLF_NOFAKECONTRAST) && *r_fakecontrast != 0 && linedef != nullptr)
	{
		// Level info keeps the shades halved, to fit the MAPINFO range in 8 bits.
		const int vertical = info != nullptr ? info->vertwallshade * 2 : 0;
		const int horizontal = info != nullptr ? info->horizwallshade * 2 : 0;
		const bool smooth = (level != nullptr && (level->flags2 & LEVEL2_SMOOTHLIGHTING)) ||
		                    (Flags & WALLF_SMOOTHLIGHTING) || *r_fakecontrast == 2;
		const DVector2 delta = linedef->Delta();
		// Testing delta.X first also keeps the slope division away from zero. Smooth shading goes
		// from the horizontal shade to the vertical one by the line's angle: with 16 vertical and
		// -16 horizontal, a 45 degree wall gets 0. Without it, only walls along an axis are
		// shaded.
		int shade;
		if (smooth)
			shade =
			    delta.X == 0
			        ? vertical
			        : RoundToEven((vertical - horizontal) * std::abs(det_atan(delta.Y / delta.X) / 1.57079) +
			                      horizontal + 0.000000015);
		else
			shade = delta.X == 0 ? vertical : delta.Y == 0 ? horizontal : 0;
		// A caller that passes the pointer gets the shade separately and the returned light
		// excludes it.
		if (fakecontrast != nullptr)
			*fakecontrast = shade;
		else
			baseLight += shade;
	}
	if (noabsolute) return baseLight;
	// The side's relative light is added only if no absolute flag already set the base, and in fog
	// only when the side asks for it. Base 160, shade 16, side light 10 and part light -5 give
	// 181.
	if (!(Flags & (WALLF_ABSLIGHTING | partFlag)) && (!foggy || (Flags & WALLF_LIGHT_FOG)))
		return baseLight + Light + TierLights[part];
	return baseLight;
}

bool FLevelLocals::AlignFlat(int linenum, int side, int plane)
{
	if (linenum < 0 || unsigned(linenum) >= lines.Size() || (plane != 0 && plane != 1)) return false;
	const Line &line = lines[linenum];
	Sector *sec = side == 1 ? line.backsector : line.frontsector;
	if (sec == nullptr) return false;
	const double angle = det_atan2(line.delta.Y, line.delta.X) * 57.29577951308232;
	const uint32_t normal = det_BinaryAngle((angle - 90) * det_DegToBam);
	// The line's distance from the map origin along its right-hand normal. A line running east at
	// y = 128 has angle 0 and a normal of -90 degrees, so dist is -128; its front sector gets
	// offset 128 and angle 0, its back sector -128 and -180.
	const double dist =
	    FQuarterSineTable::Cos(normal) * line.v1->p.X + FQuarterSineTable::Sin(normal) * line.v1->p.Y;
	SectorPlanePart &part = sec->planes[plane];
	if (side == 1)
	{
		part.baseyoffs = dist;
		part.baseangle = -(angle + 180);
	}
	else
	{
		part.baseyoffs = -dist;
		part.baseangle = -angle;
	}
	return true;
}

void FLevelLocals::ReplaceTextures(const char *fromname, const char *toname, int flags)
{
	if (fromname == nullptr || toname == nullptr) return;
	// Set bits exclude a part from the swap. Exactly 7 excludes all walls and just saves the loop,
	// as 24 does for flats below; flags of 8 change walls and ceilings but no floors.
	if (flags != 7)
	{
		const int from = TextureService->GetTextureID(fromname, USE_WALL);
		const int to = TextureService->GetTextureID(toname, USE_WALL);
		// The flags keep upper (4), middle (2) and lower (1) textures in that part order.
		static constexpr int keep[3] = {4, 2, 1};
		for (Side &side : sides)
			for (int part = SIDE_TOP; part <= SIDE_BOTTOM; part++)
				if (!(flags & keep[part]) && side.GetTexture(part).GetIndex() == from)
				{
					side.SetTexture(part, FTexHandle(to));
					LevelMeshUpdates->NotifySideTextureChanged(&side, part);
				}
	}
	if (flags != 24)
	{
		const int from = TextureService->GetTextureID(fromname, USE_FLAT);
		const int to = TextureService->GetTextureID(toname, USE_FLAT);
		for (Sector &sec : sectors)
		{
			if (!(flags & 8) && sec.GetTexture(SECTOR_FLOOR).GetIndex() == from)
			{
				sec.SetTexture(SECTOR_FLOOR, FTexHandle(to));
				LevelMeshUpdates->NotifyFloorTextureChanged(&sec);
				// A different flat may bring a different terrain, so the things' floor clip is
				// worked out again. This has to follow SetTexture; replacing a flat with itself
				// needs none of it.
				if (from != to) sec.AdjustFloorClip();
			}
			if (!(flags & 16) && sec.GetTexture(SECTOR_CEILING).GetIndex() == from)
			{
				sec.SetTexture(SECTOR_CEILING, FTexHandle(to));
				LevelMeshUpdates->NotifyCeilingTextureChanged(&sec);
			}
		}
	}
}
