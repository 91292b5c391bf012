// Freedoom: Phase 2's MAP01 to MAP05, each door, lift, floor, crusher and donut line used,
// crossed or shot by a player on a fresh load, run until its movers rest. The heights are
// checked against this file's own reading of the raw map lumps with Doom's rules for each line
// type, so the translator, the activation, the specials and the movers are checked together
// against something that shares none of their code.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "simulation/records/actor.h"
#include "simulation/gamedata/mapinfo/gameinfo.h"
#include "simulation/world/lineactivation.h"
#include "simulation/gamedata/locks.h"
#include "simulation/records/player.h"
#include "skipunlessci.h"
#include "enginestart.h"
#include "worldtest_helpers.h"
#include "simulation/maploading/xlat.h"

namespace
{
	// ---- the raw map, read straight from the WAD ----

	struct RawSector
	{
		int floor, ceiling, tag;
	};
	struct RawLine
	{
		int flags, special, tag;
		int side[2];
	};
	struct RawMap
	{
		std::vector<RawSector> sectors;
		std::vector<RawLine> lines;
		std::vector<int> sideSector;
		// Each sector's lines in linedef order, as Doom groups them.
		std::vector<std::vector<int>> sectorLines;
	};

	int16_t Short(const std::string &data, size_t at)
	{
		return int16_t(uint8_t(data[at]) | (uint8_t(data[at + 1]) << 8));
	}
	int32_t Long(const std::string &data, size_t at)
	{
		return int32_t(uint32_t(uint8_t(data[at])) | uint32_t(uint8_t(data[at + 1])) << 8 |
		               uint32_t(uint8_t(data[at + 2])) << 16 | uint32_t(uint8_t(data[at + 3])) << 24);
	}

	RawMap ReadRawMap(const std::string &wad, const std::string &label)
	{
		RawMap map;
		const int count = Long(wad, 4), dir = Long(wad, 8);
		for (int i = 0; i < count; i++)
		{
			if (strncmp(wad.data() + dir + 16 * i + 8, label.c_str(), 8) != 0) continue;
			auto lump = [&](int k)
			{ return wad.substr(Long(wad, dir + 16 * (i + k)), Long(wad, dir + 16 * (i + k) + 4)); };
			const std::string lines = lump(2), sides = lump(3), sectors = lump(8);
			for (size_t at = 0; at + 26 <= sectors.size(); at += 26)
				map.sectors.push_back({Short(sectors, at), Short(sectors, at + 2), Short(sectors, at + 24)});
			for (size_t at = 0; at + 30 <= sides.size(); at += 30)
				map.sideSector.push_back(Short(sides, at + 28));
			for (size_t at = 0; at + 14 <= lines.size(); at += 14)
				map.lines.push_back({uint16_t(Short(lines, at + 4)),
				                     uint16_t(Short(lines, at + 6)),
				                     Short(lines, at + 8),
				                     {Short(lines, at + 10), Short(lines, at + 12)}});
			break;
		}
		map.sectorLines.resize(map.sectors.size());
		for (size_t l = 0; l < map.lines.size(); l++)
		{
			const RawLine &line = map.lines[l];
			const int front = line.side[0] >= 0 ? map.sideSector[line.side[0]] : -1;
			const int back = line.side[1] >= 0 ? map.sideSector[line.side[1]] : -1;
			if (front >= 0) map.sectorLines[front].push_back(int(l));
			if (back >= 0 && back != front) map.sectorLines[back].push_back(int(l));
		}
		return map;
	}

	// ---- Doom's rules ----

	struct Rules
	{
		const RawMap &map;

