// The render definitions in a real run: the base archive's Doom lights on Freedoom's things
// without a warning, every light its bindings name defined, and an add-on's GLDEFS light reaching
// a script's A_AttachLightDef and a frame binding of the add-on's own class, and an add-on's
// post-process shader with a uniform that a CVar drives.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "modrun.h"
#include "testfiles.h"

namespace
{
	class GLDefsBinary : public FModRunTest
	{
	};

	TEST_F(GLDefsBinary, EveryLightTheDoomBindingsNameIsDefined)
	{
		const std::string text = testsupport::ReadText(TARVEX_SOURCE_DIR "/resources/tarvex/doomdefs.txt");
		ASSERT_FALSE(text.empty());
		std::set<std::string> defined, named;
		const std::regex definition(R"((pointlight|pulselight|flickerlight2?|sectorlight)\s+(\w+))");
		for (auto it = std::sregex_iterator(text.begin(), text.end(), definition);
		     it != std::sregex_iterator(); ++it)
			defined.insert((*it)[2]);
		const std::regex binding(R"(light\s+(\w+)\s*\})");
		for (auto it = std::sregex_iterator(text.begin(), text.end(), binding); it != std::sregex_iterator();
		     ++it)
			named.insert((*it)[1]);
		ASSERT_GT(named.size(), 40u);
		for (const std::string &name : named)
			EXPECT_TRUE(defined.count(name)) << name << " is bound but not defined";
	}

	TEST_F(GLDefsBinary, FreedoomsLampsAndTorchesCarryTheDoomLights)
	{
		TARVEX_REQUIRE(HaveIwad(), "freedoom2.wad is missing");
		std::ofstream(Home / "run.cfg") << "wait 3; listlights; quit\n";
		for (const char *iwad : {"freedoom1.wad", "freedoom2.wad"})
		{
			if (!std::filesystem::exists(std::string(TARVEX_TEST_DATA_DIR "/") + iwad)) continue;
			const std::string map = std::string(iwad) == "freedoom1.wad" ? "E1M1" : "MAP01";
			const testsupport::FCommandResult r =
			    testsupport::FProgramRun(std::string("-iwad ") + iwad +
			                             " -nosound -rngseed 1 +set gl_lights 1 +map " + map +
			                             " -exec run.cfg")
			        .Home(Home)
			        .Run();
			ASSERT_EQ(r.Status, 0) << r.Output;
			EXPECT_EQ(r.Output.find("non-existent actor"), std::string::npos) << r.Output;
			EXPECT_EQ(r.Output.find("Script error"), std::string::npos) << r.Output;
			std::smatch m;
			ASSERT_TRUE(std::regex_search(r.Output, m, std::regex(R"((\d+) dynamic lights, )"))) << r.Output;
			EXPECT_GT(std::stoi(m[1]), 5) << iwad << ": " << r.Output;
			// Freedoom's tech lamps and torches stand in both first maps.
			EXPECT_TRUE(
			    std::regex_search(r.Output, std::regex(R"((TechLamp|Torch|Column|Candelabra)\w* at \()")))
			    << iwad << ": " << r.Output;
		}
	}

	TEST_F(GLDefsBinary, AnAddOnsLightReachesScriptsAndItsOwnClassesFrames)
	{
		TARVEX_REQUIRE(HaveIwad(), "freedoom2.wad is missing");
		Write("GLDEFS", R"(
			pointlight REDTEST { color 1 0 0 size 40 attenuate 0 }
			lightsizefactor 2
			pulselight BlueFrameTest { color 0 0 1 size 24 secondarySize 12 interval 1 attenuate 0 }
			object FrameLitTest { frame COLU { light BlueFrameTest } }
			object NoSuchThingAtAll { frame XXXX { light REDTEST } }
		)");
		Write("KSCRIPT", R"(version "4.13"
class RedCarrierTest : Actor
{
	States { Spawn: TNT1 A 1 NoDelay A_AttachLightDef("l", "REDTEST"); TNT1 A -1; Stop; }
}
class FrameLitTest : Actor
{
	States { Spawn: COLU A -1; Stop; }
}
)");
		std::ofstream(Home / "run.cfg")
		    << "wait 2; summon RedCarrierTest; summon FrameLitTest; wait 5; listlights; quit\n";
		const testsupport::FCommandResult r =
		    Run("-nosound -rngseed 1 +set gl_lights 1 +map MAP01 -exec run.cfg");
		ASSERT_EQ(r.Status, 0) << r.Output;
		EXPECT_NE(r.Output.find("Warning: dynamic lights attached to non-existent actor NoSuchThingAtAll"),
		          std::string::npos)
		    << r.Output;
		EXPECT_TRUE(std::regex_search(
		    r.Output, std::regex(R"(RedCarrierTest at \([^)]*\), color = 0xff0000, radius = 40\.0)")))
		    << r.Output;
		// The pulse light is stored as 12 and 24 (unscaled: attenuate 0) and starts its cycle at 24.
		EXPECT_TRUE(std::regex_search(
		    r.Output, std::regex(R"(FrameLitTest at \([^)]*\), color = 0x0000ff, radius = )")))
		    << r.Output;
	}

