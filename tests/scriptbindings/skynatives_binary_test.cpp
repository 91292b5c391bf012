// The tarvex program on freedoom2's MAP01 with a mod whose stand-in thing reads and changes the
// level's skies through the script natives, while the console's changesky changes the first
// sky; the mod also reads the shortest wall textures around a sector of the real map.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "commandrun.h"
#include "skipunlessci.h"
#include "testhome.h"

namespace
{
	const char *const SkyScript = R"(version "4.13"
class SkyCaseStarter : TechPillar replaces TechPillar
{
	States { Spawn: TNT1 A -1; Stop; }
	void Show() { Console.Printf("sky %s %s", TexMan.GetName(level.skytexture1), TexMan.GetName(level.skytexture2)); }
	override void Tick()
	{
		Super.Tick();
		if (ThinkerIterator.Create("SkyCaseStarter").Next() != self) return;
		special2++;
		if (special2 == 2)
		{
			Show();
			level.ChangeSky(TexMan.CheckForTexture("SKY3", 1), level.skytexture1);
			Show();
			double lower = level.Sectors[0].FindShortestTextureAround();
			Console.Printf("shortest %s", lower > 0 && lower < 1000 ? "sized" : "unsized");
		}
		if (special2 == 40) Show();
	}
}
)";

	class SkyNativesBinary : public ::testing::Test
	{
	protected:
		void SetUp() override
		{
			Home = testsupport::MakeHome("tarvex_skynatives_");
			std::filesystem::create_directories(Home / "mod");
			std::ofstream(Home / "mod" / "KSCRIPT") << SkyScript;
			std::ofstream(Home / "run.cfg")
			    << "wait 10; changesky NOSUCHSKY; changesky SKY2; wait 40; quit\n";
		}
		void TearDown() override { std::filesystem::remove_all(Home); }

		std::filesystem::path Home;
	};

	TEST_F(SkyNativesBinary, ScriptsAndTheConsoleChangeTheLevelsSkies)
	{
		TARVEX_REQUIRE(std::filesystem::exists(TARVEX_TEST_DATA_DIR "/freedoom2.wad"),
		               "freedoom2.wad is missing");
		const testsupport::FCommandResult r =
		    testsupport::FProgramRun("-iwad freedoom2.wad -file '" + (Home / "mod").string() +
		                             "' -nosound +map MAP01 -exec run.cfg")
		        .Home(Home)
		        .Run();
		EXPECT_EQ(r.Status, 0) << r.Output;
		// MAP01's MAPINFO sky on both layers, the script's change, then the console's on the first.
		const std::string expected = "sky SKY1 SKY1\nsky SKY3 SKY1\nshortest sized\n"
		                             "changesky: Texture 'NOSUCHSKY' not found\nsky SKY2 SKY1\n";
		EXPECT_NE(r.Output.find(expected), std::string::npos) << r.Output;
	}
} // namespace
