// Which of a view's draw lists a flat and a mirror's sheen are filed into, on hand-made pieces
// with no level or device: the flat by its style, alpha, texture and kind, the sheen with the
// border items.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "framework/textures/gametexture.h"
#include "framework/textures/imagesource.h"
#include "presentation/hwrenderer/drawinfo.h"

namespace
{
	// A picture whose translucency is left to be found from its pixels, all half transparent.
	class FHalfClearTexture : public FTexture
	{
	public:
		FHalfClearTexture()
		{
			Width = Height = 4;
			Translucent = -1;
		}
		FPixelBuffer GetBgraBitmap(const uint32_t *, int *translucency) override
		{
			if (translucency != nullptr) *translucency = -1;
			FPixelBuffer buffer(Width, Height);
			buffer.Pixels.assign(buffer.Pixels.size(), 0x80FFFFFFu);
			return buffer;
		}
	};

	FGameTexture *MakeTexture(FTexture *base, int8_t translucent, bool masked, const char *name)
	{
		base->Width = base->Height = 4;
		if (translucent != -1) base->Translucent = translucent;
		base->Masked = masked;
		return new FGameTexture(base, name);
	}

	const char *ListName(HWListKind list)
	{
		static const char *const names[] = {"PlainWalls",  "PlainFlats",        "MaskedWalls",
		                                    "MaskedFlats", "MaskedWallsBiased", "Models",
		                                    "Translucent", "TranslucentBorder"};
		return list >= 0 && list < ListKindCount ? names[list] : "?";
	}
} // namespace

// A see-through flat is sorted with the other see-through items only when it is a 3D floor's
// plane (which walls and things cross); the sector's own go to the border list. An opaque one is
// drawn plain, or with the alpha test when its texture has holes and it is a 3D floor's or lies
// over a stacked sector. A texture's see-through pixels make a level 3D-floor plane sorted and
// a stacked one a border item; the texture finds them when it has not yet.
TEST(HWDrawListRouting, AFlatIsFiledByItsStyleAlphaTextureAndKind)
{
	std::unique_ptr<FGameTexture> opaque(MakeTexture(new FTexture, 0, false, "OPAQUE"));
	std::unique_ptr<FGameTexture> holes(MakeTexture(new FTexture, 0, true, "HOLES"));
	std::unique_ptr<FGameTexture> clear(MakeTexture(new FTexture, 1, false, "CLEAR"));
	enum ETex
	{
		None,
		Opaque,
		Holes,
		Clear,
		Unknown, // half clear, not yet found so
	};
	struct Case
	{
		int style;
		float alpha;
		bool fog;
		ETex texture;
		bool floor3D, stacked, sloped;
		HWListKind list;
	};
	const Case cases[] = {
	    {1, 1.0f, false, Opaque, false, false, false, PlainFlats},
	    {6, 1.0f, false, Opaque, false, false, false, PlainFlats},
	    {6, 1.0f, false, Opaque, true, false, false, PlainFlats},
	    {7, 1.0f, false, Opaque, false, false, false, TranslucentBorder},
	    {7, 1.0f, false, Opaque, true, false, false, Translucent},
	    {6, 0.5f, false, Opaque, false, false, false, TranslucentBorder},
	    {6, 0.5f, false, Opaque, true, false, false, Translucent},
	    {6, 0.99999f, false, Opaque, false, true, false, TranslucentBorder},
	    {6, 0.9999999f, false, Opaque, false, false, false, PlainFlats},
	    {6, 0.5f, true, None, true, false, false, Translucent},
	    {6, 1.0f, true, Opaque, false, false, false, TranslucentBorder},
	    {1, 1.0f, false, None, false, false, false, TranslucentBorder},
	    {1, 1.0f, false, None, true, false, false, Translucent},
	    {1, 1.0f, false, Clear, false, false, false, PlainFlats},
	    {6, 1.0f, false, Clear, true, false, false, Translucent},
	    {6, 1.0f, false, Clear, true, false, true, PlainFlats},
	    {1, 1.0f, false, Clear, false, true, false, TranslucentBorder},
	    {6, 1.0f, false, Clear, true, true, true, TranslucentBorder},
	    {1, 1.0f, false, Holes, false, false, false, PlainFlats},
	    {1, 1.0f, false, Holes, false, false, true, PlainFlats},
	    {6, 1.0f, false, Holes, true, false, false, MaskedFlats},
	    {1, 1.0f, false, Holes, false, true, false, MaskedFlats},
	    {6, 1.0f, false, Unknown, true, false, false, Translucent},
	    {1, 1.0f, false, Unknown, false, false, false, PlainFlats},
	};
	for (const Case &c : cases)
	{
		SCOPED_TRACE(testing::Message() << "style " << c.style << " alpha " << c.alpha << " fog " << c.fog
		                                << " texture " << c.texture << " 3D " << c.floor3D << " stacked "
		                                << c.stacked << " sloped " << c.sloped);
		FHalfClearTexture *unknownBase = new FHalfClearTexture;
		std::unique_ptr<FGameTexture> unknown(new FGameTexture(unknownBase, "UNKNOWN"));
		FGameTexture *const textures[] = {nullptr, opaque.get(), holes.get(), clear.get(), unknown.get()};
		HWFlatPiece flat;
		flat.renderStyle = c.style;
		flat.alpha = c.alpha;
		flat.texture = textures[c.texture];
		flat.renderFlags = c.floor3D ? HWFlatPiece::Render3DFloor : HWFlatPiece::RenderFloor;
		flat.stack = c.stacked;
		flat.surface.SetAtHeight(64, SECTOR_FLOOR);
		if (c.sloped) flat.surface.normal = DVector3(0.6, 0, 0.8);
		flat.lightlevel = 123;
		HWDrawInfo di(nullptr);
		di.QueueFlat(flat, c.fog);
		for (int list = 0; list < ListKindCount; list++)
		{
			SCOPED_TRACE(ListName(HWListKind(list)));
			ASSERT_EQ(di.Lists[list].items.size(), list == c.list ? 1u : 0u)
			    << "expected in " << ListName(c.list);
		}
		const HWItemList::Item &item = di.Lists[c.list].items[0];
		EXPECT_EQ(item.kind, HWItemList::ItemFlat);
		ASSERT_LT(item.index, di.Flats.size());
		EXPECT_EQ(di.Flats[item.index].lightlevel, 123) << "the whole piece copied";
		if (c.texture == Unknown)
		{
			EXPECT_EQ(unknownBase->Translucent, 1) << "found from the pixels";
		}
	}
}

