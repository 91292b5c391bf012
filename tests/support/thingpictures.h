// Things of one solid palette colour each, for tests that look for them in the tarvex program's
// screenshots: the patch a thing wears, the add-ons that place such things, and the count of a
// colour in a picture.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "roommap.h"

namespace testsupport
{
	// A Doom patch of `width` x `height` texels (at most 254 high), one post a column, with the
	// palette index `index` (x, y) gives at each texel and its hot spot at the offsets given.
	template <class IndexAt> std::string IndexedPatch(int width, int height, int left, int top, IndexAt index)
	{
		std::string patch;
		auto put16 = [&](int v)
		{
			patch += char(v & 255);
			patch += char((v >> 8) & 255);
		};
		auto put32 = [&](uint32_t v)
		{
			for (int k = 0; k < 4; k++)
				patch += char((v >> (8 * k)) & 255);
		};
		put16(width);
		put16(height);
		put16(left);
		put16(top);
		const uint32_t first = 8 + 4 * uint32_t(width), column = uint32_t(height) + 5;
		for (int x = 0; x < width; x++)
			put32(first + uint32_t(x) * column);
		for (int x = 0; x < width; x++)
		{
			patch += '\0';
			patch += char(height);
			patch += '\0';
			for (int y = 0; y < height; y++)
				patch += char(index(x, y));
			patch += '\0';
			patch += char(0xFF);
		}
		return patch;
	}

	// A Doom patch of one palette index, `size` texels square with its hot spot in the middle, or
	// at the offsets given.
	inline std::string SolidPatch(int size, uint8_t index, int left, int top)
	{
		return IndexedPatch(size, size, left, top, [index](int, int) { return index; });
	}
	inline std::string SolidPatch(int size, uint8_t index)
	{
		return SolidPatch(size, index, size / 2, size / 2);
	}

	// A palette colour (red, green, blue bytes) as DECORATE writes it, "RRGGBB".
	inline std::string ColourHex(const uint8_t *rgb)
	{
		static const char digits[] = "0123456789abcdef";
		std::string text;
		for (int c = 0; c < 3; c++)
		{
			text += digits[rgb[c] >> 4];
			text += digits[rgb[c] & 15];
		}
		return text;
	}

	// A DECORATE thing `name` (editor number `number`) that makes, each tic, a particle of colour
	// `colour` ("RRGGBB") 16 units across that lasts a second, `z` over the thing; full bright when
	// `bright`.
	inline std::string ParticleSourceActor(const std::string &name, int number, const std::string &colour,
	                                       int z, bool bright = true)
	{
		return "actor " + name + " " + std::to_string(number) +
		       "\n{\n  +NOGRAVITY\n  States\n  {\n  Spawn:\n    TNT1 A 1 A_SpawnParticle(\"" + colour +
		       "\", " + (bright ? "1" : "0") + ", 35, 64, 0, 0, 0, " + std::to_string(z) +
		       ")\n    Loop\n  }\n}\n";
	}

	// The palette indices of the masked-rotation things, in the order of MaskedRotationLumps.
	constexpr uint8_t MaskedShownIndex = 176, MaskedTurnedAwayIndex = 200, MaskedPitchIndex = 112;

	// A 256-unit room whose player stands at (64, 128) facing east, and 128 units ahead three
	// bright things that show only over part of the view's angles (MASKROTATION): one facing the
	// player whose window takes in the eye (palette index 176); one turned away from it whose
	// window, set by A_SetVisibleRotation, does not (200); and one facing the player whose pitch
	// window lies above the eye's (112).
	inline std::vector<std::pair<std::string, std::string>> MaskedRotationLumps()
	{
		auto thing =
		    [](const char *name, int number, const char *sprite, const char *properties, const char *spawn)
		{
			return std::string("actor ") + name + " " + std::to_string(number) + "\n{\n  +MASKROTATION\n" +
			       properties + "  States\n  {\n  Spawn:\n" + spawn + "    " + sprite +
			       " A -1 Bright\n    Stop\n  }\n}\n";
		};
		const std::string decorate =
		    thing("MaskedShown", 30081, "TMSA", "  VisibleAngles -45, 45\n  VisiblePitch -90, 90\n", "") +
		    thing("MaskedTurnedAway", 30082, "TMSB", "",
		          "    TMSB A 1 Bright A_SetVisibleRotation(-45, 45, -90, 90)\n") +
		    thing("MaskedAbove", 30083, "TMSC", "  VisibleAngles -180, 180\n  VisiblePitch 30, 60\n", "");
		return {{"MAP01", ""},
		        {"TEXTMAP",
		         RoomTextMap(
		             256,
		             {{1, 64, 128, 0}, {30081, 192, 84, 180}, {30082, 192, 172, 0}, {30083, 192, 128, 180}})},
		        {"ENDMAP", ""},
		        {"DECORATE", decorate},
		        {"S_START", ""},
		        {"TMSAA0", SolidPatch(32, MaskedShownIndex)},
		        {"TMSBA0", SolidPatch(32, MaskedTurnedAwayIndex)},
		        {"TMSCA0", SolidPatch(32, MaskedPitchIndex)},
		        {"S_END", ""}};
	}

	// How many pixels of an RGB picture show this colour, each channel within `tolerance`.
	inline int CountColour(const std::vector<uint8_t> &rgb, const uint8_t colour[3], int tolerance = 0)
	{
		int count = 0;
		for (size_t i = 0; i + 2 < rgb.size(); i += 3)
			if (std::abs(int(rgb[i]) - colour[0]) <= tolerance &&
			    std::abs(int(rgb[i + 1]) - colour[1]) <= tolerance &&
			    std::abs(int(rgb[i + 2]) - colour[2]) <= tolerance)
				count++;
		return count;
	}
} // namespace testsupport
