// The BSP walk of the hardware scene on every freedoom2 map, without a device: from player 1's
// start at four turns, the walk on one thread and the walk with its ordered worker file the same
// walls and flats in the same order into the same lists, and a thing of a distance-checked class
// is filed only while it is nearer than its class's distance. A recording render state stands in
// for the device.
#include <gtest/gtest.h>

#include <array>

#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "framework/console/cvars.h"
#include "framework/filesystem/filesystem.h"
#include "framework/platform/framebuffer.h"
#include "framework/scriptruntime/objects/legacyrenderstyles.h"
#include "framework/scriptruntime/objects/types.h"
#include "framework/textures/gametexture.h"
#include "framework/textures/palette.h"
#include "framework/textures/texturemanager.h"
#include "framework/utility/services/gamedefinitionservice.h"
#include "simulation/gamedata/actors/actorinfo.h"
#include "simulation/gamedata/mapinfo/gameinfo.h"
#include "enginestart.h"
#include "mapraycast.h"
#include "recordingrenderstate.h"
#include "simulation/maploading/xlat.h"
#include "simulation/records/levellocals.h"
#include "simulation/records/player.h"
#include "presentation/hwrenderer/blend.h"
#include "presentation/hwrenderer/drawinfo.h"
#include "presentation/hwrenderer/renderview.h"
#include "presentation/hwrenderer/sprites.h"
#include "skipunlessci.h"
#include "weaponlayers.h"
#include "worldtest_helpers.h"

void R_InitTextureSystem(FTextureManager::FFixupHook fixup);

EXTERN_CVAR(Bool, gl_multithread);
CVAR(Int, hwtest_thingdistance, -1, 0, "test: the distance check of the walk test's thing class");

namespace
{
	// One view's lists, as the values that matter: per list, per item, the piece's fields.
	std::vector<std::string> ListsOf(const HWDrawInfo &di)
	{
		std::vector<std::string> out;
		for (int kind = 0; kind < ListKindCount; kind++)
			for (const HWItemList::Item &item : di.Lists[kind].items)
			{
				std::string line = std::to_string(kind) + ":";
				if (item.kind == HWItemList::ItemWall)
				{
					const HWWallPiece &w = di.Walls[item.index];
					line += "wall " + std::to_string(w.seg->Index()) + " " + std::to_string(w.part) + " " +
					        std::to_string(reinterpret_cast<uintptr_t>(w.texture)) + " " +
					        std::to_string(w.ztop[0]) + " " + std::to_string(w.zbottom[1]) + " " +
					        std::to_string(w.u1) + " " + std::to_string(w.vtop[0]) + " " +
					        std::to_string(w.lightlevel);
				}
				else if (item.kind == HWItemList::ItemSprite)
				{
					const HWSpritePiece &p = di.Sprites[item.index];
					line += "sprite " + std::to_string(reinterpret_cast<uintptr_t>(p.actor)) + " " +
					        std::to_string(reinterpret_cast<uintptr_t>(p.texture)) + " " +
					        std::to_string(p.depth) + " " + std::to_string(p.lightlevel);
				}
				else
				{
					const HWFlatPiece &f = di.Flats[item.index];
					line += "flat " + std::to_string(f.sector->Index()) + " " + std::to_string(f.plane) +
					        " " + std::to_string(f.lightlevel);
				}
				out.push_back(line);
			}
		return out;
	}

	class HardwareWalkModes : public ::testing::Test
	{
	protected:
		static inline std::string Wad;
		static inline testsupport::FEngineStart Engine;

		static void SetUpTestSuite()
		{
			if (!testsupport::HaveFreedoom2()) return;
			Engine.StartLevelServices();
			std::ifstream in(testsupport::Freedoom2Path(), std::ios::binary);
			Wad.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
			ASSERT_TRUE(Engine.MountWithFreedoom2());
			Engine.ReadTextures();
			ClearLineTranslators();
		}
		static void TearDownTestSuite() { Engine.Stop(); }
		void SetUp() override { TARVEX_REQUIRE(!Wad.empty(), "Freedoom WADs not downloaded"); }
		void TearDown() override { *gl_multithread = true; }
	};