		int FrontSector(int line) const { return map.sideSector[map.lines[line].side[0]]; }
		int BackSector(int line) const
		{
			const int side = map.lines[line].side[1];
			return side >= 0 ? map.sideSector[side] : -1;
		}
		// The sector across a two-sided line, as Doom's neighbour walk sees it.
		int Across(int line, int sector) const
		{
			if (!(map.lines[line].flags & 4) || BackSector(line) < 0) return -1;
			return FrontSector(line) == sector ? BackSector(line) : FrontSector(line);
		}
		std::vector<int> Neighbours(int sector) const
		{
			std::vector<int> out;
			for (int line : map.sectorLines[sector])
				if (int other = Across(line, sector); other >= 0) out.push_back(other);
			return out;
		}
		int LowestCeiling(int sector) const
		{
			int height = INT_MAX;
			for (int n : Neighbours(sector))
				height = std::min(height, map.sectors[n].ceiling);
			return height;
		}
		int LowestFloor(int sector) const
		{
			int height = map.sectors[sector].floor;
			for (int n : Neighbours(sector))
				height = std::min(height, map.sectors[n].floor);
			return height;
		}
		int HighestFloor(int sector) const
		{
			int height = -500;
			for (int n : Neighbours(sector))
				height = std::max(height, map.sectors[n].floor);
			return height;
		}
		int NextHighestFloor(int sector) const
		{
			const int current = map.sectors[sector].floor;
			int height = INT_MAX;
			for (int n : Neighbours(sector))
				if (map.sectors[n].floor > current) height = std::min(height, map.sectors[n].floor);
			return height == INT_MAX ? current : height;
		}
		std::vector<int> Tagged(int tag) const
		{
			std::vector<int> out;
			for (size_t s = 0; s < map.sectors.size(); s++)
				if (map.sectors[s].tag == tag) out.push_back(int(s));
			return out;
		}
	};

	enum class Kind
	{
		None,
		DoorRaise, // opens to the lowest neighbouring ceiling - 4, closes to the floor
		DoorOpen,
		DoorClose,
		Lift, // down to the lowest floor around, back up
		LowerToLowest,
		LowerToHighest,
		TurboLowerToHighest, // 8 above the highest floor around unless already there
		RaiseToNext,
		Donut,
		Crusher, // perpetual: down to floor + 8, up to where it was
	};

	struct LineType
	{
		int special;
		Kind kind;
		bool manual; // acts on the line's back sector
		bool locked;
	};

	// The mover line types of Doom and Doom II that the first five maps use.
	constexpr LineType LineTypes[] = {
	    {1, Kind::DoorRaise, true, false},
	    {26, Kind::DoorRaise, true, true},
	    {27, Kind::DoorRaise, true, true},
	    {28, Kind::DoorRaise, true, true},
	    {117, Kind::DoorRaise, true, false},
	    {31, Kind::DoorOpen, true, false},
	    {32, Kind::DoorOpen, true, true},
	    {33, Kind::DoorOpen, true, true},
	    {34, Kind::DoorOpen, true, true},
	    {118, Kind::DoorOpen, true, false},
	    {63, Kind::DoorRaise, false, false},
	    {90, Kind::DoorRaise, false, false},
	    {2, Kind::DoorOpen, false, false},
	    {61, Kind::DoorOpen, false, false},
	    {103, Kind::DoorOpen, false, false},
	    {109, Kind::DoorOpen, false, false},
	    {112, Kind::DoorOpen, false, false},
	    {133, Kind::DoorOpen, false, true},
	    {135, Kind::DoorOpen, false, true},
	    {137, Kind::DoorOpen, false, true},
	    {3, Kind::DoorClose, false, false},
	    {62, Kind::Lift, false, false},
	    {88, Kind::Lift, false, false},
	    {120, Kind::Lift, false, false},
	    {121, Kind::Lift, false, false},
	    {123, Kind::Lift, false, false},
	    {23, Kind::LowerToLowest, false, false},
	    {38, Kind::LowerToLowest, false, false},
	    {19, Kind::LowerToHighest, false, false},
	    {102, Kind::LowerToHighest, false, false},
	    {71, Kind::TurboLowerToHighest, false, false},
	    {130, Kind::RaiseToNext, false, false},
	    {9, Kind::Donut, false, false},
	    {25, Kind::Crusher, false, false},
	    {141, Kind::Crusher, false, false},
	};

	const LineType *FindType(int special)
	{
		for (const LineType &t : LineTypes)
			if (t.special == special) return &t;
		return nullptr;
	}

	struct Heights
	{
		int floor, ceiling;
		bool operator==(const Heights &) const = default;
	};
	// What Doom leaves when the line's movers have rested, and the far end of their travel
	// (the lift's bottom, the door's top) by sector.
	struct Expectation
	{
		std::map<int, Heights> rest;
		std::map<int, int> lowestFloor, highestCeiling;
		std::vector<int> crushers;
	};