// The sheen is the mirror's piece made the border list's: filed there alone, marked as a sheen,
// with its way along the wall of length 1; the copy it returns is the list's.
TEST(HWDrawListRouting, AMirrorsSheenIsFiledWithTheBorderItemsAlongItsWall)
{
	std::unique_ptr<FGameTexture> glass(MakeTexture(new FTexture, 0, false, "GLASS"));
	HWDrawInfo di(nullptr);
	HWWallPiece mirror;
	mirror.x1 = 64, mirror.y1 = 32, mirror.x2 = 64 + 96, mirror.y2 = 32 - 128;
	mirror.ztop[0] = mirror.ztop[1] = 128;
	mirror.texture = glass.get();
	mirror.lightlevel = 160;
	mirror.renderStyle = 7;
	HWWallPiece &filed = di.QueueMirrorWall(mirror);
	for (int list = 0; list < ListKindCount; list++)
		EXPECT_EQ(di.Lists[list].items.size(), list == TranslucentBorder ? 1u : 0u)
		    << ListName(HWListKind(list));
	ASSERT_EQ(di.Lists[TranslucentBorder].items.size(), 1u);
	ASSERT_EQ(di.Walls.size(), 1u);
	EXPECT_EQ(&filed, &di.Walls[0]);
	EXPECT_EQ(di.Lists[TranslucentBorder].items[0].kind, HWItemList::ItemWall);
	EXPECT_TRUE(filed.mirrorSheen);
	EXPECT_FALSE(mirror.mirrorSheen) << "the caller's piece is left as it was";
	EXPECT_FLOAT_EQ(filed.direction[0], 0.6f);
	EXPECT_FLOAT_EQ(filed.direction[1], -0.8f);
	EXPECT_EQ(filed.texture, glass.get());
	EXPECT_EQ(filed.lightlevel, 160);
	EXPECT_EQ(filed.renderStyle, 7);
	EXPECT_FLOAT_EQ(filed.ztop[1], 128);
	EXPECT_TRUE(di.Decals.empty());
	EXPECT_TRUE(di.MirrorDecals.empty());
}
