// The script iterators over thing IDs, tags, line IDs and the blockmap (scriptiterators.h), and
// their natives. Scripts hold them across tics and pass them any numbers, so every walk checks
// that its level is still the one it was made for and that what it stands on still exists.
#include "simulation/scriptbindings/scriptiterators.h"

#include <cmath>

#include "framework/scriptruntime/vm/nativebinder.h"

IMPLEMENT_CLASS(DActorIterator, false, false)
IMPLEMENT_CLASS(DSectorTagIterator, false, false)
IMPLEMENT_CLASS(DLineIdIterator, false, false)
IMPLEMENT_CLASS(DBlockLinesIterator, false, false)
IMPLEMENT_CLASS(DBlockThingsIterator, false, false)

namespace
{
	bool LevelStands(uint32_t stamp)
	{
		return stamp == LevelsFreed;
	}

	// Block walks take positions from scripts: beyond the map's fixed-point range the block
	// arithmetic would overflow, and NaN compares as nothing at all.
	constexpr double MaxWalkCoordinate = 1 << 24;
	bool WalkablePoint(double x, double y, double z, double height, double radius)
	{
		for (double v : {x, y, z, height, radius})
		{
			if (!std::isfinite(v) || std::fabs(v) > MaxWalkCoordinate) return false;
		}
		return true;
	}

	bool UsableOrigin(const AActor *origin)
	{
		return !origin->IsDestroyed() && origin->Level != nullptr && origin->Level == CurrentLevel &&
		       WalkablePoint(origin->pos.X, origin->pos.Y, origin->pos.Z, origin->Height, origin->radius);
	}
} // namespace

// ---- actors by thing ID ----

DActorIterator::DActorIterator(FLevelLocals *level, int tid, PClassInfo *type)
    : Hash(level->TIDHash), Tid(tid), Type(type), LevelStamp(LevelsFreed)
{
}

size_t DActorIterator::PropagateMark()
{
	GC::Mark(Current);
	return Super::PropagateMark();
}

DActorIterator *Level_CreateActorIterator(FLevelLocals *self, int tid, PClassInfo *type)
{
	return new DActorIterator(self, tid, type);
}

AActor *ActorIterator_Next(DActorIterator *self)
{
	if (self->Type == nullptr || self->Tid == 0 || self->Hash == nullptr || !LevelStands(self->LevelStamp))
		return nullptr;
	// An actor destroyed (or given another ID) since the last step has left the chain; the walk
	// cannot go on from it and ends, to start over at the bucket's head.
	AActor *candidate = nullptr;
	if (self->Current == nullptr)
		candidate = self->Hash[self->Tid & (FLevelLocals::TID_HASH_SIZE - 1)];
	else if (!self->Current->IsDestroyed() && self->Current->tid == self->Tid)
		candidate = self->Current->TIDHashNext;
	for (; candidate != nullptr; candidate = candidate->TIDHashNext)
	{
		if (candidate->tid == self->Tid && !candidate->IsDestroyed() &&
		    candidate->GetClass()->IsDescendantOf(self->Type))
		{
			self->Current = candidate;
			return candidate;
		}
	}
	self->Current = nullptr;
	return nullptr;
}

void ActorIterator_Reinit(DActorIterator *self)
{
	self->Current = nullptr;
}

// ---- sectors by tag, lines by ID ----

DSectorTagIterator::DSectorTagIterator(FLevelLocals *level, int tag, const Line *line)
    : LevelStamp(LevelsFreed)
{
	if (line != nullptr)
		It.emplace(level->tags, tag, line);
	else
		It.emplace(level->tags, tag);
}

DSectorTagIterator *Level_CreateSectorTagIterator(FLevelLocals *self, int tag, Line *line)
{
	return new DSectorTagIterator(self, tag, line);
}

int SectorTagIterator_Next(DSectorTagIterator *self)
{
	if (!self->It || !LevelStands(self->LevelStamp)) return -1;
	return self->It->Next();
}

