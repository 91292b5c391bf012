// SBARINFO as a language: the document's settings, bars, popups and protrusions, the parser's
// errors, the block syntax with not and else, and the number command's digits, fill, caps,
// interpolation and prefix over small lumps the tests write.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "framework/console/cvars.h"
#include "framework/filesystem/filesystem.h"
#include "framework/utility/engineerrors.h"
#include "framework/utility/printf.h"
#include "presentation/hud/sbarinfo.h"
#include "presentation/hud/sbarinfoscript.h"
#include "simulation/gamedata/mapinfo/gameinfo.h"
#include "includefanout.h"
#include "testscope.h"

// Starts at 0, below the 3 that the ifcvarint block asks for. TearDown resets it, so a test that
// raises it leaves no trace for the next.
CVAR(Int, sbtest_switch, 0, 0, "test: what an ifcvarint block reads");

namespace
{
	// Grows with each captured print. A test clears it before installing Capture, or it would find
	// text from an earlier run.
	std::string Printed;
	int Capture(int, const char *text)
	{
		Printed += text;
		return int(strlen(text));
	}

	class SBarInfoTest : public ::testing::Test
	{
	protected:
		static void SetUpTestSuite() { StartTestRegistry(); }
		static void TearDownTestSuite() { StopTestRegistry(); }

		// The parsed scripts live in the global SBarInfoScript, so each test unloads before and
		// after itself. Otherwise settings of one test could show up in another.
		void SetUp() override { SBarInfo_Unload(); }
		void TearDown() override
		{
			SBarInfo_Unload();
			sbtest_switch->ResetToDefault();
		}

		// Reads slot 0, where the script given as text ends up. Nothing is unloaded here, so a
		// second Parse in the same test meets the state left by the first. Callers that need a
		// fresh script call SBarInfo_Unload themselves, as ErrorOf and NumberAfter do.
		static SBarInfo *Parse(const char *text)
		{
			ParseSBarInfoText("test", text, int(strlen(text)));
			return SBarInfoScript[0];
		}
		// An empty string means the text was accepted, so tests compare with "" to prove that
		// there was no error. Only CRecoverableError is caught; any other exception leaves the
		// helper and fails the test.
		static std::string ErrorOf(const char *text)
		{
			try
			{
				SBarInfo_Unload();
				Parse(text);
			}
			catch (const CRecoverableError &e)
			{
				return e.what();
			}
			return "";
		}
		// The text of the normal bar's first command after `tics` tics of its main block.
		static std::string NumberAfter(const char *command, int tics = 1)
		{
			// Needed because a test calls this repeatedly. An interpolated number must start again
			// from zero on each call, not go on from the last one.
			SBarInfo_Unload();
			const std::string text = std::string("statusbar normal { ") + command + " }";
			SBarInfo *script = Parse(text.c_str());
			SBarInfoMainBlock *bar = script->huds[SBarInfo::STBAR_NORMAL];
			for (int i = 0; i < tics; i++)
				bar->Tick(nullptr, nullptr, false);
			// List 1 holds the commands written directly in the bar, and entry 0 is the first of
			// them. A null text becomes a marker that matches no expected number, so a wrong
			// command fails the comparison instead of crashing.
			const FString *shown = SBarInfo_CommandText(bar->commands[1][0].get());
			return shown != nullptr ? shown->GetText() : "(not a text)";
		}
	};

