// A cursor over a UTF-8 byte string: the canvas walks code points with it to find glyphs and the
// line editor moves by whole characters. Broken sequences read as '?' one byte long, so any byte
// string can be walked.
#pragma once

#include <cstddef>
#include <cstdint>

class UTF8Reader
{
public:
	UTF8Reader(const char *text, size_t size) : position(0), size(size), text(text) {}

	bool IsEnd() const { return position >= size; }
	uint32_t Character() const;
	size_t CharacterLength() const;
	void Next() { position += CharacterLength(); }
	void Prev();
	void AlignToCharacterStart();
	size_t Position() const { return position; }
	// No check: IsEnd tells afterwards whether the position lies past the text.
	void MoveTo(size_t newPosition) { position = newPosition; }

private:
	static int TrailingBytes(uint8_t lead);
	static bool IsContinuation(uint8_t byte) { return (byte & 0xC0) == 0x80; }
	uint8_t At(size_t index) const { return static_cast<uint8_t>(text[index]); }

	size_t position;
	size_t size;
	const char *text;
};
