// Scrollers on text maps: the accelerating and displacement speeds, the plane rotation, the
// line-direction speed (none along a line without length), the scroll specials through the
// special table, the map-start scroll lines and sector specials, a scroller saved mid-run into a
// fresh load, and every Freedoom map checked against this file's own reading of the raw LINEDEFS
// and SECTORS lumps.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "freedoommaps.h"
#include "simulation/maploading/mapstartservice.h"
#include "simulation/world/mapstartspecials.h"
#include "simulation/world/scrollers.h"
#include "worldtest_helpers.h"

using worldtest::LoadedMap;
using worldtest::Room;
using worldtest::RowMap;
using worldtest::Special;
using worldtest::WallSpecial;

namespace
{
	constexpr int Scroll_Wall = 52, Scroll_Texture_Both = 221, Scroll_Floor = 223, Scroll_Ceiling = 224;

	class Scrollers : public ::testing::Test
	{
	protected:
		void SetUp() override { World_InstallMapStartService(); }
		void TearDown() override { MapStartService.Install(nullptr); }
	};

	Room Tagged(int tag, int special = 0)
	{
		Room room;
		room.tag = tag;
		room.special = special;
		return room;
	}

	std::vector<DScroller *> All(FLevelLocals *level)
	{
		std::vector<DScroller *> found;
		TThinkerIterator<DScroller> it(level, STAT_SCROLLER);
		while (DScroller *s = it.Next())
			found.push_back(s);
		return found;
	}

	// Every offset the scrollers move and each scroller's own state.
	std::string ScrollDigest(LoadedMap &map)
	{
		std::string text;
		for (const Sector &s : map->sectors)
			for (const SectorPlanePart &p : s.planes)
				text += std::to_string(p.xoffs) + "," + std::to_string(p.yoffs) + " ";
		for (const Side &side : map->sides)
			for (const SideTexturePart &part : side.textures)
				text += std::to_string(part.xOffset) + "," + std::to_string(part.yOffset) + " ";
		for (DScroller *s : All(map.get()))
			text += std::to_string(s->m_Type) + ":" + std::to_string(s->m_vdx) + ":" +
			        std::to_string(s->m_vdy) + ":" + std::to_string(s->m_LastHeight) + ":" +
			        std::to_string(s->m_Affect) + " ";
		return text;
	}

	// The offsets and plane heights the level snapshot carries beside the thinkers.
	void SerializeScrolled(FSerializer &arc, FLevelLocals &level)
	{
		if (!arc.BeginArray("scrolled")) return;
		for (Sector &s : level.sectors)
		{
			arc(nullptr, s.floorplane.D)(nullptr, s.ceilingplane.D);
			for (SectorPlanePart &p : s.planes)
				arc(nullptr, p.xoffs)(nullptr, p.yoffs);
		}
		for (Side &side : level.sides)
			for (SideTexturePart &part : side.textures)
				arc(nullptr, part.xOffset)(nullptr, part.yOffset);
		arc.EndArray();
	}

	std::string SaveScrollers(LoadedMap &saved)
	{
		FLevelSerializer arc(saved.get());
		arc.SoundsByName = true;
		EXPECT_TRUE(arc.OpenWriter(false));
		SerializeScrolled(arc, *saved);
		saved->Thinkers.SerializeThinkers(arc, false);
		std::string text = arc.GetOutput();
		arc.Close();
		return text;
	}

	void LoadScrollers(LoadedMap &loaded, const std::string &text)
	{
		FLevelSerializer arc(loaded.get());
		arc.SoundsByName = true;
		ASSERT_TRUE(arc.OpenReader(text.c_str(), text.size()));
		arc.ReadObjects(false);
		SerializeScrolled(arc, *loaded);
		loaded->Thinkers.SerializeThinkers(arc, false);
		EXPECT_EQ(arc.ErrorCount, 0);
		arc.Close();
	}
} // namespace

TEST_F(Scrollers, AcceleratingScrollerMovesOneTwoThreeUnitsInSuccessiveTics)
{
	LoadedMap map(RowMap({Room(), Room()}));
	Side *side = map->lines[0].sidedef[0];
	CreateScroller(map.get(), DScroller::sc_side, nullptr, nullptr, side, 1, 1, 0, DScroller::scw_mid);
	double last = side->textures[SIDE_MID].xOffset;
	for (int step = 1; step <= 3; step++)
	{
		map.Tick();
		EXPECT_EQ(side->textures[SIDE_MID].xOffset - last, step);
		last = side->textures[SIDE_MID].xOffset;
	}
	// Only the middle part was asked for, and the side no longer takes automatic decals.
	EXPECT_EQ(side->textures[SIDE_TOP].xOffset, 0);
	EXPECT_EQ(side->textures[SIDE_BOTTOM].xOffset, 0);
	EXPECT_TRUE(side->Flags & WALLF_NOAUTODECALS);
}

