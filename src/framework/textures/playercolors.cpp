// The player colour translations; the ramp arithmetic of each game is kept exactly, since
// savegames and demos show the same colours across builds.
#include "framework/textures/playercolors.h"

#include <algorithm>
#include <cstring>

#include "framework/filesystem/filesystem.h"
#include "framework/textures/colorutils.h"
#include "framework/textures/palette.h"
#include "framework/utility/services/gamedefinitionservice.h"

namespace
{
	// Palette keeps the computed colour itself while Remap holds the palette index BestColor picks
	// for it, so the two can differ slightly. Channels are truncated, not rounded: 0.5 becomes
	// int(127.5) = 127.
	void PutRampColor(FColorRemap *remap, int i, float r, float g, float b)
	{
		const int ir = int(r * 255), ig = int(g * 255), ib = int(b * 255);
		remap->Remap[i] = uint8_t(GamePalette.BestColor(ir, ig, ib));
		remap->Palette[i] = 0xFF000000u | uint32_t(std::clamp(ir, 0, 255)) << 16 |
		                    uint32_t(std::clamp(ig, 0, 255)) << 8 | uint32_t(std::clamp(ib, 0, 255));
	}
	void PutRampHSV(FColorRemap *remap, int i, float h, float s, float v)
	{
		float r, g, b;
		HSVtoRGB(&r, &g, &b, h, s, v);
		PutRampColor(remap, i, r, g, b);
	}
	void BaseHSV(int k, float &h, float &s, float &v)
	{
		const uint32_t c = GamePalette.BaseColors[k];
		RGBtoHSV(float((c >> 16) & 255) / 255.f, float((c >> 8) & 255) / 255.f, float(c & 255) / 255.f, &h,
		         &s, &v);
	}
} // namespace

// Progress is an integer sum divided only on use, so no error builds up and the last entry lands
// exactly on last. With 112..115 over 10..20 the sum runs 0, 10, 20, 30, and dividing by 3 gives
// 10, 13, 16, 20.
bool RampIndexRange(FColorRemap *remap, int start, int end, int first, int last)
{
	// A single entry takes the middle of the source range; the loop below would divide by zero
	// here.
	if (start == end)
	{
		const int p = (first + last) / 2;
		remap->Remap[start] = GamePalette.Remap[p];
		remap->Palette[start] = GamePalette.BaseColors[remap->Remap[start]] | 0xFF000000u;
		return p == start;
	}
	bool identity = true;
	int acc = 0;
	for (int i = start; i <= end; i++)
	{
		const int p = first + acc / (end - start);
		remap->Remap[i] = GamePalette.Remap[p];
		remap->Palette[i] = GamePalette.BaseColors[remap->Remap[i]] | 0xFF000000u;
		if (p != i) identity = false;
		acc += last - first;
	}
	return identity;
}

