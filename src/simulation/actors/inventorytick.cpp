// The tic of an item: carried, it only works for its owner (whose tic runs its effect); hidden after being
// taken, it counts down to showing again; tossed, it becomes touchable again once its time is up; lying in
// the world, it is an actor like any other. Every item of a map runs it every tic, so it is native: as a
// script it was the busiest function of a map full of pickups. The base archive declares it
// (`Inventory.Tick`); the fields it reads are the script class's own.
#include "simulation/records/actor.h"
#include "simulation/actors/inventoryeffects.h"
#include "simulation/actors/actorspawn.h"
#include "framework/scriptruntime/objects/dobjtype.h"
#include "framework/scriptruntime/objects/symbols.h"
#include "simulation/gamedata/gamebaseclasses.h"
#include "simulation/records/levellocals.h"
#include "framework/scriptruntime/vm/vm.h"
#include "framework/scriptruntime/vm/vmnatives.h"
#include "framework/scriptruntime/vm/nativebinder.h"

namespace
{
	// Where the item fields lie and which DoEffect is the base's empty one, found again whenever
	// the script classes were rebuilt.
	struct FItemTickFields
	{
		PClassInfo *SeenClass = nullptr;
		PClassType *SeenType = nullptr;
		ptrdiff_t Owner = -1, RespawnCountdown = -1, DropTime = -1;
		int DoEffectIndex = -1;
		VMFunction *EmptyDoEffect = nullptr;
		PClassInfo *ItemFog = nullptr;

		bool Refresh()
		{
			PClassInfo *inventory = GameBaseClasses.Inventory;
			if (inventory == nullptr) return false;
			if (inventory == SeenClass && inventory->VMType == SeenType) return Owner >= 0;
			SeenClass = inventory;
			SeenType = inventory->VMType;
			Owner = Offset(inventory, "Owner");
			RespawnCountdown = Offset(inventory, "RespawnCountdown");
			DropTime = Offset(inventory, "DropTime");
			DoEffectIndex = GetVirtualIndex(inventory, "DoEffect");
			EmptyDoEffect = DoEffectIndex >= 0 && unsigned(DoEffectIndex) < inventory->Virtuals.Count
			                    ? inventory->Virtuals.Array[DoEffectIndex]
			                    : nullptr;
			ItemFog = PClassInfo::FindClass(FName("ItemFog"));
			if (RespawnCountdown < 0 || DropTime < 0) Owner = -1;
			return Owner >= 0;
		}

		static ptrdiff_t Offset(PClassInfo *cls, const char *name)
		{
			PSymbol *sym = cls->FindSymbol(FName(name), true);
			if (sym == nullptr || !sym->IsKindOf(RUNTIME_CLASS(PField))) return -1;
			return ptrdiff_t(static_cast<PField *>(sym)->Offset);
		}
	};
	FItemTickFields ItemFields;

	template <class T> T &Field(AActor *item, ptrdiff_t offset)
	{
		return *reinterpret_cast<T *>(reinterpret_cast<uint8_t *>(item) + offset);
	}

	// A script reads a pointer to a destroyed object as null and clears it in place; so does this.
	AActor *ReadOwner(AActor *item)
	{
		DObject *&slot = Field<DObject *>(item, ItemFields.Owner);
		if (slot != nullptr && slot->IsDestroyed()) slot = nullptr;
		return static_cast<AActor *>(slot);
	}

	void CallDoEffect(AActor *item)
	{
		const int index = ItemFields.DoEffectIndex;
		PClassInfo *cls = item->GetClass();
		if (index < 0 || unsigned(index) >= cls->Virtuals.Count) return;
		VMFunction *func = cls->Virtuals.Array[index];
		if (func == nullptr || func == ItemFields.EmptyDoEffect) return;
		VMValue params[1] = {VMValue(static_cast<const void *>(item))};
		VMCall(func, params, 1, nullptr, 0);
	}

	// One tic of a hidden item's wait; true while it stays hidden.
	bool WaitToRespawn(AActor *item)
	{
		int32_t &countdown = Field<int32_t>(item, ItemFields.RespawnCountdown);
		if (countdown <= 0) return false;
		if (--countdown > 0) return true;
		item->flags |= AF1_SPECIAL;
		item->renderflags &= ~uint32_t(ARF1_INVISIBLE);
		if (CurrentLevel != nullptr && ItemFields.ItemFog != nullptr)
			AActor::Spawn(CurrentLevel, ItemFields.ItemFog, item->pos, true);
		return false;
	}

	void Inventory_Tick(AActor *self)
	{
		if (!ItemFields.Refresh())
		{
			self->Tick();
			return;
		}
		// A carried item works through its owner's tic, which calls its DoEffect.
		if (ReadOwner(self) != nullptr) return;
		if (WaitToRespawn(self)) return;
		int32_t &dropTime = Field<int32_t>(self, ItemFields.DropTime);
		if (dropTime > 0 && --dropTime == 0) self->flags |= AF1_SPECIAL;
		self->Tick();
	}
} // namespace

DEFINE_NATIVE_METHOD(AInventory, Tick, Inventory_Tick);

void P_RunCarriedItemEffects(AActor *owner)
{
	if (owner->Inv == nullptr || !ItemFields.Refresh()) return;
	AActor **link = &owner->Inv;
	while (*link != nullptr)
	{
		if ((*link)->IsDestroyed())
		{
			*link = nullptr;
			return;
		}
		AActor *item = *link;
		AActor *const next = item->Inv;
		CallDoEffect(item);
		if (owner->IsDestroyed()) return;
		// An item whose effect ran out left the chain with its link cleared, and its place holds
		// the item that came after it, which still has its effect this tic; a chain rebuilt in
		// any other way under the walk waits for the next tic.
		if (*link == item)
			link = &item->Inv;
		else if (*link != next)
			return;
	}
}
