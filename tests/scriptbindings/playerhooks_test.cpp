// The player's hooks through the base archive's PlayerPawn: the squat and grunt around falling
// damage of a hard landing, the dive and surface hook, the idle state, the colour sets and classes scripts
// list, the skin scale of a crouched body, subtitles, the freeze test and the air supply.
#include <gtest/gtest.h>

#include <vector>

#include "actionfixture.h"
#include "simulation/gamedata/actors/actorproperties.h"
#include "framework/console/cvars.h"
#include "gamesoundrecorder.h"
#include "objtest_env.h"
#include "simulation/records/player.h"
#include "simulation/actors/playerclasses.h"
#include "simulation/actors/playerthink.h"
#include "simulation/gamedata/actors/spritetable.h"
#include "framework/utility/stringtable.h"

namespace
{
	using namespace actiontest;

	// The overrides count their calls and note the health at that moment, which lets a test tell
	// what ran before the damage and what after. The squat still calls Super, because the view
	// change is checked as well; the grunt replaces the base method. The small methods at the end
	// make engine calls reachable by name from C++.
	const char *const HookScripts = R"(version "4.13"
class HookBody : PlayerPawn
{
	int squats, grunts, squatHealth, gruntHealth;
	Default { Radius 16; Height 56; Health 100; +SOLID +SHOOTABLE }
	States { Spawn: UNKN A -1; Stop; See: UNKN B 4; Loop; }
	override void PlayerSquatView(Actor onmobj) { squats++; squatHealth = health; Super.PlayerSquatView(onmobj); }
	override void PlayerLandedMakeGruntSound(Actor onmobj) { grunts++; gruntHealth = health; }
	int dives, diveFrom, diveTo;
	override void PlayDiveOrSurfaceSounds(int oldlevel) { dives++; diveFrom = oldlevel; diveTo = waterlevel; }
	void Water() { UpdateWaterLevel(false); }
	String Sets()
	{
		Array<int> numbers;
		if (PlayerClasses.Size() == 0) return "no classes";
		PlayerClasses[0].EnumColorSets(numbers);
		String text = "";
		for (int i = 0; i < numbers.Size(); i++)
			text.AppendFormat("%d:%s ", numbers[i], PlayerClasses[0].GetColorSetName(numbers[i]));
		text.AppendFormat("9:%s", PlayerClasses[0].GetColorSetName(9));
		return text;
	}
	bool Frozen() { return player.IsTotallyFrozen(); }
	bool Air(bool gasp) { return ResetAirSupply(gasp); }
	void Subtitle(int n, Sound s) { player.SetSubtitleNumber(n, s); }
	int Skin(int n) { return player.SetSkin(n); }
}
)";

	class PlayerHooks : public ::testing::Test
	{
	protected:
		void SetUp() override
		{
			UseFixture(HookScripts);
			GameCompiler_InstallService();
			spawntest::EnsureGame();
			Map = std::make_unique<FActionMap>(ActionMap);
			Body = Map->Spawn("HookBody", 100, 100);
			ASSERT_NE(Body, nullptr);
			// The whole record is set aside and a default one put in its place, so no cheat,
			// crouch or air time from elsewhere reaches a test.
			Saved = players[0];
			players[0] = player_t();
			// A copy leaves the record's own subtitle alone: the last test's goes here.
			players[0].SubtitleText = "";
			players[0].SubtitleCounter = 0;
			spawntest::Session.Players = 1;
			players[0].mo = Body;
			players[0].health = 100;
			players[0].viewheight = 41;
			// The link runs both ways: the record's mo names the body and the body's player names
			// the record. Hooks that ask for a player depend on this half.
			Body->player = &players[0];
		}
		void TearDown() override
		{
			// The body lets go of the record before the saved one is copied back, so the map is
			// torn down without a body tied to a player it does not belong to.
			if (Body != nullptr && !Body->IsDestroyed()) Body->player = nullptr;
			players[0] = Saved;
			Map.reset();
			spawntest::ReleaseGame();
		}

		std::unique_ptr<FActionMap> Map;
		AActor *Body = nullptr;
		player_t Saved;
	};

	TEST_F(PlayerHooks, AHardLandingSquatsTheViewThenHurtsThenGrunts)
	{
		// The level asks for the old falling damage (mode 0x08).
		(*Map)->flags |= 0x08u << 15;
		Body->Vel.Z = -40;
		Body->PlayerLandedOnThing(nullptr);
		EXPECT_EQ(Field<int>(Body, "squats"), 1);
		EXPECT_EQ(Field<int>(Body, "grunts"), 1);
		// The squat came before the damage, the grunt after it.
		EXPECT_EQ(Field<int>(Body, "squatHealth"), 100);
		// The expected loss comes from the engine's own formula for the same mode and speed. It
		// must be above zero, or the health seen by the two hooks could not show their order.
		const int damage = P_FallingDamageAmount(0x08, -40, 100);
		EXPECT_GT(damage, 0);
		EXPECT_EQ(Field<int>(Body, "gruntHealth"), 100 - damage);
		// An eighth of the fall speed: -40 / 8 = -5. It is set by the base squat that the override
		// calls.
		EXPECT_EQ(players[0].deltaviewheight, -5.0);

		// A predicted landing squats only.
		players[0].cheats |= 0x2000;
		// The same landing again, now predicted: the squat count rises to 2, while the grunts and
		// the health stay as the first landing left them.
		Body->PlayerLandedOnThing(nullptr);
		EXPECT_EQ(Field<int>(Body, "squats"), 2);
		EXPECT_EQ(Field<int>(Body, "grunts"), 1);
		EXPECT_EQ(Body->health, 100 - damage);
		players[0].cheats &= ~0x2000u;
	}

	// The hook hears the level the body had before the update, and only a body with a player
	// is asked.
	TEST_F(PlayerHooks, AWaterLevelUpdateTellsTheBodyItsOldLevel)
	{
		// The body stands on dry ground, so the update takes it from 2 to 0. The hook reads
		// waterlevel itself, so diveTo also shows that the new level is stored before the hook is
		// called.
		Body->waterlevel = 2;
		CallVoid(Body, "Water");
		EXPECT_EQ(Field<int>(Body, "dives"), 1);
		EXPECT_EQ(Field<int>(Body, "diveFrom"), 2);
		EXPECT_EQ(Field<int>(Body, "diveTo"), Body->waterlevel);
		EXPECT_EQ(Body->waterlevel, 0);

		Body->player = nullptr;
		// Set to 3 so that the level does change in this update; the hook's silence then comes
		// from the missing player and not from an unchanged level.
		Body->waterlevel = 3;
		CallVoid(Body, "Water");
		EXPECT_EQ(Field<int>(Body, "dives"), 1);
		Body->player = &players[0];
	}

	TEST_F(PlayerHooks, IdleLeavesTheWalkingFramesOnly)
	{
		Body->SetState(Body->SeeState);
		Body->CallPlayIdle();
		EXPECT_EQ(Body->curstate, Body->SpawnState);
		// Not walking: stays where it is.
		FState *other = Body->SpawnState;
		Body->CallPlayIdle();
		EXPECT_EQ(Body->curstate, other);
	}

	TEST_F(PlayerHooks, ScriptsListTheClassesColourSetsWithWithdrawnOnesLeftOut)
	{
		// Both lists are global, so they are copied whole here and put back at the end for the
		// tests that follow.
		const TDynArray<FPlayerClass> savedClasses = PlayerClasses;
		const TDynArray<PlayerColorSetEntry> savedSets = ColorSets;
		PlayerClasses.Clear();
		FPlayerClass entry;
		// The script asks entry 0, so the body's own class has to be the only one in the list.
		entry.Type = Body->GetClass();
		PlayerClasses.Push(entry);
		ColorSets.Clear();
		// A null name is stored as NAME_None, the entry by which a subclass withdraws a number it
		// inherits.
		auto add = [](PClassInfo *owner, int number, const char *name)
		{
			PlayerColorSetEntry set{owner, number, FPlayerColorSet()};
			set.Set.Name = name != nullptr ? FName(name) : FName(NAME_None);
			ColorSets.Push(set);
		};
		PClassInfo *pawn = PClassInfo::FindClass("PlayerPawn");
		add(pawn, 4, "Blue");
		add(pawn, 3, "Green");
		add(Body->GetClass(), 3, nullptr); // withdrawn by the subclass
		add(Body->GetClass(), 1, "Red");
		// The parent gives 4 and 3, the subclass withdraws 3 and adds 1. What is left comes in
		// order of number, not of insertion: 1, then 4. Number 9 was never defined, so its name is
		// None.
		EXPECT_EQ(Call<FString>(Body, "Sets"), FString("1:Red 4:Blue 9:None"));
		ColorSets = savedSets;
		PlayerClasses = savedClasses;
	}

	TEST_F(PlayerHooks, ACrouchedBodyWithoutACrouchSpriteIsDrawnAtHalfHeight)
	{
		// Sprite and scale are passed by reference and changed in place, so local copies keep the
		// body itself as it was.
		int sprite = Body->sprite;
		DVector2 scale(1, 1);
		Body->ApplyPlayerSkinScale(sprite, scale);
		EXPECT_EQ(scale, DVector2(1, 1));
		// Only the height follows the crouch: (1, 1) becomes (1, 0.5), and the sprite stays the
		// same.
		players[0].crouchfactor = 0.5;
		Body->ApplyPlayerSkinScale(sprite, scale);
		EXPECT_EQ(scale, DVector2(1, 0.5));
		EXPECT_EQ(sprite, Body->sprite);
		// No crouch sprite always suits; one whose frames are nowhere never does.
		EXPECT_TRUE(SetupCrouchSprite(Body, 0));
		EXPECT_FALSE(SetupCrouchSprite(Body, FindOrAddSprite("QQCR")));
		// The dead lie at full height.
		players[0].playerstate = 1;
		// The crouch factor is still 0.5 here, so the full scale can only come from the player
		// state.
		scale = DVector2(1, 1);
		Body->ApplyPlayerSkinScale(sprite, scale);
		EXPECT_EQ(scale, DVector2(1, 1));
	}

	TEST_F(PlayerHooks, SubtitlesNeedTheirStringAndLastAtLeastSevenSeconds)
	{
		GStringTable.InsertString(0, LANGID_Default, FName("TXT_SUB_LOG7"), "Hold the line.");
		// Only the string for number 7 exists. Number 8 finds none and must leave both text and
		// counter untouched.
		CallVoid(Body, "Subtitle", {VMValue(8), VMValue(0)});
		EXPECT_TRUE(players[0].SubtitleText.IsEmpty());
		EXPECT_EQ(players[0].SubtitleCounter, 0);
		CallVoid(Body, "Subtitle", {VMValue(7), VMValue(0)});
		// The record keeps the key behind a $ and not the looked-up text.
		EXPECT_EQ(players[0].SubtitleText, FString("$TXT_SUB_LOG7"));
		// Without a sound the minimum applies: 7 seconds x 35 tics = 245.
		EXPECT_EQ(players[0].SubtitleCounter, 245);
		GStringTable.DeleteString(LANGID_Default, FName("TXT_SUB_LOG7"));
	}

	TEST_F(PlayerHooks, ASpokenSubtitleLastsItsSoundsLengthButAtLeastSevenSeconds)
	{
		GStringTable.InsertString(0, LANGID_Default, FName("TXT_SUB_LOG7"), "Hold the line.");
		FGameSoundRecorder sounds;
		// Length in tics is milliseconds x 35 / 1000, rounded down, and at least 245. So 3000
		// gives 105 and is raised to 245, 10020 gives 350.7 and stays at 350, and 10029 gives
		// 351.015 and is the first case to reach 351.
		const struct
		{
			unsigned milliseconds;
			int tics;
		} cases[] = {{0, 245}, {3000, 245}, {7000, 245}, {10000, 350}, {10020, 350}, {10029, 351}};
		for (const auto &c : cases)
		{
			const int spoken =
			    sounds.Define(("voice/" + std::to_string(c.milliseconds)).c_str(), int(c.milliseconds));
			// Several cases in a row expect 245, so the counter is cleared to make sure that each
			// value was set by its own call.
			players[0].SubtitleCounter = 0;
			CallVoid(Body, "Subtitle", {VMValue(7), VMValue(spoken)});
			EXPECT_EQ(players[0].SubtitleCounter, c.tics) << c.milliseconds;
		}
		GStringTable.DeleteString(LANGID_Default, FName("TXT_SUB_LOG7"));
	}

	TEST_F(PlayerHooks, TheFreezeTestAndTheAirSupply)
	{
		EXPECT_FALSE(Call<int>(Body, "Frozen"));
		// Each cause of a freeze is switched on alone and off again before the next, so a true
		// answer can be traced to one cause.
		players[0].cheats |= 0x1000;
		EXPECT_TRUE(Call<int>(Body, "Frozen"));
		players[0].cheats &= ~0x1000u;
		Body->freezetics = 3;
		EXPECT_TRUE(Call<int>(Body, "Frozen"));
		Body->freezetics = 0;
		(*Map)->frozen = 1;
		EXPECT_TRUE(Call<int>(Body, "Frozen"));
		// The level is still frozen at this point; a player with a time freezer of his own is
		// exempt from that.
		players[0].timefreezer = 1;
		EXPECT_FALSE(Call<int>(Body, "Frozen"));
		(*Map)->frozen = 0;
		// No skins: every number is refused.
		EXPECT_EQ(Call<int>(Body, "Skin", {VMValue(0)}), -1);

		(*Map)->maptime = 100;
		(*Map)->airsupply = 700;
		// Air that ran out at 50 is already over at time 100, so the first reset reports a gasp
		// and sets 100 + 700 = 800. The second call finds 800 still ahead and reports none.
		players[0].air_finished = 50;
		EXPECT_TRUE(Call<int>(Body, "Air", {VMValue(1)}));
		EXPECT_EQ(players[0].air_finished, 800);
		EXPECT_FALSE(Call<int>(Body, "Air", {VMValue(1)}));
		(*Map)->airsupply = 0;
		// A level air supply of 0 means no limit, stored as the largest int so that the level time
		// does not get past it.
		Call<int>(Body, "Air", {VMValue(0)});
		EXPECT_EQ(players[0].air_finished, 0x7FFFFFFF);
	}
} // namespace
