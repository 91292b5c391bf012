// Map things on every Freedoom map, each skill in single player, cooperative play and
// deathmatch: what spawns, which starts are recorded and which numbers are reported, against a
// count made from the THINGS lump's bytes; each spawned actor's sector and blocks against a
// brute force. Then the filters, start spots and per-thing properties on hand-made things.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "simulation/records/actor.h"
#include "simulation/records/levellocals.h"
#include "linecheck.h"
#include "maplabels.h"
#include "maptest_helpers.h"
#include "spawntest.h"

using namespace linkcheck;

namespace
{

	struct FExpected
	{
		int spawned = 0, starts = 0, dmstarts = 0, unknown = 0;
	};

	bool IsPlayerStart(int ednum)
	{
		return (ednum >= 1 && ednum <= 4) || (ednum >= 4001 && ednum <= 4004);
	}

	// The count from the lump's 10-byte records: the thing's type and its option bits.
	FExpected CountFromLump(const std::vector<uint8_t> &lump, int skill, int mode)
	{
		FExpected e;
		for (size_t i = 0; i + 10 <= lump.size(); i += 10)
		{
			const int ednum = int16_t(lump[i + 6] | lump[i + 7] << 8);
			const int options = lump[i + 8] | lump[i + 9] << 8;
			if (ednum == 0 || ednum == -1) continue;
			if (IsPlayerStart(ednum))
			{
				e.starts++;
				continue;
			}
			if (ednum == 11)
			{
				e.dmstarts++;
				continue;
			}
			e.unknown++;
			// Easy things are on skills 1 and 2, medium on 3, hard on 4 and 5.
			const int skillbit = skill <= 2 ? 1 : skill == 3 ? 2 : 4;
			if (!(options & skillbit)) continue;
			if (mode == 0 && (options & 0x10)) continue;
			if (!(options & 0x100))
			{
				if (mode == 1 && (options & 0x40)) continue;
				if (mode == 2 && (options & 0x20)) continue;
			}
			e.spawned++;
		}
		return e;
	}

	std::vector<uint8_t> ThingsLump(const std::string &label)
	{
		int lump = -1;
		for (int l = 0; fileSystem.ValidLump(l); l++)
			if (label == fileSystem.GetShortName(l)) lump = l;
		EXPECT_GE(lump, 0);
		EXPECT_STREQ(fileSystem.GetShortName(lump + 1), "THINGS");
		std::vector<uint8_t> bytes(size_t(fileSystem.GetLumpLength(lump + 1)));
		if (!bytes.empty()) fileSystem.W_ReadFile(lump + 1, bytes.data());
		return bytes;
	}

	size_t CountOf(const std::string &text, const std::string &what)
	{
		size_t n = 0;
		for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
			n++;
		return n;
	}

	void ResetSpawns(FLevelLocals &level)
	{
		level.Thinkers.DestroyAllThinkers(false);
		level.deathmatchstarts.Clear();
		level.AllPlayerStarts.Clear();
		for (PlayerStartSpot &start : level.playerstarts)
			start = PlayerStartSpot{};
		level.total_monsters = level.total_items = level.total_secrets = 0;
	}

