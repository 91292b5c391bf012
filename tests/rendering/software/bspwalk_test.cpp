// The opaque pass on a loaded text map: a room with a closed pillar. The walk is recorded through
// the wall renderer's range hook: every column of a closed room is covered exactly once, split
// into thread slices the recording is the same seg by seg and column by column, lines get their
// automap mark unless the view skips marking, and a bad subsector is the recoverable error, also
// when a worker meets it.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "framework/console/cvars.h"
#include "framework/platform/framebuffer.h"
#include "framework/statusbar/viewwindow.h"
#include "framework/utility/engineerrors.h"
#include "movetest_helpers.h"
#include "simulation/records/levellocals.h"
#include "presentation/swrenderer/bsppass.h"
#include "presentation/swrenderer/scene.h"
#include "presentation/swrenderer/swrenderer.h"
#include "framework/console/dispatch.h"
#include "framework/utility/printf.h"
#include "framework/utility/stats.h"
#include "presentation/swrenderer/viewport.h"

EXTERN_CVAR(Int, r_scene_multithreaded);
EXTERN_CVAR(Int, r_multithreaded);

namespace
{
	std::string PillarRoom()
	{
		std::string map = "namespace = \"doom\";\n";
		const int v[8][2] = {{0, 0},     {0, 512},   {512, 512}, {512, 0},
		                     {224, 224}, {288, 224}, {288, 288}, {224, 288}};
		for (const auto &p : v)
			map += "vertex { x = " + std::to_string(p[0]) + ".0; y = " + std::to_string(p[1]) + ".0; }\n";
		map += "sector { heightfloor = 0; heightceiling = 128; texturefloor = \"FLOOR0_1\"; textureceiling = "
		       "\"CEIL1_1\"; lightlevel = 160; }\n";
		map += "sector { heightfloor = 0; heightceiling = 0; texturefloor = \"FLOOR0_1\"; textureceiling = "
		       "\"CEIL1_1\"; lightlevel = 160; }\n";
		map += "sidedef { sector = 0; texturemiddle = \"STARTAN2\"; }\n"; // 0: the room's walls
		map += "sidedef { sector = 0; texturebottom = \"STARTAN2\"; }\n"; // 1: the room side of the pillar
		map += "sidedef { sector = 1; }\n";                               // 2: the pillar's inside
		for (int i = 0; i < 4; i++)
			map += "linedef { v1 = " + std::to_string(i) + "; v2 = " + std::to_string((i + 1) % 4) +
			       "; sidefront = 0; blocking = true; }\n";
		for (int i = 0; i < 4; i++)
			map += "linedef { v1 = " + std::to_string(4 + i) + "; v2 = " + std::to_string(4 + (i + 1) % 4) +
			       "; sidefront = 1; sideback = 2; twosided = true; }\n";
		return map;
	}

	using Record = std::tuple<int, int, bool>; // seg, column, solid

	std::mutex RecordMutex;
	std::map<const SceneThreadContext *, std::vector<Record>> Recorded;

	// Whether every range recorded was drawn in a view shown.
	bool RecordedShown = true;

	void RecordRange(SceneThreadContext *thread, const Seg *seg, int x1, int x2, bool solid)
	{
		std::lock_guard<std::mutex> lock(RecordMutex);
		RecordedShown = RecordedShown && thread->Scene->ViewActive;
		for (int x = x1; x < x2; x++)
			Recorded[thread].emplace_back(seg->Index(), x, solid);
	}

	struct FWalkFixture : testing::Test
	{
		movetest::FMoveMap Map{PillarRoom()};
		DCanvas Canvas{320, 200, false};
		std::unique_ptr<RenderScene> Scene = std::make_unique<RenderScene>();

		void SetUp() override { SWRenderLine::RangeHook = RecordRange; }
		void TearDown() override
		{
			SWRenderLine::RangeHook = nullptr;
			r_scene_multithreaded->SetValue("1");
			Recorded.clear();
		}

		void View(double x, double y, double yaw, int threads)
		{
			r_multithreaded->SetValue("1");
			r_scene_multithreaded->SetValue(std::to_string(threads).c_str());
			Recorded.clear();
			SceneViewport &vp = *Scene->MainContext().Viewport;
			vp.Target = &Canvas;
			vp.RenderingToTexture = true;
			R_SetViewWindow(vp.Viewpoint, vp.ViewWindow, 12, 320, 200, 200, true);
			vp.Viewpoint.Pos = DVector3(x, y, 41);
			vp.Viewpoint.Yaw = yaw;
			vp.Viewpoint.ViewLevel = Map.operator->();
			vp.Viewpoint.sector = Map->PointInSector(x, y);
			R_UpdateAngleTerms(vp.Viewpoint, vp.ViewWindow);
			vp.ConfigureForView(Map.operator->(), *Scene->MainContext().Light, 320, 200,
			                    vp.ViewWindow.AspectRatio);
			vp.ApplyPitch();
			Scene->RenderSlices(Map.operator->());
		}

