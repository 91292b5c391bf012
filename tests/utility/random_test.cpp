// Random-number generators: the SFMT core against pinned outputs, the named generators' list
// order and seeding, FindOrCreate, saving and restoring their states, and the "rngseed" command.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "framework/utility/random.h"
#include "framework/utility/printf.h"

namespace
{
	// The generator is taken by reference, so the draws move it on for good. A test that wants to
	// see coming numbers without using them up draws from a copy, as
	// SavedStatesContinueTheSequence does.
	std::vector<uint32_t> Draw(FSFMTGenerator &rng, int n)
	{
		std::vector<uint32_t> out;
		for (int i = 0; i < n; i++)
			out.push_back(rng.GenRand32());
		return out;
	}

	std::string Printed;
	// Text is appended, so one command's output may arrive in several prints; a test clears
	// Printed before the command whose output it compares.
	int Capture(int, const char *text)
	{
		Printed += text;
		return int(strlen(text));
	}

	// The print hook, rngseed and the static seed are globals that all tests of the process share,
	// so each test that changes them runs on this fixture.
	class RandomTest : public ::testing::Test
	{
	protected:
		void SetUp() override
		{
			OldHook = SetPrintStringHook(Capture);
			Printed.clear();
			OldSeed = rngseed;
		}
		void TearDown() override
		{
			SetPrintStringHook(OldHook);
			// This puts back the variable alone. Generators take up a seed when they are reseeded,
			// not when rngseed changes.
			rngseed = OldSeed;
			use_staticrng = false;
			staticrngseed = 0;
		}
		PrintStringFunc OldHook = nullptr;
		uint32_t OldSeed = 0;
	};
} // namespace

TEST(SFMTGenerator, PinnedOutputs)
{
	FSFMTGenerator rng;
	rng.InitGenRand(1234);
	// An index of 20 means that all 20 state words are spent: seeding fills the state, and the
	// first draw has to regenerate it before it can return a word.
	EXPECT_EQ(rng.idx, 20);
	const std::vector<uint32_t> fromWord = {1196421539, 2865311212, 3866479472, 2692900087, 3838928621,
	                                        3188765817, 2751632982, 3712143069, 549918413,  2026167923,
	                                        1600383423, 1164248707, 3597250909, 1646078700, 3597866549,
	                                        738391729,  1195673494, 320418194,  3419357688, 4060638541,
	                                        3132037965, 2907853147, 886556822,  1640020536, 2638235623};
	// 25 draws reach into a second block: words 1 to 20 come from the first regeneration, 21 to 25
	// from one that builds on its result.
	EXPECT_EQ(Draw(rng, 25), fromWord);

	const uint32_t key[4] = {0x1234, 0x5678, 0x9abc, 0xdef0};
	// The same object is seeded again while its index stands at 5, so this also shows that seeding
	// drops the old state and position.
	rng.InitByArray(key, 4);
	EXPECT_EQ(rng.idx, 20);
	const std::vector<uint32_t> fromArray = {1556592192, 2713881341, 1840174392, 3468073604, 2004354026,
	                                         1304494515, 366015052,  1011850603, 67279901,   1051755907,
	                                         1308953792, 1479381587, 1197340276, 2749666614, 1052362076,
	                                         168556043,  2392613760, 3444358776, 1926822224, 1889847275,
	                                         3381829651, 3127256300, 575892644,  690779511,  2177747339};
	EXPECT_EQ(Draw(rng, 25), fromArray);
}

// The state is regenerated on draws 1, 21, 41...: between them a draw is a plain read.
TEST(SFMTGenerator, RegeneratesEveryTwentyDraws)
{
	FSFMTGenerator rng;
	rng.InitGenRand(99);
	// This draw regenerates the state and returns word 0, so the snapshot below holds the block
	// that the next 19 draws read.
	rng.GenRand32();
	EXPECT_EQ(rng.idx, 1);
	uint32_t snapshot[20];
	memcpy(snapshot, rng.state, sizeof(snapshot));
	for (int i = 1; i < 20; i++)
		EXPECT_EQ(rng.GenRand32(), snapshot[i]);
	EXPECT_EQ(rng.idx, 20);
	// Using up the last word changes nothing yet; the block is replaced by the draw after it.
	EXPECT_EQ(memcmp(snapshot, rng.state, sizeof(snapshot)), 0);
	rng.GenRand32();
	EXPECT_NE(memcmp(snapshot, rng.state, sizeof(snapshot)), 0);
	EXPECT_EQ(rng.idx, 1);
}

