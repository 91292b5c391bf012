// The world's script natives and script hooks: KScript compiled after the base archive runs line
// specials through `level.ExecuteSpecial`, as map scripts and DECORATE action specials will, and
// a script sector action class answers a sector's chain of actions, also for what a falling or
// rising thing crosses of a height transfer's fake planes. Here because only the game's
// program links every native the base archive declares.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include "framework/utility/engineerrors.h"
#include "framework/compiler/expression.h"
#include "framework/filesystem/filesystem.h"
#include "simulation/records/actor.h"
#include "simulation/records/activationflags.h"
#include "simulation/records/actorflags.h"
#include "simulation/world/floors.h"
#include "simulation/records/levellocals.h"
#include "simulation/gamedata/actors/loadactors.h"
#include "modscripts.h"
#include "simulation/world/sectorproperties.h"
#include "framework/scriptruntime/vm/vmbuilder.h"
#include "framework/scriptruntime/vm/vmerrors.h"
#include "framework/scriptruntime/objects/worldservice.h"

namespace
{
	const char *const ProbeScript = R"(version "4.13"
class SpecialProbe
{
	static int Run(int special, int a1, int a2, int a3)
	{
		return level.ExecuteSpecial(special, null, null, false, a1, a2, a3);
	}
}
class ProbeAction : SectorAction
{
	int fired;
	int kinds;
	override bool TriggerAction(Actor activator, int activationType)
	{
		fired++;
		kinds |= activationType;
		return activationType == 4;
	}
}
)";

	// The base archive and the probe compile once a process.
	PClassInfo *CompileScripts()
	{
		static bool compiled = false;
		if (compiled) return PClassInfo::FindClass(FName("SpecialProbe"));
		compiled = true;
		EXPECT_EQ(modscripts::CompileWithMod("tarvex_home_world_natives", ProbeScript), "")
		    << KccTest::Printed;
		return PClassInfo::FindClass(FName("SpecialProbe"));
	}

	VMFunction *CompileProbe()
	{
		PClassInfo *probe = CompileScripts();
		if (probe == nullptr) return nullptr;
		PSymbol *sym = probe->VMType->Symbols.FindSymbol(FName("Run"), false);
		return sym != nullptr ? static_cast<PFunction *>(sym)->Variants[0].Implementation : nullptr;
	}

	int CallProbe(VMFunction *run, int special, int a1, int a2, int a3)
	{
		VMValue params[4] = {VMValue(special), VMValue(a1), VMValue(a2), VMValue(a3)};
		int result = -1;
		VMReturn ret(&result);
		VMCall(run, params, 4, &ret, 1);
		return result;
	}
} // namespace

TEST(WorldNatives, ScriptsRunLineSpecialsThroughTheLevel)
{
	VMFunction *run = CompileProbe();
	ASSERT_NE(run, nullptr) << KccTest::Printed;
	if (WorldService.IsNull()) World_InstallService();

	// Two lineless sectors tagged 1 and 2: floors rise by value from their centre spot.
	FLevelLocals level;
	level.sectors.Resize(2);
	for (int i = 0; i < 2; i++)
	{
		Sector &s = level.sectors[i];
		s.sectornum = i;
		s.Level = &level;
		s.floorplane.SetAtHeight(0, SECTOR_FLOOR);
		s.ceilingplane.SetAtHeight(128, SECTOR_CEILING);
		s.SetPlaneTexZ(SECTOR_CEILING, 128);
		level.tags.AddSectorTag(i, i + 1);
	}
	level.tags.HashTags();
	const modscripts::FCurrentLevelScope current(&level);
	EXPECT_EQ(CallProbe(run, 23, 2, 8, 16), 1); // Floor_RaiseByValue: tag 2, 1 a tic, 16 up
	EXPECT_NE(level.sectors[1].floordata, nullptr);
	EXPECT_EQ(level.sectors[0].floordata, nullptr);
	EXPECT_EQ(CallProbe(run, 23, 2, 8, 16), 0) << "the plane is busy";
	// Numbers outside the table run nothing, whatever their bits.
	for (int special : {-1, 285, 301, INT32_MIN})
		EXPECT_EQ(CallProbe(run, special, 1, 8, 16), 0) << special;
	EXPECT_EQ(level.sectors[0].floordata, nullptr);
	for (int tic = 0; tic < 16; tic++)
		level.Thinkers.RunThinkers(&level);
	EXPECT_EQ(level.sectors[1].floorplane.ZatPoint(0.0, 0.0), 16);

	// Without a level the call aborts the script on its null self.
	CurrentLevel = nullptr;
	bool aborted = false;
	KccTest::Printed.clear();
	PrintStringFunc old = SetPrintStringHook(KccTest::Capture);
	try
	{
		CallProbe(run, 23, 1, 8, 16);
	}
	catch (const CVMAbortException &err)
	{
		aborted = true;
		KccTest::Printed += err.what();
	}
	SetPrintStringHook(old);
	EXPECT_TRUE(aborted);
	EXPECT_NE(KccTest::Printed.find("\"self\""), std::string::npos) << KccTest::Printed;
	EXPECT_EQ(level.sectors[0].floordata, nullptr);
	level.Thinkers.DestroyAllThinkers(false);
}

