// Writes Interplay MVE files for the tests: the signature, chunks of opcodes, and the opcodes
// the decoder reads (timer, audio and video buffers, palette, decoding map, video data, show
// frame, audio data), plus random 8x8 blocks of every video opcode whose motion stays inside the
// frame. Header-only.
#pragma once

#include <cstdint>
#include <random>
#include <utility>
#include <vector>

namespace MveWriter
{
	struct FOp
	{
		int Type = 0, Version = 0;
		std::vector<uint8_t> Payload;
	};
	struct FChunk
	{
		int Type = 3;
		std::vector<FOp> Ops;
	};

	inline void Put16(std::vector<uint8_t> &out, unsigned v)
	{
		out.push_back(uint8_t(v));
		out.push_back(uint8_t(v >> 8));
	}
	inline void Put32(std::vector<uint8_t> &out, uint32_t v)
	{
		Put16(out, v & 0xFFFF);
		Put16(out, v >> 16);
	}

	inline std::vector<uint8_t> Build(const std::vector<FChunk> &chunks)
	{
		static const uint8_t head[26] = {'I',  'n',  't',  'e',  'r',  'p',  'l',  'a', 'y',
		                                 ' ',  'M',  'V',  'E',  ' ',  'F',  'i',  'l', 'e',
		                                 0x1A, 0x00, 0x1A, 0x00, 0x00, 0x01, 0x33, 0x11};
		std::vector<uint8_t> out;
		out.reserve(1 << 16);
		for (uint8_t b : head)
			out.push_back(b);
		for (const FChunk &chunk : chunks)
		{
			std::vector<uint8_t> body;
			for (const FOp &op : chunk.Ops)
			{
				Put16(body, unsigned(op.Payload.size()));
				body.push_back(uint8_t(op.Type));
				body.push_back(uint8_t(op.Version));
				body.insert(body.end(), op.Payload.begin(), op.Payload.end());
			}
			Put16(out, unsigned(body.size()));
			Put16(out, unsigned(chunk.Type));
			out.insert(out.end(), body.begin(), body.end());
		}
		return out;
	}

	inline FOp Timer(uint32_t rate, unsigned subdivision)
	{
		FOp op{0x02, 0, {}};
		Put32(op.Payload, rate);
		Put16(op.Payload, subdivision);
		return op;
	}
	// flags: bit 0 stereo, bit 1 16-bit, bit 2 compressed (version 1).
	inline FOp AudioBuffers(int version, unsigned flags, unsigned rate, uint32_t length)
	{
		FOp op{0x03, version, {}};
		Put16(op.Payload, 0);
		Put16(op.Payload, flags);
		Put16(op.Payload, rate);
		if (version == 0)
			Put16(op.Payload, length);
		else
			Put32(op.Payload, length);
		return op;
	}
	inline FOp VideoBuffers(unsigned widthBlocks, unsigned heightBlocks)
	{
		FOp op{0x05, 0, {}};
		Put16(op.Payload, widthBlocks);
		Put16(op.Payload, heightBlocks);
		Put16(op.Payload, 1);
		return op;
	}
	inline FOp Palette(unsigned first, const std::vector<uint8_t> &rgb6)
	{
		FOp op{0x0C, 0, {}};
		Put16(op.Payload, first);
		Put16(op.Payload, unsigned(rgb6.size() / 3));
		op.Payload.insert(op.Payload.end(), rgb6.begin(), rgb6.end());
		return op;
	}
	inline FOp Map(const std::vector<uint8_t> &map)
	{
		return {0x0F, 0, map};
	}
	// The block data after the 14-byte header the decoders skip.
	inline FOp Video(const std::vector<uint8_t> &blocks, unsigned width, unsigned height)
	{
		FOp op{0x11, 0, {}};
		Put16(op.Payload, 0);
		Put16(op.Payload, 0);
		Put16(op.Payload, 0);
		Put16(op.Payload, width);
		Put16(op.Payload, height);
		Put16(op.Payload, 1);
		Put16(op.Payload, 0);
		op.Payload.insert(op.Payload.end(), blocks.begin(), blocks.end());
		return op;
	}
	inline FOp Show()
	{
		FOp op{0x07, 0, {}};
		Put16(op.Payload, 0);
		Put16(op.Payload, 0);
		return op;
	}
	inline FOp Audio(unsigned sequence, unsigned mask, const std::vector<uint8_t> &data, unsigned samples)
	{
		FOp op{0x08, 0, {}};
		Put16(op.Payload, sequence);
		Put16(op.Payload, mask);
		Put16(op.Payload, samples * 2);
		op.Payload.insert(op.Payload.end(), data.begin(), data.end());
		return op;
	}
	inline FOp EndOfChunk()
	{
		return {0x01, 0, {}};
	}
	inline FOp EndOfStream()
	{
		return {0x00, 0, {}};
	}