	TEST_F(HardwareWalkModes, OneThreadAndTheOrderedWorkerFileTheSameListsOnEveryMap)
	{
		FRecordingRenderState state;
		HWSceneContext context;
		int views = 0;
		for (int map = 1; map <= 32; map++)
		{
			char label[16];
			std::snprintf(label, sizeof(label), "MAP%02d", map);
			SCOPED_TRACE(label);
			FLevelLocals level;
			level.MapName = label;
			{
				maptest::PrintCapture capture;
				level.SetupLevel(0, true);
			}
			const DVector3 start = MapRayCast::FindStart(Wad, label);
			Sector *sector = level.PointInSector(start.X, start.Y);
			for (double turn : {0.0, 90.0, 180.0, 270.0})
			{
				FRenderViewpoint vp;
				vp.Pos = DVector3(start.X, start.Y, sector->floorplane.ZatPoint(start.X, start.Y) + 41);
				vp.Yaw = start.Z + turn;
				vp.sector = sector;
				vp.ViewLevel = &level;
				std::vector<std::string> lists[2];
				for (bool worker : {false, true})
				{
					*gl_multithread = worker;
					HWDrawInfo *di = HWDrawInfo::Acquire(&context, &level, vp);
					HW_PerspectiveMatrix(di->VPUniforms.ProjectionMatrix, 73.74, 16.0 / 9);
					di->BuildScene(state);
					lists[worker] = ListsOf(*di);
					di->Release();
				}
				EXPECT_FALSE(lists[0].empty()) << turn;
				EXPECT_EQ(lists[0], lists[1]) << turn;
				views++;
			}
			level.Thinkers.DestroyAllThinkers(false);
			level.FreeLevel(true);
		}
		EXPECT_EQ(views, 128);
	}

	// A class below Actor with a class record of its own, as a definition would make it, whose
	// distance check is hwtest_thingdistance.
	PClassInfo *DistanceCheckedClass()
	{
		static PClassInfo *cls = nullptr;
		if (cls != nullptr) return cls;
		PClassInfo *actor = RUNTIME_CLASS(AActor);
		if (actor->VMType == nullptr) NewClassType(actor);
		if (actor->GetActorInfo() == nullptr)
		{
			EXPECT_TRUE(AddActorInfoField(actor));
			InitializeActorDefaults(actor);
		}
		cls = actor->CreateDerivedClass(FName("HWDistanceCheckedThing"), actor->Size);
		InitializeActorDefaults(cls);
		if (cls->GetActorInfo() != nullptr) cls->GetActorInfo()->DistanceCheck = hwtest_thingdistance;
		return cls;
	}

	// A thing of class `cls` showing a player picture 64 units ahead of `start` (x, y, turn) on
	// its floor, listed in the sectors it reaches; null without the picture.
	AActor *PictureAhead(FLevelLocals &level, const DVector3 &start, PClassInfo *cls)
	{
		const int picnum = TexMan.CheckForTexture("PLAYA1", ETextureUse::Sprite);
		if (picnum <= 0) return nullptr;
		Sector *sector = level.PointInSector(start.X, start.Y);
		const double c = std::cos(start.Z * M_PI / 180), s = std::sin(start.Z * M_PI / 180);
		AActor *thing = worldtest::LinkedThing(&level, start.X + 64 * c, start.Y + 64 * s,
		                                       sector->floorplane.ZatPoint(start.X, start.Y), cls);
		thing->UnlinkFromWorld(nullptr);
		thing->renderradius = 0;
		thing->LinkToWorld(nullptr);
		thing->Prev = thing->pos;
		thing->picnum = FTexHandle(picnum);
		thing->sprite = 1;
		thing->Scale = DVector2(1, 1);
		thing->Alpha = 1;
		thing->RenderStyle = LegacyRenderStyle(1);
		return thing;
	}

	TEST_F(HardwareWalkModes, AThingBeyondItsClassDistanceIsLeftOutOfTheViewsSprites)
	{
		PClassInfo *cls = DistanceCheckedClass();
		ASSERT_NE(cls->GetActorInfo(), nullptr);
		FRecordingRenderState state;
		HWSceneContext context;
		FLevelLocals level;
		level.MapName = "MAP01";
		{
			maptest::PrintCapture capture;
			level.SetupLevel(0, true);
		}
		const DVector3 start = MapRayCast::FindStart(Wad, "MAP01");
		Sector *sector = level.PointInSector(start.X, start.Y);
		AActor *thing = PictureAhead(level, start, cls);
		ASSERT_NE(thing, nullptr);
		FRenderViewpoint vp;
		vp.Pos = DVector3(start.X, start.Y, thing->pos.Z + 41);
		vp.Yaw = start.Z;
		vp.sector = sector;
		vp.ViewLevel = &level;
		const double distance = (thing->pos - vp.Pos).Length();
		// The setting against the eye's distance of about 72: negative checks nothing.
		const struct
		{
			int setting;
			bool shown;
		} rows[] = {{-1, true}, {1000, true}, {int(distance) + 1, true}, {int(distance), false}, {0, false}};
		for (const auto &row : rows)
		{
			hwtest_thingdistance->SetValue(UCVarValue{.Int = row.setting}, CVAR_Int);
			HWDrawInfo *di = HWDrawInfo::Acquire(&context, &level, vp);
			HW_PerspectiveMatrix(di->VPUniforms.ProjectionMatrix, 90, 16.0 / 9);
			di->BuildScene(state);
			int found = 0;
			for (const HWSpritePiece &piece : di->Sprites)
				found += piece.actor == thing;
			di->Release();
			EXPECT_EQ(found, row.shown ? 1 : 0) << row.setting << " at " << distance;
		}
		hwtest_thingdistance->ResetToDefault();
		level.Thinkers.DestroyAllThinkers(false);
		level.FreeLevel(true);
	}

