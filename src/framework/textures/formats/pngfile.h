// PNG files that are not lumps: FPNGHandle, an opened PNG whose chunk directory and text chunks
// are listed once (the picture stored in a savegame), and FPNGFileTexture, the texture the menus
// show of such a picture.
#pragma once

#include <cstdint>
#include <vector>

#include "framework/utility/files.h"
#include "framework/utility/fstring.h"
#include "framework/textures/gametexture.h"

struct FPNGHandle
{
	struct Chunk
	{
		uint32_t ID;     // the four type bytes as read
		uint32_t Offset; // of the data, from the start of the file
		uint32_t Size;
	};

	FileReader File;
	std::vector<Chunk> Chunks;
	unsigned ChunkPt = 0;
	std::vector<FString> TextChunks; // keyword, NUL, text
};

// The four type bytes of a chunk, as FPNGHandle::Chunk::ID holds them.
constexpr uint32_t PNGChunkID(const char (&type)[5])
{
	return uint32_t(uint8_t(type[0])) | (uint32_t(uint8_t(type[1])) << 8) |
	       (uint32_t(uint8_t(type[2])) << 16) | (uint32_t(uint8_t(type[3])) << 24);
}

// Lists the chunks of the PNG at the reader's position. On success the handle has taken the
// reader over; null otherwise (no signature, no IHDR, a chunk running past the file, no IDAT or
// no IEND), with the reader left to the caller.
FPNGHandle *M_OpenPNG(FileReader &reader);
// The data size of the first (or next) chunk of that type, with the reader at its data; 0 when
// there is none (further).
unsigned M_SeekPNGChunk(FPNGHandle *png, uint32_t id);
unsigned M_SeekNextPNGChunk(FPNGHandle *png, uint32_t id);
// Copies the text of the first tEXt chunk with this keyword into `buffer` (cut to `size`);
// false when there is none.
bool M_LookupPNGText(FPNGHandle *png, const char *keyword, char *buffer, size_t size);

// A paletted or RGB picture of 8 bits per sample, without interlacing, read from its file each
// time its pixels are asked for.
class FPNGFileTexture : public FTexture
{
public:
	FPNGFileTexture(FileReader &&file, int width, int height, uint8_t colorType);
	FPixelBuffer GetBgraBitmap(const uint32_t *remap, int *translucency) override;

private:
	FileReader File;
	uint8_t ColorType;
};

// The texture of a PNG file (nameless, Override), or null for a picture FPNGFileTexture cannot
// show. The handle's reader moves into the texture; the caller still deletes the handle.
FGameTexture *MakePNGFileTexture(FPNGHandle *png, const char *name);
