// The see-through sort tree: a flat (else the wall nearest the middle of the walls' distances)
// splits the rest of a list into what lies beyond it and what lies before it, cutting what
// straddles it, until only sprites are left, which are drawn farthest first.
#include "presentation/hwrenderer/drawlist.h"

#include <algorithm>
#include <cmath>

#include "framework/console/cvars.h"
#include "framework/platform/renderstats.h"
#include "framework/rendering/renderstate.h"
#include "framework/scriptruntime/objects/legacyrenderstyles.h"
#include "framework/textures/gametexture.h"
#include "simulation/records/compatflags.h"
#include "simulation/records/levellocals.h"
#include "presentation/hwrenderer/drawinfo.h"
#include "presentation/hwrenderer/sprites.h"

EXTERN_CVAR(Float, gl_mask_threshold);

namespace
{
	// Closer to a splitting wall's line than this, a point counts as on it.
	constexpr double OnLine = 5e-4;
	constexpr float NoClipLow = -1000000.0f, NoClipHigh = 1000000.0f;

	float Lerp(float a, float b, float t)
	{
		return a + (b - a) * t;
	}
} // namespace

double HWTranslucentSort::Side(const HWWallPiece &w, double x, double y) const
{
	return (x - w.x1) * (double(w.y2) - w.y1) + (y - w.y1) * (double(w.x1) - w.x2);
}

double HWTranslucentSort::ViewDistance(const HWWallPiece &w) const
{
	// The middle of the piece's whole line, so that the parts of one line sort alike.
	const double mx =
	    w.v1 != nullptr && w.v2 != nullptr ? (w.v1->p.X + w.v2->p.X) * 0.5 : (w.x1 + w.x2) * 0.5;
	const double my =
	    w.v1 != nullptr && w.v2 != nullptr ? (w.v1->p.Y + w.v2->p.Y) * 0.5 : (w.y1 + w.y2) * 0.5;
	return (mx - Eye.X) * (mx - Eye.X) + (my - Eye.Y) * (my - Eye.Y);
}

void HWTranslucentSort::Sort(const std::vector<HWItemList::Item> &items, const DVector3 &eye,
                             bool reverseSpawn)
{
	Items = items;
	Nodes.resize(size_t(NodeStart));
	sortRoot = -1;
	Eye = eye;
	sortZ = float(eye.Z);
	reverseSpawnOrder = reverseSpawn;
	if (Items.empty()) return;
	const size_t start = size_t(NodeStart);
	Nodes.resize(start + Items.size());
	for (size_t i = 0; i < Items.size(); i++)
	{
		Nodes[start + i] = HWSortNode{};
		Nodes[start + i].item = int32_t(i);
		Nodes[start + i].next = i + 1 < Items.size() ? int32_t(start + i + 1) : -1;
	}
	sortRoot = SortNodePool(NodeStart);
}

void HWTranslucentSort::PushFront(int32_t &list, int32_t node)
{
	Nodes[size_t(node)].next = list;
	list = node;
}

void HWTranslucentSort::ToEqual(int32_t split, int32_t node)
{
	Nodes[size_t(node)].next = -1;
	Nodes[size_t(node)].equal = Nodes[size_t(split)].equal;
	Nodes[size_t(split)].equal = node;
}

int32_t HWTranslucentSort::CopyNode(int32_t node)
{
	const HWItemList::Item item = ItemOf(node);
	HWItemList::Item copy = item;
	if (item.kind == HWItemList::ItemWall)
	{
		copy.index = uint32_t(Walls.size());
		Walls.push_back(Walls[item.index]);
	}
	else
	{
		copy.index = uint32_t(Sprites.size());
		Sprites.push_back(Sprites[item.index]);
	}
	Items.push_back(copy);
	HWSortNode n;
	n.item = int32_t(Items.size() - 1);
	Nodes.push_back(n);
	return int32_t(Nodes.size() - 1);
}

