// The line specials that set sector and line properties: colour, fade, glow, panning, scale,
// rotation, reflection, translucency, gravity, damage, friction, sound sequence, flags and
// plane links of sectors; texture offsets and scales, blocking, automap marks, translucency and
// flat alignment of lines. Sector specials here address the sectors with the tag, tag 0 the
// untagged ones.

#include <algorithm>

#include "simulation/world/lineactivation.h"
#include "simulation/records/levellocals.h"
#include "simulation/records/levelmeshservice.h"
#include "framework/utility/printf.h"
#include "simulation/world/specialhandlers.h"
#include "simulation/records/tagdirectory.h"

namespace
{
	// The texture-offset and -scale specials' marker for an axis to leave alone.
	constexpr int32_t UNCHANGED_AXIS = 0x7FFF0000;

	// Packs the channels as 0xRRGGBB: 255, 128, 0 gives 0xFF8000. Each is cut to its low eight
	// bits, so 256 becomes 0 rather than 255.
	uint32_t ColorOf(int32_t r, int32_t g, int32_t b)
	{
		return uint32_t(r & 255) << 16 | uint32_t(g & 255) << 8 | uint32_t(b & 255);
	}

	// The result tells whether at least one sector was visited. Handlers that report success only
	// for an existing tag return it directly; the others ignore it and return 1.
	template <class Visit> bool ForEachTaggedSector(FLevelLocals *level, int tag, Visit &&visit)
	{
		bool any = false;
		FSectorTagIterator it(level->tags, tag);
		for (int s; (s = it.Next()) >= 0;)
		{
			visit(level->sectors[s]);
			any = true;
		}
		return any;
	}

	// Unlike ForEachTaggedSector it reports nothing, so a handler cannot tell from it whether a
	// line was found.
	template <class Visit> void ForEachLineWithId(FLevelLocals *level, int id, Visit &&visit)
	{
		FLineIdIterator it(level->tags, id);
		for (int l; (l = it.Next()) >= 0;)
			visit(level->lines[l]);
	}

	// The two parts are simply added, so each carries its own sign: 1 and 50 make 1.5, and -1 with
	// -50 makes -1.5.
	double HundredthsValue(int32_t whole, int32_t hundredths)
	{
		return whole + hundredths / 100.0;
	}

	// Zero maps to zero, which avoids the division and lets SetPlaneScale recognise an axis to
	// leave alone.
	double Reciprocal(double v)
	{
		return v != 0 ? 1 / v : 0;
	}

	// The scale of the panning and scale specials: the reciprocal, a zero scale left alone.
	void SetPlaneScale(Sector &sector, int plane, double u, double v)
	{
		u = Reciprocal(u);
		v = Reciprocal(v);
		if (u != 0) sector.planes[plane].xscale = u;
		if (v != 0) sector.planes[plane].yscale = v;
	}

	// Replaces both offsets instead of adding to them, so a zero argument pair resets that axis.
	// The result is 1 even when no sector has the tag.
	int PanPlane(FLevelLocals *level, int plane, int32_t tag, int32_t ui, int32_t uf, int32_t vi, int32_t vf)
	{
		const double x = HundredthsValue(ui, uf), y = HundredthsValue(vi, vf);
		ForEachTaggedSector(level, tag,
		                    [&](Sector &sector)
		                    {
			                    sector.planes[plane].xoffs = x;
			                    sector.planes[plane].yoffs = y;
		                    });
		return 1;
	}

	// A scale of 2 whole and 0 hundredths ends up as 0.5 in xscale or yscale, because
	// SetPlaneScale stores the reciprocal.
	int ScalePlane(FLevelLocals *level, int plane, int32_t tag, int32_t ui, int32_t uf, int32_t vi,
	               int32_t vf)
	{
		const double u = HundredthsValue(ui, uf), v = HundredthsValue(vi, vf);
		ForEachTaggedSector(level, tag, [&](Sector &sector) { SetPlaneScale(sector, plane, u, v); });
		return 1;
	}

	// Does the same as ScalePlane for 16.16 fixed-point arguments: 131072 is 2.0 and is stored as
	// 0.5.
	int ScalePlane2(FLevelLocals *level, int plane, int32_t tag, int32_t u, int32_t v)
	{
		const double x = Reciprocal(u / 65536.0), y = Reciprocal(v / 65536.0);
		ForEachTaggedSector(level, tag,
		                    [&](Sector &sector)
		                    {
			                    // The raw argument is tested, so zero leaves the axis as it was.
			                    if (u != 0) sector.planes[plane].xscale = x;
			                    if (v != 0) sector.planes[plane].yscale = y;
		                    });
		return 1;
	}

