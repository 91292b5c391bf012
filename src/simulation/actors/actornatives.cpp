// The script natives of the actor core that these units own: the native bodies of the script
// virtuals BeginPlay, Activate, Deactivate, GetMaxHealth and the damage adjusters, the thing-id
// and inventory natives, and spawning.
#include "simulation/records/actor.h"
#include "simulation/actors/actorsound.h"
#include "simulation/actors/actorstates.h"
#include "simulation/records/levellocals.h"
#include "framework/scriptruntime/objects/dobjtype.h"
#include "framework/scriptruntime/objects/symbols.h"
#include "framework/scriptruntime/vm/nativebinder.h"
#include "simulation/actors/pickupmessage.h"
#include "framework/utility/services/gamesessionservice.h"

// The native body is called directly here, not the CallBeginPlay dispatcher that FinishSpawn uses
// for a fresh actor.
static void Actor_BeginPlay(AActor *self)
{
	self->BeginPlay();
}

// This must stay on Activate and not CallActivate. CallActivate looks for a script override first,
// so an override that calls its parent would be sent back into itself without end.
static void Actor_Activate(AActor *self, AActor *activator)
{
	self->Activate(activator);
}

static void Actor_Deactivate(AActor *self, AActor *activator)
{
	self->Deactivate(activator);
}

// The native answer is yes for whatever actor asks, so an actor is held back only by a script
// override that says otherwise.
static bool Actor_ShouldSpawn(AActor *)
{
	return true;
}

static int Actor_GetMaxHealth(AActor *self, bool withupgrades)
{
	return self->GetMaxHealth(withupgrades);
}

static int Actor_DoSpecialDamage(AActor *self, AActor *target, int damage, FName type)
{
	return self->DoSpecialDamage(target, damage, type);
}

static int Actor_TakeSpecialDamage(AActor *self, AActor *inflictor, AActor *source, int damage, FName type)
{
	return self->TakeSpecialDamage(inflictor, source, damage, type);
}

// The result is already cut to the int range, and a damage of zero or less skips the per-type
// factors.
static int Actor_ApplyDamageFactor(AActor *self, FName type, int damage)
{
	return self->ApplyDamageFactor(type, damage);
}

static void Actor_ChangeTid(AActor *self, int tid)
{
	self->ChangeTid(tid);
}

static AActor *Actor_FindInventory(AActor *self, PClassInfo *type, bool subclass)
{
	return self->FindInventory(type, subclass);
}

// Script gets null for a null class, for an item destroyed during its own spawn and for a refused
// pickup, so the result has to be tested before use.
static AActor *Actor_GiveInventoryType(AActor *self, PClassInfo *type)
{
	return self->GiveInventoryType(type);
}

static void Actor_DestroyAllInventory(AActor *self)
{
	self->DestroyAllInventory();
}

// This works the health out afresh from class and skill; it does not touch the actor's current
// health.
static int Actor_SpawnHealth(AActor *self)
{
	return self->SpawnHealth();
}

static void Actor_HandleSpawnFlags(AActor *self)
{
	self->HandleSpawnFlags();
}

static void Actor_SetIdle(AActor *self, bool nofunction)
{
	self->SetIdle(nofunction);
}

static bool Actor_CheckNoDelay(AActor *self)
{
	return self->CheckNoDelay();
}

void AActor::PlayActiveSound()
{
	// A call while this sound still plays on the voice channel is dropped, so an actor that asks
	// on each tic does not restart it over and over.
	if (ActiveSound.ID <= 0 || ActorIsPlayingSound(this, CHAN_VOICE, ActiveSound)) return;
	ActorStartSound(this, CHAN_VOICE, ActiveSound, 1, (flags3 & AF3_FULLVOLACTIVE) ? ATTN_NONE : ATTN_IDLE);
}

