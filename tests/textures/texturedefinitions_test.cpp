// TEXTURE1/TEXTURE2 with PNAMES and the TEXTURES definitions, on WADs built in the test: the
// messages of broken directories, duplicates between the two directories and between files, and
// the patch keywords.
#include "texturetest.h"
#include "includefanout.h"

#include "fakegamedefinitions.h"
#include "framework/textures/multipatchtexturebuilder.h"
#include "framework/textures/textureservices.h"
#include "framework/utility/services/textureservice.h"

using namespace textest;

namespace
{
	class TextureDefinitions : public TextureEnv
	{
	protected:
		std::vector<testsupport::WadLump> Patches()
		{
			return {{"P_START", {}},
			        {"PATCHA", MakePatch(2, 2, {{{0, {1, 2}}}, {{0, {3, 4}}}})},
			        {"PATCHB", MakePatch(4, 4, {{{0, {1}}}, {{0, {1}}}, {{0, {1}}}, {{0, {1}}}})},
			        {"P_END", {}}};
		}
		// Mounts the WADs and runs the start-up; the error text, "" when it went through.
		std::string Start(const std::vector<std::string> &wads)
		{
			EXPECT_TRUE(Mount(DataWad("freedoom2.wad"), wads));
			return Capture(
			    []
			    {
				    V_InitPalette();
				    R_InitTextureSystem();
			    });
		}
		// Starts over the freedoom2 patches with `defs` as a TEXTURES lump of `file`.
		std::string StartTextures(const std::string &defs, const char *file = "test.wad")
		{
			std::vector<testsupport::WadLump> lumps = Patches();
			lumps.push_back({"TEXTURES", testsupport::Bytes(defs)});
			return Start({Wad(lumps, file)});
		}
		std::string WithDirectory(const std::vector<uint8_t> &pnames, const std::vector<uint8_t> &texture1,
		                          const char *file = "mod.wad")
		{
			std::vector<testsupport::WadLump> lumps = Patches();
			lumps.push_back({"PNAMES", pnames});
			lumps.push_back({"TEXTURE1", texture1});
			return Wad(lumps, file);
		}
	};
} // namespace

TEST_F(TextureDefinitions, BrokenDirectoriesGiveTheirMessages)
{
	const std::vector<uint8_t> pnames = Pnames({"PATCHA", "PATCHB"});
	std::vector<uint8_t> pastLump = TextureDir({{"PASTLUMP", 2, 2, {0}}});
	pastLump[4] = 0xF0, pastLump[5] = 0xFF;
	std::vector<uint8_t> cutEntry = TextureDir({{"CUTENTRY", 2, 2, {0, 1}}});
	cutEntry.resize(cutEntry.size() - 5);
	// A count can be negative only in the Strife layout, which the nonzero word at 18 selects.
	std::vector<uint8_t> negative = TextureDir({{"NEGATIVE", 2, 2, {0}}});
	negative[8 + 16] = negative[8 + 17] = 0xFF;
	negative[8 + 18] = 1;
	struct Case
	{
		const char *What;
		std::vector<uint8_t> Pnames, Texture1;
		const char *Message; // printed
		const char *Error;   // or raised
	};
	const Case cases[] = {
	    {"count 0x40000001", pnames, TextureDir({{"BIG", 2, 2, {0}}}, 0x40000001),
	     "Texture directory is too short\n", ""},
	    {"entry past the lump", pnames, pastLump, "Bad texture directory\n", ""},
	    {"entry cut short", pnames, cutEntry, "Bad texture directory\n", ""},
	    {"patch count -1", pnames, negative, "", "Bad texture directory"},
	    {"patch 3 of 2", pnames, TextureDir({{"TOOFAR", 2, 2, {2}}}), "",
	     "Bad PNAMES and/or texture directory:\n\nPNAMES has 2 entries, but\nTOOFAR wants to use entry 3."},
	    {"negative width", pnames, TextureDir({{"NARROW", -5, 2, {0}}}),
	     "Texture NARROW has invalid dimensions (-5, 2)\n", ""},
	    {"width 32767", pnames, TextureDir({{"WIDE", 32767, 2, {0}}}),
	     "Texture WIDE in TEXTURE1 is 32767 x 2, past the largest picture (16384 texels a side, 256 MB of "
	     "texels)\n",
	     ""},
	    {"PNAMES -1", Pnames({"PATCHA"}, -1), TextureDir({{"ANY", 2, 2, {0}}}),
	     "Corrupt PNAMES lump found (negative amount of entries reported)\n", ""},
	    {"PNAMES short", Pnames({"PATCHA"}, 5), TextureDir({{"ANY", 2, 2, {0}}}),
	     "PNAMES lump is shorter than required (5 entries reported but only 12 bytes (1 entries) long\n", ""},
	};
	for (const Case &c : cases)
	{
		SCOPED_TRACE(c.What);
		TexMan.DeleteAll();
		const std::string error =
		    Start({WithDirectory(c.Pnames, c.Texture1, (std::string(c.What) + ".wad").c_str())});
		EXPECT_EQ(error, c.Error);
		if (*c.Message)
		{
			EXPECT_NE(Captured().find(c.Message), std::string::npos) << Captured();
		}
	}
}

