// Actor.Teleport and Actor.SpawnTeleportFog called from a script class, with the placement and
// spawning done by a fake play service: the script's teleport lands and spawns the source fog,
// the old fd-teleport height rule stays out of a script's reach, and the fog it spawns itself
// is aimed back at it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "simulation/records/actor.h"
#include "simulation/gamedata/mapinfo/gameinfo.h"
#include "simulation/records/levellocals.h"
#include "simulation/world/playsimservice.h"
#include "enginestart.h"

namespace
{
	// Every spot is over one sector with its floor at 16; every move lands, every spawn is kept.
	class FRecordingPlaySim : public FNullPlaySimService
	{
	public:
		Sector Floor;
		struct FSpawn
		{
			PClassInfo *type;
			DVector3 pos;
			AActor *actor;
		};
		std::vector<FSpawn> Spawns;

		FRecordingPlaySim()
		{
			Floor.floorplane.SetAtHeight(16, 0);
			Floor.ceilingplane.SetAtHeight(128, 1);
		}
		Sector *SectorAt(FLevelLocals *, const DVector2 &) override { return &Floor; }
		bool TeleportMove(AActor *actor, const DVector3 &pos, bool, bool) override
		{
			actor->pos = pos;
			return true;
		}
		AActor *SpawnActor(FLevelLocals *level, PClassInfo *type, const DVector3 &pos, bool) override
		{
			auto *actor = static_cast<AActor *>(type->CreateNew());
			actor->Level = level;
			Spawns.push_back({type, pos, actor});
			return actor;
		}
	};

	class TeleportNatives : public ::testing::Test
	{
	protected:
		static void SetUpTestSuite()
		{
			// Activate runs the script: a teleport onto the floor asking for the old height
			// rule (0x80) and the source fog (0x02), then a destination fog of its own.
			Engine.CompileScripts("version \"4.13\"\n"
			                      "class TeleProbe : Actor\n"
			                      "{\n"
			                      "\tbool moved;\n"
			                      "\toverride void Activate(Actor activator)\n"
			                      "\t{\n"
			                      "\t\tmoved = Teleport((100, 200, -2147483648.0), 90, 0x80 | 0x02);\n"
			                      "\t\tSpawnTeleportFog((4, 5, 6), false, true);\n"
			                      "\t}\n"
			                      "}\n");
		}
		static void TearDownTestSuite() { Engine.Stop(); }

		void SetUp() override { PlaySimService.Install(&Service); }
		void TearDown() override
		{
			PlaySimService.Install(nullptr);
			for (FRecordingPlaySim::FSpawn &spawn : Service.Spawns)
				spawn.actor->Destroy();
		}

		static inline testsupport::FEngineStart Engine;
		FRecordingPlaySim Service;
	};
} // namespace

TEST_F(TeleportNatives, AScriptTeleportsOntoTheFloorWithoutTheOldHeightRuleAndSpawnsBothFogs)
{
	PClassInfo *probeType = PClassInfo::FindClass("TeleProbe");
	ASSERT_NE(probeType, nullptr);
	PClassInfo *sourceFog =
	    RUNTIME_CLASS(AActor)->CreateDerivedClass(FName("ProbeSourceFog"), RUNTIME_CLASS(AActor)->Size);
	PClassInfo *destFog =
	    RUNTIME_CLASS(AActor)->CreateDerivedClass(FName("ProbeDestFog"), RUNTIME_CLASS(AActor)->Size);

	FLevelLocals level;
	// Under compat_fdteleport the old rule would keep a floating actor at its own height (50).
	level.compatflags2 |= 0x10000;
	auto *probe = static_cast<AActor *>(probeType->CreateNew());
	probe->Level = &level;
	probe->player = nullptr;
	probe->flags |= AF1_NOGRAVITY;
	probe->pos = DVector3(10, 20, 50);
	probe->floorz = 0;
	probe->angle = 0;
	probe->TeleFogSourceType = sourceFog;
	probe->TeleFogDestType = destFog;

	VMFunction *activate = ScriptVirtualOverride(probe, FName("Activate"));
	ASSERT_NE(activate, nullptr);
	VMValue params[2] = {VMValue(static_cast<const void *>(probe)),
	                     VMValue(static_cast<const void *>(nullptr))};
	VMCall(activate, params, 2, nullptr, 0);

	EXPECT_TRUE(*static_cast<bool *>(probe->GetScriptVariable(FName("moved"), nullptr)));
	EXPECT_EQ(probe->pos, DVector3(100, 200, 16)) << "on the floor, not kept at 50";
	EXPECT_EQ(probe->angle, 90);
	ASSERT_EQ(Service.Spawns.size(), 2u);
	const double raise = gameinfo.telefogheight;
	EXPECT_EQ(Service.Spawns[0].type, sourceFog);
	EXPECT_EQ(Service.Spawns[0].pos, DVector3(10, 20, 50 + raise)) << "where the probe was";
	EXPECT_EQ(Service.Spawns[0].actor->target, probe);
	EXPECT_EQ(Service.Spawns[1].type, destFog);
	EXPECT_EQ(Service.Spawns[1].pos, DVector3(4, 5, 6 + raise));
	EXPECT_EQ(Service.Spawns[1].actor->target, probe);
	probe->Destroy();
}