	int GlowPlane(FLevelLocals *level, int plane, int32_t tag, int32_t height, int32_t r, int32_t g,
	              int32_t b)
	{
		// A negative height selects a marker colour that ColorOf cannot produce, as its top byte
		// is always zero; plain white would be 0x00FFFFFF.
		const uint32_t color = height < 0 ? 0xFFFFFFFFu : ColorOf(r, g, b);
		ForEachTaggedSector(level, tag,
		                    [&](Sector &sector)
		                    {
			                    sector.planes[plane].GlowColor = color;
			                    sector.planes[plane].GlowHeight = float(height);
			                    // Sent after both fields are written, so a listener that reads the
			                    // plane finds the new colour and height together.
			                    LevelMeshUpdates->NotifyPlaneLookChanged(&sector, plane);
		                    });
		return 1;
	}

	// Selects the sidedef parts named by the flags' bits 1, 2 and 4 (top, middle, bottom) of
	// every line with the ID on `side`; false for a side that is neither front nor back.
	template <class Apply>
	bool ForEachSelectedPart(FLevelLocals *level, int32_t id, int32_t side, int32_t flags, Apply &&apply)
	{
		// ID 0 is refused here for both texture specials. Past this test the result is true even
		// when no line has the ID.
		if (id == 0 || side < 0 || side > 1) return false;
		ForEachLineWithId(level, id,
		                  [&](Line &line)
		                  {
			                  Side *sidedef = line.sidedef[side];
			                  // A line may lack a sidedef on the chosen side; it is skipped and
			                  // the remaining lines are still handled.
			                  if (sidedef == nullptr) return;
			                  // Flags of 5 select the top and bottom parts. Higher bits are not
			                  // looked at here, which leaves bit 8 free for the callers' add or
			                  // multiply mode.
			                  for (int part : {SIDE_TOP, SIDE_MID, SIDE_BOTTOM})
				                  if (flags & (1 << part)) apply(sidedef->textures[part]);
		                  });
		return true;
	}

	// A damage type by its number in the damage specials.
	FName DamageTypeOfNumber(int32_t number)
	{
		switch (number)
		{
		case 9:
			return FName("BFGSplash");
		case 12:
			return FName("Drowning");
		case 13:
			return FName("Slime");
		case 14:
			return FName("Fire");
		case 15:
			return FName("Crush");
		case 16:
			return FName("Telefrag");
		case 17:
			return FName("Falling");
		case 18:
			return FName("Suicide");
		case 20:
			return FName("Exit");
		case 22:
			return FName("Melee");
		case 23:
			return FName("Railgun");
		case 24:
			return FName("Ice");
		case 25:
			return FName("Disintegrate");
		case 26:
			return FName("Poison");
		case 27:
			return FName("Electric");
		case 1000:
			return FName("Massacre");
		default:
			// An unlisted number is not an error: the damage then has no particular type.
			return NAME_None;
		}
	}

	// The position in this table is the bit number in the special's argument, so reordering
	// entries would change what existing maps and scripts set. The next bit, 0x800, has no entry
	// because its flag lives in flags2; Line_SetBlocking handles it.
	constexpr uint32_t BlockingFlagBits[11] = {ML_BLOCKING,       ML_BLOCKMONSTERS,   ML_BLOCK_PLAYERS,
	                                           ML_BLOCK_FLOATERS, ML_BLOCKPROJECTILE, ML_BLOCKEVERYTHING,
	                                           ML_RAILING,        ML_BLOCKUSE,        ML_BLOCKSIGHT,
	                                           ML_BLOCKHITSCAN,   ML_SOUNDBLOCK};

	// Bits 0x41 select entries 0 and 6, giving ML_BLOCKING and ML_RAILING. Bits beyond the table
	// are ignored.
	uint32_t BlockingMask(int32_t bits)
	{
		uint32_t mask = 0;
		for (int i = 0; i < 11; i++)
			if (bits & (1 << i)) mask |= BlockingFlagBits[i];
		return mask;
	}
} // namespace

LINE_SPECIAL_HANDLER(Sector_SetColor)
{
	const uint32_t color = ColorOf(arg1, arg2, arg3);
	ForEachTaggedSector(level, arg0, [&](Sector &sector) { sector.SetColor(color, arg4); });
	return 1;
}

LINE_SPECIAL_HANDLER(Sector_SetFade)
{
	const uint32_t color = ColorOf(arg1, arg2, arg3);
	ForEachTaggedSector(level, arg0, [&](Sector &sector) { sector.SetFade(color); });
	return 1;
}

