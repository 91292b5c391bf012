// The script side of lines, sides, vertices and plane equations. The wall part (0 top, 1 middle,
// 2 bottom) comes from the script, so every part native checks it first: setters outside 0..2 do
// nothing and getters give 0, whether or not the native is one that checks its range by rule.
#include <cmath>
#include <cstdint>

#include "simulation/records/colorization.h"
#include "simulation/records/levellocals.h"
#include "simulation/records/levelmeshservice.h"
#include "framework/scriptruntime/vm/nativebinder.h"

namespace
{
	// Gives a pointer into the side's own array, so a write through it changes the side itself.
	// The range is tested before the indexing: -1 and 3 both give null, and callers must test for
	// that.
	SideTexturePart *Part(Side *side, int which)
	{
		return which >= 0 && which <= 2 ? &side->textures[which] : nullptr;
	}

	// These bits lie in the same flags word that Side_ChangeTextureFlags edits, so a script that
	// clears 24 (8 + 16) there turns off both of the part's own colour sets.
	constexpr uint16_t PARTF_OWNSPECIALCOLORS = 8;
	constexpr uint16_t PARTF_OWNADDITIVECOLOR = 16;

	// ---- Line ----

	int Line_Index(Line *self)
	{
		return self->Index();
	}
	// IDs are the primary level's, as the line numbers that key them are.
	int Line_CountIDs(Line *self)
	{
		return CurrentLevel != nullptr ? CurrentLevel->tags.CountLineIDs(self->Index()) : 0;
	}
	// Without a current level the answer is 0 whatever the index; otherwise the index goes to the
	// tag table as the script gave it.
	int Line_GetID(Line *self, int index)
	{
		return CurrentLevel != nullptr ? CurrentLevel->tags.GetLineID(self->Index(), index) : 0;
	}

	// ---- Side ----