	TEST_F(SBarInfoTest, SettingsBarsAndPopupsTakeTheirValues)
	{
		SBarInfo *s = Parse(R"(
			height 32;
			resolution 640, 400;
			interpolatehealth true, 4;
			interpolatearmor false;
			completeborder true;
			monospacefonts false, "0", right;
			lowerhealthcap false;
			createpopup keys, 320, 200, none;
			createpopup status, 100, 50, pushup, 5;
			createpopup log, 320, 200, fade, 0.5, 0.25;
			protrusion 0.0, 4, 1.5, 2;
			protrusion 0.5, 8;
			statusbar normal, forcescaled | fullscreenoffsets, 0.5 { }
			statusbar fullscreen, 0.25 { }
			statusbar automap { }
		)");
		ASSERT_NE(s, nullptr);
		EXPECT_EQ(s->height, 32);
		EXPECT_EQ(s->resW, 640);
		EXPECT_EQ(s->resH, 400);
		EXPECT_TRUE(s->interpolateHealth);
		EXPECT_EQ(s->interpolationSpeed, 4);
		EXPECT_FALSE(s->interpolateArmor);
		EXPECT_TRUE(s->completeBorder);
		EXPECT_EQ(s->spacingCharacter, 0) << "false turns monospacing off though a string is given";
		EXPECT_EQ(s->spacingAlignment, 2);
		EXPECT_FALSE(s->lowerHealthCap);
		// The index follows the popup's kind, not the order of the statements: log is 0 though it
		// is written last, keys is 1 and status is 2.
		EXPECT_EQ(s->popups[1].x, 320);
		EXPECT_EQ(s->popups[1].y, 200);
		EXPECT_EQ(s->popups[2].transition, SBarInfoPopup::TRANSITION_PUSHUP);
		// A pushup popup is displaced only vertically, by its own height: 100 by 50 gives x 0 and
		// y 50. The keys popup above, without a transition, keeps its full 320 and 200.
		EXPECT_EQ(s->popups[2].x, 0);
		EXPECT_EQ(s->popups[2].y, 50);
		// The game runs 35 tics a second, so half a second is 17.5 tics and each tic adds 1/17.5
		// of the opacity.
		EXPECT_DOUBLE_EQ(s->popups[0].speed, 1 / 17.5);
		EXPECT_DOUBLE_EQ(s->popups[0].alpha, 0.0);
		ASSERT_EQ(s->protrusions.Size(), 3u) << "a later statement may start lower";
		// Pairs are kept in the order they were read, not sorted by factor. Entry 1 is therefore
		// the pair 1.5, 2 of the first statement, and the pair 0.5, 8 comes after it.
		EXPECT_EQ(s->protrusions[1].value, 2);
		const SBarInfoMainBlock *normal = s->huds[SBarInfo::STBAR_NORMAL];
		EXPECT_TRUE(normal->forceScaled);
		EXPECT_TRUE(normal->fullScreenOffsets);
		EXPECT_DOUBLE_EQ(normal->alpha, 0.5);
		const SBarInfoMainBlock *full = s->huds[SBarInfo::STBAR_FULLSCREEN];
		EXPECT_FALSE(full->forceScaled);
		EXPECT_DOUBLE_EQ(full->alpha, 0.25);
		EXPECT_TRUE(s->automapbar);
		EXPECT_EQ(s->gameType, 0) << "bars without a base make the script its own";
	}

	// At 1/17.5 a tic, 17 tics reach only about 0.97. The eighteenth would pass 1 (18/17.5 is
	// about 1.03), so the exact 1.0 checked at the end also shows that the value is clamped.
	TEST_F(SBarInfoTest, APopupFadingInHalfASecondIsShownAfterEighteenTics)
	{
		SBarInfo *s = Parse("createpopup log, 320, 200, fade, 0.5, 0.5;");
		SBarInfoPopup &popup = s->popups[0];
		popup.Open();
		int tics = 0;
		// The bound of 100 turns a popup that does not finish into a failed count instead of an
		// endless loop.
		while (!popup.IsDoneMoving() && tics < 100)
		{
			popup.Tick();
			tics++;
		}
		EXPECT_EQ(tics, 18);
		EXPECT_DOUBLE_EQ(popup.alpha, 1.0);
	}