int32_t HWTranslucentSort::SortNodePool(int32_t head)
{
	int32_t split = -1;
	for (int32_t n = head; n >= 0 && split < 0; n = Nodes[size_t(n)].next)
		if (ItemOf(n).kind == HWItemList::ItemFlat) split = n;
	const bool byFlat = split >= 0;
	if (!byFlat)
	{
		double nearest = 0, farthest = 0;
		bool any = false;
		for (int32_t n = head; n >= 0; n = Nodes[size_t(n)].next)
			if (ItemOf(n).kind == HWItemList::ItemWall)
			{
				const double d = ViewDistance(Walls[ItemOf(n).index]);
				nearest = any ? std::min(nearest, d) : d;
				farthest = any ? std::max(farthest, d) : d;
				any = true;
			}
		if (!any) return SortSprites(head);
		const double middle = (nearest + farthest) / 2;
		double best = 0;
		for (int32_t n = head; n >= 0; n = Nodes[size_t(n)].next)
			if (ItemOf(n).kind == HWItemList::ItemWall)
			{
				const double off = std::fabs(ViewDistance(Walls[ItemOf(n).index]) - middle);
				if (split < 0 || off < best) split = n, best = off;
			}
	}
	// Each node leaves the list as it is classified, so the walk follows the link saved first.
	for (int32_t n = head; n >= 0;)
	{
		const int32_t next = Nodes[size_t(n)].next;
		if (n != split) byFlat ? ClassifyAgainstFlat(split, n) : ClassifyAgainstWall(split, n);
		n = next;
	}
	HWSortNode &s = Nodes[size_t(split)];
	s.next = -1;
	const int32_t left = s.left, right = s.right;
	const int32_t l = left >= 0 ? SortNodePool(left) : -1;
	const int32_t r = right >= 0 ? SortNodePool(right) : -1;
	Nodes[size_t(split)].left = l;
	Nodes[size_t(split)].right = r;
	return split;
}

void HWTranslucentSort::ClassifyAgainstFlat(int32_t split, int32_t node)
{
	const HWFlatPiece &plane = Flats[ItemOf(split).index];
	const float d = float(plane.surface.ZatPoint(0.0, 0.0));
	const bool ceiling = plane.plane == SECTOR_CEILING;
	const float e = sortZ;
	const HWItemList::Item item = ItemOf(node);
	auto toLeft = [&](int32_t n) { PushFront(Nodes[size_t(split)].left, n); };
	auto toRight = [&](int32_t n) { PushFront(Nodes[size_t(split)].right, n); };
	if (item.kind == HWItemList::ItemFlat)
	{
		const float f = float(Flats[item.index].surface.ZatPoint(0.0, 0.0));
		if (f == d)
			ToEqual(split, node);
		else if (f < d)
			ceiling ? toRight(node) : toLeft(node);
		else
			ceiling ? toLeft(node) : toRight(node);
		return;
	}
	if (item.kind == HWItemList::ItemWall)
	{
		const HWWallPiece &w = Walls[item.index];
		const bool topAbove = w.ztop[0] > d || w.ztop[1] > d;
		const bool bottomBelow = w.zbottom[0] < d || w.zbottom[1] < d;
		if (topAbove && bottomBelow)
		{
			// Drawn on both sides of the plane, each copy cut to its own.
			const int32_t copy = CopyNode(node);
			toLeft(node);
			toRight(copy);
		}
		// Wholly over the plane it lies beyond it from an eye under it, wholly under it from an eye
		// over it, whatever its first end: a piece that narrows to a point at the plane (an upper
		// part ending where two ceilings cross) is drawn on its own side, where its cut leaves it.
		else if (topAbove)
			d > e ? toLeft(node) : toRight(node);
		else
			e >= d ? toLeft(node) : toRight(node);
		return;
	}
	const HWSpritePiece &s = Sprites[item.index];
	if ((s.z2 < d && d < s.z1) || s.modelFrame != nullptr)
	{
		const int32_t copy = CopyNode(node);
		toLeft(node);
		toRight(copy);
	}
	else if ((e >= d && s.z2 < d) || (s.z1 > d && e < d))
		toLeft(node);
	else
		toRight(node);
}