int SectorTagIterator_NextCompat(DSectorTagIterator *self, bool compat, int sector)
{
	if (!self->It || !LevelStands(self->LevelStamp)) return -1;
	// The scan starts past `sector`: any index below the first sector starts at it, and the
	// last one (or anything above) leaves nothing to scan, without overflowing the step.
	if (compat && sector < -1) sector = -1;
	if (compat && sector == INT32_MAX) return -1;
	return self->It->NextCompat(compat, sector);
}

DLineIdIterator::DLineIdIterator(FLevelLocals *level, int id) : LevelStamp(LevelsFreed)
{
	It.emplace(level->tags, id);
}

DLineIdIterator *Level_CreateLineIdIterator(FLevelLocals *self, int id)
{
	return new DLineIdIterator(self, id);
}

int LineIdIterator_Next(DLineIdIterator *self)
{
	if (!self->It || !LevelStands(self->LevelStamp)) return -1;
	return self->It->Next();
}

// ---- the blockmap around a point ----

DBlockLinesIterator::DBlockLinesIterator(AActor *origin, double radius) : LevelStamp(LevelsFreed)
{
	// The groups are collected with the radius as given: the default of -1 reaches no group
	// through the box test, and only the block walk takes the origin's own radius for it.
	FLevelLocals *level = origin->Level;
	const int group = origin->CurSector != nullptr ? origin->CurSector->PortalGroup : 0;
	CollectPortalGroups(level, Groups, group, origin->pos, origin->pos.Z + origin->Height, radius);
	Walk = new FPortalBlockLinesIterator(Groups, origin, radius);
}

DBlockLinesIterator::DBlockLinesIterator(FLevelLocals *level, double x, double y, double z, double height,
                                         double radius, Sector *sector)
    : LevelStamp(LevelsFreed)
{
	Walk = new FPortalBlockLinesIterator(Groups, level, x, y, z, height, radius, sector);
}

DBlockLinesIterator::~DBlockLinesIterator()
{
	delete Walk;
}

DBlockLinesIterator *BlockLinesIterator_Create(AActor *origin, double radius)
{
	if (origin == nullptr) ThrowNullParamError("\"origin\"");
	if (!UsableOrigin(origin) || !WalkablePoint(0, 0, 0, 0, radius)) return new DBlockLinesIterator();
	return new DBlockLinesIterator(origin, radius);
}

DBlockLinesIterator *BlockLinesIterator_CreateFromPos(double x, double y, double z, double height,
                                                      double radius, Sector *sector)
{
	if (CurrentLevel == nullptr || !WalkablePoint(x, y, z, height, radius)) return new DBlockLinesIterator();
	return new DBlockLinesIterator(CurrentLevel, x, y, z, height, radius, sector);
}

bool BlockLinesIterator_Next(DBlockLinesIterator *self)
{
	if (self->Walk == nullptr || !LevelStands(self->LevelStamp)) return false;
	FPortalLineResult found;
	if (!self->Walk->Next(&found))
	{
		// Exhausted for good: the walk is not started again.
		delete self->Walk;
		self->Walk = nullptr;
		return false;
	}
	self->curline = found.line;
	self->position = DVector3(found.Position.X, found.Position.Y, 0);
	self->portalflags = found.portalFlags;
	return true;
}

DBlockThingsIterator::DBlockThingsIterator(AActor *origin, double radius) : LevelStamp(LevelsFreed)
{
	const int group = origin->CurSector != nullptr ? origin->CurSector->PortalGroup : 0;
	FPortalGroupArray groups(FPortalGroupArray::PGA_Full3d);
	CollectPortalGroups(origin->Level, groups, group, origin->pos, origin->pos.Z + origin->Height, radius);
	FPortalBlockThingsIterator walk(groups, origin, radius);
	Gather(walk);
}

DBlockThingsIterator::DBlockThingsIterator(FLevelLocals *level, double x, double y, double z, double height,
                                           double radius)
    : LevelStamp(LevelsFreed)
{
	FPortalGroupArray groups(FPortalGroupArray::PGA_Full3d);
	FPortalBlockThingsIterator walk(groups, level, x, y, z, height, radius, nullptr);
	Gather(walk);
}

