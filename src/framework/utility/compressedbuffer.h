// FCompressedBuffer: one member's stored bytes with their sizes, compression method and CRC-32,
// outside any archive. Resource files produce them, the zip writer stores them as they are and
// savegames keep level snapshots in them. The decoders belong to the file system library:
// DecompressBuffer (decompressors.h) turns a record back into its bytes.
#pragma once

#include <cstddef>
#include <cstdint>

struct FCompressedBuffer
{
	size_t Size;           // uncompressed
	size_t CompressedSize; // bytes at Buffer
	int32_t Method;        // a compression method number of the file system; 0 = stored
	uint32_t CRC32;        // of the uncompressed data
	char *Buffer;          // owned by the holder of the record, released with delete[]
	const char *FileName;  // member name; null for raw data taken from a resource file
};
