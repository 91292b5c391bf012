// The HUD message kinds in game tics and in the draw list: where their blocks go, when they hold,
// fade and expire, how a type-on line appears, the centred message with its console lines, and
// the layers saved and read back.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "framework/drawing2d/drawlist2d.h"
#include "framework/drawing2d/fonts/font.h"
#include "framework/drawing2d/services2d.h"
#include "framework/console/cvars.h"
#include "framework/scriptruntime/objects/serializer.h"
#include "framework/textures/gametexture.h"
#include "framework/utility/printf.h"
#include "framework/utility/services/drawer2dservice.h"
#include "framework/utility/services/fontservice.h"
#include "framework/utility/services/hudmessagerecord.h"
#include "presentation/hud/hudmessages.h"
#include "presentation/hud/statusbar.h"
#include "simulation/records/gameglobals.h"
#include "simulation/records/player.h"
#include "blockfont.h"
#include "testscope.h"

// The fixture swaps the global small font, draw list and status bar for its own; the tests drive
// messages by Tick and Draw and read glyph corners back from the list's vertices. A message a test
// makes and never attaches is destroyed by that test, while one put into a layer of
// StatusBar->Messages is left to the bar. Durations go in as seconds and are checked as tics, 35
// to the second. The State values expected are 0 fading in, 1 holding, 2 fading out and 3 typing
// on.
EXTERN_CVAR(Float, con_midtime);

namespace
{
	std::string Printed;
	// Appends, since one message may arrive in several calls; a test that checks a later print
	// must clear Printed first.
	int Capture(int, const char *text)
	{
		Printed += text;
		return int(strlen(text));
	}

	class HUDMessageTest : public ::testing::Test
	{
	protected:
		static void SetUpTestSuite() { StartTestRegistry(); }
		static void TearDownTestSuite() { StopTestRegistry(); }

		void SetUp() override
		{
			if (!C_CVarCallbacksEnabled()) C_RunCVarCallbacks();
			V_Install2DServices();
			OldFont = SmallFont;
			SmallFont = &Font;
			OldScreen = Screen2D;
			Screen2D = &List;
			Screen2D->ClearCommands();
			Screen2D->Begin(640, 400);
			StatusBar = static_cast<DBaseStatusBar *>(RUNTIME_CLASS(DBaseStatusBar)->CreateNew());
			Printed.clear();
			OldHook = SetPrintStringHook(Capture);
		}
		void TearDown() override
		{
			// The hook goes first so that nothing printed during teardown reaches Printed. The old
			// font and screen must come back because Font and List die with the fixture.
			SetPrintStringHook(OldHook);
			StatusBar->Destroy();
			StatusBar = nullptr;
			Screen2D->End();
			Screen2D->ClearCommands();
			Screen2D = OldScreen;
			SmallFont = OldFont;
			con_midtime->ResetToDefault();
			FontService.Install(nullptr);
			Drawer2DService.Install(nullptr);
		}

		template <class T> static T *Make() { return static_cast<T *>(RUNTIME_CLASS(T)->CreateNew()); }
		// With hw and hh at 0, x and y are fractions of the screen; otherwise they are units of a
		// virtual screen of that size. The 11 is the text colour and a hold of 0 has no end.
		DHUDMessage *Plain(const char *text, int hw, int hh, float x, float y, float hold = 0)
		{
			auto *m = Make<DHUDMessage>();
			m->Init(&Font, text, hw, hh, 11, x, y, hold);
			return m;
		}