// A sound the actor's class keeps in a script variable; none when the class has no such field.
static FSoundIndex ScriptSoundVariable(AActor *actor, FName field)
{
	// The symbol has to be a field. A method or constant that happens to carry the name counts as
	// no sound.
	PSymbol *sym = actor->GetClass()->FindSymbol(field, true);
	if (sym == nullptr || !sym->IsKindOf(RUNTIME_CLASS(PField))) return FSoundIndex();
	// The slot is read as an FSoundIndex, so the script fields named here, HowlSound and
	// PushSound, have to be declared as sounds.
	auto *slot = static_cast<FSoundIndex *>(actor->GetScriptVariable(field, nullptr));
	return slot != nullptr ? *slot : FSoundIndex();
}

// The test is for this very sound and not for a busy channel: a different body sound does not hold
// it back, while a repeat of the same one is ignored until it ends.
static void StartBodySoundOnce(AActor *actor, FSoundIndex sound)
{
	if (sound.ID <= 0 || ActorIsPlayingSound(actor, CHAN_BODY, sound)) return;
	ActorStartSound(actor, CHAN_BODY, sound, 1, ATTN_NORM);
}

void AActor::Howl()
{
	StartBodySoundOnce(this, ScriptSoundVariable(this, NAME_HowlSound));
}

void AActor::PlayPushSound()
{
	StartBodySoundOnce(this, ScriptSoundVariable(this, NAME_PushSound));
}

static void Actor_PlayActiveSound(AActor *self)
{
	self->PlayActiveSound();
}

static void Actor_Howl(AActor *self)
{
	self->Howl();
}

static void Actor_PlayPushSound(AActor *self)
{
	self->PlayPushSound();
}

static void Actor_A_RestoreSpecialPosition(AActor *self)
{
	self->A_RestoreSpecialPosition();
}

// `replace` is the script's NO_REPLACE (0) or ALLOW_REPLACE (1); any other value allows it too.
static AActor *Actor_Spawn(PClassInfo *type, DVector3 pos, int replace)
{
	// The native is static and has no actor to take a level from, so it spawns into the current
	// one. A null class is answered with null here because AActor::Spawn raises an error for it.
	FLevelLocals *level = CurrentLevel;
	if (level == nullptr || type == nullptr) return nullptr;
	return AActor::Spawn(level, type, pos, replace != 0);
}

// False means the actor was destroyed on the way, by a null state or by an action function, so the
// caller must not go on using it.
static bool Actor_SetState(AActor *self, FState *state, bool nofunction)
{
	return self->SetState(state, nofunction);
}

static bool Actor_InStateSequence(FState *state, FState *base)
{
	return InStateSequence(state, base);
}

static bool State_InStateSequence(FState *self, FState *base)
{
	return InStateSequence(self, base);
}

