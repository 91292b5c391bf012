// Actions that set or read one property of an actor, or of an actor named by a selector: health,
// chase threshold, species, teleport fogs, the level's counting flags, flags by name, angles,
// collision size, the view camera, user variables, CVars as the actor's player sees them, and
// the one-shot line effect.
#include <cmath>

#include "simulation/gamedata/actors/actionfunctions.h"
#include "simulation/scriptbindings/internal/actionsupport.h"
#include "simulation/records/actor.h"
#include "simulation/gamedata/actors/actorflagdefs.h"
#include "simulation/scriptbindings/actorworkers.h"
#include "simulation/records/blocklink.h"
#include "framework/console/cvars.h"
#include "framework/scriptruntime/objects/dobjtype.h"
#include "simulation/records/levellocals.h"
#include "simulation/world/linespecials.h"
#include "simulation/records/mapgeometry.h"
#include "framework/scriptruntime/vm/nativebinder.h"
#include "simulation/records/player.h"
#include "simulation/records/rendererservice.h"
#include "framework/utility/printf.h"
#include "simulation/gamedata/actors/spritetable.h"
#include "framework/scriptruntime/objects/symbols.h"
#include "framework/scriptruntime/objects/types.h"

namespace
{
	void Actor_A_SetHealth(AActor *self, int health, int ptr)
	{
		AActor *mobj = SelectFrom(self, ptr);
		if (mobj == nullptr) return;
		// Zero or less becomes 1, so this action can't bring an actor down to a dead one's health:
		// -20 is stored as 1.
		if (health <= 0) health = 1;
		mobj->health = health;
		// A voodoo doll is a player's actor that is not the player's body: both get the value.
		if (player_t *player = mobj->player)
		{
			player->health = health;
			if (player->mo != nullptr) player->mo->health = health;
		}
	}

	// Both branches ask for health above 0, so the dead stay dead. If the actor has a player whose
	// body is alive, that body and the player are reset together; otherwise the actor itself is.
	void Actor_A_ResetHealth(AActor *self, int ptr)
	{
		AActor *mobj = SelectFrom(self, ptr);
		if (mobj == nullptr) return;
		player_t *player = mobj->player;
		if (player != nullptr && player->mo != nullptr && player->mo->health > 0)
		{
			// The class's default object is read as an actor to get its starting health. If there
			// is none, the body keeps its health and the player's copy is brought into line with
			// it.
			const auto *defaults = reinterpret_cast<const AActor *>(player->mo->GetClass()->Defaults);
			player->mo->health = player->health = defaults != nullptr ? defaults->health : player->mo->health;
		}
		else if (mobj->health > 0)
		{
			mobj->health = mobj->SpawnHealth();
		}
	}

	void Actor_A_SetChaseThreshold(AActor *self, int threshold, bool setdefault, int ptr)
	{
		AActor *mobj = SelectFrom(self, ptr);
		if (mobj == nullptr) return;
		// Negative thresholds are stored as 0. The conditional below yields the field itself, so
		// exactly one of the two is written.
		if (threshold < 0) threshold = 0;
		(setdefault ? mobj->DefThreshold : mobj->threshold) = threshold;
	}

	void Actor_A_SetSpecies(AActor *self, FName species, int ptr)
	{
		if (AActor *mobj = SelectFrom(self, ptr)) mobj->Species = species;
	}

	void Actor_A_SetTeleFog(AActor *self, PClassInfo *source, PClassInfo *dest)
	{
		self->TeleFogSourceType = source;
		self->TeleFogDestType = dest;
	}

	void Actor_A_SwapTeleFog(AActor *self)
	{
		if (self->TeleFogSourceType != self->TeleFogDestType)
			std::swap(self->TeleFogSourceType, self->TeleFogDestType);
	}

	// +1 or -1 for each total the actor counts in.
	void CountInTotals(AActor *actor, int sign)
	{
		FLevelLocals *level = actor->Level;
		if (level == nullptr) return;
		// A kill counts only for a live, unfriendly actor, so changing the flag on a corpse leaves
		// total_monsters alone. Items and secrets depend on their flag alone.
		if ((actor->flags & AF1_COUNTKILL) && !(actor->flags & AF1_FRIENDLY) && actor->health > 0)
			level->total_monsters += sign;
		if (actor->flags & AF1_COUNTITEM) level->total_items += sign;
		if (actor->flags5 & AF5_COUNTSECRET) level->total_secrets += sign;
	}

	// -1 alone leaves the flag as it is: any other value below 0 sets it, as any above does.
	void ApplyCountFlag(uint32_t &word, uint32_t bit, int value)
	{
		if (value == -1) return;
		if (value == 0)
			word &= ~bit;
		else
			word |= bit;
	}

