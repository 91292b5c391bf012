// Actions on the actors related to self through its pointers: its target, tracer and master, its
// children (whose master it is) and its siblings (who share its master). One worker each damages,
// kills, removes or raises one actor after the class and species filter; the actions differ only
// in whom they hand it. Beside them the pointer rearrangement, transfer and friendliness copy.
#include <vector>

#include "simulation/scriptbindings/internal/actionsupport.h"
#include "simulation/records/actor.h"
#include "simulation/world/actorpointers.h"
#include "simulation/actors/damage.h"
#include "simulation/records/dthinker.h"
#include "framework/scriptruntime/vm/nativebinder.h"

namespace
{
	// ---- damage ----

	constexpr FActorFilterBits DamageFilter{64, 128, 256};

	// One damage request, built once per action and handed by reference to each actor it reaches.
	// Source and Inflictor are already resolved from the acting actor's selectors.
	struct FDamageCall
	{
		int Amount;
		FName Type;
		int Flags;
		PClassInfo *Filter;
		FName Species;
		AActor *Source, *Inflictor;
	};

	void DamageActor(AActor *actor, const FDamageCall &c)
	{
		if (actor == nullptr || actor->IsDestroyed() ||
		    !PassesActorFilter(actor, c.Filter, c.Species, c.Flags, DamageFilter))
			return;
		// Bits 64, 128 and 256 are DamageFilter's; the others are read here. KillActor numbers its
		// bits differently: FoilBuddha is 16 here but 8 there, where 16 belongs to the filter.
		const int flags = c.Flags;
		int dmgflags = 0;
		if (flags & 1) dmgflags |= FoilInvulnerable;
		if (flags & 16) dmgflags |= FoilBuddha;
		if (flags & (4 | 8)) dmgflags |= NoDamageFactor;
		// Armor counts only when bit 2 is set and bit 4 is not. Flags 0 gives IgnoreArmor, flags 2
		// leaves it out, and flags 6 has it again, together with NoDamageFactor.
		if (!(flags & 2) || (flags & 4)) dmgflags |= IgnoreArmor;
		if (flags & 32) dmgflags |= NoProtect;
		// The sum is taken in 64 bits: a kill of an actor with huge health on top of a huge
		// amount must not wrap into a heal.
		const int amount = SaturateInt(int64_t(c.Amount) + ((flags & 4) ? int64_t(actor->health) : 0));
		// The sign picks the effect: above 0 hurts, below 0 heals, 0 does nothing. With bit 4 the
		// actor's health is in the sum, so amount -30 on health 100 deals 70.
		if (amount > 0)
		{
			FName type = c.Type;
			// Bit 512 puts the inflictor's own damage type in place of the given one, which stands
			// when there is no inflictor.
			if ((flags & 512) && c.Inflictor != nullptr) type = c.Inflictor->DamageType;
			actor->CallDamageMobj(c.Inflictor, c.Source, amount, type, dmgflags, 0);
		}
		else if (amount < 0)
		{
			// Negated in 64 bits, because the lowest int, -2147483648, has no positive counterpart
			// in 32.
			actor->GiveBody(SaturateInt(-int64_t(amount)), 0);
		}
	}

	// ---- kill ----

	constexpr FActorFilterBits KillFilter{16, 32, 64};

	void KillActor(AActor *actor, AActor *inflictor, AActor *source, FName type, int flags,
	               PClassInfo *filter, FName species)
	{
		if (actor == nullptr || actor->IsDestroyed() ||
		    !PassesActorFilter(actor, filter, species, flags, KillFilter))
			return;
		// Armor and damage factors are left out on every kill, since the damage dealt is just the
		// actor's health and a reduction could leave it alive.
		int dmgflags = IgnoreArmor | NoDamageFactor;
		if (flags & 1) dmgflags |= FoilInvulnerable;
		if (flags & 8) dmgflags |= FoilBuddha;
		if ((actor->flags & AF1_MISSILE) && (flags & 2))
		{
			// ExplodeMissile is called directly, not by way of damage, so the protections are
			// tested here. Bit 1 overrides invulnerability and bit 8 buddha; AF5_NODAMAGE has no
			// bit that overrides it.
			const bool shielded = ((actor->flags2 & AF2_INVULNERABLE) && !(flags & 1)) ||
			                      ((actor->flags7 & AF7_BUDDHA) && !(flags & 8)) ||
			                      (actor->flags5 & AF5_NODAMAGE);
			if (!shielded) actor->ExplodeMissile(nullptr, nullptr);
		}
		// A missile exploded above is damaged as well unless bit 4 is set: flags 2 does both,
		// flags 6 only explodes it. The explosion may have destroyed the actor, hence the second
		// test, and the health is read after it.
		if (!(flags & 4) && !actor->IsDestroyed())
			actor->CallDamageMobj(inflictor, source, actor->health, type, dmgflags, 0);
	}

