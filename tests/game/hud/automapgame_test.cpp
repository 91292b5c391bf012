// The automap over freedoom2 MAP01 with the base archive's classes: the player's arrow from the
// archive's shape lump at the map's own player start, the computer map's pickup, the scanner and
// the keys, read back from the draw list's lines.
#include <gtest/gtest.h>

#include <strings.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <map>
#include <string>
#include <vector>

#include "framework/drawing2d/drawlist2d.h"
#include "framework/drawing2d/drawparams.h"
#include "framework/console/cvars.h"
#include "framework/filesystem/filesystem.h"
#include "framework/platform/screengeometry.h"
#include "framework/textures/gametexture.h"
#include "framework/textures/palette.h"
#include "framework/textures/texturemanager.h"
#include "framework/textures/textureservices.h"
#include "framework/utility/engineerrors.h"
#include "simulation/gamedata/actors/spritetable.h"
#include "simulation/gamedata/definitionservice.h"
#include "simulation/gamedata/gamebaseclasses.h"
#include "simulation/gamedata/mapinfo/gameinfo.h"
#include "presentation/hud/automap.h"
#include "presentation/hud/automapcolors.h"
#include "presentation/hud/automapshapes.h"
#include "maptest_helpers.h"
#include "simulation/records/actor.h"
#include "simulation/records/gameglobals.h"
#include "simulation/records/levelflags.h"
#include "simulation/records/levellocals.h"
#include "simulation/records/mapgeometry.h"
#include "simulation/records/player.h"
#include "roommap.h"
#include "spawntest.h"
#include "testfiles.h"

namespace
{
	int32_t S32(const std::string &b, size_t at)
	{
		return int32_t(uint32_t(uint8_t(b[at])) | uint32_t(uint8_t(b[at + 1])) << 8 |
		               uint32_t(uint8_t(b[at + 2])) << 16 | uint32_t(uint8_t(b[at + 3])) << 24);
	}
	int S16(const std::string &b, size_t at)
	{
		return int16_t(uint8_t(b[at]) | uint8_t(b[at + 1]) << 8);
	}

	struct FSeg
	{
		DVector2 a, b;
		uint32_t color;
	};

