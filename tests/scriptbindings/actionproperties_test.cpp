// The property actions from script code: the pointer selectors that pick whom they change,
// health for voodoo dolls, the size that does not fit, user variables and their messages, the
// one-shot line effect, the counting flags and the camera that starts without an old view record.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "actionfixture.h"
#include "simulation/gamedata/mapinfo/gameinfo.h"
#include "presentation/renderview/viewsetup.h"
#include "simulation/records/player.h"
#include "simulation/records/rendererservice.h"

namespace
{
	using namespace actiontest;

	using ActionProperties = ActionTest;

	TEST_F(ActionProperties, SelectorsPickSelfTargetOrNobody)
	{
		FActionMap map(ActionMap);
		AActor *probe = map.Spawn("ActionProbe", 64, 64);
		AActor *target = map.Spawn("ActionProbe", 128, 64);
		probe->target = target;
		spawntest::Session.Players = 0;
		struct Case
		{
			int ptr;
			int selfHealth, targetHealth;
		} cases[] = {
		    {0, 5, 100},
		    {2, 100, 5},
		    // Target and master together match no single pointer: the origin itself.
		    {6, 5, 100},
		    // The null bit beside the target: the target wins.
		    {3, 100, 5},
		    {1, 100, 100},
		    // Player 1's body while player 1 is not in the game: nobody.
		    {64, 100, 100},
		};
		for (const Case &c : cases)
		{
			probe->health = target->health = 100;
			CallVoid(probe, "SetHealthOf", {VMValue(5), VMValue(c.ptr)});
			EXPECT_EQ(probe->health, c.selfHealth) << c.ptr;
			EXPECT_EQ(target->health, c.targetHealth) << c.ptr;
		}
		spawntest::Session.Players = 1;
	}

	TEST_F(ActionProperties, SetHealthOfAVoodooDollReachesThePlayersBodyAndNeverGoesBelowOne)
	{
		FActionMap map(ActionMap);
		AActor *body = map.Spawn("ActionProbe", 64, 64);
		AActor *doll = map.Spawn("ActionProbe", 200, 64);
		player_t &player = players[0];
		player_t saved = player;
		player.mo = body;
		body->player = doll->player = &player;
		CallVoid(doll, "SetHealthOf", {VMValue(0), VMValue(0)});
		EXPECT_EQ(doll->health, 1);
		EXPECT_EQ(body->health, 1);
		EXPECT_EQ(player.health, 1);
		CallVoid(doll, "SetHealthOf", {VMValue(-50), VMValue(0)});
		EXPECT_EQ(body->health, 1);
		body->player = doll->player = nullptr;
		player = saved;
	}

	// The view blends each frame from a camera's record of the last tic; a record left from an
	// earlier spell on the same camera would start the new view from where that camera stood then.
	TEST_F(ActionProperties, ANewCameraStartsWithoutAnOldViewRecord)
	{
		FActionMap map(ActionMap);
		AActor *body = map.Spawn("ActionProbe", 64, 64);
		AActor *camera = map.Spawn("ActionProbe", 200, 64);
		player_t &player = players[0];
		player_t saved = player;
		player.mo = body;
		player.camera = body;
		body->player = &player;
		R_InstallRendererService();
		R_ClearViewInterpolations();
		R_AddViewInterpolation(camera)->LastTic = 5;
		CallVoid(body, "ViewFrom", {VMValue(static_cast<const void *>(camera)), VMValue(1)});
		EXPECT_EQ(player.camera, camera);
		EXPECT_NE(player.cheats & CF_REVERTPLEASE, 0);
		EXPECT_EQ(R_AddViewInterpolation(camera)->LastTic, -1);
		// The same camera again keeps the record it has built since.
		R_AddViewInterpolation(camera)->LastTic = 7;
		CallVoid(body, "ViewFrom", {VMValue(static_cast<const void *>(camera)), VMValue(0)});
		EXPECT_EQ(R_AddViewInterpolation(camera)->LastTic, 7);
		// Null gives the player's own view back, fresh as well.
		R_AddViewInterpolation(body)->LastTic = 9;
		CallVoid(body, "ViewFrom", {VMValue(static_cast<const void *>(nullptr)), VMValue(0)});
		EXPECT_EQ(player.camera, body);
		EXPECT_EQ(R_AddViewInterpolation(body)->LastTic, -1);
		R_ClearViewInterpolations();
		RendererService.Install(nullptr);
		body->player = nullptr;
		player = saved;
	}

