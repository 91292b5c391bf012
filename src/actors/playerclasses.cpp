// The playable classes from the game definition, the "playerclasses" listing, and the colour
// sets and pain flashes each class inherits (playerclasses.h).
#include "playerclasses.h"

#include <algorithm>

#include "actor.h"
#include "actorinfo.h"
#include "actorproperties.h"
#include "c_dispatch.h"
#include "dobjtype.h"
#include "gamebaseclasses.h"
#include "gameinfo.h"
#include "keyconf.h"
#include "player.h"
#include "printf.h"

namespace
{
	// Null on either side gives false, so an entry without an owner class applies to no class at
	// all.
	bool OwnedBy(PClassInfo *owner, PClassInfo *cls)
	{
		return owner != nullptr && cls != nullptr && cls->IsDescendantOf(owner);
	}
} // namespace

void SetupPlayerClasses()
{
	// Emptying first keeps a second call from listing each class twice.
	PlayerClasses.Clear();
	for (const FName &name : gameinfo.PlayerClasses)
	{
		PClassInfo *type = FindActorClass(name.GetChars());
		// A rejected name takes no slot, so an index into PlayerClasses can be lower than the
		// name's place in the game definition. The check also has to come before type is
		// dereferenced below.
		if (!ValidatePlayerClass(type, name.GetChars())) continue;
		FPlayerClass entry;
		entry.Type = type;
		const auto *defaults = reinterpret_cast<const AActor *>(type->Defaults);
		entry.Flags =
		    defaults != nullptr && (defaults->flags6 & AF6_NOMENU) ? uint32_t(PlayerClassFlag_NoMenu) : 0u;
		PlayerClasses.Push(std::move(entry));
	}
}

FString GetPrintableDisplayName(PClassInfo *cls)
{
	const ActorInfo *info = cls != nullptr ? cls->GetActorInfo() : nullptr;
	return info != nullptr ? info->DisplayName : FString();
}

bool FPlayerClass::CheckSkin(int skin) const
{
	for (int held : Skins)
	{
		if (held == skin) return true;
	}
	return false;
}

void EnumPlayerColorSets(PClassInfo *cls, TDynArray<int> &out)
{
	out.Clear();
	TDynArray<int> withdrawn;
	auto listed = [](const TDynArray<int> &list, int number)
	{ return std::find(list.begin(), list.end(), number) != list.end(); };
	// Walking backwards meets the latest definition of a number first, and that one decides. If a
	// parent names set 3 and a later entry for the subclass gives it NAME_None, 3 lands in
	// withdrawn and the parent's older entry is skipped.
	for (unsigned i = ColorSets.Size(); i-- > 0;)
	{
		const PlayerColorSetEntry &entry = ColorSets[i];
		if (!OwnedBy(entry.Class, cls)) continue;
		if (listed(out, entry.SetNumber) || listed(withdrawn, entry.SetNumber)) continue;
		if (entry.Set.Name != NAME_None)
			out.Push(entry.SetNumber);
		else
			withdrawn.Push(entry.SetNumber);
	}
	std::sort(out.begin(), out.end());
}

const FPlayerColorSet *P_GetPlayerColorSet(PClassInfo *cls, int number)
{
	// The first match from the end settles the answer, even when it is a withdrawal; no older
	// entry is tried. The pointer leads into ColorSets itself, so it must not be kept across
	// changes to that array.
	for (unsigned i = ColorSets.Size(); i-- > 0;)
	{
		const PlayerColorSetEntry &entry = ColorSets[i];
		if (entry.SetNumber != number || !OwnedBy(entry.Class, cls)) continue;
		return entry.Set.Name != NAME_None ? &entry.Set : nullptr;
	}
	return nullptr;
}

uint32_t GetPainFlash(PClassInfo *cls, FName type)
{
	// The latest matching entry wins. Types must be equal; no related damage type is tried.
	for (unsigned i = PainFlashes.Size(); i-- > 0;)
	{
		const PainFlashEntry &entry = PainFlashes[i];
		if (entry.Type == type && OwnedBy(entry.Class, cls)) return entry.Color;
	}
	return 0;
}

CCMD(playerclasses)
{
	for (unsigned i = 0; i < PlayerClasses.Size(); i++)
	{
		PClassInfo *type = PlayerClasses[i].Type;
		Printf("%3d: Class = %s, Name = %s\n", int(i), type->GetTypeName(),
		       GetPrintableDisplayName(type).GetText());
	}
}
