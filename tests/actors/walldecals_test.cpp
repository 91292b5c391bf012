// Wall decals on a small text map: which wall part a decal sticks to, the impact-decal limit,
// spreading round corners, the side lists, the animators, saving, and spraying from an actor.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/console/cvars.h"
#include "simulation/world/decallibrary.h"
#include "simulation/actors/decalspray.h"
#include "simulation/actors/hitscan.h"
#include "simulation/records/actor.h"
#include "simulation/world/decalthinkers.h"
#include "simulation/records/levelmeshservice.h"
#include "framework/utility/services/textureservice.h"
#include "simulation/world/walldecals.h"
#include "worldtest_helpers.h"

EXTERN_CVAR(Int, cl_maxdecals);
EXTERN_CVAR(Bool, cl_spreaddecals);

namespace
{
	constexpr int WallPic = 5, DecalPic = 7, RefusingPic = 9;

	// Texture ids 1..15, each 64 wide with its origin in the middle; one refuses decals.
	struct FDecalTextures : FNullTextureService
	{
		int32_t Count = 16;
		const int32_t *CountAddress() override { return &Count; }
		int CheckForTexture(const char *name, int, int) override
		{
			return std::string(name) == "DECALPIC" ? DecalPic : -1;
		}
		bool GetInfo(int texnum, FNativeTextureInfo *info) override
		{
			if (texnum <= 0 || texnum >= Count) return false;
			info->DisplayWidth = 64;
			info->DisplayHeight = 16;
			info->LeftOffset = 32;
			info->ScaleX = info->ScaleY = 1;
			info->NoDecals = texnum == RefusingPic;
			return true;
		}
	};

	// Room 0 (0..128 square, floor 0, ceiling 128) beside room 1 (floor 32, ceiling 96): the
	// wall between them (line 0, front side 0 in room 0) has a lower and an upper part.
	class WallDecals : public ::testing::Test
	{
	protected:
		FDecalTextures Textures;
		worldtest::LoadedMap *Map = nullptr;
		FDecalTemplate Tpl;

		void SetUp() override
		{
			TextureService.Install(&Textures);
			Map = new worldtest::LoadedMap(worldtest::RowMap({{128, 0, 128}, {128, 32, 96}}));
			for (Side &side : (*Map)->sides)
				for (int part = 0; part < 3; part++)
					side.SetTexture(part, FTexHandle(WallPic));
			Tpl.PicNum = DecalPic;
			CurrentLevel = Level(); // the limit's setting trims the current level
			*cl_maxdecals = 1024;
			*cl_spreaddecals = true;
		}
		void TearDown() override
		{
			*cl_maxdecals = 1024;
			CurrentLevel = nullptr;
			delete Map;
			DecalLibrary.Clear();
			TextureService.Install(nullptr);
			*cl_maxdecals = 1024;
		}
		FLevelLocals *Level() { return Map->get(); }
		// Room 0's bottom wall, from (128, 0) to (0, 0); its end joins the wall at x = 0.
		Side *Bottom() { return WallOf(128, 0, 0, 0); }
		Side *WallOf(double x1, double y1, double x2, double y2)
		{
			for (Line &line : (*Map)->lines)
				if (line.v1->p == DVector2(x1, y1) && line.v2->p == DVector2(x2, y2)) return line.sidedef[0];
			return nullptr;
		}
		int Decals(const Side *side)
		{
			int n = 0;
			for (DBaseDecal *d = side->DecalListHead; d != nullptr; d = d->WallNext)
				n++;
			return n;
		}
		int AllDecals()
		{
			int n = 0;
			for (int statnum : {STAT_DECAL, STAT_AUTODECAL})
			{
				TThinkerIterator<DBaseDecal> it(Level(), statnum);
				while (it.Next() != nullptr)
					n++;
			}
			return n;
		}
	};
} // namespace

