// Healing: the limit a player body heals to (its maximum health with upgrades, or a morphed
// body's as its morph style says) and the healing itself, for items, sector specials and
// scripts alike.
#include <algorithm>
#include <cstdint>

#include "simulation/records/actor.h"
#include "framework/scriptruntime/objects/dobjtype.h"
#include "simulation/gamedata/mapinfo/skills.h"
#include "simulation/records/player.h"
#include "framework/scriptruntime/objects/symbols.h"

namespace
{
	constexpr int MORPH_ADDSTAMINA = 0x1, MORPH_FULLHEALTH = 0x2;
	constexpr int SKILLPROP_HEALTHFACTOR = 3;

	// The pawn's script variable BonusHealth; 0 for a class without one.
	int BonusHealthOf(AActor *actor)
	{
		static const FName nameBonusHealth("BonusHealth");
		PSymbol *sym = actor->GetClass()->FindSymbol(nameBonusHealth, true);
		// The name could belong to a symbol that is not a field and has no storage to read.
		if (sym == nullptr || !sym->IsKindOf(RUNTIME_CLASS(PField))) return 0;
		return *static_cast<int32_t *>(actor->GetScriptVariable(nameBonusHealth, nullptr));
	}

	// limit × percent / 100 in integer arithmetic, held inside the int range.
	int PercentOf(int limit, int percent)
	{
		// The product is formed in 64 bits so it cannot overflow, and the division truncates: 25
		// percent of 150 is 37.
		const int64_t value = int64_t(limit) * percent / 100;
		return int(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
	}

	int SaturatingAdd(int a, int b)
	{
		return int(std::clamp<int64_t>(int64_t(a) + b, INT32_MIN, INT32_MAX));
	}
} // namespace

// A positive max replaces the pawn's own maximum and gains BonusHealth, unless the player is
// morphed without MORPH_ADDSTAMINA. Zero or less selects the maximum, or the limit set by the
// morph style.
int AActor::GetHealLimit(int max)
{
	const bool morphed = player != nullptr && Checked(alternative) != nullptr;
	const int style = player != nullptr ? player->MorphStyle : 0;
	if (max > 0)
	{
		if (morphed && !(style & MORPH_ADDSTAMINA)) return max;
		return SaturatingAdd(max, BonusHealthOf(this));
	}
	const int maximum = GetMaxHealth(true);
	if (!morphed) return maximum;
	if (style & MORPH_FULLHEALTH)
	{
		if (style & MORPH_ADDSTAMINA) return maximum;
		// GetMaxHealth(true) is the upgraded maximum, so stamina and bonus are taken off again:
		// 120 with stamina 10 and bonus 10 gives 100.
		return SaturatingAdd(SaturatingAdd(maximum, -stamina), -BonusHealthOf(this));
	}
	if (style & MORPH_ADDSTAMINA) return SaturatingAdd(SaturatingAdd(30, stamina), BonusHealthOf(this));
	return 30;
}

bool AActor::GiveBody(int amount, int max)
{
	if (health <= 0) return false;
	// Bounding the amount first also makes the negation below free of overflow.
	amount = std::clamp(amount, -65536, 65536);
	if (player != nullptr)
	{
		if (player->playerstate == PST_DEAD) return false;
		const int limit = GetHealLimit(max);
		if (amount < 0)
		{
			// A negative amount names a percentage to raise health to: -50 with a limit of 200
			// gives 100. Health already there or higher is left alone.
			const int target = PercentOf(limit, -amount);
			if (player->health >= target) return false;
			player->health = health = target;
			return true;
		}
		if (amount == 0 || player->health >= limit) return false;
		// A positive amount heals at least 1 point: 10 at a factor of 0.05 is 0.5, truncated to 0
		// and raised to 1. Clamping as a double keeps the conversion to int in range.
		const int scaled =
		    std::max(1, int(std::clamp(double(amount) * G_SkillPropertyFloat(SKILLPROP_HEALTHFACTOR),
		                               -2147483648.0, 2147483647.0)));
		player->health = std::min(limit, SaturatingAdd(player->health, scaled));
		// Player and body each hold a health value, and both must change together.
		health = player->health;
		return true;
	}
	// Actors without a player ignore `max` and the skill factor; their spawn health is the limit.
	const int limit = SpawnHealth();
	if (amount < 0)
	{
		const int target = PercentOf(limit, -amount);
		if (health >= target) return false;
		health = target;
		return true;
	}
	if (health >= limit) return false;
	health = std::min(limit, SaturatingAdd(health, amount));
	return true;
}