	// The actor is taken out of the totals under its old flags and put back under its new ones.
	// With total_monsters at 10, a live hostile counted monster given kill 0 brings it to 9, and
	// the second count adds nothing; given kill -1 it goes to 9 and back to 10. Changing a flag
	// before the first count would subtract by the wrong flags.
	void Actor_A_ChangeCountFlags(AActor *self, int kill, int item, int secret)
	{
		CountInTotals(self, -1);
		ApplyCountFlag(self->flags, AF1_COUNTKILL, kill);
		ApplyCountFlag(self->flags, AF1_COUNTITEM, item);
		ApplyCountFlag(self->flags5, AF5_COUNTSECRET, secret);
		CountInTotals(self, +1);
	}

	void Actor_A_ChangeFlag(AActor *self, const FString &name, bool value)
	{
		SetActorFlagByName(self, name.GetText(), value, true);
	}

	// False means either that the flag is clear or that the selector found no actor; the caller
	// can't tell the two apart.
	bool Actor_CheckFlag(AActor *self, const FString &name, int ptr)
	{
		AActor *mobj = SelectFrom(self, ptr);
		return mobj != nullptr && CheckActorFlagByName(mobj, name.GetText(), true) != 0;
	}

	// The setter is a template argument, so one body serves all six angle actions without an extra
	// parameter at run time. The flags go to the setter unread.
	template <void (AActor::*Setter)(double, int)>
	void SetAngleOf(AActor *self, double value, int flags, int ptr)
	{
		if (AActor *mobj = SelectFrom(self, ptr)) (mobj->*Setter)(value, flags);
	}

	bool Actor_A_SetSize(AActor *self, double radius, double height, bool testpos)
	{
		// Not a number would stick to the actor and poison every later collision test.
		if (std::isnan(radius) || std::isnan(height) || std::isinf(radius) || std::isinf(height))
			return false;
		const double oldradius = self->radius, oldheight = self->Height;
		// A negative size means keep the present one: radius -1 with height 32 changes the height
		// alone. Zero is taken as a real size.
		if (radius < 0) radius = oldradius;
		if (height < 0) height = oldheight;

		FLinkContext ctx;
		// The size changes only while the actor is unlinked, so that its links in the world are
		// made for the new size.
		self->UnlinkFromWorld(&ctx);
		self->radius = radius;
		self->Height = height;
		self->LinkToWorld(&ctx);
		// The fit is tested with the actor already linked at its new size, so a failure has to
		// undo it by the same unlink, change, link sequence. Without testpos the new size stands
		// untested.
		if (testpos && !self->TestMobjLocation())
		{
			self->UnlinkFromWorld(&ctx);
			self->radius = oldradius;
			self->Height = oldheight;
			self->LinkToWorld(&ctx);
			return false;
		}
		// Only the player's real body goes on, not a doll. The height stored is the one left after
		// a negative argument was replaced. The write goes through a double pointer, so the script
		// field must stay a double.
		if (self->player != nullptr && self->player->mo == self)
		{
			PSymbol *sym = self->GetClass()->FindSymbol(FName("FullHeight"), true);
			if (sym != nullptr && sym->IsKindOf(RUNTIME_CLASS(PField)))
				*static_cast<double *>(self->GetScriptVariable(FName("FullHeight"), nullptr)) = height;
		}
		return true;
	}

	void Actor_SetCamera(AActor *self, AActor *, FStateParamInfo *, AActor *camera, bool revert)
	{
		player_t *player = self->player;
		if (player == nullptr || player->mo != self) return;
		AActor *old = player->camera;
		// A null camera gives the view back to the body. The revert flag is set only along with a
		// real camera, since otherwise there is nothing to go back from.
		player->camera = camera != nullptr ? camera : self;
		if (camera != nullptr && revert) player->cheats |= CF_REVERTPLEASE;
		// A record kept from an earlier spell on this camera would blend the first frame from
		// where the camera stood then.
		if (old == nullptr || old->IsDestroyed() || old != player->camera)
			R_ClearViewInterpolationFor(player->camera);
	}

	// ---- user variables ----

	// Fields that are native, read-only or otherwise not the mod's own (0x2068) are no user
	// variables.
	constexpr uint32_t NotUserFieldFlags = 0x2068;