TEST(SFMTGenerator, SixtyFourBitDrawsPairTheWords)
{
	FSFMTGenerator a, b;
	a.InitGenRand(7);
	b.InitGenRand(7);
	for (int i = 0; i < 30; i++)
	{
		// The two draws are separate statements because the operands of | have no fixed order of
		// evaluation, and the low word must be the first one drawn.
		const uint64_t lo = a.GenRand32();
		const uint64_t hi = a.GenRand32();
		EXPECT_EQ(b.GenRand64(), lo | (hi << 32));
	}
	// An odd index reads the pair that holds words idx - 1 and idx.
	b.idx = 5;
	// With index 5 no regeneration is due, so the state words named here are the same before and
	// after the call. The index still moves by two, from 5 to 7.
	EXPECT_EQ(b.GenRand64(), uint64_t(b.state[4]) | (uint64_t(b.state[5]) << 32));
	EXPECT_EQ(b.idx, 7);
}

// Block generation continues the same sequence the single draws give.
TEST(SFMTGenerator, FillArrayMatchesSingleDraws)
{
	FSFMTGenerator a, b;
	a.InitGenRand(1234);
	b.InitGenRand(1234);
	uint32_t block[40];
	a.FillArray32(block, 40);
	EXPECT_EQ(a.idx, 20);
	const std::vector<uint32_t> single = Draw(b, 40);
	EXPECT_EQ(std::vector<uint32_t>(block, block + 40), single);
	// The block call must also leave the state where 40 single draws leave it, or the sequences
	// would part here.
	EXPECT_EQ(Draw(a, 25), Draw(b, 25));

	uint64_t block64[12];
	a.InitGenRand(5);
	b.InitGenRand(5);
	// 12 values are 24 words, no multiple of the 20-word state: the single draws take ten values
	// from one block and two from the next.
	a.FillArray64(block64, 12);
	for (uint64_t v : block64)
		EXPECT_EQ(v, b.GenRand64());
}

TEST(NamedRNG, NameCRCIsTheZlibCRC32)
{
	EXPECT_EQ(RNGNameCRC(""), 0u);
	// 0xCBF43926 is the well-known check value of CRC-32 for these nine digits.
	EXPECT_EQ(RNGNameCRC("123456789"), 0xCBF43926u);
	EXPECT_EQ(RNGNameCRC("TryWalk"), 0xf43936d9u);
	EXPECT_EQ(RNGNameCRC("SpawnPuff"), 0x1223e6dcu);
}

// First draws with rngseed 0, computed once and pinned: they are part of every recorded demo.
TEST_F(RandomTest, NamedGeneratorsArePinnedAndIndependent)
{
	struct Case
	{
		const char *name;
		std::vector<uint32_t> first;
	};
	const Case cases[] = {
	    {"TryWalk", {2631217744, 4070274492, 777194617, 1309328196, 3358357893, 1506578102}},
	    {"SpawnPuff", {2023063534, 1494248894, 1134572064, 1493070377, 944951607, 2745379092}},
	    {"EX_Random", {4027113351, 708772854, 1655433964, 2782351345, 1429058274, 1730961191}},
	};
	rngseed = 0;
	for (const Case &c : cases)
	{
		// The generator lives for one round and leaves the list at its end, so the rounds do not
		// meet each other's generators.
		FNamedRNG rng(c.name);
		EXPECT_EQ(Draw(rng, 6), c.first) << c.name;
		// A reseed from the game seed starts the same sequence over.
		FNamedRNG::ReseedAll();
		EXPECT_EQ(Draw(rng, 6), c.first) << c.name;
	}

	// Two generators of one name draw the same numbers; another seed gives other numbers.
	FNamedRNG first("VerticalShadowAim"), second("VerticalShadowAim");
	// Equal names share a seed but no state: 30 draws from one do not move the other, whichever
	// argument is evaluated first.
	EXPECT_EQ(Draw(first, 30), Draw(second, 30));
	rngseed = 12345;
	FNamedRNG::ReseedAll();
	FNamedRNG tryWalk("TryWalk");
	tryWalk.Reseed(12345);
	EXPECT_NE(Draw(tryWalk, 6), cases[0].first);

	// Every seeding is the two-word key {name CRC, seed}.
	FSFMTGenerator plain;
	// The order of the key matters: the name's CRC comes first, then the seed.
	const uint32_t key[2] = {RNGNameCRC("TryWalk"), 12345};
	plain.InitByArray(key, 2);
	// Six draws were taken above, so the sequence has to be started over before it is compared.
	tryWalk.Reseed(12345);
	EXPECT_EQ(Draw(tryWalk, 25), Draw(plain, 25));
}

