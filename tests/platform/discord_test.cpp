// The rich-presence glue against a fake desktop program on a socket in a folder of the test's
// own: nothing starts while presence is off, an IWAD without an application id uses the
// program's, join requests are refused, and turning presence off and on again sends it without a
// second start. The glue starts its client once per process, so the cases run in one test, in
// order.
#include <gtest/gtest.h>

#include <rapidjson/document.h>

#include <cstring>
#include <string>

#include "fakediscorddesktop.h"
#include "framework/platform/discord.h"
#include "framework/utility/printf.h"
#include "testfiles.h"

namespace
{
	std::string Printed;

	const char *const ReadyFrame = R"({"cmd":"DISPATCH","evt":"READY","data":{"v":1,"user":)"
	                               R"({"id":"42","username":"someone","discriminator":"0001"}}})";

	rapidjson::Document Json(const std::string &text)
	{
		rapidjson::Document doc;
		doc.Parse(text.c_str(), text.size());
		return doc;
	}

	// Takes the glue's connection, checks its handshake names `appId`, answers READY and returns
	// the activity the glue then sends.
	rapidjson::Document ConnectAndReadActivity(testsupport::FFakeDiscordDesktop &desktop, const char *appId)
	{
		rapidjson::Document none;
		EXPECT_TRUE(desktop.Accept(2000));
		const auto handshake = desktop.ReadFrame(2000);
		EXPECT_TRUE(handshake);
		if (!handshake) return none;
		EXPECT_EQ(handshake->Opcode, 0u);
		EXPECT_STREQ(Json(handshake->Payload)["client_id"].GetString(), appId);
		EXPECT_TRUE(desktop.WriteFrame(1, ReadyFrame));
		I_PollDiscordPresence();
		const auto set = desktop.ReadFrameWith("SET_ACTIVITY", 2000);
		EXPECT_TRUE(set);
		return set ? Json(set->Payload) : std::move(none);
	}

	TEST(DiscordPresence, StartsOnceOnFirstUseRefusesJoinsAndStopsWhenTurnedOff)
	{
		testsupport::TempDir folder;
		testsupport::FRuntimeDirScope runtime(folder.Path.string());
		testsupport::FFakeDiscordDesktop desktop(folder.Path, 0);
		ASSERT_TRUE(desktop.Ok());

		I_UpdateDiscordPresence(false, nullptr, nullptr, nullptr);
		EXPECT_FALSE(desktop.Accept(50)) << "off from the start: never started";

		Printed.clear();
		const PrintStringFunc old = SetPrintStringHook(
		    [](int, const char *text)
		    {
			    Printed += text;
			    return int(strlen(text));
		    });
		I_UpdateDiscordPresence(true, "Hydroelectric Plant - Freedoom: Phase 2", "", "2280");
		const rapidjson::Document first = ConnectAndReadActivity(desktop, FallbackDiscordAppId);
		ASSERT_TRUE(first.IsObject()) << "an empty id counts as none";
		const rapidjson::Value &activity = first["args"]["activity"];
		EXPECT_STREQ(activity["details"].GetString(), "Hydroelectric Plant - Freedoom: Phase 2");
		EXPECT_STREQ(activity["state"].GetString(), "Playing");
		EXPECT_STREQ(activity["assets"]["large_image"].GetString(), "game-image");
		const int64_t start = activity["timestamps"]["start"].GetInt64();
		EXPECT_GT(start, 0);

		ASSERT_TRUE(desktop.WriteFrame(
		    1,
		    R"({"evt":"ACTIVITY_JOIN_REQUEST","data":{"user":{"id":"7","username":"other","discriminator":"0002"}}})"));
		ASSERT_TRUE(desktop.WriteFrame(1, R"({"evt":"ERROR","data":{"code":3,"message":"broken pipe"}})"));
		I_PollDiscordPresence();
		SetPrintStringHook(old);
		const std::string printed = Printed;
		const auto refusal = desktop.ReadFrame(2000);
		ASSERT_TRUE(refusal);
		const rapidjson::Document reply = Json(refusal->Payload);
		ASSERT_TRUE(reply.IsObject()) << refusal->Payload;
		EXPECT_STREQ(reply["cmd"].GetString(), "CLOSE_ACTIVITY_REQUEST") << "every join is refused";
		EXPECT_STREQ(reply["args"]["user_id"].GetString(), "7");
		EXPECT_NE(printed.find("Discord: connected to user someone#0001 - 42"), std::string::npos) << printed;
		EXPECT_NE(printed.find("Discord: join request from other#0002 - 7"), std::string::npos) << printed;
		EXPECT_NE(printed.find("Discord: error (3: broken pipe)"), std::string::npos) << printed;

		I_UpdateDiscordPresence(false, nullptr, nullptr, nullptr);
		EXPECT_TRUE(desktop.PeerClosed(2000)) << "turning presence off disconnects";
		// A second start would hand the client the new id; the first one stays.
		I_UpdateDiscordPresence(true, "Freedoom: Phase 2", "123", nullptr);
		const rapidjson::Document again = ConnectAndReadActivity(desktop, FallbackDiscordAppId);
		ASSERT_TRUE(again.IsObject()) << "started at most once a run";
		EXPECT_STREQ(again["args"]["activity"]["details"].GetString(), "Freedoom: Phase 2");
		EXPECT_EQ(again["args"]["activity"]["timestamps"]["start"].GetInt64(), start)
		    << "the first update's time stays the start";
		I_UpdateDiscordPresence(false, nullptr, nullptr, nullptr);
	}
} // namespace
