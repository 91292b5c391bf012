// The fonts in the built program: every Freedoom game starts without a font message, and a broken
// TEXTCOLO, FONTDEFS or font.inf of an add-on stops the start-up naming the lump and the line.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include "commandrun.h"
#include "solidpng.h"

namespace
{

	struct FontsBinary : ::testing::Test
	{
		std::filesystem::path Home;

		void SetUp() override
		{
			Home = std::filesystem::temp_directory_path() /
			       ("tarvex_fonts_" +
			        std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "_" +
			        std::to_string(getpid()));
			std::filesystem::remove_all(Home);
			std::filesystem::create_directories(Home / ".config/tarvex");
			// Only the test's own folders are searched.
			std::ofstream(Home / ".config/tarvex/tarvex.ini")
			    << "[IWADSearch.Directories]\nPath=$DOOMWADDIR\n[FileSearch.Directories]\nPath=$DOOMWADDIR\n";
		}
		void TearDown() override { std::filesystem::remove_all(Home); }

		void Write(const std::string &relative, const std::string &text)
		{
			const std::filesystem::path path = Home / relative;
			std::filesystem::create_directories(path.parent_path());
			std::ofstream(path) << text;
		}
		testsupport::FCommandResult Run(const std::string &args)
		{
			const std::string cmd =
			    "cd '" + Home.string() + "' && env -u DISPLAY -u WAYLAND_DISPLAY HOME='" + Home.string() +
			    "' DOOMWADDIR='" TARVEX_TEST_DATA_DIR "' '" TARVEX_BINARY "' " + args + " 2>&1";
			return testsupport::RunCommand(cmd);
		}
		// The add-on folder `folder` (its scripts written) with the event handler `handler`, on
		// MAP01 for a few tics; `extra` goes before the map.
		testsupport::FCommandResult RunMapWith(const std::string &folder, const std::string &handler,
		                                       const std::string &extra = "")
		{
			Write(folder + "/MAPINFO", "gameinfo { AddEventHandlers = \"" + handler + "\" }\n");
			Write("run.cfg", "wait 10; quit\n");
			return testsupport::FProgramRun("-iwad freedoom2.wad -file " + folder + " -nosound " + extra +
			                                "+map MAP01 -exec run.cfg")
			    .Home(Home)
			    .Run();
		}
	};

	TEST_F(FontsBinary, EveryFreedoomGameStartsWithoutAFontMessage)
	{
		for (const char *iwad : {"freedoom1.wad", "freedoom2.wad", "freedm.wad"})
		{
			const auto r = Run(std::string("-iwad ") + iwad + " -norun");
			EXPECT_EQ(r.Output.find("font"), std::string::npos) << iwad << "\n" << r.Output;
			EXPECT_EQ(r.Output.find("Script error"), std::string::npos) << iwad << "\n" << r.Output;
			EXPECT_NE(r.Output.find("D_CheckNetGame"), std::string::npos)
			    << iwad << " did not finish its start-up";
		}
	}

	TEST_F(FontsBinary, BrokenFontDefinitionsOfAnAddOnNameTheLumpAndLine)
	{
		const struct
		{
			const char *file, *text, *where, *message;
		} cases[] = {
		    {"textcolo.txt", "Red\n{\n#000000 #FFFFFF 1 256\n}\n", "textcolo.txt\" line 3",
		     "The first color range must start at position 0"},
		    {"fontdefs.txt", "Mine\n{\nTEMPLATE \"STCFN%.3d\"\nA STCFN065\n}\n", "fontdefs.txt\" line 4",
		     "Invalid combination of properties in font 'Mine', A not allowed"},
		    {"fonts/SmallFont/font.inf", "Translationtype sideways\n", "font.inf\" line 1",
		     "Unknown translation type sideways"},
		};
		int n = 0;
		for (const auto &c : cases)
		{
			const std::string mod = "mod" + std::to_string(n++);
			Write(mod + "/" + c.file, c.text);
			if (std::string(c.file).rfind("fonts/", 0) == 0)
				Write(mod + "/fonts/SmallFont/0041.lmp", std::string(8, '\0'));
			const auto r = Run("-iwad freedoom2.wad -file " + mod + " -norun");
			EXPECT_NE(r.Status, 0) << c.file;
			EXPECT_NE(r.Output.find(c.message), std::string::npos) << c.file << "\n" << r.Output;
			EXPECT_NE(r.Output.find(c.where), std::string::npos) << c.file << "\n" << r.Output;
		}
	}

