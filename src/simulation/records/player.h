// The player record: everything about a player that is not its body, one record per player slot
// in the global array (the player number is the index), with its copy, tear-down, collector
// marking and savegame form, and the list of player classes that KEYCONF and the game's own
// classes fill. The think, prediction and script natives that act on it live with the play
// simulation.
#pragma once

#include <cstddef>
#include <cstdint>

#include "framework/utility/fstring.h"
#include "framework/utility/name.h"
#include "framework/utility/dynarray.h"
#include "simulation/records/usercmd.h"
#include "simulation/records/weaponslotlists.h"
#include "framework/utility/vectors.h"

class AActor;
class DObject;
class DPSprite;
class FSerializer;
class PClassInfo;
struct FStrifeDialogueNode;

constexpr int MAXPLAYERS = 8;

// The bits of the `cheats` word, under the names scripts use for them (the base archive's
// ECheatFlags holds the same values).
enum EPlayerCheats : uint32_t
{
	CF_NOCLIP = 0x1,
	CF_GODMODE = 0x2,
	CF_NOVELOCITY = 0x4,
	CF_NOTARGET = 0x8,
	CF_FLY = 0x10,
	CF_CHASECAM = 0x20,
	CF_FROZEN = 0x40,
	CF_REVERTPLEASE = 0x80,
	CF_STEPRIGHT = 0x100,
	CF_STEPLEFT = 0x200,
	CF_FRIGHTENING = 0x400,
	CF_INSTANTWEAPSWITCH = 0x800,
	CF_TOTALLYFROZEN = 0x1000,
	CF_PREDICTING = 0x2000,
	CF_INTERPVIEW = 0x4000,       // the view was turned from outside: interpolate it this tic
	CF_INTERPVIEWANGLES = 0x8000, // the view offsets changed: interpolate them
	CF_NOFOVINTERP = 0x10000,
	CF_ANGLEOFFSETS = 0x20000, // pitch, yaw and roll offsets are pending for the think
	CF_NOVIEWPOSINTERP = 0x40000,
	CF_PERTICMASK = 0x7C000, // cleared at the start of every think
	CF_EXTREMELYDEAD = 0x400000,
	CF_INFINITEAMMO = 0x800000,
	CF_BUDDHA2 = 0x1000000,
	CF_GODMODE2 = 0x2000000,
	CF_BUDDHA = 0x8000000,
	CF_NOCLIP2 = 0x40000000,
};

// The `WeaponState` bits the weapon layers read and write.
enum EWeaponStateBits : uint16_t
{
	WF_WEAPONRELOADOK = 0x20,
	WF_WEAPONZOOMOK = 0x40,
	WF_USER1OK = 0x100,
	WF_USER2OK = 0x200,
	WF_USER3OK = 0x400,
	WF_USER4OK = 0x800,
	WF_KEPTONNEWSTATE = 0x10 | 0x80 | 0xF000, // what entering a weapon-layer state leaves set
};

// The object `PendingWeapon` holds when no weapon change is pending. It is the serializer's
// sample object, so a save writes it as its own reference; it is never an actor and never read
// through.
AActor *WeaponNoChange();
// The marker goes with the class registry at shutdown; records still holding it are cleared first,
// so no collection after walks the freed object and a restarted engine does not take the old
// address for a weapon.
void DropWeaponNoChangeMarkers();
// The class every player class descends from: PlayerPawn where the game defines it, else the
// actor class. What a savegame names as a player class is checked against it.
PClassInfo *PlayerClassBase();

struct player_t
{
	player_t() = default;
	// Copies keep their own layer list (see CopyFrom): two records never share one.
	player_t(const player_t &other) { CopyFrom(other, false); }
	player_t &operator=(const player_t &other)
	{
		if (this != &other) CopyFrom(other, false);
		return *this;
	}
	~player_t();

	// Every field but the user info, the subtitle and the weapon slots; the layers move only when
	// asked, the source then losing its list, else the target keeps its own.
	void CopyFrom(const player_t &source, bool moveLayers);
	// The collector's walk over the record's object slots; returns the amount marked.
	size_t PropagateMark();
	void Serialize(FSerializer &arc);

