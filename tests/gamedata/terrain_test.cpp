// TERRAIN: splash and terrain blocks with their value kinds and messages, `modify`, the friction
// formula, floor assignments through the texture manager, the game conditions, and the base
// archive's Doom liquids.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "actortest.h"
#include "mapinfotest.h"
#include "scalingtest.h"
#include "framework/utility/services/soundservice.h"
#include "framework/utility/services/textureservice.h"
#include "simulation/gamedata/terrain.h"

namespace
{
	// Flats by name, as a texture manager with a few liquid flats would give them.
	class FakeTextures : public FNullTextureService
	{
	public:
		// BIGFLAT has an id beyond TextureCount, to make the floor table grow. Names must match
		// exactly, including case.
		std::map<std::string, int> Flats = {{"FWATER1", 3}, {"NUKAGE1", 5}, {"LAVA1", 7}, {"BIGFLAT", 40}};
		// A member, not a constant, because the service hands out its address.
		int32_t TextureCount = 10;
		std::vector<std::pair<int, int>> Calls; // use type and flags of each look-up
		const int32_t *CountAddress() override { return &TextureCount; }
		// Records each request before answering, so a test can check how the parser asked. An
		// unknown flat gives -1.
		int CheckForTexture(const char *name, int usetype, int flags) override
		{
			Calls.push_back({usetype, flags});
			auto it = Flats.find(name);
			return it != Flats.end() ? it->second : -1;
		}
	};

	class FakeSounds : public FNullSoundService
	{
	public:
		// An unknown sound gives 0, unlike the -1 of an unknown texture.
		int FindSound(const char *name) override
		{
			const std::string n = name;
			return n == "drip" ? 11 : n == "splosh" ? 12 : n == "step/left" ? 21 : n == "step/right" ? 22 : 0;
		}
	};

	// Fixture for the terrain tests. It installs the fake texture and sound services, and Read
	// then mounts the given lumps and parses them into the globals Splashes, Terrains,
	// FlatTerrainTable and DefaultTerrain, which the tests inspect directly.
	class Terrain : public MapInfoTest::MapInfoFixture
	{
	protected:
		// The framework builds a new fixture for each test, so a test may change the flats without
		// affecting the others.
		FakeTextures Textures;
		FakeSounds Sounds;
		PClassInfo *Drop = nullptr;

		void SetUp() override
		{
			MapInfoFixture::SetUp();
			TextureService.Install(&Textures);
			SoundService.Install(&Sounds);
			// Static because the actor class is to be made once for the whole program; later tests
			// reuse the same pointer.
			static PClassInfo *drop = ActorTest::MakeActorClass("TerrainTestDrop");
			Drop = drop;
		}
		void TearDown() override
		{
			// The fakes are members of the fixture, so the services must drop them before it is
			// destroyed.
			TextureService.Install(nullptr);
			SoundService.Install(nullptr);
			MapInfoFixture::TearDown();
		}
		// Reads the lumps, each the TERRAIN of its own PWAD, in a game of that type; the error
		// raised, "" when none.
		std::string Read(const std::vector<std::string> &lumps, int gametype = GAMETYPE_DOOM)
		{
			std::vector<std::string> paths = {Folder({{"readme.txt", ""}})};
			for (const std::string &lump : lumps)
				paths.push_back(Wad({{"TERRAIN", lump}}));
			Mount(paths);
			gameinfo.gametype = gametype;
			// Cleared after mounting, so Printed holds only what the parser itself prints.
			MapInfoTest::Printed.clear();
			return ErrorOf([] { ParseTerrain(); });
		}
		// An unknown name fails the test but still returns a valid reference: index 0 is used
		// instead of -1, which as an unsigned index would lie far outside the array. Entry 0 is
		// the built-in Solid.
		static const FTerrainDef &TerrainNamed(const char *name)
		{
			const int index = FindTerrain(FName(name));
			EXPECT_GE(index, 0) << name;
			return Terrains[unsigned(index < 0 ? 0 : index)];
		}
	};
} // namespace

