// Polyobject spawning: every start spot thing becomes a polyobject record, its outline found
// from its start line or explicit lines, moved from its anchor to the spot.
#include <algorithm>

#include "simulation/maploading/maploader.h"
#include "framework/utility/printf.h"
#include "simulation/gamedata/thingnumbers.h"

namespace
{
	constexpr int KindPolyAnchor = 11;
	constexpr int KindPolySpawn = 12;
	constexpr int KindPolySpawnHurt = 14;
	constexpr int SpecialStartLine = 1;
	constexpr int SpecialExplicitLine = 5;

	bool IsPolyLine(const Line &line)
	{
		return line.special == SpecialStartLine || line.special == SpecialExplicitLine;
	}

	int SideStart(const FLevelLocals *level, const Side &side)
	{
		const Line *line = side.linedef;
		return int((line->sidedef[0] == &side ? line->v1 : line->v2) - level->vertexes.Data());
	}

	// A passable line portal on a polyobject line: a linked one keeps the polyobject from turning
	// and makes its moves carry the portal's displacement.
	void MarkPortalOf(const FLevelLocals *level, Polyobj *po, const Line *line)
	{
		if (line->portalindex < 0 || unsigned(line->portalindex) >= level->linePortals.Size()) return;
		const FLinePortal &portal = level->linePortals[unsigned(line->portalindex)];
		if (!(portal.mDefFlags & PORTF_PASSABLE)) return;
		if (portal.mType == PORTT_LINKED)
			po->bHasPortals = 2;
		else if (po->bHasPortals < 1)
			po->bHasPortals = 1;
	}

	// The render subsector holding a 16.16 point: the render BSP walked with the play
	// simulation's node side (the sign of the cross product's top half, the sum wrapping as the
	// 64-bit hardware sum does). The loader cannot reach the simulation's own walk.
	Subsector *RenderSubsectorAt(FLevelLocals *level, int32_t x, int32_t y)
	{
		if (level->nodes.Size() == 0) return level->subsectors.Size() > 0 ? &level->subsectors[0] : nullptr;
		const BspNode *node = &level->nodes[level->nodes.Size() - 1];
		for (;;)
		{
			const uint64_t sum = uint64_t(int64_t(int32_t(uint32_t(y) - uint32_t(node->y))) * node->dx) +
			                     uint64_t(int64_t(int32_t(uint32_t(node->x) - uint32_t(x))) * node->dy);
			void *child = node->children[(int64_t(sum) >> 32) > 0 ? 1 : 0];
			if (BspNode::IsSubsector(child)) return BspNode::ToSubsector(child);
			node = static_cast<const BspNode *>(child);
		}
	}

	// Marks per vertex by a stamp, so that each polyobject's walk starts with none set without
	// clearing an array as long as the map's vertex list.
	class FVertexMarks
	{
	public:
		void Begin(unsigned count)
		{
			if (Stamps.Size() < count)
			{
				const unsigned old = Stamps.Size();
				Stamps.Resize(count);
				std::fill(Stamps.begin() + old, Stamps.end(), 0u);
			}
			if (++Stamp == 0)
			{
				std::fill(Stamps.begin(), Stamps.end(), 0u);
				Stamp = 1;
			}
		}
		// True the first time a vertex is marked since Begin.
		bool Mark(unsigned vertex)
		{
			if (Stamps[vertex] == Stamp) return false;
			Stamps[vertex] = Stamp;
			return true;
		}

	private:
		TDynArray<uint32_t> Stamps;
		uint32_t Stamp = 0;
	};
	FVertexMarks VertexMarks;

	// Appends `items` to `list` and leaves no spare room: a list that was empty takes one
	// allocation of the exact size rather than growing step by step and shrinking.
	template <class T> void TakeExactly(TDynArray<T> &list, const TDynArray<T> &items)
	{
		if (list.Size() == 0)
		{
			list = items;
			return;
		}
		list.Append(items);
		list.ShrinkToFit();
	}

	int SideEnd(const FLevelLocals *level, const Side &side)
	{
		const Line *line = side.linedef;
		return int((line->sidedef[0] == &side ? line->v2 : line->v1) - level->vertexes.Data());
	}
} // namespace

void MapLoader::CollectPolySides()
{
	polySides.Clear();
	polyStartSides.Clear();
	for (unsigned i = 0; i < Level->sides.Size(); i++)
	{
		const Line *line = Level->sides[i].linedef;
		if (line == nullptr || !IsPolyLine(*line)) continue;
		polySides.Push(int32_t(i));
		if (line->special == SpecialStartLine) polyStartSides[line->args[0]].Push(int32_t(i));
	}
}

void MapLoader::WalkPolySides(Polyobj *po, int startSide)
{
	// The walk marks the vertices it has queued, so a long outline costs no list scans. The sides
	// gather in a kept buffer and reach the polyobject in one allocation of their exact size.
	static TDynArray<int32_t> vertices;
	static TDynArray<Side *> walked;
	VertexMarks.Begin(Level->vertexes.Size());
	vertices.Clear();
	walked.Clear();
	const int first = SideStart(Level, Level->sides[unsigned(startSide)]);
	vertices.Push(first);
	VertexMarks.Mark(unsigned(first));
	for (unsigned i = 0; i < vertices.Size(); i++)
	{
		for (int32_t s = polyFirstSide[unsigned(vertices[i])]; s >= 0; s = polyNextSide[unsigned(s)])
		{
			Side &side = Level->sides[unsigned(s)];
			walked.Push(&side);
			const int end = SideEnd(Level, side);
			if (VertexMarks.Mark(unsigned(end))) vertices.Push(end);
		}
	}
	TakeExactly(po->Sidedefs, walked);
}

