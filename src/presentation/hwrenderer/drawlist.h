// HWItemList, a view's draw list of walls, flats and sprites, and HWTranslucentSort, the tree that
// orders the see-through items back to front without a depth buffer: planes and walls split
// what lies on both of their sides, and the sprites left over are ordered by depth.
#pragma once

#include <cstdint>
#include <vector>

#include "framework/utility/vectors.h"
#include "presentation/hwrenderer/flats.h"
#include "presentation/hwrenderer/sprites.h"
#include "presentation/hwrenderer/walls.h"

class HWDrawInfo;
class FRenderState;
struct HWSortedItem;

// A draw list of one view: the walls, flats and sprites queued into it, in the order they were
// queued. The pieces themselves are kept once in the view's stores, the list holds what it drew
// from them by kind and index, so that sorting moves only those two numbers.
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

	// Gives the sort's nodes back to the view's pool and forgets the queued items.
	void Reset();
	// Room for one more piece in the view's store, filed at the end of this list; valid until the
	// next piece is taken from the same store.
	HWWallPiece &AllocWall();
	HWFlatPiece &AllocFlat();
	HWSpritePiece &AllocSprite();
	// The opaque passes group the pieces of one texture (walls also of one clamping) together.
	void SortWallsByTexture();
	void SortFlatsByTexture();
	void DrawItem(HWDrawInfo *di, FRenderState &state, bool translucent, size_t i);
	void DrawAll(HWDrawInfo *di, FRenderState &state, bool translucent);
	void DrawWallItems(HWDrawInfo *di, FRenderState &state, bool translucent);
	void DrawFlatItems(HWDrawInfo *di, FRenderState &state, bool translucent);
	// Sorts the list back to front once a view (SortItems), then draws it in that order, each
	// item cut to its side of the planes it was sorted against.
	void DrawSortedItems(HWDrawInfo *di, FRenderState &state);
	// Builds the sort tree over the list from the view's eye (again, when it was built before);
	// the walls and sprites it splits add their copies to the view's stores.
	void SortItems();
	// Gives the nodes of an earlier sort back to the view's pool.
	void ReleaseSort();

	// The view whose stores hold the pieces and whose node pool the sort takes its nodes from.
	HWDrawInfo *View = nullptr;
	std::vector<Item> items;
	// The node pool's used count when the sort began; the eye height and the level's
	// compatibility sprite order it was sorted with; the root node (-1 while not sorted).
	int32_t sortNodeStart = 0;
	float sortZ = 0;
	int32_t sortRoot = -1;
	bool reverseSpawnOrder = false;
	// The tree's items back to front, as the sort left them.
	std::vector<HWSortedItem> sortOrder;

private:
	void DrawPiece(HWDrawInfo *di, FRenderState &state, bool translucent, const Item &item);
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
	    : HWTranslucentSort(walls, flats, sprites, OwnNodes)
	{
	}
	// The same taking its nodes from `pool`, after the nodes already in use there; they stay
	// there after the sort, for the pool's owner to give back.
	HWTranslucentSort(std::vector<HWWallPiece> &walls, std::vector<HWFlatPiece> &flats,
	                  std::vector<HWSpritePiece> &sprites, std::vector<HWSortNode> &pool)
	    : Walls(walls), Flats(flats), Sprites(sprites), Nodes(pool), NodeStart(int32_t(pool.size()))
	{
	}

	// Builds the tree over `items` as seen from `eye`; `reverseSpawnOrder` is the level's
	// compatibility sprite sort, which draws things at one depth last spawned first.
	void Sort(const std::vector<HWItemList::Item> &items, const DVector3 &eye, bool reverseSpawnOrder);
	// The tree's items back to front, each with its cut (empty before Sort or for no items).
	std::vector<HWSortedItem> DrawOrder() const;
	// The tree's root node in the pool (-1 before Sort or for no items).
	int32_t Root() const { return sortRoot; }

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
	std::vector<HWSortNode> OwnNodes;
	std::vector<HWSortNode> &Nodes;
	int32_t NodeStart = 0;
	DVector3 Eye;
	float sortZ = 0;
	bool reverseSpawnOrder = false;
	int32_t sortRoot = -1;
};