	// MAP01 set up for a test's views, and player 1's start (x, y, turn) and its sector; freed
	// with its things when the test ends.
	struct FMap01
	{
		FRecordingRenderState State;
		HWSceneContext Context;
		FLevelLocals Level;
		DVector3 Start;
		Sector *StartSector = nullptr;

		explicit FMap01(const std::string &wad)
		{
			Level.MapName = "MAP01";
			{
				maptest::PrintCapture capture;
				Level.SetupLevel(0, true);
			}
			Start = MapRayCast::FindStart(wad, "MAP01");
			StartSector = Level.PointInSector(Start.X, Start.Y);
		}
		~FMap01()
		{
			Level.Thinkers.DestroyAllThinkers(false);
			Level.FreeLevel(true);
		}
	};

	// A thing's sprite offset, on a billboard tilted with the view, moves it across the view and
	// up the view as it looks down, not straight up: the corners drawn with the offset are the
	// corners drawn without it moved by that one vector.
	TEST_F(HardwareWalkModes, ATiltedBillboardsSpriteOffsetMovesItUpTheTiltedView)
	{
		FMap01 map(Wad);
		AActor *thing = PictureAhead(map.Level, map.Start, DistanceCheckedClass());
		ASSERT_NE(thing, nullptr);
		thing->renderflags |= ARF1_FORCEXYBILLBOARD;
		FRenderViewpoint vp;
		vp.Pos = DVector3(map.Start.X, map.Start.Y, thing->pos.Z + 41);
		vp.Yaw = map.Start.Z;
		vp.Pitch = 30; // looking down
		vp.sector = map.StartSector;
		vp.ViewLevel = &map.Level;
		// The corners drawn of the thing's piece, with this offset; empty when it is not filed.
		auto corners = [&](const DVector2 &offset)
		{
			thing->SpriteOffset = offset;
			HWDrawInfo *di = HWDrawInfo::Acquire(&map.Context, &map.Level, vp);
			HW_PerspectiveMatrix(di->VPUniforms.ProjectionMatrix, 90, 16.0 / 9);
			di->BuildScene(map.State);
			std::vector<float> out;
			for (const HWSpritePiece &piece : di->Sprites)
				if (piece.actor == thing)
				{
					out.resize(12);
					piece.ComputeCorners(di->Viewpoint, out.data());
				}
			di->Release();
			return out;
		};
		// Both lifted clear of the floor, which would lift a picture sunk into it; the second 5
		// further to the picture's left and 7 further up (an offset is taken negated).
		const std::vector<float> still = corners(DVector2(0, -10));
		const std::vector<float> moved = corners(DVector2(5, -17));
		ASSERT_EQ(still.size(), 12u);
		ASSERT_EQ(moved.size(), 12u);
		const double yaw = vp.Yaw * M_PI / 180, pitch = vp.Pitch * M_PI / 180;
		// In the scene's order (x, height, y): the view's left, and its up leaning forward.
		const double left[3] = {-std::sin(yaw), 0, std::cos(yaw)};
		const double up[3] = {std::sin(pitch) * std::cos(yaw), std::cos(pitch),
		                      std::sin(pitch) * std::sin(yaw)};
		for (int i = 0; i < 4; i++)
			for (int k = 0; k < 3; k++)
				EXPECT_NEAR(moved[size_t(3 * i + k)] - still[size_t(3 * i + k)], -5 * left[k] + 7 * up[k],
				            1e-3)
				    << "corner " << i << ", axis " << k;
	}

