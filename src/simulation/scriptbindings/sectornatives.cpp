// The script side of a sector's planes and fields: plane transforms, flags, light and glow,
// textures and texture heights, the light level and the extended colours, the special record,
// attached sectors, tags and the neighbour searches of the movers. Scripts choose the plane
// number, so every plane native checks it first: setters outside 0..1 do nothing, getters give 0.
#include <cmath>
#include <cstdint>

#include "simulation/records/colorization.h"
#include "simulation/records/levellocals.h"
#include "simulation/records/levelmeshservice.h"
#include "framework/scriptruntime/vm/nativebinder.h"
#include "framework/utility/narrowing.h"
#include "simulation/world/sectoreffects.h"
#include "simulation/world/sectorproperties.h"
#include "simulation/gamesound/soundstarts.h"
#include "framework/utility/services/reverbservice.h"

namespace
{
	// Gives the plane's record inside the sector, or null when the number is neither floor nor
	// ceiling, for instance -1 or 2. Writes through the pointer change the sector directly.
	// Callers have to test for null before using it, which is how the range rule for script input
	// is kept.
	SectorPlanePart *Plane(Sector *sector, int pos)
	{
		return pos == SECTOR_FLOOR || pos == SECTOR_CEILING ? &sector->planes[pos] : nullptr;
	}

	// Sides that face a sector take the extended colours once any of its wall colours is set.
	void FlagFacingSides(Sector *sector)
	{
		// The flag is only ever added here. Setting the colour back to white later does not take
		// it off the sides again.
		for (int i = 0; i < sector->linecount; i++)
		{
			Line *line = sector->Lines[i];
			// Entries of the line list can be null and are passed over.
			if (line == nullptr) continue;
			// Front and back are tested separately, not as either-or: a line with this sector on
			// both sides gets both sides flagged. A one-sided line has no second side, hence the
			// null tests.
			if (line->frontsector == sector && line->sidedef[0] != nullptr)
				line->sidedef[0]->Flags |= WALLF_EXTCOLOR;
			if (line->backsector == sector && line->sidedef[1] != nullptr)
				line->sidedef[1]->Flags |= WALLF_EXTCOLOR;
		}
	}

	// Takes 64 bits so that callers can add first and limit afterwards. 40000 becomes 32767 and
	// -40000 becomes -32768, where a bare conversion to 16 bits would wrap round to the other
	// sign.
	int16_t ClampLight(int64_t light)
	{
		return int16_t(light < INT16_MIN ? INT16_MIN : light > INT16_MAX ? INT16_MAX : light);
	}

	// ---- plane transform ----

	// The level mesh keeps the flats' texture coordinates the transform gives them.
	void TransformChanged(Sector *sector, int pos)
	{
		// The transform setters below all end here. They store the new value first, so that
		// anything reading the plane during the notice finds it already changed.
		LevelMeshUpdates->NotifyPlaneLookChanged(sector, pos);
	}

