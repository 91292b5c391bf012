// The model list through the program: a script's A_ChangeModel loads an add-on's MD3 by its
// folder and name, and the savegame names that model by its file, which it could not while no
// model list existed.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "modelwriters.h"
#include "modrun.h"
#include "testfiles.h"

namespace
{
	class ModelsBinary : public FModRunTest
	{
	};

	TEST_F(ModelsBinary, AScriptsModelIsLoadedAndSavedByItsFileName)
	{
		TARVEX_REQUIRE(HaveIwad(), "freedoom2.wad is missing");
		modelwriters::MD3Surface tri;
		tri.triangles = {0, 1, 2};
		tri.st = {0, 0, 1, 0, 0, 1};
		tri.vertices = {{0, 0, 0, 0}, {640, 0, 0, 0}, {0, 640, 0, 0}};
		const std::vector<uint8_t> md3 = modelwriters::WriteMD3({"still"}, {tri});
		std::filesystem::create_directories(Home / "mod/models");
		std::ofstream(Home / "mod/models/ModelTestCube.md3", std::ios::binary)
		    .write(reinterpret_cast<const char *>(md3.data()), std::streamsize(md3.size()));
		Write("KSCRIPT", R"(version "4.13"
class ModelCarrierTest : Actor
{
	States { Spawn: TNT1 A 1 NoDelay A_ChangeModel("", 0, "models", "ModelTestCube.md3"); TNT1 A -1; Stop; }
}
)");
		std::ofstream(Home / "run.cfg")
		    << "wait 2; summon ModelCarrierTest; wait 5; save s1; wait 40; quit\n";
		const testsupport::FCommandResult r = Run("-nosound -rngseed 1 -savedir S +map MAP01 -exec run.cfg");
		ASSERT_EQ(r.Status, 0) << r.Output;
		EXPECT_EQ(r.Output.find("FindModel:"), std::string::npos) << r.Output;
		EXPECT_EQ(r.Output.find("LoadModel:"), std::string::npos) << r.Output;
		std::string saved;
		for (const auto &entry : std::filesystem::directory_iterator(Home / "S"))
			saved += testsupport::ReadText(entry.path().string());
		ASSERT_FALSE(saved.empty()) << r.Output;
		// The savegame's members are compressed: Python's zipfile reads them back.
		testsupport::TempDir py;
		std::ofstream(py.Path / "list.py")
		    << "import sys, zipfile, glob\n"
		       "for f in glob.glob(sys.argv[1] + '/*'):\n"
		       "    z = zipfile.ZipFile(f)\n"
		       "    for n in z.namelist():\n"
		       "        if b'ModelTestCube.md3' in z.read(n): print('found', n)\n";
		const testsupport::FCommandResult list = testsupport::RunCommand(
		    "python3 '" + (py.Path / "list.py").string() + "' '" + (Home / "S").string() + "'");
		EXPECT_NE(list.Output.find("found"), std::string::npos) << list.Output;
	}