	// The hex fonts come from the base archive: an add-on carrying a file of the same name starts.
	TEST_F(FontsBinary, AnAddOnsOwnHexFontFileLeavesTheBaseArchivesInUse)
	{
		Write("hexmod/newconsolefont.hex", "0041:00000000182424427E424242420000\n");
		const auto r = Run("-iwad freedoom2.wad -file hexmod -norun");
		EXPECT_EQ(r.Output.find("newconsolefont.hex not found"), std::string::npos) << r.Output;
		EXPECT_NE(r.Output.find("D_CheckNetGame"), std::string::npos) << "the start-up did not finish\n"
		                                                              << r.Output;
	}

	// FIRST and COUNT may be any int: the start-up goes on with the font cut to the character codes.
	TEST_F(FontsBinary, ATemplateFontAtTheEndsOfTheIntRangeStarts)
	{
		Write("wide/fontdefs.txt",
		      "Low\n{\nTEMPLATE \"STCFN%.3d\"\nFIRST -2147483648\nCOUNT 2147483647\n}\n"
		      "High\n{\nTEMPLATE \"STCFN%.3d\"\nFIRST 2147483647\nCOUNT 2147483647\n}\n");
		const auto r = Run("-iwad freedoom2.wad -file wide -norun");
		EXPECT_EQ(r.Status, 1337 % 256) << r.Output;
		EXPECT_EQ(r.Output.find("runtime error"), std::string::npos) << r.Output;
	}

	TEST_F(FontsBinary, TheCompilersFontCastFindsLoadedFonts)
	{
		Write("good/KSCRIPT",
		      "version \"4.13\"\nclass FontUser : Thinker { Font Get() { Font f = \"SmallFont\"; "
		      "return f; } }\n");
		auto r = Run("-iwad freedoom2.wad -file good -norun");
		EXPECT_EQ(r.Status, 1337 % 256) << r.Output;
		EXPECT_EQ(r.Output.find("Unknown font"), std::string::npos) << r.Output;
		Write("bad/KSCRIPT",
		      "version \"4.13\"\nclass FontUser : Thinker { Font Get() { Font f = \"NoSuchFont\"; "
		      "return f; } }\n");
		r = Run("-iwad freedoom2.wad -file bad -norun");
		EXPECT_NE(r.Output.find("Unknown font 'NoSuchFont'"), std::string::npos) << r.Output;
	}

	TEST_F(FontsBinary, AddOnDrawingCodeCompiles)
	{
		// The screen, font and clean-scale names as add-ons write them.
		Write("draw/KSCRIPT",
		      "version \"4.13\"\n"
		      "class ModDraw : Thinker {\n"
		      "  void DrawIt() {\n"
		      "    Screen.Dim(0, 0.5, 0, 0, 10, 10);\n"
		      "    Screen.Clear(0, 0, 10, 10, 0xFF0000);\n"
		      "    Screen.DrawText(SmallFont, Font.CR_GOLD, 10, 10, \"Hi\", DTA_VirtualWidth, 320, "
		      "DTA_VirtualHeight, 200, DTA_Alpha, 0.5);\n"
		      "    Screen.DrawChar(BigFont, Font.CR_UNTRANSLATED, 0, 0, 65, DTA_Clean, true);\n"
		      "    int w = SmallFont.StringWidth(\"Hello\") * CleanXfac + NewConsoleFont.GetHeight();\n"
		      "    Screen.DrawTexture(TexMan.CheckForTexture(\"STCFN065\"), false, 0, 0, DTA_CleanNoMove, "
		      "true);\n"
		      "    double x, y, ww, h; [x, y, ww, h] = Screen.GetFullscreenRect(320, 200, "
		      "FSMode_ScaleToFit43);\n"
		      "    Vector2 pos, size; [pos, size] = Screen.VirtualToRealCoords((0, 0), (320, 200), (320, "
		      "200));\n"
		      "    Screen.SetClipRect(0, 0, w, 10); Screen.ClearClipRect(); Screen.DrawLineFrame(0xFFFFFF, "
		      "1, 1, 8, 8);\n"
		      "    if (generic_ui) Screen.DrawThickLine(0, 0, 10, 10, 2, 0xFFFFFF);\n"
		      "  }\n"
		      "}\n");
		const auto r = Run("-iwad freedoom2.wad -file draw -norun");
		EXPECT_EQ(r.Status, 1337 % 256) << r.Output;
		EXPECT_EQ(r.Output.find("rror"), std::string::npos) << r.Output;
	}

