// Intermission sequences: MAPINFO's intermission blocks and end-game forms read into the table of
// sequences, and the controller running them on a counted clock into the screen's draw list.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "framework/drawing2d/drawlist2d.h"
#include "framework/console/cvars.h"
#include "framework/console/bindings.h"
#include "framework/console/dispatch.h"
#include "framework/textures/gametexture.h"
#include "framework/textures/texturemanager.h"
#include "framework/utility/engineerrors.h"
#include "framework/utility/printf.h"
#include "framework/utility/services/menuservice.h"
#include "simulation/gamedata/mapinfo/gameinfo.h"
#include "simulation/gamedata/mapinfo/levelinfo.h"
#include "simulation/gamedata/mapinfo/mapinfoparser.h"
#include "presentation/menus/intermissioncontroller.h"
#include "presentation/menus/intermissiondefs.h"
#include "presentation/swrenderer/listraster.h"
#include "simulation/records/gameglobals.h"
#include "blockfont.h"
#include "declaredcvars.h"
#include "namedpicture.h"

namespace
{
	// Runs intermission sequences from their MAPINFO text to the screen. Parse sends a text
	// through the MAPINFO reader, which hands intermission and end-game blocks to the installed
	// menu service; the reader class here passes them on to the real parsing functions, and these
	// fill the global table of sequences. Tests then check the parsed actions, or create a
	// controller for a named sequence and drive it by hand with Ticker, Responder and Drawer, so
	// that one call is one tic, key or frame. Drawings land in Screen2D and are counted by
	// texture. The table, hooks, menu service and textures are global, and the fixture sets them
	// up and puts them back.
	std::string Printed;
	int Capture(int, const char *text)
	{
		Printed += text;
		return 0;
	}

	// The intermission reader behind the MAPINFO reader, and nothing else of the menus.
	class FIntermissionReader : public FNullMenuService
	{
	public:
		// The MAPINFO reader reaches intermission blocks through the menu service alone, so this
		// object must be installed before a text with such blocks is parsed.
		bool ParseIntermission(FMapInfoParser &parser) override
		{
			ParseIntermissionBlock(parser);
			return true;
		}
		// Hands back the name of the sequence that the form stands for; the level's next map is
		// then written from that name.
		bool ParseEndGame(FMapInfoParser &parser, FName &descriptor) override
		{
			descriptor = ParseEndGameForm(parser);
			return true;
		}
		FName CreateEndPicIntermission(const char *picture) override
		{
			return CreateEndPicIntermissionDescriptor(picture);
		}
		// The leading :: picks the free function. Without it the method would call itself without
		// end.
		void ClearIntermissionDescriptors() override { ::ClearIntermissionDescriptors(); }
	};

	// The last wipe type a sequence asked for. It lives outside the fixture because the hook that
	// writes it is a lambda without captures.
	int WipeRequested = 0;

	class Intermission : public ::testing::Test
	{
	protected:
		// The menu service keeps a pointer to this member, so TearDown must install the old menus
		// again before the fixture goes away.
		FIntermissionReader Reader;
		PrintStringFunc OldHook = nullptr;
		FMenuService *OldMenus = nullptr;

		void SetUp() override
		{
			// The screen geometry reads the video CVars.
			testsupport::RegisterDeclaredCVarsOnce();
			ClearMapInfo();
			ClearIntermissionDescriptors();
			gameinfo = GameInfoStruct{};
			gameinfo.gametype = GAMETYPE_DOOM;
			Printed.clear();
			OldHook = SetPrintStringHook(Capture);
			// Other tests of this program keep the menus they installed once.
			OldMenus = MenuService.operator->();
			MenuService.Install(&Reader);
			TexMan.DeleteAll();
			WipeRequested = 0;
			// Records the request instead of starting a wipe, so a test can read which type
			// reached the hook.
			IntermissionHooks.SetWipe = [](int type) { WipeRequested = type; };
			Screen2D->Begin(320, 200);
			multiplayer = false;
		}
		void TearDown() override
		{
			Screen2D->End();
			Screen2D->ClearCommands();
			IntermissionHooks = FIntermissionHooks{};
			// Clearing the table also ends controllers that still run its sequences, such as one
			// left behind when a failed ASSERT skipped its Destroy.
			ClearIntermissionDescriptors();
			// Left as the engine has it before the game's textures are read, number 0 the null
			// texture: the next fixture's first texture must not take the number that means none.
			TexMan.InitBuiltinTextures();
			MenuService.Install(OldMenus);
			SetPrintStringHook(OldHook);
			ClearMapInfo();
			gameinfo = GameInfoStruct{};
		}