	Expectation Expect(const Rules &rules, int line, const LineType &type)
	{
		Expectation e;
		const RawMap &map = rules.map;
		std::vector<int> sectors;
		if (type.manual)
		{
			if (rules.BackSector(line) >= 0) sectors.push_back(rules.BackSector(line));
		}
		else
		{
			sectors = rules.Tagged(map.lines[line].tag);
		}
		for (int s : sectors)
		{
			const RawSector &sec = map.sectors[s];
			Heights h{sec.floor, sec.ceiling};
			switch (type.kind)
			{
			case Kind::DoorRaise:
				if (rules.LowestCeiling(s) - 4 >= sec.ceiling)
					e.highestCeiling[s] = rules.LowestCeiling(s) - 4;
				h.ceiling = sec.floor;
				break;
			case Kind::DoorOpen:
				h.ceiling = rules.LowestCeiling(s) - 4;
				break;
			case Kind::DoorClose:
				h.ceiling = sec.floor;
				break;
			case Kind::Lift:
				e.lowestFloor[s] = rules.LowestFloor(s);
				break;
			case Kind::LowerToLowest:
				h.floor = rules.LowestFloor(s);
				break;
			case Kind::LowerToHighest:
				h.floor = rules.HighestFloor(s);
				break;
			case Kind::TurboLowerToHighest:
				h.floor = rules.HighestFloor(s);
				if (h.floor != sec.floor) h.floor += 8;
				break;
			case Kind::RaiseToNext:
				h.floor = rules.NextHighestFloor(s);
				break;
			case Kind::Donut:
			{
				// The pillar s1, its first line's other side the ring s2, and the first line of
				// the ring not shared with the pillar leads to the outside s3 whose floor both take.
				const int first = map.sectorLines[s].empty() ? -1 : map.sectorLines[s][0];
				const int ring = first >= 0 ? rules.Across(first, s) : -1;
				if (ring < 0) break;
				for (int l : map.sectorLines[ring])
				{
					const int back = rules.BackSector(l);
					if (back < 0 || back == s) continue;
					e.rest[ring] = {map.sectors[back].floor, map.sectors[ring].ceiling};
					h.floor = map.sectors[back].floor;
					break;
				}
				break;
			}
			case Kind::Crusher:
				e.crushers.push_back(s);
				e.lowestFloor[s] = sec.floor + 8; // of the ceiling, checked as its travel
				break;
			case Kind::None:
				break;
			}
			e.rest[s] = h;
		}
		return e;
	}

	// ---- the engine's side ----

	class FreedoomActivation : public ::testing::Test
	{
	protected:
		void SetUp() override
		{
			WadPath = testsupport::Freedoom2Path();
			TARVEX_REQUIRE(std::filesystem::exists(WadPath), "freedoom2.wad not downloaded");
			std::ifstream in(WadPath, std::ios::binary);
			Wad.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
			// The maps ask no game definitions of the level.
			Engine.StartLevelServices(nullptr);
			ASSERT_TRUE(Engine.Mount({WadPath}));
			ClearLineTranslators();
			Player = static_cast<AActor *>(RUNTIME_CLASS(AActor)->CreateNew());
			Player->Release();
			Player->flags |= AF1_NOSECTOR | AF1_NOBLOCKMAP;
			Player->player = &players[0];
			// No key classes, so no lock opens for the player.
			Locks.SetKeyClasses(nullptr, nullptr);
			Locks.Clear();
			Locks.Finish();
		}
		void TearDown() override
		{
			delete Player;
			Locks.Clear();
			Engine.Stop();
			GC::FullGC();
		}

		void Load(FLevelLocals &level, const char *label)
		{
			level.MapName = label;
			maptest::PrintCapture capture;
			level.SetupLevel(0, true);
			ASSERT_EQ(level.maptype, MAPTYPE_DOOM) << capture.Output();
		}
		static void Free(FLevelLocals &level)
		{
			level.Thinkers.DestroyAllThinkers(false);
			level.FreeLevel(true);
		}
		static int Movers(FLevelLocals &level)
		{
			int count = 0;
			TThinkerIterator<DSectorEffect> it(&level);
			while (it.Next() != nullptr)
				count++;
			return count;
		}
		// The kind of activation the translated line answers to, as a player would trigger it.
		static int ActivationOf(const Line &line)
		{
			if (line.activation & (SPAC_Use | SPAC_UseThrough)) return SPAC_Use;
			if (line.activation & (SPAC_Cross | SPAC_AnyCross)) return SPAC_Cross;
			if (line.activation & SPAC_Impact) return SPAC_Impact;
			return SPAC_Push;
		}

