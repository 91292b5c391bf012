// Natives of the script VM as an add-on's script reaches them in the tarvex program: the scanner's
// fields after each kind of read, the menu graphics' localisation answer, which the game's
// settings decide, the song the music player plays, the look not yet sent, and string methods
// called on a literal.
#include <gtest/gtest.h>

#include <string>

#include "modrun.h"

namespace
{
	class ScriptNativesBinary : public FModRunTest
	{
	public:
		// The add-on's handler runs `body` once the map is loaded.
		testsupport::FCommandResult RunBody(const std::string &body, const std::string &gameinfo,
		                                    const std::string &args)
		{
			Write("KSCRIPT", "version \"4.13\"\nclass NativesProbe : StaticEventHandler\n{\n\toverride void "
			                 "WorldLoaded(WorldEvent e)\n\t{\n" +
			                     body + "\t}\n}\n");
			Write("MAPINFO", "gameinfo\n{\n\tAddEventHandlers = \"NativesProbe\"\n" + gameinfo + "}\n");
			return Run("-nosound " + args + " +map MAP01 -exec run.cfg");
		}
	};

	TEST_F(ScriptNativesBinary, TheScannerFieldsTellTheScriptWhatWasRead)
	{
		TARVEX_REQUIRE(HaveIwad(), "freedoom2.wad is missing");
		const testsupport::FCommandResult r = RunBody(R"(
		let sc = new("ScriptScanner");
		sc.OpenString("probe", "12 3.5\n  word");
		sc.GetNumber();
		Console.Printf("scan: number %d line %d", sc.Number, sc.Line);
		sc.GetFloat();
		Console.Printf("scan: float %.2f crossed %d", sc.Float, sc.Crossed);
		sc.GetString();
		Console.Printf("scan: line %d crossed %d end %d", sc.Line, sc.Crossed, sc.End);
		bool more = sc.GetString() || sc.GetString();
		Console.Printf("scan: more %d end %d error %d", more, sc.End, sc.ParseError);
		sc.OpenString("probe", "nonumber");
		sc.SetNoFatalErrors(true);
		sc.MustGetNumber();
		Console.Printf("scan: error %d", sc.ParseError);
)",
		                                              "", "");
		EXPECT_EQ(r.Status, 0) << r.Output;
		for (const char *line :
		     {"scan: number 12 line 1", "scan: float 3.50 crossed 0", "scan: line 2 crossed 1 end 0",
		      "scan: more 0 end 1 error 0", "scan: error 1"})
			EXPECT_NE(r.Output.find(line), std::string::npos) << line << "\n" << r.Output;
	}

	struct FLocalisationCase
	{
		const char *What;
		const char *Args;
		const char *GameInfo;
		const char *Answer; // for the game's new-game graphic, then for no texture
	};

	const FLocalisationCase LocalisationCases[] = {
	    {"graphics always", "+cl_gfxlocalization 0", "", "loc: 1 0"},
	    {"text always", "+cl_gfxlocalization 1", "", "loc: 0 0"},
	    {"the game forces text", "+cl_gfxlocalization 0", "\tforcetextinmenus = true\n", "loc: 0 0"},
	    {"the game forbids substitutes", "+cl_gfxlocalization 3", "\tforcenogfxsubstitution = true\n",
	     "loc: 1 0"},
	};

	TEST_F(ScriptNativesBinary, OkForLocalizationFollowsTheSettingAndTheGame)
	{
		TARVEX_REQUIRE(HaveIwad(), "freedoom2.wad is missing");
		for (const FLocalisationCase &c : LocalisationCases)
		{
			SCOPED_TRACE(c.What);
			const testsupport::FCommandResult r = RunBody(R"(
		TextureID graphic = TexMan.CheckForTexture("M_NGAME", TexMan.Type_MiscPatch);
		TextureID none;
		Console.Printf("loc: %d %d", TexMan.OkForLocalization(graphic, "$MNU_NEWGAME"),
			TexMan.OkForLocalization(none, "$MNU_NEWGAME"));
)",
			                                              c.GameInfo, c.Args);
			EXPECT_EQ(r.Status, 0) << r.Output;
			EXPECT_NE(r.Output.find(c.Answer), std::string::npos) << r.Output;
		}
	}

	TEST_F(ScriptNativesBinary, TheGlobalMusplayingNamesTheSongThePlayerWasAskedFor)
	{
		TARVEX_REQUIRE(HaveIwad(), "freedoom2.wad is missing");
		Write("KSCRIPT", R"(version "4.13"
class MusicProbe : StaticEventHandler
{
	override void WorldLoaded(WorldEvent e)
	{
		Console.Printf("music: [%s] %d %d", musplaying.name, musplaying.baseorder, musplaying.loop);
		S_ChangeMusic("D_STALKS", 2, false, true);
		Console.Printf("music: [%s] %d %d", musplaying.name, musplaying.baseorder, musplaying.loop);
	}
}
)");
		Write("MAPINFO", "gameinfo\n{\n\tAddEventHandlers = \"MusicProbe\"\n}\n");
		// The sound back end is the silent one; -nosound would leave the music player unasked.
		const testsupport::FCommandResult r = Run("+map MAP01 -exec run.cfg");
		EXPECT_EQ(r.Status, 0) << r.Output;
		EXPECT_NE(r.Output.find("music: [D_RUNNIN] 0 1"), std::string::npos) << r.Output;
		EXPECT_NE(r.Output.find("music: [D_STALKS] 2 0"), std::string::npos) << r.Output;
	}

	TEST_F(ScriptNativesBinary, TheLookNotYetSentIsAGlobalScriptsRead)
	{
		TARVEX_REQUIRE(HaveIwad(), "freedoom2.wad is missing");
		// Nothing looks between the level's load and its first command: the look gathered is none.
		const testsupport::FCommandResult r =
		    RunBody("\t\tConsole.Printf(\"look: %d\", LocalViewPitch);\n", "", "");
		EXPECT_EQ(r.Status, 0) << r.Output;
		EXPECT_NE(r.Output.find("look: 0"), std::string::npos) << r.Output;
	}

	TEST_F(ScriptNativesBinary, AStringMethodOnALiteralWorksOnThatLiteral)
	{
		TARVEX_REQUIRE(HaveIwad(), "freedoom2.wad is missing");
		// The literal is the method's self, passed by address: it must reach the native itself,
		// under the JIT and in the interpreter.
		for (const char *args : {"", "+vm_jit 0"})
		{
			SCOPED_TRACE(args);
			const testsupport::FCommandResult r = RunBody(R"(
		Console.Printf("literal: %s %d %d", "abc".Mid(1), "hello".IndexOf("l"), "four".Length());
		Console.Printf("literal: %s %s", "quiet".MakeUpper(), "quiet");
)",
			                                              "", args);
			EXPECT_EQ(r.Status, 0) << r.Output;
			EXPECT_NE(r.Output.find("literal: bc 2 4"), std::string::npos) << r.Output;
			EXPECT_NE(r.Output.find("literal: QUIET quiet"), std::string::npos) << r.Output;
			EXPECT_EQ(r.Output.find("JIT error"), std::string::npos) << r.Output;
		}
	}
	// A container method that reads another container is given null by the script: the call aborts
	// the script with the parameter's name, on either engine, instead of taking the program down.
	TEST_F(ScriptNativesBinary, AContainerGivenNullForItsOtherContainerAbortsTheScript)
	{
		TARVEX_REQUIRE(HaveIwad(), "freedoom2.wad is missing");
		for (const char *call : {"Array<int> a; a.Copy(null);", "Array<String> a; a.Move(null);",
		                         "Array<Object> a; a.Append(null);", "Map<int, int> m; m.Copy(null);",
		                         "Map<int, String> m; m.Move(null);", "Map<String, int> m; m.Swap(null);",
		                         "MapIterator<int, int> it; it.Init(null);"})
		{
			for (const char *engine : {"+vm_jit 0", "+vm_jit 1"})
			{
				SCOPED_TRACE(std::string(call) + " " + engine);
				const testsupport::FCommandResult r = RunBody(
				    std::string("\t\t") + call + "\n\t\tConsole.Printf(\"after the call\");\n", "", engine);
				EXPECT_EQ(r.Output.find("Fatal Error"), std::string::npos) << r.Output;
				EXPECT_NE(r.Output.find("VM execution aborted: tried to read from address zero. In function "
				                        "parameter \"other\""),
				          std::string::npos)
				    << r.Output;
				EXPECT_EQ(r.Output.find("after the call"), std::string::npos) << r.Output;
			}
		}
	}
} // namespace
