#include "simulation/actors/mapiterators.h"

#include <algorithm>
#include <cstring>

#include "simulation/records/actor.h"
#include "simulation/records/blocklink.h"
#include "simulation/records/levellocals.h"
#include "simulation/actors/linegeometry.h"
#include "simulation/actors/internal/mapiteratorsdirect.h"
#include "simulation/actors/portalqueries.h"

namespace
{
	bool InsideGrid(const FLevelLocals *level, int x, int y)
	{
		return unsigned(x) < unsigned(level->blockmapWidth) && unsigned(y) < unsigned(level->blockmapHeight);
	}

	int Column(const FLevelLocals *level, double x)
	{
		return BlockCoordinate(x, level->blockmapOrigin.X, level->blockmapWidth);
	}

	int Row(const FLevelLocals *level, double y)
	{
		return BlockCoordinate(y, level->blockmapOrigin.Y, level->blockmapHeight);
	}

	int GroupOf(const Sector *sector)
	{
		return sector != nullptr ? sector->PortalGroup : 0;
	}

	// The next block of a range walked row by row; false past its last block.
	bool NextBlock(int &curx, int &cury, int minx, int maxx, int maxy)
	{
		if (curx < maxx)
			curx++;
		else if (cury < maxy)
		{
			curx = minx;
			cury++;
		}
		else
			return false;
		return true;
	}
} // namespace

// ---- lines ----

FBlockmapLinesIterator::FBlockmapLinesIterator(FLevelLocals *level, const FBoundingBox &box) : Level(level)
{
	init(box);
}

FBlockmapLinesIterator::FBlockmapLinesIterator(FLevelLocals *level, int minx, int miny, int maxx, int maxy,
                                               bool keepValidcount)
    : Level(level), minx(minx), maxx(maxx), miny(miny), maxy(maxy)
{
	if (!keepValidcount) validcount++;
	StartRange();
}

void FBlockmapLinesIterator::init(const FBoundingBox &box)
{
	validcount++;
	minx = Column(Level, box.Left());
	maxx = Column(Level, box.Right());
	miny = Row(Level, box.Bottom());
	maxy = Row(Level, box.Top());
	StartRange();
}

void CollectBlockmapLines(FLevelLocals *level, const FBoundingBox &box, std::vector<Line *> &out)
{
	out.clear();
	if (level->blockmapOffsets == nullptr) return;
	const int minx = Column(level, box.Left()), maxx = Column(level, box.Right());
	const int miny = Row(level, box.Bottom()), maxy = Row(level, box.Top());
	std::vector<const Polyobj *> polys;
	const auto add = [&](Line *line)
	{
		if (std::find(out.begin(), out.end(), line) == out.end()) out.push_back(line);
	};
	for (int y = miny; y <= maxy; y++)
	{
		for (int x = minx; x <= maxx; x++)
		{
			if (!InsideGrid(level, x, y)) continue;
			const unsigned index = unsigned(y) * unsigned(level->blockmapWidth) + unsigned(x);
			for (FPolyBlockLink *link = index < level->PolyBlockMap.Size() ? level->PolyBlockMap[index]
			                                                               : nullptr;
			     link != nullptr; link = link->next)
			{
				const Polyobj *poly = link->polyobj;
				if (poly == nullptr || std::find(polys.begin(), polys.end(), poly) != polys.end()) continue;
				polys.push_back(poly);
				for (Line *line : poly->Linedefs)
					add(line);
			}
			for (const int32_t *list = &level->blockmapLump[unsigned(level->blockmapOffsets[index])] + 1;
			     *list != -1; list++)
				add(&level->lines[unsigned(*list)]);
		}
	}
}

void FBlockmapLinesIterator::StartRange()
{
	done = minx > maxx || miny > maxy;
	if (done)
	{
		polyLink = nullptr;
		list = nullptr;
	}
	else
		StartBlock(minx, miny);
}

void FBlockmapLinesIterator::StartBlock(int x, int y)
{
	curx = x;
	cury = y;
	polyIndex = 0;
	if (InsideGrid(Level, x, y) && Level->blockmapOffsets != nullptr)
	{
		const unsigned index = unsigned(y) * unsigned(Level->blockmapWidth) + unsigned(x);
		polyLink = index < Level->PolyBlockMap.Size() ? Level->PolyBlockMap[index] : nullptr;
		// The leading entry of every block's list is not a line.
		list = &Level->blockmapLump[unsigned(Level->blockmapOffsets[index])] + 1;
	}
	else
	{
		polyLink = nullptr;
		list = nullptr;
	}
}