void HWTranslucentSort::ClassifyAgainstWall(int32_t split, int32_t node)
{
	// A copy: splitting the node appends to the store the splitting wall lives in.
	const HWWallPiece w = Walls[ItemOf(split).index];
	const bool fogEdge = w.fogEdge;
	const HWItemList::Item item = ItemOf(node);
	auto toLeft = [&](int32_t n) { PushFront(Nodes[size_t(split)].left, n); };
	auto toRight = [&](int32_t n) { PushFront(Nodes[size_t(split)].right, n); };
	// The part on the wall's negative side, behind it, goes first.
	auto apart = [&](int32_t behind, int32_t before)
	{
		toLeft(behind);
		toRight(before);
	};
	float x1, y1, x2, y2;
	if (item.kind == HWItemList::ItemWall)
	{
		const HWWallPiece &q = Walls[item.index];
		x1 = q.x1, y1 = q.y1, x2 = q.x2, y2 = q.y2;
	}
	else
	{
		const HWSpritePiece &q = Sprites[item.index];
		x1 = q.x1, y1 = q.y1, x2 = q.x2, y2 = q.y2;
	}
	const double s1 = Side(w, x1, y1), s2 = Side(w, x2, y2);
	const bool on1 = std::fabs(s1) < OnLine, on2 = std::fabs(s2) < OnLine;
	const bool positive = s1 >= OnLine || s2 >= OnLine, negative = s1 <= -OnLine || s2 <= -OnLine;
	// Where the item's line crosses the wall's, from its first end.
	const double along =
	    (double(w.y2) - w.y1) * (double(x2) - x1) + (double(w.x1) - w.x2) * (double(y2) - y1);
	const float t = along != 0 ? float(-s1 / along) : 0.5f;
	const float sx = Lerp(x1, x2, t), sy = Lerp(y1, y2, t);

	if (item.kind == HWItemList::ItemWall)
	{
		if (on1 && on2)
		{
			// A fog edge fogs what lies on its line, so it is drawn after its coplanar wall.
			const bool qFog = Walls[item.index].fogEdge;
			if (qFog != fogEdge)
				qFog ? toRight(node) : toLeft(node);
			else
				ToEqual(split, node);
			return;
		}
		if (!(positive && negative))
		{
			positive ? toRight(node) : toLeft(node);
			return;
		}
		const int32_t copy = CopyNode(node);
		HWWallPiece &q = Walls[ItemOf(node).index];
		HWWallPiece &c = Walls[ItemOf(copy).index];
		const float frac = Lerp(q.fracLeft, q.fracRight, t);
		const float top = Lerp(q.ztop[0], q.ztop[1], t), bottom = Lerp(q.zbottom[0], q.zbottom[1], t);
		const float u = Lerp(q.u1, q.u2, t);
		const float vTop = Lerp(q.vtop[0], q.vtop[1], t), vBottom = Lerp(q.vbottom[0], q.vbottom[1], t);
		q.x2 = c.x1 = sx;
		q.y2 = c.y1 = sy;
		q.fracRight = c.fracLeft = frac;
		q.ztop[1] = c.ztop[0] = top;
		q.zbottom[1] = c.zbottom[0] = bottom;
		q.u2 = c.u1 = u;
		// The texture's rows run on across the cut as its heights do.
		q.vtop[1] = c.vtop[0] = vTop;
		q.vbottom[1] = c.vbottom[0] = vBottom;
		q.vertexCount = c.vertexCount = 0;
		s1 > 0 ? apart(copy, node) : apart(node, copy);
		return;
	}

	if (on1 && on2)
	{
		fogEdge ? toLeft(node) : ToEqual(split, node);
		return;
	}
	if (!(positive && negative))
	{
		positive ? toRight(node) : toLeft(node);
		return;
	}
	if (!Sprites[item.index].MaySplit())
	{
		// A quad the drawing turns is placed whole, by its centre.
		const HWSpritePiece &s = Sprites[item.index];
		Side(w, s.x, s.y) < 0 ? toLeft(node) : toRight(node);
		return;
	}
	const int32_t copy = CopyNode(node);
	HWSpritePiece &s = Sprites[ItemOf(node).index];
	HWSpritePiece &c = Sprites[ItemOf(copy).index];
	const float u = Lerp(s.uLeft, s.uRight, t);
	s.x2 = c.x1 = sx;
	s.y2 = c.y1 = sy;
	s.uRight = c.uLeft = u;
	s1 > 0 ? apart(copy, node) : apart(node, copy);
}