		std::string WadPath, Wad;
		testsupport::FEngineStart Engine;
		AActor *Player = nullptr;
	};

	Heights Current(const Sector &s)
	{
		return {int(std::lround(worldtest::FloorZ(s))), int(std::lround(worldtest::CeilingZ(s)))};
	}
} // namespace

TEST_F(FreedoomActivation, EveryMoverLineOfTheFirstFiveMapsMovesAsDoomWould)
{
	int checked = 0, locked = 0, crushers = 0;
	for (const char *label : {"MAP01", "MAP02", "MAP03", "MAP04", "MAP05"})
	{
		const RawMap raw = ReadRawMap(Wad, label);
		const Rules rules{raw};
		ASSERT_FALSE(raw.sectors.empty()) << label;
		for (size_t l = 0; l < raw.lines.size(); l++)
		{
			const LineType *type = FindType(raw.lines[l].special);
			if (type == nullptr) continue;
			SCOPED_TRACE(std::string(label) + " line " + std::to_string(l) + " type " +
			             std::to_string(type->special));
			const Expectation expect = Expect(rules, int(l), *type);
			FLevelLocals level;
			Load(level, label);
			ASSERT_EQ(level.lines.Size(), raw.lines.size());
			ASSERT_EQ(level.sectors.Size(), raw.sectors.size());
			Line &line = level.lines[l];
			const int how = ActivationOf(line);
			if (type->locked)
			{
				// Without the key nothing moves; with the lock lifted the door works.
				ASSERT_EQ(line.special, 13) << "Door_LockedRaise";
				EXPECT_GT(line.args[3], 0);
				EXPECT_FALSE(line.Activate(Player, 0, how));
				EXPECT_EQ(Movers(level), 0);
				line.args[3] = 0;
				locked++;
			}
			line.Activate(Player, 0, how);
			std::map<int, int> lowest, highest;
			int tics = 0;
			const int limit = expect.crushers.empty() ? 4000 : 1200;
			for (; tics < limit && Movers(level) > 0; tics++)
			{
				level.Thinkers.RunThinkers(&level);
				for (const auto &[s, low] : expect.lowestFloor)
				{
					const Heights h = Current(level.sectors[s]);
					const int value = type->kind == Kind::Crusher ? h.ceiling : h.floor;
					lowest[s] = lowest.count(s) ? std::min(lowest[s], value) : value;
				}
				for (const auto &[s, top] : expect.highestCeiling)
				{
					const int value = Current(level.sectors[s]).ceiling;
					highest[s] = highest.count(s) ? std::max(highest[s], value) : value;
				}
			}
			if (expect.crushers.empty())
			{
				EXPECT_EQ(Movers(level), 0) << "still moving after " << tics << " tics";
			}
			else
			{
				// A perpetual crusher is stopped once it has gone down and up again.
				crushers++;
				for (int s : expect.crushers)
				{
					EXPECT_EQ(lowest[s], expect.lowestFloor.at(s)) << "sector " << s;
					EXPECT_LE(Current(level.sectors[s]).ceiling, raw.sectors[s].ceiling) << "sector " << s;
				}
				level.Thinkers.DestroyAllThinkers(false);
			}
			for (size_t s = 0; s < raw.sectors.size(); s++)
			{
				if (std::find(expect.crushers.begin(), expect.crushers.end(), int(s)) !=
				    expect.crushers.end())
					continue;
				const auto it = expect.rest.find(int(s));
				const Heights want = it != expect.rest.end()
				                         ? it->second
				                         : Heights{raw.sectors[s].floor, raw.sectors[s].ceiling};
				const Heights got = Current(level.sectors[s]);
				EXPECT_EQ(got.floor, want.floor) << "floor of sector " << s;
				EXPECT_EQ(got.ceiling, want.ceiling) << "ceiling of sector " << s;
			}
			for (const auto &[s, low] : expect.lowestFloor)
			{
				if (type->kind == Kind::Crusher) continue;
				EXPECT_EQ(lowest[s], low) << "lift bottom of sector " << s;
			}
			for (const auto &[s, top] : expect.highestCeiling)
				EXPECT_EQ(highest[s], top) << "door top of sector " << s;
			checked++;
			Free(level);
		}
	}
	// The first five maps have no stair lines; every other mover line of theirs is counted.
	EXPECT_EQ(checked, 225);
	EXPECT_EQ(locked, 82);
	EXPECT_EQ(crushers, 3);
}
