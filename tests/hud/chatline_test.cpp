// The chat line's input and sending: the typed events, the buffer's byte limit, backspace over a
// multi-byte character, the macros, action messages, $-word substitution and the bytes of the
// say net command.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/console/bindings.h"
#include "framework/console/console.h"
#include "framework/console/cvars.h"
#include "framework/console/dispatch.h"
#include "framework/platform/input.h"
#include "framework/utility/services/netcommandservice.h"
#include "presentation/hud/chatline.h"
#include "simulation/records/gameglobals.h"
#include "simulation/records/player.h"
#include "testscope.h"

EXTERN_CVAR(Bool, chat_substitution);

namespace
{
	class FCapturedCommands : public FNetCommandService
	{
	public:
		void WriteCommand(const uint8_t *bytes, size_t length) override
		{
			Commands.emplace_back(bytes, bytes + length);
		}
		std::vector<std::vector<uint8_t>> Commands;
	};

	// The bytes of a say command: 12, the who byte, the text and its terminator.
	std::vector<uint8_t> SayBytes(int who, const std::string &text)
	{
		std::vector<uint8_t> bytes = {12, uint8_t(who)};
		bytes.insert(bytes.end(), text.begin(), text.end());
		bytes.push_back(0);
		return bytes;
	}

	class ChatLineTest : public ::testing::Test
	{
	protected:
		static void SetUpTestSuite() { StartTestRegistry(); }
		static void TearDownTestSuite() { StopTestRegistry(); }

		void SetUp() override
		{
			if (!C_CVarCallbacksEnabled()) C_RunCVarCallbacks();
			NetCommandService.Install(&Sent);
			ResetChatState();
			players[0] = player_t();
			consoleplayer = 0;
		}
		void TearDown() override
		{
			NetCommandService.Install(nullptr);
			ResetChatState();
			chat_substitution->ResetToDefault();
			players[0] = player_t();
		}

		static bool Key(int code, int mods = 0)
		{
			InputEventData ev;
			ev.type = EV_GUI;
			ev.subtype = GUI_KeyDown;
			ev.data1 = int16_t(code);
			ev.data3 = int16_t(mods);
			return ChatResponder(&ev);
		}
		static bool Char(int codepoint, bool alt = false)
		{
			InputEventData ev;
			ev.type = EV_GUI;
			ev.subtype = GUI_Char;
			ev.data1 = int16_t(codepoint);
			ev.data2 = alt ? 1 : 0;
			return ChatResponder(&ev);
		}
		static void Type(const char *text)
		{
			for (const char *p = text; *p != 0; p++)
				Char(uint8_t(*p));
		}

		FCapturedCommands Sent;
	};

	TEST_F(ChatLineTest, EnterSendsTheTypedLineToAllOrTheTeamAndCloses)
	{
		for (int mode : {1, 2})
		{
			Sent.Commands.clear();
			OpenChatLine(mode);
			ASSERT_TRUE(ChatLineOpen());
			Type("hi there");
			EXPECT_TRUE(Key(13));
			EXPECT_FALSE(ChatLineOpen());
			ASSERT_EQ(Sent.Commands.size(), 1u) << mode;
			EXPECT_EQ(Sent.Commands[0], SayBytes(mode - 1, "hi there")) << mode;
		}
	}

	TEST_F(ChatLineTest, EnterOnAnEmptyLineSendsNothingAndEscapeCancels)
	{
		OpenChatLine(1);
		EXPECT_TRUE(Key(13));
		EXPECT_FALSE(ChatLineOpen());
		OpenChatLine(1);
		Type("never");
		EXPECT_TRUE(Key(27));
		EXPECT_FALSE(ChatLineOpen());
		EXPECT_TRUE(Sent.Commands.empty());
		// Closed, the line takes no events at all.
		EXPECT_FALSE(Char('x'));
	}

	TEST_F(ChatLineTest, TypingStopsOnceTheBufferHoldsMoreThan125Bytes)
	{
		OpenChatLine(1);
		for (int i = 0; i < 125; i++)
			Char('a');
		EXPECT_EQ(ChatInputText().Length(), 125u);
		// At 125 bytes a three-byte character still goes in; after it nothing does.
		Char(0x20AC);
		EXPECT_EQ(ChatInputText().Length(), 128u);
		Char('b');
		EXPECT_EQ(ChatInputText().Length(), 128u);
	}

