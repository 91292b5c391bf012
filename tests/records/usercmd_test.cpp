// The user command's delta packing: what packets and demos carry of a tic's input.
#include <gtest/gtest.h>

#include <vector>

#include "simulation/records/usercmd.h"

namespace
{
	// WriteUserCmd is given no buffer size, so the vector starts larger than these commands need.
	// The returned count must match how far the pointer moved, and the vector is then cut to it.
	std::vector<uint8_t> Written(const UserCmd &cmd, const UserCmd *basis)
	{
		std::vector<uint8_t> bytes(32);
		uint8_t *p = bytes.data();
		const int n = WriteUserCmd(cmd, basis, &p);
		EXPECT_EQ(n, p - bytes.data());
		bytes.resize(size_t(n));
		return bytes;
	}

	// Skips the leading byte, so it suits output that starts with 1, not the lone 2. The unpacker
	// and the size routine must agree on the length of the rest.
	UserCmd ReadBack(const std::vector<uint8_t> &bytes, const UserCmd *basis)
	{
		UserCmd cmd;
		const uint8_t *p = bytes.data() + 1;
		const int n = UnpackUserCmd(cmd, basis, &p);
		EXPECT_EQ(size_t(n) + 1, bytes.size());
		EXPECT_EQ(PackedUserCmdSize(bytes.data() + 1, int(bytes.size()) - 1), n);
		return cmd;
	}
} // namespace

TEST(UserCmdPacking, AnUnchangedCommandIsTheSingleByteTwo)
{
	UserCmd basis;
	basis.buttons = 0x2001;
	basis.forwardmove = 12800;
	EXPECT_EQ(Written(basis, &basis), std::vector<uint8_t>{2});
	// A null basis counts as a default command.
	EXPECT_EQ(Written(UserCmd(), nullptr), std::vector<uint8_t>{2});
}

TEST(UserCmdPacking, TheChangedButtonBitsDecideHowManyButtonBytesTravel)
{
	struct Case
	{
		uint32_t Basis, Buttons;
		size_t ButtonBytes;
	};
	// Seven bits fit in each of the first three bytes and eight in the fourth: bit 6 takes one
	// byte, bit 7 two, bit 28 four. The last case differs from its basis in bit 20 alone, which
	// still takes three.
	const Case cases[] = {
	    {0, 1u << 6, 1},  {0, 1u << 7, 2},  {0, 1u << 13, 2}, {0, 1u << 14, 3},
	    {0, 1u << 20, 3}, {0, 1u << 21, 4}, {0, 1u << 28, 4}, {0x7F, 0x7F | (1u << 20), 3},
	};
	for (const Case &c : cases)
	{
		UserCmd basis, cmd;
		basis.buttons = c.Basis;
		cmd.buttons = c.Buttons;
		std::vector<uint8_t> bytes = Written(cmd, &basis);
		ASSERT_EQ(bytes[0], 1);
		EXPECT_EQ(bytes[1], UCMDF_BUTTONS);
		EXPECT_EQ(bytes.size(), 2 + c.ButtonBytes) << std::hex << c.Buttons;
		EXPECT_EQ(ReadBack(bytes, &basis).buttons, c.Buttons) << std::hex << c.Buttons;
	}
}

TEST(UserCmdPacking, ButtonBitsAboveTwentyEightKeepTheBasisValue)
{
	UserCmd basis, cmd;
	basis.buttons = 0x20000000;
	cmd.buttons = 0x40000001;
	std::vector<uint8_t> bytes = Written(cmd, &basis);
	// The changed bits 29 and 30 still force all four button bytes, though neither can travel. Bit
	// 0 arrives, bit 29 stays from the basis and bit 30 is lost.
	EXPECT_EQ(bytes.size(), 6u);
	EXPECT_EQ(ReadBack(bytes, &basis).buttons, 0x20000001u);
}

TEST(UserCmdPacking, ARollChangeAloneSetsFlag0x40AndComesLast)
{
	UserCmd cmd;
	cmd.roll = -2;
	EXPECT_EQ(Written(cmd, nullptr), (std::vector<uint8_t>{1, 0x40, 0xFF, 0xFE}));

	cmd.pitch = 0x0102;
	cmd.upmove = 0x0304;
	// 0x62 is roll's 0x40 plus 0x22 for the other two fields.
	EXPECT_EQ(Written(cmd, nullptr), (std::vector<uint8_t>{1, 0x62, 0x01, 0x02, 0x03, 0x04, 0xFF, 0xFE}));
}

TEST(UserCmdPacking, EveryFieldSurvivesTheRoundTrip)
{
	UserCmd basis;
	basis.buttons = 0x1234567;
	basis.yaw = 77;
	basis.sidemove = -5;
	UserCmd cmd;
	cmd.buttons = 0x0BCDEF1;
	cmd.pitch = -300;
	// Equal to the basis, so the first round trip must take yaw from there and the second from the
	// bytes.
	cmd.yaw = 77;
	cmd.roll = 9;
	cmd.forwardmove = -12800;
	cmd.sidemove = 10240;
	cmd.upmove = -32768;
	EXPECT_EQ(ReadBack(Written(cmd, &basis), &basis), cmd);
	EXPECT_EQ(ReadBack(Written(cmd, nullptr), nullptr), cmd);
}

TEST(UserCmdPacking, UnpackingOntoTheBasisAppliesTheDeltaInPlace)
{
	UserCmd basis;
	basis.forwardmove = 100;
	basis.yaw = 5;
	UserCmd next = basis;
	next.yaw = 6;
	std::vector<uint8_t> bytes = Written(next, &basis);
	const uint8_t *p = bytes.data() + 1;
	// Command and basis are one object here, so fields without a flag must keep their value.
	UnpackUserCmd(basis, &basis, &p);
	EXPECT_EQ(basis, next);
}

TEST(UserCmdPacking, ASizeThatRunsPastTheAvailableBytesIsZero)
{
	const uint8_t packed[] = {0x01 | 0x08, 0x81, 0x01, 0x00};
	// One flag byte, two button bytes (0x81 has its top bit set, so another follows) and two bytes
	// for flag 0x08.
	EXPECT_EQ(PackedUserCmdSize(packed, 5), 5);
	EXPECT_EQ(PackedUserCmdSize(packed, 4), 0);
	EXPECT_EQ(PackedUserCmdSize(packed, 1), 0);
}

TEST(ByteStream, ValuesAreBigEndianAndStringsKeepTheirTerminator)
{
	uint8_t buffer[64];
	uint8_t *w = buffer;
	WriteInt8(0xAB, &w);
	WriteInt16(-2, &w);
	WriteInt32(0x01020304, &w);
	WriteInt64(-3, &w);
	WriteFloat(1.5f, &w);
	WriteDouble(-0.25, &w);
	WriteString("hi", &w);
	EXPECT_EQ(w - buffer, 1 + 2 + 4 + 8 + 4 + 8 + 3);
	EXPECT_EQ(buffer[3], 1);
	EXPECT_EQ(buffer[6], 4);

	const uint8_t *r = buffer;
	EXPECT_EQ(ReadInt8(&r), 0xAB);
	EXPECT_EQ(ReadInt16(&r), -2);
	EXPECT_EQ(ReadInt32(&r), 0x01020304);
	EXPECT_EQ(ReadInt64(&r), -3);
	EXPECT_EQ(ReadFloat(&r), 1.5f);
	EXPECT_EQ(ReadDouble(&r), -0.25);
	EXPECT_STREQ(ReadString(&r), "hi");
	EXPECT_EQ(r, w);
}
