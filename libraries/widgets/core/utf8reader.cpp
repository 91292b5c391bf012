// The toolkit's UTF-8 cursor. Five- and six-byte forms, overlong forms and surrogates are
// accepted as decoded: the reader only has to walk text, never to validate it.
#include "widgets/core/utf8reader.h"

int UTF8Reader::TrailingBytes(uint8_t lead)
{
	if (lead < 0xC0)
		return 0;
	if (lead < 0xE0)
		return 1;
	if (lead < 0xF0)
		return 2;
	if (lead < 0xF8)
		return 3;
	if (lead < 0xFC)
		return 4;
	return 5;
}

uint32_t UTF8Reader::Character() const
{
	static const uint8_t payloadMask[6] = {0x7F, 0x1F, 0x0F, 0x07, 0x03, 0x01};
	if (IsEnd())
		return 0;
	uint8_t lead = At(position);
	int trailing = TrailingBytes(lead);
	if (trailing == 0)
		return lead < 0x80 ? lead : '?';
	if (size - position - 1 < static_cast<size_t>(trailing))
		return '?';
	uint32_t value = lead & payloadMask[trailing];
	for (int i = 1; i <= trailing; i++)
	{
		uint8_t byte = At(position + i);
		if (!IsContinuation(byte))
			return '?';
		value = (value << 6) | (byte & 0x3F);
	}
	return value;
}

size_t UTF8Reader::CharacterLength() const
{
	if (IsEnd())
		return 0;
	int trailing = TrailingBytes(At(position));
	if (size - position - 1 < static_cast<size_t>(trailing))
		return 1;
	for (int i = 1; i <= trailing; i++)
	{
		if (!IsContinuation(At(position + i)))
			return 1;
	}
	return trailing + 1;
}

void UTF8Reader::Prev()
{
	if (position > size)
		position = size;
	if (position == 0)
		return;
	position--;
	AlignToCharacterStart();
}

void UTF8Reader::AlignToCharacterStart()
{
	if (position >= size)
		return;
	size_t i = position;
	while (i > 0 && IsContinuation(At(i)))
		i--;
	// Continuation bytes running longer than their lead byte announces stay characters of their own.
	if (i + TrailingBytes(At(i)) >= position)
		position = i;
}
