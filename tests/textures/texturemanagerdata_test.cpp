// The texture manager's tables beside its list: the sine table and the per-name surface
// manipulations, on a WAD built in the test.
#include "texturetest.h"


using namespace textest;

namespace
{
	// Rows of sin(i * pi / 1024) * 16384: the quarter turns, and the first steps on each side of zero,
	// where truncation toward zero and flooring part.
	TEST(TextureManagerTables, SineTableIsOneTurnAtFourteenBitsTruncatedTowardZero)
	{
		const struct
		{
			int index;
			int value;
		} rows[] = {{0, 0},          {1, 50},        {256, 11585},  {512, 16384}, {768, 11585},
		            {1023, 50},      {1024, 0},      {1025, -50},   {1280, -11585}, {1536, -16384},
		            {2047, -50},     {171, 8206}};
		for (const auto &row : rows)
			EXPECT_EQ(TexMan.SineTable[row.index], row.value) << "entry " << row.index;
	}

	class TextureManagerData : public TextureEnv
	{
	protected:
		void StartWith(const std::string &wad)
		{
			ASSERT_TRUE(Mount(DataWad("freedoom2.wad"), {wad}));
			StartTextures();
		}
		std::string ImagesWad()
		{
			std::vector<std::vector<Post>> columns(4, {Post{0, std::vector<uint8_t>(4, 7)}});
			return Wad({{"GRAFTEST", MakePatch(4, 4, columns)},
			            {"F_START", {}},
			            {"FLATTEST", std::vector<uint8_t>(4096, 9)},
			            {"F_END", {}}});
		}
	};
} // namespace

TEST_F(TextureManagerData, ManipulationsGoWithTheTextures)
{
	StartWith(ImagesWad());
	FTextureManipulation &entry = TexMan.TextureManipulations[FName("FLATTEST")];
	entry.AddColor = 0x00102030;
	entry.DesaturationFactor = 0.5f;
	ASSERT_NE(TexMan.TextureManipulations.CheckKey(FName("FLATTEST")), nullptr);
	EXPECT_EQ(TexMan.TextureManipulations.CheckKey(FName("FLATTEST"))->AddColor, 0x00102030u);
	TexMan.DeleteAll();
	EXPECT_EQ(TexMan.TextureManipulations.CountUsed(), 0u);
}
