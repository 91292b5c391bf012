// The native game structs and the savegame form of CVar pointers. A pointer to a level element
// or a player is saved as its index through the game serializer (a plane or a 3D floor as its
// sector and its place there, the level as a mark); a CVar pointer as the CVar's name, with the
// player number for per-player user CVars.
#include "simulation/gamedata/actors/nativestructs.h"

#include "simulation/gamedata/actors/actorflagdefs.h"
#include "simulation/gamedata/actors/actorinfo.h"
#include "simulation/gamedata/actors/damagetypes.h"
#include "simulation/gamedata/actors/loadactors.h"
#include "simulation/records/dialoguepages.h"
#include "simulation/records/healthgroup.h"
#include "simulation/gamedata/mapinfo/gameinfo.h"
#include "simulation/records/levelserializer.h"
#include "simulation/gamedata/actors/actorproperties.h"
#include "framework/console/cvars.h"
#include "framework/utility/engineerrors.h"
#include "simulation/records/levelendstats.h"
#include "simulation/records/levellocals.h"
#include "simulation/records/mapgeometry.h"
#include "simulation/records/player.h"
#include "simulation/gamedata/actors/spritetable.h"
#include "simulation/gamedata/mapinfo/levelinfo.h"
#include "simulation/gamedata/teaminfo.h"
#include "simulation/gamedata/terrain.h"
#include "framework/utility/printf.h"
#include "framework/scriptruntime/objects/serializer.h"
#include "framework/scriptruntime/objects/serializer_internal.h"
#include "framework/scriptruntime/objects/symbols.h"
#include "framework/scriptruntime/objects/types.h"
#include "framework/scriptruntime/vm/vm.h"
#include "framework/scriptruntime/vm/vmnatives.h"

namespace
{
	// A user-CVar pointer read before its player: filled by ResolveDeferredUserCVarPointers.
	struct FDeferredCVarPointer
	{
		FBaseCVar **Location;
		FString Name;
		int Player;
	};
	TDynArray<FDeferredCVarPointer> DeferredCVarPointers;

	template <ELevelPointerKind Kind>
	void WriteLevelPointer(FSerializer &ar, const char *key, const void *addr)
	{
		void *pointer = *static_cast<void *const *>(addr);
		ar.SerializeLevelPointer(key, Kind, pointer);
	}

	template <ELevelPointerKind Kind> bool ReadLevelPointer(FSerializer &ar, const char *key, void *addr)
	{
		ar.SerializeLevelPointer(key, Kind, *static_cast<void **>(addr));
		return true;
	}

	// A pointer into one of the game's tables (terrains, teams, player classes, maps): its index,
	// -1 for null or for a record outside the table, which reads back as null as well. The tables
	// are built from the same files in the same order when the game is loaded again.
	template <class T, TDynArray<T> &Table>
	void WriteTablePointer(FSerializer &ar, const char *key, const void *addr)
	{
		const T *record = *static_cast<const T *const *>(addr);
		int32_t index = -1;
		for (unsigned i = 0; record != nullptr && i < Table.Size(); i++)
		{
			if (&Table[i] == record) index = int32_t(i);
		}
		ar(key, index);
	}

	template <class T, TDynArray<T> &Table>
	bool ReadTablePointer(FSerializer &ar, const char *key, void *addr)
	{
		int32_t index = -1;
		if (!ar.GetInt(key, index)) return false;
		*static_cast<T **>(addr) =
		    index >= 0 && unsigned(index) < Table.Size() ? &Table[unsigned(index)] : nullptr;
		return true;
	}

	// A drop item as its place among the drop lists of the actor classes, walked in class order
	// (-1 for none); the classes and their lists are built again from the same files.
	template <class Visit> void VisitDropItems(Visit &&visit)
	{
		int32_t index = 0;
		for (PClassInfo *cls : AllActorClasses)
		{
			const ActorInfo *info = cls->GetActorInfo();
			for (FDropItem *item = info != nullptr ? info->DropItems : nullptr; item != nullptr;
			     item = item->Next)
			{
				if (visit(item, index++)) return;
			}
		}
	}

