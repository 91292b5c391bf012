// A PNG of one colour, with or without an alpha channel, for the tests that hand the program a
// true-colour picture (an add-on folder's textures, materials and skies).
#pragma once

#include <cstdint>
#include <string>

#include <zlib.h>

namespace testsupport
{
	// A big-endian 32-bit number, as PNG stores them.
	inline void PngBe32(std::string &out, uint32_t v)
	{
		for (int shift = 24; shift >= 0; shift -= 8)
			out += char(uint8_t(v >> shift));
	}

	// One PNG chunk: length, type, data and the CRC of type and data.
	inline void PngChunk(std::string &out, const char *type, const std::string &data)
	{
		PngBe32(out, uint32_t(data.size()));
		const std::string body = type + data;
		out += body;
		PngBe32(out, uint32_t(crc32(0, reinterpret_cast<const Bytef *>(body.data()), uInt(body.size()))));
	}

	// `width` x `height` pixels of (r, g, b), with the alpha `a` as a fourth channel unless it
	// is 255 (then a plain RGB picture).
	inline std::string SolidPng(int width, int height, uint8_t r, uint8_t g, uint8_t b, uint8_t a = 255)
	{
		const bool alpha = a != 255;
		std::string header;
		PngBe32(header, uint32_t(width));
		PngBe32(header, uint32_t(height));
		// 8 bits per channel, RGB or RGBA, no interlace.
		header += char(8);
		header += char(alpha ? 6 : 2);
		header += std::string(3, '\0');
		std::string rows;
		for (int y = 0; y < height; y++)
		{
			rows += '\0';
			for (int x = 0; x < width; x++)
			{
				rows += char(r), rows += char(g), rows += char(b);
				if (alpha) rows += char(a);
			}
		}
		uLongf size = compressBound(uLong(rows.size()));
		std::string packed(size, '\0');
		compress(reinterpret_cast<Bytef *>(packed.data()), &size,
		         reinterpret_cast<const Bytef *>(rows.data()), uLong(rows.size()));
		packed.resize(size);
		std::string png = "\x89PNG\r\n\x1a\n";
		PngChunk(png, "IHDR", header);
		PngChunk(png, "IDAT", packed);
		PngChunk(png, "IEND", "");
		return png;
	}
} // namespace testsupport