Line *FBlockmapLinesIterator::Next()
{
	for (;;)
	{
		while (polyLink != nullptr)
		{
			Polyobj *poly = polyLink->polyobj;
			if (poly == nullptr || (polyIndex == 0 && poly->validcount == validcount))
			{
				polyLink = polyLink->next;
				polyIndex = 0;
				continue;
			}
			if (polyIndex == 0) poly->validcount = validcount;
			if (polyIndex >= poly->Linedefs.Size())
			{
				polyLink = polyLink->next;
				polyIndex = 0;
				continue;
			}
			Line *line = poly->Linedefs[polyIndex++];
			if (polyIndex >= poly->Linedefs.Size())
			{
				polyLink = polyLink->next;
				polyIndex = 0;
			}
			if (line->validcount != validcount)
			{
				line->validcount = validcount;
				return line;
			}
		}
		if (list != nullptr)
		{
			while (*list != -1)
			{
				Line *line = &Level->lines[unsigned(*list++)];
				// The next line of the block is asked for now: its stamp and box then load while
				// the caller tests this one, instead of stalling the next call.
				if (*list != -1)
				{
					const Line *next = &Level->lines[unsigned(*list)];
					__builtin_prefetch(&next->validcount);
					__builtin_prefetch(&next->bbox);
				}
				if (line->validcount != validcount)
				{
					line->validcount = validcount;
					return line;
				}
			}
		}
		if (done) return nullptr;
		if (!NextBlock(curx, cury, minx, maxx, maxy))
		{
			done = true;
			list = nullptr;
			return nullptr;
		}
		StartBlock(curx, cury);
	}
}

// ---- things ----

FBlockmapThingsIterator::FBlockmapThingsIterator(FLevelLocals *level)
    : Level(level), minx(0), maxx(0), miny(0), maxy(0), curx(0), cury(0), done(true), block(nullptr)
{
	bucketMask = INLINE_BUCKETS - 1;
	for (int32_t &head : inlineBuckets)
		head = -1;
	linkChangesSeen = 0;
	ClearHash();
}

FBlockmapThingsIterator::FBlockmapThingsIterator(FLevelLocals *level, int minx, int miny, int maxx, int maxy)
    : FBlockmapThingsIterator(level)
{
	this->minx = minx;
	this->maxx = maxx;
	this->miny = miny;
	this->maxy = maxy;
	StartRange();
}

void FBlockmapThingsIterator::init(const FBoundingBox &box, bool clearHash)
{
	minx = Column(Level, box.Left());
	maxx = Column(Level, box.Right());
	miny = Row(Level, box.Bottom());
	maxy = Row(Level, box.Top());
	if (clearHash) ClearHash();
	StartRange();
}

void FBlockmapThingsIterator::StartRange()
{
	if (++rangesSinceClear == 1)
		linkChangesSeen = BlockLinkChanges;
	else if (byCorner)
		UseHash();
	done = minx > maxx || miny > maxy;
	if (done)
		block = nullptr;
	else
		StartBlock(minx, miny);
}

void FBlockmapThingsIterator::SwitchBlock(int x, int y)
{
	minx = maxx = x;
	miny = maxy = y;
	StartRange();
}

void FBlockmapThingsIterator::ClearHash()
{
	// The chain heads are only made when the hash comes into use.
	numFixed = 0;
	furtherEntries.clear();
	byCorner = true;
	rangesSinceClear = 0;
}

void FBlockmapThingsIterator::NoteFurther(AActor *actor)
{
	if (furtherEntries.capacity() == 0) furtherEntries.reserve(64);
	furtherEntries.push_back({actor, -1});
}

void FBlockmapThingsIterator::UseHash()
{
	byCorner = false;
	const unsigned total = unsigned(numFixed) + unsigned(furtherEntries.size());
	while (total > (bucketMask + 1) * 4)
	{
		const unsigned count = (bucketMask + 1) * 4;
		grownBuckets.assign(count, -1);
		bucketMask = count - 1;
	}
	int32_t *heads = Buckets();
	for (unsigned i = 0; i <= bucketMask; i++)
		heads[i] = -1;
	for (int32_t i = 0; i < int32_t(total); i++)
	{
		FHashEntry &entry = Entry(i);
		int32_t &head = heads[Bucket(entry.actor)];
		entry.next = head;
		head = i;
	}
}

void FBlockmapThingsIterator::StartBlock(int x, int y)
{
	curx = x;
	cury = y;
	block = InsideGrid(Level, x, y) && Level->blockLinks.Size() > 0
	            ? Level->blockLinks[unsigned(y) * unsigned(Level->blockmapWidth) + unsigned(x)]
	            : nullptr;
}

unsigned FBlockmapThingsIterator::Bucket(const AActor *actor) const
{
	// Only membership depends on the address, never an order.
	return unsigned(uintptr_t(actor) >> 3) & bucketMask;
}