DEFINE_NATIVE_METHOD(AActor, SetState, Actor_SetState);
// The sequence test is bound twice: as a static of AActor that takes both states, and as a method
// of FState whose self is the state looked for.
DEFINE_NATIVE_STATIC(AActor, InStateSequence, Actor_InStateSequence);
DEFINE_NATIVE_METHOD(FState, InStateSequence, State_InStateSequence);
DEFINE_NATIVE_METHOD_VM_ONLY(AActor, BeginPlay, Actor_BeginPlay);
DEFINE_NATIVE_METHOD_VM_ONLY(AActor, Activate, Actor_Activate);
DEFINE_NATIVE_METHOD_VM_ONLY(AActor, Deactivate, Actor_Deactivate);
DEFINE_NATIVE_METHOD_VM_ONLY(AActor, ShouldSpawn, Actor_ShouldSpawn);
DEFINE_NATIVE_METHOD_VM_ONLY(AActor, GetMaxHealth, Actor_GetMaxHealth);
DEFINE_NATIVE_METHOD(AActor, DoSpecialDamage, Actor_DoSpecialDamage);
DEFINE_NATIVE_METHOD(AActor, TakeSpecialDamage, Actor_TakeSpecialDamage);
DEFINE_NATIVE_METHOD(AActor, ApplyDamageFactor, Actor_ApplyDamageFactor);
DEFINE_NATIVE_METHOD(AActor, ChangeTid, Actor_ChangeTid);
DEFINE_NATIVE_METHOD(AActor, FindInventory, Actor_FindInventory);
DEFINE_NATIVE_METHOD(AActor, GiveInventoryType, Actor_GiveInventoryType);
DEFINE_NATIVE_METHOD(AActor, DestroyAllInventory, Actor_DestroyAllInventory);
DEFINE_NATIVE_METHOD(AActor, SpawnHealth, Actor_SpawnHealth);
DEFINE_NATIVE_METHOD(AActor, HandleSpawnFlags, Actor_HandleSpawnFlags);
DEFINE_NATIVE_METHOD(AActor, SetIdle, Actor_SetIdle);
DEFINE_NATIVE_METHOD(AActor, CheckNoDelay, Actor_CheckNoDelay);
DEFINE_NATIVE_METHOD(AActor, PlayActiveSound, Actor_PlayActiveSound);
DEFINE_NATIVE_METHOD(AActor, Howl, Actor_Howl);
DEFINE_NATIVE_METHOD(AActor, PlayPushSound, Actor_PlayPushSound);
DEFINE_NATIVE_METHOD(AActor, A_RestoreSpecialPosition, Actor_A_RestoreSpecialPosition);
DEFINE_NATIVE_STATIC(AActor, Spawn, Actor_Spawn);

// ---- the local view, the shade and the translation ----

static bool Actor_CheckLocalView(AActor *self)
{
	return self->CheckLocalView();
}

static void Actor_SetShade(AActor *self, int color)
{
	// Script hands the colour over as a signed int. The cast keeps all 32 bits, so -1 arrives as
	// 0xFFFFFFFF.
	self->SetShade(uint32_t(color));
}

// Only the console player's own call changes what it draws.
static void Actor_DisableLocalRendering(AActor *self, int playernum, bool disable)
{
	// In a net game the flag can differ from one machine to the next, so no decision of the
	// simulation may rest on it.
	if (playernum == GameSessionService->ConsolePlayer()) self->nolocalrender = disable;
}

static bool Actor_ShouldRenderLocally(AActor *self)
{
	return self->ShouldRenderLocally();
}

static void Actor_A_SetTranslation(AActor *self, FName name)
{
	self->A_SetTranslation(name);
}

DEFINE_NATIVE_METHOD(AActor, CheckLocalView, Actor_CheckLocalView);
DEFINE_NATIVE_METHOD(AActor, SetShade, Actor_SetShade);
DEFINE_NATIVE_METHOD(AActor, DisableLocalRendering, Actor_DisableLocalRendering);
DEFINE_NATIVE_METHOD(AActor, ShouldRenderLocally, Actor_ShouldRenderLocally);
DEFINE_NATIVE_METHOD(AActor, A_SetTranslation, Actor_A_SetTranslation);

// ---- healing and pickups ----

static bool Actor_GiveBody(AActor *self, int amount, int max)
{
	return self->GiveBody(amount, max);
}

static int Actor_GetHealLimit(AActor *self, int max)
{
	return self->GetHealLimit(max);
}

static void Inventory_PrintPickupMessage(AActor *self, bool localview, const FString &text)
{
	// The level is the item's own, and whether the message concerns the local view is decided by
	// the caller.
	PrintPickupMessage(self->Level, localview, text.GetText());
}

DEFINE_NATIVE_METHOD(AActor, GiveBody, Actor_GiveBody);
DEFINE_NATIVE_METHOD(AActor, GetHealLimit, Actor_GetHealLimit);
// The body takes a plain AActor, but the binding is on AInventory, so script reaches it through
// items only.
DEFINE_NATIVE_METHOD(AInventory, PrintPickupMessage, Inventory_PrintPickupMessage);
