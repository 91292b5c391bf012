// Visual thinkers: spawning and its refusals, the per-tic move, frozen levels, a missing
// texture, the natives, the renderers' queries and the savegame form.
#include <gtest/gtest.h>

#include <string>

#include "framework/utility/services/textureservice.h"
#include "simulation/actors/visualthinker.h"
#include "worldtest_helpers.h"

namespace
{
	// Both numbers lie within the 16 textures of the service below. They must differ, because the
	// light test turns a ceiling into sky by swapping one for the other.
	constexpr int SpritePic = 3, SkyPic = 9;

	// A concrete class to spawn, since the base class itself counts as abstract. Messages print
	// its name without the leading D, as TestSprite. The IMPLEMENT_CLASS line at the end of the
	// namespace completes this declaration.
	class DTestSprite : public DVisualThinker
	{
		DECLARE_CLASS(DTestSprite, DVisualThinker)
	};

	// Textures 1..15 with names a save can carry; 9 is the sky.
	struct FSpriteTextures : FNullTextureService
	{
		int32_t Count = 16;
		// Keeps the last name built, so the pointer SaveName returns stays valid until the next
		// SaveName call.
		std::string Name;
		const int32_t *CountAddress() override { return &Count; }
		const char *SaveName(int texnum, int *usetype) override
		{
			*usetype = 0;
			Name = "PIC" + std::to_string(texnum);
			return Name.c_str();
		}
		// Reverses SaveName: "PIC3" gives 3, and a name without the prefix gives -1. Digits must
		// follow the prefix, because std::stoi throws without them.
		int GetTextureID(const char *name, int) override
		{
			return std::string(name).rfind("PIC", 0) == 0 ? std::stoi(name + 3) : -1;
		}
		int SkyFlat() override { return SkyPic; }
	};

	class VisualThinkers : public ::testing::Test
	{
	protected:
		// The service is installed after the fixture's members are built and removed before they
		// are destroyed, so the global pointer never outlives Textures.
		void SetUp() override { TextureService.Install(&Textures); }
		void TearDown() override { TextureService.Install(nullptr); }

		// Returns a thinker that survives its first tic: without the texture set here it would be
		// destroyed. A refused spawn is passed on as null.
		DVisualThinker *Spawn(worldtest::LoadedMap &map, double x, double y, double z = 64)
		{
			DVisualThinker *vt = SpawnVisualThinker(map.get(), RUNTIME_CLASS(DTestSprite));
			if (vt != nullptr)
			{
				vt->PT.Pos = DVector3(x, y, z);
				vt->PT.Texture = SpritePic;
			}
			return vt;
		}
		static int Count(worldtest::LoadedMap &map)
		{
			int n = 0;
			TThinkerIterator<DVisualThinker> it(map.get());
			while (it.Next() != nullptr)
				n++;
			return n;
		}

		FSpriteTextures Textures;
		worldtest::LoadedMap Map{worldtest::RowMap({worldtest::Room{}, worldtest::Room{}})};
	};

	IMPLEMENT_CLASS(DTestSprite, false, false)
} // namespace

TEST_F(VisualThinkers, SpawningRefusesAbstractAndForeignClassesWithTheirMessages)
{
	EXPECT_EQ(SpawnVisualThinker(Map.get(), nullptr), nullptr);
	{
		maptest::PrintCapture capture;
		EXPECT_EQ(SpawnVisualThinker(Map.get(), RUNTIME_CLASS(AActor)), nullptr);
		EXPECT_EQ(capture.Output(), "Attempt to spawn class not inherent to VisualThinker: Actor\n");
	}
	// The class record is shared by the whole process, so the abstract flag has to be cleared
	// again before the good spawn below and before other tests use the class.
	PClassInfo *cls = RUNTIME_CLASS(DTestSprite);
	cls->bAbstract = true;
	{
		maptest::PrintCapture capture;
		EXPECT_EQ(SpawnVisualThinker(Map.get(), cls), nullptr);
		EXPECT_EQ(capture.Output(),
		          "Attempt to spawn an instance of abstract VisualThinker class TestSprite\n");
	}
	cls->bAbstract = false;
	// None of the refused attempts may leave a thinker behind in the level.
	EXPECT_EQ(Count(Map), 0);

	DVisualThinker *vt = SpawnVisualThinker(Map.get(), cls);
	ASSERT_NE(vt, nullptr);
	EXPECT_EQ(vt->Level, Map.get());
	EXPECT_NE(vt->ObjectFlags & OF_JustSpawned, 0u);
	EXPECT_EQ(Map->Thinkers.FirstThinker(STAT_VISUALTHINKER), vt);
	EXPECT_EQ(vt->Scale, DVector2(1, 1));
	EXPECT_EQ(vt->LightLevel, -1);
	EXPECT_EQ(vt->PT.Alpha, 1.f);
	EXPECT_EQ(vt->PT.Color, 0x00ffffffu);
	EXPECT_EQ(vt->PT.Style, 1);
	EXPECT_NE(vt->RenderData, nullptr);
}

