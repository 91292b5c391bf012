// The game's font set-up: the fallback chains fill every font global from the fonts there are,
// and a missing console font is fatal only once a font system is installed.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "common/utility/engineerrors.h"
#include "game/gamefonts.h"
#include "common/utility/services/fontservice.h"

namespace
{
	// A font system that knows the fonts of a list, by name; the fonts are stand-in addresses.
	class FFakeFonts : public FNullFontService
	{
	public:
		std::map<std::string, FFont *> Fonts;
		FFont *GetFont(const char *name) override
		{
			auto it = Fonts.find(name);
			return it != Fonts.end() ? it->second : nullptr;
		}
		FFont *FindFont(FName name) override { return GetFont(name.GetChars()); }
	};

	FFont *Fake(int n)
	{
		static char storage[8];
		return reinterpret_cast<FFont *>(&storage[n]);
	}

	struct FontsInstalled
	{
		FFakeFonts Fonts;
		FontsInstalled()
		{
			GameFonts = FGameFonts();
			FontService.Install(&Fonts);
		}
		~FontsInstalled() { FontService.Install(nullptr); }
	};

	TEST(GameFonts, WithoutAFontSystemNothingIsLookedUpAndNothingFails)
	{
		GameFonts = FGameFonts();
		D_InitGameFonts();
		EXPECT_EQ(GameFonts.ConFont, nullptr);
	}

	TEST(GameFonts, TheFallbacksFillEveryGlobalFromTheFontsThereAre)
	{
		FontsInstalled installed;
		installed.Fonts.Fonts = {
		    {"SmallFont", Fake(0)}, {"BigFont", Fake(1)}, {"IntermissionFont_Doom", Fake(2)}};
		D_InitGameFonts();
		const FGameFonts &f = GameFonts;
		EXPECT_EQ(f.ConFont, Fake(0));
		EXPECT_EQ(f.OriginalSmallFont, Fake(0));
		EXPECT_EQ(f.SmallFont2, Fake(0));
		EXPECT_EQ(f.BigUpper, Fake(1));
		EXPECT_EQ(f.IntermissionFont, Fake(2));
		EXPECT_EQ(f.AlternativeSmallFont, Fake(0));
	}

	TEST(GameFonts, AFontSystemWithoutAConsoleFontIsFatal)
	{
		FontsInstalled installed;
		installed.Fonts.Fonts = {{"BigFont", Fake(1)}};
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
