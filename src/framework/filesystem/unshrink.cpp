// Zip method 1 ("shrinking"): LZW with codes of 9 to 13 bits, a width-change control code and
// partial clearing of the code table instead of a full reset. Output goes straight into the
// caller's buffer of the known uncompressed size.
#include "framework/filesystem/shrinkimplode.h"

#include <cstring>
#include <memory>

#include "framework/utility/files.h"

namespace FileSys
{
	namespace
	{
		constexpr int MaxCodes = 8192;
		constexpr uint16_t FreeCode = 0x2000; // parent entry of a code not yet (or no longer) defined
		constexpr uint16_t Marked = 0x4000;   // temporary mark during a partial clear
		constexpr uint16_t ParentMask = 0x1FFF;

		struct UnshrinkState
		{
			uint16_t Parent[MaxCodes];
			uint8_t Final[MaxCodes];
			uint8_t Stack[MaxCodes];
			uint8_t InBuffer[256];

			FileReader *Input;
			size_t InputLeft;
			uint32_t InPos = 0, InFill = 0;
			uint32_t BitBuffer = 0, BitCount = 0;
			bool RanDry = false; // a code was read past the end of the data

			uint8_t NextByte()
			{
				if (InPos == InFill)
				{
					InPos = InFill = 0;
					if (InputLeft > 0)
					{
						size_t want = InputLeft < 8 ? InputLeft : 8;
						int64_t got = Input->Read(InBuffer, (int64_t)want);
						// A source shorter than announced dries up here; the rest reads as zeros.
						InputLeft = got < (int64_t)want ? 0 : InputLeft - want;
						InFill = got > 0 ? (uint32_t)got : 0;
					}
					if (InFill == 0)
					{
						RanDry = true;
						return 0;
					}
				}
				return InBuffer[InPos++];
			}

			uint32_t GetCode(uint32_t width)
			{
				while (BitCount < width)
				{
					BitBuffer |= uint32_t(NextByte()) << BitCount;
					BitCount += 8;
				}
				uint32_t code = BitBuffer & ((1u << width) - 1);
				BitBuffer >>= width;
				BitCount -= width;
				return code;
			}

			bool IsFree(uint32_t code) const { return code > 256 && (Parent[code] & FreeCode); }

			// Pushes the string of `code` onto the stack below `pos`, last character first, and
			// returns the new top. A chain can only loop in a damaged stream; the stack's size cuts
			// it off there.
			uint32_t Spell(uint32_t code, uint32_t pos)
			{
				while (code > 255 && pos > 1)
				{
					Stack[--pos] = Final[code];
					code = Parent[code] & ParentMask;
				}
				Stack[--pos] = uint8_t(code);
				return pos;
			}

			void PartialClear()
			{
				for (int c = 257; c < MaxCodes; c++)
				{
					if (!(Parent[c] & FreeCode))
					{
						uint32_t p = Parent[c] & ParentMask;
						if (p > 256)
						{
							Parent[p] |= Marked;
						}
					}
				}
				for (int c = 257; c < MaxCodes; c++)
				{
					if (Parent[c] & Marked)
					{
						Parent[c] &= ~Marked;
					}
					else
					{
						Parent[c] = FreeCode;
					}
				}
			}

			uint32_t FindFree(uint32_t from) const
			{
				while (from < MaxCodes && !(Parent[from] & FreeCode))
				{
					from++;
				}
				return from;
			}
		};
	} // namespace

	int Unshrink(uint8_t *out, size_t outsize, FileReader &in, size_t insize)
	{
		if (outsize == 0)
		{
			return 0;
		}
		auto s = std::make_unique<UnshrinkState>();
		s->Input = &in;
		s->InputLeft = insize;
		for (int c = 0; c < MaxCodes; c++)
		{
			s->Parent[c] = c < 256 ? 0 : FreeCode;
			s->Final[c] = uint8_t(c);
		}

		uint32_t width = 9;
		// The first code can only be a byte; anything else is damage and taken as its low byte.
		uint32_t prev = s->GetCode(width) & 0xFF;
		out[0] = uint8_t(prev);
		size_t outpos = 1;
		uint32_t nextFree = 257;

		while (outpos < outsize)
		{
			uint32_t code = s->GetCode(width);
			if (code == 256)
			{
				uint32_t control = s->GetCode(width);
				if (control == 1)
				{
					if (width < 13)
					{
						width++;
					}
				}
				else if (control == 2)
				{
					s->PartialClear();
					nextFree = s->FindFree(257);
				}
				continue;
			}

			uint32_t pos;
			if (s->IsFree(code))
			{
				// A code defined by this very step: the previous string plus its own first character.
				pos = s->Spell(prev, MaxCodes - 1);
				s->Stack[MaxCodes - 1] = s->Stack[pos];
			}
			else
			{
				pos = s->Spell(code, MaxCodes);
			}
			uint8_t first = s->Stack[pos];

			size_t len = MaxCodes - pos;
			if (len > outsize - outpos)
			{
				len = outsize - outpos;
			}
			memcpy(out + outpos, s->Stack + pos, len);
			outpos += len;

			if (nextFree < MaxCodes)
			{
				s->Parent[nextFree] = uint16_t(prev);
				s->Final[nextFree] = first;
				nextFree = s->FindFree(nextFree + 1);
			}
			prev = code;
		}
		return s->RanDry ? 1 : 0;
	}
} // namespace FileSys
