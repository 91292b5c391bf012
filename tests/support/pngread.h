// The tests' own PNG reader, independent of the engine's: the RGB rows of the screenshots the
// program writes, and the RGBA rows of the base archive's glyph pictures.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace testsupport
{
	inline uint32_t PngBig32(const uint8_t *p)
	{
		return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
	}
	// The rows of an 8-bit PNG of colour type `colortype` (2 RGB, 6 RGBA) without interlacing,
	// `channels` bytes a pixel; empty when it is not one.
	inline std::vector<uint8_t> DecodePngRows(const std::vector<uint8_t> &file, int &w, int &h, int colortype,
	                                          size_t channels)
	{
		static const uint8_t signature[8] = {137, 80, 78, 71, 13, 10, 26, 10};
		w = h = 0;
		if (file.size() < 8 || memcmp(file.data(), signature, 8) != 0) return {};
		std::vector<uint8_t> compressed;
		for (size_t at = 8; at + 12 <= file.size();)
		{
			const uint32_t length = PngBig32(&file[at]);
			if (at + 12 + length > file.size()) return {};
			const uint8_t *data = &file[at + 8];
			if (memcmp(&file[at + 4], "IHDR", 4) == 0)
			{
				w = int(PngBig32(data));
				h = int(PngBig32(data + 4));
				if (data[8] != 8 || data[9] != colortype || data[12] != 0) return {};
			}
			else if (memcmp(&file[at + 4], "IDAT", 4) == 0)
				compressed.insert(compressed.end(), data, data + length);
			at += 12 + length;
		}
		if (w <= 0 || h <= 0 || w > 4096 || h > 4096) return {};
		const size_t stride = size_t(w) * channels;
		std::vector<uint8_t> raw(size_t(h) * (stride + 1));
		uLongf size = raw.size();
		if (uncompress(raw.data(), &size, compressed.data(), compressed.size()) != Z_OK || size != raw.size())
			return {};
		std::vector<uint8_t> pixels(size_t(h) * stride);
		for (size_t y = 0; y < size_t(h); y++)
		{
			const uint8_t filter = raw[y * (stride + 1)];
			const uint8_t *in = &raw[y * (stride + 1) + 1];
			uint8_t *out = &pixels[y * stride];
			for (size_t i = 0; i < stride; i++)
			{
				const int a = i >= channels ? out[i - channels] : 0;
				const int b = y > 0 ? out[i - stride] : 0;
				const int c = i >= channels && y > 0 ? out[i - stride - channels] : 0;
				int predictor = 0;
				if (filter == 1) predictor = a;
				if (filter == 2) predictor = b;
				if (filter == 3) predictor = (a + b) / 2;
				if (filter == 4)
				{
					const int p = a + b - c, pa = abs(p - a), pb = abs(p - b), pc = abs(p - c);
					predictor = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
				}
				out[i] = uint8_t(in[i] + predictor);
			}
		}
		return pixels;
	}

	// The RGB rows of an 8-bit RGB PNG without interlacing; empty when it is not one.
	inline std::vector<uint8_t> DecodeRgbPng(const std::vector<uint8_t> &file, int &w, int &h)
	{
		return DecodePngRows(file, w, h, 2, 3);
	}
	// The same for an 8-bit RGBA PNG, four bytes a pixel.
	inline std::vector<uint8_t> DecodeRgbaPng(const std::vector<uint8_t> &file, int &w, int &h)
	{
		return DecodePngRows(file, w, h, 6, 4);
	}
	// The RGB rows of an 8-bit paletted PNG, each index looked up in its palette; empty when it is
	// not one or an index lies past the palette.
	inline std::vector<uint8_t> DecodePalettedPng(const std::vector<uint8_t> &file, int &w, int &h)
	{
		std::vector<uint8_t> palette;
		for (size_t at = 8; at + 12 <= file.size();)
		{
			const uint32_t length = PngBig32(&file[at]);
			if (at + 12 + length > file.size()) break;
			if (memcmp(&file[at + 4], "PLTE", 4) == 0)
				palette.assign(file.begin() + long(at + 8), file.begin() + long(at + 8 + length));
			at += 12 + length;
		}
		const std::vector<uint8_t> indices = DecodePngRows(file, w, h, 3, 1);
		std::vector<uint8_t> rgb;
		rgb.reserve(indices.size() * 3);
		for (uint8_t index : indices)
		{
			if (size_t(index) * 3 + 3 > palette.size()) return {};
			rgb.insert(rgb.end(), palette.begin() + index * 3, palette.begin() + index * 3 + 3);
		}
		return rgb;
	}
} // namespace testsupport
