// Wall processing in the hardware scene, without a device: a UDMF map of small cells the test
// writes, each a room looking east through one line at what lies behind it, walked from a fixed
// eye into a recording render state and the wall pieces read back from the draw lists.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "framework/console/cvars.h"
#include "framework/filesystem/filesystem.h"
#include "framework/textures/gametexture.h"
#include "framework/textures/palette.h"
#include "framework/textures/renderstyles.h"
#include "framework/textures/texturemanager.h"
#include "framework/utility/services/gamedefinitionservice.h"
#include "simulation/gamedata/mapinfo/gameinfo.h"
#include "simulation/gamedata/mapinfo/levelinfo.h"
#include "simulation/maploading/xlat.h"
#include "simulation/records/actor.h"
#include "simulation/records/compatflags.h"
#include "simulation/records/ffloor.h"
#include "simulation/records/levellocals.h"
#include "simulation/world/walldecals.h"
#include "recordingrenderstate.h"
#include "presentation/hwrenderer/drawinfo.h"
#include "presentation/hwrenderer/flats.h"
#include "presentation/hwrenderer/portals.h"
#include "presentation/hwrenderer/sky.h"
#include "presentation/hwrenderer/models.h"
#include "presentation/hwrenderer/missingtexturefills.h"
#include "presentation/hwrenderer/sprites.h"
#include "presentation/hwrenderer/renderview.h"
#include "presentation/hwrenderer/walls.h"
#include "framework/utility/services/textureservice.h"
#include "skipunlessci.h"
#include "testfiles.h"
#include "enginestart.h"
#include "worldtest_helpers.h"

EXTERN_CVAR(Bool, gl_mirrors);
EXTERN_CVAR(Bool, gl_seamless);
EXTERN_CVAR(Bool, gl_mirror_envmap);
EXTERN_CVAR(Int, topskew);
EXTERN_CVAR(Int, midskew);
EXTERN_CVAR(Int, bottomskew);
EXTERN_CVAR(Bool, gl_render_things);
EXTERN_CVAR(Bool, gl_texture);
EXTERN_CVAR(Bool, gl_sort_textures);
EXTERN_CVAR(Int, gl_fogmode);
EXTERN_CVAR(Bool, gl_bandedswlight);
EXTERN_CVAR(Float, gl_mask_threshold);

namespace
{
	// One cell: a front room (0, 0)-(256, 256) and, unless the line is one-sided, a back room
	// (256, 0)-(512, 256) behind the line from (256, 256) to (256, 0); 1024 units apart.
	struct Cell
	{
		std::string front, back; // sector keys; back empty: one room, its east line one-sided
		std::string line, side;  // keys of the east line and of its front side
	};

	const char *const Room = "heightfloor = 0; heightceiling = 128; texturefloor = \"FLOOR0_1\"; "
	                         "textureceiling = \"CEIL1_1\"; lightlevel = 160;";

	constexpr int CellWidth = 1024;
	// The cells' first line numbers: four lines a room, the east line the third of each.
	int EastLine(int cell, const std::vector<int> &firstLines)
	{
		return firstLines[size_t(cell)] + 2;
	}

	std::string CellsMap(const std::vector<Cell> &cells, std::vector<int> &firstLines)
	{
		std::string vertices, lines, sides, sectors;
		int vertex = 0, line = 0, side = 0, sector = 0;
		auto addVertex = [&](int x, int y)
		{
			vertices += "vertex { x = " + std::to_string(x) + ".0; y = " + std::to_string(y) + ".0; }\n";
			return vertex++;
		};
		auto addSide = [&](int sec, const std::string &keys)
		{
			sides += "sidedef { sector = " + std::to_string(sec) + "; " + keys + " }\n";
			return side++;
		};
		auto addLine = [&](int v1, int v2, int front, int back, const std::string &keys)
		{
			lines += "linedef { v1 = " + std::to_string(v1) + "; v2 = " + std::to_string(v2) +
			         "; sidefront = " + std::to_string(front) + ";" +
			         (back >= 0 ? " sideback = " + std::to_string(back) + ";" : std::string()) + " " + keys +
			         " }\n";
			return line++;
		};
		for (size_t i = 0; i < cells.size(); i++)
		{
			const Cell &c = cells[i];
			const int x = int(i) * CellWidth;
			const int v0 = addVertex(x, 0), v1 = addVertex(x, 256), v2 = addVertex(x + 256, 256),
			          v3 = addVertex(x + 256, 0);
			const int front = sector++;
			sectors += "sector { " + c.front + " }\n";
			firstLines.push_back(line);
			const std::string wall = "texturemiddle = \"STARTAN2\";";
			addLine(v0, v1, addSide(front, wall), -1, "");
			addLine(v1, v2, addSide(front, wall), -1, "");
			if (c.back.empty())
			{
				addLine(v2, v3, addSide(front, c.side), -1, c.line);
				addLine(v3, v0, addSide(front, wall), -1, "");
				continue;
			}
			const int back = sector++;
			sectors += "sector { " + c.back + " }\n";
			const int frontSide = addSide(front, c.side);
			addLine(v2, v3, frontSide, addSide(back, ""), "twosided = true; " + c.line);
			addLine(v3, v0, addSide(front, wall), -1, "");
			const int v4 = addVertex(x + 512, 256), v5 = addVertex(x + 512, 0);
			addLine(v2, v4, addSide(back, wall), -1, "");
			addLine(v4, v5, addSide(back, wall), -1, "");
			addLine(v5, v3, addSide(back, wall), -1, "");
		}
		// Beyond the cells, a room (0, 0)-(1024, 1024) with a square (384, 384)-(640, 640) of lines
		// that have the square's own sector on both sides: the old deep-water trick, whose leaves
		// the column renderer drew with the room's floor.
		{
			const int x = int(cells.size()) * CellWidth;
			const int outer = sector++, inner = sector++;
			sectors += std::string("sector { ") + Room + " }\n";
			sectors += "sector { heightfloor = -64; heightceiling = 128; texturefloor = \"NUKAGE1\"; "
			           "textureceiling = \"CEIL1_1\"; lightlevel = 160; }\n";
			const int o[4] = {addVertex(x, 0), addVertex(x, 1024), addVertex(x + 1024, 1024),
			                  addVertex(x + 1024, 0)};
			firstLines.push_back(line);
			for (int k = 0; k < 4; k++)
				addLine(o[k], o[(k + 1) % 4], addSide(outer, "texturemiddle = \"STARTAN2\";"), -1, "");
			const int q[4] = {addVertex(x + 384, 384), addVertex(x + 384, 640), addVertex(x + 640, 640),
			                  addVertex(x + 640, 384)};
			for (int k = 0; k < 4; k++)
				addLine(q[k], q[(k + 1) % 4], addSide(k == 0 ? outer : inner, ""), addSide(inner, ""),
				        "twosided = true;");
		}
		return "namespace = \"Korva\";\n" + vertices + sides + lines + sectors;
	}

	// The cells, in order.
	enum
	{
		OpeningCell,  // back room 32..96: upper, middle and lower part
		LowBackCell,  // back room -64..-32, under the front floor
		HighBackCell, // back room 160..192, over the front ceiling
		MirrorCell,   // the east line a mirror
		CellCount,
		HackCell = CellCount, // the room with the self-referencing square
	};

	std::vector<Cell> TheCells()
	{
		const std::string back =
		    "texturefloor = \"FLAT14\"; textureceiling = \"CEIL3_5\"; lightlevel = 160; ";
		std::vector<Cell> cells(CellCount);
		cells[OpeningCell] = {Room, back + "heightfloor = 32; heightceiling = 96;", "",
		                      "texturetop = \"STARTAN2\"; texturemiddle = \"STARTAN2\"; texturebottom = "
		                      "\"STARTAN3\";"};
		cells[LowBackCell] = {Room, back + "heightfloor = -64; heightceiling = -32;", "",
		                      "texturetop = \"STARTAN2\";"};
		cells[HighBackCell] = {Room, back + "heightfloor = 160; heightceiling = 192;", "",
		                       "texturebottom = \"STARTAN3\";"};
		cells[MirrorCell] = {Room, "", "special = 182;", "texturemiddle = \"STARTAN2\";"};
		return cells;
	}

