// Saving a pointer into the level's sector, line, side or vertex array as its index, for any
// of those record types.
#pragma once

#include <type_traits>

#include "framework/scriptruntime/objects/serializer.h"

inline void SerializePointer(FSerializer &arc, const char *key, ELevelPointerKind kind, auto *&pointer)
{
	void *raw = pointer;
	arc.SerializeLevelPointer(key, kind, raw);
	pointer = static_cast<std::remove_reference_t<decltype(pointer)>>(raw);
}
