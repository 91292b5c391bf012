// The game's font set-up on freedoom2 as the start-up runs it, and its edge cases on WADs the
// test writes: which glyphs the small font keeps, the fallbacks, the intermission font.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "framework/drawing2d/fonts/fontmanager.h"
#include "framework/drawing2d/fonts/textcolors.h"
#include "framework/console/cvars.h"
#include "framework/utility/engineerrors.h"
#include "framework/filesystem/filesystem.h"
#include "framework/textures/gametexture.h"
#include "framework/textures/palette.h"
#include "framework/textures/texturemanager.h"
#include "framework/textures/textureservices.h"
#include "game/enginemain.h"
#include "game/gamefonts.h"
#include "testfiles.h"
#include "declaredcvars.h"

namespace
{

	struct GameFontTest : ::testing::Test
	{
		testsupport::TempDir Dir;

		void Start(const std::vector<std::string> &more, bool gameFilters = false)
		{
			testsupport::RegisterDeclaredCVarsOnce();
			TDynArray<FString> files;
			files.Push(FString((std::string(TARVEX_SOURCE_DIR) + "/resources/tarvex").c_str()));
			files.Push(FString((std::string(TARVEX_TEST_DATA_DIR) + "/freedoom2.wad").c_str()));
			for (const std::string &f : more)
				files.Push(FString(f.c_str()));
			fileSystem.IwadFirstFile = 1;
			fileSystem.IwadLastFile = 1;
			FileSys::ResourceFilter filter;
			if (gameFilters)
				for (const FString &name : D_GameFilters(GAME_Doom, "doom.freedoom"))
					filter.GameFilters.push_back(name.GetText());
			ASSERT_TRUE(fileSystem.Initialize(files, gameFilters ? &filter : nullptr));
			V_InitPalette();
			R_InitTextureSystem();
			V_InitFontColors(fileSystem);
			V_InitFonts();
			D_InitGameFonts();
			V_ReloadFontTranslations();
			V_UpdateGenericUI(false);
		}
		void TearDown() override
		{
			V_ClearFonts();
			TexMan.DeleteAll();
			R_UninstallTextureServices();
		}
		// The texture the lump of that name became.
		FGameTexture *Graphic(const char *name)
		{
			return TexMan.GetGameTexture(
			    TexMan.CheckForTexture(name, ETextureUse::Graphic, TEXMAN_TryAnyType));
		}
		static FTexture *Source(FFont *font, int code)
		{
			const FFont::CharData *g = font->GlyphAt(code);
			return g != nullptr && g->Picture != nullptr ? g->Picture->GetTexture() : nullptr;
		}
	};

