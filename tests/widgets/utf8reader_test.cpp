// The toolkit's UTF-8 cursor: decoding, lengths of broken sequences, and moving back.
#include "widgets/core/utf8reader.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
	struct DecodeCase
	{
		std::string text;
		uint32_t character;
		size_t length;
	};

	TEST(UTF8Reader, DecodesFirstCharacterAndItsLength)
	{
		const DecodeCase cases[] = {
		    {"A", 'A', 1},
		    {"\xC3\xA9", 0xE9, 2},
		    {"\xE2\x82\xAC", 0x20AC, 3},
		    {"\xF0\x9F\x98\x80", 0x1F600, 4},
		    {"\xA9", '?', 1},         // a stray continuation byte
		    {"\xE2", '?', 1},         // its continuation bytes missing at the end
		    {"\xE2\x41\x42", '?', 1}, // a lead byte followed by ordinary bytes
		    {"\xC0\x80", 0, 2},       // an overlong zero, returned as decoded
		    {"\xF8\x88\x80\x80\x80", 0x200000, 5},
		};
		for (const DecodeCase &c : cases)
		{
			UTF8Reader reader(c.text.data(), c.text.size());
			EXPECT_EQ(reader.Character(), c.character) << c.text;
			EXPECT_EQ(reader.CharacterLength(), c.length) << c.text;
		}
	}

	TEST(UTF8Reader, WalksCharactersForwardAndBack)
	{
		const std::string text = "A\xC3\xA9\xF0\x9F\x98\x80z";
		UTF8Reader reader(text.data(), text.size());
		EXPECT_EQ(reader.Character(), 'A');
		reader.Next();
		EXPECT_EQ(reader.Position(), 1u);
		EXPECT_EQ(reader.Character(), 0xE9u);
		reader.Next();
		EXPECT_EQ(reader.Position(), 3u);
		reader.Next();
		EXPECT_EQ(reader.Position(), 7u);
		reader.Prev();
		EXPECT_EQ(reader.Position(), 3u) << "back from after a four-byte sequence lands on its lead byte";
		reader.MoveTo(100);
		EXPECT_TRUE(reader.IsEnd());
		reader.Prev();
		EXPECT_EQ(reader.Position(), 7u) << "past the end, back lands on the last character";
		reader.MoveTo(0);
		reader.Prev();
		EXPECT_EQ(reader.Position(), 0u);
	}

	TEST(UTF8Reader, AtTheEndGivesNothingAndStays)
	{
		const std::string text = "ab";
		UTF8Reader reader(text.data(), text.size());
		reader.MoveTo(2);
		EXPECT_TRUE(reader.IsEnd());
		EXPECT_EQ(reader.Character(), 0u);
		EXPECT_EQ(reader.CharacterLength(), 0u);
		reader.Next();
		EXPECT_EQ(reader.Position(), 2u);
	}

	TEST(UTF8Reader, AlignsIntoASequenceButNotPastItsAnnouncedLength)
	{
		const std::string text = "x\xE2\x82\xAC";
		UTF8Reader reader(text.data(), text.size());
		reader.MoveTo(3);
		reader.AlignToCharacterStart();
		EXPECT_EQ(reader.Position(), 1u);

		// A two-byte lead followed by three continuation bytes: the last one stands alone.
		const std::string longer = "\xC3\xA9\xA9\xA9";
		UTF8Reader broken(longer.data(), longer.size());
		broken.MoveTo(3);
		broken.AlignToCharacterStart();
		EXPECT_EQ(broken.Position(), 3u);
		broken.MoveTo(1);
		broken.AlignToCharacterStart();
		EXPECT_EQ(broken.Position(), 0u);
	}
} // namespace
