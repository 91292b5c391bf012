// What keeps class records across a rebuilt class registry, as a restart rebuilds it: the
// cutscene runner made after the rebuild is of the new registry's class, and the weapon index
// table and the state labels name no record the old registry freed.
#include <gtest/gtest.h>

#include "framework/drawing2d/screenjobrunner.h"
#include "framework/scriptruntime/objects/dobject.h"
#include "framework/scriptruntime/objects/dobjtype.h"
#include "modscripts.h"
#include "simulation/gamedata/actors/states.h"
#include "simulation/gamedata/gamebaseclasses.h"
#include "simulation/gamedata/weaponslots.h"
#include "testscope.h"

namespace
{
	const char *const NoScript = "version \"4.13\"\n";
} // namespace

TEST(RegistryRebuild, ARunnerMadeAfterTheRegistryIsRebuiltIsOfTheNewRegistrysClass)
{
	ASSERT_EQ(modscripts::CompileWithMod("tarvex_runner_restart", NoScript), "") << KccTest::Printed;
	ScreenJob_Init();
	DObject *first = ScreenJob_CreateRunner(false);
	ASSERT_NE(first, nullptr);
	EXPECT_EQ(first->GetClass(), PClassInfo::FindClass("ScreenJobRunner"));
	first->Destroy();

	// The registry goes down and comes back with the scripts, and nothing calls the start-up's
	// look-up in between.
	StopTestRegistry();
	ASSERT_EQ(modscripts::CompileWithMod("tarvex_runner_restart", NoScript), "") << KccTest::Printed;
	PClassInfo *runner = PClassInfo::FindClass("ScreenJobRunner");
	ASSERT_NE(runner, nullptr);
	DObject *second = ScreenJob_CreateRunner(false);
	ASSERT_NE(second, nullptr);
	EXPECT_EQ(second->GetClass(), runner);
	EXPECT_EQ(ScreenJob_RunnerClass(), runner);
	second->Destroy();
}

TEST(RegistryRebuild, TheWeaponTableOfAFreedRegistryIsForgottenUntilItIsBuiltAgain)
{
	ASSERT_EQ(modscripts::CompileWithMod("tarvex_weapons_restart", NoScript), "") << KccTest::Printed;
	FindGameBaseClasses();
	BuildWeaponIndexTable();
	ASSERT_GT(WeaponIndexCount(), 1) << "the base archive defines weapons";
	const int weapons = WeaponIndexCount();

	StopTestRegistry();
	ASSERT_EQ(modscripts::CompileWithMod("tarvex_weapons_restart", NoScript), "") << KccTest::Printed;
	FindGameBaseClasses();
	// Before the start-up builds it: no table, and nothing of the old one written or read.
	EXPECT_EQ(WeaponIndexCount(), 0);
	TDynArray<uint8_t> written;
	WriteWeaponIndexTable(written);
	EXPECT_EQ(std::vector<uint8_t>(written.begin(), written.end()), (std::vector<uint8_t>{0, 0}));
	const uint8_t one[] = {1};
	const uint8_t *at = one;
	EXPECT_EQ(Net_ReadWeapon(at, one + 1), nullptr);

	BuildWeaponIndexTable();
	EXPECT_EQ(WeaponIndexCount(), weapons);
	written.Clear();
	WriteWeaponIndexTable(written);
	const uint8_t *from = written.Data();
	ASSERT_TRUE(ReadWeaponIndexTable(from, written.Data() + written.Size()));
	EXPECT_EQ(WeaponIndexCount(), weapons);
	at = one;
	PClassInfo *weapon = Net_ReadWeapon(at, one + 1);
	ASSERT_NE(weapon, nullptr) << "the table names a weapon of the new registry";
	EXPECT_EQ(weapon, PClassInfo::FindClass(weapon->TypeName));
}

TEST(RegistryRebuild, AStateLabelKeptFromAFreedRegistryNamesNoState)
{
	ASSERT_EQ(modscripts::CompileWithMod("tarvex_labels_restart", NoScript), "") << KccTest::Printed;
	PClassInfo *actor = PClassInfo::FindClass("Actor");
	ASSERT_NE(actor, nullptr);
	const FName spawn(NAME_Spawn);
	FState *state = actor->FindState(1, &spawn);
	ASSERT_NE(state, nullptr);
	const int value = StateLabels.AddPointer(state);
	EXPECT_EQ(StateLabels.GetState(value, actor), state);

	// A script value kept past the registry's shutdown (a hostile or stale one) must not reach
	// the freed state.
	StopTestRegistry();
	EXPECT_EQ(StateLabels.GetState(value, nullptr), nullptr);
	ASSERT_EQ(modscripts::CompileWithMod("tarvex_labels_restart", NoScript), "") << KccTest::Printed;
}
