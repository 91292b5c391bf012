// Conversions of archive member names to UTF-8 and their normalisation: the form every entry
// name is stored in (FResourceFile::MakeEntryName), the UTF-16 names of 7z archives and the code
// page 437 names of old DOS archives. The normalisation is utf8proc's.
#pragma once

#include <cstdint>
#include <vector>

namespace FileSys
{
	// A malloc'd copy in NFC with case folding; null when the text is not valid UTF-8. The
	// caller frees the result with free().
	char *NormalizeUtf8(const char *text);
	// Appends the UTF-8 encoding of the code point; surrogates (0xD800-0xDFFF) become U+FFFD.
	void AppendUtf8(uint32_t codepoint, std::vector<char> &buffer);
	// Replace the buffer's contents with the UTF-8 text and a terminating zero. Unpaired
	// surrogates become U+FFFD.
	void Utf16ToUtf8(const uint16_t *text, std::vector<char> &buffer);
	void Cp437ToUtf8(const char *text, std::vector<char> &buffer);
} // namespace FileSys