	// Things of the "Fogball" class are filed as fog balls, never as sprites, even without a
	// picture: at their place, their radius and colour from their arguments (the colour in linear
	// light) and their alpha, the farthest from the eye first.
	TEST_F(HardwareWalkModes, FogballThingsAreFiledAsFogBallsFarthestFirst)
	{
		static PClassInfo *cls = nullptr;
		if (cls == nullptr)
		{
			PClassInfo *base = DistanceCheckedClass();
			cls = base->CreateDerivedClass(FName("Fogball"), base->Size);
			InitializeActorDefaults(cls);
		}
		FMap01 map(Wad);
		const double c = std::cos(map.Start.Z * M_PI / 180), s = std::sin(map.Start.Z * M_PI / 180);
		const double floor = map.StartSector->floorplane.ZatPoint(map.Start.X, map.Start.Y);
		// The farther first: the map.StartSector's list, newest first, meets the nearer first.
		AActor *balls[2];
		for (int i = 0; i < 2; i++)
		{
			const double ahead = 64 - 32 * i;
			balls[i] = worldtest::LinkedThing(&map.Level, map.Start.X + ahead * c, map.Start.Y + ahead * s,
			                                  floor, cls);
			ASSERT_NE(balls[i], nullptr);
			balls[i]->UnlinkFromWorld(nullptr);
			balls[i]->renderradius = 0;
			balls[i]->LinkToWorld(nullptr);
			balls[i]->sprite = 0; // no picture of its own
			balls[i]->picnum = FTexHandle(0);
			balls[i]->Alpha = 0.5 + 0.25 * i;
			balls[i]->args[0] = 255, balls[i]->args[1] = 128 * i, balls[i]->args[2] = 0,
			balls[i]->args[3] = 24 + i;
		}
		FRenderViewpoint vp;
		vp.Pos = DVector3(map.Start.X, map.Start.Y, floor + 41);
		vp.Yaw = map.Start.Z;
		vp.sector = map.StartSector;
		vp.ViewLevel = &map.Level;
		HWDrawInfo *di = HWDrawInfo::Acquire(&map.Context, &map.Level, vp);
		HW_PerspectiveMatrix(di->VPUniforms.ProjectionMatrix, 90, 16.0 / 9);
		di->BuildScene(map.State);
		for (const HWSpritePiece &piece : di->Sprites)
			EXPECT_TRUE(piece.actor != balls[0] && piece.actor != balls[1]) << "a fog ball is no sprite";
		ASSERT_EQ(di->Fogballs.size(), 2u);
		for (int k = 0; k < 2; k++)
		{
			SCOPED_TRACE(k);
			const HWFogball &b = di->Fogballs[size_t(k)];
			const AActor *ball = balls[k];
			EXPECT_FLOAT_EQ(b.x, float(ball->pos.X));
			EXPECT_FLOAT_EQ(b.y, float(ball->pos.Y));
			EXPECT_FLOAT_EQ(b.z, float(ball->pos.Z));
			EXPECT_FLOAT_EQ(b.radius, float(ball->args[3]));
			EXPECT_FLOAT_EQ(b.red, 1.0f);
			EXPECT_NEAR(b.green, std::pow(ball->args[1] / 255.0, 2.2), 1e-6);
			EXPECT_FLOAT_EQ(b.blue, 0.0f);
			EXPECT_FLOAT_EQ(b.alpha, float(ball->Alpha));
		}
		di->Release();
	}

	TEST_F(HardwareWalkModes, UnderASpecialColourMapAThingInADimColouredRoomIsDrawnFullBright)
	{
		FRecordingRenderState state;
		HWSceneContext context;
		FLevelLocals level;
		level.MapName = "MAP01";
		{
			maptest::PrintCapture capture;
			level.SetupLevel(0, true);
		}
		const DVector3 start = MapRayCast::FindStart(Wad, "MAP01");
		Sector *sector = level.PointInSector(start.X, start.Y);
		AActor *thing = PictureAhead(level, start, DistanceCheckedClass());
		ASSERT_NE(thing, nullptr);
		// A dim room lit red and fogged blue: only the colour map's even light is white.
		Sector *room = thing->CurSector;
		ASSERT_NE(room, nullptr);
		room->lightlevel = 96;
		room->Colormap.LightColor = 0xff4040;
		room->Colormap.FadeColor = 0x2040a0;
		FRenderViewpoint vp;
		vp.Pos = DVector3(start.X, start.Y, thing->pos.Z + 41);
		vp.Yaw = start.Z;
		vp.sector = sector;
		vp.ViewLevel = &level;
		for (int flags : {0, 1})
		{
			SCOPED_TRACE(flags ? "under a special colour map" : "plain view");
			HWDrawInfo *di = HWDrawInfo::Acquire(&context, &level, vp);
			di->FullbrightFlags = flags;
			HW_PerspectiveMatrix(di->VPUniforms.ProjectionMatrix, 90, 16.0 / 9);
			di->BuildScene(state);
			const HWSpritePiece *piece = nullptr;
			for (const HWSpritePiece &p : di->Sprites)
				if (p.actor == thing) piece = &p;
			ASSERT_NE(piece, nullptr);
			EXPECT_EQ(piece->LightColor, flags ? 0xffffffu : 0xff4040u);
			EXPECT_EQ(piece->FadeColor & 0xffffff, flags ? 0u : 0x2040a0u);
			// Drawn untextured, as no device makes materials here: the colour is the light's.
			HWSpritePiece untextured = *piece;
			untextured.texture = nullptr;
			FRecordingRenderState recorder;
			untextured.DrawPiece(di, recorder, false);
			const float *colour = recorder.mSurfaceUniforms.VertexColor;
			if (flags)
			{
				EXPECT_FLOAT_EQ(colour[0], 1);
				EXPECT_FLOAT_EQ(colour[1], 1);
				EXPECT_FLOAT_EQ(colour[2], 1);
			}
			else
				EXPECT_LT(colour[1], 0.5f) << "the room's dim red light";
			di->Release();
		}
		level.Thinkers.DestroyAllThinkers(false);
		level.FreeLevel(true);
	}

