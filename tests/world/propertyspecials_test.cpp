// The sector and line property specials on a text map of two rooms: room 1 is tagged 1, the
// wall between them (line 0) has line ID 5.
#include "worldtest_helpers.h"

#include "simulation/world/lineactivation.h"

namespace
{
	using namespace worldtest;

	std::string PropertyMap()
	{
		std::string text = RowMap({{}, {.tag = 1}});
		const std::string line = "twosided = true;";
		text.replace(text.find(line), line.size(), "twosided = true; id = 5;");
		return text;
	}

	Side &FrontSide(LoadedMap &map)
	{
		return *map->lines[0].sidedef[0];
	}
} // namespace

// An interval of 0 asks the special to pick both interval and leakiness from the amount, ignoring
// the leaky argument: 10 gives 32 and 0, 30 gives 32 and 5, 100 gives 1 and 256. A nonzero
// interval keeps both arguments as passed.
TEST(PropertySpecials, SectorSetDamageFillsInTheIntervalAndLeakiness)
{
	LoadedMap map(PropertyMap());
	struct Case
	{
		int amount, mod, interval, leaky;
		int wantAmount;
		int wantInterval, wantLeaky;
		const char *type;
	};
	for (const Case &c :
	     {Case{10, 0, 0, 0, 10, 32, 0, "None"}, Case{30, 14, 0, 9, 30, 32, 5, "Fire"},
	      Case{100, 0, 0, 10, 100, 1, 256, "None"}, Case{20, 1000, 7, 3, 20, 7, 3, "Massacre"},
	      Case{70000, 99, 1, 0, 4464, 1, 0, "None"}})
	{
		SCOPED_TRACE(c.amount);
		EXPECT_EQ(Special(map, 214, 1, c.amount, c.mod, c.interval, c.leaky), 1);
		const Sector &s = map.sector(1);
		EXPECT_EQ(s.damageamount, c.wantAmount);
		EXPECT_EQ(s.damageinterval, c.wantInterval);
		EXPECT_EQ(s.leakydamage, c.wantLeaky);
		EXPECT_STREQ(s.damagetype.GetChars(), c.type);
		EXPECT_EQ(map.sector(0).damageamount, 0);
	}
}

TEST(PropertySpecials, TranslucentLineSetsAlphaAndTheAdditiveFlag)
{
	LoadedMap map(PropertyMap());
	// Alpha is the amount over 255 after clamping to 0..255, so 300 gives 1.0 and -4 below gives
	// 0.0.
	EXPECT_EQ(Special(map, 208, 5, 300, 1), 1);
	EXPECT_EQ(map->lines[0].alpha, 1.0);
	EXPECT_TRUE(map->lines[0].flags & ML_ADDTRANS);
	{
		maptest::PrintCapture capture;
		// An unknown type still sets the alpha and returns 1; it just prints the message and
		// leaves the additive flag as the earlier call set it.
		EXPECT_EQ(Special(map, 208, 5, 51, 2), 1);
		EXPECT_EQ(capture.Output(), "Unknown translucency type used with TranslucentLine\n");
	}
	EXPECT_EQ(map->lines[0].alpha, 51 / 255.0);
	EXPECT_TRUE(map->lines[0].flags & ML_ADDTRANS);
	EXPECT_EQ(Special(map, 208, 5, -4, 0), 1);
	EXPECT_EQ(map->lines[0].alpha, 0.0);
	EXPECT_FALSE(map->lines[0].flags & ML_ADDTRANS);
}

TEST(PropertySpecials, SectorSetTranslucentSetsOnePlaneAndRefusesOthers)
{
	LoadedMap map(PropertyMap());
	SectorPlanePart &ceiling = map.sector(1).planes[SECTOR_CEILING];
	// An unrelated bit set beforehand shows that the special changes just the additive bit: 0x10
	// becomes 0x14, then 0x10 again.
	ceiling.Flags = 0x10;
	EXPECT_EQ(Special(map, 98, 1, 1, 128, 1), 1);
	EXPECT_EQ(ceiling.alpha, 128 / 255.0);
	EXPECT_EQ(ceiling.Flags, 0x14u);
	EXPECT_EQ(Special(map, 98, 1, 1, 999, 0), 1);
	EXPECT_EQ(ceiling.alpha, 1.0);
	EXPECT_EQ(ceiling.Flags, 0x10u);
	EXPECT_EQ(map.sector(1).planes[SECTOR_FLOOR].alpha, 1.0);
	// Tag 0 and a plane that is neither floor nor ceiling do nothing.
	EXPECT_EQ(Special(map, 98, 0, 0, 10, 0), 0);
	EXPECT_EQ(Special(map, 98, 1, 2, 10, 0), 0);
	EXPECT_EQ(Special(map, 98, 1, -1, 10, 0), 0);
	EXPECT_EQ(map.sector(0).planes[SECTOR_FLOOR].alpha, 1.0);
}

