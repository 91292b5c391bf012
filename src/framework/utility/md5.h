// MD5 message digest (RFC 1321): the checksum behind map identification, the IWAD and music
// checks and the console's checksum command. Readers are fed through MD5UpdateFromReader in the
// path helpers; everything here works on plain memory.
#pragma once

#include <cstddef>
#include <cstdint>

struct MD5Context
{
	uint32_t buf[4];   // the running state A, B, C, D
	uint32_t bytes[2]; // bytes fed so far, low word first
	uint32_t in[16];   // the partial 64-byte block

	MD5Context() { Init(); }

	void Init();
	void Update(const uint8_t *buffer, size_t length);
	// Writes the 16-byte digest and wipes the whole context; Init before reusing it.
	void Final(uint8_t digest[16]);

	// One 64-byte block step over `block` (16 little-endian words).
	static void Transform(uint32_t state[4], const uint32_t block[16]);
};