	void Sector_SetXOffset(Sector *self, int pos, double o)
	{
		if (auto *p = Plane(self, pos))
		{
			// Stored and announced even when the value is the same as before, unlike the alpha,
			// light, glow and texture setters further down.
			p->xoffs = o;
			TransformChanged(self, pos);
		}
	}
	void Sector_AddXOffset(Sector *self, int pos, double o)
	{
		if (auto *p = Plane(self, pos))
		{
			// Adds to the stored offset without wrapping it: 60 and then 10 gives 70, whatever the
			// width of the texture.
			p->xoffs += o;
			TransformChanged(self, pos);
		}
	}
	double Sector_GetXOffset(Sector *self, int pos)
	{
		auto *p = Plane(self, pos);
		// A result of 0 can mean an offset of 0 or a plane number out of range; scripts cannot
		// tell the two apart.
		return p != nullptr ? p->xoffs : 0;
	}
	void Sector_SetYOffset(Sector *self, int pos, double o)
	{
		if (auto *p = Plane(self, pos))
		{
			p->yoffs = o;
			TransformChanged(self, pos);
		}
	}
	void Sector_AddYOffset(Sector *self, int pos, double o)
	{
		if (auto *p = Plane(self, pos))
		{
			p->yoffs += o;
			TransformChanged(self, pos);
		}
	}
	double Sector_GetYOffset(Sector *self, int pos, bool addbase)
	{
		auto *p = Plane(self, pos);
		if (p == nullptr) return 0;
		// The plane keeps its own offset apart from a base offset, which Sector_SetBase writes.
		// With an offset of 8 and a base of 16, this gives 24 with addbase and 8 without. The x
		// offset has no such base.
		return addbase ? p->yoffs + p->baseyoffs : p->yoffs;
	}
	void Sector_SetXScale(Sector *self, int pos, double o)
	{
		if (auto *p = Plane(self, pos))
		{
			// The scale is stored as given, with no limit on zero or negative values.
			p->xscale = o;
			TransformChanged(self, pos);
		}
	}
	double Sector_GetXScale(Sector *self, int pos)
	{
		auto *p = Plane(self, pos);
		// An invalid plane gives 0 here, not a neutral scale of 1, so a script that divides by the
		// result should have checked its plane number.
		return p != nullptr ? p->xscale : 0;
	}
	void Sector_SetYScale(Sector *self, int pos, double o)
	{
		if (auto *p = Plane(self, pos))
		{
			p->yscale = o;
			TransformChanged(self, pos);
		}
	}
	double Sector_GetYScale(Sector *self, int pos)
	{
		auto *p = Plane(self, pos);
		return p != nullptr ? p->yscale : 0;
	}
	void Sector_SetAngle(Sector *self, int pos, double o)
	{
		if (auto *p = Plane(self, pos))
		{
			// Replaces the plane's own angle only; the base angle stays and is still added by
			// readers that ask for it.
			p->angle = o;
			TransformChanged(self, pos);
		}
	}
	double Sector_GetAngle(Sector *self, int pos, bool addbase)
	{
		auto *p = Plane(self, pos);
		if (p == nullptr) return 0;
		// The sum is not brought back into one turn: an angle of 270 with a base of 180 gives 450.
		return addbase ? p->angle + p->baseangle : p->angle;
	}
	void Sector_SetBase(Sector *self, int pos, double y, double angle)
	{
		if (auto *p = Plane(self, pos))
		{
			// Both base values are replaced together, so a caller that wants to change one has to
			// pass the other's present value too. The plane's own offset and angle are left as
			// they are.
			p->baseyoffs = y;
			p->baseangle = angle;
			TransformChanged(self, pos);
		}
	}
	void Sector_SetAlpha(Sector *self, int pos, double o)
	{
		auto *p = Plane(self, pos);
		// An unchanged alpha ends the call here, which saves the level mesh a needless notice when
		// a script sets the same value each tic.
		if (p == nullptr || p->alpha == o) return;
		p->alpha = o;
		LevelMeshUpdates->NotifyPlaneLookChanged(self, pos);
	}
	double Sector_GetAlpha(Sector *self, int pos)
	{
		auto *p = Plane(self, pos);
		return p != nullptr ? p->alpha : 0;
	}

	// ---- plane flags, light and glow ----