	// ---- remove ----

	constexpr FActorFilterBits RemoveFilter{16, 32, 64};

	void RemoveActor(AActor *actor, int flags, PClassInfo *filter, FName species)
	{
		if (actor == nullptr || actor->IsDestroyed() ||
		    !PassesActorFilter(actor, filter, species, flags, RemoveFilter))
			return;
		const bool monster = (actor->flags3 & AF3_ISMONSTER) != 0;
		const bool missile = (actor->flags & AF1_MISSILE) != 0;
		// Flags 0 removes monsters only. Bit 2 spares them, bit 1 adds missiles, bit 4 takes
		// whatever is not monster and missile at once, and bit 8 takes everything that passed the
		// filter. The terms are joined by or, so flags 6 still removes a plain monster: bit 4 lets
		// in what bit 2 spared.
		const bool remove = (flags & 8) || ((flags & 4) && !(monster && missile)) ||
		                    (monster && !(flags & 2)) || (missile && (flags & 1));
		if (remove) actor->SafeRemove();
	}

	// ---- whom the families act on ----

	// Every actor whose master is `master`, `skip` left out. Gathered before anything is done to
	// them: an action may destroy the actor a walk along the thinker list would go to next.
	std::vector<AActor *> ChildrenOf(AActor *master, AActor *skip)
	{
		std::vector<AActor *> found;
		if (master == nullptr || master->Level == nullptr) return found;
		// The tie is read from the child's master field, so each call walks the level's actors to
		// find the children.
		TThinkerIterator<AActor> it(master->Level);
		while (AActor *mo = it.Next())
		{
			if (mo != skip && AActor::Checked(mo->master) == master) found.push_back(mo);
		}
		return found;
	}

	template <class Act> void ForEachChild(AActor *self, Act act)
	{
		// The list is fixed before the first act, so actors that gain this master during the loop
		// are not visited. One destroyed by an earlier act is still in it, hence the test.
		for (AActor *mo : ChildrenOf(self, nullptr))
			if (!mo->IsDestroyed()) act(mo);
	}

	template <class Act> void ForEachSibling(AActor *self, Act act)
	{
		AActor *master = AActor::Checked(self->master);
		if (master == nullptr) return;
		// Where a master has three children, a call on one reaches the other two; the master
		// itself is not included.
		for (AActor *mo : ChildrenOf(master, self))
			if (!mo->IsDestroyed()) act(mo);
	}

	FDamageCall MakeDamage(AActor *self, int amount, FName type, int flags, PClassInfo *filter, FName species,
	                       int src, int inflict)
	{
		// The values fill FDamageCall by position, so their order must follow its members; Source
		// and Inflictor have the same type, and a swap would still compile.
		return {amount, type, flags, filter, species, SelectFrom(self, src), SelectFrom(self, inflict)};
	}

	void Actor_A_DamageSelf(AActor *self, int amount, FName type, int flags, PClassInfo *filter,
	                        FName species, int src, int inflict)
	{
		DamageActor(self, MakeDamage(self, amount, type, flags, filter, species, src, inflict));
	}

	template <AActor *AActor::*Field>
	void DamageRelated(AActor *self, int amount, FName type, int flags, PClassInfo *filter, FName species,
	                   int src, int inflict)
	{
		AActor *other = AActor::Checked(self->*Field);
		if (other != nullptr)
			DamageActor(other, MakeDamage(self, amount, type, flags, filter, species, src, inflict));
	}

	void Actor_A_DamageChildren(AActor *self, int amount, FName type, int flags, PClassInfo *filter,
	                            FName species, int src, int inflict)
	{
		// Built before the loop, so all children get the same source and inflictor even if the
		// first hit changes self's pointers.
		const FDamageCall c = MakeDamage(self, amount, type, flags, filter, species, src, inflict);
		ForEachChild(self, [&](AActor *mo) { DamageActor(mo, c); });
	}