	// Takes the layer list from the record and destroys each layer, first to last.
	void DestroyPSprites();
	// The layer with that number (0 never is one), or null; destroyed links met are cut.
	DPSprite *FindPSprite(int layer);
	// The layer, created for its caller when there is none: the ready weapon for the weapon
	// layers, the body for layer -1, the targeter power for the targeter layers. Null without
	// a caller, and for layer 0. Defined with the play simulation.
	DPSprite *GetPSprite(int layer);

	// ---- the play simulation's work on the record (src/simulation/actors/poison.cpp, uselines.cpp) ----
	// Stores `poison` from `inflictor` (may be null) for the player's own poison steps; false when
	// a god mode or invulnerability keeps it out.
	bool PoisonPlayer(AActor *inflictor, AActor *source, int poison);
	// One step of poison damage to the body; with `playPainSound` the body enters its poison
	// pain state at most once every 64 tics.
	void PoisonDamage(AActor *source, int damage, bool playPainSound);
	// ---- the damage routine's questions and hooks (src/simulation/actors/damage.cpp) ----
	// 0 without buddha protection, 1 by cheat, flag or power, 2 by the buddha2 cheat; a dead
	// player has none.
	int HasBuddha();
	// The PlayerPawn script functions of automatic health use, on the body; a script class
	// without them leaves the hit alone.
	void CallAutoUseHealth(int amount);
	void CallAutoUseStrifeHealth();
	// The use key: the lines and things in front of the body, then its sector's use actions.
	void UseLines();
	// The log text, printed when the console player looks through the body; a text starting
	// with "$" names a string (src/simulation/actors/playerinfonatives.cpp).
	void SetLogText(const char *text);
	// The log text of that number: the string TXT_LOGTEXT<n>, else the lump LOG<n>.
	void SetLogNumber(int num);
	// A dead player's body lives again at full health with its weapon raised; false without a
	// body or for a body that is a chunk of one.
	bool Resurrect();
	// The subtitle TXT_SUB_LOG<n> for as long as its sound lasts (at least 245 tics); nothing
	// in a shareware game or when the string is missing (src/simulation/actors/playeruserinfo.cpp).
	void SetSubtitleNumber(int num, int soundid);
	// Sends the console player's pitch limits (net command 63) from maxviewpitch, the render
	// mode and cl_oldfreelooklimit; other records send nothing.
	void SendPitchLimits() const;
	// The most degrees maxviewpitch, a server setting, lets any view look up or down (0 to 90).
	static int MostViewPitch();
	// A field of view held to the range every request keeps to (5 to 179 degrees); a value that
	// is not finite gives 90. Values from other machines need not keep to it.
	static float ClampedFOV(double fov);
	// The SpawnMask of the player's current class: which map things appear for it.
	int32_t GetSpawnMask() const;
	// True while nothing may move the player: the title level, the frozen cheat, freeze tics,
	// or a level freeze the player holds no time-freeze power against.
	bool IsTotallyFrozen() const;
	// Destroys every layer, marks the pending weapon (the no-change marker when `raised`, else
	// the ready weapon) and lets the pawn's BringUpWeapon raise it.
	void SetupPSprites(bool raised);

