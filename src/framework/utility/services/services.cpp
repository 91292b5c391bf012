// The parts of the null services and the colour-text helpers that are more than a constant
// answer; the interfaces themselves are the headers beside this file.
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "framework/utility/services/drawer2dservice.h"
#include "framework/utility/services/fontservice.h"
#include "framework/utility/services/textureservice.h"
#include "framework/utility/services/translationservice.h"
#include "framework/utility/sourcelocation.h"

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
	bool AllHex(const char *text, size_t length)
	{
		for (size_t i = 0; i < length; i++)
		{
			if (!isxdigit(uint8_t(text[i]))) return false;
		}
		return true;
	}

	// One colour component from two characters; a bad digit makes it 0 with a "Bad hex number"
	// message at the script's line, when there is one.
	int HexPair(char high, char low, const FSourceLocation *where)
	{
		const char digits[3] = {high, low, 0};
		return ParseHexNumber(digits, where) & 255;
	}

	// Components split at blanks and control bytes, and at bytes above 0x7F as well: no such
	// byte reads as a digit.
	bool IsColorSeparator(char c)
	{
		return uint8_t(c) <= ' ' || uint8_t(c) > 0x7F;
	}
} // namespace

// Of each blank-separated component only the first two characters count (a single one stands
// for itself twice, "f" for "ff"); a missing component is 0, and any other "#" form is black.
int V_ParseColorString(const char *text, const FSourceLocation *where)
{
	if (text == nullptr) text = "";
	const size_t len = strlen(text);
	int parts[3] = {0, 0, 0};
	if (text[0] == '#')
	{
		// One pair after another, so that the warnings come in the order of the text.
		if (len != 7 && len != 4) return 0;
		const int step = len == 7 ? 2 : 1;
		for (int i = 0; i < 3; i++)
			parts[i] = HexPair(text[1 + i * step], text[step + i * step], where);
		return parts[0] << 16 | parts[1] << 8 | parts[2];
	}
	if (len == 6 && AllHex(text, 6)) return int(strtol(text, nullptr, 16));
	const char *p = text;
	for (int &part : parts)
	{
		while (*p != 0 && IsColorSeparator(*p))
			p++;
		const char *start = p;
		while (*p != 0 && !IsColorSeparator(*p))
			p++;
		if (p - start == 1)
			part = HexPair(start[0], start[0], where);
		else if (p > start)
			part = HexPair(start[0], start[1], where);
	}
	return parts[0] << 16 | parts[1] << 8 | parts[2];
}

int V_ColorFromString(const char *text, const FSourceLocation *where)
{
	if (text == nullptr) text = "";
	FString named = TextureService->LookupColorName(text);
	return V_ParseColorString(named.IsEmpty() ? text : named.GetText(), where);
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
