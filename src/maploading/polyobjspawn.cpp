// Polyobject spawning: every start spot thing becomes a polyobject record, its outline found
// from its start line or explicit lines, moved from its anchor to the spot.
#include <algorithm>

#include "maploader.h"
#include "printf.h"
#include "thingnumbers.h"

namespace
{
	// PO_Init accepts kinds 11 to 14 and treats each one except the anchor as a start spot. Kind
	// 13 has no constant here, yet it passes that range test and spawns a polyobject too.
	constexpr int KindPolyAnchor = 11;
	constexpr int KindPolySpawn = 12;
	constexpr int KindPolySpawnHurt = 14;
	constexpr int SpecialStartLine = 1;
	constexpr int SpecialExplicitLine = 5;

	bool IsPolyLine(const Line &line)
	{
		return line.special == SpecialStartLine || line.special == SpecialExplicitLine;
	}

	// A front side runs from v1 to v2 and a back side from v2 to v1. For a line from vertex 3 to
	// vertex 7, the front side starts at 3 and the back side at 7. The side must have a line, as
	// the pointer is used unchecked.
	int SideStart(const FLevelLocals *level, const Side &side)
	{
		const Line *line = side.linedef;
		return int((line->sidedef[0] == &side ? line->v1 : line->v2) - level->vertexes.Data());
	}

	// The render subsector holding a 16.16 point: the render BSP walked with the play
	// simulation's node side (the sign of the cross product's top half, the sum wrapping as the
	// 64-bit hardware sum does). The loader cannot reach the simulation's own walk.
	Subsector *RenderSubsectorAt(FLevelLocals *level, int32_t x, int32_t y)
	{
		// A level without nodes can still have one subsector that covers everything; without even
		// that the result is null.
		if (level->nodes.Size() == 0) return level->subsectors.Size() > 0 ? &level->subsectors[0] : nullptr;
		const BspNode *node = &level->nodes[level->nodes.Size() - 1];
		for (;;)
		{
			// With a node at the origin, dx 65536 and dy 0, a point at y 65536 gives a sum of
			// 2^32, whose top half is 1, so child 1 is taken. At y 32768 the top half is 0 and
			// child 0 is taken.
			const uint64_t sum = uint64_t(int64_t(int32_t(uint32_t(y) - uint32_t(node->y))) * node->dx) +
			                     uint64_t(int64_t(int32_t(uint32_t(node->x) - uint32_t(x))) * node->dy);
			void *child = node->children[(int64_t(sum) >> 32) > 0 ? 1 : 0];
			if (BspNode::IsSubsector(child)) return BspNode::ToSubsector(child);
			node = static_cast<const BspNode *>(child);
		}
	}

	int SideEnd(const FLevelLocals *level, const Side &side)
	{
		const Line *line = side.linedef;
		return int((line->sidedef[0] == &side ? line->v2 : line->v1) - level->vertexes.Data());
	}
} // namespace

// Lists the candidate sides in rising index order, so SpawnPolyobj need not scan the whole level
// for each spot. The list keeps its entries when a line's special is cleared, which is why
// SpawnPolyobj tests the special again.
void MapLoader::CollectPolySides()
{
	polySides.Clear();
	for (unsigned i = 0; i < Level->sides.Size(); i++)
	{
		const Line *line = Level->sides[i].linedef;
		if (line != nullptr && IsPolyLine(*line)) polySides.Push(int32_t(i));
	}
}