	int Sector_GetFlags(Sector *self, int pos)
	{
		auto *p = Plane(self, pos);
		return p != nullptr ? int(p->Flags) : 0;
	}
	int Sector_GetVisFlags(Sector *self, int pos)
	{
		auto *p = Plane(self, pos);
		// Hides the four flags named here from the script, while Sector_GetFlags reports them as
		// well. A linked plane with PLANEF_ABSLIGHTING set shows the lighting flag here but not
		// PLANEF_LINKED.
		return p != nullptr ? int(p->Flags &
		                          ~uint32_t(PLANEF_BUSY | PLANEF_NOPASS | PLANEF_BLOCKSOUND | PLANEF_LINKED))
		                    : 0;
	}
	void Sector_ChangeFlags(Sector *self, int pos, int clear, int set)
	{
		auto *p = Plane(self, pos);
		if (p == nullptr) return;
		// The old flags are kept so that the test below can see which bits really changed; setting
		// a flag that was already set counts as no change.
		const uint32_t before = p->Flags;
		// Clearing comes before setting, so a bit named in both ends up set. Flags of 6 with clear
		// 2 and set 3 become 4 and then 7.
		p->Flags = (p->Flags & ~uint32_t(clear)) | uint32_t(set);
		// Whether the plane's light stands alone changes the light the level mesh keeps.
		if ((before ^ p->Flags) & PLANEF_ABSLIGHTING) LevelMeshUpdates->NotifySectorLightChanged(self);
	}
	int Sector_GetPlaneLight(Sector *self, int pos)
	{
		auto *p = Plane(self, pos);
		return p != nullptr ? p->Light : 0;
	}
	void Sector_SetPlaneLight(Sector *self, int pos, int level)
	{
		auto *p = Plane(self, pos);
		// Setting the level the plane already has does nothing and sends no notice.
		if (p == nullptr || p->Light == level) return;
		p->Light = level;
		// The plane's light is part of the sector's light the level mesh keeps for its surfaces.
		LevelMeshUpdates->NotifySectorLightChanged(self);
	}
	double Sector_GetGlowHeight(Sector *self, int pos)
	{
		auto *p = Plane(self, pos);
		return p != nullptr ? p->GlowHeight : 0;
	}
	void Sector_SetGlowHeight(Sector *self, int pos, double height)
	{
		auto *p = Plane(self, pos);
		// The comparison uses the limited value because that is what gets stored. A double such as
		// 0.1 has no exact float, so comparing the raw argument would find a difference on each
		// call and notify the mesh each time.
		if (p == nullptr || p->GlowHeight == ClampToFloat(height)) return;
		p->GlowHeight = ClampToFloat(height);
		LevelMeshUpdates->NotifyPlaneLookChanged(self, pos);
	}
	int Sector_GetGlowColor(Sector *self, int pos)
	{
		auto *p = Plane(self, pos);
		return p != nullptr ? int(p->GlowColor) : 0;
	}
	void Sector_SetGlowColor(Sector *self, int pos, int color)
	{
		auto *p = Plane(self, pos);
		// Compared in the unsigned form it is stored in. A script's -1 is thus the same as
		// 0xffffffff.
		if (p == nullptr || p->GlowColor == uint32_t(color)) return;
		p->GlowColor = uint32_t(color);
		LevelMeshUpdates->NotifyPlaneLookChanged(self, pos);
	}

	// ---- plane texture and texture height ----

	int Sector_GetTexture(Sector *self, int pos)
	{
		auto *p = Plane(self, pos);
		// Scripts handle textures as plain index numbers; Sector_SetTexture turns such a number
		// back into a handle.
		return p != nullptr ? p->Texture.GetIndex() : 0;
	}
	void Sector_SetTexture(Sector *self, int pos, int texture, bool adjustClip)
	{
		auto *p = Plane(self, pos);
		// Setting the present texture again leaves at once, and then the floor clip is not
		// adjusted either, even with adjustClip set.
		if (p == nullptr || p->Texture == FTexHandle(texture)) return;
		p->Texture = FTexHandle(texture);
		// Ceilings and floors have separate notices. The return also keeps the ceiling away from
		// the floor clip, so adjustClip has no effect on it.
		if (pos == SECTOR_CEILING)
		{
			LevelMeshUpdates->NotifyCeilingTextureChanged(self);
			return;
		}
		// Done after the new texture is stored, so that the adjustment works with the new floor
		// and not the old one.
		if (adjustClip) self->AdjustFloorClip();
		LevelMeshUpdates->NotifyFloorTextureChanged(self);
	}
	double Sector_GetPlaneTexZ(Sector *self, int pos)
	{
		auto *p = Plane(self, pos);
		return p != nullptr ? p->TexZ : 0;
	}
	void Sector_SetPlaneTexZ(Sector *self, int pos, double z)
	{
		auto *p = Plane(self, pos);
		if (p == nullptr) return;
		// A height that is no number would poison every plane query of the sector.
		if (!std::isfinite(z)) return;
		// Only a height that differs is stored and announced to the level mesh.
		if (p->TexZ != z)
		{
			p->TexZ = z;
			LevelMeshUpdates->NotifyPlaneTexZChanged(self);
		}
		// Outside the test above, so it runs for each valid call, also when the height was already
		// the stored one.
		PlaneGeometryChanged(self);
	}
	bool Sector_PlaneMoving(Sector *self, int pos)
	{
		// The number is checked first and the second half is skipped when that fails, so the
		// sector's own method sees only floor or ceiling. An invalid plane counts as not moving.
		return Plane(self, pos) != nullptr && self->PlaneMoving(pos);
	}

