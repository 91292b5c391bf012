// Bots: computer-driven player slots. A `DBot` thinker writes its player's tic command every tic;
// the bot manager reads the definitions of "bots.cfg", adds bots through net command 16 and
// removes them through 17, lets remembered bots join one after another, and holds the weapon
// hints of the BOTSUPP lumps. Every node runs the same bot code on the same data, so the bots act
// alike everywhere and in demo playback.
#pragma once

#include <cstdint>

#include "simulation/records/botrecord.h"
#include "simulation/records/dthinker.h"
#include "framework/utility/fstring.h"
#include "framework/utility/random.h"
#include "framework/utility/dynarray.h"
#include "simulation/records/usercmd.h"
#include "framework/utility/vectors.h"

class AActor;
class FScriptScanner;
class FSerializer;
class PClassInfo;
struct FCheckPosition;
struct FLevelLocals;
struct Sector;
struct player_t;

struct FBotDefinition
{
	FBotDefinition *next = nullptr;
	FString name;
	FString info;
	FBotSkill skill;
	int32_t state = 0; // 0 free, 1 requested, 2 playing
	int32_t lastTeam = 255;
};

enum EBotWeaponFlags
{
	BOT_REACTION_SKILL_THING = 0x1,
	BOT_EXPLOSIVE = 0x2,
	BOT_BFG = 0x4,
};

struct FBotWeaponHint
{
	int32_t combatDistance = 0;
	int32_t flags = 0;
	PClassInfo *projectile = nullptr;
};

class FBotManager
{
public:
	TDynArray<FString> spawnNames;
	int32_t botCount = 0;
	FBotDefinition *definitions = nullptr;
	int32_t spawnIndex = 0;
	int32_t wantedBots = 0;
	AActor *itemCursor = nullptr;
	AActor *aimNode1 = nullptr;
	AActor *aimNode2 = nullptr;
	bool thinking = false;
	int32_t joinTimer = 0;

	bool ReadBotDefinitions();
	// The definition blocks of a bots.cfg text, put in front of the list; their count. Script
	// errors end the text.
	int ParseBotDefinitions(FScriptScanner &sc);
	bool RequestBot(const char *name);
	void TryAddBot(FLevelLocals *level, const uint8_t **stream, const uint8_t *end, int player);
	bool JoinBotPlayer(FLevelLocals *level, const char *info, const FBotSkill &skill);
	void ReleasePlayerSlot(int playernum, bool keepTeam);
	// Every bot leaves; `level`'s handlers and disconnect scripts hear each one go (none when null).
	void RemoveAllBots(FLevelLocals *level, bool fromList);
	void Tick(FLevelLocals *level);
	void StartLevel();
	void RememberBotsForNextLevel();
	void SuspendForTravel();
	void ResumeAfterTravel();
	void ClearBotInfo();
	void ForgetDefinitions();
	// Loading a savegame: a stored player driven by a bot gets a free player slot (`preferred`
	// when it is free) under its stored name, its definition's user info when bots.cfg still has
	// it; -1 when all slots are taken.
	int ClaimSlotForSavedBot(const char *name, int preferred);
	// A loaded player record whose bot came back with it: the bot drives this slot, its
	// definition plays again and the bot count grows.
	void AdoptLoadedBot(player_t *player);

	bool IsFollowedByBot(player_t *player);
	void ObserveActor(AActor *actor);
	double SimulateMissile(AActor *source, AActor *target, UserCmd *cmd);
	void PlaceAimNode(FLevelLocals *level, const DVector3 &pos, int which);
	static bool CheckPositionNoPickup(AActor *actor, const DVector2 &at, FCheckPosition &tm);
	static bool IsClearAhead(AActor *actor, double x, double y, UserCmd *cmd);
	static bool IsHurtingSector(const Sector *sector);

	// The timers of the "bots" statistics page, in seconds, and the items offered this tic.
	double thinkTime = 0, supportTime = 0;
	int32_t itemsOffered = 0;
};

// The primary level's bot manager.
FBotManager &BotManager();

// The bots' weapon hints, keyed by weapon class name (lower case); filled at start-up from the
// BOTSUPP lumps.
void LoadBotWeaponInfo();
// One BOTSUPP text's weapon hints; script errors end the text.
void ParseBotWeaponInfo(FScriptScanner &sc);
const FBotWeaponHint *FindBotWeaponHint(PClassInfo *weaponClass);
const FBotWeaponHint *FindBotWeaponHint(const player_t *player);

// Net commands 16 (add bot) and 17 (kill bots), on every node.
void Bot_ExecuteAddBot(const uint8_t **stream, const uint8_t *end, int player);
void Bot_ExecuteKillBots();
// The bot names of the `-bots` option join the first level through the queue.
void Bot_SetStartupNames(const TDynArray<FString> &names);
// Installs the actor tic's observation hook, the death code's respawn hook and the move code's
// hurting-sector refusal.
void Bot_InstallHooks();

// A reborn bot player starts over, keeping its skill; the collector roots of the manager.
void Bot_ResetOnRebirth(player_t &player);
void Bot_MarkRoots();

// The voice announcer (botannouncer.cpp); texts print, clips go to the sound service.
void PlayAnnouncerVoice(const char *clip);
bool AnnounceLevelStart();
bool AnnounceFrag(AActor *killer, AActor *victim);
bool AnnounceTeleportFrag(AActor *killer, AActor *victim);
bool AnnounceKillingSpree(AActor *killer);
bool AnnounceSpreeEnded(AActor *victim);
bool AnnounceKillCombo(AActor *killer);

// The profiling clock of the "bots" statistics page, in seconds.
double BotProfileClock();

// The bot random sources shared by thinking and walking; a draw is a byte.
extern FNamedRNG pr_botmove, pr_botdofire, pr_botopendoor, pr_bottrywalk, pr_botnewchasedir, pr_botspawn;
inline int BotRandom(FNamedRNG &rng)
{
	return int(rng.GenRand32() & 0xff);
}