		// The top-left corners of the glyph quads drawn since the list was cleared.
		static std::vector<std::pair<int, int>> Glyphs()
		{
			std::vector<std::pair<int, int>> out;
			for (const F2DCommand &cmd : Screen2D->Commands)
			{
				if (cmd.Texture == nullptr) continue;
				// A glyph is a quad of four vertices with its top-left corner first; the v + 3
				// bound keeps an incomplete last quad from being read.
				for (int v = cmd.VertIndex; v + 3 < cmd.VertIndex + cmd.VertCount; v += 4)
				{
					const F2DVertex &a = Screen2D->Vertices[v];
					out.push_back({int(std::lround(a.x)), int(std::lround(a.y))});
				}
			}
			// Sorted by x and then y, so the expected order does not depend on the drawing order.
			std::sort(out.begin(), out.end());
			return out;
		}
		static std::vector<std::pair<int, int>> DrawOnce(DHUDMessageBase *msg, int bottom = 400)
		{
			Screen2D->ClearCommands();
			msg->Draw(bottom, 1);
			return Glyphs();
		}

		testsupport::FBlockFont Font{"HUDMESSAGETEST"};
		FFont *OldFont = nullptr;
		FDrawList2D List;
		FDrawList2D *OldScreen = nullptr;
		PrintStringFunc OldHook = nullptr;
	};

	TEST_F(HUDMessageTest, PositionsPlaceTheBlockByTheirFirstDecimal)
	{
		// 320 x 240 onto 640 x 480: every HUD unit is two pixels.
		Screen2D->End();
		Screen2D->Begin(640, 480);
		// The decimals .4 in x and .0 in y both centre. AB is 16 units wide and 10 high, so it
		// starts at 160 - 8 = 152 and 120 - 5 = 115, doubled to (304, 230).
		DHUDMessage *centred = Plain("AB", 320, 240, 160.4f, 120.f);
		EXPECT_TRUE(centred->CenterX);
		EXPECT_FLOAT_EQ(centred->Left, 160.f);
		const auto atCentre = DrawOnce(centred, 480);
		ASSERT_EQ(atCentre.size(), 2u);
		EXPECT_EQ(atCentre[0], std::make_pair(304, 230)) << "centred on (160, 120)";
		EXPECT_EQ(atCentre[1], std::make_pair(320, 230));

		DHUDMessage *ending = Plain("AB", 320, 240, 160.2f, 120.1f);
		EXPECT_FALSE(ending->CenterX);
		const auto atEnd = DrawOnce(ending, 480);
		ASSERT_EQ(atEnd.size(), 2u);
		EXPECT_EQ(atEnd[0], std::make_pair(288, 240)) << "ends at 160, starts at 120";

		// Without a virtual size, a negative value gives the fraction at which the block starts:
		// 0.5 of 640 is 320 and 0.25 of 480 is 120.
		DHUDMessage *middle = Plain("AB", 0, 0, -0.5f, -0.25f);
		EXPECT_FALSE(middle->CenterX);
		const auto atMiddle = DrawOnce(middle, 480);
		ASSERT_EQ(atMiddle.size(), 2u);
		EXPECT_EQ(atMiddle[0], std::make_pair(320, 120)) << "starts at the middle, a quarter down";

		DHUDMessage *far = Plain("AB", 0, 0, 3.f, 0.f);
		EXPECT_TRUE(far->CenterX);
		EXPECT_FLOAT_EQ(far->Left, 0.5f);
		EXPECT_EQ(DrawOnce(far, 480)[0], std::make_pair(312, 0));
		for (DHUDMessage *m : {centred, ending, middle, far})
			m->Destroy();
	}

	TEST_F(HUDMessageTest, CentredLinesCentreOnTheBlock)
	{
		Screen2D->End();
		Screen2D->Begin(640, 480);
		DHUDMessage *m = Plain("ABCD AB", 320, 240, 160.4f, 120.f);
		m->WrapWidth = 40;
		m->WrapText(m->SourceText);
		ASSERT_EQ(m->NumLines, 2);
		EXPECT_EQ(m->Width, 32);
		EXPECT_EQ(m->Height, 20);
		const auto drawn = DrawOnce(m, 480);
		ASSERT_EQ(drawn.size(), 6u);
		EXPECT_EQ(drawn.front(), std::make_pair(288, 220)) << "the long line from 144";
		EXPECT_TRUE(std::find(drawn.begin(), drawn.end(), std::make_pair(304, 240)) != drawn.end())
		    << "the short one from 152";
		m->Destroy();
	}