TEST_F(WallDecals, EachHeightGoesOnItsWallPartWithItsAnchor)
{
	*cl_spreaddecals = false;
	Side *shared = &(*Map)->sides[0];
	ASSERT_EQ(shared->linedef->backsector, &Map->sector(1));
	struct Case
	{
		double z;
		bool sticks;
		uint32_t bits;
		double wallz;
	};
	// Back floor 32 and ceiling 96: at or below the floor is the lower part, at or above the
	// ceiling the upper part, between them the open gap.
	const Case cases[] = {
	    {32, true, 0x0e00, 0},   {10, true, 0x0e00, -22}, {96, true, 0x0500, 0},
	    {120, true, 0x0500, 24}, {64, false, 0, 0},
	};
	for (const Case &c : cases)
	{
		SCOPED_TRACE(c.z);
		DBaseDecal *d = DImpactDecal::Create(Level(), &Tpl, {128, 64, c.z}, shared, nullptr);
		ASSERT_EQ(d != nullptr, c.sticks);
		if (d == nullptr) continue;
		EXPECT_EQ(d->RenderFlags & 0x0f00, c.bits);
		EXPECT_EQ(d->WallZ, c.wallz);
		EXPECT_EQ(d->Side, shared);
		EXPECT_DOUBLE_EQ(d->LeftDistance, 0.5); // a vertical wall measures along y
		d->Destroy();
	}
	// A one-sided wall: the middle part, relative to the front ceiling (not lower unpegged).
	DBaseDecal *mid = DImpactDecal::Create(Level(), &Tpl, {96, 0, 100}, Bottom(), nullptr);
	ASSERT_NE(mid, nullptr);
	EXPECT_EQ(mid->RenderFlags & 0x0f00, 0x0300u);
	EXPECT_EQ(mid->WallZ, -28);
	EXPECT_DOUBLE_EQ(mid->LeftDistance, 0.25);
	double x, y;
	mid->GetWallPosition(mid->Side, x, y);
	EXPECT_DOUBLE_EQ(x, 96);
	EXPECT_DOUBLE_EQ(y, 0);
	// A wall texture that refuses decals, and a side that refuses automatic ones.
	Bottom()->SetTexture(SIDE_MID, FTexHandle(RefusingPic));
	EXPECT_EQ(DImpactDecal::Create(Level(), &Tpl, {96, 0, 100}, Bottom(), nullptr), nullptr);
	Bottom()->SetTexture(SIDE_MID, FTexHandle(WallPic));
	Bottom()->Flags |= WALLF_NOAUTODECALS;
	EXPECT_EQ(DImpactDecal::Create(Level(), &Tpl, {96, 0, 100}, Bottom(), nullptr), nullptr);
	EXPECT_NE(DImpactDecal::Create(Level(), &Tpl, {96, 0, 100}, Bottom(), nullptr, 0, 0, true), nullptr);
}

TEST_F(WallDecals, TheLimitKeepsTheNewestImpactDecals)
{
	*cl_spreaddecals = false;
	struct Case
	{
		int limit, made, left;
	};
	for (const Case c : {Case{3, 5, 2}, Case{1024, 1030, 1023}, Case{0, 4, 0}})
	{
		SCOPED_TRACE(c.limit);
		*cl_maxdecals = c.limit;
		for (int i = 0; i < c.made; i++)
			DImpactDecal::Create(Level(), &Tpl, {100 - i * 0.01, 0, 64}, Bottom(), nullptr);
		EXPECT_EQ(Decals(Bottom()), c.left);
		EXPECT_EQ(Level()->ImpactDecalCount, c.left);
		// The survivors are the last ones made, in the order they were made.
		double expect = 100 - (c.made - c.left) * 0.01;
		for (DBaseDecal *d = Bottom()->DecalListHead; d != nullptr; d = d->WallNext, expect -= 0.01)
		{
			double x, y;
			d->GetWallPosition(Bottom(), x, y);
			EXPECT_NEAR(x, expect, 1e-9);
		}
		*cl_maxdecals = 0;              // lowering the limit removes the oldest until the count fits
		P_TrimImpactDecals(Level(), 0); // what the setting's handler runs
		EXPECT_EQ(Decals(Bottom()), 0);
		EXPECT_EQ(Level()->ImpactDecalCount, 0);
	}
	// With a limit of 1 a new decal is itself the oldest: nothing stays linked.
	*cl_maxdecals = 1;
	EXPECT_EQ(DImpactDecal::Create(Level(), &Tpl, {100, 0, 64}, Bottom(), nullptr), nullptr);
	EXPECT_EQ(Bottom()->DecalListHead, nullptr);
}

