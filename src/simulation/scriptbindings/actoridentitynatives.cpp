// The script side of an actor's identity and bookkeeping: class look-ups, counting flags,
// thing ids, player numbers, blood colours, damage values and the key and lock tables. Thin
// bindings over the actor core and the game definitions; what they compute themselves is small
// enough to read here.
#include "simulation/gamedata/actors/actorinfo.h"
#include "simulation/scriptbindings/internal/actorparams.h"
#include "simulation/gamedata/actors/damagetypes.h"
#include "simulation/records/levellocals.h"
#include "simulation/gamedata/locks.h"
#include "simulation/records/player.h"
#include "simulation/world/sectorspecials.h"
#include "simulation/gamedata/actors/spritetable.h"
#include "simulation/gamedata/terrain.h"
#include "simulation/gamedata/thingnumbers.h"

namespace
{
	PClassInfo *Actor_GetSpawnableType(int number)
	{
		return GetSpawnableType(number);
	}

	// A null class answers null instead of being asked. The binding is static, so there is no
	// actor whose level could be used, and the replacement is looked up against CurrentLevel.
	PClassInfo *Actor_GetReplacement(PClassInfo *cls)
	{
		return cls != nullptr ? cls->GetReplacement(CurrentLevel) : nullptr;
	}

	// The look-up in the other direction, with the same null answer and the same use of
	// CurrentLevel as GetReplacement.
	PClassInfo *Actor_GetReplacee(PClassInfo *cls)
	{
		return cls != nullptr ? cls->GetReplacee(CurrentLevel) : nullptr;
	}

	// A look-up, never an addition: a script asking about a sprite must not grow the table.
	int Actor_GetSpriteIndex(FName sprite)
	{
		return FindOrAddSprite(sprite.GetChars(), false);
	}

	// The scripted marine's dressing: the sprite and scale of a class's spawn frame (its own for
	// none). Its frames all use the spawn sprite, which a state change then leaves alone.
	void ScriptedMarine_SetSprite(AActor *self, PClassInfo *source)
	{
		// Passing no class puts the marine back into its own class's look, so null undoes an
		// earlier disguise.
		PClassInfo *cls = source != nullptr ? source : self->GetClass();
		// Defaults is untyped storage holding the class's default actor, hence the cast. It
		// belongs to the class and not to this marine, so it is only read.
		const auto *look = reinterpret_cast<const AActor *>(cls->Defaults);
		// Both tests come before the first write: a class without defaults or without a spawn
		// state leaves sprite and scale as they were, never one changed without the other.
		if (look == nullptr || look->SpawnState == nullptr) return;
		self->sprite = look->SpawnState->sprite;
		self->Scale = look->Scale;
	}

	double Actor_GetDefaultSpeed(PClassInfo *cls)
	{
		// A null class has speed 0.
		return cls != nullptr ? AActor::GetDefaultSpeed(cls) : 0;
	}

	// The first entry of the class's drop list; the entries are linked by Next.
	FDropItem *Actor_GetDropItems(AActor *self)
	{
		// The list hangs on the class's info, not on the actor, so actors of one class get the
		// same entries. Null means either no info or an empty list.
		const ActorInfo *info = self->GetClass()->GetActorInfo();
		return info != nullptr ? info->DropItems : nullptr;
	}

	int Actor_GetSpawnHealth(AActor *self)
	{
		return self->SpawnHealth();
	}

	bool Actor_CountsAsKill(AActor *self)
	{
		// Both bits are masked out and compared with the kill bit alone, so one test asks for
		// COUNTKILL set and FRIENDLY clear. A monster with both bits gives the two-bit value,
		// which differs from AF1_COUNTKILL, and does not count.
		return (self->flags & (AF1_COUNTKILL | AF1_FRIENDLY)) == AF1_COUNTKILL;
	}