LINE_SPECIAL_HANDLER(Sector_SetFloorGlow)
{
	return GlowPlane(level, SECTOR_FLOOR, arg0, arg1, arg2, arg3, arg4);
}

LINE_SPECIAL_HANDLER(Sector_SetCeilingGlow)
{
	return GlowPlane(level, SECTOR_CEILING, arg0, arg1, arg2, arg3, arg4);
}

LINE_SPECIAL_HANDLER(Sector_SetFloorPanning)
{
	return PanPlane(level, SECTOR_FLOOR, arg0, arg1, arg2, arg3, arg4);
}

LINE_SPECIAL_HANDLER(Sector_SetCeilingPanning)
{
	return PanPlane(level, SECTOR_CEILING, arg0, arg1, arg2, arg3, arg4);
}

LINE_SPECIAL_HANDLER(Sector_SetFloorScale)
{
	return ScalePlane(level, SECTOR_FLOOR, arg0, arg1, arg2, arg3, arg4);
}

LINE_SPECIAL_HANDLER(Sector_SetCeilingScale)
{
	return ScalePlane(level, SECTOR_CEILING, arg0, arg1, arg2, arg3, arg4);
}

LINE_SPECIAL_HANDLER(Sector_SetFloorScale2)
{
	return ScalePlane2(level, SECTOR_FLOOR, arg0, arg1, arg2);
}

LINE_SPECIAL_HANDLER(Sector_SetCeilingScale2)
{
	return ScalePlane2(level, SECTOR_CEILING, arg0, arg1, arg2);
}

// Both angles are written on each call, so an argument of 0 turns that plane back to angle 0
// instead of keeping the old one.
LINE_SPECIAL_HANDLER(Sector_SetRotation)
{
	ForEachTaggedSector(level, arg0,
	                    [&](Sector &sector)
	                    {
		                    sector.planes[SECTOR_FLOOR].angle = arg1;
		                    sector.planes[SECTOR_CEILING].angle = arg2;
	                    });
	return 1;
}

LINE_SPECIAL_HANDLER(Sector_SetPlaneReflection)
{
	ForEachTaggedSector(level, arg0,
	                    [&](Sector &sector)
	                    {
		                    // A sloped plane keeps its reflection value, and floor and ceiling are
		                    // judged separately. An argument of 255 means 1.0, and 51 means 0.2.
		                    if (!sector.floorplane.isSlope())
			                    sector.reflect[SECTOR_FLOOR] = float(arg1 / 255.0);
		                    if (!sector.ceilingplane.isSlope())
			                    sector.reflect[SECTOR_CEILING] = float(arg2 / 255.0);
	                    });
	return 1;
}

LINE_SPECIAL_HANDLER(Sector_SetTranslucent)
{
	// Only the floor and the ceiling have a translucency to set.
	if (arg0 == 0 || arg1 < 0 || arg1 > 1) return 0;
	// Arguments outside 0 to 255 are pulled to the nearer end: 300 gives 1.0 and -5 gives 0.
	const double alpha = std::clamp(arg2, 0, 255) / 255.0;
	ForEachTaggedSector(level, arg0,
	                    [&](Sector &sector)
	                    {
		                    SectorPlanePart &plane = sector.planes[arg1];
		                    plane.alpha = alpha;
		                    // The flag is cleared as well as set, so calling the special again
		                    // with 0 in arg3 returns an additive plane to normal blending.
		                    if (arg3 != 0)
			                    plane.Flags |= PLANEF_ADDITIVE;
		                    else
			                    plane.Flags &= ~PLANEF_ADDITIVE;
		                    // Comes last, once alpha and flag both hold their new values.
		                    LevelMeshUpdates->NotifyPlaneLookChanged(&sector, arg1);
	                    });
	return 1;
}

LINE_SPECIAL_HANDLER(Sector_SetLink)
{
	// The control sector is named by its tag; the first one with it links the others.
	if (arg0 == 0) return 0;
	FSectorTagIterator controls(level->tags, arg0);
	const int control = controls.Next();
	if (control < 0) return 0;
	return level->sectors[unsigned(control)].AddSectorLinks(arg1, arg2 != 0, arg3);
}

LINE_SPECIAL_HANDLER(Sector_SetGravity)
{
	// The hundredths are capped at 99, so they never add a whole unit: 1 and 50 give 1.5, while 0
	// and 150 give 0.99.
	const double gravity = arg1 + std::min(arg2, 99) * 0.01;
	ForEachTaggedSector(level, arg0, [&](Sector &sector) { sector.gravity = gravity; });
	return 1;
}

