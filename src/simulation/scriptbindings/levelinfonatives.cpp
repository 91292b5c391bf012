// The level's own script methods (time freeze, the movement rules, portal-corrected vectors, the
// map checksum and name, the ACS strings, the floor and ceiling movers) and the MAPINFO definitions as the
// struct LevelInfo. Map names come from scripts: the map checks open only what the lump directory holds,
// never a "file:" path, which only the user's own commands may name.
#include <cmath>
#include <cstdint>

#include "simulation/actors/actorspawn.h"
#include "framework/console/cvars.h"
#include "framework/utility/detmath.h"
#include "simulation/gamedata/mapinfo/levelinfo.h"
#include "simulation/records/levelflags.h"
#include "simulation/records/levellocals.h"
#include "simulation/records/levelflowservice.h"
#include "simulation/records/fragglescriptservice.h"
#include "simulation/world/ceilings.h"
#include "simulation/world/floors.h"
#include "simulation/world/levelsky.h"
#include "simulation/scriptbindings/levelsupport.h"
#include "simulation/actors/linegeometry.h"
#include "simulation/maploading/mapdata.h"
#include "framework/scriptruntime/vm/nativebinder.h"
#include "simulation/actors/portalqueries.h"
#include "simulation/scriptbindings/internal/scriptangles.h"
#include "simulation/records/dmflags.h"

// A hook that stays null until something above the bindings sets it; until then GetAutomapPosition
// answers (0, 0).
DVector2 (*LevelAutomapPosition)(FLevelLocals *level) = nullptr;

// Builds an optional prefix, a colour code and the level's name. A MapLabel in the level's
// definition wins over the console variable, which is only asked when there is no label.
FString FormatMapName(const FLevelLocals *self, int color)
{
	FString text;
	if (self->info != nullptr && self->info->MapLabel.Length() > 0)
	{
		text += self->info->MapLabel;
		text += ": ";
	}
	else
	{
		FBaseCVar *var = FindConsoleVariable("am_showmaplabel");
		const int show = var != nullptr ? var->GetValueAs(CVAR_Int).Int : 0;
		const ClusterInfo *cluster = FindClusterInfo(self->cluster);
		const bool hub = cluster != nullptr && (cluster->flags & CLUSTER_HUB);
		// 1 shows the map name everywhere, 2 only outside hubs, and any other value, or a missing
		// variable, shows none. A level whose cluster is not defined counts as outside a hub.
		if (show == 1 || (show == 2 && !hub))
		{
			text += self->MapName;
			text += ": ";
		}
	}
	// The escape character and one letter select the text colour of what follows: color 3 gives
	// 'D'. The mask keeps the offset within 0 to 63, whatever number a script passes.
	text += '\x1c';
	text += char('A' + (color & 0x3f));
	text += self->LevelName;
	return text;
}

namespace
{

	// Settles a movement rule in three steps: the forbidding dmflags bit, then the permitting one,
	// then the level's own flag. With both bits set the answer is no; with only the permitting bit
	// set it is yes, even on a level that carries the forbidding flag.
	bool Allowed(const FLevelLocals *level, int no, int yes, uint32_t levelNo)
	{
		const int dmflags = GameRuleInt("dmflags");
		if (dmflags & no) return false;
		if (dmflags & yes) return true;
		return !(level->flags & levelNo);
	}

	// Gives 32 lowercase digits for the 16 bytes. The padding to two digits matters: a byte of 10
	// must become "0a", or the digits after it would shift.
	FString HexDigest(const uint8_t digest[16])
	{
		FString text;
		for (int i = 0; i < 16; i++)
			text.AppendFormat("%02x", digest[i]);
		return text;
	}

	// The portal group at a point, or -1 when no sector is found there; CrossPortals takes a
	// negative group as no displacement.
	int GroupAt(const FLevelLocals *level, double x, double y)
	{
		const Subsector *sub = level->FindSubsectorAt(x, y);
		return sub != nullptr && sub->sector != nullptr ? sub->sector->PortalGroup : -1;
	}

