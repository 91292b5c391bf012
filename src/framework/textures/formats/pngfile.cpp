// PNG files that are not lumps: the chunk directory of an opened file and the savegame picture's
// texture (see pngfile.h).
#include "framework/textures/formats/pngfile.h"

#include <cstring>

#include "framework/textures/formats/internal/pngdecode.h"
#include "framework/textures/formats/imageformats.h"

namespace
{
	const uint8_t Signature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};

	// The first byte goes lowest, the order PNGChunkID uses, so an id read from a file compares
	// equal to one built from a literal.
	uint32_t ReadID(const uint8_t *p)
	{
		return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
	}

	// Walks the chunks after IHDR; false when the file is not a complete PNG.
	bool ListChunks(FileReader &file, FPNGHandle &png, uint32_t ihdrLength)
	{
		const int64_t length = file.GetLength();
		// Data bytes of the current chunk still ahead of the reader; the 4 added to them pass the
		// CRC, which is skipped unchecked. With an IHDR of 13 at offset 16 the seek is 17 and ends
		// at 33, the next chunk's header.
		int64_t unread = ihdrLength;
		bool sawIDAT = false;
		for (;;)
		{
			// Every length is checked against what is left before the reader moves.
			if (unread + 4 > length - file.Tell() || file.Seek(unread + 4, SEEK_CUR) != 0) return false;
			uint8_t header[8];
			if (file.Read(header, 8) != 8) return false;
			const uint32_t size = PNGRead32(header);
			const uint32_t id = ReadID(header + 4);
			// IEND gets no directory entry of its own; it counts as the end just when it is empty
			// and image data came before it.
			if (id == PNGChunkID("IEND")) return size == 0 && sawIDAT;
			// Compared as 64 bits, so that a length such as 0xFFFFFFFF stays large instead of
			// turning negative.
			if (int64_t(size) > length - file.Tell()) return false;
			png.Chunks.push_back(FPNGHandle::Chunk{id, uint32_t(file.Tell()), size});
			if (id == PNGChunkID("IDAT")) sawIDAT = true;
			unread = size;
			if (id == PNGChunkID("tEXt"))
			{
				std::vector<char> text(size_t(size) + 1, 0);
				if (file.Read(text.data(), size) != int64_t(size)) return false;
				png.TextChunks.push_back(FString(text.data(), size));
				// The text has been read already, so the next round has just the CRC to pass.
				unread = 0;
			}
		}
	}
} // namespace

// The caller's reader does the walking and moves into the handle last, after ListChunks has
// passed. On failure the caller keeps it, but it may stand at another position.
FPNGHandle *M_OpenPNG(FileReader &reader)
{
	const int64_t start = reader.Tell();
	uint8_t head[16];
	if (reader.Read(head, 16) != 16 || memcmp(head, Signature, 8) != 0 ||
	    ReadID(head + 12) != PNGChunkID("IHDR"))
		return nullptr;
	FPNGHandle *png = new FPNGHandle;
	png->Chunks.reserve(16);
	png->Chunks.push_back(FPNGHandle::Chunk{PNGChunkID("IHDR"), 16, PNGRead32(head + 8)});
	if (reader.Seek(start + 16, SEEK_SET) != 0 || !ListChunks(reader, *png, png->Chunks[0].Size))
	{
		delete png;
		return nullptr;
	}
	png->File = std::move(reader);
	return png;
}

unsigned M_SeekPNGChunk(FPNGHandle *png, uint32_t id)
{
	png->ChunkPt = 0;
	return M_SeekNextPNGChunk(png, id);
}

// The cursor goes past a match before the return, so repeated calls step through chunks of one
// type. After a miss it stays at the end until M_SeekPNGChunk resets it. An empty chunk also gives
// 0.
unsigned M_SeekNextPNGChunk(FPNGHandle *png, uint32_t id)
{
	for (; png->ChunkPt < png->Chunks.size(); png->ChunkPt++)
	{
		const FPNGHandle::Chunk &chunk = png->Chunks[png->ChunkPt];
		if (chunk.ID != id) continue;
		png->ChunkPt++;
		png->File.Seek(chunk.Offset, SEEK_SET);
		return chunk.Size;
	}
	return 0;
}