	TEST_F(SBarInfoTest, ParserErrorsNameTheirFault)
	{
		struct FCase
		{
			const char *text;
			const char *message;
		};
		// The messages are matched letter for letter as the parser spells them, so a change of
		// wording there has to be made here too. The ascending rule covers a statement's first
		// factor as well, which is why -0.5 alone is refused.
		const FCase cases[] = {
		    {"statusbar normal { drawfoo; }", "Unknown command 'drawfoo'."},
		    {"protrusion 1.5, 2, 1.5, 4;", "Protrusion factors must be in ascending order"},
		    {"protrusion -0.5, 2;", "Protrusion factors must be in ascending order"},
		    {"createpopup sideways, 1, 1, none;", "Unkown popup: 'sideways'"},
		    {"createpopup log, 1, 1, spin;", "Unkown transition type: 'spin'"},
		    {"statusbar normal, bogus { }", "Unkown flag 'bogus'."},
		    {"statusbar sideways { }", "Unknown keyword 'sideways'"},
		    {"frobnicate 3;", "Unknown keyword 'frobnicate'"},
		    {"base Quake;", "Bad game name: Quake"},
		    {"monospacefonts true, \"0\", up;", "Unknown alignment 'up'."},
		    {"statusbar normal { aspectratio \"3:2\" { } }", "Unkown aspect ratio: 3:2"},
		    {"statusbar normal { hasweaponpiece Weapon, 0 { } }",
		     "Weapon piece number can not be less than 1."},
		    {"statusbar normal { ifcvarint no_such_cvar_here, 1 { } }",
		     "Unknown console variable 'no_such_cvar_here'."},
		    {"statusbar normal { ifhealth 5 }", "Missing command for flow control statement."},
		    {"statusbar normal { drawnumber 3, f, red, health, 0 + middle, 0; }",
		     "Expected 'center' but got 'middle'"},
		    {"statusbar normal { drawnumber 3, f, red, health, bogus, 0, 0; }", "Unknown flag 'bogus'."},
		    {"statusbar normal { drawstring f, red, nosuchvalue, 0, 0; }", "Unknown string 'nosuchvalue'."},
		    {"statusbar normal { drawstring f, red, globalvar 64, 0, 0; }",
		     "Global variable number out of range: 64"},
		    {"statusbar normal { drawshader 0, 10, horizontal, 0, 0; }", "Width must be greater than 1."},
		    {"statusbar normal { drawshader 10, -3, vertical, 0, 0; }", "Height must be greater than 1."},
		    {"statusbar normal { drawshader 10, 10, diagonal, 0, 0; }", "Unknown direction 'diagonal'."},
		    {"statusbar normal { drawshader 10, 10, horizontal, backwards, 0, 0; }",
		     "Exspected 'reverse', got 'backwards' instead."},
		};
		for (const FCase &c : cases)
		{
			const std::string message = ErrorOf(c.text);
			// A substring is enough, since the exception's text may carry more than the message
			// itself.
			EXPECT_NE(message.find(c.message), std::string::npos) << c.text << "\n" << message;
		}
	}

	// An unknown word such as "frobnicate" at the start of a statement is an error, but a token
	// that is no word at all, such as a number, just stops the reading. What follows it is neither
	// applied nor reported.
	TEST_F(SBarInfoTest, AFirstTokenThatIsNoStatementEndsTheLumpQuietly)
	{
		SBarInfo *s = Parse("123 height 5; frobnicate;");
		ASSERT_NE(s, nullptr);
		// Height stays 0 because "height 5" comes after the number. The unknown word behind it
		// raises no error for the same reason.
		EXPECT_EQ(s->height, 0);
		// A directive other than #include is no statement either.
		s = Parse("height 4;\n#define BAR 1\nheight 5;");
		ASSERT_NE(s, nullptr);
		EXPECT_EQ(s->height, 4);
	}

	TEST_F(SBarInfoTest, NotSwapsTheListsAndTheTestChoosesOnEveryTic)
	{
		SBarInfo *s = Parse(R"(statusbar normal
		{
			ifcvarint not sbtest_switch, 3
				drawnumber 1, f, red, 7, 0, 0;
			else
				drawnumber 1, f, red, 8, 0, 0;
		})");
		SBarInfoMainBlock *bar = s->huds[SBarInfo::STBAR_NORMAL];
		// The cast is unchecked and holds only because the first command in this bar is the
		// ifcvarint block.
		auto *test = static_cast<SBarInfoCommandFlowControl *>(bar->commands[1][0].get());
		// The tick has to come before Active() is read, because the test is evaluated during the
		// tick. Read the other way round, the list would still be the one chosen on the previous
		// tic.
		auto shown = [&]
		{
			bar->Tick(nullptr, nullptr, false);
			return std::string(SBarInfo_CommandText(test->Active()[0].get())->GetText());
		};
		EXPECT_EQ(shown(), "7") << "the value 0 is below 3: not gives the first list";
		// 5 is at least 3, so the test now holds, and "not" turns that into the list after else.
		sbtest_switch->SetValue(UCVarValue{.Int = 5}, CVAR_Int);
		EXPECT_EQ(shown(), "8") << "the newly active list is ticked at once";
	}

