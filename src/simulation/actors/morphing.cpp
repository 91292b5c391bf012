// Morphing: the one step of a morph that scripts cannot do themselves, the swap of every
// reference, the player and the inventory from one form of an actor to the other, and the
// entry points through which level scripts and resurrection ask the script Morph and Unmorph.
#include "simulation/records/actor.h"
#include "framework/scriptruntime/objects/dobjtype.h"
#include "simulation/records/levellocals.h"
#include "simulation/actors/morphing.h"
#include "framework/scriptruntime/vm/nativebinder.h"
#include "simulation/records/player.h"
#include "simulation/actors/playerpawn.h"
#include "framework/scriptruntime/vm/vm.h"

namespace
{
	// Hands one actor's place in the game over to another form, and later back again. MorphInto
	// vets the pair, runs a script hook on both forms, moves inventory, references and player
	// across, then sets or clears the mutual alternative link, which tells the next call which way
	// it is going. CallMorph and CallUnmorph run the other way, from native code into the target's
	// script virtuals. Classes, fields and functions are looked up by name, so a renamed script
	// member is noticed only at run time.
	bool IsKind(const AActor *actor, const char *cls)
	{
		return actor->GetClass()->IsDescendantOf(FName(cls));
	}

	// An Inventory item's script Owner; null for other actors.
	AActor *OwnerOf(AActor *actor)
	{
		if (!IsKind(actor, "Inventory")) return nullptr;
		// The lookup gives the address of the field, not its value, hence the cast to a pointer to
		// a pointer and the second dereference.
		void *slot = actor->GetScriptVariable(FName("Owner"), nullptr);
		return slot != nullptr ? AActor::Checked(*static_cast<AActor **>(slot)) : nullptr;
	}

	// The form's PreMorph or PreUnmorph override, with the other form and whether this is the
	// form being taken on.
	void CallPreHook(AActor *self, const char *hook, AActor *other, bool current)
	{
		// The hook is optional: a form whose class has none is skipped and the morph goes on.
		VMFunction *func = ScriptVirtualOverride(self, FName(hook));
		if (func == nullptr) return;
		VMValue params[3] = {VMValue(static_cast<const void *>(self)),
		                     VMValue(static_cast<const void *>(other)), VMValue(int(current))};
		VMCall(func, params, 3, nullptr, 0);
	}

	bool CallBoolVirtual(AActor *self, const char *hook, VMValue *params, int count)
	{
		VMFunction *func = ScriptVirtualOverride(self, FName(hook));
		if (func == nullptr) return false;
		// Starts at 0 so that the answer is false unless the script writes something else.
		int result = 0;
		VMReturn ret(&result);
		VMCall(func, params, count, &ret, 1);
		return result != 0;
	}

	const void *ClassArg(PClassInfo *cls)
	{
		return static_cast<const void *>(cls);
	}
} // namespace

void CallObtainInventory(AActor *receiver, AActor *from)
{
	static const FName actorClass("Actor"), name("ObtainInventory");
	VMFunction *func = PClassInfo::FindFunction(actorClass, name);
	if (func == nullptr) return;
	VMValue params[2] = {VMValue(static_cast<const void *>(receiver)),
	                     VMValue(static_cast<const void *>(from))};
	VMCall(func, params, 2, nullptr, 0);
}

bool AActor::MorphInto(AActor *morph)
{
	if (morph == nullptr || morph == this || morph->IsDestroyed() || morph->player != nullptr ||
	    (flags & AF1_UNMORPHED))
		return false;
	AActor *other = Checked(alternative);
	const bool unmorph = other != nullptr;
	// With a link, only the linked form is accepted; without one, the new form must be unlinked
	// too. After A morphs into B, B.MorphInto(C) fails and B.MorphInto(A) is the unmorph.
	if (unmorph ? morph != other : Checked(morph->alternative) != nullptr) return false;

	const bool morphIsPawn = IsKind(morph, "PlayerPawn");
	if (morphIsPawn)
	{
		// A pawn form needs a pawn with a player whose current body is this very actor, so a
		// voodoo-style second body cannot take part.
		if (!IsKind(this, "PlayerPawn") || player == nullptr || Checked(player->mo) != this) return false;
	}
	else if (IsKind(this, "PlayerPawn") || player != nullptr)
	{
		return false;
	}
	// Items that someone carries are refused on either side.
	if (OwnerOf(this) != nullptr || OwnerOf(morph) != nullptr) return false;

	const char *hook = unmorph ? "PreUnmorph" : "PreMorph";
	CallPreHook(this, hook, morph, false);
	CallPreHook(morph, hook, this, true);
	// The hooks are script code and may destroy either form, so both are tested again before
	// anything is moved.
	if (IsDestroyed() || morph->IsDestroyed()) return false;

	CallObtainInventory(morph, this);
	P_ReplaceActorReferences(Level, this, morph, false);
	if (player != nullptr)
	{
		morph->player = player;
		player = nullptr;
		// The number is read through morph because this actor's own player pointer has just been
		// cleared.
		morph->SetNetworkID(morph->player->playernum);
	}
	if (!unmorph)
	{
		// Marks the form set aside; the first test above then refuses to morph it until the
		// unmorph clears the flag.
		flags |= AF1_UNMORPHED;
		alternative = morph;
		morph->alternative = this;
	}
	else
	{
		// Here morph is the form coming back, so the flag to clear is on it and not on this actor.
		morph->flags &= ~AF1_UNMORPHED;
		alternative = nullptr;
		morph->alternative = nullptr;
	}
	return true;
}

bool CallMorph(AActor *activator, AActor *target, PClassInfo *playerClass, PClassInfo *monsterClass,
               int duration, int style, PClassInfo *morphFlash, PClassInfo *unmorphFlash)
{
	if (target == nullptr) return false;
	// The target leads the list because it is the script method's self; the activator follows and
	// may be null.
	VMValue params[8] = {VMValue(static_cast<const void *>(target)),
	                     VMValue(static_cast<const void *>(activator)),
	                     VMValue(ClassArg(playerClass)),
	                     VMValue(ClassArg(monsterClass)),
	                     VMValue(duration),
	                     VMValue(style),
	                     VMValue(ClassArg(morphFlash)),
	                     VMValue(ClassArg(unmorphFlash))};
	return CallBoolVirtual(target, "Morph", params, 8);
}

bool CallUnmorph(AActor *activator, AActor *target, int flags, bool force)
{
	if (target == nullptr) return false;
	VMValue params[4] = {VMValue(static_cast<const void *>(target)),
	                     VMValue(static_cast<const void *>(activator)), VMValue(flags), VMValue(int(force))};
	return CallBoolVirtual(target, "Unmorph", params, 4);
}

static bool Actor_MorphInto(AActor *self, AActor *morph)
{
	return self->MorphInto(morph);
}

DEFINE_NATIVE_METHOD(AActor, MorphInto, Actor_MorphInto);
