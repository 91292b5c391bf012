// The actor record's native side: the class registration with the collector's pointer list, the
// native constructor, tear-down and destruction, the base virtual operations, the model
// override object with its animation's frame position, and the native fields the script class
// Actor binds to.
#include "simulation/records/actor.h"
#include "framework/utility/services/soundservice.h"
#include "framework/utility/services/eventhandlerservice.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "simulation/records/actordeathservice.h"
#include "simulation/records/actormembers.h"
#include "simulation/records/actorlinkservice.h"
#include "simulation/records/actorsaveservice.h"
#include "simulation/records/actortickservice.h"
#include "simulation/records/blocklink.h"
#include "simulation/records/damageadjusterservice.h"
#include "simulation/records/lightservice.h"
#include "simulation/records/modelfileservice.h"
#include "simulation/records/levellocals.h"
#include "simulation/records/lightdefaults.h"
#include "simulation/records/player.h"
#include "simulation/records/secnode.h"
#include "framework/scriptruntime/objects/symbols.h"
#include "framework/scriptruntime/objects/types.h"
#include "simulation/records/viewposition.h"
#include "framework/scriptruntime/vm/vm.h"
#include "framework/scriptruntime/vm/vmerrors.h"
#include "framework/scriptruntime/vm/vmnatives.h"

IMPLEMENT_CLASS(AActor, false, true)

// Every object pointer of the record, the links of the sector and thing-id lists included: an
// actor leaves those lists when it is destroyed, so the collector never clears a live link.
IMPLEMENT_POINTERS_START(AActor)
IMPLEMENT_POINTER(snext)
IMPLEMENT_POINTER(ViewPos)
IMPLEMENT_POINTER(modelData)
IMPLEMENT_POINTER(boneComponentData)
IMPLEMENT_POINTER(target)
IMPLEMENT_POINTER(lastenemy)
IMPLEMENT_POINTER(LastHeard)
IMPLEMENT_POINTER(LastLookActor)
IMPLEMENT_POINTER(alternative)
IMPLEMENT_POINTER(tracer)
IMPLEMENT_POINTER(master)
IMPLEMENT_POINTER(damagesource)
IMPLEMENT_POINTER(TIDHashNext)
IMPLEMENT_POINTER(goal)
IMPLEMENT_POINTER(BlockingMobj)
IMPLEMENT_POINTER(Poisoner)
IMPLEMENT_POINTER(Inv)
IMPLEMENT_POINTERS_END

IMPLEMENT_CLASS(DActorModelData, false, false)
IMPLEMENT_CLASS(DViewPosition, false, false)

namespace
{
	// A script virtual of the actor by name: the implementation the object's class has in that
	// slot, or null when the class has none (a hook that exists only in script) or only the
	// native one (`native` is then called directly, sparing the trip through the VM).
	VMFunction *LookUpScriptOverride(const PClassInfo *cls, FName name, bool &hasSlot)
	{
		hasSlot = false;
		PSymbol *sym = cls->VMType->Symbols.FindSymbol(name, true);
		if (sym == nullptr || !sym->IsKindOf(RUNTIME_CLASS(PFunction))) return nullptr;
		auto *func = static_cast<PFunction *>(sym);
		if (func->Variants.Size() == 0 || func->Variants[0].Implementation == nullptr) return nullptr;
		unsigned index = func->Variants[0].Implementation->VirtualIndex;
		if (index == ~0u || index >= cls->Virtuals.Size()) return nullptr;
		hasSlot = true;
		VMFunction *impl = cls->Virtuals[index];
		if (impl == nullptr || impl->VarFlags & VARF_Native) return nullptr;
		return impl;
	}

	// The small number of a name asked for as a script override, given in order of first asking.
	unsigned OverrideSlot(FName name)
	{
		// Local, so that a hook made during static construction finds the table made.
		static TDynArray<int32_t> OverrideSlots;
		static int32_t OverrideSlotsUsed = 0;
		const unsigned key = unsigned(name.GetIndex());
		if (key >= OverrideSlots.Size())
		{
			const unsigned old = OverrideSlots.Size();
			OverrideSlots.Resize(key + 64);
			for (unsigned i = old; i < OverrideSlots.Size(); i++)
				OverrideSlots[i] = -1;
		}
		if (OverrideSlots[key] < 0) OverrideSlots[key] = OverrideSlotsUsed++;
		return unsigned(OverrideSlots[key]);
	}

