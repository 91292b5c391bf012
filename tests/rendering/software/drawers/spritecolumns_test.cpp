// Sprite column set-up: the blend slot a style picks, the mip level of a lod, a post cut at
// the top clip row, and the weapon's rectangle cut at the window's top and mirrored.
#include <memory>

#include "framework/textures/gametexture.h"
#include "drawertest.h"
#include "presentation/swrenderer/spritecolumns.h"
#include "presentation/swrenderer/swtexture.h"

// Exercises sprite set-up at two depths. Some tests only ask for a blend routine, alpha level or
// mip level and compare the answer; the others draw a tiny generated texture into a 16 by 16
// canvas and read the bytes back. A texel's value encodes its own column and row, and an identity
// table passes it through unchanged, so a byte on the canvas tells which texel it came from. The
// fixture turns r_drawtrans on before each test, since the blend test leaves it off.
EXTERN_CVAR(Bool, r_drawtrans);

using namespace swrenderer;
using namespace drawertest;

namespace
{
	class ColumnTexture : public FTexture
	{
	public:
		ColumnTexture(int w, int h)
		{
			Width = uint16_t(w);
			Height = uint16_t(h);
			// Texels are stored column after column, so column 1 row 4 holds 16 + 4 + 1 = 21.
			// Values stay distinct only while the height is at most 16 and they fit in a byte.
			for (int x = 0; x < w; x++)
				for (int y = 0; y < h; y++)
					Indices.push_back(uint8_t(16 * x + y + 1));
		}
		std::vector<uint8_t> GetPalettedPixels(bool) override { return Indices; }
		std::vector<uint8_t> Indices;
	};

	class SpriteColumns : public DrawerFixture
	{
	protected:
		void SetUp() override
		{
			DrawerFixture::SetUp();
			*r_drawtrans = true;
			uint8_t *identity = Identity;
			for (int i = 0; i < 256; i++)
				identity[i] = uint8_t(i);
		}
		uint8_t Identity[256];
	};
} // namespace

TEST_F(SpriteColumns, BlendSelectionOfStyles)
{
	ColumnParams p;
	EXPECT_TRUE(SetSpriteBlend(p, SpriteBlend_Add, 65536, 0, 0, false));
	EXPECT_EQ(p.routine, &SWPixelFormatDrawers::ColumnCopy);
	// A source share of 0 over a full destination share would leave the canvas unchanged, so false
	// means there is nothing to draw.
	EXPECT_FALSE(SetSpriteBlend(p, SpriteBlend_Add, 0, 65536, 0, false));
	EXPECT_TRUE(SetSpriteBlend(p, SpriteBlend_Add, 32768, 32768, 0, false));
	EXPECT_EQ(p.routine, &SWPixelFormatDrawers::ColumnBlend);
	EXPECT_EQ(p.sourceBlend, AlphaColors[32]);
	EXPECT_TRUE(SetSpriteBlend(p, SpriteBlend_Add, 65536, 65536, 0, true));
	EXPECT_EQ(p.routine, &SWPixelFormatDrawers::ColumnAddSatRemap);
	EXPECT_TRUE(p.indexedSource);
	EXPECT_TRUE(SetSpriteBlend(p, SpriteBlend_RevSub, 65536, 65536, SpriteStyle_ColorIsFixed, false));
	EXPECT_EQ(p.routine, &SWPixelFormatDrawers::ColumnFillRevSubSat);
	EXPECT_FALSE(SetSpriteBlend(p, SpriteBlend_Fuzz, 65536, 0, 0, false));
	// With r_drawtrans off every style draws opaque.
	*r_drawtrans = false;
	// Shares of 20000 and 40000 ask for a blend, yet the option wins; remapping and the fixed
	// colour still choose between copy, remapped copy and fill.
	for (int op : {SpriteBlend_Add, SpriteBlend_Sub, SpriteBlend_RevSub})
	{
		ColumnParams q;
		EXPECT_TRUE(SetSpriteBlend(q, op, 20000, 40000, 0, false));
		EXPECT_EQ(q.routine, &SWPixelFormatDrawers::ColumnCopy);
		EXPECT_TRUE(SetSpriteBlend(q, op, 20000, 40000, 0, true));
		EXPECT_EQ(q.routine, &SWPixelFormatDrawers::ColumnCopyRemap);
		EXPECT_TRUE(SetSpriteBlend(q, op, 20000, 40000, SpriteStyle_ColorIsFixed, false));
		EXPECT_EQ(q.routine, &SWPixelFormatDrawers::ColumnFill);
	}
	// Here 3 yields what the alpha leaves of full, 65536 - 16384 = 49152, while 1 yields full even
	// for an alpha of 5.
	EXPECT_EQ(StyleAlphaLevel(3, 16384), 49152);
	EXPECT_EQ(StyleAlphaLevel(1, 5), 65536);
}