	// A state that names its lights (the Light keyword of both actor languages) lights a thing
	// from its spawn on, also one that never changes state; a class light of its frame still
	// takes their place.
	TEST_F(GLDefsBinary, StateLightsShineFromTheSpawnOfAThingThatNeverChangesState)
	{
		TARVEX_REQUIRE(HaveIwad(), "freedoom2.wad is missing");
		Write("GLDEFS", R"(
			pointlight STATERED { color 1 0 0 size 40 attenuate 0 }
			flickerlight STATEGREEN { color 0 1 0 size 30 secondarySize 50 chance 0.5 attenuate 0 }
			pointlight CLASSBLUE { color 0 0 1 size 20 attenuate 0 }
			object ClassLitLampTest { frame BAR1 { light CLASSBLUE } }
		)");
		Write("KSCRIPT", R"(version "4.13"
class ScriptLitLampTest : Actor
{
	States { Spawn: BAR1 A -1 Light("STATERED", "STATEGREEN"); Stop; }
}
class ClassLitLampTest : Actor
{
	States { Spawn: BAR1 A -1 Light("STATERED"); Stop; }
}
)");
		Write("DECORATE", "actor DecorateLitLampTest\n{\n\tstates\n\t{\n\tSpawn:\n"
		                  "\t\tBAR1 A -1 Light(\"STATERED\")\n\t\tStop\n\t}\n}\n");
		std::ofstream(Home / "run.cfg") << "wait 2; summon ScriptLitLampTest; summon DecorateLitLampTest; "
		                                   "summon ClassLitLampTest; wait 40; listlights; quit\n";
		const testsupport::FCommandResult r =
		    Run("-nosound -rngseed 1 +set gl_lights 1 +map MAP01 -exec run.cfg");
		ASSERT_EQ(r.Status, 0) << r.Output;
		const auto count = [&](const char *pattern)
		{
			const std::regex re(pattern);
			return std::distance(std::sregex_iterator(r.Output.begin(), r.Output.end(), re),
			                     std::sregex_iterator());
		};
		EXPECT_EQ(count(R"(ScriptLitLampTest at \([^)]*\), color = 0xff0000, radius = 40\.0)"), 1)
		    << r.Output;
		EXPECT_EQ(count(R"(ScriptLitLampTest at \([^)]*\), color = 0x00ff00, )"), 1) << r.Output;
		EXPECT_EQ(count(R"(DecorateLitLampTest at \([^)]*\), color = 0xff0000, radius = 40\.0)"), 1)
		    << r.Output;
		EXPECT_EQ(count(R"(ClassLitLampTest at \([^)]*\), color = 0x0000ff, radius = 20\.0)"), 1) << r.Output;
		EXPECT_EQ(count(R"(ClassLitLampTest at \([^)]*\), color = 0xff0000)"), 0) << r.Output;
	}

	TEST_F(GLDefsBinary, AnAddOnsPostProcessShaderAnswersTheShaderCommands)
	{
		TARVEX_REQUIRE(HaveIwad(), "freedoom2.wad is missing");
		Write("GLDEFS", "hardwareshader postprocess scene { name \"TintTest\" shader \"tint.fp\" 330 "
		                "uniform float amount cvar_uniform float glow tinttest_glow 0.25 enabled }\n");
		std::ofstream(Home / "run.cfg")
		    << "shaderuniform TintTest amount 0.5; shaderuniform TintTest amount; "
		       "shaderenable TintTest 0; shaderenable NoSuchShader 1; quit\n";
		const testsupport::FCommandResult r = Run("-nosound -exec run.cfg");
		ASSERT_EQ(r.Status, 0) << r.Output;
		EXPECT_NE(r.Output.find("Shader 'TintTest' uniform 'amount': 0.500000"), std::string::npos)
		    << r.Output;
		EXPECT_NE(r.Output.find("Changed active state of all instances of TintTest"), std::string::npos)
		    << r.Output;
		EXPECT_NE(r.Output.find("No shader named 'NoSuchShader' found"), std::string::npos) << r.Output;
		EXPECT_NE(r.Output.find("Warning - Use -shaderuniformtest to enable shader uniforms!"),
		          std::string::npos)
		    << r.Output;

		// With the option the uniform has a CVar of its own. The command line sets it before the
		// definitions make it (as a loose CVar of the user's); the CVar made keeps that value.
		std::ofstream(Home / "run.cfg") << "shaderuniform TintTest glow; quit\n";
		const testsupport::FCommandResult c =
		    Run("-nosound -shaderuniformtest +set tinttest_glow 0.75 -exec run.cfg");
		ASSERT_EQ(c.Status, 0) << c.Output;
		EXPECT_EQ(c.Output.find("Warning - Use -shaderuniformtest"), std::string::npos) << c.Output;
		EXPECT_NE(c.Output.find("Shader 'TintTest' uniform 'glow': 0.750000"), std::string::npos) << c.Output;
	}

	// The user's setting of a uniform's CVar outlives the run: the configuration keeps it and the
	// next start-up gives it back to the CVar once the definitions have made it again.
	TEST_F(GLDefsBinary, AUniformsCVarKeepsTheUsersValueAcrossRuns)
	{
		TARVEX_REQUIRE(HaveIwad(), "freedoom2.wad is missing");
		Write("GLDEFS", "hardwareshader postprocess scene { name \"TintTest\" shader \"tint.fp\" 330 "
		                "cvar_uniform float glow tinttest_glow 0.25 enabled }\n");
		std::ofstream(Home / "run.cfg") << "wait 2; tinttest_glow 0.625; quit\n";
		const testsupport::FCommandResult set = Run("-nosound -shaderuniformtest -exec run.cfg");
		ASSERT_EQ(set.Status, 0) << set.Output;
		std::ofstream(Home / "run.cfg") << "wait 2; tinttest_glow; shaderuniform TintTest glow; quit\n";
		const testsupport::FCommandResult next = Run("-nosound -shaderuniformtest -exec run.cfg");
		ASSERT_EQ(next.Status, 0) << next.Output;
		EXPECT_NE(next.Output.find("\"tinttest_glow\" is \"0.625\""), std::string::npos) << next.Output;
		EXPECT_NE(next.Output.find("Shader 'TintTest' uniform 'glow': 0.625000"), std::string::npos)
		    << next.Output;
	}
} // namespace