	TEST_F(HUDMessageTest, HoldFadeAndExpiryInTics)
	{
		DHUDMessage *forever = Plain("A", 0, 0, 0.5f, 0.5f, 0);
		for (int i = 0; i < 500; i++)
			ASSERT_FALSE(forever->Tick());
		DHUDMessage *second = Plain("A", 0, 0, 0.5f, 0.5f, 1);
		for (int i = 0; i < 35; i++)
			ASSERT_FALSE(second->Tick()) << i;
		EXPECT_TRUE(second->Tick()) << "a second is 35 tics";

		// Unlike in the plain message above, a hold of 0 here means no hold at all, not one
		// without end.
		auto *gone = Make<DHUDMessageFadeOut>();
		gone->Init(&Font, "A", 0, 0, 11, 0.5f, 0.5f, 0, 0);
		EXPECT_TRUE(gone->Tick()) << "hold 0 and fade 0 end at the first tic";

		auto *fading = Make<DHUDMessageFadeOut>();
		// 4 / 35 of a second is four tics. The first tic only enters State 2, the next three fade
		// the line, and the fifth reports it expired.
		fading->Init(&Font, "A", 0, 0, 11, 0.5f, 0.5f, 0, 4 / 35.f);
		EXPECT_FALSE(fading->Tick());
		EXPECT_EQ(fading->State, 2);
		EXPECT_FALSE(fading->Tick());
		EXPECT_FALSE(fading->Tick());
		EXPECT_FALSE(fading->Tick());
		EXPECT_TRUE(fading->Tick());

		auto *instant = Make<DHUDMessageFadeInOut>();
		instant->Init(&Font, "A", 0, 0, 11, 0.5f, 0.5f, 1, 0, 1);
		EXPECT_EQ(instant->State, 1) << "no fade-in: holding from the start";
		auto *slow = Make<DHUDMessageFadeInOut>();
		// The last three arguments are hold, fade-in and fade-out. Two tics of fade-in stay in
		// State 0; the third starts the hold and counts Tics from 0 again.
		slow->Init(&Font, "A", 0, 0, 11, 0.5f, 0.5f, 1, 2 / 35.f, 1);
		EXPECT_EQ(slow->State, 0);
		slow->Tick();
		slow->Tick();
		EXPECT_EQ(slow->State, 0);
		slow->Tick();
		EXPECT_EQ(slow->State, 1);
		EXPECT_EQ(slow->Tics, 0);
		for (DHUDMessage *m :
		     {forever, second, static_cast<DHUDMessage *>(gone), static_cast<DHUDMessage *>(fading),
		      static_cast<DHUDMessage *>(instant), static_cast<DHUDMessage *>(slow)})
			m->Destroy();
	}

	TEST_F(HUDMessageTest, AFadingLineDrawsAtItsShareOfTheAlpha)
	{
		auto *m = Make<DHUDMessageFadeOut>();
		m->Init(&Font, "A", 0, 0, 11, 0.5f, 0.5f, 0, 4 / 35.f);
		m->Tick(); // fading, Tics 0
		m->Tick(); // Tics 1: three quarters left
		Screen2D->ClearCommands();
		m->Draw(400, 1);
		ASSERT_FALSE(Screen2D->Vertices.Size() == 0);
		// One of four fade tics is spent, so the top byte, the alpha, is 3/4 of 255, about 191,
		// with either rounding accepted.
		EXPECT_NEAR(Screen2D->Vertices[0].color0 >> 24, 191, 1);
		m->Destroy();
	}

