// The game definitions as an add-on reaches them in the tarvex program: a map's definition and the
// game's settings read by a script, the music that the sound definitions give a level number, and
// a skill's text colour in the skill menu, and the colour names the map definitions give.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <utility>

#include "modrun.h"

namespace
{
	using testsupport::CountInOutput;

	class GameDefinitionsBinary : public FModRunTest
	{
	public:
		// The add-on's handler prints what `body` prints once the map is loaded.
		testsupport::FCommandResult RunBody(const std::string &body, const std::string &mapinfo)
		{
			Write("KSCRIPT",
			      "version \"4.13\"\nclass DefinitionsProbe : StaticEventHandler\n{\n\toverride void "
			      "WorldLoaded(WorldEvent e)\n\t{\n" +
			          body + "\t}\n}\n");
			Write("MAPINFO", "gameinfo\n{\n\tAddEventHandlers = \"DefinitionsProbe\"\n}\n" + mapinfo);
			return Run("-nosound +map MAP01 -exec run.cfg");
		}
	};

	TEST_F(GameDefinitionsBinary, AScriptReadsTheMapsDefinition)
	{
		TARVEX_REQUIRE(HaveIwad(), "freedoom2.wad is missing");
		Write("SNDINFO", "$map 1 D_STALKS\n");
		const testsupport::FCommandResult r =
		    RunBody(R"(
		LevelInfo li = LevelInfo.FindLevelInfo("MAP01");
		Console.Printf("def: next [%s] secret [%s] suck %d gravity %.1f music [%s] nojump %d sky [%s]", li.NextMap,
			li.NextSecretMap, li.sucktime, li.gravity, li.Music, (li.flags & 0x8000) != 0, li.SkyPic1);
		Console.Printf("def: air %d stretch %.2f author [%s] redirect [%s] %s", li.airsupply, li.pixelstretch,
			li.AuthorName, li.RedirectType, li.RedirectMapName);
)",
		            "map MAP01 \"Definitions\"\n{\n\tnext = \"MAP05\"\n\tsecretnext = "
		            "\"MAP31\"\n\tsucktime = 77\n\tgravity = 400\n\tnojump\n\tsky1 = "
		            "\"SKY3\"\n\tairsupply = 9\n\tpixelratio = 1.5\n\tauthor = "
		            "\"Someone\"\n\tredirect = \"BlueCard\", \"MAP07\"\n}\n");
		EXPECT_EQ(r.Status, 0) << r.Output;
		EXPECT_NE(
		    r.Output.find("def: next [MAP05] secret [MAP31] suck 77 gravity 400.0 music [D_STALKS] nojump 1 "
		                  "sky [SKY3]"),
		    std::string::npos)
		    << r.Output;
		EXPECT_NE(r.Output.find("def: air 9 stretch 1.50 author [Someone] redirect [BlueCard] MAP07"),
		          std::string::npos)
		    << r.Output;
	}

	// The level holds the definition it was entered with, the same record the look-up finds.
	TEST_F(GameDefinitionsBinary, TheLevelHoldsTheDefinitionItWasEnteredWith)
	{
		TARVEX_REQUIRE(HaveIwad(), "freedoom2.wad is missing");
		const testsupport::FCommandResult r =
		    RunBody(R"(
		Console.Printf("def: map [%s] next [%s] same %d", level.info.MapName, level.info.NextMap,
			level.info == LevelInfo.FindLevelInfo("MAP01"));
)",
		            "map MAP01 \"Definitions\"\n{\n\tnext = \"MAP05\"\n}\n");
		EXPECT_EQ(r.Status, 0) << r.Output;
		EXPECT_NE(r.Output.find("def: map [MAP01] next [MAP05] same 1"), std::string::npos) << r.Output;
	}

	// The sound definitions' music for a level number stands until the map's own definition names
	// another; a map without that number keeps its own.
	// Little-endian fields of the binary texture lumps.
	void Put(std::string &out, uint32_t value, int bytes)
	{
		for (int b = 0; b < bytes; b++)
			out.push_back(char(value >> (8 * b)));
	}
	void PutName(std::string &out, const char *name)
	{
		std::string eight(name);
		eight.resize(8, '\0');
		out += eight;
	}

	// A double sky's first texture, one 16 x 8 patch placed 4 pixels down in a 16 x 8 texture of
	// TEXTURE1, is its raw version from the map's start on, and a saved game keeps it so.
	TEST_F(GameDefinitionsBinary, ADoubleSkysFrontLayerIsItsPatchWithoutTheTexturesOffset)
	{
		TARVEX_REQUIRE(HaveIwad(), "freedoom2.wad is missing");
		std::string patch;
		Put(patch, 16, 2), Put(patch, 8, 2), Put(patch, 0, 2), Put(patch, 0, 2);
		for (int x = 0; x < 16; x++)
			Put(patch, uint32_t(8 + 16 * 4 + x * 13), 4);
		for (int x = 0; x < 16; x++)
		{
			Put(patch, 0, 1), Put(patch, 8, 1), Put(patch, 0, 1);
			patch += std::string(8, char(4 + x));
			Put(patch, 0, 1), Put(patch, 0xff, 1);
		}
		Write("patches/TSKYP.lmp", patch);
		std::string pnames;
		Put(pnames, 1, 4);
		PutName(pnames, "TSKYP");
		Write("PNAMES", pnames);
		// The first texture of the list is the unused placeholder every TEXTURE1 begins with.
		std::string texture1;
		Put(texture1, 2, 4), Put(texture1, 12, 4), Put(texture1, 44, 4);
		for (const char *name : {"TFIRST", "TSKY"})
		{
			// Name, flags, width, height, the unused column directory and one patch.
			PutName(texture1, name);
			for (auto [value, bytes] : {std::pair{0, 4}, {16, 2}, {8, 2}, {0, 4}, {1, 2}})
				Put(texture1, uint32_t(value), bytes);
			// The patch: x 0, y 4, patch 0, step direction 1, colour map 0.
			for (uint32_t value : {0, 4, 0, 1, 0})
				Put(texture1, value, 2);
		}
		Write("TEXTURE1", texture1);
		std::ofstream(Home / "run.cfg") << "wait 5; save sky.kds; wait 2; load sky.kds; wait 60; quit\n";
		const testsupport::FCommandResult r = RunBody(
		    "\t\tConsole.Printf(\"sky: [%s] raw %d\", TexMan.GetName(level.skytexture1), level.skytexture1 "
		    "!= TexMan.CheckForTexture(\"TSKY\", TexMan.Type_Wall));\n",
		    "map MAP01 \"Sky\"\n{\n\tsky1 = \"TSKY\", 0\n\tsky2 = \"TSKY\", 0\n\tdoublesky\n}\n");
		EXPECT_EQ(r.Status, 0) << r.Output;
		EXPECT_EQ(CountInOutput(r.Output, "sky: [] raw 1"), 2) << r.Output;
		EXPECT_EQ(r.Output.find("Both sky textures"), std::string::npos) << r.Output;
	}

	TEST_F(GameDefinitionsBinary, TheSoundDefinitionsGiveALevelNumberItsMusic)
	{
		TARVEX_REQUIRE(HaveIwad(), "freedoom2.wad is missing");
		Write("SNDINFO", "$map 1 D_STALKS\n$map 2 D_ROMERO\n");
		Write("MAPINFO", "map MAP01 \"One\" { }\nmap MAP02 \"Two\" { music = \"D_COUNTD\" }\n");
		std::ofstream(Home / "run.cfg") << "mapinfo MAP01; mapinfo MAP02; mapinfo MAP03; quit\n";
		const testsupport::FCommandResult r = Run("-nosound -exec run.cfg");
		EXPECT_EQ(r.Status, 0) << r.Output;
		const size_t one = r.Output.find("Map Info For: 'MAP01'"),
		             two = r.Output.find("Map Info For: 'MAP02'"),
		             three = r.Output.find("Map Info For: 'MAP03'");
		ASSERT_TRUE(one != std::string::npos && two != std::string::npos && three != std::string::npos)
		    << r.Output;
		EXPECT_NE(r.Output.substr(one, two - one).find("Music: D_STALKS"), std::string::npos) << r.Output;
		EXPECT_NE(r.Output.substr(two, three - two).find("Music: D_COUNTD"), std::string::npos) << r.Output;
		EXPECT_EQ(r.Output.substr(three).find("D_STALKS"), std::string::npos) << r.Output;
	}

	TEST_F(GameDefinitionsBinary, AScriptReadsTheGameSettings)
	{
		TARVEX_REQUIRE(HaveIwad(), "freedoom2.wad is missing");
		const testsupport::FCommandResult r = RunBody(R"(
		Console.Printf("gi: type %d gib %.2f slider %d font %d %d forward %.0f %.0f", gameinfo.gametype,
			gameinfo.gibfactor, gameinfo.mSliderColor == 'Orange', gameinfo.mStatscreenMapNameFont.fontname == 'BigFont',
			gameinfo.mStatscreenMapNameFont.fontcolor == 'Gold', gameinfo.normforwardmove[0], gameinfo.normforwardmove[1]);
		Console.Printf("gi: armour %s %.2f %s pages %d hide %d", gameinfo.ArmorIcon1, gameinfo.Armor2Percent,
			gameinfo.ArmorIcon2, gameinfo.infoPages.Size(), gameinfo.mHideParTimes);
)",
		                                              "gameinfo\n{\n\tgibfactor = 0.75\n\tmenuslidercolor = "
		                                              "\"Orange\"\n\tstatscreen_mapnamefont = \"BigFont\", "
		                                              "\"Gold\"\n\tnormforwardmove = 30, 60\n\tarmoricons = "
		                                              "\"ARM1A0\", 0.5, \"ARM2A0\"\n\tinfopage = \"HELP1\", "
		                                              "\"HELP2\", \"CREDIT\"\n\thidepartimes = true\n}\n");
		EXPECT_EQ(r.Status, 0) << r.Output;
		EXPECT_NE(r.Output.find("gi: type 1 gib 0.75 slider 1 font 1 1 forward 30 60"), std::string::npos)
		    << r.Output;
		EXPECT_NE(r.Output.find("gi: armour ARM1A0 0.50 ARM2A0 pages 3 hide 1"), std::string::npos)
		    << r.Output;
	}

	// Each skill's item in the skill menu is drawn in its own text colour; a colour no font knows is
	// reported and the menu's own colour stands in.
	TEST_F(GameDefinitionsBinary, ASkillsTextColourColoursItsMenuItem)
	{
		TARVEX_REQUIRE(HaveIwad(), "freedoom2.wad is missing");
		Write("KSCRIPT", R"(version "4.13"
class SkillColourProbe : StaticEventHandler
{
	override void ConsoleProcess(ConsoleEvent e)
	{
		if (e.Name == "open")
		{
			Menu.SetMenu('Skillmenu', 0);
			return;
		}
		let desc = ListMenuDescriptor(MenuDescriptor.GetDescriptor('Skillmenu'));
		for (int i = 0; desc != null && i < desc.mItems.Size(); i++)
		{
			let item = ListMenuItemTextItem(desc.mItems[i]);
			if (item == null) continue;
			Console.Printf("skill: %s red %d menu %d", item.mText, item.mColor == Font.FindFontColor('Red'),
				item.mColor == desc.mFontColor);
		}
	}
}
)");
		Write("MAPINFO",
		      "gameinfo { AddEventHandlers = \"SkillColourProbe\" }\nclearskills\nskill easy\n{\n\tName = "
		      "\"Reddish\"\n\tTextColor = \"Red\"\n}\nskill hard\n{\n\tName = \"Strange\"\n\tTextColor = "
		      "\"Nosuchcolour\"\n}\n");
		std::ofstream(Home / "run.cfg") << "wait 2; event open; wait 2; event skills; quit\n";
		const testsupport::FCommandResult r = Run("-nosound +map MAP01 -exec run.cfg");
		EXPECT_EQ(r.Status, 0) << r.Output;
		EXPECT_NE(r.Output.find("skill: Reddish red 1 menu 0"), std::string::npos) << r.Output;
		EXPECT_NE(r.Output.find("skill: Strange red 0 menu 1"), std::string::npos) << r.Output;
		// The skill's name is spelled as the game first named it.
		EXPECT_EQ(CountInOutput(r.Output, "Undefined color '[Nosuchcolour]' in definition of skill Hard\n"),
		          1u)
		    << r.Output;
		EXPECT_EQ(r.Output.find("Undefined color '[Red]'"), std::string::npos) << r.Output;
	}

	// The skill's name that scripts, level scripts and the status bar show is the one given for the
	// class the console player plays, a string-table key resolved, as the skill menu offers it.
	TEST_F(GameDefinitionsBinary, TheSkillNameIsTheOneGivenForThePlayersClass)
	{
		TARVEX_REQUIRE(HaveIwad(), "freedoom2.wad is missing");
		Write("LANGUAGE", "[enu default]\nSKILLMARINE = \"For marines\";\n");
		Write("KSCRIPT", R"(version "4.13"
class SkillNameProbe : StaticEventHandler
{
	override void WorldTick()
	{
		if (level.maptime == 1) Console.Printf("skillname: [%s]", G_SkillName());
	}
}
)");
		Write("MAPINFO",
		      "gameinfo { AddEventHandlers = \"SkillNameProbe\" }\nclearskills\nskill easy\n{\n\tName "
		      "= \"Plain\"\n\tPlayerClassName = \"Wizard\", \"Not this\"\n\tPlayerClassName = "
		      "\"Marine\", \"$SKILLMARINE\"\n}\n");
		const testsupport::FCommandResult r = Run("-nosound +map MAP01 -exec run.cfg");
		EXPECT_EQ(r.Status, 0) << r.Output;
		EXPECT_EQ(CountInOutput(r.Output, "skillname: [For marines]"), 1u) << r.Output;
	}
} // namespace

