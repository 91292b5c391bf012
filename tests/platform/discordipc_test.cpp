// The rich-presence client against a fake desktop program on a socket in a folder of the test's
// own: the handshake, the presence it sends once READY comes, the events it reads back, silence
// and bounded retries with nobody listening, and hostile frames that end the connection cleanly.
#include <gtest/gtest.h>

#include <rapidjson/document.h>

#include <string>
#include <vector>

#include "framework/platform/discordipc.h"
#include "fakediscorddesktop.h"
#include "testfiles.h"

namespace
{
	using testsupport::FFakeDiscordDesktop;

	// The callbacks append here while a client call runs. Tests compare the whole vector, so an
	// extra, missing or misordered event fails just as a wrong one does.
	std::vector<std::string> Events;
	// Moves only when a test adds to it, so delays and timeouts are crossed without real waiting.
	int64_t FakeNowMs = 0;

	int64_t FakeClock()
	{
		return FakeNowMs;
	}

	// Joins the fields with single spaces. An empty field still leaves its separator, so a user
	// with three empty fields comes out as two spaces.
	std::string UserText(const FDiscordUser &user)
	{
		return std::string(user.UserId) + " " + user.UserName + " " + user.Discriminator;
	}

	// Filled by position, so the order must match the members of FDiscordCallbacks. Several
	// entries share a signature, and swapping two of those would still compile.
	const FDiscordCallbacks RecordingCallbacks = {
	    [](const FDiscordUser &user) { Events.push_back("ready " + UserText(user)); },
	    [](int code, const char *message)
	    { Events.push_back("disconnected " + std::to_string(code) + " " + message); },
	    [](int code, const char *message)
	    { Events.push_back("errored " + std::to_string(code) + " " + message); },
	    [](const char *secret) { Events.push_back(std::string("join ") + secret); },
	    [](const char *secret) { Events.push_back(std::string("spectate ") + secret); },
	    [](const FDiscordUser &user) { Events.push_back("joinrequest " + UserText(user)); }};

	const char *const ReadyFrame = R"({"cmd":"DISPATCH","evt":"READY","data":{"v":1,"user":)"
	                               R"({"id":"42","username":"someone","discriminator":"0001"}}})";

	// Only the details vary, which lets a test tell from a received frame which update it came
	// from.
	FDiscordPresence PlayingPresence(const char *details)
	{
		FDiscordPresence presence;
		presence.State = "Playing";
		presence.Details = details;
		presence.StartTimestamp = 1700000000;
		presence.LargeImageKey = "game-image";
		return presence;
	}

	// Text that does not parse yields a null document instead of an exception. Callers check
	// IsObject() before indexing where a bad frame is possible, since rapidjson asserts on a
	// member lookup in a non-object.
	rapidjson::Document Json(const std::string &text)
	{
		rapidjson::Document doc;
		doc.Parse(text.c_str(), text.size());
		return doc;
	}

	class DiscordIpcClient : public ::testing::Test
	{
	protected:
		void SetUp() override
		{
			// The recorder and the clock are globals that outlive a test, so each test has to
			// start them afresh.
			Events.clear();
			FakeNowMs = 1000;
		}

		// Starts the client against the fake, answers the handshake with READY and reads the
		// frames the client sends up to its presence.
		void ConnectReady(FDiscordIpcClient &client, FFakeDiscordDesktop &desktop)
		{
			client.Initialize("123", RecordingCallbacks, 1, nullptr);
			// Given before READY on purpose: the client has to hold it and send it once the Poll
			// below has read that frame.
			client.UpdatePresence(PlayingPresence("MAP01"));
			// A failed ASSERT leaves only this helper. The calling test runs on, with the client
			// not ready.
			ASSERT_TRUE(desktop.Accept(2000));
			ASSERT_TRUE(desktop.ReadFrame(2000));
			ASSERT_TRUE(desktop.WriteFrame(1, ReadyFrame));
			client.Poll();
			// Reading up to the presence also takes the subscriptions sent before it, so the next
			// frame a test reads is an answer to its own action.
			ASSERT_TRUE(desktop.ReadFrameWith("SET_ACTIVITY", 2000));
			// Drops the "ready" event, so tests compare against only what they cause themselves.
			Events.clear();
		}