		std::set<Record> All() const
		{
			std::set<Record> all;
			for (const auto &[thread, records] : Recorded)
				for (const Record &r : records)
					EXPECT_TRUE(all.insert(r).second) << "column drawn twice";
			return all;
		}
	};

	TEST_F(FWalkFixture, AClosedRoomCoversEveryColumnOnceWithSolidWalls)
	{
		for (double yaw : {0.0, 45.0, 90.0, 200.0, 315.0})
		{
			View(100, 256, yaw, 0);
			std::set<int> columns;
			for (const auto &[seg, x, solid] : All())
			{
				EXPECT_TRUE(solid) << yaw;
				EXPECT_TRUE(columns.insert(x).second) << yaw << " column " << x;
			}
			EXPECT_EQ(columns.size(), 320u) << yaw;
		}
	}

	TEST_F(FWalkFixture, ThreadSlicesRecordTheSameWalk)
	{
		View(100, 250, 10, 0);
		const std::set<Record> one = All();
		ASSERT_FALSE(one.empty());
		for (int threads : {3, 4, 8})
		{
			View(100, 250, 10, threads);
			ASSERT_EQ(Scene->ThreadCount(), threads);
			EXPECT_EQ(All(), one) << threads;
			for (int i = 0; i < threads; i++)
			{
				const SceneThreadContext &c = Scene->Context(i);
				for (const auto &[seg, x, solid] : Recorded[&c])
				{
					const int x1 = i * 320 / threads, x2 = (i + 1) * 320 / threads;
					EXPECT_TRUE(x >= x1 && x < x2) << threads << " thread " << i << " column " << x;
				}
			}
		}
		// Three threads split 320 columns at 106 and 213; the main context has the whole view again.
		View(100, 250, 10, 3);
		EXPECT_EQ(Scene->Context(1).X1, 106);
		EXPECT_EQ(Scene->Context(1).X2, 213);
		EXPECT_EQ(Scene->Context(2).X1, 213);
		EXPECT_EQ(Scene->MainContext().X1, 0);
		EXPECT_EQ(Scene->MainContext().X2, 320);
	}

	TEST_F(FWalkFixture, DrawnLinesGetTheirAutomapMark)
	{
		for (Line &line : Map->lines)
			line.flags &= ~0x100u;
		Scene->SkipAutomapMarking = true;
		View(100, 256, 0, 0);
		for (const Line &line : Map->lines)
			EXPECT_FALSE(line.flags & 0x100u);
		Scene->SkipAutomapMarking = false;
		View(100, 256, 0, 0);
		std::set<int> drawnLines;
		for (const auto &[seg, x, solid] : All())
			drawnLines.insert(Map->segs[unsigned(seg)].linedef->Index());
		for (const Line &line : Map->lines)
			EXPECT_EQ(bool(line.flags & 0x100u), drawnLines.count(line.Index()) > 0) << line.Index();
		// Looking east from x = 100 the wall behind the view is not drawn.
		EXPECT_FALSE(Map->lines[0].flags & 0x100u);
	}

	TEST_F(FWalkFixture, ABadSubsectorIsARecoverableErrorOnEveryThread)
	{
		for (int threads : {0, 4})
		{
			// The view's own subsector is always reached first.
			Subsector &sub = *Map->FindRenderSubsectorAt(100 * 65536, 256 * 65536);
			const int saved = sub.subsectornum;
			sub.subsectornum = 100000;
			std::string message;
			try
			{
				View(100, 256, 0, threads);
			}
			catch (const CRecoverableError &error)
			{
				message = error.what();
			}
			sub.subsectornum = saved;
			EXPECT_EQ(message,
			          "RenderSubsector: ss 100000 with numss = " + std::to_string(Map->subsectors.Size()))
			    << threads;
		}
		// The scene renders again afterwards.
		View(100, 256, 0, 4);
		EXPECT_FALSE(All().empty());
	}
} // namespace