TEST_F(RandomTest, ListIsOrderedByCRC)
{
	FNamedRNG a("SpawnPuff"), b("TryWalk"), c("DoPlat"), unnamed;
	FNamedRNG equalFirst("Chase"), equalSecond("Chase");
	// The unnamed generator counts as CRC 0 and was created after a, b and c, so its place comes
	// from the sorting and not from the order of creation.
	EXPECT_EQ(FNamedRNG::First(), &unnamed);
	uint32_t last = 0;
	bool sawSecondBeforeFirst = false;
	for (FNamedRNG *rng = FNamedRNG::First(); rng != nullptr; rng = rng->Next)
	{
		// Equal neighbours are allowed, since both "Chase" generators carry one CRC.
		EXPECT_GE(rng->NameCRC, last);
		last = rng->NameCRC;
		if (rng == &equalSecond) sawSecondBeforeFirst = true;
		// A new generator goes in front of those with its CRC. That order decides which of them a
		// saved record reaches, as RestoringPartialAndOddRecords shows.
		if (rng == &equalFirst)
		{
			EXPECT_TRUE(sawSecondBeforeFirst);
		}
	}
}

TEST_F(RandomTest, DestroyedGeneratorsLeaveTheList)
{
	// The walk compares addresses and does not read through the wanted pointer, so it can be asked
	// about a generator that has been deleted.
	auto inList = [](FNamedRNG *wanted)
	{
		for (FNamedRNG *rng = FNamedRNG::First(); rng != nullptr; rng = rng->Next)
		{
			if (rng == wanted) return true;
		}
		return false;
	};
	auto *rng = new FNamedRNG("Quake");
	EXPECT_TRUE(inList(rng));
	delete rng;
	EXPECT_FALSE(inList(rng));
	// Taking one entry out must join its neighbours again, or the generators behind it would be
	// lost from the list.
	EXPECT_TRUE(inList(&pr_exrandom));
	EXPECT_TRUE(inList(&M_Random));
}

TEST_F(RandomTest, FindOrCreate)
{
	EXPECT_EQ(FNamedRNG::FindOrCreate(""), &pr_exrandom);
	EXPECT_EQ(FNamedRNG::FindOrCreate("EX_Random"), &pr_exrandom);

	FNamedRNG local("LookForPlayers");
	EXPECT_EQ(FNamedRNG::FindOrCreate("LookForPlayers"), &local);

	// A new name gets a generator of its own, seeded with {crc, 0} until the next ReseedAll.
	rngseed = 77;
	FNamedRNG *made = FNamedRNG::FindOrCreate("test_ScriptSource");
	ASSERT_NE(made, nullptr);
	EXPECT_EQ(FNamedRNG::FindOrCreate("test_ScriptSource"), made);
	EXPECT_EQ(made->NameCRC, RNGNameCRC("test_ScriptSource"));
	FSFMTGenerator plain;
	uint32_t key[2] = {made->NameCRC, 0};
	plain.InitByArray(key, 2);
	EXPECT_EQ(Draw(*made, 5), Draw(plain, 5));
	FNamedRNG::ReseedAll();
	// ReseedAll reaches generators made by FindOrCreate as well, and the second key word changes
	// from 0 to the game seed.
	key[1] = 77;
	plain.InitByArray(key, 2);
	EXPECT_EQ(Draw(*made, 5), Draw(plain, 5));
}