	// The level handed on is the actor's own, not CurrentLevel.
	void Actor_GiveSecret(AActor *self, bool printmsg, bool playsound)
	{
		// A class's defaults, which scripts can reach, belong to no level and find no secret.
		if (self->Level != nullptr) GiveSecret(self->Level, self, printmsg, playsound, -1);
	}

	void Actor_RemoveFromHash(AActor *self)
	{
		// Removal is asked for as a change to thing id 0, which leaves the hash upkeep to
		// ChangeTid.
		self->ChangeTid(0);
	}

	int LevelLocals_FindUniqueTid(FLevelLocals *self, int start, int limit)
	{
		return self->FindUniqueTid(start, limit);
	}

	// The index of a player record in the game's eight, -1 for a record that is none of them.
	int PlayerIndex(const player_t *player)
	{
		for (int i = 0; i < MAXPLAYERS; i++)
		{
			// Records are matched by address, not by content, so a copy of a player's record is
			// not found.
			if (&players[i] == player) return i;
		}
		return -1;
	}

	// A monster has no player and answers 0, the same as player 0's body.
	int Actor_PlayerNumber(AActor *self)
	{
		// A body whose player record lies outside the array answers -1, so the result must be
		// checked before it is used as an index.
		return self->player != nullptr ? PlayerIndex(self->player) : 0;
	}

	void Actor_SetFriendPlayer(AActor *self, player_t *player)
	{
		const int index = player != nullptr ? PlayerIndex(player) : -1;
		// Stored as index plus one, so that 0 can mean no player: player 0 is kept as 1 and player
		// 7 as 8. A null or unknown record gives index -1 and is stored as 0, which clears an
		// earlier friend.
		self->FriendPlayer = uint8_t(index >= 0 ? index + 1 : 0);
	}

	void Actor_CopyBloodColor(AActor *self, AActor *other)
	{
		other = OptionalActor(self, other);
		// With nobody to copy from, the actor keeps the blood it has.
		if (other == nullptr) return;
		self->BloodColor = other->BloodColor;
		self->BloodTranslation = other->BloodTranslation;
	}

	void Actor_A_NoBlocking(AActor *self, bool drop)
	{
		self->A_NoBlocking(drop);
	}

	void Actor_A_QueueCorpse(AActor *self)
	{
		self->A_QueueCorpse();
	}

	void Actor_A_DeQueueCorpse(AActor *self)
	{
		self->A_DeQueueCorpse();
	}

	// Null for a floor of no known terrain.
	const FTerrainDef *Actor_GetFloorTerrain(AActor *self)
	{
		const int index = self->GetFloorTerrain();
		// The sign is tested first, because a negative index cast to unsigned would turn into a
		// huge number. The result points into the Terrains table itself and is not a copy.
		return index >= 0 && unsigned(index) < Terrains.Size() ? &Terrains[index] : nullptr;
	}

	void Actor_SetDamage(AActor *self, int damage)
	{
		self->Damage = damage;
		// A fixed number replaces a damage function. If the function stayed, SetDamage(0) would
		// still leave IsZeroDamage answering false.
		self->DamageFunc = nullptr;
	}

	void Actor_RestoreDamage(AActor *self)
	{
		// Number and function are restored as a pair from the class's default actor, undoing
		// SetDamage. A class without defaults changes nothing.
		const auto *defaults = reinterpret_cast<const AActor *>(self->GetClass()->Defaults);
		if (defaults == nullptr) return;
		self->Damage = defaults->Damage;
		self->DamageFunc = defaults->DamageFunc;
	}

	bool Actor_IsZeroDamage(AActor *self)
	{
		// An actor with a damage function is not counted as harmless even when its number is 0;
		// the function is not run to find out.
		return self->Damage == 0 && self->DamageFunc == nullptr;
	}

	int Actor_GetModifiedDamage(AActor *self, FName type, int damage, bool passive, AActor *inflictor,
	                            AActor *source, int flags)
	{
		return self->GetModifiedDamage(type, damage, passive, OptionalActor(self, inflictor),
		                               OptionalActor(self, source), flags);
	}

