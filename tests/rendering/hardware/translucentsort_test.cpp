// The see-through sort tree on small hand-made lists, with no view or device: the order it draws
// walls, flats and sprites in, the cuts it gives each item against the planes, and the pieces it
// splits at walls.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/console/cvars.h"
#include "simulation/records/actorflags.h"
#include "framework/textures/gametexture.h"
#include "presentation/hwrenderer/drawinfo.h"
#include "presentation/hwrenderer/drawlist.h"
#include "declaredcvars.h"

EXTERN_CVAR(Int, gl_billboard_mode);

namespace
{
	void NeedCVars()
	{
		testsupport::RegisterDeclaredCVarsOnce();
	}

	// A wall from (x1, y1) to (x2, y2), from height `bottom` to `top`, its texture's u running 0..1.
	HWWallPiece Wall(float x1, float y1, float x2, float y2, float bottom = 0, float top = 128)
	{
		HWWallPiece w;
		w.x1 = x1, w.y1 = y1, w.x2 = x2, w.y2 = y2;
		w.ztop[0] = w.ztop[1] = top;
		w.zbottom[0] = w.zbottom[1] = bottom;
		w.u1 = 0, w.u2 = 1;
		w.vtop[0] = 0, w.vtop[1] = 1, w.vbottom[0] = 2, w.vbottom[1] = 3;
		w.renderStyle = 6;
		w.alpha = 0.5f;
		return w;
	}

	// A billboard across a view looking along +x: at x, from y + 16 (left) to y - 16 (right).
	HWSpritePiece Sprite(float x, float y, float bottom, float top, float depth, int serial = 0)
	{
		HWSpritePiece s;
		s.x = x, s.y = y, s.z = bottom;
		s.x1 = x, s.y1 = y + 16, s.x2 = x, s.y2 = y - 16;
		s.z1 = top, s.z2 = bottom;
		s.depth = depth;
		s.spawnserial = serial;
		s.blendmode = HWSpritePiece::BlendTranslucent;
		return s;
	}

	HWFlatPiece Flat(double height, bool ceiling)
	{
		HWFlatPiece f;
		f.surface.SetAtHeight(height, ceiling ? SECTOR_CEILING : SECTOR_FLOOR);
		f.plane = ceiling ? SECTOR_CEILING : SECTOR_FLOOR;
		f.alpha = 0.5f;
		f.renderStyle = 6;
		return f;
	}

	// A list made of the stores' pieces, queued walls, then flats, then sprites unless an order
	// is given.
	struct SortCase
	{
		std::vector<HWWallPiece> walls;
		std::vector<HWFlatPiece> flats;
		std::vector<HWSpritePiece> sprites;
		std::vector<HWItemList::Item> items;
		DVector3 eye{0, 0, 41};
		bool reverse = false;

		std::vector<HWSortedItem> Run()
		{
			if (items.empty())
			{
				for (size_t i = 0; i < walls.size(); i++)
					items.push_back({HWItemList::ItemWall, uint32_t(i)});
				for (size_t i = 0; i < flats.size(); i++)
					items.push_back({HWItemList::ItemFlat, uint32_t(i)});
				for (size_t i = 0; i < sprites.size(); i++)
					items.push_back({HWItemList::ItemSprite, uint32_t(i)});
			}
			HWTranslucentSort sort(walls, flats, sprites);
			sort.Sort(items, eye, reverse);
			return sort.DrawOrder();
		}
	};

	// The order as "w0 f0 s1" words, each cut written "[low,high]" when it has one.
	std::string Describe(const std::vector<HWSortedItem> &order)
	{
		std::string out;
		for (const HWSortedItem &d : order)
		{
			if (!out.empty()) out += ' ';
			out += d.item.kind == HWItemList::ItemWall   ? 'w'
			       : d.item.kind == HWItemList::ItemFlat ? 'f'
			                                             : 's';
			out += std::to_string(d.item.index);
			if (d.clipLow > -1000000.0f) out += "[" + std::to_string(int(d.clipLow)) + ",";
			if (d.clipHigh < 1000000.0f)
				out += (d.clipLow > -1000000.0f ? "" : "[,") + std::to_string(int(d.clipHigh)) + "]";
			else if (d.clipLow > -1000000.0f)
				out += "]";
		}
		return out;
	}

	// The wall every case with one uses: along the view's right-hand diagonal at x 50..150, its
	// front (positive side) towards the eye at the origin.
	const HWWallPiece Diagonal = Wall(150, 50, 50, -50);
} // namespace