TEST_F(RandomTest, SavedStatesContinueTheSequence)
{
	rngseed = 4242;
	FNamedRNG::ReseedAll();
	FNamedRNG one("CheckSight"), two("BotCheckSight"), unnamed;
	// 13 draws leave the index at 13, and 27 leave it at 7 in the second block, so both states are
	// saved in mid-block.
	Draw(one, 13);
	Draw(two, 27);
	Draw(unnamed, 3);

	TDynArray<FRNGSavedState> saved;
	FNamedRNG::GetSavedStates(saved);
	for (const FRNGSavedState &s : saved)
	{
		EXPECT_NE(s.NameCRC, 0u);
		EXPECT_EQ(s.Words.Size(), 20u);
	}
	// Copying into the base type takes the state words and the index but makes no list entry, so
	// the coming 40 numbers can be read while one and two stay where they are.
	FSFMTGenerator oneCopy = one, twoCopy = two;
	const std::vector<uint32_t> oneNext = Draw(oneCopy, 40), twoNext = Draw(twoCopy, 40);

	Draw(one, 50);
	Draw(two, 5);
	// RestoreSavedStates first reseeds from rngseed and then lays the records over that, so the
	// seed has to be set before the call.
	rngseed = 4242;
	FNamedRNG::RestoreSavedStates(saved);
	EXPECT_EQ(Draw(one, 40), oneNext);
	EXPECT_EQ(Draw(two, 40), twoNext);

	// The unnamed generator is not saved: it restarts from the reseeded state.
	FSFMTGenerator plain;
	const uint32_t key[2] = {0, 4242};
	plain.InitByArray(key, 2);
	EXPECT_EQ(Draw(unnamed, 5), Draw(plain, 5));
}

TEST_F(RandomTest, RestoringPartialAndOddRecords)
{
	rngseed = 9;
	FNamedRNG madeFirst("Decal"), madeSecond("Decal"); // equal CRC: madeSecond comes first
	FNamedRNG target("Flicker");
	const uint32_t crc = RNGNameCRC("Decal");

	// Every record of a shared CRC goes to the first of them; the last one wins there.
	TDynArray<FRNGSavedState> records;
	for (uint32_t fill : {111u, 222u})
	{
		FRNGSavedState s;
		s.NameCRC = crc;
		// HasIndex and HasWords are separate: a record may carry either part alone, and the part
		// it lacks keeps its reseeded value.
		s.HasIndex = true;
		s.Index = 0;
		s.HasWords = true;
		for (int i = 0; i < 20; i++)
			s.Words.Push(fill + uint32_t(i));
		records.Push(std::move(s));
	}
	// 25 words load 20.
	FRNGSavedState longer;
	// Words 1000 to 1019 fill the state and 1020 to 1024 are dropped, hence 1019 in state[19]
	// below.
	longer.NameCRC = RNGNameCRC("Flicker");
	longer.HasIndex = true;
	longer.Index = 0;
	longer.HasWords = true;
	for (int i = 0; i < 25; i++)
		longer.Words.Push(1000u + uint32_t(i));
	records.Push(std::move(longer));
	// Unknown CRCs are ignored.
	FRNGSavedState unknown;
	unknown.NameCRC = 0x12345678u;
	unknown.HasIndex = true;
	records.Push(std::move(unknown));

	FNamedRNG::RestoreSavedStates(records);
	// Index 0 makes the next draws plain reads of words 0 and 1, so 222 and 223 show that the
	// second record replaced the first.
	EXPECT_EQ(madeSecond.GenRand32(), 222u);
	EXPECT_EQ(madeSecond.GenRand32(), 223u);
	FSFMTGenerator reseeded;
	const uint32_t key[2] = {crc, 9};
	reseeded.InitByArray(key, 2);
	// madeFirst gets no record although its CRC matches, and is left with the state reseeded from
	// 9.
	EXPECT_EQ(Draw(madeFirst, 5), Draw(reseeded, 5));
	EXPECT_EQ(target.idx, 0);
	EXPECT_EQ(target.state[19], 1019u);

	// Three words replace only the first three; a missing index keeps the reseeded one (20).
	FRNGSavedState shorter;
	shorter.NameCRC = RNGNameCRC("Flicker");
	shorter.HasWords = true;
	shorter.Words = {7u, 8u, 9u};
	TDynArray<FRNGSavedState> one;
	one.Push(std::move(shorter));
	// This call reseeds again before it applies the record, which clears away the words from 1000
	// up: state[3] is the seeded word, not 1003.
	FNamedRNG::RestoreSavedStates(one);
	FSFMTGenerator flicker;
	const uint32_t flickerKey[2] = {RNGNameCRC("Flicker"), 9};
	flicker.InitByArray(flickerKey, 2);
	EXPECT_EQ(target.idx, 20);
	EXPECT_EQ(target.state[0], 7u);
	EXPECT_EQ(target.state[2], 9u);
	EXPECT_EQ(target.state[3], flicker.state[3]);
}

