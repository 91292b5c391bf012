// The tarvex program on inputs far bigger than usual, made in each test: a configuration file of
// half a million keys that name no CVar costs memory near its own size, measured as the run's
// peak resident size.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "commandrun.h"
#include "skipunlessci.h"
#include "testhome.h"

namespace
{
	// The run's own peak resident size comes after its output, on a line of its own.
	constexpr const char *PeakMemoryWrapper =
	    "python3 -c \"import resource, subprocess, sys; code = subprocess.call(sys.argv[1:]); "
	    "print('peak memory', resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss, 'KB'); "
	    "sys.exit(code)\"";

	// The peak in KB, or -1 when the run printed none.
	long PeakMemoryKB(const std::string &output)
	{
		const size_t at = output.rfind("peak memory ");
		if (at == std::string::npos) return -1;
		return std::atol(output.c_str() + at + 12);
	}

	class BigRunBinary : public ::testing::Test
	{
	protected:
		void SetUp() override
		{
			TARVEX_REQUIRE(std::filesystem::exists(TARVEX_TEST_DATA_DIR "/freedoom2.wad"),
			               "freedoom2.wad is missing");
			Home = testsupport::MakeHome("tarvex_bigrun_");
		}
		void TearDown() override { std::filesystem::remove_all(Home); }

		testsupport::FCommandResult Run(const std::string &args)
		{
			return testsupport::FProgramRun("-nosound -iwad freedoom2.wad " + args)
			    .Home(Home)
			    .Under(PeakMemoryWrapper)
			    .TimeLimit(120)
			    .Run();
		}

		std::filesystem::path Home;
	};

	TEST_F(BigRunBinary, AConfigurationOfHalfAMillionUnknownKeysCostsNearItsSize)
	{
#if defined(__SANITIZE_ADDRESS__)
		GTEST_SKIP() << "the address sanitizer's own bookkeeping doubles what each allocation costs";
#endif
		const testsupport::FCommandResult plain = Run("-norun");
		const long plainPeak = PeakMemoryKB(plain.Output);
		ASSERT_GT(plainPeak, 0) << plain.Output;

		// Each key becomes a string CVar that is written back to the file.
		const int keys = 500000;
		{
			std::ofstream config(Home / ".config/tarvex/tarvex.ini", std::ios::app);
			config << "[Doom.ConsoleVariables]\n";
			for (int i = 0; i < keys; i++)
				config << "unknown_key_" << i << "=" << i << "\n";
		}
		const testsupport::FCommandResult big = Run("-norun");
		const long bigPeak = PeakMemoryKB(big.Output);
		ASSERT_GT(bigPeak, 0) << big.Output;
		// The file is 13 MB; each key's CVar, name and entries take some 600 bytes.
		EXPECT_LT((bigPeak - plainPeak) * 1024 / keys, 1000) << plainPeak << " KB, then " << bigPeak << " KB";
		std::ifstream saved(Home / ".config/tarvex/tarvex.ini");
		const std::string text((std::istreambuf_iterator<char>(saved)), std::istreambuf_iterator<char>());
		EXPECT_NE(text.find("\nunknown_key_499999=499999\n"), std::string::npos);
	}
} // namespace
