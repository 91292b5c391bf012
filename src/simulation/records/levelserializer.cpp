// The level serializer: level records stored by index into the level's arrays (the player by
// its slot), the level itself implied, and the thinkers a load made but never linked destroyed;
// the arguments of specials, with a named script by its name.
// Everything read from a document is range-checked before it is used.

// The JSON library's configuration comes first (serializer_internal.h, the script runtime's value
// helpers, which this serializer shares).
#include "framework/scriptruntime/objects/serializer_internal.h"

#include "simulation/records/levelserializer.h"

#include <cstring>

#include "simulation/records/ffloor.h"

#include "framework/scriptruntime/objects/dobject.h"
#include "framework/scriptruntime/objects/worldservice.h"
#include "framework/utility/engineerrors.h"
#include "framework/utility/name.h"
#include "framework/utility/printf.h"

FLevelLocals *SerializerLevel(FSerializer &arc)
{
	auto *levelArc = dynamic_cast<FLevelSerializer *>(&arc);
	return levelArc != nullptr ? levelArc->Level : nullptr;
}

namespace
{

	// The level of a level serializer; the operation's message as a recoverable error otherwise.
	FLevelLocals *RequireLevel(FSerializer &arc, const char *message)
	{
		FLevelLocals *level = SerializerLevel(arc);
		if (level == nullptr)
		{
			throw CRecoverableError(message);
		}
		return level;
	}

	FLevelLocals *LevelOf(FSerializer &arc)
	{
		return SerializerLevel(arc);
	}

	void WriteNull(FSerializer &arc, const char *key)
	{
		const char *none = nullptr;
		Serialize(arc, key, none);
	}

	// The document's own level as true, none as null: where an absent key could not be told from
	// the level.
	void WriteLevelMark(FSerializer &arc, const char *key, FLevelLocals *value)
	{
		if (value == nullptr)
		{
			WriteNull(arc, key);
			return;
		}
		if (value != LevelOf(arc))
		{
			throw CRecoverableError("Attempt to serialize invalid level reference");
		}
		bool implied = true;
		Serialize(arc, key, implied, nullptr);
	}

	// The element index of a pointer into an array of `count` elements: -1 for null and, with the
	// out-of-bounds message, for a pointer outside the array.
	template <class T> int64_t IndexOf(const T *value, const T *base, int64_t count, const char *key)
	{
		if (value == nullptr)
		{
			return -1;
		}
		// Computed on addresses: a pointer outside the array has no defined difference. Rounded
		// down, so that a pointer just before the array gives a negative index.
		const int64_t offset = int64_t(intptr_t(value) - intptr_t(base));
		const int64_t size = int64_t(sizeof(T));
		const int64_t index = offset >= 0 ? offset / size : -((-offset + size - 1) / size);
		if (index < 0 || index >= count)
		{
			Printf("Trying to serialize out-of-bounds array value with key '%s', index = %ld, size = %ld\n",
			       KeyText(key), long(index), long(count));
			return -1;
		}
		return index;
	}

	// Shared by the geometry and player pointers: the index goes to and from the document, and the
	// pointer is set from it in both directions (so an out-of-range pointer is saved, and kept, as null).
	template <class T>
	FSerializer &SerializeIndexed(FSerializer &arc, const char *key, T *&value, T **def, T *base,
	                              int64_t count)
	{
		if (arc.isWriting() && def != nullptr && arc.SkipDefault(*def == value))
		{
			return arc;
		}
		int64_t index = IndexOf<T>(value, base, count, key);
		Serialize(arc, key, index, nullptr);
		if (index == -1)
		{
			value = nullptr;
		}
		else if (index >= 0 && index < count)
		{
			value = base + index;
		}
		else
		{
			Printf("Trying to serialize out-of-bounds array value with key '%s', index = %ld, size = %ld\n",
			       KeyText(key), long(index), long(count));
			value = nullptr;
		}
		return arc;
	}

	template <class T>
	FSerializer &SerializeLevelArray(FSerializer &arc, const char *key, T *&value, T **def,
	                                 TDynArray<T> &array)
	{
		if (array.Size() == 0)
		{
			Printf("Trying to serialize a value with key '%s' from empty array\n", KeyText(key));
			return arc;
		}
		return SerializeIndexed(arc, key, value, def, array.Data(), int64_t(array.Size()));
	}

} // namespace

