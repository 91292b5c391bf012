// The map debugging commands: with no level they say so; on a loaded level dumpgeometry writes
// the render BSP to the log and listmapsections names the first subsector of each section. The
// shutdown of level data: the static thinkers a level change keeps go too, and so do the status
// bar and the players' weapon layers.
#include <gtest/gtest.h>

#include <vector>

#include "framework/console/dispatch.h"
#include "simulation/maploading/levelsetup.h"
#include "maptest_helpers.h"
#include "objtest_env.h"
#include "framework/scriptruntime/objects/worldservice.h"
#include "framework/utility/services/statusbarservice.h"
#include "simulation/records/player.h"
#include "simulation/records/psprite.h"

namespace
{
	// Commands run at once only after start-up.
	void RunCommand(const char *command)
	{
		const auto saved = gamestate;
		gamestate = GameState_FullConsole;
		C_DoCommand(command);
		gamestate = saved;
	}

	TEST(MapCommands, WithoutALevelSayThereIsNone)
	{
		FLevelLocals *saved = CurrentLevel;
		CurrentLevel = nullptr;
		for (const char *command : {"dumpgeometry", "listmapsections"})
		{
			maptest::PrintCapture capture;
			RunCommand(command);
			EXPECT_EQ(capture.Output(), "No level loaded.\n") << command;
		}
		CurrentLevel = saved;
	}

	// Two sectors, one subsector each: a real seg of line 0 with a partner, a back-side seg and
	// a miniseg.
	struct TinyLevel
	{
		FLevelLocals Level;
		TinyLevel()
		{
			Level.MapName = "TINY";
			Level.vertexes.Resize(3);
			Level.vertexes[0].p = {0, 0};
			Level.vertexes[1].p = {64, 0};
			Level.vertexes[2].p = {0, 64.5};
			Level.sectors.Resize(2);
			Level.lines.Resize(1);
			Level.sides.Resize(2);
			Level.segs.Resize(3);
			Level.subsectors.Resize(2);
			for (unsigned i = 0; i < 2; i++)
				Level.sectors[i].sectornum = int(i);
			Line &line = Level.lines[0];
			line.v1 = &Level.vertexes[0];
			line.v2 = &Level.vertexes[1];
			line.sidedef[0] = &Level.sides[0];
			line.sidedef[1] = &Level.sides[1];
			line.linenum = 0;
			Seg *s = &Level.segs[0];
			s[0] = {&Level.vertexes[0],
			        &Level.vertexes[1],
			        &Level.sides[0],
			        &line,
			        &Level.sectors[0],
			        &Level.sectors[1],
			        &s[1],
			        &Level.subsectors[0],
			        0,
			        0};
			s[1] = {&Level.vertexes[1],
			        &Level.vertexes[0],
			        &Level.sides[1],
			        &line,
			        &Level.sectors[1],
			        &Level.sectors[0],
			        nullptr,
			        &Level.subsectors[1],
			        0,
			        1};
			s[2] = {&Level.vertexes[0],
			        &Level.vertexes[2],
			        nullptr,
			        nullptr,
			        &Level.sectors[1],
			        nullptr,
			        nullptr,
			        &Level.subsectors[1],
			        0,
			        2};
			for (unsigned i = 0; i < 2; i++)
			{
				Subsector &sub = Level.subsectors[i];
				sub.subsectornum = int(i);
				sub.sector = sub.render_sector = &Level.sectors[i];
				sub.mapsection = uint16_t(i == 0 ? 0 : 2);
			}
			Level.subsectors[0].firstline = &s[0];
			Level.subsectors[0].numlines = 1;
			Level.subsectors[1].firstline = &s[1];
			Level.subsectors[1].numlines = 2;
			Level.subsectors[1].hackFlags = RENDERHACK_AREA;
			for (unsigned i = 0; i < 2; i++)
			{
				SubsectorList[i] = &Level.subsectors[i];
				Level.sectors[i].renderSubsectors = &SubsectorList[i];
				Level.sectors[i].renderSubsectorCount = 1;
			}
		}
		Subsector *SubsectorList[2];
	};

	TEST(MapCommands, DumpGeometryAndListMapSectionsOnALevel)
	{
		TinyLevel tiny;
		FLevelLocals *saved = CurrentLevel;
		CurrentLevel = &tiny.Level;
		{
			maptest::PrintCapture capture;
			RunCommand("dumpgeometry");
			EXPECT_EQ(
			    capture.Output(),
			    "Geometry for TINY\n"
			    "Sector 0\n"
			    "    Subsector 0 - real sector = 0 - \n"
			    "      (0.0000, 0.0000), (64.0000, 0.0000) - seg 0, linedef 0, side 0, back sector = 1, "
			    "real back sector = 1\n"
			    "Sector 1\n"
			    "    Subsector 1 - real sector = 1 - hacked\n"
			    "      (64.0000, 0.0000), (0.0000, 0.0000) - seg 1, linedef 0, side 1, back sector = 0 "
			    "(no partnerseg)\n"
			    "      (0.0000, 0.0000), (0.0000, 64.5000) - seg 2, miniseg\n");
		}
		{
			maptest::PrintCapture capture;
			RunCommand("listmapsections");
			EXPECT_EQ(capture.Output(), "Map sections for TINY:\n"
			                            "Mapsection 0, sector 0, line 0\n"
			                            "Mapsection 2, sector 1, line 0\n");
		}
		CurrentLevel = saved;
	}

