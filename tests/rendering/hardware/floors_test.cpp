// 3D floors and height transfers in the hardware scene, without a device: a UDMF map the test
// writes, walked from fixed views into a recording render state, and the draw lists read back.
// Room A lies between B, whose solid 3D floor (64 to 96, from control sector C) fills it, and D,
// whose planes a height-transfer sector H (64 to 200) gives.
#include <gtest/gtest.h>

#include <set>

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "framework/platform/renderstats.h"
#include "framework/console/cvars.h"
#include "framework/filesystem/filesystem.h"
#include "framework/drawing2d/drawlist2d.h"
#include "framework/platform/framebuffer.h"
#include "framework/scriptruntime/objects/legacyrenderstyles.h"
#include "framework/rendering/levelmesh.h"
#include "framework/textures/gametexture.h"
#include "framework/textures/material.h"
#include "framework/textures/palette.h"
#include "framework/textures/renderstyles.h"
#include "framework/textures/texturemanager.h"
#include "framework/utility/services/gamedefinitionservice.h"
#include "simulation/gamedata/mapinfo/gameinfo.h"
#include "simulation/maploading/xlat.h"
#include "presentation/renderview/polyobjpieces.h"
#include "simulation/records/viewposition.h"
#include "simulation/records/actorflags.h"
#include "simulation/records/gameglobals.h"
#include "simulation/records/player.h"
#include "simulation/records/actor.h"
#include "simulation/records/ffloor.h"
#include "simulation/records/levellocals.h"
#include "simulation/records/secnode.h"
#include "presentation/gamemodels/gldefs.h"
#include "presentation/hwrenderer/weapon.h"
#include "recordingrenderstate.h"
#include "weaponlayers.h"
#include "scenelight.h"
#include "presentation/hwrenderer/blend.h"
#include "presentation/hwrenderer/clipper.h"
#include "presentation/hwrenderer/decals.h"
#include "presentation/hwrenderer/dither.h"
#include "presentation/hwrenderer/dynlights.h"
#include "presentation/hwrenderer/drawinfo.h"
#include "presentation/hwrenderer/flats.h"
#include "presentation/hwrenderer/lighting.h"
#include "presentation/hwrenderer/portals.h"
#include "presentation/hwrenderer/renderview.h"
#include "presentation/hwrenderer/heighttransfers.h"
#include "framework/statusbar/viewwindow.h"
#include "presentation/renderview/viewsetup.h"
#include "skipunlessci.h"
#include "testfiles.h"
#include "simulation/maploading/mapstartservice.h"
#include "simulation/world/mapstartspecials.h"
#include "simulation/world/walldecals.h"
#include "worldtest_helpers.h"
#include "floorsmap.h"
#include "enginestart.h"
#include "simulation/actors/lightsources.h"
#include "simulation/actors/polyobjactors.h"
#include "simulation/actors/sectorcrush.h"
#include "simulation/gamedata/thingnumbers.h"
#include "simulation/records/polyobj.h"
#include "simulation/world/playsimservice.h"
#include "simulation/world/polyobjects.h"

void R_InitTextureSystem(FTextureManager::FFixupHook fixup);

EXTERN_CVAR(Bool, r_radarclipper);
EXTERN_CVAR(Bool, r_dithertransparency);
EXTERN_CVAR(Bool, gl_multithread);
EXTERN_CVAR(Bool, gl_enhanced_nightvision);
EXTERN_CVAR(Bool, gl_sprite_blend);
EXTERN_CVAR(Bool, gl_billboard_faces_camera);
EXTERN_CVAR(Bool, hw_force_cambbpref);
EXTERN_CVAR(Int, gl_spriteclip);

namespace
{

	// A square room (0, 0)-(512, 512) round a solid block (64, 224)-(448, 288) across it.
	std::string PillarMap()
	{
		std::string text = "namespace = \"Korva\";\n";
		const int vertices[][2] = {{0, 0},    {0, 512},   {512, 512}, {512, 0},
		                           {64, 224}, {448, 224}, {448, 288}, {64, 288}};
		for (const auto &v : vertices)
			text += "vertex { x = " + std::to_string(v[0]) + ".0; y = " + std::to_string(v[1]) + ".0; }\n";
		const int lines[][2] = {{0, 1}, {1, 2}, {2, 3}, {3, 0}, {4, 5}, {5, 6}, {6, 7}, {7, 4}};
		int side = 0;
		for (const auto &l : lines)
			text += "linedef { v1 = " + std::to_string(l[0]) + "; v2 = " + std::to_string(l[1]) +
			        "; sidefront = " + std::to_string(side++) +
			        "; }\nsidedef { sector = 0; texturemiddle = \"STARTAN2\"; }\n";
		text +=
		    "sector { heightfloor = 0; heightceiling = 128; texturefloor = \"FLOOR0_1\"; textureceiling = "
		    "\"CEIL1_1\"; lightlevel = 160; }\n";
		return text;
	}

