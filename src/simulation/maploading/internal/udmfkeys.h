// What the text-map block readers share (udmf.cpp and the udmf*.cpp block files): the namespace
// masks, the flag-bit setters, the key comparisons, the specials that take names and the
// conversion of custom-key values; TMKEY opens one case of a block's key switch.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "simulation/maploading/internal/udmf.h"
#include "simulation/records/userkeys.h"

namespace TextMapKeys
{
	constexpr uint32_t NS_D = TMNS_DOOM, NS_X = TMNS_HEXEN, NS_S = TMNS_STRIFE, NS_K = TMNS_KORVA,
	                   NS_T = TMNS_KORVATRANSLATED, NS_V = TMNS_VAVOOM;

	inline void SetBit(uint32_t &flags, uint32_t bit, bool on)
	{
		flags = on ? flags | bit : flags & ~bit;
	}
	inline void SetBit16(uint16_t &flags, uint16_t bit, bool on)
	{
		flags = uint16_t(on ? flags | bit : flags & ~bit);
	}

	inline bool KeyIs(std::string_view text, std::string_view name)
	{
		if (text.size() != name.size()) return false;
		for (size_t i = 0; i < text.size(); i++)
		{
			char a = text[i], b = name[i];
			if (a >= 'A' && a <= 'Z') a = char(a + 32);
			if (b >= 'A' && b <= 'Z') b = char(b + 32);
			if (a != b) return false;
		}
		return true;
	}

	inline bool IsUserKey(std::string_view text)
	{
		return text.size() >= 5 && KeyIs(text.substr(0, 5), "user_");
	}

	// Specials that take a script name in their first argument, and a class name in their second.
	inline bool TakesScriptName(int special)
	{
		return special == 0 || special == 226 || (special >= 80 && special <= 85);
	}
	inline bool TakesClassName(int special)
	{
		switch (special)
		{
		case 0:
		case 134:
		case 135:
		case 136:
		case 137:
		case 139:
		case 175:
		case 178:
			return true;
		default:
			return false;
		}
	}

	// Fills `rec` with the value ReadKey left: the conversion every custom key uses.
	inline void ConvertUserValue(UserKey &rec, ETextMapToken kind, int64_t ival, double fval,
	                             const char *lastString)
	{
		switch (kind)
		{
		case TMTOK_INT:
			rec.type = USERKEY_INT;
			rec.intValue = int32_t(ival);
			rec.floatValue = double(ival);
			rec.stringValue = "";
			break;
		case TMTOK_FLOAT:
			rec.type = USERKEY_FLOAT;
			rec.intValue = fval >= 2147483647.0    ? INT32_MAX
			               : fval <= -2147483648.0 ? INT32_MIN
			                                       : int32_t(fval);
			rec.floatValue = fval;
			rec.stringValue = "";
			break;
		case TMTOK_TRUE:
		case TMTOK_FALSE:
			rec.type = USERKEY_INT;
			rec.intValue = kind == TMTOK_TRUE;
			rec.floatValue = kind == TMTOK_TRUE;
			rec.stringValue = "";
			break;
		default:
			rec.type = USERKEY_STRING;
			rec.intValue = int32_t(strtoll(lastString, nullptr, 0));
			rec.floatValue = strtod(lastString, nullptr);
			rec.stringValue = lastString;
			break;
		}
	}
} // namespace TextMapKeys

#define TMKEY(spell)                                                                                         \
	case TextMapKeyHash(spell):                                                                              \
		if (!KeyIs(key.text, spell)) break;                                                                  \
		key.spelling = spell;
