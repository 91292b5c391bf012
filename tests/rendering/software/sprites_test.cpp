// Sprites: a billboard's record and its drawn pixels against the rectangle a pinhole model gives
// from the picture's size and offsets, its distance and the view; mirrored offsets; the clip by a
// nearer wall slice; the depth sort's ties with and without the compatibility order; the
// distance cull; the light colour of a thing in a level without coloured sprite lighting.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "framework/drawing2d/drawlist2d.h"
#include "framework/drawing2d/drawparams.h"
#include "framework/platform/framebuffer.h"
#include "simulation/actors/lightsources.h"
#include "simulation/records/actor.h"
#include "framework/statusbar/viewwindow.h"
#include "framework/textures/gametexture.h"
#include "framework/utility/memarena.h"
#include "simulation/records/actorflags.h"
#include "simulation/records/ffloor.h"
#include "simulation/records/levelflags.h"
#include "simulation/records/levellocals.h"
#include "simulation/records/mapgeometry.h"
#include "presentation/renderview/spritelight.h"
#include "presentation/renderview/thingdistance.h"
#include "presentation/renderview/viewsetup.h"
#include "presentation/swrenderer/bsppass.h"
#include "presentation/swrenderer/colormaps.h"
#include "presentation/swrenderer/maskedwall.h"
#include "presentation/swrenderer/portals.h"
#include "presentation/swrenderer/scene.h"
#include "presentation/swrenderer/scenecontext.h"
#include "presentation/swrenderer/spritedraw.h"
#include "presentation/swrenderer/spriteprojection.h"
#include "presentation/swrenderer/swtexture.h"
#include "presentation/swrenderer/viewport.h"
#include "presentation/swrenderer/visiblesprite.h"
#include "presentation/swrenderer/wallslices.h"
#include "presentation/swrenderer/weaponsprites.h"
#include "framework/utility/services/textureservice.h"
#include "framework/textures/texturemanager.h"
#include "framework/scriptruntime/objects/legacyrenderstyles.h"
#include "weaponlayers.h"
#include "simulation/records/particle.h"
#include "presentation/renderview/subsectordrawlists.h"
#include "presentation/renderview/viewsetup.h"

namespace
{
	using namespace swrenderer;

	// A picture of one index everywhere, opaque.
	class SolidPicture : public FTexture
	{
	public:
		SolidPicture(int w, int h)
		{
			Width = uint16_t(w);
			Height = uint16_t(h);
		}
		std::vector<uint8_t> GetPalettedPixels(bool) override
		{
			return std::vector<uint8_t>(size_t(Width) * Height, 7);
		}
	};

	constexpr int ViewW = 320, ViewH = 200;
	constexpr double EyeZ = 41;

	struct FSpriteFixture : testing::Test
	{
		SceneThreadContext Thread{nullptr, true};
		DCanvas Canvas{ViewW, ViewH, false};
		FGameTexture *Game = nullptr;
		FSoftwareTexture *Texture = nullptr;
		std::vector<uint8_t> IdentityMaps = std::vector<uint8_t>(32 * 256);
		FLightColormap Light;
		Sector ThingSector;
		uint8_t *SavedFullbright = nullptr;

		void SetUp() override
		{
			ViewerLight = ViewerLightOverride();
			SceneViewport &v = *Thread.Viewport;
			R_SetViewWindow(v.Viewpoint, v.ViewWindow, 12, ViewW, ViewH, ViewH, true);
			ViewWindowLeft = ViewWindowTop = 0;
			ViewWindowWidth = ViewW;
			ViewWindowHeight = ViewH;
			v.RenderingToTexture = true;
			v.Target = &Canvas;
			v.Viewpoint.Pos = DVector3(0, 0, EyeZ);
			v.Viewpoint.Yaw = 0;
			R_UpdateAngleTerms(v.Viewpoint, v.ViewWindow);
			v.ConfigureForView(nullptr, *Thread.Light, ViewW, ViewH, v.ViewWindow.AspectRatio);
			v.ApplyPitch();
			Thread.X1 = 0;
			Thread.X2 = ViewW;
			Thread.Portals->Reset();
			Thread.DrawSegs->Clear();
			Thread.SpriteList->Clear();
			for (int i = 0; i < 32 * 256; i++)
				IdentityMaps[size_t(i)] = uint8_t(i & 255);
			Light.Maps = IdentityMaps.data();
			Light.Color = 0xFFFFFF;
			Light.Fade = 0;
			// Full-bright sprites may take the full-bright table (r_fullbrightignoresectorcolor).
			SavedFullbright = FullbrightBaseColormap.Maps;
			FullbrightBaseColormap.Maps = IdentityMaps.data();
		}
		void TearDown() override
		{
			FullbrightBaseColormap.Maps = SavedFullbright;
			delete Game;
			ViewerLight = ViewerLightOverride();
		}

		void MakePicture(int w, int h, int left, int top)
		{
			Game = new FGameTexture(new SolidPicture(w, h), "SPRITE");
			Game->UseType = ETextureUse::Sprite;
			Game->LeftOffset[0] = Game->LeftOffset[1] = int16_t(left);
			Game->TopOffset[0] = Game->TopOffset[1] = int16_t(top);
			Texture = GetSoftwareTexture(Game);
		}

		// The pinhole model: the column of a point `side` units right of the view axis `ahead`
		// units away, and the row of a height.
		double Column(double side, double ahead) const
		{
			const SceneViewport &v = *Thread.Viewport;
			return v.ScreenCenterX + side * v.ScreenCenterX / (ahead * v.ViewWindow.HalfFovTangent);
		}
		double Row(double z, double ahead) const
		{
			const SceneViewport &v = *Thread.Viewport;
			return v.ScreenCenterY - (z - EyeZ) * v.DepthToRowScale / (ahead * v.ViewWindow.HalfFovTangent);
		}

		RenderSprite *Project(double ahead, double side, double z, uint32_t flags = ARF1_FULLBRIGHT)
		{
			const size_t before = Thread.SpriteList->Sprites.size();
			RenderSprite::ProjectThing(&Thread, nullptr, DVector3(ahead, -side, z), Texture, DVector2(1, 1),
			                           flags, 160, false, &Light);
			if (Thread.SpriteList->Sprites.size() == before) return nullptr;
			auto *sprite = static_cast<RenderSprite *>(Thread.SpriteList->Sprites.back());
			sprite->ThingSector = &ThingSector;
			return sprite;
		}

