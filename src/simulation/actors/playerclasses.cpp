// The playable classes from the game definition, the "playerclasses" listing, and the colour
// sets and pain flashes each class inherits (playerclasses.h).
#include "simulation/actors/playerclasses.h"

#include <algorithm>
#include <cstring>

#include "simulation/records/actor.h"
#include "simulation/gamedata/actors/actorinfo.h"
#include "simulation/gamedata/actors/actorproperties.h"
#include "framework/console/cvars.h"
#include "framework/console/dispatch.h"
#include "framework/scriptruntime/objects/dobjtype.h"
#include "framework/filesystem/filesystem.h"
#include "simulation/gamedata/gamebaseclasses.h"
#include "simulation/gamedata/mapinfo/gameinfo.h"
#include "simulation/gamedata/keyconf.h"
#include "framework/scriptruntime/vm/nativebinder.h"
#include "simulation/records/player.h"
#include "framework/utility/printf.h"
#include "simulation/gamedata/actors/spritetable.h"
#include "simulation/gamedata/actors/states.h"
#include "framework/scriptruntime/vm/vmnatives.h"

namespace
{
	// Entries recorded for a class also serve the classes derived from it; a null on either side
	// matches nothing.
	bool OwnedBy(PClassInfo *owner, PClassInfo *cls)
	{
		return owner != nullptr && cls != nullptr && cls->IsDescendantOf(owner);
	}
} // namespace

// Rebuilds the list in the game definition's order. A name that fails validation is left out and
// later classes move up, so an index here need not equal the index in gameinfo.PlayerClasses.
void SetupPlayerClasses()
{
	PlayerClasses.Clear();
	for (const FName &name : gameinfo.PlayerClasses)
	{
		PClassInfo *type = FindActorClass(name.GetChars());
		if (!ValidatePlayerClass(type, name.GetChars())) continue;
		FPlayerClass entry;
		entry.Type = type;
		// The defaults are a raw block laid out like an actor, so the flags can be read without
		// spawning one.
		const auto *defaults = reinterpret_cast<const AActor *>(type->Defaults);
		entry.Flags =
		    defaults != nullptr && (defaults->flags6 & AF6_NOMENU) ? uint32_t(PlayerClassFlag_NoMenu) : 0u;
		PlayerClasses.Push(std::move(entry));
	}
}

// A null class, or one without actor info, gives an empty string.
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

// Walks from the newest entry to the oldest, so the latest word on each set number decides, and an
// entry without a name withdraws the number. If a parent class defines set 3 and a later nameless
// entry for a derived class covers 3, the derived class does not list it while the parent still
// does.
void FPlayerClass::EnumColorSets(TDynArray<int> &out) const
{
	PClassInfo *cls = Type;
	out.Clear();
	TDynArray<int> withdrawn;
	auto listed = [](const TDynArray<int> &list, int number)
	{ return std::find(list.begin(), list.end(), number) != list.end(); };
	for (unsigned i = ColorSets.Size(); i-- > 0;)
	{
		const PlayerColorSetEntry &entry = ColorSets[i];
		if (!OwnedBy(entry.Class, cls)) continue;
		// Numbers already withdrawn must be remembered too, or an older entry would bring the set
		// back.
		if (listed(out, entry.SetNumber) || listed(withdrawn, entry.SetNumber)) continue;
		if (entry.Set.Name != NAME_None)
			out.Push(entry.SetNumber);
		else
			withdrawn.Push(entry.SetNumber);
	}
	// Gathered newest first, so the numbers need sorting to come out ascending.
	std::sort(out.begin(), out.end());
}

// Applies the same newest-first rule as EnumColorSets. The result points into ColorSets, so it
// must not be held across changes to that array.
const FPlayerColorSet *P_GetPlayerColorSet(PClassInfo *cls, int number)
{
	for (unsigned i = ColorSets.Size(); i-- > 0;)
	{
		const PlayerColorSetEntry &entry = ColorSets[i];
		if (entry.SetNumber != number || !OwnedBy(entry.Class, cls)) continue;
		// The first match settles it, even when it is a withdrawal; searching on would find the
		// older set it cancels.
		return entry.Set.Name != NAME_None ? &entry.Set : nullptr;
	}
	return nullptr;
}

// The newest entry of exactly this damage type wins over older ones, including those of parent
// classes; 0 means none was found.
uint32_t GetPainFlash(PClassInfo *cls, FName type)
{
	for (unsigned i = PainFlashes.Size(); i-- > 0;)
	{
		const PainFlashEntry &entry = PainFlashes[i];
		if (entry.Type == type && OwnedBy(entry.Class, cls)) return entry.Color;
	}
	return 0;
}

