// The PNG image-data decoder (see pngdecode.h); inflate is zlib's.
#include "framework/textures/formats/internal/pngdecode.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>
#include <zlib.h>

namespace
{
	struct FPass
	{
		int XStart, YStart, XShift, YShift;
	};
	const FPass Adam7[8] = {{0, 0, 3, 3}, {4, 0, 3, 3}, {0, 4, 2, 3}, {2, 0, 2, 2},
	                        {0, 2, 1, 2}, {1, 0, 1, 1}, {0, 1, 0, 1}, {0, 0, 0, 0}};

	// Feeds inflate from the IDAT chunks, one after the other, each clipped to the file.
	class FIDATStream
	{
	public:
		FIDATStream(const uint8_t *file, size_t size, size_t idat) : File(file), Size(size), Next(idat)
		{
			memset(&Z, 0, sizeof(Z));
			Ready = inflateInit(&Z) == Z_OK;
			// The pixels are shown as far as they decode whatever the stream's check value says,
			// so it is not computed.
			if (Ready) inflateValidate(&Z, 0);
		}
		~FIDATStream()
		{
			if (Ready) inflateEnd(&Z);
		}
		bool Ready = false;

		bool Read(uint8_t *out, size_t count)
		{
			Z.next_out = out;
			Z.avail_out = unsigned(count);
			while (Z.avail_out > 0)
			{
				if (Z.avail_in == 0 && !NextChunk() && Ended) return false;
				const int result = inflate(&Z, Z_SYNC_FLUSH);
				if (result == Z_STREAM_END) return Z.avail_out == 0;
				if (result == Z_BUF_ERROR && Z.avail_in == 0 && Ended) return false;
				if (result != Z_OK && result != Z_BUF_ERROR) return false;
			}
			return true;
		}

	private:
		// Moves to the next IDAT chunk; false when there is none.
		bool NextChunk()
		{
			if (Ended) return false;
			if (Next > Size || Size - Next < 8 || memcmp(File + Next + 4, "IDAT", 4) != 0)
			{
				Ended = true;
				return false;
			}
			const uint32_t length = PNGRead32(File + Next);
			const size_t start = Next + 8;
			// A chunk longer than the file gives what the file holds.
			const size_t avail = std::min<size_t>(length, Size - start);
			Z.next_in = const_cast<uint8_t *>(File + start);
			Z.avail_in = unsigned(avail);
			if (avail < length)
				Ended = true, Next = Size;
			else
				Next = start + avail + 4;
			return true;
		}

		z_stream Z;
		const uint8_t *File;
		size_t Size;
		size_t Next;
		bool Ended = false;
	};

	// The Paeth predictor without branches: the nearest of a, b and c to a + b - c, in that order
	// on ties.
	inline int Paeth(int a, int b, int c)
	{
		const int pa = std::abs(b - c), pb = std::abs(a - c), pc = std::abs(a + b - 2 * c);
		const int bc = pb <= pc ? b : c;
		return pa <= pb && pa <= pc ? a : bc;
	}

	void UnfilterPNGRow(uint8_t *row, const uint8_t *prior, size_t length, int bpp, int filter)
	{
		// The first pixel has no left neighbour: a and c are 0 there.
		const size_t first = std::min(length, size_t(bpp));
		switch (filter)
		{
		case 1:
			for (size_t i = bpp; i < length; i++)
				row[i] = uint8_t(row[i] + row[i - bpp]);
			break;
		case 2:
			for (size_t i = 0; i < length; i++)
				row[i] = uint8_t(row[i] + prior[i]);
			break;
		case 3:
			for (size_t i = 0; i < first; i++)
				row[i] = uint8_t(row[i] + (prior[i] >> 1));
			for (size_t i = first; i < length; i++)
				row[i] = uint8_t(row[i] + ((row[i - bpp] + prior[i]) >> 1));
			break;
		case 4:
			for (size_t i = 0; i < first; i++)
				row[i] = uint8_t(row[i] + prior[i]);
			for (size_t i = first; i < length; i++)
				row[i] = uint8_t(row[i] + Paeth(row[i - bpp], prior[i], prior[i - bpp]));
			break;
		default:
			break;
		}
	}

	// Packed low-depth samples to one byte each, most significant bits first; grey levels are
	// scaled to the full byte range.
	void ExpandPNGSamples(const uint8_t *packed, uint8_t *out, int count, int depth, bool grey)
	{
		const int perbyte = 8 / depth, mask = (1 << depth) - 1;
		const int scale = depth == 1 ? 255 : depth == 2 ? 85 : 17;
		for (int i = 0; i < count; i++)
		{
			const int shift = 8 - depth * (i % perbyte + 1);
			const int v = (packed[i / perbyte] >> shift) & mask;
			out[i] = uint8_t(grey ? v * scale : v);
		}
	}
} // namespace

bool M_DecodePNGImageData(const uint8_t *file, size_t size, size_t idat, uint8_t *buffer, int width,
                          int height, int pitch, int bitdepth, int colortype, int interlace)
{
	static const int bytesPerPixel[5] = {3, 1, 2, 1, 4};
	const int bpp = colortype >= 2 && colortype <= 6 ? bytesPerPixel[colortype - 2] : 1;
	if (bitdepth != 1 && bitdepth != 2 && bitdepth != 4 && bitdepth != 8) return false;
	if (width <= 0 || height <= 0) return true;
	FIDATStream stream(file, size, idat);
	if (!stream.Ready) return false;

	const size_t rowbytes = size_t(bpp) * size_t(width);
	// Two rows of a filter byte and the packed samples, taking turns as this row and the one
	// before it, and one row of expanded samples.
	std::vector<uint8_t> work((rowbytes + 1) * 3);
	uint8_t *raw = work.data(), *before = raw + rowbytes + 1;
	uint8_t *expanded = before + rowbytes + 1;
	const bool grey = colortype == 0;

	for (int pass = interlace ? 0 : 7; pass < 8; pass++)
	{
		const FPass &p = Adam7[pass];
		if (p.XStart >= width || p.YStart >= height) continue;
		const int pw = (width + (1 << p.XShift) - p.XStart - 1) >> p.XShift;
		const int ph = (height + (1 << p.YShift) - p.YStart - 1) >> p.YShift;
		const size_t pr = bitdepth == 8 ? size_t(pw) * bpp : (size_t(pw) * bitdepth + 7) / 8;
		memset(before, 0, rowbytes + 1);
		for (int r = 0; r < ph; r++)
		{
			if (!stream.Read(raw, pr + 1)) return false;
			uint8_t *row = raw + 1;
			UnfilterPNGRow(row, before + 1, pr, bpp, raw[0]);
			const uint8_t *samples = row;
			if (bitdepth < 8)
			{
				ExpandPNGSamples(row, expanded, pw, bitdepth, grey);
				samples = expanded;
			}
			uint8_t *dest = buffer + size_t(p.YStart + (r << p.YShift)) * size_t(pitch);
			if (p.XShift == 0)
				memcpy(dest + size_t(p.XStart) * bpp, samples, size_t(pw) * bpp);
			else
				for (int i = 0; i < pw; i++)
					memcpy(dest + size_t(p.XStart + (i << p.XShift)) * bpp, samples + size_t(i) * bpp, bpp);
			std::swap(raw, before);
		}
		if (!interlace) break;
	}
	return true;
}
