// Dynamic lights in a real run: a script attaches, changes and removes lights on a moving actor,
// a light actor pulses, "listlights" shows them, the gl_lights switch drops and rebuilds them,
// and the game's state digests stay the same with the lights off and on.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "commandrun.h"
#include "skipunlessci.h"
#include "testhome.h"

namespace
{
	using testsupport::OutputLinesStarting;

	class LightsBinary : public ::testing::Test
	{
	protected:
		std::filesystem::path home;

		void SetUp() override
		{
			TARVEX_REQUIRE(std::filesystem::exists(TARVEX_TEST_DATA_DIR "/freedoom2.wad"),
			               "freedoom2.wad is missing");
			home = testsupport::MakeHome("tarvex_lights_");
			std::filesystem::create_directories(home / "mod");
			std::ofstream(home / "mod/KSCRIPT") << R"(version "4.13"
class LitWandererTest : Actor
{
	Default { Radius 10; Height 20; Speed 4; }
	States
	{
	Spawn:
			TNT1 A 1 NoDelay A_AttachLight("glow", 0, 0xFF8000, 48, 0);
			TNT1 A 1 A_AttachLight("flash", 2, 0x0000FF, 32, 64, 0, (8, 0, 16), 0.5);
			TNT1 A 1 A_AttachLight("glow", 0, 0xFF8000, 40, 0);
	Walk:
			TNT1 A 1 A_Recoil(-2);
			TNT1 A 1 A_SetAngle(angle + 7);
			Loop;
	Remove:
			TNT1 A 1 A_RemoveLight("flash");
			Goto Walk;
	}
	override void Tick()
	{
			Super.Tick();
			if (level.maptime == 80 && !A_RemoveLight("nothing")) SetStateLabel("Remove");
	}
}
class LampTest : DynamicLight
{
	Default { DynamicLight.type "Pulse"; }
	States { Spawn: COLU A -1; Stop; }
}
)";
		}
		void TearDown() override { std::filesystem::remove_all(home); }

		testsupport::FCommandResult Run(const std::string &settings)
		{
			return testsupport::FProgramRun(
			           "-iwad freedoom2.wad -file '" TARVEX_SOURCE_DIR
			           "/tests/game/digest_fixture' mod -nosound -savedir S -rngseed 1 +i_timescale 100000 " +
			           settings)
			    .TimeLimit(120)
			    .Home(home)
			    .Run();
		}
	};

	TEST_F(LightsBinary, ScriptLightsFollowTheirActorAndNeverChangeTheGame)
	{
		std::ofstream(home / "run.cfg")
		    << "wait 2; summon LitWandererTest; summon LampTest; wait 40; listlights; "
		       "gl_lights 0; listlights; gl_lights 1; wait 60; listlights; wait 60; quit\n";
		const testsupport::FCommandResult on = Run("+set gl_lights 1 +map MAP01 -record lit -exec run.cfg");
		// The same game without lights is the recording played back with them off: a live game's
		// summons land after the command builder's lead, which follows the machine's pace.
		const testsupport::FCommandResult off =
		    Run("+set gl_lights 0 +set vid_rendermode 4 -timedemo lit.lmp");
		ASSERT_EQ(on.Status, 0) << on.Output;
		ASSERT_EQ(off.Status, 0) << off.Output;

		// Each listing's lights of the test's own two classes (the map's lamps and torches carry
		// the base archive's lights beside them), and its summary line.
		std::vector<int> own;
		std::vector<std::string> summaries;
		for (const std::string &line : OutputLinesStarting(on.Output, ""))
		{
			if (line.rfind("Lights for ", 0) == 0) own.push_back(0);
			if (!own.empty() &&
			    (line.rfind("LitWandererTest at (", 0) == 0 || line.rfind("LampTest at (", 0) == 0))
				own.back()++;
			if (line.find(" dynamic lights, ") != std::string::npos) summaries.push_back(line);
		}
		ASSERT_EQ(summaries.size(), 3u) << on.Output;
		ASSERT_EQ(own.size(), 3u) << on.Output;
		// The two script lights of the wanderer; a light actor summoned into a running level
		// gets its own light when the lights are rebuilt.
		EXPECT_EQ(own[0], 2) << on.Output;
		EXPECT_EQ(summaries[1].rfind("0 dynamic lights, 0 shadowmapped, 0 walls, 0 sectors", 0), 0u)
		    << summaries[1];
		// Rebuilt, the lamp's light included; after the removal the flash record stays, switched off.
		EXPECT_EQ(own[2], 3) << on.Output;
		EXPECT_NE(on.Output.find("LitWandererTest at ("), std::string::npos) << on.Output;
		EXPECT_NE(on.Output.find("color = 0xff8000, radius = 40.000000"), std::string::npos)
		    << "the second request under one name changes the light";
		EXPECT_NE(on.Output.find("LampTest at ("), std::string::npos);
		// Each owner's picture at rotation 0; the wanderer's is the base archive's empty one.
		EXPECT_NE(on.Output.find(", frame = COLUA0 - "), std::string::npos) << on.Output;
		EXPECT_NE(on.Output.find(", frame = TNT1A0 - "), std::string::npos) << on.Output;
		const std::vector<std::string> a = OutputLinesStarting(on.Output, "digest MAP01 "),
		                               b = OutputLinesStarting(off.Output, "digest MAP01 ");
		ASSERT_GE(a.size(), 4u) << on.Output;
		// The playback prints one more line, at the tic the recording stopped.
		ASSERT_GE(b.size() + 1, a.size()) << off.Output;
		for (size_t i = 0; i + 1 < a.size(); i++)
			EXPECT_EQ(b[i], a[i]) << i;
	}

	TEST_F(LightsBinary, ALoadedGameBuildsTheLightsAgainFromTheSavedScriptLights)
	{
		std::ofstream(home / "a.cfg") << "wait 2; summon LitWandererTest; summon LampTest; wait 20; save s1\n"
		                                 "wait 40; quit\n";
		const testsupport::FCommandResult first = Run("+map MAP01 -exec a.cfg");
		ASSERT_EQ(first.Status, 0) << first.Output;
		ASSERT_NE(first.Output.find("Game saved."), std::string::npos) << first.Output;
		std::ofstream(home / "b.cfg") << "wait 2; listlights; profilethinkers t; wait 2; quit\n";
		const testsupport::FCommandResult second = Run("-loadgame s1 -exec b.cfg");
		ASSERT_EQ(second.Status, 0) << second.Output;
		// The wanderer's two saved script lights and the lamp's own light.
		int own = 0;
		for (const std::string &line : OutputLinesStarting(second.Output, ""))
			if (line.rfind("LitWandererTest at (", 0) == 0 || line.rfind("LampTest at (", 0) == 0) own++;
		EXPECT_EQ(own, 3) << second.Output;
		EXPECT_NE(second.Output.find("color = 0x0000ff"), std::string::npos) << second.Output;
		EXPECT_NE(second.Output.find("LampTest at ("), std::string::npos) << second.Output;
		// The thinker profile times the whole light pass as one entry.
		EXPECT_NE(second.Output.find("InternalDynamicLight"), std::string::npos) << second.Output;
	}
} // namespace
