// Entry-name normalisation through utf8proc, and the UTF-16 and code page 437 conversions of
// archive member names.
#include "framework/filesystem/unicodenames.h"

#include <utf8proc.h>

#include <cstdint>
#include <cstdlib>

#include "framework/utility/utf8.h"

namespace FileSys
{
	char *NormalizeUtf8(const char *text)
	{
		// Text of ASCII alone is its own composed form, and its case folding lowers A to Z only:
		// the answer utf8proc gives, for a hundredth of its cost (every member name of every
		// archive mounted at start-up passes here).
		size_t length = 0;
		while (text[length] != 0 && (uint8_t(text[length]) & 0x80) == 0)
			length++;
		if (text[length] == 0)
		{
			char *copy = static_cast<char *>(malloc(length + 1));
			if (copy == nullptr) return nullptr;
			for (size_t i = 0; i <= length; i++)
				copy[i] = text[i] >= 'A' && text[i] <= 'Z' ? char(text[i] + ('a' - 'A')) : text[i];
			return copy;
		}
		utf8proc_uint8_t *result = nullptr;
		const auto options =
		    utf8proc_option_t(UTF8PROC_NULLTERM | UTF8PROC_STABLE | UTF8PROC_COMPOSE | UTF8PROC_CASEFOLD);
		if (utf8proc_map(reinterpret_cast<const utf8proc_uint8_t *>(text), 0, &result, options) < 0)
		{
			return nullptr;
		}
		return reinterpret_cast<char *>(result);
	}

	void AppendUtf8(uint32_t codepoint, std::vector<char> &buffer)
	{
		if (codepoint >= 0xD800 && codepoint <= 0xDFFF) codepoint = 0xFFFD;
		if (codepoint < 0x80)
		{
			buffer.push_back(char(codepoint));
		}
		else if (codepoint < 0x800)
		{
			buffer.push_back(char(0xC0 | (codepoint >> 6)));
			buffer.push_back(char(0x80 | (codepoint & 0x3F)));
		}
		else if (codepoint < 0x10000)
		{
			buffer.push_back(char(0xE0 | (codepoint >> 12)));
			buffer.push_back(char(0x80 | ((codepoint >> 6) & 0x3F)));
			buffer.push_back(char(0x80 | (codepoint & 0x3F)));
		}
		else
		{
			buffer.push_back(char(0xF0 | ((codepoint >> 18) & 0x07)));
			buffer.push_back(char(0x80 | ((codepoint >> 12) & 0x3F)));
			buffer.push_back(char(0x80 | ((codepoint >> 6) & 0x3F)));
			buffer.push_back(char(0x80 | (codepoint & 0x3F)));
		}
	}

	void Utf16ToUtf8(const uint16_t *text, std::vector<char> &buffer)
	{
		buffer.clear();
		for (const uint16_t *p = text; *p != 0; p++)
		{
			uint32_t unit = *p;
			if (unit >= 0xD800 && unit <= 0xDBFF)
			{
				if (p[1] >= 0xDC00 && p[1] <= 0xDFFF)
				{
					unit = (unit - 0xD800) * 0x400 + (p[1] - 0xDC00) + 0x10000;
					p++;
				}
				else
				{
					unit = 0xFFFD;
				}
			}
			AppendUtf8(unit, buffer);
		}
		buffer.push_back(0);
	}

	void Cp437ToUtf8(const char *text, std::vector<char> &buffer)
	{
		buffer.clear();
		for (const char *p = text; *p != 0; p++)
		{
			const uint8_t c = uint8_t(*p);
			AppendUtf8(c < 0x80 ? c : CodePage437ToUnicode(c), buffer);
		}
		buffer.push_back(0);
	}
} // namespace FileSys