	// Each refusal ends in null: no such name, a symbol that is not a field, a barred flag, or a
	// type that does not match the request. Callers then print one message for them all.
	PField *FindUserField(AActor *self, FName name, bool array)
	{
		PSymbol *sym = self->GetClass()->FindSymbol(name, true);
		if (sym == nullptr || !sym->IsKindOf(RUNTIME_CLASS(PField))) return nullptr;
		auto *field = static_cast<PField *>(sym);
		if (field->Flags & NotUserFieldFlags || field->Type == nullptr) return nullptr;
		// A plain request refuses arrays, and an array request refuses plain fields.
		if (!array) return field->Type->isScalar() && field->Type->IsNumeric() ? field : nullptr;
		if (!field->Type->isArray()) return nullptr;
		PType *element = static_cast<PArray *>(field->Type)->ElementType;
		return element != nullptr && element->isScalar() && element->IsNumeric() ? field : nullptr;
	}

	template <class T> void SetUserVariable(AActor *self, FName name, T value)
	{
		PField *field = FindUserField(self, name, false);
		if (field == nullptr)
		{
			Printf("%s is not a user variable in class %s\n", name.GetChars(),
			       self->GetClass()->GetTypeName());
			return;
		}
		// Offset counts bytes from the start of the object, hence the byte pointer. T picks the
		// setter by the caller's value, while the field's own type object does the store.
		void *addr = reinterpret_cast<uint8_t *>(self) + field->Offset;
		if constexpr (std::is_same_v<T, int>)
			field->Type->SetValueInt(addr, value);
		else
			field->Type->SetValueFloat(addr, value);
	}

	template <class T> void SetUserArray(AActor *self, FName name, int index, T value)
	{
		PField *field = FindUserField(self, name, true);
		if (field == nullptr)
		{
			Printf("%s is not a user array in class %s\n", name.GetChars(), self->GetClass()->GetTypeName());
			return;
		}
		auto *array = static_cast<PArray *>(field->Type);
		// One unsigned compare covers both ends: index -1 turns into 4294967295 and fails like one
		// too large. With ElementCount 4, indexes 0 to 3 pass.
		if (unsigned(index) >= array->ElementCount)
		{
			Printf("%d is out of bounds in array %s in class %s\n", index, name.GetChars(),
			       self->GetClass()->GetTypeName());
			return;
		}
		// With an ElementSize of 4, index 3 lands 12 bytes past the field's start.
		void *addr = reinterpret_cast<uint8_t *>(self) + field->Offset + size_t(index) * array->ElementSize;
		if constexpr (std::is_same_v<T, int>)
			array->ElementType->SetValueInt(addr, value);
		else
			array->ElementType->SetValueFloat(addr, value);
	}

	void Actor_A_SetUserVar(AActor *self, FName name, int value)
	{
		SetUserVariable(self, name, value);
	}
	void Actor_A_SetUserVarFloat(AActor *self, FName name, double value)
	{
		SetUserVariable(self, name, value);
	}
	void Actor_A_SetUserArray(AActor *self, FName name, int index, int value)
	{
		SetUserArray(self, name, index, value);
	}
	void Actor_A_SetUserArrayFloat(AActor *self, FName name, int index, double value)
	{
		SetUserArray(self, name, index, value);
	}

	// ---- CVars, as the actor's player sees them ----

	int PlayerNumber(const AActor *actor)
	{
		if (actor->player == nullptr) return -1;
		// Pointer subtraction gives the slot in the players array: the address of players[2]
		// yields 2. A result outside the array is reported as -1, the same as no player.
		const ptrdiff_t index = actor->player - players;
		return index >= 0 && index < MAXPLAYERS ? int(index) : -1;
	}

	double Actor_GetCVar(AActor *self, const FString &name)
	{
		// An unknown CVar reads as 0.0, so a script can't tell it from one set to zero.
		FBaseCVar *var = GetCVar(PlayerNumber(self), name.GetText());
		return var != nullptr ? var->GetValueAs(CVAR_Float).Float : 0.0;
	}

	FString Actor_GetCVarString(AActor *self, const FString &name)
	{
		FBaseCVar *var = GetCVar(PlayerNumber(self), name.GetText());
		return var != nullptr ? FString(var->GetValueAs(CVAR_String).String) : FString();
	}

	double Actor_GetCrouchFactor(AActor *self, int ptr)
	{
		AActor *mobj = SelectFrom(self, ptr);
		return mobj != nullptr && mobj->player != nullptr ? mobj->player->crouchfactor : 1.0;
	}

	int Actor_GetPlayerInput(AActor *self, int inputnum, int ptr)
	{
		AActor *mobj = SelectFrom(self, ptr);
		return mobj != nullptr && mobj->player != nullptr ? GetPlayerInput(mobj->player, inputnum) : 0;
	}

	// Whether the player wears a skin drawn for the other game's palette.
	bool Actor_PlayerSkinCheck(AActor *self)
	{
		if (self->player == nullptr) return false;
		const FBaseCVar *var = GetCVar(int(self->player - players), "Skin");
		const int skin = var != nullptr ? var->GetValueAs(CVAR_Int).Int : 0;
		// The skin number comes from a CVar, so it is checked against the table before use.
		return skin >= 0 && unsigned(skin) < PlayerSkins.Size() && PlayerSkins[unsigned(skin)].ForeignPalette;
	}