TEST_F(VisualThinkers, AThinkerWithoutATextureIsDestroyedOnItsFirstTic)
{
	DVisualThinker *vt = Spawn(Map, 64, 64);
	// Undoes the texture Spawn has set, which leaves the thinker as a bare SpawnVisualThinker call
	// would.
	vt->PT.Texture = 0;
	maptest::PrintCapture capture;
	Map.Tick();
	EXPECT_EQ(capture.Output(), "No valid texture, destroyed\n");
	EXPECT_EQ(Count(Map), 0);
	// The pointer is read after the destruction, so this relies on the object's memory outlasting
	// the tic. Alpha 0 and no render data mean nothing is left to draw.
	EXPECT_EQ(vt->PT.Alpha, 0.f);
	EXPECT_EQ(vt->RenderData, nullptr);
}

TEST_F(VisualThinkers, ItMovesByItsVelocityUnlessTheLevelIsFrozen)
{
	DVisualThinker *vt = Spawn(Map, 100, 64);
	vt->PT.Vel = FVector3(40, 0, 2);
	vt->PT.Roll = 30;
	Map.Tick();
	// Prev keeps the place from before the move and Pos takes the sum: x 100 + 40 = 140, z 64 + 2
	// = 66. The renderers blend between these two.
	EXPECT_EQ(vt->Prev, DVector3(100, 64, 64));
	EXPECT_EQ(vt->PrevRoll, 30.f);
	EXPECT_EQ(vt->PT.Pos, DVector3(140, 64, 66));
	EXPECT_EQ(vt->cursector, &Map.sector(1)) << "the sector at the new position";
	EXPECT_FALSE(vt->IsFrozen());

	Map->frozen = 1;
	Map.Tick(3);
	EXPECT_TRUE(vt->IsFrozen());
	EXPECT_EQ(vt->PT.Pos, DVector3(140, 64, 66));
	// The flag exempts this one thinker while the level stays frozen. The three frozen tics added
	// nothing, so a single tic now leads from 140 to 180 and from 66 to 68.
	vt->PT.Flags |= SPF_NOTIMEFREEZE;
	EXPECT_FALSE(vt->IsFrozen());
	Map.Tick();
	EXPECT_EQ(vt->PT.Pos, DVector3(180, 64, 68)) << "time freeze does not hold it";
	Map->frozen = 0;
}

TEST_F(VisualThinkers, ALocalAnimationStartsWhenTheTextureChanges)
{
	DVisualThinker *vt = Spawn(Map, 64, 64);
	vt->PT.Flags = SPF_LOCAL_ANIM;
	// The level time is set by hand and Map.Tick does not advance it, which is why the last check
	// below still expects 50 after a second tic.
	Map->maptime = 40;
	Map.Tick();
	EXPECT_EQ(vt->PT.AnimData.StartTime, 40);
	Map->maptime = 50;
	Map.Tick();
	EXPECT_EQ(vt->PT.AnimData.StartTime, 40) << "the same texture keeps its start";
	vt->PT.Texture = SpritePic + 1;
	Map.Tick();
	EXPECT_EQ(vt->PT.AnimData.StartTime, 50);
}

