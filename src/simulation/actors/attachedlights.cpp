// The lights attached to actors: kept in step with the script lights, the class's frame lights
// and the state's lights; deleted with the actor and rebuilt when lights come back on.
#include "simulation/actors/attachedlights.h"

#include "simulation/records/actor.h"
#include "simulation/actors/actorangles.h"
#include "simulation/records/actorflags.h"
#include "simulation/records/dthinker.h"
#include "simulation/records/levellocals.h"
#include "simulation/records/lightdefaults.h"
#include "simulation/records/lightservice.h"
#include "simulation/actors/lightsources.h"
#include "simulation/gamedata/actors/statelights.h"
#include "simulation/gamedata/actors/states.h"
#include "framework/scriptruntime/objects/symbols.h"
#include "framework/scriptruntime/objects/types.h"

namespace
{
	// What a light follows once its definition is gone, until the next update switches it off.
	FLightDefaults DetachedDefinition;

	// Touches no light itself. It leaves three marks: one on the actor, one on the level and one
	// on the level's thinkers, so that a later update knows there is work. An actor without a
	// level gets only its own mark.
	void MarkLightsPending(AActor *actor)
	{
		actor->flags8 |= AF8_LIGHTSDIRTY;
		if (actor->Level != nullptr)
		{
			actor->Level->flags3 |= LEVEL3_LIGHTCREATED;
			actor->Level->Thinkers.ActorLightsPending = true;
		}
	}

	template <class T> T *LightVariable(AActor *actor, FName name, PType *type)
	{
		return static_cast<T *>(actor->GetScriptVariable(name, type));
	}
} // namespace

void FLightDefaults::ApplyProperties(FLightSource *light) const
{
	const FLightDefaults &def = *this;
	// The light keeps addresses inside this definition for its args, cone angles, shadow radius,
	// linearity and flags, so the definition must outlive that binding. Type, offset, param and
	// swapped are copied and change only when the definition is applied again.
	auto &d = const_cast<FLightDefaults &>(def);
	// A pulse light bound to a looping sprite is applied again at every frame: it keeps its beat.
	const bool wasPulse = light->LightType == LIGHT_PULSE;
	// The old type has to be read before this assignment, or every pulse light would look as if it
	// had been one already.
	light->LightType = uint8_t(def.type);
	light->Args = d.args;
	light->SpotInner = &d.spotinner;
	light->SpotOuter = &d.spotouter;
	// A spot light without a pitch of its own aims where its owner looks, live.
	AActor *owner = light->Owner;
	light->PitchRef = d.explicitpitch                             ? &d.pitch
	                  : owner != nullptr && !owner->IsDestroyed() ? &owner->pitch
	                                                              : nullptr;
	light->SoftShadowRadius = &d.softShadowRadius;
	light->Linearity = &d.linearity;
	light->LightFlags = reinterpret_cast<int32_t *>(&d.flags);
	light->Offset = DVector3(def.pos[0], def.pos[1], def.pos[2]);
	light->SpecialParam = def.param;
	light->Swapped = def.swapped;
	// Activating starts a new pulse light's cycle and sets the size factor.
	light->Activate(wasPulse, true);
}

// Reuses the record at `index` or appends one at the end, so callers must count up from 0 without
// gaps. Without a level no new record can be made and the call does nothing.
void AActor::AttachLightDefinition(unsigned index, const FLightDefaults *def)
{
	FLightSource *light;
	if (index < AttachedLights.Size())
	{
		light = AttachedLights[index];
	}
	else
	{
		if (Level == nullptr) return;
		light = NewLightSource(Level);
		// The owner is set before the definition is applied, because ApplyProperties looks at it
		// to choose the pitch.
		light->Owner = this;
		light->Owned = true;
		AttachedLights.Push(light);
	}
	def->ApplyProperties(light);
	light->UpdateLocation();
}