TEST_F(WallDecals, AWideDecalContinuesOnTheNextWallOnly)
{
	// 64 wide, centred 10 units from the corner at (0, 0): 22 units hang over onto the wall at
	// x = 0 and nowhere else.
	DBaseDecal *d = DImpactDecal::Create(Level(), &Tpl, {10, 0, 64}, Bottom(), nullptr);
	ASSERT_NE(d, nullptr);
	Side *corner = WallOf(0, 0, 0, 128);
	ASSERT_NE(corner, nullptr);
	EXPECT_EQ(Decals(Bottom()), 1);
	ASSERT_EQ(Decals(corner), 1);
	EXPECT_EQ(AllDecals(), 2);
	DBaseDecal *copy = corner->DecalListHead;
	EXPECT_DOUBLE_EQ(copy->LeftDistance, -10.0 / 128);
	EXPECT_EQ(Level()->ImpactDecalCount, 2);
	// Centred in the middle of the wall it stays on it.
	DImpactDecal::Create(Level(), &Tpl, {64, 0, 64}, Bottom(), nullptr);
	EXPECT_EQ(AllDecals(), 3);
}

TEST_F(WallDecals, ADecalWiderThanItsRoomVisitsEachWallOfTheLoopOncePerDirection)
{
	Tpl.ScaleX = 10; // 640 wide in a room of 512 around
	ASSERT_NE(DImpactDecal::Create(Level(), &Tpl, {64, 0, 64}, Bottom(), nullptr), nullptr);
	EXPECT_LE(AllDecals(), 7);
	EXPECT_GE(Decals(WallOf(0, 0, 0, 128)), 1);
	EXPECT_GE(Decals(WallOf(0, 128, 128, 128)), 1);
	// A zero-length side in the chain ends the spread instead of dividing by zero.
	Level()->vertexes[0].p = Level()->vertexes[1].p;
	for (Line &line : Level()->lines)
		line.delta = line.v2->p - line.v1->p;
	DImpactDecal::Create(Level(), &Tpl, {64, 0, 64}, Bottom(), nullptr);
}

TEST_F(WallDecals, DestroyingTheMiddleDecalJoinsItsNeighbours)
{
	*cl_spreaddecals = false;
	// The level mesh hears of every decal linked to or unlinked from a side.
	const unsigned notices = NullLevelMeshUpdates.SideDecalNotices;
	DBaseDecal *a = DImpactDecal::Create(Level(), &Tpl, {100, 0, 64}, Bottom(), nullptr);
	DBaseDecal *b = DImpactDecal::Create(Level(), &Tpl, {80, 0, 64}, Bottom(), nullptr);
	DBaseDecal *c = DImpactDecal::Create(Level(), &Tpl, {60, 0, 64}, Bottom(), nullptr);
	EXPECT_EQ(NullLevelMeshUpdates.SideDecalNotices, notices + 3);
	b->Destroy();
	EXPECT_EQ(NullLevelMeshUpdates.SideDecalNotices, notices + 4);
	EXPECT_EQ(Bottom()->DecalListHead, a);
	EXPECT_EQ(a->WallNext, c);
	EXPECT_EQ(c->WallPrev, a);
	EXPECT_EQ(b->Side, Bottom()); // kept after leaving the list
	a->Destroy();
	EXPECT_EQ(Bottom()->DecalListHead, c);
	EXPECT_EQ(c->WallPrev, nullptr);
}