	// ---- whole-sector data ----

	Sector *Sector_GetHeightSec(Sector *self)
	{
		// Null means either that the sector has no height sector or that the flag tells readers to
		// ignore it. Reading the field itself would miss the second case.
		return (self->MoreFlags & SECMF_IGNOREHEIGHTSEC) ? nullptr : self->heightsec;
	}
	int Sector_GetLightLevel(Sector *self)
	{
		return self->lightlevel;
	}
	void Sector_SetLightLevel(Sector *self, int level)
	{
		// Limited to the 16-bit range before it is stored: 40000 becomes 32767.
		self->lightlevel = ClampLight(level);
		LevelMeshUpdates->NotifySectorLightChanged(self);
	}
	void Sector_ChangeLightLevel(Sector *self, int delta)
	{
		// The sum is made in 64 bits, so even the largest delta cannot overflow. From 32000,
		// adding 1000 stops at 32767; the rest is lost, and taking 1000 off again gives 31767, not
		// 32000.
		self->lightlevel = ClampLight(int64_t(self->lightlevel) + delta);
		LevelMeshUpdates->NotifySectorLightChanged(self);
	}
	int Sector_FindMinSurroundingLight(Sector *self, int max)
	{
		return self->FindMinSurroundingLight(max);
	}
	Sector *Sector_NextSpecialSector(Sector *self, int type, Sector *prev)
	{
		return self->NextSpecialSector(type, prev);
	}
	void Sector_SetColorization(Sector *self, int pos, FName name)
	{
		// Tested here directly because the next line indexes the plane array without going through
		// Plane.
		if (pos != 0 && pos != 1) return;
		// The name is resolved once, now, and the plane keeps the result of that look-up, not the
		// name.
		self->planes[pos].Colorization = FindColorization(name);
		LevelMeshUpdates->NotifyPlaneLookChanged(self, pos);
	}
	double Sector_FindShortestTextureAround(Sector *self)
	{
		return self->FindShortestTextureAround();
	}
	double Sector_FindShortestUpperAround(Sector *self)
	{
		return self->FindShortestUpperAround();
	}