	void Actor_A_DamageSiblings(AActor *self, int amount, FName type, int flags, PClassInfo *filter,
	                            FName species, int src, int inflict)
	{
		const FDamageCall c = MakeDamage(self, amount, type, flags, filter, species, src, inflict);
		ForEachSibling(self, [&](AActor *mo) { DamageActor(mo, c); });
	}

	template <AActor *AActor::*Field>
	void KillRelated(AActor *self, FName type, int flags, PClassInfo *filter, FName species, int src,
	                 int inflict)
	{
		AActor *other = AActor::Checked(self->*Field);
		// KillActor takes the inflictor before the source, the reverse of this action's src and
		// inflict.
		if (other != nullptr)
			KillActor(other, SelectFrom(self, inflict), SelectFrom(self, src), type, flags, filter, species);
	}

	void Actor_A_KillChildren(AActor *self, FName type, int flags, PClassInfo *filter, FName species, int src,
	                          int inflict)
	{
		AActor *source = SelectFrom(self, src), *inflictor = SelectFrom(self, inflict);
		ForEachChild(self,
		             [&](AActor *mo) { KillActor(mo, inflictor, source, type, flags, filter, species); });
	}

	void Actor_A_KillSiblings(AActor *self, FName type, int flags, PClassInfo *filter, FName species, int src,
	                          int inflict)
	{
		AActor *source = SelectFrom(self, src), *inflictor = SelectFrom(self, inflict);
		ForEachSibling(self,
		               [&](AActor *mo) { KillActor(mo, inflictor, source, type, flags, filter, species); });
	}

	void Actor_A_Remove(AActor *self, int ptr, int flags, PClassInfo *filter, FName species)
	{
		RemoveActor(SelectFrom(self, ptr), flags, filter, species);
	}

	template <AActor *AActor::*Field>
	void RemoveRelated(AActor *self, int flags, PClassInfo *filter, FName species)
	{
		// A null pointer needs no test here, because RemoveActor returns at once on null.
		RemoveActor(AActor::Checked(self->*Field), flags, filter, species);
	}

	void Actor_A_RemoveChildren(AActor *self, bool all, int flags, PClassInfo *filter, FName species)
	{
		ForEachChild(self,
		             [&](AActor *mo)
		             {
			             // Without `all` only the dead are passed on. The flags still decide after
			             // that: `all` with flags 0 removes just the monsters.
			             if (all || mo->health <= 0) RemoveActor(mo, flags, filter, species);
		             });
	}

	void Actor_A_RemoveSiblings(AActor *self, bool all, int flags, PClassInfo *filter, FName species)
	{
		ForEachSibling(self,
		               [&](AActor *mo)
		               {
			               if (all || mo->health <= 0) RemoveActor(mo, flags, filter, species);
		               });
	}

	// ---- pointers ----

	// ---- raising ----

	bool Actor_A_RaiseSelf(AActor *self, int flags)
	{
		return self->RaiseActor(self, flags);
	}

	void Actor_A_RaiseMaster(AActor *self, int flags)
	{
		if (AActor *master = AActor::Checked(self->master)) master->RaiseActor(self, flags);
	}

	void Actor_A_RaiseChildren(AActor *self, int flags)
	{
		// Raising takes no class or species filter; self goes along as the first argument for each
		// child.
		ForEachChild(self, [&](AActor *mo) { mo->RaiseActor(self, flags); });
	}

	void Actor_A_RaiseSiblings(AActor *self, int flags)
	{
		ForEachSibling(self, [&](AActor *mo) { mo->RaiseActor(self, flags); });
	}

	void Actor_A_RearrangePointers(AActor *self, int newtarget, int newmaster, int newtracer, int flags)
	{
		// The old pointers are copied first so that each choice below works from them, whatever
		// has been written already. With newtarget AAPTR_MASTER and newmaster AAPTR_TARGET the two
		// change places; reading self->target again for the second step would give the old master
		// back.
		AActor *target = AActor::Checked(self->target);
		AActor *master = AActor::Checked(self->master);
		AActor *tracer = AActor::Checked(self->tracer);
		switch (newtarget)
		{
		case AAPTR_MASTER:
		case AAPTR_TRACER:
			self->target = newtarget == AAPTR_MASTER ? master : tracer;
			// Runs after the assignment so that it starts from the new target; PTROP_UNSAFETARGET
			// leaves it out.
			if (!(flags & PTROP_UNSAFETARGET)) VerifyTargetChain(self, true);
			break;
		case AAPTR_NULL:
			self->target = nullptr;
			break;
		default:
			break;
		}
		switch (newmaster)
		{
		case AAPTR_TARGET:
		case AAPTR_TRACER:
			self->master = newmaster == AAPTR_TARGET ? target : tracer;
			if (!(flags & PTROP_UNSAFEMASTER)) VerifyMasterChain(self);
			break;
		case AAPTR_NULL:
			self->master = nullptr;
			break;
		default:
			break;
		}
		switch (newtracer)
		{
		case AAPTR_TARGET:
			self->tracer = target;
			break;
		case AAPTR_MASTER:
			self->tracer = master;
			break;
		case AAPTR_NULL:
			self->tracer = nullptr;
			break;
		default:
			break;
		}
	}

