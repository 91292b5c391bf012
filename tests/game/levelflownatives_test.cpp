// The level natives of the game flow, called from KScript compiled after the base archive: a
// script leaves the level through the game flow's own exits, and reads start choices and the
// cluster's name.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <unistd.h>

#include "framework/console/dispatch.h"
#include "framework/utility/engineerrors.h"
#include "framework/compiler/expression.h"
#include "modscripts.h"
#include "declaredcvars.h"
#include "framework/scriptruntime/vm/vm.h"
#include "framework/filesystem/filesystem.h"
#include "game/gameflow.h"
#include "simulation/records/levellocals.h"
#include "simulation/gamedata/actors/loadactors.h"
#include "simulation/gamedata/mapinfo/levelinfo.h"
#include "framework/scriptruntime/vm/vmbuilder.h"

namespace
{
	const char *const ProbeScript = R"(version "4.13"
class FlowProbe
{
	static void Exit() { level.ExitLevel(0, false); }
	static void Change(String map) { level.ChangeLevel(map, 2); }
	static void Secret() { level.SecretExitLevel(); }
	static int DeathmatchAngle()
	{
		vector3 pos;
		int angle;
		[pos, angle] = level.PickDeathmatchStart();
		return angle;
	}
	static double StartX(int player)
	{
		vector3 pos;
		int angle;
		[pos, angle] = level.PickPlayerStart(player);
		return pos.x;
	}
	static String Cluster() { return level.GetClusterName(); }
	static void Slideshow() { level.StartSlideshow(); }
	static void Intermission() { level.StartIntermission('None'); }
}
)";
} // namespace

TEST(LevelFlowNatives, ScriptsLeaveTheLevelThroughTheGameFlow)
{
	const std::string failure = modscripts::CompileWithMod("tarvex_home_flow_natives", ProbeScript);
	ASSERT_EQ(failure, "") << KccTest::Printed;

	PClassInfo *probe = PClassInfo::FindClass(FName("FlowProbe"));
	ASSERT_NE(probe, nullptr) << KccTest::Printed;
	auto function = [&](const char *name) -> VMFunction *
	{
		PSymbol *sym = probe->VMType->Symbols.FindSymbol(FName(name), false);
		return sym != nullptr ? static_cast<PFunction *>(sym)->Variants[0].Implementation : nullptr;
	};

	// A level change sets the music volume, which the music CVars take.
	testsupport::RegisterDeclaredCVarsOnce();
	G_InstallGameFlow();
	// The test's cluster alone: an earlier test's definitions may hold one of its number.
	ClearMapInfo();
	ClusterInfo &cluster = ClusterInfos[ClusterInfos.Push(ClusterInfo())];
	cluster.clusternum = 7;
	cluster.ClusterName = "The Depths";
	FLevelLocals level;
	level.MapName = "MAP01";
	level.NextMap = "MAP02";
	level.cluster = 7;
	level.AllPlayerStarts.Resize(1);
	level.AllPlayerStarts[0].pos.X = 96;
	level.AllPlayerStarts[0].type = 1;
	const modscripts::FCurrentLevelScope current(&level);
	gameaction = GameAction_None;

	VMCall(function("Exit"), nullptr, 0, nullptr, 0);
	EXPECT_EQ(gameaction, GameAction_Completed);
	EXPECT_STREQ(pendingmapname.GetText(), "MAP02");
	// A second exit in the same tic stays without effect.
	FString other = "MAP09";
	VMValue name(&other);
	VMCall(function("Change"), &name, 1, nullptr, 0);
	EXPECT_STREQ(pendingmapname.GetText(), "MAP02");
	gameaction = GameAction_None;
	VMCall(function("Change"), &name, 1, nullptr, 0);
	EXPECT_STREQ(pendingmapname.GetText(), "MAP09");
	EXPECT_EQ(pendingstartposition, 2);

	int angle = 0;
	VMReturn ra(&angle);
	VMCall(function("DeathmatchAngle"), nullptr, 0, &ra, 1);
	EXPECT_EQ(angle, 2147483647);
	double x = 0;
	VMReturn rx(&x);
	VMValue player(0);
	VMCall(function("StartX"), &player, 1, &rx, 1);
	EXPECT_EQ(x, 96.0);
	FString clusterName;
	VMReturn rs(&clusterName);
	VMCall(function("Cluster"), nullptr, 0, &rs, 1);
	EXPECT_STREQ(clusterName.GetText(), "The Depths");

	// A slideshow with nothing to show hands the level straight back.
	gameaction = GameAction_None;
	gamestate = GameState_Finale;
	VMCall(function("Slideshow"), nullptr, 0, nullptr, 0);
	EXPECT_EQ(gamestate, GameState_Level);
	EXPECT_EQ(gameaction, GameAction_EndConversations);
	// The intermission native shows the same slideshow.
	gameaction = GameAction_None;
	gamestate = GameState_Finale;
	VMCall(function("Intermission"), nullptr, 0, nullptr, 0);
	EXPECT_EQ(gamestate, GameState_Level);
	EXPECT_EQ(gameaction, GameAction_EndConversations);

	gameaction = GameAction_None;
	ClearMapInfo();
}