		// Reads a text as if it were a MAPINFO lump. Sequences stay in the table between calls, so
		// a second call adds to the first or replaces blocks of the same name. Errors are thrown
		// through to the caller.
		void Parse(const std::string &text, int format = FMapInfoParser::FMT_Unknown)
		{
			static LevelInfo gamedefaults;
			// The object is static, so it is set back on each call to keep one text's defaults out
			// of the next.
			gamedefaults = LevelInfo();
			LevelInfo defaultinfo;
			FMapInfoParser parser(format);
			parser.ParseMapInfoText("MAPINFO", text.data(), text.size(), gamedefaults, defaultinfo);
		}
		// Gives the message of an engine error, or an empty string when none was thrown, in which
		// a search for the expected words fails. Other exceptions pass through.
		std::string ErrorOf(const std::function<void()> &f)
		{
			try
			{
				f();
			}
			catch (CEngineError &error)
			{
				return error.what();
			}
			return "";
		}
		// Null for an unknown sequence or an index past its last action. Callers cast the result
		// to the kind they wrote at that index; the cast is unchecked, so index and script must be
		// kept in step.
		static FIntermissionAction *Action(const char *sequence, unsigned index = 0)
		{
			FIntermissionDescriptor *desc = FindIntermission(FName(sequence));
			return desc != nullptr && index < desc->mActions.Size() ? desc->mActions[index] : nullptr;
		}
		// A picture of a size, known to the texture manager by its name.
		static int Picture(const char *name, float width, float height)
		{
			return testsupport::AddNamedPicture(name, width, height);
		}
		// Gives a key press straight to the controller. Its effect on the sequence shows at the
		// next Ticker call.
		static void Key(DIntermissionController *controller, int key = 57)
		{
			InputEventData event;
			event.type = EV_KeyDown;
			event.data1 = int16_t(key);
			controller->Responder(&event);
		}
		// Ticks until the sequence ends; the tics it lasted, or -1 past the limit.
		static int TicsUntilDone(DIntermissionController *controller, int limit = 10000)
		{
			// The tic on which Ticker returns false is counted too, so a sequence that ends on its
			// first tic gives 1.
			for (int tic = 1; tic <= limit; tic++)
				if (!controller->Ticker()) return tic;
			return -1;
		}
		// The commands of one drawn frame that show `texture`.
		static int CommandsShowing(int texture)
		{
			FGameTexture *tex = TexMan.GetGameTexture(texture);
			int count = 0;
			for (unsigned i = 0; i < Screen2D->Commands.Size(); i++)
				if (Screen2D->Commands[i].Texture == tex) count++;
			return count;
		}
		static void NewFrame()
		{
			Screen2D->ClearCommands();
			Screen2D->Begin(320, 200);
		}
	};
} // namespace

