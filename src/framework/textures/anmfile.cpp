// The large-page animation reader: page look-up by record number and the run-length operations
// of one record, every read checked against the file's end and every write against the picture.
#include "framework/textures/anmfile.h"

#include <algorithm>
#include <cstring>

namespace
{
	constexpr size_t PaletteOffset = 256;
	constexpr size_t DescriptorOffset = 1280;
	constexpr size_t PagesOffset = 2816;
	constexpr size_t PageSize = 65536;
	constexpr size_t PictureSize = size_t(FAnmFile::Width) * FAnmFile::Height;

	unsigned Read16(const uint8_t *at)
	{
		return unsigned(at[0]) | (unsigned(at[1]) << 8);
	}
} // namespace

// Keeps only the caller's pointer and copies nothing but the palette. The 1024-byte minimum makes
// the header reads below fall inside the buffer.
int FAnmFile::Open(const uint8_t *buffer, int size)
{
	if (buffer == nullptr || size < 1024 || memcmp(buffer, "LPF ", 4) != 0) return -1;
	Buffer = buffer;
	Size = size_t(size);
	Pages = int(Read16(buffer + 6));
	// A count with its top bit set turns negative here and is refused with zero.
	Records = int(uint32_t(Read16(buffer + 8)) | (uint32_t(Read16(buffer + 10)) << 16));
	if (Records < 1) return -1;
	if (size_t(size) - 1024 < 6 * size_t(Pages)) return -2;
	// The palette and the descriptors lie past the first 1024 bytes.
	if (Size < DescriptorOffset + 6 * size_t(Pages)) return -2;
	// Each entry takes four bytes with blue first, so the order is reversed for PaletteRGB and the
	// fourth byte is dropped.
	for (int i = 0; i < 256; i++)
	{
		const uint8_t *entry = buffer + PaletteOffset + 4 * i;
		PaletteRGB[3 * i] = entry[2];
		PaletteRGB[3 * i + 1] = entry[1];
		PaletteRGB[3 * i + 2] = entry[0];
	}
	CurrentPage = 0xFFFF;
	// Forces the next DecodeFrame to start from record 0.
	CurrentFrame = -1;
	return 0;
}

void FAnmFile::ApplyRecord(int record)
{
	int page = -1;
	const uint8_t *descriptor = nullptr;
	for (int j = 0; j < Pages; j++)
	{
		const uint8_t *d = Buffer + DescriptorOffset + 6 * size_t(j);
		const int first = int(Read16(d)), count = int(Read16(d + 2));
		// A page with first 10 and count 5 holds records 10 to 14.
		if (record >= first && record < first + count)
		{
			page = j;
			descriptor = d;
			break;
		}
	}
	if (page < 0) return;
	CurrentPage = page;
	const int first = int(Read16(descriptor)), count = int(Read16(descriptor + 2));
	const unsigned bytes = Read16(descriptor + 4);
	// Page 1 starts at 2816 + 65536 = 68352, and its length table 8 bytes later at 68360.
	const size_t data = PagesOffset + PageSize * size_t(page) + 8;
	// Despite its name this is the end of the length table, where the records' bytes begin;
	// checking it against Size covers the reads in the loop below.
	const size_t table = data + 2 * size_t(count);
	if (table > Size) return;
	// A record has no stored position: lengths 10, 20 and 30 put the third record at offset 30.
	uint16_t offset = 0;
	for (int k = 0; k < record - first; k++)
		offset = uint16_t(offset + Read16(Buffer + data + 2 * size_t(k)));
	if (offset >= bytes) return;

	// The record's bytes: from its start to the file's end.
	size_t at = table + offset;
	const size_t end = Size;
	if (at + 4 > end) return;
	const bool extra = Buffer[at + 1] != 0;
	const size_t extralength = Read16(Buffer + at + 2);
	at += 4;
	// The extra block is padded to an even size, so a length of 5 skips 6 bytes.
	if (extra) at += (extralength + 1) & ~size_t(1);

	// Skips may carry this past the picture, but the loop tests it again before the next
	// operation, so PictureSize - pixel cannot wrap in copy or fill.
	size_t pixel = 0;
	auto copy = [&](size_t n)
	{
		n = std::min({n, end > at ? end - at : 0, PictureSize - pixel});
		memcpy(FrameBuffer + pixel, Buffer + at, n);
		pixel += n;
		at += n;
	};
	auto fill = [&](size_t n, uint8_t value)
	{
		n = std::min(n, PictureSize - pixel);
		memset(FrameBuffer + pixel, value, n);
		pixel += n;
	};
	while (at < end && pixel < PictureSize)
	{
		const uint8_t op = Buffer[at++];
		if (op == 0)
		{
			if (at + 2 > end) return;
			const size_t n = Buffer[at];
			const uint8_t value = Buffer[at + 1];
			at += 2;
			fill(n, value);
		}
		else if (op < 0x80)
		{
			copy(op);
		}
		else if (op > 0x80)
		{
			// Skipped pixels keep what earlier records painted; 0x85 skips 5.
			pixel += op & 0x7F;
		}
		else
		{
			if (at + 2 > end) return;
			const unsigned w = Read16(Buffer + at);
			at += 2;
			if (w == 0) return;
			// The top two bits choose the long operation: 0x0100 skips 256 pixels, 0x8100 copies
			// 256 and 0xC100 fills 256.
			if (!(w & 0x8000))
				pixel += w;
			else if (!(w & 0x4000))
				copy(w & 0x3FFF);
			else
			{
				if (at >= end) return;
				fill(w & 0x3FFF, Buffer[at++]);
			}
		}
	}
}

const uint8_t *FAnmFile::DecodeFrame(unsigned frame)
{
	if (Buffer == nullptr) return FrameBuffer;
	const unsigned last = std::min(frame, unsigned(Records));
	unsigned start = 0;
	// Going from frame 3 to 5 applies records 3 and 4, and asking for the same frame again applies
	// none. The picture is not cleared on a restart, so record 0 has to repaint it.
	if (CurrentFrame >= 0 && frame >= unsigned(CurrentFrame)) start = unsigned(CurrentFrame);
	for (unsigned r = start; r < last; r++)
		ApplyRecord(int(r));
	CurrentFrame = int(frame);
	return FrameBuffer;
}