	int Side_Index(Side *self)
	{
		return self->Index();
	}
	// The wall's first vertex as seen from this side. On a line from A to B the front side,
	// sidedef[0], runs A to B and the other side B to A, so V1 and V2 swap between them. A side
	// without a line gives null.
	Vertex *Side_V1(Side *self)
	{
		Line *line = self->linedef;
		if (line == nullptr) return nullptr;
		return line->sidedef[0] == self ? line->v1 : line->v2;
	}
	Vertex *Side_V2(Side *self)
	{
		Line *line = self->linedef;
		if (line == nullptr) return nullptr;
		return line->sidedef[0] == self ? line->v2 : line->v1;
	}
	int Side_GetTexture(Side *self, int which)
	{
		auto *p = Part(self, which);
		return p != nullptr ? p->texture.GetIndex() : 0;
	}
	void Side_SetTexture(Side *self, int which, int texture)
	{
		auto *p = Part(self, which);
		// Setting the texture that is already there ends here, so scripts that repeat the call
		// every tic cause no mesh updates.
		if (p == nullptr || p->texture == FTexHandle(texture)) return;
		p->texture = FTexHandle(texture);
		// Comes after the store, so that whoever reads the side on this notice finds the new
		// texture.
		LevelMeshUpdates->NotifySideTextureChanged(self, which);
	}
	void Side_SetTextureXOffset(Side *self, int which, double o)
	{
		if (auto *p = Part(self, which)) p->xOffset = o;
	}
	void Side_AddTextureXOffset(Side *self, int which, double o)
	{
		if (auto *p = Part(self, which)) p->xOffset += o;
	}
	double Side_GetTextureXOffset(Side *self, int which)
	{
		auto *p = Part(self, which);
		return p != nullptr ? p->xOffset : 0;
	}
	void Side_SetTextureYOffset(Side *self, int which, double o)
	{
		if (auto *p = Part(self, which)) p->yOffset = o;
	}
	void Side_AddTextureYOffset(Side *self, int which, double o)
	{
		if (auto *p = Part(self, which)) p->yOffset += o;
	}
	double Side_GetTextureYOffset(Side *self, int which)
	{
		auto *p = Part(self, which);
		return p != nullptr ? p->yOffset : 0;
	}
	void Side_SetTextureXScale(Side *self, int which, double scale)
	{
		// A scale of 0 is stored as 1, which is unscaled; it does not keep the old value. Other
		// values, negative ones included, are stored as given.
		if (auto *p = Part(self, which)) p->xScale = scale == 0 ? 1 : scale;
	}
	void Side_SetTextureYScale(Side *self, int which, double scale)
	{
		if (auto *p = Part(self, which)) p->yScale = scale == 0 ? 1 : scale;
	}
	void Side_MultiplyTextureXScale(Side *self, int which, double factor)
	{
		// Works on the scale now stored, so calls add up: a scale of 2 multiplied by 1.5 and again
		// by 2 becomes 6.
		if (auto *p = Part(self, which)) p->xScale *= factor;
	}
	void Side_MultiplyTextureYScale(Side *self, int which, double factor)
	{
		if (auto *p = Part(self, which)) p->yScale *= factor;
	}
	double Side_GetTextureXScale(Side *self, int which)
	{
		auto *p = Part(self, which);
		return p != nullptr ? p->xScale : 0;
	}
	double Side_GetTextureYScale(Side *self, int which)
	{
		auto *p = Part(self, which);
		return p != nullptr ? p->yScale : 0;
	}
	int Side_GetTextureFlags(Side *self, int which)
	{
		auto *p = Part(self, which);
		// The flags are read as a signed 16-bit number, so the top bit makes the result negative:
		// 0x8001 comes out as -32767.
		return p != nullptr ? int(int16_t(p->flags)) : 0;
	}
	void Side_ChangeTextureFlags(Side *self, int which, int clear, int set)
	{
		// Clearing comes first, so a bit in both masks ends up set. Flags 5 with clear 1 and set 2
		// give 6. Bits above the lowest 16 are dropped by the cast.
		if (auto *p = Part(self, which)) p->flags = uint16_t((p->flags & ~unsigned(clear)) | unsigned(set));
	}
	void Side_SetAdditiveColor(Side *self, int which, int color)
	{
		auto *p = Part(self, which);
		if (p == nullptr) return;
		// The top byte is forced to 0xff, so 0x00102030 is stored as 0xff102030. The colour is
		// kept even while the part's own-colour bit is off, but Side_GetAdditiveColor returns it
		// only once Side_EnableAdditiveColor has set that bit.
		p->additiveColor = uint32_t(color) | 0xff000000u;
		// The part's colours are in its draw states, which the level mesh keeps.
		LevelMeshUpdates->NotifySideTextureChanged(self, which);
	}
	void Side_EnableAdditiveColor(Side *self, int which, bool enable)
	{
		auto *p = Part(self, which);
		if (p == nullptr) return;
		if (enable)
		{
			p->flags |= PARTF_OWNADDITIVECOLOR;
			self->Flags |= WALLF_EXTCOLOR;
		}
		else
		{
			// Only this part's bit is cleared. WALLF_EXTCOLOR belongs to the whole side and is
			// also set for other parts, colorizations and special colours, so it stays.
			p->flags &= uint16_t(~PARTF_OWNADDITIVECOLOR);
		}
		LevelMeshUpdates->NotifySideTextureChanged(self, which);
	}
	int Side_GetAdditiveColor(Side *self, int which)
	{
		auto *p = Part(self, which);
		if (p == nullptr) return 0;
		// The part's own colour counts only while its bit is set; otherwise the sector's entry 2
		// is given for whichever part was asked, or 0 without a sector. Own colours set through
		// Side_SetAdditiveColor have 0xff on top, so they come out as negative ints.
		if (p->flags & PARTF_OWNADDITIVECOLOR) return int(p->additiveColor);
		return self->sector != nullptr ? int(self->sector->AdditiveColors[2]) : 0;
	}
	void Side_SetColorization(Side *self, int which, FName name)
	{
		auto *p = Part(self, which);
		if (p == nullptr) return;
		p->Colorization = FindColorization(name);
		// A colorization with mode 0 leaves the side's flag as it was: it neither sets nor clears
		// it.
		if (p->Colorization.Mode() != 0) self->Flags |= WALLF_EXTCOLOR;
		LevelMeshUpdates->NotifySideTextureChanged(self, which);
	}
	void Side_SetSpecialColor(Side *self, int which, int slot, int color, bool useOwn)
	{
		auto *p = Part(self, which);
		// Slot 0 is the upper colour and slot 1 the lower; any other slot leaves the side
		// untouched and sends no notice.
		if (p == nullptr || slot < 0 || slot > 1) return;
		const uint32_t stored = uint32_t(color) | 0xff000000u;
		(slot == 0 ? p->upperColor : p->lowerColor) = stored;
		// The colour has been stored either way; useOwn only decides whether the part's bit is
		// set. The bit covers both slots, so the latest call decides for the pair.
		if (useOwn)
			p->flags |= PARTF_OWNSPECIALCOLORS;
		else
			p->flags &= uint16_t(~PARTF_OWNSPECIALCOLORS);
		self->Flags |= WALLF_EXTCOLOR;
		LevelMeshUpdates->NotifySideTextureChanged(self, which);
	}