	// A classic column patch of `w` x `h` texels of palette index 0, at offset 0.
	std::vector<uint8_t> PlainPatch(int w, int h)
	{
		std::vector<uint8_t> out;
		auto put16 = [&](int v) { out.push_back(uint8_t(v)), out.push_back(uint8_t(v >> 8)); };
		put16(w), put16(h), put16(0), put16(0);
		const size_t table = out.size();
		out.resize(table + size_t(w) * 4);
		for (int x = 0; x < w; x++)
		{
			const uint32_t at = uint32_t(out.size());
			for (int i = 0; i < 4; i++)
				out[table + size_t(x) * 4 + size_t(i)] = uint8_t(at >> (8 * i));
			out.push_back(0), out.push_back(uint8_t(h)), out.push_back(0);
			out.insert(out.end(), size_t(h), 0);
			out.push_back(0), out.push_back(0xFF);
		}
		return out;
	}

	class HardwareWalls : public ::testing::Test
	{
	protected:
		static inline testsupport::FEngineStart Engine;
		static inline FLevelLocals *Level = nullptr;
		static inline bool Ready = false;
		static inline std::vector<int> FirstLines;

		static void SetUpTestSuite()
		{
			if (!testsupport::HaveFreedoom2()) return;
			Engine.StartLevelServices();
			FirstLines.clear();
			const std::string map = CellsMap(TheCells(), FirstLines);
			const std::string wad = Engine.WriteWad("walls.wad", {{"MAP01", {}},
			                                                      {"TEXTMAP", testsupport::Bytes(map)},
			                                                      {"ENDMAP", {}},
			                                                      {"P_START", {}},
			                                                      {"TESTPAT", PlainPatch(8, 8)},
			                                                      {"P_END", {}}});
			ASSERT_TRUE(Engine.MountWithFreedoom2({wad}));
			Engine.ReadTextures();
			Level = Engine.LoadMap("MAP01");
			Ready = Level->sectors.Size() == 9;
		}
		static void TearDownTestSuite()
		{
			Engine.Stop();
			Level = nullptr;
		}
		void SetUp() override { TARVEX_REQUIRE(Ready, "Freedoom WADs not downloaded"); }

		static FGameTexture *Wall(const char *name)
		{
			return TexMan.GetGameTexture(TexMan.CheckForTexture(name, ETextureUse::Wall));
		}
		static Line &East(int cell) { return Level->lines[unsigned(EastLine(cell, FirstLines))]; }
		static Sector &FrontOf(int cell) { return *East(cell).sidedef[0]->sector; }

		// The view from the middle of a cell's front room, looking east (yaw 0) or west (180).
		HWDrawInfo *View(int cell, double yaw = 0, double z = 41)
		{
			FRenderViewpoint vp;
			const double x = cell * CellWidth + 128;
			vp.Pos = DVector3(x, 128, z);
			vp.Yaw = yaw;
			vp.sector = Level->PointInSector(x, 128);
			vp.ViewLevel = Level;
			HWDrawInfo *di = HWDrawInfo::Acquire(&Context, Level, vp);
			HW_PerspectiveMatrix(di->VPUniforms.ProjectionMatrix, 90, 4.0 / 3);
			di->BuildScene(State);
			return di;
		}

		// A view of a cell from the same eye, not walked: the caller processes what it wants.
		HWDrawInfo *Unwalked(int cell)
		{
			FRenderViewpoint vp;
			vp.Pos = DVector3(cell * CellWidth + 128, 128, 41);
			vp.sector = Level->PointInSector(vp.Pos.X, vp.Pos.Y);
			vp.ViewLevel = Level;
			return HWDrawInfo::Acquire(&Context, Level, vp);
		}
		// The seg of a line's front side (a line the nodes did not cut).
		static Seg *FrontSeg(Line &line)
		{
			for (Seg &s : Level->segs)
				if (s.linedef == &line && s.sidedef == line.sidedef[0]) return &s;
			return nullptr;
		}

		static std::vector<HWWallPiece> WallsOf(const HWDrawInfo *di, const Line &line, int part = -1)
		{
			std::vector<HWWallPiece> out;
			for (const HWItemList &list : di->Lists)
				for (const HWItemList::Item &item : list.items)
					if (item.kind == HWItemList::ItemWall && di->Walls[item.index].seg->linedef == &line &&
					    (part < 0 || di->Walls[item.index].part == part))
						out.push_back(di->Walls[item.index]);
			return out;
		}
		// The one piece of that part of the line the view drew.
		HWWallPiece OnePiece(int cell, int part, double yaw = 0, int line = -1)
		{
			HWDrawInfo *di = View(cell, yaw);
			const std::vector<HWWallPiece> pieces =
			    WallsOf(di, line < 0 ? East(cell) : Level->lines[unsigned(line)], part);
			di->Release();
			EXPECT_EQ(pieces.size(), 1u);
			return pieces.empty() ? HWWallPiece{} : pieces[0];
		}

		FRecordingRenderState State;
		HWSceneContext Context;
	};

	TEST_F(HardwareWalls, TheFixtureHasItsCells)
	{
		EXPECT_NE(Wall("STARTAN2"), nullptr);
		EXPECT_EQ(Wall("STARTAN2")->TexelWidth, 128);
		EXPECT_NE(East(OpeningCell).sidedef[1], nullptr);
		EXPECT_EQ(East(MirrorCell).sidedef[1], nullptr);
		EXPECT_EQ(East(MirrorCell).special, 182);
	}

	// The east lines run north to south, so a level of the default shades lights them 16 brighter.
	// That shade is the piece's relative light, not part of its light level; a sector lit above
	// 252 takes none, and neither does one in fog.
	TEST_F(HardwareWalls, AWallsFakeContrastIsItsRelativeLightOutOfFogAndBelow253)
	{
		struct Case
		{
			int light;
			uint32_t fade;
			int lightlevel, rellight;
		};
		const Case cases[] = {{160, 0, 160, 16},
		                      {250, 0, 250, 16},
		                      {253, 0, 253, 0},
		                      {255, 0, 255, 0},
		                      {160, 0xff404040, 160, 0}};
		LevelInfo info;
		LevelInfo *const savedInfo = Level->info;
		Level->info = &info;
		Sector &front = FrontOf(OpeningCell), &back = *East(OpeningCell).sidedef[1]->sector;
		const int16_t savedLight = front.lightlevel;
		const uint32_t savedFade = front.Colormap.FadeColor;
		for (const Case &c : cases)
		{
			SCOPED_TRACE(testing::Message() << "light " << c.light << " fade " << std::hex << c.fade);
			front.lightlevel = int16_t(c.light);
			// The same fog behind the line: no fog boundary between them.
			front.Colormap.FadeColor = back.Colormap.FadeColor = c.fade;
			for (int part : {SIDE_TOP, SIDE_MID, SIDE_BOTTOM})
			{
				const HWWallPiece piece = OnePiece(OpeningCell, part);
				EXPECT_EQ(piece.lightlevel, c.lightlevel) << "part " << part;
				EXPECT_EQ(piece.rellight, c.rellight) << "part " << part;
			}
		}
		front.lightlevel = savedLight;
		front.Colormap.FadeColor = back.Colormap.FadeColor = savedFade;
		Level->info = savedInfo;
	}