	// A decoupled thing's animation is timed by the game's tics, which go on across a level
	// change, not by the map's, which start again: a play script's animation starts at the tic the
	// next frame shows, one past the game's tics when it is asked.
	TEST_F(ModelsBinary, ADecoupledAnimationStartsOnTheGamesTicsNotTheMaps)
	{
		TARVEX_REQUIRE(HaveIwad(), "freedoom2.wad is missing");
		// One joint, one triangle, two frames: "walk" holds both at 35 a second.
		modelwriters::IQMFile iqm;
		iqm.positions = {0, 0, 0, 16, 0, 0, 0, 0, 16};
		iqm.texcoords = {0, 0, 1, 0, 0, 1};
		iqm.normals = {0, -1, 0, 0, -1, 0, 0, -1, 0};
		iqm.blendIndices = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
		iqm.weights = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
		iqm.triangles = {0, 1, 2};
		iqm.meshes = {{"body", "skin.png", 0, 3, 0, 1}};
		iqm.joints = {{"root", -1, {0, 0, 0}, {0, 0, 0, 1}, {1, 1, 1}}};
		iqm.poses = {{-1, 0x1, {0, 0, 0, 0, 0, 0, 1, 1, 1, 1}, {1, 0, 0, 0, 0, 0, 0, 0, 0, 0}}};
		iqm.numFrames = 2;
		iqm.frameData = {0, 4};
		iqm.anims = {{"walk", 0, 2, 35, 0}};
		const std::vector<uint8_t> bytes = modelwriters::WriteIQM(iqm);
		std::filesystem::create_directories(Home / "mod/models");
		std::ofstream(Home / "mod/models/probe.iqm", std::ios::binary)
		    .write(reinterpret_cast<const char *>(bytes.data()), std::streamsize(bytes.size()));
		Write("MODELDEF", "model AnimationClockProbe { path \"models\" model 0 \"probe.iqm\" baseframe }\n");
		Write("MAPINFO", "map MAP01 \"One\" { next = \"MAP02\" nointermission }\nmap MAP02 \"Two\" { }\n");
		Write("KSCRIPT", R"(version "4.13"
class AnimationClockProbe : Actor
{
	Default { +DECOUPLEDANIMATIONS }
	States { Spawn: TNT1 A -1; Stop; }
	override void PostBeginPlay()
	{
		Super.PostBeginPlay();
		SetAnimation('walk', flags: SAF_INSTANT);
		Console.Printf("asked at game tic %d, map tic %d", level.totaltime, level.maptime);
	}
}
)");
		// The summon, the save and the map change go through the tic commands, which a loaded
		// machine builds up to a command buffer ahead of the tic being played: the waits after
		// each outlast that buffer (36 tics), so each has happened before the next is asked.
		std::ofstream(Home / "run.cfg") << "wait 20; changemap MAP02; wait 40; summon AnimationClockProbe; "
		                                   "wait 40; save s1; wait 40; quit\n";
		const testsupport::FCommandResult r = Run("-nosound -rngseed 1 -savedir S +map MAP01 -exec run.cfg");
		ASSERT_EQ(r.Status, 0) << r.Output;
		int gameTic = -1, mapTic = -1;
		const size_t asked = r.Output.find("asked at game tic ");
		ASSERT_NE(asked, std::string::npos) << r.Output;
		ASSERT_EQ(
		    std::sscanf(r.Output.c_str() + asked, "asked at game tic %d, map tic %d", &gameTic, &mapTic), 2);
		ASSERT_GT(gameTic, mapTic + 1) << "the game's tics should be ahead of the second map's";
		testsupport::TempDir py;
		std::ofstream(py.Path / "start.py")
		    << "import sys, zipfile, re\n"
		       "z = zipfile.ZipFile(sys.argv[1] + '/s1.kds')\n"
		       "for n in z.namelist():\n"
		       "    for m in re.finditer(rb'\"startTic\":\\s*([-0-9.e+]+)', z.read(n)): "
		       "print(float(m.group(1)))\n";
		// The test's own save alone: the level's autosave, which a slow build may write after the
		// probe came, holds it too.
		const testsupport::FCommandResult start = testsupport::RunCommand(
		    "python3 '" + (py.Path / "start.py").string() + "' '" + (Home / "S").string() + "'");
		EXPECT_EQ(start.Output, std::to_string(gameTic + 1) + ".0\n") << r.Output;
	}

	TEST_F(ModelsBinary, AnAddOnsModelDefIsReadAtStartUp)
	{
		TARVEX_REQUIRE(HaveIwad(), "freedoom2.wad is missing");
		modelwriters::MD3Surface tri;
		tri.triangles = {0, 1, 2};
		tri.st = {0, 0, 1, 0, 0, 1};
		tri.vertices = {{0, 0, 0, 0}, {640, 0, 0, 0}, {0, 640, 0, 0}};
		const std::vector<uint8_t> md3 = modelwriters::WriteMD3({"still"}, {tri});
		std::filesystem::create_directories(Home / "mod/models");
		std::ofstream(Home / "mod/models/barrel.md3", std::ios::binary)
		    .write(reinterpret_cast<const char *>(md3.data()), std::streamsize(md3.size()));
		Write("MODELDEF",
		      "model ExplosiveBarrel { path \"models\" model 0 \"barrel.md3\" skin 0 \"nothere.png\"\n"
		      "frame BAR1 AB 0 \"still\" }\n");
		std::ofstream(Home / "run.cfg") << "wait 2; quit\n";
		const testsupport::FCommandResult good = Run("-nosound +map MAP01 -exec run.cfg");
		ASSERT_EQ(good.Status, 0) << good.Output;
		EXPECT_EQ(good.Output.find("model not found"), std::string::npos) << good.Output;
		// The skin is missing: a message, and the start goes on.
		EXPECT_NE(good.Output.find("Skin 'nothere.png' not found in 'ExplosiveBarrel'"), std::string::npos)
		    << good.Output;
		Write("MODELDEF", "model NoSuchThingHere { }\n");
		const testsupport::FCommandResult bad = Run("-nosound +map MAP01 -exec run.cfg");
		EXPECT_NE(bad.Output.find("MODELDEF: Unknown actor type 'NoSuchThingHere'"), std::string::npos)
		    << bad.Output;
	}
} // namespace
