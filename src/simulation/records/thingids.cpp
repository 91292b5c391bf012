// Thing ids and the inventory chain: the level's 128-bucket tid hash with its look-ups and the
// `utid` command, and the walks over an actor's items. A chain may come from a script or a
// savegame, so every walk cuts a link to a destroyed item and a link back into the chain.
#include <unordered_set>
#include <vector>

#include "simulation/records/actor.h"
#include "framework/console/dispatch.h"
#include "framework/scriptruntime/objects/dobjtype.h"
#include "framework/scriptruntime/objects/legacyrenderstyles.h"
#include "simulation/records/levellocals.h"
#include "framework/utility/random.h"
#include "framework/utility/printf.h"
#include "framework/scriptruntime/vm/vm.h"
#include "simulation/records/weapondrawstyle.h"

namespace
{
	FNamedRNG pr_uniquetid("UniqueTID");

	constexpr int TID_MAX = 2147483647;

	// Chains up to this long are walked without a loop check; a longer one is collected, which
	// finds the loop.
	constexpr size_t SHORT_CHAIN = 4096;

	// The chain in order, ending at a destroyed item or at an item met before; the link that
	// pointed there is cut, so nothing walks the rest again.
	void CollectChain(AActor *owner, std::vector<AActor *> &items)
	{
		items.clear();
		std::unordered_set<const AActor *> seen;
		seen.insert(owner);
		AActor **link = &owner->Inv;
		while (AActor *item = *link)
		{
			if (item->IsDestroyed() || !seen.insert(item).second)
			{
				*link = nullptr;
				break;
			}
			items.push_back(item);
			link = &item->Inv;
		}
	}

	// Looked up each time: a restart frees the classes and compiles new ones.
	PClassInfo *InventoryClass()
	{
		static const FName name("Inventory");
		return PClassInfo::FindClass(name);
	}

	AActor **OwnerField(AActor *item)
	{
		PClassInfo *inv = InventoryClass();
		if (inv == nullptr || !item->GetClass()->IsDescendantOf(inv)) return nullptr;
		static const FName nameOwner("Owner");
		return static_cast<AActor **>(item->GetScriptVariable(nameOwner, nullptr));
	}

	// Calls an item hook that takes the damage so far and a reference to the new damage; the
	// passive flag only for ModifyDamage.
	void CallDamageHook(AActor *item, FName hook, FName type, int *newdamage, const bool *passive,
	                    AActor *inflictor, AActor *source, int flags)
	{
		VMFunction *func = ScriptVirtualOverride(item, hook);
		if (func == nullptr) return;
		VMValue params[8];
		int n = 0;
		params[n++] = VMValue(static_cast<const void *>(item));
		params[n++] = VMValue(*newdamage);
		params[n++] = VMValue(int(type.GetIndex()));
		params[n++] = VMValue(static_cast<const void *>(newdamage));
		if (passive != nullptr) params[n++] = VMValue(int(*passive));
		params[n++] = VMValue(static_cast<const void *>(inflictor));
		params[n++] = VMValue(static_cast<const void *>(source));
		params[n++] = VMValue(flags);
		VMCall(func, params, n, nullptr, 0);
	}
} // namespace

// ---------------------------------------------------------------------------------------------
// Thing ids

void AActor::AddToHash()
{
	if (tid == 0 || Level == nullptr)
	{
		TIDHashNext = nullptr;
		TIDHashPrevLink = nullptr;
		return;
	}
	AActor **head = &Level->TIDHash[tid & (FLevelLocals::TID_HASH_SIZE - 1)];
	TIDHashNext = *head;
	if (TIDHashNext != nullptr) TIDHashNext->TIDHashPrevLink = &TIDHashNext;
	TIDHashPrevLink = head;
	*head = this;
}

