// The shadow map's line tree: its trace against every line tried one by one, the segment cases
// that decide a shadow, the path from a line's leaf to the root, and the frame's upload of the
// light list and tree to the device.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "framework/console/cvars.h"
#include "framework/platform/framebuffer.h"
#include "framework/platform/renderstats.h"
#include "framework/rendering/shadowmap.h"
#include "declaredcvars.h"

EXTERN_CVAR(Int, gl_light_shadows);

using hwrenderer::AABBTreeLine;
using hwrenderer::LevelAABBTree;

namespace
{
	struct FTestTree : LevelAABBTree
	{
		bool Moved = false;
		bool Update() override
		{
			const bool moved = Moved;
			Moved = false;
			return moved;
		}
	};

	std::vector<AABBTreeLine> RandomLines(int count, unsigned seed)
	{
		std::mt19937 rng(seed);
		std::uniform_real_distribution<float> pos(-2000.0f, 2000.0f), length(-300.0f, 300.0f);
		std::vector<AABBTreeLine> lines;
		for (int i = 0; i < count; i++)
			lines.push_back({pos(rng), pos(rng), length(rng), length(rng)});
		return lines;
	}

	class FRecordingDevice : public DFrameBuffer
	{
	public:
		FRecordingDevice() : DFrameBuffer(0, 0) {}
		void InitializeState() override {}
		bool IsFullscreen() override { return false; }
		int GetClientWidth() override { return 0; }
		int GetClientHeight() override { return 0; }
		void UploadShadowMap(const TDynArray<float> &lights, hwrenderer::LevelAABBTree *tree,
		                     bool newTree) override
		{
			Calls++;
			LightFloats = lights.Size();
			FirstLight = lights.Size() > 0 ? lights[0] : -1.0f;
			Tree = tree;
			NewTree = newTree;
		}
		int Calls = 0;
		unsigned LightFloats = 0;
		float FirstLight = 0;
		hwrenderer::LevelAABBTree *Tree = nullptr;
		bool NewTree = false;
	};

	// A tree `levels` deep that no build makes: each interior node holds one far-away line and
	// the rest of the chain, and the only line that stands in the way, x = 50 across y = 0, is the
	// leaf at the very bottom.
	void BuildChainTree(LevelAABBTree &tree, int levels)
	{
		tree.Nodes.Clear();
		tree.Lines.Clear();
		auto leaf = [&](const AABBTreeLine &line)
		{
			const int32_t index = int32_t(tree.Lines.Push(line));
			hwrenderer::AABBTreeNode node = {std::min(line.X, line.X + line.DX),
			                                 std::min(line.Y, line.Y + line.DY),
			                                 std::max(line.X, line.X + line.DX),
			                                 std::max(line.Y, line.Y + line.DY),
			                                 -1,
			                                 -1,
			                                 index,
			                                 0};
			return int32_t(tree.Nodes.Push(node));
		};
		int32_t chain = leaf({50.0f, -20.0f, 0.0f, 40.0f});
		for (int k = 1; k < levels; k++)
		{
			const int32_t side = leaf({-500.0f, 1000.0f + 10.0f * float(k), 40.0f, 0.0f});
			const hwrenderer::AABBTreeNode &a = tree.Nodes[unsigned(side)], &b = tree.Nodes[unsigned(chain)];
			hwrenderer::AABBTreeNode node = {std::min(a.MinX, b.MinX),
			                                 std::min(a.MinY, b.MinY),
			                                 std::max(a.MaxX, b.MaxX),
			                                 std::max(a.MaxY, b.MaxY),
			                                 side,
			                                 chain,
			                                 -1,
			                                 0};
			chain = int32_t(tree.Nodes.Push(node));
		}
	}
} // namespace

TEST(ShadowMapTree, ALineAtTheBottomOfATreeDeeperThanAnyStackStillBlocks)
{
	for (int levels : {1, 2, 31, 32, 33, 40, 64, 65, 200})
	{
		FTestTree tree;
		BuildChainTree(tree, levels);
		EXPECT_EQ(tree.Depth(), levels);
		EXPECT_DOUBLE_EQ(tree.TraceSegment(0, 0, 100, 0), 0.5) << levels << " levels";
		EXPECT_DOUBLE_EQ(tree.TraceSegment(0, 0, 40, 0), 1.0) << levels << " levels";
	}
	FTestTree balanced;
	balanced.BuildFromLines(RandomLines(300, 5));
	// Split at the mean, not the median: near halves, a level or two beyond 9 levels and a leaf.
	EXPECT_LE(balanced.Depth(), 12) << "300 lines split near their middle";

	// A child that is not below its parent would loop the walk; it is passed over.
	FTestTree looped;
	BuildChainTree(looped, 3);
	looped.Nodes[unsigned(looped.RootIndex())].LeftIndex = looped.RootIndex();
	EXPECT_DOUBLE_EQ(looped.TraceSegment(0, 0, 100, 0), 0.5);
}