TEST_F(Intermission, KeysOfEveryKindReadIntoTheirActions)
{
	// The actions are checked by their position in this script, 0 to 11, so a new one belongs at
	// the end. Positive times are seconds at 35 tics each, negative ones are tics.
	Parse("intermission Seq {\n"
	      " image { Time = 2.5 music = \"D_X\", 3 Background = \"FLAT\", 1 Draw = \"P\", 10, 20\n"
	      "         DrawConditional = \"DoomPlayer\", \"Q\", 1, 2 Sound = \"s\" Subtitle = \"$SUB\" }\n"
	      " image { Time = -20 Background = \"PIC\" }\n"
	      " image { Time = 1e50 }\n"
	      " image { Time = -2147483648 }\n"
	      " TextScreen { Text = \"$E1TEXT\" TextDelay = -5 textspeed = 3 Position = 4, 5 }\n"
	      " TextScreen { Text = \"A\", \"B\" Text = \"C\" }\n"
	      " Wiper { WipeType = Sideways }\n"
	      " Wiper { WipeType = Melt }\n"
	      " Fader { FadeType = FadeOut }\n"
	      " scroller { ScrollDirection = Up InitialDelay = 1 ScrollTime = -7 Background2 = \"B2\" }\n"
	      " cast { CastName = \"$CC_X\" CastClass = \"Zombie\" AttackSound = \"Missile\", 2, \"shot\"\n"
	      "        AttackSound = \"Other\", 1, \"x\" }\n"
	      " GotoTitle { }\n"
	      "}\n");
	FIntermissionAction *first = Action("Seq", 0);
	ASSERT_NE(first, nullptr);
	// 2.5 seconds are 87.5 tics, and the fraction is cut off, not rounded.
	EXPECT_EQ(first->mDuration, 87);
	EXPECT_EQ(first->mMusic, "D_X");
	EXPECT_EQ(first->mMusicOrder, 3);
	// Set by the 1 after the background's name; the second image has no such number and stays
	// unfilled.
	EXPECT_TRUE(first->mFlatfill);
	// Draw and DrawConditional share one list in the order written, and an overlay without a
	// condition carries NAME_None.
	ASSERT_EQ(first->mOverlays.Size(), 2u);
	EXPECT_EQ(first->mOverlays[0].mCondition, NAME_None);
	EXPECT_EQ(first->mOverlays[0].mX, 10);
	EXPECT_EQ(first->mOverlays[1].mCondition, FName("DoomPlayer"));
	EXPECT_EQ(first->mOverlays[1].mPicName, "Q");
	EXPECT_EQ(first->mSubtitle, "$SUB");
	EXPECT_EQ(Action("Seq", 1)->mDuration, 20);
	EXPECT_FALSE(Action("Seq", 1)->mFlatfill);
	// Times past what a tic count holds stand for ever rather than wrap.
	EXPECT_EQ(Action("Seq", 2)->mDuration, INT_MAX);
	// The positive counterpart of -2147483648 does not fit an int, so turning the sign would
	// overflow.
	EXPECT_EQ(Action("Seq", 3)->mDuration, INT_MAX);
	auto *label = static_cast<FIntermissionActionTextscreen *>(Action("Seq", 4));
	// A single label keeps its $ and gets no newline, unlike the literal strings of the next
	// action.
	EXPECT_EQ(label->mText, "$E1TEXT");
	EXPECT_EQ(label->mTextDelay, 5);
	EXPECT_EQ(label->mTextSpeed, 3);
	EXPECT_EQ(label->mPositionX, 4);
	EXPECT_EQ(label->mPositionY, 5);
	// Strings of one key and of a repeated key are joined in order, with a newline after each.
	EXPECT_EQ(static_cast<FIntermissionActionTextscreen *>(Action("Seq", 5))->mText, "A\nB\nC\n");
	EXPECT_EQ(static_cast<FIntermissionActionWiper *>(Action("Seq", 6))->mWipeType, -1);
	EXPECT_EQ(static_cast<FIntermissionActionWiper *>(Action("Seq", 7))->mWipeType, -4);
	EXPECT_EQ(static_cast<FIntermissionActionFader *>(Action("Seq", 8))->mFadeType, 1);
	auto *scroller = static_cast<FIntermissionActionScroller *>(Action("Seq", 9));
	EXPECT_EQ(scroller->mScrollDirection, 2);
	// The same rule as for Time: 1 is a second, so 35 tics, while the scroll time of -7 is 7 tics.
	EXPECT_EQ(scroller->mInitialDelay, 35);
	EXPECT_EQ(scroller->mScrollTime, 7);
	EXPECT_EQ(scroller->mBackground2, "B2");
	auto *cast = static_cast<FIntermissionActionCast *>(Action("Seq", 10));
	EXPECT_EQ(cast->mCastClass, FName("Zombie"));
	ASSERT_EQ(cast->mAttackSounds.Size(), 2u);
	EXPECT_EQ(cast->mAttackSounds[0].mAttackKind, 0);
	EXPECT_EQ(cast->mAttackSounds[0].mFrame, 2);
	// An attack name the reader does not know keeps its entry and is marked with 255.
	EXPECT_EQ(cast->mAttackSounds[1].mAttackKind, 255);
	EXPECT_EQ(Action("Seq", 11)->mKind, EIntermissionKind::GotoTitle);
}

TEST_F(Intermission, UnknownKindsKeysAndPalettesOnlyWarn)
{
	// Each oddity is followed by something that must still be read: a whole unknown block by the
	// image, an unknown key with two values by Background, and the palette by Time.
	Parse("intermission Seq {\n"
	      " Slideshow { Time = 1 }\n"
	      " image { Bogus = 1, 2 Background = \"X\", 0, \"PAL\" Time = 1 }\n"
	      "}\n");
	EXPECT_NE(Printed.find("Unknown intermission type 'Slideshow'"), std::string::npos) << Printed;
	EXPECT_NE(Printed.find("Unknown key name 'Bogus'\n"), std::string::npos) << Printed;
	EXPECT_NE(Printed.find("Palette override will be ignored"), std::string::npos) << Printed;
	FIntermissionDescriptor *desc = FindIntermission(FName("Seq"));
	ASSERT_NE(desc, nullptr);
	// The unknown kind leaves no empty action in the sequence.
	ASSERT_EQ(desc->mActions.Size(), 1u);
	EXPECT_EQ(desc->mActions[0]->mBackground, "X");
	EXPECT_EQ(desc->mActions[0]->mDuration, 35);
}

