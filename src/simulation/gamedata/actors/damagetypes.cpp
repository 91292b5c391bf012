// Damage type definitions, their MAPINFO block, the factor look-ups of the play simulation and
// the script-side armour query.
#include "simulation/gamedata/actors/damagetypes.h"

#include <climits>

#include "simulation/gamedata/actors/actorinfo.h"
#include "simulation/gamedata/mapinfo/mapinfoparser.h"
#include "framework/scriptruntime/vm/nativebinder.h"

// Keeps the game-wide damage type definitions and combines them with each class's own factors to
// scale damage. ParseDamageTypeDefinition fills one definition from a block and stores it through
// Apply; the look-ups then read the table by type name. ApplyDamageFactor uses both the table and
// the class's list, whereas ApplyDamageFactorList uses the list alone, and both finish in
// ScaledDamage. The setters at the end build the per-class lists.
TMap<FName, DamageTypeDefinition> DamageTypeTable;

void DamageTypeDefinition::Apply(FName type, const DamageTypeDefinition &definition)
{
	DamageTypeTable[type] = definition;
}

DamageTypeDefinition *DamageTypeDefinition::Get(FName type)
{
	return DamageTypeTable.CheckKey(type);
}

FString DamageTypeDefinition::GetObituary(FName type)
{
	const DamageTypeDefinition *definition = Get(type);
	return definition != nullptr ? definition->Obituary : FString();
}

bool DamageTypeDefinition::IgnoreArmor(FName type)
{
	const DamageTypeDefinition *definition = Get(type);
	return definition != nullptr && definition->NoArmor;
}

double DamageTypeDefinition::GetMobjDamageFactor(FName type, const DmgFactors *factors)
{
	if (factors == nullptr)
	{
		// Untyped damage never reaches the table when the class has no list.
		if (type == NAME_None) return 1.0;
		const DamageTypeDefinition *definition = Get(type);
		return definition != nullptr ? definition->DefaultFactor : 1.0;
	}
	// A negative generic factor counts as none.
	double generic = -1.0;
	for (const auto &entry : *factors)
	{
		// The class's own entry wins outright and is not multiplied by the generic factor. The
		// whole list may have to be walked, as the entry for None can stand before or after it.
		if (entry.first == type) return entry.second;
		if (entry.first == NAME_None) generic = entry.second;
	}
	if (type != NAME_None)
	{
		const DamageTypeDefinition *definition = Get(type);
		if (definition != nullptr)
		{
			double factor = definition->DefaultFactor;
			// With a default of 0.5 and a generic factor of 2 the result is 1.0; with
			// ReplaceFactor set it stays 0.5.
			if (generic >= 0 && !definition->ReplaceFactor) factor *= generic;
			return factor;
		}
		if (generic >= 0) return generic;
	}
	return 1.0;
}

namespace
{
	// Scaled damage truncated toward zero. Factors come from mods' text, so a product beyond the
	// integer range is held at its end rather than wrapping around into healing.
	int ScaledDamage(int damage, double factor)
	{
		const double scaled = double(damage) * factor;
		// Only NaN differs from itself. It has to be caught here, since it would fail both range
		// tests and converting it to int is undefined.
		if (scaled != scaled) return 0;
		if (scaled >= double(INT_MAX)) return INT_MAX;
		if (scaled <= double(INT_MIN)) return INT_MIN;
		return int(scaled);
	}
} // namespace

int ApplyDamageFactor(int damage, FName type, const DmgFactors *factors)
{
	return ScaledDamage(damage, DamageTypeDefinition::GetMobjDamageFactor(type, factors));
}

int ApplyDamageFactorList(const DmgFactors *factors, FName type, int damage)
{
	// -1 marks "nothing found". With entries None 0.5 and Fire 2, 10 points of Fire become 20 and
	// 10 of any other type become 5.
	double factor = -1.0;
	if (factors != nullptr)
	{
		for (const auto &entry : *factors)
		{
			if (entry.first == type)
			{
				factor = entry.second;
				break;
			}
			if (entry.first == NAME_None) factor = entry.second;
		}
	}
	return factor >= 0 ? ScaledDamage(damage, factor) : damage;
}

void ParseDamageTypeDefinition(FMapInfoParser &parse)
{
	FScriptScanner &sc = parse.sc;
	sc.MustGetString();
	const FName type(sc.TokenText);
	// Starts from the defaults, not from an earlier block of the same type: a second block with
	// only NOARMOR drops the first one's obituary and factor.
	DamageTypeDefinition definition;
	parse.ParseOpenBrace();
	for (;;)
	{
		sc.MustGetString();
		if (sc.CurrentEquals("}")) break;
		if (sc.CurrentEquals("FACTOR"))
		{
			parse.ParseAssign();
			sc.MustGetFloat();
			definition.DefaultFactor = sc.Float;
			// An explicit 0 makes the type harmless whatever an actor's generic factor says.
			if (definition.DefaultFactor == 0) definition.ReplaceFactor = true;
		}
		else if (sc.CurrentEquals("OBITUARY"))
		{
			parse.ParseAssign();
			sc.MustGetString();
			definition.Obituary = sc.TokenText;
		}
		else if (sc.CurrentEquals("REPLACEFACTOR"))
		{
			definition.ReplaceFactor = true;
		}
		else if (sc.CurrentEquals("NOARMOR"))
		{
			definition.NoArmor = true;
		}
		else
		{
			sc.ScriptError("Unexpected data (%s) in damagetype definition.", sc.TokenText);
		}
	}
	DamageTypeDefinition::Apply(type, definition);
}

static bool DamageType_IgnoreArmor(FName type)
{
	return DamageTypeDefinition::IgnoreArmor(type);
}

DEFINE_NATIVE_STATIC(_DamageTypeDefinition, IgnoreArmor, DamageType_IgnoreArmor);

void ActorInfo::SetDamageFactor(FName type, double factor)
{
	// Updating in place keeps one entry per type, so the look-ups can stop at the first match.
	for (auto &entry : DamageFactors)
	{
		if (entry.first == type)
		{
			entry.second = factor;
			return;
		}
	}
	DamageFactors.Push({type, factor});
}

void ActorInfo::SetPainChance(FName type, int chance)
{
	for (auto &entry : PainChances)
	{
		if (entry.first == type)
		{
			entry.second = chance;
			return;
		}
	}
	// A negative chance for a type not yet listed adds no entry.
	if (chance >= 0) PainChances.Push({type, chance < 256 ? chance : 256});
}