	// ---- the record, in declaration order ----
	AActor *mo = nullptr;    // the body; null while the player has none
	uint8_t playerstate = 0; // EPlayerState
	// What the game ticker hands the player each tic and the network check beside it.
	TicCmd cmd;
	UserCmd original_cmd; // the command of the previous think
	uint32_t original_oldbuttons = 0;
	// The "Name" and "PlayerClass" entries of the player's user info (game/userinfo.h), the
	// latter negative for random: the user-info code keeps them in step with the entries, so the
	// layers below the game read them here. Other entries are read through GetCVar.
	FString UserName = "Player";
	int32_t UserPlayerClass = -1;
	PClassInfo *cls = nullptr;
	float DesiredFOV = 90.f, FOV = 90.f;
	double viewz = 3.4028234663852886e38; // the never-set marker until a view is computed
	double viewheight = 0;
	double deltaviewheight = 0;
	double bob = 0;
	DVector2 Vel = {0, 0};
	bool centering = false;
	uint8_t turnticks = 0;
	bool attackdown = false, usedown = false;
	uint32_t oldbuttons = 0;
	int32_t health = 0;
	int32_t inventorytics = 0;
	uint8_t CurrentPlayerClass = 0;
	int32_t frags[MAXPLAYERS] = {};
	int32_t fragcount = 0;
	int32_t lastkilltime = 0;
	uint8_t multicount = 0, spreecount = 0;
	uint16_t WeaponState = 0;
	AActor *ReadyWeapon = nullptr;
	AActor *PendingWeapon = nullptr; // or WeaponNoChange()
	DPSprite *psprites = nullptr;    // sorted by layer number
	// The number keys' weapon lists; they belong to the player's slot, so copies leave them.
	FWeaponSlots weapons;
	uint32_t cheats = 0;
	int32_t timefreezer = 0;
	int16_t refire = 0;
	// The game tic whose consistency value first disagreed, 0 for none. Kept in 32 bits so a late
	// tic never wraps to the 0 that means none; saved in 16.
	int32_t inconsistent = 0;
	bool waiting = false; // the game waits for this player's commands
	int32_t killcount = 0, itemcount = 0, secretcount = 0;
	int32_t damagecount = 0, bonuscount = 0;
	// Damage a hazard sector stored up for the player, with its type and interval.
	int32_t hazardcount = 0, hazardinterval = 0;
	FName hazardtype = NAME_None;
	int32_t poisoncount = 0;
	FName poisontype = NAME_None, poisonpaintype = NAME_None;
	AActor *poisoner = nullptr, *attacker = nullptr;
	int32_t extralight = 0;
	int16_t fixedcolormap = -1, fixedlightlevel = -1;
	int32_t morphTics = 0;
	PClassInfo *MorphedPlayerClass = nullptr;
	int32_t MorphStyle = 0;
	PClassInfo *MorphExitFlash = nullptr;
	AActor *PremorphWeapon = nullptr;
	int32_t chickenPeck = 0, jumpTics = 0;
	bool onground = false;
	int32_t respawn_time = 0;
	AActor *camera = nullptr; // what the player looks through
	int32_t air_finished = 0;
	FName LastDamageType = NAME_None;
	AActor *MUSINFOactor = nullptr;
	int8_t MUSINFOtics = -1;
	bool settings_controller = false;
	int8_t crouching = 0, crouchdir = 0;
	DObject *Bot = nullptr;
	float BlendR = 0, BlendG = 0, BlendB = 0, BlendA = 0;
	FString SoundClass;
	FString LogText;
	FString SubtitleText;
	int32_t SubtitleCounter = 0;
	double MinPitch = 0, MaxPitch = 0;
	double crouchfactor = 1.0;
	double crouchoffset = 0, crouchviewdelta = 0;
	AActor *ConversationNPC = nullptr, *ConversationPC = nullptr;
	double ConversationNPCAngle = 0;
	bool ConversationFaceTalker = false;
	// The page the talk shows this player: a reply is taken for that page alone, so that a net
	// game's player cannot answer a page nobody showed them. Not saved: a loaded game starts its
	// talks again, which finds the page again.
	const FStrifeDialogueNode *ConversationPage = nullptr;
	double AngleOffsetTargets[3] = {}; // pitch, yaw, roll still to be added to the body

	// Kept beside the record's own fields: the slot this record fills.
	int32_t playernum = 0;
};
extern player_t players[MAXPLAYERS];
// Writes or reads a player's "userinfo" object in savegames; set by the game's user info, and
// while it is null the record's name and class entries are all that is kept.
extern void (*PlayerUserInfoSerializer)(FSerializer &arc, player_t &player);

enum EPlayerState : uint8_t
{
	PST_LIVE = 0,
	PST_DEAD = 1,
	PST_REBORN = 2,
	PST_ENTER = 3,
	PST_GONE = 4,
};

// A class the player set-up can give a player.
enum EPlayerClassFlags : uint32_t
{
	PlayerClassFlag_NoMenu = 1, // not offered in the player set-up menu
};
struct FPlayerClass
{
	PClassInfo *Type = nullptr;
	uint32_t Flags = 0;
	TDynArray<int> Skins; // the skin numbers the class may wear

	// Defined with the class set-up in the play simulation.
	bool CheckSkin(int skin) const;
	// The colour-set numbers the class offers, ascending; a later definition of a number (usually
	// a subclass's) decides whether it is offered.
	void EnumColorSets(TDynArray<int> &out) const;
};
inline TDynArray<FPlayerClass> PlayerClasses;
