// The portal groups a box around a point reaches, as the world's portal collection lists them
// for the blockmap queries that look through linked portals (src/simulation/actors/mapiterators.h).
#pragma once

#include <cstdint>

#include "framework/utility/dynarray.h"

struct FPortalGroupArray
{
	// How the world collects: through line portals only, or through the sector portals above
	// and below the start position as well.
	enum EMethod : uint8_t
	{
		PGA_NoSectorPortals,
		PGA_Full3d,
	};
	// Bits of an entry beside the group index.
	enum : uint16_t
	{
		GROUP_MASK = 0x3FFF,
		LOWER = 0x4000, // reached downward through a floor portal
		UPPER = 0x8000, // reached upward through a ceiling portal
	};

	explicit FPortalGroupArray(EMethod method = PGA_NoSectorPortals) : method(method) {}

	void Clear()
	{
		data.Clear();
		inlineCount = 0;
		filled = false;
	}
	void Add(uint16_t entry)
	{
		if (inlineCount < INLINE_COUNT)
			inlineEntries[inlineCount++] = entry;
		else
			data.Push(entry);
	}
	unsigned Size() const { return inlineCount + data.Size(); }
	uint16_t operator[](unsigned index) const
	{
		return index < INLINE_COUNT ? inlineEntries[index] : data[index - INLINE_COUNT];
	}

	bool filled = false; // collected already: the same array serves several queries in a row
	EMethod method;

private:
	static constexpr unsigned INLINE_COUNT = 4;
	uint16_t inlineEntries[INLINE_COUNT] = {};
	unsigned inlineCount = 0;
	TDynArray<uint16_t> data;
};
