// The named random sources of the whole program, as a savegame sees them: every one must come
// back from its saved state, which a second generator under an existing name never does.
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "framework/utility/random.h"

namespace
{
	TEST(RandomSources, EveryNamedSourceComesBackFromItsSavedState)
	{
		FNamedRNG::ReseedAll();
		std::vector<FNamedRNG *> named;
		for (FNamedRNG *rng = FNamedRNG::First(); rng != nullptr; rng = rng->Next)
		{
			if (rng->NameCRC == 0) continue;
			named.push_back(rng);
			// Away from the freshly seeded state, which a reseed would also give back.
			for (int i = 0; i < 3; i++)
				rng->GenRand32();
		}
		ASSERT_GT(named.size(), 20u);
		TDynArray<FRNGSavedState> saved;
		FNamedRNG::GetSavedStates(saved);
		std::vector<uint32_t> expected;
		for (FNamedRNG *rng : named)
			expected.push_back(rng->GenRand32());
		FNamedRNG::RestoreSavedStates(saved);
		for (size_t i = 0; i < named.size(); i++)
		{
			EXPECT_EQ(named[i]->GenRand32(), expected[i]) << "a generator of CRC " << named[i]->NameCRC
			                                              << " did not come back; is its name used twice?";
		}
	}

	// Savegames and demos carry the sources by name: one missing or misnamed is a state a game
	// made elsewhere does not find again.
	TEST(RandomSources, TheConversationAiViewSpotAndSoundSourcesAreSavedUnderTheirNames)
	{
		std::set<uint32_t> present;
		for (FNamedRNG *rng = FNamedRNG::First(); rng != nullptr; rng = rng->Next)
			present.insert(rng->NameCRC);
		for (const char *name : {"RandomSpeech", "SlooK", "TorchFlicker", "SpecialSpot", "RandSound"})
			EXPECT_EQ(present.count(RNGNameCRC(name)), 1u) << name;
		EXPECT_EQ(present.count(RNGNameCRC("SpotPick")), 0u);
	}
} // namespace
