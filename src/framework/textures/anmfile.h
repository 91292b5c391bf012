// Large-page animation files (magic "LPF "): a 320x200 picture of palette indices with one
// 256-colour palette, a full first record and difference records after it, packed in 64 KiB
// pages. The reader works over the caller's buffer, which must outlive it, and never reads past
// its size nor writes past the picture.
#pragma once

#include <cstddef>
#include <cstdint>

class FAnmFile
{
public:
	static constexpr int Width = 320;
	static constexpr int Height = 200;

	// 0 when usable; -1 for a wrong magic, fewer than 1024 bytes or no record; -2 when the page
	// descriptors (or the palette before them) do not fit in the buffer.
	int Open(const uint8_t *buffer, int size);
	// The picture after records 0 .. frame - 1 (frame counts from 1), row by row. Going on from
	// the last frame decodes only the records in between; going back starts from record 0.
	const uint8_t *DecodeFrame(unsigned frame);
	// 256 entries of red, green, blue.
	const uint8_t *Palette() const { return PaletteRGB; }
	int RecordCount() const { return Records; }

private:
	// Paints record `record` onto the picture; a record no page holds, or one whose bytes lie
	// outside the file, paints nothing.
	void ApplyRecord(int record);

	const uint8_t *Buffer = nullptr;
	size_t Size = 0;
	int Pages = 0;
	int Records = 0;
	int CurrentPage = 0xFFFF;
	int CurrentFrame = -1;
	uint8_t PaletteRGB[768] = {};
	uint8_t FrameBuffer[65536] = {};
};
