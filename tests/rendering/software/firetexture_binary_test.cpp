// A fire texture through the tarvex program in the 8-bit software mode: on the corridor walls
// ahead of freedoom2's MAP01 start, a fire whose period has passed many times by the save burns
// up from its bottom row, so the saved game's picture shows more flame than one that never burns.
// The fire takes a step at most once a drawn frame, so a slow build (the sanitizers on a busy
// machine) draws few of them: the save comes late enough for a few steps at any frame rate, and
// any flame above the source row tells the two apart.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "savedpicture.h"

namespace
{
	class FireTextureBinary : public FSavedPictureRun
	{
	public:
		// A fire of 32 colours from black to yellow: a flame cools by at most one a row, so by the
		// save it stands up to as many rows as it had burn steps.
		std::vector<uint8_t> PictureWithFire(const char *tics)
		{
			std::string defs = std::string("firetexture AQPANL03 tics ") + tics;
			for (int i = 0; i < 32; i++)
				defs += " color " + std::to_string(i * 8) + " " + std::to_string(i * 8) + " 0 255";
			Write("ANIMDEFS", defs + "\n");
			return PaletteIndices(SavedPng(70));
		}
	};

	TEST_F(FireTextureBinary, AFireBurnsUpTheWallEachFrameAsItsPeriodPasses)
	{
		TARVEX_REQUIRE(HaveIwad(), "freedoom2.wad is missing");
		// A period of a day never comes round within the run: only the source row is lit.
		const std::vector<uint8_t> unburnt = PictureWithFire("3024000");
		const std::vector<uint8_t> burning = PictureWithFire("1");
		ASSERT_EQ(unburnt.size(), burning.size());
		ASSERT_FALSE(unburnt.empty());
		size_t changed = 0;
		for (size_t i = 0; i < burning.size(); i++)
			changed += burning[i] != unburnt[i];
		EXPECT_GT(changed, burning.size() / 1000) << changed;
	}
} // namespace
