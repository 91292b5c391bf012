// The playable classes: the list built from the game definition's names, and the colour sets
// and pain flashes a class inherits, where later records (a subclass's) decide.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "simulation/records/actor.h"
#include "simulation/gamedata/actors/actorinfo.h"
#include "simulation/gamedata/actors/actorproperties.h"
#include "simulation/gamedata/gamebaseclasses.h"
#include "simulation/gamedata/mapinfo/gameinfo.h"
#include "objtest_env.h"
#include "simulation/records/player.h"
#include "simulation/actors/playerclasses.h"
#include "spawntest.h"

namespace
{
	// Checks how colour sets, pain flashes and the player class list resolve along a chain of
	// related classes, KinBase, KinChild and KinGrandChild, with PlainParent outside it. The
	// records live in global tables, so the fixture saves them, empties the colour sets and pain
	// flashes, and puts the saved tables back after each test. Within a test the order of pushes
	// matters, since a later record that applies to a class overrides an earlier one.
	class PlayerClassesTest : public ::testing::Test
	{
	protected:
		void SetUp() override
		{
			spawntest::EnsureGame();
			Base = PClassInfo::FindClass("KinBase");
			Child = PClassInfo::FindClass("KinChild");
			Grand = PClassInfo::FindClass("KinGrandChild");
			Other = PClassInfo::FindClass("PlainParent");
			ASSERT_TRUE(Base && Child && Grand && Other);
			SavedSets = ColorSets;
			SavedFlashes = PainFlashes;
			SavedNames = gameinfo.PlayerClasses;
			SavedBase = GameBaseClasses;
			ColorSets.Clear();
			PainFlashes.Clear();
		}
		void TearDown() override
		{
			ColorSets = SavedSets;
			PainFlashes = SavedFlashes;
			gameinfo.PlayerClasses = SavedNames;
			GameBaseClasses = SavedBase;
			// Emptied rather than restored, as SetUp keeps no copy of this list.
			PlayerClasses.Clear();
			spawntest::ReleaseGame();
		}

		// A null name stores an empty FName, which withdraws that number for the owner and its
		// subclasses.
		void AddSet(PClassInfo *owner, int number, const char *name)
		{
			PlayerColorSetEntry entry{owner, number, FPlayerColorSet()};
			entry.Set.Name = name != nullptr ? FName(name) : FName();
			ColorSets.Push(entry);
		}

		PClassInfo *Base = nullptr, *Child = nullptr, *Grand = nullptr, *Other = nullptr;
		TDynArray<PlayerColorSetEntry> SavedSets;
		TDynArray<PainFlashEntry> SavedFlashes;
		TDynArray<FName> SavedNames;
		FGameBaseClasses SavedBase;
	};

	TEST_F(PlayerClassesTest, SubclassesWithdrawAndRedefineInheritedColourSets)
	{
		AddSet(Base, 1, "Red");
		AddSet(Base, 3, "Green");
		AddSet(Base, 4, "Blue");
		AddSet(Child, 3, nullptr);
		// Number 1 is now recorded for both KinBase and KinChild, yet the child must list it once:
		// {1, 4}, with 3 withdrawn by the record before.
		AddSet(Child, 1, "Crimson");
		AddSet(Other, 2, "Grey");
		struct Case
		{
			PClassInfo *Class;
			std::vector<int> Numbers;
		};
		for (const Case &c :
		     {Case{Base, {1, 3, 4}}, Case{Child, {1, 4}}, Case{Grand, {1, 4}}, Case{Other, {2}}})
		{
			TDynArray<int> out;
			out.Push(99); // emptied first
			FPlayerClass entry;
			entry.Type = c.Class;
			entry.EnumColorSets(out);
			EXPECT_EQ(std::vector<int>(out.begin(), out.end()), c.Numbers) << c.Class->GetTypeName();
		}
		// A withdrawn number and one never defined both come back as null, so both read as "-".
		auto name = [&](PClassInfo *cls, int number) -> std::string
		{
			const FPlayerColorSet *set = P_GetPlayerColorSet(cls, number);
			return set != nullptr ? set->Name.GetChars() : "-";
		};
		EXPECT_EQ(name(Base, 1), "Red");
		EXPECT_EQ(name(Grand, 1), "Crimson");
		// The child's withdrawal of 3 does not reach up to its parent.
		EXPECT_EQ(name(Base, 3), "Green");
		EXPECT_EQ(name(Child, 3), "-");
		EXPECT_EQ(name(Grand, 4), "Blue");
		EXPECT_EQ(name(Other, 1), "-");
		EXPECT_EQ(name(Base, 7), "-");
	}