	VMFunction *ClassScriptOverride(PClassInfo *cls, FName name, unsigned slot, bool *hasSlot = nullptr)
	{
		if (hasSlot != nullptr) *hasSlot = false;
		if (cls == nullptr || cls->VMType == nullptr) return nullptr;
		if (cls->OverrideAnswersValid != PClassInfo::VirtualsGeneration)
		{
			cls->OverrideAnswers.Clear();
			cls->OverrideAnswersValid = PClassInfo::VirtualsGeneration;
		}
		if (slot >= cls->OverrideAnswers.Size()) cls->OverrideAnswers.Resize(slot + 1);
		PClassInfo::FOverrideAnswer &answer = cls->OverrideAnswers[slot];
		if (!answer.Known)
		{
			answer.Func = LookUpScriptOverride(cls, name, answer.HasSlot);
			answer.Known = true;
		}
		if (hasSlot != nullptr) *hasSlot = answer.HasSlot;
		return answer.Func;
	}

	VMFunction *ScriptOverride(const DObject *self, FName name, unsigned slot, bool *hasSlot = nullptr)
	{
		return ClassScriptOverride(self->GetClass(), name, slot, hasSlot);
	}

	VMFunction *ScriptOverride(const DObject *self, FName name, bool *hasSlot = nullptr)
	{
		return ScriptOverride(self, name, OverrideSlot(name), hasSlot);
	}

	// ---- seams: the later subsystems' share of an actor's tear-down ----
	// The light definitions answer none until the render definitions load them, which is also
	// when an actor can first acquire a light to release.

	// The level's event manager: WorldThingSpawned and WorldThingDestroyed.
	void SendWorldThingSpawned(AActor *actor)
	{
		EventHandlerService->WorldThingSpawned(actor);
	}
	void SendWorldThingDestroyed(AActor *actor)
	{
		EventHandlerService->WorldThingDestroyed(actor);
	}
	// A light definition attached by a script is the actor's own.
	void DeleteUserLight(FLightDefaults *light)
	{
		delete light;
	}
	// Whether the render definitions bound lights to frames of the actor's class.
	bool ClassHasLightDefinitions(PClassInfo *cls)
	{
		const TDynArray<FLightAssociation> *list = ClassLightAssociations(cls->TypeName, false);
		return list != nullptr && list->Size() > 0;
	}
	// The level's lights-changed mark.
	void MarkLevelLightsChanged(FLevelLocals *level)
	{
		if (level == nullptr) return;
		level->flags3 |= LEVEL3_LIGHTCREATED;
		level->Thinkers.ActorLightsPending = true;
	}
	// The sector-portal and line-portal node lists.
	void ClearSectorPortalNodes(AActor *actor)
	{
		ClearSecnodeList(&actor->SectorPortalNodes, &Sector::sectorportal_thinglist);
	}
	void ClearRenderSectorNodes(AActor *actor)
	{
		ClearLinePortalNodeList(&actor->RenderNodes);
	}
	// Sounds still playing from the actor keep their position when it goes.
	void RelinkActorSounds(AActor *actor)
	{
		SoundService->RelinkActorSounds(actor);
	}

	// Destroys the whole inventory chain, past items destroyed already. Each item is taken off
	// the chain before it goes, which also ends a chain that loops back into itself.
	void DestroyInventory(AActor *actor)
	{
		while (AActor *item = actor->Inv)
		{
			actor->Inv = item->Inv;
			item->Inv = nullptr;
			if (item != actor && !item->IsDestroyed()) item->Destroy();
		}
	}
} // namespace

// ---------------------------------------------------------------------------------------------
// Construction and destruction

