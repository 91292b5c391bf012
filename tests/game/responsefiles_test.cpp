// Response files: "@file" arguments expand in place, depth first, with the printed messages and
// the 100-file limit that stops a file naming itself.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>
#include <unistd.h>

#include "framework/console/output.h"
#include "framework/utility/programargs.h"
#include "game/responsefiles.h"
#include "scalingtest.h"
#include "framework/console/scrollback.h"

namespace
{
	// Runs M_ExpandResponseFiles against real files and checks both the argument list it leaves
	// and the text it prints. Each test writes its files into a directory of its own, replaces the
	// global ProgramArgs, expands, and then reads back Args() and Printed. The print hook and
	// ProgramArgs belong to the whole process, so SetUp saves them and TearDown puts them back.
	// The later tests feed oversized, damaged and repetitive files and check that the work, the
	// arguments and the messages stay bounded.
	class ResponseFiles : public ::testing::Test
	{
	protected:
		std::filesystem::path Dir;
		std::string Printed;
		PrintStringFunc OldHook = nullptr;
		// The program's command line as it was: a later test reads it (the crash report).
		FProgramArgs OldArgs;
		// The print hook is a plain function with no context argument, so Capture reaches the
		// running test through this pointer.
		static ResponseFiles *Current;

		static int Capture(int, const char *text)
		{
			Current->Printed += text;
			return 1;
		}
		void SetUp() override
		{
			// The process id and the test's name keep parallel runs and neighbouring tests out of
			// each other's files.
			Dir = std::filesystem::temp_directory_path() /
			      ("tarvex_rsp_" + std::to_string(getpid()) + "_" +
			       ::testing::UnitTest::GetInstance()->current_test_info()->name());
			std::filesystem::create_directories(Dir);
			// Set before the hook goes in, because Capture follows this pointer on the first text
			// printed.
			Current = this;
			OldHook = SetPrintStringHook(Capture);
			OldArgs = ProgramArgs;
		}
		void TearDown() override
		{
			ProgramArgs = OldArgs;
			// The hook must be gone before the fixture is destroyed: a later print through Capture
			// would append to a dead object's string.
			SetPrintStringHook(OldHook);
			std::filesystem::remove_all(Dir);
		}
		std::string Write(const char *name, const std::string &text)
		{
			auto path = (Dir / name).string();
			// Binary mode keeps the bytes as given, which the tests that count bytes and offsets
			// depend on.
			FILE *f = fopen(path.c_str(), "wb");
			fwrite(text.data(), 1, text.size(), f);
			fclose(f);
			return path;
		}
		void SetArgs(std::vector<std::string> args)
		{
			// Argument 0 is the program's own name. Args() leaves it out again, so the totals in
			// the printed messages are one higher than the lists compared here.
			args.insert(args.begin(), "tarvex");
			std::vector<char *> argv;
			// By reference, after the last insertion: pointers into copies, or into strings the
			// vector moved afterwards, would dangle.
			for (auto &a : args)
				argv.push_back(a.data());
			ProgramArgs.SetArgs((int)argv.size(), argv.data());
		}
		std::vector<std::string> Args()
		{
			std::vector<std::string> out;
			for (int i = 1; i < ProgramArgs.NumArgs(); i++)
				out.push_back(ProgramArgs.GetArg(i));
			return out;
		}
	};
	ResponseFiles *ResponseFiles::Current;
} // namespace

TEST_F(ResponseFiles, QuotedArgumentsKeepTheirSpaces)
{
	auto rsp = Write("a.rsp", "-iwad \"my doom.wad\"\n-warp 1 1\n");
	SetArgs({"-nosound", "@" + rsp, "-skill", "3"});
	M_ExpandResponseFiles();
	EXPECT_EQ(Args(), (std::vector<std::string>{"-nosound", "-iwad", "my doom.wad", "-warp", "1", "1",
	                                            "-skill", "3"}));
	EXPECT_NE(Printed.find("Found response file " + rsp + "!\n"), std::string::npos);
	// Five arguments from the file and three around it make eight, and the program's name makes
	// nine.
	EXPECT_NE(
	    Printed.find("Added 1 response file, now have 9 command-line args:\n-nosound\n-iwad\nmy doom.wad\n"),
	    std::string::npos);
}

TEST_F(ResponseFiles, NestedFilesExpandInPlaceDepthFirst)
{
	auto inner = Write("inner.rsp", "b c");
	auto outer = Write("outer.rsp", "a @" + inner + " d");
	SetArgs({"@" + outer, "e"});
	M_ExpandResponseFiles();
	EXPECT_EQ(Args(), (std::vector<std::string>{"a", "b", "c", "d", "e"}));
	// Both the outer and the inner file count as added; five arguments and the program's name make
	// six.
	EXPECT_NE(Printed.find("Added 2 response files, now have 6 command-line args:\n"), std::string::npos);
}

TEST_F(ResponseFiles, MissingAndEmptyFilesAreDropped)
{
	auto empty = Write("empty.rsp", "  \n\t ");
	// A lone "@" names a file with an empty name, which is reported with empty brackets like other
	// missing files.
	SetArgs({"@", "x", "@" + empty, "@/nonexistent/tarvex.rsp"});
	M_ExpandResponseFiles();
	EXPECT_EQ(Args(), (std::vector<std::string>{"x"}));
	EXPECT_NE(Printed.find("No such response file ()!\n"), std::string::npos);
	EXPECT_NE(Printed.find("No such response file (/nonexistent/tarvex.rsp)!\n"), std::string::npos);
	// An empty file expands nothing, so there is no summary.
	EXPECT_EQ(Printed.find("Added"), std::string::npos);
}