TEST(HWTranslucentSort, OrdersSpritesWallsAndFlatsBackToFront)
{
	NeedCVars();
	struct Case
	{
		const char *what;
		SortCase list;
		const char *order;
	};
	SortCase behind, before, under, overFloor, underCeiling, coplanarFog;
	behind.walls = {Diagonal};
	behind.sprites = {Sprite(200, 0, 0, 56, 200)};
	before.walls = {Diagonal};
	before.sprites = {Sprite(40, 0, 0, 56, 40)};
	// A floor at 64 under an eye at 100: what lies below it is beyond it, cut to below it; a
	// sprite through it is drawn on both sides.
	under.eye = {0, 0, 100};
	under.flats = {Flat(64, false)};
	under.sprites = {Sprite(300, 0, 0, 40, 300), Sprite(200, 0, 80, 120, 200), Sprite(100, 0, 30, 90, 100)};
	// The floor seen from under it: what lies above it is beyond.
	overFloor.eye = {0, 0, 41};
	overFloor.flats = {Flat(64, false)};
	overFloor.sprites = {Sprite(300, 0, 0, 40, 300), Sprite(200, 0, 80, 120, 200)};
	// Two ceiling-facing planes (3D floors' bottoms) over the eye: the higher one is beyond the
	// lower, and the sprite through it is cut between the two.
	underCeiling.eye = {0, 0, 41};
	underCeiling.flats = {Flat(64, true), Flat(96, true)};
	underCeiling.sprites = {Sprite(200, 0, 80, 120, 200), Sprite(100, 0, 0, 40, 100)};
	// Two walls on one line: a fog edge comes after the wall it fogs, whichever was queued first.
	coplanarFog.walls = {Diagonal, Diagonal, Diagonal};
	coplanarFog.walls[0].fogEdge = true;

	std::vector<Case> cases = {
	    {"a sprite behind a translucent wall", behind, "s0 w0"},
	    {"a sprite in front of a translucent wall", before, "w0 s0"},
	    {"sprites under, over and through a floor seen from above", under,
	     "s0[,64] s2[,64] f0 s1[64,] s3[64,]"},
	    {"sprites under and over a floor seen from below", overFloor, "s1[64,] f0 s0[,64]"},
	    {"flats and sprites round a ceiling-facing plane", underCeiling,
	     "s0[96,] f1[64,] s2[64,96] f0 s1[,64]"},
	    {"a fog edge on its wall's line", coplanarFog, "w2 w1 w0"},
	};
	for (Case &c : cases)
		EXPECT_EQ(Describe(c.list.Run()), c.order) << c.what;
}

TEST(HWTranslucentSort, CutsASpriteCrossingAWallAtItsLineAndPlacesATurnedOneByItsCentre)
{
	NeedCVars();
	// Through the diagonal at x 100: the right half (y < 0) lies behind the wall.
	SortCase list;
	list.walls = {Diagonal};
	list.sprites = {Sprite(100, 0, 0, 56, 100)};
	list.sprites[0].uLeft = 0, list.sprites[0].uRight = 1;
	EXPECT_EQ(Describe(list.Run()), "s1 w0 s0");
	ASSERT_EQ(list.sprites.size(), 2u);
	const HWSpritePiece &front = list.sprites[0], &back = list.sprites[1];
	EXPECT_FLOAT_EQ(front.x2, 100);
	EXPECT_FLOAT_EQ(front.y2, 0);
	EXPECT_FLOAT_EQ(front.uRight, 0.5f);
	EXPECT_FLOAT_EQ(back.x1, 100);
	EXPECT_FLOAT_EQ(back.y1, 0);
	EXPECT_FLOAT_EQ(back.uLeft, 0.5f);
	EXPECT_FLOAT_EQ(back.y2, -16);

	// A quad the drawing turns to the eye, rolls or tilts is never cut: it goes by its centre.
	struct Turned
	{
		const char *what;
		uint32_t flags, flags2;
		float centreY;
		const char *order;
	};
	const Turned turned[] = {
	    {"facing the camera, centre in front", 0, ARF2_BILLBOARDFACECAMERA, 10, "w0 s0"},
	    {"facing the camera, centre behind", 0, ARF2_BILLBOARDFACECAMERA, -10, "s0 w0"},
	    {"rolled, centre behind", ARF1_ROLLSPRITE, 0, -10, "s0 w0"},
	    {"an XY billboard, centre in front", ARF1_FORCEXYBILLBOARD, 0, 10, "w0 s0"},
	};
	for (const Turned &t : turned)
	{
		SortCase one;
		one.walls = {Diagonal};
		one.sprites = {Sprite(100, 0, 0, 56, 100)};
		one.sprites[0].renderFlags = t.flags, one.sprites[0].renderFlags2 = t.flags2;
		one.sprites[0].y = t.centreY;
		EXPECT_EQ(Describe(one.Run()), t.order) << t.what;
		EXPECT_EQ(one.sprites.size(), 1u) << t.what;
	}
}