	TEST_F(ActionProperties, ASizeThatDoesNotFitIsUndoneAndNonFiniteSizesChangeNothing)
	{
		FActionMap map(ActionMap);
		AActor *probe = map.Spawn("ActionProbe", 100, 100);
		map.Spawn("ActionProbe", 150, 100);
		struct Case
		{
			double radius, height;
			bool test;
			bool result;
			double newRadius, newHeight;
		} cases[] = {
		    {24, 64, true, true, 24, 64},
		    // Reaches the neighbour 50 units away.
		    {40, 64, true, false, 24, 64},
		    {40, 64, false, true, 40, 64},
		    {-1, -1, true, false, 40, 64},
		    {-1, 30, false, true, 40, 30},
		    {NAN, 30, false, false, 40, 30},
		    {INFINITY, 30, false, false, 40, 30},
		    {20, -INFINITY, false, false, 40, 30},
		};
		for (const Case &c : cases)
		{
			EXPECT_EQ(Call<int>(probe, "Resize",
			                    {VMValue(c.radius), VMValue(c.height), VMValue(c.test ? 1 : 0)}) != 0,
			          c.result)
			    << c.radius << " " << c.height;
			EXPECT_EQ(probe->radius, c.newRadius) << c.radius << " " << c.height;
			EXPECT_EQ(probe->Height, c.newHeight) << c.radius << " " << c.height;
		}
	}

	TEST_F(ActionProperties, UserVariablesAreSetByNameAndAnythingElseIsReported)
	{
		FActionMap map(ActionMap);
		AActor *probe = map.Spawn("ActionProbe", 64, 64);
		struct Case
		{
			const char *method, *name;
			int index;
			double value;
			const char *printed;
		} cases[] = {
		    {"SetVar", "uservar", 0, 7, ""},
		    {"SetVarFloat", "userfloat", 0, 2.5, ""},
		    {"SetArr", "userarr", 2, 9, ""},
		    {"SetArrFloat", "userfarr", 1, -0.25, ""},
		    {"SetArr", "userarr", -1, 4, "-1 is out of bounds in array userarr in class ActionProbe\n"},
		    {"SetArr", "userarr", 3, 4, "3 is out of bounds in array userarr in class ActionProbe\n"},
		    {"SetVar", "nosuchvar", 0, 1, "nosuchvar is not a user variable in class ActionProbe\n"},
		    {"SetVar", "userarr", 0, 1, "userarr is not a user variable in class ActionProbe\n"},
		    {"SetArr", "uservar", 0, 1, "uservar is not a user array in class ActionProbe\n"},
		    // The engine's own fields are not the mod's to set by name.
		    {"SetVar", "Health", 0, 1, "Health is not a user variable in class ActionProbe\n"},
		};
		for (const Case &c : cases)
		{
			maptest::PrintCapture capture;
			const std::string method = c.method;
			std::vector<VMValue> args = {Name(c.name)};
			if (method.rfind("SetArr", 0) == 0) args.push_back(VMValue(c.index));
			args.push_back(method.find("Float") != std::string::npos ? VMValue(c.value)
			                                                         : VMValue(int(c.value)));
			CallVoid(probe, c.method, args);
			EXPECT_EQ(capture.Output(), c.printed) << c.method << " " << c.name;
		}
		EXPECT_EQ(Field<int>(probe, "uservar"), 7);
		EXPECT_EQ(Field<double>(probe, "userfloat"), 2.5);
		EXPECT_EQ((&Field<int>(probe, "userarr"))[2], 9);
		EXPECT_EQ((&Field<int>(probe, "userarr"))[0], 0);
		EXPECT_EQ((&Field<double>(probe, "userfarr"))[1], -0.25);
		EXPECT_EQ(probe->health, 100);
	}