namespace
{
	TEST_F(FWalkFixture, RenderToTextureCanvasRestoresWhatItChanged)
	{
		FSoftwareRenderer renderer;
		AActor *camera = Map.Actor(100, 256);
		camera->angle = 0;
		DCanvas screen(640, 400, false);
		SceneViewport &vp = *renderer.Scene.MainContext().Viewport;
		vp.Target = &screen;
		vp.ViewWindow.CenterX = 321;
		ViewWindowWidth = 640;
		ViewWindowHeight = 400;
		ViewWindowLeft = 3;
		ViewWindowTop = 4;
		for (Line &line : Map->lines)
			line.flags &= ~0x100u;
		r_scene_multithreaded->SetValue("3");
		// Under a full automap too the canvas shows the camera's view.
		renderer.Scene.ViewActive = false;
		RecordedShown = true;
		renderer.RenderToTextureCanvas(camera, &Canvas, 0, 0, 320, 200, false);
		EXPECT_TRUE(RecordedShown);
		EXPECT_FALSE(renderer.Scene.ViewActive);
		EXPECT_EQ(ViewWindowWidth, 640);
		EXPECT_EQ(ViewWindowHeight, 400);
		EXPECT_EQ(ViewWindowLeft, 3);
		EXPECT_EQ(ViewWindowTop, 4);
		EXPECT_EQ(vp.Target, &screen);
		EXPECT_EQ(vp.ViewWindow.CenterX, 321);
		EXPECT_FALSE(vp.RenderingToTexture);
		// The view was walked: the wall in front of the camera got its automap mark, the camera
		// its render flags back.
		EXPECT_TRUE(Map->lines[2].flags & 0x100u);
		EXPECT_FALSE(camera->renderflags & 0x2000000u);
		ViewWindowWidth = ViewWindowHeight = ViewWindowLeft = ViewWindowTop = 0;
	}

	TEST(SceneStatistics, WallCyclesShowsInfinityAfterClearing)
	{
		WallCycles = 0.002;
		FStat *page = FStat::Find("wallcycles");
		ASSERT_NE(page, nullptr);
		EXPECT_STREQ(page->GetText().GetText(), "0.002");
		const int savedState = gamestate;
		gamestate = GameState_FullConsole; // commands run at once, not after start-up
		C_DoCommand("clearwallcycles");
		gamestate = savedState;
		WallCycles = 0;
		EXPECT_STREQ(page->GetText().GetText(), "inf");
		ASSERT_NE(FStat::Find("swfps"), nullptr);
	}

	std::string LoggedText;
	int CaptureLogged(int level, const char *text)
	{
		if (level == PRINT_LOGONLY) LoggedText += text;
		return int(strlen(text));
	}

	// Each drawing of the page adds the frame's times and shows their averages, and writes them to
	// the log.
	TEST(SceneStatistics, AccumulatedTimesAverageEveryDrawnFrame)
	{
		FStat *page = FStat::Find("swfps_accumulated");
		ASSERT_NE(page, nullptr);
		LoggedText.clear();
		PrintStringFunc old = SetPrintStringHook(CaptureLogged);
		WallCycles = 0.002, PlaneCycles = 0.004, MaskedCycles = 0.001;
		const FString first = page->GetText();
		WallCycles = 0.004, PlaneCycles = 0.002, MaskedCycles = 0.003;
		const FString second = page->GetText();
		SetPrintStringHook(old);
		WallCycles = PlaneCycles = MaskedCycles = 0;
		EXPECT_STREQ(first.GetText(),
		             "frame=00.0 ms  walls=02.0 ms  planes=04.0 ms  masked=01.0 ms  1 counts");
		EXPECT_STREQ(second.GetText(),
		             "frame=00.0 ms  walls=03.0 ms  planes=03.0 ms  masked=02.0 ms  2 counts");
		EXPECT_EQ(LoggedText, std::string(first.GetText()) + "\n" + second.GetText() + "\n");
	}
} // namespace

namespace
{
	std::string PrintedText;
	int CapturePrint(int, const char *text)
	{
		PrintedText += text;
		return int(strlen(text));
	}

	TEST_F(FWalkFixture, ViewsPastTheColumnAndRowLimitsAreRefused)
	{
		FSoftwareRenderer renderer;
		AActor *camera = Map.Actor(100, 256);
		DCanvas wide(12001, 2, false), tall(2, 5001, false);
		PrintedText.clear();
		PrintStringFunc old = SetPrintStringHook(CapturePrint);
		Recorded.clear();
		renderer.RenderToTextureCanvas(camera, &wide, 0, 0, 12001, 2, false);
		renderer.RenderToTextureCanvas(camera, &tall, 0, 0, 2, 5001, false);
		SetPrintStringHook(old);
		EXPECT_TRUE(Recorded.empty());
		EXPECT_NE(PrintedText.find("cannot draw a 12001 x 2 view (at most 12000 x 5000)"), std::string::npos)
		    << PrintedText;
		EXPECT_NE(PrintedText.find("cannot draw a 2 x 5001 view"), std::string::npos) << PrintedText;
	}
} // namespace
