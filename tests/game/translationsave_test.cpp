// The translations made during play in a level snapshot: level scripts' table 4 is restored in
// place, script code's table 11 waits in the restore list until a saved id names it.
#include <gtest/gtest.h>

#include "framework/scriptruntime/objects/serializer.h"
#include "framework/textures/palette.h"
#include "framework/textures/translationtables.h"
#include "framework/utility/services/translationservice.h"
#include "game/savegamepresentation.h"

namespace
{
	FColorRemap Remap(int from, int to)
	{
		FColorRemap remap;
		remap.MakeIdentity();
		remap.Remap[from] = uint8_t(to);
		remap.Palette[from] = 0xFF123456u;
		remap.Inactive = false;
		return remap;
	}

	std::string Save()
	{
		FSerializer arc;
		EXPECT_TRUE(arc.OpenWriter(false));
		R_SerializeTranslations(arc);
		std::string text = arc.GetOutput();
		arc.Close();
		return text;
	}

	void Load(const std::string &text)
	{
		FSerializer arc;
		ASSERT_TRUE(arc.OpenReader(text.c_str(), text.size()));
		R_SerializeTranslations(arc);
		arc.Close();
	}

	TEST(TranslationSave, TablesFourAndElevenSurviveASaveAndLoad)
	{
		Translations.Init(12);
		const FColorRemap level = Remap(3, 9), user = Remap(5, 7);
		Translations.UpdateTranslation(TRANSLATION(TRANSLATION_LevelScripted, 2), &level);
		const int32_t userId = Translations.AddRemapsToTable(TRANSLATION_User, &user, 1);
		// An untouched game writes nothing of its own.
		Translations.UpdateTranslation(TRANSLATION(TRANSLATION_LevelScripted, 0), nullptr);
		const std::string text = Save();
		EXPECT_NE(text.find("\"usertranslations\""), std::string::npos) << text;

		Translations.Init(12);
		Load(text);
		const FColorRemap *restored =
		    Translations.TranslationToTable(TRANSLATION(TRANSLATION_LevelScripted, 2));
		ASSERT_NE(restored, nullptr);
		EXPECT_EQ(restored->Remap[3], 9);
		EXPECT_EQ(restored->Palette[3], 0xFF123456u);
		// The saved id is made again on first use and names the same colours.
		const int32_t loaded = R_RemapLoadedTranslation(userId);
		EXPECT_EQ(loaded >> 16, TRANSLATION_User);
		EXPECT_EQ(Translations.TranslationToTable(loaded)->Remap[5], 7);
		// Ids of other tables pass unchanged, and a snapshot without user translations keeps ids.
		EXPECT_EQ(R_RemapLoadedTranslation(TRANSLATION(3, 7)), TRANSLATION(3, 7));
		Translations.Init(12);
		Load("{}");
		EXPECT_EQ(R_RemapLoadedTranslation(userId), userId);
		Translations.Clear();
	}
} // namespace