	TEST_F(SBarInfoTest, NumbersKeepToTheirDigits)
	{
		struct FCase
		{
			const char *command;
			const char *shows;
		};
		// A cap keeps the sign outside the digits (-1234 becomes -999), but with fillzeros the
		// sign takes one of the three places, so -123 is capped at -99. With dontcap the last
		// digits remain, zeros included: 1005 gives 005, and -1234 gives -34 because the sign
		// again uses a place. Twelve digits allow more than an int can hold, so the largest int
		// must come through uncapped.
		const FCase cases[] = {
		    {"drawnumber 3, f, red, 1234, 0, 0;", "999"},
		    {"drawnumber 3, f, red, -1234, 0, 0;", "-999"},
		    {"drawnumber 3, f, red, 7, fillzeros, 0, 0;", "007"},
		    {"drawnumber 3, f, red, -7, fillzeros, 0, 0;", "-7"},
		    {"drawnumber 3, f, red, -123, fillzeros, 0, 0;", "-99"},
		    {"drawnumber 3, f, red, 1234, dontcap, 0, 0;", "234"},
		    {"drawnumber 3, f, red, 1005, dontcap, 0, 0;", "005"},
		    {"drawnumber 3, f, red, -1234, dontcap, 0, 0;", "-34"},
		    {"drawnumber 3, f, red, 0, whennotzero, 0, 0;", ""},
		    {"drawnumber 3, f, red, 5, prefix(\"AB\", \" \"), 0, 0;", "AB 5"},
		    {"drawnumber 12, f, red, 2147483647, 0, 0;", "2147483647"},
		};
		for (const FCase &c : cases)
			EXPECT_EQ(NumberAfter(c.command), c.shows) << c.command;
	}

	// Each step is the remaining distance divided by 4 in whole numbers, held between 1 and the
	// speed of 5. From 80 the number goes to 85, then by 15/4 = 3 to 88 and by 12/4 = 3 to 91,
	// which is tic 19.
	TEST_F(SBarInfoTest, AnInterpolatedNumberMovesAQuarterOfTheWayAtMostItsSpeed)
	{
		const char *command = "drawnumber 3, f, red, 100, interpolate(5), 0, 0;";
		EXPECT_EQ(NumberAfter(command, 1), "5");
		EXPECT_EQ(NumberAfter(command, 3), "15");
		EXPECT_EQ(NumberAfter(command, 16), "80");
		// Within four steps of the value the step is a quarter of what is left, at least one.
		EXPECT_EQ(NumberAfter(command, 19), "91");
		// From 91 the steps are 9/4 = 2, 7/4 = 1 and 6/4 = 1, giving 93, 94 and 95.
		EXPECT_EQ(NumberAfter(command, 22), "95");
		// The value is reached at tic 27; the later tics show that it stays there and does not
		// overshoot.
		EXPECT_EQ(NumberAfter(command, 40), "100");
	}

