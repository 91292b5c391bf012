// Script fields the HUD reads of items and weapons by name: the classes that declare them live
// in the base archive, so their offsets are only known once it is compiled.
#pragma once

#include <cstdint>

#include "framework/scriptruntime/objects/dobjtype.h"
#include "framework/scriptruntime/objects/symbols.h"
#include "simulation/records/actor.h"

namespace hudfields
{
	// The object a pointer field of `obj` holds; null without the object or the field.
	template <class T> T *PointerField(const DObject *obj, const char *name)
	{
		if (obj == nullptr) return nullptr;
		PSymbol *sym = obj->GetClass()->FindSymbol(FName(name), true);
		if (sym == nullptr || !sym->IsKindOf(RUNTIME_CLASS(PField))) return nullptr;
		return *reinterpret_cast<T *const *>(reinterpret_cast<const uint8_t *>(obj) +
		                                     static_cast<PField *>(sym)->Offset);
	}

	// An inventory item's "Amount"; 0 without the item or the field.
	inline int AmountOf(const AActor *item)
	{
		if (item == nullptr) return 0;
		PSymbol *sym = item->GetClass()->FindSymbol(FName("Amount"), true);
		if (sym == nullptr || !sym->IsKindOf(RUNTIME_CLASS(PField))) return 0;
		return *reinterpret_cast<const int32_t *>(reinterpret_cast<const uint8_t *>(item) +
		                                          static_cast<PField *>(sym)->Offset);
	}
} // namespace hudfields
