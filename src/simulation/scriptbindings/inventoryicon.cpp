/*
 * Picks the texture number that stands for an inventory item. GetInventoryIcon gathers the two
 * icon numbers, the spawn state and, for weapons, the Ready state, and ChooseInventoryIcon decides
 * from these values alone. Icons are tried first, then sprites, and last a fallback number that is
 * zero or negative.
 */
#include "simulation/scriptbindings/inventoryicon.h"

#include "framework/statusbar/statusbarcore.h"
#include "simulation/gamedata/actors/spritetable.h"
#include "simulation/gamedata/actors/states.h"
#include "simulation/gamedata/gamebaseclasses.h"
#include "simulation/records/actor.h"

namespace
{
	bool HasSprite(const FState *state)
	{
		// Sprite number 0 counts as no picture, just like a missing state.
		return state != nullptr && state->sprite != 0;
	}

	int IntVariable(AActor *item, const char *name)
	{
		// The storage is read as an int, so the named variable must be one; an item without it
		// gives 0, which counts as no icon.
		const auto *value = static_cast<const int *>(item->GetScriptVariable(FName(name), nullptr));
		return value != nullptr ? *value : 0;
	}
} // namespace

int ChooseInventoryIcon(int icon, int altIcon, const FState *spawn, const FState *ready, int flags,
                        bool &applyScale)
{
	applyScale = false;
	int fallback;
	if (flags & DI_ALTICONFIRST)
	{
		if (!(flags & DI_SKIPALTICON) && altIcon > 0) return altIcon;
		if (!(flags & DI_SKIPICON) && icon > 0) return icon;
		// Only a number that is not positive gets this far, so an icon of -1 comes back as -1 when
		// no sprite replaces it.
		fallback = (flags & DI_SKIPICON) ? 0 : icon;
	}
	else
	{
		if (!(flags & DI_SKIPICON) && icon > 0) return icon;
		if (flags & DI_SKIPALTICON)
			fallback = 0;
		else if (altIcon > 0)
			return altIcon;
		else
			fallback = altIcon;
	}

	const FState *state = nullptr;
	if (!(flags & DI_SKIPSPAWN) && HasSprite(spawn))
	{
		state = spawn;
		if (!(flags & DI_FORCESCALE)) applyScale = true;
	}
	else if (!(flags & DI_SKIPREADY) && HasSprite(ready))
	{
		state = ready;
	}
	if (state == nullptr || unsigned(state->sprite) >= SpriteDefTable.Size()) return fallback;
	return SpriteDefTable[unsigned(state->sprite)].GetFrameTexture(state->Frame, 0);
}

int GetInventoryIcon(AActor *item, int flags, bool &applyScale)
{
	// Set before the early return, so the caller has a defined value even without an item.
	applyScale = false;
	if (item == nullptr || item->IsDestroyed()) return 0;
	const FState *ready = nullptr;
	PClassInfo *weapon = GameBaseClasses.Weapon;
	if (weapon != nullptr && item->GetClass()->IsDescendantOf(weapon))
		ready = item->GetClass()->FindStateByString("Ready");
	return ChooseInventoryIcon(IntVariable(item, "Icon"), IntVariable(item, "AltHUDIcon"), item->SpawnState,
	                           ready, flags, applyScale);
}
