// The standard translation tables of each game, blood colours, translation names and TRNSLATE
// lumps, on freedoom2's palette and WADs built in the test.
#include "texturetest.h"

#include "framework/textures/translationtables.h"
#include "framework/utility/services/translationservice.h"
#include "fakegamedefinitions.h"

using namespace textest;

namespace
{
	// Start runs the engine's own start-up, and the tests read the translation tables it leaves
	// behind. These are global, so TearDown clears them for the next test.
	class TranslationTables : public TextureEnv
	{
	protected:
		void TearDown() override
		{
			TextureEnv::TearDown();
			R_DeinitTranslationTables();
		}
		// Returns the start-up's error text, empty on success. Lumps, when given, go into one
		// built WAD mounted along with freedoom2.
		std::string Start(const std::vector<testsupport::WadLump> &lumps = {})
		{
			EXPECT_TRUE(Mount(DataWad("freedoom2.wad"),
			                  lumps.empty() ? std::vector<std::string>{} : std::vector{Wad(lumps)}));
			return Capture(
			    []
			    {
				    V_InitPalette();
				    R_InitTextureSystem();
			    });
		}
		// The result points into the tables, so comparing with Get(0, 0) asks whether two slots
		// share one identity table, not whether their contents match.
		static const FColorRemap *Get(int table, int index)
		{
			return Translations.TranslationToTable(TRANSLATION(table, index));
		}
	};
} // namespace

TEST_F(TranslationTables, StockTablesOfEachGame)
{
	struct Case
	{
		int Game;
		int Table, From, To; // stock table `Table` maps `From` to `To`
	};
	// Doom's tables move the ramp at 112 to 127 as a block: table 1 sends 127 to 79, the sixteenth
	// colour from 64, and table 2 sends 120 to 40, the ninth from 32. 111 lies just below the ramp
	// and stays. Strife's table 6 follows the low four bits, 207 giving 15, but 192, whose low
	// bits are 0, gives 1.
	const Case cases[] = {
	    {GAMETYPE_DOOM, 0, 112, 96},     {GAMETYPE_DOOM, 0, 111, 111},  {GAMETYPE_DOOM, 1, 127, 79},
	    {GAMETYPE_DOOM, 2, 120, 40},     {GAMETYPE_CHEX, 0, 112, 96},   {GAMETYPE_HERETIC, 0, 225, 114},
	    {GAMETYPE_HERETIC, 2, 240, 205}, {GAMETYPE_STRIFE, 6, 192, 1},  {GAMETYPE_STRIFE, 6, 193, 1},
	    {GAMETYPE_STRIFE, 6, 194, 2},    {GAMETYPE_STRIFE, 6, 207, 15}, {GAMETYPE_STRIFE, 0, 241, 224},
	    {GAMETYPE_STRIFE, 0, 251, 245},  {GAMETYPE_STRIFE, 2, 47, 223}, {GAMETYPE_STRIFE, 4, 223, 191},
	    {GAMETYPE_HEXEN, 0, 112, 112},
	};
	for (const Case &c : cases)
	{
		SCOPED_TRACE(c.Game);
		const int before = FakeGameDefinitions.Type;
		FakeGameDefinitions.Type = c.Game;
		const std::string error = Start();
		// The game is put back before the ASSERT, which leaves the test on failure and would
		// otherwise hand this game to later tests.
		FakeGameDefinitions.Type = before;
		ASSERT_EQ(error, "");
		const FColorRemap *stock = Get(TRANSLATION_Standard, c.Table);
		ASSERT_NE(stock, nullptr);
		EXPECT_EQ(stock->Remap[c.From], c.To) << c.Table << " " << c.From;
		if (c.From != c.To)
		{
			// The colour is the target's with full alpha: entry 112 of Doom's table 0 holds colour
			// 96.
			EXPECT_EQ(stock->Palette[c.From], GamePalette.BaseColors[c.To] | 0xFF000000u);
		}
		// The ice translation is the seventh in every game, and "Ice" names it.
		EXPECT_EQ(R_TranslationIDFromName(FName("Ice")), TRANSLATION(3, 7));
		EXPECT_EQ(Get(TRANSLATION_Standard, 7)->Remap[200], GamePalette.IceRemap[200]);
		// Players, their second and third translations and the corpse queue start as identities.
		EXPECT_EQ(Translations.TranslationToTable(TRANSLATION(TRANSLATION_Players, 8)), Get(0, 0));
		EXPECT_EQ(Get(TRANSLATION_PlayerCorpses, 31), Get(0, 0));
		EXPECT_EQ(Get(TRANSLATION_RainPillar, 7), Get(0, 0));
		TexMan.DeleteAll();
	}
}

