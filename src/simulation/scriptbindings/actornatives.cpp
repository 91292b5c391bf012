// The script side of the actor utilities: the field-of-view test, the rough target search, the
// portal transition, the tag and display names and the level totals, as natives of class Actor.
#include "simulation/records/actor.h"
#include "framework/scriptruntime/vm/nativebinder.h"

static bool Actor_CheckFov(AActor *self, TNotNull<AActor, "t2"> target, double fov)
{
	return self->CheckFov(target, fov);
}

static AActor *Actor_RoughMonsterSearch(AActor *self, int distance, bool onlySeekable, bool frontOnly,
                                        double fov)
{
	return self->RoughMonsterSearch(distance, onlySeekable, frontOnly, fov);
}

static void Actor_CheckPortalTransition(AActor *self, bool linked)
{
	self->CheckPortalTransition(linked);
}

// Scripts pass "" for no default name.
static FString Actor_GetTag(AActor *self, const FString &def)
{
	return self->GetTag(def.Length() > 0 ? def.GetText() : nullptr);
}

static void Actor_SetTag(AActor *self, const FString &text)
{
	self->SetTag(text.GetText());
}

static FString Actor_GetCharacterName(AActor *self)
{
	return self->GetCharacterName();
}

static void Actor_ClearCounters(AActor *self)
{
	self->ClearCounters();
}

DEFINE_NATIVE_METHOD(AActor, CheckFov, Actor_CheckFov);
DEFINE_NATIVE_METHOD(AActor, RoughMonsterSearch, Actor_RoughMonsterSearch);
DEFINE_NATIVE_METHOD(AActor, CheckPortalTransition, Actor_CheckPortalTransition);
DEFINE_NATIVE_METHOD(AActor, GetTag, Actor_GetTag);
DEFINE_NATIVE_METHOD(AActor, SetTag, Actor_SetTag);
DEFINE_NATIVE_METHOD(AActor, GetCharacterName, Actor_GetCharacterName);
DEFINE_NATIVE_METHOD(AActor, ClearCounters, Actor_ClearCounters);