	TEST_F(HUDMessageTest, ATwoCharacterLineTypesOnThenHolds)
	{
		auto *m = Make<DHUDMessageTypeOnFadeOut>();
		m->Init(&Font, "AB", 0, 0, 11, 0.5f, 0.5f, 1 / 35.f, 1, 1);
		m->TypeOnTime = 1; // one tic a character
		// The first tic shows nothing, then each adds one character. The line is whole at the
		// third tic, yet State leaves 3 only at the fifth, so State 3 does not mean an unfinished
		// line.
		const size_t expectGlyphs[] = {0, 1, 2, 2, 2};
		const int expectState[] = {3, 3, 3, 3, 1};
		for (int tic = 0; tic < 5; tic++)
		{
			EXPECT_FALSE(m->Tick());
			EXPECT_EQ(m->State, expectState[tic]) << "tic " << tic + 1;
			EXPECT_EQ(DrawOnce(m).size(), expectGlyphs[tic]) << "tic " << tic + 1;
		}
		auto *empty = Make<DHUDMessageTypeOnFadeOut>();
		empty->Init(&Font, "", 0, 0, 11, 0.5f, 0.5f, 0, 1, 1);
		// At 0 the typed count would never grow, so Init puts a minimum in its place. The expected
		// value is the float 0.1f widened to double, which differs from 0.1.
		EXPECT_DOUBLE_EQ(empty->TypeOnTime, 0.1f) << "a type time of 0 still advances";
		EXPECT_TRUE(empty->Tick()) << "no lines: expired at once";
		m->Destroy();
		empty->Destroy();
	}

	TEST_F(HUDMessageTest, AColourEscapeIsTypedWithTheCharacterAfterIt)
	{
		auto *m = Make<DHUDMessageTypeOnFadeOut>();
		// The literal is split after the escape because D, B and C are hex digits and would be
		// read as part of its number.
		m->Init(&Font,
		        "A\x1c"
		        "DBC",
		        0, 0, 11, 0.5f, 0.5f, 0, 1, 1);
		m->TypeOnTime = 1;
		m->Tick();
		m->Tick();
		EXPECT_EQ(m->LineVisible, 1);
		m->Tick();
		// LineVisible counts bytes, not glyphs: one for A, then three in a single step make 4, so
		// the visible text does not stop in the middle of an escape.
		EXPECT_EQ(m->LineVisible, 4) << "escape, colour code and B";
		m->Tick();
		EXPECT_EQ(m->LineVisible, 5);
		m->Destroy();
	}

	TEST_F(HUDMessageTest, ARewrapWhileTypingResumesAtTheTypedCount)
	{
		auto *m = Make<DHUDMessageTypeOnFadeOut>();
		m->Init(&Font, "ABC DEF", 0, 0, 11, 0.5f, 0.5f, 0, 1, 1);
		m->TypeOnTime = 1;
		for (int i = 0; i < 6; i++)
			m->Tick();
		EXPECT_EQ(m->LineVisible, 5);
		Screen2D->End();
		Screen2D->Begin(32, 400); // four characters a line
		m->ScreenSizeChanged();
		ASSERT_EQ(m->NumLines, 2);
		EXPECT_EQ(m->State, 3);
		EXPECT_EQ(m->CurrLine, 1);
		// Six tics typed five characters, the space among them. The first line is now ABC without
		// that space, so 5 - 3 leaves two here.
		EXPECT_EQ(m->LineVisible, 2);
		m->Destroy();
	}