void AActor::RemoveFromHash()
{
	if (TIDHashPrevLink != nullptr)
	{
		*TIDHashPrevLink = TIDHashNext;
		if (TIDHashNext != nullptr) TIDHashNext->TIDHashPrevLink = TIDHashPrevLink;
	}
	TIDHashNext = nullptr;
	TIDHashPrevLink = nullptr;
	tid = 0;
}

void AActor::ChangeTid(int newtid)
{
	RemoveFromHash();
	if (IsDestroyed()) return;
	tid = newtid;
	AddToHash();
}

bool FLevelLocals::IsTIDUsed(int tid) const
{
	for (const AActor *a = TIDHash[tid & (TID_HASH_SIZE - 1)]; a != nullptr; a = a->TIDHashNext)
	{
		if (a->tid == tid) return true;
	}
	return false;
}

int FLevelLocals::FindUniqueTid(int start, int limit)
{
	if (start != 0)
	{
		const int64_t end64 = int64_t(start) + int64_t(limit) - 1;
		const int end = end64 > TID_MAX ? TID_MAX : int(end64 < INT32_MIN ? INT32_MIN : end64);
		if (end < start) return 0;
		for (int64_t tid = start; tid <= end; tid++)
		{
			if (tid != 0 && !IsTIDUsed(int(tid))) return int(tid);
		}
		return 0;
	}
	if (limit == 0) limit = TID_MAX;
	if (limit < 0) return 0;
	for (int64_t tries = 0; tries * 5 < limit; tries++)
	{
		int first = int(pr_uniquetid.GenRand32() & 0x7fffffff);
		if (first == 0) first = 1;
		if (int tid = FindUniqueTid(first, 5)) return tid;
	}
	return 0;
}

CCMD(utid)
{
	FLevelLocals *level = CurrentLevel;
	if (level == nullptr)
	{
		Printf("No level loaded\n");
		return;
	}
	const int start = argv.argc() > 1 ? atoi(argv[1]) : 0;
	int limit = argv.argc() > 2 ? atoi(argv[2]) : 0;
	if (limit < 0) limit = 0;
	Printf("%s, %d\n", level->MapName.GetText(), level->FindUniqueTid(start, limit));
}

// ---------------------------------------------------------------------------------------------
// The inventory chain

AActor *AActor::FindInventory(PClassInfo *type, bool subclass)
{
	if (type == nullptr) return nullptr;
	AActor **link = &Inv;
	size_t steps = 0;
	while (AActor *item = *link)
	{
		if (item->IsDestroyed())
		{
			*link = nullptr;
			return nullptr;
		}
		PClassInfo *cls = item->GetClass();
		if (cls == type || (subclass && cls->IsDescendantOf(type))) return item;
		if (++steps == SHORT_CHAIN)
		{
			// Longer than any real chain: walk it once more with the loop check.
			std::vector<AActor *> items;
			CollectChain(this, items);
			for (size_t i = steps; i < items.size(); i++)
			{
				PClassInfo *c = items[i]->GetClass();
				if (c == type || (subclass && c->IsDescendantOf(type))) return items[i];
			}
			return nullptr;
		}
		link = &item->Inv;
	}
	return nullptr;
}

AActor *AActor::FindInventoryByName(FName type, bool subclass)
{
	PClassInfo *cls = PClassInfo::FindClass(type);
	if (cls == nullptr || !cls->IsDescendantOf(RUNTIME_CLASS(AActor))) return nullptr;
	return FindInventory(cls, subclass);
}

void AActor::DestroyAllInventory()
{
	if (Inv == nullptr) return;
	std::vector<AActor *> items;
	CollectChain(this, items);
	Inv = nullptr;
	for (AActor *item : items)
	{
		item->Inv = nullptr;
		if (AActor **owner = OwnerField(item)) *owner = nullptr;
	}
	for (AActor *item : items)
	{
		if (!item->IsDestroyed()) item->Destroy();
	}
}

bool AActor::IsNotOwnedInventory() const
{
	AActor **owner = OwnerField(const_cast<AActor *>(this));
	return owner == nullptr || Checked(*owner) == nullptr;
}