TEST_F(Scrollers, DisplacementScrollerMovesOnlyWhenTheControlSectorMoves)
{
	LoadedMap map(RowMap({Room(), Room()}));
	Sector *control = &map.sector(1);
	CreateScroller(map.get(), DScroller::sc_floor, control, &map.sector(0), nullptr, 0, 2, 1);
	map.Tick(3);
	EXPECT_EQ(map.sector(0).planes[SECTOR_FLOOR].xoffs, 0);
	control->floorplane.SetAtHeight(8, 0);
	map.Tick();
	EXPECT_EQ(map.sector(0).planes[SECTOR_FLOOR].xoffs, 16);
	EXPECT_EQ(map.sector(0).planes[SECTOR_FLOOR].yoffs, 8);
	map.Tick(2);
	EXPECT_EQ(map.sector(0).planes[SECTOR_FLOOR].xoffs, 16);
}

TEST_F(Scrollers, FloorScrollerTurnsWithThePlaneRotation)
{
	struct Case
	{
		double angle, baseangle;
		double x, y;
	};
	// 90 degrees in either part gives (dy, -dx).
	for (const Case &c : {Case{0, 0, 3, 5}, Case{90, 0, 5, -3}, Case{45, 45, 5, -3}})
	{
		SCOPED_TRACE(c.angle + c.baseangle);
		LoadedMap map(RowMap({Room(), Room()}));
		SectorPlanePart &plane = map.sector(0).planes[SECTOR_FLOOR];
		plane.angle = c.angle;
		plane.baseangle = c.baseangle;
		CreateScroller(map.get(), DScroller::sc_floor, nullptr, &map.sector(0), nullptr, 0, 3, 5);
		map.Tick();
		EXPECT_EQ(plane.xoffs, c.x);
		EXPECT_EQ(plane.yoffs, c.y);
	}
}

TEST_F(Scrollers, LineScrollerFollowsTheLineAndHasNoSpeedAlongALineWithoutLength)
{
	LoadedMap map(RowMap({Room(), Room()}));
	// The shared wall runs from y 128 down to y 0.
	DScroller *along = CreateLineScroller(map.get(), 1, 0, &map->lines[0], nullptr, 0, DScroller::scw_all);
	EXPECT_EQ(along->m_dx, 0);
	EXPECT_EQ(along->m_dy, 1);
	Line point = map->lines[0];
	point.delta = {0, 0};
	DScroller *none = CreateLineScroller(map.get(), 1, 1, &point, nullptr, 0, DScroller::scw_all);
	EXPECT_EQ(none->m_dx, 0);
	EXPECT_EQ(none->m_dy, 0);
}

TEST_F(Scrollers, ScrollFloorSpecialRetunesTextureAndCarryScrollers)
{
	LoadedMap map(RowMap({Room(), Tagged(5), Tagged(5)}));
	// Zero speed on a tag without scrollers creates nothing.
	EXPECT_EQ(Special(map, Scroll_Floor, 5, 0, 0, 0), 1);
	EXPECT_TRUE(All(map.get()).empty());
	// Type 0: only the texture, opposite in x.
	EXPECT_EQ(Special(map, Scroll_Floor, 5, 64, 32, 0), 1);
	auto scrollers = All(map.get());
	ASSERT_EQ(scrollers.size(), 2u);
	for (DScroller *s : scrollers)
	{
		EXPECT_EQ(s->m_Type, DScroller::sc_floor);
		EXPECT_EQ(s->m_dx, -2);
		EXPECT_EQ(s->m_dy, 1);
	}
	// Type 1 stops the texture and makes the floor carry.
	EXPECT_EQ(Special(map, Scroll_Floor, 5, 64, 32, 1), 1);
	int carries = 0;
	for (DScroller *s : All(map.get()))
		if (s->m_Type == DScroller::sc_carry)
		{
			carries++;
			EXPECT_EQ(s->m_dx, 2);
		}
		else
			EXPECT_EQ(s->m_dx, 0);
	EXPECT_EQ(carries, 2);
	EXPECT_EQ(Special(map, Scroll_Ceiling, 5, 32, 0), 1);
	int ceilings = 0;
	for (DScroller *s : All(map.get()))
		if (s->m_Type == DScroller::sc_ceiling)
		{
			ceilings++;
			EXPECT_EQ(s->m_dx, -1);
		}
	EXPECT_EQ(ceilings, 2);
}