	int Actor_ApplyDamageFactors(PClassInfo *itemcls, FName type, int damage, int defdamage)
	{
		const ActorInfo *info = itemcls != nullptr ? itemcls->GetActorInfo() : nullptr;
		// Without factors the answer is defdamage, not damage. With damage 40 and defdamage 10, a
		// class without factors gives 10, while one with factors gives whatever its list makes of
		// the 40 and defdamage is ignored.
		if (info == nullptr || info->DamageFactors.Size() == 0) return defdamage;
		return ApplyDamageFactorList(&info->DamageFactors, type, damage);
	}

	bool Key_IsLockDefined(int lock)
	{
		return IsLockDefined(lock);
	}

	int Key_GetMapColorForLock(int lock)
	{
		return GetMapColorForLock(lock);
	}

	int Key_GetMapColorForKey(AActor *key)
	{
		// A script may still hold a key that was destroyed; it gets -1, like a null one, before
		// the key is looked at.
		return key != nullptr && !key->IsDestroyed() ? GetMapColorForKey(key) : -1;
	}

	int Key_GetKeyTypeCount()
	{
		return GetKeyTypeCount();
	}

	PClassInfo *Key_GetKeyType(int index)
	{
		return GetKeyType(index);
	}

	bool Actor_CheckKeys(AActor *self, int lock, bool remote, bool quiet)
	{
		return CheckKeys(self, lock, remote, quiet);
	}

	FString PlayerPawn_GetPrintableDisplayName(PClassInfo *cls)
	{
		// A null class, or one without actor info, has an empty name.
		const ActorInfo *info = cls != nullptr ? cls->GetActorInfo() : nullptr;
		return info != nullptr ? info->DisplayName : FString();
	}
} // namespace