// ---------------------------------------------------------------------------------------------
// FLevelSerializer

FLevelSerializer::~FLevelSerializer()
{
	// Errors were reported as they were met; a destructor must not throw them again.
	ErrorCount = 0;
	try
	{
		Close();
	}
	catch (const CEngineError &err)
	{
		Printf("%s\n", err.what());
	}
}

void FLevelSerializer::CleanupReadObjects()
{
	PClassInfo *thinker = WorldService->ThinkerClass();
	if (Reader == nullptr || thinker == nullptr)
	{
		return;
	}
	// A thinker that a load created but never linked into a thinker list would otherwise live
	// on outside every list.
	for (DObject *obj : Reader->mDObjects)
	{
		if (obj != nullptr && !obj->IsDestroyed() && obj->IsKindOf(thinker) &&
		    !WorldService->IsThinkerLinked(obj))
		{
			obj->Destroy();
		}
	}
}

FSerializer &FLevelSerializer::SerializeLevel(const char *key, FLevelLocals *&level)
{
	return ::Serialize(*this, key, level, nullptr);
}

namespace
{
	// A level a script keeps: written as a mark wherever it stands (an absent key would read as
	// the field's default, null).
	FSerializer &SerializeLevelMark(FSerializer &arc, const char *key, FLevelLocals *&value)
	{
		if (arc.isWriting())
		{
			WriteLevelMark(arc, key, value);
		}
		else if (arc.isReading())
		{
			const FJsonValue *val = FindReadKey(arc, key);
			if (val != nullptr) value = val->IsNull() ? nullptr : LevelOf(arc);
		}
		return arc;
	}
} // namespace

FSerializer &FLevelSerializer::SerializeLevelPointer(const char *key, ELevelPointerKind kind, void *&pointer)
{
	switch (kind)
	{
	case ELevelPointerKind::Sector:
		return ::Serialize(*this, key, reinterpret_cast<Sector *&>(pointer), nullptr);
	case ELevelPointerKind::Line:
		return ::Serialize(*this, key, reinterpret_cast<Line *&>(pointer), nullptr);
	case ELevelPointerKind::Side:
		return ::Serialize(*this, key, reinterpret_cast<Side *&>(pointer), nullptr);
	case ELevelPointerKind::Vertex:
		return ::Serialize(*this, key, reinterpret_cast<Vertex *&>(pointer), nullptr);
	case ELevelPointerKind::Player:
		return ::Serialize(*this, key, reinterpret_cast<player_t *&>(pointer), nullptr);
	case ELevelPointerKind::Polyobj:
		return ::Serialize(*this, key, reinterpret_cast<Polyobj *&>(pointer), nullptr);
	case ELevelPointerKind::Level:
		return SerializeLevelMark(*this, key, reinterpret_cast<FLevelLocals *&>(pointer));
	case ELevelPointerKind::Plane:
		return ::Serialize(*this, key, reinterpret_cast<Secplane *&>(pointer));
	case ELevelPointerKind::ExtraFloor:
		return ::Serialize(*this, key, reinterpret_cast<F3DFloor *&>(pointer));
	case ELevelPointerKind::SectorPortal:
		return SerializeLevelArray<FSectorPortal>(
		    *this, key, reinterpret_cast<FSectorPortal *&>(pointer), nullptr,
		    RequireLevel(*this, "Trying to serialize sector portal without a valid level")->sectorPortals);
	case ELevelPointerKind::LinePortal:
		return SerializeLevelArray<FLinePortal>(
		    *this, key, reinterpret_cast<FLinePortal *&>(pointer), nullptr,
		    RequireLevel(*this, "Trying to serialize line portal without a valid level")->linePortals);
	}
	return *this;
}

// ---------------------------------------------------------------------------------------------
// Level records

FSerializer &Serialize(FSerializer &arc, const char *key, Sector *&value, Sector **def)
{
	FLevelLocals *level = RequireLevel(arc, "Trying to serialize sector without a valid level");
	return SerializeLevelArray(arc, key, value, def, level->sectors);
}