void ConstructActorKeepingDefaults(void *mem)
{
	// The native part of the record holds no owning member before the light arrays and none
	// between them and the light-sample cache, so both ranges are plain bytes to keep: the
	// first from the record's first member, the second from the member after the arrays.
	_Pragma("GCC diagnostic push") _Pragma("GCC diagnostic ignored \"-Winvalid-offsetof\"");
	constexpr size_t first = ActorMembersStart;
	static_assert(offsetof(AActor, pos) == first, "pos is the record's first member");
	constexpr size_t lights = offsetof(AActor, AttachedLights);
	constexpr size_t afterLights = offsetof(AActor, SpawnTime);
	constexpr size_t cache = offsetof(AActor, LightSamplePos);
	_Pragma("GCC diagnostic pop");
	static_assert(first < lights && lights < afterLights && afterLights < cache);
	auto *bytes = static_cast<uint8_t *>(mem);
	uint8_t saved[sizeof(AActor)];
	memcpy(saved, bytes, sizeof(AActor));
	::new (mem) AActor;
	memcpy(bytes + first, saved + first, lights - first);
	memcpy(bytes + afterLights, saved + afterLights, cache - afterLights);
}

AActor::AActor()
{
	LightSamplePos = DVector3(ACTOR_LIGHT_UNSAMPLED, ACTOR_LIGHT_UNSAMPLED, ACTOR_LIGHT_UNSAMPLED);
	LightSample = 0;
}

AActor::~AActor()
{
	for (FLightDefaults *light : UserLights)
		DeleteUserLight(light);
}

// ---------------------------------------------------------------------------------------------
// Virtual operations

void AActor::Serialize(FSerializer &arc)
{
	Super::Serialize(arc);
	ActorSaveService->Serialize(this, arc);
}

size_t AActor::PointerSubstitution(DObject *oldObject, DObject *newObject, bool nullOnFail)
{
	// The links are listed as pointers for the collector, yet they are positions, not
	// references: the actor before a replaced one in a list must still lead to it. Handing the
	// link to the replacement (a reborn body, a morph) would put that in two lists at once, and
	// a walk of either would then run in a circle.
	AActor *const sectorNext = snext;
	AActor *const tidNext = TIDHashNext;
	size_t changed = DThinker::PointerSubstitution(oldObject, newObject, nullOnFail);
	if (snext != sectorNext)
	{
		snext = sectorNext;
		changed--;
	}
	if (TIDHashNext != tidNext)
	{
		TIDHashNext = tidNext;
		changed--;
	}
	return changed;
}

void AActor::OnDestroy()
{
	if (AActor *other = alternative; other != nullptr && !(flags & AF1_UNMORPHED))
	{
		// The stowed pre-morph form goes with its morphed form; a destroyed one is only dropped.
		if (!other->IsDestroyed())
		{
			other->ClearCounters();
			other->alternative = nullptr;
			other->Destroy();
		}
		alternative = nullptr;
	}
	if (Level != nullptr) SendWorldThingDestroyed(this);
	// A player's body that goes leaves the player without one rather than with a dead pointer.
	if (player != nullptr && player->mo == this) player->mo = nullptr;
	// The lights made from the actor's light definitions go with it.
	LightService->DeleteAttachedLights(this);
	ClearSectorPortalNodes(this);
	ClearRenderSectorNodes(this);
	DestroyInventory(this);
	RemoveFromHash();
	UnlinkFromWorld();
	flags |= AF1_NOSECTOR | AF1_NOBLOCKMAP;
	if (ViewPos != nullptr)
	{
		// The view-position class derives from DObject alone, so the object starts its memory.
		auto *view = reinterpret_cast<DObject *>(ViewPos);
		if (!view->IsDestroyed()) view->Destroy();
		ViewPos = nullptr;
	}
	RelinkActorSounds(this);
	Super::OnDestroy();
}

void AActor::EnableNetworking(bool enable)
{
	if (!enable)
	{
		ThrowAbortException(X_OTHER, "Cannot disable networking on Actors. Consider a Thinker instead.");
	}
	Super::EnableNetworking(true);
}

void AActor::Tick()
{
	ActorTickService->Tick(this);
}

void AActor::PostBeginPlay()
{
	flags7 |= AF7_HANDLENODELAY;
	PrevPitch = pitch;
	PrevAngle = angle;
	PrevRoll = roll;
	if (ClassHasLightDefinitions(GetClass()) || LightService->StateHasLights(curstate))
	{
		flags8 |= AF8_LIGHTSDIRTY;
		MarkLevelLightsChanged(Level);
	}
}