TEST_F(Intermission, AMissingTextLumpShowsWhichLumpItLacked)
{
	Parse("intermission Seq {\n"
	      " TextScreen { TextLump = \"NOSUCHTX\" }\n"
	      "}\n");
	auto *text = static_cast<FIntermissionActionTextscreen *>(Action("Seq"));
	ASSERT_NE(text, nullptr);
	// The text itself carries the complaint, so the gap shows on the screen and reading goes on.
	EXPECT_EQ(text->mText, "Unknown text lump 'NOSUCHTX'");
}

TEST_F(Intermission, ASecondBlockOfANameReplacesTheFirstAndLinksAreKept)
{
	Parse("intermission Seq { image { Time = 1 } image { Time = 2 } }\n"
	      "intermission Seq { Link = Other image { Time = 3 } }\n");
	FIntermissionDescriptor *desc = FindIntermission(FName("Seq"));
	ASSERT_NE(desc, nullptr);
	// One action and not three: the second block starts the sequence afresh. Its 3 seconds are the
	// 105 tics below.
	ASSERT_EQ(desc->mActions.Size(), 1u);
	EXPECT_EQ(desc->mActions[0]->mDuration, 105);
	EXPECT_EQ(desc->mLink, FName("Other"));
}

TEST_F(Intermission, EndGameFormsNameTheirSequences)
{
	struct
	{
		const char *Next;
		const char *Sequence;
	} cases[] = {
	    {"\"EndGameC\"", "Inter_Cast"},
	    {"\"EndGamec\"", "Inter_Pic3"},
	    {"\"endgame\"", "Inter_Pic3"},
	    {"\"EndGame1\"", "Inter_Pic1"},
	    {"\"EndGameS\"", "Inter_Strife"},
	    {"\"endtitle\"", "Inter_Titlescreen"},
	    {"\"endchess\"", "Inter_Chess"},
	    {"\"endsequence\", \"Mine\"", "Mine"},
	    {"\"endpic\", \"CREDIT\"", "@EndPic_CREDIT"},
	};
	for (const auto &c : cases)
	{
		// Drops the level of the case before, so MAP01 is read anew with this case's next map.
		ClearMapInfo();
		Parse(std::string("map MAP01 \"a\" { next = ") + c.Next + " }\n");
		// A sequence is stored as a next map made of a fixed prefix and the index of its name in
		// at least four hex digits: index 300 would give enDSeQ012c.
		EXPECT_EQ(FindLevelInfo("MAP01", false)->NextMap,
		          FString::MakeFormatted("enDSeQ%04x", FName(c.Sequence).GetIndex()))
		    << c.Next;
	}
	// This sequence was written in no block; the endpic form made it, with the picture's name as
	// part of its own.
	FIntermissionAction *pic = Action("@EndPic_CREDIT");
	ASSERT_NE(pic, nullptr);
	EXPECT_EQ(pic->mBackground, "CREDIT");
}