		// The bounding box of the pixels the sprite's index coloured: x1, y1, x2, y2 (exclusive).
		std::vector<int> DrawnBox()
		{
			std::vector<int> box = {ViewW, ViewH, 0, 0};
			for (int y = 0; y < ViewH; y++)
				for (int x = 0; x < ViewW; x++)
					if (Canvas.GetPixels()[size_t(y) * Canvas.GetPitch() + x] == 7)
					{
						box[0] = std::min(box[0], x);
						box[1] = std::min(box[1], y);
						box[2] = std::max(box[2], x + 1);
						box[3] = std::max(box[3], y + 1);
					}
			return box;
		}
	};

	TEST_F(FSpriteFixture, ABillboardCoversTheRectangleItsOffsetsAndDistanceGive)
	{
		// 40 x 56 with its hot spot 20 in and 50 down, standing on z 0, 300 ahead, 30 to the right.
		MakePicture(40, 56, 20, 50);
		RenderSprite *sprite = Project(300, 30, 0);
		ASSERT_NE(sprite, nullptr);
		const double left = 30 - 20, right = left + 40;
		EXPECT_EQ(sprite->X1, int(std::nearbyint(Column(left, 300))));
		EXPECT_EQ(sprite->X2, int(std::nearbyint(Column(right, 300))));
		EXPECT_FLOAT_EQ(sprite->TopZ, 50.0f);
		EXPECT_FLOAT_EQ(sprite->BottomZ, -6.0f);
		EXPECT_NEAR(sprite->Depth, 300 * Thread.Viewport->ViewWindow.HalfFovTangent, 1e-3);
		EXPECT_FLOAT_EQ(sprite->InvDepth, 1.0f / sprite->Depth);

		RenderSceneSprites(&Thread, nullptr);
		const std::vector<int> box = DrawnBox();
		EXPECT_EQ(box[0], sprite->X1);
		EXPECT_EQ(box[2], sprite->X2);
		EXPECT_EQ(box[1], int(std::nearbyint(Row(50, 300))));
		EXPECT_EQ(box[3], int(std::nearbyint(Row(-6, 300))));
	}

	TEST_F(FSpriteFixture, AMirroredSpriteTakesItsOffsetFromTheOtherEdge)
	{
		// Left offset 10 of 64 mirrored is placed as left offset 53.
		MakePicture(64, 32, 10, 32);
		RenderSprite *plain = Project(200, 0, 0);
		RenderSprite *mirrored = Project(200, 0, 0, ARF1_FULLBRIGHT | ARF1_XFLIP);
		ASSERT_NE(plain, nullptr);
		ASSERT_NE(mirrored, nullptr);
		EXPECT_EQ(plain->X1, int(std::nearbyint(Column(-10, 200))));
		EXPECT_EQ(mirrored->X1, int(std::nearbyint(Column(-53, 200))));
		EXPECT_EQ(mirrored->X2, int(std::nearbyint(Column(-53 + 64, 200))));
	}

	// A mirror reflects the view about the centre column: the sprite stands where the plain one
	// would, reflected, its offset on the other side, and its picture turned round.
	TEST_F(FSpriteFixture, InAMirrorASpriteIsPlacedReflectedAndItsPictureTurnedRound)
	{
		MakePicture(64, 32, 10, 32);
		for (uint32_t flip : {0u, uint32_t(ARF1_XFLIP)})
		{
			SCOPED_TRACE(flip);
			RenderSprite *plain = Project(200, 40, 0, ARF1_FULLBRIGHT | flip);
			Thread.Portals->MirrorFlags = 1;
			RenderSprite *mirrored = Project(200, 40, 0, ARF1_FULLBRIGHT | flip);
			Thread.Portals->MirrorFlags = 0;
			ASSERT_NE(plain, nullptr);
			ASSERT_NE(mirrored, nullptr);
			EXPECT_NEAR(mirrored->X1, ViewW - plain->X2, 1);
			EXPECT_NEAR(mirrored->X2, ViewW - plain->X1, 1);
			EXPECT_EQ(mirrored->RenderFlags & ARF1_XFLIP, (plain->RenderFlags & ARF1_XFLIP) ^ ARF1_XFLIP);
		}
	}

	TEST_F(FSpriteFixture, APortalViewsSpriteKeepsToThePortalsColumns)
	{
		MakePicture(64, 32, 32, 32);
		RenderSprite *whole = Project(100, 0, 0);
		ASSERT_NE(whole, nullptr);
		ASSERT_LT(whole->X1, 130);
		ASSERT_GT(whole->X2, 190);
		Thread.Portals->WindowX1 = 130;
		Thread.Portals->WindowX2 = 190;
		RenderSprite *cut = Project(100, 0, 0);
		ASSERT_NE(cut, nullptr);
		EXPECT_EQ(cut->X1, 130);
		EXPECT_EQ(cut->X2, 190);
		Thread.SpriteList->Sprites.assign(1, cut);
		RenderSceneSprites(&Thread, nullptr);
		const std::vector<int> box = DrawnBox();
		EXPECT_EQ(box[0], 130);
		EXPECT_EQ(box[2], 190);
	}

	// The masked pass draws a sprite once per slab between 3D-floor heights, each time only the
	// rows of its slab: the pieces meet at the row of the height and make up the whole.
	TEST_F(FSpriteFixture, ASpriteIsCutAtTheHeightsOfTheSlabItIsDrawnIn)
	{
		MakePicture(40, 56, 20, 56);
		RenderSprite *sprite = Project(200, 0, 0);
		ASSERT_NE(sprite, nullptr);
		const int cut = int(std::nearbyint(Row(20, 200)));
		auto rows = [&](const SlabClip &slab)
		{
			std::memset(Canvas.GetPixels(), 0, size_t(Canvas.GetPitch()) * ViewH);
			DrawVisibleSprite(&Thread, sprite, slab);
			return DrawnBox();
		};
		const std::vector<int> whole = rows(SlabClip{});
		SlabClip below;
		below.clipTop = true;
		below.topZ = 20;
		SlabClip above;
		above.clipBottom = true;
		above.bottomZ = 20;
		const std::vector<int> lower = rows(below), upper = rows(above);
		EXPECT_EQ(lower[1], cut);
		EXPECT_EQ(lower[3], whole[3]);
		EXPECT_EQ(upper[1], whole[1]);
		EXPECT_EQ(upper[3], cut);
		EXPECT_EQ(lower[0], whole[0]);
		EXPECT_EQ(upper[2], whole[2]);
	}

