// The level-mesh view's drawing order without a device: a render state that writes down the
// mesh's draw lists, its queries and their states, and a mesh source with portal surfaces of its
// own, whose query results the test chooses.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/console/cvars.h"
#include "recordingrenderstate.h"
#include "presentation/hwrenderer/drawinfo.h"
#include "presentation/hwrenderer/meshscene.h"
#include "declaredcvars.h"

EXTERN_CVAR(Bool, gl_portals);

namespace
{
	class FMeshLogState : public FRecordingRenderState
	{
	public:
		void DrawLevelMesh(int list, bool depthOnly) override
		{
			std::string entry = "list " + std::to_string(list) + (depthOnly ? " depth" : " colour");
			if (mBias.mFactor != 0 || mBias.mUnits != 0) entry += " biased";
			if (!ColourOn) entry += " masked";
			if (LogDepth && !DepthWrites) entry += " no depth writes";
			if (LogDepth && DepthFunc == DF_LEqual) entry += " lequal";
			Log.push_back(entry);
		}
		void SetDepthMask(bool on) override { DepthWrites = on; }
		void SetDepthFunc(int func) override { DepthFunc = func; }
		void SetColorMask(bool r, bool g, bool b, bool a) override { ColourOn = r || g || b || a; }
		int GetNextQueryIndex() override { return Recording ? 0 : NextQuery; }
		void BeginQuery() override { Log.push_back(ColourOn ? "begin" : "begin masked"); }
		void EndQuery() override
		{
			Log.push_back("end");
			if (!Recording) NextQuery++;
		}
		void Draw(int, int, int count, bool) override { Log.push_back("draw " + std::to_string(count)); }
		void DispatchLightTiles(const float *, float) override { Log.push_back("light tiles"); }
		void GetQueryResults(int first, int count, std::vector<bool> &results) override
		{
			Log.push_back("results " + std::to_string(first) + " " + std::to_string(count));
			results = Visible;
		}

		std::vector<std::string> Log;
		std::vector<bool> Visible;
		bool ColourOn = true;
		// The depth state of each list in the log too.
		bool LogDepth = false;
		bool DepthWrites = true;
		int DepthFunc = DF_Less;
		// A state that records meshes has no queries: its query index stays 0.
		bool Recording = false;
		int NextQuery = 7;
	};

	class FFakeMeshSource : public HWMeshSceneSource
	{
	public:
		bool HasMesh(FLevelLocals *) override { return true; }
		void CollectPortalWalls(FLevelLocals *, std::vector<HWMeshPortalSurface> &out) override
		{
			out.insert(out.end(), Walls.begin(), Walls.end());
		}
		void DrawDecals(FLevelLocals *, HWDrawInfo *, FRenderState &) override { Decals++; }
		void CountFallbackView(FLevelLocals *) override {}

		std::vector<HWMeshPortalSurface> Walls;
		int Decals = 0;
	};

	struct MeshSceneFixture : ::testing::Test
	{
		void SetUp() override
		{
			testsupport::RegisterDeclaredCVarsOnce();
			saved = MeshSceneSource;
			HW_InstallMeshSceneSource(&source);
			v1.p = DVector2(0, 0);
			v2.p = DVector2(128, 0);
			mirror.v1 = &v1;
			mirror.v2 = &v2;
			// A sector-stack surface, then a mirror.
			HWMeshPortalSurface stack, glass;
			stack.Kind = SectorStackWall;
			glass.Kind = MirrorWall;
			glass.SourceLine = &mirror;
			glass.Piece.x2 = 128;
			glass.Piece.ztop[0] = glass.Piece.ztop[1] = 64;
			source.Walls = {stack, glass};
			di.MeshPortalWalls.clear();
			source.CollectPortalWalls(nullptr, di.MeshPortalWalls);
		}
		void TearDown() override
		{
			HW_InstallMeshSceneSource(saved);
			*gl_portals = true;
		}

		HWMeshSceneSource *saved = nullptr;
		FFakeMeshSource source;
		Vertex v1, v2;
		Line mirror;
		HWDrawInfo di{nullptr};
		FMeshLogState state;
	};
} // namespace