	TEST_F(GameFontTest, FreedoomSmallFontKeepsTheIwadGlyphsAtTheirCodes)
	{
		Start({});
		ASSERT_NE(SmallFont, nullptr);
		EXPECT_EQ(SmallFont->GetKind(), FFont::KindFolder) << "the default folder's glyphs came last";
		char name[24]; // room for any int, which the compiler cannot rule out
		for (int code = 33; code <= 96; code++)
		{
			snprintf(name, sizeof(name), "STCFN%.3d", code);
			FGameTexture *lump = Graphic(name);
			ASSERT_NE(lump, nullptr) << name;
			EXPECT_EQ(Source(SmallFont, code), lump->GetTexture()) << name;
		}
		// Doom's 121 is the bar; Freedoom also has 124, which takes the place.
		EXPECT_EQ(Source(SmallFont, '|'), Graphic("STCFN124")->GetTexture());
		EXPECT_EQ(Source(OriginalSmallFont, '|'), Graphic("STCFN124")->GetTexture());
		// The default folder adds only the codes the IWAD lacks: lower case and accented letters.
		FGameTexture *y = Graphic("fonts/defsmallfont/0079.png");
		ASSERT_NE(y, nullptr);
		EXPECT_EQ(Source(SmallFont, 'y'), y->GetTexture());
		EXPECT_NE(Source(SmallFont, 0xE9), nullptr);
		EXPECT_TRUE(SmallFont->MixedCase());
		EXPECT_NE(OriginalSmallFont, SmallFont);
		// The intermission font is the base archive's list of Doom's WINUM pictures.
		ASSERT_NE(IntermissionFont, nullptr);
		EXPECT_EQ(IntermissionFont->GetName(), FName("IntermissionFont_Doom"));
		EXPECT_EQ(Source(IntermissionFont, '0'), Graphic("WINUM0")->GetTexture());
		EXPECT_EQ(Source(IntermissionFont, '%'), Graphic("WIPCNT")->GetTexture());
		// Fallbacks: no second small font in Freedoom, a console font, translations for all.
		EXPECT_EQ(SmallFont2, SmallFont);
		ASSERT_NE(ConFont, nullptr);
		ASSERT_NE(BigFont, nullptr);
		// The big font is the base archive's folder; the original one the same glyphs, IWAD only.
		EXPECT_EQ(BigFont->GetKind(), FFont::KindFolder);
		EXPECT_NE(BigFont->GlyphAt('A'), nullptr);
		EXPECT_EQ(BigUpperFont, BigFont);
		EXPECT_EQ(int(SmallFont->Translations().Size()), TextColorCount);
		ASSERT_NE(NewConsoleFont, nullptr);
		ASSERT_NE(NewSmallFont, nullptr);
		EXPECT_EQ(ActiveConsoleFont, NewConsoleFont);
		EXPECT_EQ(GameFonts.SmallFont, SmallFont);
		// The original small font's untranslated colour maps onto ramp 22.
		EXPECT_EQ((OriginalSmallFont->Translations()[CR_UNTRANSLATED] >> 16) & 0x3FFF, 22);
		EXPECT_EQ(V_GetFont("dbigfont"), V_GetFont("BigFont"));
	}

	// Freedoom's capitals are red: the base archive's lower case for Doom is red too, so that
	// mixed-case text looks alike untranslated and, under one text colour (whose luminosity range
	// spans both sets), reaches the same brightness.
	TEST_F(GameFontTest, DoomsFallbackLowerCaseMatchesTheIwadsRedCapitals)
	{
		Start({}, true);
		ASSERT_NE(SmallFont, nullptr);
		const int translation = SmallFont->GetColorTranslation(CR_GRAY);
		ASSERT_TRUE(IsLuminosityTranslation(translation));
		struct Look
		{
			int brightestGrey = 0;
			bool onlyRed = true;
		};
		auto look = [&](int code)
		{
			Look l;
			FGameTexture *glyph = SmallFont->GetChar(code, CR_GRAY, nullptr);
			EXPECT_NE(glyph, nullptr) << code;
			if (glyph == nullptr) return l;
			FPixelBuffer bmp = glyph->GetTexture()->GetBgraBitmap(nullptr, nullptr);
			const int n = bmp.Width * bmp.Height;
			std::vector<uint8_t> px(reinterpret_cast<const uint8_t *>(bmp.Data()),
			                        reinterpret_cast<const uint8_t *>(bmp.Data()) + 4 * size_t(n));
			for (int i = 0; i < n; i++)
				if (px[4 * size_t(i) + 3] != 0 && (px[4 * size_t(i)] > 8 || px[4 * size_t(i) + 1] > 8))
					l.onlyRed = false;
			ApplyLuminosityTranslationToPixels(DecodeLuminosityTranslation(translation), px.data(), n);
			for (int i = 0; i < n; i++)
				if (px[4 * size_t(i) + 3] != 0)
					l.brightestGrey = std::max(l.brightestGrey, int(px[4 * size_t(i) + 1]));
			return l;
		};
		int capitals = 0, lower = 0;
		for (int code = 'A'; code <= 'Z'; code++)
		{
			const Look l = look(code);
			capitals = std::max(capitals, l.brightestGrey);
			EXPECT_TRUE(l.onlyRed) << char(code);
		}
		for (int code = 'a'; code <= 'z'; code++)
		{
			const Look l = look(code);
			lower = std::max(lower, l.brightestGrey);
			EXPECT_TRUE(l.onlyRed) << char(code) << " is not red";
		}
		EXPECT_GT(capitals, 0);
		EXPECT_NEAR(capitals, lower, 8) << "capitals " << capitals << ", lower case " << lower;
		// The glyph is the filter folder's, which replaces the plain folder's for Doom.
		FGameTexture *y = Graphic("fonts/defsmallfont/0079.png");
		ASSERT_NE(y, nullptr);
		EXPECT_EQ(Source(SmallFont, 'y'), y->GetTexture());
	}

