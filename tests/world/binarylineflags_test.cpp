// A Doom-format map loaded through level set-up with the base archive's translators: the line
// flag bits that Boom, MBF21 and Strife added reach the line as what they mean to the game.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "simulation/maploading/mapstartservice.h"
#include "skipunlessci.h"
#include "enginestart.h"
#include "testfiles.h"

namespace
{
	// A square room of one sector whose four walls carry `flags`, one line each.
	std::vector<testsupport::WadLump> FlaggedRoomWad(const std::vector<int> &flags)
	{
		using testsupport::AppendName8;
		using testsupport::AppendShort;
		std::vector<uint8_t> vertexes, linedefs, sidedefs, sectors, things;
		for (const auto &[x, y] : {std::pair{0, 0}, {0, 256}, {256, 256}, {256, 0}})
		{
			AppendShort(vertexes, x);
			AppendShort(vertexes, y);
		}
		for (int l = 0; l < 4; l++)
		{
			for (const int field : {l, (l + 1) % 4, flags[size_t(l)], 0, 0, l, 0xFFFF})
				AppendShort(linedefs, field);
			AppendShort(sidedefs, 0);
			AppendShort(sidedefs, 0);
			AppendName8(sidedefs, "-");
			AppendName8(sidedefs, "-");
			AppendName8(sidedefs, "STARTAN2");
			AppendShort(sidedefs, 0);
		}
		AppendShort(sectors, 0);
		AppendShort(sectors, 128);
		AppendName8(sectors, "FLOOR0_1");
		AppendName8(sectors, "CEIL1_1");
		for (const int field : {160, 0, 0})
			AppendShort(sectors, field);
		for (const int field : {128, 128, 90, 1, 7}) // the first player's start, every skill
			AppendShort(things, field);
		return {{"MAP01", {}},          {"THINGS", things},     {"LINEDEFS", linedefs},
		        {"SIDEDEFS", sidedefs}, {"VERTEXES", vertexes}, {"SECTORS", sectors}};
	}

	class BinaryLineFlags : public ::testing::Test
	{
	protected:
		static void SetUpTestSuite()
		{
			if (!testsupport::HaveFreedoom2()) return;
			Engine.StartLevelServices(&testsupport::DoomLevelDefinitions);
			ASSERT_TRUE(Engine.MountWithFreedoom2());
			Engine.ReadTextures();
		}
		static void TearDownTestSuite() { Engine.Stop(); }

		// The room loaded as MAP01 with the game's translator `translator`.
		FLevelLocals *Load(const char *translator, const std::vector<int> &flags)
		{
			Engine.SetTranslator(translator);
			const std::string wad = Engine.WriteWad("room.wad", FlaggedRoomWad(flags));
			EXPECT_TRUE(Engine.MountWithFreedoom2({wad}));
			FLevelLocals *level = Engine.LoadMap("MAP01");
			EXPECT_EQ(level->lines.Size(), 4u);
			return level;
		}

		static testsupport::FEngineStart Engine;
	};
	testsupport::FEngineStart BinaryLineFlags::Engine;
} // namespace

TEST_F(BinaryLineFlags, DoomLinesTakeMbf21sBlockingBits)
{
	TARVEX_REQUIRE(testsupport::HaveFreedoom2(), "freedoom2.wad is missing");
	FLevelLocals *level = Load("xlat/doom_base.txt", {0x1001, 0x2000, 0x0200, 0});
	ASSERT_EQ(level->lines.Size(), 4u);
	const Line &landBlocker = level->lines[0], &playerBlocker = level->lines[1];
	EXPECT_NE(landBlocker.flags2 & ML2_BLOCKLANDMONSTERS, 0u) << "bit 12 blocks walking monsters";
	EXPECT_EQ(landBlocker.flags & ML_BLOCK_PLAYERS, 0u);
	EXPECT_NE(landBlocker.flags & ML_BLOCKING, 0u);
	EXPECT_NE(playerBlocker.flags & ML_BLOCK_PLAYERS, 0u) << "bit 13 blocks players";
	EXPECT_EQ(playerBlocker.flags2 & ML2_BLOCKLANDMONSTERS, 0u);
	// Boom's pass-use bit is no flag of the line itself.
	EXPECT_EQ(level->lines[2].flags, 0u);
	EXPECT_EQ(level->lines[3].flags2, 0u);
}

TEST_F(BinaryLineFlags, StrifeLinesTakeTheirRailingFloaterAndTranslucencyBits)
{
	TARVEX_REQUIRE(testsupport::HaveFreedoom2(), "freedoom2.wad is missing");
	FLevelLocals *level = Load("xlat/strife_base.txt", {0x0800, 0x1000, 0x0200, 0x0400});
	ASSERT_EQ(level->lines.Size(), 4u);
	struct Case
	{
		double alpha;
		uint32_t flags;
	} cases[] = {{0.75, 0}, {0.25, 0}, {1.0, ML_RAILING}, {1.0, ML_BLOCK_FLOATERS}};
	for (unsigned l = 0; l < 4; l++)
	{
		SCOPED_TRACE(l);
		EXPECT_EQ(level->lines[l].alpha, cases[l].alpha);
		EXPECT_EQ(level->lines[l].flags, cases[l].flags);
		EXPECT_EQ(level->lines[l].flags & ML_ADDTRANS, 0u) << "Strife's translucency is not additive";
	}
}