	// Textures no other case shows: a flat that glows full-bright, and a wall picture and a
	// pistol frame whose brightmaps turn off their bright frames' full brightness.
	const char *const TextureDefinitions = R"(
		glow { flats { FLOOR5_1 } }
		brightmap texture BROWN96 { map BROWN1 disablefullbright }
		brightmap sprite PISGA0 { map PISGB0 disablefullbright }
	)";

	class HardwareFloors : public ::testing::Test
	{
	protected:
		static inline testsupport::FEngineStart Engine;
		static inline FLevelLocals *Level = nullptr;
		static inline bool Ready = false;

		static void SetUpTestSuite()
		{
			if (!testsupport::HaveFreedoom2()) return;
			Engine.StartLevelServices();
			// MAP02: a map whose unclosed subsectors the loader fills with dummy ones, kept with
			// the scene-build fuzz seeds (it came from that harness).
			const std::vector<uint8_t> holes =
			    testsupport::ReadBytes(TARVEX_SOURCE_DIR "/fuzz/seeds/scenebuild/holes.wad");
			// Its second lump is the text map: offset and size from the directory's second entry.
			auto read32 = [&](size_t at)
			{
				return at + 4 <= holes.size()
				           ? uint32_t(holes[at]) | uint32_t(holes[at + 1]) << 8 |
				                 uint32_t(holes[at + 2]) << 16 | uint32_t(holes[at + 3]) << 24
				           : 0u;
			};
			const size_t entry = size_t(read32(8)) + 16;
			const size_t textAt = read32(entry), textSize = read32(entry + 4);
			ASSERT_LE(textAt + textSize, holes.size());
			const std::string holesMap(holes.begin() + long(textAt), holes.begin() + long(textAt + textSize));
			const std::string wad =
			    Engine.WriteWad("floors.wad", {{"MAP01", {}},
			                                   {"TEXTMAP", testsupport::Bytes(hwfloors::FloorsMap())},
			                                   {"ENDMAP", {}},
			                                   {"MAP02", {}},
			                                   {"TEXTMAP", testsupport::Bytes(holesMap)},
			                                   {"ENDMAP", {}},
			                                   {"MAP03", {}},
			                                   {"TEXTMAP", testsupport::Bytes(PillarMap())},
			                                   {"ENDMAP", {}},
			                                   {"GLDEFS", testsupport::Bytes(TextureDefinitions)},
			                                   {"ANIMDEFS", testsupport::Bytes("warp flat FLAT20 2.5\n")}});
			ASSERT_TRUE(Engine.MountWithFreedoom2({wad}));
			Engine.ReadTextures();
			ReadDefinitionLumps(nullptr);
			Level = Engine.LoadMap([](FLevelLocals &level) { hwfloors::SetupFloorsLevel(level, "MAP01"); });
			Ready = Level->sectors.Size() == 6;
		}
		static void TearDownTestSuite()
		{
			Engine.Stop();
			Level = nullptr;
		}
		void SetUp() override { TARVEX_REQUIRE(Ready, "Freedoom WADs not downloaded"); }
		void TearDown() override { *gl_multithread = true; }

		static FGameTexture *Flat(const char *name)
		{
			return TexMan.GetGameTexture(TexMan.CheckForTexture(name, ETextureUse::Flat));
		}
		static FGameTexture *Wall(const char *name)
		{
			return TexMan.GetGameTexture(TexMan.CheckForTexture(name, ETextureUse::Wall));
		}

		// A thing at (384, 200, z) showing the wall picture BROWN1 plainly, 16 high.
		AActor *PictureThing(double z)
		{
			AActor *thing = worldtest::LinkedThing(Level, 384, 200, z);
			thing->Prev = thing->pos;
			thing->picnum = FTexHandle(TexMan.CheckForTexture("BROWN1", ETextureUse::Wall));
			thing->sprite = 1;
			thing->Scale = DVector2(1, 1);
			thing->Alpha = 1;
			thing->RenderStyle = LegacyRenderStyle(1);
			thing->Height = 16;
			return thing;
		}
		// The eye at (384, 64, z) in B looking north, of `camera` when one is given (standing
		// at the eye).
		static FRenderViewpoint EyeInB(double z, AActor *camera = nullptr)
		{
			FRenderViewpoint vp;
			vp.Pos = DVector3(384, 64, z);
			vp.Yaw = 90;
			vp.sector = Level->PointInSector(384, 64);
			vp.ViewLevel = Level;
			vp.ViewActor = camera;
			if (camera != nullptr) vp.CameraOrigin = camera->pos;
			return vp;
		}
		// `thing` processed alone into a view from (384, 64, z) facing it, of these full-bright
		// flags; the caller releases the view.
		HWDrawInfo *ThingProcessed(AActor *thing, double z, int fullbrightFlags)
		{
			const FRenderViewpoint vp = EyeInB(z);
			HWDrawInfo *di = HWDrawInfo::Acquire(&Context, Level, vp);
			di->FullbrightFlags = fullbrightFlags;
			HWSpritePiece::FromActor(di, State, thing, thing->CurSector);
			return di;
		}

		// The view from (x, y) at height z, walked into the draw info, which the caller releases.
		HWDrawInfo *View(double x, double y, double z, double yaw)
		{
			FRenderViewpoint vp;
			vp.Pos = DVector3(x, y, z);
			vp.Yaw = yaw;
			vp.sector = Level->PointInSector(x, y);
			vp.ViewLevel = Level;
			HWDrawInfo *di = HWDrawInfo::Acquire(&Context, Level, vp);
			HW_PerspectiveMatrix(di->VPUniforms.ProjectionMatrix, 90, 4.0 / 3);
			di->BuildScene(State);
			return di;
		}

		static std::vector<const HWFlatPiece *> FlatsOf(const HWDrawInfo *di, int sector)
		{
			std::vector<const HWFlatPiece *> out;
			for (const HWItemList &list : di->Lists)
				for (const HWItemList::Item &item : list.items)
					if (item.kind == HWItemList::ItemFlat && di->Flats[item.index].sector->Index() == sector)
						out.push_back(&di->Flats[item.index]);
			return out;
		}
		static std::vector<const HWWallPiece *> WallsOf(const HWDrawInfo *di, int line)
		{
			std::vector<const HWWallPiece *> out;
			for (const HWItemList &list : di->Lists)
				for (const HWItemList::Item &item : list.items)
					if (item.kind == HWItemList::ItemWall &&
					    di->Walls[item.index].seg->linedef->Index() == line)
						out.push_back(&di->Walls[item.index]);
			return out;
		}

		// The lines whose walls the pillar level shows to `camera`'s eye at (256, 64, 41) looking
		// north, with or without the radar clipper.
		std::set<int> PillarWallsFromTheSouth(FLevelLocals &pillar, AActor *camera, bool radar)
		{
			*r_radarclipper = radar;
			FRenderViewpoint vp;
			vp.Pos = DVector3(256, 64, 41);
			vp.Yaw = 90;
			vp.sector = pillar.PointInSector(256, 64);
			vp.ViewLevel = &pillar;
			vp.ViewActor = camera;
			HWDrawInfo *di = HWDrawInfo::Acquire(&Context, &pillar, vp);
			HW_PerspectiveMatrix(di->VPUniforms.ProjectionMatrix, 90, 4.0 / 3);
			di->BuildScene(State);
			std::set<int> lines;
			for (const HWWallPiece &w : di->Walls)
				lines.insert(w.seg->linedef->Index());
			di->Release();
			*r_radarclipper = false;
			return lines;
		}
		// Takes every leaf off the automap.
		static void ForgetSeenLeaves(FLevelLocals &pillar)
		{
			for (Subsector &sub : pillar.subsectors)
				sub.flags &= ~uint16_t(2);
		}

		FRecordingRenderState State;
		HWSceneContext Context;
	};

	TEST_F(HardwareFloors, TheFixtureHasItsFloorAndItsTransfer)
	{
		Sector &b = Level->sectors[1];
		ASSERT_NE(b.e, nullptr);
		ASSERT_EQ(b.e->ffloors.Size(), 1u);
		EXPECT_EQ(b.e->ffloors[0]->model, &Level->sectors[3]);
		EXPECT_EQ(Level->sectors[2].heightsec, &Level->sectors[4]);
		for (const char *name : {"FLOOR4_8", "FLAT5_4", "NUKAGE1", "FLAT1", "FLAT14", "CEIL3_5"})
			EXPECT_NE(Flat(name), nullptr) << name;
	}

	// From room A the 3D floor's side shows on the line into B, between its planes, with the
	// master line's middle texture; from above its top shows, from below its bottom, each with
	// the model sector's flat and the light of the band it faces.
	TEST_F(HardwareFloors, ASolid3DFloorShowsItsSideFromBesideAndItsPlanesFromAboveAndBelow)
	{
		F3DFloor *floor = Level->sectors[1].e->ffloors[0];
		for (bool worker : {false, true})
		{
			SCOPED_TRACE(worker ? "worker" : "one thread");
			*gl_multithread = worker;
			HWDrawInfo *di = View(128, 128, 41, 0);
			int sides = 0;
			for (const HWWallPiece *w : WallsOf(di, 2))
				if (w->floorSide == floor)
				{
					sides++;
					EXPECT_FLOAT_EQ(w->ztop[0], 96);
					EXPECT_FLOAT_EQ(w->ztop[1], 96);
					EXPECT_FLOAT_EQ(w->zbottom[0], 64);
					EXPECT_FLOAT_EQ(w->zbottom[1], 64);
					EXPECT_EQ(w->texture, Wall("BROWN1"));
				}
			EXPECT_EQ(sides, 1);
			di->Release();

			di = View(384, 128, 137, 90);
			std::vector<const HWFlatPiece *> above = FlatsOf(di, 1);
			int tops = 0;
			for (const HWFlatPiece *f : above)
			{
				if (f->controlFloor == nullptr) continue;
				tops++;
				EXPECT_EQ(f->plane, SECTOR_FLOOR);
				EXPECT_DOUBLE_EQ(f->surface.ZatPoint(384, 128), 96);
				EXPECT_EQ(f->texture, Flat("FLAT5_4"));
				EXPECT_EQ(f->lightlevel, 160); // the room's light above the floor
			}
			EXPECT_EQ(tops, 1);
			di->Release();

			di = View(384, 128, 41, 90);
			int bottoms = 0;
			for (const HWFlatPiece *f : FlatsOf(di, 1))
			{
				if (f->controlFloor == nullptr)
				{
					// The room's own floor under the 3D floor: the model's light.
					if (f->plane == SECTOR_FLOOR)
					{
						EXPECT_EQ(f->lightlevel, 200);
					}
					// Its ceiling is hidden by the 3D floor but drawn: depth sorts it out.
					continue;
				}
				bottoms++;
				EXPECT_EQ(f->plane, SECTOR_CEILING);
				EXPECT_DOUBLE_EQ(f->surface.ZatPoint(384, 128), 64);
				EXPECT_EQ(f->texture, Flat("FLOOR4_8"));
				EXPECT_EQ(f->lightlevel, 200);
			}
			EXPECT_EQ(bottoms, 1);
			di->Release();
		}
	}

	// B's 3D floor made a half-clear fog volume of C's fade colour: from A its side shows on the
	// line into B untextured in that colour, from above its top plane too, both see-through; a
	// full-bright view shows neither.
	TEST_F(HardwareFloors, AFogVolumeShowsItsSideAndPlanesInItsFogColour)
	{
		F3DFloor *floor = Level->sectors[1].e->ffloors[0];
		Sector &model = Level->sectors[3];
		const uint32_t oldFlags = floor->flags;
		const int oldAlpha = floor->alpha;
		const SectorColormap oldColormap = model.Colormap;
		floor->flags |= FF_FOG;
		floor->alpha = 128;
		model.Colormap.FadeColor = 0x00406080;
		for (auto &entry : Level->sectors[1].e->lightlist)
			if (entry.lightsource == floor) entry.extra_colormap.FadeColor = 0x00406080;
		for (bool worker : {false, true})
		{
			SCOPED_TRACE(worker ? "worker" : "one thread");
			*gl_multithread = worker;
			HWDrawInfo *di = View(128, 128, 41, 0);
			int sides = 0;
			for (const HWItemList::Item &item : di->Lists[Translucent].items)
			{
				if (item.kind != HWItemList::ItemWall || di->Walls[item.index].floorSide != floor) continue;
				const HWWallPiece &w = di->Walls[item.index];
				sides++;
				EXPECT_EQ(w.texture, nullptr);
				EXPECT_EQ(w.colormap.LightColor, 0x406080u);
				EXPECT_EQ(w.colormap.FadeColor, 0u);
				EXPECT_NEAR(w.alpha, 128 / 255.0f, 1e-6);
				EXPECT_FLOAT_EQ(w.ztop[0], 96);
				EXPECT_FLOAT_EQ(w.zbottom[0], 64);
				FRecordingRenderState recorder;
				w.Draw(di, recorder);
				EXPECT_EQ(recorder.Draws, 1) << "drawn untextured";
				EXPECT_TRUE(recorder.mFlags & FRenderState::TextureEnabledFlag)
				    << "texturing back on after it";
				di->FullbrightFlags = 1;
				w.Draw(di, recorder);
				EXPECT_EQ(recorder.Draws, 1) << "not in a full-bright view";
				di->FullbrightFlags = 0;
			}
			EXPECT_EQ(sides, 1);
			di->Release();

			di = View(384, 128, 137, 90);
			int tops = 0;
			for (const HWFlatPiece *f : FlatsOf(di, 1))
			{
				if (f->controlFloor != floor) continue;
				tops++;
				EXPECT_EQ(f->texture, nullptr);
				EXPECT_EQ(f->colormap.LightColor, 0x406080u);
				EXPECT_DOUBLE_EQ(f->surface.ZatPoint(384, 128), 96);
				EXPECT_LT(f->alpha, 1.0f);
			}
			EXPECT_EQ(tops, 1);
			di->Release();
		}
		floor->flags = oldFlags;
		floor->alpha = oldAlpha;
		model.Colormap = oldColormap;
		for (auto &entry : Level->sectors[1].e->lightlist)
			if (entry.lightsource == floor) entry.extra_colormap.FadeColor = oldColormap.FadeColor;
	}

	// B's own walls are cut where the 3D floor's top meets them: above it the room's light,
	// below it the model sector's, the pieces meeting with no gap and the texture running on.
	TEST_F(HardwareFloors, WallsUnderA3DFloorTakeItsLightBand)
	{
		rsWallSplits = 0;
		HWDrawInfo *di = View(384, 128, 137, 90); // facing B's north wall (line 4)
		std::vector<const HWWallPiece *> pieces = WallsOf(di, 4);
		ASSERT_EQ(pieces.size(), 2u);
		EXPECT_GE(rsWallSplits, 1) << "the split counted for the renderstats page";
		const HWWallPiece *upper = pieces[0]->ztop[0] > pieces[1]->ztop[0] ? pieces[0] : pieces[1];
		const HWWallPiece *lower = upper == pieces[0] ? pieces[1] : pieces[0];
		EXPECT_FLOAT_EQ(upper->ztop[0], 256);
		EXPECT_FLOAT_EQ(upper->zbottom[0], 96);
		EXPECT_FLOAT_EQ(lower->ztop[0], 96);
		EXPECT_FLOAT_EQ(lower->zbottom[0], 0);
		EXPECT_FLOAT_EQ(upper->vbottom[0], lower->vtop[0]);
		EXPECT_NEAR(lower->vbottom[0] - upper->vtop[0], 256.0 / Wall("STARTAN2")->TexelHeight, 1e-5);
		EXPECT_EQ(lower->lightlevel, 200);
		EXPECT_NE(upper->lightlevel, 200);
		di->Release();
	}

	// The 3D floor's top sloped across B's north wall (from below the floor at its west end to
	// high up at its east end): the wall is drawn whole once per band, each copy cut to its band
	// by the sloped plane and lit by it, the two meeting on the one plane.
	TEST_F(HardwareFloors, AWallCrossedByASlopedBandPlaneIsDrawnOncePerBandCutToIt)
	{
		Secplane &top = Level->sectors[3].ceilingplane;
		const Secplane level = top;
		const double r = std::sqrt(0.5);
		top.set(r, 0, -r, -288 * r); // z = x - 288: -32 at x 256, 224 at x 512
		Level->Recalculate3DFloors();
		HWDrawInfo *di = View(384, 128, 137, 90);
		std::vector<const HWWallPiece *> pieces = WallsOf(di, 4);
		top = level;
		Level->Recalculate3DFloors();
		ASSERT_EQ(pieces.size(), 2u);
		const HWWallPiece *above = pieces[0]->lightlevel == 200 ? pieces[1] : pieces[0];
		const HWWallPiece *below = above == pieces[0] ? pieces[1] : pieces[0];
		EXPECT_EQ(below->lightlevel, 200);
		EXPECT_NE(above->lightlevel, 200);
		for (const HWWallPiece *p : pieces)
		{
			EXPECT_TRUE(p->banded);
			EXPECT_FLOAT_EQ(p->ztop[0], 256);
			EXPECT_FLOAT_EQ(p->zbottom[0], 0);
			EXPECT_FLOAT_EQ(p->ztop[1], 256);
			EXPECT_FLOAT_EQ(p->zbottom[1], 0);
		}
		// The plane as the shader reads it: (a x + b y + d) * c is its height.
		const auto height = [](const float *plane, double x) { return (plane[0] * x + plane[3]) * plane[2]; };
		for (double x : {256.0, 384.0, 512.0})
		{
			EXPECT_NEAR(height(above->bandBottom, x), x - 288, 1e-3);
			EXPECT_NEAR(height(below->bandTop, x), x - 288, 1e-3);
		}
		EXPECT_GT(height(above->bandTop, 384), 1e6);
		EXPECT_LT(height(below->bandBottom, 384), -1e6);

		di->Release();
	}

	// A thing's picture (128 high, hanging from the thing's height) wholly above the 3D floor's
	// top takes the room's light, one wholly under it the band's; one reaching across it is
	// drawn once per band, each copy cut to its band's planes and in its light.
	// A thing 16 high at height `z` in `level`'s B at (384, 200), its picture at `scale`, in the room's
	// light.
	// A thing 16 high at (x, y, z) in `level` showing BROWN1 at `scale`, in its sector's light.
	AActor *PictureAt(FLevelLocals *level, double x, double y, double z, double scale)
	{
		AActor *thing = worldtest::LinkedThing(level, x, y, z);
		thing->UnlinkFromWorld(nullptr);
		thing->renderradius = 0;
		thing->LinkToWorld(nullptr);
		thing->Prev = thing->pos;
		thing->picnum = FTexHandle(TexMan.CheckForTexture("BROWN1", ETextureUse::Wall));
		thing->sprite = 1;
		thing->Scale = DVector2(scale, scale);
		thing->Alpha = 1;
		thing->RenderStyle = LegacyRenderStyle(1);
		thing->Height = 16;
		thing->LightLevel = -1; // the sector's light
		return thing;
	}
	AActor *PictureInB(FLevelLocals *level, double z, double scale)
	{
		return PictureAt(level, 384, 200, z, scale);
	}

	TEST_F(HardwareFloors, AThingTakesTheLightOfEachBandItsPictureReaches)
	{
		AActor *above = PictureInB(Level, 250, 1), *under = PictureInB(Level, 60, 0.5),
		       *across = PictureInB(Level, 150, 1);
		HWDrawInfo *di = View(384, 64, 137, 90);
		std::map<AActor *, std::vector<const HWSpritePiece *>> pieces;
		for (const HWSpritePiece &p : di->Sprites)
			pieces[p.actor].push_back(&p);
		const struct
		{
			AActor *thing;
			int light;
		} whole[] = {{above, 160}, {under, 200}};
		for (const auto &w : whole)
		{
			ASSERT_EQ(pieces[w.thing].size(), 1u);
			EXPECT_EQ(pieces[w.thing][0]->lightlevel, w.light);
			EXPECT_FALSE(pieces[w.thing][0]->banded);
		}
		const std::vector<const HWSpritePiece *> &cut = pieces[across];
		ASSERT_EQ(cut.size(), 2u);
		ASSERT_LT(cut[0]->z2, 96);
		ASSERT_GT(cut[0]->z1, 96);
		const auto height = [](const float *plane) { return plane[3] * plane[2]; }; // level planes
		for (const HWSpritePiece *p : cut)
		{
			EXPECT_TRUE(p->banded);
			if (p->lightlevel == 200)
			{
				EXPECT_FLOAT_EQ(height(p->bandTop), 96);
			}
			else
			{
				EXPECT_EQ(p->lightlevel, 160);
				EXPECT_FLOAT_EQ(height(p->bandBottom), 96);
			}
		}
		EXPECT_NE(cut[0]->lightlevel, cut[1]->lightlevel);
		di->Release();
		for (AActor *a : {above, under, across})
			a->Destroy();
	}

	// B's 3D floor made to fade what it covers: a thing under it, and the part of a thing reaching
	// into its band, take the band's fog; the part above and a thing above keep the room's.
	TEST_F(HardwareFloors, AThingInAFadingBandTakesTheBandsFog)
	{
		F3DFloor *floor = Level->sectors[1].e->ffloors[0];
		const uint32_t oldFlags = floor->flags;
		floor->flags |= FF_FADEWALLS;
		constexpr uint32_t Fog = 0x00204060;
		std::vector<std::pair<FLightListEntry *, SectorColormap>> touched;
		for (auto &entry : Level->sectors[1].e->lightlist)
			if (entry.caster == floor)
			{
				touched.emplace_back(&entry, entry.extra_colormap);
				entry.extra_colormap.FadeColor = Fog;
				entry.extra_colormap.FogDensity = 40;
			}
		ASSERT_FALSE(touched.empty());
		AActor *above = PictureInB(Level, 250, 1), *under = PictureInB(Level, 60, 0.5),
		       *across = PictureInB(Level, 150, 1);
		HWDrawInfo *di = View(384, 64, 137, 90);
		int fogged = 0, clear = 0;
		for (const HWSpritePiece &p : di->Sprites)
		{
			const bool inBand = p.actor == under || (p.actor == across && p.lightlevel == 200);
			if (p.actor != under && p.actor != across && p.actor != above) continue;
			EXPECT_EQ(p.FadeColor & 0xffffff, inBand ? Fog : Level->sectors[1].Colormap.FadeColor & 0xffffff)
			    << (p.actor == under   ? "under"
			        : p.actor == above ? "above"
			                           : "across")
			    << " at light " << p.lightlevel;
			if (inBand)
			{
				EXPECT_EQ(p.FogDensity, 40);
			}
			(inBand ? fogged : clear)++;
		}
		EXPECT_EQ(fogged, 2) << "the thing under the floor and the lower part of the one across it";
		EXPECT_EQ(clear, 2);
		di->Release();
		for (AActor *a : {above, under, across})
			a->Destroy();
		for (auto &[entry, colours] : touched)
			entry->extra_colormap = colours;
		floor->flags = oldFlags;
	}

	// A thing standing in room A at height z, lit by the sector and drawn as a picture.
	AActor *PlaceLitThing(FLevelLocals *level, double z)
	{
		return PictureAt(level, 128, 128, z, 0.25);
	}

	// A glowing floor lifts the light of the things near it the way it lifts the walls' bottoms:
	// all the way at the floor, not at all from the glow's height up.
	TEST_F(HardwareFloors, AThingNearAGlowingFloorIsLitByTheGlow)
	{
		SectorPlanePart &floor = Level->sectors[0].planes[SECTOR_FLOOR];
		const SectorPlanePart old = floor;
		FGameTexture *flat = TexMan.GetGameTexture(floor.Texture.texnum);
		ASSERT_NE(flat, nullptr);
		const int32_t oldFlags = flat->Flags;
		const uint32_t oldColor = flat->GlowColor;
		const int16_t oldHeight = flat->GlowHeight;
		const struct
		{
			bool fromTexture; // the glow GLDEFS gives the floor's flat, else the sector's own
			double z;
			int light;
		} cases[] = {{false, 0, 207}, {false, 16, 195}, {false, 64, 160}, {false, 100, 160},
		             {true, 0, 207},  {true, 16, 195},  {true, 100, 160}};
		for (const auto &c : cases)
		{
			SCOPED_TRACE(testing::Message() << c.z << (c.fromTexture ? " texture" : " sector"));
			floor.GlowColor = c.fromTexture ? 0 : 0x00FF00;
			floor.GlowHeight = c.fromTexture ? 0 : 64;
			flat->Flags = c.fromTexture ? oldFlags | GTexf_Glowing : oldFlags;
			flat->GlowColor = 0x00FF00;
			flat->GlowHeight = 64;
			AActor *thing = PlaceLitThing(Level, c.z);
			HWDrawInfo *di = View(128, 20, 41, 90);
			int found = 0;
			for (const HWSpritePiece &p : di->Sprites)
			{
				if (p.actor != thing) continue;
				found++;
				EXPECT_EQ(p.lightlevel, c.light);
			}
			EXPECT_EQ(found, 1);
			di->Release();
			thing->Destroy();
		}
		floor = old;
		flat->Flags = oldFlags;
		flat->GlowColor = oldColor;
		flat->GlowHeight = oldHeight;
	}

	// A thing in D, whose heights H gives, seen from under H's floor takes H's light, as D's own
	// planes do; seen from beside the transfer it keeps D's. Full-bright under the floor, it keeps
	// some of H's light colour: each component c becomes (3c + 255) / 4.
	TEST_F(HardwareFloors, AThingUnderATransfersFloorTakesTheLightOfWhatLiesUnderIt)
	{
		Sector &h = Level->sectors[4];
		const uint32_t oldColor = h.Colormap.LightColor;
		h.Colormap.LightColor = 0x804020;
		AActor *thing = PictureAt(Level, 128, -220, 0, 1);
		ASSERT_EQ(thing->CurSector, &Level->sectors[2]);
		const struct
		{
			double eyeZ;
			bool bright;
			int light;
			uint32_t color;
		} cases[] = {
		    {41, false, 96, 0x804020},
		    {100, false, 160, 0xffffff},
		    {41, true, 255, 0x9f6f57},
		    {100, true, 255, 0xffffff},
		};
		for (const auto &c : cases)
		{
			SCOPED_TRACE(testing::Message() << "eye " << c.eyeZ << (c.bright ? " bright" : ""));
			if (c.bright)
				thing->flags5 |= AF5_BRIGHT;
			else
				thing->flags5 &= ~AF5_BRIGHT;
			HWDrawInfo *di = View(128, -128, c.eyeZ, 270);
			int found = 0;
			for (const HWSpritePiece &p : di->Sprites)
			{
				if (p.actor != thing) continue;
				found++;
				EXPECT_EQ(p.lightlevel, c.light);
				EXPECT_EQ(p.LightColor, c.color);
			}
			EXPECT_EQ(found, 1);
			di->Release();
		}
		thing->Destroy();
		h.Colormap.LightColor = oldColor;
	}

	// A linked portal at height z made ready for B's ceiling: `Open` puts it there with these
	// plane flags; `Close`, and the end of the value, give B its own ceiling back.
	struct BCeilingPortal
	{
		BCeilingPortal(FLevelLocals *level, double z)
		    : Level(level), B(level->sectors[1]), OldFlags(B.planes[SECTOR_CEILING].Flags),
		      OldPortal(B.Portals[SECTOR_CEILING])
		{
			FSectorPortal portal;
			portal.mType = PORTS_LINKEDPORTAL;
			portal.mPlaneZ = z;
			level->sectorPortals.Push(portal);
		}
		~BCeilingPortal()
		{
			Close();
			Level->sectorPortals.Pop();
		}
		void Open(uint32_t flags)
		{
			B.planes[SECTOR_CEILING].Flags = flags;
			B.Portals[SECTOR_CEILING] = int(Level->sectorPortals.Size() - 1);
		}
		void Close()
		{
			B.planes[SECTOR_CEILING].Flags = OldFlags;
			B.Portals[SECTOR_CEILING] = OldPortal;
		}
		FLevelLocals *Level;
		Sector &B;
		uint32_t OldFlags;
		int OldPortal;
	};

	// A linked portal in B's ceiling at 48: a thing's picture reaching past it is cut at the
	// portal's plane (what lies beyond is the portal's view's to draw), drawn with the split
	// planes on; without the portal, or with one things cannot pass, nothing is cut.
	TEST_F(HardwareFloors, AThingIsCutAtItsSectorsLinkedCeilingPortal)
	{
		struct FSplitRecorder : FRecordingRenderState
		{
			std::vector<std::pair<float, float>> Cuts; // top and bottom heights per split draw
			void Draw(int type, int first, int count, bool apply) override
			{
				if (mFlags & SplitPlanesEnabledFlag)
					Cuts.emplace_back(mSurfaceUniforms.SplitTopPlane[3] * mSurfaceUniforms.SplitTopPlane[2],
					                  mSurfaceUniforms.SplitBottomPlane[3] *
					                      mSurfaceUniforms.SplitBottomPlane[2]);
				FRecordingRenderState::Draw(type, first, count, apply);
			}
		} recorder;
		BCeilingPortal portal(Level, 48);
		AActor *thing = PictureThing(40);
		const struct
		{
			uint32_t flags;
			float clipTop;
		} cases[] = {{PLANEF_LINKED, 48}, {PLANEF_LINKED | PLANEF_NOPASS, 1e19f}, {0, 1e19f}};
		for (const auto &c : cases)
		{
			SCOPED_TRACE(c.flags);
			portal.Open(c.flags);
			HWDrawInfo *di = ThingProcessed(thing, 41, 0);
			ASSERT_EQ(di->Sprites.size(), 1u);
			HWSpritePiece piece = di->Sprites[0];
			EXPECT_EQ(piece.clipTop, c.clipTop);
			EXPECT_EQ(piece.clipBottom, -1e19f);
			// Without a device there is no material: drawn untextured, the quad still goes out.
			piece.texture = nullptr;
			recorder.Cuts.clear();
			piece.DrawPiece(di, recorder, true);
			if (c.clipTop < 1e19f)
			{
				ASSERT_EQ(recorder.Cuts.size(), 1u);
				EXPECT_FLOAT_EQ(recorder.Cuts[0].first, 48);
				EXPECT_LT(recorder.Cuts[0].second, -1e8);
			}
			else
				EXPECT_TRUE(recorder.Cuts.empty());
			EXPECT_EQ(recorder.mFlags & FRenderState::SplitPlanesEnabledFlag, 0u);
			di->Release();
		}
		thing->Destroy();
	}

	// A thing standing on B's 3D floor whose picture reaches a little below its feet is lifted
	// onto the 3D floor's top, as one on a plain floor is onto that floor; sunk deeper than the
	// threshold it stays.
	TEST_F(HardwareFloors, ASpriteSunkIntoThe3DFloorItStandsOnIsLiftedOntoItsTop)
	{
		const int savedClip = *gl_spriteclip;
		AActor *thing = PictureThing(96);
		thing->floorz = 96;
		ASSERT_EQ(thing->CurSector, &Level->sectors[1]);
		const auto bottom = [&](int clip, double z)
		{
			*gl_spriteclip = clip;
			thing->pos.Z = z;
			thing->Prev = thing->pos;
			HWDrawInfo *di = ThingProcessed(thing, 137, 0);
			// Its light bands are pieces of their own: the lowest one's bottom is the picture's.
			float z2 = 1e9f;
			for (const HWSpritePiece &piece : di->Sprites)
				z2 = std::min(z2, piece.z2);
			EXPECT_FALSE(di->Sprites.empty());
			di->Release();
			return z2;
		};
		// How far under its origin the picture reaches, unclipped.
		const double below = 96 - bottom(0, 96);
		EXPECT_FLOAT_EQ(bottom(2, 96 + below - 5), 95) << "sunk 5 units";
		EXPECT_FLOAT_EQ(bottom(2, 96 + below - 12), 84) << "sunk 12 units";
		*gl_spriteclip = savedClip;
		thing->Destroy();
	}

	// B's ceiling opening through a linked portal shows its own texture over what the portal
	// shows as far as its alpha asks: none at 0; see-through at 0.5, with the border items that
	// are drawn after the portals' views, at the depth the portal's outline leaves; at 1 plainly,
	// hiding the portal. The portal is there in each case.
	TEST_F(HardwareFloors, AStackedCeilingLaysItsTextureOverThePortalByItsAlpha)
	{
		BCeilingPortal portal(Level, 48);
		portal.Open(PLANEF_LINKED);
		Sector &b = Level->sectors[1];
		const double oldAlpha = b.planes[SECTOR_CEILING].alpha;
		struct Case
		{
			double alpha;
			int lists; // -1 none
		};
		// Opaque, with the masked flats while the texture is not known to have no holes.
		const FTexture *base = Flat("CEIL1_1")->GetTexture();
		const int opaque = base != nullptr && base->Masked ? MaskedFlats : PlainFlats;
		const Case cases[] = {{0, -1}, {0.5, TranslucentBorder}, {1, opaque}};
		for (const auto &c : cases)
		{
			SCOPED_TRACE(c.alpha);
			b.planes[SECTOR_CEILING].alpha = c.alpha;
			for (bool worker : {false, true})
			{
				SCOPED_TRACE(worker ? "worker" : "one thread");
				*gl_multithread = worker;
				HWDrawInfo *di = View(384, 128, 41, 0);
				int stacks = 0;
				for (const auto &p : di->Portals)
					stacks += std::string(p->Label()) == "Sectorstack";
				EXPECT_EQ(stacks, 1);
				std::vector<std::pair<int, const HWFlatPiece *>> ceilings;
				for (int list = 0; list < ListKindCount; list++)
					for (const HWItemList::Item &item : di->Lists[list].items)
					{
						const HWFlatPiece &f = di->Flats[item.index];
						if (item.kind == HWItemList::ItemFlat && f.sector == &b &&
						    f.plane == SECTOR_CEILING && f.controlFloor == nullptr)
							ceilings.emplace_back(list, &f);
					}
				if (c.lists < 0)
					EXPECT_TRUE(ceilings.empty());
				else
				{
					ASSERT_EQ(ceilings.size(), 1u);
					EXPECT_EQ(ceilings[0].first, c.lists);
					const HWFlatPiece &f = *ceilings[0].second;
					EXPECT_TRUE(f.stack);
					EXPECT_FLOAT_EQ(f.alpha, float(c.alpha));
					EXPECT_EQ(f.overMirror, c.alpha < 1);
					EXPECT_EQ(f.texture, Flat("CEIL1_1"));
				}
				di->Release();
			}
		}
		b.planes[SECTOR_CEILING].alpha = oldAlpha;
		*gl_multithread = true;
	}

	// B's additive colour for things is added to a thing's picture while it is drawn and taken
	// off afterwards; a shadow-style thing, a grey quad over the scene, takes none.
	TEST_F(HardwareFloors, AThingIsDrawnWithItsSectorsAdditiveThingColour)
	{
		struct FAddRecorder : FRecordingRenderState
		{
			std::vector<std::array<float, 4>> Added;
			void Draw(int type, int first, int count, bool apply) override
			{
				const float *a = mSurfaceUniforms.AddColor;
				Added.push_back({a[0], a[1], a[2], a[3]});
				FRecordingRenderState::Draw(type, first, count, apply);
			}
		} recorder;
		Sector &b = Level->sectors[1];
		const uint32_t old = b.AdditiveColors[4];
		b.AdditiveColors[4] = 0xff336699;
		AActor *thing = PictureThing(40);
		const struct
		{
			int style;
			std::array<float, 4> added;
		} cases[] = {{1, {0x33 / 255.0f, 0x66 / 255.0f, 0x99 / 255.0f, 1}}, {10, {0, 0, 0, 0}}};
		for (const auto &c : cases)
		{
			SCOPED_TRACE(c.style);
			thing->RenderStyle = LegacyRenderStyle(c.style);
			HWDrawInfo *di = ThingProcessed(thing, 41, 0);
			ASSERT_EQ(di->Sprites.size(), 1u);
			HWSpritePiece piece = di->Sprites[0];
			EXPECT_EQ(piece.AddColor, 0x336699u);
			piece.texture = nullptr;
			recorder.Added.clear();
			piece.DrawPiece(di, recorder, true);
			ASSERT_FALSE(recorder.Added.empty());
			EXPECT_EQ(recorder.Added[0], c.added);
			for (int i = 0; i < 4; i++)
				EXPECT_EQ(recorder.mSurfaceUniforms.AddColor[i], 0.0f) << i;
			di->Release();
		}
		thing->Destroy();
		b.AdditiveColors[4] = old;
	}

	// Under a special colour map the view is full bright: a thing is drawn with white light and
	// no fog like the walls round it, and the colour map pass tints them all alike.
	TEST_F(HardwareFloors, AThingIsDrawnFullBrightUnderASpecialColourMap)
	{
		struct FColourRecorder : FRecordingRenderState
		{
			void Draw(int type, int first, int count, bool apply) override
			{
				FRecordingRenderState::Draw(type, first, count, apply);
				Red = mSurfaceUniforms.VertexColor[0];
				Light = mSurfaceUniforms.LightLevel;
			}
			float Red = 0, Light = 0;
		};
		AActor *thing = PlaceLitThing(Level, 0);
		HWDrawInfo *di = View(128, 20, 41, 90);
		const HWSpritePiece *piece = nullptr;
		for (const HWSpritePiece &p : di->Sprites)
			if (p.actor == thing) piece = &p;
		ASSERT_NE(piece, nullptr);
		ASSERT_FALSE(piece->fullbright);
		// A device that hands out the plain materials, so the picture is drawn.
		struct FMaterialDevice : DDummyFrameBuffer
		{
			FMaterial *GetMaterial(FGameTexture *tex, int scaleFlags) override
			{
				return FMaterial::ValidateTexture(tex, scaleFlags, true);
			}
		} device;
		DFrameBuffer *const oldDevice = RenderDevice;
		RenderDevice = &device;
		for (int flags : {0, 1, 3})
		{
			SCOPED_TRACE(flags);
			di->FullbrightFlags = flags;
			FColourRecorder recorder;
			piece->DrawPiece(di, recorder, false);
			ASSERT_EQ(recorder.Draws, 1);
			const bool bright = recorder.Red == 1 && (recorder.Light == 1 || recorder.Light == -1);
			EXPECT_EQ(bright, (flags & 1) != 0) << recorder.Red << " " << recorder.Light;
		}
		RenderDevice = oldDevice;
		di->FullbrightFlags = 0;
		di->Release();
		thing->Destroy();
	}

	TEST_F(HardwareFloors, UnderAFixedColourMapAThingIsOneWhiteLitUnfoggedPieceAndNightVisionInvertsMonsters)
	{
		// The thing reaching across the 3D floor's band plane, seen through the view's full-bright
		// flags: without a fixed colour map it is cut into its two bands; with one it is a single
		// piece of white light and no fog, drawn at full brightness; night vision adds the inverted
		// flag to monsters alone.
		AActor *thing = PictureThing(150);
		thing->UnlinkFromWorld(nullptr);
		thing->renderradius = 0;
		thing->LinkToWorld(nullptr);
		thing->LightLevel = -1;
		const struct
		{
			int flags;
			bool monster;
			size_t pieces;
			bool inverted;
		} rows[] = {{0, false, 2, false},
		            {1, false, 1, false},
		            {1, true, 1, false},
		            {3, false, 1, false},
		            {3, true, 1, true}};
		for (const auto &row : rows)
		{
			SCOPED_TRACE(std::to_string(row.flags) + (row.monster ? " monster" : ""));
			thing->flags3 =
			    row.monster ? thing->flags3 | AF3_ISMONSTER : thing->flags3 & ~uint32_t(AF3_ISMONSTER);
			HWDrawInfo *di = ThingProcessed(thing, 137, row.flags);
			ASSERT_EQ(di->Sprites.size(), row.pieces);
			HWSpritePiece piece = di->Sprites[0];
			EXPECT_EQ((piece.RenderStyle.Flags & 0x10) != 0, row.inverted);
			if (row.flags & 1)
			{
				EXPECT_FALSE(piece.banded);
				EXPECT_EQ(piece.LightColor, 0xffffffu);
				EXPECT_EQ(piece.FadeColor, 0u);
				EXPECT_EQ(piece.Desaturation, 0);
			}
			// Drawn without its picture (no device here) at a light of 160: under a fixed colour
			// map as the same piece drawn full-bright in a plain view, else darker.
			piece.texture = nullptr;
			piece.lightlevel = 160;
			piece.LightColor = 0xffffff;
			const auto drawn = [&](bool fullbright, int flags)
			{
				piece.fullbright = fullbright;
				di->FullbrightFlags = flags;
				State.SetColor(0, 0, 0, 0);
				piece.DrawPiece(di, State, true);
				const float *c = State.mSurfaceUniforms.VertexColor;
				return std::vector<float>{c[0], c[1], c[2], State.mSurfaceUniforms.LightLevel};
			};
			const std::vector<float> bright = drawn(true, 0);
			if (row.flags & 1)
				EXPECT_EQ(drawn(false, row.flags), bright);
			else
				EXPECT_NE(drawn(false, row.flags), bright);
			di->Release();
		}
		thing->Destroy();
	}

	TEST_F(HardwareFloors, AThingIsLeftOutByTheRenderersCapabilitiesAndByMirrorsAsItsFlagsAsk)
	{
		// A picture thing ahead of the eye against the hardware renderer's capability set
		// (0xddf: it lacks 0x20) and the mirror depth of the portal stack.
		AActor *thing = PictureThing(40);
		const struct
		{
			const char *what;
			uint32_t required, hidden, flags2;
			int mirrors;
			bool shown;
		} rows[] = {
		    {"plain", 0, 0, 0, 0, true},
		    {"requires what the renderer has", 0x2, 0, 0, 0, true},
		    {"requires what it lacks", 0x22, 0, 0, 0, false},
		    {"hidden from what it has", 0, 0x1, 0, 0, false},
		    {"hidden from what it lacks", 0, 0x20, 0, 0, true},
		    {"invisible in mirrors, outside", 0, 0, ARF2_INVISIBLEINMIRRORS, 0, true},
		    {"invisible in mirrors, inside", 0, 0, ARF2_INVISIBLEINMIRRORS, 1, false},
		    {"only in mirrors, outside", 0, 0, ARF2_ONLYVISIBLEINMIRRORS, 0, false},
		    {"only in mirrors, inside", 0, 0, ARF2_ONLYVISIBLEINMIRRORS, 1, true},
		};
		const uint32_t savedCaps = RendererCapabilityFlags;
		RendererCapabilityFlags = 0xddf;
		for (const auto &row : rows)
		{
			SCOPED_TRACE(row.what);
			thing->RenderRequired = row.required;
			thing->RenderHidden = row.hidden;
			thing->renderflags2 = row.flags2;
			HW_PortalStack().mirrorCount = row.mirrors;
			HWDrawInfo *di = ThingProcessed(thing, 41, 0);
			EXPECT_EQ(di->Sprites.size(), row.shown ? 1u : 0u);
			di->Release();
		}
		HW_PortalStack().mirrorCount = 0;
		RendererCapabilityFlags = savedCaps;
		thing->Destroy();
	}

	TEST_F(HardwareFloors, StealthVisionShowsAStealthyThingAtHalfAlphaAndShadowsTranslucent)
	{
		// A thing of alpha 0 (or a shadow-style one) ahead of the eye under the view's full-bright
		// flags (1 fixed colour map, 4 stealth vision) and gl_enhanced_nightvision.
		AActor *thing = PictureThing(40);
		const FBlendStyle shadow = LegacyRenderStyle(10), translucent = LegacyRenderStyle(6);
		const struct
		{
			const char *what;
			int flags;
			bool stealthy, nightVision, shadowStyle;
			bool shown;
			FBlendStyle style;
			float trans;
		} rows[] = {
		    {"plain view", 0, true, true, false, false, {}, 0},
		    {"fixed colour map alone", 1, true, true, false, false, {}, 0},
		    {"stealth vision without its fixed map", 4, true, true, false, false, {}, 0},
		    {"stealth vision, plain night vision", 5, true, false, false, false, {}, 0},
		    {"stealth vision, enhanced", 5, true, true, false, true, translucent, 0.5f},
		    {"not stealthy", 5, false, true, false, false, {}, 0},
		    {"shadow, enhanced", 5, false, true, true, true, translucent, 0.5f},
		    {"shadow, plain night vision", 5, false, false, true, true, shadow, 1},
		};
		const bool savedNightVision = *gl_enhanced_nightvision;
		for (const auto &row : rows)
		{
			SCOPED_TRACE(row.what);
			*gl_enhanced_nightvision = row.nightVision;
			thing->flags = row.stealthy ? thing->flags | AF1_STEALTH : thing->flags & ~uint32_t(AF1_STEALTH);
			thing->RenderStyle = row.shadowStyle ? shadow : translucent;
			thing->Alpha = row.shadowStyle ? 1 : 0;
			HWDrawInfo *di = ThingProcessed(thing, 41, row.flags);
			ASSERT_EQ(di->Sprites.size(), row.shown ? 1u : 0u);
			if (row.shown)
			{
				EXPECT_EQ(di->Sprites[0].RenderStyle, row.style);
				EXPECT_EQ(di->Sprites[0].trans, row.trans);
			}
			di->Release();
		}
		*gl_enhanced_nightvision = savedNightVision;
		thing->Destroy();
	}

	TEST_F(HardwareFloors, AThingIsLitByTheWeaponFlashUnlessFullBrightAndANoFogStyleDropsItsFog)
	{
		// An untextured piece of light 128 in red fog, drawn with the view's weapon flash count
		// 0 or 2 (gl_weaponlight 8 each) and with or without the no-fog style flag 0x40.
		AActor *thing = PictureThing(40);
		HWDrawInfo *di = ThingProcessed(thing, 41, 0);
		HWSpritePiece piece;
		piece.lightlevel = 128;
		piece.FadeColor = 0x800000;
		piece.RenderStyle = LegacyRenderStyle(1);
		const auto drawn = [&](int flash, bool fullbright, uint8_t styleFlags)
		{
			di->Viewpoint.ExtraLightLevel = flash;
			piece.fullbright = fullbright;
			piece.RenderStyle.Flags = styleFlags;
			State.SetColor(0, 0, 0, 0);
			State.SetFog(0xffffff, 0);
			piece.DrawPiece(di, State, true);
			const float *c = State.mSurfaceUniforms.VertexColor;
			return std::vector<float>{c[0], c[1], c[2], State.mSurfaceUniforms.LightLevel};
		};
		EXPECT_NE(drawn(2, false, 0), drawn(0, false, 0));
		EXPECT_EQ(drawn(2, true, 0), drawn(0, true, 0));
		drawn(0, false, 0);
		EXPECT_EQ(State.mFogEnabled, 1);
		EXPECT_EQ(State.mFogColor, 0x800000u);
		drawn(0, false, 0x40);
		EXPECT_NE(State.mFogColor, 0x800000u);
		EXPECT_EQ(State.mSurfaceUniforms.FogColor[0], 0.0f);
		di->Release();
		thing->Destroy();
	}

	// A subtracted picture in coloured fog is drawn without the fog (subtracting it would give
	// its opposite colour) and the fog is laid over it in a second, translucent pass of the fog
	// layer's texture mode; in black fog, or added, it is drawn once in its fog.
	TEST_F(HardwareFloors, ASubtractedThingInColouredFogGetsItsFogInASecondPass)
	{
		struct FPassRecorder : FRecordingRenderState
		{
			struct Pass
			{
				int mode;
				uint8_t op, fogEnabled;
				uint32_t fog;
			};
			std::vector<Pass> Passes;
			void Draw(int type, int first, int count, bool apply) override
			{
				Passes.push_back({mTextureMode, mRenderStyle.BlendOp, mFogEnabled, mFogColor});
				FRecordingRenderState::Draw(type, first, count, apply);
			}
		} recorder;
		AActor *thing = PictureThing(40);
		HWDrawInfo *di = ThingProcessed(thing, 41, 0);
		HWSpritePiece piece;
		piece.lightlevel = 128;
		piece.trans = 0.5f;
		piece.blendmode = HWSpritePiece::BlendTranslucent;
		const struct
		{
			int style;
			uint32_t fade;
			std::vector<FPassRecorder::Pass> passes;
		} cases[] = {
		    {11, 0x800000, {{0, 3, 0, 0}, {TM_FOGLAYER, 1, 1, 0x800000}}},
		    {11, 0, {{0, 3, 0, 0}}},
		    {6, 0x800000, {{0, 1, 1, 0x800000}}},
		};
		for (const auto &c : cases)
		{
			SCOPED_TRACE(testing::Message() << "style " << c.style << " fade " << c.fade);
			piece.RenderStyle = LegacyRenderStyle(c.style);
			piece.FadeColor = c.fade;
			recorder.Passes.clear();
			piece.DrawPiece(di, recorder, true);
			ASSERT_EQ(recorder.Passes.size(), c.passes.size());
			for (size_t i = 0; i < c.passes.size(); i++)
			{
				EXPECT_EQ(recorder.Passes[i].mode, c.passes[i].mode) << i;
				EXPECT_EQ(recorder.Passes[i].op, c.passes[i].op) << i;
				EXPECT_EQ(recorder.Passes[i].fogEnabled, c.passes[i].fogEnabled) << i;
				EXPECT_EQ(recorder.Passes[i].fog, c.passes[i].fog) << i;
			}
		}
		di->Release();
		thing->Destroy();
	}

	// A thing marked to hide near the view point is left out only within 32 units of the eye
	// across; a thing its master's eyes do not see is left out of its master's own view, and
	// near the eye when its master is marked.
	TEST_F(HardwareFloors, AThingHiddenNearTheViewOrFromItsMastersEyesIsLeftOutOnlyThere)
	{
		AActor *camera = PictureThing(40);
		const struct
		{
			const char *what;
			double y;
			bool marked, masterNoSee, masterIsCamera, masterMarked;
			bool drawn;
		} cases[] = {
		    {"marked, near", 80, true, false, false, false, false},
		    {"marked, far", 200, true, false, false, false, true},
		    {"unmarked, near", 80, false, false, false, false, true},
		    {"the camera's own unseen part", 200, false, true, true, false, false},
		    {"another's unseen part", 200, false, true, false, false, true},
		    {"an unseen part of a marked master near the eye", 200, false, true, false, true, false},
		};
		for (const auto &c : cases)
		{
			SCOPED_TRACE(c.what);
			AActor *master = PictureAt(Level, 384, 70, 40, 1);
			AActor *thing = PictureAt(Level, 384, c.y, 40, 1);
			if (c.marked) thing->renderflags |= 0x2000000;
			if (c.masterMarked) master->renderflags |= 0x2000000;
			if (c.masterNoSee) thing->flags8 |= AF8_MASTERNOSEE;
			thing->master = c.masterIsCamera ? camera : master;
			const FRenderViewpoint vp = EyeInB(41, camera);
			HWDrawInfo *di = HWDrawInfo::Acquire(&Context, Level, vp);
			HWSpritePiece::FromActor(di, State, thing, thing->CurSector);
			EXPECT_EQ(di->Sprites.size(), c.drawn ? 1u : 0u);
			di->Release();
			thing->Destroy();
			master->Destroy();
		}
		camera->Destroy();
	}

	// A thing standing in a liquid that clips its feet: a billboard is drawn that far down, a
	// flat sprite stays on the floor it lies on and a wall sprite where it hangs.
	TEST_F(HardwareFloors, OnlyABillboardIsDrawnSunkByItsFootClip)
	{
		AActor *thing = PictureThing(40);
		thing->Floorclip = 10;
		const struct
		{
			const char *what;
			uint32_t flags;
			float z;
		} rows[] = {
		    {"billboard", 0, 30},
		    {"wall sprite", ARF1_WALLSPRITE, 40},
		    {"flat sprite", ARF1_FLATSPRITE, 40},
		};
		for (const auto &row : rows)
		{
			SCOPED_TRACE(row.what);
			thing->renderflags = row.flags;
			HWDrawInfo *di = ThingProcessed(thing, 41, 0);
			ASSERT_EQ(di->Sprites.size(), 1u);
			EXPECT_EQ(di->Sprites[0].z, row.z);
			di->Release();
		}
		thing->Destroy();
	}

	TEST_F(HardwareFloors, WithSpriteBlendOnlyABillboardAcrossTheViewIsBlendedByItsAlpha)
	{
		// A solid picture thing under gl_sprite_blend: blended by its alpha (blend mode 0) only
		// as an ordinary billboard that does not turn to the eye's point.
		AActor *thing = PictureThing(40);
		const struct
		{
			const char *what;
			bool blend, facesCamera, forcePreference;
			uint32_t flags, flags2;
			uint8_t blendmode;
		} rows[] = {
		    {"setting off", false, false, false, 0, 0, HWSpritePiece::BlendOpaque},
		    {"billboard", true, false, false, 0, 0, HWSpritePiece::BlendAlphaOpaque},
		    {"wall sprite", true, false, false, ARF1_WALLSPRITE, 0, HWSpritePiece::BlendOpaque},
		    {"facing by its flag", true, false, false, 0, ARF2_BILLBOARDFACECAMERA,
		     HWSpritePiece::BlendOpaque},
		    {"facing by the setting", true, true, false, 0, 0, HWSpritePiece::BlendOpaque},
		    {"refusing the setting", true, true, false, 0, ARF2_BILLBOARDNOFACECAMERA,
		     HWSpritePiece::BlendAlphaOpaque},
		    {"flag overruled by the preference", true, false, true, 0, ARF2_BILLBOARDFACECAMERA,
		     HWSpritePiece::BlendAlphaOpaque},
		};
		for (const auto &row : rows)
		{
			SCOPED_TRACE(row.what);
			*gl_sprite_blend = row.blend;
			*gl_billboard_faces_camera = row.facesCamera;
			*hw_force_cambbpref = row.forcePreference;
			thing->renderflags = row.flags;
			thing->renderflags2 = row.flags2;
			HWDrawInfo *di = ThingProcessed(thing, 41, 0);
			ASSERT_EQ(di->Sprites.size(), 1u);
			EXPECT_EQ(di->Sprites[0].blendmode, row.blendmode);
			di->Release();
		}
		*gl_sprite_blend = false;
		*gl_billboard_faces_camera = false;
		*hw_force_cambbpref = false;
		thing->Destroy();
	}

	TEST_F(HardwareFloors, AShadowStyleThingFadesWithItsDistanceIntoColouredFog)
	{
		// An untextured shadow-style piece of light 128 drawn as a grey quad: at alpha 0.44 in
		// black fog, and in grey fog at 0.44 (e^(-n d 1.6e-5) + 0.05) for the fog density n of
		// its light and the distance d from the eye.
		AActor *thing = PictureThing(40);
		HWDrawInfo *di = ThingProcessed(thing, 41, 0);
		const DVector3 eye = di->Viewpoint.Pos;
		HWSpritePiece piece;
		piece.lightlevel = 128;
		piece.RenderStyle = LegacyRenderStyle(10);
		const struct
		{
			uint32_t fade;
			double distance;
		} rows[] = {{0, 0}, {0, 3000}, {0x808080, 0}, {0x808080, 1000}, {0x808080, 3000}};
		for (const auto &row : rows)
		{
			SCOPED_TRACE(std::to_string(row.fade) + " " + std::to_string(row.distance));
			piece.FadeColor = row.fade;
			piece.x = float(eye.X + row.distance * 0.6), piece.y = float(eye.Y + row.distance * 0.8);
			piece.DrawPiece(di, State, true);
			const float *c = State.mSurfaceUniforms.VertexColor;
			EXPECT_EQ(c[0], 0.2f);
			double alpha = 0.44;
			if (row.fade != 0)
			{
				const int n = int(R_ComputeFogDensity(Level, di->LightMode, 128, row.fade, 0, 0));
				ASSERT_GT(n, 0);
				alpha = 0.44 * (std::exp(-n * row.distance * 1.6e-5) + 0.05);
			}
			EXPECT_NEAR(c[3], alpha, 1e-4);
		}
		di->Release();
		thing->Destroy();
	}

	// What the flat vertex store hands a render state: its uploads and the ranges it writes again,
	// applied to a copy of the buffer's static part.
	class FFlatBufferRecorder : public FRecordingRenderState
	{
	public:
		void UploadFlatBuffers(const std::vector<FlatVertex> &vertices,
		                       const std::vector<uint32_t> &) override
		{
			Uploads++;
			Static = vertices;
		}
		void WriteVertices(unsigned int index, const FlatVertex *vertices, unsigned int count) override
		{
			Writes.push_back({index, count});
			ASSERT_LE(size_t(index) + count, Static.size());
			std::copy(vertices, vertices + count, Static.begin() + index);
		}
		std::vector<FlatVertex> Static;
		int Uploads = 0;
		std::vector<std::pair<unsigned, unsigned>> Writes;
	};

	// Every sector's floor and ceiling lie in the static part at their planes' heights, inside the
	// sector's box, with the map position as texture coordinates; a plane that moved has its own
	// range written again and nothing else when its sector is checked, one moved and back between
	// frames nothing; another render state gets the whole part.
	TEST_F(HardwareFloors, StaticFlatVerticesFollowTheirPlanesRangeByRange)
	{
		HWFlatVertexStore store;
		FFlatBufferRecorder state;
		store.Prepare(Level, state, HW_SectorGeometry().Update(Level));
		ASSERT_EQ(state.Uploads, 1);
		ASSERT_EQ(state.Static.size(), store.VertexCount());
		const auto rangeOf = [&](const Sector &s, int plane)
		{
			const int first =
			    store.StaticStart(s.Index(), plane, plane == SECTOR_FLOOR ? s.floorplane : s.ceilingplane);
			return std::make_pair(first, HW_SectorGeometry().SectorRanges()[size_t(s.Index())].count);
		};
		for (const Sector &s : Level->sectors)
		{
			SCOPED_TRACE(s.Index());
			double box[4] = {1e9, 1e9, -1e9, -1e9};
			for (int l = 0; l < s.linecount; l++)
				for (const Vertex *v : {s.Lines[l]->v1, s.Lines[l]->v2})
				{
					box[0] = std::min(box[0], v->p.X), box[1] = std::min(box[1], v->p.Y);
					box[2] = std::max(box[2], v->p.X), box[3] = std::max(box[3], v->p.Y);
				}
			for (int plane : {SECTOR_FLOOR, SECTOR_CEILING})
			{
				const auto [first, count] = rangeOf(s, plane);
				ASSERT_GE(first, 0);
				EXPECT_GE(count, 3u);
				const Secplane &p = plane == SECTOR_FLOOR ? s.floorplane : s.ceilingplane;
				for (unsigned i = 0; i < count; i++)
				{
					const FlatVertex &v = state.Static[size_t(first) + i];
					EXPECT_FLOAT_EQ(v.y, float(p.ZatPoint(v.x, v.z)));
					EXPECT_EQ(v.u, v.x);
					EXPECT_EQ(v.v, v.z);
					EXPECT_TRUE(v.x >= box[0] && v.x <= box[2] && v.z >= box[1] && v.z <= box[3]);
				}
			}
		}

		store.Prepare(Level, state, false);
		EXPECT_EQ(state.Uploads, 1);
		EXPECT_TRUE(state.Writes.empty());

		// What the walks of a frame do for the sectors they reach, here for all of them.
		const auto checkAll = [&]
		{
			for (const Sector &s : Level->sectors)
				store.CheckFlatVertexUpdate(state, &s);
		};
		checkAll();
		EXPECT_TRUE(state.Writes.empty());

		Sector &c = Level->sectors[3];
		const Secplane old = c.floorplane;
		c.floorplane.SetAtHeight(70, 0);
		store.Prepare(Level, state, false);
		EXPECT_TRUE(state.Writes.empty());
		checkAll();
		const auto [first, count] = rangeOf(c, SECTOR_FLOOR);
		ASSERT_EQ(state.Writes.size(), 1u);
		EXPECT_EQ(state.Writes[0], std::make_pair(unsigned(first), count));
		EXPECT_EQ(state.Static[size_t(first)].y, 70.0f);
		EXPECT_EQ(store.StaticStart(3, SECTOR_FLOOR, old), -1);

		c.floorplane.SetAtHeight(80, 0);
		c.floorplane.SetAtHeight(70, 0);
		checkAll();
		EXPECT_EQ(state.Writes.size(), 1u);

		FFlatBufferRecorder other;
		store.Prepare(Level, other, false);
		EXPECT_EQ(other.Uploads, 1);
		EXPECT_EQ(other.Static.size(), store.VertexCount());
		c.floorplane = old;
	}

	// The walk checks the planes of the sectors it reaches, in their flat jobs (on the worker
	// with gl_multithread): a moved floor in view is written again, once, in both walk modes, and
	// is then drawn from the static part; one out of view waits, streamed until it is reached.
	TEST_F(HardwareFloors, AWalkWritesAgainTheMovedPlanesOfTheSectorsItReaches)
	{
		FFlatBufferRecorder state;
		HWFlatVertexStore &store = HW_FlatVertices();
		const auto view = [&]
		{
			FRenderViewpoint vp;
			vp.Pos = DVector3(128, 128, 41);
			vp.sector = Level->PointInSector(128, 128);
			vp.ViewLevel = Level;
			HWDrawInfo *di = HWDrawInfo::Acquire(&Context, Level, vp);
			HW_PerspectiveMatrix(di->VPUniforms.ProjectionMatrix, 90, 4.0 / 3);
			di->BuildScene(state);
			return di;
		};
		HWDrawInfo *di = view();
		const Sector *seen = Level->PointInSector(128, 128);
		ASSERT_FALSE(FlatsOf(di, seen->Index()).empty());
		// A sector no flat of the view belongs to.
		const Sector *unseen = nullptr;
		for (const Sector &s : Level->sectors)
			if (FlatsOf(di, s.Index()).empty() &&
			    HW_SectorGeometry().SectorRanges()[size_t(s.Index())].count > 0)
				unseen = &s;
		di->Release();
		ASSERT_NE(unseen, nullptr);
		Sector &near = Level->sectors[unsigned(seen->Index())];
		Sector &far = Level->sectors[unsigned(unseen->Index())];
		const Secplane nearOld = near.floorplane, farOld = far.floorplane;
		for (bool worker : {false, true})
		{
			SCOPED_TRACE(worker ? "worker" : "one thread");
			*gl_multithread = worker;
			near.floorplane.SetAtHeight(worker ? 3 : 2, 0);
			far.floorplane.SetAtHeight(worker ? 3 : 2, 0);
			state.Writes.clear();
			di = view();
			di->Release();
			const int first = store.StaticStart(near.Index(), SECTOR_FLOOR, near.floorplane);
			ASSERT_GE(first, 0);
			ASSERT_EQ(state.Writes.size(), 1u);
			EXPECT_EQ(state.Writes[0].first, unsigned(first));
			EXPECT_EQ(state.Static[size_t(first)].y, worker ? 3.0f : 2.0f);
			EXPECT_EQ(store.StaticStart(far.Index(), SECTOR_FLOOR, far.floorplane), -1);
		}
		near.floorplane = nearOld;
		far.floorplane = farOld;
		for (const Sector &s : Level->sectors)
			store.CheckFlatVertexUpdate(state, &s);
	}

	// D's planes come from H as the eye stands against H's: from beside (room A) D's floor is
	// H's floor at 64 and A's line into D shows its lower texture up to it; below H's floor in D
	// the eye sees H's floor plane from beneath as a ceiling with H's ceiling flat and light;
	// above H's ceiling it sees H's ceiling from above as a floor.
	TEST_F(HardwareFloors, AViewThatMayLeaveTheLevelStandsAgainstTheTransferOfItsCamerasSector)
	{
		// The eye in A, 41 high, its camera in D, whose transfer floor lies at 64: a camera
		// whose view position lets the view leave the level takes the view's sector where it
		// stands, so the eye is under D's transfer floor; any other camera's view is A's.
		AActor *camera = worldtest::LinkedThing(Level, 128, -128, 0);
		auto *viewPos = new DViewPosition;
		camera->ViewPos = viewPos;
		for (const int32_t flags : {0, VIEWPOS_ALLOWOUTSIDE})
		{
			SCOPED_TRACE(flags);
			viewPos->ViewFlags = flags;
			for (const bool eyeInA : {true, false})
			{
				FRenderViewpoint vp = EyeInB(41, camera);
				vp.Pos = eyeInA ? DVector3(128, 200, 41) : DVector3(128, -128, 41);
				vp.CameraOrigin = eyeInA ? DVector3(128, -128, 41) : DVector3(128, 200, 41);
				vp.sector = Level->PointInSector(vp.Pos.X, vp.Pos.Y);
				HWDrawInfo *di = HWDrawInfo::Acquire(&Context, Level, vp);
				// The sector that decides: the camera's with the flag, else the eye's.
				// A's own (it has no transfer, the level has one) is left for the walk to settle.
				const bool decidedByD = flags != 0 ? eyeInA : !eyeInA;
				EXPECT_EQ(int(di->InArea), decidedByD ? AreaBelowTransferFloor : AreaForced)
				    << (eyeInA ? "eye in A" : "eye in D");
				di->Release();
			}
		}
		camera->ViewPos = nullptr;
		viewPos->Destroy();
		camera->Destroy();
	}

	TEST_F(HardwareFloors, AHeightTransferGivesItsPlanesAsTheEyeStandsAgainstThem)
	{
		HWDrawInfo *di = View(128, 200, 41, 270);
		EXPECT_EQ(int(di->InArea), AreaNormal);
		bool sawFloor = false;
		for (const HWFlatPiece *f : FlatsOf(di, 2))
			if (f->plane == SECTOR_FLOOR)
			{
				sawFloor = true;
				EXPECT_DOUBLE_EQ(f->surface.ZatPoint(128, -128), 64);
				EXPECT_EQ(f->texture, Flat("FLAT14"));
			}
		EXPECT_FALSE(sawFloor) << "a floor above the eye is not drawn";
		bool lower = false;
		for (const HWWallPiece *w : WallsOf(di, 3))
			if (w->part == HWWallPiece::PartLower)
			{
				lower = true;
				EXPECT_FLOAT_EQ(w->ztop[0], 64);
				EXPECT_FLOAT_EQ(w->zbottom[0], 0);
				EXPECT_EQ(w->texture, Wall("STARTAN3"));
			}
		EXPECT_TRUE(lower);
		di->Release();

		// Looking down into D from over A's floor: the transferred floor at 64.
		di = View(128, 100, 120, 270);
		sawFloor = false;
		for (const HWFlatPiece *f : FlatsOf(di, 2))
			if (f->plane == SECTOR_FLOOR)
			{
				sawFloor = true;
				EXPECT_DOUBLE_EQ(f->surface.ZatPoint(128, -128), 64);
				EXPECT_EQ(f->texture, Flat("FLAT14"));
				EXPECT_EQ(f->lightlevel, 160); // beside the transfer D keeps its own light
			}
		EXPECT_TRUE(sawFloor);
		di->Release();

		di = View(128, -128, 41, 90);
		EXPECT_EQ(int(di->InArea), AreaBelowTransferFloor);
		bool sawCeiling = false;
		for (const HWFlatPiece *f : FlatsOf(di, 2))
		{
			EXPECT_EQ(f->lightlevel, 96);
			if (f->plane == SECTOR_CEILING)
			{
				sawCeiling = true;
				EXPECT_DOUBLE_EQ(f->surface.ZatPoint(128, -128), 64);
				EXPECT_EQ(f->texture, Flat("FLAT1"));
			}
			else
			{
				EXPECT_DOUBLE_EQ(f->surface.ZatPoint(128, -128), 0);
				EXPECT_EQ(f->texture, Flat("NUKAGE1"));
			}
		}
		EXPECT_TRUE(sawCeiling);
		di->Release();

		di = View(128, -128, 230, 90);
		EXPECT_EQ(int(di->InArea), AreaAboveTransferCeiling);
		bool sawTop = false;
		for (const HWFlatPiece *f : FlatsOf(di, 2))
			if (f->plane == SECTOR_FLOOR)
			{
				sawTop = true;
				EXPECT_DOUBLE_EQ(f->surface.ZatPoint(128, -128), 200);
				EXPECT_EQ(f->texture, Flat("NUKAGE1"));
			}
		EXPECT_TRUE(sawTop);
		di->Release();
	}

	// An eye outside every transfer, in a level that has one, looks into D from A: where A's
	// ceiling lies under H's floor at 64 (a tunnel below deep water) the eye is under the water
	// and sees D as from below H's floor, with H's flats and light; where A's ceiling lies over
	// it, D shows its transferred floor from beside as before. Both walk modes agree.
	TEST_F(HardwareFloors, AnEyeUnderATransferFloorOutsideItsSectorSeesTheSectorFromBelow)
	{
		Sector &a = Level->sectors[0];
		const Secplane oldCeiling = a.ceilingplane;
		const double oldTexZ = a.GetPlaneTexZ(SECTOR_CEILING);
		struct Case
		{
			double ceiling;
			int area;
		};
		const Case cases[] = {{48, AreaBelowTransferFloor}, {256, AreaNormal}};
		for (const Case &c : cases)
			for (bool worker : {false, true})
			{
				SCOPED_TRACE(std::to_string(c.ceiling) + (worker ? " worker" : " one thread"));
				*gl_multithread = worker;
				a.ceilingplane.SetAtHeight(c.ceiling, 1);
				a.SetPlaneTexZ(SECTOR_CEILING, c.ceiling);
				HWDrawInfo *di = View(128, 24, 20, 270);
				EXPECT_EQ(int(di->InArea), c.area);
				bool sawFloor = false, sawCeiling = false;
				for (const HWFlatPiece *f : FlatsOf(di, 2))
				{
					if (f->controlFloor != nullptr) continue;
					if (f->plane == SECTOR_FLOOR)
					{
						sawFloor = true;
						EXPECT_DOUBLE_EQ(f->surface.ZatPoint(128, -128), 0);
						EXPECT_EQ(f->texture, Flat("NUKAGE1"));
						EXPECT_EQ(f->lightlevel, 96);
					}
					else
					{
						sawCeiling = true;
						const bool below = c.area == AreaBelowTransferFloor;
						EXPECT_DOUBLE_EQ(f->surface.ZatPoint(128, -128), below ? 64 : 200);
						EXPECT_EQ(f->texture, Flat(below ? "FLAT1" : "CEIL3_5"));
					}
				}
				// From beside, the transferred floor at 64 lies over the eye and is not drawn.
				EXPECT_EQ(sawFloor, c.area == AreaBelowTransferFloor);
				EXPECT_TRUE(sawCeiling);
				di->Release();
			}
		a.ceilingplane = oldCeiling;
		a.SetPlaneTexZ(SECTOR_CEILING, oldTexZ);
	}

	// A polyobject standing in room E: its side facing the eye is drawn, whole and from floor to
	// ceiling, where it stands now; the sides facing away are not; both walk modes agree.
	TEST_F(HardwareFloors, APolyobjectsFacingSideIsDrawnWhereItStands)
	{
		ASSERT_EQ(Level->Polyobjects.Size(), 1u);
		const Polyobj &poly = Level->Polyobjects[0];
		// As the frame does before drawing: the outline cut into its pieces per subsector.
		PolyobjPieces.Update(Level, true);
		std::vector<std::string> lists[2];
		for (bool worker : {false, true})
		{
			*gl_multithread = worker;
			HWDrawInfo *di = View(3100, 256, 41, 0);
			int drawn = 0;
			for (const HWItemList &list : di->Lists)
				for (const HWItemList::Item &item : list.items)
				{
					if (item.kind != HWItemList::ItemWall) continue;
					const HWWallPiece &w = di->Walls[item.index];
					lists[worker].push_back(std::to_string(w.seg->linedef->Index()) + " " +
					                        std::to_string(w.x1) + " " + std::to_string(w.ztop[0]));
					if (std::find(poly.Linedefs.begin(), poly.Linedefs.end(), w.seg->linedef) ==
					    poly.Linedefs.end())
						continue;
					drawn++;
					// Moved 1,144 west: the outline's west side now stands at x 3240.
					EXPECT_FLOAT_EQ(w.x1, 3240);
					EXPECT_FLOAT_EQ(w.x2, 3240);
					EXPECT_FLOAT_EQ(w.ztop[0], 128);
					EXPECT_FLOAT_EQ(w.zbottom[0], 0);
					EXPECT_EQ(w.texture, Wall("BROWN1"));
				}
			EXPECT_EQ(drawn, 1);
			di->Release();
		}
		EXPECT_EQ(lists[0], lists[1]);
	}

	// Decals on room A's west wall (line 0, one-sided, its middle pegged to the ceiling at 256):
	// placed along the side from their left distance and at their height under the ceiling, cut
	// to the wall's top, mirrored, and lit as the wall.
	TEST_F(HardwareFloors, WallDecalsLieOnTheirPartCutToItAndMirrored)
	{
		FGameTexture *picture = Wall("BROWN1");
		ASSERT_NE(picture, nullptr);
		const double w = picture->TexelWidth, h = picture->TexelHeight;
		Side *side = Level->lines[0].sidedef[0];
		std::vector<std::unique_ptr<DBaseDecal, void (*)(DBaseDecal *)>> decals;
		auto add = [&](double along, double wallZ, uint32_t flags)
		{
			decals.emplace_back(new DBaseDecal,
			                    [](DBaseDecal *d)
			                    {
				                    d->UnlinkFromSide();
				                    d->ObjectFlags |= OF_FreeAllowed;
				                    delete d;
			                    });
			DBaseDecal *d = decals.back().get();
			d->PicNum = FTexHandle(TexMan.CheckForTexture("BROWN1", ETextureUse::Wall));
			d->LeftDistance = along;
			d->WallZ = wallZ;
			d->RenderFlags = DECAL_RelativeMiddle | flags;
			d->RenderStyle = LegacyRenderStyle(1);
			d->LinkToSide(side);
			return d;
		};
		DBaseDecal *whole = add(0.5, -100, 0);
		DBaseDecal *high = add(0.5, 60, 0);
		// Mirrored, a picture hangs left of its origin: 16 of it is cut at the wall's start.
		DBaseDecal *mirrored = add((w - 16) / 256, -100, 0x1);
		DBaseDecal *bright = add(0.25, -100, 0x10);
		add(2.0, -100, 0); // beyond the wall's end: nothing
		for (bool worker : {false, true})
		{
			*gl_multithread = worker;
			HWDrawInfo *di = View(128, 128, 41, 180);
			ASSERT_EQ(di->Decals.size(), 4u);
			for (const HWDecalPiece &p : di->Decals)
			{
				SCOPED_TRACE(worker);
				EXPECT_EQ(p.texture, picture);
				if (p.decal == whole)
				{
					// Left-bottom, left-top, right-bottom, right-top.
					EXPECT_FLOAT_EQ(p.vertices[0][1], 128);
					EXPECT_FLOAT_EQ(p.vertices[0][2], float(156 - h));
					EXPECT_FLOAT_EQ(p.vertices[1][2], 156);
					EXPECT_FLOAT_EQ(p.vertices[2][1], float(128 + w));
					EXPECT_FLOAT_EQ(p.vertices[0][3], 0);
					EXPECT_FLOAT_EQ(p.vertices[2][3], 1);
					EXPECT_FLOAT_EQ(p.vertices[0][4], 1);
					EXPECT_FLOAT_EQ(p.vertices[1][4], 0);
				}
				else if (p.decal == high)
				{
					EXPECT_FLOAT_EQ(p.vertices[1][2], 256);
					EXPECT_FLOAT_EQ(p.vertices[1][4], float(60 / h));
					EXPECT_FLOAT_EQ(p.vertices[0][2], float(316 - h));
				}
				else if (p.decal == mirrored)
				{
					EXPECT_FLOAT_EQ(p.vertices[0][1], 0);
					EXPECT_FLOAT_EQ(p.vertices[2][1], float(w - 16));
					EXPECT_FLOAT_EQ(p.vertices[0][3], float(1 - 16 / w)); // 0.75 for a 64 wide one
					EXPECT_FLOAT_EQ(p.vertices[2][3], 0);
				}
				else
				{
					EXPECT_EQ(p.decal, bright);
					EXPECT_EQ(p.lightlevel, 255);
					EXPECT_EQ(p.rellight, 0);
				}
			}
			di->Release();
		}
	}

	// D's height sector tints the screen by where the eye is: its bottom colour map below H's
	// floor, none between, its top one above H's ceiling, whose full alpha multiplies the view.
	TEST_F(HardwareFloors, AHeightSectorsColourMapsTintTheViewBelowAndAbove)
	{
		Sector *d = &Level->sectors[2], *h = &Level->sectors[4];
		h->bottommap = int32_t(0x80ff0000u);
		h->midmap = 0;
		h->topmap = int32_t(0xff00ff00u);
		const FRenderViewpoint saved = ScreenViewpoint;
		const struct
		{
			double z;
			float alpha, red;
			uint32_t modulation;
		} cases[] = {
		    {41, 128.0f / 255, 255, 0xffffffffu}, {100, 0, 0, 0xffffffffu}, {230, 0, 0, 0xff00ff00u}};
		for (const auto &c : cases)
		{
			ScreenViewpoint.Pos = DVector3(128, -128, c.z);
			uint32_t modulation = 0;
			const FViewBlend blend = R_GetViewBlend(d, &modulation);
			EXPECT_NEAR(blend.a, c.alpha, 1e-6) << c.z;
			EXPECT_NEAR(blend.r, c.red, 1e-3) << c.z;
			EXPECT_EQ(modulation, c.modulation) << c.z;
		}
		ScreenViewpoint = saved;
		h->bottommap = h->topmap = 0;
	}

	// A translucent plane under the eye splits the translucent items: a thing beneath it is drawn
	// before it, though nearer, and a thing over it after it, though farther.
	TEST_F(HardwareFloors, ATranslucentPlaneDrawsBetweenTheThingsBeyondItAndThoseBeforeIt)
	{
		HWDrawInfo *di = View(384, 128, 137, 90);
		for (HWItemList &list : di->Lists)
			list.Reset();
		HWFlatPiece water;
		water.sector = &Level->sectors[1];
		water.surface.SetAtHeight(64, 0);
		water.alpha = 0.5f;
		water.renderStyle = 6;
		water.renderFlags = HWFlatPiece::Render3DFloor;
		di->QueueFlat(water, false);
		ASSERT_EQ(di->Lists[Translucent].items.size(), 1u);
		HWSpritePiece under, over;
		under.z1 = 16, under.z2 = 0, under.depth = 100;
		over.z1 = 116, over.z2 = 100, over.depth = 300;
		di->QueueSprite(under);
		di->QueueSprite(over);
		const std::vector<HWItemList::Item> order = di->SortedTranslucent();
		ASSERT_EQ(order.size(), 3u);
		EXPECT_EQ(order[0].kind, HWItemList::ItemSprite);
		EXPECT_EQ(di->Sprites[order[0].index].depth, 100);
		EXPECT_EQ(order[1].kind, HWItemList::ItemFlat);
		EXPECT_EQ(order[2].kind, HWItemList::ItemSprite);
		EXPECT_EQ(di->Sprites[order[2].index].depth, 300);
		di->Release();
	}

	// What each draw was made with: the special effect, the depth bias and the fog colour.
	class FFogEdgeRecorder : public FRecordingRenderState
	{
	public:
		void Draw(int type, int index, int count, bool apply) override
		{
			FRecordingRenderState::Draw(type, index, count, apply);
			Effects.push_back(mSpecialEffect);
			Biases.push_back({mBias.mFactor, mBias.mUnits});
			FogRed.push_back(mSurfaceUniforms.FogColor[0]);
			Densities.push_back(mSurfaceUniforms.FogDensity);
		}
		std::vector<int> Effects;
		std::vector<std::pair<float, float>> Biases;
		std::vector<float> FogRed, Densities;
	};

	// Room A fogged, B and D clear: seen from A, the opening into B carries a curtain of A's fog,
	// untextured, over the whole opening, drawn with the fog effect over what lies on its line;
	// seen from B that opening has none, and gl_fogmode 0 draws none.
	TEST_F(HardwareFloors, AFoggedRoomsOpeningIntoClearAirCarriesAFogCurtain)
	{
		Sector &a = Level->sectors[0];
		const SectorColormap old = a.Colormap;
		a.Colormap.FadeColor = 0x00806040;
		FBaseCVar *fogmode = FindConsoleVariable("gl_fogmode");
		ASSERT_NE(fogmode, nullptr);
		auto edgesOf = [](const HWDrawInfo *di)
		{
			std::vector<const HWWallPiece *> out;
			for (const HWItemList &list : di->Lists)
				for (const HWItemList::Item &item : list.items)
					if (item.kind == HWItemList::ItemWall && di->Walls[item.index].fogEdge)
					{
						EXPECT_EQ(&list, &di->Lists[Translucent]);
						out.push_back(&di->Walls[item.index]);
					}
			return out;
		};
		for (bool worker : {false, true})
		{
			SCOPED_TRACE(worker ? "worker" : "one thread");
			*gl_multithread = worker;
			HWDrawInfo *di = View(128, 128, 41, 0);
			const std::vector<const HWWallPiece *> edges = edgesOf(di);
			// The openings into B and into D.
			ASSERT_EQ(edges.size(), 2u);
			const HWWallPiece &edge = edges[0]->seg->linedef->Index() == 2 ? *edges[0] : *edges[1];
			EXPECT_EQ(edge.seg->linedef->Index(), 2);
			EXPECT_EQ((edges[0]->seg->linedef->Index() ^ edges[1]->seg->linedef->Index()), 2 ^ 3);
			EXPECT_EQ(edge.texture, nullptr);
			EXPECT_FLOAT_EQ(edge.ztop[0], 256);
			EXPECT_FLOAT_EQ(edge.zbottom[1], 0);
			FFogEdgeRecorder recorder;
			edge.Draw(di, recorder);
			ASSERT_EQ(recorder.Draws, 1);
			EXPECT_EQ(recorder.Effects[0], 0);
			EXPECT_EQ(recorder.Biases[0], std::make_pair(-1.0f, -128.0f));
			EXPECT_NEAR(recorder.FogRed[0], 0x80 / 255.0f, 1e-6);
			EXPECT_LT(recorder.Densities[0], 0) << "scaled as the shaders read it";
			EXPECT_EQ(recorder.mSpecialEffect, -1) << "the effect ends with the curtain";
			EXPECT_EQ(recorder.mBias.mFactor, 0);
			fogmode->SetValue("0");
			edge.Draw(di, recorder);
			EXPECT_EQ(recorder.Draws, 1);
			fogmode->SetValue("2");
			di->Release();
		}
		HWDrawInfo *di = View(384, 128, 41, 180);
		for (const HWWallPiece *edge : edgesOf(di))
			EXPECT_NE(edge->seg->linedef->Index(), 2) << "from the clear side";
		di->Release();
		a.Colormap = old;
	}

	// B's 3D floor made see-through and a wrapped half-transparent middle on the line into it: the
	// middle is cut at both of the floor's planes, and from under the floor the part above its
	// bottom is drawn before that plane, the part below after it.
	TEST_F(HardwareFloors, ATranslucentWallCrossingATranslucentFloorIsCutAndSortedToEachSide)
	{
		F3DFloor *floor = Level->sectors[1].e->ffloors[0];
		Line &line = Level->lines[2];
		Side *side = line.sidedef[0];
		const uint32_t oldFlags = floor->flags, oldLineFlags = line.flags;
		const int oldAlpha = floor->alpha;
		const double oldLineAlpha = line.alpha;
		floor->flags |= FF_TRANSLUCENT;
		floor->alpha = 128;
		line.flags |= ML_WRAP_MIDTEX;
		line.alpha = 0.5;
		side->SetTexture(SIDE_MID, FTexHandle(TexMan.CheckForTexture("STARTAN2", ETextureUse::Wall)));
		for (bool worker : {false, true})
		{
			SCOPED_TRACE(worker ? "worker" : "one thread");
			*gl_multithread = worker;
			HWDrawInfo *di = View(128, 128, 41, 0);
			std::vector<size_t> middles;
			for (size_t i = 0; i < di->Lists[Translucent].items.size(); i++)
			{
				const HWItemList::Item &item = di->Lists[Translucent].items[i];
				if (item.kind == HWItemList::ItemWall && di->Walls[item.index].seg->linedef == &line &&
				    di->Walls[item.index].floorSide == nullptr)
					middles.push_back(item.index);
			}
			ASSERT_EQ(middles.size(), 3u);
			std::vector<std::pair<float, float>> spans;
			for (size_t index : middles)
			{
				const HWWallPiece &w = di->Walls[index];
				EXPECT_FLOAT_EQ(w.ztop[0], w.ztop[1]);
				spans.push_back({w.zbottom[0], w.ztop[0]});
			}
			std::sort(spans.begin(), spans.end());
			EXPECT_EQ(spans, (std::vector<std::pair<float, float>>{{0, 64}, {64, 96}, {96, 256}}));
			// The texture runs on across the cuts.
			for (size_t a : middles)
				for (size_t b : middles)
				{
					if (di->Walls[a].zbottom[0] != di->Walls[b].ztop[0]) continue;
					EXPECT_FLOAT_EQ(di->Walls[a].vbottom[0], di->Walls[b].vtop[0]);
				}
			const std::vector<HWItemList::Item> order = di->SortedTranslucent();
			auto place = [&](auto match)
			{
				for (size_t i = 0; i < order.size(); i++)
					if (match(order[i])) return int(i);
				return -1;
			};
			auto middleFrom = [&](float bottom)
			{
				return place(
				    [&](const HWItemList::Item &item)
				    {
					    return item.kind == HWItemList::ItemWall &&
					           std::find(middles.begin(), middles.end(), item.index) != middles.end() &&
					           di->Walls[item.index].zbottom[0] == bottom;
				    });
			};
			const int plane = place(
			    [&](const HWItemList::Item &item)
			    { return item.kind == HWItemList::ItemFlat && di->Flats[item.index].controlFloor == floor; });
			ASSERT_GE(plane, 0) << "the floor's bottom, seen from under it";
			EXPECT_LT(middleFrom(64), plane) << "the part beyond the bottom plane";
			EXPECT_LT(middleFrom(96), plane);
			EXPECT_GT(middleFrom(0), plane) << "the part on the eye's side";
			di->Release();
		}
		side->SetTexture(SIDE_MID, FTexHandle());
		floor->flags = oldFlags;
		floor->alpha = oldAlpha;
		line.flags = oldLineFlags;
		line.alpha = oldLineAlpha;
	}

	// A fog edge and a translucent middle on one line: the curtain is drawn after the middle it
	// fogs, whichever was queued first.
	TEST_F(HardwareFloors, AFogEdgeIsDrawnAfterItsCoplanarWall)
	{
		HWDrawInfo *di = View(128, 128, 41, 0);
		std::vector<const HWWallPiece *> line = WallsOf(di, 1);
		ASSERT_FALSE(line.empty());
		HWWallPiece middle = *line[0], edge = *line[0];
		middle.renderStyle = 6;
		middle.alpha = 0.5f;
		edge.fogEdge = true;
		edge.texture = nullptr;
		for (bool edgeFirst : {false, true})
		{
			for (HWItemList &list : di->Lists)
				list.Reset();
			di->Walls.clear();
			di->QueueWall(edgeFirst ? edge : middle, Translucent);
			di->QueueWall(edgeFirst ? middle : edge, Translucent);
			const std::vector<HWItemList::Item> order = di->SortedTranslucent();
			ASSERT_EQ(order.size(), 2u);
			EXPECT_FALSE(di->Walls[order[0].index].fogEdge) << edgeFirst;
			EXPECT_TRUE(di->Walls[order[1].index].fogEdge) << edgeFirst;
		}
		di->Release();
	}

	// B's ceiling sloped up across the line from A: over A's ceiling at one end, under it at the
	// other. The upper part ends where the two ceilings cross instead of folding over itself.
	TEST_F(HardwareFloors, ASlopedUpperPartEndsWhereItsBottomCrossesItsTop)
	{
		Sector &b = Level->sectors[1];
		const Secplane saved = b.ceilingplane;
		b.ceilingplane.set(0, 100.0 / 256, -1, 200); // z = 200 + y x 100 / 256
		Side *side = Level->lines[2].sidedef[0];
		side->SetTexture(SIDE_TOP, FTexHandle(TexMan.CheckForTexture("STARTAN2", ETextureUse::Wall)));
		HWDrawInfo *di = View(128, 128, 41, 0);
		int uppers = 0;
		for (const HWWallPiece *w : WallsOf(di, 2))
		{
			if (w->part != HWWallPiece::PartUpper) continue;
			uppers++;
			// The line runs from (256, 256) to (256, 0); the ceilings cross at y = 143.36.
			const double crossing = 56.0 * 256 / 100;
			EXPECT_NEAR(w->y1, crossing, 1e-3);
			EXPECT_NEAR(w->ztop[0], 256, 1e-3);
			EXPECT_NEAR(w->zbottom[0], 256, 1e-3);
			EXPECT_NEAR(w->y2, 0, 1e-3);
			EXPECT_NEAR(w->zbottom[1], 200, 1e-3);
			EXPECT_NEAR(w->ztop[1], 256, 1e-3);
			// The texture keeps its place: u at the cut is the distance from the line's start.
			EXPECT_NEAR(w->u1 * Wall("STARTAN2")->TexelWidth, 256 - crossing, 1e-2);
		}
		EXPECT_EQ(uppers, 1);
		di->Release();
		side->SetTexture(SIDE_TOP, FTexHandle(0));
		b.ceilingplane = saved;
	}

	// A see-through door sector's floor is drawn one unit low.
	TEST_F(HardwareFloors, ADoorHackFloorSitsOneUnitLow)
	{
		Sector &a = Level->sectors[0];
		for (bool hack : {false, true})
		{
			a.transparentDoor = hack;
			HWDrawInfo *di = View(128, 128, 41, 0);
			int floors = 0;
			for (const HWFlatPiece *f : FlatsOf(di, 0))
				if (f->plane == SECTOR_FLOOR && f->controlFloor == nullptr)
				{
					floors++;
					EXPECT_DOUBLE_EQ(f->surface.ZatPoint(128, 128), hack ? -1 : 0);
				}
			EXPECT_EQ(floors, 1);
			di->Release();
		}
		a.transparentDoor = false;
	}

	TEST_F(HardwareFloors, AOneQuadSectorCoversItsBoxWithTheTextureTurnedInQuarterTurns)
	{
		// Sector A (0, 0)-(256, 256), its floor at 0: the quad's corners in strip order (min x,
		// min y), (min x, max y), (max x, min y), (max x, max y), and the texture's corners
		// moved on by one corner for each quarter turn of the plane's angle (89 rounds to one).
		HWFlatPiece flat;
		flat.sector = &Level->sectors[0];
		flat.surface = flat.sector->floorplane;
		const struct
		{
			double angle;
			float u[4], v[4];
		} cases[] = {{0, {0, 0, 1, 1}, {1, 0, 1, 0}},
		             {89, {1, 0, 1, 0}, {1, 1, 0, 0}},
		             {180, {1, 1, 0, 0}, {0, 1, 0, 1}},
		             {-90, {0, 1, 0, 1}, {0, 0, 1, 1}}};
		const float x[4] = {0, 0, 256, 256}, y[4] = {0, 256, 0, 256};
		for (const auto &c : cases)
		{
			SCOPED_TRACE(c.angle);
			flat.angle = c.angle;
			FlatVertex quad[4];
			ASSERT_TRUE(flat.BuildSectorQuad(quad));
			for (int k = 0; k < 4; k++)
			{
				EXPECT_EQ(quad[k].x, x[k]) << k;
				EXPECT_EQ(quad[k].z, y[k]) << k;
				EXPECT_EQ(quad[k].y, 0.0f) << k;
				EXPECT_EQ(quad[k].u, c.u[k]) << k;
				EXPECT_EQ(quad[k].v, c.v[k]) << k;
				EXPECT_EQ(quad[k].w, -1.0f);
			}
		}
	}

	TEST_F(HardwareFloors, WithTheRadarClipperALeafHiddenFromTheTrackedActorIsNotReached)
	{
		// The eye south of the block looking north at its face (line 4), the camera's tracked
		// actor north of it, in a view that may leave the level and is walked from the tracked
		// actor: the eye's own leaf is hidden from the tracked actor, so the face is not drawn;
		// with the tracked actor gone the radar origin is the camera, which changes nothing.
		FLevelLocals pillar;
		hwfloors::SetupFloorsLevel(pillar, "MAP03");
		ASSERT_EQ(pillar.sectors.Size(), 1u);
		AActor *camera = worldtest::LinkedThing(&pillar, 256, 64, 0);
		AActor *tracked = worldtest::LinkedThing(&pillar, 256, 480, 0);
		auto *viewPos = new DViewPosition;
		viewPos->ViewFlags = VIEWPOS_ABSOLUTEOFFSET | VIEWPOS_ALLOWOUTSIDE;
		camera->ViewPos = viewPos;
		camera->tracer = tracked;
		auto walk = [&](bool radar) { return PillarWallsFromTheSouth(pillar, camera, radar); };
		auto forget = [&] { ForgetSeenLeaves(pillar); };
		forget();
		const std::set<int> plain = walk(false);
		EXPECT_EQ(plain.count(4), 1u);
		forget();
		EXPECT_EQ(walk(true).count(4), 0u) << "the block's face is drawn";
		camera->tracer = nullptr;
		EXPECT_EQ(walk(true), plain);
		camera->ViewPos = nullptr;
		viewPos->Destroy();
		pillar.Thinkers.DestroyAllThinkers(false);
		pillar.FreeLevel(true);
	}

	TEST_F(HardwareFloors, TheRadarLooksFromTheTrackedActorAndTheWalkStaysInTheEyesOrder)
	{
		// The eye south of the block looking north at its face (line 4), the room's west wall
		// (line 0) and east wall (line 2) beside it; the north wall (line 1) lies behind the
		// block. Only a view that may leave the level (where no wall closes a direction) is
		// walked in the tracked actor's order: walked from the north, the north wall would close
		// the directions of the face before the face is reached. The radar looks from the
		// tracked actor whatever the view position says: from east of the block the west wall
		// lies wholly behind the block's east face.
		FLevelLocals pillar;
		hwfloors::SetupFloorsLevel(pillar, "MAP03");
		ASSERT_EQ(pillar.sectors.Size(), 1u);
		AActor *camera = worldtest::LinkedThing(&pillar, 256, 64, 0);
		auto *viewPos = new DViewPosition;
		camera->ViewPos = viewPos;
		auto walk = [&](bool radar) { return PillarWallsFromTheSouth(pillar, camera, radar); };
		auto forget = [&] { ForgetSeenLeaves(pillar); };
		const struct
		{
			const char *what;
			int32_t flags;
			double trackedX, trackedY;
			bool remembered; // the automap has every leaf
			std::set<int> lines;
		} cases[] = {
		    {"absolute offset, tracked actor north, automap full: the eye's own view",
		     VIEWPOS_ABSOLUTEOFFSET,
		     256,
		     480,
		     true,
		     {0, 2, 4}},
		    {"no view flags, tracked actor east of the block", 0, 480, 256, false, {2, 4}},
		};
		for (const auto &c : cases)
		{
			SCOPED_TRACE(c.what);
			AActor *tracked = worldtest::LinkedThing(&pillar, c.trackedX, c.trackedY, 0);
			viewPos->ViewFlags = c.flags;
			camera->tracer = tracked;
			forget();
			if (c.remembered) walk(false);
			EXPECT_EQ(walk(true), c.lines);
			camera->tracer = nullptr;
			tracked->Destroy();
		}
		camera->ViewPos = nullptr;
		viewPos->Destroy();
		pillar.Thinkers.DestroyAllThinkers(false);
		pillar.FreeLevel(true);
	}

	// A portal whose clip hides every seg, and turns every leaf away or keeps every one, bounded
	// by `boundary` when one is given.
	class SegHidingPortal : public HWPortal
	{
	public:
		SegHidingPortal(const Line *boundary, bool turnsLeavesAway)
		    : bounded(boundary != nullptr), turnsAway(turnsLeavesAway)
		{
			if (!bounded) return;
			line.ax = boundary->v1->p.X, line.ay = boundary->v1->p.Y;
			line.dx = boundary->v2->p.X - line.ax, line.dy = boundary->v2->p.Y - line.ay;
		}
		const void *SourceKey() const override { return this; }
		const char *Label() const override { return "SegHiding"; }
		bool EnterView(HWDrawInfo *, HWDrawInfo *) override { return false; }
		bool TestSubsector(const Subsector *) const override { return !turnsAway; }
		bool TestSeg(const Seg *, double, double) const override { return false; }
		const linebase_t *BoundaryLine() const override { return bounded ? &line : nullptr; }

	private:
		bool bounded, turnsAway;
		linebase_t line;
	};

	TEST_F(HardwareFloors, OfTheSegsAClipPortalHidesOnlyTheTwoSidedOnesOnThePortalsLineAreDrawn)
	{
		// From A looking east: line 2, two-sided into B, shows the side of B's 3D floor; B's east
		// wall (line 5) is one-sided. The portal's own test of segs is not asked for its line,
		// whether the leaf holding it passes the portal's leaf test or not (a line portal's exit
		// line, which the portal's seg test always hides, shows the step its back side makes).
		const struct
		{
			const char *what;
			int boundary;
			std::set<int> drawn;
		} cases[] = {
		    {"no boundary line", -1, {}},
		    {"a two-sided boundary line", 2, {2}},
		    {"a one-sided boundary line", 5, {}},
		};
		for (const bool turnsAway : {true, false})
			for (const bool worker : {false, true})
				for (const auto &c : cases)
				{
					SCOPED_TRACE(std::string(c.what) + (worker ? ", worker" : ", one thread") +
					             (turnsAway ? ", leaves turned away" : ", leaves kept"));
					*gl_multithread = worker;
					SegHidingPortal portal(c.boundary >= 0 ? &Level->lines[unsigned(c.boundary)] : nullptr,
					                       turnsAway);
					FRenderViewpoint vp;
					vp.Pos = DVector3(128, 128, 41);
					vp.sector = Level->PointInSector(128, 128);
					vp.ViewLevel = Level;
					HWDrawInfo *di = HWDrawInfo::Acquire(&Context, Level, vp);
					HW_PerspectiveMatrix(di->VPUniforms.ProjectionMatrix, 90, 4.0 / 3);
					di->ClipPortal = &portal;
					di->BuildScene(State);
					std::set<int> lines;
					for (const HWWallPiece &w : di->Walls)
						lines.insert(w.seg->linedef->Index());
					EXPECT_EQ(lines, c.drawn);
					di->Release();
				}
	}

	// The lines of the walls one walk of the pillar map draws, from an eye at (256, 64, z)
	// looking north at this pitch, on a screen of this aspect (its view window laid out as the
	// frame does), through `camera` when one is given.
	std::set<int> PillarWalk(FLevelLocals &pillar, HWSceneContext &context, FRenderState &state, double z,
	                         double pitch, int width, int height, AActor *camera = nullptr,
	                         std::set<int> *planes = nullptr)
	{
		const FViewWindowInfo savedWindow = ScreenViewWindow;
		const int savedSize[3] = {ViewWindowWidth, ViewWindowHeight, FullViewHeight};
		FRenderViewpoint vp;
		vp.Pos = DVector3(256, 64, z);
		vp.CameraOrigin = DVector3(256, 64, 41);
		vp.Yaw = 90;
		vp.Pitch = pitch;
		vp.sector = pillar.PointInSector(256, 64);
		vp.ViewLevel = &pillar;
		vp.ViewActor = camera;
		R_SetViewWindow(vp, ScreenViewWindow, 11, width, height, height, true);
		R_UpdateAngleTerms(vp, ScreenViewWindow);
		HWDrawInfo *di = HWDrawInfo::Acquire(&context, &pillar, vp);
		// The projection the frame gives a screen of this shape: a 4:3 vertical field.
		HW_PerspectiveMatrix(di->VPUniforms.ProjectionMatrix, 2 * std::atan(0.75) * 180 / M_PI,
		                     double(width) / height);
		di->BuildScene(state);
		std::set<int> lines;
		for (const HWWallPiece &w : di->Walls)
			lines.insert(w.seg->linedef->Index());
		if (planes != nullptr)
			for (const HWItemList &list : di->Lists)
				for (const HWItemList::Item &item : list.items)
					if (item.kind == HWItemList::ItemFlat && di->Flats[item.index].controlFloor == nullptr)
						planes->insert(di->Flats[item.index].plane);
		di->Release();
		ScreenViewWindow = savedWindow;
		ViewWindowWidth = savedSize[0], ViewWindowHeight = savedSize[1], FullViewHeight = savedSize[2];
		return lines;
	}

	TEST_F(HardwareFloors, AViewPitchedPastItsAspectsLimitClosesNoDirectionBehindTheEye)
	{
		// The room's south wall (line 3) lies wholly behind the eye: it is drawn only when the
		// pitch leaves the frustum's sides open.
		FLevelLocals pillar;
		hwfloors::SetupFloorsLevel(pillar, "MAP03");
		ASSERT_EQ(pillar.sectors.Size(), 1u);
		AActor *camera = worldtest::LinkedThing(&pillar, 256, 64, 0);
		auto *viewPos = new DViewPosition;
		const struct
		{
			int width, height;
			double pitch;
			int32_t viewFlags;
			bool behindDrawn;
		} cases[] = {
		    {640, 480, 5, 0, false}, // 4:3 below 10 degrees: the half-angle's formula
		    {640, 480, 15, 0, true}, // 4:3 above 10 degrees: nothing closed
		    {1280, 720, 25, 0, false}, {1280, 720, 35, 0, false}, {1280, 720, 50, 0, true}, // past 46 degrees
		    {1280, 720, -50, 0, true}, // looking up alike
		    {1280, 720, 90, 8, true},  // straight down even for a view that may leave the level
		};
		for (const auto &c : cases)
		{
			SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " at " +
			             std::to_string(c.pitch));
			viewPos->ViewFlags = c.viewFlags;
			camera->ViewPos = c.viewFlags != 0 ? viewPos : nullptr;
			const std::set<int> lines =
			    PillarWalk(pillar, Context, State, 41, c.pitch, c.width, c.height, camera);
			EXPECT_EQ(lines.count(3), c.behindDrawn ? 1u : 0u);
			if (std::fabs(c.pitch) <= 50)
			{
				EXPECT_EQ(lines.count(4), 1u) << "the block ahead is not drawn";
			}
		}
		camera->ViewPos = nullptr;
		viewPos->Destroy();
		pillar.Thinkers.DestroyAllThinkers(false);
		pillar.FreeLevel(true);
	}

	TEST_F(HardwareFloors, AViewThatMayLeaveTheLevelSkipsWhatLiesOutsideItsPitches)
	{
		// The eye 1000 over the room, its camera's view position letting it leave the level:
		// looking level, the block's face 160 ahead lies 81 degrees down, out of the view's
		// pitches (65 degrees either way), while the room's far wall 448 ahead reaches up to 63
		// degrees down. Looking 60 degrees down the face comes into view. Walls hide nothing
		// from such a view, so the block never hides the far wall.
		FLevelLocals pillar;
		hwfloors::SetupFloorsLevel(pillar, "MAP03");
		ASSERT_EQ(pillar.sectors.Size(), 1u);
		AActor *camera = worldtest::LinkedThing(&pillar, 256, 64, 0);
		auto *viewPos = new DViewPosition;
		viewPos->ViewFlags = 8;
		camera->ViewPos = viewPos;
		for (bool worker : {false, true})
		{
			SCOPED_TRACE(worker ? "worker" : "one thread");
			*gl_multithread = worker;
			const std::set<int> level = PillarWalk(pillar, Context, State, 1000, 0, 640, 480, camera);
			EXPECT_EQ(level.count(4), 0u) << "the face below the view's pitches is drawn";
			EXPECT_EQ(level.count(1), 1u) << "the far wall is not drawn";
			const std::set<int> down = PillarWalk(pillar, Context, State, 1000, 60, 640, 480, camera);
			EXPECT_EQ(down.count(4), 1u);
			EXPECT_EQ(down.count(1), 1u) << "the block hid the far wall";
			// From an eye in the room the view is the plain one.
			camera->ViewPos = nullptr;
			const std::set<int> inside = PillarWalk(pillar, Context, State, 41, 0, 640, 480, camera);
			camera->ViewPos = viewPos;
			EXPECT_EQ(inside.count(4), 1u);
			EXPECT_EQ(inside.count(1), 0u) << "the block did not hide the far wall";
		}
		camera->ViewPos = nullptr;
		viewPos->Destroy();
		pillar.Thinkers.DestroyAllThinkers(false);
		pillar.FreeLevel(true);
	}

	TEST_F(HardwareFloors, AnOrthographicViewDrawsTheFacesTurnedToItAtAnyPitch)
	{
		// An orthographic camera at (256, 64) looking north over the block: its south face
		// (line 4) is turned to the view and its north face (line 6) away from it, looking level
		// or steeply down, where the frustum's sides are left open.
		FLevelLocals pillar;
		hwfloors::SetupFloorsLevel(pillar, "MAP03");
		ASSERT_EQ(pillar.sectors.Size(), 1u);
		AActor *camera = worldtest::LinkedThing(&pillar, 256, 64, 0);
		auto *viewPos = new DViewPosition;
		viewPos->ViewFlags = VIEWPOS_ORTHOGRAPHIC;
		viewPos->ViewOffset = DVector3(-100, 0, 0);
		camera->ViewPos = viewPos;
		for (const double pitch : {0.0, 60.0, 89.0})
		{
			SCOPED_TRACE(pitch);
			camera->pitch = pitch;
			const std::set<int> lines = PillarWalk(pillar, Context, State, 41, pitch, 640, 480, camera);
			EXPECT_EQ(lines.count(4), 1u) << "the face turned to the view is not drawn";
			EXPECT_EQ(lines.count(6), 0u) << "the face turned away is drawn";
		}
		camera->ViewPos = nullptr;
		viewPos->Destroy();
		pillar.Thinkers.DestroyAllThinkers(false);
		pillar.FreeLevel(true);
	}

	TEST_F(HardwareFloors, AnOrthographicViewLeavesOutTheFloorLookingUpAndTheCeilingLookingDown)
	{
		// Its parallel rays start on a plane reaching under and over the eye: looking up they
		// would meet the floor from below, looking down the ceiling from above.
		FLevelLocals pillar;
		hwfloors::SetupFloorsLevel(pillar, "MAP03");
		AActor *camera = worldtest::LinkedThing(&pillar, 256, 64, 0);
		auto *viewPos = new DViewPosition;
		viewPos->ViewFlags = VIEWPOS_ORTHOGRAPHIC;
		viewPos->ViewOffset = DVector3(-100, 0, 0);
		camera->ViewPos = viewPos;
		struct Case
		{
			double pitch;
			bool floor, ceiling;
		};
		for (const Case c : {Case{-30, false, true}, Case{0, true, true}, Case{30, true, false}})
		{
			SCOPED_TRACE(c.pitch);
			camera->pitch = c.pitch;
			std::set<int> planes;
			PillarWalk(pillar, Context, State, 41, c.pitch, 640, 480, camera, &planes);
			EXPECT_EQ(planes.count(SECTOR_FLOOR), c.floor ? 1u : 0u);
			EXPECT_EQ(planes.count(SECTOR_CEILING), c.ceiling ? 1u : 0u);
		}
		camera->ViewPos = nullptr;
		viewPos->Destroy();
		pillar.Thinkers.DestroyAllThinkers(false);
		pillar.FreeLevel(true);
	}

	TEST_F(HardwareFloors, PitchAnglesRunOverTheTopAndOrthographicAnglesAcrossTheView)
	{
		FLevelLocals pillar;
		hwfloors::SetupFloorsLevel(pillar, "MAP03");
		AActor *camera = worldtest::LinkedThing(&pillar, 256, 64, 0);
		FRenderViewpoint vp;
		vp.Pos = DVector3(256, 64, 41);
		vp.Yaw = 90;
		vp.ViewLevel = &pillar;
		vp.ViewActor = camera;
		FViewWindowInfo window;
		window.HalfFovTangent = 1;
		window.AspectRatio = 4.0f / 3;
		R_UpdateAngleTerms(vp, window);
		HWAngleClipper clipper;
		clipper.viewpoint = &vp;
		EXPECT_EQ(clipper.PitchPseudoOfPoint(256, 64, 41), 0u);
		EXPECT_EQ(clipper.PitchPseudoOfPoint(256, 164, 41), 0x40000000u) << "level ahead";
		EXPECT_EQ(clipper.PitchPseudoOfPoint(256, 64, 141), 0x80000000u) << "straight up";
		EXPECT_EQ(clipper.PitchPseudoOfPoint(256, -36, 41), 0xC0000000u) << "level behind";
		EXPECT_EQ(clipper.PitchPseudoOfPoint(256, 164, -59), 0x20000000u) << "45 degrees down ahead";

		// Orthographic, with no offset: every point lies where the view looks.
		auto *viewPos = new DViewPosition;
		viewPos->ViewFlags = VIEWPOS_ORTHOGRAPHIC;
		camera->ViewPos = viewPos;
		clipper.ortho = true;
		R_UpdateAngleTerms(vp, window);
		const uint32_t ahead = PseudoFromBam(0x40000000u);
		EXPECT_EQ(clipper.PseudoOfPoint(100, 300), ahead);
		EXPECT_EQ(clipper.PseudoOfPoint(400, 500), ahead);
		EXPECT_EQ(clipper.PitchPseudoOfPoint(100, 300, 0), PseudoFromPitch(0));
		// With an offset 100 long, a point's angle is its place across the view, whatever its
		// distance: left of the view (west) counter-clockwise of the yaw, and far out to a side
		// the frustum's edge.
		viewPos->ViewOffset = DVector3(0, -100, 0);
		R_UpdateAngleTerms(vp, window);
		vp.FrustumHalfAngle = 0x20000000u;
		EXPECT_DOUBLE_EQ(vp.OrthoScale[0], 1.34396 / 100);
		EXPECT_DOUBLE_EQ(vp.OrthoScale[1], 0.5 * 1.34396 / 100 / double(window.AspectRatio));
		const uint32_t left = clipper.PseudoOfPoint(200, 300), right = clipper.PseudoOfPoint(312, 300);
		EXPECT_EQ(clipper.PseudoOfPoint(256, 300), ahead);
		EXPECT_GT(left, ahead);
		EXPECT_LT(right, ahead);
		EXPECT_NEAR(double(clipper.PseudoOfPoint(200, 500)), double(left), 16);
		EXPECT_NEAR(double(ahead) - double(right), double(left) - double(ahead), 16) << "not symmetric";
		EXPECT_EQ(clipper.PseudoOfPoint(-3000, 300), PseudoFromBam(0x60000000u));
		EXPECT_EQ(clipper.PseudoOfPoint(3000, 300), PseudoFromBam(0x20000000u));
		camera->ViewPos = nullptr;
		viewPos->Destroy();
		pillar.Thinkers.DestroyAllThinkers(false);
		pillar.FreeLevel(true);
	}

	// Filling a map's holes grows its subsector array after the point look-ups' walk trees were
	// made: every look-up must still land in the array as it now stands.
	TEST_F(HardwareFloors, PointLookUpsLandInTheSubsectorsAfterTheLoaderFillsHoles)
	{
		FLevelLocals level;
		hwfloors::SetupFloorsLevel(level, "MAP02");
		ASSERT_GT(level.subsectors.Size(), 0u);
		bool dummies = false;
		for (const Subsector &sub : level.subsectors)
			dummies = dummies || (sub.flags & SUBSECTOR_DUMMY);
		EXPECT_TRUE(dummies) << "the fixture should have holes to fill";
		const Subsector *first = &level.subsectors[0], *end = first + level.subsectors.Size();
		for (const Vertex &v : level.vertexes)
		{
			const Subsector *sub = level.FindSubsectorAt(v.p.X + 0.5, v.p.Y + 0.5);
			ASSERT_NE(sub, nullptr);
			EXPECT_TRUE(sub >= first && sub < end) << v.p.X << " " << v.p.Y;
		}
		level.Thinkers.DestroyAllThinkers(false);
		level.FreeLevel(true);
	}

	// A hole the loader closes with a dummy subsector may be concave: its flat triangles cover the
	// outline exactly, once, winding as it does (a fan from its first corner reaches outside it).
	// A convex subsector beside it is fanned as before.
	TEST_F(HardwareFloors, AConcaveHoleSubsectorsFlatIsCutIntoTrianglesInsideItsOutline)
	{
		// An L of six corners, anticlockwise from the end of its short arm, and a square beside it.
		const double corners[][2] = {{128, 64}, {64, 64}, {64, 128}, {0, 128},  {0, 0},
		                             {128, 0},  {200, 0}, {264, 0},  {264, 64}, {200, 64}};
		FLevelLocals level;
		level.vertexes.Resize(10);
		for (unsigned i = 0; i < 10; i++)
			level.vertexes[i].set(corners[i][0], corners[i][1]);
		level.sectors.Resize(1);
		level.sectors[0].sectornum = 0;
		level.segs.Resize(10);
		for (unsigned i = 0; i < 10; i++)
			level.segs[i].v1 = &level.vertexes[i];
		level.subsectors.Resize(2);
		for (unsigned i = 0; i < 2; i++)
		{
			Subsector &sub = level.subsectors[i];
			sub.sector = sub.render_sector = &level.sectors[0];
			sub.firstline = &level.segs[i == 0 ? 0 : 6];
			sub.numlines = i == 0 ? 6 : 4;
			sub.flags = i == 0 ? SUBSECTOR_DUMMY : 0;
		}
		HWSectorGeometry &geometry = HW_SectorGeometry();
		geometry.Update(&level);
		const HWSectorGeometry::Range range = geometry.SectorRanges()[0];
		const std::vector<float> &points = geometry.Points();
		// Four triangles for the L, two for the square.
		ASSERT_EQ(range.count, 18u);
		const auto inL = [](double x, double y)
		{ return x > 0 && y > 0 && x < 128 && y < 128 && (x < 64 || y < 64); };
		double area = 0;
		for (uint32_t t = range.first; t < range.first + 12; t += 3)
		{
			const float *v = &points[size_t(t) * 2];
			const double turn = (v[2] - v[0]) * (v[5] - v[1]) - (v[3] - v[1]) * (v[4] - v[0]);
			EXPECT_GT(turn, 0) << "triangle " << (t - range.first) / 3 << " winds as the outline";
			EXPECT_TRUE(inL((v[0] + v[2] + v[4]) / 3, (v[1] + v[3] + v[5]) / 3))
			    << "triangle " << (t - range.first) / 3 << " lies outside the L";
			area += turn / 2;
		}
		EXPECT_DOUBLE_EQ(area, 128 * 128 - 64 * 64);
		// The square: the fan from its first corner.
		const float *square = &points[size_t(range.first + 12) * 2];
		EXPECT_EQ(std::vector<float>(square, square + 12),
		          (std::vector<float>{200, 0, 264, 0, 264, 64, 200, 0, 264, 64, 200, 64}));
		geometry.Update(Level);
	}

	// The substitute store's own rules.
	TEST_F(HardwareFloors, SubstitutesAreMadeOncePerFrameAndOnlyWhereATransferApplies)
	{
		HWSectorSubstitutes store;
		Sector *a = &Level->sectors[0], *d = &Level->sectors[2], *h = &Level->sectors[4];
		EXPECT_EQ(store.SubstituteSector(a, AreaNormal, false), a);
		Sector *first = store.SubstituteSector(d, AreaBelowTransferFloor, false);
		ASSERT_NE(first, d);
		EXPECT_DOUBLE_EQ(first->ceilingplane.ZatPoint(0.0, 0.0), 64);
		// Asked again in the frame with another area: the first answer stands.
		EXPECT_EQ(store.SubstituteSector(d, AreaAboveTransferCeiling, false), first);
		store.ReleaseFakeSectors();
		Sector *above = store.SubstituteSector(d, AreaAboveTransferCeiling, false);
		EXPECT_DOUBLE_EQ(above->floorplane.ZatPoint(0.0, 0.0), 200);
		store.ReleaseFakeSectors();

		// Its own transfer sector: itself.
		Sector *saved = h->heightsec;
		h->heightsec = h;
		EXPECT_EQ(store.SubstituteSector(h, AreaBelowTransferFloor, false), h);
		h->heightsec = saved;

		// A floor-only transfer seen from above its ceiling gives only its floor.
		h->MoreFlags |= SECMF_FAKEFLOORONLY;
		Sector *floorOnly = store.SubstituteSector(d, AreaAboveTransferCeiling, false);
		EXPECT_DOUBLE_EQ(floorOnly->floorplane.ZatPoint(0.0, 0.0), 64);
		EXPECT_DOUBLE_EQ(floorOnly->ceilingplane.ZatPoint(0.0, 0.0), 256);
		store.ReleaseFakeSectors();
		// Clipping: a floor-only transfer whose floor would lie above the ceiling gives nothing
		// but from below.
		h->MoreFlags |= SECMF_CLIPFAKEPLANES;
		const Secplane savedFloor = h->floorplane;
		h->floorplane.SetAtHeight(300, 0); // above D's ceiling at 256
		EXPECT_EQ(store.SubstituteSector(d, AreaNormal, false), d);
		store.ReleaseFakeSectors();
		EXPECT_NE(store.SubstituteSector(d, AreaBelowTransferFloor, false), d);
		store.ReleaseFakeSectors();
		h->floorplane = savedFloor;
		h->MoreFlags &= uint16_t(~(SECMF_FAKEFLOORONLY | SECMF_CLIPFAKEPLANES));
	}

	TEST_F(HardwareFloors, ClosedOpeningsCloseOnlyWithATextureToShow)
	{
		Vertex v1, v2;
		v1.set(0, 0);
		v2.set(64, 0);
		Sector front, back;
		front.floorplane.SetAtHeight(0, 0);
		front.ceilingplane.SetAtHeight(128, 1);
		back.floorplane.SetAtHeight(0, 0);
		back.ceilingplane.SetAtHeight(0, 1); // a shut door
		Side side;
		EXPECT_FALSE(R_BackSectorCloses(nullptr, &side, &front, &back, &v1, &v2)) << "no upper texture";
		side.SetTexture(SIDE_TOP, FTexHandle(TexMan.CheckForTexture("STARTAN2", ETextureUse::Wall)));
		EXPECT_TRUE(R_BackSectorCloses(nullptr, &side, &front, &back, &v1, &v2));
		back.ceilingplane.SetAtHeight(64, 1);
		EXPECT_FALSE(R_BackSectorCloses(nullptr, &side, &front, &back, &v1, &v2)) << "open";

		// The transfer floor covering the back ceiling, 0.005 below it at both ends.
		Sector transfer;
		transfer.floorplane.SetAtHeight(64 - 0.005, 0);
		front.heightsec = &transfer;
		EXPECT_EQ(R_CheckTransferFloorCover(&v1, &v2, &back, &front), 1);
		transfer.floorplane.SetAtHeight(60, 0);
		EXPECT_EQ(R_CheckTransferFloorCover(&v1, &v2, &back, &front), 0);
		front.heightsec = nullptr;
		EXPECT_EQ(R_CheckTransferFloorCover(&v1, &v2, &back, &front), 3);
	}
	TEST(HWFogDensity, DistanceFogTablesAndColouredFogFollowTheLightLevel)
	{
		testsupport::RegisterDeclaredCVarsOnce();
		FindConsoleVariable("gl_distfog")->SetValue("70");
		R_RebuildDistanceFogTables();
		EXPECT_FLOAT_EQ(R_DistanceFog(0, 0), 105);
		EXPECT_FLOAT_EQ(R_DistanceFog(0, 164), 35);
		EXPECT_FLOAT_EQ(R_DistanceFog(0, 230), 0);
		EXPECT_FLOAT_EQ(R_DistanceFog(1, 0), 227);
		EXPECT_FLOAT_EQ(R_DistanceFog(1, 216), 0);
		FLevelLocals level;
		// Coloured fog without the level's densities: by the light level, at least 30, none
		// above 247.
		EXPECT_FLOAT_EQ(R_ComputeFogDensity(&level, 8, 248, 0x4080ff, 0, 0), 0);
		EXPECT_FLOAT_EQ(R_ComputeFogDensity(&level, 8, 240, 0x4080ff, 0, 0), 30);
		EXPECT_FLOAT_EQ(R_ComputeFogDensity(&level, 8, 100, 0x4080ff, 0, 0), 155);
		// The sector's own density first; black fog in a software-style mode is none.
		EXPECT_FLOAT_EQ(R_ComputeFogDensity(&level, 8, 100, 0x4080ff, 40, 0), 40);
		EXPECT_FLOAT_EQ(R_ComputeFogDensity(&level, 8, 100, 0, 0, 0), 0);
		EXPECT_FLOAT_EQ(R_ComputeFogDensity(&level, 2, 0, 0, 0, 0), 227);
		EXPECT_FLOAT_EQ(R_ComputeFogDensity(&level, 4, 100, 0, 0, 0), 18);
		level.fogdensity = 50;
		EXPECT_FLOAT_EQ(R_ComputeFogDensity(&level, 8, 100, 0x4080ff, 0, 0), 50);

		// A black fade never bounds fog; two sky ceilings never do.
		Sector a, b;
		a.lightlevel = b.lightlevel = 160;
		a.SetTexture(SECTOR_CEILING, FTexHandle(5)); // neither a sky
		b.SetTexture(SECTOR_CEILING, FTexHandle(6));
		a.Colormap.FadeColor = 0xff000000u;
		b.Colormap.FadeColor = 0;
		EXPECT_FALSE(R_HasFogBoundary(&level, &a, &b, 8));
		level.fogdensity = 0;
		a.Colormap.FadeColor = 0x00400000;
		EXPECT_TRUE(R_HasFogBoundary(&level, &a, &b, 8));
		EXPECT_FALSE(R_HasFogBoundary(&level, &a, &a, 8));
	}

	// The pieces of a view that draw dithered, as "w LINE SIDE" and "f SECTOR PLANE CONTROLLED".
	std::vector<std::string> DitheredPieces(const HWDrawInfo *di)
	{
		std::vector<std::string> out;
		for (const HWItemList &list : di->Lists)
			for (const HWItemList::Item &item : list.items)
				if (item.kind == HWItemList::ItemWall && di->Walls[item.index].dither)
				{
					const Seg *seg = di->Walls[item.index].seg;
					out.push_back("w " + std::to_string(seg->linedef->Index()) + " " +
					              std::to_string(seg->sidedef == seg->linedef->sidedef[0] ? 0 : 1));
				}
				else if (item.kind == HWItemList::ItemFlat && di->Flats[item.index].dither)
				{
					const HWFlatPiece &f = di->Flats[item.index];
					out.push_back("f " + std::to_string(f.sector->Index()) + " " + std::to_string(f.plane) +
					              " " + std::to_string(f.controlFloor != nullptr));
				}
		return out;
	}

	// A camera whose view position keeps its sector (flag 8) watches its tracked actor: with
	// r_dithertransparency the surfaces between the eye and that actor, and only those, are
	// marked; the view built next draws each of them dithered once and takes the mark, so a view
	// built after it draws nothing dithered. Without the setting, or without the flag, nothing
	// is marked.
	TEST_F(HardwareFloors, DitheredOccludersAreExactlyWhatStandsBeforeTheWatchedActor)
	{
		FLevelLocals pillar;
		hwfloors::SetupFloorsLevel(pillar, "MAP03");
		ASSERT_EQ(pillar.sectors.Size(), 1u);
		struct Case
		{
			const char *name;
			FLevelLocals *level;
			DVector3 eye, watched;
			double yaw;
			std::vector<const Side *> sides;
			std::vector<const Secplane *> planes;
			std::vector<std::string> pieces;
			// An orthographic camera (view-position flag 16) whose anchor lies this far from the eye.
			DVector3 anchor = DVector3(0, 0, 0);
		};
		F3DFloor *floor = Level->sectors[1].e->ffloors[0];
		const std::vector<Case> cases = {
		    // South of the block looking north at a monster beyond it: the block's south face.
		    {"behind the block",
		     &pillar,
		     DVector3(256, 64, 41),
		     DVector3(256, 480, 0),
		     90,
		     {pillar.lines[4].sidedef[0]},
		     {},
		     {"w 4 0"}},
		    // From high in room A down at a thing under B's 3D floor: the floor's top plane.
		    {"under the 3D floor",
		     Level,
		     DVector3(128, 128, 200),
		     DVector3(384, 128, 0),
		     0,
		     {},
		     {floor->top.plane},
		     {"f 1 0 1"}},
		    // In plain sight: nothing.
		    {"in sight", &pillar, DVector3(256, 64, 41), DVector3(256, 160, 0), 90, {}, {}, {}},
		    // The same, orthographic with the anchor 40 units south: the traces start five times
		    // that north of the thing, beyond the block, whose north face they meet. That face is
		    // turned away from the eye: undrawn, it keeps its mark.
		    {"orthographic",
		     &pillar,
		     DVector3(256, 64, 41),
		     DVector3(256, 160, 0),
		     90,
		     {pillar.lines[6].sidedef[0]},
		     {},
		     {},
		     DVector3(0, -40, 0)},
		};
		for (const Case &c : cases)
		{
			SCOPED_TRACE(c.name);
			FLevelLocals *level = c.level;
			AActor *camera = worldtest::LinkedThing(level, c.eye.X, c.eye.Y, 0);
			AActor *watched = worldtest::LinkedThing(level, c.watched.X, c.watched.Y, c.watched.Z);
			auto *viewPos = new DViewPosition;
			camera->ViewPos = viewPos;
			camera->tracer = watched;
			FRenderViewpoint vp;
			vp.Pos = c.eye;
			vp.CameraOrigin = c.eye + c.anchor;
			vp.Yaw = c.yaw;
			vp.sector = level->PointInSector(c.eye.X, c.eye.Y);
			vp.ViewLevel = level;
			vp.ViewActor = camera;
			HWDitherMarks &marks = HW_DitherMarks();
			auto marked =
			    [&](const std::vector<const Side *> &sides, const std::vector<const Secplane *> &planes)
			{
				for (const Side &side : level->sides)
					EXPECT_EQ(marks.SideMarked(&side), std::count(sides.begin(), sides.end(), &side) > 0)
					    << "side " << (&side - &level->sides[0]);
				for (const Sector &sector : level->sectors)
					for (const Secplane *plane : {&sector.floorplane, &sector.ceilingplane})
						EXPECT_EQ(marks.PlaneMarked(plane),
						          std::count(planes.begin(), planes.end(), plane) > 0)
						    << "sector " << sector.Index();
			};
			*r_dithertransparency = true;
			HW_MarkMainViewOccluders(vp);
			EXPECT_TRUE(marks.Empty()) << "marked for a camera that does not ask for it";
			viewPos->ViewFlags = c.anchor.LengthSquared() == 0 ? 8 : 8 | 16;
			*r_dithertransparency = false;
			HW_MarkMainViewOccluders(vp);
			EXPECT_TRUE(marks.Empty()) << "marked with r_dithertransparency off";
			*r_dithertransparency = true;
			for (bool worker : {false, true})
			{
				SCOPED_TRACE(worker ? "worker" : "one thread");
				*gl_multithread = worker;
				HW_MarkMainViewOccluders(vp);
				marked(c.sides, c.planes);
				for (int view = 0; view < 2; view++)
				{
					HWDrawInfo *di = HWDrawInfo::Acquire(&Context, level, vp);
					HW_PerspectiveMatrix(di->VPUniforms.ProjectionMatrix, 90, 4.0 / 3);
					di->BuildScene(State);
					EXPECT_EQ(DitheredPieces(di), view == 0 ? c.pieces : std::vector<std::string>{}) << view;
					di->Release();
					if (c.pieces.size() == c.sides.size() + c.planes.size())
						EXPECT_TRUE(marks.Empty());
					else
						marked(c.sides, c.planes);
				}
			}
			*r_dithertransparency = false;
			HW_MarkMainViewOccluders(vp);
			camera->ViewPos = nullptr;
			viewPos->Destroy();
			camera->Destroy();
			watched->Destroy();
		}
		pillar.Thinkers.DestroyAllThinkers(false);
		pillar.FreeLevel(true);
	}

	// The walk's candidates: a monster hidden from the eye by the block but in sight of the
	// console player's body is traced for once the walk is done; the block's face it marks was
	// filed before, so it takes the mark when it is drawn.
	TEST_F(HardwareFloors, AMonsterInSightOfThePlayerMarksTheWallHidingItWhenTheWalkEnds)
	{
		FLevelLocals pillar;
		hwfloors::SetupFloorsLevel(pillar, "MAP03");
		ASSERT_EQ(pillar.sectors.Size(), 1u);
		AActor *camera = worldtest::LinkedThing(&pillar, 256, 64, 0);
		AActor *body = worldtest::LinkedThing(&pillar, 500, 64, 0);
		AActor *monster = worldtest::LinkedThing(&pillar, 480, 480, 0);
		// Linked into its sector's render list as a thing drawn at its own radius.
		monster->UnlinkFromWorld(nullptr);
		monster->renderradius = 0;
		monster->LinkToWorld(nullptr);
		auto *viewPos = new DViewPosition;
		viewPos->ViewFlags = 8;
		camera->ViewPos = viewPos;
		camera->tracer = body;
		AActor *const oldBody = players[consoleplayer].mo;
		players[consoleplayer].mo = body;
		FRenderViewpoint vp;
		vp.Pos = vp.CameraOrigin = DVector3(256, 64, 41);
		vp.Yaw = 60;
		vp.sector = pillar.PointInSector(256, 64);
		vp.ViewLevel = &pillar;
		vp.ViewActor = camera;
		const Side *face = pillar.lines[4].sidedef[0];
		HWDitherMarks &marks = HW_DitherMarks();
		*r_dithertransparency = true;
		for (bool isMonster : {false, true})
			for (bool worker : {false, true})
			{
				SCOPED_TRACE(std::string(isMonster ? "monster" : "thing") +
				             (worker ? ", worker" : ", one thread"));
				*gl_multithread = worker;
				if (isMonster)
					monster->flags3 |= AF3_ISMONSTER;
				else
					monster->flags3 &= ~AF3_ISMONSTER;
				HW_MarkMainViewOccluders(vp);
				EXPECT_TRUE(marks.Empty()) << "the body in plain sight marked something";
				HWDrawInfo *di = HWDrawInfo::Acquire(&Context, &pillar, vp);
				HW_PerspectiveMatrix(di->VPUniforms.ProjectionMatrix, 90, 4.0 / 3);
				di->BuildScene(State);
				EXPECT_EQ(marks.SideMarked(face), isMonster);
				std::vector<const HWWallPiece *> pieces = WallsOf(di, 4);
				ASSERT_EQ(pieces.size(), 1u);
				EXPECT_FALSE(pieces[0]->dither);
				pieces[0]->Draw(di, State);
				EXPECT_TRUE(marks.Empty());
				di->Release();
			}
		*r_dithertransparency = false;
		HW_MarkMainViewOccluders(vp);
		players[consoleplayer].mo = oldBody;
		camera->ViewPos = nullptr;
		viewPos->Destroy();
		pillar.Thinkers.DestroyAllThinkers(false);
		pillar.FreeLevel(true);
	}

	// A wall left marked to draw dithered (its mark was made for an earlier view) shows what
	// stands behind it, so it must not hide that from the walk: the room's north wall, wholly
	// behind the block seen from the south, is reached once the block's face is marked.
	TEST_F(HardwareFloors, AWallMarkedToDrawDitheredHidesNothingBehindIt)
	{
		FLevelLocals pillar;
		hwfloors::SetupFloorsLevel(pillar, "MAP03");
		ASSERT_EQ(pillar.sectors.Size(), 1u);
		HWDitherMarks &marks = HW_DitherMarks();
		for (bool worker : {false, true})
			for (bool marked : {false, true})
			{
				SCOPED_TRACE(std::string(marked ? "marked" : "plain") +
				             (worker ? ", worker" : ", one thread"));
				*gl_multithread = worker;
				marks.Reset(&pillar);
				if (marked) marks.MarkSide(pillar.lines[4].sidedef[0]);
				FRenderViewpoint vp;
				vp.Pos = DVector3(256, 64, 41);
				vp.Yaw = 90;
				vp.sector = pillar.PointInSector(256, 64);
				vp.ViewLevel = &pillar;
				HWDrawInfo *di = HWDrawInfo::Acquire(&Context, &pillar, vp);
				HW_PerspectiveMatrix(di->VPUniforms.ProjectionMatrix, 90, 4.0 / 3);
				di->BuildScene(State);
				EXPECT_EQ(WallsOf(di, 4).size(), 1u);
				EXPECT_EQ(WallsOf(di, 1).empty(), !marked);
				di->Release();
			}
		marks.Reset(nullptr);
		pillar.FreeLevel(true);
	}
} // namespace

