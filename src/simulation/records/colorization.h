// A named colorization: how a surface's colours are added to, modulated, blended and desaturated.
// GLDEFS "colorization" blocks fill the table by name (src/presentation/gamemodels/gldefstextures.cpp); a
// name without a record gets the zeroed one, which means no colorization.
#pragma once

#include <cstdint>

#include "framework/utility/name.h"
#include "framework/utility/tmap.h"

struct FColorizationRecord
{
	uint32_t AddColor = 0; // low 24 bits the colour, the top byte the mode
	uint32_t ModulateColor = 0;
	uint32_t BlendColor = 0; // the top byte the blend's alpha
	float Desaturation = 0;

	uint8_t Mode() const { return uint8_t(AddColor >> 24); }
	bool operator==(const FColorizationRecord &) const = default;
};
static_assert(sizeof(FColorizationRecord) == 16);

inline TMap<FName, FColorizationRecord> ColorizationTable;

// The record of that name, or the zeroed record when none is defined.
inline FColorizationRecord FindColorization(FName name)
{
	const FColorizationRecord *found = ColorizationTable.CheckKey(name);
	return found != nullptr ? *found : FColorizationRecord{};
}