	// A two-sided middle texture whose picture has partly see-through texels is blended with the
	// translucent walls even on a line of full alpha; an opaque or cut-out one is alpha-tested
	// with the masked walls.
	TEST_F(HardwareWalls, ATwoSidedMiddleOfPartlySeeThroughTexelsIsDrawnTranslucent)
	{
		FTexture *picture = Wall("STARTAN2")->GetTexture();
		ASSERT_NE(picture, nullptr);
		const int8_t saved = picture->Translucent;
		for (const bool seeThrough : {false, true})
		{
			SCOPED_TRACE(seeThrough ? "partly see-through texels" : "opaque texels");
			picture->Translucent = seeThrough ? 1 : 0;
			HWDrawInfo *di = View(OpeningCell);
			int masked = 0, translucent = 0;
			for (HWListKind list : {MaskedWalls, Translucent})
				for (const HWItemList::Item &item : di->Lists[list].items)
				{
					const HWWallPiece &w = di->Walls[item.index];
					if (item.kind != HWItemList::ItemWall || w.seg->linedef != &East(OpeningCell) ||
					    w.part != HWWallPiece::PartMiddle)
						continue;
					(list == Translucent ? translucent : masked)++;
					EXPECT_EQ(w.renderStyle, seeThrough ? 6 : 1);
					EXPECT_FLOAT_EQ(w.alpha, 1.0f);
				}
			di->Release();
			EXPECT_EQ(masked, seeThrough ? 0 : 1);
			EXPECT_EQ(translucent, seeThrough ? 1 : 0);
		}
		picture->Translucent = saved;
	}

	// The front ceiling of the opening cell rises from 128 at the east line's end (y = 0) to 192
	// at its start (y = 256). A part's skew raises its texture at the right end by the slope of
	// the plane its mode names (the part's CVar's mode when it has none), seen in the v of its
	// level bottom edge; a one-sided middle (the west line, seen looking west) follows only its own
	// sector's planes.
	TEST_F(HardwareWalls, ASkewedPartsTextureFollowsThePlaneItsModeNames)
	{
		struct Case
		{
			int part;
			bool west; // the one-sided west line instead of the east line
			int sideMode, cvarMode;
			float skew; // how far the texture rises at the right end
		};
		const Case cases[] = {
		    {SIDE_TOP, false, 0, 0, 0},      {SIDE_TOP, false, 2, 0, -64},  {SIDE_TOP, false, 0, 2, -64},
		    {SIDE_TOP, false, 1, 2, 0},      {SIDE_TOP, false, 4, 0, 0},    {SIDE_MID, false, 0, 0, 0},
		    {SIDE_MID, false, 2, 0, -64},    {SIDE_MID, false, 0, 2, -64},  {SIDE_MID, true, 0, 0, 0},
		    {SIDE_MID, true, 2, 0, 64},      {SIDE_MID, true, 3, 0, 0},     {SIDE_MID, true, 4, 0, 0},
		    {SIDE_BOTTOM, false, 2, 0, -64}, {SIDE_BOTTOM, false, 3, 0, 0}, {SIDE_BOTTOM, false, 0, 2, -64},
		};
		Sector &front = FrontOf(OpeningCell);
		const Secplane saved = front.ceilingplane;
		front.ceilingplane.set(0, 0.25, -1, 128); // z = 128 + y / 4
		const int westLine = FirstLines[OpeningCell];
		for (const Case &c : cases)
		{
			SCOPED_TRACE(testing::Message() << "part " << c.part << (c.west ? " west" : "") << " mode "
			                                << c.sideMode << " cvar " << c.cvarMode);
			Side *side = c.west ? Level->lines[unsigned(westLine)].sidedef[0] : East(OpeningCell).sidedef[0];
			side->textures[c.part].skew = uint16_t(c.sideMode);
			auto cvar = c.part == SIDE_TOP ? topskew : c.part == SIDE_MID ? midskew : bottomskew;
			*cvar = c.cvarMode;
			const HWWallPiece piece = OnePiece(OpeningCell, c.part, c.west ? 180 : 0, c.west ? westLine : -1);
			EXPECT_FLOAT_EQ(piece.zbottom[0], piece.zbottom[1]);
			EXPECT_NEAR(piece.vbottom[1] - piece.vbottom[0], c.skew / 128, 1e-5);
			side->textures[c.part].skew = 0;
			*cvar = 0;
		}
		front.ceilingplane = saved;
	}

	// A back room under the front floor: the upper part ends at the front floor unless the line
	// is drawn its full height, down to the back ceiling; a back room over the front ceiling
	// likewise for the lower part.
	TEST_F(HardwareWalls, DrawFullHeightCarriesAnUpperOrLowerPartPastTheFrontsOtherPlane)
	{
		struct Case
		{
			int cell, part;
			bool fullHeight;
			float top, bottom;
		};
		const Case cases[] = {
		    {LowBackCell, SIDE_TOP, false, 128, 0},
		    {LowBackCell, SIDE_TOP, true, 128, -32},
		    {HighBackCell, SIDE_BOTTOM, false, 128, 0},
		    {HighBackCell, SIDE_BOTTOM, true, 160, 0},
		};
		for (const Case &c : cases)
		{
			SCOPED_TRACE(testing::Message() << "cell " << c.cell << " full height " << c.fullHeight);
			Line &line = East(c.cell);
			if (c.fullHeight) line.flags |= ML_DRAWFULLHEIGHT;
			const HWWallPiece piece = OnePiece(c.cell, c.part);
			EXPECT_FLOAT_EQ(piece.ztop[0], c.top);
			EXPECT_FLOAT_EQ(piece.ztop[1], c.top);
			EXPECT_FLOAT_EQ(piece.zbottom[0], c.bottom);
			EXPECT_FLOAT_EQ(piece.zbottom[1], c.bottom);
			line.flags &= ~uint32_t(ML_DRAWFULLHEIGHT);
		}
	}

	// The opening's middle texture (128 wide, on a 256-unit line): its x offset is brought into
	// one texture width, and it is sampled clamped across only where it spans the line exactly
	// (at half scale, 256 wide) and clamped up and down unless it wraps. The offset counts texels,
	// at any scale.
	TEST_F(HardwareWalls, AMiddleTexturesOffsetWrapsAndItIsClampedWhereItFitsTheLine)
	{
		struct Case
		{
			double xOffset, xScale;
			bool wrap;
			float u1;
			bool clampX, clampY;
		};
		const Case cases[] = {
		    {0, 1, false, 0.0f, false, true},      {272, 1, false, 0.125f, false, true},
		    {-16, 1, false, 0.875f, false, true},  {96, 1, false, -0.25f, false, true},
		    {0, 0.5, false, 0.0f, true, true},     {0, 0.5, true, 0.0f, true, false},
		    {16, 0.5, false, 0.125f, false, true},
		};
		Side *side = East(OpeningCell).sidedef[0];
		SideTexturePart &mid = side->textures[SIDE_MID];
		for (const Case &c : cases)
		{
			SCOPED_TRACE(testing::Message()
			             << "x offset " << c.xOffset << " scale " << c.xScale << (c.wrap ? " wrapped" : ""));
			mid.xOffset = c.xOffset;
			mid.xScale = c.xScale;
			if (c.wrap) side->Flags |= WALLF_WRAP_MIDTEX;
			const HWWallPiece piece = OnePiece(OpeningCell, SIDE_MID);
			EXPECT_NEAR(piece.u1, c.u1, 1e-5);
			EXPECT_NEAR(piece.u2 - piece.u1, 256 * c.xScale / 128, 1e-5);
			EXPECT_EQ((piece.flags & HWWallPiece::ClampX) != 0, c.clampX);
			EXPECT_EQ((piece.flags & HWWallPiece::ClampY) != 0, c.clampY);
			side->Flags &= ~uint16_t(WALLF_WRAP_MIDTEX);
		}
		mid.xOffset = 0;
		mid.xScale = 1;
	}

