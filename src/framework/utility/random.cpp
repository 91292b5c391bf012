// The SFMT-607 generator and the list of named generators (random.h). The core is the
// published SIMD-oriented Fast Mersenne Twister computed on plain 32-bit words; its outputs must
// match the reference bit for bit, since demos and savegames carry them.
#include "framework/utility/random.h"

#include <array>
#include <cstring>
#include <strings.h>

#include "framework/utility/printf.h"

uint32_t rngseed;
bool use_staticrng;
uint32_t staticrngseed;

namespace
{
	// The SFMT parameter set of Mersenne exponent 607.
	constexpr int POS1 = 2;
	constexpr int SL1 = 15;
	constexpr int SL2 = 3; // bytes
	constexpr int SR1 = 13;
	constexpr int SR2 = 3; // bytes
	constexpr uint32_t MSK[4] = {0xfdff37ffu, 0xef7f3f7du, 0xff777b7du, 0x7ff7fb2fu};
	constexpr uint32_t PARITY[4] = {0x00000001u, 0x00000000u, 0x00000000u, 0x5986f054u};

	// One 128-bit word as four 32-bit words, least significant first.
	using W128 = uint32_t[4];

	void RShift128(W128 out, const uint32_t *in, int shift)
	{
		const uint64_t th = (uint64_t(in[3]) << 32) | in[2];
		const uint64_t tl = (uint64_t(in[1]) << 32) | in[0];
		const uint64_t oh = th >> (shift * 8);
		uint64_t ol = tl >> (shift * 8);
		ol |= th << (64 - shift * 8);
		out[0] = uint32_t(ol);
		out[1] = uint32_t(ol >> 32);
		out[2] = uint32_t(oh);
		out[3] = uint32_t(oh >> 32);
	}

	void LShift128(W128 out, const uint32_t *in, int shift)
	{
		const uint64_t th = (uint64_t(in[3]) << 32) | in[2];
		const uint64_t tl = (uint64_t(in[1]) << 32) | in[0];
		uint64_t oh = th << (shift * 8);
		const uint64_t ol = tl << (shift * 8);
		oh |= tl >> (64 - shift * 8);
		out[0] = uint32_t(ol);
		out[1] = uint32_t(ol >> 32);
		out[2] = uint32_t(oh);
		out[3] = uint32_t(oh >> 32);
	}

	// r = a ^ (a << SL2 bytes) ^ ((b >> SR1) & MSK) ^ (c >> SR2 bytes) ^ (d << SL1). r may be a.
	void DoRecursion(uint32_t *r, const uint32_t *a, const uint32_t *b, const uint32_t *c, const uint32_t *d)
	{
		W128 x, y;
		LShift128(x, a, SL2);
		RShift128(y, c, SR2);
		for (int k = 0; k < 4; k++)
		{
			r[k] = a[k] ^ x[k] ^ ((b[k] >> SR1) & MSK[k]) ^ y[k] ^ (d[k] << SL1);
		}
	}

	uint32_t Func1(uint32_t x)
	{
		return (x ^ (x >> 27)) * 1664525u;
	}

	uint32_t Func2(uint32_t x)
	{
		return (x ^ (x >> 27)) * 1566083941u;
	}

	constexpr std::array<uint32_t, 256> MakeCRCTable()
	{
		std::array<uint32_t, 256> table{};
		for (uint32_t n = 0; n < 256; n++)
		{
			uint32_t c = n;
			for (int k = 0; k < 8; k++)
			{
				c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
			}
			table[n] = c;
		}
		return table;
	}
	// Constant: generators in other units hash their names during static initialisation.
	constexpr std::array<uint32_t, 256> CRCTable = MakeCRCTable();

	// Plain zero-initialised storage: the list exists before the first generator is constructed.
	constinit FNamedRNG *RNGList = nullptr;

	// The generators FindOrCreate made; deleted at exit (each unlinks itself).
	struct FOwnedGenerators
	{
		TDynArray<FNamedRNG *> List;
		~FOwnedGenerators()
		{
			for (FNamedRNG *rng : List)
				delete rng;
			List.Clear();
			List.ShrinkToFit();
		}
	};
	constinit FOwnedGenerators OwnedGenerators;
} // namespace

FNamedRNG pr_exrandom("EX_Random");
FNamedRNG M_Random;

uint32_t RNGNameCRC(const char *name)
{
	uint32_t crc = 0xFFFFFFFFu;
	for (const unsigned char *p = reinterpret_cast<const unsigned char *>(name); *p != 0; p++)
	{
		crc = CRCTable[(crc ^ *p) & 0xFF] ^ (crc >> 8);
	}
	return crc ^ 0xFFFFFFFFu;
}

// ---- the SFMT core ----

uint64_t FSFMTGenerator::GenRand64()
{
	if (uint32_t(idx) >= uint32_t(N32))
	{
		GenRandAll();
		idx = 0;
	}
	// An odd index reads the pair that holds state words idx - 1 and idx.
	const int pair = idx / 2;
	idx += 2;
	return uint64_t(state[pair * 2]) | (uint64_t(state[pair * 2 + 1]) << 32);
}