// The pre-pass writes depth alone, the portal surfaces with their bias when portals are drawn and
// in the colour pass when they are not; the masked middles standing in line portals are drawn
// after the two-sided walls, pulled towards the eye in both passes; a sector-stack surface's
// query draws nothing; the light tiles come between the queries and the colour.
TEST_F(MeshSceneFixture, TheMeshIsDrawnInPassOrderWithOneQueryPerPortalSurface)
{
	const struct
	{
		bool portals;
		std::vector<std::string> log;
	} cases[] = {
	    {true,
	     {"list 0 depth masked", "list 1 depth masked", "list 4 depth biased masked",
	      "list 2 depth biased masked", "begin masked", "end", "begin masked", "draw 4", "end", "light tiles",
	      "results 7 2", "list 0 colour", "list 1 colour", "list 4 colour biased"}},
	    {false,
	     {"list 0 depth masked", "list 1 depth masked", "list 4 depth biased masked", "begin", "end", "begin",
	      "draw 4", "end", "light tiles", "results 7 2", "list 0 colour", "list 1 colour",
	      "list 4 colour biased", "list 2 colour biased"}},
	};
	for (const auto &c : cases)
	{
		SCOPED_TRACE(c.portals ? "gl_portals 1" : "gl_portals 0");
		*gl_portals = c.portals;
		state.Log.clear();
		state.NextQuery = 7;
		state.Visible = {false, false};
		di.DrawMeshDepthAndPortals(state);
		di.DrawMeshColour(state, false);
		EXPECT_EQ(state.Log, c.log);
		EXPECT_TRUE(state.ColourOn);
		EXPECT_EQ(state.mBias.mFactor, 0);
		EXPECT_TRUE(di.Portals.empty());
	}
	EXPECT_EQ(source.Decals, 2);
}

// A sky box cleared the pre-pass's depth: the portal surfaces' depth is written again after the
// colour, so what lies beyond them stays hidden.
TEST_F(MeshSceneFixture, AfterASkyBoxThePortalSurfacesDepthIsWrittenAgain)
{
	di.DrawMeshColour(state, true);
	EXPECT_EQ(state.Log, (std::vector<std::string>{"list 0 colour", "list 1 colour", "list 4 colour biased",
	                                               "list 2 depth biased masked"}));
	EXPECT_TRUE(state.ColourOn);
}

// A surface the query saw becomes its portal; one it did not see stays out, and so does a mirror
// the eye stands behind. A render state with no queries (recording) reads no results.
TEST_F(MeshSceneFixture, OnlyTheSurfacesTheQueriesSawBecomePortals)
{
	// Before the glass, which faces south.
	di.Viewpoint.Pos = DVector3(64, -64, 32);
	state.Visible = {true, true};
	di.DrawMeshDepthAndPortals(state);
	ASSERT_EQ(di.Portals.size(), 1u) << "the sector-stack surface is never one";
	EXPECT_STREQ(di.Portals[0]->Label(), "Mirror");
	EXPECT_EQ(di.Portals[0]->pieces.size(), 1u);

	di.Portals.clear();
	di.Viewpoint.Pos = DVector3(64, 64, 32);
	di.DrawMeshDepthAndPortals(state);
	EXPECT_TRUE(di.Portals.empty()) << "the mirror seen from behind";

	di.Viewpoint.Pos = DVector3(64, -64, 32);
	state.Visible = {false, false};
	di.DrawMeshDepthAndPortals(state);
	EXPECT_TRUE(di.Portals.empty());

	state.Recording = true;
	state.Visible = {true, true};
	state.Log.clear();
	di.DrawMeshDepthAndPortals(state);
	EXPECT_TRUE(di.Portals.empty());
	for (const std::string &entry : state.Log)
		EXPECT_NE(entry.rfind("results", 0), 0u) << entry;
}

// What is see-through is drawn last, over everything else: blended in each surface's own style,
// tested against the depth without writing it, and pulled a little towards the eye; the state's
// depth writes come back afterwards.
TEST_F(MeshSceneFixture, TheSeeThroughListIsDrawnWithoutDepthWritesAndPulledTowardsTheEye)
{
	state.LogDepth = true;
	di.DrawMeshTranslucent(state);
	EXPECT_EQ(state.Log, (std::vector<std::string>{"list 3 colour biased no depth writes lequal"}));
	EXPECT_TRUE(state.DepthWrites);
	EXPECT_EQ(state.mBias.mFactor, 0);
	EXPECT_EQ(state.DepthFunc, DF_Less);
}