TEST_F(WallDecals, LowerDecalsGoFirstAndALoopOfThemEnds)
{
	*cl_spreaddecals = false;
	FDecalTemplate under;
	under.PicNum = DecalPic;
	under.ShadeColor = 0x123456;
	Tpl.LowerDecal = &under;
	ASSERT_NE(DImpactDecal::Create(Level(), &Tpl, {100, 0, 64}, Bottom(), nullptr, 0xff0000), nullptr);
	ASSERT_EQ(Decals(Bottom()), 2);
	EXPECT_EQ(Bottom()->DecalListHead->AlphaColor, 0u); // a lower decal of another shade gets no colour
	EXPECT_EQ(Bottom()->DecalListHead->WallNext->AlphaColor & 0xffffff, 0xff0000u);
	// A template below itself (a redefinition can make one) stops at a fixed depth.
	Tpl.LowerDecal = &Tpl;
	DImpactDecal::Create(Level(), &Tpl, {90, 0, 64}, Bottom(), nullptr);
	EXPECT_LE(Decals(Bottom()), 2 + 65);
}

TEST_F(WallDecals, BloodTranslationNeedsOpaqueBlood)
{
	*cl_spreaddecals = false;
	Tpl.Translation = 77;
	Tpl.RenderStyle = {1, 2, 3, 0};
	DBaseDecal *plain = DImpactDecal::Create(Level(), &Tpl, {100, 0, 64}, Bottom(), nullptr, 0, 99);
	EXPECT_EQ(plain->Translation.index(), 77);
	EXPECT_EQ(plain->RenderStyle, (FBlendStyle{1, 2, 3, 0}));
	Tpl.bOpaqueBlood = true;
	DBaseDecal *blood = DImpactDecal::Create(Level(), &Tpl, {90, 0, 64}, Bottom(), nullptr, 0, 99);
	EXPECT_EQ(blood->Translation.index(), 99);
	EXPECT_EQ(blood->RenderStyle, (FBlendStyle{1, 2, 3, 2}));
}

TEST_F(WallDecals, AFaderFadesFromItsStartAndRemovesTheDecal)
{
	*cl_spreaddecals = false;
	FDecalFaderAnim fade;
	fade.DecayStart = 35; // 1 s
	fade.DecayTime = 70;  // 2 s
	Tpl.Animator = &fade;
	Level()->maptime = 100;
	DBaseDecal *d = DImpactDecal::Create(Level(), &Tpl, {100, 0, 64}, Bottom(), nullptr);
	ASSERT_NE(d, nullptr);
	EXPECT_EQ(Level()->ImpactDecalCount, 1);
	std::vector<std::pair<int, double>> seen;
	for (int t = 100; t <= 210; t++)
	{
		Level()->maptime = t;
		Map->Tick();
		if (t == 134 || t == 135 || t == 170 || t == 204) seen.push_back({t, d->Alpha});
		if (t == 204)
		{
			EXPECT_FALSE(d->IsDestroyed());
		}
		if (t == 205)
		{
			EXPECT_TRUE(d->IsDestroyed());
		}
	}
	const std::vector<std::pair<int, double>> want = {{134, 1.0}, {135, 1.0}, {170, 0.5}, {204, 1.0 / 70}};
	ASSERT_EQ(seen.size(), want.size());
	for (size_t i = 0; i < want.size(); i++)
		EXPECT_DOUBLE_EQ(seen[i].second, want[i].second) << want[i].first;
	EXPECT_EQ(Level()->ImpactDecalCount, 0);
	EXPECT_EQ(Bottom()->DecalListHead, nullptr);
	TThinkerIterator<DDecalThinker> left(Level());
	EXPECT_EQ(left.Next(), nullptr);
}