TEST_F(Scrollers, ScrollWallCreatesRetunesAndRemovesSideScrollers)
{
	// The shared wall has line ID 7.
	std::string text = RowMap({Room(), Room()});
	text.replace(text.find("twosided = true;"), 16, "twosided = true; id = 7;");
	LoadedMap map(text);
	const int before = int(All(map.get()).size());
	EXPECT_EQ(Special(map, Scroll_Wall, 0, 65536, 0, 0, 2), 0);
	EXPECT_EQ(Special(map, Scroll_Wall, 7, 65536, 0, 0, 2), 1);
	EXPECT_EQ(Special(map, Scroll_Wall, 7, 131072, 0, 0, 2), 1);
	auto scrollers = All(map.get());
	ASSERT_EQ(int(scrollers.size()), before + 1);
	EXPECT_EQ(scrollers.back()->m_Side, map->lines[0].sidedef[0]);
	EXPECT_EQ(scrollers.back()->m_dx, 2);
	// The back side through a negative line ID.
	EXPECT_EQ(Special(map, Scroll_Texture_Both, -7, 128, 0, 0, 64), 1);
	scrollers = All(map.get());
	ASSERT_EQ(int(scrollers.size()), before + 2);
	EXPECT_EQ(scrollers.back()->m_Side, map->lines[0].sidedef[1]);
	EXPECT_EQ(scrollers.back()->m_dx, 2);
	EXPECT_EQ(scrollers.back()->m_dy, 1);
	EXPECT_EQ(Special(map, Scroll_Texture_Both, INT32_MIN, 1, 0, 0, 0), 1);
	EXPECT_EQ(Special(map, Scroll_Wall, 7, 0, 0, 0, 2), 1);
	map.Tick();
	EXPECT_EQ(int(All(map.get()).size()), before + 1);
}

TEST_F(Scrollers, MapStartScrollLinesAndSectorSpecials)
{
	// Wall 0: Scroll_Texture_Left; wall 1: Scroll_Floor mode 2 on tag 3; wall 2: a copy line for
	// the floor texture in room 2 (untagged); room 3 is a scrolling sector special.
	LoadedMap map(RowMap({Room(), Tagged(3), Room(), Tagged(0, 227)},
	                     {{0, 100, {64, 0}}, {1, Scroll_Floor, {3, 0, 2, 160, 128}}, {2, 58, {3, 2}}}));
	EXPECT_EQ(map->lines[0].special, 100);
	EXPECT_EQ(map->lines[1].special, 0);
	EXPECT_EQ(map->lines[2].special, 0);
	EXPECT_EQ(map.sector(3).special, 227);
	std::map<int, std::vector<DScroller *>> bySector;
	int walls = 0;
	for (DScroller *s : All(map.get()))
	{
		if (s->m_Type == DScroller::sc_side)
		{
			walls++;
			EXPECT_EQ(s->m_Side, map->lines[0].sidedef[0]);
			EXPECT_EQ(s->m_dx, 1);
		}
		else
			bySector[s->m_Sector->Index()].push_back(s);
	}
	EXPECT_EQ(walls, 1);
	// Mode 2: a texture scroller going the other way in x and a carry scroller.
	ASSERT_EQ(bySector[1].size(), 2u);
	EXPECT_EQ(bySector[1][0]->m_Type, DScroller::sc_floor);
	EXPECT_EQ(bySector[1][0]->m_dx, -1);
	EXPECT_EQ(bySector[1][1]->m_Type, DScroller::sc_carry);
	EXPECT_EQ(bySector[1][1]->m_dx, 1);
	// The copy line's sector takes only the floor texture scroller.
	ASSERT_EQ(bySector[2].size(), 1u);
	EXPECT_EQ(bySector[2][0]->m_Type, DScroller::sc_floor);
	EXPECT_EQ(bySector[2][0]->m_dx, -1);
	ASSERT_EQ(bySector[3].size(), 1u);
	EXPECT_EQ(bySector[3][0]->m_dx, -2);
	EXPECT_EQ(bySector[3][0]->m_dy, 0);
}