	void WriteDropItemPointer(FSerializer &ar, const char *key, const void *addr)
	{
		const FDropItem *wanted = *static_cast<const FDropItem *const *>(addr);
		int32_t found = -1;
		if (wanted != nullptr)
			VisitDropItems([&](const FDropItem *item, int32_t index)
			               { return item == wanted && ((found = index), true); });
		ar(key, found);
	}

	bool ReadDropItemPointer(FSerializer &ar, const char *key, void *addr)
	{
		int32_t wanted = -1;
		if (!ar.GetInt(key, wanted)) return false;
		FDropItem *&slot = *static_cast<FDropItem **>(addr);
		slot = nullptr;
		if (wanted >= 0)
			VisitDropItems([&](FDropItem *item, int32_t index)
			               { return index == wanted && ((slot = item), true); });
		return true;
	}

	// A health group as its number (0 for none), found again in the loaded level.
	void WriteHealthGroupPointer(FSerializer &ar, const char *key, const void *addr)
	{
		const FHealthGroup *group = *static_cast<const FHealthGroup *const *>(addr);
		int32_t id = group != nullptr ? group->id : 0;
		ar(key, id);
	}

	bool ReadHealthGroupPointer(FSerializer &ar, const char *key, void *addr)
	{
		int32_t id = 0;
		if (!ar.GetInt(key, id)) return false;
		FLevelLocals *level = SerializerLevel(ar);
		*static_cast<FHealthGroup **>(addr) =
		    id != 0 && level != nullptr ? level->FindHealthGroup(id) : nullptr;
		return true;
	}

	// A damage type's definition as the type's name (None for none).
	void WriteDamageTypePointer(FSerializer &ar, const char *key, const void *addr)
	{
		const DamageTypeDefinition *definition = *static_cast<const DamageTypeDefinition *const *>(addr);
		FName type = NAME_None;
		TMapIterator<FName, DamageTypeDefinition> it(DamageTypeTable);
		TMapIterator<FName, DamageTypeDefinition>::Pair *pair;
		while (definition != nullptr && it.Next(pair))
		{
			if (&pair->Value == definition) type = pair->Key;
		}
		Serialize(ar, key, type, nullptr);
	}

	bool ReadDamageTypePointer(FSerializer &ar, const char *key, void *addr)
	{
		FName type = NAME_None;
		Serialize(ar, key, type, nullptr);
		*static_cast<DamageTypeDefinition **>(addr) =
		    type != NAME_None ? DamageTypeTable.CheckKey(type) : nullptr;
		return true;
	}

	// Records that live only while they are filled in (a trace's results, the intermission's
	// player statistics) cannot be found again after a load: they are saved as null.
	void WriteTransientPointer(FSerializer &ar, const char *key, const void *)
	{
		const char *none = nullptr;
		Serialize(ar, key, none);
	}

	bool ReadTransientPointer(FSerializer &, const char *, void *addr)
	{
		*static_cast<void **>(addr) = nullptr;
		return true;
	}

	// A dialogue reply as [its page's number, its place in the page's chain of replies]; null
	// for none or for a reply no page of the level holds, which cannot be found again.
	void WriteDialogueReplyPointer(FSerializer &ar, const char *key, const void *addr)
	{
		const FStrifeDialogueReply *reply = *static_cast<const FStrifeDialogueReply *const *>(addr);
		FLevelLocals *level = SerializerLevel(ar);
		for (unsigned node = 0; reply != nullptr && level != nullptr && node < level->DialogueNodes.Size();
		     node++)
		{
			int32_t index = 0;
			for (const FStrifeDialogueReply *r = level->DialogueNodes[node]->Children; r != nullptr;
			     r = r->Next, index++)
			{
				if (r != reply) continue;
				int32_t number = int32_t(node);
				if (ar.BeginArray(key))
				{
					ar(nullptr, number)(nullptr, index);
					ar.EndArray();
				}
				return;
			}
		}
		const char *none = nullptr;
		Serialize(ar, key, none);
	}

