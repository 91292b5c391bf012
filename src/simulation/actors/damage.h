// Damage and death of actors (damage.cpp, death.cpp): the damage flag bits every hit passes, the
// saturating conversion of scaled damage, the gendered message formatter of obituaries and the
// start-up installation of the death routine.
#pragma once

#include <cmath>
#include <cstdint>

#include "framework/utility/fstring.h"

struct FLevelLocals;

enum DamageFlags : int
{
	IgnoreArmor = 0x1,
	InflictorIsPuff = 0x2,
	NoKickback = 0x4,
	Forced = 0x8,
	NoDamageFactor = 0x10,
	PlayerAttack = 0x20,
	FoilInvulnerable = 0x40,
	FoilBuddha = 0x80,
	NoProtect = 0x100,
	UseAngle = 0x200,
	NoPain = 0x400,
	Explosion = 0x800,
	NoEnhance = 0x1000,
};

// A requested damage at or above this is a telefrag.
constexpr int TELEFRAG_DAMAGE = 1000000;

// int(x) of a scaled damage or health: NaN gives 0 and values outside int32 saturate, where a
// plain conversion would be undefined.
inline int SaturateToInt(double x)
{
	if (std::isnan(x)) return 0;
	if (x >= 2147483647.0) return 2147483647;
	if (x <= -2147483648.0) return -2147483647 - 1;
	return int(x);
}

// Writes `text` into `out` with %o (victim), %k (killer) and the pronoun codes %g %h %p %s %r of `gender`
// (clamped to 0..3) in `text`; a code without its name, and "%" before anything else, keep the "%".
void FormatGenderedMessage(const char *text, FString &out, int gender, const char *victim,
                           const char *killer);

// -1 no infighting, 0 normal, 1 total: the level's own flag when its map information sets one,
// else the skill's setting over the `infighting` CVar.
int LevelInfighting(const FLevelLocals *level);

// Installs the native body of AActor::Die.
void Actors_InstallDeathService();