	// The displacement that carries a difference between two points across the portals between
	// their groups; nothing without a map.
	DVector2 CrossPortals(const FLevelLocals *level, const DVector2 &a, const DVector2 &b)
	{
		// Tested before the lookups, so no point is searched for in a level that has no
		// subsectors.
		if (level->subsectors.Size() == 0) return DVector2(0, 0);
		const int ga = GroupAt(level, a.X, a.Y), gb = GroupAt(level, b.X, b.Y);
		if (ga < 0 || gb < 0 || ga == gb) return DVector2(0, 0);
		// The group of b goes first because callers add the result to b - a, the same order
		// OffsetBetween uses for its target and origin.
		return PortalDisplacement(level, gb, ga);
	}

	// An absolute offset is plain addition; otherwise the move is followed through the portals it
	// crosses, so the result may lie in another group's coordinates.
	DVector2 OffsetPosition(const FLevelLocals *level, const DVector2 &pos, const DVector2 &offset,
	                        bool absolute)
	{
		if (absolute) return DVector2(pos.X + offset.X, pos.Y + offset.Y);
		return OffsetPositionThroughPortals(level, pos, offset);
	}

	// ---- FLevelLocals ----

	void Level_setFrozen(FLevelLocals *self, bool on)
	{
		// Only the lowest bit belongs to this switch, and the others are left as they are. With
		// frozen at 3, switching off leaves 2, and isFrozen still answers true because it tests
		// the whole word.
		if (on)
			self->frozen |= 1;
		else
			self->frozen &= ~1;
	}
	bool Level_isFrozen(FLevelLocals *self)
	{
		return self->frozen != 0;
	}
	bool Level_IsJumpingAllowed(FLevelLocals *self)
	{
		return Allowed(self, DF_NOJUMP, DF_ALLOWJUMP, LEVEL_JUMP_NO);
	}
	bool Level_IsCrouchingAllowed(FLevelLocals *self)
	{
		return Allowed(self, DF_NOCROUCH, DF_ALLOWCROUCH, LEVEL_CROUCH_NO);
	}
	bool Level_IsFreelookAllowed(FLevelLocals *self)
	{
		return Allowed(self, DF_NOFREELOOK, DF_ALLOWFREELOOK, LEVEL_FREELOOK_NO);
	}
	// The vector from a to b as if both lay in one space. For a at (0, 0), b at (100, 0) and a
	// displacement of (-64, 0) between their groups, the result is (36, 0).
	void Level_Vec2Diff(FLevelLocals *self, DVector2 a, DVector2 b, TNativeResult<DVector2> result)
	{
		*result = b - a + CrossPortals(self, a, b);
	}
	void Level_Vec3Diff(FLevelLocals *self, DVector3 a, DVector3 b, TNativeResult<DVector3> result)
	{
		// Portals shift X and Y only, so the height is left as the plain difference.
		const DVector2 xy =
		    DVector2(b.X - a.X, b.Y - a.Y) + CrossPortals(self, DVector2(a.X, a.Y), DVector2(b.X, b.Y));
		*result = DVector3(xy.X, xy.Y, b.Z - a.Z);
	}
	void Level_Vec2Offset(FLevelLocals *self, DVector2 pos, DVector2 offset, bool absolute,
	                      TNativeResult<DVector2> result)
	{
		*result = OffsetPosition(self, pos, offset, absolute);
	}
	// z is the finished height of the result and is not added to anything, unlike the Z of
	// Vec3Offset.
	void Level_Vec2OffsetZ(FLevelLocals *self, DVector2 pos, DVector2 offset, double z, bool absolute,
	                       TNativeResult<DVector3> result)
	{
		const DVector2 xy = OffsetPosition(self, pos, offset, absolute);
		*result = DVector3(xy.X, xy.Y, z);
	}
	void Level_Vec3Offset(FLevelLocals *self, DVector3 pos, DVector3 offset, bool absolute,
	                      TNativeResult<DVector3> result)
	{
		const DVector2 xy =
		    OffsetPosition(self, DVector2(pos.X, pos.Y), DVector2(offset.X, offset.Y), absolute);
		*result = DVector3(xy.X, xy.Y, pos.Z + offset.Z);
	}
	// Gives the target's direction relative to the view as X, its elevation relative to the view
	// as Y, and the distance as Z. For a view at the origin with angles (0, 0) and a target at (0,
	// 100, 100), the direction is 90 and the elevation 45 degrees, so the result is about (-90,
	// 45, 141.4).
	void Level_SphericalCoords(FLevelLocals *self, DVector3 view, DVector3 target, DVector2 viewAngles,
	                           bool absolute, TNativeResult<DVector3> result)
	{
		DVector2 d(target.X - view.X, target.Y - view.Y);
		if (!absolute) d = d + CrossPortals(self, DVector2(view.X, view.Y), DVector2(target.X, target.Y));
		const double dz = target.Z - view.Z;
		// This is the squared horizontal distance, used as it is for the full distance but needing
		// its root for the elevation.
		const double h = d.X * d.X + d.Y * d.Y;
		const double distance = det_sqrt(dz * dz + h);
		// The view's second angle is added to this below, not subtracted: with an elevation of 45,
		// a view angle of -45 gives 0, meaning the target is straight ahead.
		const double elevation = det_atan2(dz, det_sqrt(h));
		const double direction = det_atan2(d.Y, d.X);
		*result = DVector3(ScriptNormalize180(viewAngles.X - direction * RadiansToDegrees),
		                   ScriptNormalize180(elevation * RadiansToDegrees + viewAngles.Y), distance);
	}
	Sector *Level_PointInSector(FLevelLocals *self, DVector2 pos)
	{
		// A level without subsectors has no sector to give, so scripts must expect null.
		if (self->subsectors.Size() == 0) return nullptr;
		return self->PointInSector(pos.X, pos.Y);
	}
	void Level_GetChecksum(FLevelLocals *self, TNativeResult<FString> result)
	{
		*result = HexDigest(self->md5);
	}
	// A script string number of the level's modules or the pool; empty for none.
	void Level_LookupString(FLevelLocals *self, int number, TNativeResult<FString> result)
	{
		// The cast keeps the bits of a negative script integer, so -1 asks for number 4294967295.
		const char *text = LevelScriptService->LookupString(self, uint32_t(number));
		*result = text != nullptr ? FString(text) : FString();
	}
	// What the level's ACS scripts hold as one value (the state digest's share); 0 without.
	int Level_ACSStateDigest(FLevelLocals *self)
	{
		return int(LevelScriptService->StateDigest(self));
	}
	// What the level's FraggleScript scripts hold as one value (the state digest's share); 0
	// without.
	int Level_FraggleStateDigest(FLevelLocals *self)
	{
		return int(FragglescriptService->StateDigest(self));
	}
	void Level_FormatMapName(FLevelLocals *self, int color, TNativeResult<FString> result)
	{
		*result = FormatMapName(self, color);
	}
	// The level's own intermission for None, as the slideshow of the game flow shows it.
	void Level_StartIntermission(FLevelLocals *self, FName intermission)
	{
		LevelFlowService->StartSlideshow(self, intermission);
	}
	// Whole seconds only, and hours are not wrapped into days: 131285 tics are 3751 seconds, shown
	// as "01:02:31". From 100 hours on, the first part grows to three digits.
	void Level_TimeFormatted(FLevelLocals *self, bool totals, TNativeResult<FString> result)
	{
		// Game tics run at 35 a second whatever the clock is scaled to.
		const int seconds = (totals ? self->totaltime : self->time) / 35;
		*result =
		    FString::MakeFormatted("%02d:%02d:%02d", seconds / 3600, (seconds % 3600) / 60, seconds % 60);
	}
	void Level_ChangeSky(FLevelLocals *self, int sky1, int sky2)
	{
		ChangeSky(self, FTexHandle(sky1), FTexHandle(sky2));
	}
	void Level_GetAutomapPosition(FLevelLocals *level, TNativeResult<DVector2> result)
	{
		*result = LevelAutomapPosition != nullptr ? LevelAutomapPosition(level) : DVector2(0, 0);
	}