FSerializer &Serialize(FSerializer &arc, const char *key, Line *&value, Line **def)
{
	FLevelLocals *level = RequireLevel(arc, "Trying to serialize linedef without a valid level");
	return SerializeLevelArray(arc, key, value, def, level->lines);
}

FSerializer &Serialize(FSerializer &arc, const char *key, Side *&value, Side **def)
{
	FLevelLocals *level = RequireLevel(arc, "Trying to serialize SIDEDEF without a valid level");
	return SerializeLevelArray(arc, key, value, def, level->sides);
}

FSerializer &Serialize(FSerializer &arc, const char *key, Vertex *&value, Vertex **def)
{
	FLevelLocals *level = RequireLevel(arc, "Trying to serialize vertex without a valid level");
	return SerializeLevelArray(arc, key, value, def, level->vertexes);
}

FSerializer &Serialize(FSerializer &arc, const char *key, Polyobj *&value, Polyobj **def)
{
	FLevelLocals *level = RequireLevel(arc, "Trying to serialize polyobject without a valid level");
	return SerializeLevelArray(arc, key, value, def, level->Polyobjects);
}

namespace
{
	// The sector a record embedded in it (a plane) lies in, or -1: found from the address, as a
	// pointer into the sector array.
	int64_t SectorHolding(const void *member, const TDynArray<Sector> &sectors)
	{
		const intptr_t offset = intptr_t(member) - intptr_t(sectors.Data());
		if (offset < 0) return -1;
		const int64_t index = int64_t(offset) / int64_t(sizeof(Sector));
		return index < int64_t(sectors.Size()) ? index : -1;
	}

	// A pointer saved as an object of its sector and one more number: null is JSON null; a
	// document entry that names nothing in this level reads as null, with a message.
	template <class T, class Locate, class Resolve>
	FSerializer &SerializeSectorMember(FSerializer &arc, const char *key, T *&value, const char *second,
	                                   const char *what, Locate locate, Resolve resolve)
	{
		FLevelLocals *level =
		    RequireLevel(arc, "Trying to serialize a sector's record without a valid level");
		if (arc.isWriting())
		{
			int64_t sector = -1;
			int32_t number = -1;
			if (value != nullptr && !locate(*level, value, sector, number))
			{
				Printf("Trying to serialize %s outside the level with key '%s'\n", what, KeyText(key));
			}
			if (sector < 0)
			{
				WriteNull(arc, key);
				return arc;
			}
			int32_t index = int32_t(sector);
			if (arc.BeginObject(key))
			{
				arc("sector", index)(second, number);
				arc.EndObject();
			}
		}
		else if (arc.isReading())
		{
			// Read from the value itself: opening it as an object would count a null as an error.
			const FJsonValue *val = FindReadKey(arc, key);
			if (val == nullptr) return arc;
			value = nullptr;
			if (!val->IsObject()) return arc;
			auto member = [val](const char *name)
			{
				auto it = val->FindMember(name);
				return it != val->MemberEnd() && it->value.IsInt() ? int32_t(it->value.GetInt()) : -1;
			};
			const int32_t sector = member("sector"), number = member(second);
			value = sector >= 0 && unsigned(sector) < level->sectors.Size()
			            ? resolve(level->sectors[unsigned(sector)], number)
			            : nullptr;
			if (value == nullptr)
			{
				Printf("Trying to serialize %s %d:%d that the level does not have with key '%s'\n", what,
				       int(sector), int(number), KeyText(key));
			}
		}
		return arc;
	}
} // namespace

FSerializer &Serialize(FSerializer &arc, const char *key, Secplane *&value)
{
	return SerializeSectorMember(
	    arc, key, value, "plane", "a plane",
	    [](FLevelLocals &level, const Secplane *plane, int64_t &sector, int32_t &which)
	    {
		    const int64_t index = SectorHolding(plane, level.sectors);
		    if (index < 0) return false;
		    const Sector &holder = level.sectors[unsigned(index)];
		    which = plane == &holder.floorplane ? 0 : plane == &holder.ceilingplane ? 1 : -1;
		    sector = which >= 0 ? index : -1;
		    return sector >= 0;
	    },
	    [](Sector &sector, int32_t which) -> Secplane * {
		    return which == 0 ? &sector.floorplane : which == 1 ? &sector.ceilingplane : nullptr;
	    });
}