		// Must be declared before Runtime, whose initializer reads its path. Destruction runs in
		// reverse, so the runtime folder setting ends before the folder object does.
		testsupport::TempDir Folder;
		testsupport::FRuntimeDirScope Runtime{Folder.Path.string()};
	};

	// A dead socket at index 0 is passed over; the handshake names the application; the presence
	// waits for READY and then carries the fields it was given.
	TEST_F(DiscordIpcClient, HandshakesThenSendsPresenceAfterReady)
	{
		FFakeDiscordDesktop dead(Folder.Path, 0, false);
		FFakeDiscordDesktop desktop(Folder.Path, 1);
		ASSERT_TRUE(dead.Ok() && desktop.Ok());
		FDiscordIpcClient client(FakeClock);
		client.Initialize("123", RecordingCallbacks, 1, "2280");
		// The quotes in the details check the escaping: unescaped, they would break the JSON that
		// is parsed below.
		client.UpdatePresence(PlayingPresence("Hydroelectric Plant - \"Freedoom\""));

		ASSERT_TRUE(desktop.Accept(2000));
		const auto handshake = desktop.ReadFrame(2000);
		ASSERT_TRUE(handshake);
		EXPECT_EQ(handshake->Opcode, 0u);
		const rapidjson::Document hello = Json(handshake->Payload);
		ASSERT_TRUE(hello.IsObject()) << handshake->Payload;
		EXPECT_EQ(hello["v"].GetInt(), 1);
		EXPECT_STREQ(hello["client_id"].GetString(), "123");
		client.Poll();
		// A passing run waits out the full 50 ms here, as absence can only be shown by a timeout.
		EXPECT_FALSE(desktop.ReadFrame(50)) << "nothing but the handshake before READY";
		EXPECT_FALSE(client.IsReady());

		ASSERT_TRUE(desktop.WriteFrame(1, ReadyFrame));
		client.Poll();
		EXPECT_TRUE(client.IsReady());
		ASSERT_EQ(Events, std::vector<std::string>{"ready 42 someone 0001"});

		std::vector<std::string> subscribed;
		// Declared outside the loop because it is needed afterwards: it holds the SET_ACTIVITY
		// frame if one came, or is empty if reading timed out, which the ASSERT after the loop
		// tells apart.
		std::optional<testsupport::FDiscordFrame> frame;
		while ((frame = desktop.ReadFrame(2000)) && frame->Payload.find("SET_ACTIVITY") == std::string::npos)
		{
			const rapidjson::Document doc = Json(frame->Payload);
			ASSERT_TRUE(doc.IsObject()) << frame->Payload;
			EXPECT_STREQ(doc["cmd"].GetString(), "SUBSCRIBE");
			subscribed.push_back(doc["evt"].GetString());
		}
		// The order counts as well: all three subscriptions arrive in this sequence and ahead of
		// the presence.
		EXPECT_EQ(subscribed,
		          (std::vector<std::string>{"ACTIVITY_JOIN", "ACTIVITY_SPECTATE", "ACTIVITY_JOIN_REQUEST"}));
		ASSERT_TRUE(frame);
		EXPECT_EQ(frame->Opcode, 1u);
		const rapidjson::Document set = Json(frame->Payload);
		ASSERT_TRUE(set.IsObject()) << frame->Payload;
		EXPECT_TRUE(set["nonce"].IsString());
		const rapidjson::Value &args = set["args"];
		// The client runs inside the test process, so the id it reports must be our own.
		EXPECT_EQ(args["pid"].GetInt(), int(getpid()));
		const rapidjson::Value &activity = args["activity"];
		EXPECT_STREQ(activity["state"].GetString(), "Playing");
		EXPECT_STREQ(activity["details"].GetString(), "Hydroelectric Plant - \"Freedoom\"");
		EXPECT_EQ(activity["timestamps"]["start"].GetInt64(), 1700000000);
		EXPECT_STREQ(activity["assets"]["large_image"].GetString(), "game-image");
		EXPECT_FALSE(activity["instance"].GetBool());

		// There is no Poll between this update and the read, so on a ready connection the frame
		// has to go out without one.
		client.UpdatePresence(PlayingPresence("MAP02"));
		const auto next = desktop.ReadFrameWith("SET_ACTIVITY", 2000);
		ASSERT_TRUE(next);
		EXPECT_STREQ(Json(next->Payload)["args"]["activity"]["details"].GetString(), "MAP02");

		client.Shutdown();
		EXPECT_TRUE(desktop.PeerClosed(2000)) << "turning presence off disconnects";
		EXPECT_EQ(Events, std::vector<std::string>{"ready 42 someone 0001"})
		    << "our own shutdown is no event";

		// Turned on again, the next update connects anew without a second start.
		client.UpdatePresence(PlayingPresence("MAP03"));
		// The fake clock has not moved since the start of the test, so this connection cannot
		// depend on a retry delay running out.
		ASSERT_TRUE(desktop.Accept(2000));
		const auto again = desktop.ReadFrame(2000);
		ASSERT_TRUE(again);
		EXPECT_EQ(again->Opcode, 0u);
		ASSERT_TRUE(desktop.WriteFrame(1, ReadyFrame));
		client.Poll();
		const auto resent = desktop.ReadFrameWith("SET_ACTIVITY", 2000);
		ASSERT_TRUE(resent);
		EXPECT_STREQ(Json(resent->Payload)["args"]["activity"]["details"].GetString(), "MAP03");
	}

