// The ACS string pool and the world and global variables: equal texts share a number, the
// collector frees what nothing holds and keeps what locals, locks and global storage hold, and
// the savegame form of the pool and of the variables, with the values a hostile file may carry.
#include <gtest/gtest.h>

#include <string>

#include "acstest_helpers.h"
#include "framework/scriptruntime/objects/serializer.h"
#include "framework/utility/engineerrors.h"

namespace
{
	using acstest::FAcsMap;

	struct FPoolTest : ::testing::Test
	{
		void SetUp() override { P_ClearACSVars(true); }
		void TearDown() override { P_ClearACSVars(true); }
	};

	std::string Write(void (*write)(FSerializer &))
	{
		FSerializer arc;
		EXPECT_TRUE(arc.OpenWriter(false));
		write(arc);
		unsigned length = 0;
		return std::string(arc.GetOutput(&length));
	}

	void Read(const std::string &text, void (*read)(FSerializer &))
	{
		FSerializer arc;
		ASSERT_TRUE(arc.OpenReader(text.data(), text.size()));
		read(arc);
	}
} // namespace

TEST_F(FPoolTest, EqualTextsShareANumberAndCaseMatters)
{
	const int32_t a = GlobalACSStrings.AddString("Korva");
	EXPECT_EQ(GlobalACSStrings.AddString("Korva"), a);
	EXPECT_NE(GlobalACSStrings.AddString("korva"), a);
	EXPECT_EQ(GlobalACSStrings.AddString(""), GlobalACSStrings.AddString(static_cast<const char *>(nullptr)));
	EXPECT_EQ(uint32_t(a), 0x7FF00000u);
	EXPECT_STREQ(GlobalACSStrings.GetString(a), "Korva");
}

TEST_F(FPoolTest, TheHundredAndFirstTextCollectsAndReusesSlotZero)
{
	for (int i = 0; i < 100; i++)
		GlobalACSStrings.AddString(("text " + std::to_string(i)).c_str());
	// Nothing refers to the hundred texts but a global variable, which holds the seventh.
	ACS_GlobalVars[0] = int32_t(0x7FF00000 | 7);
	const int32_t next = GlobalACSStrings.AddString("the hundred and first");
	EXPECT_EQ(uint32_t(next), 0x7FF00000u);
	EXPECT_STREQ(GlobalACSStrings.GetString(int32_t(0x7FF00000 | 7)), "text 7");
	EXPECT_EQ(GlobalACSStrings.GetString(int32_t(0x7FF00000 | 5)), nullptr);
	EXPECT_EQ(GlobalACSStrings.Size(), 100u);
}

TEST_F(FPoolTest, LocksKeepASleepingLevelsStringsUntilUnlocked)
{
	const int32_t s = GlobalACSStrings.AddString("asleep");
	GlobalACSStrings.LockString(3, s);
	GlobalACSStrings.LockString(3, s);
	GlobalACSStrings.CollectGarbage();
	EXPECT_STREQ(GlobalACSStrings.GetString(s), "asleep");
	GlobalACSStrings.UnlockForLevel(3);
	GlobalACSStrings.CollectGarbage();
	EXPECT_EQ(GlobalACSStrings.GetString(s), nullptr);
}

TEST_F(FPoolTest, ARunningScriptsLocalsKeepTheirString)
{
	FAcsMap map(
	    "string \"held\"\nscript 1 open\n PushWord \"held\"\n PoolModuleString\n StoreLocal 0\n SleepImm 5\n "
	    "EndScript\n");
	map.Tick();
	CurrentLevel = map.get();
	GlobalACSStrings.CollectGarbage();
	const int32_t held = map.Thinker()->Scripts->localvars[0];
	EXPECT_STREQ(GlobalACSStrings.GetString(held), "held");
	map.Tick(6);
	GlobalACSStrings.CollectGarbage();
	EXPECT_EQ(GlobalACSStrings.GetString(held), nullptr);
	CurrentLevel = nullptr;
}

TEST_F(FPoolTest, ThePoolsSavegameFormKeepsIndicesAndLocks)
{
	const std::string text =
	    "{\"acsglobalstrings\":{\"poolsize\":10,\"pool\":[{\"index\":2,\"string\":\"two\"},"
	    "{\"index\":7,\"string\":\"seven\",\"locks\":[4]}]}}";
	Read(text, P_ReadACSVars);
	EXPECT_EQ(GlobalACSStrings.Size(), 10u);
	EXPECT_STREQ(GlobalACSStrings.GetString(int32_t(0x7FF00002)), "two");
	EXPECT_STREQ(GlobalACSStrings.GetString(int32_t(0x7FF00007)), "seven");
	EXPECT_EQ(GlobalACSStrings.FirstFree(), 0u);
	EXPECT_EQ(GlobalACSStrings.AddString("seven"), int32_t(0x7FF00007));
	const std::string again = Write(P_WriteACSVars);
	EXPECT_NE(again.find("\"locks\":[4]"), std::string::npos) << again;
}