	// A name or id that names no environment leaves the zone without one.
	void SetZoneEnvironment(Sector *self, FReverbEnvironment *environment)
	{
		// The environment belongs to the zone, not the sector, so the change holds for each sector
		// with the same zone number. A sector without a level, or with a zone number past the
		// table, is left alone.
		FLevelLocals *level = self->Level;
		if (level != nullptr && self->ZoneNumber < level->zones.Size())
			level->zones[self->ZoneNumber] = environment;
	}
	void Sector_SetEnvironment(Sector *self, const FString &name)
	{
		// Goes from name to id and from id to environment. A negative id means the name was not
		// found; null is then stored, which clears what the zone had before.
		const int id = ReverbService->FindEnvironmentByName(name.GetText());
		SetZoneEnvironment(self, id >= 0 ? ReverbService->FindEnvironmentByID(id) : nullptr);
	}
	void Sector_SetEnvironmentID(Sector *self, int id)
	{
		// Only the low 16 bits count as the id: 0x10005 looks up 5, and -1 looks up 65535.
		SetZoneEnvironment(self, ReverbService->FindEnvironmentByID(id & 0xffff));
	}
	int Sector_GetEnvironmentID(Sector *self)
	{
		FLevelLocals *level = self->Level;
		// Here -1 stands for a sector without a level or without a valid zone, where the plane
		// getters would give 0.
		if (level == nullptr || self->ZoneNumber >= level->zones.Size()) return -1;
		return ReverbService->EnvironmentID(level->zones[self->ZoneNumber]);
	}
	// Slots 0 and 1 are the planes, 2 and 3 the wall colours, and 4 the sprites. The wall slots
	// are announced to the level mesh through the same notice as the planes, with the slot number
	// in place of the plane.
	void Sector_SetSpecialColor(Sector *self, int index, int color)
	{
		if (index < 0 || index > 4) return;
		// The top byte is forced to full whatever the script passed: 0x00ff8000 is stored as
		// 0xffff8000.
		const uint32_t stored = uint32_t(color) | 0xff000000u;
		self->SpecialColors[index] = stored;
		// Only a wall colour other than white needs the sides flagged. The top byte is masked off
		// since it was just forced to full and says nothing about the colour.
		if ((index == 2 || index == 3) && (stored & 0xffffff) != 0xffffff) FlagFacingSides(self);
		// The sprite colour (4) is no part of the level mesh.
		if (index < 4) LevelMeshUpdates->NotifyPlaneLookChanged(self, index);
	}
	void Sector_SetAdditiveColor(Sector *self, int index, int color)
	{
		if (index < 0 || index > 4) return;
		// Stored in the same opaque form as the special colours, in an array of its own, so
		// setting one kind leaves the other as it was.
		const uint32_t stored = uint32_t(color) | 0xff000000u;
		self->AdditiveColors[index] = stored;
		if (index == 2 && stored != 0xffffffffu) FlagFacingSides(self);
		if (index < 4) LevelMeshUpdates->NotifyPlaneLookChanged(self, index);
	}
	void Sector_GetSpecial(Sector *self, TNotNull<SecSpecial, "spec"> spec)
	{
		// The record is the caller's: the sector's values are written into it, and later changes
		// to it reach the sector only through SetSpecial.
		self->GetSpecial(spec);
	}
	void Sector_SetSpecial(Sector *self, TNotNull<SecSpecial, "spec"> spec)
	{
		self->SetSpecial(spec);
	}
	const FTerrainDef *Sector_GetFloorTerrain(Sector *self, int pos)
	{
		// Any number other than the ceiling's counts as the floor, so 7 or -1 gives the floor's
		// terrain. This is an exception to the rule that invalid planes read as 0.
		return self->GetFloorTerrain(pos == SECTOR_CEILING ? SECTOR_CEILING : SECTOR_FLOOR);
	}
	// Tags are the primary level's, as the sector numbers that key them are.
	int Sector_CountTags(Sector *self)
	{
		// Looked up by the sector's index in the current level's tags, not in self->Level. With no
		// current level the sector has no tags.
		return CurrentLevel != nullptr ? CurrentLevel->tags.CountSectorTags(self->Index()) : 0;
	}
	int Sector_GetTag(Sector *self, int index)
	{
		// With no current level the answer is the number 0, so Sector_CountTags is the way to
		// learn whether there are tags to read.
		return CurrentLevel != nullptr ? CurrentLevel->tags.GetSectorTag(self->Index(), index) : 0;
	}

	// ---- neighbour and height searches ----