void DBlockThingsIterator::Gather(FPortalBlockThingsIterator &walk)
{
	FPortalThingResult found;
	while (walk.Next(&found))
		Found.push_back(found);
}

size_t DBlockThingsIterator::PropagateMark()
{
	for (size_t i = NextFound; i < Found.size(); i++)
		GC::Mark(Found[i].thing);
	GC::Mark(thing);
	return Super::PropagateMark() + Found.size() * sizeof(FPortalThingResult);
}

DBlockThingsIterator *BlockThingsIterator_Create(AActor *origin, double radius, bool)
{
	if (origin == nullptr) ThrowNullParamError("\"origin\"");
	if (!UsableOrigin(origin) || !WalkablePoint(0, 0, 0, 0, radius)) return new DBlockThingsIterator();
	return new DBlockThingsIterator(origin, radius);
}

DBlockThingsIterator *BlockThingsIterator_CreateFromPos(double x, double y, double z, double height,
                                                        double radius, bool)
{
	if (CurrentLevel == nullptr || !WalkablePoint(x, y, z, height, radius)) return new DBlockThingsIterator();
	return new DBlockThingsIterator(CurrentLevel, x, y, z, height, radius);
}

bool BlockThingsIterator_Next(DBlockThingsIterator *self)
{
	if (!LevelStands(self->LevelStamp)) return false;
	// Actors destroyed since the walk was made are stepped over (the mark has nulled the
	// collected ones).
	while (self->NextFound < self->Found.size())
	{
		const FPortalThingResult &found = self->Found[self->NextFound++];
		if (found.thing == nullptr || found.thing->IsDestroyed()) continue;
		self->thing = found.thing;
		self->position = found.Position;
		self->portalflags = found.portalFlags;
		return true;
	}
	return false;
}

DEFINE_NATIVE_METHOD(FLevelLocals, CreateActorIterator, Level_CreateActorIterator);
DEFINE_NATIVE_METHOD(DActorIterator, Next, ActorIterator_Next);
DEFINE_NATIVE_METHOD(DActorIterator, Reinit, ActorIterator_Reinit);
DEFINE_NATIVE_METHOD(FLevelLocals, CreateSectorTagIterator, Level_CreateSectorTagIterator);
DEFINE_NATIVE_METHOD(DSectorTagIterator, Next, SectorTagIterator_Next);
DEFINE_NATIVE_METHOD(DSectorTagIterator, NextCompat, SectorTagIterator_NextCompat);
DEFINE_NATIVE_METHOD(FLevelLocals, CreateLineIDIterator, Level_CreateLineIdIterator);
DEFINE_NATIVE_METHOD(DLineIdIterator, Next, LineIdIterator_Next);
DEFINE_NATIVE_STATIC(DBlockLinesIterator, Create, BlockLinesIterator_Create);
DEFINE_NATIVE_STATIC(DBlockLinesIterator, CreateFromPos, BlockLinesIterator_CreateFromPos);
DEFINE_NATIVE_METHOD(DBlockLinesIterator, Next, BlockLinesIterator_Next);
DEFINE_NATIVE_STATIC(DBlockThingsIterator, Create, BlockThingsIterator_Create);
DEFINE_NATIVE_STATIC(DBlockThingsIterator, CreateFromPos, BlockThingsIterator_CreateFromPos);
DEFINE_NATIVE_METHOD(DBlockThingsIterator, Next, BlockThingsIterator_Next);

DEFINE_NATIVE_FIELD(DBlockLinesIterator, curline);
DEFINE_NATIVE_FIELD(DBlockLinesIterator, position);
DEFINE_NATIVE_FIELD(DBlockLinesIterator, portalflags);
DEFINE_NATIVE_FIELD(DBlockThingsIterator, thing);
DEFINE_NATIVE_FIELD(DBlockThingsIterator, position);
DEFINE_NATIVE_FIELD(DBlockThingsIterator, portalflags);
