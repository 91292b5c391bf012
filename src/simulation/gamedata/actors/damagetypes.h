// Damage types: the game-wide definitions of MAPINFO's damagetype blocks (obituary, default
// factor, whether it replaces an actor's generic factor, whether armour is bypassed) and the
// per-class factor and pain-chance lists the play simulation scales damage with.
#pragma once

#include <utility>

#include "framework/utility/fstring.h"
#include "framework/utility/name.h"
#include "framework/utility/dynarray.h"
#include "framework/utility/tmap.h"

class FMapInfoParser;

// A class's damage factors by damage type, as ActorInfo holds them; the entry for None is the
// class's generic factor.
using DmgFactors = TDynArray<std::pair<FName, double>>;

struct DamageTypeDefinition
{
	FString Obituary; // empty: none
	double DefaultFactor = 1.0;
	bool ReplaceFactor = false;
	bool NoArmor = false;

	// Stores the definition of `type`, replacing every field of an earlier one.
	static void Apply(FName type, const DamageTypeDefinition &definition);
	// The definition of `type`, or null when none was given.
	static DamageTypeDefinition *Get(FName type);
	// Empty when the type is undefined or has no obituary.
	static FString GetObituary(FName type);
	// False when the type is undefined.
	static bool IgnoreArmor(FName type);
	// The factor damage of `type` is scaled by for an actor whose class has `factors` (null for
	// none): the class's own entry for the type first, else the type's default factor combined
	// with the class's generic factor, else 1.
	static double GetMobjDamageFactor(FName type, const DmgFactors *factors);
};

// The game's damage type definitions, filled while MAPINFO is read and kept for the run.
extern TMap<FName, DamageTypeDefinition> DamageTypeTable;

// Reads one damagetype block of MAPINFO, the parser standing after the keyword: the type's name,
// then the braced keywords. Unknown keywords are script errors. The start-up hands it to the
// MAPINFO reader as its damagetype block reader.
void ParseDamageTypeDefinition(FMapInfoParser &parse);

// The damage scaled by GetMobjDamageFactor, truncated toward zero.
int ApplyDamageFactor(int damage, FName type, const DmgFactors *factors);
// The damage scaled by the class's own entry for the type, else its generic factor; unchanged
// when neither is there or the factor is negative. The damage type table is not consulted.
int ApplyDamageFactorList(const DmgFactors *factors, FName type, int damage);