void AActor::CallPostBeginPlay()
{
	Super::CallPostBeginPlay();
	SendWorldThingSpawned(this);
}

void AActor::PostSerialize()
{
	ActorSaveService->PostSerialize(this);
}

void AActor::BeginPlay()
{
	if (flags2 & AF2_DORMANT)
	{
		flags2 &= ~AF2_DORMANT;
		CallDeactivate(nullptr);
	}
}

// Only a living monster (or one frozen solid, which may thaw) sleeps and wakes; other actors
// that answer activation override these.
static bool CanBeDormant(const AActor *actor)
{
	return (actor->flags3 & AF3_ISMONSTER) && (actor->health > 0 || (actor->flags & AF1_ICECORPSE));
}

bool AActor::Activate(AActor *)
{
	if (!CanBeDormant(this) || !(flags2 & AF2_DORMANT)) return false;
	flags2 &= ~AF2_DORMANT;
	bool found;
	const bool entered = ActorTickService->EnterLabelledState(this, "Active", found);
	if (!found) tics = 1;
	return entered;
}

bool AActor::Deactivate(AActor *)
{
	if (!CanBeDormant(this) || (flags2 & AF2_DORMANT)) return false;
	flags2 |= AF2_DORMANT;
	bool found;
	const bool entered = ActorTickService->EnterLabelledState(this, "Inactive", found);
	if (!found) tics = -1;
	return entered;
}

void AActor::Die(AActor *source, AActor *inflictor, int dmgflags, FName MeansOfDeath)
{
	ActorDeathService->Die(this, source, inflictor, dmgflags, MeansOfDeath);
}

int AActor::DoSpecialDamage(AActor *target, int damage, FName damagetype)
{
	return DamageAdjusterService->DoSpecialDamage(this, target, damage, damagetype);
}

int AActor::TakeSpecialDamage(AActor *inflictor, AActor *source, int damage, FName damagetype)
{
	return DamageAdjusterService->TakeSpecialDamage(this, inflictor, source, damage, damagetype);
}

bool AActor::Slam(AActor *victim)
{
	return ActorTickService->Slam(this, victim);
}

void AActor::FallAndSink(double grav, double oldfloorz)
{
	ActorTickService->FallAndSink(this, grav, oldfloorz);
}

int AActor::GetMaxHealth(bool withupgrades) const
{
	static const FName nameGetMaxHealth("GetMaxHealth");
	VMFunction *func = ScriptOverride(this, nameGetMaxHealth);
	if (func == nullptr) return 100;
	VMValue params[2] = {VMValue(static_cast<const void *>(this)), VMValue(int(withupgrades))};
	int result = 100;
	VMReturn ret(&result);
	VMCall(func, params, 2, &ret, 1);
	return result;
}

void AActor::SetOrigin(double x, double y, double z, bool moving)
{
	ActorLinkService->SetOrigin(this, DVector3(x, y, z), moving);
}

void AActor::ResetInterpolation()
{
	Prev = pos;
	PrevPitch = pitch;
	PrevAngle = angle;
	PrevRoll = roll;
	PrevPortalGroup = CurSector != nullptr ? CurSector->PortalGroup : 0;
}

void AActor::CallBeginPlay()
{
	static const FName nameBeginPlay("BeginPlay");
	if (VMFunction *func = ScriptOverride(this, nameBeginPlay))
	{
		VMValue params[1] = {VMValue(static_cast<const void *>(this))};
		VMCall(func, params, 1, nullptr, 0);
	}
	else
	{
		BeginPlay();
	}
}

void AActor::CallDeactivate(AActor *activator)
{
	static const FName nameDeactivate("Deactivate");
	if (VMFunction *func = ScriptOverride(this, nameDeactivate))
	{
		VMValue params[2] = {VMValue(static_cast<const void *>(this)),
		                     VMValue(static_cast<const void *>(activator))};
		VMCall(func, params, 2, nullptr, 0);
	}
	else
	{
		Deactivate(activator);
	}
}