	// Upper and lower parts are moved by whole textures to start at the nearest 0, and clamped up
	// and down where the texture then spans them exactly: the opening's upper part (128 down to
	// 96) shows the bottom quarter of STARTAN2, pegged to the back ceiling, its lower part (32
	// down to 0) the top quarter.
	TEST_F(HardwareWalls, UpperAndLowerPartsAreRebasedAndClampedWhereTheTextureFits)
	{
		Side *side = East(OpeningCell).sidedef[0];
		struct Case
		{
			int part;
			double yOffset;
			float vTop, vBottom;
			bool clampY;
		};
		const Case cases[] = {
		    {SIDE_TOP, 0, -0.25f, 0.0f, false},     {SIDE_TOP, 256, -0.25f, 0.0f, false},
		    {SIDE_TOP, 16, -0.125f, 0.125f, false}, {SIDE_TOP, -96, 0.0f, 0.25f, true},
		    {SIDE_BOTTOM, 0, 0.0f, 0.25f, true},    {SIDE_BOTTOM, -128, 0.0f, 0.25f, true},
		};
		for (const Case &c : cases)
		{
			SCOPED_TRACE(testing::Message() << "part " << c.part << " y offset " << c.yOffset);
			side->textures[c.part].yOffset = c.yOffset;
			const HWWallPiece piece = OnePiece(OpeningCell, c.part);
			EXPECT_NEAR(piece.vtop[0], c.vTop, 1e-5);
			EXPECT_NEAR(piece.vbottom[0], c.vBottom, 1e-5);
			EXPECT_EQ((piece.flags & HWWallPiece::ClampY) != 0, c.clampY);
			EXPECT_EQ(piece.flags & HWWallPiece::Flipped, 0);
			side->textures[c.part].yOffset = 0;
		}
		// Upside down (a negative scale) the rows run the other way, one texture on.
		side->textures[SIDE_TOP].yScale = -1;
		const HWWallPiece flipped = OnePiece(OpeningCell, SIDE_TOP);
		EXPECT_NE(flipped.flags & HWWallPiece::Flipped, 0);
		EXPECT_NEAR(flipped.vtop[0], 0.25f, 1e-5);
		EXPECT_NEAR(flipped.vbottom[0], 0.0f, 1e-5);
		side->textures[SIDE_TOP].yScale = 1;
	}

	// The mirror cell's east line: a mirror portal with its sheen over it while mirrors are on,
	// the sheen with the border items and a decal on the line over it, drawn after the mirror's
	// view; with gl_mirrors off, or the map's fixes turning mirrors off, a plain wall of its
	// texture with the decal among the walls' decals.
	TEST_F(HardwareWalls, AMirrorLineIsAMirrorOnlyWithMirrorsOnAndWithoutTheMapsNoMirrorsFix)
	{
		struct Case
		{
			bool mirrors, noMirrorsFix, sheen;
		};
		const Case cases[] = {
		    {true, false, true}, {true, false, false}, {false, false, true}, {true, true, true}};
		std::unique_ptr<DBaseDecal, void (*)(DBaseDecal *)> decal(new DBaseDecal,
		                                                          [](DBaseDecal *d)
		                                                          {
			                                                          d->UnlinkFromSide();
			                                                          d->ObjectFlags |= OF_FreeAllowed;
			                                                          delete d;
		                                                          });
		decal->PicNum = FTexHandle(TexMan.CheckForTexture("STARTAN2", ETextureUse::Wall));
		decal->LeftDistance = 0.5;
		decal->WallZ = -64;
		decal->RenderFlags = DECAL_RelativeMiddle;
		decal->RenderStyle = LegacyRenderStyle(1);
		decal->LinkToSide(East(MirrorCell).sidedef[0]);
		for (const Case &c : cases)
		{
			SCOPED_TRACE(testing::Message() << "gl_mirrors " << c.mirrors << " nomirrors " << c.noMirrorsFix
			                                << " gl_mirror_envmap " << c.sheen);
			*gl_mirrors = c.mirrors;
			*gl_mirror_envmap = c.sheen;
			if (c.noMirrorsFix) Level->ForcedMapFixFlags |= MAPFIX_NOMIRRORS;
			HWDrawInfo *di = View(MirrorCell);
			const bool mirror = c.mirrors && !c.noMirrorsFix;
			int mirrorPortals = 0;
			for (const auto &portal : di->Portals)
				mirrorPortals += std::string(portal->Label()) == "Mirror" && !portal->Empty();
			EXPECT_EQ(mirrorPortals, mirror ? 1 : 0);
			int plain = 0, sheens = 0;
			for (const HWWallPiece &w : WallsOf(di, East(MirrorCell)))
			{
				if (w.mirrorSheen)
				{
					sheens++;
					continue;
				}
				plain++;
				EXPECT_EQ(w.texture, Wall("STARTAN2"));
			}
			EXPECT_EQ(plain, mirror ? 0 : 1);
			EXPECT_EQ(sheens, mirror && c.sheen ? 1 : 0);
			int filedSheens = 0;
			for (const HWItemList::Item &item : di->Lists[TranslucentBorder].items)
				if (item.kind == HWItemList::ItemWall && di->Walls[item.index].mirrorSheen)
				{
					filedSheens++;
					EXPECT_EQ(di->Walls[item.index].renderStyle, 7);
				}
			EXPECT_EQ(filedSheens, sheens) << "every sheen with the border items";
			const bool onSheen = mirror && c.sheen;
			EXPECT_EQ(di->MirrorDecals.size(), onSheen ? 1u : 0u);
			EXPECT_EQ(di->Decals.size(), mirror ? 0u : 1u);
			di->Release();
			Level->ForcedMapFixFlags &= ~uint32_t(MAPFIX_NOMIRRORS);
		}
		*gl_mirrors = true;
		*gl_mirror_envmap = true;
	}

	// The sheen a mirror's glass adds is the base archive's own picture, found by the start-up.
	TEST_F(HardwareWalls, TheBaseArchiveGivesMirrorsTheirSheenPicture)
	{
		ASSERT_GT(TexMan.MirrorTexture, 0);
		FGameTexture *sheen = TexMan.GetGameTexture(TexMan.MirrorTexture);
		ASSERT_NE(sheen, nullptr);
		EXPECT_EQ(sheen->GetTexture()->Width, 128);
		const FPixelBuffer pixels = sheen->GetTexture()->GetBgraBitmap(nullptr, nullptr);
		uint32_t brightest = 0;
		for (int i = 0; i < pixels.Width * pixels.Height; i++)
			brightest = std::max(brightest, pixels.Data()[i] & 0xFF);
		EXPECT_GT(brightest, 64u) << "a sheen with some light in it";
	}

	// The opening's middle (96 down to 32, v 0 to 0.5 of STARTAN2) over a picture whose rows hold
	// something only in bands: one piece per band it reaches, each cut to its band; a flipped,
	// skewed or wrapped middle stays whole.
	// The sky drawn behind the whole view is left out of the view's portals; with gl_no_skyclear
	// nothing is drawn behind the view, and that sky too goes over its own planes as a portal.
	TEST_F(HardwareWalls, WithoutTheSkyBehindTheViewEverySkyGoesOverItsOwnPlanes)
	{
		for (const bool background : {true, false})
		{
			SCOPED_TRACE(background);
			HWDrawInfo *di = Unwalked(0);
			HW_FillLevelSkyDescriptor(di->Sky, Level);
			di->SkySeen = true;
			di->SkyPortals.push_back(std::make_unique<HWSkyPortal>(di->Sky));
			HW_QueueOtherSkies(di, false, background);
			EXPECT_EQ(di->Portals.size(), background ? 0u : 1u);
			di->Release();
		}
	}

