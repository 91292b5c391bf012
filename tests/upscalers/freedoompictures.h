// freedoom2's patches, sprites and flats as 0xAARRGGBB pictures, read straight from the WAD for
// the upscaler tests (TARVEX_TEST_DATA_DIR).
#pragma once

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace upscalertest
{
	// freedoom2's pictures as 0xAARRGGBB: patches, sprites (transparent where no post draws) and flats.
	enum EKind
	{
		Patch,
		Sprite,
		Flat
	};
	struct Picture
	{
		EKind Kind;
		std::string Name;
		int Width, Height;
		// Row by row from the top; 0 marks a pixel that no post draws.
		std::vector<uint32_t> Pixels;
	};
	inline uint32_t Le32(const uint8_t *p)
	{
		// The cast keeps a high last byte from being shifted into the sign bit of an int.
		return p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24;
	}
	// A missing or short file, or one without a palette, gives an empty list rather than an error.
	inline std::vector<Picture> FreedoomPictures()
	{
		std::ifstream f(std::string(TARVEX_TEST_DATA_DIR) + "/freedoom2.wad", std::ios::binary);
		const std::vector<uint8_t> wad((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
		std::vector<Picture> out;
		if (wad.size() < 12) return out;
		const uint32_t count = Le32(&wad[4]), dir = Le32(&wad[8]);
		struct Entry
		{
			std::string Name;
			uint32_t Pos, Size;
		};
		std::vector<Entry> entries;
		for (uint32_t i = 0; i < count; i++)
		{
			const uint8_t *e = &wad[dir + 16 * i];
			// A name of eight letters fills its field and has no terminator, hence the bounded
			// length.
			entries.push_back({std::string(reinterpret_cast<const char *>(e + 8),
			                               strnlen(reinterpret_cast<const char *>(e + 8), 8)),
			                   Le32(e), Le32(e + 4)});
		}
		const uint8_t *palette = nullptr;
		for (const Entry &e : entries)
			if (e.Name == "PLAYPAL") palette = &wad[e.Pos];
		if (palette == nullptr) return out;
		const auto colour = [palette](int i)
		{ return 0xFF000000u | palette[3 * i] << 16 | palette[3 * i + 1] << 8 | palette[3 * i + 2]; };
		enum
		{
			None,
			Patches,
			Sprites,
			Flats
		} section = None;
		for (const Entry &e : entries)
		{
			if (e.Name == "P_START" || e.Name == "PP_START")
				section = Patches;
			else if (e.Name == "S_START" || e.Name == "SS_START")
				section = Sprites;
			else if (e.Name == "F_START" || e.Name == "FF_START")
				section = Flats;
			else if (e.Name == "P_END" || e.Name == "PP_END" || e.Name == "S_END" || e.Name == "SS_END" ||
			         e.Name == "F_END" || e.Name == "FF_END")
				section = None;
			if (section == None || e.Size == 0) continue;
			const uint8_t *p = &wad[e.Pos];
			if (section == Flats)
			{
				// A flat has no header, so its size of 64 x 64 bytes is the sole check.
				if (e.Size != 4096) continue;
				Picture pic{Flat, e.Name, 64, 64, std::vector<uint32_t>(4096)};
				for (int i = 0; i < 4096; i++)
					pic.Pixels[size_t(i)] = colour(p[i]);
				out.push_back(std::move(pic));
				continue;
			}
			const int w = p[0] | p[1] << 8, h = p[2] | p[3] << 8;
			// The header takes 8 bytes and each column an offset of 4, so a lump too short for
			// these is passed over.
			if (w <= 0 || h <= 0 || e.Size < 8 + 4u * w) continue;
			Picture pic{section == Patches ? Patch : Sprite, e.Name, w, h,
			            std::vector<uint32_t>(size_t(w) * h, 0)};
			for (int x = 0; x < w; x++)
			{
				size_t at = Le32(p + 8 + 4 * x);
				int top = -1;
				while (at + 1 < e.Size && p[at] != 255)
				{
					const int delta = p[at], length = p[at + 1];
					// In tall pictures an offset not above the last top counts from it: 100 after
					// 200 means row 300. Starting at -1 makes the first post's offset absolute.
					top = delta > top ? delta : top + delta;
					// Pixels follow the offset, the length and one padding byte; the picture's
					// height and the lump's end both stop the copy.
					for (int j = 0; j < length && top + j < h && at + 3 + j < e.Size; j++)
						pic.Pixels[size_t(top + j) * w + x] = colour(p[at + 3 + j]);
					// The 4 covers the offset, the length and a padding byte on either side of the
					// pixels.
					at += size_t(length) + 4;
				}
			}
			out.push_back(std::move(pic));
		}
		return out;
	}
} // namespace upscalertest