	void Actor_A_TransferPointer(AActor *self, int ptr_source, int ptr_recipient, int ptr_sourcefield,
	                             int ptr_recipientfield, int flags)
	{
		AActor *source = SelectFrom(self, ptr_source);
		AActor *recipient = SelectFrom(self, ptr_recipient);
		if (recipient == nullptr) return;
		// A missing source counts as a null pointer, which is still passed on for assignment
		// instead of ending the call.
		AActor *value = source != nullptr ? source->GetPointer(ptr_sourcefield) : nullptr;
		// A recipient that would be given a pointer to itself gets null instead.
		if (value == recipient) value = nullptr;
		// A recipient field of 0 means the same field the value was read from.
		AssignActorPointer(recipient, ptr_recipientfield != 0 ? ptr_recipientfield : ptr_sourcefield, value,
		                   flags);
	}

	void Actor_A_CopyFriendliness(AActor *self, int ptr_source)
	{
		if (self->player != nullptr) return;
		if (AActor *source = SelectFrom(self, ptr_source)) self->CopyFriendliness(source, false, false);
	}
} // namespace

DEFINE_NATIVE_METHOD(AActor, A_DamageSelf, Actor_A_DamageSelf);
DEFINE_NATIVE_METHOD(AActor, A_DamageTarget, DamageRelated<&AActor::target>);
DEFINE_NATIVE_METHOD(AActor, A_DamageTracer, DamageRelated<&AActor::tracer>);
DEFINE_NATIVE_METHOD(AActor, A_DamageMaster, DamageRelated<&AActor::master>);
DEFINE_NATIVE_METHOD(AActor, A_DamageChildren, Actor_A_DamageChildren);
DEFINE_NATIVE_METHOD(AActor, A_DamageSiblings, Actor_A_DamageSiblings);
DEFINE_NATIVE_METHOD(AActor, A_KillTarget, KillRelated<&AActor::target>);
DEFINE_NATIVE_METHOD(AActor, A_KillTracer, KillRelated<&AActor::tracer>);
DEFINE_NATIVE_METHOD(AActor, A_KillMaster, KillRelated<&AActor::master>);
DEFINE_NATIVE_METHOD(AActor, A_KillChildren, Actor_A_KillChildren);
DEFINE_NATIVE_METHOD(AActor, A_KillSiblings, Actor_A_KillSiblings);
DEFINE_NATIVE_METHOD(AActor, A_Remove, Actor_A_Remove);
DEFINE_NATIVE_METHOD(AActor, A_RemoveTarget, RemoveRelated<&AActor::target>);
DEFINE_NATIVE_METHOD(AActor, A_RemoveTracer, RemoveRelated<&AActor::tracer>);
DEFINE_NATIVE_METHOD(AActor, A_RemoveMaster, RemoveRelated<&AActor::master>);
DEFINE_NATIVE_METHOD(AActor, A_RemoveChildren, Actor_A_RemoveChildren);
DEFINE_NATIVE_METHOD(AActor, A_RemoveSiblings, Actor_A_RemoveSiblings);
DEFINE_NATIVE_METHOD(AActor, A_RaiseSelf, Actor_A_RaiseSelf);
DEFINE_NATIVE_METHOD(AActor, A_RaiseMaster, Actor_A_RaiseMaster);
DEFINE_NATIVE_METHOD(AActor, A_RaiseChildren, Actor_A_RaiseChildren);
DEFINE_NATIVE_METHOD(AActor, A_RaiseSiblings, Actor_A_RaiseSiblings);
DEFINE_NATIVE_METHOD(AActor, A_RearrangePointers, Actor_A_RearrangePointers);
DEFINE_NATIVE_METHOD(AActor, A_TransferPointer, Actor_A_TransferPointer);
DEFINE_NATIVE_METHOD(AActor, A_CopyFriendliness, Actor_A_CopyFriendliness);