// Collects the outline breadth first over the per-vertex chains, which PO_Init must have built. It
// follows each side that starts at a reached vertex, whatever special its line has. A vertex is
// queued once and a side sits in one chain, so no side is added twice.
void MapLoader::WalkPolySides(Polyobj *po, int startSide)
{
	// The walk marks the vertices it has queued, so a long outline costs no list scans.
	static TDynArray<int32_t> vertices;
	TDynArray<uint8_t> queued;
	queued.Resize(Level->vertexes.Size());
	std::fill(queued.begin(), queued.end(), uint8_t(0));
	vertices.Clear();
	const int first = SideStart(Level, Level->sides[unsigned(startSide)]);
	vertices.Push(first);
	queued[unsigned(first)] = 1;
	// The bound is read anew on each pass because the body appends the vertices it discovers.
	for (unsigned i = 0; i < vertices.Size(); i++)
	{
		for (int32_t s = polyFirstSide[unsigned(vertices[i])]; s >= 0; s = polyNextSide[unsigned(s)])
		{
			Side &side = Level->sides[unsigned(s)];
			po->Sidedefs.Push(&side);
			const int end = SideEnd(Level, side);
			if (!queued[unsigned(end)])
			{
				queued[unsigned(end)] = 1;
				vertices.Push(end);
			}
		}
	}
}

// Fills the record at index, first by looking for a start line with this tag and, failing that, by
// gathering the explicit lines. Crush is 0 for kind 12; for other kinds health 1 gives 3, health 0
// or above 1 gives 1000000, and health -5 gives 5.
void MapLoader::SpawnPolyobj(int index, int tag, int type, int health)
{
	Polyobj *po = &Level->Polyobjects[unsigned(index)];
	const int crush = type == KindPolySpawn       ? 0
	                  : health == 1               ? 3
	                  : health > 1 || health == 0 ? 1000000
	                                              : -health;

	bool fromStartLine = false;
	for (int32_t sideIndex : polySides)
	{
		po->bBlocked = false;
		po->bHasPortals = 0;
		Side &side = Level->sides[unsigned(sideIndex)];
		Line *line = side.linedef;
		if (line->special != SpecialStartLine || line->args[0] != tag) continue;
		if (po->Sidedefs.Size() > 0)
		{
			Printf("\034GSpawnPolyobj: Polyobj %d already spawned.\n", tag);
			return;
		}
		// Clearing the special and tag takes this line out of the search for later spots. The
		// other arguments stay, as they are read just below.
		line->special = 0;
		line->args[0] = 0;
		WalkPolySides(po, sideIndex);
		po->MirrorNum = line->args[1];
		po->crush = crush;
		po->tag = tag;
		po->bHurtOnTouch = type == KindPolySpawnHurt;
		// The unsigned comparison also sends negative numbers to 0: -1 becomes 4294967295, which
		// is above 4095.
		po->seqType = uint32_t(line->args[2]) > 4095 ? 0 : line->args[2];
		fromStartLine = true;
		break;
	}

	if (!fromStartLine)
	{
		for (int32_t sideIndex : polySides)
		{
			Side &side = Level->sides[unsigned(sideIndex)];
			const Line *line = side.linedef;
			if (line->special != SpecialExplicitLine || line->args[0] != tag) continue;
			if (line->args[1] == 0)
			{
				Printf("\034GSpawnPolyobj: Explicit line missing order number in poly %d, linedef %d.\n", tag,
				       int(line - Level->lines.Data()));
				return;
			}
			po->Sidedefs.Push(&side);
		}
		// Stable, so lines of equal order keep their side order and every load gives one outline.
		std::stable_sort(po->Sidedefs.begin(), po->Sidedefs.end(),
		                 [](const Side *a, const Side *b)
		                 { return a->linedef->args[1] < b->linedef->args[1]; });
		if (po->Sidedefs.Size() == 0)
		{
			Printf("\034GSpawnPolyobj: Poly %d does not exist\n", tag);
			return;
		}
		po->crush = crush;
		po->bHurtOnTouch = type == KindPolySpawnHurt;
		po->tag = tag;
		// After the sort the first side has the lowest order number, and its line speaks for the
		// whole polyobject. Mirror and sequence sit one argument later than on a start line,
		// because args[1] holds the order here.
		po->MirrorNum = po->Sidedefs[0]->linedef->args[2];
		po->seqType = po->Sidedefs[0]->linedef->args[3];
	}

	// Lines by the visit stamp, vertices by a mark, each once.
	validcount++;
	TDynArray<uint8_t> vertexSeen;
	vertexSeen.Resize(Level->vertexes.Size());
	std::fill(vertexSeen.begin(), vertexSeen.end(), uint8_t(0));
	for (Side *side : po->Sidedefs)
	{
		Line *line = side->linedef;
		// Both sides of a two-sided line can be in the outline, so the second one is passed over
		// here.
		if (line->validcount == validcount) continue;
		if (line->portalindex >= 0 && unsigned(line->portalindex) < Level->linePortals.Size())
		{
			const FLinePortal &portal = Level->linePortals[unsigned(line->portalindex)];
			if (portal.mDefFlags & PORTF_PASSABLE)
			{
				// A linked portal sets 2, and a later portal of another type cannot lower it to 1.
				if (portal.mType == PORTT_LINKED)
					po->bHasPortals = 2;
				else if (po->bHasPortals < 1)
					po->bHasPortals = 1;
			}
		}
		line->validcount = validcount;
		po->Linedefs.Push(line);
		for (Vertex *v : {line->v1, line->v2})
		{
			uint8_t &seen = vertexSeen[unsigned(v - Level->vertexes.Data())];
			if (seen) continue;
			seen = 1;
			po->Vertices.Push(v);
		}
	}
	po->Sidedefs.ShrinkToFit();
	po->Linedefs.ShrinkToFit();
	po->Vertices.ShrinkToFit();
}