LINE_SPECIAL_HANDLER(Sector_SetDamage)
{
	int32_t interval = arg3, leaky = arg4;
	// Without an interval the amount chooses both values and arg4 is discarded. An amount of 10
	// gives interval 32 and leakiness 0, 30 gives 32 and 5, and 60 gives 1 and 256.
	if (interval < 1)
	{
		interval = arg1 < 50 ? 32 : 1;
		leaky = arg1 < 20 ? 0 : arg1 < 50 ? 5 : 256;
	}
	const FName type = DamageTypeOfNumber(arg2);
	ForEachTaggedSector(level, arg0,
	                    [&](Sector &sector)
	                    {
		                    // The sector fields are 16 bits wide, so amounts, intervals and
		                    // leakiness above 32767 do not fit.
		                    sector.damageamount = int16_t(arg1);
		                    sector.damagetype = type;
		                    sector.damageinterval = int16_t(interval);
		                    sector.leakydamage = int16_t(leaky);
	                    });
	return 1;
}

LINE_SPECIAL_HANDLER(Sector_SetFriction)
{
	SetSectorFriction(level, arg0, arg1, true);
	return 1;
}

LINE_SPECIAL_HANDLER(Sector_ChangeSound)
{
	// Tag 0 would address the untagged sectors, so it is refused before the search.
	if (arg0 == 0) return 0;
	return ForEachTaggedSector(level, arg0, [&](Sector &sector) { sector.seqType = int16_t(arg1); });
}

LINE_SPECIAL_HANDLER(Sector_ChangeFlags)
{
	if (arg0 == 0) return 0;
	// The two highest bits are masked off and cannot be changed through this special. Clearing
	// comes after setting, so a bit named in both arguments ends up clear: set 3 with clear 1
	// leaves bit 2 on and bit 1 off.
	const uint32_t set = uint32_t(arg1) & 0x3FFFFFFF, clear = uint32_t(arg2) & 0x3FFFFFFF;
	return ForEachTaggedSector(level, arg0,
	                           [&](Sector &sector) { sector.Flags = (sector.Flags | set) & ~clear; });
}

LINE_SPECIAL_HANDLER(Line_SetTextureOffset)
{
	// Bit 8 of arg4 switches from replacing to adding; the lower bits choose the parts. With arg1
	// at 32768 and arg4 at 9, the top part's xOffset grows by 0.5.
	const bool add = (arg4 & 8) != 0;
	const double x = arg1 / 65536.0, y = arg2 / 65536.0;
	return ForEachSelectedPart(level, arg0, arg3, arg4,
	                           [&](SideTexturePart &part)
	                           {
		                           // The marker is compared with the raw argument, since x and y
		                           // already hold it converted to a fraction. Each axis is decided
		                           // on its own.
		                           if (arg1 != UNCHANGED_AXIS) part.xOffset = add ? part.xOffset + x : x;
		                           if (arg2 != UNCHANGED_AXIS) part.yOffset = add ? part.yOffset + y : y;
	                           });
}

LINE_SPECIAL_HANDLER(Line_SetTextureScale)
{
	// Here bit 8 multiplies the present scale: 131072 with arg4 at 10 doubles the middle part's
	// xScale. When replacing, a scale of zero is stored as 1.
	const bool multiply = (arg4 & 8) != 0;
	const double x = arg1 / 65536.0, y = arg2 / 65536.0;
	return ForEachSelectedPart(level, arg0, arg3, arg4,
	                           [&](SideTexturePart &part)
	                           {
		                           if (arg1 != UNCHANGED_AXIS)
			                           part.xScale = multiply ? part.xScale * x : x == 0 ? 1 : x;
		                           if (arg2 != UNCHANGED_AXIS)
			                           part.yScale = multiply ? part.yScale * y : y == 0 ? 1 : y;
	                           });
}

LINE_SPECIAL_HANDLER(Line_SetBlocking)
{
	if (arg0 == 0) return 0;
	// Both masks are computed once, before the lines are visited, as they depend only on the
	// arguments.
	const uint32_t set = BlockingMask(arg1), clear = BlockingMask(arg2);
	const uint32_t set2 = (arg1 & 0x800) ? uint32_t(ML2_BLOCKLANDMONSTERS) : 0u;
	const uint32_t clear2 = (arg2 & 0x800) ? uint32_t(ML2_BLOCKLANDMONSTERS) : 0u;
	ForEachLineWithId(level, arg0,
	                  [&](Line &line)
	                  {
		                  // Clearing comes first, so a flag named in both arguments ends up set.
		                  // Sector_ChangeFlags uses the opposite order.
		                  line.flags = (line.flags & ~clear) | set;
		                  line.flags2 = (line.flags2 & ~clear2) | set2;
	                  });
	return 1;
}