	using Search = double (Sector::*)(Vertex **) const;
	// Makes one native for each search named as its argument. A search fits only if it is a const
	// Sector method that returns a height and takes a single Vertex pointer to fill in; one with
	// further parameters needs a wrapper of its own, like those below.
	template <Search S> double SearchNative(Sector *self, TNativeResult<Vertex *> where)
	{
		// Starts as null, so a search that sets no vertex gives the script null and not a stray
		// pointer.
		Vertex *v = nullptr;
		const double height = (self->*S)(&v);
		*where = v;
		return height;
	}
	Sector *Sector_FindModelFloorSector(Sector *self, double height)
	{
		return self->FindModelFloorSector(height);
	}
	Sector *Sector_FindModelCeilingSector(Sector *self, double height)
	{
		return self->FindModelCeilingSector(height);
	}
	double Sector_HighestCeilingAt(Sector *self, DVector2 pos, TNativeResult<Sector *> reached)
	{
		// Starts as the sector itself, so that is what the script gets if the search writes
		// nothing there.
		Sector *found = self;
		const double height = self->HighestCeilingAt(pos, &found);
		*reached = found;
		return height;
	}
	double Sector_LowestFloorAt(Sector *self, DVector2 pos, TNativeResult<Sector *> reached)
	{
		Sector *found = self;
		const double height = self->LowestFloorAt(pos, &found);
		*reached = found;
		return height;
	}
	double Sector_NextHighestCeilingAt(Sector *self, double x, double y, double bottomz, double topz,
	                                   int flags, TNativeResult<Sector *> reached,
	                                   TNativeResult<F3DFloor *> ffloor)
	{
		// Both results start as null here, unlike the two searches above, so a script can see when
		// the search reported no sector or no 3D floor.
		Sector *sec = nullptr;
		F3DFloor *rover = nullptr;
		const double height = self->NextHighestCeilingAt(x, y, bottomz, topz, flags, &sec, &rover);
		*reached = sec;
		*ffloor = rover;
		return height;
	}
	double Sector_NextLowestFloorAt(Sector *self, double x, double y, double z, int flags, double stepheight,
	                                TNativeResult<Sector *> reached, TNativeResult<F3DFloor *> ffloor)
	{
		Sector *sec = nullptr;
		F3DFloor *rover = nullptr;
		// The flags come before the step height, and int and double convert to each other
		// silently, so swapped arguments would still compile.
		const double height = self->NextLowestFloorAt(x, y, z, flags, stepheight, &sec, &rover);
		*reached = sec;
		*ffloor = rover;
		return height;
	}

	// ---- plane moves and the effects that make them ----

	// One step of a script's own mover, with the crush rules of the engine's movers.
	int Sector_MoveFloor(Sector *self, double speed, double dest, int crush, int direction, bool hexencrush,
	                     bool instant)
	{
		// The sector's result for the step is passed back as a plain int, and the script has to
		// call again for the next step. Only the floor form takes the instant argument; the
		// ceiling form below has none.
		return self->MoveFloor(speed, dest, crush, direction, hexencrush, instant);
	}
	int Sector_MoveCeiling(Sector *self, double speed, double dest, int crush, int direction, bool hexencrush)
	{
		return self->MoveCeiling(speed, dest, crush, direction, hexencrush);
	}
	Sector *SectorEffect_GetSector(DSectorEffect *self)
	{
		return self->GetSector();
	}
} // namespace

