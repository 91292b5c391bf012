// Whole-buffer decoders for two old zip methods: shrinking (method 1, adaptive LZW) and imploding
// (method 6, Shannon-Fano coded LZ77). The decompressor factory runs them over a member's stored
// bytes and serves the result from memory; neither keeps any state between calls.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class FileReader;

namespace FileSys
{
	// One cell of an implode decoding table. A leaf has Sub 0; otherwise Sub indexes the first
	// of the 16 cells of the sub-table that the next 4 bits select.
	struct ExplodeCell
	{
		uint8_t Value;
		uint8_t Bits;
		uint16_t Sub;
	};

	// The implode decoder's state: the bit reader over the compressed bytes and the three tables
	// (each a 256-cell root with its sub-tables appended).
	struct ExplodeState
	{
		uint32_t BitBuffer = 0; // lowest bit first
		uint32_t BitCount = 0;
		FileReader *Input = nullptr;
		int64_t InputLeft = 0;
		std::vector<ExplodeCell> LiteralTable, DistanceTable, LengthTable;
		uint8_t InBuffer[256];
		uint32_t InPos = 0, InFill = 0;
		bool RanDry = false; // a code was read past the end of the data
	};

	// Decodes shrunk data until `outsize` bytes are written; missing input reads as zero bits, so
	// the output is always filled. Returns 0, or 1 when the data ended before the output did.
	int Unshrink(uint8_t *out, size_t outsize, FileReader &in, size_t insize);

	// Decodes imploded data into exactly `outsize` bytes. `flags` holds the member's option bits:
	// 2 for the 8 KB window, 4 when a literal table is present. Returns 0 on success, 1 when a
	// code table description is invalid, -1 when a match would run past the output, 2 when the
	// data ended before the output did.
	int Explode(ExplodeState &state, uint8_t *out, size_t outsize, FileReader &in, size_t insize, int flags);
} // namespace FileSys