TEST_F(Terrain, SplashBlocksSetEveryField)
{
	ASSERT_EQ(
	    Read({"splash Water\n{\n smallsound drip\n smallclip 6.5\n sound splosh\n"
	          " smallclass TerrainTestDrop\n baseclass None\n chunkclass TerrainTestDrop\n"
	          " chunkxvelshift 257\n chunkyvelshift 3\n chunkzvelshift 4\n chunkbasezvel 2.5\n noalert\n}\n"
	          "splash Plain { }\n"}),
	    "");
	ASSERT_EQ(Splashes.Size(), 2u);
	const FSplashRecord &water = Splashes[0];
	EXPECT_EQ(water.Name, FName("Water"));
	EXPECT_EQ(water.SmallSplashSound, 11);
	EXPECT_EQ(water.NormalSplashSound, 12);
	EXPECT_EQ(water.SmallSplashClip, 6.5);
	EXPECT_EQ(water.SmallSplash, Drop);
	// The name None means no class and is accepted without a message.
	EXPECT_EQ(water.SplashBase, nullptr);
	EXPECT_EQ(water.SplashChunk, Drop);
	EXPECT_EQ(water.ChunkXVelShift, 1); // the low 8 bits
	EXPECT_EQ(water.ChunkYVelShift, 3);
	EXPECT_EQ(water.ChunkZVelShift, 4);
	EXPECT_EQ(water.ChunkBaseZVel, 2.5);
	EXPECT_TRUE(water.NoAlert);
	// Plain sets nothing, so it shows the default values of a splash.
	const FSplashRecord &plain = Splashes[1];
	EXPECT_EQ(plain.ChunkXVelShift, 8);
	EXPECT_EQ(plain.ChunkBaseZVel, 1.0);
	EXPECT_EQ(plain.SmallSplashClip, 12.0);
	EXPECT_FALSE(plain.NoAlert);
	EXPECT_EQ(MapInfoTest::Printed, "");
}

TEST_F(Terrain, TerrainBlocksSetEveryField)
{
	ASSERT_EQ(Read({"splash Goo { }\n"
	                "terrain Goo\n{\n splash Goo\n damageamount 5\n damagetype Lava\n damagetimemask 15\n"
	                " footclip 10\n stepvolume 0.25\n walkingsteptime 0.5\n runningsteptime 1\n"
	                " leftstepsounds step/left\n rightstepsounds step/right\n liquid\n friction 1\n"
	                " allowprotection\n damageonland\n}\n"
	                "terrain Ice { damagetype Cold }\n"}),
	          "");
	// Solid is there before any lump is read, so two blocks give three terrains and Goo has index
	// 1.
	ASSERT_EQ(Terrains.Size(), 3u);
	EXPECT_EQ(GetTerrainName(0), FName("Solid"));
	const FTerrainDef &goo = TerrainNamed("Goo");
	// An index into Splashes, not a sound or a class. Goo is the first splash, hence 0; a terrain
	// without one has -1, as Ice shows below.
	EXPECT_EQ(goo.Splash, 0);
	EXPECT_EQ(goo.DamageAmount, 5);
	// Lava is stored under the name Fire, while other types such as Cold below keep their own
	// name.
	EXPECT_EQ(goo.DamageMOD, FName("Fire"));
	EXPECT_EQ(goo.DamageTimeMask, 15);
	EXPECT_EQ(goo.FootClip, 10.0);
	EXPECT_EQ(goo.StepVolume, 0.25f);
	// Step times are given in seconds and stored as whole tics: 0.5 * 35 is 17.5, cut to 17.
	EXPECT_EQ(goo.WalkStepTics, 17);
	EXPECT_EQ(goo.RunStepTics, 35);
	EXPECT_EQ(goo.LeftStepSound, 21);
	EXPECT_EQ(goo.RightStepSound, 22);
	EXPECT_TRUE(goo.IsLiquid);
	EXPECT_TRUE(goo.AllowProtection);
	EXPECT_TRUE(goo.DamageOnLand);
	const FTerrainDef &ice = TerrainNamed("Ice");
	EXPECT_EQ(ice.DamageMOD, FName("Cold"));
	EXPECT_EQ(ice.Splash, -1);
	EXPECT_EQ(ice.DamageTimeMask, 31);
	// A friction of 0 here means that the block set none. It is not what "friction 0" gives, which
	// the next test shows to be 53249/65536.
	EXPECT_EQ(ice.Friction, 0.0);
}

