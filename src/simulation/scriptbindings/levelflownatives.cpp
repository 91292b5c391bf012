// The level's natives of the game flow: leaving the level, the start choices, the cluster's name
// and the scripts' screenshot request. The game flow is above the bindings and answers through
// FLevelFlowService.
#include "simulation/records/levelflowservice.h"
#include "simulation/records/levellocals.h"
#include "simulation/gamedata/mapinfo/levelinfo.h"
#include "framework/scriptruntime/vm/nativebinder.h"
#include "simulation/gamedata/statistics.h"
#include "framework/utility/stringtable.h"

static void Level_ChangeLevel(FLevelLocals *self, const FString &levelname, int position, int flags,
                              int nextSkill)
{
	LevelFlowService->ChangeLevel(self, levelname.GetText(), position, flags, nextSkill);
}

static void Level_ExitLevel(FLevelLocals *self, int position, bool keepFacing)
{
	LevelFlowService->ExitLevel(self, position, keepFacing);
}

static void Level_SecretExitLevel(FLevelLocals *self, int position)
{
	LevelFlowService->SecretExitLevel(self, position);
}

// The next level is entered through the game action the end of the transition sets; the script
// call has nothing left to do.
static void Level_WorldDone(FLevelLocals *) {}

static FString Level_GetClusterName(FLevelLocals *self)
{
	for (const ClusterInfo &cluster : ClusterInfos)
	{
		if (cluster.clusternum != self->cluster) continue;
		if (cluster.flags & CLUSTER_LOOKUPCLUSTERNAME)
			return GStringTable.GetString(cluster.ClusterName.GetText());
		return cluster.ClusterName;
	}
	return FString();
}

// The episode the game was started with; a string-table key gives its text.
static FString Level_GetEpisodeName()
{
	const FString name = StatisticsEpisodeName();
	if (name.IsEmpty() || name[0] != '$') return name;
	return GStringTable.GetString(name.GetText() + 1);
}

static void Level_SetInterMusic(FLevelLocals *self, const FString &nextmap)
{
	self->SetInterMusic(nextmap.GetText());
}

static void Level_MakeAutoSave(FLevelLocals *)
{
	LevelFlowService->MakeAutoSave();
}

static void Level_MakeScreenShot(FLevelLocals *)
{
	LevelFlowService->MakeScreenShot();
}

static void Level_StartSlideshow(FLevelLocals *self, FName which)
{
	LevelFlowService->StartSlideshow(self, which);
}

// A start as position and angle; a zero vector and angle 0 when there is none.
static DVector3 Level_PickPlayerStart(FLevelLocals *self, int playernum, int flags, TNativeResult<int> angle)
{
	const PlayerStartSpot *spot =
	    playernum >= 0 && playernum < 8 ? LevelFlowService->PickPlayerStart(self, playernum, flags) : nullptr;
	*angle = spot != nullptr ? spot->angle : 0;
	return spot != nullptr ? spot->pos : DVector3(0, 0, 0);
}

// Without deathmatch starts the angle is the largest int, which no start has.
static DVector3 Level_PickDeathmatchStart(FLevelLocals *self, TNativeResult<int> angle)
{
	const PlayerStartSpot *spot = LevelFlowService->PickDeathmatchStart(self);
	*angle = spot != nullptr ? spot->angle : 2147483647;
	return spot != nullptr ? spot->pos : DVector3(0, 0, 0);
}

DEFINE_NATIVE_METHOD(FLevelLocals, ChangeLevel, Level_ChangeLevel);
DEFINE_NATIVE_METHOD(FLevelLocals, ExitLevel, Level_ExitLevel);
DEFINE_NATIVE_METHOD(FLevelLocals, SecretExitLevel, Level_SecretExitLevel);
DEFINE_NATIVE_METHOD(FLevelLocals, WorldDone, Level_WorldDone);
DEFINE_NATIVE_METHOD(FLevelLocals, GetClusterName, Level_GetClusterName);
DEFINE_NATIVE_METHOD(FLevelLocals, MakeScreenShot, Level_MakeScreenShot);
DEFINE_NATIVE_METHOD(FLevelLocals, MakeAutoSave, Level_MakeAutoSave);
DEFINE_NATIVE_STATIC(FLevelLocals, GetEpisodeName, Level_GetEpisodeName);
DEFINE_NATIVE_METHOD(FLevelLocals, SetInterMusic, Level_SetInterMusic);
DEFINE_NATIVE_METHOD(FLevelLocals, StartSlideshow, Level_StartSlideshow);
DEFINE_NATIVE_METHOD_VM_ONLY(FLevelLocals, PickPlayerStart, Level_PickPlayerStart);
DEFINE_NATIVE_METHOD_VM_ONLY(FLevelLocals, PickDeathmatchStart, Level_PickDeathmatchStart);
