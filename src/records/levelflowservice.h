// FLevelFlowService: what the script bindings need of the game flow, which is built above them:
// level exits, the choice of player starts and the scripts' screenshot request. The game installs
// its implementation at start-up; until then FNullLevelFlowService answers as a game in which no
// level can be left and no start exists.
#pragma once

#include "name.h"
#include "services/serviceslot.h"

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
