// What the map start does with the spawned things: a text map's custom keys written into the
// things' user variables, and the point pushers the wind specials look for in a sector.

#include "simulation/records/actor.h"
#include "simulation/records/actorflags.h"
#include "simulation/records/dthinker.h"
#include "framework/scriptruntime/objects/dobjtype.h"
#include "simulation/records/levellocals.h"
#include "simulation/maploading/maploader.h"
#include "framework/utility/printf.h"
#include "framework/scriptruntime/objects/symbols.h"
#include "framework/scriptruntime/objects/types.h"
#include "simulation/records/userkeys.h"

namespace
{
	// Fields that are native, read-only or otherwise not the mod's own are no user variables.
	constexpr uint32_t NotUserFieldFlags = 0x2068;

	// The writable whole field `key` of the thing's class; null when there is none.
	PField *WritableUserField(AActor *thing, FName key)
	{
		PSymbol *sym = thing->GetClass()->FindSymbol(key, true);
		if (sym == nullptr || !sym->IsKindOf(RUNTIME_CLASS(PField))) return nullptr;
		auto *field = static_cast<PField *>(sym);
		if ((field->Flags & NotUserFieldFlags) || field->Type == nullptr || field->BitValue != -1)
			return nullptr;
		return field->Type->isScalar() ? field : nullptr;
	}
	bool IsPushThing(AActor *thing)
	{
		PClassInfo *cls = thing->GetClass();
		return cls->IsDescendantOf(NAME_PointPusher) || cls->IsDescendantOf(NAME_PointPuller);
	}
} // namespace

void MapLoader::SetThingUserVariables(AActor *thing, int first)
{
	if (thing == nullptr || first < 0) return;
	for (unsigned i = unsigned(first); i < thingUserData.Size(); i++)
	{
		const UserKey &rec = thingUserData[i];
		if (rec.key == NAME_None) break;
		const FName key = ENamedName(rec.key);
		PField *field = WritableUserField(thing, key);
		if (field == nullptr)
		{
			DebugPrintf(2, "%s is not a writable user variable in class %s\n", key.GetChars(),
			            thing->GetClass()->GetTypeName());
			continue;
		}
		void *addr = reinterpret_cast<uint8_t *>(thing) + field->Offset;
		PType *type = field->Type;
		if (type == BuiltinString)
			*static_cast<FString *>(addr) = rec.stringValue;
		else if (type->isFloat())
			type->SetValueFloat(addr, rec.floatValue);
		else if (type == BuiltinName)
			// A number the name table never gave out is no name.
			type->SetValueInt(addr, rec.intValue >= 0 && rec.intValue < GNameTable.NumNames()
			                            ? rec.intValue
			                            : int(NAME_None));
		else if (type->isInt() && !(type->Flags & TypeFlag_IntLike))
			type->SetValueInt(addr, rec.intValue);
	}
}

AActor *MapLoader::FindPushThing(int secnum)
{
	if (secnum < 0 || unsigned(secnum) >= Level->sectors.Size()) return nullptr;
	Sector *sector = &Level->sectors[unsigned(secnum)];
	for (AActor *thing = sector->thinglist; thing != nullptr; thing = thing->snext)
		if (IsPushThing(thing)) return thing;
	// The game's own pushers stay out of the sector lists (NOSECTOR), so that nothing meets
	// them there; the one standing in the sector is found in spawn order instead.
	TThinkerIterator<AActor> it(Level);
	while (AActor *thing = it.Next())
		if ((thing->flags & AF1_NOSECTOR) && thing->CurSector == sector && IsPushThing(thing)) return thing;
	return nullptr;
}