void AActor::SafeRemove()
{
	if (IsDestroyed()) return;
	if (player != nullptr && player->mo == this) return;
	if (!IsNotOwnedInventory()) return;
	ClearCounters();
	Destroy();
}

void AActor::ClearCounters()
{
	FLevelLocals *level = Level;
	if ((flags & AF1_COUNTKILL) && !(flags & AF1_FRIENDLY) && health > 0)
	{
		if (level != nullptr) level->total_monsters--;
		flags &= ~AF1_COUNTKILL;
	}
	if (flags & AF1_COUNTITEM)
	{
		if (level != nullptr) level->total_items--;
		flags &= ~AF1_COUNTITEM;
	}
	if (flags5 & AF5_COUNTSECRET)
	{
		if (level != nullptr) level->total_secrets--;
		flags5 &= ~AF5_COUNTSECRET;
	}
}

VMFunction *ScriptVirtualOverride(const DObject *self, FName name)
{
	return ScriptOverride(self, name);
}

FScriptHook::FScriptHook(const char *name) : Name(name), Slot(OverrideSlot(Name)) {}

VMFunction *ScriptVirtualOverrideLookUp(const DObject *self, const FScriptHook &hook)
{
	return ScriptOverride(self, hook.Name, hook.Slot);
}

bool ScanClassOverrides(const FScriptHook &hook)
{
	// Classes come and virtuals change only while scripts load: the scan is made again after
	// either, and otherwise answered from the last one.
	hook.AnyOverride = false;
	for (PClassInfo *cls : PClassInfo::AllClasses)
		hook.AnyOverride |= ClassScriptOverride(cls, hook.Name, hook.Slot) != nullptr;
	hook.ScannedGeneration = PClassInfo::VirtualsGeneration;
	hook.ScannedClasses = PClassInfo::AllClasses.Size();
	return hook.AnyOverride;
}

int AActor::CallDoSpecialDamage(AActor *target, int damage, FName damagetype)
{
	static const FName hook("DoSpecialDamage");
	VMFunction *func = ScriptOverride(this, hook);
	if (func == nullptr) return DoSpecialDamage(target, damage, damagetype);
	VMValue params[4] = {VMValue(static_cast<const void *>(this)), VMValue(static_cast<const void *>(target)),
	                     VMValue(damage), VMValue(int(damagetype.GetIndex()))};
	int result = damage;
	VMReturn ret(&result);
	VMCall(func, params, 4, &ret, 1);
	return result;
}

int AActor::CallTakeSpecialDamage(AActor *inflictor, AActor *source, int damage, FName damagetype)
{
	static const FName hook("TakeSpecialDamage");
	VMFunction *func = ScriptOverride(this, hook);
	if (func == nullptr) return TakeSpecialDamage(inflictor, source, damage, damagetype);
	VMValue params[5] = {
	    VMValue(static_cast<const void *>(this)), VMValue(static_cast<const void *>(inflictor)),
	    VMValue(static_cast<const void *>(source)), VMValue(damage), VMValue(int(damagetype.GetIndex()))};
	int result = damage;
	VMReturn ret(&result);
	VMCall(func, params, 5, &ret, 1);
	return result;
}

void AActor::UnlinkFromWorld(FLinkContext *ctx)
{
	if (ctx != nullptr) ctx->sectorList = ctx->renderList = nullptr;
	// The links themselves say whether the actor is linked, not its flags: a flag changed while
	// linked must not leave the actor in a list it then joins a second time, which would make
	// the list point back to itself.
	if (sprev != nullptr)
	{
		*sprev = snext;
		if (snext != nullptr) snext->sprev = sprev;
		snext = nullptr;
		sprev = nullptr;
		// A relink rebuilds the node lists from the nodes the actor had; without one they go.
		if (ctx != nullptr)
		{
			ctx->sectorList = touchingSectors;
			ctx->renderList = touchingRenderSectors;
			touchingSectors = nullptr;
			touchingRenderSectors = nullptr;
		}
		else
		{
			ClearSecnodeList(&touchingSectors, &Sector::touching_thinglist);
			ClearSecnodeList(&touchingRenderSectors, &Sector::touching_renderthings);
		}
	}
	if (blockNode != nullptr)
	{
		for (FBlockLink *node = blockNode; node != nullptr;)
		{
			FBlockLink *next = node->nextBlock;
			*node->prevActor = node->nextActor;
			if (node->nextActor != nullptr) node->nextActor->prevActor = node->prevActor;
			node->Release();
			node = next;
		}
		blockNode = nullptr;
	}
	ClearSectorPortalNodes(this);
	ClearRenderSectorNodes(this);
	// The portal lists are gone, so the next refresh must build both again, even at the same
	// place or after a move straight up or down.
	LastRenderPos = DVector3(3.4028234663852886e38, 3.4028234663852886e38, 3.4028234663852886e38);
}