	TEST_F(FSpriteFixture, ASpriteUnderA3DFloorsLightTakesItInTheSlabsBelowIt)
	{
		MakePicture(40, 56, 20, 56);
		RenderSprite *sprite = Project(200, 0, 0, 0);
		ASSERT_NE(sprite, nullptr);
		// The sector's ceiling at 128 with its own light; below 30, a 3D floor's light of 96.
		ThingSector.ceilingplane.normal = DVector3(0, 0, -1);
		ThingSector.ceilingplane.D = 128;
		ThingSector.ceilingplane.negiC = 1;
		ThingSector.lightlevel = 200;
		SectorExtras extras;
		F3DFloor caster;
		int16_t dim = 96;
		FLightListEntry own, below;
		own.plane = ThingSector.ceilingplane;
		own.p_lightlevel = &ThingSector.lightlevel;
		below.plane.D = -30;
		below.p_lightlevel = &dim;
		below.caster = below.lightsource = &caster;
		extras.lightlist.Push(own);
		extras.lightlist.Push(below);
		ThingSector.e = &extras;
		// Light row r of the default table shows the picture's index 7 as 32 + r.
		std::vector<uint8_t> rows(32 * 256);
		for (int r = 0; r < 32; r++)
			rows[size_t(r) * 256 + 7] = uint8_t(32 + r);
		uint8_t *savedDefault = DefaultLightColormap.Maps;
		DefaultLightColormap.Maps = rows.data();
		SpriteLight expected;
		SetThingLight(expected, &Thread, sprite->Style, 96, false, &DefaultLightColormap, sprite->RenderFlags,
		              sprite->Depth);
		const SpriteLight own0 = sprite->Light;
		auto colour = [&](const SlabClip &slab)
		{
			std::memset(Canvas.GetPixels(), 0, size_t(Canvas.GetPitch()) * ViewH);
			DrawVisibleSprite(&Thread, sprite, slab);
			const int x = int(std::nearbyint(Column(0, 200)));
			for (int y = 0; y < ViewH; y++)
				if (uint8_t c = Canvas.GetPixels()[size_t(y) * Canvas.GetPitch() + size_t(x)]) return int(c);
			return -1;
		};
		SlabClip under;
		under.clipTop = true;
		under.topZ = 20;
		SlabClip over;
		over.clipBottom = true;
		over.bottomZ = 20;
		EXPECT_EQ(colour(under), 32 + expected.shade) << "the 3D floor's light";
		EXPECT_EQ(colour(over), 7) << "the sector's own light and colormap";
		EXPECT_EQ(colour(SlabClip{}), 7) << "uncut, the light over the sector's ceiling";
		EXPECT_EQ(sprite->Light.shade, own0.shade) << "its own light is put back";
		EXPECT_EQ(sprite->Light.colormap, own0.colormap);
		ThingSector.e = nullptr;
		DefaultLightColormap.Maps = savedDefault;
	}

	TEST_F(FSpriteFixture, ASpriteBehindTheViewOrTooFarIsNotListed)
	{
		MakePicture(16, 16, 8, 16);
		EXPECT_EQ(Project(-100, 0, 0), nullptr);
		EXPECT_EQ(Project(100, 5000, 0), nullptr) << "outside the field of view";
		EXPECT_NE(Project(100, 0, 0), nullptr);
	}

	TEST_F(FSpriteFixture, ANearerWallSliceHidesTheColumnsItCovers)
	{
		MakePicture(40, 40, 20, 40);
		RenderSprite *sprite = Project(300, 0, 0);
		ASSERT_NE(sprite, nullptr);
		// A solid slice 100 ahead over the sprite's left half, hiding everything in its columns.
		FFrameArena arena;
		const int mid = (sprite->X1 + sprite->X2) / 2;
		WallSlice slice;
		slice.x1 = int16_t(sprite->X1 - 3);
		slice.x2 = int16_t(mid);
		slice.coords.depth1 = slice.coords.depth2 = float(100 * Thread.Viewport->ViewWindow.HalfFovTangent);
		slice.silhouette = SilhouetteBoth;
		slice.clip.FillTopRows(arena, slice.x1, slice.x2, int16_t(ViewH));
		slice.clip.FillBottomRows(arena, slice.x1, slice.x2, 0);
		Thread.DrawSegs->Add(&slice);
		RenderSceneSprites(&Thread, nullptr);
		const std::vector<int> box = DrawnBox();
		EXPECT_EQ(box[0], mid) << "the slice's columns stay empty";
		EXPECT_EQ(box[2], sprite->X2);
	}

	// A thing for the projections that read one; freed outside the collector.
	struct FLooseActor
	{
		AActor *Actor = new AActor;
		FLooseActor()
		{
			Actor->RenderStyle = LegacyRenderStyle(1);
			Actor->Alpha = 1;
			Actor->flags5 |= AF5_BRIGHT;
		}
		~FLooseActor()
		{
			Actor->ObjectFlags |= OF_FreeAllowed;
			delete Actor;
		}
	};

	// Which things a view shows: the mirror flags in and out of mirrors, and the camera, which
	// the main view hides and portal and mirror views show.
	TEST_F(FSpriteFixture, MirrorFlagsAndTheHiddenCameraDecideWhereAThingShows)
	{
		FLooseActor thing, other;
		thing.Actor->pos = other.Actor->pos = DVector3(100, 0, 0);
		constexpr uint32_t HideCamera = 0x2000000;
		struct Case
		{
			uint32_t flags2, flags1;
			bool cameraIsThing, inMirror, visible;
		};
		const Case cases[] = {
		    {0, 0, false, false, true},
		    {0, 0, false, true, true},
		    {ARF2_INVISIBLEINMIRRORS, 0, false, false, true},
		    {ARF2_INVISIBLEINMIRRORS, 0, false, true, false},
		    {ARF2_ONLYVISIBLEINMIRRORS, 0, false, false, false},
		    {ARF2_ONLYVISIBLEINMIRRORS, 0, false, true, true},
		    {ARF2_INVISIBLEINMIRRORS | ARF2_ONLYVISIBLEINMIRRORS, 0, false, false, false},
		    {ARF2_INVISIBLEINMIRRORS | ARF2_ONLYVISIBLEINMIRRORS, 0, false, true, false},
		    {0, HideCamera, true, false, false}, // the camera in the main view
		    {0, HideCamera, true, true, true},   // the camera seen in a mirror
		    {0, HideCamera, false, true, false}, // hidden, and not the camera of this view
		};
		FRenderViewpoint &vp = Thread.Viewport->Viewpoint;
		for (const Case &c : cases)
		{
			SCOPED_TRACE(std::to_string(&c - cases));
			thing.Actor->renderflags2 = c.flags2;
			thing.Actor->renderflags = c.flags1;
			vp.ViewActor = c.cameraIsThing ? thing.Actor : other.Actor;
			Thread.Portals->InMirror = c.inMirror;
			Thread.Portals->ShowCamera = c.inMirror;
			EXPECT_EQ(ThingMayBeVisible(&Thread, thing.Actor), c.visible);
		}
		vp.ViewActor = nullptr;
		// A follower of the hidden camera that must not be seen by it, seen in a mirror.
		thing.Actor->renderflags = 0;
		thing.Actor->renderflags2 = 0;
		thing.Actor->flags8 |= AF8_MASTERNOSEE;
		thing.Actor->master = other.Actor;
		other.Actor->renderflags = HideCamera;
		vp.ViewActor = other.Actor;
		Thread.Portals->InMirror = Thread.Portals->ShowCamera = false;
		EXPECT_FALSE(ThingMayBeVisible(&Thread, thing.Actor));
		Thread.Portals->InMirror = Thread.Portals->ShowCamera = true;
		EXPECT_TRUE(ThingMayBeVisible(&Thread, thing.Actor));
		thing.Actor->master = nullptr;
		vp.ViewActor = nullptr;
	}