// The static entries take no self: their functions receive just the script's arguments, while the
// method entries receive the object first. The kind chosen here must match the function's
// signature.
DEFINE_NATIVE_STATIC(AActor, GetSpawnableType, Actor_GetSpawnableType);
DEFINE_NATIVE_STATIC(AActor, GetReplacement, Actor_GetReplacement);
DEFINE_NATIVE_STATIC(AActor, GetReplacee, Actor_GetReplacee);
DEFINE_NATIVE_STATIC(AActor, GetSpriteIndex, Actor_GetSpriteIndex);
DEFINE_NATIVE_STATIC(AActor, GetDefaultSpeed, Actor_GetDefaultSpeed);
DEFINE_NATIVE_METHOD(AActor, GetDropItems, Actor_GetDropItems);
// With Next exposed, scripts can walk the whole list from the entry GetDropItems returns.
DEFINE_NATIVE_FIELD_X(FDropItem, FDropItem, Next);
DEFINE_NATIVE_FIELD_X(FDropItem, FDropItem, Name);
DEFINE_NATIVE_FIELD_X(FDropItem, FDropItem, Probability);
DEFINE_NATIVE_FIELD_X(FDropItem, FDropItem, Amount);
DEFINE_NATIVE_METHOD(AActor, GetSpawnHealth, Actor_GetSpawnHealth);
DEFINE_NATIVE_METHOD(AActor, CountsAsKill, Actor_CountsAsKill);
DEFINE_NATIVE_METHOD(AActor, GiveSecret, Actor_GiveSecret);
DEFINE_NATIVE_METHOD(AActor, RemoveFromHash, Actor_RemoveFromHash);
DEFINE_NATIVE_METHOD(FLevelLocals, FindUniqueTid, LevelLocals_FindUniqueTid);
DEFINE_NATIVE_METHOD(AActor, PlayerNumber, Actor_PlayerNumber);
DEFINE_NATIVE_METHOD(AActor, SetFriendPlayer, Actor_SetFriendPlayer);
DEFINE_NATIVE_METHOD(AActor, CopyBloodColor, Actor_CopyBloodColor);
DEFINE_NATIVE_METHOD(AActor, A_NoBlocking, Actor_A_NoBlocking);
DEFINE_NATIVE_METHOD(AActor, A_QueueCorpse, Actor_A_QueueCorpse);
DEFINE_NATIVE_METHOD(AActor, A_DeQueueCorpse, Actor_A_DeQueueCorpse);
DEFINE_NATIVE_METHOD(AActor, GetFloorTerrain, Actor_GetFloorTerrain);
DEFINE_NATIVE_GLOBAL(Terrains);
// The terrain record is registered under _TerrainDef while its C++ type is FTerrainDef, so both
// names are given. These fields serve entries of Terrains as well as the pointer from
// GetFloorTerrain.
DEFINE_NATIVE_FIELD_X(_TerrainDef, FTerrainDef, TerrainName);
DEFINE_NATIVE_FIELD_X(_TerrainDef, FTerrainDef, Splash);
DEFINE_NATIVE_FIELD_X(_TerrainDef, FTerrainDef, DamageAmount);
DEFINE_NATIVE_FIELD_X(_TerrainDef, FTerrainDef, DamageMOD);
DEFINE_NATIVE_FIELD_X(_TerrainDef, FTerrainDef, DamageTimeMask);
DEFINE_NATIVE_FIELD_X(_TerrainDef, FTerrainDef, FootClip);
DEFINE_NATIVE_FIELD_X(_TerrainDef, FTerrainDef, StepVolume);
DEFINE_NATIVE_FIELD_X(_TerrainDef, FTerrainDef, WalkStepTics);
DEFINE_NATIVE_FIELD_X(_TerrainDef, FTerrainDef, RunStepTics);
DEFINE_NATIVE_FIELD_X(_TerrainDef, FTerrainDef, LeftStepSound);
DEFINE_NATIVE_FIELD_X(_TerrainDef, FTerrainDef, RightStepSound);
DEFINE_NATIVE_FIELD_X(_TerrainDef, FTerrainDef, IsLiquid);
DEFINE_NATIVE_FIELD_X(_TerrainDef, FTerrainDef, AllowProtection);
DEFINE_NATIVE_FIELD_X(_TerrainDef, FTerrainDef, DamageOnLand);
DEFINE_NATIVE_FIELD_X(_TerrainDef, FTerrainDef, Friction);
DEFINE_NATIVE_FIELD_X(_TerrainDef, FTerrainDef, MoveFactor);
DEFINE_NATIVE_METHOD(AActor, SetDamage, Actor_SetDamage);
DEFINE_NATIVE_METHOD(AActor, RestoreDamage, Actor_RestoreDamage);
DEFINE_NATIVE_METHOD(AActor, IsZeroDamage, Actor_IsZeroDamage);
DEFINE_NATIVE_METHOD(AActor, GetModifiedDamage, Actor_GetModifiedDamage);
DEFINE_NATIVE_STATIC(AActor, ApplyDamageFactors, Actor_ApplyDamageFactors);
DEFINE_NATIVE_STATIC(AKey, IsLockDefined, Key_IsLockDefined);
DEFINE_NATIVE_STATIC(AKey, GetMapColorForLock, Key_GetMapColorForLock);
DEFINE_NATIVE_STATIC(AKey, GetMapColorForKey, Key_GetMapColorForKey);
DEFINE_NATIVE_STATIC(AKey, GetKeyTypeCount, Key_GetKeyTypeCount);
DEFINE_NATIVE_STATIC(AKey, GetKeyType, Key_GetKeyType);
DEFINE_NATIVE_METHOD(AActor, CheckKeys, Actor_CheckKeys);
DEFINE_NATIVE_STATIC(APlayerPawn, GetPrintableDisplayName, PlayerPawn_GetPrintableDisplayName);
DEFINE_NATIVE_METHOD(AScriptedMarine, SetSprite, ScriptedMarine_SetSprite);