// ---------------------------------------------------------------------------------------------
// DActorModelData

double ModelAnimationFrame(const FModelAnimation &anim, double time, bool *looped)
{
	if (looped != nullptr) *looped = false;
	if (anim.framerate <= 0) return anim.startFrame;
	const double f = (time - anim.startTic) / 35.0 * anim.framerate;
	const double d = anim.lastFrame - anim.startFrame;
	if (anim.flags & 2)
	{
		if (f >= d)
		{
			if (looped != nullptr) *looped = true;
			const double span = anim.lastFrame - anim.loopFrame;
			// A loop of no frames stays on its loop frame instead of taking fmod of 0.
			return span > 0 ? anim.loopFrame + std::fmod(f - d, span) : anim.loopFrame;
		}
		return anim.startFrame + f;
	}
	return anim.startFrame + std::min(d, f);
}

DActorModelData::DActorModelData()
{
	modelDef = nullptr;
	flags = 0;
	overrideFlagsSet = overrideFlagsClear = 0;
	curAnim = FModelAnimation{};
	curAnim.flags = 1;
	prevAnim = FModelFrameInfo{};
}

DActorModelData::~DActorModelData()
{
	delete prevAnim.Pose;
}

namespace
{
	// A model slot's "model" object: the model file's path and name, looked up again on reading.
	// Nothing is written for a slot without a model; a missing object reads as none.
	void SerializeModel(FSerializer &arc, int32_t &model)
	{
		if (arc.isWriting())
		{
			FString path, name;
			if (model < 0 || !ModelFileService->ModelFile(model, path, name)) return;
			if (arc.BeginObject("model"))
			{
				Serialize(arc, "first", path, nullptr);
				Serialize(arc, "second", name, nullptr);
				arc.EndObject();
			}
			return;
		}
		model = -1;
		if (!arc.BeginObject("model")) return;
		FString path, name;
		Serialize(arc, "first", path, nullptr);
		Serialize(arc, "second", name, nullptr);
		arc.EndObject();
		model = ModelFileService->FindModel(path.GetText(), name.GetText());
	}

	void SerializeIntArray(FSerializer &arc, const char *key, TDynArray<int32_t> &values)
	{
		if (arc.isWriting())
		{
			if (values.Size() == 0 || !arc.BeginArray(key)) return;
			for (int32_t &value : values)
				Serialize(arc, nullptr, value, nullptr);
			arc.EndArray();
			return;
		}
		values.Clear();
		if (!arc.BeginArray(key)) return;
		values.Resize(arc.ArraySize());
		for (int32_t &value : values)
		{
			value = 0;
			Serialize(arc, nullptr, value, nullptr);
		}
		arc.EndArray();
	}
} // namespace

