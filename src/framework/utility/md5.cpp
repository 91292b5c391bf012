// MD5 as RFC 1321 defines it. The context layout (state, byte count, block buffer) is the one
// of the RFC's reference code; input bytes are gathered into the block buffer and fed to
// Transform 64 at a time, converted to little-endian words whatever the host order.
#include "framework/utility/md5.h"

#include <cstring>

namespace
{
	// n must lie between 1 and 31, as a shift by 32 is undefined; the steps below use 4 to 23.
	inline uint32_t RotateLeft(uint32_t x, int n)
	{
		return (x << n) | (x >> (32 - n));
	}

	// The block buffer holds raw bytes; Transform wants little-endian words.
	void BytesToWords(uint32_t *words, int count)
	{
		// Works in place: the four bytes of a word are read before that word is overwritten. Bytes
		// 01 02 03 04 become 0x04030201 on any host, so on a little-endian one nothing changes.
		auto *p = reinterpret_cast<const uint8_t *>(words);
		for (int i = 0; i < count; i++, p += 4)
		{
			words[i] =
			    uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
		}
	}
} // namespace

void MD5Context::Init()
{
	// The starting state MD5 prescribes; a different value here would change the digests.
	buf[0] = 0x67452301;
	buf[1] = 0xefcdab89;
	buf[2] = 0x98badcfe;
	buf[3] = 0x10325476;
	bytes[0] = 0;
	bytes[1] = 0;
	memset(in, 0, sizeof(in));
}

void MD5Context::Update(const uint8_t *buffer, size_t length)
{
	// Bytes already waiting in the block buffer.
	uint32_t used = bytes[0] & 0x3f;

	// A 64-bit sum, so a carry out of the low word reaches the high one. It has to be taken before
	// `length` is reduced below, and after `used` was read from the old count.
	uint64_t total = (uint64_t(bytes[1]) << 32 | bytes[0]) + length;
	bytes[0] = uint32_t(total);
	bytes[1] = uint32_t(total >> 32);

	auto *block = reinterpret_cast<uint8_t *>(in);
	uint32_t room = 64 - used;
	// Strictly less, so a block that is exactly filled is transformed at once: with 60 bytes
	// waiting and 4 arriving, room is 4 and the block is complete. The buffer therefore holds at
	// most 63 bytes between calls.
	if (length < room)
	{
		// An empty update may come with a null pointer, which memcpy must not be given even for
		// zero bytes.
		if (length > 0)
		{
			memcpy(block + used, buffer, length);
		}
		return;
	}
	memcpy(block + used, buffer, room);
	// The conversion overwrites the raw bytes, which is fine only because the block is complete
	// and will be refilled from its start.
	BytesToWords(in, 16);
	Transform(buf, in);
	buffer += room;
	length -= room;

	while (length >= 64)
	{
		// Going through the block buffer leaves the caller's data unchanged and puts no alignment
		// demand on it.
		memcpy(block, buffer, 64);
		BytesToWords(in, 16);
		Transform(buf, in);
		buffer += 64;
		length -= 64;
	}
	if (length > 0)
	{
		// The rest goes to the start of the buffer, where the next call looks for it: 150 bytes
		// fed to a fresh context leave 22, and 150 & 63 is 22.
		memcpy(block, buffer, length);
	}
}

void MD5Context::Final(uint8_t digest[16])
{
	auto *block = reinterpret_cast<uint8_t *>(in);
	// At most 63, so the padding byte always fits.
	uint32_t used = bytes[0] & 0x3f;

	// Padding: one 0x80 byte, zeros up to 56 bytes into a block, then the bit count.
	block[used++] = 0x80;
	uint32_t room = 64 - used;
	// The bit count needs the last 8 bytes. With 55 bytes waiting, the padding byte leaves room 8
	// and one block is enough; with 56 it leaves 7, so this block is zero-filled and processed,
	// and the count goes into another.
	if (room < 8)
	{
		memset(block + used, 0, room);
		BytesToWords(in, 16);
		Transform(buf, in);
		used = 0;
		room = 64;
	}
	memset(block + used, 0, room - 8);
	// Only 14 words, because the last two are stored as word values; converting them as well would
	// swap their bytes on a big-endian host.
	BytesToWords(in, 14);

	// The length is recorded in bits: 3 bytes of input give 24.
	uint64_t bits = (uint64_t(bytes[1]) << 32 | bytes[0]) << 3;
	in[14] = uint32_t(bits);
	in[15] = uint32_t(bits >> 32);
	Transform(buf, in);

	for (int i = 0; i < 4; i++)
	{
		// Low byte first whatever the host order, so a word 0x67452301 is written as 01 23 45 67.
		digest[i * 4 + 0] = uint8_t(buf[i]);
		digest[i * 4 + 1] = uint8_t(buf[i] >> 8);
		digest[i * 4 + 2] = uint8_t(buf[i] >> 16);
		digest[i * 4 + 3] = uint8_t(buf[i] >> 24);
	}
	// The context may have seen secret data; leave nothing of it behind.
	memset(static_cast<void *>(this), 0, sizeof(*this));
}

