// The rich-presence glue over a recording client: nothing starts while presence is off, an IWAD
// without an application id uses the program's, join requests are refused, and turning presence
// off and on again sends it without a second start. The glue starts a client once per process,
// so the cases run in one test, in order.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "framework/utility/printf.h"
#include "framework/platform/discord.h"

namespace
{
	std::string Printed;

	struct FRecordingClient : FDiscordClient
	{
		int Initialized = 0, Shutdowns = 0;
		std::string AppId, SteamId;
		int AutoRegister = -1;
		FDiscordCallbacks Callbacks{};
		std::vector<std::string> Details;
		std::vector<int64_t> Starts;
		std::string State, Image;
		std::vector<std::pair<std::string, int>> Replies;

		void Initialize(const char *appId, const FDiscordCallbacks &callbacks, int autoRegister,
		                const char *steamId) override
		{
			Initialized++;
			AppId = appId;
			SteamId = steamId != nullptr ? steamId : "";
			AutoRegister = autoRegister;
			Callbacks = callbacks;
		}
		void UpdatePresence(const FDiscordPresence &presence) override
		{
			Details.push_back(presence.Details != nullptr ? presence.Details : "");
			Starts.push_back(presence.StartTimestamp);
			State = presence.State;
			Image = presence.LargeImageKey;
		}
		void Shutdown() override { Shutdowns++; }
		void Respond(const char *userId, int reply) override { Replies.push_back({userId, reply}); }
	};

	TEST(DiscordPresence, StartsOnceOnFirstUseRefusesJoinsAndStopsWhenTurnedOff)
	{
		FRecordingClient client;
		I_InstallDiscordClient(&client);

		I_UpdateDiscordPresence(false, nullptr, nullptr, nullptr);
		EXPECT_EQ(client.Initialized, 0) << "off from the start: never started";

		I_UpdateDiscordPresence(true, "Hydroelectric Plant - Freedoom: Phase 2", "", "2280");
		EXPECT_EQ(client.Initialized, 1);
		EXPECT_EQ(client.AppId, FallbackDiscordAppId) << "an empty id counts as none";
		EXPECT_EQ(client.SteamId, "2280");
		EXPECT_EQ(client.AutoRegister, 1);
		ASSERT_EQ(client.Details.size(), 1u);
		EXPECT_EQ(client.Details[0], "Hydroelectric Plant - Freedoom: Phase 2");
		EXPECT_EQ(client.State, "Playing");
		EXPECT_EQ(client.Image, "game-image");
		EXPECT_GT(client.Starts[0], 0);

		Printed.clear();
		const PrintStringFunc old = SetPrintStringHook(
		    [](int, const char *text)
		    {
			    Printed += text;
			    return int(strlen(text));
		    });
		client.Callbacks.JoinRequest(FDiscordUser{"42", "someone", "0001"});
		client.Callbacks.Errored(3, "broken pipe");
		SetPrintStringHook(old);
		const std::string printed = Printed;
		ASSERT_EQ(client.Replies.size(), 1u);
		EXPECT_EQ(client.Replies[0], (std::pair<std::string, int>{"42", 0})) << "every join is refused";
		EXPECT_NE(printed.find("Discord: join request from someone#0001 - 42"), std::string::npos) << printed;
		EXPECT_NE(printed.find("Discord: error (3: broken pipe)"), std::string::npos) << printed;

		I_UpdateDiscordPresence(false, nullptr, nullptr, nullptr);
		EXPECT_EQ(client.Shutdowns, 1);
		I_UpdateDiscordPresence(true, "Freedoom: Phase 2", "123", nullptr);
		EXPECT_EQ(client.Initialized, 1) << "started at most once a run";
		ASSERT_EQ(client.Details.size(), 2u);
		EXPECT_EQ(client.Starts[1], client.Starts[0]) << "the first update's time stays the start";
		I_InstallDiscordClient(nullptr);
	}
} // namespace