TEST_F(Terrain, FrictionValuesGiveFrictionAndMoveFactor)
{
	struct Case
	{
		const char *value;
		double friction;
		double movefactor;
	};
	// The friction values lie on a line, 53249 + 6143.75 * value in units of 1/65536, kept between
	// 0 and 1. Value 1 gives 59392.75/65536, about 0.90626; value 2 would give 65536.5 and is
	// capped at 1.0; -10 would be negative and becomes 0. The move factor is greatest at the
	// ordinary floor, falls for slippery floors and does not go below 1/2048 for sluggish ones.
	const Case cases[] = {
	    {"1", 0.9062614440917969, 0.03124730727251838}, // the ordinary floor
	    {"0", 53249 / 65536.0, 1 / 2048.0},
	    {"0.5", 0.8593883514404297, 1 / 2048.0},
	    {"1.5", 0.9531345367431641, 0.020218344295726103},
	    {"2", 1.0, 602.3529411764706 / 65536},
	    {"-10", 0.0, 1 / 2048.0},
	};
	for (const Case &c : cases)
	{
		SCOPED_TRACE(c.value);
		ASSERT_EQ(Read({std::string("terrain T { friction ") + c.value + " }\n"}), "");
		EXPECT_DOUBLE_EQ(TerrainNamed("T").Friction, c.friction);
		EXPECT_DOUBLE_EQ(TerrainNamed("T").MoveFactor, c.movefactor);
	}
}

TEST_F(Terrain, ARedefinitionResetsUnlessItModifies)
{
	// S and T are changed with modify from a second lump and keep what they do not mention. U is
	// defined twice without it, so its footclip of 1 goes back to 0.
	ASSERT_EQ(Read({"splash S { smallclip 3 noalert }\nterrain T { footclip 4 liquid damageamount 2 }\n",
	                "splash S modify { sound splosh }\nterrain T modify { damageamount 9 }\n"
	                "terrain U { footclip 1 }\nterrain U { damageamount 3 }\n"}),
	          "");
	EXPECT_EQ(Splashes.Size(), 1u);
	EXPECT_EQ(Splashes[0].SmallSplashClip, 3.0);
	EXPECT_TRUE(Splashes[0].NoAlert);
	EXPECT_EQ(Splashes[0].NormalSplashSound, 12);
	const FTerrainDef &t = TerrainNamed("T");
	EXPECT_EQ(t.FootClip, 4.0);
	EXPECT_TRUE(t.IsLiquid);
	EXPECT_EQ(t.DamageAmount, 9);
	const FTerrainDef &u = TerrainNamed("U");
	EXPECT_EQ(u.FootClip, 0.0);
	EXPECT_EQ(u.DamageAmount, 3);
	EXPECT_EQ(Terrains.Size(), 3u); // Solid, T, U

	// A terrain named Null is never matched and always appends.
	ASSERT_EQ(Read({"terrain Null { }\nterrain Null { }\n"}), "");
	// The count is Solid and the two Null blocks; T and U are gone, as each parse starts from
	// fresh lists.
	EXPECT_EQ(Terrains.Size(), 3u);
	EXPECT_EQ(FindTerrain(NAME_Null), -1);
	EXPECT_EQ(FindTerrain(NAME_None), -1);
	// The indices run from 0 to 2, so 3 is past the end. Like -1 it gives Null instead of reading
	// outside the array.
	EXPECT_EQ(GetTerrainName(3), NAME_Null);
	EXPECT_EQ(GetTerrainName(-1), NAME_Null);
}