int32_t HWTranslucentSort::SortSprites(int32_t head)
{
	std::vector<int32_t> run;
	for (int32_t n = head; n >= 0; n = Nodes[size_t(n)].next)
		run.push_back(n);
	const bool reverse = reverseSpawnOrder;
	std::stable_sort(run.begin(), run.end(),
	                 [&](int32_t a, int32_t b)
	                 {
		                 const HWSpritePiece &sa = Sprites[ItemOf(a).index], &sb = Sprites[ItemOf(b).index];
		                 if (sa.depth != sb.depth) return sa.depth > sb.depth;
		                 return reverse ? sa.spawnserial > sb.spawnserial : sa.spawnserial < sb.spawnserial;
	                 });
	// The run is drawn as one chain, in this order.
	for (size_t i = 0; i < run.size(); i++)
	{
		HWSortNode &n = Nodes[size_t(run[i])];
		n.next = -1;
		n.equal = i + 1 < run.size() ? run[i + 1] : -1;
	}
	return run.empty() ? -1 : run[0];
}

std::vector<HWSortedItem> HWTranslucentSort::DrawOrder() const
{
	std::vector<HWSortedItem> out;
	out.reserve(Nodes.size());
	if (sortRoot >= 0) DrawNode(sortRoot, NoClipLow, NoClipHigh, out);
	return out;
}

void HWTranslucentSort::DrawNode(int32_t node, float low, float high, std::vector<HWSortedItem> &out) const
{
	const HWSortNode &n = Nodes[size_t(node)];
	float leftLow = low, leftHigh = high, rightLow = low, rightHigh = high;
	const HWItemList::Item &item = ItemOf(node);
	if (item.kind == HWItemList::ItemFlat)
	{
		// What lies beyond the plane from the eye is drawn first, cut to that side of it.
		const float d = float(Flats[item.index].surface.ZatPoint(0.0, 0.0));
		if (Eye.Z < d)
			leftLow = d, rightHigh = d;
		else
			leftHigh = d, rightLow = d;
	}
	if (n.left >= 0) DrawNode(n.left, leftLow, leftHigh, out);
	for (int32_t e = node; e >= 0; e = Nodes[size_t(e)].equal)
		out.push_back({ItemOf(e), low, high});
	if (n.right >= 0) DrawNode(n.right, rightLow, rightHigh, out);
}

void HWItemList::ReleaseSort()
{
	if (sortRoot >= 0 && View != nullptr && View->SortNodes.size() > size_t(sortNodeStart))
		View->SortNodes.resize(size_t(sortNodeStart));
	sortRoot = -1;
	sortOrder.clear();
}

void HWItemList::Reset()
{
	ReleaseSort();
	items.clear();
}

HWWallPiece &HWItemList::AllocWall()
{
	items.push_back({ItemWall, uint32_t(View->Walls.size())});
	return View->Walls.emplace_back();
}

HWFlatPiece &HWItemList::AllocFlat()
{
	items.push_back({ItemFlat, uint32_t(View->Flats.size())});
	return View->Flats.emplace_back();
}

HWSpritePiece &HWItemList::AllocSprite()
{
	items.push_back({ItemSprite, uint32_t(View->Sprites.size())});
	return View->Sprites.emplace_back();
}

namespace
{
	// By texture number, not by where the texture lies in memory, which differs between runs:
	// where surfaces of equal depth meet, the one drawn first wins, and the picture must be the
	// same every time. Within one key the pieces keep the order they were filed in.
	int TextureKey(const FGameTexture *texture)
	{
		return texture != nullptr ? texture->Id : -1;
	}
} // namespace

void HWItemList::SortWallsByTexture()
{
	const std::vector<HWWallPiece> &walls = View->Walls;
	const auto key = [&](const Item &item)
	{
		const HWWallPiece &w = walls[item.index];
		return std::pair(TextureKey(w.texture), w.flags & (HWWallPiece::ClampX | HWWallPiece::ClampY));
	};
	std::stable_sort(items.begin(), items.end(),
	                 [&](const Item &a, const Item &b) { return key(a) < key(b); });
}