// An index above 20 behaves as 20; so does a negative one from a damaged savegame.
TEST_F(RandomTest, LoadedIndexOutOfRangeRegenerates)
{
	for (int32_t index : {25, -3, 20})
	{
		FNamedRNG rng("RandSound");
		FRNGSavedState s;
		s.NameCRC = rng.NameCRC;
		// No words are given, so the state stays the reseeded one and just the index is odd.
		s.HasIndex = true;
		s.Index = index;
		TDynArray<FRNGSavedState> records;
		records.Push(std::move(s));
		rngseed = 1;
		FNamedRNG::RestoreSavedStates(records);
		// The index is stored as it was loaded; it is the draw that treats it as spent, and after
		// that draw it is an ordinary 1.
		EXPECT_EQ(rng.idx, index);

		FSFMTGenerator expect;
		const uint32_t key[2] = {rng.NameCRC, 1};
		expect.InitByArray(key, 2);
		const uint32_t first = expect.GenRand32();
		EXPECT_EQ(rng.GenRand32(), first) << index;
		EXPECT_EQ(rng.idx, 1);
	}
}

TEST_F(RandomTest, RngSeedCommand)
{
	struct Case
	{
		std::vector<const char *> args;
		const char *printed;
		bool staticSet;
		uint32_t staticSeed;
	};
	// The value is read up to its first non-digit, so "12abc" gives 12 and "x" gives 0, which
	// still turns the static seed on. It is kept in 32 bits: 4294967297 is 2^32 + 1 and leaves 1,
	// and -5 is stored as 2^32 - 5. Subcommands match in any case, and an unknown one prints
	// nothing.
	const Case cases[] = {
	    {{"rngseed"}, "Usage: rngseed get|set|clear\n", false, 0},
	    {{"rngseed", "set"}, "You need to specify a value to set\n", false, 0},
	    {{"rngseed", "set", "12abc"}, "Static rngseed 12 will be set for next game\n", true, 12},
	    {{"rngseed", "SET", "-5"}, "Static rngseed -5 will be set for next game\n", true, 0xFFFFFFFBu},
	    {{"rngseed", "set", "4294967297"}, "Static rngseed 1 will be set for next game\n", true, 1},
	    {{"rngseed", "set", "x"}, "Static rngseed 0 will be set for next game\n", true, 0},
	    {{"rngseed", "Clear"}, "Static rngseed cleared\n", false, 0},
	    {{"rngseed", "bogus", "3"}, "", false, 0},
	};
	for (const Case &c : cases)
	{
		// Each row starts from a cleared static seed, so its result does not depend on the row
		// before.
		use_staticrng = false;
		staticrngseed = 0;
		Printed.clear();
		RngSeedCommand(int(c.args.size()), c.args.data());
		EXPECT_EQ(Printed, c.printed) << c.args.size();
		EXPECT_EQ(use_staticrng, c.staticSet) << c.printed;
		EXPECT_EQ(staticrngseed, c.staticSeed) << c.printed;
	}

	rngseed = 0xFFFFFFFEu;
	Printed.clear();
	const char *get[] = {"rngseed", "get"};
	RngSeedCommand(2, get);
	// The seed is unsigned but printed as signed: 0xFFFFFFFE is 2^32 - 2 and shows as -2.
	EXPECT_EQ(Printed, "rngseed is -2\n");
}