	// ---- LevelInfo ----

	int LevelInfo_GetLevelInfoCount()
	{
		return int(LevelInfos.Size());
	}
	LevelInfo *LevelInfo_GetLevelInfo(int index)
	{
		// Any index outside the list gives null, so a script can walk from 0 to
		// GetLevelInfoCount() - 1 and test what it gets beyond that.
		return index >= 0 && unsigned(index) < LevelInfos.Size() ? &LevelInfos[index] : nullptr;
	}
	LevelInfo *LevelInfo_FindLevelInfo(const FString &name)
	{
		return FindLevelInfo(name.GetText(), true);
	}
	LevelInfo *LevelInfo_FindLevelByNum(int num)
	{
		return FindLevelByNum(num);
	}
	bool LevelInfo_MapExists(const FString &name)
	{
		return MapExists(name.GetText(), false);
	}
	void LevelInfo_MapChecksum(const FString &name, TNativeResult<FString> result)
	{
		// The pointer owns the opened map, which is released on both ways out. A map that can't be
		// opened gives an empty string, which can't be confused with a digest of 32 digits.
		std::unique_ptr<FOpenedMap> map = OpenMapData(name.GetText(), true, false);
		if (map == nullptr)
		{
			*result = FString();
			return;
		}
		uint8_t digest[16];
		map->GetChecksum(digest);
		*result = HexDigest(digest);
	}
	bool LevelInfo_isValid(LevelInfo *self)
	{
		return self->isValid();
	}
	void LevelInfo_LookupLevelName(LevelInfo *self, TNativeResult<FString> result)
	{
		*result = self->LookupLevelName(nullptr);
	}
	bool Level_IsPointInLevel(FLevelLocals *self, DVector3 p)
	{
		return IsPointInLevel(self, p.X, p.Y, p.Z);
	}
	bool Level_CreateFloor(FLevelLocals *self, TNotNull<Sector, "sec"> sec, int floortype, Line *line,
	                       double speed, double height, int crush, int change, bool hexencrush,
	                       bool hereticlower)
	{
		// The order differs from the script's: crush and change come before speed and height here.
		// Integers convert to double silently, so a mix-up would still compile.
		return CreateFloor(self, sec, floortype, line, crush, change, speed, height, hexencrush,
		                   hereticlower);
	}
	// Started with no tag, so only a mover stopped by a line's back sector can resume it.
	bool Level_CreateCeiling(FLevelLocals *self, TNotNull<Sector, "sec"> sec, int type, Line *line,
	                         double speed, double speed2, double height, int crush, int silent, int change,
	                         int crushmode)
	{
		// The 0 after the line is the tag. Silent and change follow the height here, while crush
		// stands before the speeds.
		return CreateCeiling(self, sec, type, line, 0, crush, speed, speed2, height, silent, change,
		                     crushmode);
	}
} // namespace