FSerializer &Serialize(FSerializer &arc, const char *key, F3DFloor *&value)
{
	return SerializeSectorMember(
	    arc, key, value, "index", "a 3D floor",
	    [](FLevelLocals &level, const F3DFloor *floor, int64_t &sector, int32_t &index)
	    {
		    // The target's list holds it; any other sector's list is searched only when it does not.
		    auto place = [&](const Sector &s)
		    {
			    if (s.e == nullptr) return false;
			    for (unsigned i = 0; i < s.e->ffloors.Size(); i++)
			    {
				    if (s.e->ffloors[i] != floor) continue;
				    sector = &s - level.sectors.Data();
				    index = int32_t(i);
				    return true;
			    }
			    return false;
		    };
		    if (SectorHolding(floor->target, level.sectors) >= 0 && place(*floor->target)) return true;
		    for (const Sector &s : level.sectors)
		    {
			    if (place(s)) return true;
		    }
		    return false;
	    },
	    [](Sector &sector, int32_t index) -> F3DFloor *
	    {
		    return sector.e != nullptr && index >= 0 && unsigned(index) < sector.e->ffloors.Size()
		               ? sector.e->ffloors[unsigned(index)]
		               : nullptr;
	    });
}

FSerializer &Serialize(FSerializer &arc, const char *key, player_t *&value, player_t **def)
{
	return SerializeIndexed(arc, key, value, def, players, MAXPLAYERS);
}

FSerializer &Serialize(FSerializer &arc, const char *key, FLevelLocals *&value, FLevelLocals **)
{
	if (arc.isWriting())
	{
		if (arc.InObjectScope())
		{
			// The level of an object is implied: only its absence is written.
			if (value == nullptr)
			{
				WriteNull(arc, key);
			}
		}
		else
		{
			WriteLevelMark(arc, key, value);
		}
	}
	else if (arc.isReading())
	{
		const FJsonValue *val = FindReadKey(arc, key);
		value = (val != nullptr && val->IsNull()) ? nullptr : LevelOf(arc);
	}
	return arc;
}

namespace
{
	// The level-script specials whose first argument may name a script.
	bool IsScriptSpecial(int special)
	{
		return (special >= 80 && special <= 85) || special == 226;
	}
} // namespace

FSerializer &Serialize(FSerializer &arc, const char *key, int32_t *args, int32_t *defargs, int special)
{
	if (arc.isWriting())
	{
		if (defargs != nullptr && arc.SkipDefault(memcmp(args, defargs, 5 * sizeof(int32_t)) == 0))
		{
			return arc;
		}
		if (arc.BeginArray(key))
		{
			for (int i = 0; i < 5; i++)
			{
				// A named script: its name index, negated. Only a name the table holds is
				// written as text, so that it reads back as the same number.
				const int64_t nameindex = -int64_t(args[i]);
				if (i == 0 && args[i] < 0 && IsScriptSpecial(special) && nameindex < GNameTable.NumNames())
				{
					const char *name = FName(ENamedName(nameindex)).GetChars();
					Serialize(arc, nullptr, name);
				}
				else
				{
					Serialize(arc, nullptr, args[i], nullptr);
				}
			}
			arc.EndArray();
		}
	}
	else if (arc.isReading())
	{
		const FJsonValue *val = FindReadKey(arc, key);
		if (val == nullptr)
		{
			return arc;
		}
		if (!val->IsArray())
		{
			arc.ReportError("array expected for '%s'", KeyText(key));
			return arc;
		}
		const unsigned count = val->Size() < 5 ? val->Size() : 5;
		for (unsigned i = 0; i < count; i++)
		{
			const FJsonValue &element = (*val)[i];
			if (element.IsInt())
			{
				args[i] = element.GetInt();
			}
			else if (i == 0 && element.IsString())
			{
				args[i] = -FName(DecodeSavedText(element.GetString())).GetIndex();
			}
			else
			{
				arc.ReportError("Integer expected for '%s[%d]'", KeyText(key), int(i));
			}
		}
	}
	return arc;
}