	// What the desktop program sends on a ready connection and the callback it reaches; names are
	// stripped of control characters before they reach the console.
	TEST_F(DiscordIpcClient, EventsFromTheDesktopReachTheirCallbacks)
	{
		// Event is the one recorded line expected, or null when the frame must reach no callback.
		struct FCase
		{
			uint32_t Opcode;
			const char *Payload;
			const char *Event;
		};
		const FCase cases[] = {
		    {1, R"({"evt":"ERROR","data":{"code":4005,"message":"bad payload"}})",
		     "errored 4005 bad payload"},
		    {1, R"({"evt":"ACTIVITY_JOIN","data":{"secret":"s3cret"}})", "join s3cret"},
		    {1, R"({"evt":"ACTIVITY_SPECTATE","data":{"secret":"watch"}})", "spectate watch"},
		    {1,
		     R"({"evt":"ACTIVITY_JOIN_REQUEST","data":{"user":{"id":"7","username":"\u001b[31mother","discriminator":"0002"}}})",
		     "joinrequest 7 [31mother 0002"},
		    {1, R"({"evt":"ACTIVITY_JOIN_REQUEST","data":{"user":{"id":7,"username":null}}})",
		     "joinrequest   "},
		    {1, R"({"cmd":"SET_ACTIVITY","data":{},"evt":null})", nullptr},
		    {2, R"({"code":1000,"message":"bye"})", "disconnected 1000 bye"},
		};
		FFakeDiscordDesktop desktop(Folder.Path, 0);
		FDiscordIpcClient client(FakeClock);
		for (const FCase &c : cases)
		{
			SCOPED_TRACE(c.Payload);
			// Connects on the first pass; later cases share that connection for as long as it
			// stays ready.
			if (!client.IsReady()) ConnectReady(client, desktop);
			ASSERT_TRUE(desktop.WriteFrame(c.Opcode, c.Payload));
			client.Poll();
			EXPECT_EQ(Events,
			          c.Event != nullptr ? std::vector<std::string>{c.Event} : std::vector<std::string>{});
			Events.clear();
		}
		EXPECT_FALSE(client.IsReady()) << "a close frame ends the connection";
	}

	TEST_F(DiscordIpcClient, AnswersPingsAndRefusesJoinRequestsByUserId)
	{
		FFakeDiscordDesktop desktop(Folder.Path, 0);
		FDiscordIpcClient client(FakeClock);
		ConnectReady(client, desktop);

		ASSERT_TRUE(desktop.WriteFrame(3, R"({"n":17})"));
		client.Poll();
		const auto pong = desktop.ReadFrame(2000);
		ASSERT_TRUE(pong);
		EXPECT_EQ(pong->Opcode, 4u);
		// The ping's payload must come back unchanged, byte for byte.
		EXPECT_EQ(pong->Payload, R"({"n":17})");

		client.Respond("7", 0);
		const auto refusal = desktop.ReadFrame(2000);
		ASSERT_TRUE(refusal);
		const rapidjson::Document doc = Json(refusal->Payload);
		ASSERT_TRUE(doc.IsObject()) << refusal->Payload;
		EXPECT_STREQ(doc["cmd"].GetString(), "CLOSE_ACTIVITY_REQUEST");
		EXPECT_STREQ(doc["args"]["user_id"].GetString(), "7");
	}

	// Nobody listening: nothing is reported, the next try waits out the delay (a program started
	// later is found), and after the last attempt the client waits for the next presence update.
	TEST_F(DiscordIpcClient, RetriesQuietlyAndBoundedWhenNobodyListens)
	{
		FDiscordIpcClient client(FakeClock);
		client.Initialize("123", RecordingCallbacks, 1, nullptr);
		client.UpdatePresence(PlayingPresence("MAP01"));
		// The clock stands still, so this poll falls inside the retry delay.
		client.Poll();
		{
			FFakeDiscordDesktop desktop(Folder.Path, 0);
			// Brackets the delay exactly: this poll comes one millisecond short of it and the next
			// one right on it, so a retry is due as soon as the full delay has passed.
			FakeNowMs += FDiscordIpcClient::FirstRetryDelayMs - 1;
			client.Poll();
			EXPECT_FALSE(desktop.Accept(0)) << "tried again before the delay";
			FakeNowMs += 1;
			client.Poll();
			EXPECT_TRUE(desktop.Accept(0)) << "a program started later is found on the next try";
		}
		// The fake went away with its scope, and this poll notices. Losing a connection that had
		// been made is reported once, unlike the failed attempts.
		client.Poll();
		EXPECT_EQ(Events, std::vector<std::string>{"disconnected 1 connection closed"});
		Events.clear();

		// The fake is gone: every attempt left fails, in silence, however long the game runs.
		for (int i = 0; i < 1000; i++)
		{
			// Steps by the longest delay, so no poll is held back by waiting and the attempts run
			// out within the loop.
			FakeNowMs += FDiscordIpcClient::LongestRetryDelayMs;
			client.Poll();
		}
		EXPECT_TRUE(Events.empty());
		FFakeDiscordDesktop desktop(Folder.Path, 0);
		// Another full delay passes with a listener present, so the missing connection can only
		// come from the attempt limit.
		FakeNowMs += FDiscordIpcClient::LongestRetryDelayMs;
		client.Poll();
		EXPECT_FALSE(desktop.Accept(0)) << "no attempt after the last one";
		client.UpdatePresence(PlayingPresence("MAP02"));
		EXPECT_TRUE(desktop.Accept(0)) << "a presence update tries again";
		EXPECT_TRUE(Events.empty());
	}

	// A desktop program that breaks the protocol is dropped with a message, never read past.
	TEST_F(DiscordIpcClient, HostileDesktopIsDisconnectedCleanly)
	{
		struct FCase
		{
			const char *Name;
			// A std::string because the bytes contain zeros, at which a C string would end: opcode
			// 1 is sent as 01 00 00 00.
			std::string Bytes;
			int64_t Wait;
			const char *Event;
		};
		// A header that may claim another length than the payload's.
		auto header = [](uint32_t opcode, uint32_t length)
		{
			std::string bytes;
			FFakeDiscordDesktop::PutLittle32(bytes, opcode);
			FFakeDiscordDesktop::PutLittle32(bytes, length);
			return bytes;
		};
		// Gives the true length: frame(9, "{}") is eight header bytes with opcode 9 and length 2,
		// then the two payload bytes.
		auto frame = [&](uint32_t opcode, const std::string &payload)
		{ return header(opcode, uint32_t(payload.size())) + payload; };
		// The frame one byte over the limit has no payload at all, so it must be refused from its
		// header alone. The 60000 brackets have to fit under MaxFramePayload, or that case would
		// report an oversized frame instead of reaching the parser.
		const FCase cases[] = {
		    {"oversized length", header(1, 0xFFFFFFF0u) + "{}", 0, "disconnected 2 oversized frame"},
		    {"one byte over the limit", header(1, FDiscordIpcClient::MaxFramePayload + 1), 0,
		     "disconnected 2 oversized frame"},
		    {"broken JSON", frame(1, R"({"evt":"READY","data":)"), 0, "disconnected 2 unreadable frame"},
		    {"not an object", frame(1, "[1,2]"), 0, "disconnected 2 unreadable frame"},
		    {"deep nesting", frame(1, std::string(60000, '[')), 0, "disconnected 2 unreadable frame"},
		    {"unknown opcode", frame(9, "{}"), 0, "disconnected 2 unknown opcode"},
		    {"handshake from the desktop", frame(0, "{}"), 0, "disconnected 2 unknown opcode"},
		    {"silent after the handshake", "", FDiscordIpcClient::HandshakeTimeoutMs + 1,
		     "disconnected 3 no answer to the handshake"},
		};
		FFakeDiscordDesktop desktop(Folder.Path, 0);
		for (const FCase &c : cases)
		{
			SCOPED_TRACE(c.Name);
			Events.clear();
			// A new client for each case, so nothing carries over from the connection the previous
			// one lost.
			FDiscordIpcClient client(FakeClock);
			client.Initialize("123", RecordingCallbacks, 1, nullptr);
			// Initialize alone opens the connection; no presence or poll is needed for it.
			ASSERT_TRUE(desktop.Accept(2000));
			ASSERT_TRUE(desktop.ReadFrame(2000));
			ASSERT_TRUE(desktop.WriteRaw(c.Bytes));
			FakeNowMs += c.Wait;
			client.Poll();
			EXPECT_EQ(Events, std::vector<std::string>{c.Event});
			// Checked while the client still exists, so the close comes from its handling of the
			// bytes and not from its destruction.
			EXPECT_TRUE(desktop.PeerClosed(2000));
			EXPECT_FALSE(client.IsReady());
		}
	}

	TEST(DiscordIpcFolder, FirstSetVariableWinsElseTmp)
	{
		struct FCase
		{
			const char *Xdg, *TmpDir, *Tmp, *Temp, *Folder;
		};
		// A null leaves the variable unset. In the second row XDG_RUNTIME_DIR is set but empty and
		// is passed over like an unset one, so TMPDIR wins although TMP is set too.
		const FCase cases[] = {
		    {"/run/user/1000", "/var/tmp", nullptr, nullptr, "/run/user/1000"},
		    {"", "/var/tmp", "/t", nullptr, "/var/tmp"},
		    {nullptr, nullptr, "/t", "/u", "/t"},
		    {nullptr, nullptr, nullptr, "/u", "/u"},
		    {nullptr, nullptr, nullptr, nullptr, "/tmp"},
		};
		const char *names[] = {"XDG_RUNTIME_DIR", "TMPDIR", "TMP", "TEMP"};
		// Copies the values, since setenv and unsetenv may invalidate the pointers getenv
		// returned. An empty optional records a variable that was not set, so it can be unset
		// again.
		std::vector<std::optional<std::string>> saved;
		for (const char *name : names)
			saved.push_back(getenv(name) != nullptr ? std::optional<std::string>(getenv(name))
			                                        : std::nullopt);
		for (const FCase &c : cases)
		{
			const char *values[] = {c.Xdg, c.TmpDir, c.Tmp, c.Temp};
			for (int i = 0; i < 4; i++)
				if (values[i] != nullptr)
					setenv(names[i], values[i], 1);
				else
					unsetenv(names[i]);
			// EXPECT and not ASSERT, so that a failing row still reaches the loop that restores
			// the environment for the tests that follow.
			EXPECT_EQ(I_DiscordIpcFolder(), c.Folder);
		}
		for (int i = 0; i < 4; i++)
			if (saved[size_t(i)])
				setenv(names[i], saved[size_t(i)]->c_str(), 1);
			else
				unsetenv(names[i]);
	}
} // namespace