// Moves the outline by the distance between anchor and spot. With the anchor at (100,100) and the
// spot at (500,300), delta is (-400,-200), so a vertex at (110,100) goes to (510,300) and its base
// point is (10,0). The tag must already have been set by SpawnPolyobj.
void MapLoader::TranslateToStartSpot(int tag, const DVector2 &origin)
{
	Polyobj *po = Level->GetPolyobj(tag);
	if (po == nullptr)
	{
		Printf("\034GTranslateToStartSpot: Unable to match polyobj tag: %d\n", tag);
		return;
	}
	if (po->Sidedefs.Size() == 0)
	{
		Printf("\034GTranslateToStartSpot: Anchor point located without a StartSpot point: %d\n", tag);
		return;
	}
	po->BasePts.Resize(po->Vertices.Size());
	po->PrevPts.Resize(po->Vertices.Size());
	const DVector2 delta = origin - po->StartSpot;
	for (Side *side : po->Sidedefs)
		side->Flags |= WALLF_POLYOBJ;
	// The boxes shift by the same delta as the vertices, so they stay right without being worked
	// out again.
	for (Line *line : po->Linedefs)
	{
		line->bbox[BOXTOP] -= delta.Y;
		line->bbox[BOXBOTTOM] -= delta.Y;
		line->bbox[BOXLEFT] -= delta.X;
		line->bbox[BOXRIGHT] -= delta.X;
	}
	for (unsigned i = 0; i < po->Vertices.Size(); i++)
	{
		Vertex *v = po->Vertices[i];
		v->p = v->p - delta;
		po->BasePts[i] = v->p - po->StartSpot;
		po->PrevPts[i] = v->p;
	}
	// The centre has to be taken after the vertices have moved, since the subsector lookup below
	// uses it.
	po->CalcCenter();
	// Fixed point truncated: a centre past the 16.16 range clamps to its edge.
	const auto toFixed = [](double c)
	{
		const double f = c * 65536;
		return f >= 2147483647.0 ? INT32_MAX : f <= -2147483648.0 ? INT32_MIN : int32_t(f);
	};
	po->CenterSubsector = RenderSubsectorAt(Level, toFixed(po->CenterSpot.X), toFixed(po->CenterSpot.Y));
}

// Rebuilds the links from nothing: the heads are emptied before the pool they point into is
// cleared. It runs after the anchors are handled, so that the polyobjects are linked where they
// finally stand.
void MapLoader::InitPolyBlockMap()
{
	const unsigned cells =
	    unsigned(std::max(Level->blockmapWidth, 0)) * unsigned(std::max(Level->blockmapHeight, 0));
	Level->PolyBlockMap.Resize(cells);
	for (FPolyBlockLink *&head : Level->PolyBlockMap)
		head = nullptr;
	Level->polyBlockLinkPool.clear();
	for (Polyobj &po : Level->Polyobjects)
		po.LinkToBlockmap();
}