	TEST_F(HUDMessageTest, TheMidPrintHoldsForConMidtimeWithItsConsoleLines)
	{
		con_midtime->SetValue(UCVarValue{.Float = 2.f}, CVAR_Float);
		C_MidPrint(nullptr, "A SECRET", false);
		DHUDMessageBase *head = StatusBar->Messages[0];
		ASSERT_NE(head, nullptr);
		EXPECT_EQ(head->SBarID, MidPrintMessageID);
		auto *m = static_cast<DHUDMessage *>(head);
		EXPECT_EQ(m->HoldTics, 70);
		EXPECT_EQ(m->Font, &Font);
		const std::string dashes(40, '-');
		// The text stands between two rules of 40 dashes, opened by a colour escape; L is no hex
		// digit, so this literal needs no split.
		EXPECT_EQ(Printed, "\x1cL" + dashes + "\nA SECRET\n" + dashes + "\n");

		// Passing true as the last argument gives text colour 4. The message takes the old one's
		// place in layer 0 instead of queueing through Next.
		C_MidPrint(nullptr, "ANOTHER", true);
		ASSERT_NE(StatusBar->Messages[0], nullptr);
		EXPECT_EQ(StatusBar->Messages[0]->Next, nullptr) << "the new one replaces the old";
		EXPECT_EQ(static_cast<DHUDMessage *>(StatusBar->Messages[0])->TextColor, 4);

		Printed.clear();
		C_MidPrint(nullptr, nullptr, false);
		EXPECT_EQ(StatusBar->Messages[0], nullptr);
		EXPECT_EQ(Printed, "") << "a removal prints nothing";
	}

	TEST_F(HUDMessageTest, ThePlayerNameHoldsTwoSecondsInGoldForOneselfAndRedForOthers)
	{
		players[0].UserName = "Alice";
		players[1].UserName = "Bob";
		consoleplayer = 0;
		for (int shown : {0, 1})
		{
			StatusBar->CPlayer = &players[shown];
			ST_ShowPlayerName();
			DHUDMessageBase *head = StatusBar->Messages[0];
			ASSERT_NE(head, nullptr);
			EXPECT_EQ(head->SBarID, PlayerNameMessageID);
			EXPECT_EQ(head->Next, nullptr) << "the new name replaces the old";
			auto *m = dynamic_cast<DHUDMessageFadeOut *>(head);
			ASSERT_NE(m, nullptr);
			EXPECT_STREQ(m->SourceText.GetText(), shown == 0 ? "Alice" : "Bob");
			EXPECT_EQ(m->TextColor, shown == 0 ? 5 : 3);
			EXPECT_EQ(m->HoldTics, 70);
			EXPECT_EQ(m->FadeOutTics, 12);
			// x 1.5: the middle, each line centred on it.
			EXPECT_FLOAT_EQ(m->Left, 0.5f);
			EXPECT_TRUE(m->CenterX);
			EXPECT_FLOAT_EQ(m->Top, 0.92f);
		}
		// The players array is global, so the bar lets go of its player and both records are reset
		// for later tests.
		StatusBar->CPlayer = nullptr;
		players[0] = player_t();
		players[1] = player_t();
	}

	TEST_F(HUDMessageTest, LevelScriptRecordsBecomeTheirKind)
	{
		FHudMessageRecord record;
		record.Kind = FHudMessageRecord::TypeOn;
		record.Font = &Font;
		record.Text = "HELLO";
		record.X = 0.5;
		record.Y = 0.5;
		record.HoldTime = 1;
		record.TypeOnTime = 0.05;
		record.FadeOutTime = 0.5;
		record.Alpha = 0.5;
		record.Additive = true;
		HUD_AttachMessage(record, 0xFF000001u, 1);
		auto *m = dynamic_cast<DHUDMessageTypeOnFadeOut *>(StatusBar->Messages[1]);
		ASSERT_NE(m, nullptr);
		EXPECT_EQ(m->SBarID, 0xFF000001u);
		EXPECT_EQ(m->FadeOutTics, 17);
		EXPECT_DOUBLE_EQ(m->Alpha, 1.0) << "the alpha only with its flag";
		EXPECT_EQ(m->Style, LegacyRenderStyle(7));
		record.Kind = FHudMessageRecord::FadeInOut;
		// With the flag on, the record's 0.5 is used. The same id and layer replace the type-on
		// message, so m is not read after this attach.
		record.SetAlpha = true;
		HUD_AttachMessage(record, 0xFF000001u, 1);
		auto *f = dynamic_cast<DHUDMessageFadeInOut *>(StatusBar->Messages[1]);
		ASSERT_NE(f, nullptr);
		EXPECT_EQ(f->Next, nullptr);
		EXPECT_DOUBLE_EQ(f->Alpha, 0.5);
	}