TEST_F(TextureDefinitions, DuplicatesInOneFileAreSkippedALaterFilesAreAdded)
{
	std::vector<testsupport::WadLump> lumps = Patches();
	lumps.push_back({"PNAMES", Pnames({"PATCHA", "PATCHB"})});
	lumps.push_back({"TEXTURE1", TextureDir({{"FIRSTONE", 2, 2, {0}}, {"TWICE", 2, 2, {0}}})});
	lumps.push_back({"TEXTURE2", TextureDir({{"TWICE", 4, 4, {1}}})});
	const std::string first = Wad(lumps, "first.wad");
	const std::string later =
	    WithDirectory(Pnames({"PATCHA", "PATCHB"}), TextureDir({{"TWICE", 4, 4, {1}}}), "later.wad");
	EXPECT_EQ(Start({first, later}), "");
	TDynArray<int> list;
	TexMan.ListTextures("TWICE", list, true);
	ASSERT_EQ(list.Size(), 2u);
	// Newest first: the later file's definition, then the first file's TEXTURE1 entry.
	EXPECT_EQ(TexMan.GetGameTexture(list[0])->TexelWidth, 4);
	EXPECT_EQ(TexMan.GetGameTexture(list[1])->TexelWidth, 2);
	// A texture exactly one untouched patch shares the patch's pixels.
	const int patch = TexMan.CheckForTexture("PATCHA", ETextureUse::Patch);
	EXPECT_EQ(TexMan.GetGameTexture(list[1])->Base, TexMan.GetGameTexture(patch)->Base);
}

// A definition past the largest picture would ask for gigabytes once drawn, and a side past 16 bits
// would wrap into another size: either becomes the null texture with a line naming the lump.
TEST_F(TextureDefinitions, DefinitionsPastTheLargestPictureBecomeNullTextures)
{
	const std::string defs = "walltexture HUGE, 32768, 32768 { Patch PATCHA, 0, 0 }\n"
	                         "walltexture WRAPS, 65537, 2 { Patch PATCHA, 0, 0 }\n"
	                         "walltexture SQUARE, 8193, 8192 { Patch PATCHA, 0, 0 }\n"
	                         "walltexture LARGEST, 8192, 8192 { Patch PATCHA, 0, 0 }\n"
	                         "walltexture SKY, 16384, 128 { Patch PATCHA, 0, 0 }\n";
	EXPECT_EQ(StartTextures(defs), "");
	const struct
	{
		const char *name;
		int width, height;
		bool made;
	} cases[] = {{"HUGE", 32768, 32768, false},
	             {"WRAPS", 65537, 2, false},
	             {"SQUARE", 8193, 8192, false},
	             {"LARGEST", 8192, 8192, true},
	             {"SKY", 16384, 128, true}};
	for (const auto &c : cases)
	{
		SCOPED_TRACE(c.name);
		const std::string line = std::string("Texture ") + c.name + " in TEXTURES is " +
		                         std::to_string(c.width) + " x " + std::to_string(c.height) +
		                         ", past the largest picture (16384 texels a side, 256 MB of texels)\n";
		const int id = TexMan.CheckForTexture(c.name, ETextureUse::Wall);
		if (c.made)
		{
			ASSERT_GT(id, 0);
			EXPECT_EQ(TexMan.GetGameTexture(id)->TexelWidth, c.width);
			EXPECT_EQ(TexMan.GetGameTexture(id)->TexelHeight, c.height);
			EXPECT_EQ(Captured().find(line), std::string::npos);
		}
		else
		{
			EXPECT_EQ(id, 0);
			EXPECT_NE(Captured().find(line), std::string::npos) << Captured();
		}
	}
}