TEST_F(Terrain, ManySplashesAndTerrainsReadInLinearTime)
{
	// Each block used to walk the blocks before it for its name, and each splash reference the
	// splashes.
	auto run = [&](int n)
	{
		std::string text;
		for (int i = 0; i < n; i++)
		{
			const std::string id = std::to_string(i);
			text += "splash S" + id + " { smallclip " + std::to_string(i % 50) + " }\nterrain T" + id +
			        " { splash S" + id + " }\n";
		}
		// Redefining S1 without modify resets its smallclip from 1 to the default 12 but leaves it
		// in place, so the index stored in T1 stays right.
		text += "terrain T1 modify { damageamount 7 }\nsplash S1 { }\n";
		std::string error;
		// The measured time covers writing and mounting the archive as well as the parse, since
		// Read does all of it.
		const double seconds = scalingtest::SecondsOf([&] { error = Read({text}); });
		EXPECT_EQ(error, "");
		EXPECT_EQ(Splashes.Size(), unsigned(n));
		EXPECT_EQ(Terrains.Size(), unsigned(n + 1));
		EXPECT_EQ(TerrainNamed("T1").DamageAmount, 7);
		EXPECT_EQ(TerrainNamed("T1").Splash, 1);
		EXPECT_EQ(Splashes[1].SmallSplashClip, 12.0);
		// The last terrain must refer to the last splash, which checks that names are still
		// matched to the right index at full size.
		EXPECT_EQ(TerrainNamed(("T" + std::to_string(n - 1)).c_str()).Splash, n - 1);
		return seconds;
	};
	scalingtest::ExpectLinear(100000, run, "TERRAIN");
}

TEST_F(Terrain, UnknownNamesArePrintedAndLeaveNone)
{
	// A class that is no actor class.
	if (PClassInfo::FindClass("TerrainTestObject") == nullptr)
		RUNTIME_CLASS(DObject)->CreateDerivedClass(FName("TerrainTestObject"), RUNTIME_CLASS(DObject)->Size);
	struct Case
	{
		const char *lump;
		const char *printed;
	};
	// Each lump has a single unknown name, so the printed text can be compared whole. A splash has
	// to be defined before the terrain that uses it, and the word optional silences the message
	// for a missing flat.
	const Case cases[] = {
	    {"terrain T { splash Later }\nsplash Later { }\n",
	     "Splash Later is not defined yet (in terrain T)\n"},
	    // A splash name no other test spells: a name prints as it was first spelled in the program.
	    {"splash BadSplash { smallclass NoSuchDrop }\n", "Unknown actor NoSuchDrop in splash BadSplash\n"},
	    {"splash BadSplash { chunkclass TerrainTestObject }\n",
	     "TerrainTestObject is not an Actor (in splash BadSplash)\n"},
	    {"floor NOFLAT Solid\n", "Unknown flat NOFLAT\n"},
	    {"floor optional NOFLAT Solid\n", ""},
	    {"floor FWATER1 Swamp\n", "Unknown terrain Swamp\n"},
	    {"defaultterrain Swamp\n", "Unknown terrain Swamp\n"},
	};
	for (const Case &c : cases)
	{
		SCOPED_TRACE(c.lump);
		// Unknown names only print a message; the parse goes on and raises no error.
		ASSERT_EQ(Read({c.lump}), "");
		EXPECT_EQ(MapInfoTest::Printed, c.printed);
	}
	// Parsed again because the loop left the tables of its last case behind. The later definition
	// of the splash does not repair the reference, which stays -1.
	ASSERT_EQ(Read({"terrain T { splash Later }\nsplash Later { }\n"}), "");
	EXPECT_EQ(TerrainNamed("T").Splash, -1);
	// Both failures end in a null class: a name that does not exist and a class that is not an
	// actor.
	ASSERT_EQ(Read({"splash S { smallclass NoSuchDrop chunkclass TerrainTestObject }\n"}), "");
	EXPECT_EQ(Splashes[0].SmallSplash, nullptr);
	EXPECT_EQ(Splashes[0].SplashChunk, nullptr);
}