	TEST_F(FSpriteFixture, AWallSpriteFacingTheViewSpansItsPlaneAndIsDrawnThere)
	{
		// 40 x 56 with its hot spot 20 in and 50 down, 300 ahead and 30 to the right, facing the
		// view (yaw 180): it spans what a billboard there would.
		MakePicture(40, 56, 20, 50);
		FLooseActor thing;
		thing.Actor->angle = 180;
		RenderWallSprite::ProjectThing(&Thread, thing.Actor, DVector3(300, -30, 0), Texture, DVector2(1, 1),
		                               ARF1_WALLSPRITE, 160, false, &Light);
		ASSERT_EQ(Thread.SpriteList->Sprites.size(), 1u);
		VisibleSprite *sprite = Thread.SpriteList->Sprites[0];
		EXPECT_TRUE(sprite->KindIsWallSprite());
		sprite->ThingSector = &ThingSector;
		EXPECT_EQ(sprite->X1, int(std::nearbyint(Column(10, 300))));
		EXPECT_EQ(sprite->X2, int(std::nearbyint(Column(50, 300))));
		EXPECT_NEAR(sprite->Depth, 300 * Thread.Viewport->ViewWindow.HalfFovTangent, 1e-3);
		RenderSceneSprites(&Thread, nullptr);
		const std::vector<int> box = DrawnBox();
		EXPECT_EQ(box[0], sprite->X1);
		EXPECT_EQ(box[2], sprite->X2);
		EXPECT_EQ(box[1], int(std::nearbyint(Row(50, 300))));
		EXPECT_EQ(box[3], int(std::nearbyint(Row(-6, 300))));

		// Turned a quarter, it runs away from the view: nearer at its left end, so its rows
		// shrink to the right. Edge-on (yaw 90 seen along it) or from behind, nothing shows.
		Thread.SpriteList->Clear();
		thing.Actor->angle = 225;
		RenderWallSprite::ProjectThing(&Thread, thing.Actor, DVector3(300, -30, 0), Texture, DVector2(1, 1),
		                               ARF1_WALLSPRITE, 160, false, &Light);
		ASSERT_EQ(Thread.SpriteList->Sprites.size(), 1u);
		for (double yaw : {0.0, 90.0})
		{
			Thread.SpriteList->Clear();
			thing.Actor->angle = yaw;
			RenderWallSprite::ProjectThing(&Thread, thing.Actor, DVector3(300, 0, 0), Texture, DVector2(1, 1),
			                               ARF1_WALLSPRITE, 160, false, &Light);
			EXPECT_TRUE(Thread.SpriteList->Sprites.empty()) << "yaw " << yaw;
		}
	}

	TEST_F(FSpriteFixture, AWallSpriteIsHiddenByASliceWhoseLineItStandsBehind)
	{
		MakePicture(40, 40, 20, 40);
		FLooseActor thing;
		thing.Actor->angle = 180;
		RenderWallSprite::ProjectThing(&Thread, thing.Actor, DVector3(300, 0, 0), Texture, DVector2(1, 1),
		                               ARF1_WALLSPRITE, 160, false, &Light);
		ASSERT_EQ(Thread.SpriteList->Sprites.size(), 1u);
		VisibleSprite *sprite = Thread.SpriteList->Sprites[0];
		sprite->ThingSector = &ThingSector;
		// A solid slice over the sprite's columns along the line x + y = 200, 100 ahead at one end
		// and 500 at the other: its depths straddle the sprite's, so the side of its line decides.
		Vertex a, b;
		a.p = DVector2(100, 100);
		b.p = DVector2(500, -300);
		Seg seg;
		seg.v1 = &a;
		seg.v2 = &b;
		FFrameArena arena;
		WallSlice slice;
		slice.seg = &seg;
		slice.x1 = int16_t(sprite->X1);
		slice.x2 = int16_t(sprite->X2);
		const float tangent = float(Thread.Viewport->ViewWindow.HalfFovTangent);
		slice.coords.depth1 = 100 * tangent;
		slice.coords.depth2 = 500 * tangent;
		slice.silhouette = SilhouetteBoth;
		slice.clip.FillTopRows(arena, slice.x1, slice.x2, int16_t(ViewH));
		slice.clip.FillBottomRows(arena, slice.x1, slice.x2, 0);
		Thread.DrawSegs->Add(&slice);
		RenderSceneSprites(&Thread, nullptr);
		EXPECT_EQ(DrawnBox()[0], ViewW) << "behind the line: hidden";

		// The line's other side: the sprite stands in front of it and shows.
		seg.v1 = &b;
		seg.v2 = &a;
		RenderSceneSprites(&Thread, nullptr);
		EXPECT_EQ(DrawnBox()[0], sprite->X1);
	}