	// Callers search the result for text without a space after the colon, so they depend on the
	// writer's compact form. The check is an EXPECT because a fatal ASSERT cannot stand in a
	// function that returns a value.
	std::string SaveMessages()
	{
		FSerializer writer;
		EXPECT_TRUE(writer.OpenWriter(false));
		ST_SerializeMessages(writer);
		std::string text = writer.GetOutput();
		writer.Close();
		return text;
	}

	// Objects are read before the layers that refer to them, and the order must stay so. A failed
	// ASSERT here leaves only this helper; the calling test goes on.
	void LoadMessages(const std::string &text)
	{
		FSerializer reader;
		ASSERT_TRUE(reader.OpenReader(text.c_str(), text.size()));
		reader.ReadObjects(false);
		ST_SerializeMessages(reader);
		reader.Close();
	}

	TEST_F(HUDMessageTest, MessagesAreSavedOnlyWhenThereAreAny)
	{
		EXPECT_EQ(SaveMessages().find("hudmessages"), std::string::npos);
		auto *typed = Make<DHUDMessageTypeOnFadeOut>();
		typed->Init(&Font, "ABC", 320, 200, 5, 160.4f, 20.f, 0.f, 2.f, 1.f);
		typed->LineVisible = 2;
		StatusBar->AttachMessage(typed, 7, 0);
		StatusBar->AttachMessage(Plain("DE", 0, 0, 0.5f, 0.5f, 3), 0, 2);
		std::string text = SaveMessages();
		ASSERT_NE(text.find("hudmessages"), std::string::npos) << text;
		StatusBar->DetachAllMessages();

		// The saved type-on line shows more than it has: the load clamps it.
		const size_t at = text.find("\"linevisible\":2");
		ASSERT_NE(at, std::string::npos) << text;
		// 15 is the length of the text being replaced. ABC has three characters, so 99 has to come
		// down to LineLen, 3.
		text.replace(at, 15, "\"linevisible\":99");
		LoadMessages(text);
		auto *back = dynamic_cast<DHUDMessageTypeOnFadeOut *>(StatusBar->Messages[0]);
		ASSERT_NE(back, nullptr);
		EXPECT_EQ(back->SBarID, 7u);
		EXPECT_EQ(back->NumLines, 1) << "wrapped again";
		EXPECT_EQ(back->LineLen, 3);
		EXPECT_EQ(back->LineVisible, 3);
		EXPECT_TRUE(back->CenterX);
		EXPECT_EQ(back->TextColor, 5);
		auto *plain = dynamic_cast<DHUDMessage *>(StatusBar->Messages[2]);
		ASSERT_NE(plain, nullptr);
		EXPECT_EQ(plain->HoldTics, 105);
		EXPECT_EQ(StatusBar->Messages[1], nullptr);
	}

	TEST_F(HUDMessageTest, ASavedLayerOfAnotherClassIsRefused)
	{
		StatusBar->AttachMessage(Plain("DE", 0, 0, 0.5f, 0.5f, 3), 0, 0);
		std::string text = SaveMessages();
		// The quotes keep longer class names that begin the same way from matching, and bring the
		// length to 12. The replacement names a class that exists but is no message.
		const size_t at = text.find("\"HUDMessage\"");
		ASSERT_NE(at, std::string::npos) << text;
		text.replace(at, 12, "\"BaseStatusBar\"");
		StatusBar->DetachAllMessages();
		EXPECT_ANY_THROW(LoadMessages(text)) << "the refusal is a counted reading error";
		EXPECT_EQ(StatusBar->Messages[0], nullptr);
	}
} // namespace