EXTERN_CVAR(Int, lm_max_updates);
EXTERN_CVAR(Int, lm_background_updates);
EXTERN_CVAR(Bool, lm_dynamic);
EXTERN_CVAR(Bool, lm_always_update);

namespace
{
	// A lightmapped level's tiles as the hardware scene sees them: one per side's middle part
	// (slot 1) and per subsector's floor and ceiling (slot 0), numbered in that order, in the
	// level's slot lists; the level's own slots are put back afterwards.
	struct FSceneTiles
	{
		FLevelLocals &level;
		LevelMesh mesh;
		std::vector<int32_t> savedSlots;
		std::vector<int> sideTile, floorTile, ceilingTile;

		explicit FSceneTiles(FLevelLocals &l) : level(l)
		{
			savedSlots.assign(level.lightmapTileIndexes.begin(), level.lightmapTileIndexes.end());
			auto add = [&]
			{
				AtlasTile tile;
				tile.Width = tile.Height = 8;
				mesh.Tiles.Push(tile);
				return int(mesh.Tiles.Size()) - 1;
			};
			for (Side &side : level.sides)
			{
				sideTile.push_back(add());
				side.lightmapTiles[1] = side.lightmapTiles[2] = sideTile.back();
			}
			for (Subsector &sub : level.subsectors)
			{
				floorTile.push_back(add());
				ceilingTile.push_back(add());
				sub.lightmapTilesFloor[0] = floorTile.back();
				sub.lightmapTilesCeiling[0] = ceilingTile.back();
			}
			level.lightmapMesh = &mesh;
			level.lightmapsEnabled = 1;
		}
		~FSceneTiles()
		{
			level.lightmapMesh = nullptr;
			level.lightmapsEnabled = 0;
			std::copy(savedSlots.begin(), savedSlots.end(), level.lightmapTileIndexes.begin());
		}
		void SetWaiting(bool waiting)
		{
			for (AtlasTile &tile : mesh.Tiles)
				tile.NeedsUpdate = waiting;
		}
		int IndexOf(const AtlasTile *tile) const { return int(tile - &mesh.Tiles[0]); }
		std::set<int> Listed(const HWDrawInfo *di) const
		{
			std::set<int> listed;
			for (const AtlasTile *tile : di->VisibleTiles)
				listed.insert(IndexOf(tile));
			return listed;
		}
	};
} // namespace

