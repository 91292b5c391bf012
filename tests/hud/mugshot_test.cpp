// The mug shot's state machine over face states read from a fixture: health levels, the size of
// hit that is an ouch, damage types falling back to their base state, the rampage after two
// seconds of fire, the attacker's side, and the face-state parser's errors.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <strings.h>

#include <unistd.h>

#include <climits>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "framework/filesystem/filesystem.h"
#include "framework/utility/engineerrors.h"
#include "presentation/hud/mugshot.h"
#include "presentation/hud/sbarinfo.h"
#include "simulation/records/player.h"
#include "testscope.h"

namespace
{
	// The fixture parses this text into the global FaceStates, then ticks a FMugShot with a bare
	// player_t and checks the name of the state chosen. Other tests call HealthLevel and
	// DirectionOf directly, or feed the parser bad text and catch its CRecoverableError.
	// FaceStates outlives a test, so it is cleared before and after each one. The order of the
	// states matters, because some tests use their indexes.
	const char *const Faces = R"(
		statusbar normal { drawimage "STBAR", 0, 168; }
		mugshot "normal", health2 { {ST00, ST01, ST02} 17; }
		mugshot "pain", healthspecial, directional { {TR00, KILL0, TL00} 35; }
		mugshot "ouch", health { OUCH0 35; }
		mugshot "rampage", health { KILL0 20; }
		mugshot "grin", health { EVL0 70; }
		mugshot "god" { GOD0 -1; }
		mugshot "death" { DEAD0 -1; }
	)";

	class MugShotTest : public ::testing::Test
	{
	protected:
		static void SetUpTestSuite() { StartTestRegistry(); }
		static void TearDownTestSuite() { StopTestRegistry(); }

		void SetUp() override
		{
			ClearFaceStates();
			ParseSBarInfoText("faces", Faces, int(strlen(Faces)));
			Player = player_t();
			Player.health = 100;
			Shot.Reset();
		}
		void TearDown() override { ClearFaceStates(); }

		std::string Current()
		{
			return Shot.CurrentState < 0 ? "" : FaceStates[Shot.CurrentState].Name.GetChars();
		}
		// One tic at that health, the face chosen as a draw would.
		void Tic(int health, int damagecount = 0)
		{
			// The size of a hit is not passed in: it shows as the drop in health since earlier
			// tics, so the player's fields must be set before Tick and ChooseState run.
			Player.health = health;
			Player.damagecount = damagecount;
			MugShot::Tick(Shot, &Player);
			MugShot::ChooseState(Shot, &Player, 0);
		}

		player_t Player;
		FMugShot Shot;
	};

	// Names keep the case they were first made with anywhere in the program.
	MATCHER_P(NamedState, name, "")
	{
		return strcasecmp(arg.c_str(), name) == 0;
	}

	TEST_F(MugShotTest, TheFixtureDefinesItsStatesInOrder)
	{
		ASSERT_EQ(FaceStates.Size(), 7u) << "the statusbar block is stepped over";
		EXPECT_EQ(FindFaceStateIndex("normal"), 0);
		EXPECT_EQ(FindFaceStateIndex("death"), 6);
		// FULLSTATE is expected although the fixture's "pain" does not name it; the mask leaves
		// out any flags above the low four bits.
		EXPECT_EQ(FaceStates[1].Flags & 0x0f,
		          FFaceState::FULLSTATE | FFaceState::HEALTHSPECIAL | FFaceState::DIRECTIONAL);
	}

	TEST_F(MugShotTest, ARedefinedStateMovesToTheEnd)
	{
		const char *again = "mugshot \"normal\" { ST00 -1; }";
		ParseSBarInfoText("again", again, int(strlen(again)));
		// The old entry goes and the new one is appended, so the count stays 7 while "normal"
		// moves from 0 to 6. An index kept across a parse may then mean another state.
		EXPECT_EQ(FindFaceStateIndex("normal"), 6);
		EXPECT_EQ(FaceStates.Size(), 7u);
		EXPECT_EQ(FaceStates[6].Frames[0].Duration, -1);
	}

	TEST_F(MugShotTest, HealthLevelsStepByAFifthAtAccuracyFive)
	{
		// Each level spans 100 / 5 = 20 points and its lower bound belongs to it: 80 is still
		// level 0 and 79 is level 1. Health 0 stays at 4, the last level.
		struct Case
		{
			int health, level;
		} cases[] = {{100, 0}, {80, 0}, {79, 1}, {60, 1}, {59, 2},
		             {40, 2},  {39, 3}, {20, 3}, {19, 4}, {0, 4}};
		for (const Case &c : cases)
			EXPECT_EQ(MugShot::HealthLevel(c.health, 100, 5), c.level) << c.health;
		// An accuracy outside 1..9 is kept inside, and a step of 0 ends at once.
		EXPECT_EQ(MugShot::HealthLevel(50, 100, 0), MugShot::HealthLevel(50, 100, 1));
		// 3 / 9 is 0 in integers, so stepping by it would never get anywhere; the test asks only
		// for a bounded result.
		EXPECT_LT(MugShot::HealthLevel(-1000, 3, 9), 100);
	}

	TEST_F(MugShotTest, AHitOfTwentyOneIsAnOuchAndTwentyIsNot)
	{
		// The tics at 100 put the earlier health on record. Both hits carry the same damagecount
		// of 10, so only the drop, 20 or 21, can decide the face.
		Tic(100);
		Tic(100);
		Tic(80, 10);
		EXPECT_THAT(Current(), NamedState("pain"));
		Shot.Reset();
		Tic(100);
		Tic(100);
		Tic(79, 10);
		EXPECT_THAT(Current(), NamedState("ouch"));
	}

	TEST_F(MugShotTest, ADamageTypeFallsBackToItsBaseState)
	{
		Player.LastDamageType = FName("Fire");
		Tic(100);
		Tic(95, 5);
		EXPECT_THAT(Current(), NamedState("pain")) << "pain.Fire is not defined";
		const char *fire = "mugshot \"pain.Fire\" { OUCH0 10; }";
		ParseSBarInfoText("fire", fire, int(strlen(fire)));
		// Drops the pain face left from the first hit, so that the second hit is chosen afresh
		// with "pain.Fire" now defined.
		Shot.Reset();
		Tic(100);
		Tic(95, 5);
		EXPECT_THAT(Current(), NamedState("pain.Fire"));
	}

	TEST_F(MugShotTest, HoldingFireSeventyTicsRampagesAndReleasingRestartsTheCount)
	{
		Player.attackdown = true;
		Player.ReadyWeapon = reinterpret_cast<AActor *>(&Player); // only compared with null
		for (int i = 0; i < 69; i++)
			Tic(100);
		EXPECT_THAT(Current(), ::testing::Not(NamedState("rampage")));
		Tic(100);
		EXPECT_THAT(Current(), NamedState("rampage"));
		Player.attackdown = false;
		Tic(100);
		// A single tic without fire takes the count back to 0, so a rampage needs the full seventy
		// tics again.
		EXPECT_EQ(Shot.RampageCounter, 0);
		Player.ReadyWeapon = nullptr;
	}

	TEST_F(MugShotTest, AWeaponGrinsWhileTheBonusFlashLasts)
	{
		Tic(100);
		Shot.EvilGrin = true;
		Player.bonuscount = 6;
		Tic(100);
		EXPECT_THAT(Current(), NamedState("grin"));
		// The grin flag is not cleared by being shown; it goes at the first tic that finds no
		// bonus flash left.
		Player.bonuscount = 0;
		Tic(100);
		EXPECT_FALSE(Shot.EvilGrin);
	}

	TEST_F(MugShotTest, GodModeAndDeathHaveTheirFaces)
	{
		Player.cheats = 0x2;
		Tic(100);
		EXPECT_THAT(Current(), NamedState("god"));
		Player.cheats = 0;
		Tic(0);
		EXPECT_THAT(Current(), NamedState("death"));
	}

	TEST_F(MugShotTest, AnAttackerFortyFiveDegreesAsideCountsAsInFront)
	{
		// Direction 0 is to the right, 1 ahead and 2 to the left, the order of the frames in
		// "pain". The difference is wrapped to a half turn: 100 - (-100) = 200 becomes -160,
		// right, and 0 - 350 becomes 10, ahead.
		struct Case
		{
			double toAttacker, facing;
			int direction;
		} cases[] = {{45, 0, 1}, {-45, 0, 1},    {46, 0, 2}, {-46, 0, 0},
		             {90, 0, 2}, {100, -100, 0}, {0, 350, 1}};
		for (const Case &c : cases)
			EXPECT_EQ(MugShot::DirectionOf(c.toAttacker, c.facing), c.direction)
			    << c.toAttacker << " " << c.facing;
	}

	// The lowest int is a duration of its own, not a negation past the int range.
	TEST_F(MugShotTest, ADurationOfTheLowestIntIsKept)
	{
		ClearFaceStates();
		const char *text = "mugshot \"low\" { ST00 -2147483648; }";
		ParseSBarInfoText("low", text, int(strlen(text)));
		ASSERT_EQ(FaceStates.Size(), 1u);
		EXPECT_EQ(FaceStates[0].Frames[0].Duration, INT_MIN);
	}

	TEST_F(MugShotTest, ParserErrorsNameTheProblem)
	{
		struct Case
		{
			const char *text, *message;
		} cases[] = {
		    {"mugshot \"x\", shiny { ST00 1; }", "Unknown MugShot state flag 'shiny'."},
		    {"mugshot \"x\" { TOOLONG 1; }", "MugShot frames cannot exceed 5 characters."},
		};
		for (const Case &c : cases)
		{
			// Stays empty if the parser does not throw, so a bad text that is accepted fails the
			// search below as well.
			std::string message;
			try
			{
				ParseSBarInfoText("bad", c.text, int(strlen(c.text)));
			}
			catch (const CRecoverableError &e)
			{
				message = e.what();
			}
			EXPECT_NE(message.find(c.message), std::string::npos) << message;
		}
	}

	TEST_F(MugShotTest, AnIncludeOfAMissingLumpIsAScriptError)
	{
		const char *text = "#include \"nowhere.txt\"\nmugshot \"later\" { ST00 -1; }";
		std::string message;
		try
		{
			ParseSBarInfoText("inc", text, int(strlen(text)));
		}
		catch (const CRecoverableError &e)
		{
			message = e.what();
		}
		EXPECT_NE(message.find("Lump 'nowhere.txt' not found"), std::string::npos) << message;
	}

	TEST_F(MugShotTest, ALumpIncludingItselfStopsAtTheDepthLimit)
	{
		// The process id in the name keeps test runs going on at the same time out of each other's
		// directory.
		const std::filesystem::path dir =
		    std::filesystem::temp_directory_path() / ("tarvex_sbarloop_" + std::to_string(long(getpid())));
		std::filesystem::create_directories(dir);
		std::ofstream(dir / "loop.txt") << "#include \"loop.txt\"\n";
		TDynArray<FString> files;
		files.Push(FString(dir.string().c_str()));
		ASSERT_TRUE(fileSystem.Initialize(files));
		const char *text = "#include \"loop.txt\"";
		std::string message;
		try
		{
			ParseSBarInfoText("loop", text, int(strlen(text)));
		}
		catch (const CRecoverableError &e)
		{
			message = e.what();
		}
		// The limit turns an endless recursion into an error that the caller can catch.
		EXPECT_NE(message.find("SBARINFO includes nest deeper than 16."), std::string::npos) << message;
		std::filesystem::remove_all(dir);
	}
} // namespace