	// A wish for the language-neutral fonts given before the game is up (the command line, an
	// exec file) holds once the fonts exist.
	TEST_F(FontsBinary, AGenericUiWishOfTheCommandLineHoldsFromTheFirstLevel)
	{
		Write("probe/KSCRIPT",
		      "version \"4.13\"\nclass GenericProbe : EventHandler {\n"
		      "  override void WorldLoaded(WorldEvent e) { Console.Printf(\"generic ui %d\", "
		      "generic_ui); }\n}\n");
		for (const char *wish : {"0", "1"})
		{
			const auto r = RunMapWith("probe", "GenericProbe", std::string("+set ui_generic ") + wish + " ");
			EXPECT_EQ(r.Status, 0) << wish << "\n" << r.Output;
			EXPECT_NE(r.Output.find(std::string("generic ui ") + wish), std::string::npos) << wish << "\n"
			                                                                               << r.Output;
		}
	}

	// Every global font pointer is a script global under its own name: the console's font is the
	// new console font, and Doom's upper-case big font is its big font.
	TEST_F(FontsBinary, TheConsoleAndUpperCaseFontsAreScriptGlobals)
	{
		Write("probe/KSCRIPT", "version \"4.13\"\nclass FontGlobalsProbe : EventHandler {\n"
		                       "  override void WorldLoaded(WorldEvent e) {\n"
		                       "    Console.Printf(\"console font is new %d, upper is big %d\", "
		                       "ActiveConsoleFont == NewConsoleFont && ActiveConsoleFont != null, "
		                       "BigUpperFont == BigFont && BigUpperFont != null);\n"
		                       "  }\n}\n");
		const auto r = RunMapWith("probe", "FontGlobalsProbe");
		EXPECT_EQ(r.Status, 0) << r.Output;
		EXPECT_NE(r.Output.find("console font is new 1, upper is big 1"), std::string::npos) << r.Output;
	}

	// Fonts of an add-on's FONTDEFS as its scripts use them: a glyph list and a template font,
	// the cursor carried over to the next definition, the kerning and space width not.
	TEST_F(FontsBinary, AnAddOnsFontDefinitionsGiveTheFontsItsScriptsDrawWith)
	{
		Write("defs/FONTDEFS", "Mine\n{\n  A STCFN065\n  C STCFN067\n  SPACEWIDTH 7\n  KERNING 2\n"
		                       "  CURSOR \"#\"\n}\n"
		                       "Tmpl\n{\n  TEMPLATE \"STCFN%.3d\"\n  FIRST 65\n  COUNT 3\n  BASE 65\n}\n");
		Write("defs/KSCRIPT",
		      "version \"4.13\"\nclass FontProbe : EventHandler {\n"
		      "  void Show(String name) {\n"
		      "    Font f = Font.GetFont(name);\n"
		      "    if (f == null) { Console.Printf(\"font %s none\", name); return; }\n"
		      "    Console.Printf(\"font %s cursor %s kerning %d space %d A %d B %d D %d\", name, "
		      "f.GetCursor(),\n"
		      "      f.GetDefaultKerning(), f.StringWidth(\" \"), f.GetCharWidth(65), f.GetCharWidth(66),\n"
		      "      f.GetCharWidth(68));\n"
		      "  }\n"
		      "  override void WorldLoaded(WorldEvent e) {\n"
		      "    Show(\"Mine\"); Show(\"Tmpl\");\n"
		      "    Console.Printf(\"small A %d B %d\", SmallFont.GetCharWidth(65), "
		      "SmallFont.GetCharWidth(66));\n"
		      "  }\n}\n");
		const auto r = RunMapWith("defs", "FontProbe");
		EXPECT_EQ(r.Status, 0) << r.Output;
		// Freedoom's STCFN065 is 9 wide and STCFN066 8. A code without a glyph in the list is as
		// wide as its space; a string's width counts the kerning after each character.
		EXPECT_NE(r.Output.find("small A 9 B 8\n"), std::string::npos) << r.Output;
		EXPECT_NE(r.Output.find("font Mine cursor # kerning 2 space 9 A 9 B 7 D 7\n"), std::string::npos)
		    << r.Output;
		EXPECT_NE(r.Output.find("font Tmpl cursor # kerning 0 space 4 A 9 B 8 D 4\n"), std::string::npos)
		    << r.Output;
	}

