// The parts of the null services and the colour-text helpers that are more than a constant
// answer; the interfaces themselves are the headers beside this file.
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "framework/utility/services/drawer2dservice.h"
#include "framework/utility/services/fontservice.h"
#include "framework/utility/services/textureservice.h"
#include "framework/utility/services/translationservice.h"

FFont *SmallFont, *SmallFont2, *BigFont, *ConFont, *IntermissionFont, *NewConsoleFont, *NewSmallFont;
FFont *AlternativeSmallFont, *AlternativeBigFont, *OriginalSmallFont, *OriginalBigFont, *ActiveConsoleFont;
FFont *BigUpperFont;
bool generic_ui = false;
// Factors of at least 1 until the video mode sets them: code that divides by them stays defined.
int CleanXfac = 1, CleanYfac = 1, CleanWidth = 320, CleanHeight = 200;
int CleanXfac_1 = 1, CleanYfac_1 = 1, CleanWidth_1 = 320, CleanHeight_1 = 200;

TDynArray<FBrokenLines> FNullFontService::BreakLines(FFont *, int, const char *text, bool)
{
	TDynArray<FBrokenLines> lines;
	lines.Push(FBrokenLines{0, FString(text)});
	return lines;
}

int FNullFontService::ParseColorEscape(const uint8_t *&text)
{
	if (*text == '[')
	{
		while (*text != 0 && *text != ']')
		{
			text++;
		}
	}
	if (*text != 0)
	{
		text++;
	}
	return -1;
}

namespace
{
	int HexDigit(char c)
	{
		if (c >= '0' && c <= '9') return c - '0';
		if (c >= 'a' && c <= 'f') return c - 'a' + 10;
		if (c >= 'A' && c <= 'F') return c - 'A' + 10;
		return -1;
	}

	bool AllHex(const char *text, size_t length)
	{
		for (size_t i = 0; i < length; i++)
		{
			if (HexDigit(text[i]) < 0) return false;
		}
		return true;
	}
} // namespace

// Each of the three blank-separated numbers is cut to its low byte; anything else is black.
int V_ParseColorString(const char *text)
{
	if (text == nullptr) text = "";
	size_t len = strlen(text);
	if (text[0] == '#' && len == 4 && AllHex(text + 1, 3))
	{
		int r = HexDigit(text[1]), g = HexDigit(text[2]), b = HexDigit(text[3]);
		return (r * 17) << 16 | (g * 17) << 8 | (b * 17);
	}
	if (text[0] == '#' && len == 7 && AllHex(text + 1, 6))
	{
		return int(strtol(text + 1, nullptr, 16));
	}
	if (len == 6 && AllHex(text, 6))
	{
		return int(strtol(text, nullptr, 16));
	}
	int parts[3] = {0, 0, 0};
	const char *p = text;
	for (int i = 0; i < 3; i++)
	{
		while (*p == ' ' || *p == '\t')
			p++;
		char *end;
		long v = strtol(p, &end, 16);
		if (end == p) return 0;
		parts[i] = int(v & 255);
		p = end;
	}
	return parts[0] << 16 | parts[1] << 8 | parts[2];
}

int V_ColorFromString(const char *text)
{
	if (text == nullptr) text = "";
	FString named = TextureService->LookupColorName(text);
	return V_ParseColorString(named.IsEmpty() ? text : named.GetText());
}

// The fixed ids are the renderer's translation tables: 1 the players', 3 the standard ones (Ice
// is its seventh), 9 the rain pillars'; the table number sits above the 16-bit index.
int R_TranslationIDFromName(FName name)
{
	if (name == NAME_None)
	{
		return 0;
	}
	const char *text = name.GetChars();
	if (strcasecmp(text, "Ice") == 0)
	{
		return 0x30007;
	}
	auto numbered = [text](const char *prefix, size_t len) -> int
	{
		if (strncasecmp(text, prefix, len) == 0 && text[len] >= '1' && text[len] <= '8' && text[len + 1] == 0)
		{
			return text[len] - '1';
		}
		return -1;
	};
	if (int n = numbered("RainPillar", 10); n >= 0)
	{
		return 0x90000 + n;
	}
	if (int n = numbered("Player", 6); n >= 0)
	{
		return 0x10000 + n;
	}
	return TranslationService->FindTranslation(name);
}