void FSFMTGenerator::GenRandAll()
{
	const uint32_t *r1 = &state[(N - 2) * 4];
	const uint32_t *r2 = &state[(N - 1) * 4];
	int i;
	for (i = 0; i < N - POS1; i++)
	{
		DoRecursion(&state[i * 4], &state[i * 4], &state[(i + POS1) * 4], r1, r2);
		r1 = r2;
		r2 = &state[i * 4];
	}
	for (; i < N; i++)
	{
		DoRecursion(&state[i * 4], &state[i * 4], &state[(i + POS1 - N) * 4], r1, r2);
		r1 = r2;
		r2 = &state[i * 4];
	}
}

void FSFMTGenerator::GenRandArray(uint32_t *array, int size)
{
	const uint32_t *r1 = &state[(N - 2) * 4];
	const uint32_t *r2 = &state[(N - 1) * 4];
	int i, j;
	for (i = 0; i < N - POS1; i++)
	{
		DoRecursion(&array[i * 4], &state[i * 4], &state[(i + POS1) * 4], r1, r2);
		r1 = r2;
		r2 = &array[i * 4];
	}
	for (; i < N; i++)
	{
		DoRecursion(&array[i * 4], &state[i * 4], &array[(i + POS1 - N) * 4], r1, r2);
		r1 = r2;
		r2 = &array[i * 4];
	}
	for (; i < size - N; i++)
	{
		DoRecursion(&array[i * 4], &array[(i - N) * 4], &array[(i + POS1 - N) * 4], r1, r2);
		r1 = r2;
		r2 = &array[i * 4];
	}
	for (j = 0; j < 2 * N - size; j++)
	{
		memcpy(&state[j * 4], &array[(j + size - N) * 4], 16);
	}
	for (; i < size; i++, j++)
	{
		DoRecursion(&array[i * 4], &array[(i - N) * 4], &array[(i + POS1 - N) * 4], r1, r2);
		r1 = r2;
		r2 = &array[i * 4];
		memcpy(&state[j * 4], &array[i * 4], 16);
	}
}

void FSFMTGenerator::FillArray32(uint32_t *array, int size)
{
	GenRandArray(array, size / 4);
	idx = N32;
}

void FSFMTGenerator::FillArray64(uint64_t *array, int size)
{
	// The 64-bit outputs are pairs of 32-bit words, low first; on this little-endian target the
	// array's memory is the same sequence of 32-bit words.
	static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__);
	GenRandArray(reinterpret_cast<uint32_t *>(array), size / 2);
	idx = N32;
}

void FSFMTGenerator::InitGenRand(uint32_t seed)
{
	state[0] = seed;
	for (int i = 1; i < N32; i++)
	{
		state[i] = 1812433253u * (state[i - 1] ^ (state[i - 1] >> 30)) + uint32_t(i);
	}
	idx = N32;
	PeriodCertification();
}

void FSFMTGenerator::InitByArray(const uint32_t *key, int length)
{
	constexpr int size = N32;
	constexpr int lag = 3;
	constexpr int mid = (size - lag) / 2;

	memset(state, 0x8b, sizeof(state));
	int count = length + 1 > N32 ? length + 1 : N32;
	uint32_t r = Func1(state[0] ^ state[mid] ^ state[N32 - 1]);
	state[mid] += r;
	r += uint32_t(length);
	state[mid + lag] += r;
	state[0] = r;
	count--;
	int i = 1, j = 0;
	for (; j < count && j < length; j++)
	{
		r = Func1(state[i] ^ state[(i + mid) % N32] ^ state[(i + N32 - 1) % N32]);
		state[(i + mid) % N32] += r;
		r += key[j] + uint32_t(i);
		state[(i + mid + lag) % N32] += r;
		state[i] = r;
		i = (i + 1) % N32;
	}
	for (; j < count; j++)
	{
		r = Func1(state[i] ^ state[(i + mid) % N32] ^ state[(i + N32 - 1) % N32]);
		state[(i + mid) % N32] += r;
		r += uint32_t(i);
		state[(i + mid + lag) % N32] += r;
		state[i] = r;
		i = (i + 1) % N32;
	}
	for (j = 0; j < N32; j++)
	{
		r = Func2(state[i] + state[(i + mid) % N32] + state[(i + N32 - 1) % N32]);
		state[(i + mid) % N32] ^= r;
		r -= uint32_t(i);
		state[(i + mid + lag) % N32] ^= r;
		state[i] = r;
		i = (i + 1) % N32;
	}
	idx = N32;
	PeriodCertification();
}

void FSFMTGenerator::PeriodCertification()
{
	uint32_t inner = 0;
	for (int i = 0; i < 4; i++)
	{
		inner ^= state[i] & PARITY[i];
	}
	for (int i = 16; i > 0; i >>= 1)
	{
		inner ^= inner >> i;
	}
	if (inner & 1) return;
	for (int i = 0; i < 4; i++)
	{
		uint32_t work = 1;
		for (int j = 0; j < 32; j++)
		{
			if (work & PARITY[i])
			{
				state[i] ^= work;
				return;
			}
			work <<= 1;
		}
	}
}