TEST_F(ResponseFiles, AFileNamingItselfStopsAtTheLimit)
{
	auto self = (Dir / "self.rsp").string();
	Write("self.rsp", "x @" + self);
	SetArgs({"@" + self});
	M_ExpandResponseFiles();
	auto args = Args();
	// Each reading gives one "x" and one more mention of the file, so 100 readings leave 100
	// arguments and the mention after them is dropped.
	ASSERT_EQ(args.size(), 100u);
	for (auto &a : args)
		EXPECT_EQ(a, "x");
	EXPECT_NE(Printed.find("Response file limit of 100 hit.\n"), std::string::npos);
	EXPECT_NE(Printed.find("Ignored response file " + self + ".\n"), std::string::npos);
}

TEST_F(ResponseFiles, NothingIsPrintedWithoutResponseFiles)
{
	SetArgs({"-iwad", "doom2.wad"});
	M_ExpandResponseFiles();
	EXPECT_EQ(Args(), (std::vector<std::string>{"-iwad", "doom2.wad"}));
	EXPECT_TRUE(Printed.empty());
}

TEST_F(ResponseFiles, AFileNamingItselfThousandsOfTimesStaysBounded)
{
	// Each copy of the file names itself 30,000 times: counting files alone lets this grow to
	// millions of arguments, rebuilt once per file.
	auto self = (Dir / "many.rsp").string();
	std::string text;
	for (int i = 0; i < 30000; i++)
		text += "@" + self + " ";
	Write("many.rsp", text);
	SetArgs({"@" + self, "-last"});
	const auto start = std::chrono::steady_clock::now();
	M_ExpandResponseFiles();
	const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
	EXPECT_LT(seconds, 10.0);
	// The file holds nothing but its own name, so once the unread mentions are dropped only the
	// argument after it is left.
	EXPECT_EQ(Args(), (std::vector<std::string>{"-last"}));
	EXPECT_NE(Printed.find("not read: response files may hold 16777216 bytes in all.\n"), std::string::npos);
}

TEST_F(ResponseFiles, TheBytesAllFilesMayHoldAreBounded)
{
	// A 6 MB file that names itself first: the third copy would pass the 16 MB of all files.
	auto self = (Dir / "big.rsp").string();
	std::string text = "@" + self + " ";
	// 6 MB is 6291456 bytes: two copies make 12582912, three would make 18874368, past 16777216.
	// At nine bytes a word one copy already holds far more than 262144 arguments, so both limits
	// are met.
	while (text.size() < (size_t(6) << 20))
		text += "argument ";
	Write("big.rsp", text);
	SetArgs({"@" + self});
	M_ExpandResponseFiles();
	EXPECT_NE(
	    Printed.find("Response file " + self + " not read: response files may hold 16777216 bytes in all.\n"),
	    std::string::npos);
	EXPECT_NE(Printed.find("Response files give more than 262144 arguments: the rest are dropped.\n"),
	          std::string::npos);
	auto args = Args();
	EXPECT_EQ(args.size(), 262144u - 2); // two of the arguments taken were the files' own names
	EXPECT_EQ(args.back(), "argument");
}

TEST_F(ResponseFiles, ANulByteIsReported)
{
	// The explicit length of 11 keeps the text past the NUL, where a plain literal would end. The
	// NUL is at offset 5, which leaves 11 - 5 = 6 bytes ignored.
	auto rsp = Write("nul.rsp", std::string("-a -b\0-c -d", 11));
	SetArgs({"@" + rsp});
	M_ExpandResponseFiles();
	EXPECT_EQ(Args(), (std::vector<std::string>{"-a", "-b"}));
	EXPECT_NE(Printed.find("Response file " + rsp +
	                       " has a NUL byte at offset 5: the 6 bytes from there on are ignored.\n"),
	          std::string::npos);
}

TEST_F(ResponseFiles, AMissingFileNamedOverAndOverIsReportedOnceWithACount)
{
	// A file naming one missing file 262,000 times printed 262,000 identical lines.
	const std::string missing = "/nonexistent/m";
	// Returns the seconds of the expansion alone, without writing the file, so that ExpectLinear
	// can compare runs of different n.
	auto run = [&](int n)
	{
		std::string text;
		for (int i = 0; i < n; i++)
			text += "@" + missing + "\n";
		const std::string list = Write("list.rsp", text);
		SetArgs({"@" + list, "-last"});
		Printed.clear();
		const double seconds = scalingtest::SecondsOf([] { M_ExpandResponseFiles(); });
		const std::string line = "No such response file (" + missing + ")!\n";
		// The line itself, and once more in the count of its repeats.
		size_t lines = 0;
		// The search goes on one character after each hit, so the copy of the line inside the
		// "more times" message is counted too.
		for (size_t at = Printed.find(line); at != std::string::npos; at = Printed.find(line, at + 1))
			lines++;
		EXPECT_EQ(lines, 2u);
		// Past 262,144 arguments the rest are dropped.
		const int repeats = (n < 262144 ? n : 262144) - 1;
		// The first mention is printed in full and not counted as a repeat: 262000 mentions give
		// 261999 more times.
		EXPECT_NE(Printed.find("... and " + std::to_string(repeats) + " more times: " + line),
		          std::string::npos)
		    << Printed.substr(0, 400);
		// The output has to stay short whatever n is, which the two counted lines alone would not
		// show.
		EXPECT_LT(Printed.size(), 1000u);
		EXPECT_EQ(Args(), (std::vector<std::string>{"-last"}));
		return seconds;
	};
	scalingtest::ExpectLinear(262000, run, "missing response files");
}