TEST_F(Intermission, EndGameBlocksMakeOneActionUnderAGeneratedName)
{
	Parse("map MAP01 \"a\" { next = endgame { hscroll = \"A\", \"B\", 1 music = \"M\", 0 } }\n"
	      "map MAP02 \"b\" { next = endgame { pic = \"P\" cast } }\n"
	      "map MAP03 \"c\" { next = endgame { vscroll = \"V1\", \"V2\" Odd = 3 } }\n");
	EXPECT_NE(Printed.find("Unknown property 'Odd' found in endgame definition\n"), std::string::npos);
	// Turns the stored next map back into a sequence name: it skips the six letters of enDSeQ and
	// reads the rest as hex, so enDSeQ012c gives index 300.
	auto sequenceOf = [](const char *map)
	{
		const FString next = FindLevelInfo(map, false)->NextMap;
		return FName(ENamedName(strtol(next.GetText() + 6, nullptr, 16)));
	};
	FIntermissionDescriptor *scroll = FindIntermission(sequenceOf("MAP01"));
	ASSERT_NE(scroll, nullptr);
	EXPECT_EQ(scroll->mLink, FName("TheEnd"));
	auto *h = static_cast<FIntermissionActionScroller *>(scroll->mActions[0]);
	EXPECT_EQ(h->mScrollDirection, 0);
	EXPECT_EQ(h->mDuration, 1130);
	EXPECT_EQ(h->mInitialDelay, 230);
	EXPECT_EQ(h->mBackground2, "B");
	// The 0 after the music's name switches looping off.
	EXPECT_FALSE(h->mMusicLooping);
	FIntermissionDescriptor *cast = FindIntermission(sequenceOf("MAP02"));
	ASSERT_NE(cast, nullptr);
	EXPECT_EQ(cast->mLink, FName("Doom2Cast"));
	EXPECT_EQ(cast->mActions[0]->mBackground, "P");
	// The picture is given one tic, so the linked cast follows almost at once.
	EXPECT_EQ(cast->mActions[0]->mDuration, 1);
	auto *v = static_cast<FIntermissionActionScroller *>(FindIntermission(sequenceOf("MAP03"))->mActions[0]);
	EXPECT_EQ(v->mScrollDirection, 2);
	EXPECT_EQ(v->mInitialDelay, 70);
	EXPECT_EQ(v->mScrollTime, 600);
	EXPECT_NE(std::string(sequenceOf("MAP01").GetChars()).find("@EndSequence_"), std::string::npos);

	// Music alone does not say what the ending shows, so the block is refused with an error and
	// not just a warning.
	EXPECT_NE(ErrorOf([&] { Parse("map MAP04 \"d\" { next = endgame { music = \"M\" } }\n"); })
	              .find("Endgame type was not defined"),
	          std::string::npos);
	// The old syntax has no warnings for what it does not know.
	EXPECT_NE(
	    ErrorOf([&] { Parse("map MAP05 \"e\"\nnext endgame { pic \"P\" odd }\n", FMapInfoParser::FMT_Old); })
	        .find("Unknown property 'odd' found in endgame definition"),
	    std::string::npos);
}

TEST_F(Intermission, TextScreensBetweenClustersAndTheirShortcuts)
{
	EXPECT_EQ(CreateTextScreenIntermission("", 0, 0, 0, "FLAT", "", false, false, false, false, NAME_None),
	          nullptr);
	Picture("CHESS", 320, 200);
	Parse("intermission Inter_Chess { image { Background = \"CHESS\" } }\n");
	// The chess shortcut: the named sequence from the table runs, and the text passed beside it is
	// not used.
	DIntermissionController *chess = CreateTextScreenIntermission("", 0, 0, 0, "FLAT", "some text", false,
	                                                              false, false, true, FName("Inter_Chess"));
	ASSERT_NE(chess, nullptr);
	EXPECT_EQ(chess->mDesc, FindIntermission(FName("Inter_Chess")));
	ASSERT_NE(chess->Screen(), nullptr);
	// Compares the exact class, so a text screen, which has a class of its own, would fail here.
	EXPECT_EQ(chess->Screen()->GetClass(), RUNTIME_CLASS(DIntermissionScreen));
	EXPECT_EQ(gamestate, 2);
	chess->Destroy();

	DIntermissionController *text =
	    CreateTextScreenIntermission("", 0, 0, 0, "FLAT", "C1TEXT", false, false, true, false, NAME_None);
	ASSERT_NE(text, nullptr);
	// This descriptor was made for the one text screen, so the controller holds it as its own,
	// whereas the chess controller ran the one in the table.
	EXPECT_TRUE(text->mOwnsDescriptor);
	auto *screen = static_cast<DIntermissionScreenText *>(text->Screen());
	// Must pass before the fields below are read, as the cast above does not check the class.
	ASSERT_EQ(screen->GetClass(), RUNTIME_CLASS(DIntermissionScreenText));
	EXPECT_TRUE(screen->mFlatfill);
	EXPECT_EQ(screen->mTextDelay, 10);
	text->Destroy();
}

TEST_F(Intermission, ATimedTextScreenLastsItsTimeAndItsTyping)
{
	// 98 characters, the newline the key ends every string with, and the one every line ends with.
	std::string hundred(98, 'x');
	Parse("intermission Seq { TextScreen { Time = 5 textspeed = 2 Text = \"" + hundred + "\" } }\n");
	DIntermissionController *controller = F_CreateNamedIntermission(FName("Seq"));
	ASSERT_NE(controller, nullptr);
	EXPECT_EQ(static_cast<DIntermissionScreenText *>(controller->Screen())->mTextLength, 100);
	// A delay of 10 tics, 100 characters at 2 tics each and 5 seconds of 35 tics: 10 + 200 + 175 =
	// 385. The time counts from the end of the typing, not from the start of the screen.
	EXPECT_EQ(TicsUntilDone(controller), 385);
	controller->Destroy();
}