void FBlockmapThingsIterator::GrowBuckets()
{
	const unsigned count = (bucketMask + 1) * 4;
	grownBuckets.assign(count, -1);
	bucketMask = count - 1;
	const int32_t total = numFixed + int32_t(furtherEntries.size());
	for (int32_t i = 0; i < total; i++)
	{
		FHashEntry &entry = Entry(i);
		int32_t &head = Buckets()[Bucket(entry.actor)];
		entry.next = head;
		head = i;
	}
}

bool FBlockmapThingsIterator::SeenBefore(AActor *actor)
{
	int32_t &head = Buckets()[Bucket(actor)];
	for (int32_t i = head; i >= 0; i = Entry(i).next)
	{
		if (Entry(i).actor == actor) return true;
	}
	int32_t added;
	if (numFixed < FIXED_ENTRIES)
	{
		added = numFixed;
		fixedEntries[numFixed++] = {actor, head};
	}
	else
	{
		if (furtherEntries.capacity() == 0) furtherEntries.reserve(64);
		added = FIXED_ENTRIES + int32_t(furtherEntries.size());
		furtherEntries.push_back({actor, head});
	}
	head = added;
	if (unsigned(added + 1) > (bucketMask + 1) * 4) GrowBuckets();
	return false;
}

AActor *FBlockmapThingsIterator::Next(bool centerOnly)
{
	for (;;)
	{
		while (block != nullptr)
		{
			FBlockLink *node = block;
			block = node->nextActor;
			// The next node loads while the caller looks at this actor.
			if (block != nullptr) PrefetchBlockLink(block);
			AActor *actor = node->actor;
			if (node->nextBlock == nullptr && node->prevBlock == &actor->blockNode) return actor;
			if (centerOnly)
			{
				const double left = double(curx) * 128 + Level->blockmapOrigin.X;
				const double bottom = double(cury) * 128 + Level->blockmapOrigin.Y;
				if (actor->pos.X >= left && actor->pos.X < left + 128 && actor->pos.Y >= bottom &&
				    actor->pos.Y < bottom + 128)
					return actor;
				continue;
			}
			if (byCorner)
			{
				if (BlockLinkChanges == linkChangesSeen && node->chainStart >= 0)
				{
					if (!FirstBlockOf(node)) continue;
					Note(actor);
					return actor;
				}
				UseHash();
			}
			if (!SeenBefore(actor)) return actor;
		}
		if (done) return nullptr;
		if (!NextBlock(curx, cury, minx, maxx, maxy))
		{
			done = true;
			return nullptr;
		}
		StartBlock(curx, cury);
	}
}

// ---- portal-aware things ----

FPortalBlockThingsIterator::FPortalBlockThingsIterator(FPortalGroupArray &check, AActor *origin,
                                                       double checkRadius)
    : checklist(check), blockIterator(origin->Level)
{
	const double radius = checkRadius == -1 ? origin->radius : checkRadius;
	basegroup = int16_t(GroupOf(origin->CurSector));
	if (!checklist.filled)
		CollectPortalGroups(origin->Level, checklist, basegroup, origin->pos, origin->pos.Z + origin->Height,
		                    radius);
	checkpoint = DVector3(origin->pos.X, origin->pos.Y, radius);
	Reset();
}

FPortalBlockThingsIterator::FPortalBlockThingsIterator(FPortalGroupArray &check, FLevelLocals *level,
                                                       double x, double y, double z, double height,
                                                       double radius, Sector *sector)
    : checklist(check), blockIterator(level)
{
	if (sector == nullptr) sector = level->PointInSector(x, y);
	basegroup = int16_t(GroupOf(sector));
	if (!checklist.filled)
		CollectPortalGroups(level, checklist, basegroup, DVector3(x, y, z), z + height, radius);
	checkpoint = DVector3(x, y, radius);
	Reset();
}

void FPortalBlockThingsIterator::Reset()
{
	portalflags = 0;
	index = -1;
	blockIterator.ClearHash();
	StartGroup(basegroup);
}

void FPortalBlockThingsIterator::StartGroup(int group)
{
	const DVector2 offset =
	    DVector2(checkpoint.X, checkpoint.Y) + PortalDisplacement(blockIterator.GetLevel(), basegroup, group);
	bbox.SetBox(offset.X, offset.Y, checkpoint.Z);
	blockIterator.init(bbox, false);
}

bool FPortalBlockThingsIterator::Next(FPortalThingResult *item)
{
	for (;;)
	{
		AActor *actor = blockIterator.Next(false);
		if (actor != nullptr)
		{
			item->thing = actor;
			// Most actors share the check's group, where there is nothing to displace.
			const int group = GroupOf(actor->CurSector);
			DVector2 at(checkpoint.X, checkpoint.Y);
			if (group != basegroup) at = at + PortalDisplacement(blockIterator.GetLevel(), basegroup, group);
			item->Position = DVector3(at.X, at.Y, checkpoint.Z);
			item->portalFlags = portalflags;
			return true;
		}
		if (unsigned(index + 1) >= checklist.Size()) return false;
		index++;
		const uint16_t entry = checklist[unsigned(index)];
		StartGroup(entry & FPortalGroupArray::GROUP_MASK);
		portalflags = (entry & FPortalGroupArray::LOWER)   ? FROM_BELOW
		              : (entry & FPortalGroupArray::UPPER) ? FROM_ABOVE
		                                                   : 0;
	}
}