bool AActor::CallUseInventory(AActor *item)
{
	static const FName nameUseInventory("UseInventory");
	VMFunction *func = ScriptVirtualOverride(this, nameUseInventory);
	if (func == nullptr) return false;
	VMValue params[2] = {VMValue(static_cast<const void *>(this)), VMValue(static_cast<const void *>(item))};
	int result = 0;
	VMReturn ret(&result);
	VMCall(func, params, 2, &ret, 1);
	return result != 0;
}

AActor *AActor::DropInventory(AActor *item, int amount)
{
	// Remembered until the scripts are compiled again.
	static VMFunction *drop = nullptr;
	if (drop == nullptr) PClassInfo::FindFunctionAndRemember(&drop, FName("Actor"), FName("DropInventory"));
	if (drop == nullptr) return nullptr;
	VMValue params[3] = {VMValue(static_cast<const void *>(this)), VMValue(static_cast<const void *>(item)),
	                     VMValue(amount)};
	void *result = nullptr;
	VMReturn ret(&result);
	VMCall(drop, params, 3, &ret, 1);
	return static_cast<AActor *>(result);
}

namespace
{
	// Hands the damage from item to item of the chain through one of the damage hooks.
	int PassThroughItems(AActor *owner, const FName &hook, FName type, int damage, const bool *passive,
	                     AActor *inflictor, AActor *source, int flags)
	{
		std::vector<AActor *> items;
		CollectChain(owner, items);
		int newdamage = damage;
		for (AActor *item : items)
		{
			if (item->IsDestroyed()) break;
			CallDamageHook(item, hook, type, &newdamage, passive, inflictor, source, flags);
		}
		return newdamage;
	}
} // namespace

int AActor::AbsorbDamage(int damage, FName type, AActor *inflictor, AActor *source, int flags)
{
	static const FName nameAbsorbDamage("AbsorbDamage");
	return PassThroughItems(this, nameAbsorbDamage, type, damage, nullptr, inflictor, source, flags);
}

void P_AlterWeaponSprite(AActor *body, FWeaponDrawStyle *style)
{
	if (body == nullptr || style == nullptr) return;
	static const FName hook("AlterWeaponSprite");
	std::vector<AActor *> items;
	CollectChain(body, items);
	int changed = 0;
	for (size_t i = items.size(); i-- > 0;)
	{
		AActor *item = items[i];
		if (item->IsDestroyed()) continue;
		VMFunction *func = ScriptVirtualOverride(item, hook);
		if (func == nullptr) continue;
		VMValue params[3] = {VMValue(static_cast<const void *>(item)),
		                     VMValue(static_cast<const void *>(style)),
		                     VMValue(static_cast<const void *>(&changed))};
		VMCall(func, params, 3, nullptr, 0);
	}
}

bool P_AlterWeaponLayer(AActor *body, const DPSprite *layer, DPSprite::FDrawStyle &drawn)
{
	if (body == nullptr || body->Inv == nullptr || layer->ID >= PSP_TARGETCENTER) return false;
	FWeaponDrawStyle visual;
	visual.Alpha = drawn.Alpha;
	P_AlterWeaponSprite(body, &visual);
	if (!(layer->Flags & PSPF_FORCEALPHA)) drawn.Alpha = float(visual.Alpha);
	if (!(layer->Flags & PSPF_FORCESTYLE) && visual.RenderStyle != WeaponStyleUnchanged)
		drawn.Style = visual.RenderStyle >= 0 && visual.RenderStyle <= 18
		                  ? LegacyRenderStyleTable[visual.RenderStyle]
		                  : LegacyRenderStyleTable[0];
	return visual.Invert;
}

int AActor::GetModifiedDamage(FName type, int damage, bool passive, AActor *inflictor, AActor *source,
                              int flags)
{
	static const FName nameModifyDamage("ModifyDamage");
	return PassThroughItems(this, nameModifyDamage, type, damage, &passive, inflictor, source, flags);
}