	// The pistol's four pictures the layers show: the weapon's and the targeter's three.
	void PistolPictures(int (&pictures)[4])
	{
		const char *const names[4] = {"PISGA0", "PISGB0", "PISGC0", "PISFA0"};
		for (int i = 0; i < 4; i++)
		{
			pictures[i] = TexMan.CheckForTexture(names[i], ETextureUse::Sprite);
			ASSERT_GT(pictures[i], 0) << names[i];
		}
	}

	TEST_F(HardwareWalkModes, TheTargetersLayersFollowTheWeaponPlainlyAndACrosshairHidesTheCentre)
	{
		int pictures[4];
		PistolPictures(pictures);
		ASSERT_FALSE(HasFatalFailure());
		weapontest::FWeaponLayers layers(pictures);
		// A see-through camera: the weapon takes its style, the targeter keeps its own.
		layers.Body->RenderStyle = LegacyRenderStyleTable[6];
		layers.Body->Alpha = 0.5;
		weapontest::FLayoutDevice device;
		FRecordingRenderState state;
		HWDrawInfo di(nullptr);
		di.Viewpoint.ViewActor = layers.Body;
		di.WindowWidth = 640;
		di.WindowHeight = 400;
		auto pieces = [&]
		{
			di.PrepareWeapon(state);
			std::vector<std::string> out;
			for (const HWWeaponPiece &piece : di.WeaponPieces)
				out.push_back(std::string(piece.texture->Name.GetText()) + " " + std::to_string(piece.alpha));
			return out;
		};
		EXPECT_EQ(pieces(), (std::vector<std::string>{"PISGA0 0.500000", "PISGB0 1.000000", "PISGC0 1.000000",
		                                              "PISFA0 1.000000"}));
		ASSERT_EQ(di.WeaponPieces.size(), 4u);
		EXPECT_EQ(di.WeaponPieces[1].RenderStyle, LegacyRenderStyleTable[1]);
		EXPECT_EQ(di.WeaponPieces[1].lightlevel, 255);
		weapontest::FCrosshairBar bar;
		bar.Image = TexMan.GetGameTexture(pictures[0]);
		StatusBarService.Install(&bar);
		EXPECT_EQ(pieces(),
		          (std::vector<std::string>{"PISGA0 0.500000", "PISGC0 1.000000", "PISFA0 1.000000"}));
		StatusBarService.Install(nullptr);
	}

	// The weapon takes the viewer's sector's additive colour for things; the targeter's layers,
	// drawn plainly, take none.
	TEST_F(HardwareWalkModes, TheWeaponTakesTheViewersSectorsAdditiveThingColour)
	{
		int pictures[4];
		PistolPictures(pictures);
		ASSERT_FALSE(HasFatalFailure());
		weapontest::FWeaponLayers layers(pictures);
		layers.Body->RenderStyle = LegacyRenderStyleTable[1];
		weapontest::FLayoutDevice device;
		Sector sector;
		sector.floorplane.SetAtHeight(0, SECTOR_FLOOR);
		sector.lightlevel = 128;
		sector.AdditiveColors[4] = 0xff336699;
		FRecordingRenderState state;
		HWDrawInfo di(nullptr);
		di.Viewpoint.ViewActor = layers.Body;
		di.Viewpoint.sector = &sector;
		di.WindowWidth = 640;
		di.WindowHeight = 400;
		di.PrepareWeapon(state);
		ASSERT_EQ(di.WeaponPieces.size(), 4u);
		EXPECT_EQ(di.WeaponPieces[0].AddColor, 0x336699u) << "the weapon";
		for (size_t i = 1; i < 4; i++)
			EXPECT_EQ(di.WeaponPieces[i].AddColor, 0u) << "the targeter's layer " << i;
	}

	// The weapon takes the light of the viewer's sector, lifted by a glowing floor when the eye is
	// within the glow's height of it.
	TEST_F(HardwareWalkModes, TheWeaponIsLitByTheGlowOfTheFloorUnderTheEye)
	{
		int pictures[4];
		for (int i = 0; i < 4; i++)
			pictures[i] = TexMan.CheckForTexture("PISGA0", ETextureUse::Sprite);
		ASSERT_GT(pictures[0], 0);
		weapontest::FWeaponLayers layers(pictures);
		layers.Body->RenderStyle = LegacyRenderStyleTable[1];
		DDummyFrameBuffer device;
		device.Width = 640;
		device.Height = 400;
		DFrameBuffer *const oldDevice = RenderDevice;
		RenderDevice = &device;
		Sector sector;
		sector.floorplane.SetAtHeight(0, SECTOR_FLOOR);
		sector.lightlevel = 128;
		FRecordingRenderState state;
		HWDrawInfo di(nullptr);
		di.Viewpoint.ViewActor = layers.Body;
		di.Viewpoint.sector = &sector;
		di.WindowWidth = 640;
		di.WindowHeight = 400;
		auto light = [&](double eyeZ)
		{
			di.Viewpoint.Pos = DVector3(0, 0, eyeZ);
			di.PrepareWeapon(state);
			// The first piece is the weapon's; the targeter's are always full bright.
			return di.WeaponPieces.empty() || di.WeaponPieces[0].fullbright ? -1
			                                                                : di.WeaponPieces[0].lightlevel;
		};
		const int plain = light(0);
		ASSERT_GT(plain, 0);
		ASSERT_LT(plain, 255);
		sector.planes[SECTOR_FLOOR].GlowColor = 0x00FF00;
		sector.planes[SECTOR_FLOOR].GlowHeight = 64;
		EXPECT_EQ(light(0), (plain + 255) >> 1) << "at the floor";
		EXPECT_EQ(light(64), plain) << "at the glow's height";
		EXPECT_EQ(light(200), plain) << "above it";
		RenderDevice = oldDevice;
	}