TEST_F(WallDecals, StretcherSliderAndColourerReachTheirGoals)
{
	*cl_spreaddecals = false;
	FDecalStretcherAnim stretch;
	stretch.StretchTime = 10;
	stretch.GoalY = 3; // GoalX stays -1: only ScaleY changes
	FDecalSliderAnim slide;
	slide.SlideTime = 0; // moves all the way on its first tic
	slide.DistY = 8;
	FDecalColorerAnim color;
	color.FadeTime = 10;
	color.GoalColor = 0x0000ff;
	Tpl.RenderStyle = {1, 2, 3, 12}; // shaded
	Tpl.ShadeColor = 0xff0000;
	DecalLibrary.CombinerMembers.Push(&stretch);
	DecalLibrary.CombinerMembers.Push(&slide);
	DecalLibrary.CombinerMembers.Push(&color);
	FDecalCombinerAnim all;
	all.FirstAnimator = 0;
	all.NumAnimators = 3;
	Tpl.Animator = &all;
	DBaseDecal *d = DImpactDecal::Create(Level(), &Tpl, {100, 0, 64}, Bottom(), nullptr);
	ASSERT_NE(d, nullptr);
	const double z = d->WallZ;
	Level()->maptime++;
	Map->Tick();
	EXPECT_EQ(d->WallZ, z + 8);
	for (int i = 0; i < 4; i++)
	{
		Level()->maptime++;
		Map->Tick();
	}
	EXPECT_EQ(d->ScaleX, 1);
	EXPECT_DOUBLE_EQ(d->ScaleY, 2.0); // half way at tic 5 of 10
	// Channels move in whole steps, truncated: red 255 - 127, blue 127.
	EXPECT_EQ(d->AlphaColor & 0xffffff, 128u << 16 | 127u);
	// Frozen, nothing moves; afterwards the animation is where the time says.
	Level()->frozen = 1;
	for (int i = 0; i < 3; i++)
	{
		Level()->maptime++;
		Map->Tick();
	}
	EXPECT_DOUBLE_EQ(d->ScaleY, 2.0);
	Level()->frozen = 0;
	Level()->maptime++;
	Map->Tick();
	EXPECT_DOUBLE_EQ(d->ScaleY, 1 + 2 * 0.9);
	for (int i = 0; i < 3; i++)
	{
		Level()->maptime++;
		Map->Tick();
	}
	EXPECT_EQ(d->ScaleY, 3);
	EXPECT_EQ(d->AlphaColor & 0xffffff, 0x0000ffu);
	TThinkerIterator<DDecalThinker> left(Level());
	EXPECT_EQ(left.Next(), nullptr);
	DecalLibrary.CombinerMembers.Clear();
	// A colourer whose goal is the present shade ends at once; one on an unshaded decal too.
	color.GoalColor = 0xff0000;
	Tpl.Animator = &color;
	d = DImpactDecal::Create(Level(), &Tpl, {90, 0, 64}, Bottom(), nullptr);
	Map->Tick();
	EXPECT_EQ(d->AlphaColor & 0xffffff, 0xff0000u);
	TThinkerIterator<DDecalThinker> none(Level());
	EXPECT_EQ(none.Next(), nullptr);
}

TEST_F(WallDecals, AThinkerWhoseDecalIsGoneEnds)
{
	*cl_spreaddecals = false;
	FDecalSliderAnim slide;
	slide.SlideStart = 5;
	slide.SlideTime = 10;
	Tpl.Animator = &slide;
	DBaseDecal *d = DImpactDecal::Create(Level(), &Tpl, {100, 0, 64}, Bottom(), nullptr);
	d->Destroy();
	Map->Tick();
	TThinkerIterator<DDecalThinker> left(Level());
	EXPECT_EQ(left.Next(), nullptr);
}

