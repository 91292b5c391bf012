// Every Doom-format sound of the three Freedoom IWADs through the sound engine's loading path,
// compared with the test's own reading of the lump: the samples and the rate reach the back end
// unchanged, and lumps too short to be sounds are marked missing after one try.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "framework/sound/soundrenderer.h"
#include "framework/console/cvars.h"
#include "framework/filesystem/filesystem.h"
#include "framework/utility/printf.h"
#include "simulation/gamesound/doomsoundengine.h"
#include "declaredcvars.h"

namespace
{
	// Holds what the print hook has received. The test clears it before each load, so it then
	// contains the output of that one load.
	std::string Printed;
	int Capture(int, const char *text)
	{
		Printed += text;
		return int(strlen(text));
	}

	class CapturingBackEnd : public NullSoundRenderer
	{
	public:
		bool IsNull() override { return false; }
		FSoundHandle LoadSoundRaw(uint8_t *data, int length, int frequency, int channels, int bits, int,
		                          int) override
		{
			// The bytes are copied because the comparison runs after LoadSound has returned, when
			// the engine's buffer need not exist any more.
			Samples.assign(data, data + length);
			Frequency = frequency;
			Channels = channels;
			Bits = bits;
			// Count is raised before use, so the first handle is 1 and none is zero; the test
			// later takes a non-null Data as proof of a load.
			return reinterpret_cast<FSoundHandle>(uintptr_t(++Count));
		}
		std::vector<uint8_t> Samples;
		int Frequency = 0, Channels = 0, Bits = 0, Count = 0;
	};

	TEST(SoundLumps, EveryDoomSoundOfTheIwadsLoadsAsItsOwnSamplesAtItsOwnRate)
	{
		testsupport::RegisterDeclaredCVarsOnce();
		PrintStringFunc old = SetPrintStringHook(Capture);
		int oldDeveloper = DeveloperLevel;
		DeveloperLevel = 3;
		CapturingBackEnd back;
		SoundBackEnd = &back;
		for (const char *iwad : {"freedoom1.wad", "freedoom2.wad", "freedm.wad"})
		{
			std::string path = std::string(TARVEX_TEST_DATA_DIR) + "/" + iwad;
			ASSERT_TRUE(std::filesystem::exists(path)) << path;
			TDynArray<FString> files;
			files.Push(FString(path.c_str()));
			ASSERT_TRUE(fileSystem.Initialize(files));
			TheSoundEngine = new DoomSoundEngine;
			TheSoundEngine->AddSoundLump("{ no sound }", -1, 0);
			// The lowest rate starts above anything two bytes can hold (65535) and the highest at
			// 0, so the first sound replaces both.
			int checked = 0, rates[2] = {1 << 30, 0};
			std::vector<std::string> missing;
			for (uint32_t lump = 0; lump < fileSystem.NumEntries; lump++)
			{
				const char *name = fileSystem.GetShortName(int(lump));
				if (strncasecmp(name, "DS", 2) != 0) continue;
				FileData data = fileSystem.ReadFile(int(lump));
				const uint8_t *b = data.bytes();
				int id = TheSoundEngine->AddSoundLump(name, int(lump), 0);
				Printed.clear();
				FSoundInfo *sfx = TheSoundEngine->LoadSound(TheSoundEngine->GetSfx(id));
				// The format's header takes 8 bytes, so a lump of 8 or fewer has no samples.
				if (data.size() <= 8)
				{
					EXPECT_EQ(sfx->LumpNum, -1) << name;
					EXPECT_EQ(Printed,
					          "Loading sound \"" + std::string(name) + "\" (" + std::to_string(id) + ")\n");
					Printed.clear();
					// A second load that prints nothing shows that the missing mark is remembered.
					TheSoundEngine->LoadSound(TheSoundEngine->GetSfx(id));
					EXPECT_EQ(Printed, "") << name << " was read again";
					missing.push_back(name);
					continue;
				}
				// The test's own reading of the Doom format.
				ASSERT_EQ(b[0], 3) << name;
				ASSERT_EQ(b[1], 0) << name;
				// Both numbers are little-endian: bytes 0x11 0x2B give 0x2B11, which is 11025.
				int rate = b[2] | (b[3] << 8);
				size_t count = size_t(b[4] | (b[5] << 8) | (b[6] << 16) | (b[7] << 24));
				// Must hold before the memcmp below, which reads count bytes from offset 8. Bytes
				// after the samples are allowed.
				ASSERT_LE(count + 8, data.size()) << name;
				ASSERT_NE(sfx->Data, nullptr) << name;
				EXPECT_EQ(back.Frequency, rate == 0 ? 11025 : rate) << name;
				EXPECT_EQ(back.Channels, 1);
				EXPECT_EQ(back.Bits, 8);
				ASSERT_EQ(back.Samples.size(), count) << name;
				EXPECT_EQ(memcmp(back.Samples.data(), b + 8, count), 0) << name;
				// The raw rate is recorded, so a lump with rate 0 would fail the check for 11025
				// after the loop.
				rates[0] = std::min(rates[0], rate);
				rates[1] = std::max(rates[1], rate);
				checked++;
			}
			// Keeps the test from passing on an IWAD where hardly any sound was found.
			EXPECT_GT(checked, 50) << iwad;
			EXPECT_EQ(rates[0], 11025) << iwad;
			EXPECT_EQ(rates[1], 44100) << iwad;
			if (strcmp(iwad, "freedoom2.wad") == 0)
			{
				// Sorted because the names were gathered in lump order.
				std::sort(missing.begin(), missing.end());
				EXPECT_EQ(missing, (std::vector<std::string>{"DSBSPWLK", "DSFLAME", "DSFLAMST", "DSPEDTH"}));
			}
			// The next IWAD numbers its lumps anew, so neither the engine nor the file system may
			// carry over.
			delete TheSoundEngine;
			TheSoundEngine = nullptr;
			fileSystem.Clear();
		}
		// The back end is a local of this test, so the global pointer must not outlive it.
		SoundBackEnd = nullptr;
		DeveloperLevel = oldDeveloper;
		SetPrintStringHook(old);
	}
} // namespace