TEST_F(SpriteColumns, ALodOf3Point7UsesTheEightByEightLevel)
{
	const SpriteMipLevel level = SelectSpriteMipLevel(64, 64, 3.7, true);
	EXPECT_EQ(level.width, 8);
	EXPECT_EQ(level.height, 8);
	// The lod is cut to 3, so 64 halves to 32, 16 and 8; the offset counts the texels of the three
	// levels passed over.
	EXPECT_EQ(level.offset, 4096u + 1024u + 256u);
	EXPECT_EQ(SelectSpriteMipLevel(64, 64, 3.7, false).width, 64);
	// Halving 2 nine times would reach 0, but the height stops at 1.
	EXPECT_EQ(SelectSpriteMipLevel(64, 2, 9, true).height, 1);
}

TEST_F(SpriteColumns, APostAboveTheTopClipStartsAtTheClipRow)
{
	MakeCanvas(16, 16, false, 0, 0);
	auto *base = new ColumnTexture(2, 8);
	FGameTexture game(base, "COL");
	game.TexelWidth = 2, game.TexelHeight = 8;
	game.DisplayWidth = 2, game.DisplayHeight = 8;
	FSoftwareTexture *tex = GetSoftwareTexture(&game);
	ColumnParams p;
	p.translation = Identity; // no colormap: the identity is the light table
	p.viewport = &Viewport;
	// The texture's top lies 4 rows above the window; one texel per row.
	DrawSpriteTexColumn(p, Pal8, 1, 3, 0, 16, 0x80000000u, -4.0, 1.0, 0, 0, false, tex, false, 0);
	const uint8_t *px = Canvas->GetPixels();
	const int pitch = Canvas->GetPitch();
	// Column u = (2 * 0x8000) >> 16 = 1: texels 17.. ; rows 0..3 show texels 4..7 of it.
	for (int y = 0; y < 4; y++)
		EXPECT_EQ(px[y * pitch + 3], uint8_t(16 + 4 + y + 1)) << y;
}

TEST_F(SpriteColumns, AWeaponAboveTheWindowIsCutAtItsTopAndMirroredWhenFlipped)
{
	MakeCanvas(16, 16, false, 0, 0);
	auto *base = new ColumnTexture(2, 8);
	FGameTexture game(base, "GUN");
	game.TexelWidth = 2, game.TexelHeight = 8;
	game.DisplayWidth = 2, game.DisplayHeight = 8;
	FSoftwareTexture *tex = GetSoftwareTexture(&game);
	ColumnParams p;
	p.translation = Identity;
	p.viewport = &Viewport;
	// Two columns, eight rows, the top two rows above the window.
	DrawRectColumns(p, Pal8, 1, tex, 0, 4, 6, -2, 6, false);
	const uint8_t *px = Canvas->GetPixels();
	const int pitch = Canvas->GetPitch();
	for (int y = 0; y < 6; y++)
	{
		// The rectangle spans rows -2 to 6, so window row 0 shows texel row 2: value 3 in the
		// first column, 19 in the second.
		EXPECT_EQ(px[y * pitch + 4], uint8_t(y + 2 + 1)) << y;
		EXPECT_EQ(px[y * pitch + 5], uint8_t(16 + y + 2 + 1)) << y;
	}
	DrawRectColumns(p, Pal8, 2, tex, 0, 8, 10, 0, 8, true);
	// Flipped, the left screen column takes texture column 1 and starts with 17, the right one
	// takes column 0 and starts with 1.
	EXPECT_EQ(px[0 * pitch + 8], uint8_t(16 + 1));
	EXPECT_EQ(px[0 * pitch + 9], uint8_t(1));
}
