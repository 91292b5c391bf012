// Entry-name normalisation through utf8proc, and the UTF-16 and code page 437 conversions of
// archive member names.
#include "common/filesystem/unicodenames.h"

#include <utf8proc.h>

namespace FileSys
{
	namespace
	{
		// Code page 437, bytes 0x80 to 0xFF.
		const uint16_t Cp437High[128] = {
		    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF,
		    0x00EE, 0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
		    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA,
		    0x00F1, 0x00D1, 0x00AA, 0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
		    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557,
		    0x255D, 0x255C, 0x255B, 0x2510, 0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
		    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559,
		    0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
		    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4, 0x03A6, 0x0398, 0x03A9, 0x03B4,
		    0x221E, 0x03C6, 0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,
		    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
		};
	} // namespace

	// The result is allocated by utf8proc with malloc, so the caller owns it and must release it
	// with free. Null means the text could not be mapped, for instance because it is not valid
	// UTF-8.
	char *NormalizeUtf8(const char *text)
	{
		utf8proc_uint8_t *result = nullptr;
		// NULLTERM makes the length argument of 0 irrelevant, as the text is read up to its zero
		// byte. COMPOSE and CASEFOLD make names compare equal across spellings: "E" followed by
		// U+0301 becomes the single character U+00E9.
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
		// Surrogates are not valid in UTF-8, so a lone one becomes the replacement character.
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
			// Three bytes carry 4, 6 and 6 bits: U+2592 becomes E2 96 92.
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
				// Reading p[1] stays within the text, since *p is not the terminator.
				if (p[1] >= 0xDC00 && p[1] <= 0xDFFF)
				{
					// The pair D83D DE00 gives 0xF400 + 0x200 + 0x10000, which is U+1F600.
					unit = (unit - 0xD800) * 0x400 + (p[1] - 0xDC00) + 0x10000;
					p++;
				}
				else
				{
					unit = 0xFFFD;
				}
			}
			// A low surrogate without a high one arrives here unchanged and is replaced by
			// AppendUtf8.
			AppendUtf8(unit, buffer);
		}
		// The terminator counts in the buffer's size, which is therefore one more than the text's
		// length.
		buffer.push_back(0);
	}

	void Cp437ToUtf8(const char *text, std::vector<char> &buffer)
	{
		buffer.clear();
		for (const char *p = text; *p != 0; p++)
		{
			// Without the unsigned cast, a signed char above 0x7F would be negative and miss the
			// table.
			const uint8_t c = uint8_t(*p);
			// Byte 0x82 reads entry 2, U+00E9.
			AppendUtf8(c < 0x80 ? c : Cp437High[c - 0x80], buffer);
		}
		buffer.push_back(0);
	}
} // namespace FileSys
