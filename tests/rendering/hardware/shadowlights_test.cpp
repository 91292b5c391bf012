// The level's shadow-map tree (the lines that stop light, a polyobject's lines as the part that
// moves) and the frame's collection of the shadow-casting lights into their slots.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "simulation/actors/lightsources.h"
#include "framework/platform/renderstats.h"
#include "simulation/records/levellocals.h"
#include "presentation/hwrenderer/shadowlights.h"

namespace
{
	// Two one-sided walls across the x axis at x = 100 and x = 300 (y from -50 to 50), an open
	// two-sided line at x = 200, and a polyobject's two one-sided lines at x = 400 and 410.
	struct FShadowLevel
	{
		FLevelLocals Level;
		Sector Behind;
		Side PolySide;
		std::vector<std::unique_ptr<Vertex>> Vertices;

		FShadowLevel()
		{
			const double xs[] = {100, 200, 300, 400, 410};
			Level.lines.Resize(5);
			for (unsigned i = 0; i < 5; i++)
			{
				Vertices.push_back(std::make_unique<Vertex>());
				Vertices.back()->p = DVector2(xs[i], -50);
				Vertices.push_back(std::make_unique<Vertex>());
				Vertices.back()->p = DVector2(xs[i], 50);
				Level.lines[i].v1 = Vertices[i * 2].get();
				Level.lines[i].v2 = Vertices[i * 2 + 1].get();
			}
			Level.lines[1].backsector = &Behind;
			PolySide.Flags = WALLF_POLYOBJ;
			Level.lines[3].sidedef[0] = Level.lines[4].sidedef[0] = &PolySide;
			Level.Polyobjects.Resize(1);
			Level.Polyobjects[0].Linedefs.Push(&Level.lines[3]);
			Level.Polyobjects[0].Linedefs.Push(&Level.lines[4]);
		}
		~FShadowLevel() { Level.Polyobjects.Clear(); }
	};
} // namespace

TEST(ShadowLights, TheTreeHoldsTheWallsAndMovesThePolyobjectsLinesAlone)
{
	FShadowLevel fixture;
	DoomLevelAABBTree tree(&fixture.Level);
	// The open line lets light through; the polyobject's lines stop it.
	ASSERT_EQ(tree.Lines.Size(), 4u);
	EXPECT_EQ(tree.DynamicStartLine, 2);
	EXPECT_EQ(tree.Lines[2].X, 400.0f);
	EXPECT_EQ(tree.Nodes.Size(), 7u) << "three for each part and the root";
	EXPECT_EQ(tree.DynamicStartNode, 3);
	EXPECT_NEAR(tree.TraceSegment(0, 0, 150, 0), 100.0 / 150, 1e-9);
	EXPECT_NEAR(tree.TraceSegment(350, 0, 450, 0), 0.5, 1e-9);
	EXPECT_EQ(tree.TraceSegment(150, 0, 250, 0), 1.0) << "through the open line";
	EXPECT_FALSE(tree.Update()) << "nothing moved yet";

	// The polyobject slides 100 north: its lines no longer stand across the axis.
	for (int v = 6; v < 10; v++)
		fixture.Vertices[size_t(v)]->p.Y += 100;
	EXPECT_TRUE(tree.Update());
	EXPECT_FALSE(tree.Update());
	EXPECT_EQ(tree.Nodes.Size(), 7u);
	EXPECT_EQ(tree.TraceSegment(350, 0, 450, 0), 1.0);
	EXPECT_NEAR(tree.TraceSegment(350, 100, 450, 100), 0.5, 1e-9);
	EXPECT_NEAR(tree.TraceSegment(0, 0, 150, 0), 100.0 / 150, 1e-9) << "the walls stay";
}

// A line stops light by having one side only; a polyobject's moves with it. A level with no wall
// has no tree at all, polyobjects or not.
TEST(ShadowLights, OnlyOneSidedLinesStopLightAndWithoutWallsThereIsNoTree)
{
	FShadowLevel fixture;
	fixture.Level.lines[4].backsector = &fixture.Behind;
	{
		DoomLevelAABBTree tree(&fixture.Level);
		ASSERT_EQ(tree.Lines.Size(), 3u);
		EXPECT_EQ(tree.DynamicStartLine, 2);
		EXPECT_EQ(tree.TraceSegment(405, 0, 450, 0), 1.0) << "through the polyobject's open line";
	}
	for (unsigned i : {0u, 2u})
		fixture.Level.lines[i].backsector = &fixture.Behind;
	DoomLevelAABBTree tree(&fixture.Level);
	EXPECT_EQ(tree.Lines.Size(), 0u);
	EXPECT_EQ(tree.Nodes.Size(), 0u);
	EXPECT_FALSE(tree.Update());
}

TEST(ShadowLights, TheFirst1024CastersInListOrderTakeTheSlotsAndTheRestHaveNone)
{
	FLevelLocals level;
	std::vector<std::unique_ptr<FLightSource>> lights;
	for (int i = 0; i < 1030; i++)
	{
		lights.push_back(std::make_unique<FLightSource>());
		FLightSource *light = lights.back().get();
		light->Active = i != 3;
		light->Shadowmapped = i != 4;
		light->Pos = DVector3(i, 2 * i, 3);
		light->CurrentRadius = 10;
		light->ShadowmapIndex = 77;
		if (i > 0) lights[size_t(i) - 1]->Next = light;
	}
	level.LightSources = lights[0].get();
	TDynArray<float> entries;
	entries.Resize(4096);
	for (unsigned i = 0; i < entries.Size(); i++)
		entries[i] = -1;
	shadowLightCount = shadowMappedCount = 0;
	CollectShadowmapLights(&level, entries);
	EXPECT_EQ(shadowLightCount, 1030);
	EXPECT_EQ(shadowMappedCount, 1024);
	EXPECT_EQ(lights[0]->ShadowmapIndex, 0);
	EXPECT_EQ(lights[3]->ShadowmapIndex, 1024) << "inactive";
	EXPECT_EQ(lights[4]->ShadowmapIndex, 1024) << "casts no shadow-map shadows";
	EXPECT_EQ(lights[5]->ShadowmapIndex, 3);
	EXPECT_EQ(lights[1025]->ShadowmapIndex, 1023);
	EXPECT_EQ(lights[1026]->ShadowmapIndex, 1024) << "the 1025th caster";
	const float want[4] = {5, 10, 3, 20};
	for (int k = 0; k < 4; k++)
		EXPECT_EQ(entries[3 * 4 + unsigned(k)], want[k]) << k;

	// Fewer casters: the slots behind them are cleared.
	lights[9]->Next = nullptr;
	CollectShadowmapLights(&level, entries);
	for (unsigned i = 8 * 4; i < entries.Size(); i++)
		ASSERT_EQ(entries[i], 0.0f) << i;
	level.LightSources = nullptr;
}
