// The tarvex program with i_discordrpc on, against a fake desktop Discord program listening in a
// runtime folder of the test's own: the program shakes hands with its fallback application id,
// prints the READY user and sends the level being played; with nobody listening it says nothing.
#include <gtest/gtest.h>

#include <rapidjson/document.h>

#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "fakediscorddesktop.h"
#include "modrun.h"
#include "testfiles.h"

namespace
{
	class DiscordPresenceBinary : public FModRunTest
	{
	};

	TEST_F(DiscordPresenceBinary, ShowsTheLevelToTheDesktopProgramAndPrintsItsUser)
	{
		TARVEX_REQUIRE(HaveIwad(), "freedoom2.wad is missing");
		testsupport::TempDir runtime;
		testsupport::FRuntimeDirScope scope(runtime.Path.string());
		testsupport::FFakeDiscordDesktop desktop(runtime.Path, 0);
		ASSERT_TRUE(desktop.Ok());

		std::string handshake;
		std::vector<std::string> activities;
		bool closed = false;
		std::thread server(
		    [&]
		    {
			    if (!desktop.Accept(30000)) return;
			    if (const auto hello = desktop.ReadFrame(30000)) handshake = hello->Payload;
			    desktop.WriteFrame(1, R"({"cmd":"DISPATCH","evt":"READY","data":{"v":1,"user":)"
			                          R"({"id":"42","username":"someone","discriminator":"0001"}}})");
			    while (const auto frame = desktop.ReadFrame(30000))
				    if (frame->Payload.find("SET_ACTIVITY") != std::string::npos)
					    activities.push_back(frame->Payload);
			    closed = desktop.PeerClosed(0);
		    });
		// A second of play: time enough for READY to arrive on a loaded machine.
		std::ofstream(Home / "long.cfg") << "wait 35; quit\n";
		const testsupport::FCommandResult r = Run("-nosound +set i_discordrpc 1 +map MAP01 -exec long.cfg");
		server.join();

		EXPECT_EQ(r.Status, 0) << r.Output;
		EXPECT_NE(r.Output.find("Discord: connected to user someone#0001 - 42"), std::string::npos)
		    << r.Output;
		rapidjson::Document hello;
		hello.Parse(handshake.c_str());
		ASSERT_TRUE(hello.IsObject()) << handshake;
		EXPECT_STREQ(hello["client_id"].GetString(), "0") << "freedoom2.wad names no application";
		ASSERT_FALSE(activities.empty()) << r.Output;
		rapidjson::Document last;
		last.Parse(activities.back().c_str());
		ASSERT_TRUE(last.IsObject()) << activities.back();
		const rapidjson::Value &activity = last["args"]["activity"];
		EXPECT_STREQ(activity["state"].GetString(), "Playing");
		EXPECT_NE(std::string(activity["details"].GetString()).find("Freedoom"), std::string::npos)
		    << activities.back();
		EXPECT_STREQ(activity["assets"]["large_image"].GetString(), "game-image");
		EXPECT_GT(activity["timestamps"]["start"].GetInt64(), 0);
		EXPECT_TRUE(closed) << "the program's exit closes the connection";
	}

	TEST_F(DiscordPresenceBinary, SaysNothingWhenNoDesktopProgramListens)
	{
		TARVEX_REQUIRE(HaveIwad(), "freedoom2.wad is missing");
		testsupport::TempDir runtime;
		testsupport::FRuntimeDirScope scope(runtime.Path.string());
		const testsupport::FCommandResult r = Run("-nosound +set i_discordrpc 1 +map MAP01 -exec run.cfg");
		EXPECT_EQ(r.Status, 0) << r.Output;
		EXPECT_EQ(r.Output.find("Discord"), std::string::npos) << r.Output;
	}
} // namespace