	// Along a two-sided line under a sky ceiling a strip of sky rises from the ceiling to the
	// sky's reach; under a sky floor one falls from the floor. Between two open skies there is
	// none, nor beyond a back sector that asks for no sky walls.
	TEST_F(HardwareWalls, ASkyCeilingOrFloorBesideAnotherPlaneGivesTheSkyAStripAlongTheLine)
	{
		Sector &front = FrontOf(OpeningCell);
		Sector &back = *East(OpeningCell).sidedef[1]->sector;
		const FTexHandle sky(TextureService->SkyFlat());
		const FTexHandle frontCeiling = front.GetTexture(SECTOR_CEILING),
		                 frontFloor = front.GetTexture(SECTOR_FLOOR);
		const FTexHandle backCeiling = back.GetTexture(SECTOR_CEILING);
		const struct
		{
			const char *what;
			bool frontSkyCeiling, backSkyCeiling, frontSkyFloor;
			int backSpecial;
			std::vector<std::pair<float, float>> strips; // top and bottom at the line's first end
		} cases[] = {
		    {"sky ceiling", true, false, false, 0, {{32768, 128}}},
		    {"two open skies", true, true, false, 0, {}},
		    {"sky floor", false, false, true, 0, {{0, -32768}}},
		    {"back without sky walls", true, false, true, 89, {}},
		    {"no sky", false, false, false, 0, {}},
		};
		for (const auto &c : cases)
		{
			SCOPED_TRACE(c.what);
			front.SetTexture(SECTOR_CEILING, c.frontSkyCeiling ? sky : frontCeiling);
			front.SetTexture(SECTOR_FLOOR, c.frontSkyFloor ? sky : frontFloor);
			back.SetTexture(SECTOR_CEILING, c.backSkyCeiling ? sky : backCeiling);
			const int special = back.special;
			back.special = c.backSpecial;
			HWDrawInfo *di = Unwalked(OpeningCell);
			HWWallTarget target{Level, di, di->LightMode};
			HWWallPiece::BuildFromSeg(target, State, FrontSeg(East(OpeningCell)), &front, &back);
			std::vector<std::pair<float, float>> strips;
			for (const auto &portal : di->SkyPortals)
				for (const HWWallPiece &piece : portal->pieces)
					if (piece.seg != nullptr && piece.seg->linedef == &East(OpeningCell))
						strips.emplace_back(piece.ztop[0], piece.zbottom[0]);
			EXPECT_EQ(strips, c.strips);
			di->Release();
			back.special = special;
		}
		front.SetTexture(SECTOR_CEILING, frontCeiling);
		front.SetTexture(SECTOR_FLOOR, frontFloor);
		back.SetTexture(SECTOR_CEILING, backCeiling);
	}

	TEST_F(HardwareWalls, AMaskedMiddleIsCutToTheBandsOfRowsItsPictureHasSomethingIn)
	{
		FTexture *base = Wall("STARTAN2")->Base;
		ASSERT_NE(base, nullptr);
		const std::vector<FloatRect> savedBands = base->Bands;
		const int8_t savedCount = base->BandCount;
		base->Bands = {{-1, 0.0f, -1, 0.125f}, {-1, 0.25f, -1, 0.125f}, {-1, 0.75f, -1, 0.125f}};
		base->BandCount = 3;
		Side *side = East(OpeningCell).sidedef[0];
		Line &line = East(OpeningCell);
		struct Case
		{
			const char *name;
			std::vector<std::pair<float, float>> pieces; // top and bottom heights
		};
		Sector &front = FrontOf(OpeningCell);
		const Secplane saved = front.ceilingplane;
		// A front ceiling sloped over the opening's top, to skew by.
		front.ceilingplane.set(0, 0.25, -1, 128);
		const Case cases[] = {
		    {"banded", {{96, 80}, {64, 48}}},
		    {"flipped", {{96, 32}}},
		    {"skewed", {{96, 32}}},
		    {"wrapped", {{96, 32}}},
		};
		for (const Case &c : cases)
		{
			SCOPED_TRACE(c.name);
			const std::string name = c.name;
			if (name == "flipped") side->textures[SIDE_MID].yScale = -1;
			if (name == "skewed") side->textures[SIDE_MID].skew = 2;
			if (name == "wrapped") line.flags |= ML_WRAP_MIDTEX;
			HWDrawInfo *di = View(OpeningCell);
			const std::vector<HWWallPiece> pieces = WallsOf(di, line, SIDE_MID);
			di->Release();
			ASSERT_EQ(pieces.size(), c.pieces.size());
			for (size_t i = 0; i < pieces.size(); i++)
			{
				EXPECT_NEAR(pieces[i].ztop[0], c.pieces[i].first, 1e-3) << i;
				EXPECT_NEAR(pieces[i].ztop[1], c.pieces[i].first, 1e-3) << i;
				EXPECT_NEAR(pieces[i].zbottom[0], c.pieces[i].second, 1e-3) << i;
				EXPECT_NEAR(pieces[i].zbottom[1], c.pieces[i].second, 1e-3) << i;
			}
			side->textures[SIDE_MID].yScale = 1;
			side->textures[SIDE_MID].skew = 0;
			line.flags &= ~uint32_t(ML_WRAP_MIDTEX);
		}
		front.ceilingplane = saved;
		base->Bands = savedBands;
		base->BandCount = savedCount;
	}

	// A see-through line's masked middle is cut where its picture is opaque enough, as among the
	// solid walls, so its filtered edges do not fringe the blend.
	TEST_F(HardwareWalls, AMaskedMiddleOnATranslucentLineIsCutAtTheMaskThreshold)
	{
		Line &line = East(OpeningCell);
		const double saved = line.alpha;
		line.alpha = 0.5;
		HWDrawInfo *di = View(OpeningCell);
		ASSERT_EQ(di->Lists[Translucent].items.size(), 1u);
		// Without a device the piece finds no material and draws nothing: the threshold it would
		// be drawn with is the one the list leaves behind.
		State.AlphaFunc(0.25f);
		di->Lists[Translucent].DrawAll(di, State, true);
		di->Release();
		line.alpha = saved;
		EXPECT_FLOAT_EQ(State.mSurfaceUniforms.AlphaThreshold, *gl_mask_threshold - 0.001f);
	}

	// The fill of a step up from the front floor to a higher back floor: the front floor's flat
	// from one floor to the other, 64 units a texture; nothing where the back floor is not higher.
	TEST_F(HardwareWalls, ALowerFillCoversTheStepUpWithTheFrontFloorsFlat)
	{
		Line &line = East(HighBackCell);
		Seg *seg = FrontSeg(line);
		ASSERT_NE(seg, nullptr);
		Sector *front = line.sidedef[0]->sector, *back = line.sidedef[1]->sector;
		for (bool up : {true, false})
		{
			SCOPED_TRACE(up ? "step up" : "step down");
			HWDrawInfo *di = Unwalked(HighBackCell);
			HWWallTarget target{Level, di, di->LightMode};
			HWWallPiece::BuildLowerFill(target, State, seg, up ? front : back, up ? back : front);
			ASSERT_EQ(di->Lists[PlainWalls].items.size(), up ? 1u : 0u);
			if (up)
			{
				const HWWallPiece &w = di->Walls[di->Lists[PlainWalls].items[0].index];
				EXPECT_EQ(w.texture, TexMan.GetGameTexture(front->GetTexture(SECTOR_FLOOR).GetIndex()));
				EXPECT_FLOAT_EQ(w.ztop[0], 160);
				EXPECT_FLOAT_EQ(w.zbottom[1], 0);
				EXPECT_NEAR(w.vbottom[0] - w.vtop[0], 160.0 / 64, 1e-5);
				EXPECT_NEAR(w.u2 - w.u1, 256.0 / 64, 1e-5);
				EXPECT_EQ(w.lightlevel, 160);
			}
			di->Release();
		}
	}

