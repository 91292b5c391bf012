// The records of an EDF extra-data lump: lines, things and sectors of a Doom-format map that
// name a record number take their extra properties from these. The reader and the operations
// that apply them are MapLoader members (extradata.cpp).
#pragma once

#include <cstdint>

#include "framework/utility/name.h"

struct EDFLinedefRecord
{
	int32_t recordNum = 0;
	int32_t special = 0; // negative: a Doom line type still to be translated
	int32_t tag = 0;
	int32_t id = 0;
	int32_t args[5] = {};
	double alpha = 1.0;
	uint32_t flags = 0;
	uint32_t activation = 0;
};

struct EDFThingRecord
{
	int32_t recordNum = 0;
	int32_t tid = 0;
	int32_t type = 0;
	double height = 0;
	int32_t args[5] = {};
	uint16_t skillfilter = 0;
	uint32_t flags = 0x700; // single player, cooperative and deathmatch
};

struct EDFSectorRecord
{
	int32_t recordNum = 0;
	uint32_t flags = 0;
	uint32_t flagsRemove = 0;
	uint32_t flagsAdd = 0;
	int32_t damageamount = 0;
	int32_t damageinterval = 0;
	FName damagetype = NAME_None;
	uint8_t leaky = 0;
	uint8_t leakyadd = 0;
	uint8_t leakyremove = 0;
	int32_t floorterrain = -1;
	int32_t ceilingterrain = -1;
	uint32_t color = 0;
	uint32_t damageflags = 0;
	uint32_t damageflagsAdd = 0;
	uint32_t damageflagsRemove = 0;
	bool flagsSet = false;
	bool damageflagsSet = false;
	bool colorSet = false;
	// Floor then ceiling.
	double xoffs[2] = {}, yoffs[2] = {}, angle[2] = {};
	uint32_t portalflags[2] = {};
	double Overlayalpha[2] = {1.0, 1.0};
};