	TEST_F(SBarInfoTest, CustomLumpsAreAnnouncedAndAccumulate)
	{
		// The process id keeps test programs that run at the same time out of each other's
		// directories.
		const std::filesystem::path dir =
		    std::filesystem::temp_directory_path() / ("tarvex_sbarcustom_" + std::to_string(long(getpid())));
		std::filesystem::create_directories(dir);
		// The unnamed stream closes at the end of this statement, so the file is complete before
		// the file system is initialized from the directory.
		std::ofstream(dir / "sbarinfo.txt") << "height 40; statusbar normal { } statusbar fullscreen { }\n";
		TDynArray<FString> files;
		files.Push(FString(dir.string().c_str()));
		ASSERT_TRUE(fileSystem.Initialize(files));
		Printed.clear();
		PrintStringFunc old = SetPrintStringHook(Capture);
		ParseSBarInfo();
		// The hook is put back before the checks, since a failed ASSERT leaves the test at once
		// and would otherwise leave Capture installed.
		SetPrintStringHook(old);
		EXPECT_NE(Printed.find("ParseSBarInfo: Loading custom status bar definition.\n"), std::string::npos)
		    << Printed;
		ASSERT_NE(SBarInfoScript[0], nullptr);
		EXPECT_EQ(SBarInfoScript[0]->height, 40);
		std::filesystem::remove_all(dir);
	}
	// The default bar is announced when GAMEINFO's "statusbar" names a lump that exists; a name
	// without a lump falls back to the game's standard bar without the announcement.
	TEST_F(SBarInfoTest, TheDefaultBarIsAnnouncedOnlyForTheLumpGameInfoNames)
	{
		const std::filesystem::path dir =
		    std::filesystem::temp_directory_path() / ("tarvex_sbardefault_" + std::to_string(long(getpid())));
		std::filesystem::create_directories(dir / "sbarinfo");
		std::filesystem::create_directories(dir / "bars");
		// The two heights tell which lump was read: 32 is the standard bar, 20 the one that
		// GAMEINFO names.
		std::ofstream(dir / "sbarinfo" / "doom.txt") << "height 32;\n";
		std::ofstream(dir / "bars" / "mine.txt") << "height 20;\n";
		TDynArray<FString> files;
		files.Push(FString(dir.string().c_str()));
		ASSERT_TRUE(fileSystem.Initialize(files));
		// gameinfo is shared by the whole program, so the name is saved here and restored after
		// the loop.
		const FString saved = gameinfo.statusbar;
		struct FCase
		{
			const char *name;
			bool announced;
			int height;
		};
		for (const FCase &c : {FCase{"bars/mine.txt", true, 20}, FCase{"bars/missing.txt", false, 32}})
		{
			SCOPED_TRACE(c.name);
			gameinfo.statusbar = c.name;
			Printed.clear();
			PrintStringFunc old = SetPrintStringHook(Capture);
			ParseSBarInfo();
			SetPrintStringHook(old);
			EXPECT_EQ(Printed.find("ParseSBarInfo: Loading default status bar definition.\n") !=
			              std::string::npos,
			          c.announced)
			    << Printed;
			// The default bar is kept in slot 1, apart from the custom script in slot 0.
			ASSERT_NE(SBarInfoScript[1], nullptr);
			EXPECT_EQ(SBarInfoScript[1]->height, c.height);
		}
		gameinfo.statusbar = saved;
		std::filesystem::remove_all(dir);
	}
	// 100,000 blocks inside each other overflowed the stack; 64 are read (the bar's own block and
	// 63 inside it), one more is an error.
	TEST_F(SBarInfoTest, FlowControlNestedPastSixtyFourIsAnError)
	{
		// The depth counts only the blocks inside the bar. With the bar's own block, 63 makes 64
		// levels, the last that is accepted, and 64 makes 65.
		auto nested = [](int depth)
		{
			std::string text = "statusbar normal { ";
			for (int i = 0; i < depth; i++)
				text += "ifhealth 5 { ";
			for (int i = 0; i < depth; i++)
				text += "} ";
			return text + "}";
		};
		EXPECT_EQ(ErrorOf(nested(63).c_str()), "");
		EXPECT_NE(ErrorOf(nested(64).c_str()).find("Flow control statements nested more than 64 deep."),
		          std::string::npos);
		// The same message at this depth shows that the limit is checked on the way down, before
		// the nesting can use up the stack.
		EXPECT_NE(ErrorOf(nested(100000).c_str()).find("Flow control statements nested more than 64 deep."),
		          std::string::npos);
	}

	TEST_F(SBarInfoTest, AnIncludeFanOutStopsAtTheTotalOfIncludes)
	{
		const std::filesystem::path dir =
		    std::filesystem::temp_directory_path() / ("tarvex_sbarfan_" + std::to_string(long(getpid())));
		std::filesystem::create_directories(dir);
		const auto lumps = testsupport::IncludeFanOut("#include", "fan", ".txt", true);
		// Starts at 1 because entry 0 is the root text, which is handed to the parser directly
		// below; the others must exist as files for its includes to find.
		for (size_t i = 1; i < lumps.size(); i++)
			std::ofstream(dir / lumps[i].first) << lumps[i].second;
		TDynArray<FString> files;
		files.Push(FString(dir.string().c_str()));
		ASSERT_TRUE(fileSystem.Initialize(files));
		const std::string message = ErrorOf(lumps[0].second.c_str());
		EXPECT_NE(message.find(testsupport::IncludeLimitMessage), std::string::npos) << message;
		std::filesystem::remove_all(dir);
	}
	// Numbers at the ends of the int range read without a negation or sum past it.
	TEST_F(SBarInfoTest, NumbersAtTheEndsOfTheIntRangeRead)
	{
		// Without its sign, 2147483648 is one more than the largest int, so it cannot be read as a
		// positive int and then negated.
		for (const char *text :
		     {"statusbar normal { drawnumber 3, f, red, -2147483648, -2147483648, 0; }",
		      "statusbar normal { drawgem \"CHAIN\", \"GEM\", -2147483648, -2147483648, 2147483647, 0, 0; }"})
			EXPECT_EQ(ErrorOf(text), "") << text;
	}
} // namespace
