// The level's shadow-map line tree and the frame's shadow-casting lights.
#include "presentation/hwrenderer/shadowlights.h"

#include <algorithm>
#include <memory>

#include "simulation/actors/lightsources.h"
#include "framework/console/cvars.h"
#include "framework/platform/framebuffer.h"
#include "framework/platform/renderstats.h"
#include "simulation/records/levelflags.h"
#include "simulation/records/levellocals.h"

EXTERN_CVAR(Int, gl_light_shadows);

namespace
{
	std::unique_ptr<DoomLevelAABBTree> CurrentTree;

	hwrenderer::AABBTreeLine LineOf(const Line &line)
	{
		return {float(line.v1->p.X), float(line.v1->p.Y), float(line.v2->p.X - line.v1->p.X),
		        float(line.v2->p.Y - line.v1->p.Y)};
	}

	void ForgetTreeOnDevice()
	{
		if (RenderDevice != nullptr && RenderDevice->shadowMap != nullptr)
		{
			RenderDevice->shadowMap->SetTree(nullptr);
			RenderDevice->shadowMap->SetCollectLights(nullptr);
		}
	}
} // namespace

DoomLevelAABBTree::DoomLevelAABBTree(FLevelLocals *level) : Level(level), LevelLineCount(level->lines.Size())
{
	// Only one-sided lines stop light; those on a polyobject's sides move, and are kept apart.
	std::vector<int32_t> dynamicLines;
	for (unsigned i = 0; i < level->lines.Size(); i++)
	{
		const Line &line = level->lines[i];
		if (line.v1 == nullptr || line.v2 == nullptr || line.backsector != nullptr) continue;
		if (line.sidedef[0] != nullptr && (line.sidedef[0]->Flags & WALLF_POLYOBJ))
			dynamicLines.push_back(int32_t(i));
		else
		{
			LineNumbers.push_back(int32_t(i));
			Lines.Push(LineOf(line));
		}
	}
	// Without a wall there is nothing to trace against, moving or not.
	if (Lines.Size() == 0) return;
	DynamicStartLine = int32_t(Lines.Size());
	for (int32_t number : dynamicLines)
	{
		LineNumbers.push_back(number);
		Lines.Push(LineOf(level->lines[unsigned(number)]));
	}
	std::vector<int32_t> order;
	for (int32_t i = 0; i < DynamicStartLine; i++)
		order.push_back(i);
	if (!order.empty()) StaticRoot = BuildNode(order, 0, order.size());
	DynamicStartNode = int32_t(Nodes.Size());
	BuildDynamicPart();
}

void DoomLevelAABBTree::BuildDynamicPart()
{
	Nodes.Resize(unsigned(DynamicStartNode));
	std::vector<int32_t> order;
	for (int32_t i = DynamicStartLine; i < int32_t(Lines.Size()); i++)
		order.push_back(i);
	if (order.empty()) return;
	const int32_t dynamicRoot = BuildNode(order, 0, order.size());
	if (StaticRoot < 0) return;
	// The root over both parts; it is the last node, as the traces want.
	const hwrenderer::AABBTreeNode &a = Nodes[unsigned(StaticRoot)], &b = Nodes[unsigned(dynamicRoot)];
	hwrenderer::AABBTreeNode root = {std::min(a.MinX, b.MinX),
	                                 std::min(a.MinY, b.MinY),
	                                 std::max(a.MaxX, b.MaxX),
	                                 std::max(a.MaxY, b.MaxY),
	                                 StaticRoot,
	                                 dynamicRoot,
	                                 -1,
	                                 0};
	Nodes.Push(root);
}

