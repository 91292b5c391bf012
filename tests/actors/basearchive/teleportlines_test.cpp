// Doom-format teleport lines on a small binary map loaded through Doom's line translator, crossed
// (or used) by a player or a monster with the real placement: each line type sends the one it
// is meant for to the spot or the exit line, with the heading, velocity, fog and freeze its kind
// gives, and leaves alone the one it is not meant for. The same teleports through the special
// table as a script or the console calls them, and the destination fog carried through a
// linked portal.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "damagetest.h"
#include "gamesoundrecorder.h"
#include "simulation/gamedata/mapinfo/gameinfo.h"
#include "simulation/gamedata/actors/spritetable.h"
#include "simulation/gamedata/thingnumbers.h"
#include "simulation/maploading/mapstartservice.h"
#include "simulation/maploading/xlat.h"
#include "simulation/records/dthinker.h"
#include "simulation/world/lineactivation.h"
#include "simulation/world/linespecials.h"
#include "simulation/world/mapstartspecials.h"
#include "simulation/world/playsimservice.h"
#include "simulation/world/teleporters.h"
#include "enginestart.h"

void Actors_InstallPlaySimService();

namespace
{
	using testsupport::AppendName8;
	using testsupport::AppendShort;

	// Two rooms 256 units apart, each cut in two by a two-sided line. West: sectors 0 and 1 (floor
	// 0) split at x = 128 by the teleport line running south, so its front faces west. East:
	// sectors 2 and 3 (floor 16, sector 2 tagged `tag`) split at x = 640 by the exit line (the same
	// tag) running north, so its front faces east. The destination spot (editor number 14) stands
	// in sector 2 at (576, 128) facing north.
	std::vector<testsupport::WadLump> TeleportMap(int lineType, int tag)
	{
		const int verts[][2] = {{0, 0},   {0, 256},   {128, 256}, {128, 0}, {256, 256}, {256, 0},
		                        {512, 0}, {512, 256}, {640, 256}, {640, 0}, {768, 256}, {768, 0}};
		struct
		{
			int v1, v2, front, back, special, tag;
		} lines[] = {
		    {0, 1, 0, -1, 0, 0},   {1, 2, 0, -1, 0, 0},  {3, 0, 0, -1, 0, 0},  {2, 3, 0, 1, lineType, tag},
		    {2, 4, 1, -1, 0, 0},   {4, 5, 1, -1, 0, 0},  {5, 3, 1, -1, 0, 0},  {6, 7, 2, -1, 0, 0},
		    {7, 8, 2, -1, 0, 0},   {9, 6, 2, -1, 0, 0},  {9, 8, 3, 2, 0, tag}, {8, 10, 3, -1, 0, 0},
		    {10, 11, 3, -1, 0, 0}, {11, 9, 3, -1, 0, 0},
		};
		std::vector<uint8_t> vertexes, linedefs, sidedefs, sectors;
		for (const auto &v : verts)
		{
			AppendShort(vertexes, v[0]);
			AppendShort(vertexes, v[1]);
		}
		int side = 0;
		auto sidedef = [&](int sector, bool twoSided)
		{
			AppendShort(sidedefs, 0);
			AppendShort(sidedefs, 0);
			AppendName8(sidedefs, "-");
			AppendName8(sidedefs, "-");
			AppendName8(sidedefs, twoSided ? "-" : "STARTAN2");
			AppendShort(sidedefs, sector);
			return side++;
		};
		for (const auto &l : lines)
		{
			AppendShort(linedefs, l.v1);
			AppendShort(linedefs, l.v2);
			AppendShort(linedefs, l.back >= 0 ? 4 : 1); // two-sided, or impassable
			AppendShort(linedefs, l.special);
			AppendShort(linedefs, l.tag);
			AppendShort(linedefs, sidedef(l.front, l.back >= 0));
			AppendShort(linedefs, l.back >= 0 ? sidedef(l.back, true) : 0xFFFF);
		}
		for (int s = 0; s < 4; s++)
		{
			AppendShort(sectors, s < 2 ? 0 : 16);
			AppendShort(sectors, s < 2 ? 128 : 144);
			AppendName8(sectors, "FLOOR0_1");
			AppendName8(sectors, "CEIL1_1");
			AppendShort(sectors, 160);
			AppendShort(sectors, 0);
			AppendShort(sectors, s == 2 ? tag : 0);
		}
		std::vector<uint8_t> things;
		for (const int field : {576, 128, 90, 14, 7}) // on every skill
			AppendShort(things, field);
		return {{"MAP01", {}},          {"THINGS", things},     {"LINEDEFS", linedefs},
		        {"SIDEDEFS", sidedefs}, {"VERTEXES", vertexes}, {"SECTORS", sectors}};
	}