	class AutomapGame : public ::testing::Test
	{
	protected:
		void SetUp() override
		{
			spawntest::EnsureGame();
			const std::string wad = std::string(TARVEX_TEST_DATA_DIR) + "/freedoom2.wad";
			if (!std::filesystem::exists(wad)) GTEST_SKIP() << wad << " is required";
			std::vector<std::string> files = {std::string(TARVEX_SOURCE_DIR) + "/resources/tarvex", wad};
			files.insert(files.end(), ExtraFiles.begin(), ExtraFiles.end());
			maptest::Mount(files);
			fileSystem.IwadFirstFile = fileSystem.IwadLastFile = 1;
			V_InitPalette();
			// The sky flat the game's definitions name, so that sky floors stay unfilled.
			SavedSky = gameinfo.SkyFlatName;
			gameinfo.SkyFlatName = "F_SKY1";
			GameData_InstallDefinitionService();
			R_InitTextureSystem();
			static spawntest::FCapturingSpawner none;
			MapThingService.Install(&none);
			Level.MapName = "MAP01";
			Level.SetupLevel(0, true);
			OldLevel = CurrentLevel;
			CurrentLevel = &Level;

			// Player 1's start, read from the map's own THINGS lump.
			std::ifstream in(wad, std::ios::binary);
			data.assign((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
			const int count = S32(data, 4), dir = S32(data, 8);
			for (int i = 0; i + 1 < count; i++)
				if (std::strncmp(data.data() + dir + i * 16 + 8, "MAP01", 8) == 0)
				{
					const size_t e = size_t(dir + (i + 1) * 16);
					const std::string things = data.substr(size_t(S32(data, e)), size_t(S32(data, e + 4)));
					for (size_t t = 0; t + 10 <= things.size(); t += 10)
						if (S16(things, t + 6) == 1)
							Start = {double(S16(things, t)), double(S16(things, t + 2))},
							StartAngle = S16(things, t + 4);
				}

			players[0] = player_t();
			Body = AActor::Spawn(&Level, PClassInfo::FindClass("DoomPlayer"), DVector3(Start.X, Start.Y, 0),
			                     false);
			ASSERT_NE(Body, nullptr);
			Body->angle = Body->PrevAngle = StartAngle;
			Body->Prev = Body->pos;
			Body->player = &players[0];
			players[0].mo = Body;
			consoleplayer = 0;

			Saved[0] = gameinfo.mapArrow, Saved[1] = gameinfo.cheatMapArrow;
			Saved[2] = gameinfo.cheatKey, Saved[3] = gameinfo.easyKey;
			gameinfo.mapArrow = "automap/arrow.txt";
			gameinfo.cheatMapArrow = "automap/arrowcheat.txt";
			gameinfo.cheatKey = "automap/keyshape.txt";
			gameinfo.easyKey = "automap/easykeyshape.txt";
			AM_InitArrowsAndMarks();

			List.Begin(1280, 800);
			OldScreen = Screen2D;
			Screen2D = &List;
			gamestate = GameState_Level;
			for (const char *name :
			     {"am_colorset", "am_lineantialiasing", "am_linethickness", "am_followplayer"})
				FindConsoleVariable(name)->ResetToDefault();
			FindConsoleVariable("am_colorset")->SetValue("1");
			FindConsoleVariable("am_lineantialiasing")->SetValue("0");
			FindConsoleVariable("am_linethickness")->SetValue("1");
			FindConsoleVariable("am_followplayer")->SetValue("0");
			Map = AM_Create(&Level);
		}
		void TearDown() override
		{
			AM_Deactivate();
			AM_Destroy(&Level);
			Screen2D = OldScreen;
			for (const char *name :
			     {"am_colorset", "am_lineantialiasing", "am_linethickness", "am_followplayer", "am_cheat",
			      "am_showkeys_always", "am_rotate", "am_textured", "gl_maplightmode"})
				FindConsoleVariable(name)->ResetToDefault();
			gameinfo.mapArrow = Saved[0], gameinfo.cheatMapArrow = Saved[1];
			gameinfo.cheatKey = Saved[2], gameinfo.easyKey = Saved[3];
			AutomapShapes = FAutomapShapes();
			players[0] = player_t();
			if (Body != nullptr) Level.FreeLevel(true);
			CurrentLevel = OldLevel;
			gameinfo.SkyFlatName = SavedSky;
			TexMan.DeleteAll();
			R_UninstallTextureServices();
			spawntest::ReleaseGame();
		}

		// One full-screen frame with the whole level in view.
		std::vector<FSeg> Frame()
		{
			if (!automapVisible)
			{
				AM_ToggleMap();
				Map->win_x = (Map->min_x + Map->max_x) / 2 - Map->win_w / 2;
				Map->win_y = (Map->min_y + Map->max_y) / 2 - Map->win_h / 2;
				Map->ToggleZoomOut();
			}
			List.ClearCommands();
			Map->DrawMap(AM_StatusBarTop(), 0);
			std::vector<FSeg> out;
			for (const F2DCommand &cmd : List.Commands)
				if (cmd.DrawType == F2DCommand::DrawTypeLines)
					for (int i = 0; i + 1 < cmd.VertCount; i += 2)
					{
						const F2DVertex &a = List.Vertices[unsigned(cmd.VertIndex + i)];
						const F2DVertex &b = List.Vertices[unsigned(cmd.VertIndex + i + 1)];
						out.push_back({{a.x, a.y}, {b.x, b.y}, a.color0});
					}
			return out;
		}
		DVector2 Screen(DVector2 p) const
		{
			return {(p.X - Map->win_x) * Map->scale_mtof, 800 - (p.Y - Map->win_y) * Map->scale_mtof};
		}
		// The lines of a colour with both ends within `radius` map units of a map point.
		static size_t Near(const std::vector<FSeg> &segs, uint32_t color, DVector2 at, double radius)
		{
			size_t n = 0;
			for (const FSeg &s : segs)
				n += s.color == color && (s.a - at).Length() <= radius && (s.b - at).Length() <= radius;
			return n;
		}
		// The lines of a colour with an end within 1.5 pixels of a screen point.
		static size_t Touching(const std::vector<FSeg> &segs, uint32_t color, DVector2 at)
		{
			size_t n = 0;
			for (const FSeg &s : segs)
				n += s.color == color && ((s.a - at).Length() <= 1.5 || (s.b - at).Length() <= 1.5);
			return n;
		}
		AActor *SpawnAt(const char *cls, DVector2 at)
		{
			return AActor::Spawn(&Level, PClassInfo::FindClass(cls), DVector3(at.X, at.Y, 0), false);
		}

		// A lump of MAP01 from the WAD's own directory.
		std::string Lump(const char *name) const
		{
			const int count = S32(data, 4), dir = S32(data, 8);
			for (int i = 0; i < count; i++)
				if (std::strncmp(data.data() + dir + i * 16 + 8, "MAP01", 8) == 0)
					for (int j = i + 1; j < i + 12 && j < count; j++)
						if (std::strncmp(data.data() + dir + j * 16 + 8, name, 8) == 0)
							return data.substr(size_t(S32(data, dir + j * 16)),
							                   size_t(S32(data, dir + j * 16 + 4)));
			return "";
		}

		// Files mounted after the IWAD: a map of their own replaces its MAP01.
		std::vector<std::string> ExtraFiles;
		std::string data;
		FLevelLocals Level;
		FLevelLocals *OldLevel = nullptr;
		AActor *Body = nullptr;
		DVector2 Start{0, 0};
		double StartAngle = 0;
		FString Saved[4], SavedSky;
		FDrawList2D List;
		FDrawList2D *OldScreen = nullptr;
		DAutomap *Map = nullptr;
	};
} // namespace

TEST_F(AutomapGame, TheArchiveArrowLiesAtThePlayerStartPointingItsWay)
{
	ASSERT_FALSE(AutomapShapes.mapArrow.empty());
	const std::vector<FSeg> segs = Frame();
	const uint32_t you = AutomapActiveColors.colors[AMC_YourColor];
	const DVector2 start = Screen(Start);
	const double radius = 24 * Map->scale_mtof + 2;
	EXPECT_EQ(Near(segs, you, start, radius), AutomapShapes.mapArrow.size());
	// The shaft's head lies 18 units ahead of the start along the start's angle.
	const double rad = StartAngle * 3.14159265358979323846 / 180;
	const DVector2 tip = Screen(Start + DVector2(std::cos(rad), std::sin(rad)) * 18);
	EXPECT_EQ(Touching(segs, you, tip), 3u) << "the shaft and the head's two strokes";

	// With the map cheat the cheat arrow takes its place; rotated, it points up the screen.
	FindConsoleVariable("am_cheat")->SetValue("1");
	EXPECT_EQ(Near(Frame(), you, start, radius), AutomapShapes.cheatMapArrow.size());
	FindConsoleVariable("am_cheat")->SetValue("0");
	FindConsoleVariable("am_rotate")->SetValue("1");
	const std::vector<FSeg> rotated = Frame();
	const DVector2 at = Screen(Map->RotatePoint(Start));
	const DVector2 up = at + DVector2(0, -18 * Map->scale_mtof);
	EXPECT_EQ(Touching(rotated, you, up), 3u);
}

TEST_F(AutomapGame, AMissingArrowIsFatal)
{
	gameinfo.mapArrow = "automap/nosuchlump.txt";
	std::string message;
	try
	{
		AM_InitArrowsAndMarks();
	}
	catch (const CFatalError &e)
	{
		message = e.what();
	}
	HasFatalError = InFatalError = false;
	EXPECT_NE(message.find("No automap arrow defined"), std::string::npos) << message;
}

TEST_F(AutomapGame, TheComputerMapGoesOnPickupAndTheScannerShowsThingsWithIt)
{
	ASSERT_FALSE(Level.allmap);
	AActor *imp = SpawnAt("DoomImp", Start + DVector2(64, 0));
	ASSERT_NE(imp, nullptr);
	imp->Prev = imp->pos;
	PClassInfo *allmap = PClassInfo::FindClass("Allmap");
	ASSERT_NE(allmap, nullptr);
	Body->GiveInventoryType(allmap);
	EXPECT_TRUE(Level.allmap);
	EXPECT_EQ(Body->FindInventory(allmap), nullptr) << "the computer map is not carried";

	const uint32_t monster = AM_FamilyColorSet(0).colors[AMC_ThingColor_Monster]; // am_colorset 1: Doom's
	auto impLines = [&]
	{ return Near(Frame(), monster, Screen(Start + DVector2(64, 0)), 17 * Map->scale_mtof + 2); };
	EXPECT_EQ(impLines(), 0u) << "no things at reveal level 0 without a scanner";
	Body->GiveInventoryType(PClassInfo::FindClass("PowerScanner"));
	ASSERT_NE(Body->FindInventory(PClassInfo::FindClass("PowerScanner")), nullptr);
	EXPECT_EQ(impLines(), 3u) << "the scanner shows the imp's triangle";
	Level.allmap = false;
	EXPECT_EQ(impLines(), 0u) << "the scanner needs the computer map";
}

TEST_F(AutomapGame, KeysShowInTheirShapesAndNotAsTriangles)
{
	const DVector2 place = Start + DVector2(0, 64);
	AActor *key = SpawnAt("BlueCard", place);
	ASSERT_NE(key, nullptr);
	key->Prev = key->pos;
	ASSERT_TRUE(key->flags & AF1_SPECIAL);
	const double radius = 18 * Map->scale_mtof + 2;
	auto onKey = [&](const std::vector<FSeg> &segs)
	{
		size_t n = 0;
		for (const FSeg &s : segs)
			n += (s.a - Screen(place)).Length() <= radius && (s.b - Screen(place)).Length() <= radius &&
			     s.color != AutomapActiveColors.colors[AMC_WallColor];
		return n;
	};
	EXPECT_EQ(onKey(Frame()), 0u) << "nothing at reveal level 0";
	FindConsoleVariable("am_cheat")->SetValue("2");
	EXPECT_EQ(onKey(Frame()), AutomapShapes.cheatKey.size()) << "the key shape, no triangle";
	FindConsoleVariable("am_cheat")->SetValue("0");
	FindConsoleVariable("am_showkeys_always")->SetValue("1");
	EXPECT_EQ(onKey(Frame()), AutomapShapes.easyKey.size()) << "keys everywhere in their easy shape";
	// Without the key shape a key is a triangle in the item colour, even one counted as an item.
	FindConsoleVariable("am_showkeys_always")->SetValue("0");
	FindConsoleVariable("am_showkeys")->SetValue("0");
	FindConsoleVariable("am_cheat")->SetValue("2");
	FindConsoleVariable("am_colorset")->SetValue("0");
	FindConsoleVariable("am_thingcolor_item")->SetValue("00 ff 00");
	FindConsoleVariable("am_thingcolor_citem")->SetValue("ff 00 00");
	key->flags |= AF1_COUNTITEM;
	const std::vector<FSeg> triangle = Frame();
	const uint32_t item = AutomapActiveColors.colors[AMC_ThingColor_Item];
	EXPECT_NE(item, AutomapActiveColors.colors[AMC_ThingColor_CountItem]);
	EXPECT_EQ(Near(triangle, item, Screen(place), radius), 3u);
	EXPECT_EQ(onKey(triangle), 3u);
	for (const char *name : {"am_showkeys", "am_thingcolor_item", "am_thingcolor_citem"})
		FindConsoleVariable(name)->ResetToDefault();
}

// The full-screen map with textured floors at reveal level 1: the level's subsectors come out in
// order (the loader builds its own nodes, so those are the engine's), each its seg start points
// on screen, in the floor flat the map's own SECTORS lump gives its sector, with the darkness of
// that lump's light.
TEST_F(AutomapGame, TexturedFloorsFollowTheSubsectorsWithTheirFlatsAndLight)
{
	const std::string sectors = Lump("SECTORS");
	ASSERT_EQ(sectors.size() / 26, Level.sectors.Size());
	// The software falloff, which the hardware renderer's default light mode would replace.
	FindConsoleVariable("gl_maplightmode")->SetValue("2");
	FindConsoleVariable("am_cheat")->SetValue("1");
	FindConsoleVariable("am_textured")->SetValue("1");
	Frame();
	std::vector<std::pair<const F2DCommand *, int>> filled; // the command of every textured vertex
	for (const F2DCommand &cmd : List.Commands)
		if (cmd.DrawType == F2DCommand::DrawTypeTriangles && cmd.Texture != nullptr &&
		    (cmd.Flags & CMDF_Wrap))
			for (int i = 0; i < cmd.VertCount; i++)
				filled.push_back({&cmd, cmd.VertIndex + i});
	size_t next = 0, shapes = 0;
	for (const Subsector &sub : Level.subsectors)
	{
		if (sub.flags & 4) continue; // a polyobject's origin
		const size_t sector = size_t(sub.sector->sectornum) * 26;
		const std::string flat(sectors.data() + sector + 4, strnlen(sectors.data() + sector + 4, 8));
		if (flat == "F_SKY1") continue;
		shapes++;
		const int light = S16(sectors, sector + 20);
		const double dark = std::clamp((64 - (light + 12) / 4.0 - 12) / 32, 0.0, 1.0);
		// Not yet drawn by a renderer, so warmed: white light becomes (255, 227, 207).
		const uint32_t lit = uint32_t(int(255 * (1 - dark))) << 16 | uint32_t(int(227 * (1 - dark))) << 8 |
		                     uint32_t(int(207 * (1 - dark)));
		ASSERT_LE(next + sub.numlines, filled.size());
		for (uint32_t k = 0; k < sub.numlines; k++)
		{
			SCOPED_TRACE(sub.subsectornum);
			const auto [cmd, index] = filled[next++];
			EXPECT_STRCASEEQ(cmd->Texture->Name.GetText(), flat.c_str());
			const DVector2 want = Screen(sub.firstline[k].v1->p);
			const F2DVertex &got = List.Vertices[unsigned(index)];
			EXPECT_NEAR(got.x, want.X, 1e-3);
			EXPECT_NEAR(got.y, want.Y, 1e-3);
			EXPECT_EQ(got.color0 & 0xffffff, lit) << "light " << light;
		}
	}
	EXPECT_EQ(next, filled.size()) << "one shape per subsector";
	EXPECT_GT(shapes, 100u);

	// ... and mostly grey; without the cheat they are not filled at all.
	for (const auto &[cmd, index] : filled)
		EXPECT_EQ(cmd->Desaturate, 255 - 255 / 4);
	FindConsoleVariable("am_cheat")->SetValue("0");
	Frame();
	for (const F2DCommand &cmd : List.Commands)
		EXPECT_FALSE(cmd.DrawType == F2DCommand::DrawTypeTriangles && (cmd.Flags & CMDF_Wrap));
}

// The fill's darkness follows the software falloff, except that the hardware renderer's own
// light modes take the plain fraction of the light; a level with its own fade table fogs the
// fill towards mid grey.
TEST_F(AutomapGame, TheHardwareLightModeAndAFadeTableSetTheFillsDarknessAndFog)
{
	FindConsoleVariable("am_cheat")->SetValue("1");
	FindConsoleVariable("am_textured")->SetValue("1");
	FBaseCVar *renderMode = FindConsoleVariable("vid_rendermode");
	FBaseCVar *mapLightMode = FindConsoleVariable("gl_maplightmode");
	ASSERT_NE(renderMode, nullptr);
	ASSERT_NE(mapLightMode, nullptr);
	const std::string savedMode = std::to_string(renderMode->GetValueAs(CVAR_Int).Int);
	// The first filled subsector, its sector's light and the command's colours.
	const auto first = [&]()
	{
		Frame();
		for (const F2DCommand &cmd : List.Commands)
			if (cmd.DrawType == F2DCommand::DrawTypeTriangles && cmd.Texture != nullptr &&
			    (cmd.Flags & CMDF_Wrap))
				return std::make_pair(List.Vertices[unsigned(cmd.VertIndex)].color0,
				                      uint32_t(cmd.OverlayColor));
		return std::make_pair(uint32_t(0), uint32_t(0));
	};
	int light = -1;
	for (const Subsector &sub : Level.subsectors)
		if (!(sub.flags & 4) && sub.sector != nullptr && sub.numlines >= 3 &&
		    strcasecmp(
		        TexMan.GetGameTexture(sub.sector->planes[SECTOR_FLOOR].Texture.GetIndex())->Name.GetText(),
		        "F_SKY1") != 0)
		{
			light = sub.sector->GetFloorLight();
			break;
		}
	ASSERT_GT(light, 0);
	// Not yet drawn by a renderer, so the light is warmed to (255, 227, 207).
	const auto lit = [](double g)
	{
		return uint32_t(int(255 * (1 - g))) << 16 | uint32_t(int(227 * (1 - g))) << 8 |
		       uint32_t(int(207 * (1 - g)));
	};
	const double doom = std::clamp((64 - (light + 12) / 4.0 - 12) / 32, 0.0, 1.0);
	const double plain = 1 - light / 255.0;
	const struct
	{
		const char *renderMode, *mapLightMode;
		double darkness;
	} cases[] = {{"0", "8", doom}, {"4", "8", plain}, {"4", "16", plain}, {"4", "2", doom}, {"4", "3", doom}};
	for (const auto &c : cases)
	{
		SCOPED_TRACE(std::string("mode ") + c.renderMode + ", light mode " + c.mapLightMode);
		renderMode->SetValue(c.renderMode);
		mapLightMode->SetValue(c.mapLightMode);
		EXPECT_EQ(first().first & 0xffffff, lit(c.darkness));
	}
	// MAP01 fades to black; its own fade table would fade to mid grey, as far as it is dark.
	renderMode->SetValue("4");
	mapLightMode->SetValue("8");
	EXPECT_EQ(first().second & 0xffffff, 0u);
	Level.flags |= LEVEL_HASFADETABLE;
	const int grey = int(0x80 * plain);
	EXPECT_EQ(first().second & 0xffffff, uint32_t(grey << 16 | grey << 8 | grey));
	Level.flags &= ~LEVEL_HASFADETABLE;
	renderMode->SetValue(savedMode.c_str());
	mapLightMode->ResetToDefault();
}

// A marker shows its picture at itself, or at every actor of the thing ID its first argument
// names; a dormant one and one whose second argument is neither 0 nor 1 show nothing.
TEST_F(AutomapGame, MapMarkersShowTheirPictureAtThemselvesOrTheirTargets)
{
	const int picture = Level.sectors[0].planes[0].Texture.GetIndex();
	FGameTexture *texture = ResolveDrawTexture(picture, true);
	ASSERT_NE(texture, nullptr);
	auto places = [&]
	{
		Frame();
		std::vector<DVector2> at;
		for (const F2DCommand &cmd : List.Commands)
			if (cmd.Texture == texture && !(cmd.Flags & CMDF_Wrap))
				for (int v = cmd.VertIndex; v + 3 < cmd.VertIndex + cmd.VertCount; v += 4) // one quad each
					at.push_back({List.Vertices[unsigned(v)].x, List.Vertices[unsigned(v)].y});
		return at;
	};
	FindConsoleVariable("am_textured")->SetValue("0");
	AActor *marker = SpawnAt("MapMarker", Start + DVector2(0, -64));
	ASSERT_NE(marker, nullptr);
	marker->picnum = FTexHandle(picture);
	EXPECT_EQ(places().size(), 1u);
	marker->flags2 |= AF2_DORMANT;
	EXPECT_TRUE(places().empty());
	marker->flags2 &= ~AF2_DORMANT;
	marker->args[1] = 2;
	EXPECT_TRUE(places().empty());
	marker->args[1] = 0;
	// Two targets of thing ID 77: one picture at each, none at the marker.
	for (DVector2 at : {Start + DVector2(64, 64), Start + DVector2(-64, 64)})
	{
		AActor *target = SpawnAt("DoomImp", at);
		ASSERT_NE(target, nullptr);
		target->ChangeTid(77);
	}
	marker->args[0] = 77;
	EXPECT_EQ(places().size(), 2u);
}

// A marker whose picture is one view of a rotated sprite frame shows that frame's front view,
// mirrored when the frame mirrors its front.
TEST_F(AutomapGame, AMarkersPictureFromARotatedFrameShowsTheFramesFrontView)
{
	FindConsoleVariable("am_textured")->SetValue("0");
	R_InitSpriteFrames();
	AActor *imp = SpawnAt("DoomImp", Start + DVector2(0, 96));
	ASSERT_NE(imp, nullptr);
	ASSERT_GT(imp->sprite, 0);
	const unsigned record =
	    unsigned(SpriteDefTable[unsigned(imp->sprite)].spriteframes) + unsigned(imp->frame);
	ASSERT_LT(record, SpriteFrameTable.Size());
	FSpriteFrame &frame = SpriteFrameTable[record];
	int sideIndex = -1;
	for (int slot = 1; slot < 16 && sideIndex < 0; slot++)
		if (frame.Texture[slot] > 0 && frame.Texture[slot] != frame.Texture[0])
			sideIndex = frame.Texture[slot];
	ASSERT_GT(sideIndex, 0) << "the imp's frame has no side views";
	ASSERT_EQ(TexMan.GetGameTexture(sideIndex)->SpriteFrame, record);
	FGameTexture *front = ResolveDrawTexture(frame.Texture[0], true);
	FGameTexture *side = ResolveDrawTexture(sideIndex, true);
	ASSERT_TRUE(front != nullptr && side != nullptr && front != side);

	AActor *marker = SpawnAt("MapMarker", Start + DVector2(0, -64));
	ASSERT_NE(marker, nullptr);
	marker->picnum = FTexHandle(sideIndex);
	const uint16_t savedFlip = frame.Flip;
	for (const bool mirrored : {false, true})
	{
		SCOPED_TRACE(mirrored);
		frame.Flip = uint16_t(mirrored ? savedFlip | 1 : savedFlip & ~1);
		Frame();
		std::vector<std::pair<FGameTexture *, bool>> got;
		for (const F2DCommand &cmd : List.Commands)
			if ((cmd.Texture == front || cmd.Texture == side) && !(cmd.Flags & CMDF_Wrap))
			{
				const F2DVertex &a = List.Vertices[unsigned(cmd.VertIndex)];
				const F2DVertex &b = List.Vertices[unsigned(cmd.VertIndex + 3)];
				got.push_back({cmd.Texture, a.u > b.u});
			}
		ASSERT_EQ(got.size(), 1u);
		EXPECT_EQ(got[0].first, front);
		EXPECT_EQ(got[0].second, mirrored);
	}
	frame.Flip = savedFlip;
}

// With am_showthingsprites a thing is its sprite, sized by its scale and the zoom, and no longer
// a triangle: mode 1 takes the first frame's front view, mode 3 the rotation the thing shows the
// map's top, with that rotation's mirror bit in every mode.
TEST_F(AutomapGame, ThingSpritesReplaceTheTrianglesAndPickTheirRotation)
{
	FindConsoleVariable("am_cheat")->SetValue("2");
	FindConsoleVariable("am_textured")->SetValue("0");
	R_InitSpriteFrames();
	AActor *imp = SpawnAt("DoomImp", Start + DVector2(0, 96));
	ASSERT_NE(imp, nullptr);
	ASSERT_GT(imp->sprite, 0);
	ASSERT_LT(unsigned(imp->sprite), SpriteDefTable.Size());
	ASSERT_LT(unsigned(SpriteDefTable[unsigned(imp->sprite)].spriteframes) + unsigned(imp->frame),
	          SpriteFrameTable.Size());
	FSpriteFrame &frame =
	    SpriteFrameTable[unsigned(SpriteDefTable[unsigned(imp->sprite)].spriteframes) + unsigned(imp->frame)];
	const FSpriteFrame saved = frame;
	FGameTexture *front = ResolveDrawTexture(frame.Texture[0], true);
	const int sideIndex = Level.sectors[0].planes[0].Texture.GetIndex();
	FGameTexture *side = ResolveDrawTexture(sideIndex, true);
	ASSERT_TRUE(front != nullptr && side != nullptr && front != side);
	frame.Texture[1] = sideIndex;
	frame.Flip = 2;
	// 270 - 247.5 + 11.25 (the first two rotations differ) is 33.75: rotation 1.
	imp->angle = imp->PrevAngle = 247.5;
	struct FShown
	{
		FGameTexture *texture;
		bool flip;
		double width;
	};
	auto shown = [&]
	{
		Frame();
		std::vector<FShown> out;
		for (const F2DCommand &cmd : List.Commands)
			if ((cmd.Texture == front || cmd.Texture == side) && !(cmd.Flags & CMDF_Wrap))
			{
				const F2DVertex &a = List.Vertices[unsigned(cmd.VertIndex)];
				const F2DVertex &b = List.Vertices[unsigned(cmd.VertIndex + 3)];
				out.push_back({cmd.Texture, a.u > b.u, std::fabs(b.x - a.x)});
			}
		return out;
	};
	FindConsoleVariable("am_showthingsprites")->SetValue("0");
	EXPECT_TRUE(shown().empty());
	for (const int mode : {1, 3})
	{
		SCOPED_TRACE(mode);
		FindConsoleVariable("am_showthingsprites")->SetValue(std::to_string(mode).c_str());
		const std::vector<FShown> got = shown();
		ASSERT_EQ(got.size(), 1u);
		EXPECT_EQ(got[0].texture, mode == 1 ? front : side);
		EXPECT_TRUE(got[0].flip);
		EXPECT_NEAR(got[0].width,
		            got[0].texture->DisplayWidth * imp->Scale.X * 0.625 * Map->scale_mtof * CleanXfac, 1e-3);
	}
	frame = saved;
	FindConsoleVariable("am_showthingsprites")->ResetToDefault();
}

namespace
{
	class AutomapGame3DFloor : public AutomapGame
	{
	protected:
		void SetUp() override
		{
			Dir = std::make_unique<testsupport::TempDir>();
			ExtraFiles.push_back(Dir->File(
			    "floors.wad",
			    testsupport::BuildWad({{"MAP01", {}},
			                           {"TEXTMAP", testsupport::Bytes(testsupport::FloorRoomTextMap())},
			                           {"ENDMAP", {}}})));
			AutomapGame::SetUp();
		}
		std::unique_ptr<testsupport::TempDir> Dir;
	};
} // namespace

// Over a room with a solid 3D floor, the map shows the floor's top to a viewer above it and the
// room's own floor to one beneath it; the control sector beside the room keeps its floor.
TEST_F(AutomapGame3DFloor, AViewerAboveASolid3DFloorSeesItsTopOnTheMap)
{
	FindConsoleVariable("am_cheat")->SetValue("1");
	const auto flats = [&](double z)
	{
		Body->SetOrigin(256, 256, z, false);
		players[0].viewz = z + 41;
		Frame();
		// Vertices by flat: consecutive shapes of one flat merge into one command.
		std::map<std::string, int> shapes;
		for (const F2DCommand &cmd : List.Commands)
			if (cmd.Texture != nullptr && (cmd.Flags & CMDF_Wrap))
				shapes[cmd.Texture->Name.GetText()] += cmd.VertCount;
		return shapes;
	};
	ASSERT_EQ(Body->CurSector, &Level.sectors[0]);
	std::map<std::string, int> below = flats(0), above = flats(100);
	EXPECT_EQ(below.count("CEIL1_1"), 0u);
	ASSERT_GT(above["CEIL1_1"], 0);
	EXPECT_GT(above["FLOOR0_1"], 0) << "the control sector's own floor";
	EXPECT_EQ(below["FLOOR0_1"], above["FLOOR0_1"] + above["CEIL1_1"]);
}

namespace
{
	// The room of the 3D-floor fixture with deep water in place of the 3D floor: the control
	// sector's fake floor at 64 over FLOOR4_8, the room's own floor FLOOR0_1. The map-start
	// specials do not run here, so the transfer is set as its line would set it.
	class AutomapGameDeepWater : public AutomapGame
	{
	protected:
		void SetUp() override
		{
			std::string map = testsupport::FloorRoomTextMap();
			const std::string floor = "special = 160; arg0 = 1; arg1 = 1; arg2 = 0; arg3 = 255;";
			map.replace(map.find(floor), floor.size(), "");
			const std::string control = "heightfloor = 64; heightceiling = 80; texturefloor = \"FLOOR0_1\";";
			map.replace(map.find(control), control.size(),
			            "heightfloor = 64; heightceiling = 200; texturefloor = \"FLOOR4_8\";");
			Dir = std::make_unique<testsupport::TempDir>();
			ExtraFiles.push_back(Dir->File(
			    "water.wad", testsupport::BuildWad(
			                     {{"MAP01", {}}, {"TEXTMAP", testsupport::Bytes(map)}, {"ENDMAP", {}}})));
			AutomapGame::SetUp();
			if (Level.sectors.Size() > 1) Level.sectors[0].heightsec = &Level.sectors[1];
		}
		std::unique_ptr<testsupport::TempDir> Dir;
	};
} // namespace

// Under the deep water's surface the room's fill is the control sector's floor, as the view
// shows it; above the surface it is the room's own floor again.
TEST_F(AutomapGameDeepWater, AViewerUnderTheSurfaceSeesTheControlSectorsFloor)
{
	FindConsoleVariable("am_cheat")->SetValue("1");
	const auto roomFlat = [&](double z)
	{
		Body->SetOrigin(256, 256, z, false);
		players[0].viewz = z + 41;
		Frame();
		// The room's shapes come first: its subsectors precede the control sector's.
		for (const F2DCommand &cmd : List.Commands)
			if (cmd.Texture != nullptr && (cmd.Flags & CMDF_Wrap))
				return std::string(cmd.Texture->Name.GetText());
		return std::string();
	};
	ASSERT_EQ(Body->CurSector, &Level.sectors[0]);
	ASSERT_EQ(Level.sectors.Size(), 2u);
	EXPECT_STRCASEEQ(roomFlat(0).c_str(), "FLOOR4_8");
	EXPECT_STRCASEEQ(roomFlat(100).c_str(), "FLOOR0_1");
}

// A room with both a 3D floor (top at 80) and a height-transfer sector whose fake floor lies at
// 100: to a viewer between the fake floor and its ceiling, the fake floor hides the 3D floor,
// so the map shows the room's own flat, not the 3D floor's top that the room's real floor at 0
// would leave in sight.
TEST_F(AutomapGame3DFloor, AHeightTransferFloorAboveA3DFloorHidesItOnTheMap)
{
	FindConsoleVariable("am_cheat")->SetValue("1");
	ASSERT_EQ(Level.sectors.Size(), 2u);
	Sector control = Level.sectors[1];
	control.floorplane.SetAtHeight(100, 0);
	control.ceilingplane.SetAtHeight(200, 1);
	control.MoreFlags = 0;
	control.heightsec = nullptr;
	const auto roomFlat = [&](Sector *transfer)
	{
		Level.sectors[0].heightsec = transfer;
		Body->SetOrigin(256, 256, 109, false);
		players[0].viewz = 150;
		Frame();
		Level.sectors[0].heightsec = nullptr;
		for (const F2DCommand &cmd : List.Commands)
			if (cmd.Texture != nullptr && (cmd.Flags & CMDF_Wrap))
				return std::string(cmd.Texture->Name.GetText());
		return std::string();
	};
	ASSERT_EQ(Body->CurSector, &Level.sectors[0]);
	EXPECT_STRCASEEQ(roomFlat(nullptr).c_str(), "CEIL1_1") << "the 3D floor's top, seen from above";
	EXPECT_STRCASEEQ(roomFlat(&control).c_str(), "FLOOR0_1");
}
