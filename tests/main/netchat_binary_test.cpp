// The chat line in a two-node game over UDP on 127.0.0.1: what each node says reaches both with
// the sender's name, in the same order, a /me line as an action and the sender's own $-words
// substituted before it goes out.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "commandrun.h"
#include "loopbackport.h"
#include "skipunlessci.h"
#include "testhome.h"

namespace
{
	// The chat lines of a node's output, in order.
	std::vector<std::string> ChatLines(const std::string &output)
	{
		std::vector<std::string> lines;
		std::istringstream in(output);
		for (std::string line; std::getline(in, line);)
			if (line.rfind("Hostess: ", 0) == 0 || line.rfind("Visitor: ", 0) == 0 ||
			    line.rfind("* ", 0) == 0)
				lines.push_back(line);
		return lines;
	}
} // namespace

TEST(NetChatBinary, WhatEachNodeSaysReachesBothWithTheSendersName)
{
	const std::string wad = TARVEX_TEST_DATA_DIR "/freedoom2.wad";
	TARVEX_REQUIRE(std::filesystem::exists(wad), wad << " is missing");
	const char *scripts[2] = {
	    "wait 40; say hello from the host; wait 60; say_team /me waves; wait 80; quit\n",
	    "wait 60; say $health$$ left; wait 120; quit\n"};
	const char *names[2] = {"Hostess", "Visitor"};
	std::vector<std::filesystem::path> homes;
	for (int i = 0; i < 2; i++)
	{
		homes.push_back(testsupport::MakeHome("tarvex_netchat" + std::to_string(i) + "_"));
		std::ofstream(homes.back() / "run.cfg") << scripts[i];
	}
	const int port = loopbackport::FreeUdpPort();
	auto command = [&](int i, const std::string &args)
	{
		return "(" +
		       testsupport::FProgramRun("-nosound -iwad freedoom2.wad " + args + " +name " + names[i] +
		                                " +map MAP01 -exec run.cfg > out.txt")
		           .TimeLimit(90)
		           .Home(homes[size_t(i)])
		           .Command() +
		       ")";
	};
	std::ofstream script(homes[0] / "run.sh");
	script << command(0, "-host 2 -port " + std::to_string(port)) << " &\nhost=$!\n"
	       << command(1, "-join 127.0.0.1:" + std::to_string(port) + " +chat_substitution 1")
	       << " &\nguest=$!\n"
	       << "wait $host; echo \"status $?\"; wait $guest; echo \"status $?\"\n";
	script.close();
	const testsupport::FCommandResult run =
	    testsupport::RunCommand("bash '" + (homes[0] / "run.sh").string() + "'");
	const std::string host = loopbackport::ReadFile(homes[0] / "out.txt");
	const std::string guest = loopbackport::ReadFile(homes[1] / "out.txt");
	for (const auto &home : homes)
		std::filesystem::remove_all(home);
	EXPECT_NE(run.Output.find("status 0\nstatus 0\n"), std::string::npos) << run.Output << host << guest;

	// The order of the two nodes' lines depends on when each started; both print the same order.
	EXPECT_EQ(ChatLines(guest), ChatLines(host)) << host << guest;
	std::vector<std::string> lines = ChatLines(host);
	std::sort(lines.begin(), lines.end());
	const std::vector<std::string> want = {"* Hostess waves", "Hostess: hello from the host",
	                                       "Visitor: 100$ left"};
	EXPECT_EQ(lines, want) << host;
}