	// The binary map with the game's own translator, on the damage tests' game set-up with the
	// actors' placement installed.
	class TeleportLines : public damagetest::FDamageTest
	{
	protected:
		void SetUp() override
		{
			damagetest::FDamageTest::SetUp();
			Actors_InstallPlaySimService();
			// The game's sound engine, knowing the sounds by the ids the scripts were compiled with.
			Sounds = std::make_unique<FGameSoundRecorder>(spawntest::CompiledSoundNames());
			Engine.SetTranslator("xlat/doom_base.txt");
			MapThingTypeEntry spot;
			spot.Type = PClassInfo::FindClass("TeleportDest");
			EditorNumberTable[14] = spot;
			// The map spawns the spot only when its sprite has frames, which the tests' sprite
			// table gives only to the fixtures' own.
			EmptySprite = FindOrAddSprite("TNT1", false);
			ASSERT_GE(EmptySprite, 0);
			EmptySpriteFrames = SpriteDefTable[EmptySprite].numframes;
			SpriteDefTable[EmptySprite].numframes = 1;
		}
		void TearDown() override
		{
			if (Loaded != nullptr)
			{
				Sounds->StopAllChannels();
				Loaded->Thinkers.DestroyAllThinkers(false);
				Loaded->FreeLevel(true);
				Loaded.reset();
			}
			Level = Map->operator->();
			CurrentLevel = nullptr;
			Engine.Stop();
			if (EmptySprite >= 0) SpriteDefTable[EmptySprite].numframes = EmptySpriteFrames;
			Sounds.reset();
			PlaySimService.Install(nullptr);
			damagetest::FDamageTest::TearDown();
		}

		void Load(int lineType, int tag = 5)
		{
			if (Loaded != nullptr)
			{
				// The level's voices end with it, as the game stops them at a level change: the
				// engine must not follow a freed actor.
				Sounds->StopAllChannels();
				damagetest::ResetPlayers();
				Loaded->Thinkers.DestroyAllThinkers(false);
				Loaded->FreeLevel(true);
			}
			const std::string wad = Files.File("tele" + std::to_string(lineType) + ".wad",
			                                   testsupport::BuildWad(TeleportMap(lineType, tag)));
			maptest::Mount({std::string(TARVEX_SOURCE_DIR) + "/resources/tarvex", wad});
			ClearLineTranslators();
			Loaded = std::make_unique<FLevelLocals>();
			Loaded->MapName = "MAP01";
			maptest::PrintCapture capture;
			Loaded->SetupLevel(0, true);
			ASSERT_EQ(Loaded->maptype, MAPTYPE_DOOM) << capture.Output();
			ASSERT_EQ(Loaded->lines.Size(), 14u) << capture.Output();
			Level = Loaded.get();
			// The level the player's scripts read.
			CurrentLevel = Level;
			Level->maptime = 10;
			Level->time = 10;
			FThinkerIterator spots(Level, PClassInfo::FindClass("TeleportDest"));
			Spot = static_cast<AActor *>(spots.Next());
			ASSERT_NE(Spot, nullptr) << capture.Output();
		}

		int Fogs()
		{
			int count = 0;
			FThinkerIterator it(Level, PClassInfo::FindClass("TeleportFog"));
			while (it.Next() != nullptr)
				count++;
			return count;
		}