// Fills the slots from 0 upwards: script lights first, then the class's lights for the current
// sprite and frame. With two script lights and one matching frame light, slots 0, 1 and 2 are
// bound. An actor without a state keeps its lights as they are.
void AActor::UpdateAttachedLights()
{
	if (curstate == nullptr) return;
	unsigned n = 0;
	for (FLightDefaults *def : UserLights)
		AttachLightDefinition(n++, def);
	if (const TDynArray<FLightAssociation> *list = ClassLightAssociations(GetClass()->TypeName, false))
	{
		// A frame of -1 matches every frame of the sprite.
		for (const FLightAssociation &a : *list)
			if (a.def != nullptr && a.sprite == sprite && (a.frame == -1 || a.frame == frame))
				AttachLightDefinition(n++, a.def);
	}
	// The state's own lights are a fallback: a single script or frame light is enough to keep them
	// out.
	if (n == 0 && curstate->Light > 0)
	{
		for (FName name : GetStateLights(curstate))
			if (const FLightDefaults *def = FindLightDefinition(name)) AttachLightDefinition(n++, def);
	}
	// Left-over records are switched off but kept for reuse. If four exist and three were bound,
	// slot 3 goes dark until a later update needs it.
	for (unsigned i = n; i < AttachedLights.Size(); i++)
		AttachedLights[i]->Active = false;
}

// Releases the light records but leaves the definitions in UserLights, from which
// UpdateAttachedLights can build the script lights again.
void AActor::DeleteAttachedLights()
{
	for (FLightSource *light : AttachedLights)
	{
		light->UnlinkAll();
		light->Shadowmapped = false;
		light->Release();
	}
	AttachedLights.Clear();
}

// Returns the definition's index, or -1 when it is missing and `create` is false. With `create`
// true the result can be used as an index at once, but a new definition has only its name filled
// in. P_RemoveLight frees it.
int AActor::FindUserLight(FName name, bool create)
{
	for (unsigned i = 0; i < UserLights.Size(); i++)
		if (UserLights[i]->name == name) return int(i);
	if (!create) return -1;
	auto *def = new FLightDefaults;
	def->name = name;
	return int(UserLights.Push(def));
}

void DeleteAllAttachedLights(FLevelLocals *level)
{
	TThinkerIterator<AActor> it(level, MAX_STATNUM + 1);
	while (AActor *actor = it.Next())
		actor->DeleteAttachedLights();
}

void RecreateAllAttachedLights(FLevelLocals *level)
{
	TThinkerIterator<AActor> it(level, MAX_STATNUM + 1);
	while (AActor *actor = it.Next())
	{
		// DynamicLight actors build their light from their own variables, not from definitions.
		// One that still has a record is skipped, so a second call adds no duplicate; a dormant
		// one gets its record but stays dark.
		if (actor->GetClass()->IsDescendantOf(FName("DynamicLight")))
		{
			if (actor->AttachedLights.Size() == 0)
			{
				DynamicLight_AttachLight(actor);
				if (!(actor->flags2 & AF2_DORMANT)) DynamicLight_ActivateLights(actor);
			}
		}
		else
		{
			actor->UpdateAttachedLights();
		}
	}
}

// Binds the light to the actor's own args, pitch and script variables by address, while the type
// and the spawn angle are copied once. The light starts inactive and needs
// DynamicLight_ActivateLights to shine.
void DynamicLight_AttachLight(AActor *self)
{
	if (self->Level == nullptr) return;
	FLightSource *light = NewLightSource(self->Level);
	light->SpotInner = LightVariable<double>(self, FName("SpotInnerAngle"), nullptr);
	light->SpotOuter = LightVariable<double>(self, FName("SpotOuterAngle"), nullptr);
	light->PitchRef = &self->pitch;
	light->Args = self->args;
	light->LightFlags = LightVariable<int32_t>(self, FName("lightflags"), nullptr);
	light->SoftShadowRadius = LightVariable<double>(self, FName("SoftShadowRadius"), nullptr);
	light->Linearity = LightVariable<double>(self, FName("LightLinearity"), nullptr);
	light->LightType = uint8_t(*LightVariable<int32_t>(self, FName("lighttype"), nullptr));
	light->SpecialParam = NormalizedAngle(double(self->SpawnAngle));
	if (self->subsector != nullptr) light->Sector = self->subsector->sector;
	light->Owner = self;
	light->ShadowmapIndex = LIGHT_NO_SHADOWMAP;
	light->Active = false;
	light->VisibleToPlayer = true;
	light->SizeFactor = LightSizeFactor(self->args[LIGHTARG_INTENSITY]);
	self->AttachedLights.Push(light);
	self->flags8 &= ~AF8_LIGHTSDIRTY;
}