TEST_F(TranslationTables, BloodColoursAreSharedAndBounded)
{
	ASSERT_EQ(Start(), "");
	const int32_t red = TranslationService->CreateBloodTranslation(0xFF0000);
	// An id holds the table in its upper 16 bits and the index below; the first blood colour gets
	// index 1.
	EXPECT_EQ(red >> 16, TRANSLATION_Blood);
	EXPECT_EQ(red & 0xFFFF, 1);
	// The top byte is no part of the colour, so this finds red again and uses up no index: green,
	// asked for next, gets 2.
	EXPECT_EQ(TranslationService->CreateBloodTranslation(0x12FF0000), red);
	const int32_t green = R_CreateBloodTranslation(0x00FF00);
	EXPECT_EQ(green, TRANSLATION(TRANSLATION_Blood, 2));
	const FColorRemap *remap = Translations.TranslationToTable(red);
	ASSERT_NE(remap, nullptr);
	EXPECT_EQ(remap->Remap[0], 0);
	for (int i = 1; i < 256; i++)
	{
		const uint32_t c = GamePalette.BaseColors[i];
		// The strongest channel serves as brightness: 0x208040 gives 128 and so becomes the red
		// 0xFF800000.
		const int m = std::max({int((c >> 16) & 255), int((c >> 8) & 255), int(c & 255)});
		ASSERT_EQ(remap->Palette[i], 0xFF000000u | uint32_t(m) << 16) << i;
		ASSERT_EQ(remap->Remap[i], FindNearestColor(GamePalette.BaseColors, m, 0, 0, 1, 255)) << i;
	}
}

TEST(BloodColours, TooManyBloodColorsIsAnError)
{
	// A black palette makes every colour's search end at its first entry.
	uint8_t black[768] = {};
	GamePalette.Set(black, nullptr, 0);
	Translations.Init(12);
	R_InitTranslationTables();
	// Each value is a new colour and takes the next index, so c is both colour and index. After
	// 65534 the table is full, and one more new colour is an error.
	for (uint32_t c = 1; c < 65535; c++)
		ASSERT_EQ(R_CreateBloodTranslation(c), TRANSLATION(TRANSLATION_Blood, int(c)));
	const std::string error = Capture([] { R_CreateBloodTranslation(0xFFFFFF); });
	EXPECT_EQ(error, "Too many blood colors");
	// A full table still answers for a colour it already has.
	EXPECT_EQ(R_CreateBloodTranslation(7), TRANSLATION(TRANSLATION_Blood, 7));
	R_DeinitTranslationTables();
	Translations.Clear();
}