	// The intermission font of a Doom game is the base archive's Doom one, unless an add-on
	// defines "IntermissionFont" itself.
	TEST_F(FontsBinary, TheIntermissionFontIsTheAddOnsOwnOrElseDooms)
	{
		Write("run.cfg", "wait 10; quit\n");
		const struct
		{
			const char *defs, *line;
		} cases[] = {
		    {nullptr, "intermission doom 1 own 0\n"},
		    {"IntermissionFont\n{\n  A STCFN065\n}\n", "intermission doom 0 own 1\n"},
		};
		int n = 0;
		for (const auto &c : cases)
		{
			const std::string mod = "im" + std::to_string(n++);
			Write(mod + "/KSCRIPT", "version \"4.13\"\nclass FontProbe : EventHandler {\n"
			                        "  override void WorldLoaded(WorldEvent e) {\n"
			                        "    Console.Printf(\"intermission doom %d own %d\",\n"
			                        "      IntermissionFont == Font.FindFont(\"IntermissionFont_Doom\"),\n"
			                        "      IntermissionFont == Font.FindFont(\"IntermissionFont\"));\n"
			                        "  }\n}\n");
			Write(mod + "/MAPINFO", "gameinfo { AddEventHandlers = \"FontProbe\" }\n");
			if (c.defs != nullptr) Write(mod + "/FONTDEFS", c.defs);
			const auto r = testsupport::FProgramRun("-iwad freedoom2.wad -file " + mod +
			                                        " -nosound +map MAP01 -exec run.cfg")
			                   .Home(Home)
			                   .Run();
			EXPECT_EQ(r.Status, 0) << r.Output;
			EXPECT_NE(r.Output.find(c.line), std::string::npos) << mod << "\n" << r.Output;
		}
	}

	// A font.inf scale below 1 enlarges a folder font's glyphs, in a sheet too; the font starts.
	TEST_F(FontsBinary, AFolderFontScaledBelowOneHasLargerGlyphs)
	{
		Write("half/fonts/Half/0041.png", testsupport::SolidPng(6, 8, 255, 255, 255));
		Write("half/fonts/Half/font.inf", "Scale 0.5, 0.25\nKerning 1\n");
		Write("half/fonts/HalfSheet/0041.png", testsupport::SolidPng(16, 8, 255, 255, 255));
		Write("half/fonts/HalfSheet/font.inf", "CellSize 8, 8\nScale 0.5\n");
		Write("half/KSCRIPT", "version \"4.13\"\nclass ScaleProbe : EventHandler {\n"
		                      "  override void WorldLoaded(WorldEvent e) {\n"
		                      "    Font f = Font.GetFont(\"Half\"); Font s = Font.GetFont(\"HalfSheet\");\n"
		                      "    Console.Printf(\"half A %d height %d AA %d sheet A %d B %d\", "
		                      "f.GetCharWidth(65), f.GetHeight(),\n"
		                      "      f.StringWidth(\"AA\"), s.GetCharWidth(65), s.GetCharWidth(66));\n"
		                      "  }\n}\n");
		const auto r = RunMapWith("half", "ScaleProbe");
		EXPECT_EQ(r.Status, 0) << r.Output;
		EXPECT_NE(r.Output.find("half A 12 height 32 AA 26 sheet A 16 B 16\n"), std::string::npos)
		    << r.Output;
	}