TEST_F(TextureDefinitions, TexturesKeywordsAndMessages)
{
	const std::string defs = "walltexture TURNED, 2, 2 { Patch PATCHA, 0, 0 { rotate -90 } }\n"
	                         "walltexture FLIPPED, 2, 2 { Patch PATCHA, 0, 0 { flipx flipy } }\n"
	                         "walltexture CHAIN, 2, 2 { Patch LATER, 0, 0 }\n"
	                         "walltexture LATER, 2, 2 { Patch PATCHA, 0, 1 }\n"
	                         "texture optional, 4, 4 { }\n"
	                         "walltexture NOSIZE, 0, 8 { }\n";
	EXPECT_EQ(StartTextures(defs), "");
	EXPECT_GT(TexMan.CheckForTexture("TURNED", ETextureUse::Wall), 0);
	EXPECT_GT(TexMan.CheckForTexture("OPTIONAL", ETextureUse::Override), 0);
	// A definition built from one defined after it is built all the same.
	const int chain = TexMan.CheckForTexture("CHAIN", ETextureUse::Wall);
	ASSERT_GT(chain, 0);
	EXPECT_NE(TexMan.GetGameTexture(chain)->Base, nullptr);
	EXPECT_NE(Captured().find("Texture NOSIZE has invalid dimensions (0, 8)\n"), std::string::npos)
	    << Captured();
	EXPECT_EQ(TexMan.CheckForTexture("NOSIZE", ETextureUse::Wall), 0);

	TexMan.DeleteAll();
	const std::string error =
	    StartTextures("walltexture BAD, 2, 2\n{\n Patch PATCHA, 0, 0 { rotate 45 }\n}\n", "bad.wad");
	EXPECT_NE(error.find("Rotation must be a multiple of 90 degrees."), std::string::npos) << error;
	EXPECT_NE(error.find("line 3"), std::string::npos) << error;
}