	// Notes its status number when destroyed.
	class DShutdownProbe : public DThinker
	{
		DECLARE_CLASS(DShutdownProbe, DThinker)
	public:
		static inline std::vector<int> Destroyed;
		int Statnum = 0;
		void OnDestroy() override
		{
			Destroyed.push_back(Statnum);
			Super::OnDestroy();
		}
	};
	IMPLEMENT_CLASS(DShutdownProbe, false, false)

	TEST(LevelShutdown, TakesTheStaticThinkersALevelChangeKeepsAndFreesTheLevel)
	{
		ObjTest::EnsureObjectModel();
		World_InstallService();
		DShutdownProbe::Destroyed.clear();
		FLevelLocals level;
		for (int statnum : {STAT_STATIC, STAT_DEFAULT})
		{
			auto *probe =
			    static_cast<DShutdownProbe *>(level.NewThinker(RUNTIME_CLASS(DShutdownProbe), statnum));
			probe->Statnum = statnum;
		}
		level.vertexes.Resize(3);
		FLevelLocals *saved = CurrentLevel;
		CurrentLevel = &level;

		FreeCurrentLevel(true);
		EXPECT_EQ(DShutdownProbe::Destroyed, std::vector<int>{STAT_DEFAULT});
		EXPECT_EQ(level.vertexes.Size(), 0u);
		level.vertexes.Resize(3);

		ShutdownLevel();
		EXPECT_EQ(DShutdownProbe::Destroyed, (std::vector<int>{STAT_DEFAULT, STAT_STATIC}));
		EXPECT_TRUE(level.Thinkers.Thinkers[STAT_STATIC].IsEmpty());
		EXPECT_EQ(level.vertexes.Size(), 0u);

		// Without a level there is nothing to release.
		CurrentLevel = nullptr;
		ShutdownLevel();
		EXPECT_EQ(DShutdownProbe::Destroyed.size(), 2u);
		CurrentLevel = saved;
	}

	TEST(LevelShutdown, AFreedLevelForgetsItsKillsItemsAndSecrets)
	{
		ObjTest::EnsureObjectModel();
		World_InstallService();
		FLevelLocals level;
		level.killed_monsters = level.total_monsters = 3;
		level.found_items = level.total_items = 2;
		level.found_secrets = level.total_secrets = 1;
		level.FreeLevel(true);
		EXPECT_EQ(level.killed_monsters, 0);
		EXPECT_EQ(level.found_items, 0);
		EXPECT_EQ(level.found_secrets, 0);
		EXPECT_EQ(level.total_monsters, 0);
	}

	struct FCountingStatusBar : FNullStatusBarService
	{
		void ClearStatusBar() override { Cleared++; }
		int Cleared = 0;
	};

	// Neither belongs to a level, and both would outlive the classes they were made of, which a
	// restart takes down after the shutdown: the status bar is cleared and every player's layers
	// are destroyed, with or without a level.
	TEST(LevelShutdown, TheStatusBarAndThePlayersWeaponLayersGoToo)
	{
		ObjTest::EnsureObjectModel();
		World_InstallService();
		FCountingStatusBar bar;
		StatusBarService.Install(&bar);
		FLevelLocals *saved = CurrentLevel;
		for (FLevelLocals *level : {static_cast<FLevelLocals *>(nullptr), new FLevelLocals})
		{
			SCOPED_TRACE(level != nullptr ? "with a level" : "without a level");
			CurrentLevel = level;
			std::vector<DPSprite *> layers;
			for (int id : {-1, 1})
			{
				auto *layer = new DPSprite;
				layer->ID = id;
				layer->Owner = &players[2];
				layer->Next = players[2].psprites;
				players[2].psprites = layer;
				layers.push_back(layer);
			}
			const int before = bar.Cleared;
			ShutdownLevel();
			EXPECT_EQ(bar.Cleared, before + 1);
			EXPECT_EQ(players[2].psprites, nullptr);
			// With a level, freeing it collects the destroyed layers: their memory is gone then.
			for (size_t i = 0; i < layers.size() && level == nullptr; i++)
				EXPECT_TRUE(layers[i]->IsDestroyed());
			delete level;
		}
		CurrentLevel = saved;
		StatusBarService.Install(nullptr);
	}
} // namespace