	TEST_F(ActionProperties, ALineEffectRunsOnceUnlessRepeatableAndOnlyItsLow16BitsCount)
	{
		const FString translator = gameinfo.translator;
		gameinfo.translator = "xlat/doom_base.txt";
		FActionMap map(ActionMap);
		AActor *once = map.Spawn("ActionProbe", 64, 64);
		AActor *again = map.Spawn("ActionProbe", 128, 64);
		AActor *none = map.Spawn("ActionProbe", 192, 64);
		Sector &sector = map->sectors[0];
		// Doom's 35: lights of the tagged sectors to 35, once. 139: to 35, repeatably.
		sector.lightlevel = 200;
		EXPECT_TRUE(Call<int>(once, "LineEffect", {VMValue(35), VMValue(1)}));
		EXPECT_EQ(sector.lightlevel, 35);
		sector.lightlevel = 200;
		EXPECT_FALSE(Call<int>(once, "LineEffect", {VMValue(35), VMValue(1)})) << "done once";
		EXPECT_EQ(sector.lightlevel, 200);
		for (int i = 0; i < 2; i++)
		{
			sector.lightlevel = 200;
			EXPECT_TRUE(Call<int>(again, "LineEffect", {VMValue(139), VMValue(1)})) << i;
			EXPECT_EQ(sector.lightlevel, 35) << i;
		}
		EXPECT_FALSE(Call<int>(none, "LineEffect", {VMValue(65536), VMValue(1)})) << "65536 is special 0";
		EXPECT_FALSE(none->flags6 & AF6_LINEDONE);
		gameinfo.translator = translator;
	}

	TEST_F(ActionProperties, CountFlagsOfAFriendlyMonsterLeaveTheKillTotalAlone)
	{
		FActionMap map(ActionMap);
		AActor *probe = map.Spawn("ActionProbe", 64, 64);
		probe->flags |= AF1_FRIENDLY;
		const int monsters = map->total_monsters, items = map->total_items;
		CallVoid(probe, "CountFlags", {VMValue(1), VMValue(1), VMValue(-1)});
		EXPECT_TRUE(probe->flags & AF1_COUNTKILL);
		EXPECT_EQ(map->total_monsters, monsters);
		EXPECT_EQ(map->total_items, items + 1);
		AActor *hostile = map.Spawn("ActionProbe", 128, 64);
		CallVoid(hostile, "CountFlags", {VMValue(1), VMValue(-1), VMValue(-1)});
		EXPECT_EQ(map->total_monsters, monsters + 1);
		CallVoid(hostile, "CountFlags", {VMValue(0), VMValue(0), VMValue(-1)});
		EXPECT_EQ(map->total_monsters, monsters);
		EXPECT_EQ(map->total_items, items + 1) << "the hostile one never counted as an item";
	}

	// Only -1 means "leave it": scripts that pass another negative value ask for the flag.
	TEST_F(ActionProperties, CountFlagsTakeEveryValueButMinusOneAndZeroAsSet)
	{
		FActionMap map(ActionMap);
		struct Case
		{
			int value;
			bool before, after;
		} cases[] = {
		    {-1, false, false}, {-1, true, true}, {0, true, false}, {-2, false, true}, {7, false, true}};
		for (const Case &c : cases)
		{
			AActor *probe = map.Spawn("ActionProbe", 64, 64);
			probe->flags = c.before ? (probe->flags | AF1_COUNTITEM) : (probe->flags & ~AF1_COUNTITEM);
			CallVoid(probe, "CountFlags", {VMValue(-1), VMValue(c.value), VMValue(-1)});
			EXPECT_EQ((probe->flags & AF1_COUNTITEM) != 0, c.after) << c.value << " " << c.before;
		}
	}
} // namespace