// ---- portal-aware lines ----

FPortalBlockLinesIterator::FPortalBlockLinesIterator(FPortalGroupArray &check, AActor *origin,
                                                     double checkRadius)
    : checklist(check), Level(origin->Level), blockIterator(origin->Level, 0, 0, -1, -1, true),
      visitedGroups(0)
{
	const double radius = checkRadius == -1 ? origin->radius : checkRadius;
	startsector = origin->CurSector;
	basegroup = int16_t(GroupOf(startsector));
	if (!checklist.filled)
		CollectPortalGroups(origin->Level, checklist, basegroup, origin->pos, origin->pos.Z + origin->Height,
		                    radius);
	checkpoint = DVector3(origin->pos.X, origin->pos.Y, radius);
	Reset();
}

FPortalBlockLinesIterator::FPortalBlockLinesIterator(FPortalGroupArray &check, FLevelLocals *level, double x,
                                                     double y, double z, double height, double radius,
                                                     Sector *sector)
    : checklist(check), Level(level), blockIterator(level, 0, 0, -1, -1, true), visitedGroups(0)
{
	startsector = sector != nullptr ? sector : level->PointInSector(x, y);
	basegroup = int16_t(GroupOf(startsector));
	if (!checklist.filled)
		CollectPortalGroups(level, checklist, basegroup, DVector3(x, y, z), z + height, radius);
	checkpoint = DVector3(x, y, radius);
	Reset();
}

void FPortalBlockLinesIterator::Reset()
{
	continueUp = continueDown = true;
	portalflags = 0;
	index = -1;
	visitedGroups.Reset(basegroup);
	cursector = startsector;
	StartGroup(basegroup);
}

bool FPortalBlockLinesIterator::StartGroup(int group)
{
	const DVector2 at = DVector2(checkpoint.X, checkpoint.Y) + PortalDisplacement(Level, basegroup, group);
	Sector *sector = startsector;
	if (GroupOf(sector) != group) sector = Level->PointInSector(at.X, at.Y);
	if (GroupOf(sector) != group) return false;
	offset = at;
	cursector = sector;
	bbox.SetBox(at.X, at.Y, checkpoint.Z);
	blockIterator.init(bbox);
	return true;
}

bool FPortalBlockLinesIterator::GoThrough(int plane, bool &keepGoing, int16_t flags)
{
	if (!keepGoing) return false;
	FPlanePassage passage;
	if (cursector != nullptr && PlanePortalPassage(cursector, plane, passage) &&
	    passage.destination != nullptr)
	{
		// Entered once per walk, even when the group then cannot be started.
		if (visitedGroups.Enter(GroupOf(passage.destination)) && StartGroup(GroupOf(passage.destination)))
		{
			portalflags = flags;
			return true;
		}
	}
	keepGoing = false;
	return false;
}

bool FPortalBlockLinesIterator::Next(FPortalLineResult *item)
{
	for (;;)
	{
		Line *line = blockIterator.Next();
		if (line != nullptr)
		{
			item->line = line;
			// One 16-byte store: the caller reads x and y back together at once, and two 8-byte
			// stores could not be forwarded to that load.
			std::memcpy(&item->Position.X, &offset, sizeof(offset));
			item->portalFlags = portalflags;
			return true;
		}
		if (unsigned(index + 1) >= checklist.Size())
		{
			if (portalflags == FROM_ABOVE && GoUp()) continue;
			if (portalflags == FROM_BELOW && GoDown()) continue;
			cursector = startsector;
			if (GoUp() || GoDown()) continue;
			return false;
		}
		const uint16_t entry = checklist[unsigned(index + 1)];
		const uint16_t kind = entry & (FPortalGroupArray::LOWER | FPortalGroupArray::UPPER);
		if (portalflags == FROM_ABOVE && kind != FPortalGroupArray::UPPER && GoUp()) continue;
		if (portalflags == FROM_BELOW && kind != FPortalGroupArray::LOWER && GoDown()) continue;
		index++;
		// A group that cannot be started yields no lines: the finished walk stays finished.
		StartGroup(entry & FPortalGroupArray::GROUP_MASK);
		portalflags = kind == FPortalGroupArray::LOWER   ? FROM_BELOW
		              : kind == FPortalGroupArray::UPPER ? FROM_ABOVE
		                                                 : 0;
	}
}
