// HWItemList, a view's draw list of walls, flats and sprites, and HWTranslucentSort, the tree that
// orders the see-through items back to front without a depth buffer: planes and walls split
// what lies on both of their sides, and the sprites left over are ordered by depth.
#pragma once

#include <cstdint>
#include <vector>

#include "common/utility/vectors.h"
#include "rendering/hardware/hw_flats.h"
#include "rendering/hardware/hw_sprites.h"
#include "rendering/hardware/hw_walls.h"

// A draw list's entries: walls, flats and sprites in the order they were queued.
struct HWItemList
{
	enum EItemKind : uint8_t
	{
		ItemFlat,
		ItemWall,
		ItemSprite,
	};
	struct Item
	{
		uint8_t kind = ItemFlat;
		uint32_t index = 0; // into the view's wall, flat or sprite store
	};
	std::vector<Item> items;
	void Reset() { items.clear(); }
};

// One see-through item in drawing order with the heights it is cut to: the range the planes it
// was sorted against leave it. Cut stays false for the whole range (-1000000, 1000000).
struct HWSortedItem
{
	HWItemList::Item item;
	float clipLow = -1000000.0f, clipHigh = 1000000.0f;
	bool Cut() const { return clipLow > -1000000.0f || clipHigh < 1000000.0f; }
};

// A node of the sort tree, by index into the sort's nodes (-1 none). While a list is being
// classified `next` links it; after, `left` is drawn before the node, then the node and its
// `equal` chain, then `right`.
struct HWSortNode
{
	int32_t item = -1; // into the sort's draw items
	int32_t next = -1, left = -1, equal = -1, right = -1;
};

// Sorts one view's see-through list. The pieces live in the view's stores, to which the sort
// appends the copies it makes when it splits a wall or sprite (or duplicates one across a plane);
// its draw items are the list's followed by those copies'.
class HWTranslucentSort
{
public:
	HWTranslucentSort(std::vector<HWWallPiece> &walls, std::vector<HWFlatPiece> &flats,
	                  std::vector<HWSpritePiece> &sprites)
	    : Walls(walls), Flats(flats), Sprites(sprites)
	{
	}

	// Builds the tree over `items` as seen from `eye`; `reverseSpawnOrder` is the level's
	// compatibility sprite sort, which draws things at one depth last spawned first.
	void Sort(const std::vector<HWItemList::Item> &items, const DVector3 &eye, bool reverseSpawnOrder);
	// The tree's items back to front, each with its cut (empty before Sort or for no items).
	std::vector<HWSortedItem> DrawOrder() const;

private:
	// The side value of a point against splitting wall `w`: positive on the eye's side (the walk
	// files only walls facing the eye), negative behind it, within 5e-4 of 0 on its line.
	double Side(const HWWallPiece &w, double x, double y) const;
	int32_t SortNodePool(int32_t head);
	int32_t SortSprites(int32_t head);
	void ClassifyAgainstFlat(int32_t split, int32_t node);
	void ClassifyAgainstWall(int32_t split, int32_t node);
	// A copy of the node's piece appended to its store, with a draw item and a node of its own.
	int32_t CopyNode(int32_t node);
	// Classified nodes go to the front of the splitting node's left or right list, or of its
	// equal chain.
	void PushFront(int32_t &list, int32_t node);
	void ToEqual(int32_t split, int32_t node);
	double ViewDistance(const HWWallPiece &w) const;
	void DrawNode(int32_t node, float low, float high, std::vector<HWSortedItem> &out) const;
	const HWItemList::Item &ItemOf(int32_t node) const { return Items[size_t(Nodes[size_t(node)].item)]; }

	std::vector<HWWallPiece> &Walls;
	std::vector<HWFlatPiece> &Flats;
	std::vector<HWSpritePiece> &Sprites;
	std::vector<HWItemList::Item> Items;
	std::vector<HWSortNode> Nodes;
	DVector3 Eye;
	float sortZ = 0;
	bool reverseSpawnOrder = false;
	int32_t sortRoot = -1;
};