// The functions above are local to this file, so these bindings are what makes them reachable. A
// new native needs its line here as well.
DEFINE_NATIVE_METHOD(_Sector, SetXOffset, Sector_SetXOffset);
DEFINE_NATIVE_METHOD(_Sector, AddXOffset, Sector_AddXOffset);
DEFINE_NATIVE_METHOD(_Sector, GetXOffset, Sector_GetXOffset);
DEFINE_NATIVE_METHOD(_Sector, SetYOffset, Sector_SetYOffset);
DEFINE_NATIVE_METHOD(_Sector, AddYOffset, Sector_AddYOffset);
DEFINE_NATIVE_METHOD(_Sector, GetYOffset, Sector_GetYOffset);
DEFINE_NATIVE_METHOD(_Sector, SetXScale, Sector_SetXScale);
DEFINE_NATIVE_METHOD(_Sector, GetXScale, Sector_GetXScale);
DEFINE_NATIVE_METHOD(_Sector, SetYScale, Sector_SetYScale);
DEFINE_NATIVE_METHOD(_Sector, GetYScale, Sector_GetYScale);
DEFINE_NATIVE_METHOD(_Sector, SetAngle, Sector_SetAngle);
DEFINE_NATIVE_METHOD(_Sector, GetAngle, Sector_GetAngle);
DEFINE_NATIVE_METHOD(_Sector, SetBase, Sector_SetBase);
DEFINE_NATIVE_METHOD(_Sector, SetAlpha, Sector_SetAlpha);
DEFINE_NATIVE_METHOD(_Sector, GetAlpha, Sector_GetAlpha);
DEFINE_NATIVE_METHOD(_Sector, GetFlags, Sector_GetFlags);
DEFINE_NATIVE_METHOD(_Sector, GetVisFlags, Sector_GetVisFlags);
DEFINE_NATIVE_METHOD(_Sector, ChangeFlags, Sector_ChangeFlags);
DEFINE_NATIVE_METHOD(_Sector, GetPlaneLight, Sector_GetPlaneLight);
DEFINE_NATIVE_METHOD(_Sector, SetPlaneLight, Sector_SetPlaneLight);
DEFINE_NATIVE_METHOD(_Sector, GetGlowHeight, Sector_GetGlowHeight);
DEFINE_NATIVE_METHOD(_Sector, SetGlowHeight, Sector_SetGlowHeight);
DEFINE_NATIVE_METHOD(_Sector, GetGlowColor, Sector_GetGlowColor);
DEFINE_NATIVE_METHOD(_Sector, SetGlowColor, Sector_SetGlowColor);
DEFINE_NATIVE_METHOD(_Sector, GetTexture, Sector_GetTexture);
DEFINE_NATIVE_METHOD(_Sector, SetTexture, Sector_SetTexture);
DEFINE_NATIVE_METHOD(_Sector, GetPlaneTexZ, Sector_GetPlaneTexZ);
DEFINE_NATIVE_METHOD(_Sector, SetPlaneTexZ, Sector_SetPlaneTexZ);
DEFINE_NATIVE_METHOD(_Sector, PlaneMoving, Sector_PlaneMoving);
DEFINE_NATIVE_METHOD(_Sector, MoveFloor, Sector_MoveFloor);
DEFINE_NATIVE_METHOD(_Sector, MoveCeiling, Sector_MoveCeiling);
DEFINE_NATIVE_METHOD(DSectorEffect, GetSector, SectorEffect_GetSector);
// The sector is bound as a field beside the GetSector method above, so scripts have two ways to
// reach it.
DEFINE_NATIVE_FIELD(DSectorEffect, m_Sector);
// Read through the VM's read barrier: an effect being destroyed reads as null.
DEFINE_NATIVE_FIELD_X(_Sector, Sector, floordata);
DEFINE_NATIVE_FIELD_X(_Sector, Sector, ceilingdata);
DEFINE_NATIVE_FIELD_X(_Sector, Sector, lightingdata);
// The group number is read straight from the sector, with no native function in between.
DEFINE_NATIVE_FIELD_X(_Sector, Sector, PortalGroup);
DEFINE_NATIVE_METHOD(_Sector, GetHeightSec, Sector_GetHeightSec);
DEFINE_NATIVE_METHOD(_Sector, GetLightLevel, Sector_GetLightLevel);
DEFINE_NATIVE_METHOD(_Sector, SetLightLevel, Sector_SetLightLevel);
DEFINE_NATIVE_METHOD(_Sector, ChangeLightLevel, Sector_ChangeLightLevel);
DEFINE_NATIVE_METHOD(_Sector, FindMinSurroundingLight, Sector_FindMinSurroundingLight);
DEFINE_NATIVE_METHOD(_Sector, NextSpecialSector, Sector_NextSpecialSector);
DEFINE_NATIVE_METHOD(_Sector, FindShortestTextureAround, Sector_FindShortestTextureAround);
DEFINE_NATIVE_METHOD(_Sector, SetColorization, Sector_SetColorization);
DEFINE_NATIVE_METHOD(_Sector, FindShortestUpperAround, Sector_FindShortestUpperAround);
DEFINE_NATIVE_METHOD(_Sector, SetEnvironment, Sector_SetEnvironment);
DEFINE_NATIVE_METHOD(_Sector, SetEnvironmentID, Sector_SetEnvironmentID);
DEFINE_NATIVE_METHOD(_Sector, GetEnvironmentID, Sector_GetEnvironmentID);
DEFINE_NATIVE_METHOD(_Sector, SetSpecialColor, Sector_SetSpecialColor);
DEFINE_NATIVE_METHOD(_Sector, SetAdditiveColor, Sector_SetAdditiveColor);
DEFINE_NATIVE_METHOD(_Sector, GetSpecial, Sector_GetSpecial);
DEFINE_NATIVE_METHOD(_Sector, SetSpecial, Sector_SetSpecial);
DEFINE_NATIVE_METHOD(_Sector, GetFloorTerrain, Sector_GetFloorTerrain);
DEFINE_NATIVE_METHOD(_Sector, CountTags, Sector_CountTags);
DEFINE_NATIVE_METHOD(_Sector, GetTag, Sector_GetTag);
// The searches bound through the template have no wrapper by name above; the template argument
// alone decides which one runs, so it has to agree with the script name beside it.
DEFINE_NATIVE_METHOD(_Sector, FindLowestFloorSurrounding, SearchNative<&Sector::FindLowestFloorSurrounding>);
DEFINE_NATIVE_METHOD(_Sector, FindHighestFloorSurrounding,
                     SearchNative<&Sector::FindHighestFloorSurrounding>);