// The search always ends in some subsector, even for a point in the void, so finding one proves
// nothing yet. The point must also be on the inner side of the subsector's one-sided walls and
// between its floor and ceiling.
bool IsPointInLevel(const FLevelLocals *level, double x, double y, double z)
{
	if (level->subsectors.Size() == 0) return false;
	// The 16.16 conversion wraps as 32-bit fixed point does, so any double gives a point.
	const Subsector *sub = level->FindRenderSubsectorAt(ToFixed(x), ToFixed(y));
	if (sub == nullptr || sub->sector == nullptr) return false;
	for (uint32_t i = 0; i < sub->numlines; i++)
	{
		const Seg &seg = sub->firstline[i];
		const Line *line = seg.linedef;
		// Segs without a line are only cuts between subsectors, and two-sided lines have map on
		// both sides, so neither can put the point outside.
		if (line == nullptr || line->backsector != nullptr) continue;
		const DVector2 d = line->Delta();
		const DVector2 &p1 = line->v1->p;
		// A cross product whose sign tells the side. For a wall starting at (0, 0) with a Delta of
		// (0, 64), the point (-1, 10) gives 64 and is outside, (1, 10) gives -64 and passes, and a
		// point on the wall gives 0 and passes. The small margin absorbs rounding.
		if ((y - p1.Y) * d.X + (p1.X - x) * d.Y > 1 / 65536.) return false;
	}
	const Sector *sec = sub->sector;
	// Sloped planes are measured at this very point, and touching the floor or the ceiling still
	// counts as inside.
	return z <= sec->ceilingplane.ZatPoint(x, y) && z >= sec->floorplane.ZatPoint(x, y);
}