	// On a canvas as on the screen, a character of no font draws nothing and the script goes on;
	// a text of no font stops the script, naming the font parameter.
	TEST_F(FontsBinary, ACanvasSkipsACharacterOfNoFontButRefusesATextOfNone)
	{
		Write("canvas/ANIMDEFS", "canvastexture NOFONTCV 64 64\n");
		Write("canvas/KSCRIPT", "version \"4.13\"\nclass NullFontProbe : EventHandler {\n"
		                        "  override void WorldLoaded(WorldEvent e) {\n"
		                        "    Canvas c = TexMan.GetCanvas(\"NOFONTCV\");\n"
		                        "    Font none = null;\n"
		                        "    c.DrawChar(none, Font.CR_GOLD, 1, 2, 65, DTA_Alpha, 0.5);\n"
		                        "    Console.Printf(\"canvas %d char of no font skipped\", c != null);\n"
		                        "    c.DrawText(none, Font.CR_GOLD, 1, 2, \"A\");\n"
		                        "    Console.Printf(\"text of no font drawn\");\n"
		                        "  }\n}\n");
		const auto r = RunMapWith("canvas", "NullFontProbe");
		EXPECT_NE(r.Output.find("canvas 1 char of no font skipped\n"), std::string::npos) << r.Output;
		EXPECT_EQ(r.Output.find("Called from Canvas.DrawChar"), std::string::npos) << r.Output;
		EXPECT_NE(r.Output.find("In function parameter \"font\"\nCalled from Canvas.DrawText"),
		          std::string::npos)
		    << r.Output;
		EXPECT_EQ(r.Output.find("text of no font drawn"), std::string::npos) << r.Output;
	}

	// A language whose required characters hold the dotted capital I cases i and I the Turkish
	// way, at start-up and when the language changes; switching back restores the usual pair.
	TEST_F(FontsBinary, ALanguageNeedingTheDottedCapitalICasesTheTurkishWay)
	{
		Write("tr/LANGUAGE", "[trk]\nREQUIRED_CHARACTERS = \"\xC4\xB0\xC4\xB1\";\n");
		Write("tr/KSCRIPT", "version \"4.13\"\nclass CaseProbe : EventHandler {\n"
		                    "  override void WorldLoaded(WorldEvent e) { Show(\"loaded\"); }\n"
		                    "  override void ConsoleProcess(ConsoleEvent e) { Show(e.Name); }\n"
		                    "  clearscope void Show(String when) {\n"
		                    "    String up = \"i\"; String down = \"I\";\n"
		                    "    Console.Printf(\"case %s %s %s\", when, up.MakeUpper(), down.MakeLower());\n"
		                    "  }\n}\n");
		Write("tr/MAPINFO", "gameinfo { AddEventHandlers = \"CaseProbe\" }\n");
		Write("run.cfg", "wait 10; language enu\nwait 12; event english\nwait 60; language trk\n"
		                 "wait 62; event turkish\nwait 120; quit\n");
		const auto r = testsupport::FProgramRun(
		                   "-iwad freedoom2.wad -file tr -nosound +set language trk +map MAP01 -exec run.cfg")
		                   .Home(Home)
		                   .Run();
		EXPECT_EQ(r.Status, 0) << r.Output;
		for (const char *line :
		     {"case loaded \xC4\xB0 \xC4\xB1\n", "case english I i\n", "case turkish \xC4\xB0 \xC4\xB1\n"})
			EXPECT_NE(r.Output.find(line), std::string::npos) << line << "\n" << r.Output;
	}

} // namespace