TEST(WorldNatives, SectorActionsFireInChainOrderAndOneTimeActionsGo)
{
	ASSERT_NE(CompileScripts(), nullptr) << KccTest::Printed;
	PClassInfo *action = PClassInfo::FindClass(FName("ProbeAction"));
	ASSERT_NE(action, nullptr);
	std::vector<AActor *> chain;
	for (int i = 0; i < 3; i++)
	{
		auto *a = static_cast<AActor *>(action->CreateNew());
		a->Release();
		a->flags |= AF1_NOSECTOR | AF1_NOBLOCKMAP;
		chain.push_back(a);
	}
	chain[0]->flags4 |= AF4_STANDSTILL;
	chain[0]->tracer = chain[1];
	chain[1]->tracer = chain[2];
	chain[2]->tracer = chain[0]; // a loop: each runs once
	Sector sec;
	sec.SecActTarget = chain[0];
	auto fired = [](AActor *a) { return *static_cast<int *>(a->GetScriptVariable(FName("fired"), nullptr)); };

	EXPECT_FALSE(sec.TriggerSectorActions(nullptr, 1));
	EXPECT_EQ(fired(chain[0]) + fired(chain[1]) + fired(chain[2]), 3);
	EXPECT_FALSE(chain[0]->IsDestroyed()) << "it did not fire";

	EXPECT_TRUE(sec.TriggerSectorActions(chain[1], 4));
	EXPECT_TRUE(chain[0]->IsDestroyed());
	EXPECT_EQ(fired(chain[1]), 2) << "the next action still ran";
	EXPECT_EQ(fired(chain[2]), 2);
	EXPECT_FALSE(chain[1]->IsDestroyed());
	// The destroyed first action ends the chain.
	EXPECT_FALSE(sec.TriggerSectorActions(nullptr, 4));
	EXPECT_EQ(sec.SecActTarget, nullptr);
	for (AActor *a : chain)
		delete a;
}

// A thing in a sector whose height-transfer sector makes a fake floor at 64 and a fake ceiling
// at 200 fires the sector's action with what it crossed of them as it moves up or down; a
// transfer that gives only a fake floor has no ceiling to cross.
TEST(WorldNatives, CrossingAHeightTransfersFakePlanesFiresTheSectorsAction)
{
	ASSERT_NE(CompileScripts(), nullptr) << KccTest::Printed;
	PClassInfo *action = PClassInfo::FindClass(FName("ProbeAction"));
	ASSERT_NE(action, nullptr);
	FLevelLocals level;
	level.sectors.Resize(2);
	for (int i = 0; i < 2; i++)
	{
		Sector &s = level.sectors[i];
		s.sectornum = i;
		s.Level = &level;
	}
	Sector &room = level.sectors[0], &transfer = level.sectors[1];
	room.floorplane.SetAtHeight(0, SECTOR_FLOOR);
	room.ceilingplane.SetAtHeight(512, SECTOR_CEILING);
	transfer.floorplane.SetAtHeight(64, SECTOR_FLOOR);
	transfer.ceilingplane.SetAtHeight(200, SECTOR_CEILING);
	room.heightsec = &transfer;
	FLevelLocals *before = CurrentLevel;
	CurrentLevel = &level;
	auto *target = static_cast<AActor *>(action->CreateNew());
	target->Release();
	target->flags |= AF1_NOSECTOR | AF1_NOBLOCKMAP;
	room.SecActTarget = target;
	auto *thing = static_cast<AActor *>(action->CreateNew());
	thing->Release();
	thing->flags |= AF1_NOSECTOR | AF1_NOBLOCKMAP | AF1_NOGRAVITY;
	thing->Level = &level;
	thing->CurSector = thing->floorsector = thing->ceilingsector = &room;
	thing->Height = 56;
	thing->floorz = 0;
	thing->ceilingz = 512;
	auto kinds = [&] { return *static_cast<int *>(target->GetScriptVariable(FName("kinds"), nullptr)); };

	struct
	{
		double from, speed;
		bool floorOnly;
		int kinds;
	} cases[] = {
	    {70, -10, false, SECSPAC_HitFakeFloor},                    // its feet reach the fake floor
	    {12, -10, false, SECSPAC_EyesDive},                        // its top goes under
	    {0, 10, false, SECSPAC_EyesSurface},                       // and comes out
	    {140, 10, false, SECSPAC_EyesAboveC},                      // its top passes the fake ceiling
	    {150, -10, false, SECSPAC_EyesBelowC},                     // and comes back under it
	    {140, 10, true, 0},                                        // no fake ceiling to pass
	    {66, -60, false, SECSPAC_HitFakeFloor | SECSPAC_EyesDive}, // both in one tic
	    {80, 1, false, 0},                                         // nothing crossed
	};
	for (const auto &c : cases)
	{
		SCOPED_TRACE(c.from);
		*static_cast<int *>(target->GetScriptVariable(FName("kinds"), nullptr)) = 0;
		if (c.floorOnly)
			transfer.MoreFlags |= SECMF_FAKEFLOORONLY;
		else
			transfer.MoreFlags &= ~SECMF_FAKEFLOORONLY;
		thing->pos = DVector3(16, 16, c.from);
		thing->Vel = DVector3(0, 0, c.speed);
		thing->ZMovement(thing->floorz);
		EXPECT_EQ(thing->pos.Z, std::max(c.from + c.speed, 0.0));
		EXPECT_EQ(kinds(), c.kinds);
	}
	CurrentLevel = before;
	delete thing;
	delete target;
}