// ---- named generators ----

FNamedRNG::FNamedRNG()
{
	NameCRC = 0;
	Next = RNGList;
	RNGList = this;
	SeedFrom(0);
}

FNamedRNG::FNamedRNG(const char *name)
{
	NameCRC = RNGNameCRC(name);
	// Before the first with an equal or greater CRC: a later generator of an equal CRC goes
	// ahead of the earlier ones.
	FNamedRNG **link = &RNGList;
	while (*link != nullptr && (*link)->NameCRC < NameCRC)
	{
		link = &(*link)->Next;
	}
	Next = *link;
	*link = this;
	SeedFrom(0);
}

FNamedRNG::~FNamedRNG()
{
	for (FNamedRNG **link = &RNGList; *link != nullptr; link = &(*link)->Next)
	{
		if (*link == this)
		{
			*link = Next;
			break;
		}
	}
}

void FNamedRNG::SeedFrom(uint32_t seed)
{
	const uint32_t key[2] = {NameCRC, seed};
	InitByArray(key, 2);
}

void FNamedRNG::ReseedAll()
{
	for (FNamedRNG *rng = RNGList; rng != nullptr; rng = rng->Next)
	{
		rng->SeedFrom(rngseed);
	}
}

void FNamedRNG::Reseed(int seed)
{
	SeedFrom(uint32_t(seed));
}

FNamedRNG *FNamedRNG::First()
{
	return RNGList;
}

FNamedRNG *FNamedRNG::FindOrCreate(const char *name)
{
	const uint32_t crc = RNGNameCRC(name);
	if (crc == 0) return &pr_exrandom;

	FNamedRNG *rng = RNGList;
	while (rng != nullptr && rng->NameCRC < crc)
	{
		rng = rng->Next;
	}
	if (rng != nullptr && rng->NameCRC == crc) return rng;

	rng = new FNamedRNG(name);
	OwnedGenerators.List.Push(rng);
	return rng;
}

void FNamedRNG::GetSavedStates(TDynArray<FRNGSavedState> &states)
{
	for (FNamedRNG *rng = RNGList; rng != nullptr; rng = rng->Next)
	{
		if (rng->NameCRC == 0) continue;
		FRNGSavedState saved;
		saved.NameCRC = rng->NameCRC;
		saved.HasIndex = true;
		saved.Index = rng->idx;
		saved.HasWords = true;
		for (uint32_t word : rng->state)
			saved.Words.Push(word);
		states.Push(std::move(saved));
	}
}

void FNamedRNG::RestoreSavedStates(const TDynArray<FRNGSavedState> &states)
{
	ReseedAll();
	for (const FRNGSavedState &saved : states)
	{
		// Unnamed generators are never saved: a CRC of 0 can only come from a damaged savegame.
		if (saved.NameCRC == 0) continue;
		FNamedRNG *rng = RNGList;
		while (rng != nullptr && rng->NameCRC != saved.NameCRC)
		{
			rng = rng->Next;
		}
		if (rng == nullptr) continue;
		if (saved.HasIndex) rng->idx = saved.Index;
		if (saved.HasWords)
		{
			const unsigned n = saved.Words.Size() < unsigned(N32) ? saved.Words.Size() : unsigned(N32);
			for (unsigned i = 0; i < n; i++)
				rng->state[i] = saved.Words[i];
		}
	}
}

// ---- the "rngseed" command ----

namespace
{
	// Leading decimal digits after an optional sign, wrapping modulo 2^32 like a 32-bit value.
	uint32_t ParseSeed(const char *text)
	{
		bool negative = false;
		if (*text == '+' || *text == '-')
		{
			negative = *text == '-';
			text++;
		}
		uint32_t value = 0;
		for (; *text >= '0' && *text <= '9'; text++)
		{
			value = value * 10u + uint32_t(*text - '0');
		}
		return negative ? 0u - value : value;
	}
} // namespace

void RngSeedCommand(int argc, const char *const *argv)
{
	if (argc < 2)
	{
		Printf("Usage: rngseed get|set|clear\n");
		return;
	}
	const char *sub = argv[1];
	if (strcasecmp(sub, "get") == 0)
	{
		Printf("rngseed is %d\n", int(rngseed));
	}
	else if (strcasecmp(sub, "set") == 0)
	{
		if (argc < 3)
		{
			Printf("You need to specify a value to set\n");
			return;
		}
		staticrngseed = ParseSeed(argv[2]);
		use_staticrng = true;
		Printf("Static rngseed %d will be set for next game\n", int(staticrngseed));
	}
	else if (strcasecmp(sub, "clear") == 0)
	{
		use_staticrng = false;
		Printf("Static rngseed cleared\n");
	}
}