		// Whether a fog stands at (x, y), its height aside.
		bool FogAt(double x, double y)
		{
			FThinkerIterator it(Level, PClassInfo::FindClass("TeleportFog"));
			while (DThinker *t = it.Next())
			{
				const AActor *fog = static_cast<AActor *>(t);
				if (std::fabs(fog->pos.X - x) < 1e-9 && std::fabs(fog->pos.Y - y) < 1e-9) return true;
			}
			return false;
		}

		// The teleport sounds heard once the new things have had their first tic.
		int TeleportSounds()
		{
			Sounds->Clear();
			Level->Thinkers.RunThinkers(Level);
			int count = 0;
			for (const FGameSoundRecorder::FStart &start : Sounds->Starts())
			{
				auto *source = static_cast<const AActor *>(start.Source);
				if (start.SourceType == SOURCE_Actor && source != nullptr &&
				    source->GetClass() == PClassInfo::FindClass("TeleportFog"))
				{
					count++;
				}
			}
			return count;
		}

		AActor *Spot = nullptr;
		int EmptySprite = -1;
		decltype(SpriteDefTable[0].numframes) EmptySpriteFrames{};
		std::unique_ptr<FGameSoundRecorder> Sounds;
		testsupport::TempDir Files;
		std::unique_ptr<FLevelLocals> Loaded;
		testsupport::FEngineStart Engine;
	};

	// Angles compared round the circle.
	double Turn(double angle)
	{
		const double a = std::fmod(angle, 360.0);
		return a < 0 ? a + 360 : a;
	}

	enum EHow
	{
		Cross,
		Use,
	};
	enum EKind
	{
		ToSpot,      // fog at both ends, facing the spot, stopped and frozen
		Silent,      // no fog; height above the floor kept; heading and velocity turned by the line
		LineForward, // out of the exit line's front, mirrored along it
		LineReverse, // out of the exit line's back, at the same place along it
	};
} // namespace

