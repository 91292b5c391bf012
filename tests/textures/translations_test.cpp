// The colour translations: range descriptions on a grey-ramp palette (entry i is grey i, so an
// index is its own luminance), and the tables that store each translation once.
#include <gtest/gtest.h>

#include <string>

#include "framework/utility/engineerrors.h"
#include "framework/textures/palette.h"
#include "framework/utility/printf.h"
#include "texturetest.h"

namespace
{
	// Each test starts from the grey palette and freshly set up global tables, which are cleared
	// again afterwards. Remaps begin as the identity, so an entry outside the described range must
	// still hold its own index and grey.
	class TranslationTest : public ::testing::Test
	{
	protected:
		void SetUp() override { textest::SetGreyPalette(); }
		void TearDown() override { Translations.Clear(); }

		static FColorRemap Identity()
		{
			FColorRemap remap;
			remap.MakeIdentity();
			return remap;
		}
		// The multiplication copies v into the red, green and blue bytes under full alpha, so 177
		// gives 0xFFB1B1B1. It needs v in 0..255, as a larger value would carry into the next
		// byte.
		static uint32_t Grey(int v) { return 0xFF000000u | uint32_t(v) * 0x010101u; }
	};

	TEST_F(TranslationTest, IndexRangesMapForwardBackwardAndSingle)
	{
		FColorRemap same = Identity();
		EXPECT_TRUE(same.AddToTranslation("0:255=0:255"));
		EXPECT_TRUE(same.IsIdentity());

		FColorRemap reversed = Identity();
		// The two ranges run in opposite directions, so source and target always add up to 47: 16
		// becomes 31 and 31 becomes 16.
		EXPECT_TRUE(reversed.AddToTranslation("16:31=31:16"));
		for (int i = 16; i <= 31; i++)
		{
			EXPECT_EQ(reversed.Remap[i], 47 - i) << i;
			EXPECT_EQ(reversed.Palette[i], Grey(47 - i)) << i;
		}
		EXPECT_EQ(reversed.Remap[15], 15);

		FColorRemap single = Identity();
		EXPECT_TRUE(single.AddToTranslation("10:10=200:200"));
		EXPECT_EQ(single.Remap[10], 200);
		EXPECT_EQ(single.Remap[11], 11);
	}

	TEST_F(TranslationTest, ColourRangesIncludeTheEndWhicheverWayTheyRun)
	{
		FColorRemap up = Identity();
		EXPECT_TRUE(up.AddToTranslation("128:143=[255,0,0]:[0,0,0]"));
		EXPECT_EQ(up.Palette[128], 0xFFFF0000u);
		EXPECT_EQ(up.Palette[143], 0xFF000000u);
		EXPECT_EQ(up.Palette[127], Grey(127));
		EXPECT_EQ(up.Palette[144], Grey(144));
		// 255 to 0 over 15 steps: entry 135 is 7 steps down.
		EXPECT_EQ(up.Palette[135], 0xFF000000u | (uint32_t(255 - 7 * 17) << 16));

		FColorRemap down = Identity();
		// Writing the source range backwards keeps each colour with the index it was paired with:
		// red goes to 143, the first one named, and black to 128.
		EXPECT_TRUE(down.AddToTranslation("143:128=[255,0,0]:[0,0,0]"));
		EXPECT_EQ(down.Palette[143], 0xFFFF0000u);
		EXPECT_EQ(down.Palette[128], 0xFF000000u);
	}

	TEST_F(TranslationTest, DesaturationFollowsLuminanceAndInvertsBackwards)
	{
		FColorRemap grey = Identity();
		EXPECT_TRUE(grey.AddToTranslation("32:47=%[0,0,0]:[1,1,1]"));
		FColorRemap inverted = Identity();
		// Reversing the source range swaps the ends of the ramp, so grey 32 becomes 223. The mix
		// of 0.0 and 0 also checks that whole and decimal numbers are both accepted.
		EXPECT_TRUE(inverted.AddToTranslation("47:32=%[0.0,0,0]:[1,1,1.0]"));
		for (int i = 32; i <= 47; i++)
		{
			EXPECT_EQ(grey.Palette[i], Grey(i)) << i;
			EXPECT_EQ(inverted.Palette[i], Grey(255 - i)) << i;
			EXPECT_EQ(inverted.Remap[i], 255 - i) << i;
		}
	}

	TEST_F(TranslationTest, ColourizationAndTintAreHalfOpen)
	{
		FColorRemap red = Identity();
		// The end index is left out here, unlike in the colour ranges, so 47 keeps its grey. The
		// expected red repeats the weighted sum in floating point before truncating, because a
		// result just under 40 would be cut to 39.
		EXPECT_TRUE(red.AddToTranslation("32:47=#[255,0,0]"));
		// x = 0.299 + 0.587 + 0.114 times the grey level / 255.
		EXPECT_EQ(
		    red.Palette[40],
		    0xFF000000u |
		        (uint32_t(int(std::min(1.0, (0.299 * 40 + 0.587 * 40 + 0.114 * 40) / 255) * 255)) << 16));
		EXPECT_EQ(red.Palette[47], Grey(47));
		FColorRemap none = Identity();
		// With the end left out, a range written backwards covers no entries, so nothing changes.
		EXPECT_TRUE(none.AddToTranslation("47:32=#[255,0,0]"));
		EXPECT_TRUE(none.SameColors(Identity()));

		FColorRemap tint = Identity();
		// A 50 percent tint averages each grey with white and drops the fraction: 100 gives 177.5
		// and so 177, and 1 gives 128.
		EXPECT_TRUE(tint.AddToTranslation("0:255=@50[255,255,255]"));
		EXPECT_EQ(tint.Palette[100], Grey(177));
		EXPECT_EQ(tint.Palette[254], Grey(254));
		EXPECT_EQ(tint.Palette[255], Grey(255));
		EXPECT_EQ(tint.Palette[1], Grey(128));
	}