// Reads a field by name from the class defaults, with no actor needed. Anything that cannot be
// read this way gives `fallback`: no class or defaults, an unknown name, a meta field, or a size
// that does not fit.
int P_ClassDefaultInt(PClassInfo *cls, FName field, int fallback)
{
	if (cls == nullptr || cls->Defaults == nullptr) return fallback;
	PSymbol *sym = cls->FindSymbol(field, true);
	auto *f = sym != nullptr && sym->IsKindOf(RUNTIME_CLASS(PField)) ? static_cast<PField *>(sym) : nullptr;
	if (f == nullptr || f->Type == nullptr || (f->Flags & VARF_Meta)) return fallback;
	// Narrow integers, such as the 8-bit colour range, are read at their own size and sign.
	if (f->Type->isInt() && f->Type->Size < 4) return f->Type->GetValueInt(cls->Defaults + f->Offset);
	// Only the size is checked, so another four-byte type would come back as its raw bits; ask for
	// integer fields only.
	if (f->Type->Size != 4) return fallback;
	int32_t value;
	memcpy(&value, cls->Defaults + f->Offset, sizeof(value));
	return value;
}

CCMD(playerclasses)
{
	// The number printed is the index into PlayerClasses, the same one a player's
	// CurrentPlayerClass holds.
	for (unsigned i = 0; i < PlayerClasses.Size(); i++)
	{
		PClassInfo *type = PlayerClasses[i].Type;
		Printf("%3d: Class = %s, Name = %s\n", int(i), type->GetTypeName(),
		       GetPrintableDisplayName(type).GetText());
	}
}

namespace
{
	// The lump of the sprite's first frame ("A1", else "A0") in the sprite namespace; -1 when
	// there is none.
	int FirstFrameLump(int sprite)
	{
		// The sign is tested first, as a negative number turned unsigned would become a huge
		// index.
		if (sprite < 0 || unsigned(sprite) >= SpriteDefTable.Size()) return -1;
		FString name = SpriteDefTable[unsigned(sprite)].name;
		int lump = fileSystem.CheckNumForName((name + "A1").GetText(), FileSys::Sprites);
		if (lump < 0) lump = fileSystem.CheckNumForName((name + "A0").GetText(), FileSys::Sprites);
		return lump;
	}

	// The counterpart of P_ClassDefaultInt for a live actor: it reads the actor's own memory, so a
	// value changed since spawning is seen. Narrow integers are not handled and give `fallback`.
	int ScriptInt(AActor *actor, FName field, int fallback)
	{
		PSymbol *sym = actor->GetClass()->FindSymbol(field, true);
		auto *f =
		    sym != nullptr && sym->IsKindOf(RUNTIME_CLASS(PField)) ? static_cast<PField *>(sym) : nullptr;
		if (f == nullptr || f->Type == nullptr || f->Type->Size != 4 || (f->Flags & VARF_Meta))
			return fallback;
		int32_t value;
		memcpy(&value, reinterpret_cast<uint8_t *>(actor) + f->Offset, sizeof(value));
		return value;
	}

	const FName Field_SpawnMask("SpawnMask"), Field_CrouchSprite("crouchsprite");
} // namespace

// Tells whether the crouch sprite suits the standing one, without changing the pawn. It refuses a
// standing sprite from a file loaded after the IWADs paired with a crouch sprite from the IWADs
// themselves. With IwadLastFile 1, files 3 and 0 fail, while 3 and 3, or 0 and 3, pass.
bool SetupCrouchSprite(AActor *pawn, int crouchsprite)
{
	// No crouch sprite was asked for, so there is nothing to mismatch.
	if (crouchsprite <= 0) return true;
	const FState *spawn = pawn->SpawnState;
	const int normal = FirstFrameLump(spawn != nullptr ? spawn->sprite : -1);
	const int crouched = FirstFrameLump(crouchsprite);
	if (normal < 0 || crouched < 0) return false;
	const int iwadlast = fileSystem.IwadLastFile;
	const int normalFile = fileSystem.GetLumpFileIndex(normal);
	const int crouchFile = fileSystem.GetLumpFileIndex(crouched);
	return !(normalFile > iwadlast && crouchFile <= iwadlast);
}