TEST(PropertySpecials, LineTextureOffsetAndScaleSelectPartsAndAxes)
{
	LoadedMap map(PropertyMap());
	SideTexturePart *parts = FrontSide(map).textures;
	// Top and bottom, x left alone.
	EXPECT_EQ(Special(map, 53, 5, 0x7FFF0000, 3 << 16, 0, 1 | 4), 1);
	EXPECT_EQ(parts[SIDE_TOP].xOffset, 0.0);
	EXPECT_EQ(parts[SIDE_TOP].yOffset, 3.0);
	EXPECT_EQ(parts[SIDE_BOTTOM].yOffset, 3.0);
	EXPECT_EQ(parts[SIDE_MID].yOffset, 0.0);
	// Bit 8 adds.
	EXPECT_EQ(Special(map, 53, 5, 1 << 15, 1 << 16, 0, 1 | 8), 1);
	EXPECT_EQ(parts[SIDE_TOP].xOffset, 0.5);
	EXPECT_EQ(parts[SIDE_TOP].yOffset, 4.0);
	// A side other than front or back, and line ID 0, are refused.
	EXPECT_EQ(Special(map, 53, 5, 1 << 16, 1 << 16, 2, 7), 0);
	EXPECT_EQ(Special(map, 53, 0, 1 << 16, 1 << 16, 0, 7), 0);
	EXPECT_EQ(Special(map, 56, 5, 1 << 16, 1 << 16, -1, 7), 0);

	EXPECT_EQ(Special(map, 56, 5, 2 << 16, 0, 1, 2), 1);
	SideTexturePart &backMid = map->lines[0].sidedef[1]->textures[SIDE_MID];
	EXPECT_EQ(backMid.xScale, 2.0);
	EXPECT_EQ(backMid.yScale, 1.0); // a zero scale sets 1
	// For scales bit 8 multiplies instead of adding: 3 << 15 is 1.5, and 2.0 * 1.5 = 3.0, where a
	// sum would give 3.5.
	EXPECT_EQ(Special(map, 56, 5, 3 << 15, 0x7FFF0000, 1, 2 | 8), 1);
	EXPECT_EQ(backMid.xScale, 3.0);
	EXPECT_EQ(backMid.yScale, 1.0);
	EXPECT_EQ(parts[SIDE_MID].xScale, 1.0);
}

TEST(PropertySpecials, SectorGravityFrictionAndScales)
{
	LoadedMap map(PropertyMap());
	// The second number is hundredths, capped at 99, so 2 and 150 make 2.99.
	EXPECT_EQ(Special(map, 216, 1, 2, 150), 1);
	EXPECT_DOUBLE_EQ(map.sector(1).gravity, 2.99);
	EXPECT_EQ(map.sector(0).gravity, 1.0);

	EXPECT_EQ(Special(map, 219, 1, 200), 1);
	EXPECT_EQ(map.sector(1).friction, FrictionFromAmount(200));
	EXPECT_TRUE(map.sector(1).Flags & SECF_FRICTION);

	SectorPlanePart &floor = map.sector(1).planes[SECTOR_FLOOR];
	floor.yscale = 3;
	// Plane scales are stored as reciprocals: 131072 is 2.0 in fixed point, stored as 0.5. A zero
	// argument leaves its axis alone, which the preset yscale of 3 makes visible.
	EXPECT_EQ(Special(map, 171, 1, 131072, 0), 1);
	EXPECT_EQ(floor.xscale, 0.5);
	EXPECT_EQ(floor.yscale, 3.0);
	// Here each axis is a whole number plus hundredths: 2 and 50 make 2.5, stored as 0.4; 0 and 25
	// make 0.25, stored as 4.0.
	EXPECT_EQ(Special(map, 188, 1, 2, 50, 0, 25), 1);
	EXPECT_EQ(map.sector(1).planes[SECTOR_CEILING].xscale, 0.4);
	EXPECT_EQ(map.sector(1).planes[SECTOR_CEILING].yscale, 4.0);
}

TEST(PropertySpecials, SectorColorWithTagZeroRecoloursTheUntaggedSectors)
{
	LoadedMap map(PropertyMap());
	EXPECT_EQ(Special(map, 212, 0, 0x1FF, 0x80, 0x40, 7), 1);
	EXPECT_EQ(map.sector(0).Colormap.LightColor, 0xFF8040u);
	EXPECT_EQ(map.sector(0).Colormap.Desaturation, 7);
	EXPECT_NE(map.sector(1).Colormap.LightColor, 0xFF8040u);
	EXPECT_EQ(Special(map, 213, 1, 1, 2, 3), 1);
	EXPECT_EQ(map.sector(1).Colormap.FadeColor, 0x010203u);
}

TEST(PropertySpecials, SectorFlagsAndLineBlockingMasks)
{
	LoadedMap map(PropertyMap());
	EXPECT_EQ(Special(map, 54, 0, 1, 0), 0);
	map.sector(1).Flags = 0x40000000;
	// The clear mask wins over the set mask: -1 asks for every bit, yet 0x10 ends up off. The top
	// bit is not turned on either, which leaves 0x7FFFFFEF.
	EXPECT_EQ(Special(map, 54, 1, -1, 0x10), 1);
	EXPECT_EQ(map.sector(1).Flags, 0x7FFFFFEFu);

	map->lines[0].flags = ML_BLOCKING | ML_TWOSIDED;
	// The special has its own bit numbering: 0x800 arrives as bit 1 of flags2, not in flags.
	// ML_TWOSIDED is in neither mask and must survive.
	EXPECT_EQ(Special(map, 55, 5, 0x2 | 0x800, 0x1), 1);
	EXPECT_EQ(map->lines[0].flags, uint32_t(ML_BLOCKMONSTERS | ML_TWOSIDED));
	EXPECT_EQ(map->lines[0].flags2, 1u);
	EXPECT_EQ(Special(map, 281, 5, 0x4, 0), 1);
	EXPECT_TRUE(map->lines[0].flags & ML_MAPPED);
	// 13 is the highest automap style accepted; 14 is refused with 0.
	EXPECT_EQ(Special(map, 282, 5, 14), 0);
	EXPECT_EQ(Special(map, 282, 5, 13), 1);
	EXPECT_EQ(map->lines[0].automapstyle, 13);
}