	TEST_F(TranslationTest, BadIndicesAreAnErrorOrAMessage)
	{
		FColorRemap remap = Identity();
		// A source index of 256 throws, whereas a target index of 300 below only prints a message
		// and returns false. Both calls use the same remap, so the identity check after them shows
		// that neither left a partial change.
		const std::string error = textest::Capture([&] { remap.AddToTranslation("0:256=0:255"); });
		EXPECT_NE(error.find("Palette index out of range"), std::string::npos) << error;
		EXPECT_NE(error.find("translation"), std::string::npos) << error;

		bool ok = true;
		textest::Capture([&] { ok = remap.AddToTranslation("0:255=0:300"); });
		EXPECT_FALSE(ok);
		EXPECT_NE(textest::Captured().find("Palette index 300 is out of range [0..255]"), std::string::npos)
		    << textest::Captured();
		EXPECT_TRUE(remap.IsIdentity());

		const std::string missing = textest::Capture([&] { remap.AddToTranslation("0:255="); });
		EXPECT_FALSE(missing.empty());
		const std::string junk = textest::Capture([&] { remap.AddToTranslation("0:255=[1,2]:[3,4,5]"); });
		EXPECT_FALSE(junk.empty());
	}

	TEST_F(TranslationTest, TablesStoreEachTranslationOnce)
	{
		FColorRemap remap = Identity();
		ASSERT_TRUE(remap.AddToTranslation("112:127=96:111"));
		// Counts are compared with this starting value, so the test does not depend on how many
		// translations set-up already stored.
		const int unique = Translations.NumUnique();
		const int32_t a = Translations.AddTranslation(7, &remap);
		EXPECT_EQ(a, 7 << 16);
		EXPECT_EQ(Translations.AddTranslation(7, &remap), a);
		EXPECT_EQ(Translations.NumUnique(), unique + 1);
		// A handle holds the table number above bit 16 and the slot below it. Table 3 gets its own
		// handle for the same remap, but both handles lead to one stored copy, so the unique count
		// stays put.
		const int32_t b = Translations.AddTranslation(3, &remap);
		EXPECT_EQ(b, 3 << 16);
		EXPECT_EQ(Translations.NumUnique(), unique + 1);
		EXPECT_EQ(Translations.TranslationToTable(a), Translations.TranslationToTable(b));

		// A slot far past the end leaves null entries, which comparisons skip.
		FColorRemap other = Identity();
		ASSERT_TRUE(other.AddToTranslation("1:1=2:2"));
		// Writing slot 3 of the unused table 5 leaves slots 0 to 2 null. Adding the same remap
		// then finds slot 3 again, while a remap new to this table goes to slot 4 even though
		// table 7 already holds it.
		Translations.UpdateTranslation((5 << 16) | 3, &other);
		EXPECT_EQ(Translations.TranslationToTable((5 << 16) | 1), nullptr);
		EXPECT_EQ(Translations.AddTranslation(5, &other), (5 << 16) | 3);
		EXPECT_EQ(Translations.AddTranslation(5, &remap), (5 << 16) | 4);

		Translations.CopyTranslation((6 << 16) | 0, a);
		EXPECT_EQ(Translations.TranslationToTable(6 << 16), Translations.TranslationToTable(a));
	}

	TEST_F(TranslationTest, StoringBeforeTheTablesExistKeepsTheIdentityFirst)
	{
		// This undoes the fixture's set-up, so the add below has to work without it and still
		// leave the inactive identity at handle 0.
		Translations.Clear();
		FColorRemap remap = Identity();
		ASSERT_TRUE(remap.AddToTranslation("1:1=2:2"));
		EXPECT_EQ(Translations.AddTranslation(7, &remap), 7 << 16);
		ASSERT_NE(Translations.TranslationToTable(0), nullptr);
		EXPECT_TRUE(Translations.TranslationToTable(0)->Inactive);
		EXPECT_EQ(Translations.TranslationToTable(7 << 16)->Remap[1], 2);
	}

	TEST_F(TranslationTest, SpecialAndUnknownHandles)
	{
		const FColorRemap *identity = Translations.TranslationToTable(0);
		ASSERT_NE(identity, nullptr);
		EXPECT_TRUE(identity->Inactive);
		EXPECT_TRUE(identity->IsIdentity());
		// The 0x40000000 bit makes the lookup return null whatever table number comes with it.
		EXPECT_EQ(Translations.TranslationToTable(0x40000000 | (3 << 16)), nullptr);
		// A slot or table beyond what is stored falls back to the identity, unlike a gap below a
		// filled slot, which gives null.
		EXPECT_EQ(Translations.TranslationToTable((11 << 16) | 900), identity);
		EXPECT_EQ(Translations.TranslationToTable(200 << 16), identity);
	}
} // namespace