	TEST_F(FSpriteFixture, DeepWaterCutsASpriteAtItsControlFloorOrHidesItWhollyBelow)
	{
		// A thing in a sector whose control sector puts the water surface at 20, seen from above
		// the water: the part below the surface is cut away, a thing wholly below it not listed.
		MakePicture(40, 56, 20, 50);
		Sector water, control;
		control.floorplane.normal = DVector3(0, 0, 1);
		control.floorplane.D = -20;
		control.floorplane.negiC = -1;
		control.ceilingplane.normal = DVector3(0, 0, -1);
		control.ceilingplane.D = 128;
		control.ceilingplane.negiC = 1;
		water.heightsec = &control;
		FLooseActor thing;
		thing.Actor->CurSector = &water;
		RenderSprite::ProjectThing(&Thread, thing.Actor, DVector3(300, -30, 0), Texture, DVector2(1, 1),
		                           ARF1_FULLBRIGHT, 160, false, &Light);
		ASSERT_EQ(Thread.SpriteList->Sprites.size(), 1u);
		VisibleSprite *sprite = Thread.SpriteList->Sprites[0];
		EXPECT_EQ(sprite->ControlSector, &control);
		RenderSceneSprites(&Thread, nullptr);
		const std::vector<int> box = DrawnBox();
		EXPECT_EQ(box[1], int(std::nearbyint(Row(50, 300))));
		EXPECT_EQ(box[3], int(std::nearbyint(Row(20, 300)))) << "cut at the water's surface";

		Thread.SpriteList->Clear();
		RenderSprite::ProjectThing(&Thread, thing.Actor, DVector3(300, -30, -40), Texture, DVector2(1, 1),
		                           ARF1_FULLBRIGHT, 160, false, &Light);
		EXPECT_TRUE(Thread.SpriteList->Sprites.empty()) << "its top at 10, below the surface";
		// A sector that ignores its control sector keeps the whole sprite.
		water.MoreFlags |= SECMF_IGNOREHEIGHTSEC;
		RenderSprite::ProjectThing(&Thread, thing.Actor, DVector3(300, -30, -40), Texture, DVector2(1, 1),
		                           ARF1_FULLBRIGHT, 160, false, &Light);
		EXPECT_EQ(Thread.SpriteList->Sprites.size(), 1u);
	}

	TEST_F(FSpriteFixture, AFloorClippedSpriteSinksAndLosesAsManyRowsAtItsBottom)
	{
		// 56 high, 50 of it above its origin; sunk 10 into a liquid floor, its top stands at 40
		// and the 10 bottom rows are cut: it ends where its unsunk bottom was, at -6.
		MakePicture(40, 56, 20, 50);
		FLooseActor thing;
		thing.Actor->Floorclip = 10;
		RenderSprite::ProjectThing(&Thread, thing.Actor, DVector3(300, -30, 0), Texture, DVector2(1, 1),
		                           ARF1_FULLBRIGHT, 160, false, &Light);
		ASSERT_EQ(Thread.SpriteList->Sprites.size(), 1u);
		Thread.SpriteList->Sprites[0]->ThingSector = &ThingSector;
		RenderSceneSprites(&Thread, nullptr);
		const std::vector<int> box = DrawnBox();
		EXPECT_EQ(box[1], int(std::nearbyint(Row(40, 300))));
		EXPECT_EQ(box[3], int(std::nearbyint(Row(-6, 300))));
	}

	TEST_F(FSpriteFixture, ASpriteShadowIsAHalfAlphaBlackStencilFlattenedOnTheFloor)
	{
		MakePicture(40, 56, 20, 50);
		FLooseActor thing;
		thing.Actor->Alpha = 0.8;
		thing.Actor->fillcolor = 0x123456;
		RenderSprite::ProjectThing(&Thread, thing.Actor, DVector3(300, -30, 0), Texture, DVector2(1, 0.15), 0,
		                           160, false, &Light, true);
		ASSERT_EQ(Thread.SpriteList->Sprites.size(), 1u);
		auto *shadow = static_cast<RenderSprite *>(Thread.SpriteList->Sprites[0]);
		EXPECT_FLOAT_EQ(shadow->Alpha, 0.4f);
		EXPECT_EQ(shadow->FillColor, 0u);
		EXPECT_TRUE(shadow->Style == LegacyRenderStyle(9)) << "TranslucentStencil";
		EXPECT_FLOAT_EQ(shadow->TopZ, 50 * 0.15f);

		// By default only things that ask for one cast a shadow, and never a wall or flat sprite.
		EXPECT_FALSE(ThingCastsSpriteShadow(thing.Actor));
		thing.Actor->renderflags |= ARF1_CASTSPRITESHADOW;
		EXPECT_TRUE(ThingCastsSpriteShadow(thing.Actor));
		thing.Actor->renderflags |= ARF1_WALLSPRITE;
		EXPECT_FALSE(ThingCastsSpriteShadow(thing.Actor));
	}

	// A stencil draws its own colour: in true colour a red-lit sector's light colour does not
	// tint the fill, so a green stencil stays green where a textured sprite would lose it.
	TEST_F(FSpriteFixture, InTrueColourAStencilsFillIsNotTintedByTheSectorsLightColour)
	{
		MakePicture(40, 56, 20, 50);
		Light.Color = 0xFF0000;
		DCanvas bgra(ViewW, ViewH, true);
		Thread.Viewport->Target = &bgra;
		RenderSprite *sprite = Project(300, 0, 0, 0);
		ASSERT_NE(sprite, nullptr);
		sprite->Style = LegacyRenderStyle(5);
		sprite->FillColor = 0x00FF00;
		RenderSceneSprites(&Thread, nullptr);
		Thread.Viewport->Target = &Canvas;
		const auto *pixels = reinterpret_cast<const uint32_t *>(bgra.GetPixels());
		const uint32_t centre =
		    pixels[size_t(int(std::nearbyint(Row(25, 300)))) * bgra.GetPitch() + ViewW / 2];
		EXPECT_EQ(centre & 0xFF00FF, 0u) << std::hex << centre;
		EXPECT_GT((centre >> 8) & 255, 0u) << std::hex << centre;
	}

