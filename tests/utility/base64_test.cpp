// Base64Encode into a TDynArray (count includes the NUL) and Base64Decode's stopping rules:
// padding, foreign characters, a full destination and the zero fill after the last byte.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "framework/utility/base64.h"
#include "framework/utility/dynarray.h"

namespace
{
	std::string Encoded(const std::string &data)
	{
		TDynArray<char> out;
		Base64Encode(out, data.data(), data.size());
		EXPECT_GT(out.Count, 0u);
		EXPECT_EQ(out.Array[out.Count - 1], '\0');
		return std::string(out.Array, out.Count - 1);
	}

	// Decodes into a buffer of `size` bytes pre-filled with 0xEE, so untouched bytes show.
	std::string Decoded(const char *text, size_t size)
	{
		std::string buffer(size + 4, '\xEE');
		Base64Decode(buffer.data(), size, text);
		return buffer;
	}
} // namespace

TEST(Base64, EncodesWithPaddingAndATerminator)
{
	struct
	{
		const char *In, *Out;
	} cases[] = {
	    {"", ""},
	    {"a", "YQ=="},
	    {"ab", "YWI="},
	    {"abc", "YWJj"},
	    {"foobar", "Zm9vYmFy"},
	    {"\xff\xfe\xfd", "//79"},
	    {"\xfb\xef", "++8="},
	};
	for (const auto &c : cases)
	{
		EXPECT_EQ(Encoded(c.In), c.Out) << c.In;
	}
	TDynArray<char> out;
	Base64Encode(out, "abc", 3);
	EXPECT_EQ(out.Count, 5u);
	// The array is emptied first.
	Base64Encode(out, "a", 1);
	EXPECT_EQ(std::string(out.Array), "YQ==");
	EXPECT_EQ(out.Count, 5u);
	Base64Encode(out, nullptr, 0);
	EXPECT_EQ(out.Count, 1u);
}

TEST(Base64, DecodeFillsTheRestWithZeros)
{
	EXPECT_EQ(Decoded("YWJj", 5), std::string("abc\0\0\xEE\xEE\xEE\xEE", 9));
	EXPECT_EQ(Decoded("YQ==", 3), std::string("a\0\0\xEE\xEE\xEE\xEE", 7));
	EXPECT_EQ(Decoded("YWI", 3), std::string("ab\0\xEE\xEE\xEE\xEE", 7));
	// A lone final character holds no byte.
	EXPECT_EQ(Decoded("YWJjY", 4), std::string("abc\0\xEE\xEE\xEE\xEE", 8));
	EXPECT_EQ(Decoded("", 2), std::string("\0\0\xEE\xEE\xEE\xEE", 6));
}

TEST(Base64, DecodeStopsAtTheFirstForeignCharacter)
{
	EXPECT_EQ(Decoded("YWJj YWJj", 6), std::string("abc\0\0\0\xEE\xEE\xEE\xEE", 10));
	EXPECT_EQ(Decoded("YWJj\nYWJj", 6), std::string("abc\0\0\0\xEE\xEE\xEE\xEE", 10));
	EXPECT_EQ(Decoded("YQ==YWJj", 4), std::string("a\0\0\0\xEE\xEE\xEE\xEE", 8));
}

TEST(Base64, DecodeNeverWritesPastTheDestination)
{
	// Full after one group: nothing more, not even zeros.
	EXPECT_EQ(Decoded("YWJjYWJj", 3), std::string("abc\xEE\xEE\xEE\xEE", 7));
	// Full inside a group.
	EXPECT_EQ(Decoded("YWJjYWJj", 2), std::string("ab\xEE\xEE\xEE\xEE", 6));
	EXPECT_EQ(Decoded("YWJjYQ==", 4), std::string("abca\xEE\xEE\xEE\xEE", 8));
	EXPECT_EQ(Decoded("YWJj", 0), std::string("\xEE\xEE\xEE\xEE", 4));
}

TEST(Base64, RoundTripsEveryByteValue)
{
	std::string all;
	for (int i = 0; i < 256; i++)
	{
		all += char(i);
	}
	for (size_t len : {size_t(0), size_t(1), size_t(2), size_t(255), size_t(256)})
	{
		std::string data = all.substr(0, len);
		std::string text = Encoded(data);
		std::string back(len, '\x55');
		Base64Decode(back.data(), len, text.c_str());
		EXPECT_EQ(back, data) << len;
	}
}