// A Blend colour that is neither a colour name nor good colour text is read as far as it goes:
// each bad digit pair is a warning at the TEXTURES lump and line, and so is a complaint of the
// colour-name table, which leaves the start-up going.
TEST_F(TextureDefinitions, ABadBlendColourWarnsAtItsLumpAndLine)
{
	const struct
	{
		const char *what;
		const char *table; // the X11R6RGB lump
		const char *blend; // what follows the keyword
		const char *message;
		uint32_t blended; // the part's colour, alpha on top
	} cases[] = {
	    {"a word that names no colour", "255 0 0 red\n", "\"nosuchcolour\"", "Bad hex number: no",
	     0xFF000000u},
	    {"a bad pair of digits", "255 0 0 red\n", "\"#12zz45\", 0.5", "Bad hex number: zz", 0x7F120045u},
	    {"a corrupt colour-name table", "255 0 x red\n", "\"ff 80\"", "X11R6RGB lump is corrupt",
	     0xFFFF8000u},
	};
	for (const auto &c : cases)
	{
		SCOPED_TRACE(c.what);
		TexMan.DeleteAll();
		std::vector<testsupport::WadLump> lumps = Patches();
		lumps.push_back({"X11R6RGB", testsupport::Bytes(c.table)});
		lumps.push_back({"TEXTURES", testsupport::Bytes(std::string("walltexture BLENDED, 2, 2\n{\n"
		                                                            " Patch PATCHA, 0, 0\n {\n  Blend ") +
		                                                c.blend + "\n }\n}\n")});
		ASSERT_EQ(Start({Wad(lumps)}), "");
		const std::string warning =
		    std::string("Script warning, \"test.wad:TEXTURES\" line 5:\n\x1cI") + c.message + "\n";
		EXPECT_NE(Captured().find(warning), std::string::npos) << Captured();
		FGameTexture *tex = TexMan.GetGameTexture(TexMan.CheckForTexture("BLENDED", ETextureUse::Wall));
		ASSERT_NE(tex, nullptr);
		auto *image = dynamic_cast<FMultiPatchTexture *>(tex->GetImageSource());
		ASSERT_NE(image, nullptr);
		ASSERT_EQ(image->Parts.Size(), 1u);
		EXPECT_EQ(uint32_t(image->Parts[0].Blend), c.blended);
	}
}

TEST_F(TextureDefinitions, IncludesNestAtMostSixteenDeep)
{
	// TEXTURES includes itself: the chain stops with an error instead of running forever.
	const std::string error = StartTextures("#include TEXTURES\n");
	EXPECT_NE(error.find("Too many nested includes"), std::string::npos) << error;
}

TEST_F(TextureDefinitions, AnIncludeFanOutStopsAtTheTotalOfIncludes)
{
	std::vector<testsupport::WadLump> lumps = Patches();
	for (const auto &[name, text] : testsupport::IncludeFanOut("#include", "FAN", "", false))
		lumps.push_back({name.empty() ? "TEXTURES" : name, testsupport::Bytes(text)});
	const std::string error = Start({Wad(lumps)});
	EXPECT_NE(error.find(testsupport::IncludeLimitMessage), std::string::npos) << error;
}

TEST_F(TextureDefinitions, ColormapNamesAndTheService)
{
	std::vector<testsupport::WadLump> lumps = {
	    {"C_START", {}}, {"BLUEMAP", std::vector<uint8_t>(256, 200)}, {"C_END", {}}};
	EXPECT_EQ(Start({Wad(lumps)}), "");
	EXPECT_EQ(TextureService->FindColormapByName("COLORMAP"), 0);
	EXPECT_EQ(uint32_t(TextureService->FindColormapByName("WATERMAP")), 0x80004FA5u);
	EXPECT_EQ(TextureService->FindColormapByName("BLUEMAP"), 1);
	EXPECT_EQ(R_ColormapBlendColor(0x80004FA5), 0x80004FA5u);
	EXPECT_EQ(R_ColormapBlendColor(1), ColormapTable[1].Tint);
	EXPECT_EQ(R_ColormapBlendColor(99), 0u);
	EXPECT_EQ(TextureService->LookupColorName("dark slate gray"), FString("#2f4f4f"));
	EXPECT_EQ(TextureService->LookupColorName("dark slate"), FString(""));
}

// A hold reads the colour-name table once and answers from it; once it ends, the table of the
// files mounted then is read again.
TEST_F(TextureDefinitions, AColourNameHoldReadsTheTableOnceAndForgetsItAtItsEnd)
{
	const auto table = [](const char *text) {
		return std::vector<testsupport::WadLump>{{"X11R6RGB", testsupport::Bytes(text)}};
	};
	EXPECT_EQ(Start({Wad(table("1 2 3 test colour\n! a comment\n16 32 48 other\n"), "one.wad")}), "");
	{
		const FColorNameTableHold hold;
		EXPECT_EQ(V_LookupColorName("test colour"), FString("#010203"));
		EXPECT_EQ(V_LookupColorName("Other"), FString("#102030"));
		EXPECT_EQ(V_LookupColorName("missing"), FString(""));
		{
			const FColorNameTableHold nested;
			EXPECT_EQ(V_LookupColorName("other"), FString("#102030"));
		}
		EXPECT_EQ(V_LookupColorName("test colour"), FString("#010203")) << "the outer hold still reads";
	}
	EXPECT_EQ(Start({Wad(table("4 5 6 test colour\n"), "two.wad")}), "");
	EXPECT_EQ(V_LookupColorName("test colour"), FString("#040506"));
	const FColorNameTableHold hold;
	EXPECT_EQ(V_LookupColorName("test colour"), FString("#040506"));
	EXPECT_EQ(V_LookupColorName("other"), FString(""));
}

