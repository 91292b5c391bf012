// The texture manager's tables beside its list: the sine table, the per-name surface
// manipulations, and the id lists a status bar keeps of its images, on a WAD built in the test.
#include "texturetest.h"

#include "framework/textures/textureidlist.h"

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
		} rows[] = {{0, 0},    {1, 50},     {256, 11585},   {512, 16384},   {768, 11585}, {1023, 50},
		            {1024, 0}, {1025, -50}, {1280, -11585}, {1536, -16384}, {2047, -50},  {171, 8206}};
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

TEST_F(TextureManagerData, AnIdListLooksNamesUpOnceAndReadsThroughTheAnimationTable)
{
	StartWith(ImagesWad());
	const int graphic = TexMan.CheckForTexture("GRAFTEST", ETextureUse::Graphic);
	const int flat = TexMan.CheckForTexture("FLATTEST", ETextureUse::Flat);
	ASSERT_GT(graphic, 0);
	ASSERT_GT(flat, 0);

	const char *names[] = {"GRAFTEST", "FLATTEST", "NOSUCHPIC", "-"};
	FTextureIdList list;
	list.Add(names, 4, ETextureUse::Graphic);
	ASSERT_EQ(list.Size(), 4);
	EXPECT_EQ(list.Id(0), graphic);
	EXPECT_EQ(list.Id(1), flat); // any type when no graphic has the name
	EXPECT_EQ(list.Id(2), -1);
	EXPECT_EQ(list.Id(3), 0);
	EXPECT_EQ(list.Get(0), TexMan.GetGameTexture(graphic));
	EXPECT_EQ(list.Get(1), TexMan.GetGameTexture(flat));
	EXPECT_EQ(list.Get(2), nullptr);
	EXPECT_EQ(list.Get(3), TexMan.GetGameTexture(0));
	EXPECT_EQ(list.Get(4), nullptr);
	EXPECT_EQ(list.Get(-1), nullptr);

	// An animation showing the flat in the graphic's place is seen through the list.
	TexMan.SetShownTexture(graphic, flat);
	EXPECT_EQ(list.Get(0), TexMan.GetGameTexture(flat));
	TexMan.SetShownTexture(graphic, graphic);

	list.Reset(names + 2, 1, ETextureUse::Graphic);
	ASSERT_EQ(list.Size(), 1);
	EXPECT_EQ(list.Id(0), -1);
	list.Clear();
	EXPECT_EQ(list.Size(), 0);
	EXPECT_EQ(list.Get(0), nullptr);

	// Made from names alone, the list asks for any type.
	const FTextureIdList any(names, 2);
	EXPECT_EQ(any.Id(0), graphic);
	EXPECT_EQ(any.Id(1), flat);
}

TEST_F(TextureManagerData, ManipulationsGoWithTheTextures)
{
	StartWith(ImagesWad());
	TextureColorization &entry = TexMan.TextureManipulations[FName("FLATTEST")];
	entry.AddColor = 0x00102030;
	entry.Desaturation = 0.5f;
	ASSERT_NE(TexMan.TextureManipulations.CheckKey(FName("FLATTEST")), nullptr);
	EXPECT_EQ(TexMan.TextureManipulations.CheckKey(FName("FLATTEST"))->AddColor, 0x00102030u);
	TexMan.DeleteAll();
	EXPECT_EQ(TexMan.TextureManipulations.CountUsed(), 0u);
}