	// ---- the one-shot line effect ----

	bool Actor_A_LineEffect(AActor *self, int special, int tag)
	{
		if (self->flags6 & AF6_LINEDONE) return false;
		// Both numbers are cut to 16 bits, the width of the record's fields: special 65537 becomes
		// 1, and 65536 becomes 0 and is refused below.
		special &= 0xffff;
		tag &= 0xffff;
		FLevelLocals *level = self->Level;
		if (special == 0 || level == nullptr) return false;
		DoomLineRecord record;
		record.special = uint16_t(special);
		// Going through uint16_t carries the tag's bits over into the signed field: 40000 is
		// stored as -25536.
		record.tag = int16_t(uint16_t(tag));
		// A temporary line, not one of the map's, receives the translated special and arguments,
		// and ExecuteSpecial is given a null line.
		Line line{};
		if (!level->TranslatePlayLineDef(&line, &record)) return false;
		if (!ExecuteSpecial(level, line.special, nullptr, self, false, line.args[0], line.args[1],
		                    line.args[2], line.args[3], line.args[4]))
			return false;
		// Reached only after success, so a failed attempt can be made again; a repeatable line
		// leaves the flag clear.
		if (!(line.flags & ML_REPEAT_SPECIAL)) self->flags6 |= AF6_LINEDONE;
		return true;
	}
} // namespace

DEFINE_NATIVE_METHOD(AActor, A_SetHealth, Actor_A_SetHealth);
DEFINE_NATIVE_METHOD(AActor, A_ResetHealth, Actor_A_ResetHealth);
DEFINE_NATIVE_METHOD(AActor, A_SetChaseThreshold, Actor_A_SetChaseThreshold);
DEFINE_NATIVE_METHOD(AActor, A_SetSpecies, Actor_A_SetSpecies);
DEFINE_NATIVE_METHOD(AActor, A_SetTeleFog, Actor_A_SetTeleFog);
DEFINE_NATIVE_METHOD(AActor, A_SwapTeleFog, Actor_A_SwapTeleFog);
DEFINE_NATIVE_METHOD(AActor, A_ChangeCountFlags, Actor_A_ChangeCountFlags);
DEFINE_NATIVE_METHOD(AActor, A_ChangeFlag, Actor_A_ChangeFlag);
DEFINE_NATIVE_METHOD(AActor, CheckFlag, Actor_CheckFlag);
DEFINE_NATIVE_METHOD(AActor, A_SetAngle, SetAngleOf<&AActor::SetAngle>);
DEFINE_NATIVE_METHOD(AActor, A_SetPitch, SetAngleOf<&AActor::SetPitch>);
DEFINE_NATIVE_METHOD(AActor, A_SetRoll, SetAngleOf<&AActor::SetRoll>);
DEFINE_NATIVE_METHOD(AActor, A_SetViewAngle, SetAngleOf<&AActor::SetViewAngle>);
DEFINE_NATIVE_METHOD(AActor, A_SetViewPitch, SetAngleOf<&AActor::SetViewPitch>);
DEFINE_NATIVE_METHOD(AActor, A_SetViewRoll, SetAngleOf<&AActor::SetViewRoll>);
DEFINE_NATIVE_METHOD(AActor, A_SetSize, Actor_A_SetSize);
DEFINE_NATIVE_METHOD(AActor, SetCamera, Actor_SetCamera);
DEFINE_NATIVE_METHOD(AActor, A_SetUserVar, Actor_A_SetUserVar);
DEFINE_NATIVE_METHOD(AActor, A_SetUserVarFloat, Actor_A_SetUserVarFloat);
DEFINE_NATIVE_METHOD(AActor, A_SetUserArray, Actor_A_SetUserArray);
DEFINE_NATIVE_METHOD(AActor, A_SetUserArrayFloat, Actor_A_SetUserArrayFloat);
DEFINE_NATIVE_METHOD(AActor, GetCVar, Actor_GetCVar);
DEFINE_NATIVE_METHOD(AActor, GetCVarString, Actor_GetCVarString);
DEFINE_NATIVE_METHOD(AActor, GetCrouchFactor, Actor_GetCrouchFactor);
DEFINE_NATIVE_METHOD(AActor, GetPlayerInput, Actor_GetPlayerInput);
DEFINE_NATIVE_METHOD(AActor, PlayerSkinCheck, Actor_PlayerSkinCheck);
DEFINE_NATIVE_METHOD(AActor, A_LineEffect, Actor_A_LineEffect);