// Works in two steps on the caller's values: first the skin's scale takes the place of the
// class's, then a crouching player gets either a crouch sprite or a squashed image.
void AActor::ApplyPlayerSkinScale(int &spritenum, DVector2 &scale)
{
	if (player == nullptr) return;
	const int skin = GetCVar(int(player - players), "Skin") != nullptr
	                     ? GetCVar(int(player - players), "Skin")->GetValueAs(CVAR_Int).Int
	                     : 0;
	// Skin 0 stands for no skin, and a number past the end of the list is treated the same way.
	const bool hasSkin = skin > 0 && unsigned(skin) < PlayerSkins.Size();
	if (skin != 0 && hasSkin && !(flags4 & AF4_NOSKIN))
	{
		const auto *defaults = reinterpret_cast<const AActor *>(GetClass()->Defaults);
		const FSkinRecord &s = PlayerSkins[unsigned(skin)];
		// Dividing by the default keeps any change made to the actor itself: with default 0.5,
		// skin 0.8 and a current scale of 1.0, the result is 1.6, still twice the skin's. A
		// default of 0 is skipped to avoid dividing by it.
		if (defaults != nullptr && defaults->Scale.X != 0) scale.X = s.ScaleX / defaults->Scale.X * scale.X;
		if (defaults != nullptr && defaults->Scale.Y != 0) scale.Y = s.ScaleY / defaults->Scale.Y * scale.Y;
	}
	// Crouching concerns only the body the player currently controls, and only below a crouch
	// factor of 0.75.
	if (player->mo != this || !(player->crouchfactor < 0.75)) return;
	int crouchspr = 0;
	const int own = ScriptInt(this, Field_CrouchSprite, 0);
	// Only the standing sprite or the crouch sprite itself qualifies; during other sprites the
	// crouch sprite would be wrong, so they go on to the skin test or the scaling.
	if (SpawnState != nullptr && (spritenum == SpawnState->sprite || spritenum == own))
		crouchspr = own;
	else if (!(flags4 & AF4_NOSKIN) && hasSkin)
	{
		const FSkinRecord &s = PlayerSkins[unsigned(skin)];
		if (spritenum == s.SpriteIndex || spritenum == s.CrouchSpriteIndex) crouchspr = s.CrouchSpriteIndex;
	}
	// Without a usable crouch sprite the image is drawn at half height, except for a dead player,
	// whose sprite keeps its scale.
	if (crouchspr > 0)
		spritenum = crouchspr;
	else if (player->playerstate != PST_DEAD)
		scale.Y *= 0.5;
}

int32_t player_t::GetSpawnMask() const
{
	// A class number outside the list gives an empty mask instead of an invalid access.
	if (CurrentPlayerClass >= PlayerClasses.Size()) return 0;
	return P_ClassDefaultInt(PlayerClasses[CurrentPlayerClass].Type, Field_SpawnMask, 0);
}

// ---- the natives ----

namespace
{
	bool PlayerClass_CheckSkin(FPlayerClass *self, int skin)
	{
		return self->CheckSkin(skin);
	}

	void PlayerClass_EnumColorSets(FPlayerClass *self, TNotNull<TDynArray<int>, "data"> out)
	{
		self->EnumColorSets(*out);
	}

	FName PlayerClass_GetColorSetName(FPlayerClass *self, int number)
	{
		// An unknown number and a withdrawn set look the same to scripts: both come back as
		// NAME_None.
		const FPlayerColorSet *set = P_GetPlayerColorSet(self->Type, number);
		return set != nullptr ? set->Name : FName(NAME_None);
	}

	bool PlayerPawn_SetupCrouchSprite(AActor *self, int crouchsprite)
	{
		return SetupCrouchSprite(self, crouchsprite);
	}

	int PlayerInfo_GetSpawnMask(player_t *self)
	{
		return self->GetSpawnMask();
	}

	bool PlayerInfo_IsTotallyFrozen(player_t *self)
	{
		return self->IsTotallyFrozen();
	}
} // namespace

DEFINE_NATIVE_METHOD(_FPlayerClass, CheckSkin, PlayerClass_CheckSkin);
DEFINE_NATIVE_METHOD_VM_ONLY(_FPlayerClass, EnumColorSets, PlayerClass_EnumColorSets);
DEFINE_NATIVE_METHOD(_FPlayerClass, GetColorSetName, PlayerClass_GetColorSetName);
DEFINE_NATIVE_FIELD_X(_FPlayerClass, FPlayerClass, Type);
DEFINE_NATIVE_FIELD_X(_FPlayerClass, FPlayerClass, Flags);
DEFINE_NATIVE_FIELD_X(_FPlayerClass, FPlayerClass, Skins);
DEFINE_NATIVE_GLOBAL(PlayerClasses);
DEFINE_NATIVE_METHOD(APlayerPawn, SetupCrouchSprite, PlayerPawn_SetupCrouchSprite);
DEFINE_NATIVE_METHOD(_PlayerInfo, GetSpawnMask, PlayerInfo_GetSpawnMask);
DEFINE_NATIVE_METHOD(_PlayerInfo, IsTotallyFrozen, PlayerInfo_IsTotallyFrozen);
