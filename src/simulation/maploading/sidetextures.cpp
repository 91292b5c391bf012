// Texture names of sectors and sides, and the specials that reuse a side's three names for
// colours, colormaps, a 3D floor's alpha or a translucency map. Both the binary readers
// (maplumps.cpp) and the text-map reader resolve their names here.
#include <cctype>
#include <cstdlib>
#include <cstring>

#include "framework/filesystem/filesystem.h"
#include "simulation/maploading/maploader.h"
#include "framework/utility/printf.h"
#include "framework/utility/services/textureservice.h"

namespace
{
	// Use types and look-up flags of the texture manager.
	constexpr int USE_WALL = 1;
	constexpr int USE_FLAT = 2;
	constexpr int LOOKUP_FLAGS = 3;

	// Each unknown name is reported this many times, then summarised.
	constexpr int MISSING_REPORT_LIMIT = 20;

	// A translucency map: one 256 x 256 table of palette indexes.
	constexpr int TRANSLUCENCY_TABLE_SIZE = 65536;

	enum
	{
		SPECIAL_Sector_Set3DFloor = 160,
		SPECIAL_Static_Init = 190,
		SPECIAL_TranslucentLine = 208,
		SPECIAL_Transfer_Heights = 209,
	};

	const char *const SidePartNames[3] = {"top", "middle", "bottom"};

	// Counts one more use of an unknown name; true while it is still to be reported.
	bool CountMissing(MissingTextureTracker &missingtex, const char *name)
	{
		return ++missingtex[FString(name)] <= MISSING_REPORT_LIMIT;
	}

	bool IsHexDigit(char c)
	{
		return isxdigit(uint8_t(c)) != 0;
	}

	int HexValue(char c)
	{
		if (c >= '0' && c <= '9') return c - '0';
		return (toupper(uint8_t(c)) - 'A' + 10) & 15;
	}

	// The value of the leading hexadecimal digits of at most `limit` characters.
	uint32_t LeadingHex(const char *name, size_t limit, size_t *digits = nullptr)
	{
		uint32_t value = 0;
		size_t n = 0;
		while (n < limit && name[n] != 0 && IsHexDigit(name[n]))
		{
			value = value * 16 + uint32_t(HexValue(name[n]));
			n++;
		}
		if (digits != nullptr) *digits = n;
		return value;
	}
} // namespace

void MapLoader::SetSectorTexture(Sector *sector, int sectornum, int plane, const char *name,
                                 MissingTextureTracker &missingtex, bool truncate)
{
	char cut[9];
	if (truncate)
	{
		strncpy(cut, name, 8);
		cut[8] = 0;
		name = cut;
	}
	int tex = TextureService->CheckForTexture(name, USE_FLAT, LOOKUP_FLAGS);
	if (tex == -1)
	{
		if (CountMissing(missingtex, name))
		{
			Printf("\x1cGUnknown %s texture '\x1cI%s\x1cG' in sector %d\n",
			       plane == SECTOR_FLOOR ? "floor" : "ceiling", name, sectornum);
		}
		tex = TextureService->DefaultTexture();
	}
	// The change notices and the floor clip of touching things have no receiver while the map
	// loads: the level mesh is made at the end of loading and no thing is spawned yet.
	sector->SetTexture(plane, FTexHandle(tex));
}

void MapLoader::SetSideTexture(Side *side, int part, const char *name, MissingTextureTracker &missingtex)
{
	int tex = TextureService->CheckForTexture(name, USE_WALL, LOOKUP_FLAGS);
	if (tex == -1)
	{
		if (CountMissing(missingtex, name))
		{
			auto report = [&](const Line *ld)
			{
				for (int s = 0; s < 2; s++)
				{
					if (ld->sidedef[s] == side)
					{
						Printf("\x1cGUnknown %s texture '\x1cI%s\x1cG' on %s side of linedef %d\n",
						       SidePartNames[part], name, s == 0 ? "first" : "second",
						       int(ld - Level->lines.Data()));
					}
				}
			};
			// A binary map's side belongs to the one line it was made for; a text map's sides
			// are found from their lines.
			const unsigned sidenum = unsigned(side - Level->sides.Data());
			if (sidenum < sideOwner.Size() && sideOwner[sidenum] >= 0)
			{
				report(&Level->lines[unsigned(sideOwner[sidenum])]);
			}
			else if (side->linedef != nullptr)
			{
				report(side->linedef);
			}
			else
			{
				for (const Line &ld : Level->lines)
					report(&ld);
			}
		}
		tex = TextureService->DefaultTexture();
	}
	side->SetTexture(part, FTexHandle(tex));
}

void MapLoader::SetTextureOrColor(Side *side, int part, uint32_t *color, const char *name, bool *valid,
                                  bool isFog)
{
	*valid = false;
	const int tex = TextureService->CheckForTexture(name, USE_WALL, LOOKUP_FLAGS);
	if (tex != -1)
	{
		side->SetTexture(part, FTexHandle(tex));
		return;
	}
	const size_t len = strlen(name);
	if (name[0] != '#')
	{
		size_t digits;
		*color = LeadingHex(name, len, &digits);
		*valid = digits == len && digits >= 2 && digits <= 6;
		return;
	}
	if (len < 7)
	{
		side->SetTexture(part, FTexHandle(0));
		return;
	}
	uint32_t rgb = 0;
	for (int i = 1; i <= 6; i++)
		rgb = rgb * 16 + uint32_t(IsHexDigit(name[i]) ? HexValue(name[i]) : 0);
	int factor = 0;
	if (len >= 8)
	{
		const int c = toupper(uint8_t(name[7]));
		factor = c < 'A' ? 0 : c > 'Z' ? 25 : c - 'A';
	}
	if (isFog)
	{
		*color = rgb;
		*valid = true;
	}
	else if (factor != 0)
	{
		*color = (uint32_t(factor * 255 / 25) << 24) | rgb;
		*valid = true;
	}
}