TEST(HWTranslucentSort, CutsAWallCrossingTheSplittingWallAndAWallThroughAFloor)
{
	NeedCVars();
	// The near wall (middle at the origin) and the far one (middle at (120, -20)) bracket the
	// diagonal's distance, so the diagonal splits; the far wall's line crosses it at (100, 0), a
	// third of the way along, in front of it before and behind it after.
	SortCase walls;
	walls.walls = {Wall(60, 40, 180, -80), Diagonal, Wall(-20, 10, 20, -10)};
	walls.walls[0].fracLeft = 0.25f, walls.walls[0].fracRight = 0.75f;
	walls.walls[0].ztop[1] = 64;
	const std::vector<HWSortedItem> order = walls.Run();
	ASSERT_EQ(walls.walls.size(), 4u);
	const HWWallPiece &first = walls.walls[0], &second = walls.walls[3];
	EXPECT_FLOAT_EQ(first.x2, 100);
	EXPECT_FLOAT_EQ(first.y2, 0);
	EXPECT_FLOAT_EQ(second.x1, 100);
	EXPECT_FLOAT_EQ(second.y1, 0);
	EXPECT_FLOAT_EQ(second.x2, 180);
	EXPECT_NEAR(first.fracRight, 0.25 + 0.5 / 3, 1e-5);
	EXPECT_FLOAT_EQ(second.fracLeft, first.fracRight);
	EXPECT_NEAR(first.ztop[1], 128 - 64.0 / 3, 1e-3);
	EXPECT_FLOAT_EQ(second.ztop[0], first.ztop[1]);
	EXPECT_FLOAT_EQ(first.zbottom[1], 0);
	EXPECT_NEAR(first.u2, 1.0 / 3, 1e-5);
	EXPECT_FLOAT_EQ(second.u1, first.u2);
	EXPECT_NEAR(first.vbottom[1], 2 + 1.0 / 3, 1e-5);
	EXPECT_FLOAT_EQ(second.vbottom[0], first.vbottom[1]);
	EXPECT_EQ(first.vertexCount, 0);
	// Behind the diagonal first: the far wall's second part, the diagonal, then the first part
	// and the near wall in front of it.
	EXPECT_EQ(Describe(order), "w3 w1 w0 w2");

	// A wall from 0 to 128 through a floor at 64 under the eye: once under the floor, cut to it,
	// once over it.
	SortCase floor;
	floor.eye = {0, 0, 100};
	floor.walls = {Diagonal};
	floor.flats = {Flat(64, false)};
	floor.items = {{HWItemList::ItemWall, 0}, {HWItemList::ItemFlat, 0}};
	EXPECT_EQ(Describe(floor.Run()), "w0[,64] f0 w1[64,]");
	EXPECT_EQ(floor.walls.size(), 2u);

	// A piece narrowing to a point on the plane at its first end, wholly over it (or under it),
	// is drawn whole on the side its cut keeps: beyond an eye under the plane, before one over it.
	struct Wedge
	{
		const char *what;
		float eye, top1, bottom2, top2;
		const char *order;
	};
	const Wedge wedges[] = {
	    {"over the plane, eye under it", 41, 64, 64, 96, "w0[64,] f0"},
	    {"over the plane, eye over it", 100, 64, 64, 96, "f0 w0[64,]"},
	    {"under the plane, eye over it", 100, 64, 0, 64, "w0[,64] f0"},
	    {"under the plane, eye under it", 41, 64, 0, 64, "f0 w0[,64]"},
	};
	for (const Wedge &w : wedges)
	{
		SortCase wedge;
		wedge.eye = {0, 0, w.eye};
		wedge.walls = {Diagonal};
		wedge.walls[0].ztop[0] = w.top1, wedge.walls[0].zbottom[0] = 64;
		wedge.walls[0].ztop[1] = w.top2, wedge.walls[0].zbottom[1] = w.bottom2;
		wedge.flats = {Flat(64, false)};
		EXPECT_EQ(Describe(wedge.Run()), w.order) << w.what;
	}
}

