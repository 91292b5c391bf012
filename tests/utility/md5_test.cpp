// MD5Context against the RFC 1321 test suite, fed whole and in awkward pieces, and the
// context wipe that Final performs.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "framework/utility/md5.h"

namespace
{
	std::string Hex(const uint8_t digest[16])
	{
		static const char digits[] = "0123456789abcdef";
		std::string out;
		for (int i = 0; i < 16; i++)
		{
			out += digits[digest[i] >> 4];
			out += digits[digest[i] & 15];
		}
		return out;
	}

	std::string DigestOf(const std::string &text, size_t piece)
	{
		MD5Context ctx;
		ctx.Init();
		const auto *p = reinterpret_cast<const uint8_t *>(text.data());
		for (size_t done = 0; done < text.size(); done += piece)
		{
			ctx.Update(p + done, std::min(piece, text.size() - done));
		}
		uint8_t digest[16];
		ctx.Final(digest);
		return Hex(digest);
	}

	struct Vector
	{
		const char *Input;
		const char *Digest;
	};

	const Vector RfcSuite[] = {
	    {"", "d41d8cd98f00b204e9800998ecf8427e"},
	    {"a", "0cc175b9c0f1b6a831c399e269772661"},
	    {"abc", "900150983cd24fb0d6963f7d28e17f72"},
	    {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
	    {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
	    {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
	     "d174ab98d277d9f5a5611c2c9f419d9f"},
	    {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
	     "57edf4a22be3c955ac49da2e2107b67a"},
	};
} // namespace

TEST(MD5, RfcSuiteInOneUpdate)
{
	for (const auto &v : RfcSuite)
	{
		EXPECT_EQ(DigestOf(v.Input, 1 << 20), v.Digest) << "input '" << v.Input << "'";
	}
}

TEST(MD5, PiecesAcrossBlockBoundariesGiveTheSameDigest)
{
	for (const auto &v : RfcSuite)
	{
		for (size_t piece : {1, 3, 63, 64, 65})
		{
			EXPECT_EQ(DigestOf(v.Input, piece), v.Digest) << "input '" << v.Input << "' piece " << piece;
		}
	}
}

TEST(MD5, PaddingLengthsAroundTheLengthField)
{
	// 55 bytes fit the padding and length in one block, 56 need a second one; a million 'a'
	// exercises the byte count well past one word of bits.
	EXPECT_EQ(DigestOf(std::string(55, 'a'), 7), "ef1772b6dff9a122358552954ad0df65");
	EXPECT_EQ(DigestOf(std::string(56, 'a'), 7), "3b0c8ac703f828b04c6c197006d17218");
	EXPECT_EQ(DigestOf(std::string(64, 'a'), 64), "014842d480b571495a4a0363793f7367");
	EXPECT_EQ(DigestOf(std::string(1000000, 'a'), 4096), "7707d6ae4e027c70eea2a935c2296f21");
}

TEST(MD5, FinalWipesTheContext)
{
	MD5Context ctx;
	ctx.Init();
	ctx.Update(reinterpret_cast<const uint8_t *>("secret"), 6);
	uint8_t digest[16];
	ctx.Final(digest);

	MD5Context zero;
	memset(static_cast<void *>(&zero), 0, sizeof(zero));
	EXPECT_EQ(memcmp(&ctx, &zero, sizeof(ctx)), 0);

	// And Init makes it usable again.
	ctx.Init();
	ctx.Final(digest);
	EXPECT_EQ(Hex(digest), "d41d8cd98f00b204e9800998ecf8427e");
}