	// ---- Vertex ----

	int Vertex_Index(Vertex *self)
	{
		return self->Index();
	}

	// ---- Secplane ----

	bool Secplane_isSlope(Secplane *self)
	{
		// A NaN component counts as a slope: it compares unequal to zero.
		return self->normal.X != 0 || self->normal.Y != 0;
	}
	double Secplane_ZatPoint(Secplane *self, DVector2 p)
	{
		return self->ZatPoint(p.X, p.Y);
	}
	// The height the plane would have at p if its D were d, so scripts can try a move without
	// changing the plane. With normal (0, 0, 1) and negiC -1, a d of -64 gives height 64.
	double Secplane_ZatPointDist(Secplane *self, DVector2 p, double d)
	{
		return (self->normal.X * p.X + self->normal.Y * p.Y + d) * self->negiC;
	}
	int Secplane_PointOnSide(Secplane *self, DVector3 p)
	{
		const double s = self->normal.X * p.X + self->normal.Y * p.Y + self->normal.Z * p.Z + self->D;
		// Within 1/65536 of zero the point counts as on the plane, which absorbs rounding. For
		// normal (0, 0, 1) and D -64, z 72 gives s = 8 and the result 1, while z 64.00001 gives 0.
		// A NaN fails both comparisons and also gives 0.
		return s < -1.0 / 65536 ? -1 : s > 1.0 / 65536 ? 1 : 0;
	}
	double Secplane_PointToDist(Secplane *self, DVector2 p, double z)
	{
		// Solves the plane equation for D: the result is the distance at which a plane with this
		// normal passes through the point. With normal (0, 0, 1) and z 64 it is -64, which
		// Secplane_ZatPointDist turns back into 64.
		return -(self->normal.X * p.X + self->normal.Y * p.Y + self->normal.Z * z);
	}
	double Secplane_GetChangedHeight(Secplane *self, double change)
	{
		// Returns a new D, not a height, and leaves the plane alone. Scaling by normal.Z makes a
		// positive change mean up for floors and ceilings alike: D -64 with normal.Z 1 and change
		// 8 gives -72, and D 128 with normal.Z -1 gives 136.
		return self->D - change * self->normal.Z;
	}
	double Secplane_HeightDiff(Secplane *self, double oldd, double newd)
	{
		// 1e37 stands for the plane's own D, as the scripts' default argument.
		if (newd == 1e37) newd = self->D;
		// Turns a difference of D values into one of heights: from -64 to -72 with negiC -1 is 8
		// units up.
		return (newd - oldd) * self->negiC;
	}
	bool Secplane_isEqual(Secplane *self, TNotNull<Secplane, "other"> other)
	{
		// The comparison is exact, without the tolerance of Secplane_PointOnSide, so planes that
		// differ only by rounding are unequal. A NaN component makes a plane unequal even to
		// itself.
		return self->normal.X == other->normal.X && self->normal.Y == other->normal.Y &&
		       self->normal.Z == other->normal.Z && self->D == other->D;
	}
} // namespace

