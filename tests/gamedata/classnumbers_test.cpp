// The classes' own numbers entering the number tables: later classes win, the game mask filters
// spawn IDs and editor numbers but not conversation IDs, and a name taken over by a later class
// enters the numbers under that class with a message.
#include <gtest/gtest.h>

#include <string>

#include "actortest.h"
#include "simulation/gamedata/actors/classnumbers.h"
#include "simulation/gamedata/mapinfo/gameinfo.h"
#include "simulation/gamedata/actors/loadactors.h"
#include "simulation/gamedata/thingnumbers.h"

using ActorTest::MakeActorClass;
using ActorTest::UniqueName;

namespace
{
	PClassInfo *Numbered(int16_t ednum, uint16_t spawnid, uint16_t convid, uint8_t gamemask = 0)
	{
		PClassInfo *cls = MakeActorClass(UniqueName("Numbered").c_str());
		ActorInfo *info = cls->GetActorInfo();
		info->DoomEdNum = ednum;
		info->SpawnID = spawnid;
		info->ConversationID = convid;
		info->GameMask = gamemask;
		return cls;
	}

	class ClassNumbers : public ::testing::Test
	{
	protected:
		int SavedGameType = 0;
		TDynArray<PClassInfo *> SavedClasses;
		void SetUp() override
		{
			ClearNumberTables();
			SavedGameType = gameinfo.gametype;
			gameinfo.gametype = 1; // Doom
			SavedClasses = AllActorClasses;
			AllActorClasses.Clear();
		}
		void TearDown() override
		{
			ClearNumberTables();
			gameinfo.gametype = SavedGameType;
			AllActorClasses = SavedClasses;
		}
	};
} // namespace

TEST_F(ClassNumbers, TheLaterClassWinsANumberAndTheMaskFiltersByGame)
{
	PClassInfo *first = Numbered(3004, 4, 0);
	PClassInfo *second = Numbered(3004, 4, 0);
	PClassInfo *heretic = Numbered(5000, 9, 12, 2);
	PClassInfo *doomish = Numbered(5001, 10, 13, 1 | 2);
	PClassInfo *plain = Numbered(-1, 0, 0);
	// A map-number entry is taken over silently.
	for (PClassInfo *cls : {first, second, heretic, doomish, plain})
		AllActorClasses.Push(cls);
	MapThingTypeEntry fromlump;
	fromlump.Type = plain;
	fromlump.Special = 0;
	EditorNumberTable[5001] = fromlump;

	ObjTest::FCapture capture;
	RegisterAllActorIDs();
	EXPECT_EQ(capture.Take(), std::string("\034GEditor number 3004 defined twice for classes '") +
	                              second->GetTypeName() + "' and '" + first->GetTypeName() + "'\n");
	ASSERT_NE(EditorNumberTable.CheckKey(3004), nullptr);
	EXPECT_EQ(EditorNumberTable.CheckKey(3004)->Type, second);
	EXPECT_EQ(EditorNumberTable.CheckKey(3004)->Special, ClassDefinedSpecial);
	EXPECT_EQ(*SpawnNumberTable.CheckKey(4), second);
	// Another game's class keeps only its conversation ID.
	EXPECT_EQ(EditorNumberTable.CheckKey(5000), nullptr);
	EXPECT_EQ(SpawnNumberTable.CheckKey(9), nullptr);
	EXPECT_EQ(*ConversationIDTable.CheckKey(12), heretic);
	EXPECT_EQ(EditorNumberTable.CheckKey(5001)->Type, doomish);
	EXPECT_EQ(EditorNumberTable.CheckKey(5001)->Special, ClassDefinedSpecial);
	EXPECT_EQ(*SpawnNumberTable.CheckKey(10), doomish);
	EXPECT_EQ(EditorNumberTable.CountUsed(), 2u);
	EXPECT_EQ(SpawnNumberTable.CountUsed(), 2u);
	EXPECT_EQ(ConversationIDTable.CountUsed(), 2u);
}

TEST_F(ClassNumbers, ANameTakenOverByAnotherClassEntersItsNumbersThere)
{
	PClassInfo *hidden = Numbered(4100, 41, 42);
	PClassInfo *later = Numbered(-1, 0, 0);
	// The registry answers with the later class for the hidden class's name.
	const FName name = hidden->TypeName;
	PClassInfo::ClassMap[name] = later;
	ObjTest::FCapture capture;
	hidden->RegisterIDs();
	const std::string l = later->GetTypeName();
	EXPECT_EQ(capture.Take(), "\034GConversation ID 42 refers to hidden class type '" + l +
	                              "'\n\034GSpawn ID 41 refers to hidden class type '" + l +
	                              "'\n\034GEditor number 4100 refers to hidden class type '" + l + "'\n");
	EXPECT_EQ(EditorNumberTable.CheckKey(4100)->Type, later);
	EXPECT_EQ(*SpawnNumberTable.CheckKey(41), later);
	EXPECT_EQ(*ConversationIDTable.CheckKey(42), later);

	// A class that is no actor hides it completely.
	ClearNumberTables();
	PClassInfo::ClassMap[name] = RUNTIME_CLASS(DObject);
	hidden->RegisterIDs();
	EXPECT_EQ(capture.Take(), "\034GThe actor '" + std::string(name.GetChars()) +
	                              "' has been hidden by a non-actor of the same name\n");
	EXPECT_EQ(EditorNumberTable.CountUsed(), 0u);
	PClassInfo::ClassMap[name] = hidden;
}