// A bitwise choice: y where x has a 1, z where it has a 0.
#define MD5_F1(x, y, z) (z ^ (x & (y ^ z)))
// The same choice steered by z: x where z has a 1, y where it has a 0.
#define MD5_F2(x, y, z) MD5_F1(z, x, y)
#define MD5_F3(x, y, z) (x ^ y ^ z)
#define MD5_F4(x, y, z) (y ^ (x | ~z))
// Overwrites w and leaves the other three alone. The calls rotate the order of the names (a, d, c,
// b) instead of moving values between variables, so the order of arguments is part of the
// algorithm.
#define MD5_STEP(f, w, x, y, z, data, s) (w = RotateLeft(w + f(x, y, z) + (data), s) + x)

// Expects words already converted by the caller, and changes `state` only at the very end.
void MD5Context::Transform(uint32_t state[4], const uint32_t block[16])
{
	uint32_t a = state[0];
	uint32_t b = state[1];
	uint32_t c = state[2];
	uint32_t d = state[3];

	// Round one takes the words in order, with rotations 7, 12, 17, 22 repeating.
	MD5_STEP(MD5_F1, a, b, c, d, block[0] + 0xd76aa478, 7);
	MD5_STEP(MD5_F1, d, a, b, c, block[1] + 0xe8c7b756, 12);
	MD5_STEP(MD5_F1, c, d, a, b, block[2] + 0x242070db, 17);
	MD5_STEP(MD5_F1, b, c, d, a, block[3] + 0xc1bdceee, 22);
	MD5_STEP(MD5_F1, a, b, c, d, block[4] + 0xf57c0faf, 7);
	MD5_STEP(MD5_F1, d, a, b, c, block[5] + 0x4787c62a, 12);
	MD5_STEP(MD5_F1, c, d, a, b, block[6] + 0xa8304613, 17);
	MD5_STEP(MD5_F1, b, c, d, a, block[7] + 0xfd469501, 22);
	MD5_STEP(MD5_F1, a, b, c, d, block[8] + 0x698098d8, 7);
	MD5_STEP(MD5_F1, d, a, b, c, block[9] + 0x8b44f7af, 12);
	MD5_STEP(MD5_F1, c, d, a, b, block[10] + 0xffff5bb1, 17);
	MD5_STEP(MD5_F1, b, c, d, a, block[11] + 0x895cd7be, 22);
	MD5_STEP(MD5_F1, a, b, c, d, block[12] + 0x6b901122, 7);
	MD5_STEP(MD5_F1, d, a, b, c, block[13] + 0xfd987193, 12);
	MD5_STEP(MD5_F1, c, d, a, b, block[14] + 0xa679438e, 17);
	MD5_STEP(MD5_F1, b, c, d, a, block[15] + 0x49b40821, 22);

	// Round two starts at word 1 and steps by 5 modulo 16: 1, 6, 11, 0 and so on.
	MD5_STEP(MD5_F2, a, b, c, d, block[1] + 0xf61e2562, 5);
	MD5_STEP(MD5_F2, d, a, b, c, block[6] + 0xc040b340, 9);
	MD5_STEP(MD5_F2, c, d, a, b, block[11] + 0x265e5a51, 14);
	MD5_STEP(MD5_F2, b, c, d, a, block[0] + 0xe9b6c7aa, 20);
	MD5_STEP(MD5_F2, a, b, c, d, block[5] + 0xd62f105d, 5);
	MD5_STEP(MD5_F2, d, a, b, c, block[10] + 0x02441453, 9);
	MD5_STEP(MD5_F2, c, d, a, b, block[15] + 0xd8a1e681, 14);
	MD5_STEP(MD5_F2, b, c, d, a, block[4] + 0xe7d3fbc8, 20);
	MD5_STEP(MD5_F2, a, b, c, d, block[9] + 0x21e1cde6, 5);
	MD5_STEP(MD5_F2, d, a, b, c, block[14] + 0xc33707d6, 9);
	MD5_STEP(MD5_F2, c, d, a, b, block[3] + 0xf4d50d87, 14);
	MD5_STEP(MD5_F2, b, c, d, a, block[8] + 0x455a14ed, 20);
	MD5_STEP(MD5_F2, a, b, c, d, block[13] + 0xa9e3e905, 5);
	MD5_STEP(MD5_F2, d, a, b, c, block[2] + 0xfcefa3f8, 9);
	MD5_STEP(MD5_F2, c, d, a, b, block[7] + 0x676f02d9, 14);
	MD5_STEP(MD5_F2, b, c, d, a, block[12] + 0x8d2a4c8a, 20);

	// Round three starts at word 5 and steps by 3 modulo 16: 5, 8, 11, 14.
	MD5_STEP(MD5_F3, a, b, c, d, block[5] + 0xfffa3942, 4);
	MD5_STEP(MD5_F3, d, a, b, c, block[8] + 0x8771f681, 11);
	MD5_STEP(MD5_F3, c, d, a, b, block[11] + 0x6d9d6122, 16);
	MD5_STEP(MD5_F3, b, c, d, a, block[14] + 0xfde5380c, 23);
	MD5_STEP(MD5_F3, a, b, c, d, block[1] + 0xa4beea44, 4);
	MD5_STEP(MD5_F3, d, a, b, c, block[4] + 0x4bdecfa9, 11);
	MD5_STEP(MD5_F3, c, d, a, b, block[7] + 0xf6bb4b60, 16);
	MD5_STEP(MD5_F3, b, c, d, a, block[10] + 0xbebfbc70, 23);
	MD5_STEP(MD5_F3, a, b, c, d, block[13] + 0x289b7ec6, 4);
	MD5_STEP(MD5_F3, d, a, b, c, block[0] + 0xeaa127fa, 11);
	MD5_STEP(MD5_F3, c, d, a, b, block[3] + 0xd4ef3085, 16);
	MD5_STEP(MD5_F3, b, c, d, a, block[6] + 0x04881d05, 23);
	MD5_STEP(MD5_F3, a, b, c, d, block[9] + 0xd9d4d039, 4);
	MD5_STEP(MD5_F3, d, a, b, c, block[12] + 0xe6db99e5, 11);
	MD5_STEP(MD5_F3, c, d, a, b, block[15] + 0x1fa27cf8, 16);
	MD5_STEP(MD5_F3, b, c, d, a, block[2] + 0xc4ac5665, 23);

	// Round four starts at word 0 and steps by 7 modulo 16: 0, 7, 14, 5.
	MD5_STEP(MD5_F4, a, b, c, d, block[0] + 0xf4292244, 6);
	MD5_STEP(MD5_F4, d, a, b, c, block[7] + 0x432aff97, 10);
	MD5_STEP(MD5_F4, c, d, a, b, block[14] + 0xab9423a7, 15);
	MD5_STEP(MD5_F4, b, c, d, a, block[5] + 0xfc93a039, 21);
	MD5_STEP(MD5_F4, a, b, c, d, block[12] + 0x655b59c3, 6);
	MD5_STEP(MD5_F4, d, a, b, c, block[3] + 0x8f0ccc92, 10);
	MD5_STEP(MD5_F4, c, d, a, b, block[10] + 0xffeff47d, 15);
	MD5_STEP(MD5_F4, b, c, d, a, block[1] + 0x85845dd1, 21);
	MD5_STEP(MD5_F4, a, b, c, d, block[8] + 0x6fa87e4f, 6);
	MD5_STEP(MD5_F4, d, a, b, c, block[15] + 0xfe2ce6e0, 10);
	MD5_STEP(MD5_F4, c, d, a, b, block[6] + 0xa3014314, 15);
	MD5_STEP(MD5_F4, b, c, d, a, block[13] + 0x4e0811a1, 21);
	MD5_STEP(MD5_F4, a, b, c, d, block[4] + 0xf7537e82, 6);
	MD5_STEP(MD5_F4, d, a, b, c, block[11] + 0xbd3af235, 10);
	MD5_STEP(MD5_F4, c, d, a, b, block[2] + 0x2ad7d2bb, 15);
	MD5_STEP(MD5_F4, b, c, d, a, block[9] + 0xeb86d391, 21);

	// Adding to the old state, rather than replacing it, chains this block to those before it. The
	// sums are meant to wrap at 32 bits.
	state[0] += a;
	state[1] += b;
	state[2] += c;
	state[3] += d;
}