// A node splits its lines across the wider side of their box at the mean of their centres, the
// lines at or above it first: one far line outweighs three near ones.
TEST(ShadowMapTree, ANodeSplitsAtTheMeanOfItsLinesCentresOnTheWiderSide)
{
	FTestTree tree;
	tree.BuildFromLines({{0, 0, 0, 1}, {1, 0, 0, 1}, {2, 0, 0, 1}, {10, 0, 0, 1}});
	const hwrenderer::AABBTreeNode &root = tree.Nodes[unsigned(tree.RootIndex())];
	ASSERT_GE(root.LeftIndex, 0);
	EXPECT_EQ(tree.Nodes[unsigned(root.LeftIndex)].LineIndex, 3) << "the far line alone";
	EXPECT_EQ(tree.Nodes[0].LineIndex, 3) << "the first group is built first";
	const hwrenderer::AABBTreeNode &near = tree.Nodes[unsigned(root.RightIndex)];
	EXPECT_EQ(near.LineIndex, -1);
	EXPECT_EQ(near.MaxX, 2.0f);
	// Across y when the box is taller than wide.
	FTestTree tall;
	tall.BuildFromLines({{0, 0, 1, 0}, {0, 1, 1, 0}, {0, 2, 1, 0}, {0, 10, 1, 0}});
	const hwrenderer::AABBTreeNode &top = tall.Nodes[unsigned(tall.RootIndex())];
	EXPECT_EQ(tall.Nodes[unsigned(top.LeftIndex)].LineIndex, 3);
}

TEST(ShadowMapTree, ATreeTooDeepForTheDevicesWalkIsRefusedAndLeavesNoTree)
{
	testsupport::RegisterDeclaredCVarsOnce();
	FRecordingDevice device;
	ShadowMap map(&device);
	map.SetCollectLights([] {});
	FTestTree fits, deep;
	BuildChainTree(fits, ShadowMapTreeMaxDepth);
	BuildChainTree(deep, ShadowMapTreeMaxDepth + 1);
	map.SetTree(&fits);
	map.UploadFrame();
	EXPECT_EQ(device.Tree, &fits);
	map.SetTree(&deep);
	EXPECT_EQ(map.GetTree(), nullptr);
	map.UploadFrame();
	EXPECT_EQ(device.Tree, nullptr);
	EXPECT_TRUE(device.NewTree);
	map.SetTree(&deep);
	map.UploadFrame();
	EXPECT_FALSE(device.NewTree) << "asked again, the refused tree changes nothing";
	map.SetTree(&fits);
	EXPECT_EQ(map.GetTree(), &fits);
}

TEST(ShadowMapTree, TheTraceFindsTheNearestLineAsTryingEveryLineDoes)
{
	FTestTree tree;
	const std::vector<AABBTreeLine> lines = RandomLines(300, 11);
	tree.BuildFromLines(lines);
	ASSERT_EQ(tree.Nodes.Size(), 599u);
	ASSERT_EQ(tree.Nodes[unsigned(tree.RootIndex())].LineIndex, -1);

	std::mt19937 rng(5);
	std::uniform_real_distribution<double> pos(-2200.0, 2200.0);
	int blocked = 0;
	for (int i = 0; i < 2000; i++)
	{
		const double sx = pos(rng), sy = pos(rng), ex = pos(rng) * 0.3 + sx * 0.7,
		             ey = pos(rng) * 0.3 + sy * 0.7;
		double best = 1.0;
		for (const AABBTreeLine &line : lines)
			best = std::min(best, LevelAABBTree::SegmentHitsLine(sx, sy, ex - sx, ey - sy, line));
		EXPECT_EQ(tree.TraceSegment(sx, sy, ex, ey), best) << i;
		blocked += best < 1.0;
	}
	// Both outcomes are well represented.
	EXPECT_GT(blocked, 200);
	EXPECT_LT(blocked, 1800);
}

TEST(ShadowMapTree, SegmentCasesDecideWhatBlocks)
{
	// One wall from (0, -100) to (0, 100).
	FTestTree tree;
	tree.BuildFromLines({{0.0f, -100.0f, 0.0f, 200.0f}});
	struct Case
	{
		const char *What;
		double SX, SY, EX, EY;
		double Fraction;
	} cases[] = {
	    {"crossing it halfway", -50, 0, 50, 0, 0.5},
	    {"crossing it a quarter of the way", -25, 10, 75, 10, 0.25},
	    {"shorter than one unit across it", -0.3, 0, 0.3, 0, 1.0},
	    {"starting on it", 0, 0, 50, 0, 1.0},
	    {"ending on it", -50, 0, 0, 0, 1.0},
	    {"along it", 0, -150, 0, 150, 1.0},
	    {"past its end", -50, 150, 50, 150, 1.0},
	    {"stopping short of it", -50, 0, -10, 0, 1.0},
	};
	for (const Case &c : cases)
		EXPECT_NEAR(tree.TraceSegment(c.SX, c.SY, c.EX, c.EY), c.Fraction, 1e-12) << c.What;

	FTestTree empty;
	EXPECT_EQ(empty.TraceSegment(-50, 0, 50, 0), 1.0);
}