TEST_F(TranslationTables, TrnslateLumpsNameTranslations)
{
	std::vector<uint8_t> pal(768);
	for (int i = 0; i < 768; i++)
		pal[size_t(i)] = uint8_t(255 - i / 3);
	const std::string defs = "Reddish = \"112:127=176:191\"\n"
	                         "FromTwo : 2 = \"0:0=0:0\"\n"
	                         "FromIce : Ice = \"1:1=2:2\"\n"
	                         "Pal = \"MYPAL\", 250\n"
	                         "Bad = \"300:301=1:2\", \"5:5=6:6\"\n"
	                         "Reddish = \"112:127=32:47\"\n";
	const int before = FakeGameDefinitions.Type;
	// Base 2 is a stock table, and those depend on the game.
	FakeGameDefinitions.Type = GAMETYPE_DOOM;
	const std::string error = Start({{"TRNSLATE", testsupport::Bytes(defs)}, {"MYPAL", pal}});
	FakeGameDefinitions.Type = before;
	ASSERT_EQ(error, "") << Captured();
	const int reddish = TranslationService->FindTranslation(FName("Reddish"));
	ASSERT_GE(reddish, 0);
	EXPECT_EQ(reddish >> 16, TRANSLATION_Custom);
	EXPECT_EQ(R_TranslationIDFromName(FName("Reddish")), reddish);
	// A name defined again names the new translation.
	EXPECT_EQ(Translations.TranslationToTable(reddish)->Remap[112], 32);
	const FColorRemap *fromTwo = Translations.TranslationToTable(R_FindCustomTranslation(FName("FromTwo")));
	// 120 to 40 comes from Doom's table 2; the definition's own range touches only entry 0.
	EXPECT_EQ(fromTwo->Remap[120], 40);
	const FColorRemap *fromIce = Translations.TranslationToTable(R_FindCustomTranslation(FName("FromIce")));
	EXPECT_EQ(fromIce->Remap[200], GamePalette.IceRemap[200]);
	EXPECT_EQ(fromIce->Remap[1], 2);
	// The palette's colours from index 250 on; those past 255 are cut.
	const FColorRemap *palette = Translations.TranslationToTable(R_FindCustomTranslation(FName("Pal")));
	// MYPAL's entry n is the grey 255 - n. Entry 0, white, lands on 250 and entry 5, 0xFA in each
	// channel, on 255; 249 lies below the start and keeps its own index.
	EXPECT_EQ(palette->Palette[250], 0xFFFFFFFFu);
	EXPECT_EQ(palette->Palette[255], 0xFFFAFAFAu);
	EXPECT_EQ(palette->Remap[249], 249);
	// A range error is printed and the definition goes on.
	EXPECT_NE(Captured().find("Error in translation '300:301=1:2':\n"), std::string::npos) << Captured();
	EXPECT_EQ(Translations.TranslationToTable(R_FindCustomTranslation(FName("Bad")))->Remap[5], 6);
	EXPECT_EQ(TranslationService->FindTranslation(FName("Nothing")), -1);
}

TEST_F(TranslationTables, BrokenTrnslateLumpsStopWithLumpAndLine)
{
	const std::pair<const char *, const char *> cases[] = {
	    {"A : 7 = \"1:1=2:2\"\n", "Translation must be in the range [0,6]"},
	    {"A = \"1:1=2:2\"\nB : Missing = \"1:1=2:2\"\n", "Base translation 'Missing' not found in 'B'"},
	    {"\"text\" = \"1:1=2:2\"\n", "TRNSLATE"},
	};
	for (const auto &[text, message] : cases)
	{
		const std::string error = Start({{"TRNSLATE", testsupport::Bytes(text)}});
		EXPECT_NE(error.find(message), std::string::npos) << error;
		EXPECT_NE(error.find("TRNSLATE"), std::string::npos) << error;
		TexMan.DeleteAll();
	}
	// The first definition is valid, so the line reported has to be that of the second.
	const std::string error =
	    Start({{"TRNSLATE", testsupport::Bytes("A = \"1:1=2:2\"\nB : Missing = \"1:1=2:2\"\n")}});
	EXPECT_NE(error.find("line 2"), std::string::npos) << error;
}

TEST_F(TranslationTables, WritesOutsideTheTablesAreRefused)
{
	ASSERT_EQ(Start(), "");
	FColorRemap remap;
	remap.MakeIdentity();
	ASSERT_TRUE(remap.AddToTranslation("1:1=2:2"));
	// With 12 tables the last number is 11, so 12 is the first out of range; a result of 0 means
	// nothing was added.
	EXPECT_EQ(Translations.AddTranslation(12, &remap), 0);
	Translations.UpdateTranslation(TRANSLATION(40, 3), &remap);
	EXPECT_EQ(Translations.NumTables(), 12);
	// Looking up a table that does not exist gives the shared identity table, not null.
	EXPECT_EQ(Translations.TranslationToTable(TRANSLATION(40, 3)), Get(0, 0));
}