	// An upper (lower) part without its texture: between sloped planes with no sky the front
	// plane's flat stands in; otherwise, a sloped plane beside one sky plane among them, the
	// gap is recorded for the render hacks, except a lower gap over a sky back floor.
	TEST_F(HardwareWalls, AMissingPartBesideASlopedPlaneIsTheFrontsFlatOrARecordedGap)
	{
		Line &line = East(OpeningCell);
		Side *side = line.sidedef[0];
		Sector &front = FrontOf(OpeningCell);
		Sector &back = *line.sidedef[1]->sector;
		const FTexHandle sky(TextureService->SkyFlat());
		struct Case
		{
			const char *what;
			int part;
			bool frontSky, backSky; // the ceilings for the upper part, the floors for the lower
			bool frontSloped, backSloped;
			bool flat, recorded; // the front plane's flat drawn; the gap recorded
		};
		const Case cases[] = {
		    {"upper, level", SIDE_TOP, false, false, false, false, false, true},
		    {"upper, sloped back", SIDE_TOP, false, false, false, true, true, false},
		    {"upper, sloped back beside a sky front", SIDE_TOP, true, false, false, true, false, true},
		    {"upper, sloped front beside a sky back", SIDE_TOP, false, true, true, false, false, true},
		    {"lower, level", SIDE_BOTTOM, false, false, false, false, false, true},
		    {"lower, sloped back", SIDE_BOTTOM, false, false, false, true, true, false},
		    {"lower, sloped back beside a sky front", SIDE_BOTTOM, true, false, false, true, false, true},
		    {"lower, sloped front beside a sky back", SIDE_BOTTOM, false, true, true, false, false, false},
		};
		for (const Case &c : cases)
		{
			SCOPED_TRACE(c.what);
			const int plane = c.part == SIDE_TOP ? SECTOR_CEILING : SECTOR_FLOOR;
			Secplane &frontPlane = plane == SECTOR_CEILING ? front.ceilingplane : front.floorplane;
			Secplane &backPlane = plane == SECTOR_CEILING ? back.ceilingplane : back.floorplane;
			const Secplane savedFront = frontPlane, savedBack = backPlane;
			const FTexHandle savedFrontFlat = front.GetTexture(plane), savedBackFlat = back.GetTexture(plane);
			const FTexHandle savedPart = side->GetTexture(c.part);
			side->SetTexture(c.part, FTexHandle(0));
			// Each slope keeps its plane on the same side of the other at both ends of the line.
			if (plane == SECTOR_CEILING)
			{
				if (c.frontSloped) frontPlane.set(0, 0.125, -1, 112); // 112..144
				if (c.backSloped) backPlane.set(0, 0.125, -1, 80);    // 80..112
			}
			else
			{
				if (c.frontSloped) frontPlane.set(0, -0.125, 1, 16); // -16..16
				if (c.backSloped) backPlane.set(0, -0.125, 1, -32);  // 32..64
			}
			if (c.frontSky) front.SetTexture(plane, sky);
			if (c.backSky) back.SetTexture(plane, sky);
			HWDrawInfo *di = Unwalked(OpeningCell);
			HWWallTarget target{Level, di, di->LightMode};
			HWWallPiece::BuildFromSeg(target, State, FrontSeg(line), &front, &back);
			std::vector<const FGameTexture *> shown;
			for (const HWItemList &list : di->Lists)
				for (const HWItemList::Item &item : list.items)
					if (item.kind == HWItemList::ItemWall && di->Walls[item.index].part == c.part)
						shown.push_back(di->Walls[item.index].texture);
			if (c.flat)
				EXPECT_EQ(shown, std::vector<const FGameTexture *>{
				                     TexMan.GetGameTexture(front.GetTexture(plane).GetIndex())});
			else
				EXPECT_TRUE(shown.empty());
			EXPECT_EQ((plane == SECTOR_CEILING ? di->Hacks.upperMissing : di->Hacks.lowerMissing).size(),
			          c.recorded ? 1u : 0u);
			di->Release();
			if (c.part == SIDE_TOP && c.frontSky && c.recorded)
			{
				// In the walked view nothing closes the gap under the sky: the back ceiling is
				// carried to the line as a polygon.
				di = View(OpeningCell);
				size_t polygons = 0;
				for (const HWItemList &list : di->Lists)
					for (const HWItemList::Item &item : list.items)
						if (item.kind == HWItemList::ItemFlat &&
						    di->Flats[item.index].gapTriangles != nullptr)
							polygons++;
				EXPECT_EQ(polygons, 1u);
				di->Release();
			}
			frontPlane = savedFront, backPlane = savedBack;
			front.SetTexture(plane, savedFrontFlat), back.SetTexture(plane, savedBackFlat);
			side->SetTexture(c.part, savedPart);
		}
	}

	// A missing lower texture over a higher back floor is recorded for the render hacks, unless
	// the back sector's first 3D floor mends the gap itself and is not see-through.
	TEST_F(HardwareWalls, AMissingLowerTextureIsLeftToABackSectors3DFloorThatMendsIt)
	{
		Line &line = East(OpeningCell);
		Seg *seg = FrontSeg(line);
		ASSERT_NE(seg, nullptr);
		Sector *back = line.sidedef[1]->sector;
		ASSERT_NE(back->e, nullptr);
		F3DFloor floor;
		floor.flags = FF_EXISTS;
		back->e->ffloors.Push(&floor);
		struct Case
		{
			uint32_t flags;
			size_t recorded;
		};
		const Case cases[] = {
		    {FF_EXISTS, 1}, {FF_EXISTS | FF_FIX, 0}, {FF_EXISTS | FF_FIX | FF_SEETHROUGH, 1}};
		for (const Case &c : cases)
		{
			floor.flags = c.flags;
			HWDrawInfo *di = Unwalked(OpeningCell);
			HW_AddLowerMissing(di, seg, 32);
			EXPECT_EQ(di->Hacks.lowerMissing.size(), c.recorded) << std::hex << c.flags;
			di->Release();
		}
		back->e->ffloors.Pop();
	}

	// The room round the self-referencing square, one side of which faces the room: the loader
	// finds a render-hack area there, in which one leaf keeps the square's own sector (the water,
	// 64 below the room's floor) while its neighbours are drawn with the room's. Once the walk is
	// done the room's floor is laid over that leaf, as the column renderer showed it; the ceilings
	// look alike and need nothing.
	TEST_F(HardwareWalls, AHackedLeafIsCoveredByTheFloorOfTheAreaAroundIt)
	{
		Sector *room = &Level->sectors[7], *water = &Level->sectors[8];
		int hacked = 0;
		for (const Subsector &sub : Level->subsectors)
			hacked += sub.sector == room && (sub.hackFlags & RENDERHACK_AREA) != 0;
		ASSERT_GT(hacked, 0) << "the loader finds the hack";
		FRenderViewpoint vp;
		vp.Pos = DVector3(HackCell * CellWidth + 512, 200, 41);
		vp.Yaw = 90;
		vp.sector = Level->PointInSector(vp.Pos.X, vp.Pos.Y);
		vp.ViewLevel = Level;
		HWDrawInfo *di = HWDrawInfo::Acquire(&Context, Level, vp);
		HW_PerspectiveMatrix(di->VPUniforms.ProjectionMatrix, 90, 4.0 / 3);
		di->BuildScene(State);
		std::vector<const HWFlatPiece *> patches;
		for (const HWItemList &list : di->Lists)
			for (const HWItemList::Item &item : list.items)
				if (item.kind == HWItemList::ItemFlat && di->Flats[item.index].patch != nullptr)
					patches.push_back(&di->Flats[item.index]);
		ASSERT_EQ(patches.size(), 1u);
		EXPECT_EQ(patches[0]->sector, room);
		EXPECT_EQ(patches[0]->plane, SECTOR_FLOOR);
		ASSERT_EQ(patches[0]->patch->size(), 1u);
		const Subsector *covered = (*patches[0]->patch)[0];
		EXPECT_EQ(covered->sector, water);
		EXPECT_EQ(covered->render_sector, water);
		EXPECT_TRUE(di->Hacks.hackCandidates.empty()) << "used up by the view";
		di->Release();
	}

