// FLevelFlowService: what the libraries below the game flow need of it: level exits, the choice
// of player starts, the players' bodies at level set-up and the scripts' screenshot request. The
// game installs its implementation at start-up; until then FNullLevelFlowService answers as a
// game in which no level can be left, no start exists and nobody gets a body.
#pragma once

#include "framework/utility/name.h"
#include "framework/utility/services/serviceslot.h"

class AActor;
struct FLevelLocals;
struct PlayerStartSpot;

class FLevelFlowService
{
public:
	virtual ~FLevelFlowService() = default;
	// An empty or null name ends the game; a nextSkill of -1 keeps the skill.
	virtual void ChangeLevel(FLevelLocals *level, const char *levelname, int position, int flags,
	                         int nextSkill) = 0;
	virtual void ExitLevel(FLevelLocals *level, int position, bool keepFacing) = 0;
	virtual void SecretExitLevel(FLevelLocals *level, int position) = 0;
	// Null when the level has no such start.
	virtual const PlayerStartSpot *PickPlayerStart(FLevelLocals *level, int playernum, int flags) = 0;
	virtual const PlayerStartSpot *PickDeathmatchStart(FLevelLocals *level) = 0;
	// A body for player `playernum` at `start` (null: none; flag 2 raises the weapon at once);
	// null when the player is not in the game or no body could be made.
	virtual AActor *SpawnPlayer(FLevelLocals *level, const PlayerStartSpot *start, int playernum,
	                            int flags) = 0;
	virtual void DeathMatchSpawnPlayer(FLevelLocals *level, int playernum) = 0;
	// True while a savegame is being restored: level set-up then keeps what the save brings.
	virtual bool RestoringSavegame() = 0;
	virtual void MakeScreenShot() = 0;
	// Asks for an autosave at the next game tic (when no other game action is pending).
	virtual void MakeAutoSave() = 0;
	// True once the level's end has been asked for and waits for the next game tic.
	virtual bool ExitPending() = 0;
	// Plays an intermission's pages over the level (its own slideshow for NAME_None).
	virtual void StartSlideshow(FLevelLocals *level, FName which) = 0;
	// The pending game action (EGameAction), 0 for none.
	virtual int PendingGameAction() = 0;
	// The skill the next level starts with; -1 keeps the present one.
	virtual void SetNextSkill(int skill) = 0;
	// The colour player `playernum` is shown in, as 0xRRGGBB.
	virtual int GetDisplayColor(int playernum) = 0;
};

class FNullLevelFlowService : public FLevelFlowService
{
public:
	void ChangeLevel(FLevelLocals *, const char *, int, int, int) override {}
	void ExitLevel(FLevelLocals *, int, bool) override {}
	void SecretExitLevel(FLevelLocals *, int) override {}
	const PlayerStartSpot *PickPlayerStart(FLevelLocals *, int, int) override { return nullptr; }
	const PlayerStartSpot *PickDeathmatchStart(FLevelLocals *) override { return nullptr; }
	AActor *SpawnPlayer(FLevelLocals *, const PlayerStartSpot *, int, int) override { return nullptr; }
	void DeathMatchSpawnPlayer(FLevelLocals *, int) override {}
	bool RestoringSavegame() override { return false; }
	void MakeScreenShot() override {}
	void MakeAutoSave() override {}
	bool ExitPending() override { return false; }
	void StartSlideshow(FLevelLocals *, FName) override {}
	int PendingGameAction() override { return 0; }
	void SetNextSkill(int) override {}
	int GetDisplayColor(int) override { return 0; }
};

inline constinit FNullLevelFlowService NullLevelFlowService;
inline constinit TServiceSlot<FLevelFlowService> LevelFlowService{NullLevelFlowService};
