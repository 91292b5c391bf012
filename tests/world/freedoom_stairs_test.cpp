// Freedoom's stair and donut lines (in both Phases, MAP01 to MAP05 of Phase 2 among them), each
// activated alone on a fresh load through the special dispatch as its translated special and run
// until no mover is left. The resting floors are checked against the map's own lumps, read here
// without the engine's loader and moved by Doom's rules for these line types.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "simulation/gamedata/mapinfo/gameinfo.h"
#include "simulation/world/linespecials.h"
#include "nametextures.h"
#include "skipunlessci.h"
#include "enginestart.h"
#include "worldtest_helpers.h"
#include "simulation/maploading/mapstartservice.h"
#include "simulation/maploading/xlat.h"

namespace
{
	// The map lumps as Doom reads them.
	struct RawSector
	{
		int floor, ceiling;
		std::string floorpic;
		int special, tag;
	};
	struct RawLine
	{
		int flags, special, tag;
		int front = -1, back = -1; // sector numbers
	};
	struct RawMap
	{
		std::vector<RawSector> sectors;
		std::vector<RawLine> lines;
		std::vector<std::vector<int>> sectorLines; // each sector's lines in line order
	};

	int16_t S16(const uint8_t *p)
	{
		return int16_t(p[0] | (p[1] << 8));
	}
	int32_t S32(const uint8_t *p)
	{
		return int32_t(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24);
	}

	std::string LumpName(const std::vector<uint8_t> &wad, int i)
	{
		return std::string(reinterpret_cast<const char *>(&wad[S32(&wad[8]) + 16 * i + 8]), 8).c_str();
	}

	// The map markers: the lumps followed by THINGS.
	std::vector<std::string> MapLabels(const std::vector<uint8_t> &wad)
	{
		std::vector<std::string> labels;
		for (int i = 0; i + 1 < S32(&wad[4]); i++)
			if (LumpName(wad, i + 1) == "THINGS") labels.push_back(LumpName(wad, i));
		return labels;
	}

	RawMap ReadRawMap(const std::vector<uint8_t> &wad, const std::string &label)
	{
		RawMap map;
		const int count = S32(&wad[4]), dir = S32(&wad[8]);
		int marker = -1;
		for (int i = 0; i < count && marker < 0; i++)
			if (LumpName(wad, i) == label) marker = i;
		EXPECT_GE(marker, 0) << label;
		if (marker < 0) return map;
		auto lump = [&](const char *name) -> std::pair<const uint8_t *, int>
		{
			for (int i = marker + 1; i < count && i < marker + 12; i++)
				if (LumpName(wad, i) == name)
					return {&wad[S32(&wad[dir + 16 * i])], S32(&wad[dir + 16 * i + 4])};
			ADD_FAILURE() << name;
			return {nullptr, 0};
		};
		auto [sec, secSize] = lump("SECTORS");
		for (int i = 0; i < secSize / 26; i++)
		{
			const uint8_t *p = sec + 26 * i;
			char pic[9] = {};
			memcpy(pic, p + 4, 8);
			map.sectors.push_back({S16(p), S16(p + 2), pic, S16(p + 22), S16(p + 24)});
		}
		auto [sides, sideSize] = lump("SIDEDEFS");
		auto sideSector = [&](int side) { return side == 0xffff ? -1 : int(S16(sides + 30 * side + 28)); };
		(void)sideSize;
		auto [lines, lineSize] = lump("LINEDEFS");
		map.sectorLines.resize(map.sectors.size());
		for (int i = 0; i < lineSize / 14; i++)
		{
			const uint8_t *p = lines + 14 * i;
			RawLine line{uint16_t(S16(p + 4)), S16(p + 6), S16(p + 8)};
			line.front = sideSector(uint16_t(S16(p + 10)));
			line.back = sideSector(uint16_t(S16(p + 12)));
			map.lines.push_back(line);
			map.sectorLines[line.front].push_back(i);
			if (line.back >= 0 && line.back != line.front) map.sectorLines[line.back].push_back(i);
		}
		return map;
	}

	enum class EKind
	{
		None,
		Stairs8,
		Stairs16,
		Donut
	};

	EKind KindOf(int special)
	{
		switch (special)
		{
		case 7:
		case 8:
		case 256:
		case 258:
			return EKind::Stairs8;
		case 100:
		case 127:
		case 257:
		case 259:
			return EKind::Stairs16;
		case 9:
		case 146:
		case 155:
		case 191:
			return EKind::Donut;
		default:
			return EKind::None;
		}
	}

	// A rising floor stops at its ceiling.
	void RaiseTo(std::vector<int> &floors, const RawMap &map, int sector, int height)
	{
		floors[sector] = std::min(height, map.sectors[sector].ceiling);
	}

	// Doom's staircase: tagged sectors in sector order, each step found across the first
	// two-sided line it fronts whose back has the staircase's floor texture.
	void BuildStairs(const RawMap &map, int tag, int size, std::vector<int> &floors)
	{
		std::vector<bool> busy(map.sectors.size());
		for (int secnum = 0; secnum < int(map.sectors.size()); secnum++)
		{
			if (map.sectors[secnum].tag != tag || busy[secnum]) continue;
			int sec = secnum;
			busy[sec] = true;
			int height = map.sectors[sec].floor + size;
			RaiseTo(floors, map, sec, height);
			const std::string &texture = map.sectors[sec].floorpic;
			for (bool found = true; found;)
			{
				found = false;
				for (int l : map.sectorLines[sec])
				{
					const RawLine &line = map.lines[l];
					if (!(line.flags & 4) || line.front != sec || line.back < 0) continue;
					const int next = line.back;
					if (map.sectors[next].floorpic != texture) continue;
					height += size;
					if (busy[next]) continue;
					busy[next] = true;
					RaiseTo(floors, map, next, height);
					sec = next;
					found = true;
					break;
				}
			}
		}
	}