TEST_F(Scrollers, MapStartOffsetModelAndBothLinesScrollTheirOwnWallAndEndWithoutSpecial)
{
	// Wall 0: Scroll_Texture_Offsets with divisor 0 (taken as 1) and a middle x offset of 8;
	// wall 1: Scroll_Texture_Model without a line ID; wall 2: Scroll_Texture_Both.
	std::string text = RowMap({Room(), Room(), Room(), Room()},
	                          {{0, 225, {0, 0, 0, 0}}, {1, 222, {0, 0}}, {2, 221, {0, 64, 0, 0, 128}}});
	const std::string first = "sidedef { sector = 0; texturemiddle = \"WALL\";";
	ASSERT_NE(text.find(first), std::string::npos);
	text.replace(text.find(first), first.size(), first + " offsetx_mid = 8.0;");
	LoadedMap map(text);
	std::map<int, DScroller *> byLine;
	for (DScroller *s : All(map.get()))
		byLine[s->m_Side->linedef->Index()] = s;
	ASSERT_EQ(byLine.size(), 3u);
	EXPECT_EQ(byLine[0]->m_dx, -8);
	EXPECT_EQ(byLine[0]->m_Side, map->lines[0].sidedef[0]);
	// The model line is 128 long: its texture moves along it by 4 a tic.
	EXPECT_EQ(byLine[1]->m_dx, -4);
	EXPECT_EQ(byLine[1]->m_dy, 0);
	EXPECT_EQ(byLine[2]->m_dx, 1);
	EXPECT_EQ(byLine[2]->m_dy, 2);
	for (int line : {0, 1, 2})
		EXPECT_EQ(map->lines[line].special, 0);
}

TEST_F(Scrollers, ScrollerSavedMidRunRunsTheSameAfterLoading)
{
	auto start = [](LoadedMap &map)
	{
		CreateScroller(map.get(), DScroller::sc_side, nullptr, nullptr, map->lines[0].sidedef[0], 1, 0.25,
		               0.5, DScroller::scw_top | DScroller::scw_bottom);
		CreateScroller(map.get(), DScroller::sc_floor, &map.sector(1), &map.sector(0), nullptr, 0, 1, 2);
		CreateScroller(map.get(), DScroller::sc_ceiling, nullptr, &map.sector(1), nullptr, 1, -0.5, 0);
		CreateScroller(map.get(), DScroller::sc_carry, nullptr, &map.sector(1), nullptr, 0, 1, 1, 7, 4);
		CreateLineScroller(map.get(), 1, 0.5, &map->lines[1], nullptr, 0, DScroller::scw_all);
	};
	const std::string text = RowMap({Room(), Tagged(2)});
	LoadedMap saved(text);
	start(saved);
	// The control sector's floor goes up and down under the displacement scroller.
	auto bob = [](LoadedMap &map, int tic) { map.sector(1).floorplane.SetAtHeight((tic % 16) * 2.0, 0); };
	for (int tic = 0; tic < 37; tic++)
	{
		bob(saved, tic);
		saved.Tick();
	}
	LoadedMap loaded(text);
	LoadScrollers(loaded, SaveScrollers(saved));
	EXPECT_EQ(ScrollDigest(loaded), ScrollDigest(saved));
	for (int tic = 37; tic < 237; tic++)
	{
		bob(saved, tic);
		bob(loaded, tic);
		saved.Tick();
		loaded.Tick();
	}
	EXPECT_EQ(ScrollDigest(loaded), ScrollDigest(saved));
}

TEST_F(Scrollers, SavedScrollerWithoutAffectTakesEveryThingAndAnUnknownTypeMovesNothing)
{
	const std::string text = RowMap({Room(), Room()});
	LoadedMap saved(text);
	CreateScroller(saved.get(), DScroller::sc_floor, nullptr, &saved.sector(0), nullptr, 0, 1, 0, 7, 0);
	std::string json = SaveScrollers(saved);
	const size_t type = json.find("\"type\":1");
	ASSERT_NE(type, std::string::npos) << json;
	json.replace(type, 8, "\"type\":9");
	LoadedMap loaded(text);
	LoadScrollers(loaded, json);
	auto scrollers = All(loaded.get());
	ASSERT_EQ(scrollers.size(), 1u);
	EXPECT_EQ(scrollers[0]->m_Affect, 15);
	loaded.Tick(3);
	EXPECT_EQ(loaded.sector(0).planes[SECTOR_FLOOR].xoffs, 0);
}