	// A view's lists as text that does not depend on where anything lies in memory: per list in
	// pass order, per item, the piece with its texture's name.
	std::string CanonicalLists(const HWDrawInfo &di)
	{
		auto name = [](const FGameTexture *t)
		{ return t != nullptr ? std::string(t->Name.GetText()) : std::string("-"); };
		char buffer[256];
		std::string out;
		for (int kind = 0; kind < ListKindCount; kind++)
		{
			out += "list " + std::to_string(kind) + "\n";
			for (const HWItemList::Item &item : di.Lists[kind].items)
			{
				if (item.kind == HWItemList::ItemWall)
				{
					const HWWallPiece &w = di.Walls[item.index];
					std::snprintf(buffer, sizeof(buffer),
					              "w %d %d %.3f %.3f %.3f %.3f %.3f %.3f %.4f %.4f %.4f %.4f %d %.3f %d\n",
					              w.seg->linedef != nullptr ? w.seg->linedef->Index() : -1, w.part, w.x1,
					              w.y1, w.ztop[0], w.ztop[1], w.zbottom[0], w.zbottom[1], w.u1, w.u2,
					              w.vtop[0], w.vbottom[1], w.lightlevel, w.alpha, w.renderStyle);
					out += name(w.texture) + " " + buffer;
				}
				else if (item.kind == HWItemList::ItemFlat)
				{
					const HWFlatPiece &f = di.Flats[item.index];
					std::snprintf(buffer, sizeof(buffer), "f %d %d %.3f %.3f %.3f %d %.3f %d\n",
					              f.sector->Index(), f.plane, f.surface.ZatPoint(0.0, 0.0), f.xoffs, f.yoffs,
					              f.lightlevel, f.alpha, f.renderStyle);
					out += name(f.texture) + " " + buffer;
				}
				else
				{
					const HWSpritePiece &p = di.Sprites[item.index];
					std::snprintf(buffer, sizeof(buffer), "s %.3f %.3f %.3f %.3f %.3f %d\n", p.x1, p.y1, p.x2,
					              p.y2, p.depth, p.lightlevel);
					out += name(p.texture) + " " + buffer;
				}
			}
		}
		return out;
	}

	uint64_t Fnv1a(const std::string &text)
	{
		uint64_t h = 0xcbf29ce484222325ull;
		for (unsigned char c : text)
			h = (h ^ c) * 0x100000001b3ull;
		return h;
	}

	// The recorded digests: "WAD MAP TURN HASH" lines.
	const char *const DigestFile = TARVEX_SOURCE_DIR "/tests/rendering/hardware/scene_digests.txt";

	// The draw lists of fixed views of every Freedoom and FreeDM map (player 1's start, or the
	// first deathmatch start, at four turns), hashed: equal in both walk modes and to the digests
	// recorded in the tree, so that a change in what the scene draws shows. CI walks the first,
	// a middle and the last map of each WAD; TARVEX_ALL_SCENE_DIGESTS=1 walks all 100, and
	// TARVEX_WRITE_SCENE_DIGESTS=1 writes the file anew.
	class HardwareSceneDigests : public ::testing::TestWithParam<const char *>
	{
	};