// The middle name is the one scripts call; the prefixed C++ name only keeps helpers such as the
// three Index functions apart.
DEFINE_NATIVE_METHOD(_Line, Index, Line_Index);
DEFINE_NATIVE_METHOD(_Line, CountIDs, Line_CountIDs);
DEFINE_NATIVE_METHOD(_Line, GetID, Line_GetID);
DEFINE_NATIVE_METHOD(_Side, Index, Side_Index);
DEFINE_NATIVE_METHOD(_Side, V1, Side_V1);
DEFINE_NATIVE_METHOD(_Side, V2, Side_V2);
DEFINE_NATIVE_METHOD(_Side, GetTexture, Side_GetTexture);
DEFINE_NATIVE_METHOD(_Side, SetTexture, Side_SetTexture);
DEFINE_NATIVE_METHOD(_Side, SetTextureXOffset, Side_SetTextureXOffset);
DEFINE_NATIVE_METHOD(_Side, AddTextureXOffset, Side_AddTextureXOffset);
DEFINE_NATIVE_METHOD(_Side, GetTextureXOffset, Side_GetTextureXOffset);
DEFINE_NATIVE_METHOD(_Side, SetTextureYOffset, Side_SetTextureYOffset);
DEFINE_NATIVE_METHOD(_Side, AddTextureYOffset, Side_AddTextureYOffset);
DEFINE_NATIVE_METHOD(_Side, GetTextureYOffset, Side_GetTextureYOffset);
DEFINE_NATIVE_METHOD(_Side, SetTextureXScale, Side_SetTextureXScale);
DEFINE_NATIVE_METHOD(_Side, SetTextureYScale, Side_SetTextureYScale);
DEFINE_NATIVE_METHOD(_Side, MultiplyTextureXScale, Side_MultiplyTextureXScale);
DEFINE_NATIVE_METHOD(_Side, MultiplyTextureYScale, Side_MultiplyTextureYScale);
DEFINE_NATIVE_METHOD(_Side, GetTextureXScale, Side_GetTextureXScale);
DEFINE_NATIVE_METHOD(_Side, GetTextureYScale, Side_GetTextureYScale);
DEFINE_NATIVE_METHOD(_Side, GetTextureFlags, Side_GetTextureFlags);
DEFINE_NATIVE_METHOD(_Side, ChangeTextureFlags, Side_ChangeTextureFlags);
DEFINE_NATIVE_METHOD(_Side, SetAdditiveColor, Side_SetAdditiveColor);
DEFINE_NATIVE_METHOD(_Side, EnableAdditiveColor, Side_EnableAdditiveColor);
DEFINE_NATIVE_METHOD(_Side, SetColorization, Side_SetColorization);
DEFINE_NATIVE_METHOD(_Side, GetAdditiveColor, Side_GetAdditiveColor);
DEFINE_NATIVE_METHOD(_Side, SetSpecialColor, Side_SetSpecialColor);
DEFINE_NATIVE_METHOD(_Vertex, Index, Vertex_Index);
DEFINE_NATIVE_METHOD(_Secplane, isSlope, Secplane_isSlope);
DEFINE_NATIVE_METHOD(_Secplane, ZatPoint, Secplane_ZatPoint);
DEFINE_NATIVE_METHOD(_Secplane, ZatPointDist, Secplane_ZatPointDist);
DEFINE_NATIVE_METHOD(_Secplane, PointOnSide, Secplane_PointOnSide);
DEFINE_NATIVE_METHOD(_Secplane, PointToDist, Secplane_PointToDist);
DEFINE_NATIVE_METHOD(_Secplane, GetChangedHeight, Secplane_GetChangedHeight);
DEFINE_NATIVE_METHOD(_Secplane, HeightDiff, Secplane_HeightDiff);
DEFINE_NATIVE_METHOD(_Secplane, isEqual, Secplane_isEqual);