	// Doom's donut: the pool around each tagged sector rises to the floor beyond it, whose
	// texture it takes (the engine's textures are not loaded here, so only the special is
	// checked), and the pillar in the middle sinks to the same height.
	void Donut(const RawMap &map, int tag, std::vector<int> &floors, std::vector<int> &specials)
	{
		for (int s1 = 0; s1 < int(map.sectors.size()); s1++)
		{
			if (map.sectors[s1].tag != tag || map.sectorLines[s1].empty()) continue;
			const RawLine &first = map.lines[map.sectorLines[s1][0]];
			if (!(first.flags & 4)) continue;
			const int s2 = first.front == s1 ? first.back : first.front;
			for (int l : map.sectorLines[s2])
			{
				const RawLine &line = map.lines[l];
				if (!(line.flags & 4) || line.back == s1) continue;
				const int s3 = line.back;
				RaiseTo(floors, map, s2, map.sectors[s3].floor);
				specials[s2] = 0;
				floors[s1] = map.sectors[s3].floor;
				break;
			}
		}
	}

	class FreedoomStairsAndDonuts : public ::testing::TestWithParam<const char *>
	{
	protected:
		void SetUp() override
		{
			const std::filesystem::path data(TARVEX_TEST_DATA_DIR);
			Wad = (data / GetParam()).string();
			TARVEX_REQUIRE(std::filesystem::exists(Wad), "Freedoom WADs not downloaded");
			// The maps ask no game definitions of the level.
			Engine.StartLevelServices(nullptr);
			// Each line's movers alone: without the map-start pass, which an earlier test of the
			// program may have installed, and whose light effects would run for ever.
			MapStartService.Install(nullptr);
			ASSERT_TRUE(Engine.Mount({Wad}));
			ClearLineTranslators();
		}
		void TearDown() override { Engine.Stop(); }

		testsupport::FEngineStart Engine;
		std::string Wad;
		// Staircases follow the floor texture, so the textures need names of their own.
		maptest::FNameTexturesInstalled Textures;
	};
} // namespace

TEST_P(FreedoomStairsAndDonuts, EachLineAloneRestsWhereDoomsRulesPutTheFloors)
{
	std::ifstream in(Wad, std::ios::binary);
	const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
	int activated = 0;
	for (const std::string &label : MapLabels(bytes))
	{
		const RawMap raw = ReadRawMap(bytes, label);
		for (int linenum = 0; linenum < int(raw.lines.size()); linenum++)
		{
			const EKind kind = KindOf(raw.lines[linenum].special);
			if (kind == EKind::None || raw.lines[linenum].tag == 0) continue;
			SCOPED_TRACE(label + " line " + std::to_string(linenum) + " type " +
			             std::to_string(raw.lines[linenum].special));
			std::vector<int> floors, specials;
			for (const RawSector &s : raw.sectors)
			{
				floors.push_back(s.floor);
				specials.push_back(s.special);
			}
			if (kind == EKind::Donut)
				Donut(raw, raw.lines[linenum].tag, floors, specials);
			else
				BuildStairs(raw, raw.lines[linenum].tag, kind == EKind::Stairs8 ? 8 : 16, floors);

			FLevelLocals level;
			level.MapName = label.c_str();
			{
				maptest::PrintCapture capture;
				level.SetupLevel(0, true);
			}
			ASSERT_EQ(level.sectors.Size(), raw.sectors.size());
			ASSERT_EQ(level.lines.Size(), raw.lines.size());
			Line &line = level.lines[linenum];
			EXPECT_EQ(ExecuteSpecial(&level, line.special, &line, nullptr, false, line.args[0], line.args[1],
			                         line.args[2], line.args[3], line.args[4]),
			          1);
			for (int tics = 0; tics < 10000 && worldtest::Movers(level) > 0; tics++)
				level.Thinkers.RunThinkers(&level);
			EXPECT_EQ(worldtest::Movers(level), 0);
			int moved = 0;
			for (unsigned i = 0; i < level.sectors.Size(); i++)
			{
				const Sector &s = level.sectors[i];
				EXPECT_EQ(worldtest::FloorZ(s), floors[i]) << "sector " << i;
				EXPECT_EQ(worldtest::CeilingZ(s), raw.sectors[i].ceiling) << "sector " << i;
				if (kind == EKind::Donut)
				{
					EXPECT_EQ(s.special == 0, specials[i] == 0) << "sector " << i;
				}
				moved += floors[i] != raw.sectors[i].floor;
			}
			EXPECT_GT(moved, 1);
			level.Thinkers.DestroyAllThinkers(false);
			level.FreeLevel(true);
			activated++;
		}
	}
	// Each WAD has six such lines, one (a donut) in freedoom2's MAP01 to MAP05.
	EXPECT_EQ(activated, 6);
	GC::FullGC();
}

INSTANTIATE_TEST_SUITE_P(Freedoom, FreedoomStairsAndDonuts,
                         ::testing::Values("freedoom1.wad", "freedoom2.wad"));