TEST(ShadowMapTree, APathRunsFromTheLinesLeafUpToTheNodeAsked)
{
	FTestTree tree;
	tree.BuildFromLines(RandomLines(64, 3));
	const int32_t root = tree.RootIndex();
	for (int32_t line = 0; line < 64; line++)
	{
		const std::vector<int32_t> path = tree.PathToLine(line, root);
		ASSERT_GE(path.size(), 2u) << line;
		EXPECT_EQ(tree.Nodes[unsigned(path.front())].LineIndex, line);
		EXPECT_EQ(path.back(), root);
		for (size_t i = 1; i < path.size(); i++)
		{
			const auto &parent = tree.Nodes[unsigned(path[i])];
			EXPECT_TRUE(parent.LeftIndex == path[i - 1] || parent.RightIndex == path[i - 1]) << line;
		}
	}
	// Below one child of the root, the lines of the other child have no path.
	const auto &top = tree.Nodes[unsigned(root)];
	int leaves = 0;
	std::vector<int32_t> open = {top.LeftIndex};
	while (!open.empty())
	{
		const auto &node = tree.Nodes[unsigned(open.back())];
		open.pop_back();
		if (node.LineIndex >= 0)
			leaves++;
		else
			open.insert(open.end(), {node.LeftIndex, node.RightIndex});
	}
	int found = 0, missing = 0;
	for (int32_t line = 0; line < 64; line++)
		(tree.PathToLine(line, top.LeftIndex).empty() ? missing : found)++;
	EXPECT_GT(leaves, 0);
	EXPECT_EQ(found, leaves);
	EXPECT_EQ(missing, 64 - leaves);
	EXPECT_TRUE(tree.PathToLine(64, root).empty());
}

TEST(ShadowMapTree, TheFrameHandsTheLightsAndTheTreeToTheDeviceOnlyWithACallback)
{
	// The device's screen geometry reads the scaling settings.
	testsupport::RegisterDeclaredCVarsOnce();
	FRecordingDevice device;
	ShadowMap map(&device);
	FTestTree tree, other;
	tree.BuildFromLines({{0.0f, -100.0f, 0.0f, 200.0f}});

	shadowLightCount = 7;
	map.SetTree(&tree);
	map.UploadFrame();
	EXPECT_EQ(device.Calls, 0) << "no callback: nothing to upload";
	EXPECT_EQ(shadowUploadSeconds, 0.0);
	EXPECT_EQ(shadowLightCount, 0);
	EXPECT_EQ(shadowMappedCount, 0);

	int collected = 0;
	map.SetCollectLights(
	    [&]
	    {
		    collected++;
		    EXPECT_EQ(map.Lights.Size(), 4096u);
		    map.Lights[0] = 42.0f;
	    });
	map.UploadFrame();
	EXPECT_EQ(collected, 1);
	ASSERT_EQ(device.Calls, 1);
	EXPECT_EQ(device.LightFloats, 4096u);
	EXPECT_EQ(device.FirstLight, 42.0f);
	EXPECT_EQ(device.Tree, &tree);
	EXPECT_TRUE(device.NewTree);
	EXPECT_GE(shadowUploadSeconds, 0.0);

	map.UploadFrame();
	EXPECT_FALSE(device.NewTree) << "the tree went up with the frame before";
	map.SetTree(&tree);
	map.UploadFrame();
	EXPECT_FALSE(device.NewTree) << "the same tree again is not new";
	map.SetTree(&other);
	map.UploadFrame();
	EXPECT_TRUE(device.NewTree);
	EXPECT_EQ(map.NodesCount(), 0);
	map.SetTree(nullptr);
	map.UploadFrame();
	EXPECT_TRUE(device.NewTree);
	EXPECT_EQ(device.Tree, nullptr);
}

TEST(ShadowMapTree, ALightReachesAPointUnlessALineStandsBetweenOrShadowsAreOff)
{
	// The CVar pointers are only set once the declared CVars are registered.
	testsupport::RegisterDeclaredCVarsOnce();
	ShadowMap map(nullptr);
	FTestTree tree;
	tree.BuildFromLines({{0.0f, -100.0f, 0.0f, 200.0f}});
	const int old = *gl_light_shadows;
	*gl_light_shadows = 1;
	EXPECT_TRUE(map.IsLit(-50, 0, 50, 0)) << "no tree";
	map.SetTree(&tree);
	EXPECT_FALSE(map.IsLit(-50, 0, 50, 0));
	EXPECT_TRUE(map.IsLit(-50, 0, -10, 0));
	EXPECT_TRUE(map.IsLit(-50, 150, 50, 150));
	*gl_light_shadows = 0;
	EXPECT_TRUE(map.IsLit(-50, 0, 50, 0));
	*gl_light_shadows = old;
}