// Runs the whole spawn: collect the things, build the side chains, spawn every spot, then move
// outlines by their anchors, link the blockmap and flag subsectors. Spots must come before
// anchors, because an anchor finds its polyobject by the tag the spot has set.
void MapLoader::PO_Init()
{
	struct FoundThing
	{
		int kind;
		const LoadedMapThing *thing;
	};
	TDynArray<FoundThing> found;
	int spots = 0;
	for (const LoadedMapThing &thing : mapThings)
	{
		if (thing.info == nullptr) continue;
		const int kind = thing.info->Special;
		if (kind < KindPolyAnchor || kind > KindPolySpawnHurt) continue;
		found.Push({kind, &thing});
		if (kind != KindPolyAnchor) spots++;
	}

	// The per-vertex chains of the sides starting there, in side order from each chain's head.
	polyFirstSide.Resize(Level->vertexes.Size());
	std::fill(polyFirstSide.begin(), polyFirstSide.end(), -1);
	polyNextSide.Resize(Level->sides.Size());
	for (unsigned i = 0; i < Level->sides.Size(); i++)
	{
		const Side &side = Level->sides[i];
		if (side.linedef == nullptr)
		{
			polyNextSide[i] = -1;
			continue;
		}
		const unsigned v = unsigned(SideStart(Level, side));
		// Each side goes in front of the chain, so of sides 2 and 5 starting at one vertex, a walk
		// meets 5 first.
		polyNextSide[i] = polyFirstSide[v];
		polyFirstSide[v] = int32_t(i);
	}
	CollectPolySides();

	Level->Polyobjects.Clear();
	Level->Polyobjects.Resize(unsigned(spots));
	for (Polyobj &po : Level->Polyobjects)
	{
		po = Polyobj();
		po.Level = Level;
	}

	int index = 0;
	// Going backwards gives the last spot in the map slot 0.
	for (unsigned i = found.Size(); i-- > 0;)
	{
		if (found[i].kind == KindPolyAnchor) continue;
		const LoadedMapThing *thing = found[i].thing;
		Polyobj &po = Level->Polyobjects[unsigned(index)];
		po.StartSpot = {thing->pos.X, thing->pos.Y};
		const double health = thing->Health;
		// The lower limit is -INT32_MAX and not INT32_MIN, so that SpawnPolyobj can negate the
		// value without overflow.
		const int h = health >= 2147483647.0 ? INT32_MAX : health <= -2147483647.0 ? -INT32_MAX : int(health);
		SpawnPolyobj(index, thing->angle, found[i].kind, h);
		index++;
	}
	for (unsigned i = found.Size(); i-- > 0;)
	{
		if (found[i].kind != KindPolyAnchor) continue;
		const LoadedMapThing *thing = found[i].thing;
		TranslateToStartSpot(thing->angle, {thing->pos.X, thing->pos.Y});
	}
	for (const Polyobj &po : Level->Polyobjects)
		if (po.BasePts.Size() == 0)
			Printf("\034GPO_Init: StartSpot located without an Anchor point: %d\n", po.tag);

	InitPolyBlockMap();
	polySides.Clear();
	polyFirstSide.Clear();
	polyNextSide.Clear();

	// One seg on a moved side is enough to flag the subsector; TranslateToStartSpot set the flag
	// tested here.
	for (Subsector &sub : Level->subsectors)
	{
		for (uint32_t i = 0; i < sub.numlines; i++)
		{
			const Side *side = sub.firstline[i].sidedef;
			if (side != nullptr && (side->Flags & WALLF_POLYOBJ))
			{
				sub.flags |= SUBSECTOR_POLYOBJECT;
				break;
			}
		}
	}
	// This waits until the end because the search for explicit lines still needs the specials
	// while spots are being spawned.
	for (Line &line : Level->lines)
		if (IsPolyLine(line)) line.special = 0;
}
