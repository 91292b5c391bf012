// The game's notify lines: the line limit, no lines from the title pages or with show_messages
// off, and the fade of the last tics.
#include <gtest/gtest.h>

#include "framework/drawing2d/drawlist2d.h"
#include "framework/drawing2d/fonts/font.h"
#include "framework/drawing2d/services2d.h"
#include "framework/console/cvars.h"
#include "framework/console/dispatch.h"
#include "framework/utility/services/drawer2dservice.h"
#include "framework/utility/services/fontservice.h"
#include "presentation/hud/notifylines.h"
#include "blockfont.h"
#include "testscope.h"

EXTERN_CVAR(Int, con_notifylines);
EXTERN_CVAR(Bool, show_messages);

namespace
{
	// A font without glyphs: every text is as wide as nothing, so each message is one line.
	class FEmptyFont : public FFont
	{
	public:
		FEmptyFont() : FFont(-1, FName("NOTIFYTEST")) { FontHeight = 8; }
	};

	class NotifyLinesTest : public ::testing::Test
	{
	protected:
		static void SetUpTestSuite() { StartTestRegistry(); }
		static void TearDownTestSuite() { StopTestRegistry(); }

		void SetUp() override
		{
			if (!C_CVarCallbacksEnabled()) C_RunCVarCallbacks();
			Screen2D->Begin(640, 400);
			OldFont = SmallFont;
			OldLanguageFont = AlternativeSmallFont;
			SmallFont = &Font;
			AlternativeSmallFont = nullptr;
			OldState = gamestate;
			gamestate = GameState_Level;
			NotifyLines.Lines.Clear();
		}
		void TearDown() override
		{
			NotifyLines.Lines.Clear();
			con_notifylines->ResetToDefault();
			SmallFont = OldFont;
			AlternativeSmallFont = OldLanguageFont;
			gamestate = OldState;
			Screen2D->End();
			FontService.Install(nullptr);
			Drawer2DService.Install(nullptr);
		}

		FEmptyFont Font;
		FFont *OldFont = nullptr;
		FFont *OldLanguageFont = nullptr;
		int OldState = 0;
	};

	TEST_F(NotifyLinesTest, NoLinesAreAddedWithTheLimitAtZeroAndOneKeepsTheNewest)
	{
		con_notifylines->SetValue(UCVarValue{.Int = 0}, CVAR_Int);
		NotifyLines.Print(2, "first\n");
		EXPECT_EQ(NotifyLines.Lines.Size(), 0u);
		con_notifylines->SetValue(UCVarValue{.Int = 4}, CVAR_Int);
		NotifyLines.Print(2, "first\n");
		NotifyLines.Print(2, "second\n");
		NotifyLines.Print(2, "third\n");
		ASSERT_EQ(NotifyLines.Lines.Size(), 3u);
		con_notifylines->SetValue(UCVarValue{.Int = 1}, CVAR_Int);
		ASSERT_EQ(NotifyLines.Lines.Size(), 1u);
		EXPECT_STREQ(NotifyLines.Lines[0].Text.GetText(), "third\n");
	}

	TEST_F(NotifyLinesTest, TitlePagesAndTheFullConsoleGiveNoLines)
	{
		for (int state : {int(GameState_TitlePage), int(GameState_FullConsole)})
		{
			gamestate = state;
			NotifyLines.Print(2, "hidden\n");
			EXPECT_EQ(NotifyLines.Lines.Size(), 0u) << state;
		}
	}

	TEST_F(NotifyLinesTest, WithShowMessagesOffNothingReachesTheLines)
	{
		show_messages->SetValue(UCVarValue{.Bool = false}, CVAR_Bool);
		NotifyLines.Print(2, "hidden\n");
		EXPECT_EQ(NotifyLines.Lines.Size(), 0u);
		show_messages->ResetToDefault();
		NotifyLines.Print(2, "shown\n");
		ASSERT_EQ(NotifyLines.Lines.Size(), 1u);
		EXPECT_STREQ(NotifyLines.Lines[0].Text.GetText(), "shown\n");
	}

	// A language the game's small font cannot print has a small font of its own, chosen with the
	// language; the lines are broken and drawn in that one.
	TEST_F(NotifyLinesTest, TheLinesAreInTheSmallFontChosenForTheLanguage)
	{
		V_Install2DServices();
		testsupport::FBlockFont language("NOTIFYLANGUAGE");
		AlternativeSmallFont = &language;
		NotifyLines.Print(2, "ABC\n");
		ASSERT_EQ(NotifyLines.Lines.Size(), 1u);
		EXPECT_EQ(NotifyLines.LineHeight, 10);
		Screen2D->ClearCommands();
		NotifyLines.DrawLines();
		int glyphs = 0;
		for (const F2DCommand &cmd : Screen2D->Commands)
			if (language.Owns(cmd.Texture)) glyphs++;
		EXPECT_EQ(glyphs, 3);
	}

	TEST_F(NotifyLinesTest, TheLastSixTicsFadeOut)
	{
		EXPECT_DOUBLE_EQ(FNotifyBuffer::FadeAlpha(3), 0.5);
		EXPECT_DOUBLE_EQ(FNotifyBuffer::FadeAlpha(6), 1.0);
		EXPECT_DOUBLE_EQ(FNotifyBuffer::FadeAlpha(1), 1.0 / 6);
	}
} // namespace