TEST_F(FPoolTest, ASaveNamingAnIndexTwiceKeepsTheLastAndLooksUpAsEver)
{
	Read("{\"acsglobalstrings\":{\"poolsize\":10,\"pool\":[{\"index\":5,\"string\":\"a\"},{\"index\":7,"
	     "\"string\":\"b\"},{\"index\":5,\"string\":\"c\"},{\"index\":7,\"string\":\"a\"}]}}",
	     P_ReadACSVars);
	EXPECT_EQ(GlobalACSStrings.AddString("c"), int32_t(0x7FF00005));
	EXPECT_EQ(GlobalACSStrings.AddString("a"), int32_t(0x7FF00007));
	EXPECT_EQ(uint32_t(GlobalACSStrings.AddString("new")) & 0xFFFFF, 0u);
}

TEST_F(FPoolTest, VariablesWriteOnlyWhatIsSetAndReadBackTheSame)
{
	EXPECT_EQ(Write(P_WriteACSVars), "{}");
	ACS_WorldVars[10] = 5;
	ACS_WorldArrays[3].Insert(-5, 1);
	ACS_WorldArrays[3].Insert(1000000, 2);
	ACS_GlobalArrays[63].Insert(0, 9);
	const std::string text = Write(P_WriteACSVars);
	EXPECT_NE(text.find("\"acsworldvars\":[0,0,0,0,0,0,0,0,0,0,5]"), std::string::npos) << text;
	EXPECT_EQ(text.find("acsglobalvars"), std::string::npos) << text;
	P_ClearACSVars(true);
	Read(text, P_ReadACSVars);
	EXPECT_EQ(ACS_WorldVars[10], 5);
	EXPECT_EQ(ACS_WorldArrays[3].CountUsed(), 2u);
	EXPECT_EQ(*ACS_WorldArrays[3].CheckKey(-5), 1);
	EXPECT_EQ(*ACS_WorldArrays[3].CheckKey(1000000), 2);
	EXPECT_EQ(*ACS_GlobalArrays[63].CheckKey(0), 9);
}

TEST_F(FPoolTest, LongVariableListsAreCutAndBadKeysRefuseTheSave)
{
	std::string values;
	for (int i = 0; i < 300; i++)
		values += (i ? "," : "") + std::to_string(i + 1);
	Read("{\"acsworldvars\":[" + values + "]}", P_ReadACSVars);
	EXPECT_EQ(ACS_WorldVars[255], 256);
	const char *const hostile[] = {
	    "{\"acsworldarrays\":{\"256\":{\"0\":1}}}",
	    "{\"acsglobalarrays\":{\"64\":{\"0\":1}}}",
	    "{\"acsworldarrays\":{\"x\":{\"0\":1}}}",
	    "{\"acsworldarrays\":{\"1\":{\"9999999999\":1}}}",
	    "{\"acsglobalstrings\":{\"poolsize\":2000000,\"pool\":[]}}",
	    "{\"acsglobalstrings\":{\"poolsize\":2,\"pool\":[{\"index\":5,\"string\":\"x\"}]}}",
	};
	for (const char *text : hostile)
	{
		EXPECT_THROW(Read(text, P_ReadACSVars), CRecoverableError) << text;
	}
}

TEST_F(FPoolTest, EnteringAHubFreesStringsOnlyWorldStorageHeld)
{
	const int32_t world = GlobalACSStrings.AddString("world");
	const int32_t global = GlobalACSStrings.AddString("global");
	ACS_WorldVars[1] = world;
	ACS_GlobalArrays[2].Insert(0, global);
	P_ClearACSVars(false);
	EXPECT_EQ(ACS_WorldVars[1], 0);
	EXPECT_EQ(GlobalACSStrings.GetString(world), nullptr);
	EXPECT_STREQ(GlobalACSStrings.GetString(global), "global");
}

// Every world and global array together holds at most 1 << 22 elements: once three arrays are
// full at their own limit and a fourth nearly, with one global element, no array takes a new
// element, though each keeps what it has; a clear gives the room back.
TEST_F(FPoolTest, TheArraysTogetherStopAtTheirSharedLimit)
{
	// Filled as the interpreter and the savegame reader fill them: a look for room first.
	auto store = [](ACSSparseArray &array, int32_t index)
	{
		if (ACS_SparseArrayHasRoom(array, index)) array.Insert(index, index);
	};
	store(ACS_GlobalArrays[0], 5);
	for (int a = 0; a < 4; a++)
		for (int32_t i = 0; i < int32_t(ACSSparseArrayLimit); i++)
			store(ACS_WorldArrays[a], i);
	EXPECT_EQ(ACS_WorldArrays[3].CountUsed(), ACSSparseArrayLimit - 1);
	// A full array takes nothing new, one with room nothing past the shared limit.
	EXPECT_FALSE(ACS_SparseArrayHasRoom(ACS_WorldArrays[0], -1));
	EXPECT_TRUE(ACS_SparseArrayHasRoom(ACS_WorldArrays[0], 7));
	EXPECT_FALSE(ACS_SparseArrayHasRoom(ACS_WorldArrays[9], 0));
	EXPECT_TRUE(ACS_SparseArrayHasRoom(ACS_GlobalArrays[0], 5));
	EXPECT_FALSE(ACS_SparseArrayHasRoom(ACS_GlobalArrays[0], 6));
	P_ClearACSVars(false);
	EXPECT_TRUE(ACS_SparseArrayHasRoom(ACS_WorldArrays[9], 0));
	EXPECT_TRUE(ACS_SparseArrayHasRoom(ACS_GlobalArrays[0], 6));
}
