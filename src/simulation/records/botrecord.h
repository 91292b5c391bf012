// The bot record: the thinker that writes a computer-driven player's tic commands, its skill
// values, its savegame form and the one field scripts see. What a bot decides lives with the
// game (src/game/bots.h), which installs the think.
#pragma once

#include <cstdint>

#include "simulation/records/dthinker.h"
#include "simulation/records/usercmd.h"

class AActor;
class FSerializer;
struct player_t;

struct FBotSkill
{
	int32_t aiming = 0;
	int32_t perfection = 0;
	int32_t reaction = 0;
	int32_t isp = 0;
};

class DBot : public DThinker
{
	DECLARE_CLASS(DBot, DThinker)
	DECLARE_POINTERS
public:
	DBot() = default;
	void Serialize(FSerializer &arc) override;
	void Tick() override;
	// A new life: every saved field back to its start, the player link and the skill record
	// included (the caller puts them back).
	void ResetState();

	// The think the game installs: the record cannot see what a bot decides.
	static void (*ThinkHook)(DBot *bot);

	void BuildTicCommand();

	player_t *player = nullptr;
	double angle = 0;
	AActor *dest = nullptr;
	AActor *prev = nullptr;
	AActor *enemy = nullptr;
	AActor *missile = nullptr;
	AActor *mate = nullptr;
	AActor *lastmate = nullptr;
	FBotSkill skill;
	int32_t active = 0;
	int32_t respawn = 0;
	int32_t strafe = 0;
	int32_t react = 0;
	int32_t fight = 0;
	int32_t roam = 0;
	int32_t rocket = 0;
	bool firstshot = true;
	bool sleft = false;
	bool allround = false;
	bool increase = false;
	double old[2] = {0, 0};

	// ---- thinking (botthink.cpp) ----
	void UpdateEnemy();
	AActor *FindNearestEnemy();
	AActor *ChooseFriend();
	void DecideMovement(UserCmd *cmd);
	void DecideFire(UserCmd *cmd);
	double AimExplosive(AActor *target, UserCmd *cmd);
	bool CanSeeWithin(AActor *other, double cone);
	void ConsiderItem(AActor *item);

	// ---- walking (botmove.cpp) ----
	bool CanWalkTo(AActor *target);
	void AimPitchAt(AActor *target);
	void TurnTowardsWantedAngle();
	void RoamTowardsDest(UserCmd *cmd);
	bool StepInMoveDir(UserCmd *cmd);
	void ChooseMoveDir(UserCmd *cmd);
};
