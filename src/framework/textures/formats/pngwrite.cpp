// The PNG writer (see pngwrite.h); deflate and the CRC are zlib's.
#include "framework/textures/formats/pngwrite.h"

#include <algorithm>
#include <cstring>
#include <vector>
#include <zlib.h>

#include "framework/console/cvars.h"
#include "framework/utility/files.h"

// Values outside the range are pulled to the nearer bound, so CompressPNGRows passes deflateInit a
// level that zlib accepts.
CUSTOM_CVAR(Int, png_level, 5, CVF_Archive, "deflate level of written PNG pictures (0-9)")
{
	if (self < 0)
		self = 0;
	else if (self > 9)
		self = 9;
}
CVAR(Float, png_gamma, 0.f, CVF_Archive,
     "gamma written into PNG pictures instead of the screen's, when not 0");

namespace
{
	// Most significant byte first, as PNG stores its numbers: 300 becomes 00 00 01 2C.
	void PutBE(std::vector<uint8_t> &out, uint32_t value)
	{
		for (int i = 3; i >= 0; i--)
			out.push_back(uint8_t(value >> (8 * i)));
	}

	// One complete chunk appended to `out`.
	void AppendChunk(std::vector<uint8_t> &out, const char *type, const uint8_t *data, size_t length)
	{
		PutBE(out, uint32_t(length));
		// Noted after the length has gone out, because the CRC covers the type and the data but
		// not the length; hence also the length + 4 below.
		const size_t start = out.size();
		out.insert(out.end(), type, type + 4);
		if (length > 0) out.insert(out.end(), data, data + length);
		PutBE(out, uint32_t(crc32(0, out.data() + start, uInt(length + 4))));
	}

	bool WriteAll(FileSys::FileWriter *file, const std::vector<uint8_t> &bytes)
	{
		return file->Write(bytes.data(), bytes.size()) == bytes.size();
	}

	const uint8_t Signature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
} // namespace

// The chunk is put together in memory first, since its CRC depends on the data, and leaves in a
// single write. `type` must have four characters; `data` may be null when the length is 0.
bool M_WritePNGChunk(FileSys::FileWriter *file, const char *type, const uint8_t *data, size_t length)
{
	std::vector<uint8_t> out;
	AppendChunk(out, type, data, length);
	return WriteAll(file, out);
}

namespace
{
	// One IDAT chunk of compressed picture data.
	bool WritePNGImageChunk(FileSys::FileWriter *file, const uint8_t *data, size_t length)
	{
		return M_WritePNGChunk(file, "IDAT", data, length);
	}

	// Every row, a filter byte 0 before it and BGRA reordered to RGB, deflated into IDAT chunks
	// of 32 KiB and a last one with the rest.
	bool CompressPNGRows(FileSys::FileWriter *file, const uint8_t *pixels, int layout, int width, int height,
	                     int pitch)
	{
		z_stream z;
		// The zeroed allocator fields make zlib use its own memory functions.
		memset(&z, 0, sizeof(z));
		if (deflateInit(&z, png_level != nullptr ? int(*png_level) : 5) != Z_OK) return false;
		const size_t rowbytes = size_t(width) * (layout == SS_PAL ? 1 : 3);
		std::vector<uint8_t> row(rowbytes + 1, 0);
		std::vector<uint8_t> out(32768);
		z.next_out = out.data();
		z.avail_out = uInt(out.size());
		// Does nothing while the buffer has room. Once full, it goes out as one IDAT chunk and is
		// reused from the start; false means the write failed.
		auto flushFull = [&]()
		{
			if (z.avail_out != 0) return true;
			const bool ok = WritePNGImageChunk(file, out.data(), out.size());
			z.next_out = out.data();
			z.avail_out = uInt(out.size());
			return ok;
		};
		for (int y = 0; y < height; y++)
		{
			// The signed offset lets a negative pitch step backwards from `pixels`, which points
			// to the top row.
			const uint8_t *src = pixels + ptrdiff_t(y) * pitch;
			row[0] = 0;
			if (layout == SS_BGRA)
				for (int x = 0; x < width; x++)
				{
					row[1 + 3 * x] = src[4 * x + 2];
					row[2 + 3 * x] = src[4 * x + 1];
					row[3 + 3 * x] = src[4 * x];
				}
			else
				memcpy(row.data() + 1, src, rowbytes);
			z.next_in = row.data();
			z.avail_in = uInt(row.size());
			// Output may fill up before the row is used up, so deflate is called again after each
			// flush until no input is left.
			while (z.avail_in > 0)
			{
				if (deflate(&z, Z_NO_FLUSH) == Z_STREAM_ERROR || !flushFull())
				{
					deflateEnd(&z);
					return false;
				}
			}
		}
		// What zlib still holds can exceed one buffer, so finishing repeats until the stream's
		// end. The flush comes before that test, so a buffer filled by the very last bytes is
		// still written.
		for (;;)
		{
			const int result = deflate(&z, Z_FINISH);
			if (result == Z_STREAM_ERROR || !flushFull())
			{
				deflateEnd(&z);
				return false;
			}
			if (result == Z_STREAM_END) break;
		}
		// A stream of 40000 bytes has sent 32768 by now and leaves 7232. One that ended exactly
		// with a full buffer leaves 0 and gets an empty last chunk.
		const size_t rest = out.size() - z.avail_out;
		deflateEnd(&z);
		return WritePNGImageChunk(file, out.data(), rest);
	}
} // namespace