TEST_F(Intermission, KeysShowTheWholeTextThenEndItButNotInTheFirstTwoTics)
{
	Parse("intermission Seq { TextScreen { Text = \"ABCDEFGHIJ\" } }\n");
	DIntermissionController *controller = F_CreateNamedIntermission(FName("Seq"));
	ASSERT_NE(controller, nullptr);
	auto *screen = static_cast<DIntermissionScreenText *>(controller->Screen());
	// Pressed before the first tic, this key must do nothing, so that a key still going from the
	// level does not skip the text.
	Key(controller);
	EXPECT_EQ(screen->mTicker, 0);
	controller->Ticker();
	controller->Ticker();
	// Still nothing typed, since two tics are less than the delay before the first letter.
	EXPECT_EQ(screen->ShownCharacters(), 0);
	Key(controller);
	EXPECT_EQ(screen->ShownCharacters(), screen->mTextLength);
	// The first accepted key completes the text without ending the screen; it takes the second one
	// to make Ticker return false.
	EXPECT_TRUE(controller->Ticker());
	Key(controller);
	EXPECT_FALSE(controller->Ticker());
	controller->Destroy();
}

TEST_F(Intermission, TypingAtSpeedZeroShowsTheWholeText)
{
	Parse("intermission Seq { TextScreen { Text = \"ABCD\" textspeed = 0 TextDelay = 0 } }\n");
	DIntermissionController *controller = F_CreateNamedIntermission(FName("Seq"));
	ASSERT_NE(controller, nullptr);
	auto *screen = static_cast<DIntermissionScreenText *>(controller->Screen());
	// No tic has run yet: with no delay and no time per letter the text is complete from the
	// start. Drawing follows to put that state through the drawing code too.
	EXPECT_EQ(screen->ShownCharacters(), screen->mTextLength);
	controller->Drawer();
	controller->Destroy();
}

TEST_F(Intermission, AFadeInStartsBlackAndEndsClear)
{
	const int pic = Picture("FADEPIC", 320, 200);
	Parse("intermission Seq { Fader { Background = \"FADEPIC\" Time = 2 FadeType = FadeIn } }\n");
	DIntermissionController *controller = F_CreateNamedIntermission(FName("Seq"));
	ASSERT_NE(controller, nullptr);
	auto *fader = static_cast<DIntermissionScreenFader *>(controller->Screen());
	controller->Drawer();
	// The value is the strength of the black over the picture: 255 hides it, 0 leaves it clear.
	// The picture is drawn underneath even when nothing of it can be seen.
	EXPECT_EQ(fader->mLastAlpha, 255);
	EXPECT_EQ(CommandsShowing(pic), 1);
	// The fade lasts 2 seconds, 70 tics, so after 69 a trace of black must be left.
	for (int i = 0; i < 69; i++)
		EXPECT_TRUE(controller->Ticker());
	NewFrame();
	controller->Drawer();
	EXPECT_GT(fader->mLastAlpha, 0);
	// Set by hand, as a 70th Ticker call could end the screen before its last state is drawn.
	fader->mTicker = 70;
	controller->Drawer();
	EXPECT_EQ(fader->mLastAlpha, 0);
	controller->Destroy();
}

TEST_F(Intermission, AScrollerPairIsLaidOutAsTallAsA43Picture)
{
	Picture("SCR1", 320, 200);
	Picture("SCR2", 320, 200);
	Parse("intermission Seq { scroller { Background = \"SCR1\" Background2 = \"SCR2\" ScrollDirection = "
	      "Right } }\n"
	      "intermission Zero { scroller { Background = \"SCR1\" Background2 = \"SCR2\" ScrollTime = 0 } }\n");
	DIntermissionController *controller = F_CreateNamedIntermission(FName("Seq"));
	ASSERT_NE(controller, nullptr);
	auto *scroller = static_cast<DIntermissionScreenScroller *>(controller->Screen());
	double pos1 = -1, pos2 = -1;
	int height = 0;
	ASSERT_TRUE(scroller->Layout(&pos1, &pos2, &height));
	// A 320 by 200 picture fills a 4:3 screen with pixels taller than wide, so in square units it
	// is 240 high.
	EXPECT_EQ(height, 240);
	EXPECT_EQ(pos1, 0);
	EXPECT_EQ(pos2, 320);
	controller->Destroy();

	// A scroll of no length stands at its end from the start.
	controller = F_CreateNamedIntermission(FName("Zero"));
	ASSERT_NE(controller, nullptr);
	ASSERT_TRUE(
	    static_cast<DIntermissionScreenScroller *>(controller->Screen())->Layout(&pos1, &pos2, &height));
	// At the end of the scroll the first picture has moved out by its whole width and the second
	// fills the screen.
	EXPECT_EQ(pos1, -320);
	EXPECT_EQ(pos2, 0);
	controller->Drawer();
	controller->Destroy();
}