// Each line type crossed (or used) from its front by a player and by a monster; every Doom
// teleport line takes monsters, and the monster-only ones are crossed by a player first, who
// stays where it stepped.
TEST_F(TeleportLines, EachDoomTeleportLineSendsWhoItIsMeantForAsItsKindSays)
{
	const struct
	{
		int type;
		EHow how;
		EKind kind;
		bool monstersOnly;
		bool repeats;
	} cases[] = {
	    {39, Cross, ToSpot, false, false},       {97, Cross, ToSpot, false, true},
	    {125, Cross, ToSpot, true, false},       {126, Cross, ToSpot, true, true},
	    {174, Use, ToSpot, false, false},        {195, Use, ToSpot, false, true},
	    {207, Cross, Silent, false, false},      {208, Cross, Silent, false, true},
	    {209, Use, Silent, false, false},        {210, Use, Silent, false, true},
	    {268, Cross, Silent, true, false},       {269, Cross, Silent, true, true},
	    {243, Cross, LineForward, false, false}, {244, Cross, LineForward, false, true},
	    {266, Cross, LineForward, true, false},  {267, Cross, LineForward, true, true},
	    {262, Cross, LineReverse, false, false}, {263, Cross, LineReverse, false, true},
	    {264, Cross, LineReverse, true, false},  {265, Cross, LineReverse, true, true},
	};
	for (const auto &c : cases)
		for (const bool player : {true, false})
		{
			if (player && c.monstersOnly) continue;
			SCOPED_TRACE("line type " + std::to_string(c.type) + (player ? " by a player" : " by a monster"));
			Load(c.type);
			Line &line = Level->lines[3];
			ASSERT_NE(line.special, 0);
			if (c.monstersOnly)
			{
				AActor *pawn = Pawn(0, 112, 100);
				pawn->angle = 0;
				ASSERT_TRUE(pawn->TryMove(DVector2(144, 100), 0));
				EXPECT_EQ(pawn->pos.X, 144) << "a player is not sent by a monsters' line";
				EXPECT_EQ(Fogs(), 0);
				EXPECT_NE(line.special, 0);
				players[0].mo = nullptr;
				pawn->player = nullptr;
				pawn->Destroy();
			}
			AActor *traveller = player ? Pawn(0, 112, 100) : Spawn("SpawnMonster", 112, 100);
			ASSERT_NE(traveller, nullptr);
			traveller->angle = 0;
			traveller->Vel = DVector3(8, 0, 0);
			traveller->reactiontime = 0;
			DVector2 crossed(144, 100);
			if (c.how == Cross)
				ASSERT_TRUE(traveller->TryMove(crossed, 0));
			else
			{
				crossed = DVector2(traveller->pos.X, traveller->pos.Y);
				EXPECT_TRUE(line.Activate(traveller, 0, SPAC_Use));
			}

			switch (c.kind)
			{
			case ToSpot:
				EXPECT_EQ(traveller->pos, DVector3(576, 128, 16));
				EXPECT_EQ(Turn(traveller->angle), 90);
				EXPECT_EQ(traveller->Vel, DVector3(0, 0, 0));
				EXPECT_EQ(Fogs(), 2);
				EXPECT_TRUE(FogAt(crossed.X, crossed.Y)) << "where it was";
				EXPECT_TRUE(FogAt(576, 148)) << "20 ahead of where it landed";
				EXPECT_EQ(traveller->reactiontime, player ? 18 : 0) << "only a player is held";
				EXPECT_EQ(TeleportSounds(), 2) << "each fog is heard";
				break;
			case Silent:
				EXPECT_EQ(traveller->pos, DVector3(576, 128, 16));
				// The line runs south (270) and the spot faces north: the turn is 270 - 90 + 90.
				EXPECT_EQ(Turn(traveller->angle), 270);
				EXPECT_NEAR(traveller->Vel.X, 0, 1e-9);
				EXPECT_NEAR(traveller->Vel.Y, -8, 1e-9);
				EXPECT_EQ(Fogs(), 0);
				EXPECT_EQ(traveller->reactiontime, 0);
				EXPECT_EQ(TeleportSounds(), 0);
				break;
			case LineForward:
			case LineReverse:
			{
				// The crossing point is 156 units from the entry line's start (its north end), 16
				// past it; the exit line runs north from (640, 0).
				const double along = 256 - crossed.Y, past = crossed.X - 128;
				const bool reverse = c.kind == LineReverse;
				EXPECT_NEAR(traveller->pos.X, reverse ? 640 - past : 640 + past, 1e-6);
				EXPECT_NEAR(traveller->pos.Y, reverse ? along : 256 - along, 1e-6);
				EXPECT_EQ(traveller->pos.Z, 16);
				EXPECT_EQ(Turn(traveller->angle), reverse ? 180 : 0);
				EXPECT_NEAR(traveller->Vel.X, reverse ? -8 : 8, 1e-9);
				EXPECT_NEAR(traveller->Vel.Y, 0, 1e-9);
				EXPECT_EQ(Fogs(), 0);
				EXPECT_EQ(TeleportSounds(), 0);
				break;
			}
			}
			EXPECT_EQ(line.special != 0, c.repeats) << "a one-time line is used up";
		}
}

// Doom sends a teleport line of tag 0 to a spot in a sector without a tag: the map load gives
// such spots thing ID 1 and points the untagged teleport lines at it.
TEST_F(TeleportLines, ATeleportLineOfTagZeroFindsTheSpotInAnUntaggedSector)
{
	for (const int type : {39, 207})
	{
		SCOPED_TRACE("line type " + std::to_string(type));
		Load(type, 0);
		EXPECT_EQ(Spot->tid, 1);
		EXPECT_EQ(Level->lines[3].args[0], 1);
		AActor *pawn = Pawn(0, 112, 100);
		pawn->angle = 0;
		ASSERT_TRUE(pawn->TryMove(DVector2(144, 100), 0));
		EXPECT_EQ(pawn->pos, DVector3(576, 128, 16));
	}
	// With the spot in a tagged sector nothing is renumbered.
	Load(39);
	EXPECT_EQ(Spot->tid, 0);
	EXPECT_EQ(Level->lines[3].args[0], 0);
}