namespace
{
	TEST_F(GameDefinitionsBinary, AScriptReadsTheTerrainsAndTheTeams)
	{
		TARVEX_REQUIRE(HaveIwad(), "freedoom2.wad is missing");
		Write("TERRAIN",
		      "terrain ProbeMud\n{\n\tfootclip 7\n\tstepvolume 0.5\n\twalkingsteptime 0.4\n\trunningsteptime "
		      "0.2\n\tleftstepsounds \"misc/w_pkup\"\n\trightstepsounds "
		      "\"misc/i_pkup\"\n\tliquid\n\tdamageamount "
		      "3\n}\ndefaultterrain ProbeMud\n");
		Write("TEAMINFO", "Team \"Probers\"\n{\n\tPlayerColor \"12 34 56\"\n\tTextColor \"Gold\"\n\tLogo "
		                  "\"M_DOOM\"\n\tAllowCustomPlayerColor\n}\n");
		const testsupport::FCommandResult r = RunBody(R"(
		TerrainDef t = players[consoleplayer].mo.GetFloorTerrain();
		Console.Printf("ter: %s of %d clip %.1f volume %.1f tics %d %d sounds %s %s liquid %d damage %d",
			t.TerrainName, Terrains.Size(), t.FootClip, t.StepVolume, t.WalkStepTics, t.RunStepTics,
			t.LeftStepSound, t.RightStepSound, t.IsLiquid, t.DamageAmount);
		Console.Printf("ter: first solid %d", Terrains[0].TerrainName == 'Solid');
		int last = Teams.Size() - 1;
		let p = Teams[last];
		Console.Printf("team: %s valid %d %d colour %06x custom %d logo %s %d gold %d", p.mName, Team.IsValid(last),
			Team.IsValid(last + 1), p.GetPlayerColor(), p.AllowsCustomPlayerColor(), p.GetLogoName(),
			p.GetLogo() == TexMan.CheckForTexture("M_DOOM"), p.GetTextColor() == Font.FindFontColor('Gold'));
)",
		                                              "");
		EXPECT_EQ(r.Status, 0) << r.Output;
		EXPECT_NE(r.Output.find("ter: ProbeMud of "), std::string::npos) << r.Output;
		EXPECT_NE(
		    r.Output.find(" clip 7.0 volume 0.5 tics 14 7 sounds misc/w_pkup misc/i_pkup liquid 1 damage 3"),
		    std::string::npos)
		    << r.Output;
		EXPECT_NE(r.Output.find("ter: first solid 1"), std::string::npos) << r.Output;
		EXPECT_NE(r.Output.find("team: Probers valid 1 0 colour 123456 custom 1 logo M_DOOM 1 gold 1"),
		          std::string::npos)
		    << r.Output;
	}

	// The map definitions are read long before the textures, and their colours may be named: the
	// names are looked up in the colour-name table then, and only a text that is no colour's name
	// is read as digits, warned of at its line.
	TEST_F(GameDefinitionsBinary, NamedColoursOfTheMapDefinitionsAreKnownBeforeTheTextures)
	{
		TARVEX_REQUIRE(HaveIwad(), "freedoom2.wad is missing");
		Write("MAPINFO", "gameinfo\n{\n\tdimcolor = \"Black\"\n\tpickupcolor = \"DarkRed\"\n}\n"
		                 "map MAP01 \"Test\"\n{\n\tfade = \"Red\"\n\toutsidefog = \"Notacolour\"\n}\n");
		const testsupport::FCommandResult r = Run("-nosound +map MAP01 -exec run.cfg");
		ASSERT_EQ(r.Status, 0) << r.Output;
		EXPECT_EQ(CountInOutput(r.Output, "Bad hex number"), 1u) << r.Output;
		EXPECT_NE(r.Output.find("mapinfo\" line 9:\nBad hex number: No\n"), std::string::npos) << r.Output;
	}
} // namespace
