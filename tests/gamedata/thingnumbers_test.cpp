// The number tables: their console listings and the spawn-number look-up.
#include <gtest/gtest.h>

#include <climits>

#include "../objects/objtest_env.h"
#include "thingnumbers.h"

namespace
{
	PClassInfo *TestClass(const char *name)
	{
		ObjTest::EnsureObjectModel();
		PClassInfo *cls = PClassInfo::FindClass(name);
		if (cls == nullptr)
			cls = RUNTIME_CLASS(DObject)->CreateDerivedClass(FName(name), RUNTIME_CLASS(DObject)->Size);
		return cls;
	}

	class NumberTables : public ::testing::Test
	{
	protected:
		void SetUp() override { ClearNumberTables(); }
		void TearDown() override { ClearNumberTables(); }
	};
} // namespace

TEST_F(NumberTables, ListingsAreSortedByNumber)
{
	EXPECT_EQ(ObjTest::RunCommand("dumpmapthings"), "No map things registered\n");
	EXPECT_EQ(ObjTest::RunCommand("dumpspawnables"), "");

	MapThingTypeEntry entry;
	entry.Type = TestClass("NumTestBarrel");
	entry.Special = ClassDefinedSpecial;
	EditorNumberTable[2035] = entry;
	MapThingTypeEntry start;
	start.Special = 1;
	EditorNumberTable[1] = start;
	MapThingTypeEntry empty;
	EditorNumberTable[-5] = empty;
	EXPECT_EQ(ObjTest::RunCommand("dumpmapthings"),
	          "    -5 none\n     1 $Player1Start\n  2035 NumTestBarrel\n");

	SpawnNumberTable[125] = TestClass("NumTestBarrel");
	SpawnNumberTable[7] = TestClass("NumTestImp");
	EXPECT_EQ(ObjTest::RunCommand("dumpspawnables"), "7 NumTestImp\n125 NumTestBarrel\n");
	ConversationIDTable[3] = TestClass("NumTestImp");
	EXPECT_EQ(ObjTest::RunCommand("dumpconversationids"), "3 NumTestImp\n");
	ClearConversationIDs();
	EXPECT_EQ(ObjTest::RunCommand("dumpconversationids"), "");
	EXPECT_EQ(SpawnNumberTable.CountUsed(), 2u);
}

TEST_F(NumberTables, SpawnableTypesComeFromTheTableOrANameNumber)
{
	PClassInfo *imp = TestClass("NumTestImp");
	SpawnNumberTable[7] = imp;
	EXPECT_EQ(GetSpawnableType(7), imp);
	EXPECT_EQ(GetSpawnableType(8), nullptr);
	// A name number of a class that is no actor, and one past the name table, give none.
	EXPECT_EQ(GetSpawnableType(-int(imp->TypeName.GetIndex())), nullptr);
	EXPECT_EQ(GetSpawnableType(-GNameTable.NumNames()), nullptr);
	EXPECT_EQ(GetSpawnableType(INT_MIN), nullptr);
}