	// The opening without its upper (lower) texture, seen from the front room: the flood of the
	// gap fails at the room's own walls, so the gap is drawn as a polygon of the back sector's
	// ceiling (floor): the face from the back plane to the front one at the line, and the back
	// plane reaching towards the eye as far as the face covers (the eye at (128, 128, 41)).
	TEST_F(HardwareWalls, AGapNoFloodClosesIsDrawnAsAPolygonOfTheBackPlane)
	{
		Side *side = East(OpeningCell).sidedef[0];
		Sector *back = East(OpeningCell).sidedef[1]->sector;
		struct Case
		{
			int part, plane;
			float backZ, frontZ;
		};
		const Case cases[] = {{SIDE_TOP, SECTOR_CEILING, 96, 128}, {SIDE_BOTTOM, SECTOR_FLOOR, 32, 0}};
		for (const Case &c : cases)
		{
			SCOPED_TRACE(c.part == SIDE_TOP ? "upper" : "lower");
			const FTexHandle saved = side->GetTexture(c.part);
			for (bool missing : {false, true})
			{
				if (missing) side->SetTexture(c.part, FTexHandle(0));
				HWDrawInfo *di = View(OpeningCell);
				std::vector<const HWFlatPiece *> gaps;
				for (const HWItemList &list : di->Lists)
					for (const HWItemList::Item &item : list.items)
						if (item.kind == HWItemList::ItemFlat &&
						    di->Flats[item.index].gapTriangles != nullptr)
							gaps.push_back(&di->Flats[item.index]);
				ASSERT_EQ(gaps.size(), missing ? 1u : 0u);
				if (missing)
				{
					EXPECT_EQ(gaps[0]->sector, back);
					EXPECT_EQ(gaps[0]->plane, c.plane);
					const std::vector<FlatVertex> &v = *gaps[0]->gapTriangles;
					ASSERT_EQ(v.size(), 12u);
					// The face: on the line, between the two planes.
					for (int i = 0; i < 6; i++)
					{
						EXPECT_FLOAT_EQ(v[i].x, OpeningCell * CellWidth + 256);
						EXPECT_TRUE(v[i].y == c.backZ || v[i].y == c.frontZ) << v[i].y; // the height
					}
					// The plane seen through it: at the back plane's height, its near edge where
					// the eye's rays through the face's front edge meet that height.
					const double t = (c.backZ - 41.0) / (c.frontZ - 41.0);
					const float near = float(OpeningCell * CellWidth + 128 + 128 * t);
					for (int i = 6; i < 12; i++)
					{
						EXPECT_FLOAT_EQ(v[i].y, c.backZ);
						EXPECT_TRUE(std::fabs(v[i].x - near) < 1e-3 ||
						            v[i].x == OpeningCell * CellWidth + 256)
						    << v[i].x;
						EXPECT_FLOAT_EQ(v[i].u, v[i].x / 64);
						EXPECT_FLOAT_EQ(v[i].v, -v[i].z / 64); // the map's y third
					}
				}
				di->Release();
			}
			side->SetTexture(c.part, saved);
		}
	}

	// The same opening without its upper (lower) texture, where the leaf beyond the line carries
	// the render-hack mark: its plane is the hacked leaf pass's to lay, so the gap is neither
	// flooded nor drawn as a polygon.
	TEST_F(HardwareWalls, AGapIntoALeafMarkedAsARenderHackIsLeftToTheHackedLeafPass)
	{
		Line &line = East(OpeningCell);
		Side *side = line.sidedef[0];
		Seg *seg = FrontSeg(line);
		ASSERT_NE(seg, nullptr);
		ASSERT_NE(seg->PartnerSeg, nullptr);
		Subsector *beyond = seg->PartnerSeg->subsector;
		ASSERT_NE(beyond, nullptr);
		const uint8_t savedFlags = beyond->hackFlags;
		for (int part : {SIDE_TOP, SIDE_BOTTOM})
		{
			SCOPED_TRACE(part == SIDE_TOP ? "upper" : "lower");
			const FTexHandle saved = side->GetTexture(part);
			side->SetTexture(part, FTexHandle(0));
			beyond->hackFlags = uint8_t(savedFlags | RENDERHACK_ISOLATED);
			HWDrawInfo *di = View(OpeningCell);
			size_t filled = 0;
			for (const HWItemList &list : di->Lists)
				for (const HWItemList::Item &item : list.items)
					if (item.kind == HWItemList::ItemFlat && (di->Flats[item.index].gapTriangles != nullptr ||
					                                          di->Flats[item.index].patch != nullptr))
						filled++;
			EXPECT_EQ(filled, 0u);
			di->Release();
			beyond->hackFlags = savedFlags;
			side->SetTexture(part, saved);
		}
	}

	// The front room's north wall (0 to 128) ends at the corner where the back room (32 to 96)
	// meets it: with gl_seamless its fan takes the back room's heights on its right edge,
	// descending, the texture interpolated; off, or for a piece whose seg has one sector on both
	// sides, the four corners alone.
	TEST_F(HardwareWalls, ASeamlessWallTakesTheHeightsMeetingAtItsEndsIntoItsFan)
	{
		const int north = FirstLines[OpeningCell] + 1;
		for (bool seamless : {true, false})
		{
			SCOPED_TRACE(seamless ? "seamless" : "plain");
			*gl_seamless = seamless;
			const HWWallPiece piece = OnePiece(OpeningCell, SIDE_MID, 90, north);
			EXPECT_EQ(piece.Seamless(), seamless);
			FlatVertex fan[16];
			ASSERT_LE(piece.CountVertices(piece.Seamless()), 16);
			const int n = piece.EmitVertices(fan, piece.Seamless());
			EXPECT_EQ(n, piece.CountVertices(piece.Seamless()));
			ASSERT_EQ(n, seamless ? 6 : 4);
			EXPECT_FLOAT_EQ(fan[0].y, 0);   // lower left
			EXPECT_FLOAT_EQ(fan[1].y, 128); // upper left
			EXPECT_FLOAT_EQ(fan[2].y, 128); // upper right
			if (seamless)
			{
				const float heights[2] = {96, 32};
				for (int i = 0; i < 2; i++)
				{
					EXPECT_FLOAT_EQ(fan[3 + i].x, piece.x2);
					EXPECT_FLOAT_EQ(fan[3 + i].y, heights[i]);
					const float t = (128 - heights[i]) / 128;
					EXPECT_NEAR(fan[3 + i].v, piece.vtop[1] + (piece.vbottom[1] - piece.vtop[1]) * t, 1e-5);
				}
			}
			EXPECT_FLOAT_EQ(fan[n - 1].y, 0); // lower right
		}
		HWWallPiece same = OnePiece(OpeningCell, SIDE_MID, 90, north);
		same.flags |= HWWallPiece::SameSector;
		EXPECT_FALSE(same.Seamless());
	}

	// A side that the node builder cut into several segs: the fan of a piece over the whole
	// line takes a vertex at each inner seg end along its top and, in reverse, along its bottom.
	TEST_F(HardwareWalls, ASeamlessWallTakesTheEndsOfItsSidesSegsIntoItsTopAndBottom)
	{
		const Side *cut = nullptr;
		for (const Side &side : Level->sides)
			if (side.sideSegCount > 1 && side.sideSegs[0]->linedef->sidedef[1] == nullptr) cut = &side;
		ASSERT_NE(cut, nullptr) << "the hack room's walls are cut by the nodes";
		const Line *line = cut->sideSegs[0]->linedef;
		HWWallPiece w;
		w.seg = cut->sideSegs[0];
		w.v1 = line->v1, w.v2 = line->v2;
		w.x1 = float(line->v1->p.X), w.y1 = float(line->v1->p.Y);
		w.x2 = float(line->v2->p.X), w.y2 = float(line->v2->p.Y);
		w.ztop[0] = w.ztop[1] = 128;
		w.u1 = 0, w.u2 = 8;
		w.vbottom[0] = w.vbottom[1] = 1;
		FlatVertex fan[32];
		ASSERT_LE(w.CountVertices(true), 32);
		const int n = w.EmitVertices(fan, true);
		const int splits = cut->sideSegCount - 1;
		ASSERT_EQ(n, 4 + 2 * splits);
		const double length = (line->v2->p - line->v1->p).Length();
		for (int i = 0; i < splits; i++)
		{
			const DVector2 end = cut->sideSegs[i]->v2->p;
			const FlatVertex &top = fan[2 + i];
			EXPECT_NEAR(top.x, end.X, 1e-3) << i;
			EXPECT_NEAR(top.z, end.Y, 1e-3) << i;
			EXPECT_FLOAT_EQ(top.y, 128);
			EXPECT_NEAR(top.u, 8 * (end - line->v1->p).Length() / length, 1e-4);
			const FlatVertex &bottom = fan[n - 1 - i];
			EXPECT_NEAR(bottom.x, end.X, 1e-3) << i;
			EXPECT_FLOAT_EQ(bottom.y, 0);
		}
	}