void HWItemList::SortFlatsByTexture()
{
	const std::vector<HWFlatPiece> &flats = View->Flats;
	std::stable_sort(items.begin(), items.end(),
	                 [&](const Item &a, const Item &b)
	                 { return TextureKey(flats[a.index].texture) < TextureKey(flats[b.index].texture); });
}

void HWItemList::DrawPiece(HWDrawInfo *di, FRenderState &state, bool translucent, const Item &item)
{
	if (item.kind == ItemSprite)
	{
		di->Sprites[item.index].DrawPiece(di, state, translucent);
		return;
	}
	const bool wall = item.kind == ItemWall;
	bool overMirror = false;
	if (translucent)
	{
		// Blended or added, as the wall or plane asks, over what lies behind without hiding it.
		const int style = wall ? di->Walls[item.index].renderStyle : di->Flats[item.index].renderStyle;
		state.SetRenderStyle(LegacyRenderStyleTable[style == 7 ? 7 : 6]);
		state.SetDepthMask(false);
		// A texture with soft edges keeps them; a masked one is cut where it is opaque enough,
		// as it is among the solid walls, so its filtered edges do not fringe the blend.
		FGameTexture *texture = wall ? di->Walls[item.index].texture : di->Flats[item.index].texture;
		state.AlphaFunc(texture == nullptr || HW_TextureIsTranslucent(texture) ? -0.001f
		                                                                       : *gl_mask_threshold - 0.001f);
		overMirror = !wall && di->Flats[item.index].overMirror;
		if (overMirror) state.SetDepthFunc(DF_LEqual);
	}
	if (wall)
		di->Walls[item.index].Draw(di, state);
	else
		di->Flats[item.index].Draw(di, state);
	if (overMirror) state.SetDepthFunc(DF_Less);
}

void HWItemList::DrawItem(HWDrawInfo *di, FRenderState &state, bool translucent, size_t i)
{
	const Item &item = items[i];
	HWRenderTimer timer(item.kind == ItemWall   ? rtWallRender
	                    : item.kind == ItemFlat ? rtFlatRender
	                                            : rtSpriteRender);
	DrawPiece(di, state, translucent, item);
}

void HWItemList::DrawAll(HWDrawInfo *di, FRenderState &state, bool translucent)
{
	for (size_t i = 0; i < items.size(); i++)
		DrawItem(di, state, translucent, i);
}

void HWItemList::DrawWallItems(HWDrawInfo *di, FRenderState &state, bool translucent)
{
	HWRenderTimer timer(rtWallRender);
	for (const Item &item : items)
		DrawPiece(di, state, translucent, {ItemWall, item.index});
}

void HWItemList::DrawFlatItems(HWDrawInfo *di, FRenderState &state, bool translucent)
{
	HWRenderTimer timer(rtFlatRender);
	for (const Item &item : items)
		DrawPiece(di, state, translucent, {ItemFlat, item.index});
}

void HWItemList::SortItems()
{
	ReleaseSort();
	if (View == nullptr) return;
	const FLevelLocals *level = View->Level;
	sortZ = float(View->Viewpoint.Pos.Z);
	reverseSpawnOrder = level != nullptr && (level->compatflags & COMPATF_SPRITESORT) != 0;
	sortNodeStart = int32_t(View->SortNodes.size());
	HWTranslucentSort sort(View->Walls, View->Flats, View->Sprites, View->SortNodes);
	sort.Sort(items, View->Viewpoint.Pos, reverseSpawnOrder);
	sortRoot = sort.Root();
	sortOrder = sort.DrawOrder();
}

void HWItemList::DrawSortedItems(HWDrawInfo *di, FRenderState &state)
{
	if (items.empty()) return;
	if (sortRoot < 0) SortItems();
	for (const HWSortedItem &draw : sortOrder)
	{
		HWRenderTimer timer(draw.item.kind == ItemWall   ? rtWallRender
		                    : draw.item.kind == ItemFlat ? rtFlatRender
		                                                 : rtSpriteRender);
		if (draw.Cut())
			state.SetClipSplit(draw.clipLow, draw.clipHigh);
		else
			state.ClearClipSplit();
		DrawPiece(di, state, true, draw.item);
	}
	state.ClearClipSplit();
}