	TEST_F(FSpriteFixture, AQueuedWeaponLayerIsDrawnByThe2DDrawerInItsRectangleAndLight)
	{
		// A 40 x 56 layer at column 100, its texture row 10 at the centre row, 1.5 columns and 2 rows
		// a texel, under a light with a fog colour and a shade.
		MakePicture(40, 56, 0, 0);
		WeaponSpritePass pass(&Thread);
		QueuedWeaponSprite q;
		q.Texture = Texture;
		q.X1 = 100;
		q.TextureMid = 10;
		q.XScale16 = 3 << 15;
		q.YScale = 2;
		q.Style = LegacyRenderStyle(1);
		q.FadeOverlay = 0x80102030u;
		q.LightColor = 0xFFC080;
		pass.Queued.push_back(q);
		Screen2D->Begin(ViewW, ViewH);
		Screen2D->ClearCommands();
		pass.FlushQueued();
		Screen2D->End();
		EXPECT_TRUE(pass.Queued.empty());
		ASSERT_EQ(Screen2D->Commands.Size(), 1u);
		const F2DCommand &cmd = Screen2D->Commands[0];
		EXPECT_EQ(cmd.Texture, Game);
		// The fog colour weighted by the shade in its top byte (0x80: half).
		EXPECT_EQ(cmd.OverlayColor & 0xFFFFFF, 0x081018u);
		float x1 = 1e9f, y1 = 1e9f, x2 = -1e9f, y2 = -1e9f;
		for (int i = 0; i < cmd.VertCount; i++)
		{
			const F2DVertex &v = Screen2D->Vertices[unsigned(cmd.VertIndex + i)];
			x1 = std::min(x1, v.x);
			x2 = std::max(x2, v.x);
			y1 = std::min(y1, v.y);
			y2 = std::max(y2, v.y);
		}
		const float top = ViewH / 2 - 0.5f - 2 * 10;
		EXPECT_FLOAT_EQ(x1, 100);
		EXPECT_FLOAT_EQ(x2, 100 + 40 * 1.5f);
		EXPECT_FLOAT_EQ(y1, top);
		EXPECT_FLOAT_EQ(y2, top + 56 * 2);
		Screen2D->ClearCommands();
	}

	TEST_F(FSpriteFixture, TheTargetersLayersAreQueuedAfterTheWeaponAndACrosshairHidesTheCentre)
	{
		TexMan.DeleteAll();
		TexMan.AddGameTexture(new FGameTexture(nullptr, "-"));
		const char *const names[4] = {"WEAPON", "CENTRE", "LEFT", "RIGHT"};
		int pictures[4];
		for (int i = 0; i < 4; i++)
		{
			auto *game = new FGameTexture(new SolidPicture(16, 16), names[i]);
			game->UseType = ETextureUse::Sprite;
			pictures[i] = TexMan.AddGameTexture(game);
		}
		{
			weapontest::FWeaponLayers layers(pictures);
			layers.Body->RenderStyle = LegacyRenderStyleTable[1];
			SceneViewport &v = *Thread.Viewport;
			v.RenderingToTexture = false;
			v.Viewpoint.ViewActor = layers.Body;
			WeaponSpritePass pass(&Thread);
			auto queued = [&]
			{
				pass.DrawAll(&layers.Player, 0);
				std::vector<std::string> out;
				for (const QueuedWeaponSprite &q : pass.Queued)
					out.push_back(q.Texture->GetGameTexture()->Name.GetText());
				return out;
			};
			EXPECT_EQ(queued(), (std::vector<std::string>{"WEAPON", "CENTRE", "LEFT", "RIGHT"}));
			weapontest::FCrosshairBar bar;
			bar.Image = TexMan.GetGameTexture(pictures[0]);
			StatusBarService.Install(&bar);
			EXPECT_EQ(queued(), (std::vector<std::string>{"WEAPON", "LEFT", "RIGHT"}));
			StatusBarService.Install(nullptr);
			v.Viewpoint.ViewActor = nullptr;
		}
		TexMan.DeleteAll();
	}

	TEST_F(FSpriteFixture, EqualDepthsDrawTheFirstAddedLastUnlessTheCompatibilityOrderAsks)
	{
		// Sorted is drawn from its end: the sprite standing first there is drawn last, on top.
		SceneSpriteList list;
		VisibleSprite near1, far1, far2, mid;
		near1.InvDepth = 0.5f;
		far1.InvDepth = 0.01f;
		mid.InvDepth = 0.1f;
		far2.InvDepth = 0.01f;
		for (VisibleSprite *s : {&far1, &near1, &mid, &far2})
			list.Add(s);
		list.Sort(false);
		EXPECT_EQ(list.Sorted, (std::vector<VisibleSprite *>{&near1, &mid, &far1, &far2}));
		list.Sort(true);
		EXPECT_EQ(list.Sorted, (std::vector<VisibleSprite *>{&near1, &mid, &far2, &far1}));

		// A portal view sorts only its own sprites, and leaves the outer ones after it.
		VisibleSprite inner;
		inner.InvDepth = 1;
		list.BeginPortal();
		list.Add(&inner);
		list.Sort(false);
		EXPECT_EQ(list.Sorted, (std::vector<VisibleSprite *>{&inner}));
		list.EndPortal();
		EXPECT_EQ(list.Sprites.size(), 4u);
	}

	TEST(SpriteDistanceCheck, TheClassSettingHidesThingsAtOrBeyondItsDistance)
	{
		struct Case
		{
			int setting;
			double distance;
			bool hidden;
		};
		const Case cases[] = {
		    {-1, 1e9, false}, {0, 0, true},     {0, 5, true},          {100, 99.9, false},
		    {100, 100, true}, {100, 500, true}, {60000, 59999, false}, {60000, 60001, true},
		};
		for (const Case &c : cases)
			EXPECT_EQ(R_BeyondDistanceCheck(c.setting, c.distance * c.distance), c.hidden)
			    << c.setting << " at " << c.distance;
	}

	TEST(SpriteLight, ADynamicLightGivesItsColourAtTheCentreAndNothingFromTwiceItsRadius)
	{
		AActor *thing = new AActor, *other = new AActor;
		int32_t args[5] = {200, 100, 50, 0, 0};
		int32_t flags = 0;
		FLightSource light;
		light.Active = true;
		light.CurrentRadius = 64;
		light.Args = args;
		light.LightFlags = &flags;
		FLightNode node;
		node.light = &light;
		const DVector3 centre(10, 20, 30);
		struct Case
		{
			double distance;
			int32_t flags;
			AActor *owner;
			uint32_t color;
		};
		const Case cases[] = {
		    {0, 0, nullptr, 0xC86432},  // at the centre: the whole colour
		    {64, 0, nullptr, 0x643219}, // at the radius: half of it
		    {128, 0, nullptr, 0},       // at twice the radius: nothing
		    {0, 0x20, nullptr, 0},      // a light that lights no actors
		    {0, 0x4, thing, 0},         // not its owner
		    {0, 0x4, other, 0xC86432},  // another thing's light
		    {0, 0x80, other, 0},        // only its owner, which this is not
		    {0, 0x80, thing, 0xC86432}, // only its owner
		    {0, 0x84, other, 0},        // both: lights nothing
		};
		for (const Case &c : cases)
		{
			light.Pos = DVector3(centre.X + c.distance, centre.Y, centre.Z);
			flags = c.flags;
			light.Owner = c.owner;
			EXPECT_EQ(SpriteDynamicLightColor(thing, centre, &node), c.color)
			    << c.distance << " flags " << c.flags;
		}
		light.Owner = nullptr;
		light.Active = false;
		light.Pos = centre;
		EXPECT_EQ(SpriteDynamicLightColor(thing, centre, &node), 0u) << "inactive";
		for (AActor *a : {thing, other})
		{
			a->ObjectFlags |= OF_FreeAllowed;
			delete a;
		}
	}