TEST_F(Terrain, FloorsGetTheirTerrainsByTextureId)
{
	// Water becomes terrain 1 and Slime terrain 2, after Solid. NUKAGE1 is assigned twice and
	// LAVA1 is taken back with None, to show that the last line for a flat counts.
	ASSERT_EQ(Read({"terrain Water { liquid }\nterrain Slime { }\n"
	                "floor FWATER1 Water\nfloor NUKAGE1 Slime\nfloor NUKAGE1 Water\nfloor LAVA1 Slime\n"
	                "floor LAVA1 None\nfloor BIGFLAT Slime\ndefaultterrain Slime\n"}),
	          "");
	// Sized to the texture count plus one, grown for a larger id.
	ASSERT_EQ(FlatTerrainTable.Size(), 41u);
	EXPECT_EQ(FlatTerrainTable[3], 1);
	EXPECT_EQ(FlatTerrainTable[5], 1);
	EXPECT_EQ(FlatTerrainTable[7], -1);
	EXPECT_EQ(FlatTerrainTable[40], 2);
	EXPECT_EQ(FlatTerrainTable[0], -1);
	// Entries created by growing the table must start as -1 like the rest, not as 0, which would
	// mean Solid.
	EXPECT_EQ(FlatTerrainTable[39], -1);
	EXPECT_EQ(DefaultTerrain, 2);
	// Flats are looked up as flats, with the override and short-name flags.
	ASSERT_FALSE(Textures.Calls.empty());
	EXPECT_EQ(Textures.Calls[0], std::make_pair(2, 3));

	ASSERT_EQ(Read({"defaultterrain Swamp\n"}), "");
	// An unknown default falls back to Solid, and the Slime of the previous read is not kept.
	EXPECT_EQ(DefaultTerrain, 0);
	// Back to the texture count of 10 plus one, so the growth for BIGFLAT did not carry over.
	EXPECT_EQ(FlatTerrainTable.Size(), 11u);

	// The table grows to the ids of real textures only, not to any number a look-up gives.
	Textures.Flats["HUGEFLAT"] = 1 << 30;
	ASSERT_EQ(Read({"terrain Slime { }\nfloor optional HUGEFLAT Slime\n"}), "");
	EXPECT_EQ(FlatTerrainTable.Size(), 11u);
}

TEST_F(Terrain, GameConditionsSkipWholeBlocks)
{
	// The Lava block holds nested braces, which the skipping has to pass over to find its endif.
	const char *lump = "ifheretic\nterrain Lava { damageamount 5 }\nsplash { { } } endif\nendif\n"
	                   "ifdoom\nterrain Nukage { }\nendif\n"
	                   "ifstrife terrain Sludge { } endif\n"
	                   "ifhexen terrain Ice { } endif\n";
	struct Case
	{
		int gametype;
		const char *defined;
		const char *absent;
	};
	// Each game defines its own terrain and lacks one from another block. Chex also reads the
	// ifdoom block.
	const Case cases[] = {
	    {GAMETYPE_DOOM, "Nukage", "Lava"},    {GAMETYPE_CHEX, "Nukage", "Sludge"},
	    {GAMETYPE_HERETIC, "Lava", "Nukage"}, {GAMETYPE_STRIFE, "Sludge", "Ice"},
	    {GAMETYPE_HEXEN, "Ice", "Lava"},
	};
	for (const Case &c : cases)
	{
		SCOPED_TRACE(c.gametype);
		// In Heretic the skipped-over block is read, so it must be well formed there.
		const std::string text = c.gametype == GAMETYPE_HERETIC
		                             ? std::string("ifheretic terrain Lava { } endif\nendif\n")
		                             : std::string(lump);
		// In either text the endif that has no matching condition is accepted without an error.
		ASSERT_EQ(Read({text}, c.gametype), "");
		EXPECT_GE(FindTerrain(FName(c.defined)), 0);
		EXPECT_EQ(FindTerrain(FName(c.absent)), -1);
	}
}