TEST_F(WallDecals, SavedDecalsComeBackInTheirListsWithTheirCount)
{
	*cl_spreaddecals = false;
	FDecalFaderAnim fade;
	fade.DecayTime = 100;
	Tpl.Animator = &fade;
	for (int i = 0; i < 3; i++)
		DImpactDecal::Create(Level(), &Tpl, {100 - 10.0 * i, 0, 64}, Bottom(), nullptr);
	DImpactDecal::Create(Level(), &Tpl, {90, 0, 64}, Bottom(), nullptr, 0, 0, true);
	Level()->maptime = 10;
	Map->Tick();
	worldtest::LoadedMap loaded(worldtest::RowMap({{128, 0, 128}, {128, 32, 96}}));
	auto saveInto = [&](const std::function<void(std::string &)> &edit)
	{
		worldtest::SaveAndLoadThinkers(*Map, loaded, nullptr, edit);
		loaded->ImpactDecalCount = P_CountImpactDecals(loaded.get());
	};
	saveInto({});
	Side *side = &loaded->sides[Bottom()->Index()];
	std::vector<double> before, after;
	for (DBaseDecal *d = Bottom()->DecalListHead; d != nullptr; d = d->WallNext)
		before.push_back(d->LeftDistance);
	for (DBaseDecal *d = side->DecalListHead; d != nullptr; d = d->WallNext)
		after.push_back(d->LeftDistance);
	EXPECT_EQ(after, before);
	EXPECT_EQ(loaded->ImpactDecalCount, 3);
	TThinkerIterator<DDecalFader> fader(loaded.get());
	DDecalFader *f = fader.Next();
	ASSERT_NE(f, nullptr);
	EXPECT_NE(f->TheDecal, nullptr);
	EXPECT_EQ(f->StartTrans, 1.0);
}

TEST_F(WallDecals, ADamagedSaveCannotLoopASideList)
{
	*cl_spreaddecals = false;
	for (int i = 0; i < 3; i++)
		DImpactDecal::Create(Level(), &Tpl, {100 - 10.0 * i, 0, 64}, Bottom(), nullptr);
	worldtest::LoadedMap loaded(worldtest::RowMap({{128, 0, 128}, {128, 32, 96}}));
	// Every "wallnext" made to name the first decal saved: a loop through the whole list.
	worldtest::SaveAndLoadThinkers(*Map, loaded, nullptr,
	                               [](std::string &text)
	                               {
		                               size_t at = 0;
		                               std::string first;
		                               while ((at = text.find("\"wallnext\":", at)) != std::string::npos)
		                               {
			                               at += 11;
			                               const size_t end = text.find_first_of(",}", at);
			                               if (first.empty() && text.compare(at, 4, "null") != 0)
				                               first = text.substr(at, end - at);
			                               if (!first.empty()) text.replace(at, end - at, first);
		                               }
	                               });
	const Side *side = &loaded->sides[Bottom()->Index()];
	int n = 0;
	for (DBaseDecal *d = side->DecalListHead; d != nullptr && n < 100; d = d->WallNext)
		n++;
	EXPECT_LE(n, 3);
}

TEST_F(WallDecals, SprayingFromAnActorPutsTheNamedDecalOnTheWallAhead)
{
	*cl_spreaddecals = false;
	DecalLibrary.ReadDecals("DECALDEF", "decal TestSplat { pic DECALPIC }\n");
	AActor *sprayer = worldtest::LinkedThing(Level(), 64, 64);
	sprayer->angle = 270; // facing the bottom wall
	sprayer->pitch = 0;
	SprayDecal(sprayer, "TestSplat", false, 0x00ff00, 172, DVector3(), DVector3());
	ASSERT_EQ(Decals(Bottom()), 1);
	DBaseDecal *d = Bottom()->DecalListHead;
	EXPECT_EQ(d->AlphaColor & 0xffffff, 0x00ff00u);
	EXPECT_NEAR(d->WallZ, 28 - 128, 1e-9); // half the thing's height up, under a 128 ceiling
	// Out of reach, an unknown name, and decals switched off place nothing.
	SprayDecal(sprayer, "TestSplat", false, 0, 32, DVector3(), DVector3());
	SprayDecal(sprayer, "NoSuchDecal", false, 0, 172, DVector3(), DVector3());
	*cl_maxdecals = 0;
	SprayDecal(sprayer, "TestSplat", false, 0, 172, DVector3(), DVector3());
	*cl_maxdecals = 1024;
	EXPECT_EQ(Decals(Bottom()), 1);
	// A direction of its own beats the actor's view.
	SprayDecal(sprayer, "TestSplat", false, 0, 172, DVector3(), DVector3(-1, 0, 0));
	EXPECT_EQ(Decals(WallOf(0, 0, 0, 128)), 1);
	// Along a trace from a point, as the decal thing places its permanent decal.
	DBaseDecal *placed = PlaceDecalAlongTrace(Level(), DecalLibrary.GetDecalByName("TestSplat"),
	                                          &Map->sector(0), 64, 100, 64, 90, 64, true);
	ASSERT_NE(placed, nullptr);
	EXPECT_FALSE(placed->IsKindOf(RUNTIME_CLASS(DImpactDecal)));
	EXPECT_EQ(PlaceDecalAlongTrace(Level(), DecalLibrary.GetDecalByName("TestSplat"), &Map->sector(0), 64, 30,
	                               64, 90, 64, true),
	          nullptr);
}

