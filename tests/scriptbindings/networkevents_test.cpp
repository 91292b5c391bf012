// The layouts of the two network net commands as scripts and the console write them, and the
// payload reader at the end of its data.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "framework/console/dispatch.h"
#include "simulation/scriptbindings/eventhandlers.h"
#include "framework/utility/services/netcommandservice.h"

namespace
{
	struct FCapturedCommands : FNullNetCommandService
	{
		std::vector<std::vector<uint8_t>> Commands;
		// The bytes are copied into a vector of their own for each call, so a command can be
		// checked after the sender's buffer is gone, and the order of sending is the index.
		void WriteCommand(const uint8_t *bytes, size_t length) override
		{
			Commands.emplace_back(bytes, bytes + length);
		}
	};

	class NetworkEvents : public ::testing::Test
	{
	protected:
		FCapturedCommands Captured;
		int SavedState = 0;
		void SetUp() override
		{
			SavedState = gamestate;
			gamestate = GameState_Level;
			NetCommandService.Install(&Captured);
		}
		// The service is taken out before the fixture, and Captured with it, is destroyed;
		// otherwise the global would keep a pointer to a dead object.
		void TearDown() override
		{
			NetCommandService.Install(nullptr);
			gamestate = SavedState;
		}
	};

	TEST_F(NetworkEvents, AnEventIsItsNameThreeBigEndianIntsAndTheManualFlag)
	{
		ASSERT_TRUE(Events_SendNetworkEvent(FString("x"), 1, 2, 3, false));
		ASSERT_TRUE(Events_SendNetworkEvent(FString("x"), 5, 0, -1, true));
		ASSERT_EQ(Captured.Commands.size(), 2u);
		// Seventeen bytes: the command, the name with its closing zero, the byte 3, three ints of
		// four bytes with the highest first, and the flag. In the second command -1 becomes four
		// bytes of 255.
		EXPECT_EQ(Captured.Commands[0],
		          (std::vector<uint8_t>{70, 'x', 0, 3, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 3, 0}));
		EXPECT_EQ(Captured.Commands[1],
		          (std::vector<uint8_t>{70, 'x', 0, 3, 0, 0, 0, 5, 0, 0, 0, 0, 255, 255, 255, 255, 1}));
	}

	TEST_F(NetworkEvents, NothingIsSentOutsideALevelOrTheTitleLevel)
	{
		for (int state : {int(GameState_Level), int(GameState_TitleLevel), 1, 3})
		{
			gamestate = state;
			const bool sent = Events_SendNetworkEvent(FString("x"), 0, 0, 0, false);
			EXPECT_EQ(sent, state == GameState_Level || state == GameState_TitleLevel) << state;
			// Both senders must agree in each state, so the event's result serves as the expected
			// value for the buffer.
			EXPECT_EQ(WriteNetworkBuffer(FName("c"), nullptr), sent) << state;
		}
		// Two of the four states accept and each lets two commands through. Index 0 is the event
		// sent in the level state and index 1 the buffer that followed it.
		EXPECT_EQ(Captured.Commands.size(), 4u);
		// A missing buffer is a command without payload.
		EXPECT_EQ(Captured.Commands[1], (std::vector<uint8_t>{74, 'c', 0, 0, 0}));
	}

	TEST(NetworkCommandReader, MissingBytesAtTheEndReadAsAbsent)
	{
		const uint8_t bytes[] = {0x12, 0x34, 0x40, 0x49, 'a', 'b'};
		const struct
		{
			// Counts from the start of the array, not from Start: size 4 read from 2 leaves two
			// bytes, and size 1 read from 1 leaves none.
			uint32_t Size;
			uint64_t Start;
			const char *Kind;
			double Expected;
		} cases[] = {
		    {2, 0, "int", 0x1234},     // two bytes left shift in as they are
		    {0, 0, "int", 0},          // nothing left
		    {1, 0, "int8", 0x12},      // one byte
		    {1, 1, "int8", 0},         // past the end
		    {4, 2, "float", 3.140625}, // 0x40490000: the low bytes stay zero
		    {4, 0, "int16", 0x1234},
		};
		for (const auto &c : cases)
		{
			FNetworkCommand cmd;
			cmd.Data = bytes;
			cmd.Size = c.Size;
			cmd.Position = c.Start;
			double got = 0;
			if (std::strcmp(c.Kind, "int") == 0) got = cmd.ReadInt();
			if (std::strcmp(c.Kind, "int8") == 0) got = cmd.ReadInt8();
			if (std::strcmp(c.Kind, "int16") == 0) got = cmd.ReadInt16();
			// A short float fills from the top, so 0x40 0x49 reads as 0x40490000, while a short
			// int keeps its bytes at the bottom and gives 0x1234.
			if (std::strcmp(c.Kind, "float") == 0) got = cmd.ReadFloat();
			EXPECT_EQ(got, c.Expected) << c.Kind << " size " << c.Size << " from " << c.Start;
		}
	}

	TEST(NetworkCommandReader, AStringEndsAtItsZeroOrTheDataAndStaysPutAtTheEnd)
	{
		const uint8_t bytes[] = {'a', 'b', 0, 'c', 'd'};
		FNetworkCommand cmd;
		cmd.Data = bytes;
		cmd.Size = 5;
		// The zero is consumed with the string, which puts the position at 3, on the 'c', and not
		// at 2.
		EXPECT_STREQ(cmd.ReadString().GetText(), "ab");
		EXPECT_EQ(cmd.Position, 3u);
		// No zero follows "cd", so the size of 5 is what stops the read.
		EXPECT_STREQ(cmd.ReadString().GetText(), "cd");
		EXPECT_EQ(cmd.Position, 5u);
		EXPECT_TRUE(cmd.EndOfStream());
		EXPECT_STREQ(cmd.ReadString().GetText(), "");
		EXPECT_EQ(cmd.Position, 5u);
		// A command that was never given data counts as ended, and its readers give zero.
		FNetworkCommand empty;
		EXPECT_TRUE(empty.EndOfStream());
		EXPECT_EQ(empty.ReadInt(), 0);
		EXPECT_EQ(empty.ReadDouble(), 0.0);
	}
} // namespace