TEST_F(VisualThinkers, RenderStylesAndTranslationsTakeOnlyValidValues)
{
	DVisualThinker *vt = Spawn(Map, 64, 64);
	// Each row starts from the style the row before it left. 19 and -1 are out of range and leave
	// 5 in place, while 0 and 18 are accepted as the two ends of the range.
	const struct
	{
		int set, style;
	} styles[] = {{5, 5}, {19, 5}, {-1, 5}, {0, 0}, {18, 18}};
	for (const auto &c : styles)
	{
		vt->SetRenderStyle(c.set);
		EXPECT_EQ(vt->PT.Style, c.style) << c.set;
	}
	vt->SetTranslation(FName("Ice"));
	EXPECT_EQ(vt->Translation.ID, 0x30007);
	vt->SetTranslation(FName("NoSuchTranslation"));
	EXPECT_EQ(vt->Translation.ID, 0x30007) << "an unknown name changes nothing";
	vt->SetTranslation(FName(""));
	EXPECT_EQ(vt->Translation.ID, 0);
}

TEST_F(VisualThinkers, TheRenderersQueries)
{
	DVisualThinker *vt = Spawn(Map, 64, 64);
	Sector &sec = Map.sector(0);
	sec.lightlevel = 160;
	sec.planes[SECTOR_CEILING].Light = 40;
	// Without add, -1 means the sector's own light: 160, or 160 + 40 = 200 under a sky ceiling,
	// where the plane's light counts too. Any other level replaces it, so 0 stays 0 even under
	// sky. With add the level is summed as it stands, so 10 gives 170 and -1 is no longer special
	// and gives 159.
	const struct
	{
		int lightLevel;
		bool add, sky;
		int result;
	} lights[] = {{-1, false, false, 160}, {-1, true, false, 159}, {50, false, false, 50},
	              {10, true, false, 170},  {-1, false, true, 200}, {0, false, true, 0}};
	for (const auto &c : lights)
	{
		vt->LightLevel = int16_t(c.lightLevel);
		vt->bAddLightLevel = c.add;
		sec.SetTexture(SECTOR_CEILING, FTexHandle(c.sky ? SkyPic : SpritePic));
		EXPECT_EQ(vt->GetLightLevel(&sec), c.result) << c.lightLevel << " " << c.add << " " << c.sky;
	}

	// A quarter of the way from Prev to Pos is x 0 + 10 * 0.25 = 2.5 and y 10 + 20 * 0.25 = 15.
	// Halfway from roll 10 to 20 is 15. With bDontInterpolate the fraction is ignored and the
	// current values come back.
	vt->Prev = DVector3(0, 10, 20);
	vt->PT.Pos = DVector3(10, 30, 20);
	vt->PrevRoll = 10;
	vt->PT.Roll = 20;
	EXPECT_EQ(vt->GetInterpolatedPosition(0.25), FVector3(2.5f, 15, 20));
	EXPECT_EQ(vt->GetInterpolatedRoll(0.5), 15.f);
	vt->bDontInterpolate = true;
	EXPECT_EQ(vt->GetInterpolatedPosition(0.25), FVector3(10, 30, 20));
	EXPECT_EQ(vt->GetInterpolatedRoll(0.5), 20.f);

	// The argument picks the axis, false for X and true for Y. The offset is negated unless that
	// axis has its flip flag, so flipping Y turns -4 into 4 and leaves X at -3.
	vt->Offset = DVector2(3, 4);
	EXPECT_EQ(vt->GetDrawOffset(false), -3.f);
	EXPECT_EQ(vt->GetDrawOffset(true), -4.f);
	vt->bFlipOffsetY = true;
	EXPECT_EQ(vt->GetDrawOffset(true), 4.f);
	EXPECT_EQ(vt->GetDrawOffset(false), -3.f);
}