	// The data of a block of opcode `op` at block (bx, by) of a frame of bw x bh blocks; the
	// motion of opcodes 2 to 5 is drawn until its source lies inside the frame. Returns false
	// when no motion of that kind fits (the caller picks another opcode).
	inline bool RandomBlock(int op, std::mt19937 &rng, int bx, int by, int bw, int bh,
	                        std::vector<uint8_t> &out)
	{
		auto byte = [&]() { return uint8_t(rng()); };
		auto inside = [&](int dx, int dy)
		{
			const int x = bx * 8 + dx, y = by * 8 + dy;
			return x >= 0 && y >= 0 && x + 8 <= bw * 8 && y + 8 <= bh * 8;
		};
		// Two colours in the order that selects the opcode's form: a <= b, or a > b.
		auto ordered = [&](bool lessOrEqual)
		{
			uint8_t a, b;
			do
			{
				a = byte();
				b = byte();
			} while (a == b);
			if (lessOrEqual ? a > b : a < b) std::swap(a, b);
			out.push_back(a);
			out.push_back(b);
		};
		auto bytes = [&](int n)
		{
			for (int i = 0; i < n; i++)
				out.push_back(byte());
		};
		switch (op)
		{
		case 0x0:
		case 0x1:
		case 0x6:
			return true;
		case 0x2:
		case 0x3:
			for (int tries = 0; tries < 64; tries++)
			{
				const int b = int(rng() % 256);
				int dx, dy;
				if (b < 56)
					dx = 8 + b % 7, dy = b / 7;
				else
					dx = -14 + (b - 56) % 29, dy = 8 + (b - 56) / 29;
				if (op == 0x3) dx = -dx, dy = -dy;
				if (inside(dx, dy))
				{
					out.push_back(uint8_t(b));
					return true;
				}
			}
			return false;
		case 0x4:
			for (int tries = 0; tries < 64; tries++)
			{
				const uint8_t b = byte();
				if (inside((b & 15) - 8, (b >> 4) - 8))
				{
					out.push_back(b);
					return true;
				}
			}
			return false;
		case 0x5:
			for (int tries = 0; tries < 64; tries++)
			{
				const int8_t dx = int8_t(int(rng() % 33) - 16), dy = int8_t(int(rng() % 33) - 16);
				if (inside(dx, dy))
				{
					out.push_back(uint8_t(dx));
					out.push_back(uint8_t(dy));
					return true;
				}
			}
			return false;
		case 0x7:
			if (rng() & 1)
			{
				ordered(true);
				bytes(8);
			}
			else
			{
				ordered(false);
				bytes(2);
			}
			return true;
		case 0x8:
			if (rng() & 1)
			{
				ordered(true);
				bytes(2);
				for (int q = 0; q < 3; q++)
					bytes(4);
			}
			else
			{
				ordered(false);
				bytes(4);
				ordered((rng() & 1) != 0);
				bytes(4);
			}
			return true;
		case 0x9:
		{
			const bool first = (rng() & 1) != 0, second = (rng() & 1) != 0;
			ordered(first);
			ordered(second);
			bytes(first && second ? 16 : first ? 4 : 8);
			return true;
		}
		case 0xA:
			if (rng() & 1)
			{
				ordered(true);
				bytes(2 + 4);
				for (int q = 0; q < 3; q++)
					bytes(8);
			}
			else
			{
				ordered(false);
				bytes(2 + 8);
				ordered((rng() & 1) != 0);
				bytes(2 + 8);
			}
			return true;
		case 0xB:
			bytes(64);
			return true;
		case 0xC:
			bytes(16);
			return true;
		case 0xD:
			bytes(4);
			return true;
		case 0xE:
			bytes(1);
			return true;
		case 0xF:
			bytes(2);
			return true;
		default:
			return false;
		}
	}
} // namespace MveWriter