// What a view asks to be baked: of the tiles it shows, those waiting for a bake (up to
// lm_max_updates) and those that must be baked now (a moving wall's, a sector's that asks for it
// while lm_dynamic is on, or any with lm_always_update), which it marks; the tiles of a portal's
// view go to the outermost view.
TEST_F(HardwareFloors, AViewAsksToBakeTheWaitingTilesItShowsAndThoseThatMustBakeNow)
{
	FSceneTiles tiles(*Level);
	const int maxUpdates = *lm_max_updates;
	tiles.SetWaiting(true);
	HWDrawInfo *di = View(128, 128, 41, 0);
	// The pieces of middle parts show their side's tile.
	std::set<int> shown, shownWalls;
	for (const HWWallPiece &wall : di->Walls)
		if (wall.floorSide == nullptr && wall.seg != nullptr && wall.seg->sidedef != nullptr &&
		    wall.part == HWWallPiece::PartMiddle)
			shownWalls.insert(tiles.sideTile[size_t(wall.seg->sidedef->Index())]);
	ASSERT_FALSE(shownWalls.empty());
	shown = shownWalls;
	std::set<int> shownSectors;
	for (const HWFlatPiece &flat : di->Flats)
		shownSectors.insert(flat.sector->Index());
	for (const Subsector &sub : Level->subsectors)
	{
		if (shownSectors.count(sub.sector->Index()) == 0) continue;
		shown.insert(tiles.floorTile[size_t(sub.Index())]);
		shown.insert(tiles.ceilingTile[size_t(sub.Index())]);
	}
	ASSERT_GT(shown.size(), 4u);
	EXPECT_EQ(tiles.Listed(di), shown) << "every tile of what the view shows, and no other";
	di->Release();

	// Nothing waits: only what must bake now, marked for it.
	tiles.SetWaiting(false);
	AtlasTile &moving = tiles.mesh.Tiles[unsigned(*shownWalls.begin())];
	moving.AlwaysUpdate = 2;
	AtlasTile &asking = tiles.mesh.Tiles[unsigned(*shown.rbegin())];
	ASSERT_NE(&asking, &moving);
	asking.AlwaysUpdate = 1;
	struct Case
	{
		const char *what;
		bool dynamic, always;
		int maxUpdates;
		size_t listed;
	};
	const Case cases[] = {
	    {"the moving wall and the sector that asks", true, false, 128, 2},
	    {"without lm_dynamic only the moving wall", false, false, 128, 1},
	    {"lm_max_updates 0 leaves what must bake", true, false, 0, 2},
	    {"lm_always_update: everything shown", true, true, 0, shown.size()},
	};
	for (const Case &c : cases)
	{
		SCOPED_TRACE(c.what);
		tiles.SetWaiting(false);
		*lm_dynamic = c.dynamic;
		*lm_always_update = c.always;
		*lm_max_updates = c.maxUpdates;
		di = View(128, 128, 41, 0);
		const std::set<int> listed = tiles.Listed(di);
		EXPECT_EQ(listed.size(), c.listed);
		EXPECT_EQ(listed.count(tiles.IndexOf(&moving)), 1u);
		for (int t : listed)
			EXPECT_TRUE(tiles.mesh.Tiles[unsigned(t)].NeedsUpdate) << t;
		di->Release();
	}
	*lm_dynamic = true;
	*lm_always_update = false;

	// With lm_max_updates 2 and everything waiting, two of the static tiles and the must ones.
	*lm_max_updates = 2;
	tiles.SetWaiting(true);
	di = View(128, 128, 41, 0);
	int statics = 0;
	for (const AtlasTile *tile : di->VisibleTiles)
		statics += tile->AlwaysUpdate == 0;
	EXPECT_LE(statics, 2);
	EXPECT_EQ(tiles.Listed(di).count(tiles.IndexOf(&moving)), 1u);

	// A portal's view collects into the outermost one.
	HWDrawInfo *inner = HWDrawInfo::Acquire(&Context, Level, di->Viewpoint);
	EXPECT_EQ(inner->Outer, di);
	const size_t before = di->VisibleTiles.size();
	inner->AddLightmapTile(tiles.IndexOf(&moving));
	inner->AddLightmapTile(-1);
	EXPECT_TRUE(inner->VisibleTiles.empty());
	EXPECT_EQ(di->VisibleTiles.size(), before + 1);
	inner->Release();
	Context.CurrentView = di;
	di->Release();
	*lm_max_updates = maxUpdates;
	moving.AlwaysUpdate = asking.AlwaysUpdate = 0;
}