void R_MakePlayerRamp(const FPlayerRampColorSet *colorset, const FPlayerRampSkin &skin, FColorRemap *main,
                      FColorRemap *alternate, FColorRemap *pillar, float h, float s, float v)
{
	if (alternate != nullptr) alternate->MakeIdentity();
	if (pillar != nullptr) pillar->MakeIdentity();
	main->MakeIdentity();
	if (skin.ForeignRemap != nullptr && skin.ForeignPalette != nullptr)
	{
		memcpy(main->Remap, skin.ForeignRemap, 256);
		memcpy(main->Palette, skin.ForeignPalette, sizeof(main->Palette));
	}
	// R_LoadForeignSkinPalette stores colours without alpha, so opacity is added here. Entry 0 is
	// left as it was.
	for (int i = 1; i < 256; i++)
		main->Palette[i] |= 0xFF000000u;
	const int start = skin.RampFirst, end = skin.RampLast;
	// A range of 0..0 stands for a skin without a colour range; the alternate and pillar then stay
	// identity maps.
	if (start == 0 && end == 0)
	{
		main->Inactive = true;
		return;
	}
	main->Inactive = false;
	const int game = GameDefinitionService->GameType();

	bool usedSet = false;
	if (colorset != nullptr)
	{
		FileData lump;
		if (colorset->Lump >= 0) lump = fileSystem.ReadFile(colorset->Lump);
		// A lump under 256 bytes leaves usedSet false, so the ramp is computed from h, s and v
		// instead.
		if (colorset->Lump >= 0 && lump.size() >= 256)
		{
			bool identity = true;
			for (int k = start; k <= end; k++)
			{
				const uint8_t b = lump.bytes()[k];
				main->Remap[k] = GamePalette.Remap[b];
				main->Palette[k] = GamePalette.BaseColors[main->Remap[k]] | 0xFF000000u;
				if (b != k) identity = false;
			}
			main->Inactive = identity;
			usedSet = true;
		}
		else if (colorset->Lump < 0)
		{
			bool identity = RampIndexRange(main, start, end, colorset->FirstColor, colorset->LastColor);
			// The &= runs RampIndexRange for every extra range; a short-circuiting && would skip
			// the ranges after the first changed one.
			for (const FPlayerRampColorSet::FExtraRange &extra : colorset->Extra)
				identity &=
				    RampIndexRange(main, extra.RangeStart, extra.RangeEnd, extra.FirstColor, extra.LastColor);
			main->Inactive = identity;
			usedSet = true;
		}
	}
	if (!usedSet)
	{
		const float count = float(end - start + 1);
		if (game & (GAMETYPE_DOOM | GAMETYPE_STRIFE | GAMETYPE_CHEX))
		{
			// Saturation climbs towards s while value falls. For 16 entries with s and v at 1,
			// saturation goes from 0.77 to about 0.99 and value from 1.1, clamped to 1, down to
			// about 0.22.
			float sv = s - 0.23f, vv = v + 0.1f;
			for (int i = start; i <= end; i++)
			{
				PutRampHSV(main, i, h, std::clamp(sv, 0.f, 1.f), std::clamp(vv, 0.f, 1.f));
				sv += 0.23f / count;
				vv += -0.94112f / count;
			}
		}
		else if (game & GAMETYPE_HERETIC)
		{
			// Here brightness rises with the index, from v - 0.235 to just under v + 0.184, at
			// constant saturation.
			for (int k = 0; k < int(count); k++)
			{
				const float V = std::clamp(float(k) * (0.418916f / count) + v - 0.2352937f, 0.f, 1.f);
				PutRampHSV(main, start + k, h, s, V);
			}
		}
		else if (game & GAMETYPE_HEXEN)
		{
			// The floor keeps some shading in the ramp when the chosen colour is black.
			const float vv = std::max(v, 0.1f);
			if (strcmp(skin.Sprite, "PLAY") == 0)
			{
				static const float T[9] = {0.28f, 0.32f, 0.38f, 0.42f, 0.47f, 0.5f, 0.58f, 0.71f, 0.83f};
				for (int k = 0; k < int(count); k++)
				{
					// Spreads the nine steps over the length of the range: with 22 entries, k = 21
					// gives 189 / 22 = 8, the last step.
					const int index = k == 0 ? 0 : int(9 * k / int(count));
					PutRampHSV(main, start + k, h, s, T[index] * vv);
				}
			}
			else
			{
				// Other sprites vary saturation too: the last step has saturation 0, so the ramp
				// ends in a colourless highlight.
				static const float S[18] = {0.95f, 0.96f, 0.89f, 0.97f, 0.97f, 1.f,   1.f,   1.f,   0.97f,
				                            0.99f, 0.87f, 0.77f, 0.69f, 0.62f, 0.57f, 0.47f, 0.43f, 0.f};
				static const float W[18] = {0.16f, 0.19f, 0.22f, 0.25f, 0.31f, 0.35f, 0.38f, 0.41f, 0.47f,
				                            0.54f, 0.6f,  0.65f, 0.71f, 0.77f, 0.83f, 0.89f, 0.94f, 1.f};
				for (int k = 0; k < int(count); k++)
				{
					const int index = k == 0 ? 0 : int(18 * k / int(count));
					PutRampHSV(main, start + k, h, S[index] * s, W[index] * vv);
				}
			}
		}
	}
	if (alternate == nullptr) return;
	if (game & GAMETYPE_HERETIC)
	{
		// These indices are fixed, whatever range the skin uses. Saturation stays at the cap s2
		// for the low ones, then falls to at most about 0.223 at 168, while value grows up to a
		// limit of 1.
		const float s2 = std::min(1.f, 1.3f * s), v2 = std::min(1.f, 1.3f * v);
		for (int k = 145; k <= 168; k++)
		{
			const float V = std::min(1.f, (float(k - 144) * 0.0489f + 0.2102f) * v2);
			const float S = std::min(s2, 0.8965f - float(k - 161) * 0.0962f);
			PutRampHSV(alternate, k, h, S, V);
			if (pillar == nullptr) continue;
			float hb, sb, vb, r, g, b;
			BaseHSV(k, hb, sb, vb);
			// The pillar keeps four fifths of the palette entry's own brightness, so its original
			// shading shows through the tint.
			HSVtoRGB(&r, &g, &b, h, S, 0.2f * V + 0.8f * vb);
			const int ir = std::clamp(int(r * 255), 0, 255), ig = std::clamp(int(g * 255), 0, 255),
			          ib = std::clamp(int(b * 255), 0, 255);
			pillar->Remap[k] = uint8_t(GamePalette.BestColor(ir, ig, ib));
			pillar->Palette[k] = 0xFF000000u | uint32_t(ir) << 16 | uint32_t(ig) << 8 | uint32_t(ib);
		}
	}
	else if (game & GAMETYPE_HEXEN)
	{
		// A set applied to exactly these entries is reused as it is; otherwise the base palette's
		// saturation and value are scaled by s and v under the new hue.
		if (usedSet && start == 164 && end == 185)
		{
			*alternate = *main;
		}
		else
		{
			for (int k = 164; k <= 185; k++)
			{
				float hb, sb, vb;
				BaseHSV(k, hb, sb, vb);
				PutRampHSV(alternate, k, h, s * sb, v * vb);
			}
		}
	}
}

