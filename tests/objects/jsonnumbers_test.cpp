// The exact number reader under the JSON documents: decimal texts to doubles, correctly rounded,
// and the integer kinds the documents give to whole numbers.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "framework/scriptruntime/objects/jsonnumbers.h"

namespace
{
	// Compares by bit pattern because == calls 0.0 and -0.0 equal; memcpy copies the bytes without
	// breaking the aliasing rules.
	uint64_t Bits(double d)
	{
		uint64_t u;
		memcpy(&u, &d, sizeof u);
		return u;
	}
} // namespace

TEST(JsonNumbers, DecimalTextsReadAsTheNearestDouble)
{
	struct Case
	{
		const char *text;
		uint64_t bits;
	};
	// 9007199254740993 is 2^53 + 1, midway between 2^53 and 2^53 + 2, and the tie goes to the even
	// mantissa, 2^53. A nonzero digit thirty places after the point makes the value more than
	// half, so the reader may not drop far digits. In the last case the leading zeros cancel
	// against e74 and leave exactly 1.0.
	const Case cases[] = {
	    {"0.1", 0x3FB999999999999Aull},
	    {"3.4028234663852886e+38", 0x47EFFFFFE0000000ull},
	    {"1.7976931348623157e308", 0x7FEFFFFFFFFFFFFFull},
	    {"2.2250738585072014E-308", 0x0010000000000000ull},
	    {"2.2250738585072011e-308", 0x000FFFFFFFFFFFFFull}, // the largest subnormal
	    {"4.9406564584124654e-324", 0x0000000000000001ull},
	    {"2.4703282292062328e-324", 0x0000000000000001ull}, // just above half the smallest: up
	    {"2.4703282292062327e-324", 0x0000000000000000ull}, // just below: down to zero
	    {"-0.0", 0x8000000000000000ull},
	    {"1e-400", 0x0000000000000000ull},
	    {"-1e-400", 0x8000000000000000ull},
	    {"0e999999999999", 0x0000000000000000ull},
	    // Halfway between two doubles, broken to even; then one digit far out tips it up.
	    {"9007199254740993", 0x4340000000000000ull},
	    {"9007199254740993.000000000000000000000000000001", 0x4340000000000001ull},
	    {"0.00000000000000000000000000000000000000000000000000000000000000000000000001e74",
	     0x3FF0000000000000ull},
	};
	for (const Case &c : cases)
	{
		// Starts at 42 so that an expected zero has to come from the call.
		double d = 42;
		ASSERT_TRUE(JSON_ExactDouble(c.text, strlen(c.text), &d)) << c.text;
		EXPECT_EQ(Bits(d), c.bits) << c.text;
	}
}

TEST(JsonNumbers, TooBigAndMalformedTextsAreRefused)
{
	// Overflow is refused, whereas underflow such as 1e-400 reads as zero. The twenty-digit
	// exponent does not fit 64 bits, so it must not wrap round into an acceptable one.
	for (const char *text :
	     {"1e309", "-1.8e308", "1.7976931348623159e308", "1e99999999999999999999", "", "-", "abc", "1e5x"})
	{
		double d = 42;
		EXPECT_FALSE(JSON_ExactDouble(text, strlen(text), &d)) << text;
		EXPECT_EQ(d, 42) << text;
	}
	// 17 digits and 292 zeros make a 309-digit whole part, so this is 1.7976931348623159e308
	// spelled without an exponent. The second text has the same length but equals the largest
	// double.
	const std::string wide = "17976931348623159" + std::string(292, '0') + ".5";
	double d = 42;
	EXPECT_FALSE(JSON_ExactDouble(wide.data(), wide.size(), &d));
	const std::string justBelow = "17976931348623157" + std::string(292, '0');
	EXPECT_TRUE(JSON_ExactDouble(justBelow.data(), justBelow.size(), &d));
	EXPECT_EQ(Bits(d), 0x7FEFFFFFFFFFFFFFull);
}

TEST(JsonNumbers, DocumentsTypeWholeNumbersByTheSmallestFittingKind)
{
	// The values sit on both sides of each kind's limit: 4294967295 is the last to fit 32 unsigned
	// bits, and 2^64 fits no integer kind, so it becomes a double. -0 becomes the integer 0 and
	// loses its sign.
	const std::string text = "[4294967295, 4294967296, -2147483648, -2147483649, 18446744073709551615,"
	                         " 18446744073709551616, -9223372036854775809, 7.5, -0]";
	FJsonDocument doc;
	ASSERT_TRUE(JSON_ParseDocument(doc, text.data(), text.size()));
	ASSERT_TRUE(doc.IsArray());
	const auto &a = doc.GetArray();
	ASSERT_EQ(a.Size(), 9u);
	EXPECT_TRUE(a[0].IsUint());
	EXPECT_EQ(a[0].GetUint(), 4294967295u);
	EXPECT_TRUE(!a[1].IsUint() && a[1].IsUint64() && a[1].IsInt64());
	EXPECT_TRUE(a[2].IsInt());
	EXPECT_EQ(a[2].GetInt(), INT32_MIN);
	EXPECT_TRUE(!a[3].IsInt() && a[3].IsInt64());
	EXPECT_EQ(a[3].GetInt64(), -2147483649ll);
	EXPECT_TRUE(a[4].IsUint64());
	EXPECT_EQ(a[4].GetUint64(), UINT64_MAX);
	EXPECT_TRUE(a[5].IsDouble());
	EXPECT_EQ(a[5].GetDouble(), 18446744073709551616.0);
	EXPECT_TRUE(a[6].IsDouble());
	EXPECT_TRUE(a[7].IsDouble());
	EXPECT_EQ(a[7].GetDouble(), 7.5);
	EXPECT_TRUE(a[8].IsInt());
	EXPECT_EQ(a[8].GetInt(), 0);
}

TEST(JsonNumbers, RefusedDocumentsReadAsNull)
{
	// One number out of range, or one without digits after its point or sign, refuses the whole
	// document.
	for (const std::string text : {"[1e400]", "{\"a\": 1.}", "[1, 2", "{\"a\":-}", "[1e99999999999]"})
	{
		FJsonDocument doc;
		EXPECT_FALSE(JSON_ParseDocument(doc, text.data(), text.size())) << text;
		EXPECT_TRUE(doc.IsNull()) << text;
	}
	// A parser that recursed once per bracket could run out of stack here before it could return
	// false.
	const std::string deep(100000, '[');
	FJsonDocument doc;
	EXPECT_FALSE(JSON_ParseDocument(doc, deep.data(), deep.size()));
}