// A line crossed from its back does nothing and stays for the next crossing from the front.
TEST_F(TeleportLines, ALineCrossedFromItsBackSendsNobodyAndStaysArmed)
{
	for (int type : {39, 207, 243})
	{
		SCOPED_TRACE("line type " + std::to_string(type));
		Load(type);
		AActor *pawn = Pawn(0, 144, 100);
		ASSERT_TRUE(pawn->TryMove(DVector2(112, 100), 0));
		EXPECT_EQ(pawn->pos.X, 112);
		EXPECT_EQ(Level->lines[3].special != 0, true);
	}
}

// The teleport specials by number as scripts and the console run them: with no line, a thing ID
// of 0 and a sector tag, each lands on the spot with its own fog and freeze.
TEST_F(TeleportLines, TheTeleportSpecialsWithoutALineLandOnTheTaggedSpot)
{
	const struct
	{
		const char *what;
		int special;
		int args[4];
		int fogs;
		int freeze;
		double angle;
		bool keepsVelocity;
	} cases[] = {
	    {"Teleport", 70, {0, 5, 0, 0}, 2, 18, 90, false},
	    {"Teleport without the source fog", 70, {0, 5, 1, 0}, 1, 18, 90, false},
	    {"Teleport_NoStop", 154, {0, 5, 0, 0}, 2, 0, 90, true},
	    {"Teleport_NoFog keeping the heading", 71, {0, 0, 5, 0}, 0, 0, 0, true},
	    {"Teleport_NoFog facing the spot", 71, {0, 1, 5, 0}, 0, 18, 90, false},
	    // Turning by the line needs a line: without one the spot's heading is taken.
	    {"Teleport_NoFog turned by no line", 71, {0, 2, 5, 0}, 0, 18, 90, false},
	    {"Teleport_ZombieChanger", 39, {0, 5, 0, 0}, 0, 18, 90, false},
	};
	for (const auto &c : cases)
	{
		SCOPED_TRACE(c.what);
		Load(0);
		AActor *pawn = Pawn(0, 64, 64);
		pawn->angle = 0;
		pawn->Vel = DVector3(4, 0, 0);
		pawn->reactiontime = 0;
		EXPECT_EQ(ExecuteSpecial(Level, c.special, nullptr, pawn, false, c.args[0], c.args[1], c.args[2],
		                         c.args[3], 0),
		          1);
		EXPECT_EQ(pawn->pos, DVector3(576, 128, 16));
		EXPECT_EQ(Turn(pawn->angle), c.angle);
		EXPECT_EQ(Fogs(), c.fogs);
		EXPECT_EQ(pawn->reactiontime, c.freeze);
		EXPECT_EQ(pawn->Vel.X, c.keepsVelocity ? 4 : 0);
	}
	// No activator: nothing to send, and the changer says so.
	EXPECT_EQ(ExecuteSpecial(Level, 39, nullptr, nullptr, false, 0, 5, 0, 0, 0), 0);
	EXPECT_EQ(ExecuteSpecial(Level, 70, nullptr, nullptr, false, 0, 5, 0, 0, 0), 0);
}

// The zombie changer puts a living monster in pain whether or not it found a spot to go to.
TEST_F(TeleportLines, TheZombieChangerPutsTheMonsterInPainEvenWhenItStays)
{
	for (const int tag : {5, 9})
	{
		SCOPED_TRACE(tag);
		Load(0);
		AActor *monster = Spawn("ZombieMan", 64, 64);
		ASSERT_NE(monster, nullptr);
		FState *pain = State(monster, "Pain");
		ASSERT_NE(pain, nullptr);
		ASSERT_NE(monster->curstate, pain);
		EXPECT_EQ(ExecuteSpecial(Level, 39, nullptr, monster, false, 0, tag, 0, 0, 0), 1);
		EXPECT_EQ(monster->pos.X, tag == 5 ? 576 : 64) << "tag 9 has no spot";
		EXPECT_EQ(monster->curstate, pain);
	}
}