void MapLoader::SetTextureOrColormap(Side *side, int part, int32_t *colormap, const char *name)
{
	*colormap = TextureService->FindColormapByName(name);
	if (*colormap == 0)
	{
		const int tex = TextureService->CheckForTexture(name, USE_WALL, LOOKUP_FLAGS);
		if (tex != -1)
		{
			side->SetTexture(part, FTexHandle(tex));
			return;
		}
		// Neither a colormap nor a texture: old maps give the colour as hexadecimal digits.
		*colormap = int32_t(LeadingHex(name, 8));
	}
	side->SetTexture(part, FTexHandle(0));
}

// A TranslucentLine's middle name in a Doom-format map may name a translucency table; true when
// it did (or was "TRANMAP") and the middle texture was dealt with.
static bool ReadTranslucencyName(Side *side, const char *name, int16_t *alpha)
{
	if (strncasecmp(name, "TRANMAP", 8) == 0)
	{
		side->SetTexture(SIDE_MID, FTexHandle(0));
		return true;
	}
	const int lump = fileSystem.CheckNumForName(name);
	if (lump <= 0 || fileSystem.GetLumpLength(lump) != TRANSLUCENCY_TABLE_SIZE) return false;
	FileData table = fileSystem.ReadFile(lump);
	if (table.size() != size_t(TRANSLUCENCY_TABLE_SIZE)) return false;
	const int amount = TextureService->GuessTranslucency(static_cast<const uint8_t *>(table.data()));
	if (amount < 0)
	{
		DebugPrintf(3, "%s appears to be additive translucency %d (%d%%)\n", name, -amount,
		            -amount * 100 / 255);
	}
	else
	{
		DebugPrintf(3, "%s appears to be translucency %d (%d%%)\n", name, amount, amount * 100 / 255);
	}
	*alpha = int16_t(amount);
	side->SetTexture(SIDE_MID, FTexHandle(0));
	return true;
}

void MapLoader::ProcessSideTextures(bool doomFormat, Side *side, Sector *sector, const char *const names[3],
                                    int special, int tag, int16_t *alpha, MissingTextureTracker &missingtex)
{
	const char *top = names[SIDE_TOP], *middle = names[SIDE_MID], *bottom = names[SIDE_BOTTOM];
	switch (special)
	{
	case SPECIAL_Sector_Set3DFloor:
		// "#n" on the control side is the 3D floor's alpha, kept as a negative texture.
		if (top[0] == '#')
		{
			side->SetTexture(SIDE_TOP, FTexHandle(-int32_t(strtol(top + 1, nullptr, 10))));
		}
		else
		{
			SetSideTexture(side, SIDE_TOP, top, missingtex);
		}
		SetSideTexture(side, SIDE_MID, middle, missingtex);
		SetSideTexture(side, SIDE_BOTTOM, bottom, missingtex);
		return;

	case SPECIAL_Static_Init:
	{
		uint32_t fog = 0, light = 0xffffff;
		bool fogValid, lightValid;
		SetTextureOrColor(side, SIDE_BOTTOM, &fog, bottom, &fogValid, true);
		SetTextureOrColor(side, SIDE_TOP, &light, top, &lightValid, false);
		SetSideTexture(side, SIDE_MID, middle, missingtex);
		if (lightValid || fogValid)
		{
			TDynArray<int32_t> tagged;
			SectorsWithTag(tag, tagged);
			for (int32_t s : tagged)
			{
				SectorColormap &colormap = Level->sectors[unsigned(s)].Colormap;
				if (lightValid)
				{
					colormap.LightColor = light & 0xffffff;
					colormap.BlendFactor = uint8_t(light >> 24);
				}
				if (fogValid) colormap.FadeColor = fog & 0xffffff;
			}
		}
		return;
	}

	case SPECIAL_TranslucentLine:
		if (doomFormat && ReadTranslucencyName(side, middle, alpha))
		{
			SetSideTexture(side, SIDE_TOP, top, missingtex);
			SetSideTexture(side, SIDE_BOTTOM, bottom, missingtex);
			return;
		}
		break;

	case SPECIAL_Transfer_Heights:
		if (sector != nullptr)
		{
			SetTextureOrColormap(side, SIDE_BOTTOM, &sector->bottommap, bottom);
			SetTextureOrColormap(side, SIDE_MID, &sector->midmap, middle);
			SetTextureOrColormap(side, SIDE_TOP, &sector->topmap, top);
			return;
		}
		break;

	default:
		break;
	}
	SetSideTexture(side, SIDE_MID, middle, missingtex);
	SetSideTexture(side, SIDE_TOP, top, missingtex);
	SetSideTexture(side, SIDE_BOTTOM, bottom, missingtex);
}

void MapLoader::ReportMissingTextures(MissingTextureTracker &missingtex)
{
	TMapIterator<FString, int32_t> it(missingtex);
	TMapIterator<FString, int32_t>::Pair *pair;
	while (it.Next(pair))
	{
		if (pair->Value > MISSING_REPORT_LIMIT)
		{
			Printf("\x1cGMissing texture '\x1cI%s\x1cG' is used %d more times\n", pair->Key.GetText(),
			       pair->Value - MISSING_REPORT_LIMIT);
		}
	}
}