namespace
{
	using hwtests::FSceneLight;

	// A render state that keeps the light lists a draw uploads.
	struct FLightKeepingState : FRecordingRenderState
	{
		int UploadLights(const FDynLightData &lights) override
		{
			Uploaded = lights;
			return 0;
		}
		FDynLightData Uploaded;
		// How many of the uploaded records are lit in each of red, green and blue.
		std::array<int, 3> Channels() const
		{
			std::array<int, 3> lit = {};
			for (const std::vector<float> &list : Uploaded.arrays)
				for (size_t r = 0; r + 16 <= list.size(); r += 16)
					for (int c = 0; c < 3; c++)
						lit[size_t(c)] += list[r + 4 + size_t(c)] > 0;
			return lit;
		}
	};
} // namespace

// The dynamic-light switch off leaves the surfaces of a level without lightmaps unlit; a
// lightmapped level, whose lights the game keeps with the switch off, still lights them.
TEST_F(HardwareFloors, WithTheLightSwitchOffOnlyALightmappedLevelsSurfacesTakeLights)
{
	FSceneLight plain(*Level, DVector3(40, 140, 40), 1, 0);
	std::unique_ptr<FBaseCVar> made;
	FBaseCVar *lights = FindConsoleVariable("gl_lights");
	if (lights == nullptr)
		lights = (made = std::unique_ptr<FBaseCVar>(C_CreateCVar("gl_lights", CVAR_Bool, 0))).get();
	lights->SetValueFrom(UCVarValue{.Int = 0}, CVAR_Int);
	for (const bool lightmapped : {false, true})
	{
		SCOPED_TRACE(lightmapped ? "a lightmapped level" : "a level without lightmaps");
		std::unique_ptr<FSceneTiles> tiles;
		if (lightmapped) tiles = std::make_unique<FSceneTiles>(*Level);
		HWDrawInfo *di = View(128, 128, 41, 180);
		EXPECT_EQ(HW_ViewHasDynamicLights(di), lightmapped);
		di->Release();
	}
	lights->SetValueFrom(UCVarValue{.Int = 1}, CVAR_Int);
}

