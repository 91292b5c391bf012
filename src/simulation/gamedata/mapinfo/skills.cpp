// The skill list and the property look-ups of the current skill. The game-rule CVars are read by
// name: they belong to game flow, which declares them.
#include "simulation/gamedata/mapinfo/skills.h"

#include "simulation/records/actor.h"
#include "framework/console/cvars.h"
#include "framework/scriptruntime/objects/dobjtype.h"
#include "simulation/records/gameglobals.h"
#include "simulation/gamedata/actors/actorinfo.h"
#include "simulation/gamedata/mapinfo/gameinfo.h"
#include "framework/utility/listindex.h"
#include "framework/utility/printf.h"
#include "framework/utility/services/fontservice.h"
#include "framework/utility/stringtable.h"
#include "simulation/records/dmflags.h"
#include "simulation/records/player.h"

TDynArray<SkillInfo> SkillInfos;
int32_t DefaultSkillIndex = -1;

namespace
{
	TListIndex<FName> SkillIndex;
}

int FindSkillIndex(FName name)
{
	return SkillIndex.Find(SkillInfos, name, [](const SkillInfo &skill) { return skill.Name; });
}

void ResetSkillIndex()
{
	SkillIndex.Reset();
}

namespace
{
	// By name-table entry, named once per call site: every spawned thing asks for several of
	// these, and a look-up by text costs more than the rest of its filters.
	int CVarInt(FName name)
	{
		FBaseCVar *var = FindConsoleVariable(name);
		return var != nullptr ? var->GetValueAs(CVAR_Int).Int : 0;
	}
#define CVAR_NAME(text)                                                                                      \
	FName CVarName_##text()                                                                                  \
	{                                                                                                        \
		static const FName name(#text);                                                                      \
		return name;                                                                                         \
	}
	CVAR_NAME(skill)
	CVAR_NAME(dmflags)
	CVAR_NAME(dmflags2)
	CVAR_NAME(infighting)
#undef CVAR_NAME

	// The current skill, or null with none defined. A `skill` CVar outside the list is clamped
	// here as well, so that a look-up before the clamp of a new game never reads past the end.
	const SkillInfo *CurrentSkill()
	{
		if (SkillInfos.Size() == 0) return nullptr;
		int index = CVarInt(CVarName_skill());
		if (index < 0) index = 0;
		if (unsigned(index) >= SkillInfos.Size()) index = int(SkillInfos.Size()) - 1;
		return &SkillInfos[index];
	}

} // namespace

int SkillInfo::GetTextColor() const
{
	if (TextColor.IsEmpty()) return 11;
	const int range = FindDefinedTextColor(TextColor);
	if (range >= 0) return range;
	Printf("Undefined color '%s' in definition of skill %s\n", TextColor.GetText(), Name.GetChars());
	return 11;
}

FName SkillInfo::GetReplacement(FName a) const
{
	const FName *b = Replace.CheckKey(a);
	return b != nullptr ? *b : FName(NAME_None);
}

FName SkillInfo::GetReplacedBy(FName a) const
{
	const FName *b = Replaced.CheckKey(a);
	return b != nullptr ? *b : FName(NAME_None);
}

int G_SkillPropertyInt(int property)
{
	const SkillInfo *skill = CurrentSkill();
	if (skill == nullptr) return 0;
	switch (property)
	{
	case 0:
		return skill->FastMonsters || (CVarInt(CVarName_dmflags()) & DF_FASTMONSTERS) ? 1 : 0;
	case 1:
		if (skill->RespawnCounter == 0 && (CVarInt(CVarName_dmflags()) & DF_MONSTERRESPAWN))
			return gameinfo.defaultrespawntime * 35;
		return skill->RespawnCounter;
	case 2:
		return skill->RespawnLimit;
	case 3:
		return skill->DisableCheats;
	case 4:
		return skill->AutoUseHealth;
	case 5:
		return skill->SpawnFilter;
	case 6:
		return skill->EasyBossBrain;
	case 7:
		return skill->ACSReturn;
	case 8:
		return skill->NoPain;
	case 9:
		return skill->EasyKey;
	case 10:
		return skill->SlowMonsters;
	case 11:
		if (skill->Infighting == 0x2000) return 1;
		if (skill->Infighting == 0x4000) return -1;
		return CVarInt(CVarName_infighting());
	case 12:
		return skill->PlayerRespawn;
	case 13:
		return skill->SpawnMulti;
	case 14:
		return skill->InstantReaction;
	case 15:
		return skill->SpawnMultiCoopOnly;
	default:
		return 0;
	}
}

double G_SkillPropertyFloat(int property)
{
	const SkillInfo *skill = CurrentSkill();
	if (skill == nullptr) return 0.0;
	switch (property)
	{
	case 0:
		return (CVarInt(CVarName_dmflags2()) & DF2_DOUBLEAMMO) ? skill->DoubleAmmoFactor : skill->AmmoFactor;
	case 1:
		return skill->DropAmmoFactor;
	case 2:
		return skill->ArmorFactor;
	case 3:
		return skill->HealthFactor;
	case 4:
		return skill->DamageFactor;
	case 5:
		return skill->Aggressiveness;
	case 6:
		return skill->MonsterHealth;
	case 7:
		return skill->FriendlyHealth;
	case 8:
		return skill->KickbackFactor;
	default:
		return 0.0;
	}
}

FString G_SkillName()
{
	const SkillInfo *skill = CurrentSkill();
	if (skill == nullptr) return FString();
	FString name = skill->MenuName;
	// A skill can be named for the class the console player plays, as the skill menu offers it.
	const AActor *pawn =
	    consoleplayer >= 0 && consoleplayer < MAXPLAYERS ? players[consoleplayer].mo : nullptr;
	const ActorInfo *info = pawn != nullptr ? pawn->GetClass()->GetActorInfo() : nullptr;
	if (info != nullptr && !info->DisplayName.IsEmpty())
	{
		if (const FString *own = skill->MenuNamesForPlayerClass.CheckKey(FName(info->DisplayName.GetText())))
			name = *own;
	}
	if (name.Length() > 0 && name[0] == '$') return FString(GStringTable.GetString(name.GetText() + 1));
	return name;
}

void ForceSkillCVar(int skill)
{
	if (FBaseCVar *var = FindConsoleVariable("skill"))
	{
		UCVarValue value;
		value.Int = skill;
		var->ForceSet(value, CVAR_Int);
	}
}

void ClampSkillCVar()
{
	const int index = CVarInt(CVarName_skill());
	int clamped = index;
	if (SkillInfos.Size() > 0 && unsigned(index) >= SkillInfos.Size() && index >= 0)
		clamped = int(SkillInfos.Size()) - 1;
	else if (index < 0)
		clamped = 0;
	if (clamped != index) ForceSkillCVar(clamped);
}
