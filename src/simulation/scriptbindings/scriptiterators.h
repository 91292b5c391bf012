// The script iterators beside ThinkerIterator (thinkeriterator.h): actors by thing ID, sectors by
// tag, lines by ID, and the lines and actors of the blockmap around a point across portals. Each
// is bound to the level it was made for and answers its end once that level is freed.
#pragma once

#include <optional>
#include <vector>

#include "simulation/records/actor.h"
#include "simulation/records/levellocals.h"
#include "simulation/actors/mapiterators.h"
#include "simulation/records/tagdirectory.h"

class DActorIterator : public DObject
{
	DECLARE_CLASS(DActorIterator, DObject)
public:
	DActorIterator() = default;
	DActorIterator(FLevelLocals *level, int tid, PClassInfo *type);
	// The actor the walk goes on from is the collector's to keep.
	size_t PropagateMark() override;

	AActor **Hash = nullptr;
	AActor *Current = nullptr;
	int32_t Tid = 0;
	PClassInfo *Type = nullptr;
	uint32_t LevelStamp = 0;
};

class DSectorTagIterator : public DObject
{
	DECLARE_CLASS(DSectorTagIterator, DObject)
public:
	DSectorTagIterator() = default;
	DSectorTagIterator(FLevelLocals *level, int tag, const Line *line);

	std::optional<FSectorTagIterator> It;
	uint32_t LevelStamp = 0;
};

class DLineIdIterator : public DObject
{
	DECLARE_CLASS(DLineIdIterator, DObject)
public:
	DLineIdIterator() = default;
	DLineIdIterator(FLevelLocals *level, int id);

	std::optional<FLineIdIterator> It;
	uint32_t LevelStamp = 0;
};

class DBlockLinesIterator : public DObject
{
	DECLARE_CLASS(DBlockLinesIterator, DObject)
public:
	DBlockLinesIterator() = default;
	DBlockLinesIterator(AActor *origin, double radius);
	DBlockLinesIterator(FLevelLocals *level, double x, double y, double z, double height, double radius,
	                    Sector *sector);
	~DBlockLinesIterator() override;

	FPortalGroupArray Groups{FPortalGroupArray::PGA_Full3d};
	FPortalBlockLinesIterator *Walk = nullptr;
	// What scripts read after each step.
	Line *curline = nullptr;
	DVector3 position;
	int32_t portalflags = 0;
	uint32_t LevelStamp = 0;
};

class DBlockThingsIterator : public DObject
{
	DECLARE_CLASS(DBlockThingsIterator, DObject)
public:
	DBlockThingsIterator() = default;
	DBlockThingsIterator(AActor *origin, double radius);
	DBlockThingsIterator(FLevelLocals *level, double x, double y, double z, double height, double radius);
	// The actors found and not yet handed out are the collector's to keep.
	size_t PropagateMark() override;

	// The actors are gathered when the iterator is made: a script that destroys or moves them
	// while it walks would otherwise leave the walk standing on block links that are gone.
	std::vector<FPortalThingResult> Found;
	size_t NextFound = 0;
	AActor *thing = nullptr;
	DVector3 position;
	int32_t portalflags = 0;
	uint32_t LevelStamp = 0;

private:
	void Gather(FPortalBlockThingsIterator &walk);
};

// The natives' direct forms (self first). The creators without a level of their own use the
// current one; made while none is, an iterator finds nothing.
DActorIterator *Level_CreateActorIterator(FLevelLocals *self, int tid, PClassInfo *type);
AActor *ActorIterator_Next(DActorIterator *self);
void ActorIterator_Reinit(DActorIterator *self);
DSectorTagIterator *Level_CreateSectorTagIterator(FLevelLocals *self, int tag, Line *line);
int SectorTagIterator_Next(DSectorTagIterator *self);
int SectorTagIterator_NextCompat(DSectorTagIterator *self, bool compat, int sector);
DLineIdIterator *Level_CreateLineIdIterator(FLevelLocals *self, int id);
int LineIdIterator_Next(DLineIdIterator *self);
DBlockLinesIterator *BlockLinesIterator_Create(AActor *origin, double radius);
DBlockLinesIterator *BlockLinesIterator_CreateFromPos(double x, double y, double z, double height,
                                                      double radius, Sector *sector);
bool BlockLinesIterator_Next(DBlockLinesIterator *self);
DBlockThingsIterator *BlockThingsIterator_Create(AActor *origin, double radius, bool ignoreRestricted);
DBlockThingsIterator *BlockThingsIterator_CreateFromPos(double x, double y, double z, double height,
                                                        double radius, bool ignoreRestricted);
bool BlockThingsIterator_Next(DBlockThingsIterator *self);
