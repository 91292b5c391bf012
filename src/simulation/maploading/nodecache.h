// The byte buffer the node cache writer fills before compressing: the cache file's body is
// little-endian whatever the machine.
#pragma once

#include <cstdint>

#include "framework/utility/fstring.h"
#include "framework/utility/dynarray.h"

struct NodeCacheBuffer
{
	TDynArray<uint8_t> Bytes;

	void AppendInt32(uint32_t value)
	{
		uint8_t b[4] = {uint8_t(value), uint8_t(value >> 8), uint8_t(value >> 16), uint8_t(value >> 24)};
		for (uint8_t c : b)
			Bytes.Push(c);
	}
	void AppendInt16(uint16_t value)
	{
		Bytes.Push(uint8_t(value));
		Bytes.Push(uint8_t(value >> 8));
	}
	void AppendInt8(uint8_t value) { Bytes.Push(value); }
};

// The cache file of a map whose marker lump has the full name `lumpFullName` ("path:lump"), below
// `cacheFolder`; with createDirectories its folder is made first.
FString NodeCacheFileName(const char *cacheFolder, const char *lumpFullName, bool createDirectories);
// What `clearnodecache` does to the cache folder (given with its trailing "/").
void ClearNodeCacheFolder(const char *folder);