void R_PlayerRampFromColor(uint32_t rgb, const FPlayerRampColorSet *colorset, const FPlayerRampSkin &skin,
                           FColorRemap *main)
{
	// With a colour set the colour matters only when its lump is too short to be used, and then
	// it is the set's representative colour byte taken as a blue.
	const uint32_t color = colorset != nullptr ? colorset->RepresentativeColor : rgb;
	float h, s, v;
	RGBtoHSV(float((color >> 16) & 255) / 255.f, float((color >> 8) & 255) / 255.f,
	         float(color & 255) / 255.f, &h, &s, &v);
	R_MakePlayerRamp(colorset, skin, main, nullptr, nullptr, h, s, v);
}

uint8_t ForeignSkinRemap[256];
uint32_t ForeignSkinPalette[256];

void R_LoadForeignSkinPalette(const char *lump)
{
	const FileData data = fileSystem.ReadFile(fileSystem.GetNumForName(lump));
	const uint8_t *bytes = data.bytes();
	const size_t size = data.size();
	for (int i = 0; i < 256; i++)
	{
		// A lump shorter than a palette leaves its missing colours black.
		const size_t at = size_t(i) * 3;
		// All three bytes must exist: in a 767-byte lump, colour 255 starts at 765 and 767 < 767
		// fails, so it turns black.
		const bool inside = at + 2 < size;
		const uint8_t r = inside ? bytes[at] : 0, g = inside ? bytes[at + 1] : 0,
		              b = inside ? bytes[at + 2] : 0;
		ForeignSkinRemap[i] = uint8_t(FindNearestColor(GamePalette.BaseColors, r, g, b, 0, 256));
		ForeignSkinPalette[i] = (uint32_t(r) << 16) | (uint32_t(g) << 8) | b;
	}
}