TEST_F(VisualThinkers, ASaveRestoresPositionsFlipsAndTheCapitalisedKey)
{
	// A second map of the same shape, so that a saved sector can be found again by its place in
	// the level.
	worldtest::LoadedMap loaded{worldtest::RowMap({worldtest::Room{}, worldtest::Room{}})};
	DVisualThinker *vt = Spawn(Map, 192, 64, 30);
	// These fractions are exact in binary, so the values read back can be compared with plain
	// equality. Prev and PrevRoll differ from Pos and Roll so that a mix-up would show.
	vt->PT.Vel = FVector3(1.5f, -2, 0.25f);
	vt->Prev = DVector3(190, 66, 29);
	vt->Scale = DVector2(2, 0.5);
	vt->Offset = DVector2(7, -8);
	vt->PT.Roll = 12;
	vt->PrevRoll = 11;
	vt->PT.Alpha = 0.5f;
	vt->PT.Style = 4;
	vt->PT.Color = 0x12345678;
	vt->PT.Flags = SPF_NOTIMEFREEZE;
	vt->Translation = FTranslationHandle(0x30007);
	vt->LightLevel = 99;
	vt->bXFlip = vt->bFlipOffsetY = vt->bAddLightLevel = true;
	vt->cursector = &Map.sector(1);
	std::string text;
	// The callback sees the saved text between writing and reading, and here it only copies it.
	worldtest::SaveAndLoadThinkers(Map, loaded, {}, [&](std::string &t) { text = t; });
	EXPECT_NE(text.find("\"flipoffsetY\""), std::string::npos);

	TThinkerIterator<DVisualThinker> it(loaded.get(), STAT_VISUALTHINKER);
	DVisualThinker *read = it.Next();
	ASSERT_NE(read, nullptr);
	EXPECT_EQ(read->GetClass(), RUNTIME_CLASS(DTestSprite));
	EXPECT_EQ(read->PT.Pos, DVector3(192, 64, 30));
	EXPECT_EQ(read->PT.Vel, FVector3(1.5f, -2, 0.25f));
	EXPECT_EQ(read->Prev, DVector3(190, 66, 29));
	EXPECT_EQ(read->Scale, DVector2(2, 0.5));
	EXPECT_EQ(read->Offset, DVector2(7, -8));
	EXPECT_EQ(read->PT.Roll, 12.f);
	EXPECT_EQ(read->PrevRoll, 11.f);
	EXPECT_EQ(read->PT.Alpha, 0.5f);
	EXPECT_EQ(read->PT.Texture, SpritePic);
	EXPECT_EQ(read->PT.Style, 4);
	EXPECT_EQ(read->PT.Color, 0x12345678u);
	EXPECT_EQ(read->PT.Flags, SPF_NOTIMEFREEZE);
	EXPECT_EQ(read->Translation.ID, 0x30007);
	EXPECT_EQ(read->LightLevel, 99);
	// The sector must be the loaded map's own, not a pointer into the map that was saved.
	EXPECT_EQ(read->cursector, &loaded.sector(1));
	EXPECT_TRUE(read->bXFlip && read->bFlipOffsetY && read->bAddLightLevel);
	// The flags that were not set must stay clear, which shows that no flag was read under another
	// one's key.
	EXPECT_FALSE(read->bYFlip || read->bFlipOffsetX || read->bDontInterpolate);
	EXPECT_NE(read->RenderData, nullptr);
}

TEST_F(VisualThinkers, ShortSavedArraysReadWhatIsThereAndLowerCaseFlipYIsNotTheKey)
{
	worldtest::LoadedMap loaded{worldtest::RowMap({worldtest::Room{}, worldtest::Room{}})};
	DVisualThinker *vt = Spawn(Map, 10, 20, 30);
	vt->bFlipOffsetY = true;
	worldtest::SaveAndLoadThinkers(Map, loaded, {},
	                               [](std::string &t)
	                               {
		                               // Cuts the saved position from three numbers to one,
		                               // brackets included. The read below then gives (5, 0, 0):
		                               // the missing numbers become zero. A failed ASSERT in here
		                               // leaves only the lambda, and the test goes on.
		                               const size_t at = t.find("\"pos\"");
		                               ASSERT_NE(at, std::string::npos);
		                               const size_t open = t.find('[', at), close = t.find(']', at);
		                               t.replace(open, close - open + 1, "[5]");
		                               const size_t key = t.find("\"flipoffsetY\"");
		                               ASSERT_NE(key, std::string::npos);
		                               // 13 is the length of the key with both its quotes. The
		                               // lower-case spelling matches no key, so the flag keeps its
		                               // default of false.
		                               t.replace(key, 13, "\"flipoffsety\"");
	                               });
	TThinkerIterator<DVisualThinker> it(loaded.get(), STAT_VISUALTHINKER);
	DVisualThinker *read = it.Next();
	ASSERT_NE(read, nullptr);
	EXPECT_EQ(read->PT.Pos, DVector3(5, 0, 0));
	EXPECT_FALSE(read->bFlipOffsetY);
}