void MapLoader::SpawnPolyobj(int index, int tag, int type, int health)
{
	Polyobj *po = &Level->Polyobjects[unsigned(index)];
	const int crush = type == KindPolySpawn       ? 0
	                  : health == 1               ? 3
	                  : health > 1 || health == 0 ? 1000000
	                                              : -health;

	bool fromStartLine = false;
	if (polySides.Size() > 0)
	{
		po->bBlocked = false;
		po->bHasPortals = 0;
	}
	// The start lines of the tag in side order; one that an earlier spot of the same tag took
	// has lost its special.
	static const TDynArray<int32_t> none;
	const TDynArray<int32_t> *startSides = polyStartSides.CheckKey(tag);
	for (int32_t sideIndex : startSides != nullptr ? *startSides : none)
	{
		Side &side = Level->sides[unsigned(sideIndex)];
		Line *line = side.linedef;
		if (line->special != SpecialStartLine || line->args[0] != tag) continue;
		if (po->Sidedefs.Size() > 0)
		{
			Printf("\034GSpawnPolyobj: Polyobj %d already spawned.\n", tag);
			return;
		}
		line->special = 0;
		line->args[0] = 0;
		WalkPolySides(po, sideIndex);
		po->MirrorNum = line->args[1];
		po->crush = crush;
		po->tag = tag;
		po->bHurtOnTouch = type == KindPolySpawnHurt;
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
		po->MirrorNum = po->Sidedefs[0]->linedef->args[2];
		po->seqType = po->Sidedefs[0]->linedef->args[3];
	}

	// Lines by the visit stamp, vertices by a mark, each once; gathered in kept buffers, so that
	// each list is allocated once at its exact size.
	static TDynArray<Line *> lines;
	static TDynArray<Vertex *> vertices;
	lines.Clear();
	vertices.Clear();
	validcount++;
	VertexMarks.Begin(Level->vertexes.Size());
	for (Side *side : po->Sidedefs)
	{
		Line *line = side->linedef;
		if (line->validcount == validcount) continue;
		MarkPortalOf(Level, po, line);
		line->validcount = validcount;
		lines.Push(line);
		for (Vertex *v : {line->v1, line->v2})
			if (VertexMarks.Mark(unsigned(v - Level->vertexes.Data()))) vertices.Push(v);
	}
	po->Sidedefs.ShrinkToFit();
	TakeExactly(po->Linedefs, lines);
	TakeExactly(po->Vertices, vertices);
}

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
	po->CalcCenter();
	// Fixed point truncated: a centre past the 16.16 range clamps to its edge.
	const auto toFixed = [](double c)
	{
		const double f = c * 65536;
		return f >= 2147483647.0 ? INT32_MAX : f <= -2147483648.0 ? INT32_MIN : int32_t(f);
	};
	po->CenterSubsector = RenderSubsectorAt(Level, toFixed(po->CenterSpot.X), toFixed(po->CenterSpot.Y));
}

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

void MapLoader::PO_Init()
{
	struct FoundThing
	{
		int kind;
		const MapThing *thing;
	};
	TDynArray<FoundThing> found;
	int spots = 0;
	for (const MapThing &thing : mapThings)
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
	for (unsigned i = found.Size(); i-- > 0;)
	{
		if (found[i].kind == KindPolyAnchor) continue;
		const MapThing *thing = found[i].thing;
		Polyobj &po = Level->Polyobjects[unsigned(index)];
		po.StartSpot = {thing->pos.X, thing->pos.Y};
		const double health = thing->Health;
		const int h = health >= 2147483647.0 ? INT32_MAX : health <= -2147483647.0 ? -INT32_MAX : int(health);
		SpawnPolyobj(index, thing->angle, found[i].kind, h);
		index++;
	}
	for (unsigned i = found.Size(); i-- > 0;)
	{
		if (found[i].kind != KindPolyAnchor) continue;
		const MapThing *thing = found[i].thing;
		TranslateToStartSpot(thing->angle, {thing->pos.X, thing->pos.Y});
	}
	for (const Polyobj &po : Level->Polyobjects)
		if (po.BasePts.Size() == 0)
			Printf("\034GPO_Init: StartSpot located without an Anchor point: %d\n", po.tag);

	InitPolyBlockMap();
	polySides.Clear();
	polyStartSides.Clear();
	polyFirstSide.Clear();
	polyNextSide.Clear();

	// The subsectors holding segs of polyobject sides, found from the sides' own seg lists
	// rather than by a walk over every seg of the map.
	Subsector *const subsectors = Level->subsectors.Data();
	const size_t subsectorCount = Level->subsectors.Size();
	// The subsectors are gathered before any is marked: the look-ups, free of stores, then
	// overlap in memory.
	static TDynArray<Subsector *> held;
	held.Clear();
	for (const Polyobj &po : Level->Polyobjects)
	{
		for (const Side *side : po.Sidedefs)
		{
			if (!(side->Flags & WALLF_POLYOBJ)) continue;
			Seg *const *segs = side->sideSegs;
			const int32_t count = side->sideSegCount;
			for (int32_t i = 0; i < count; i++)
				held.Push(segs[i]->subsector);
		}
	}
	for (Subsector *sub : held)
		if (sub >= subsectors && sub < subsectors + subsectorCount) sub->flags |= SUBSECTOR_POLYOBJECT;
	for (Line &line : Level->lines)
		if (IsPolyLine(line)) line.special = 0;
}

void MapLoader::MarkPolyobjectPortals()
{
	for (Polyobj &po : Level->Polyobjects)
		for (const Line *line : po.Linedefs)
			MarkPortalOf(Level, &po, line);
}