	TEST(SpriteLight, NoColouredSpriteLightingTurnsRedToGrey141)
	{
		FLevelLocals level;
		Sector sector;
		sector.Level = &level;
		sector.Colormap.LightColor = 0xFFFF0000u;
		EXPECT_EQ(SpriteLightColor(&sector) & 0xFFFFFF, 0xFF0000u);
		level.flags3 |= LEVEL3_NOCOLOREDSPRITELIGHTING;
		EXPECT_EQ(SpriteLightColor(&sector) & 0xFFFFFF, 141u * 0x010101u);
		// The sprite colour still multiplies in.
		sector.SpecialColors[4] = 0xFF808080u;
		EXPECT_EQ(SpriteLightColor(&sector) & 0xFFFFFF, (141u * 128 / 255) * 0x010101u);
	}
} // namespace

namespace
{
	// The sky is texture 9 here.
	class SkyNine : public FNullTextureService
	{
	public:
		int SkyFlat() override { return 9; }
	};
	SkyNine SkyService;
	bool Paused = false;

	struct FParticleFixture : FSpriteFixture
	{
		FLevelLocals Level;
		Sector Room;

		void SetUp() override
		{
			FSpriteFixture::SetUp();
			TextureService.Install(&SkyService);
			ViewGamePausedHook = [] { return Paused; };
			Room.Level = &Level;
			// Floor at 0, ceiling at 128, neither the sky.
			Room.floorplane.normal = DVector3(0, 0, 1);
			Room.floorplane.D = 0;
			Room.floorplane.negiC = -1;
			Room.ceilingplane.normal = DVector3(0, 0, -1);
			Room.ceilingplane.D = 128;
			Room.ceilingplane.negiC = 1;
			Room.planes[SECTOR_FLOOR].Texture = FTexHandle(3);
			Room.planes[SECTOR_CEILING].Texture = FTexHandle(4);
			Level.Particles.Resize(2);
			Level.subsectors.Resize(1);
			Level.Particles[0] = FParticle();
			Level.Particles[0].subsector = &Level.subsectors[0];
			Level.ActiveParticles = 0;
			Level.Particles[0].Size = 16;
			Level.Particles[0].Alpha = 1;
			Level.Particles[0].Flags = SPF_FULLBRIGHT;
			Level.Particles[0].Color = 7u << 24;
			for (int x = 0; x < ViewW; x++)
			{
				Thread.BspPass->OpenTop[x] = 0;
				Thread.BspPass->OpenBottom[x] = int16_t(ViewH);
			}
		}
		void TearDown() override
		{
			TextureService.Install(nullptr);
			ViewGamePausedHook = nullptr;
			Paused = false;
			SubsectorDrawLists.Forget();
			FSpriteFixture::TearDown();
		}
		RenderParticle *Collect(const DVector3 &pos, const FVector3 &velocity = FVector3(0, 0, 0))
		{
			Level.Particles[0].Pos = pos;
			Level.Particles[0].Vel = velocity;
			Thread.SpriteList->Clear();
			SubsectorDrawLists.Link(&Level);
			CollectSubsectorParticles(&Thread, 0, &Room, 160, Thread.BspPass->ControlSide, false);
			return Thread.SpriteList->Sprites.empty()
			           ? nullptr
			           : static_cast<RenderParticle *>(Thread.SpriteList->Sprites[0]);
		}
	};

	TEST_F(FParticleFixture, AParticleIsASquareOfItsSizeAtItsDistance)
	{
		RenderParticle *p = Collect(DVector3(200, 0, EyeZ));
		ASSERT_NE(p, nullptr);
		// Half the size 16 / 8 either side of the centre column.
		EXPECT_EQ(p->X1, int(std::nearbyint(Column(-2, 200))));
		EXPECT_EQ(p->X2, int(std::nearbyint(Column(2, 200))));
		EXPECT_EQ(Collect(DVector3(0.001, 0, EyeZ)), nullptr) << "on the view plane";
	}

	TEST_F(FParticleFixture, BelowAnOpaqueFloorItIsCulledBelowASkyFloorDrawn)
	{
		EXPECT_EQ(Collect(DVector3(200, 0, -8)), nullptr);
		Room.planes[SECTOR_FLOOR].Texture = FTexHandle(9);
		EXPECT_NE(Collect(DVector3(200, 0, -8)), nullptr);
		EXPECT_EQ(Collect(DVector3(200, 0, 130)), nullptr) << "above the ceiling";
	}

	TEST_F(FParticleFixture, WhilePausedAParticleStandsStill)
	{
		Thread.Viewport->Viewpoint.TicFrac = 0.5;
		RenderParticle *moving = Collect(DVector3(200, 0, EyeZ), FVector3(0, -40, 0));
		ASSERT_NE(moving, nullptr);
		const int movedX1 = moving->X1;
		Paused = true;
		RenderParticle *still = Collect(DVector3(200, 0, EyeZ), FVector3(0, -40, 0));
		ASSERT_NE(still, nullptr);
		EXPECT_EQ(still->X1, int(std::nearbyint(Column(-2, 200))));
		EXPECT_EQ(movedX1, int(std::nearbyint(Column(20 - 2, 200))));
	}

	TEST_F(FParticleFixture, ItsColumnsAreDrawnWithTheParticleDrawer)
	{
		ASSERT_NE(Collect(DVector3(200, 0, EyeZ)), nullptr);
		RenderParticle *p = static_cast<RenderParticle *>(Thread.SpriteList->Sprites[0]);
		memset(Canvas.GetPixels(), 200, Canvas.GetBufferSize());
		RenderSceneSprites(&Thread, nullptr);
		int touched = 0;
		for (int y = 0; y < ViewH; y++)
			for (int x = 0; x < ViewW; x++)
				if (Canvas.GetPixels()[size_t(y) * Canvas.GetPitch() + x] != 200)
				{
					touched++;
					EXPECT_TRUE(x >= p->X1 && x < p->X2 && y >= p->TopRow && y <= p->BottomRow)
					    << x << ", " << y;
				}
		EXPECT_GT(touched, 0);
	}