namespace
{
	// Room A (x 0..128, tagged 5) whose east wall at x = 128 is a linked portal to the west wall
	// of room B (x 1000..1128), each wall with a closed space behind it.
	std::string PortalRooms()
	{
		std::string m = "namespace = \"Korva\";\n";
		const int verts[][2] = {{0, 0},    {0, 128},    {128, 128},  {128, 0},  {192, 128}, {192, 0},
		                        {1000, 0}, {1000, 128}, {1128, 128}, {1128, 0}, {936, 128}, {936, 0}};
		for (const auto &v : verts)
			m += "vertex { x = " + std::to_string(v[0]) + ".0; y = " + std::to_string(v[1]) + ".0; }\n";
		for (int s = 0; s < 4; s++)
			m += "sector { heightfloor = 0; heightceiling = 128; texturefloor = \"FLAT\"; textureceiling = "
			     "\"FLAT\";" +
			     std::string(s == 0 ? " id = 5;" : "") + " }\n";
		const struct
		{
			int v1, v2, front, back;
			const char *keys;
		} lines[] = {
		    {0, 1, 0, -1, ""},   {1, 2, 0, -1, ""},
		    {3, 0, 0, -1, ""},   {2, 3, 0, 1, "id = 1; special = 156; arg0 = 2; arg2 = 3;"},
		    {2, 4, 1, -1, ""},   {4, 5, 1, -1, ""},
		    {5, 3, 1, -1, ""},   {6, 7, 2, 3, "id = 2; special = 156; arg0 = 1; arg2 = 3;"},
		    {7, 8, 2, -1, ""},   {8, 9, 2, -1, ""},
		    {9, 6, 2, -1, ""},   {10, 7, 3, -1, ""},
		    {11, 10, 3, -1, ""}, {6, 11, 3, -1, ""},
		};
		int side = 0;
		std::string sides, defs;
		for (const auto &l : lines)
		{
			sides += "sidedef { sector = " + std::to_string(l.front) + "; texturemiddle = \"WALL\"; }\n";
			defs += "linedef { v1 = " + std::to_string(l.v1) + "; v2 = " + std::to_string(l.v2) +
			        "; sidefront = " + std::to_string(side++) + ";";
			if (l.back >= 0)
			{
				sides += "sidedef { sector = " + std::to_string(l.back) + "; }\n";
				defs += " sideback = " + std::to_string(side++) + "; twosided = true;";
			}
			else
				defs += " blocking = true;";
			defs += std::string(" ") + l.keys + " }\n";
		}
		return m + sides + defs;
	}

	class TeleportThroughPortals : public damagetest::FDamageTest
	{
	protected:
		void SetUp() override
		{
			damagetest::FDamageTest::SetUp();
			World_InstallMapStartService();
			Actors_InstallPlaySimService();
			Map = std::make_unique<movetest::FMoveMap>(PortalRooms());
			Level = Map->operator->();
			Level->maptime = 10;
			CurrentLevel = Level;
		}
		void TearDown() override
		{
			CurrentLevel = nullptr;
			PlaySimService.Install(nullptr);
			MapStartService.Install(nullptr);
			damagetest::FDamageTest::TearDown();
		}
	};
} // namespace

// The fog that shows where a thing came out stands 20 units ahead of it; when those 20 units
// cross a linked portal, it stands on the portal's far side.
TEST_F(TeleportThroughPortals, TheDestinationFogIsCarriedThroughALinkedPortalAhead)
{
	ASSERT_EQ(Level->linePortals.Size(), 2u);
	AActor *spot = Spawn("TeleportDest", 110, 64);
	spot->angle = 0;
	AActor *pawn = Pawn(0, 1064, 64);
	ASSERT_TRUE(EV_Teleport(Level, 0, 5, nullptr, 0, pawn, TELF_DESTFOG));
	EXPECT_EQ(pawn->pos, DVector3(110, 64, 0));
	AActor *fog = nullptr;
	FThinkerIterator it(Level, PClassInfo::FindClass("TeleportFog"));
	while (DThinker *t = it.Next())
		fog = static_cast<AActor *>(t);
	ASSERT_NE(fog, nullptr);
	EXPECT_NEAR(fog->pos.X, 1002, 1e-9) << "130 is past the portal at 128, which leads on from 1000";
	EXPECT_NEAR(fog->pos.Y, 64, 1e-9);
}