	bool ReadDialogueReplyPointer(FSerializer &ar, const char *key, void *addr)
	{
		const FJsonValue *val = FindReadKey(ar, key);
		if (val == nullptr) return false;
		FStrifeDialogueReply *&slot = *static_cast<FStrifeDialogueReply **>(addr);
		slot = nullptr;
		FLevelLocals *level = SerializerLevel(ar);
		if (level == nullptr || !val->IsArray() || val->Size() != 2 || !(*val)[0].IsUint64() ||
		    !(*val)[1].IsUint64() || (*val)[0].GetUint64() >= level->DialogueNodes.Size())
			return true;
		FStrifeDialogueReply *reply = level->DialogueNodes[unsigned((*val)[0].GetUint64())]->Children;
		for (uint64_t i = (*val)[1].GetUint64(); reply != nullptr && i > 0; i--)
			reply = reply->Next;
		slot = reply;
		return true;
	}

	void WriteCVarPointer(FSerializer &ar, const char *key, const void *addr)
	{
		FBaseCVar *var = *static_cast<FBaseCVar *const *>(addr);
		if (var == nullptr || !ar.BeginObject(key)) return;
		if (var->PlayerNum == -1)
		{
			FString name = var->GetName();
			ar("name", name);
		}
		else
		{
			// Per-player copies carry no name text of their own, only the name.
			FName name = var->NameId;
			int32_t player = var->PlayerNum;
			ar("name", name)("player", player);
		}
		ar.EndObject();
	}

	bool ReadCVarPointer(FSerializer &ar, const char *key, void *addr)
	{
		auto location = static_cast<FBaseCVar **>(addr);
		if (!ar.BeginObject(key)) return false;
		FString name;
		ar("name", name);
		FBaseCVar *var = FindConsoleVariable(name.GetText());
		if (var == nullptr)
		{
			ar.EndObject();
			ThrowRecoverableError("Attempt to load pointer to inexisted CVar '%s'", name.GetText());
		}
		int32_t player = 0;
		if ((var->GetFlags() & CVF_UserInfo) && !(var->GetFlags() & CVF_Hidden) &&
		    ar.GetInt("player", player))
		{
			*location = nullptr;
			DeferredCVarPointers.Push({location, name, player});
		}
		else
		{
			*location = var;
		}
		ar.EndObject();
		return true;
	}

	// The engine's records take their own size, so that an array of them steps from one to the
	// next; the structs the scripts declare field by field start at size 0 and get theirs from
	// the compiler.
	struct FNativeStructSize
	{
		const char *Name;
		bool Native;
		unsigned Size;
		unsigned Align;
	};

	PStruct *DeclareStruct(const FNativeStructSize &record)
	{
		PStruct *type = NewStruct(FName(record.Name), nullptr, record.Native);
		type->Size = record.Size;
		type->Align = record.Align;
		return type;
	}

	// The scripts' struct constructor and destructor take the struct's address only.
	void InstallStructFunction(PStruct *type, const char *name, VMFunction *&slot)
	{
		PSymbol *sym = type->Symbols.FindSymbol(FName(name), false);
		if (sym == nullptr || !sym->IsKindOf(RUNTIME_CLASS(PFunction))) return;
		auto func = static_cast<PFunction *>(sym);
		if (func->Variants.Size() == 0 || func->Variants[0].Implementation == nullptr) return;
		VMFunction *impl = func->Variants[0].Implementation;
		auto regtypes = static_cast<uint8_t *>(ClassDataAllocator.Alloc(2));
		regtypes[0] = REGT_POINTER;
		regtypes[1] = REGT_NIL;
		impl->RegTypes = regtypes;
		slot = impl;
	}
} // namespace

void WriteSingleRecordPointer(FSerializer &ar, const char *key, const void *addr)
{
	if (*static_cast<const void *const *>(addr) == nullptr)
	{
		const char *none = nullptr;
		Serialize(ar, key, none);
		return;
	}
	bool present = true;
	ar(key, present);
}