// A hit with 11 to 14 damage always bleeds once, along its way give or take a little; the blood
// lands on the wall behind the victim in half the victim's blood colour.
TEST_F(WallDecals, AHitLeavesTheVictimsBloodOnTheWallBehindIt)
{
	*cl_spreaddecals = false;
	DecalLibrary.ReadDecals("DECALDEF", "decal BloodSplat { pic DECALPIC }\n");
	AActor *victim = worldtest::LinkedThing(Level(), 64, 64);
	victim->BloodColor = 0x80fe40;
	P_TraceBleed(12, DVector3(64, 64, 40), victim, 270, 0);
	ASSERT_EQ(Decals(Bottom()), 1);
	EXPECT_EQ(Bottom()->DecalListHead->AlphaColor & 0xffffff, 0x407f20u);
	EXPECT_TRUE(Bottom()->DecalListHead->IsKindOf(RUNTIME_CLASS(DImpactDecal)));
	// A victim that leaves no blood decals leaves none.
	victim->flags5 |= AF5_NOBLOODDECALS;
	P_TraceBleed(12, DVector3(64, 64, 40), victim, 270, 0);
	EXPECT_EQ(Decals(Bottom()), 1);
}

// An exploding missile marks the side of the wall it hit that faces it, at its own height and
// its own point along the wall.
TEST_F(WallDecals, AnExplodingMissileMarksTheWallItHitWhereItHit)
{
	*cl_spreaddecals = false;
	DecalLibrary.ReadDecals("DECALDEF", "decal Scorch { pic DECALPIC }\n");
	Line *bottom = nullptr;
	for (Line &line : (*Map)->lines)
		if (line.sidedef[0] == Bottom()) bottom = &line;
	ASSERT_NE(bottom, nullptr);
	AActor *missile = worldtest::LinkedThing(Level(), 40, 6, 20);
	missile->DecalGenerator = DecalLibrary.FindNode(FName("Scorch"));
	ASSERT_NE(missile->DecalGenerator, nullptr);
	missile->ExplodeMissile(bottom, nullptr, false, NAME_None);
	ASSERT_EQ(Decals(Bottom()), 1);
	double x = 0, y = 0;
	Bottom()->DecalListHead->GetWallPosition(Bottom(), x, y);
	EXPECT_NEAR(x, 40, 1e-6);
	EXPECT_NEAR(y, 0, 1e-6);
}

// A rail that ends on a wall marks it with the shooter's impact decal.
TEST_F(WallDecals, ARailMarksTheWallItEndsOn)
{
	*cl_spreaddecals = false;
	DecalLibrary.ReadDecals("DECALDEF", "decal RailScorch { pic DECALPIC }\n");
	AActor *shooter = worldtest::LinkedThing(Level(), 64, 64);
	shooter->angle = 270;
	shooter->DecalGenerator = DecalLibrary.FindNode(FName("RailScorch"));
	FRailParams rail;
	rail.source = shooter;
	rail.distance = 172;
	shooter->RailAttack(&rail);
	EXPECT_EQ(Decals(Bottom()), 1);
}