bool DoomLevelAABBTree::Update()
{
	bool moved = false;
	const int32_t root = RootIndex();
	for (int32_t i = DynamicStartLine; i < int32_t(Lines.Size()); i++)
	{
		const hwrenderer::AABBTreeLine now = LineOf(Level->lines[unsigned(LineNumbers[size_t(i)])]);
		hwrenderer::AABBTreeLine &kept = Lines[unsigned(i)];
		if (now.X == kept.X && now.Y == kept.Y && now.DX == kept.DX && now.DY == kept.DY) continue;
		// Found by the line's old place, which the boxes still hold; only the boxes from its leaf
		// up are refitted, so the device's copy of the rest stays valid and a frame's upload small.
		const std::vector<int32_t> path = PathToLine(i, root);
		kept = now;
		moved = true;
		if (path.empty()) continue;
		hwrenderer::AABBTreeNode &leaf = Nodes[unsigned(path[0])];
		leaf.MinX = std::min(now.X, now.X + now.DX);
		leaf.MaxX = std::max(now.X, now.X + now.DX);
		leaf.MinY = std::min(now.Y, now.Y + now.DY);
		leaf.MaxY = std::max(now.Y, now.Y + now.DY);
		for (size_t k = 1; k < path.size(); k++)
		{
			hwrenderer::AABBTreeNode &node = Nodes[unsigned(path[k])];
			const hwrenderer::AABBTreeNode &a = Nodes[unsigned(node.LeftIndex)],
			                               &b = Nodes[unsigned(node.RightIndex)];
			node.MinX = std::min(a.MinX, b.MinX);
			node.MinY = std::min(a.MinY, b.MinY);
			node.MaxX = std::max(a.MaxX, b.MaxX);
			node.MaxY = std::max(a.MaxY, b.MaxY);
		}
	}
	return moved;
}

void HW_CreateLevelShadowTree(FLevelLocals *level)
{
	HW_DestroyLevelShadowTree();
	if (level != nullptr) CurrentTree = std::make_unique<DoomLevelAABBTree>(level);
}

void HW_DestroyLevelShadowTree()
{
	ForgetTreeOnDevice();
	CurrentTree.reset();
}

DoomLevelAABBTree *HW_LevelShadowTree(FLevelLocals *level)
{
	return CurrentTree != nullptr && level != nullptr && CurrentTree->Level == level &&
	               CurrentTree->LevelLineCount == level->lines.Size()
	           ? CurrentTree.get()
	           : nullptr;
}

void CollectShadowmapLights(FLevelLocals *level, TDynArray<float> &entries)
{
	int taken = 0;
	for (FLightSource *light = level->LightSources; light != nullptr; light = light->Next)
	{
		shadowLightCount++;
		if (light->Active && light->Shadowmapped && taken < ShadowMapLightSlots)
		{
			float *entry = &entries[unsigned(taken) * 4];
			entry[0] = float(light->Pos.X);
			entry[1] = float(light->Pos.Y);
			entry[2] = float(light->Pos.Z);
			entry[3] = 2 * light->CurrentRadius;
			light->ShadowmapIndex = taken++;
			shadowMappedCount++;
		}
		else
			light->ShadowmapIndex = LIGHT_NO_SHADOWMAP;
	}
	for (unsigned i = unsigned(taken) * 4; i < entries.Size(); i++)
		entries[i] = 0.0f;
}

void HW_UpdateShadowMap(FLevelLocals *level)
{
	ShadowMap *map = RenderDevice != nullptr ? RenderDevice->shadowMap : nullptr;
	if (map == nullptr) return;
	DoomLevelAABBTree *tree = HW_LevelShadowTree(level);
	if (level != nullptr && tree != nullptr && !(level->flags3 & LEVEL3_DISABLESHADOWMAP) &&
	    level->LightSources != nullptr && *gl_light_shadows > 0)
	{
		map->SetTree(tree);
		map->SetCollectLights([level, map] { CollectShadowmapLights(level, map->Lights); });
	}
	else
	{
		map->SetTree(nullptr);
		map->SetCollectLights(nullptr);
	}
	// Without a callback the upload draws nothing but still starts the frame's statistics at
	// zero, so the "shadowmap" page does not go on showing the last frame that had shadows.
	map->UploadFrame();
}
