// Skill levels: the records `skill` blocks of MAPINFO and KMAPINFO define, and the property
// look-ups through which game flow, actors, menus and scripts read the current skill.
#pragma once

#include <cstdint>

#include "framework/utility/fstring.h"
#include "framework/utility/name.h"
#include "framework/utility/dynarray.h"
#include "framework/utility/tmap.h"

struct SkillInfo
{
	FName Name;
	double AmmoFactor = 1.0;
	double DoubleAmmoFactor = 2.0;
	double DropAmmoFactor = -1.0;
	double DamageFactor = 1.0;
	double ArmorFactor = 1.0;
	double HealthFactor = 1.0;
	double KickbackFactor = 1.0;
	bool FastMonsters = false;
	bool SlowMonsters = false;
	bool DisableCheats = false;
	bool AutoUseHealth = false;
	bool EasyBossBrain = false;
	bool EasyKey = false;
	bool NoMenu = false;
	int32_t RespawnCounter = 0;
	int32_t RespawnLimit = 0;
	double Aggressiveness = 1.0;
	int32_t SpawnFilter = 0;
	bool SpawnMulti = false;
	bool InstantReaction = false;
	bool SpawnMultiCoopOnly = false;
	int32_t ACSReturn = 0;
	FString MenuName;
	FString PicName;
	TMap<FName, FString> MenuNamesForPlayerClass;
	bool MustConfirm = false;
	FString MustConfirmText;
	char Shortcut = 0;
	FString TextColor;
	TMap<FName, FName> Replace;
	TMap<FName, FName> Replaced;
	double MonsterHealth = 1.0;
	double FriendlyHealth = 1.0;
	bool NoPain = false;
	int32_t Infighting = 0;
	bool PlayerRespawn = false;

	void SetReplacement(FName a, FName b) { Replace[a] = b; }
	void SetReplacedBy(FName a, FName b) { Replaced[a] = b; }
	// The font colour range of TextColor; 11 (untranslated) when it is empty or names no colour,
	// which is reported.
	int GetTextColor() const;
	FName GetReplacement(FName a) const;
	FName GetReplacedBy(FName a) const;
};

extern TDynArray<SkillInfo> SkillInfos;
extern int32_t DefaultSkillIndex;

// The index of the first skill of that name, or -1.
int FindSkillIndex(FName name);
// Forgets where the skills lie; called with the list emptied by ClearMapInfo.
void ResetSkillIndex();

// Properties of the current skill (the `skill` CVar's index); 0 with no skills defined and for
// indices outside the tables.
int G_SkillPropertyInt(int property);
double G_SkillPropertyFloat(int property);
// The current skill's menu name, string-table keys resolved.
FString G_SkillName();
// Sets the "skill" CVar on this node at once. The skill a new game or a level is entered with is
// the same on every node already, and the level set up next spawns by it: as a server change it
// would reach the CVar only a tic after the level began.
void ForceSkillCVar(int skill);
// Puts the `skill` CVar back inside the list.
void ClampSkillCVar();
