// The null services answer as "nothing loaded", and a slot hands out the installed provider
// until it is taken back.
#include <gtest/gtest.h>

#include <cstring>

#include "framework/utility/services/drawer2dservice.h"
#include "framework/utility/services/fontservice.h"
#include "framework/utility/services/gamesessionservice.h"
#include "framework/utility/services/menuservice.h"
#include "framework/utility/services/soundservice.h"
#include "framework/utility/services/textureservice.h"
#include "framework/utility/services/translationservice.h"
#include "framework/utility/services/musicservice.h"
#include "framework/utility/services/reverbservice.h"

TEST(NullServices, AnswerAsNothingLoaded)
{
	EXPECT_EQ(TextureService->Count(), 0);
	// The name "-" answers 0 even with nothing loaded, while an unknown name and the empty string
	// both answer -1. A caller that only tests for a negative result therefore accepts "-".
	EXPECT_EQ(TextureService->CheckForTexture("-", 0, 0), 0);
	EXPECT_EQ(TextureService->CheckForTexture("STARTAN2", 0, 0), -1);
	EXPECT_EQ(TextureService->CheckForTexture("", 0, 0), -1);
	EXPECT_EQ(TextureService->Name(1), nullptr);
	EXPECT_EQ(SoundService->FindSound("misc/chat"), 0);
	EXPECT_EQ(SoundService->SoundName(1), nullptr);
	EXPECT_FALSE(MusicService->ChangeMusic("D_RUNNIN", 0, true, true));
	EXPECT_FALSE(MusicService->MusicEnabled());
	EXPECT_EQ(ReverbService->FindEnvironmentByName("Sewer Pipe 2"), -1);
	EXPECT_EQ(ReverbService->FindEnvironmentByID(0x1502), nullptr);
	EXPECT_EQ(FontService->GetFont("SmallFont"), nullptr);
	EXPECT_EQ(FontService->FindFontColor(FName("Red")), 11);
	EXPECT_EQ(FontService->ColorRangeRGB(3), 0xDFDFDFu);
	EXPECT_EQ(TranslationService->FindTranslation(FName("Custom")), -1);
	// The null service hands the saved value back unchanged instead of reporting a failure as
	// FindTranslation does.
	EXPECT_EQ(TranslationService->RemapSavedTranslation(0x10005), 0x10005);
	EXPECT_FALSE(Drawer2DService->ScreenExists());
	EXPECT_FALSE(Drawer2DService->IsDrawingOpen());
	EXPECT_EQ(MenuService->MenuCallDepth(), 0);
	EXPECT_EQ(GameSessionService->GameType(), 0);
	EXPECT_EQ(GameSessionService->GameConfigName(), nullptr);
	EXPECT_FALSE(GameSessionService->StartupMessagesSuppressed());
	EXPECT_FALSE(GameSessionService->CheckGame("doom"));
	EXPECT_FALSE(GameSessionService->CheckCheatmode(true, true));
}

TEST(NullServices, FontBreaksTextIntoOneLineAndSkipsColorCodes)
{
	// The null service accepts a null font and ignores the width limit: the whole text comes back
	// as one entry, with a measured width of 0.
	TDynArray<FBrokenLines> lines = FontService->BreakLines(nullptr, 100, "one two three", true);
	// This must be a fatal check, because the lines after it index entry 0.
	ASSERT_EQ(lines.Size(), 1u);
	EXPECT_EQ(lines[0].Width, 0);
	EXPECT_STREQ(lines[0].Text.GetText(), "one two three");

	struct Case
	{
		const char *text;
		int skipped;
	};
	// The second number is how far the cursor moves. "[Gold]x" takes the six characters through
	// the closing bracket and leaves the cursor on x, while a plain first character takes one.
	// Empty text moves nothing, so the cursor does not pass the terminator, and an unclosed
	// bracket takes the 13 characters up to it.
	for (Case c : {Case{"[Gold]x", 6}, Case{"ax", 1}, Case{"", 0}, Case{"[unterminated", 13}})
	{
		// ParseColorEscape advances this pointer itself, so the distance from the start of the
		// text shows what was consumed.
		const uint8_t *p = reinterpret_cast<const uint8_t *>(c.text);
		EXPECT_EQ(FontService->ParseColorEscape(p), -1) << c.text;
		EXPECT_EQ(p - reinterpret_cast<const uint8_t *>(c.text), c.skipped) << c.text;
	}
}

TEST(ColorText, ParsesTheBuiltInFormsAndNamesThroughTheTextureService)
{
	struct Case
	{
		const char *text;
		int rgb;
	};
	// Of a blank-separated component only its first two characters count, one character stands
	// for itself twice, and a missing component is 0.
	for (Case c : {Case{"#f80", 0xFF8800}, Case{"#123456", 0x123456}, Case{"abcdef", 0xABCDEF},
	               Case{"10 20 130", 0x102013}, Case{"a b c", 0xAABBCC}, Case{"ff 80", 0xFF8000},
	               Case{"12345g", 0x120000}, Case{"#ABCD", 0}, Case{"red", 0}, Case{"", 0}})
	{
		// In the hash form, "#f80" doubles each digit to FF 88 00. "12345g" is not six hex digits,
		// so it is read as a single component: "12" counts and the other two are 0. "#ABCD" has
		// neither three nor six digits and gives 0.
		EXPECT_EQ(V_ColorFromString(c.text), c.rgb) << c.text;
	}

	// A provider replaces what it knows and keeps the null answers for the rest.
	struct NamedColors final : FNullTextureService
	{
		// Count() reads through this address, so replacing this one method is enough to change the
		// count.
		const int32_t *CountAddress() override { return &count; }
		FString LookupColorName(const char *name) override
		{
			// The answer is colour text, not a number; V_ColorFromString still has to parse "ff 00
			// 00" into 0xFF0000.
			return strcmp(name, "red") == 0 ? "ff 00 00" : "";
		}
		int32_t count = 7;
	} named;
	TextureService.Install(&named);
	EXPECT_FALSE(TextureService.IsNull());
	EXPECT_EQ(TextureService->Count(), 7);
	EXPECT_EQ(TextureService->CheckForTexture("-", 0, 0), 0);
	EXPECT_EQ(V_ColorFromString("red"), 0xFF0000);
	EXPECT_EQ(V_ColorFromString("#00f"), 0x0000FF);
	// The slot is shared by the whole program and holds the address of a local object, so it must
	// be emptied before that object goes out of scope.
	TextureService.Install(nullptr);
	EXPECT_TRUE(TextureService.IsNull());
	EXPECT_EQ(V_ColorFromString("red"), 0);
}