TEST(HWTranslucentSort, OrdersCrossingSpritesByDepthThenSpawnOrder)
{
	NeedCVars();
	// Two sprites crossing as an X are not cut by each other: the farther is drawn first.
	SortCase crossing;
	crossing.sprites = {Sprite(100, 0, 0, 56, 100, 1), Sprite(120, 0, 0, 56, 120, 2)};
	crossing.sprites[1].x1 = 80, crossing.sprites[1].x2 = 160;
	EXPECT_EQ(Describe(crossing.Run()), "s1 s0");
	// At one depth the one spawned first is drawn first, the other way round with the
	// compatibility sprite sort; a shadow (-1) before its thing.
	SortCase tie;
	tie.sprites = {Sprite(100, 0, 0, 56, 100, 7), Sprite(100, 0, 0, 56, 100, 3),
	               Sprite(100, 0, 0, 56, 100, -1), Sprite(300, 0, 0, 56, 300, 9)};
	EXPECT_EQ(Describe(tie.Run()), "s3 s2 s1 s0");
	tie.reverse = true;
	EXPECT_EQ(Describe(tie.Run()), "s3 s0 s1 s2");
	// An empty list draws nothing.
	SortCase empty;
	EXPECT_TRUE(empty.Run().empty());
}

// The opaque passes' texture order: by texture number (not by where a texture lies in memory),
// walls then by their clamping, and the filing order within one key.
TEST(HWItemList, TextureSortsGroupByTextureNumberThenWallClampingInFilingOrder)
{
	FGameTexture late(nullptr, "LATE"), early(nullptr, "EARLY");
	late.Id = 9, early.Id = 2;
	HWDrawInfo di(nullptr);
	struct Filed
	{
		FGameTexture *texture;
		uint16_t flags;
	};
	const uint16_t clampX = HWWallPiece::ClampX, clampY = HWWallPiece::ClampY;
	// Flags outside the clamp bits do not part pieces of one texture.
	const Filed walls[] = {{&late, 0},      {&early, clampY}, {nullptr, 0},    {&early, 0},
	                       {&late, clampX}, {&early, clampX}, {&early, 0x100}, {&late, 0}};
	for (size_t i = 0; i < std::size(walls); i++)
	{
		HWWallPiece &w = di.Lists[PlainWalls].AllocWall();
		w.texture = walls[i].texture;
		w.flags = walls[i].flags;
		w.lightlevel = int(i);
	}
	di.Lists[PlainWalls].SortWallsByTexture();
	std::vector<int> order;
	for (const HWItemList::Item &item : di.Lists[PlainWalls].items)
		order.push_back(di.Walls[item.index].lightlevel);
	EXPECT_EQ(order, (std::vector<int>{2, 3, 6, 5, 1, 0, 7, 4}));

	FGameTexture *flats[] = {&late, &early, nullptr, &late, &early};
	for (size_t i = 0; i < std::size(flats); i++)
	{
		HWFlatPiece &f = di.Lists[MaskedFlats].AllocFlat();
		f.texture = flats[i];
		f.lightlevel = int(i);
	}
	di.Lists[MaskedFlats].SortFlatsByTexture();
	order.clear();
	for (const HWItemList::Item &item : di.Lists[MaskedFlats].items)
		order.push_back(di.Flats[item.index].lightlevel);
	EXPECT_EQ(order, (std::vector<int>{2, 1, 4, 0, 3}));
}

// A list's sort takes its nodes from the view's pool after those other lists hold, and its reset
// gives back exactly its own; an empty list takes none.
TEST(HWItemList, ResetGivesTheSortsNodesBackToTheViewsPool)
{
	NeedCVars();
	HWDrawInfo di(nullptr);
	di.Lists[TranslucentBorder].AllocSprite() = Sprite(100, 0, 0, 56, 100);
	di.Lists[TranslucentBorder].SortItems();
	const size_t held = di.SortNodes.size();
	ASSERT_EQ(held, 1u);

	HWItemList &list = di.Lists[Translucent];
	list.AllocWall() = Diagonal;
	list.AllocSprite() = Sprite(200, 0, 0, 56, 200);
	list.AllocSprite() = Sprite(60, 0, 0, 56, 60);
	list.SortItems();
	EXPECT_EQ(list.sortNodeStart, int32_t(held));
	EXPECT_GE(list.sortRoot, int32_t(held));
	EXPECT_GE(di.SortNodes.size(), held + 3);
	EXPECT_EQ(list.sortOrder.size(), di.SortNodes.size() - held);
	// Sorting again starts over from the same place.
	const size_t once = di.SortNodes.size();
	list.SortItems();
	EXPECT_EQ(di.SortNodes.size(), once);

	list.Reset();
	EXPECT_EQ(di.SortNodes.size(), held);
	EXPECT_EQ(list.sortRoot, -1);
	EXPECT_TRUE(list.items.empty());
	EXPECT_TRUE(list.sortOrder.empty());

	list.SortItems();
	EXPECT_EQ(list.sortRoot, -1);
	EXPECT_EQ(di.SortNodes.size(), held);
	di.Lists[TranslucentBorder].Reset();
	EXPECT_TRUE(di.SortNodes.empty());
}