void DynamicLight_ActivateLights(AActor *self)
{
	for (FLightSource *light : self->AttachedLights)
		light->Activate();
}

void DynamicLight_DeactivateLights(AActor *self)
{
	for (FLightSource *light : self->AttachedLights)
		light->Active = false;
}

void DynamicLight_SetOffset(AActor *self, const DVector3 &offset)
{
	for (FLightSource *light : self->AttachedLights)
		light->Offset = offset;
}

// A name already in use has its definition rewritten in place, so one name never yields two lights
// on the same actor.
bool P_AttachLight(AActor *self, FName lightName, int type, int color, int radius1, int radius2, int flags,
                   const DVector3 &offset, double param, double spotInner, double spotOuter, double spotPitch)
{
	FLightDefaults *def = self->UserLights[self->FindUserLight(lightName, true)];
	def->type = type;
	// The colour is packed as 0xRRGGBB: 0xFF8000 gives red 255, green 128 and blue 0.
	def->args[LIGHTARG_RED] = (color >> 16) & 255;
	def->args[LIGHTARG_GREEN] = (color >> 8) & 255;
	def->args[LIGHTARG_BLUE] = color & 255;
	def->args[LIGHTARG_INTENSITY] = radius1;
	def->args[LIGHTARG_SECONDARY_INTENSITY] = radius2;
	def->flags = uint32_t(flags);
	def->attenuate = (flags & 0x8) ? 1 : 0;
	def->pos[0] = offset.X, def->pos[1] = offset.Y, def->pos[2] = offset.Z;
	// A param of 2 is stored as 70 for a pulse light; for any other type 0.25 is stored as 90.
	def->param = type == LIGHT_PULSE ? param * 35 : param * 360;
	def->spotinner = spotInner;
	def->spotouter = spotOuter;
	// Both ends count as a real pitch. A value outside the range, such as 100, means none was
	// given, and the light then follows its owner's pitch.
	if (spotPitch >= -90 && spotPitch <= 90)
	{
		def->explicitpitch = true;
		def->pitch = spotPitch;
	}
	else
	{
		def->explicitpitch = false;
		def->pitch = 0;
	}
	MarkLightsPending(self);
	return true;
}

bool P_AttachLightDef(AActor *self, FName lightName, FName defName)
{
	// Looked up before FindUserLight may create anything, so an unknown definition leaves no empty
	// entry behind.
	const FLightDefaults *source = FindLightDefinition(defName);
	if (source == nullptr) return false;
	FLightDefaults *def = self->UserLights[self->FindUserLight(lightName, true)];
	*def = *source;
	// The copy above brought the source's name along; without this line FindUserLight could no
	// longer find the light under the script's name.
	def->name = lightName;
	MarkLightsPending(self);
	return true;
}

bool P_RemoveLight(AActor *self, FName lightName)
{
	const int index = self->FindUserLight(lightName, false);
	if (index < 0) return false;
	FLightDefaults *def = self->UserLights[index];
	// The record stays until the next update switches it off; it must not keep reading the
	// definition freed here.
	for (FLightSource *light : self->AttachedLights)
	{
		// Lights hold no name, so the address of the args tells which of them are bound to this
		// definition.
		if (light->Args == def->args)
		{
			// Applying a definition also activates the light, so it must be switched off after
			// this call, not before.
			DetachedDefinition.ApplyProperties(light);
			light->Active = false;
		}
	}
	delete def;
	self->UserLights.Delete(unsigned(index));
	MarkLightsPending(self);
	return true;
}