// A light baked into the lightmap (flag 0x200) is in the lightmap of every wall and flat that
// shows its tile: their dynamic lights leave it out, and keep the lights that are not baked. On
// a level without lightmaps, and on a plane drawn without its tiles, the baked light is a
// dynamic light like any other.
TEST_F(HardwareFloors, ALightmappedWallOrFlatLeavesOutTheBakedLightsAndKeepsTheOthers)
{
	// Room A, near its west wall (line 0) and above its floor.
	FSceneLight baked(*Level, DVector3(40, 128, 40), 0, 0x200), plain(*Level, DVector3(40, 140, 40), 1, 0);
	const struct
	{
		const char *what;
		bool lightmapped, drawnWithTiles;
		int bakedLit;
	} cases[] = {
	    {"a level without lightmaps", false, false, 1},
	    {"a lightmapped level", true, true, 0},
	    {"a plane drawn without its tiles", true, false, 1},
	};
	for (const auto &c : cases)
	{
		SCOPED_TRACE(c.what);
		std::unique_ptr<FSceneTiles> tiles;
		if (c.lightmapped) tiles = std::make_unique<FSceneTiles>(*Level);
		HWDrawInfo *di = View(128, 128, 41, 180);
		const HWWallPiece *wall = nullptr;
		for (const HWWallPiece *w : WallsOf(di, 0))
			if (w->part == HWWallPiece::PartMiddle) wall = w;
		const HWFlatPiece *floor = nullptr;
		for (const HWFlatPiece *f : FlatsOf(di, 0))
			if (f->plane == SECTOR_FLOOR && f->controlFloor == nullptr) floor = f;
		ASSERT_NE(wall, nullptr);
		ASSERT_NE(floor, nullptr);
		EXPECT_EQ(wall->LightmapTile(di) != nullptr, c.lightmapped);

		FLightKeepingState state;
		lsWallsProcessed = lsWallsRendered = lsFlatsProcessed = lsFlatsRendered = 0;
		if (c.drawnWithTiles || !c.lightmapped)
		{
			ASSERT_GE(HW_GatherWallLights(di, state, *wall), 0);
			EXPECT_EQ(state.Channels(), (std::array<int, 3>{c.bakedLit, 1, 0})) << "the wall";
			// The lightstats page counts the wall as looked at and lit.
			EXPECT_EQ(lsWallsProcessed, 1);
			EXPECT_EQ(lsWallsRendered, 1);
		}
		state.Uploaded.Clear();
		ASSERT_GE(HW_GatherFlatLights(di, state, *floor, c.drawnWithTiles ? Level->lightmapMesh : nullptr),
		          0);
		EXPECT_EQ(state.Channels(), (std::array<int, 3>{c.bakedLit, 1, 0})) << "the floor";
		EXPECT_EQ(lsFlatsProcessed, 1);
		EXPECT_EQ(lsFlatsRendered, 1);
		di->Release();
	}
}