	TEST_F(GameFontTest, AnAddonSmallFontLetterDropsTheDefaultFolder)
	{
		// An add-on's STCFN065: the small font has no built-in folder, the original keeps the IWAD's.
		const std::vector<uint8_t> iwad =
		    testsupport::ReadBytes(std::string(TARVEX_TEST_DATA_DIR) + "/freedoom2.wad");
		std::vector<uint8_t> patch;
		{
			// The add-on's picture is the IWAD's 'B', so that it is a valid patch.
			auto u32 = [&](size_t at)
			{
				return uint32_t(iwad[at]) | uint32_t(iwad[at + 1]) << 8 | uint32_t(iwad[at + 2]) << 16 |
				       uint32_t(iwad[at + 3]) << 24;
			};
			for (uint32_t i = 0, n = u32(4), dir = u32(8); i < n; i++)
				if (strncmp(reinterpret_cast<const char *>(&iwad[dir + 16 * i + 8]), "STCFN066", 8) == 0)
					patch.assign(iwad.begin() + u32(dir + 16 * i),
					             iwad.begin() + u32(dir + 16 * i) + u32(dir + 16 * i + 4));
		}
		ASSERT_FALSE(patch.empty());
		const std::string wad = Dir.File("addon.wad", testsupport::BuildWad({{"STCFN065", patch}}));
		Start({wad});
		ASSERT_NE(SmallFont, nullptr);
		EXPECT_NE(Source(SmallFont, 'A'), Source(OriginalSmallFont, 'A'));
		EXPECT_EQ(Source(SmallFont, 'A'), Graphic("STCFN065")->GetTexture());
	}

	TEST_F(GameFontTest, WithoutAnyConsoleFontTheSetUpIsFatal)
	{
		// A game of nothing but a palette: no small font letters, no console font.
		const std::vector<uint8_t> iwad =
		    testsupport::ReadBytes(std::string(TARVEX_TEST_DATA_DIR) + "/freedoom2.wad");
		auto u32 = [&](size_t at)
		{
			return uint32_t(iwad[at]) | uint32_t(iwad[at + 1]) << 8 | uint32_t(iwad[at + 2]) << 16 |
			       uint32_t(iwad[at + 3]) << 24;
		};
		std::vector<uint8_t> playpal;
		for (uint32_t i = 0, n = u32(4), dir = u32(8); i < n; i++)
			if (strncmp(reinterpret_cast<const char *>(&iwad[dir + 16 * i + 8]), "PLAYPAL", 8) == 0)
				playpal.assign(iwad.begin() + u32(dir + 16 * i),
				               iwad.begin() + u32(dir + 16 * i) + u32(dir + 16 * i + 4));
		const std::string bare = Dir.File("bare.wad", testsupport::BuildWad({{"PLAYPAL", playpal}}, "IWAD"));
		testsupport::RegisterDeclaredCVarsOnce();
		TDynArray<FString> files;
		files.Push(FString((std::string(TARVEX_SOURCE_DIR) + "/resources/tarvex").c_str()));
		files.Push(FString(bare.c_str()));
		fileSystem.IwadFirstFile = 1;
		fileSystem.IwadLastFile = 1;
		ASSERT_TRUE(fileSystem.Initialize(files));
		V_InitPalette();
		R_InitTextureSystem();
		V_InitFontColors(fileSystem);
		V_InitFonts();
		try
		{
			D_InitGameFonts();
			FAIL() << "no error";
		}
		catch (const CFatalError &error)
		{
			EXPECT_STREQ(error.what(), "Console font not found.");
		}
		// The fatal error's marks would silence and end the rest of the program.
		HasFatalError = InFatalError = false;
	}

} // namespace