bool M_LookupPNGText(FPNGHandle *png, const char *keyword, char *buffer, size_t size)
{
	const size_t keylength = std::min<size_t>(strlen(keyword), 80);
	for (const FString &chunk : png->TextChunks)
	{
		// The NUL behind the keyword takes part in the comparison, so "Title" does not match a
		// chunk for "Title2".
		if (strncmp(chunk.GetText(), keyword, 80) != 0) continue;
		// Skips keyword and NUL: for "Title" and an 11 byte chunk this is min(6, 80, 11) = 6. A
		// chunk that ends with its keyword gives an empty text.
		const size_t at = std::min<size_t>(keylength + 1, std::min<size_t>(80, chunk.Length()));
		strncpy(buffer, chunk.GetText() + at, size);
		return true;
	}
	return false;
}

FPNGFileTexture::FPNGFileTexture(FileReader &&file, int width, int height, uint8_t colorType)
    : File(std::move(file)), ColorType(colorType)
{
	Width = uint16_t(width);
	Height = uint16_t(height);
}

FPixelBuffer FPNGFileTexture::GetBgraBitmap(const uint32_t *, int *)
{
	FPixelBuffer out(Width, Height);
	if (!File.isOpen() || File.Seek(0, SEEK_SET) != 0) return out;
	FileData data = File.Read(size_t(File.GetLength()));
	uint32_t palette[256] = {};
	FPNGChunkWalk walk{data.bytes(), data.size()};
	for (walk.Read(); walk.Valid() && !walk.Is("IDAT") && !walk.Is("IEND"); walk.Next())
	{
		if (!walk.Is("PLTE") || !walk.Fits()) continue;
		// Capped so that an overlong PLTE cannot write past the 256 entries; entries it does not
		// supply stay 0, transparent black.
		const int count = std::min<int>(int(walk.Length / 3), 256);
		const uint8_t *p = walk.Data();
		for (int i = 0; i < count; i++, p += 3)
			palette[i] = 0xFF000000u | (uint32_t(p[0]) << 16) | (uint32_t(p[1]) << 8) | uint32_t(p[2]);
	}
	if (!walk.Is("IDAT")) return out;
	const int channels = ColorType == 2 ? 3 : 1;
	std::vector<uint8_t> samples(size_t(Width) * Height * channels);
	// Depth 8 and no interlace can be constants because MakePNGFileTexture turns everything else
	// down.
	M_DecodePNGImageData(data.bytes(), data.size(), walk.At, samples.data(), Width, Height, Width * channels,
	                     8, ColorType, 0);
	for (size_t i = 0; i < size_t(Width) * Height; i++)
	{
		const uint8_t *s = &samples[i * channels];
		out.Pixels[i] = channels == 3
		                    ? 0xFF000000u | (uint32_t(s[0]) << 16) | (uint32_t(s[1]) << 8) | uint32_t(s[2])
		                    : palette[s[0]];
	}
	return out;
}

FGameTexture *MakePNGFileTexture(FPNGHandle *png, const char *)
{
	// Covers a missing IHDR, which gives 0, as well as one too short for the 13 bytes read next.
	if (M_SeekPNGChunk(png, PNGChunkID("IHDR")) < 13) return nullptr;
	uint8_t ihdr[13];
	if (png->File.Read(ihdr, 13) != 13) return nullptr;
	const uint32_t width = PNGRead32(ihdr), height = PNGRead32(ihdr + 4);
	const uint8_t depth = ihdr[8], colorType = ihdr[9];
	if (depth != 8 || (colorType != 2 && colorType != 3) || ihdr[10] != 0 || ihdr[11] != 0 || ihdr[12] != 0)
		return nullptr;
	// The sizes the PNG image source accepts, so that a damaged header cannot ask for gigabytes.
	if (!imageformat::SizeIsSane(width, height)) return nullptr;
	// The reader is given away after the last check, so a null return leaves the handle usable,
	// while after success its chunks can no longer be read.
	FGameTexture *tex =
	    new FGameTexture(new FPNGFileTexture(std::move(png->File), int(width), int(height), colorType), "");
	tex->UseType = ETextureUse::Override;
	return tex;
}
