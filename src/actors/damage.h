// Damage and death of actors (damage.cpp, death.cpp): the damage flag bits every hit passes, the
// saturating conversion of scaled damage, the gendered message formatter of obituaries and the
// start-up installation of the death routine.
#pragma once

#include <cmath>
#include <cstdint>

#include "fstring.h"

enum DamageFlags : int
{
	DMG_NO_ARMOR = 0x1,
	DMG_INFLICTOR_IS_PUFF = 0x2,
	DMG_THRUSTLESS = 0x4,
	DMG_FORCED = 0x8,
	DMG_NO_FACTOR = 0x10,
	DMG_PLAYERATTACK = 0x20,
	DMG_FOILINVUL = 0x40,
	DMG_FOILBUDDHA = 0x80,
	DMG_NO_PROTECT = 0x100,
	DMG_USEANGLE = 0x200,
	DMG_NO_PAIN = 0x400,
	DMG_EXPLOSION = 0x800,
	DMG_NO_ENHANCE = 0x1000,
};

// A requested damage at or above this is a telefrag.
constexpr int TELEFRAG_DAMAGE = 1000000;

// The cheat bit of player_t::cheats that marks an extreme death (the god and buddha bits are
// the record's own).
constexpr uint32_t CF_EXTREMELYDEAD = 0x400000;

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

struct player_t;
// 0 without buddha protection, 1 by cheat, flag or power, 2 by the buddha2 cheat.
int player_HasBuddha(player_t *player);

// Installs the native body of AActor::Die.
void Actors_InstallDeathService();