	TEST_F(PlayerClassesTest, PainFlashesGoByTypeAndTheNearestLaterRecord)
	{
		PainFlashes.Push({0xffff0000u, FName("Fire"), Base});
		PainFlashes.Push({0xff00ff00u, FName("Fire"), Child});
		PainFlashes.Push({0xff0000ffu, FName("Ice"), Base});
		EXPECT_EQ(GetPainFlash(Base, FName("Fire")), 0xffff0000u);
		// Both Fire records apply to the grandchild; the child's was pushed later, so green wins
		// over the base's red.
		EXPECT_EQ(GetPainFlash(Grand, FName("Fire")), 0xff00ff00u);
		EXPECT_EQ(GetPainFlash(Grand, FName("Ice")), 0xff0000ffu);
		// Zero stands for no flash, whether the damage type or the class has no match.
		EXPECT_EQ(GetPainFlash(Grand, FName("Slime")), 0u);
		EXPECT_EQ(GetPainFlash(Other, FName("Fire")), 0u);
	}

	TEST_F(PlayerClassesTest, TheGameDefinitionsNamesBecomeTheClassListLeavingOutWhatIsNoPlayerClass)
	{
		// Makes KinBase the root a player class must descend from, which is what rules out
		// PlainParent below.
		GameBaseClasses.PlayerPawn = Base;
		const FString childName = Child->GetActorInfo()->DisplayName;
		const FString grandName = Grand->GetActorInfo()->DisplayName;
		Child->GetActorInfo()->DisplayName = "Kid";
		Grand->GetActorInfo()->DisplayName = "";
		// The defaults and display names belong to the class itself and outlast the test, so each
		// is put back by hand.
		auto *defaults = reinterpret_cast<AActor *>(Child->Defaults);
		const uint32_t savedFlags = defaults->flags6;
		defaults->flags6 |= AF6_NOMENU;
		gameinfo.PlayerClasses.Clear();
		for (const char *name : {"KinChild", "NoSuchPawn", "PlainParent", "KinGrandChild"})
			gameinfo.PlayerClasses.Push(FName(name));
		PlayerClasses.Push(FPlayerClass()); // a list from before is replaced
		// Must be in place before the setup call, whose messages it collects.
		ObjTest::FCapture capture;
		SetupPlayerClasses();
		defaults->flags6 = savedFlags;
		EXPECT_EQ(capture.Take(), "Unknown player class 'NoSuchPawn'\nInvalid player class 'PlainParent'\n"
		                          "Missing displayname for player class 'KinGrandChild'\n");
		// Of four names only KinChild passes; the entry pushed beforehand is gone too.
		ASSERT_EQ(PlayerClasses.Size(), 1u);
		EXPECT_EQ(PlayerClasses[0].Type, Child);
		// The flag was copied into the entry during setup, so it holds although the defaults are
		// already restored.
		EXPECT_EQ(PlayerClasses[0].Flags, uint32_t(PlayerClassFlag_NoMenu));
		EXPECT_EQ(GetPrintableDisplayName(Child), FString("Kid"));
		PlayerClasses[0].Skins.Push(2);
		PlayerClasses[0].Skins.Push(5);
		EXPECT_TRUE(PlayerClasses[0].CheckSkin(5));
		// 3 lies between the two listed skins, so this tells membership from a range check.
		EXPECT_FALSE(PlayerClasses[0].CheckSkin(3));
		Child->GetActorInfo()->DisplayName = childName;
		Grand->GetActorInfo()->DisplayName = grandName;
	}
} // namespace