DEFINE_NATIVE_METHOD(_Sector, FindNextHighestFloor, SearchNative<&Sector::FindNextHighestFloor>);
DEFINE_NATIVE_METHOD(_Sector, FindNextLowestFloor, SearchNative<&Sector::FindNextLowestFloor>);
DEFINE_NATIVE_METHOD(_Sector, FindLowestCeilingSurrounding,
                     SearchNative<&Sector::FindLowestCeilingSurrounding>);
DEFINE_NATIVE_METHOD(_Sector, FindHighestCeilingSurrounding,
                     SearchNative<&Sector::FindHighestCeilingSurrounding>);
DEFINE_NATIVE_METHOD(_Sector, FindNextLowestCeiling, SearchNative<&Sector::FindNextLowestCeiling>);
DEFINE_NATIVE_METHOD(_Sector, FindNextHighestCeiling, SearchNative<&Sector::FindNextHighestCeiling>);
// The two Point searches share the form of the neighbour searches, a height with the vertex where
// it was found, and so go through the same template.
DEFINE_NATIVE_METHOD(_Sector, FindHighestFloorPoint, SearchNative<&Sector::FindHighestFloorPoint>);
DEFINE_NATIVE_METHOD(_Sector, FindLowestCeilingPoint, SearchNative<&Sector::FindLowestCeilingPoint>);
DEFINE_NATIVE_METHOD(_Sector, FindModelFloorSector, Sector_FindModelFloorSector);
DEFINE_NATIVE_METHOD(_Sector, FindModelCeilingSector, Sector_FindModelCeilingSector);
DEFINE_NATIVE_METHOD(_Sector, HighestCeilingAt, Sector_HighestCeilingAt);
DEFINE_NATIVE_METHOD(_Sector, LowestFloorAt, Sector_LowestFloorAt);
// Returns three values to the script: the height, the sector reached and the 3D floor, as does the
// floor search below.
DEFINE_NATIVE_METHOD(_Sector, NextHighestCeilingAt, Sector_NextHighestCeilingAt);
DEFINE_NATIVE_METHOD(_Sector, NextLowestFloorAt, Sector_NextLowestFloorAt);