DEFINE_NATIVE_FIELD_X(_Line, Line, v1);
DEFINE_NATIVE_FIELD_X(_Line, Line, v2);
DEFINE_NATIVE_FIELD_X(_Line, Line, frontsector);
DEFINE_NATIVE_FIELD_X(_Line, Line, backsector);
DEFINE_NATIVE_FIELD_X(_Line, Line, delta);
DEFINE_NATIVE_FIELD_X(_Line, Line, flags);
DEFINE_NATIVE_FIELD_X(_Line, Line, activation);
DEFINE_NATIVE_FIELD_X(_Line, Line, special);
DEFINE_NATIVE_FIELD_X(_Line, Line, args);
DEFINE_NATIVE_FIELD_X(_Line, Line, alpha);
DEFINE_NATIVE_FIELD_X(_Line, Line, sidedef);
DEFINE_NATIVE_FIELD_X(_Line, Line, locknumber);
DEFINE_NATIVE_FIELD_X(_Side, Side, sector);
DEFINE_NATIVE_FIELD_X(_Side, Side, linedef);
DEFINE_NATIVE_FIELD_X(_Side, Side, Flags);
DEFINE_NATIVE_FIELD_X(_Vertex, Vertex, p);
DEFINE_NATIVE_FIELD_X(_Sector, Sector, floorplane);
DEFINE_NATIVE_FIELD_X(_Sector, Sector, ceilingplane);
DEFINE_NATIVE_FIELD_X(_Sector, Sector, lightlevel);
DEFINE_NATIVE_FIELD_X(_Sector, Sector, special);
DEFINE_NATIVE_FIELD_X(_Sector, Sector, Flags);
DEFINE_NATIVE_FIELD_X(_Sector, Sector, MoreFlags);
DEFINE_NATIVE_FIELD_X(_Sector, Sector, centerspot);
DEFINE_NATIVE_FIELD_X(_Sector, Sector, heightsec);
DEFINE_NATIVE_FIELD_X(_Sector, Sector, Portals);
DEFINE_NATIVE_FIELD_X(_Sector, Sector, gravity);
DEFINE_NATIVE_FIELD_X(_Sector, Sector, friction);
DEFINE_NATIVE_FIELD_X(_Sector, Sector, movefactor);
DEFINE_NATIVE_FIELD_X(_Sector, Sector, damagetype);
DEFINE_NATIVE_FIELD_X(_Sector, Sector, damageamount);
DEFINE_NATIVE_FIELD_X(_Sector, Sector, damageinterval);
DEFINE_NATIVE_FIELD_X(_Sector, Sector, leakydamage);
DEFINE_NATIVE_FIELD_X(_Sector, Sector, SpecialColors);
// Members of the nested Colormap are bound under flat names, so scripts read them as if they were
// fields of the sector itself.
DEFINE_NATIVE_FIELD_NAMED_X(_Sector, Sector, Colormap.LightColor, LightColor);
DEFINE_NATIVE_FIELD_NAMED_X(_Sector, Sector, Colormap.FadeColor, FadeColor);
DEFINE_NATIVE_FIELD_NAMED_X(_Sector, Sector, Colormap.Desaturation, Desaturation);
DEFINE_NATIVE_FIELD_X(_Sector, Sector, AdditiveColors);
DEFINE_NATIVE_FIELD_NAMED_X(_Secplane, Secplane, normal, Normal);
DEFINE_NATIVE_FIELD_X(_Secplane, Secplane, D);
DEFINE_NATIVE_FIELD_X(_Secplane, Secplane, negiC);
DEFINE_NATIVE_FIELD_X(_Sector, Sector, thinglist);
DEFINE_NATIVE_FIELD_X(_Sector, Sector, SoundTarget);
DEFINE_NATIVE_FIELD_X(_Sector, Sector, SecActTarget);
// The sector's line pointers, their count and linesCapacity lie as a script array's head does;
// the field is read-only, so nothing resizes it.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
static_assert(offsetof(Sector, linecount) == offsetof(Sector, Lines) + sizeof(Line **) &&
              offsetof(Sector, linesCapacity) == offsetof(Sector, linecount) + sizeof(int32_t) &&
              sizeof(Line **) + 2 * sizeof(uint32_t) == sizeof(TDynArray<Line *>));
// Written out by hand because the field covers three members at once: the pointer, the count and
// the capacity. Its size is therefore that of a whole array head, and the assertion above stops
// the build if those members are moved apart or reordered.
static FieldDesc VMField__Sector_lines = {"_Sector", "lines", offsetof(Sector, Lines),
                                          unsigned(sizeof(TDynArray<Line *>)), 0};
#pragma GCC diagnostic pop
TX_REGISTER_IN(freg, &VMField__Sector_lines);
// These join the FLevelLocals fields bound in levelnatives.cpp, where the sectors array is bound
// in the same way.
DEFINE_NATIVE_FIELD_NAMED(FLevelLocals, lines, Lines);
DEFINE_NATIVE_FIELD_NAMED(FLevelLocals, sides, Sides);
DEFINE_NATIVE_FIELD_NAMED(FLevelLocals, vertexes, Vertexes);