void DActorModelData::Serialize(FSerializer &arc)
{
	Super::Serialize(arc);
	::Serialize(arc, "modelDef", modelDef, nullptr);

	if (arc.isWriting() ? models.Size() > 0 && arc.BeginArray("models") : arc.BeginArray("models"))
	{
		if (arc.isReading()) models.Resize(arc.ArraySize());
		for (FModelOverride &slot : models)
		{
			if (arc.isReading())
			{
				slot.modelID = -1;
				slot.surfaceSkinIDs.Clear();
			}
			if (arc.BeginObject(nullptr))
			{
				SerializeModel(arc, slot.modelID);
				SerializeIntArray(arc, "surfaceSkinIDs", slot.surfaceSkinIDs);
				arc.EndObject();
			}
		}
		arc.EndArray();
	}
	else if (arc.isReading())
	{
		models.Clear();
	}

	SerializeIntArray(arc, "skinIDs", skinIDs);

	if (arc.isWriting() ? animationIDs.Size() > 0 && arc.BeginArray("animationIDs")
	                    : arc.BeginArray("animationIDs"))
	{
		if (arc.isReading()) animationIDs.Resize(arc.ArraySize());
		for (int32_t &id : animationIDs)
		{
			if (arc.isReading()) id = -1;
			if (arc.BeginObject(nullptr))
			{
				SerializeModel(arc, id);
				arc.EndObject();
			}
		}
		arc.EndArray();
	}
	else if (arc.isReading())
	{
		animationIDs.Clear();
	}

	SerializeIntArray(arc, "modelFrameGenerators", modelFrameGenerators);
	::Serialize(arc, "flags", flags, nullptr);
	::Serialize(arc, "overrideFlagsSet", overrideFlagsSet, nullptr);
	::Serialize(arc, "overrideFlagsClear", overrideFlagsClear, nullptr);

	if (arc.BeginObject("curAnim"))
	{
		::Serialize(arc, "firstFrame", curAnim.firstFrame, nullptr);
		::Serialize(arc, "lastFrame", curAnim.lastFrame, nullptr);
		::Serialize(arc, "loopFrame", curAnim.loopFrame, nullptr);
		::Serialize(arc, "startFrame", curAnim.startFrame, nullptr);
		::Serialize(arc, "flags", curAnim.flags, nullptr);
		::Serialize(arc, "framerate", curAnim.framerate, nullptr);
		::Serialize(arc, "startTic", curAnim.startTic, nullptr);
		::Serialize(arc, "switchOffset", curAnim.switchOffset, nullptr);
		arc.EndObject();
	}

	// A precalculated pose is not saved: it reads back as no previous frame.
	if (arc.isWriting())
	{
		if (arc.BeginObject("prevAnim"))
		{
			if (prevAnim.Kind == FModelFrameInfo::Interpolated)
			{
				arc.AddString("type", "interp");
				::Serialize(arc, "inter", prevAnim.inter, nullptr);
				::Serialize(arc, "frame1", prevAnim.frame1, nullptr);
				::Serialize(arc, "frame2", prevAnim.frame2, nullptr);
			}
			else
			{
				arc.AddString("type", "nullptr");
			}
			arc.EndObject();
		}
	}
	else
	{
		delete prevAnim.Pose;
		prevAnim = FModelFrameInfo{};
		if (arc.BeginObject("prevAnim"))
		{
			const char *type = arc.GetString("type");
			// An older form saved the previous animation itself: no previous frame either.
			if (!arc.HasKey("firstFrame") && type != nullptr && strcmp(type, "interp") == 0)
			{
				prevAnim.Kind = FModelFrameInfo::Interpolated;
				prevAnim.inter = -1.0f;
				prevAnim.frame1 = prevAnim.frame2 = -1;
				::Serialize(arc, "inter", prevAnim.inter, nullptr);
				::Serialize(arc, "frame1", prevAnim.frame1, nullptr);
				::Serialize(arc, "frame2", prevAnim.frame2, nullptr);
			}
			arc.EndObject();
		}
	}
}

void DActorModelData::OnDestroy()
{
	models.Clear();
	skinIDs.Clear();
	animationIDs.Clear();
	modelFrameGenerators.Clear();
	Super::OnDestroy();
}

// ---------------------------------------------------------------------------------------------
// Native fields of the script class Actor: the member table's rows that scripts see.

#define TX_ACTOR_NATIVE_Script(member, scriptname) DEFINE_NATIVE_FIELD_NAMED(AActor, member, scriptname);
#define TX_ACTOR_NATIVE_Hidden(member, scriptname)
#define TX_ACTOR_NATIVE_FIELD(member, scriptname, visibility, key, save, property, access)                   \
	TX_ACTOR_NATIVE_##visibility(member, scriptname)
#define TX_ACTOR_NATIVE_GROUP(member1, member2, member3, key)
TX_ACTOR_MEMBERS(TX_ACTOR_NATIVE_FIELD, TX_ACTOR_NATIVE_GROUP)