	TEST(MapThings, EveryFreedoomMapSpawnsWhatItsThingsLumpSaysInEveryGame)
	{
		spawntest::EnsureGame();
		spawntest::FCapturingSpawner capture;
		int maps = 0, actorsChecked = 0, ambiguous = 0, onLine = 0;
		for (const char *file : {"freedoom1.wad", "freedoom2.wad", "freedm.wad"})
		{
			const std::string path = std::string(TARVEX_TEST_DATA_DIR) + "/" + file;
			ASSERT_TRUE(std::filesystem::exists(path)) << path << " is required";
			maptest::Mount({path});
			FLevelLocals level;
			for (const std::string &label : maptest::MountedMapLabels())
			{
				MapThingService.Install(&capture);
				level.MapName = label.c_str();
				level.SetupLevel(0, true);
				Actors_InstallMapThingService();
				const std::vector<uint8_t> lump = ThingsLump(label);
				for (int mode = 0; mode < 3; mode++)
				{
					for (int skill = 1; skill <= 5; skill++)
					{
						const std::string where = std::string(file) + " " + label + " skill " +
						                          std::to_string(skill) + " mode " + std::to_string(mode);
						spawntest::SetGame(skill, mode == 2, mode != 0);
						ResetSpawns(level);
						maptest::PrintCapture print;
						MapThingService->SpawnThings(&level, capture.Things, 0);
						const FExpected e = CountFromLump(lump, skill, mode);
						std::vector<AActor *> actors;
						FThinkerIterator it(&level, RUNTIME_CLASS(AActor));
						while (DThinker *t = it.Next())
							actors.push_back(static_cast<AActor *>(t));
						EXPECT_EQ(int(actors.size()), e.spawned) << where;
						EXPECT_EQ(int(level.deathmatchstarts.Size()), e.dmstarts) << where;
						EXPECT_EQ(int(CountOf(print.Output(), "Unknown type ")), e.unknown) << where;
						// Each player's start once, the later one of a player winning.
						int recorded = 0;
						for (const PlayerStartSpot &start : level.playerstarts)
							recorded += start.type != 0;
						EXPECT_EQ(int(level.AllPlayerStarts.Size()), recorded) << where;
						EXPECT_LE(recorded, e.starts) << where;
						EXPECT_EQ(recorded > 0, e.starts > 0) << where;
						if (skill != 3) continue;
						for (AActor *a : actors)
						{
							EXPECT_EQ(a->GetClass()->TypeName, FName("Unknown")) << where;
							EXPECT_EQ(ChainBlocks(a), BruteForceBlocks(level, a)) << where;
							EXPECT_EQ(a->CurSector, level.PointInSectorExact(a->pos.X, a->pos.Y)) << where;
							EXPECT_EQ(a->pos.Z, a->floorz) << where;
							actorsChecked++;
							if (a->CurSector != nullptr && !InsideSector(*a->CurSector, a->pos.X, a->pos.Y))
							{
								// Things on or next to a line, or in a sector that bounds no
								// polygon (all its lines have it on both sides): only the BSP knows.
								if (DistanceToNearestLine(level, a->pos.X, a->pos.Y) == 0)
								{
									// Exactly on a line, where the crossing test has no answer:
									// the BSP's side rule picks one of the line's sectors.
									bool besideLine = false;
									for (const Line &line : level.lines)
										besideLine =
										    besideLine || (DistanceToLine(line, a->pos.X, a->pos.Y) == 0 &&
										                   (line.frontsector == a->CurSector ||
										                    line.backsector == a->CurSector));
									EXPECT_TRUE(besideLine) << where;
									onLine++;
								}
								else if (DistanceToNearestLine(level, a->pos.X, a->pos.Y) < 1.0)
									ambiguous++;
								else
								{
									bool selfReferencing = true;
									for (int l = 0; l < a->CurSector->linecount; l++)
										selfReferencing =
										    selfReferencing && a->CurSector->Lines[l]->frontsector ==
										                           a->CurSector->Lines[l]->backsector;
									if (selfReferencing)
										ambiguous++;
									else
										ADD_FAILURE()
										    << where << ": thing at (" << a->pos.X << ", " << a->pos.Y
										    << ") is not inside sector " << a->CurSector->Index();
								}
							}
						}
					}
				}
				ResetSpawns(level);
				maps++;
			}
			level.FreeLevel(true);
		}
		EXPECT_EQ(maps, 100);
		EXPECT_GT(actorsChecked, 10000);
		EXPECT_LT(ambiguous, actorsChecked / 100);
		EXPECT_LT(onLine, actorsChecked / 20);
		spawntest::ReleaseGame();
	}
} // namespace
