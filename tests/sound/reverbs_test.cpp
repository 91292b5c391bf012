// Reverb environments: the built-in list, the REVERBS reader's defaults, clamps and errors, and
// the look-ups by id and name.
#include <gtest/gtest.h>

#include <string>

#include "framework/sound/reverbs.h"
#include "framework/utility/scanner.h"

namespace
{

	class ReverbsTest : public ::testing::Test
	{
	protected:
		void TearDown() override { S_UnloadReverbEnvironments(); }
		// Reads one REVERBS text; the error's text when it failed.
		std::string Parse(const char *text)
		{
			FScriptScanner sc;
			sc.OpenString("REVERBS", FString(text));
			try
			{
				S_ParseReverbDef(sc);
			}
			catch (const std::exception &err)
			{
				return err.what();
			}
			// Empty means the text was read without an error, so tests compare with "" for success
			// and search the message for a failure.
			return "";
		}
		static int Count()
		{
			int n = 0;
			for (FReverbEnvironment *env = Environments; env != nullptr; env = env->Next)
				n++;
			return n;
		}
	};

	TEST_F(ReverbsTest, TheBuiltInListIsSortedAndFoundByIdAndName)
	{
		ASSERT_NE(Environments, nullptr);
		EXPECT_STREQ(Environments->Name, "Off");
		EXPECT_EQ(Count(), 30);
		// Strictly ascending, so this also rules out two environments with one id. The loop reads
		// env->Next at once and needs the non-empty list asserted above.
		for (FReverbEnvironment *env = Environments; env->Next != nullptr; env = env->Next)
		{
			EXPECT_LT(env->ID, env->Next->ID) << env->Name;
		}
		// The primary is the high byte and the secondary the low one: 0x1600 is 22 0. The look-up
		// wants both, so 0x1601 finds nothing.
		ASSERT_NE(S_FindEnvironmentByID(0x1600), nullptr);
		EXPECT_STREQ(S_FindEnvironmentByID(0x1600)->Name, "Underwater");
		EXPECT_EQ(S_FindEnvironmentByID(0x1601), nullptr);
		ASSERT_NE(S_FindEnvironmentByName("sewer pipe 2"), nullptr);
		EXPECT_EQ(S_FindEnvironmentByName("sewer pipe 2")->ID, 0x1502);
		EXPECT_EQ(S_FindEnvironmentByName(nullptr), nullptr);
		EXPECT_TRUE(S_FindEnvironmentByName("DSP Water")->SoftwareWater);
		// The index is the number an Environment field gives, and here also the primary of the
		// built-in entry's id.
		EXPECT_STREQ(DefaultEnvironments[10]->Name, "Hangar");
		EXPECT_EQ(S_FindEnvironmentByName("Hangar")->ID, (10 << 8) | 0);
	}

	TEST_F(ReverbsTest, ALoadedEnvironmentTakesItsBaseForWhatItDoesNotGive)
	{
		// 40 1 becomes id 0x2801. Base 5 is Stone Room, and the DecayTime of 30 is clamped to 20,
		// so the expected properties are Stone Room's with that one field changed.
		ASSERT_EQ(Parse("Cellar 40 1 { Environment 5 DecayTime 30 }"), "");
		FReverbEnvironment *cellar = S_FindEnvironmentByID(0x2801);
		ASSERT_NE(cellar, nullptr);
		EXPECT_STREQ(cellar->Name, "Cellar");
		EXPECT_FALSE(cellar->Builtin);
		const FReverbProperties &stone = S_FindEnvironmentByName("Stone Room")->Properties;
		FReverbProperties expected = stone;
		expected.DecayTime = 20;
		EXPECT_EQ(memcmp(&cellar->Properties, &expected, sizeof expected), 0);
		EXPECT_EQ(Count(), 31);
	}

	TEST_F(ReverbsTest, FlagsAreRebuiltFromTheNamedBits)
	{
		// The flag's name and its value are accepted in either case.
		ASSERT_EQ(Parse("Dry 41 0 { Environment 0 bdecayhflimit FALSE }"), "");
		FReverbEnvironment *dry = S_FindEnvironmentByID(0x2900);
		ASSERT_NE(dry, nullptr);
		// "Off" has 0x33f: bit 5 cleared, bits 8 and 9 never set in a loaded one.
		EXPECT_EQ(dry->Properties.Flags, 0x1fu);
	}

	TEST_F(ReverbsTest, ErrorsAndReplacements)
	{
		// 26 and -1 try the range from both sides; the value is refused, not clamped as DecayTime
		// is.
		EXPECT_NE(Parse("Bad 42 0 { Environment 26 }").find("The Environment field is out of range."),
		          std::string::npos);
		EXPECT_NE(Parse("Bad 42 0 { Environment -1 }").find("The Environment field is out of range."),
		          std::string::npos);
		EXPECT_NE(Parse("Bad 42 0 { Room -10 }").find("Sound Bad is missing an Environment field."),
		          std::string::npos);
		// Loudness is no known field. Only the failure is checked, not its wording.
		EXPECT_NE(Parse("Bad 42 0 { Loudness 3 Environment 1 }"), "");
		// The id of a built-in one is ignored; a loaded one is replaced.
		ASSERT_EQ(Parse("NotGeneric 0 1 { Environment 3 }"), "");
		EXPECT_STREQ(S_FindEnvironmentByID(1)->Name, "Generic");
		// Both carry the id 43 0, or 0x2b00, and the later definition wins even within one text.
		ASSERT_EQ(Parse("First 43 0 { Environment 3 } Second 43 0 { Environment 4 }"), "");
		EXPECT_STREQ(S_FindEnvironmentByID(0x2b00)->Name, "Second");
		// Drops whatever the texts above loaded and leaves the 30 built-in environments, with
		// "Off" still at the head.
		S_UnloadReverbEnvironments();
		EXPECT_EQ(Count(), 30);
		EXPECT_STREQ(Environments->Name, "Off");
		EXPECT_EQ(S_FindEnvironmentByID(0x2b00), nullptr);
	}

} // namespace