bool ReadSingleRecordMark(FSerializer &ar, const char *key, void **addr, void *record)
{
	const FJsonValue *val = FindReadKey(ar, key);
	if (val == nullptr) return false;
	*addr = val->IsNull() ? nullptr : record;
	return true;
}

FNativeStructLayout CheckPositionLayout;

void InitGameNativeStructs()
{
	const FNativeStructSize recordsBefore[] = {
	    {"Secplane", true, unsigned(sizeof(Secplane)), 8},
	    {"Sector", true, unsigned(sizeof(Sector)), 8},
	    {"Line", true, unsigned(sizeof(Line)), 8},
	    {"Side", true, unsigned(sizeof(Side)), 8},
	    {"Vertex", true, unsigned(sizeof(Vertex)), 8},
	    {"SectorPortal", true, unsigned(sizeof(FSectorPortal)), 8},
	    {"LinePortal", true, unsigned(sizeof(FLinePortal)), 8},
	    {"FPlayerClass", true, unsigned(sizeof(FPlayerClass)), 8},
	    {"PlayerSkin", true, unsigned(sizeof(FSkinRecord)), 8},
	    {"Team", true, unsigned(sizeof(FTeam)), 8},
	    {"TerrainDef", true, unsigned(sizeof(FTerrainDef)), 8},
	    {"PlayerInfo", true, unsigned(sizeof(player_t)), 8},
	    {"WBPlayerStruct", true, unsigned(sizeof(WBPlayerStruct)), 4},
	    {"WBStartStruct", true, unsigned(sizeof(WBStartStruct)), 8},
	};
	for (const FNativeStructSize &record : recordsBefore)
	{
		PStruct *type = DeclareStruct(record);
		const FName name = type->TypeName;
		auto handlers = [type](PPointer::WriteHandler w, PPointer::ReadHandler r)
		{ NewPointer(type, false)->SetHandlers(w, r); };
		if (name == FName("Sector"))
			handlers(WriteLevelPointer<ELevelPointerKind::Sector>,
			         ReadLevelPointer<ELevelPointerKind::Sector>);
		else if (name == FName("Line"))
			handlers(WriteLevelPointer<ELevelPointerKind::Line>, ReadLevelPointer<ELevelPointerKind::Line>);
		else if (name == FName("Side"))
			handlers(WriteLevelPointer<ELevelPointerKind::Side>, ReadLevelPointer<ELevelPointerKind::Side>);
		else if (name == FName("Vertex"))
			handlers(WriteLevelPointer<ELevelPointerKind::Vertex>,
			         ReadLevelPointer<ELevelPointerKind::Vertex>);
		else if (name == FName("Secplane"))
			handlers(WriteLevelPointer<ELevelPointerKind::Plane>, ReadLevelPointer<ELevelPointerKind::Plane>);
		else if (name == FName("TerrainDef"))
			handlers(WriteTablePointer<FTerrainDef, Terrains>, ReadTablePointer<FTerrainDef, Terrains>);
		else if (name == FName("Team"))
			handlers(WriteTablePointer<FTeam, Teams>, ReadTablePointer<FTeam, Teams>);
		else if (name == FName("FPlayerClass"))
			handlers(WriteTablePointer<FPlayerClass, PlayerClasses>,
			         ReadTablePointer<FPlayerClass, PlayerClasses>);
		else if (name == FName("SectorPortal"))
			handlers(WriteLevelPointer<ELevelPointerKind::SectorPortal>,
			         ReadLevelPointer<ELevelPointerKind::SectorPortal>);
		else if (name == FName("LinePortal"))
			handlers(WriteLevelPointer<ELevelPointerKind::LinePortal>,
			         ReadLevelPointer<ELevelPointerKind::LinePortal>);
		else if (name == FName("PlayerInfo"))
			handlers(WriteLevelPointer<ELevelPointerKind::Player>,
			         ReadLevelPointer<ELevelPointerKind::Player>);
		else if (name == FName("WBPlayerStruct") || name == FName("WBStartStruct"))
			handlers(WriteTransientPointer, ReadTransientPointer);
	}
	// Native class registration records carry no initialisation callbacks here, so there is
	// nothing to run between the structs and the tables.

	SortActorFlagLists();
	// The built-in actor properties: their table is checked before any definition can use it.
	const int propertycount = InitActorProperties();
	DebugPrintf(1, "InitActorProperties: %d actor properties\n", propertycount);
	// The native function and field tables every native declaration of the scripts binds to.
	InitNativeTables();

	DeclareStruct({"FCheckPosition", false, CheckPositionLayout.Size, CheckPositionLayout.Align});
	for (const FNativeStructSize &record :
	     {FNativeStructSize{"FRailParams", false, 0, 8}, FNativeStructSize{"NetworkCommand", true, 0, 8},
	      FNativeStructSize{"FLineTraceData", false, 0, 8},
	      FNativeStructSize{"FSpawnParticleParams", false, 0, 8}})
	{
		DeclareStruct(record);
	}

	// Declared by the scripts; their pointers are saved as the level, a map's place in the map
	// list and a 3D floor's place.
	NewPointer(NewStruct(FName("LevelLocals"), nullptr, true), false)
	    ->SetHandlers(WriteLevelPointer<ELevelPointerKind::Level>,
	                  ReadLevelPointer<ELevelPointerKind::Level>);
	NewPointer(NewStruct(FName("LevelInfo"), nullptr, true), false)
	    ->SetHandlers(WriteTablePointer<LevelInfo, LevelInfos>, ReadTablePointer<LevelInfo, LevelInfos>);
	NewPointer(NewStruct(FName("F3DFloor"), nullptr, true), false)
	    ->SetHandlers(WriteLevelPointer<ELevelPointerKind::ExtraFloor>,
	                  ReadLevelPointer<ELevelPointerKind::ExtraFloor>);
	NewPointer(NewStruct(FName("DropItem"), nullptr, true), false)
	    ->SetHandlers(WriteDropItemPointer, ReadDropItemPointer);
	NewPointer(NewStruct(FName("HealthGroup"), nullptr, true), false)
	    ->SetHandlers(WriteHealthGroupPointer, ReadHealthGroupPointer);
	NewPointer(NewStruct(FName("DamageTypeDefinition"), nullptr, true), false)
	    ->SetHandlers(WriteDamageTypePointer, ReadDamageTypePointer);
	NewPointer(NewStruct(FName("TraceResults"), nullptr, true), false)
	    ->SetHandlers(WriteTransientPointer, ReadTransientPointer);
	NewPointer(NewStruct(FName("GameInfoStruct"), nullptr, true), false)
	    ->SetHandlers(WriteSingleRecordPointer, ReadSingleRecordPointer<GameInfoStruct, gameinfo>);
	NewPointer(NewStruct(FName("StrifeDialogueReply"), nullptr, true), false)
	    ->SetHandlers(WriteDialogueReplyPointer, ReadDialogueReplyPointer);

	PStruct *cvar = NewStruct(FName("CVar"), nullptr, true);
	NewPointer(cvar, false)->SetHandlers(WriteCVarPointer, ReadCVarPointer);
}

void InstallNativeStructLifetimes()
{
	PStruct *checkpos = NewStruct(FName("FCheckPosition"), nullptr, false);
	InstallStructFunction(checkpos, "_Constructor", checkpos->Constructor);
	InstallStructFunction(checkpos, "_Destructor", checkpos->Destructor);
}

void ClearDeferredUserCVarPointers()
{
	DeferredCVarPointers.Clear();
}

void ResolveDeferredUserCVarPointers()
{
	for (FDeferredCVarPointer &entry : DeferredCVarPointers)
	{
		*entry.Location = GetCVar(entry.Player, entry.Name.GetText());
	}
}