	// Through a line portal, a particle standing between the eye and the portal's far line is not
	// drawn, judged where it stands before this frame's drift; a far line that asks for the
	// classic side test counts a point on it as behind it. Sky-box views inside the portal's view
	// are not cut by that line.
	TEST_F(FParticleFixture, ThroughALinePortalParticlesBeforeItsFarLineAreNotDrawn)
	{
		// The far line at x 150 running north: the eye at the origin lies behind it.
		Vertex south, north;
		south.p = DVector2(150, -64);
		north.p = DVector2(150, 64);
		Line exit;
		exit.v1 = &south;
		exit.v2 = &north;
		exit.delta = north.p - south.p;
		WallPortalRecord portal;
		portal.destination = &exit;
		portal.x1 = 0;
		portal.x2 = ViewW;
		ScenePortalState &portals = *Thread.Portals;
		Thread.Viewport->Viewpoint.TicFrac = 0.5;
		struct Case
		{
			double x, velocityX;
			uint32_t lineFlags;
			bool inSkybox, drawn;
		};
		const Case cases[] = {
		    {200, 0, 0, false, true},      {120, 0, 0, false, false},    {150, 0, 0, false, true},
		    {150, 0, 0x800, false, false}, {200, 0, 0x800, false, true}, {120, 0, 0, true, true},
		    {120, 100, 0, false, false}, // drifts past the line this frame
		    {170, -100, 0, false, true},
		};
		for (const Case &c : cases)
		{
			SCOPED_TRACE(std::to_string(&c - cases));
			exit.flags = c.lineFlags;
			portals.CurrentLinePortal = &portal;
			portals.InSkybox = c.inSkybox;
			RenderParticle *p = Collect(DVector3(c.x, 0, EyeZ), FVector3(float(c.velocityX), 0, 0));
			EXPECT_EQ(p != nullptr, c.drawn);
		}
		portals.CurrentLinePortal = nullptr;
		portals.InSkybox = false;
	}

	// Deep water: the planes that bound a particle of a sector with a control sector are the
	// control sector's on the view's side of them (between its planes, below its floor, above its
	// ceiling), and so is the colour when the view is below or above them. A sector that ignores
	// its control sector keeps its own planes; one whose control sector gives only a floor keeps
	// its own ceiling.
	TEST_F(FParticleFixture, UnderAControlSectorItsPlanesOnTheViewsSideBoundAParticle)
	{
		Sector control;
		control.Level = &Level;
		control.floorplane.SetAtHeight(64, 0);
		control.ceilingplane.SetAtHeight(100, 1);
		control.planes[SECTOR_FLOOR].Texture = FTexHandle(5);
		control.planes[SECTOR_CEILING].Texture = FTexHandle(6);
		control.Colormap.LightColor = 0xFFFF0000u;
		Room.heightsec = &control;
		// Lit by its sector: a full-bright one may take the plain full-bright colours instead.
		Level.Particles[0].Flags = 0;
		struct Case
		{
			int side;
			double z;
			uint32_t roomFlags, controlFlags;
			bool drawn;
		};
		const Case cases[] = {
		    {0, 80, 0, 0, true},
		    {0, 32, 0, 0, false}, // under the water surface
		    {0, 110, 0, 0, false},
		    {0, 110, 0, SECMF_FAKEFLOORONLY, true},
		    {0, 32, SECMF_IGNOREHEIGHTSEC, 0, true},
		    {1, 32, 0, 0, true}, // the view under water too
		    {1, 80, 0, 0, false},
		    {2, 110, 0, 0, true}, // the view over the fake ceiling
		    {2, 80, 0, 0, false},
		};
		for (const Case &c : cases)
		{
			SCOPED_TRACE(std::to_string(&c - cases));
			Room.MoreFlags = c.roomFlags;
			control.MoreFlags = c.controlFlags;
			Thread.BspPass->ControlSide = c.side;
			RenderParticle *p = Collect(DVector3(200, 0, c.z));
			ASSERT_EQ(p != nullptr, c.drawn);
			if (p == nullptr) continue;
			const bool controlled = c.roomFlags == 0;
			EXPECT_EQ(p->ControlSector, controlled ? &control : nullptr);
			EXPECT_EQ(p->ControlSide, c.side);
			ASSERT_NE(p->Light.colormap, nullptr);
			EXPECT_EQ(p->Light.colormap->Color & 0xFFFFFF, controlled && c.side != 0 ? 0xFF0000u : 0xFFFFFFu);
		}
		// Under a sky the control sector's plane hides nothing.
		Room.MoreFlags = control.MoreFlags = 0;
		Thread.BspPass->ControlSide = 0;
		control.planes[SECTOR_FLOOR].Texture = FTexHandle(9);
		EXPECT_NE(Collect(DVector3(200, 0, 32)), nullptr);
		Room.heightsec = nullptr;
	}

	// A particle is cut to the columns of the view being walked, whose open rows are its own;
	// one wholly outside them is not drawn.
	TEST_F(FParticleFixture, AParticleIsCutToTheWindowOfItsView)
	{
		Level.Particles[0].Size = 160;
		ScenePortalState &portals = *Thread.Portals;
		const int left = int(std::nearbyint(Column(-20, 200))), right = int(std::nearbyint(Column(20, 200)));
		RenderParticle *whole = Collect(DVector3(200, 0, EyeZ));
		ASSERT_NE(whole, nullptr);
		EXPECT_EQ(whole->X1, left);
		EXPECT_EQ(whole->X2, right);
		// Outside the window the rows are closed, as another view's walls left them.
		for (int x = 0; x < ViewW; x++)
			if (x < 150 || x >= 170) Thread.BspPass->OpenTop[x] = Thread.BspPass->OpenBottom[x] = 0;
		portals.WindowX1 = 150;
		portals.WindowX2 = 170;
		RenderParticle *cut = Collect(DVector3(200, 0, EyeZ));
		ASSERT_NE(cut, nullptr);
		EXPECT_EQ(cut->X1, 150);
		EXPECT_EQ(cut->X2, 170);
		EXPECT_EQ(cut->TopRow, whole->TopRow);
		EXPECT_EQ(cut->BottomRow, whole->BottomRow);
		portals.WindowX1 = right;
		portals.WindowX2 = ViewW;
		EXPECT_EQ(Collect(DVector3(200, 0, EyeZ)), nullptr);
		portals.WindowX1 = 0;
	}
} // namespace
