// Random numbers for the simulation: FSFMTGenerator is the SFMT-607 core, FNamedRNG a generator
// with a name. Every subsystem declares its own named generators at file scope; all of them sit in
// one list ordered by the CRC-32 of their names and are seeded together from the game seed
// `rngseed`, so a game replays from its seed (demos, network play) and continues from a savegame.
// The "rngseed" console command (console/foundationcommands.cpp) runs RngSeedCommand.
#pragma once

#include <cstdint>

#include "framework/utility/dynarray.h"

class FSFMTGenerator
{
public:
	static constexpr int N = 5;       // 128-bit words of state
	static constexpr int N32 = N * 4; // the same in 32-bit words
	static constexpr int N64 = N * 2;

	// The next 32-bit output; callers reduce it themselves (a random byte is its low 8 bits).
	uint32_t GenRand32()
	{
		// Unsigned, so that any index outside the state, a negative one from a damaged savegame
		// included, regenerates the state as 20 does.
		if (uint32_t(idx) >= uint32_t(N32))
		{
			GenRandAll();
			idx = 0;
		}
		return state[idx++];
	}

	// Two consecutive outputs as one, the even-indexed one low. idx should be even.
	uint64_t GenRand64();

	// Fill the caller's array by block generation. size must be a multiple of 4 (of 2 for the
	// 64-bit form) and at least GetMinArraySize32() (GetMinArraySize64()). Afterwards the next
	// single draw regenerates the state.
	void FillArray32(uint32_t *array, int size);
	void FillArray64(uint64_t *array, int size);
	static constexpr int GetMinArraySize32() { return N32; }
	static constexpr int GetMinArraySize64() { return N64; }

	// Both leave idx at 20, so the first draw after seeding regenerates the state.
	void InitGenRand(uint32_t seed);
	void InitByArray(const uint32_t *key, int length);

	// Index of the next output in the state, 0 to 20; 20 means used up.
	int32_t idx = N32;
	// 5 words of 128 bits, least significant 32 bits first.
	uint32_t state[N32] = {};

protected:
	void GenRandAll();
	void GenRandArray(uint32_t *array, int count128);
	void PeriodCertification();
};

// One generator's entry in a savegame's "rngs" array.
struct FRNGSavedState
{
	uint32_t NameCRC = 0;
	bool HasIndex = false; // keys missing from the savegame leave the values as they were
	int32_t Index = 0;
	bool HasWords = false;
	TDynArray<uint32_t> Words; // the state words in order; only the first 20 are used
};

class FNamedRNG : public FSFMTGenerator
{
public:
	// An unnamed generator: never saved, seeded from {0, seed}.
	FNamedRNG();
	// The name is case-sensitive: its CRC ties saved states to the generator.
	explicit FNamedRNG(const char *name);
	~FNamedRNG();
	FNamedRNG(const FNamedRNG &) = delete;
	FNamedRNG &operator=(const FNamedRNG &) = delete;

	// Every generator from rngseed (the game-flow code calls it at start-up and for a new game).
	static void ReseedAll();
	// This generator from {its name CRC, seed} (the scripts' random-seed function).
	void Reseed(int seed);
	// The generator of a name, made (and kept until exit) when there is none; the empty name gives
	// the built-in "EX_Random". Never null.
	static FNamedRNG *FindOrCreate(const char *name);

	// The savegame (src/game/savegame.cpp, above this library) writes "rngseed" and the "rngs"
	// records through the serializer and rests on these.
	// Every generator with a name, in list order, with its CRC, index and 20 state words:
	static void GetSavedStates(TDynArray<FRNGSavedState> &states);
	// With rngseed already read from the savegame: reseeds every generator from it, then hands
	// each record to the first generator in list order with its CRC. Records of unknown CRCs are
	// ignored; no period certification follows.
	static void RestoreSavedStates(const TDynArray<FRNGSavedState> &states);

	// The list, for walking it: ascending by unsigned CRC, unnamed generators at the head.
	static FNamedRNG *First();

	FNamedRNG *Next = nullptr;
	uint32_t NameCRC = 0;

private:
	void SeedFrom(uint32_t seed);
};

// CRC-32 of the zlib polynomial and conventions, starting from 0, over the bytes of a text.
uint32_t RNGNameCRC(const char *name);

extern uint32_t rngseed;
// Ask the game-flow code to start the next game from staticrngseed.
extern bool use_staticrng;
extern uint32_t staticrngseed;

// The built-in generator named "EX_Random", and the unnamed one for the engine's own draws that
// need no saving (effects, sounds).
extern FNamedRNG pr_exrandom;
extern FNamedRNG M_Random;

// The body of the "rngseed" console command; argv[0] is the command's name.
void RngSeedCommand(int argc, const char *const *argv);