// Collects everything up to the palette in memory, writes it at once and then lets CompressPNGRows
// stream the picture. `palette` is read for SS_PAL alone. The file stays open for text chunks
// until M_FinishPNG.
bool M_CreatePNG(FileSys::FileWriter *file, const uint8_t *pixels, const uint8_t *palette, int layout,
                 int width, int height, int pitch, float gamma)
{
	std::vector<uint8_t> head(Signature, Signature + 8);
	uint8_t ihdr[13];
	for (int i = 0; i < 4; i++)
	{
		ihdr[i] = uint8_t(uint32_t(width) >> (24 - 8 * i));
		ihdr[4 + i] = uint8_t(uint32_t(height) >> (24 - 8 * i));
	}
	ihdr[8] = 8;
	ihdr[9] = layout == SS_PAL ? 3 : 2;
	ihdr[10] = ihdr[11] = ihdr[12] = 0;
	AppendChunk(head, "IHDR", ihdr, 13);
	const float g = png_gamma != nullptr && *png_gamma != 0 ? float(*png_gamma) : gamma;
	// Stored as a whole number with the fraction dropped: a gamma of 1 gives 45454.
	const uint32_t gama = uint32_t(g * 45454.5f);
	const uint8_t gamabytes[4] = {uint8_t(gama >> 24), uint8_t(gama >> 16), uint8_t(gama >> 8),
	                              uint8_t(gama)};
	AppendChunk(head, "gAMA", gamabytes, 4);
	if (layout == SS_PAL)
	{
		uint8_t plte[768];
		for (int i = 0; i < 256; i++)
		{
			// The source entries are blue, green, red, alpha; PLTE wants red, green, blue and has
			// no place for alpha.
			plte[3 * i] = palette[4 * i + 2];
			plte[3 * i + 1] = palette[4 * i + 1];
			plte[3 * i + 2] = palette[4 * i];
		}
		AppendChunk(head, "PLTE", plte, 768);
	}
	if (!WriteAll(file, head)) return false;

	return CompressPNGRows(file, pixels, layout, width, height, pitch);
}

bool M_AppendPNGText(FileSys::FileWriter *file, const char *keyword, const char *text)
{
	// With its NUL the keyword fills at most 80 bytes, the span M_LookupPNGText compares. The text
	// gets no terminator, as the chunk length marks its end.
	const size_t keylen = std::min<size_t>(strlen(keyword), 79);
	std::vector<uint8_t> data(keyword, keyword + keylen);
	data.push_back(0);
	data.insert(data.end(), text, text + strlen(text));
	return M_WritePNGChunk(file, "tEXt", data.data(), data.size());
}

bool M_FinishPNG(FileSys::FileWriter *file)
{
	// An IEND chunk has no data, so its CRC is constant and needs no calculation.
	static const uint8_t iend[12] = {0, 0, 0, 0, 'I', 'E', 'N', 'D', 0xAE, 0x42, 0x60, 0x82};
	return file->Write(iend, 12) == 12;
}

bool M_WriteDummyPNG(FileSys::FileWriter *file)
{
	// Stops after the image data, so M_FinishPNG has to follow here as well.
	static const uint8_t dummy[55] = {0x89, 'P',  'N',  'G',  0x0D, 0x0A, 0x1A, 0x0A, 0,    0,    0,
	                                  13,   'I',  'H',  'D',  'R',  0,    0,    0,    1,    0,    0,
	                                  0,    1,    8,    0,    0,    0,    0,    0x3A, 0x7E, 0x9B, 0x55,
	                                  0,    0,    0,    10,   'I',  'D',  'A',  'T',  0x68, 0xDE, 0x63,
	                                  0x60, 0x00, 0x00, 0x00, 0x02, 0x00, 0x01, 0x9F, 0x65, 0x0E, 0x18};
	return file->Write(dummy, sizeof(dummy)) == sizeof(dummy);
}