LINE_SPECIAL_HANDLER(Line_SetAutomapFlags)
{
	if (arg0 == 0) return 0;
	// Entry i answers to bit i of both arguments, so 4 means ML_MAPPED. The order is part of the
	// special's meaning and has to stay.
	static constexpr uint32_t bits[4] = {ML_SECRET, ML_DONTDRAW, ML_MAPPED, ML_REVEALED};
	uint32_t set = 0, clear = 0;
	for (int i = 0; i < 4; i++)
	{
		if (arg1 & (1 << i)) set |= bits[i];
		if (arg2 & (1 << i)) clear |= bits[i];
	}
	// As in Line_SetBlocking, a flag that is both cleared and set remains set.
	ForEachLineWithId(level, arg0, [&](Line &line) { line.flags = (line.flags & ~clear) | set; });
	return 1;
}

LINE_SPECIAL_HANDLER(Line_SetAutomapStyle)
{
	// The unsigned cast turns negative numbers into very large ones, so this one test accepts
	// exactly 0 to 13.
	if (uint32_t(arg1) > 13) return 0;
	ForEachLineWithId(level, arg0, [&](Line &line) { line.automapstyle = arg1; });
	return 1;
}

LINE_SPECIAL_HANDLER(TranslucentLine)
{
	const double alpha = std::clamp(arg1, 0, 255) / 255.0;
	ForEachLineWithId(level, arg0,
	                  [&](Line &line)
	                  {
		                  line.alpha = alpha;
		                  // Any type other than 0 or 1 leaves ML_ADDTRANS alone and prints the
		                  // message once for each line with the ID. The new alpha has been stored
		                  // by then.
		                  if (arg2 == 0)
			                  line.flags &= ~ML_ADDTRANS;
		                  else if (arg2 == 1)
			                  line.flags |= ML_ADDTRANS;
		                  else
			                  Printf("Unknown translucency type used with TranslucentLine\n");
	                  });
	return 1;
}

namespace
{
	int AlignLines(FLevelLocals *level, int32_t id, int32_t side, int plane)
	{
		bool any = false;
		// The compound assignment evaluates its right side each time, so the remaining lines are
		// still aligned after one has succeeded. A short-circuiting || with `any` first would stop
		// there.
		ForEachLineWithId(level, id,
		                  [&](Line &line) { any |= level->AlignFlat(line.Index(), side != 0, plane); });
		return any;
	}
} // namespace

LINE_SPECIAL_HANDLER(Line_AlignFloor)
{
	return AlignLines(level, arg0, arg1, SECTOR_FLOOR);
}

LINE_SPECIAL_HANDLER(Line_AlignCeiling)
{
	return AlignLines(level, arg0, arg1, SECTOR_CEILING);
}

// Makes the numbering reachable from outside this file's unnamed namespace, so that other callers
// and Sector_SetDamage agree on one table.
FName SpecialDamageType(int32_t number)
{
	return DamageTypeOfNumber(number);
}

// The health of a plane, a 3D floor or a line, and of the health group it belongs to, whose
// health scripts and damage read for every member.
LINE_SPECIAL_HANDLER(Sector_SetHealth)
{
	// Negative health is stored as 0.
	const int32_t health = std::max(arg2, 0);
	ForEachTaggedSector(level, arg0,
	                    [&](Sector &sector)
	                    {
		                    // Group 0 stands for no group. It also remains when arg1 is not 0, 1
		                    // or 2, and then neither a sector nor a group changes.
		                    int32_t group = 0;
		                    if (arg1 == 0)
		                    {
			                    sector.healthfloor = health;
			                    group = sector.healthfloorgroup;
		                    }
		                    else if (arg1 == 1)
		                    {
			                    sector.healthceiling = health;
			                    group = sector.healthceilinggroup;
		                    }
		                    else if (arg1 == 2)
		                    {
			                    sector.health3d = health;
			                    group = sector.health3dgroup;
		                    }
		                    // The sector's own field is written first, so a part outside any group
		                    // still receives its health. For a grouped part the same value goes to
		                    // the group.
		                    if (group != 0) level->SetHealthGroupHealth(group, health);
	                    });
	return 1;
}

LINE_SPECIAL_HANDLER(Line_SetHealth)
{
	const int32_t health = std::max(arg1, 0);
	ForEachLineWithId(level, arg0,
	                  [&](Line &line)
	                  {
		                  line.health = health;
		                  // The line's own health is already set; this passes the same value to
		                  // its group, where 0 again means none.
		                  if (line.healthgroup != 0) level->SetHealthGroupHealth(line.healthgroup, health);
	                  });
	return 1;
}