// The pair before its scroll on a 640x400 screen, as wide as the 4:3 rectangle they fill: with
// square pixels that rectangle is 533 wide in the middle, with the screen taken as 4:3 it is the
// whole screen, which the first picture covers across (the height's factor alone left a band).
TEST_F(Intermission, AScrollerFillsTheFullScreenRectangleAcrossAtAForcedAspect)
{
	Picture("SCR1", 320, 200);
	const int second = Picture("SCR2", 320, 200);
	Parse("intermission Seq { scroller { Background = \"SCR1\" Background2 = \"SCR2\" ScrollDirection = "
	      "Left InitialDelay = -10 ScrollTime = -100 } }\n");
	FBaseCVar *aspect = FindConsoleVariable("vid_aspect");
	ASSERT_NE(aspect, nullptr);
	// The CVar outlives the test, so its text is kept and set again after the last case.
	const FString saved = aspect->GetValueText(-1);
	// For 400 lines a 4:3 rectangle is 533.3 wide, which leaves 53.3 on either side of 640. The
	// expected edges are rounded, within the tolerance of 1.
	struct
	{
		const char *Aspect;
		float Left, Right;
	} cases[] = {{"0", 53.5f, 586.5f}, {"3", 0.f, 640.f}};
	for (const auto &c : cases)
	{
		aspect->SetValue(c.Aspect);
		DIntermissionController *controller = F_CreateNamedIntermission(FName("Seq"));
		ASSERT_NE(controller, nullptr);
		Screen2D->ClearCommands();
		Screen2D->Begin(640, 400);
		controller->Drawer();
		// The first picture's quad: the second waits to its left, outside the clip.
		float left = 1e9f, right = -1e9f;
		for (unsigned i = 0; i < Screen2D->Commands.Size(); i++)
		{
			const F2DCommand &cmd = Screen2D->Commands[i];
			if (cmd.Texture == nullptr || cmd.Texture == TexMan.GetGameTexture(second)) continue;
			for (int v = 0; v < cmd.VertCount; v++)
			{
				left = std::min(left, Screen2D->Vertices[unsigned(cmd.VertIndex + v)].x);
				right = std::max(right, Screen2D->Vertices[unsigned(cmd.VertIndex + v)].x);
			}
		}
		EXPECT_NEAR(left, c.Left, 1.0) << "vid_aspect " << c.Aspect;
		EXPECT_NEAR(right, c.Right, 1.0) << "vid_aspect " << c.Aspect;
		controller->Destroy();
	}
	aspect->SetValue(saved.GetText());
	NewFrame();
}

TEST_F(Intermission, ALeadingWiperShowsNoScreenOfItsOwn)
{
	Parse("intermission Seq { Wiper { WipeType = Burn } image { Time = 1 } }\n");
	DIntermissionController *controller = F_CreateNamedIntermission(FName("Seq"));
	ASSERT_NE(controller, nullptr);
	// The wiper has already run when the controller is returned, without a call to Ticker.
	EXPECT_EQ(WipeRequested, -3);
	// The index points past the action being shown: the wiper was 0, the image on screen is 1, the
	// next would be 2.
	EXPECT_EQ(controller->mActionIndex, 2);
	EXPECT_EQ(controller->Screen()->GetClass(), RUNTIME_CLASS(DIntermissionScreen));
	controller->Destroy();
}

// The subtitle box darkens what is under it to half: drawn over white, the box away from its
// text is grey, not black.
TEST_F(Intermission, TheSubtitleBoxDarkensTheScreenBehindItToHalf)
{
	testsupport::FBlockFont font("SUBTITLEFONT");
	Screen2D->ClearCommands();
	DrawFullscreenSubtitle(&font, "A SUBTITLE");
	// White and opaque all over, so whatever is darker afterwards was drawn by the subtitle.
	std::vector<uint32_t> pixels(320 * 200, 0xFFFFFFFFu);
	swrenderer::RasterizeDrawList(*Screen2D, pixels.data(), 320, 200, 320);
	// The box spans the screen's width less a twentieth on each side, and its bottom is nine
	// tenths down; the text starts at its left.
	const uint32_t inBox = pixels[size_t(170) * 320 + 290];
	EXPECT_NEAR(int((inBox >> 16) & 0xFF), 128, 2);
	EXPECT_NEAR(int(inBox & 0xFF), 128, 2);
	EXPECT_EQ(pixels[size_t(100) * 320 + 290], 0xFFFFFFFFu);
}

