// Response files: "@file" arguments expand in place, depth first, with the printed messages and
// the 100-file limit that stops a file naming itself.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "output.h"
#include "programargs.h"
#include "responsefiles.h"
#include "scrollback.h"

namespace
{
	class ResponseFiles : public ::testing::Test
	{
	protected:
		std::filesystem::path Dir;
		std::string Printed;
		PrintStringFunc OldHook = nullptr;
		static ResponseFiles *Current;

		static int Capture(int, const char *text)
		{
			Current->Printed += text;
			return 1;
		}
		void SetUp() override
		{
			Dir = std::filesystem::temp_directory_path() /
				("tarvex_rsp_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
					::testing::UnitTest::GetInstance()->current_test_info()->name());
			std::filesystem::create_directories(Dir);
			Current = this;
			OldHook = SetPrintStringHook(Capture);
		}
		void TearDown() override
		{
			SetPrintStringHook(OldHook);
			std::filesystem::remove_all(Dir);
		}
		std::string Write(const char *name, const std::string &text)
		{
			auto path = (Dir / name).string();
			FILE *f = fopen(path.c_str(), "wb");
			fwrite(text.data(), 1, text.size(), f);
			fclose(f);
			return path;
		}
		void SetArgs(std::vector<std::string> args)
		{
			args.insert(args.begin(), "tarvex");
			std::vector<char *> argv;
			for (auto &a : args) argv.push_back(a.data());
			ProgramArgs.SetArgs((int)argv.size(), argv.data());
		}
		std::vector<std::string> Args()
		{
			std::vector<std::string> out;
			for (int i = 1; i < ProgramArgs.NumArgs(); i++) out.push_back(ProgramArgs.GetArg(i));
			return out;
		}
	};
	ResponseFiles *ResponseFiles::Current;
}

TEST_F(ResponseFiles, QuotedArgumentsKeepTheirSpaces)
{
	auto rsp = Write("a.rsp", "-iwad \"my doom.wad\"\n-warp 1 1\n");
	SetArgs({ "-nosound", "@" + rsp, "-skill", "3" });
	M_ExpandResponseFiles();
	EXPECT_EQ(Args(), (std::vector<std::string>{ "-nosound", "-iwad", "my doom.wad", "-warp", "1", "1", "-skill", "3" }));
	EXPECT_NE(Printed.find("Found response file " + rsp + "!\n"), std::string::npos);
	EXPECT_NE(Printed.find("Added 1 response file, now have 9 command-line args:\n-nosound\n-iwad\nmy doom.wad\n"),
		std::string::npos);
}

TEST_F(ResponseFiles, NestedFilesExpandInPlaceDepthFirst)
{
	auto inner = Write("inner.rsp", "b c");
	auto outer = Write("outer.rsp", "a @" + inner + " d");
	SetArgs({ "@" + outer, "e" });
	M_ExpandResponseFiles();
	EXPECT_EQ(Args(), (std::vector<std::string>{ "a", "b", "c", "d", "e" }));
	EXPECT_NE(Printed.find("Added 2 response files, now have 6 command-line args:\n"), std::string::npos);
}

TEST_F(ResponseFiles, MissingAndEmptyFilesAreDropped)
{
	auto empty = Write("empty.rsp", "  \n\t ");
	SetArgs({ "@", "x", "@" + empty, "@/nonexistent/tarvex.rsp" });
	M_ExpandResponseFiles();
	EXPECT_EQ(Args(), (std::vector<std::string>{ "x" }));
	EXPECT_NE(Printed.find("No such response file ()!\n"), std::string::npos);
	EXPECT_NE(Printed.find("No such response file (/nonexistent/tarvex.rsp)!\n"), std::string::npos);
	// An empty file expands nothing, so there is no summary.
	EXPECT_EQ(Printed.find("Added"), std::string::npos);
}

TEST_F(ResponseFiles, AFileNamingItselfStopsAtTheLimit)
{
	auto self = (Dir / "self.rsp").string();
	Write("self.rsp", "x @" + self);
	SetArgs({ "@" + self });
	M_ExpandResponseFiles();
	auto args = Args();
	ASSERT_EQ(args.size(), 100u);
	for (auto &a : args) EXPECT_EQ(a, "x");
	EXPECT_NE(Printed.find("Response file limit of 100 hit.\n"), std::string::npos);
	EXPECT_NE(Printed.find("Ignored response file " + self + ".\n"), std::string::npos);
}

TEST_F(ResponseFiles, NothingIsPrintedWithoutResponseFiles)
{
	SetArgs({ "-iwad", "doom2.wad" });
	M_ExpandResponseFiles();
	EXPECT_EQ(Args(), (std::vector<std::string>{ "-iwad", "doom2.wad" }));
	EXPECT_TRUE(Printed.empty());
}