	TEST_P(HardwareSceneDigests, FixedViewsDrawAsRecordedInBothWalkModes)
	{
		const std::filesystem::path data(TARVEX_TEST_DATA_DIR);
		const std::string wadName = GetParam();
		TARVEX_REQUIRE(std::filesystem::exists(data / wadName), "Freedoom WADs not downloaded");
		testsupport::FEngineStart engine;
		engine.StartLevelServices();
		const std::string path = (data / wadName).string();
		std::ifstream in(path, std::ios::binary);
		const std::string wad((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
		ASSERT_TRUE(engine.Mount({path}));
		engine.ReadTextures();
		ClearLineTranslators();

		std::vector<std::string> maps;
		if (wadName == "freedoom1.wad")
		{
			for (int e = 1; e <= 4; e++)
				for (int m = 1; m <= 9; m++)
					maps.push_back("E" + std::to_string(e) + "M" + std::to_string(m));
		}
		else
			for (int m = 1; m <= 32; m++)
			{
				char label[16];
				std::snprintf(label, sizeof(label), "MAP%02d", m);
				maps.push_back(label);
			}
		const bool all =
		    getenv("TARVEX_ALL_SCENE_DIGESTS") != nullptr || getenv("TARVEX_WRITE_SCENE_DIGESTS") != nullptr;
		if (!all) maps = {maps.front(), maps[maps.size() / 2], maps.back()};

		std::map<std::string, std::string> recorded;
		{
			std::ifstream digests(DigestFile);
			std::string w, m, t, h;
			while (digests >> w >> m >> t >> h)
				recorded[w + " " + m + " " + t] = h;
		}
		std::vector<std::string> lines;
		FRecordingRenderState state;
		HWSceneContext context;
		for (const std::string &label : maps)
		{
			SCOPED_TRACE(label);
			FLevelLocals level;
			level.MapName = label.c_str();
			{
				maptest::PrintCapture capture;
				level.SetupLevel(0, true);
			}
			DVector3 start = MapRayCast::FindStart(wad, label);
			if (start.X == 0 && start.Y == 0) start = MapRayCast::FindStart(wad, label, 11);
			Sector *sector = level.PointInSector(start.X, start.Y);
			for (int turn : {0, 90, 180, 270})
			{
				FRenderViewpoint vp;
				vp.Pos = DVector3(start.X, start.Y, sector->floorplane.ZatPoint(start.X, start.Y) + 41);
				vp.Yaw = start.Z + turn;
				vp.sector = sector;
				vp.ViewLevel = &level;
				std::string text[2];
				for (bool worker : {false, true})
				{
					*gl_multithread = worker;
					HWDrawInfo *di = HWDrawInfo::Acquire(&context, &level, vp);
					HW_PerspectiveMatrix(di->VPUniforms.ProjectionMatrix, 73.74, 16.0 / 9);
					di->BuildScene(state);
					text[worker] = CanonicalLists(*di);
					di->Release();
				}
				EXPECT_EQ(text[0], text[1]) << turn;
				char hash[32];
				std::snprintf(hash, sizeof(hash), "%016llx", static_cast<unsigned long long>(Fnv1a(text[0])));
				const std::string key = wadName + " " + label + " " + std::to_string(turn);
				lines.push_back(key + " " + hash);
				auto found = recorded.find(key);
				if (getenv("TARVEX_WRITE_SCENE_DIGESTS") == nullptr)
				{
					ASSERT_NE(found, recorded.end()) << key << " has no recorded digest";
					EXPECT_EQ(found->second, hash) << key << ": the scene draws otherwise than recorded";
				}
			}
			level.Thinkers.DestroyAllThinkers(false);
			level.FreeLevel(true);
		}
		*gl_multithread = true;
		engine.Stop();
		if (getenv("TARVEX_WRITE_SCENE_DIGESTS") != nullptr)
		{
			// Keeps the other WADs' lines, replaces this one's.
			for (auto it = recorded.begin(); it != recorded.end();)
				it = it->first.rfind(wadName + " ", 0) == 0 ? recorded.erase(it) : std::next(it);
			for (const std::string &line : lines)
			{
				const size_t cut = line.rfind(' ');
				recorded[line.substr(0, cut)] = line.substr(cut + 1);
			}
			std::ofstream out(DigestFile);
			for (const auto &[key, hash] : recorded)
				out << key << " " << hash << "\n";
		}
	}

	INSTANTIATE_TEST_SUITE_P(Freedoom, HardwareSceneDigests,
	                         ::testing::Values("freedoom1.wad", "freedoom2.wad", "freedm.wad"),
	                         [](const ::testing::TestParamInfo<const char *> &info)
	                         {
		                         std::string name = info.param;
		                         return name.substr(0, name.find('.'));
	                         });

	TEST(HWSceneJobQueueBound, TheLastSlotIsKeptForTheEndJobAndJobsComeOutInOrder)
	{
		auto queue = std::make_unique<HWSceneJobQueue>();
		int pushed = 0;
		while (queue->Push({HWSceneJob::JobWall, nullptr, reinterpret_cast<void *>(uintptr_t(pushed + 1))}))
			pushed++;
		EXPECT_EQ(pushed, HWSceneJobQueue::Capacity - 1);
		EXPECT_TRUE(queue->Push({HWSceneJob::JobEnd, nullptr, nullptr}));
		EXPECT_FALSE(queue->Push({HWSceneJob::JobEnd, nullptr, nullptr}));
		HWSceneJob job;
		for (int i = 0; i < pushed; i++)
		{
			ASSERT_TRUE(queue->Take(job));
			ASSERT_EQ(job.b, reinterpret_cast<void *>(uintptr_t(i + 1)));
		}
		ASSERT_TRUE(queue->Take(job));
		EXPECT_EQ(job.kind, HWSceneJob::JobEnd);
		EXPECT_FALSE(queue->Take(job));
	}

	// A reader that found the queue empty long enough to sleep is woken by the next publish:
	// every job arrives, in order, however the two threads meet.
	TEST(HWSceneJobQueueBound, AReaderAsleepOnAnEmptyQueueIsWokenByTheNextJobs)
	{
		auto queue = std::make_unique<HWSceneJobQueue>();
		constexpr int Jobs = 20000;
		int received = 0;
		bool inOrder = true;
		std::thread reader(
		    [&]
		    {
			    HWSceneJob job;
			    for (;;)
			    {
				    if (!queue->Take(job))
				    {
					    queue->AwaitMore();
					    continue;
				    }
				    if (job.kind == HWSceneJob::JobEnd) return;
				    inOrder = inOrder && job.b == reinterpret_cast<void *>(uintptr_t(received + 1));
				    received++;
			    }
		    });
		for (int i = 0; i < Jobs; i++)
		{
			// Now and then a pause longer than the reader watches for.
			if (i % 2000 == 0) std::this_thread::sleep_for(std::chrono::microseconds(200));
			queue->Push({HWSceneJob::JobWall, nullptr, reinterpret_cast<void *>(uintptr_t(i + 1))});
		}
		queue->Push({HWSceneJob::JobEnd, nullptr, nullptr});
		reader.join();
		EXPECT_EQ(received, Jobs);
		EXPECT_TRUE(inOrder);
	}

	// The walk's worker runs one task after another, each seen whole by the waiting side, and a
	// task's error comes back through the wait without stopping the thread.
	TEST(HWScenePoolTasks, EachTaskIsSeenEndedByItsWaitAndAnErrorComesBackThroughIt)
	{
		HWScenePool &pool = HWScenePool::Get();
		struct Count
		{
			int runs = 0;
		} count;
		for (int i = 0; i < 1000; i++)
		{
			pool.Start([](void *c) { static_cast<Count *>(c)->runs++; }, &count);
			pool.Wait();
			ASSERT_EQ(count.runs, i + 1);
		}
		pool.Start([](void *) { throw std::runtime_error("a job failed"); }, nullptr);
		EXPECT_THROW(pool.Wait(), std::runtime_error);
		pool.Start([](void *c) { static_cast<Count *>(c)->runs++; }, &count);
		EXPECT_NO_THROW(pool.Wait());
		EXPECT_EQ(count.runs, 1001);
	}

	TEST(HWScreenBlends, FlashesFollowTheirCountsAndTheHazardBlinksWithPaletteFlash8)
	{
		testsupport::RegisterDeclaredCVarsOnce();
		FBaseCVar *flash = FindConsoleVariable("paletteflash");
		ASSERT_NE(flash, nullptr);
		gameinfo.pickupcolor = 0xffd6ba45;
		player_t player;
		player.bonuscount = 20; // 160 past 128: half
		FViewBlend blend;
		AddPlayerBlends(&player, blend, 175, 1.0f);
		EXPECT_FLOAT_EQ(blend.a, 0.5f);
		EXPECT_NEAR(blend.r, 0xd6 / 255.0f, 1e-6);
		player.bonuscount = 0;
		const struct
		{
			int hazard, paletteflash;
			float alpha;
		} hazards[] = {{520, 0, 0.6862745f},
		               {80, 0, 10 / 93.25714f},
		               {520, 8, 0.125f},
		               {528, 8, 0.0f},
		               {561, 8, 0.125f}};
		for (const auto &c : hazards)
		{
			flash->SetValue(std::to_string(c.paletteflash).c_str());
			player.hazardcount = c.hazard;
			FViewBlend hazard;
			AddPlayerBlends(&player, hazard, 175, 1.0f);
			EXPECT_NEAR(hazard.a, c.alpha, 1e-6) << c.hazard << " " << c.paletteflash;
		}
		flash->SetValue("0");
		// Two layers of a half: the first keeps its share of the alpha, two thirds.
		FViewBlend layered;
		AddBlend(layered, 1, 0, 0, 0.5f);
		AddBlend(layered, 0, 0, 1, 0.5f);
		EXPECT_FLOAT_EQ(layered.a, 0.75f);
		EXPECT_NEAR(layered.r, 2.0f / 3, 1e-6);
		EXPECT_NEAR(layered.b, 1.0f / 3, 1e-6);
		// The whole blend is limited to the item alpha.
		player.hazardcount = 600;
		FViewBlend limited;
		AddPlayerBlends(&player, limited, 175, 0.5f);
		EXPECT_FLOAT_EQ(limited.a, 0.5f);
	}
} // namespace