	// Under the old masked-middle rule a two-sided line's middle texture is drawn as its sky front
	// layer, in which colour 0 is see-through; the upper and lower parts keep their own.
	TEST_F(HardwareWalls, TheMaskedMidtexRuleDrawsTheMiddleTexturesSkyFrontLayer)
	{
		// A wall of one patch can keep colour 0; a composed one cannot.
		const int patch = TexMan.CheckForTexture("TESTPAT", ETextureUse::Patch, TEXMAN_TryAnyType);
		ASSERT_GT(patch, 0);
		auto *wall =
		    new FGameTexture(new FImageTexture(TexMan.GetGameTexture(patch)->GetImageSource()), "TESTMID");
		wall->UseType = ETextureUse::Wall;
		const int id = TexMan.AddGameTexture(wall);
		const int front = TexMan.GetSkyFrontLayer(id);
		ASSERT_NE(front, id);
		Side *side = East(OpeningCell).sidedef[0];
		const FTexHandle savedMiddle = side->GetTexture(SIDE_MID);
		side->SetTexture(SIDE_MID, FTexHandle(id));
		const uint32_t saved = Level->compatflags;
		for (bool rule : {false, true})
		{
			SCOPED_TRACE(rule ? "maskedmidtex" : "plain");
			if (rule) Level->compatflags |= COMPATF_MASKEDMIDTEX;
			EXPECT_EQ(OnePiece(OpeningCell, SIDE_MID).texture, TexMan.GetGameTexture(rule ? front : id));
			EXPECT_EQ(OnePiece(OpeningCell, SIDE_TOP).texture, Wall("STARTAN2"));
			Level->compatflags = saved;
		}
		side->SetTexture(SIDE_MID, savedMiddle);
	}

	// gl_render_things off leaves the things out of the view; the walls stay.
	TEST_F(HardwareWalls, GlRenderThingsOffLeavesTheThingsOutAndTheWallsIn)
	{
		AActor *thing = worldtest::LinkedThing(Level, OpeningCell * CellWidth + 200, 128, 0);
		thing->UnlinkFromWorld(nullptr);
		thing->renderradius = 0;
		thing->LinkToWorld(nullptr);
		thing->Prev = thing->pos;
		thing->LightLevel = -1;
		thing->picnum = FTexHandle(TexMan.CheckForTexture("STARTAN2", ETextureUse::Wall));
		thing->sprite = 1;
		thing->Scale = DVector2(1, 1);
		thing->Alpha = 1;
		thing->RenderStyle = LegacyRenderStyle(1);
		thing->Height = 16;
		for (bool on : {true, false})
		{
			SCOPED_TRACE(on ? "on" : "off");
			*gl_render_things = on;
			HWDrawInfo *di = View(OpeningCell);
			size_t sprites = 0;
			for (const HWSpritePiece &p : di->Sprites)
				sprites += p.actor == thing;
			EXPECT_EQ(sprites, on ? 1u : 0u);
			EXPECT_FALSE(WallsOf(di, East(OpeningCell)).empty());
			di->Release();
		}
		*gl_render_things = true;
		thing->Destroy();
	}

	// gl_sort_textures orders an opaque list by texture, keeping the filing order within one.
	TEST_F(HardwareWalls, SortingByTextureGroupsAListsWallsOfOneTextureInTheirOrder)
	{
		HWDrawInfo *di = View(OpeningCell);
		for (HWItemList &list : di->Lists)
			list.Reset();
		di->Walls.clear();
		FGameTexture *a = Wall("STARTAN2"), *b = Wall("STARTAN3");
		ASSERT_LT(a->Id, b->Id);
		FGameTexture *filed[] = {b, a, b, a};
		for (int i = 0; i < 4; i++)
		{
			HWWallPiece w;
			w.texture = filed[i];
			w.lightlevel = i;
			di->QueueWall(w, PlainWalls);
		}
		di->Lists[PlainWalls].SortWallsByTexture();
		const std::vector<HWItemList::Item> &items = di->Lists[PlainWalls].items;
		ASSERT_EQ(items.size(), 4u);
		const int order[] = {1, 3, 0, 2};
		for (int i = 0; i < 4; i++)
			EXPECT_EQ(di->Walls[items[size_t(i)].index].lightlevel, order[i]) << i;
		di->Release();
	}

	// A model whose faces are culled turns them over for each mirror the view is seen through
	// (line or plane mirrors alike), against what the model's own mirroring asks; a weapon model
	// the other way round. With gl_texture off a model is a stencil fill.
	TEST_F(HardwareWalls, AModelsCulledFacesTurnWithTheParityOfTheMirrorsTheViewIsSeenThrough)
	{
		struct Case
		{
			int lineMirrors, planeMirrors;
			bool mirrored;
			int actor, weapon;
		};
		const Case cases[] = {
		    {0, 0, false, Cull_CCW, Cull_CW}, {1, 0, false, Cull_CW, Cull_CCW},
		    {0, 1, false, Cull_CW, Cull_CCW}, {1, 1, false, Cull_CCW, Cull_CW},
		    {1, 0, true, Cull_CCW, Cull_CW},  {2, 0, true, Cull_CW, Cull_CCW},
		};
		HWPortalStack &portals = HW_PortalStack();
		const FMatrix4 identity;
		const int additive = 7 | 2 << 8 | 1 << 16; // not the normal style: faces are culled
		for (const Case &c : cases)
		{
			SCOPED_TRACE(testing::Message() << c.lineMirrors << " line and " << c.planeMirrors
			                                << " plane mirrors, mirrored " << c.mirrored);
			portals.mirrorCount = c.lineMirrors;
			portals.planeMirrorCount = c.planeMirrors;
			FRecordingRenderState state;
			FHWModelRenderer renderer(nullptr, state, -1);
			renderer.StartActorDraw(additive, 0, identity, c.mirrored);
			EXPECT_EQ(state.Culling, c.actor);
			renderer.FinishActorDraw(additive, 0);
			EXPECT_EQ(state.Culling, Cull_None);
			renderer.StartWeaponDraw(additive, identity, c.mirrored, 0);
			EXPECT_EQ(state.Culling, c.weapon);
			renderer.FinishWeaponDraw(additive, 0);
		}
		portals.mirrorCount = portals.planeMirrorCount = 0;
		for (bool textured : {true, false})
		{
			*gl_texture = textured;
			FRecordingRenderState state;
			FHWModelRenderer renderer(nullptr, state, -1);
			renderer.StartActorDraw(additive, 0, identity, false);
			EXPECT_EQ(state.mTextureMode == 1, !textured) << textured;
			renderer.FinishActorDraw(additive, 0);
		}
		*gl_texture = true;
	}

	// The view block's light-mode word: the light mode, the fog mode and the banding of the
	// software-style light, which the palette-emulating mode replaces with its own mark.
	TEST(HardwareLightModeWord, CarriesTheLightModeTheFogModeAndTheBanding)
	{
		testsupport::RegisterDeclaredCVarsOnce();
		struct Case
		{
			int lightMode, fogMode;
			bool banded;
			int word;
		};
		const Case cases[] = {{0, 2, false, 0x000200}, {0, 2, true, 0x000201}, {3, 1, true, 0x030101},
		                      {5, 2, false, 0x050220}, {5, 2, true, 0x050220}, {4, 0, false, 0x040000}};
		for (const Case &c : cases)
		{
			*gl_fogmode = c.fogMode;
			*gl_bandedswlight = c.banded;
			EXPECT_EQ(HW_LightModeWord(c.lightMode), c.word)
			    << c.lightMode << " " << c.fogMode << " " << c.banded;
		}
		*gl_fogmode = 2;
		*gl_bandedswlight = false;
	}
} // namespace