// Each line ties a script method to its function above; the function's parameters after self are
// what the script passes, so a change to one must be matched in the script declaration.
DEFINE_NATIVE_METHOD(FLevelLocals, setFrozen, Level_setFrozen);
DEFINE_NATIVE_METHOD(FLevelLocals, CreateFloor, Level_CreateFloor);
DEFINE_NATIVE_METHOD(FLevelLocals, CreateCeiling, Level_CreateCeiling);
DEFINE_NATIVE_METHOD(FLevelLocals, isFrozen, Level_isFrozen);
DEFINE_NATIVE_METHOD(FLevelLocals, IsJumpingAllowed, Level_IsJumpingAllowed);
DEFINE_NATIVE_METHOD(FLevelLocals, IsCrouchingAllowed, Level_IsCrouchingAllowed);
DEFINE_NATIVE_METHOD(FLevelLocals, IsFreelookAllowed, Level_IsFreelookAllowed);
DEFINE_NATIVE_METHOD(FLevelLocals, Vec2Diff, Level_Vec2Diff);
DEFINE_NATIVE_METHOD(FLevelLocals, Vec3Diff, Level_Vec3Diff);
DEFINE_NATIVE_METHOD(FLevelLocals, Vec2Offset, Level_Vec2Offset);
DEFINE_NATIVE_METHOD(FLevelLocals, Vec2OffsetZ, Level_Vec2OffsetZ);
DEFINE_NATIVE_METHOD(FLevelLocals, Vec3Offset, Level_Vec3Offset);
DEFINE_NATIVE_METHOD(FLevelLocals, SphericalCoords, Level_SphericalCoords);
DEFINE_NATIVE_METHOD(FLevelLocals, PointInSector, Level_PointInSector);
DEFINE_NATIVE_METHOD(FLevelLocals, IsPointInLevel, Level_IsPointInLevel);
DEFINE_NATIVE_METHOD_VM_ONLY(FLevelLocals, GetChecksum, Level_GetChecksum);
DEFINE_NATIVE_METHOD(FLevelLocals, LookupString, Level_LookupString);
DEFINE_NATIVE_METHOD(FLevelLocals, ACSStateDigest, Level_ACSStateDigest);
DEFINE_NATIVE_METHOD(FLevelLocals, FraggleStateDigest, Level_FraggleStateDigest);
DEFINE_NATIVE_METHOD(FLevelLocals, FormatMapName, Level_FormatMapName);
DEFINE_NATIVE_METHOD(FLevelLocals, GetAutomapPosition, Level_GetAutomapPosition);
DEFINE_NATIVE_METHOD_VM_ONLY(FLevelLocals, StartIntermission, Level_StartIntermission);
DEFINE_NATIVE_METHOD_VM_ONLY(FLevelLocals, ChangeSky, Level_ChangeSky);
DEFINE_NATIVE_FIELD(FLevelLocals, info);
DEFINE_NATIVE_FIELD(FLevelLocals, skytexture1);
DEFINE_NATIVE_FIELD(FLevelLocals, skytexture2);
DEFINE_NATIVE_METHOD_VM_ONLY(FLevelLocals, TimeFormatted, Level_TimeFormatted);
// Read as a field, this is the whole word with all its bits, while isFrozen reduces it to yes or
// no.
DEFINE_NATIVE_FIELD(FLevelLocals, frozen);
DEFINE_NATIVE_FIELD(FLevelLocals, teamdamage);
// These two lines each show scripts a single bit of a flag word as a field of its own, under the
// name given before the mask.
DEFINE_NATIVE_FIELD_BIT(FLevelLocals, FLevelLocals, flags, actownspecial, LEVEL_ACTOWNSPECIAL);
DEFINE_NATIVE_FIELD_BIT(FLevelLocals, FLevelLocals, flags2, infinite_flight, LEVEL2_INFINITEFLIGHTPOWERUP);
// Static functions are called without an object, so their functions take no self; isValid and
// LookupLevelName need a definition to work on.
DEFINE_NATIVE_STATIC(_LevelInfo, GetLevelInfoCount, LevelInfo_GetLevelInfoCount);
DEFINE_NATIVE_STATIC(_LevelInfo, GetLevelInfo, LevelInfo_GetLevelInfo);
DEFINE_NATIVE_STATIC(_LevelInfo, FindLevelInfo, LevelInfo_FindLevelInfo);
DEFINE_NATIVE_STATIC(_LevelInfo, FindLevelByNum, LevelInfo_FindLevelByNum);
DEFINE_NATIVE_STATIC(_LevelInfo, MapExists, LevelInfo_MapExists);
DEFINE_NATIVE_STATIC_VM_ONLY(_LevelInfo, MapChecksum, LevelInfo_MapChecksum);
DEFINE_NATIVE_METHOD(_LevelInfo, isValid, LevelInfo_isValid);
DEFINE_NATIVE_METHOD(_LevelInfo, LookupLevelName, LevelInfo_LookupLevelName);
DEFINE_NATIVE_FIELD_X(_LevelInfo, LevelInfo, levelnum);
DEFINE_NATIVE_FIELD_X(_LevelInfo, LevelInfo, MapName);
DEFINE_NATIVE_FIELD_X(_LevelInfo, LevelInfo, NextMap);
DEFINE_NATIVE_FIELD_X(_LevelInfo, LevelInfo, NextSecretMap);
DEFINE_NATIVE_FIELD_X(_LevelInfo, LevelInfo, SkyPic1);
DEFINE_NATIVE_FIELD_X(_LevelInfo, LevelInfo, SkyPic2);
DEFINE_NATIVE_FIELD_X(_LevelInfo, LevelInfo, F1Pic);
DEFINE_NATIVE_FIELD_X(_LevelInfo, LevelInfo, cluster);
DEFINE_NATIVE_FIELD_X(_LevelInfo, LevelInfo, partime);
DEFINE_NATIVE_FIELD_X(_LevelInfo, LevelInfo, sucktime);
// Unlike the level's two single bits above, the flag words of a definition are bound whole, and a
// script has to mask out the bit it wants.
DEFINE_NATIVE_FIELD_X(_LevelInfo, LevelInfo, flags);
DEFINE_NATIVE_FIELD_X(_LevelInfo, LevelInfo, flags2);
DEFINE_NATIVE_FIELD_X(_LevelInfo, LevelInfo, flags3);
DEFINE_NATIVE_FIELD_X(_LevelInfo, LevelInfo, tvxflags);
DEFINE_NATIVE_FIELD_X(_LevelInfo, LevelInfo, LightningSound);
DEFINE_NATIVE_FIELD_X(_LevelInfo, LevelInfo, Music);
DEFINE_NATIVE_FIELD_X(_LevelInfo, LevelInfo, LevelName);
// This is the label FormatMapName puts before the name when it is not empty.
DEFINE_NATIVE_FIELD_X(_LevelInfo, LevelInfo, MapLabel);
DEFINE_NATIVE_FIELD_X(_LevelInfo, LevelInfo, AuthorName);
DEFINE_NATIVE_FIELD_X(_LevelInfo, LevelInfo, musicorder);
DEFINE_NATIVE_FIELD_X(_LevelInfo, LevelInfo, skyspeed1);
DEFINE_NATIVE_FIELD_X(_LevelInfo, LevelInfo, skyspeed2);
DEFINE_NATIVE_FIELD_X(_LevelInfo, LevelInfo, cdtrack);
DEFINE_NATIVE_FIELD_X(_LevelInfo, LevelInfo, gravity);
DEFINE_NATIVE_FIELD_X(_LevelInfo, LevelInfo, aircontrol);
DEFINE_NATIVE_FIELD_X(_LevelInfo, LevelInfo, airsupply);
DEFINE_NATIVE_FIELD_X(_LevelInfo, LevelInfo, compatflags);
DEFINE_NATIVE_FIELD_X(_LevelInfo, LevelInfo, compatflags2);
DEFINE_NATIVE_FIELD_X(_LevelInfo, LevelInfo, deathsequence);
DEFINE_NATIVE_FIELD_X(_LevelInfo, LevelInfo, fogdensity);
DEFINE_NATIVE_FIELD_X(_LevelInfo, LevelInfo, outsidefogdensity);
DEFINE_NATIVE_FIELD_X(_LevelInfo, LevelInfo, skyfog);
DEFINE_NATIVE_FIELD_X(_LevelInfo, LevelInfo, pixelstretch);
DEFINE_NATIVE_FIELD_X(_LevelInfo, LevelInfo, RedirectType);
DEFINE_NATIVE_FIELD_X(_LevelInfo, LevelInfo, RedirectMapName);
// This is the value in the map's definition; the running level has a field of the same name, bound
// separately above.
DEFINE_NATIVE_FIELD_X(_LevelInfo, LevelInfo, teamdamage);
DEFINE_NATIVE_FIELD_NAMED(FLevelLocals, LevelName, LevelName);