TEST_F(TextureDefinitions, ServiceInfoAndSkyFlat)
{
	std::vector<testsupport::WadLump> lumps = Patches();
	const testsupport::WadLump tall{"TALLPOST", MakePatch(2, 8, {{{0, {1, 1, 1}}}, {{5, {2}}}}, 3, 4)};
	lumps.insert(lumps.begin() + 1, tall);
	FakeGameDefinitions.SkyFlat = "F_SKY1";
	EXPECT_EQ(Start({Wad(lumps)}), "");
	// Lumps between P_START and P_END of a WAD are loose graphics until PNAMES names them.
	const int id = TexMan.CheckForTexture("TALLPOST", ETextureUse::Graphic);
	ASSERT_GT(id, 0) << Captured();
	FNativeTextureInfo info;
	ASSERT_TRUE(TextureService->GetInfo(id, &info));
	EXPECT_EQ(info.Name, FString("TALLPOST"));
	EXPECT_EQ(info.DisplayWidth, 2);
	EXPECT_EQ(info.LeftOffset, 3);
	EXPECT_EQ(info.TopOffset, 4);
	// The lowest drawn row is row 5 of the second column.
	EXPECT_EQ(info.RealHeight, 5);
	EXPECT_TRUE(info.UseGamePalette);
	EXPECT_EQ(TexMan.CheckForTexture("TALLPOST", ETextureUse::Patch), -1);
	EXPECT_EQ(TextureService->SkyFlat(), TexMan.CheckForTexture("F_SKY1", ETextureUse::Flat));
	EXPECT_GT(TextureService->SkyFlat(), 0);
	EXPECT_STREQ(TextureService->Name(id), "TALLPOST");
	EXPECT_EQ(TextureService->Name(TexMan.NumTextures()), nullptr);
	// Text that names no string may always stand for a graphic.
	EXPECT_TRUE(TexMan.OkForLocalization(id, "$NOSUCHSTRING", 3));
	FakeGameDefinitions.SkyFlat = "";
}

TEST_F(TextureDefinitions, DefineAndRemapReplaceKeepingIds)
{
	std::vector<testsupport::WadLump> lumps = Patches();
	lumps.push_back({"TEXTURES", testsupport::Bytes("define PATCHB 2 2\n"
	                                                "remap wall NOSUCH PATCHA\n"
	                                                "remap PATCHA NOLUMP\n")});
	EXPECT_EQ(Start({Wad(lumps)}), "");
	// "define" gives PATCHB the display size 2 x 2 over its 4 x 4 picture, replacing the graphic in
	// place: the id users hold now shows the defined texture.
	const int id = TexMan.CheckForTexture("PATCHB", ETextureUse::Override);
	ASSERT_GT(id, 0);
	const FGameTexture *tex = TexMan.GetGameTexture(id);
	EXPECT_EQ(tex->DisplayWidth, 2);
	EXPECT_EQ(tex->ScaleX, 2);
	EXPECT_TRUE(tex->Flags & GTexf_WorldPanning);
	EXPECT_NE(Captured().find("Attempting to remap non-existent texture NOSUCH to PATCHA\n"),
	          std::string::npos)
	    << Captured();
	EXPECT_NE(Captured().find("Attempting to remap texture PATCHA to non-existent lump NOLUMP\n"),
	          std::string::npos)
	    << Captured();
}