TEST_F(Intermission, MultiplayerOverlaysNeverDraw)
{
	const int always = Picture("OVA", 10, 10);
	// The picture exists, so a count of 0 comes from the condition and not from a missing texture.
	const int never = Picture("OVB", 10, 10);
	Parse("intermission Seq { image { Draw = \"OVA\", 1, 1 DrawConditional = \"Multiplayer\", \"OVB\", 2, 2 "
	      "} }\n");
	DIntermissionController *controller = F_CreateNamedIntermission(FName("Seq"));
	ASSERT_NE(controller, nullptr);
	controller->Drawer();
	EXPECT_EQ(CommandsShowing(always), 1);
	EXPECT_EQ(CommandsShowing(never), 0);
	controller->Destroy();
}

TEST_F(Intermission, AnEndingKeepsItsLastScreenAndAnOrdinarySequenceEnds)
{
	Parse("intermission Seq { image { Time = -1 } }\n");
	DIntermissionController *plain = F_CreateIntermission(FindIntermission(FName("Seq")), false, false);
	ASSERT_NE(plain, nullptr);
	// A time of -1 is one tic, so the first Ticker call already ends the sequence.
	EXPECT_FALSE(plain->Ticker());
	plain->Destroy();
	// The last argument marks an ending. After its one tic there is nothing to go on to, and the
	// image stays as long as the controller is ticked.
	DIntermissionController *ending = F_CreateIntermission(FindIntermission(FName("Seq")), false, true);
	ASSERT_NE(ending, nullptr);
	for (int i = 0; i < 100; i++)
		ASSERT_TRUE(ending->Ticker());
	EXPECT_NE(ending->Screen(), nullptr);
	ending->Destroy();
}

TEST_F(Intermission, ARingOfLinksWithoutActionsEnds)
{
	// A and B link to each other and have nothing to show. After Start's single tic the controller
	// follows the links and must notice the ring, or that one Ticker call would not return.
	Parse("intermission A { Link = B }\nintermission B { Link = A }\n"
	      "intermission Start { image { Time = -1 } Link = A }\n");
	DIntermissionController *controller = F_CreateNamedIntermission(FName("Start"));
	ASSERT_NE(controller, nullptr);
	EXPECT_EQ(TicsUntilDone(controller, 10), 1);
	controller->Destroy();
	// Starting inside the ring finds no screen at all, so no controller is made.
	EXPECT_EQ(F_CreateNamedIntermission(FName("A")), nullptr);
}

TEST_F(Intermission, ClearingTheTableEndsTheControllersThatRunIt)
{
	Parse("intermission Seq { image { Time = 10 } }\n");
	DIntermissionController *controller = F_CreateNamedIntermission(FName("Seq"));
	ASSERT_NE(controller, nullptr);
	ClearIntermissionDescriptors();
	// The controller's pointer to the sequence is dropped as well, since the sequence it ran no
	// longer exists.
	EXPECT_TRUE(controller->IsDestroyed());
	EXPECT_EQ(controller->mDesc, nullptr);
}

TEST_F(Intermission, EveryCutOfTheBaseArchivesSequencesIsReadOrRefusedCleanly)
{
	const std::string path =
	    std::string(TARVEX_SOURCE_DIR) + "/resources/tarvex/mapinfo/doomintermissions.txt";
	std::ifstream file(path);
	ASSERT_TRUE(file.good()) << path;
	const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
	// The uncut text comes first and must read without an error, which shows that the failures
	// allowed below come from the cutting.
	Parse(text);
	FIntermissionDescriptor *cast = FindIntermission(FName("Doom2Cast"));
	ASSERT_NE(cast, nullptr);
	EXPECT_EQ(cast->mActions.Size(), 17u);
	// The cast links to itself and so repeats. Unlike the ring without actions this is a valid
	// loop, since it has screens to show.
	EXPECT_EQ(cast->mLink, FName("Doom2Cast"));
	// Cuts at lengths 0, 7, 14 and so on end the text inside names, strings, numbers and blocks
	// alike.
	for (size_t cut = 0; cut < text.size(); cut += 7)
	{
		// What the cut before left behind must not help or hinder this one.
		ClearIntermissionDescriptors();
		// A recoverable error is an accepted answer to a broken text. Another kind of exception is
		// not caught here and fails the test.
		try
		{
			Parse(text.substr(0, cut));
		}
		catch (CRecoverableError &)
		{
		}
	}
}