namespace
{
	int32_t Long(const std::string &data, size_t at)
	{
		return int32_t(uint32_t(uint8_t(data[at])) | uint32_t(uint8_t(data[at + 1])) << 8 |
		               uint32_t(uint8_t(data[at + 2])) << 16 | uint32_t(uint8_t(data[at + 3])) << 24);
	}
	int Word(const std::string &data, size_t at)
	{
		return uint8_t(data[at]) | (uint8_t(data[at + 1]) << 8);
	}

	// A lump of the map `label`, found by its offset after the label.
	std::string MapLump(const std::string &wad, const std::string &label, int after)
	{
		const int count = Long(wad, 4), dir = Long(wad, 8);
		for (int i = 0; i < count; i++)
			if (strncmp(wad.data() + dir + 16 * i + 8, label.c_str(), 8) == 0)
				return wad.substr(Long(wad, dir + 16 * (i + after)), Long(wad, dir + 16 * (i + after) + 4));
		return {};
	}

	// The scrollers Doom and Boom give a map's raw lines: each of types 48 and 85 one wall
	// scroller on its front side; each of 250 to 253 a ceiling, floor, carry or floor-and-carry
	// scroller on every sector with its tag. Other scroll types are not in Freedoom: they count
	// as unexpected.
	struct ExpectedScrollers
	{
		int walls = 0, floors = 0, ceilings = 0, carries = 0, unexpected = 0;
	};

	ExpectedScrollers RawScrollers(const std::string &wad, const std::string &label)
	{
		const std::string lines = MapLump(wad, label, 2), sectors = MapLump(wad, label, 8);
		std::map<int, int> tagged;
		for (size_t at = 0; at + 26 <= sectors.size(); at += 26)
			tagged[Word(sectors, at + 24)]++;
		ExpectedScrollers e;
		for (size_t at = 0; at + 14 <= lines.size(); at += 14)
		{
			const int type = Word(lines, at + 6), tag = Word(lines, at + 8);
			if (type == 48 || type == 85)
				e.walls++;
			else if (type == 250)
				e.ceilings += tagged[tag];
			else if (type == 251)
				e.floors += tagged[tag];
			else if (type == 252)
				e.carries += tagged[tag];
			else if (type == 253)
			{
				e.floors += tagged[tag];
				e.carries += tagged[tag];
			}
			else if (type >= 245 && type <= 255)
				e.unexpected++;
		}
		return e;
	}
} // namespace

// Every map of the three Freedoom WADs gets exactly the scrollers its raw lines ask for; the
// wall scroll lines keep their special.
TEST_F(Scrollers, EveryFreedoomScrollLineGetsExactlyItsScroller)
{
	int walls = 0;
	int maps = 0;
	worldtest::ForEachFreedoomMap(
	    maps,
	    [&](const std::string &file, const std::string &wad, const std::string &label, FLevelLocals &level,
	        const std::string &)
	    {
		    const ExpectedScrollers e = RawScrollers(wad, label);
		    EXPECT_EQ(e.unexpected, 0);
		    ExpectedScrollers got;
		    for (DScroller *s : All(&level))
		    {
			    switch (s->m_Type)
			    {
			    case DScroller::sc_side:
				    got.walls++;
				    ASSERT_NE(s->m_Side, nullptr);
				    ASSERT_NE(s->m_Side->linedef, nullptr);
				    EXPECT_EQ(s->m_Side->linedef->sidedef[0], s->m_Side);
				    EXPECT_TRUE(s->m_Side->linedef->special == 100 || s->m_Side->linedef->special == 101)
				        << s->m_Side->linedef->special;
				    EXPECT_EQ(std::abs(s->m_dx), 1);
				    break;
			    case DScroller::sc_floor:
				    got.floors++;
				    break;
			    case DScroller::sc_ceiling:
				    got.ceilings++;
				    break;
			    case DScroller::sc_carry:
				    got.carries++;
				    break;
			    default:
				    got.unexpected++;
			    }
		    }
		    EXPECT_EQ(got.walls, e.walls);
		    EXPECT_EQ(got.floors, e.floors);
		    EXPECT_EQ(got.ceilings, e.ceilings);
		    EXPECT_EQ(got.carries, e.carries);
		    EXPECT_EQ(got.unexpected, 0);
		    walls += got.walls;
		    if (file == "freedoom2.wad" && label == "MAP01")
		    {
			    EXPECT_EQ(All(&level).size(), 3u);
		    }
	    });
	EXPECT_EQ(maps, 100);
	EXPECT_GT(walls, 600);
}