	TEST_F(ChatLineTest, CtrlVPastesUpToTheFirstLineBreakUnderTheSameLimit)
	{
		static std::string Clipboard;
		auto *old = ConsoleGameHooks.GetClipboard;
		ConsoleGameHooks.GetClipboard = [](bool) { return FString(Clipboard.c_str()); };
		OpenChatLine(1);
		Clipboard = "one two\nthree";
		EXPECT_FALSE(Key('V', 2)); // the paste leaves the key to others
		EXPECT_STREQ(ChatInputText().GetText(), "one two");
		// A four-byte character (beyond what a typed event carries) may end a full line.
		Clipboard = std::string(118, 'a') + "\xF0\x9F\x98\x80"
		                                    "b";
		Key('V', 2);
		EXPECT_EQ(ChatInputText().Length(), 129u);
		ConsoleGameHooks.GetClipboard = old;
	}

	TEST_F(ChatLineTest, BackspaceRemovesAWholeTwoByteCharacter)
	{
		OpenChatLine(1);
		Type("ab");
		Char(0xE9); // é, two bytes in UTF-8
		EXPECT_EQ(ChatInputText().Length(), 4u);
		EXPECT_TRUE(Key(8));
		EXPECT_STREQ(ChatInputText().GetText(), "ab");
		Key(8);
		Key(8);
		Key(8); // on an empty line
		EXPECT_STREQ(ChatInputText().GetText(), "");
	}

	TEST_F(ChatLineTest, AltAndADigitSendsThatMacroAtOnce)
	{
		OpenChatLine(2);
		Type("lost");
		EXPECT_TRUE(Char('3', true));
		EXPECT_FALSE(ChatLineOpen());
		ASSERT_EQ(Sent.Commands.size(), 1u);
		EXPECT_EQ(Sent.Commands[0], SayBytes(1, "I'm not looking too good!"));
	}

	TEST_F(ChatLineTest, SlashMeSendsAnActionWithTheRestOfTheText)
	{
		SendChatMessage("/me waves", 0);
		SendChatMessage("/ME", 1);
		SendChatMessage("", 0);
		SendChatMessage(nullptr, 0);
		ASSERT_EQ(Sent.Commands.size(), 2u);
		EXPECT_EQ(Sent.Commands[0], SayBytes(2, " waves"));
		// Nothing is left after the action word; the empty text still goes as an action.
		EXPECT_EQ(Sent.Commands[1], SayBytes(3, ""));
	}

	TEST_F(ChatLineTest, DollarWordsAreReplacedOnlyWithSubstitutionOn)
	{
		players[0].health = 37;
		SendChatMessage("at $health$$", 0);
		chat_substitution->SetValue(UCVarValue{.Bool = true}, CVAR_Bool);
		SendChatMessage("at $health$$", 0);
		ASSERT_EQ(Sent.Commands.size(), 2u);
		EXPECT_EQ(Sent.Commands[0], SayBytes(0, "at $health$$"));
		EXPECT_EQ(Sent.Commands[1], SayBytes(0, "at 37$"));

		struct FCase
		{
			const char *typed, *sent;
		};
		const FCase cases[] = {
		    {"$HEALTH", "37"},              // without case
		    {"$healthy", "$healthy"},       // the whole word must match
		    {"$armos $foo", "$armos $foo"}, // unknown words stay with their dollar
		    {"cost $5", "cost $5"},         // a dollar before a non-letter stays
		    {"end $", "end $"},             // a final dollar stays
		    {"$armor", "0"},                // no body, no armour
		    {"$weapon/$ammo", "no weapon/no ammo"},
		    {"$ammocount", "0"},
		};
		for (const FCase &c : cases)
			EXPECT_STREQ(ChatSubstitute(c.typed, &players[0]).GetText(), c.sent) << c.typed;
	}

	TEST_F(ChatLineTest, ATrailingColourEscapeIsNotSent)
	{
		SendChatMessage("red\x1c", 0);
		ASSERT_EQ(Sent.Commands.size(), 1u);
		EXPECT_EQ(Sent.Commands[0], SayBytes(0, "red"));
	}

	TEST_F(ChatLineTest, SayCommandsSendTheirWordsOrPrintTheirUsage)
	{
		const int oldState = gamestate;
		gamestate = GameState_Level; // commands wait during start-up
		C_DoCommand("say hello world");
		C_DoCommand("say_team regroup");
		ASSERT_EQ(Sent.Commands.size(), 2u);
		EXPECT_EQ(Sent.Commands[0], SayBytes(0, "hello world"));
		EXPECT_EQ(Sent.Commands[1], SayBytes(1, "regroup"));
		C_DoCommand("messagemode2");
		EXPECT_EQ(ChatMode, 2);
		gamestate = oldState;
	}
} // namespace