// The decals of a side are lit once, by the lights of the side's links that reach where they
// lie: a light beside them is taken (leaving it out when it is baked into the lightmap they show),
// and decals far along the line from it take none.
TEST_F(HardwareFloors, ASidesDecalsTakeTheLightsOfItsLinksThatReachThem)
{
	FSceneLight baked(*Level, DVector3(40, 128, 40), 0, 0x200), plain(*Level, DVector3(40, 140, 40), 1, 0);
	HWDrawInfo *di = View(128, 128, 41, 180);
	const HWWallPiece *wall = nullptr;
	for (const HWWallPiece *w : WallsOf(di, 0))
		if (w->part == HWWallPiece::PartMiddle) wall = w;
	ASSERT_NE(wall, nullptr);
	const Side *side = wall->seg->sidedef;
	ASSERT_NE(side->lighthead, nullptr);
	// A decal over the whole wall, with its corners as HWDecalPiece keeps them; and one placed
	// as far along the line beyond the wall's second end.
	auto decalAt = [&](float shift)
	{
		HWDecalPiece piece;
		const float dx = wall->x2 - wall->x1, dy = wall->y2 - wall->y1;
		const float length = std::sqrt(dx * dx + dy * dy);
		const float ux = dx / length * shift, uy = dy / length * shift;
		const float ends[2][2] = {{wall->x1 + ux, wall->y1 + uy}, {wall->x2 + ux, wall->y2 + uy}};
		for (int e = 0; e < 2; e++)
		{
			float *lb = piece.vertices[e * 2], *lt = piece.vertices[e * 2 + 1];
			lb[0] = lt[0] = ends[e][0];
			lb[1] = lt[1] = ends[e][1];
			lb[2] = wall->zbottom[e];
			lt[2] = wall->ztop[e];
		}
		return piece;
	};
	FLightKeepingState state;
	HWDecalPiece near[2] = {decalAt(0), decalAt(0)};
	ASSERT_GE(HW_GatherDecalLights(di, state, side, near, 2), 0);
	EXPECT_EQ(state.Channels(), (std::array<int, 3>{1, 1, 0})) << "both lights, once each";
	state.Uploaded.Clear();
	near[1].lightmapTile = 0;
	ASSERT_GE(HW_GatherDecalLights(di, state, side, near, 2), 0);
	EXPECT_EQ(state.Channels(), (std::array<int, 3>{0, 1, 0})) << "the baked light is in the lightmap";
	const HWDecalPiece far = decalAt(2000);
	EXPECT_EQ(HW_GatherDecalLights(di, state, side, &far, 1), -1);
	EXPECT_EQ(HW_GatherDecalLights(di, state, nullptr, near, 2), -1);
	di->Release();
}