TEST_F(Terrain, SyntaxErrorsStopWithThePlace)
{
	// The parser stops at the first fault, and the expected texts are parts of the full error. In
	// the ifheretic case the game is Doom, so the surplus brace is found inside text that is being
	// skipped.
	const std::pair<const char *, const char *> cases[] = {
	    {"splash S { }\nsplashes T { }\n", "line 2:\nUnknown keyword 'splashes'"},
	    {"terrain T { footclip 3 wobble }\n", "Unknown keyword 'wobble'"},
	    {"terrain T footclip 3 }\n", "Expected {"},
	    {"splash S modify footclip\n", "Expected {"},
	    {"ifheretic terrain T { } } endif\n", "Too many left braces ('}')"},
	    {"terrain T { damageamount lots }\n", "Bad numeric constant"},
	    {"terrain T { footclip\n", "unexpected end of file"},
	    {"floor FWATER1\n", "Missing string (unexpected end of file)."},
	};
	for (const auto &[lump, message] : cases)
	{
		SCOPED_TRACE(lump);
		const std::string error = Read({lump});
		EXPECT_NE(error.find(message), std::string::npos) << error;
	}
}

TEST_F(Terrain, TheBaseArchiveGivesTheDoomLiquids)
{
	// Replaces the usual flats with four whose ids all lie below the texture count of 10, so each
	// has an entry in the table.
	Textures.Flats = {{"FWATER1", 2}, {"NUKAGE3", 4}, {"LAVA2", 6}, {"BLOOD1", 8}};
	TDynArray<FString> files;
	const std::filesystem::path root = std::filesystem::path(TARVEX_SOURCE_DIR);
	files.Push(FString((root / "resources" / "tarvex").string().c_str()));
	ASSERT_TRUE(fileSystem.Initialize(files));
	gameinfo.gametype = GAMETYPE_DOOM;
	MapInfoTest::Printed.clear();
	ASSERT_EQ(ErrorOf([] { ParseTerrain(); }), "");
	EXPECT_EQ(MapInfoTest::Printed, "");
	const std::pair<int, const char *> floors[] = {{2, "Water"}, {4, "Slime"}, {6, "Lava"}, {8, "Water"}};
	for (const auto &[texid, terrain] : floors)
	{
		const int index = FlatTerrainTable[unsigned(texid)];
		// Has to stop the test here: -1 cast to unsigned would index far outside Terrains in the
		// checks below.
		ASSERT_GE(index, 0) << terrain;
		EXPECT_EQ(Terrains[unsigned(index)].TerrainName, FName(terrain));
		EXPECT_TRUE(Terrains[unsigned(index)].IsLiquid);
		EXPECT_GE(Terrains[unsigned(index)].Splash, 0);
	}
	// Outside the Doom games nothing of it applies.
	gameinfo.gametype = GAMETYPE_HERETIC;
	// Parses the same mounted archive again with only the game type changed, so the remaining
	// Solid and the empty splash list also show that the Doom definitions were dropped.
	ASSERT_EQ(ErrorOf([] { ParseTerrain(); }), "");
	EXPECT_EQ(Terrains.Size(), 1u);
	EXPECT_EQ(Splashes.Size(), 0u);
}