// Before it draws, an outermost view that asks for fewer than lm_background_updates tiles takes
// waiting tiles it does not see, in the mesh's order, until it has that many of those that bake
// only when asked (tiles that bake again by themselves, met on the way, go after them and are
// cut first); a portal's view adds none.
TEST_F(HardwareFloors, AViewFillsItsBakeBudgetWithWaitingTilesItDoesNotSee)
{
	FSceneTiles tiles(*Level);
	const int budget = *lm_background_updates;
	ASSERT_GE(tiles.mesh.Tiles.Size(), 20u);
	auto request =
	    [&](std::initializer_list<int> waiting, std::initializer_list<int> updating, int background)
	{
		tiles.SetWaiting(false);
		for (AtlasTile &tile : tiles.mesh.Tiles)
			tile.AlwaysUpdate = 0;
		for (int t : waiting)
			tiles.mesh.Tiles[unsigned(t)].NeedsUpdate = true;
		for (int t : updating)
			tiles.mesh.Tiles[unsigned(t)].AlwaysUpdate = 2;
		*lm_background_updates = background;
		FRenderViewpoint vp;
		vp.Pos = DVector3(-10000, -10000, 0);
		HWDrawInfo *di = HWDrawInfo::Acquire(&Context, Level, vp);
		di->RequestLightmapTiles();
		std::vector<int> listed;
		for (const AtlasTile *tile : di->VisibleTiles)
			listed.push_back(tiles.IndexOf(tile));
		di->Release();
		return listed;
	};
	EXPECT_EQ(request({1, 3, 5}, {}, 8), (std::vector<int>{1, 3, 5}));
	EXPECT_EQ(request({0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, {}, 4), (std::vector<int>{0, 1, 2, 3}));
	EXPECT_EQ(request({0, 1, 2, 3}, {}, 0), (std::vector<int>{})) << "no budget, no tile";
	// Tile 1 bakes by itself: the walk goes on to four of the others, which come first.
	EXPECT_EQ(request({0, 1, 2, 3, 4, 5, 6}, {1}, 4), (std::vector<int>{0, 2, 3, 4}));
	EXPECT_EQ(request({0, 1, 2}, {1}, 4), (std::vector<int>{0, 2, 1}));

	// A view inside another adds nothing of its own.
	*lm_background_updates = 8;
	tiles.SetWaiting(true);
	FRenderViewpoint vp;
	vp.Pos = DVector3(-10000, -10000, 0);
	HWDrawInfo *outer = HWDrawInfo::Acquire(&Context, Level, vp);
	HWDrawInfo *inner = HWDrawInfo::Acquire(&Context, Level, vp);
	inner->RequestLightmapTiles();
	EXPECT_TRUE(inner->VisibleTiles.empty());
	inner->Release();
	Context.CurrentView = outer;
	outer->Release();
	*lm_background_updates = budget;
}

// On a lightmapped level a 3D floor's side takes the tile its line's other side keeps for that
// floor, the floor's top and bottom the tiles their subsectors keep by plane record (the top
// with the ceilings, the bottom with the floors, at the floor's place + 1), and a wall decal the
// tile of the wall part it lies on (a full-bright one none); the views ask for those tiles too.
TEST_F(HardwareFloors, A3DFloorsSideAndPlanesAndWallDecalsTakeTheirLightmapTiles)
{
	FSceneTiles tiles(*Level);
	Sector &b = Level->sectors[1];
	F3DFloor *floor = b.e->ffloors[0];
	auto add = [&]
	{
		tiles.mesh.Tiles.Push(AtlasTile());
		return int(tiles.mesh.Tiles.Size()) - 1;
	};
	// B's sides keep their 3D floor's side tiles; B's subsectors its planes' tiles.
	std::map<const Side *, int> sideTiles;
	for (Side &side : Level->sides)
	{
		if (side.sector != &b || side.numLightmapTiles < 5) continue;
		side.lightmapTiles[4] = add();
		sideTiles[&side] = side.lightmapTiles[4];
	}
	std::map<const Subsector *, std::pair<int, int>> planeTiles; // bottom, top
	for (Subsector &sub : Level->subsectors)
	{
		if (sub.sector != &b || sub.numLightmapTilesFloor < 2) continue;
		sub.lightmapTilesFloor[1] = add();
		sub.lightmapTilesCeiling[1] = add();
		planeTiles[&sub] = {sub.lightmapTilesFloor[1], sub.lightmapTilesCeiling[1]};
	}
	ASSERT_FALSE(sideTiles.empty());
	ASSERT_FALSE(planeTiles.empty());
	tiles.SetWaiting(true);

	HWDrawInfo *di = View(128, 128, 41, 0);
	int sides = 0;
	for (const HWWallPiece *w : WallsOf(di, 2))
	{
		if (w->floorSide != floor) continue;
		sides++;
		const Line *line = w->seg->linedef;
		const Side *other = line->sidedef[0] == w->seg->sidedef ? line->sidedef[1] : line->sidedef[0];
		ASSERT_EQ(sideTiles.count(other), 1u);
		const AtlasTile *tile = w->LightmapTile(di);
		ASSERT_NE(tile, nullptr);
		EXPECT_EQ(tiles.IndexOf(tile), sideTiles[other]);
		EXPECT_EQ(tiles.Listed(di).count(sideTiles[other]), 1u) << "the view asks for it";
	}
	EXPECT_EQ(sides, 1);
	di->Release();

	for (const bool above : {true, false})
	{
		SCOPED_TRACE(above ? "its top from above" : "its bottom from below");
		di = View(384, 128, above ? 137 : 41, 90);
		int planes = 0;
		for (const HWFlatPiece *f : FlatsOf(di, 1))
		{
			if (f->controlFloor == nullptr) continue;
			for (const auto &[sub, pair] : planeTiles)
			{
				planes++;
				EXPECT_EQ(f->LightmapTileIn(sub), above ? pair.second : pair.first);
				EXPECT_EQ(tiles.Listed(di).count(pair.first), 1u);
				EXPECT_EQ(tiles.Listed(di).count(pair.second), 1u);
			}
		}
		EXPECT_GT(planes, 0);
		di->Release();
	}

	// A decal on line 0's middle part, and a full-bright one beside it.
	Side *side = Level->lines[0].sidedef[0];
	std::vector<std::unique_ptr<DBaseDecal, void (*)(DBaseDecal *)>> decals;
	for (uint32_t flags : {0u, 0x10u})
	{
		decals.emplace_back(new DBaseDecal,
		                    [](DBaseDecal *d)
		                    {
			                    d->UnlinkFromSide();
			                    d->ObjectFlags |= OF_FreeAllowed;
			                    delete d;
		                    });
		DBaseDecal *d = decals.back().get();
		d->PicNum = FTexHandle(TexMan.CheckForTexture("BROWN1", ETextureUse::Wall));
		d->LeftDistance = flags != 0 ? 0.25 : 0.5;
		d->WallZ = -100;
		d->RenderFlags = DECAL_RelativeMiddle | flags;
		d->RenderStyle = LegacyRenderStyle(1);
		d->LinkToSide(side);
	}
	di = View(128, 128, 41, 180);
	ASSERT_EQ(di->Decals.size(), 2u);
	for (const HWDecalPiece &p : di->Decals)
	{
		const bool bright = (p.decal->RenderFlags & 0x10) != 0;
		EXPECT_EQ(p.lightmapTile, bright ? -1 : tiles.sideTile[size_t(side->Index())]) << bright;
	}
	di->Release();
}

// E (far east) made a portal group of its own, linked to B's group at an offset that puts
// (3200, 200) in E at (384, 200) in B: what a linked floor or ceiling portal between them gives.
// `thing` is entered in B's list of things seen across its portals, as the play code enters a
// thing whose body reaches through such a portal. Undone when the value goes.
struct LinkedGroups
{
	LinkedGroups(FLevelLocals *level, AActor *thing) : Level(level), Thing(thing), Saved(level->Displacements)
	{
		Sector &e = level->sectors[5];
		e.PortalGroup = 1;
		level->Displacements.Create(2);
		level->Displacements.At(1, 0).offset = DVector2(384 - 3200, 0);
		level->Displacements.At(0, 1).offset = DVector2(3200 - 384, 0);
		Sector &b = level->sectors[1];
		thing->SectorPortalNodes = AddSecnode(&b, thing, thing->SectorPortalNodes, b.sectorportal_thinglist);
	}
	~LinkedGroups()
	{
		ClearSecnodeList(&Thing->SectorPortalNodes, &Sector::sectorportal_thinglist);
		Level->sectors[5].PortalGroup = 0;
		Level->Displacements = Saved;
	}
	FLevelLocals *Level;
	AActor *Thing;
	FGroupOffsetTable Saved;
};

// A thing standing in E that reaches into B across the linked portal is drawn in B's view at its
// place on B's side, lit as B: by B's own list of things when the walk reaches B (B holds no
// thing of its own), and by the sector's processing alone.
TEST_F(HardwareFloors, AThingBeyondALinkedPortalIsDrawnAtItsPlaceOnThisSideInThisSidesLight)
{
	AActor *thing = PictureAt(Level, 3200, 200, 0, 1);
	ASSERT_EQ(thing->CurSector, &Level->sectors[5]);
	Sector &b = Level->sectors[1], &e = Level->sectors[5];
	const int16_t oldLight[2] = {b.lightlevel, e.lightlevel};
	b.lightlevel = 200;
	e.lightlevel = 96;
	{
		LinkedGroups linked(Level, thing);
		const DVector3 pos = thing->pos, prev = thing->Prev;
		const auto found = [thing](const HWDrawInfo *di)
		{
			std::vector<const HWSpritePiece *> out;
			for (const HWSpritePiece &p : di->Sprites)
				if (p.actor == thing) out.push_back(&p);
			return out;
		};
		for (const bool walked : {true, false})
		{
			SCOPED_TRACE(walked ? "walked" : "the sector alone");
			HWDrawInfo *di = nullptr;
			if (walked)
				di = View(384, 64, 41, 90);
			else
			{
				di = HWDrawInfo::Acquire(&Context, Level, EyeInB(41));
				HWSpritePiece::FromSector(di, State, &b);
			}
			const std::vector<const HWSpritePiece *> pieces = found(di);
			ASSERT_EQ(pieces.size(), 1u);
			EXPECT_FLOAT_EQ(pieces[0]->x, 384);
			EXPECT_FLOAT_EQ(pieces[0]->y, 200);
			EXPECT_EQ(pieces[0]->lightlevel, 200);
			di->Release();
		}
		EXPECT_EQ(thing->pos, pos) << "drawing leaves the thing where it stands";
		EXPECT_EQ(thing->Prev, prev);
	}
	b.lightlevel = oldLight[0];
	e.lightlevel = oldLight[1];
	thing->Destroy();
}

// The camera's own body is kept out of its view where the eye stands at it, also when the body
// stands beyond a linked portal and is seen across it, or when its head reaches through a linked
// ceiling over it; shown where the view asks, or where the eye stands elsewhere.
TEST_F(HardwareFloors, TheCamerasOwnBodyIsHiddenAtTheEyeOnEitherSideOfALinkedPortal)
{
	Sector &b = Level->sectors[1];
	BCeilingPortal portal(Level, 48);
	const struct
	{
		const char *what;
		bool acrossPortal, isCamera, showsViewer, eyeOffset, linkedCeiling;
		double height;
		DVector2 eye; // the camera's place in the view
		bool drawn;
	} cases[] = {
	    {"another thing across", true, false, false, false, false, 16, {384, 200}, true},
	    {"camera across, eye at it", true, true, false, false, false, 16, {384, 200}, false},
	    {"camera across, shown", true, true, true, false, false, 16, {384, 200}, true},
	    {"camera across, eye set off", true, true, false, true, false, 16, {384, 64}, false},
	    {"camera across, eye elsewhere", true, true, false, false, false, 16, {384, 64}, true},
	    {"camera here, eye at it", false, true, false, false, false, 16, {384, 200}, false},
	    {"camera here, eye elsewhere", false, true, false, false, false, 16, {384, 64}, true},
	    {"camera's head through the linked ceiling", false, true, false, false, true, 16, {384, 64}, false},
	    {"camera under the linked ceiling", false, true, false, false, true, 4, {384, 64}, true},
	};
	for (const auto &c : cases)
	{
		SCOPED_TRACE(c.what);
		AActor *thing =
		    c.acrossPortal ? PictureAt(Level, 3200, 200, 40, 1) : PictureAt(Level, 384, 200, 40, 1);
		thing->Height = c.height;
		if (c.linkedCeiling)
			portal.Open(PLANEF_LINKED);
		else
			portal.Close();
		{
			std::optional<LinkedGroups> linked;
			if (c.acrossPortal) linked.emplace(Level, thing);
			FRenderViewpoint vp = EyeInB(41);
			vp.ViewActor = c.isCamera ? thing : nullptr;
			vp.DrawCameraActor = c.showsViewer;
			vp.EyeOffset = c.eyeOffset;
			vp.CameraOrigin = DVector3(c.eye.X, c.eye.Y, 41);
			HWDrawInfo *di = HWDrawInfo::Acquire(&Context, Level, vp);
			HWSpritePiece::FromSector(di, State, &b);
			// A picture reaching across B's light bands is one piece per band.
			int count = 0;
			for (const HWSpritePiece &p : di->Sprites)
				count += p.actor == thing;
			EXPECT_EQ(count > 0, c.drawn) << count;
			di->Release();
		}
		thing->Destroy();
	}
}

// A missile of the view's actor is hidden while it is still near the eye; once drawn clear of
// it, it is drawn again when it comes back. The mark that says so is the renderer's own: the
// missile's flags, which savegames and scripts see, are left as they were.
TEST_F(HardwareFloors, AMissileDrawnOnceClearOfItsShootersEyeIsShownWhenItComesBack)
{
	AActor *shooter = PictureAt(Level, 384, 64, 0, 1);
	AActor *missile = PictureAt(Level, 384, 70, 40, 1);
	missile->flags |= AF1_MISSILE;
	missile->target = shooter;
	missile->Vel = DVector3(0, 10, 0);
	missile->Speed = 10;
	const uint32_t flags8 = missile->flags8;
	// The clip distance: the speed within the shooter's radius 16 and twice it, so 16.
	const struct
	{
		double y;
		bool drawn;
	} steps[] = {{70, false}, {75, false}, {100, true}, {70, true}};
	for (const auto &step : steps)
	{
		SCOPED_TRACE(step.y);
		missile->UnlinkFromWorld(nullptr);
		missile->pos.Y = step.y;
		missile->LinkToWorld(nullptr);
		missile->Prev = missile->pos;
		const FRenderViewpoint vp = EyeInB(41, shooter);
		HWDrawInfo *di = HWDrawInfo::Acquire(&Context, Level, vp);
		HWSpritePiece::FromActor(di, State, missile, missile->CurSector);
		EXPECT_EQ(di->Sprites.size(), step.drawn ? 1u : 0u);
		di->Release();
		EXPECT_EQ(missile->flags8, flags8);
	}
	missile->Destroy();
	shooter->Destroy();
}

// A's west wall (0, 0)-(0, 256) and D's east wall (256, 0)-(256, -256) made line portals leading
// to each other, passable: through the first a point moves by (256, -256), through the second
// back. Undone when the value goes.
struct LinkedWalls
{
	explicit LinkedWalls(FLevelLocals *level)
	    : Level(level), West(level->lines[0]),
	      East(level->lines[8]), OldIndex{West.portalindex, East.portalindex},
	      First(level->linePortals.Size())
	{
		for (int i = 0; i < 2; i++)
		{
			FLinePortal portal;
			portal.mOrigin = i == 0 ? &West : &East;
			portal.mDestination = i == 0 ? &East : &West;
			portal.mType = PORTT_LINKED;
			portal.mFlags = PORTF_TYPEINTERACTIVE;
			level->linePortals.Push(portal);
		}
		West.portalindex = int32_t(First);
		East.portalindex = int32_t(First + 1);
	}
	~LinkedWalls()
	{
		West.portalindex = OldIndex[0];
		East.portalindex = OldIndex[1];
		Level->linePortals.Pop();
		Level->linePortals.Pop();
	}
	FLinePortal &Of(const Line &line) { return Level->linePortals[&line == &West ? First : First + 1]; }
	FLevelLocals *Level;
	Line &West, &East;
	int32_t OldIndex[2];
	unsigned First;
};

// A thing standing at a two-way line portal is carried through it into the portal's view (its
// body reaches across the line), at the place the portal takes it to, wherever that lies against
// the view's clip line; its own record is left as it was. A one-way portal carries nothing, and
// the camera's body is not carried from the eye.
TEST_F(HardwareFloors, AThingAtATwoWayLinePortalIsCarriedIntoThePortalsView)
{
	LinkedWalls walls(Level);
	ASSERT_EQ(walls.East.v1->p, DVector2(256, 0));
	const struct
	{
		const char *what;
		bool twoWay, isCamera;
		DVector2 eye;
		bool drawn;
	} cases[] = {
	    {"a thing", true, false, {128, 128}, true},
	    {"one way", false, false, {128, 128}, false},
	    {"the camera, the eye elsewhere", true, true, {128, 128}, true},
	    {"the camera, the eye at it", true, true, {10, 128}, false},
	    {"the camera, the eye where the portal takes it", true, true, {266, -128}, false},
	};
	for (const auto &c : cases)
	{
		SCOPED_TRACE(c.what);
		walls.Of(walls.East).mDestination = c.twoWay ? &walls.West : nullptr;
		AActor *thing = PictureAt(Level, 10, 128, 0, 1);
		thing->angle = thing->PrevAngle = 30;
		thing->RenderNodes = AddLinePortalNode(&walls.Of(walls.West), thing, thing->RenderNodes);
		const DVector3 pos = thing->pos, prev = thing->Prev;
		// The eye carried from (128, 128) in A, looking west through the wall.
		FRenderViewpoint vp;
		vp.Pos = DVector3(384, -128, 41);
		vp.Yaw = 180;
		vp.sector = &Level->sectors[2];
		vp.ViewLevel = Level;
		vp.ViewActor = c.isCamera ? thing : nullptr;
		vp.CameraOrigin = DVector3(c.eye.X, c.eye.Y, 41);
		HWDrawInfo *di = HWDrawInfo::Acquire(&Context, Level, vp);
		// The portal's view, whose clip line (D's east wall) the carried thing stands behind.
		HWLineToLinePortal portal(&walls.West);
		di->ClipPortal = &portal;
		ASSERT_FALSE(portal.TestPoint(266, -128));
		portal.AddAttached(di, State);
		ASSERT_EQ(di->Sprites.size(), c.drawn ? 1u : 0u);
		if (c.drawn)
		{
			EXPECT_FLOAT_EQ(di->Sprites[0].x, 266);
			EXPECT_FLOAT_EQ(di->Sprites[0].y, -128);
		}
		di->Release();
		EXPECT_EQ(thing->pos, pos);
		EXPECT_EQ(thing->Prev, prev);
		EXPECT_EQ(thing->angle, 30);
		ClearLinePortalNodeList(&thing->RenderNodes);
		thing->Destroy();
	}
}

// The view that first meets the portal in A's west wall also draws the things standing in D at
// its far line, whose bodies reach back through it into A: carried to A's side, once.
TEST_F(HardwareFloors, AViewMeetingALinePortalDrawsTheThingsReachingBackThroughItsFarLine)
{
	LinkedWalls walls(Level);
	AActor *thing = PictureAt(Level, 246, -128, 0, 1);
	thing->RenderNodes = AddLinePortalNode(&walls.Of(walls.East), thing, thing->RenderNodes);
	FRenderViewpoint vp;
	vp.Pos = DVector3(128, 128, 41);
	vp.Yaw = 180;
	vp.sector = &Level->sectors[0];
	vp.ViewLevel = Level;
	HWDrawInfo *di = HWDrawInfo::Acquire(&Context, Level, vp);
	di->WalkState = &State;
	for (int i = 0; i < 2; i++)
		HW_QueuePortalPiece(di, HWWallPiece{}, &walls.West, false);
	ASSERT_EQ(di->Sprites.size(), 1u);
	EXPECT_FLOAT_EQ(di->Sprites[0].x, -10);
	EXPECT_FLOAT_EQ(di->Sprites[0].y, 128);
	di->Release();
	ClearLinePortalNodeList(&thing->RenderNodes);
	thing->Destroy();
}

// A flat the glow block lists as full-bright is drawn at light 255 in white light, whatever its
// sector's light; the ceiling over it keeps the room's.
TEST_F(HardwareFloors, AFlatThatGlowsFullBrightIsDrawnAtFullLight)
{
	SectorPlanePart &floor = Level->sectors[0].planes[SECTOR_FLOOR];
	const FTexHandle old = floor.Texture;
	floor.Texture = FTexHandle(TexMan.CheckForTexture("FLOOR5_1", ETextureUse::Flat));
	ASSERT_TRUE(Flat("FLOOR5_1")->Flags & GTexf_Fullbright);
	HWDrawInfo *di = View(128, 128, 41, 0);
	int floors = 0, ceilings = 0;
	for (const HWFlatPiece *f : FlatsOf(di, 0))
	{
		if (f->texture == Flat("FLOOR5_1"))
		{
			floors++;
			EXPECT_EQ(f->lightlevel, 255);
			EXPECT_EQ(f->colormap.LightColor & 0xffffff, 0xffffffu);
		}
		else if (f->plane == SECTOR_CEILING)
		{
			ceilings++;
			EXPECT_EQ(f->lightlevel, std::clamp(Level->sectors[0].GetCeilingLight(), 0, 255));
		}
	}
	EXPECT_EQ(floors, 1);
	EXPECT_EQ(ceilings, 1);
	di->Release();
	floor.Texture = old;
}

// A thing in a bright frame is full-bright unless its picture's brightmap turns that off
// (BROWN96's does); then it takes the room's light, its brightmap lighting what shines.
TEST_F(HardwareFloors, ABrightFrameWhoseBrightmapDisablesFullBrightIsLitAsItsSector)
{
	const struct
	{
		const char *picture;
		bool fullbright;
	} cases[] = {{"BROWN96", false}, {"BROWN1", true}};
	for (const auto &c : cases)
	{
		SCOPED_TRACE(c.picture);
		AActor *thing = PlaceLitThing(Level, 0);
		thing->picnum = FTexHandle(TexMan.CheckForTexture(c.picture, ETextureUse::Wall));
		thing->renderflags |= ARF1_FULLBRIGHT;
		HWDrawInfo *di = View(128, 20, 41, 90);
		int found = 0;
		for (const HWSpritePiece &p : di->Sprites)
		{
			if (p.actor != thing) continue;
			found++;
			EXPECT_EQ(p.fullbright, c.fullbright);
			EXPECT_EQ(p.lightlevel == 255, c.fullbright) << p.lightlevel;
		}
		EXPECT_EQ(found, 1);
		di->Release();
		thing->Destroy();
	}
}

// The same for a bright weapon frame: the pistol picture whose brightmap turns it off is lit as
// the viewer's sector; the flash picture stays full-bright.
TEST_F(HardwareFloors, ABrightWeaponFrameWhoseBrightmapDisablesFullBrightIsLitAsItsSector)
{
	for (const char *name : {"PISGA0", "PISFA0"})
	{
		SCOPED_TRACE(name);
		const int picture = TexMan.CheckForTexture(name, ETextureUse::Sprite);
		ASSERT_GT(picture, 0);
		int pictures[4] = {picture, picture, picture, picture};
		weapontest::FWeaponLayers layers(pictures);
		layers.Body->RenderStyle = LegacyRenderStyleTable[1];
		layers.State.StateFlags |= STF_FULLBRIGHT;
		weapontest::FLayoutDevice device;
		HWDrawInfo di(nullptr);
		di.Viewpoint.ViewActor = layers.Body;
		di.Viewpoint.sector = &Level->sectors[0];
		di.WindowWidth = 640;
		di.WindowHeight = 400;
		di.PrepareWeapon(State);
		ASSERT_FALSE(di.WeaponPieces.empty());
		const bool disabled = std::string(name) == "PISGA0";
		EXPECT_EQ(di.WeaponPieces[0].fullbright, !disabled);
		EXPECT_EQ(di.WeaponPieces[0].lightlevel == 255, !disabled) << di.WeaponPieces[0].lightlevel;
	}
}

// "warp flat FLAT20 2.5": the material the back end draws the flat with is the warp shader's,
// its timer running at 2.5 times the clock, as the software renderer's warp does.
TEST_F(HardwareFloors, AWarpsSpeedTimesTheMaterialOfItsFlat)
{
	FGameTexture *flat = Flat("FLAT20");
	ASSERT_NE(flat, nullptr);
	EXPECT_EQ(flat->WarpEffect, 1);
	EXPECT_FLOAT_EQ(flat->ShaderSpeed, 2.5f);
	FMaterial *material = FMaterial::ValidateTexture(flat, 0);
	ASSERT_NE(material, nullptr);
	EXPECT_EQ(material->GetShaderIndex(), 1);
	EXPECT_FLOAT_EQ(material->ShaderSpeed, 2.5f);
	EXPECT_FLOAT_EQ(Flat("FLAT14")->ShaderSpeed, 1.0f);
}
