// The blockmap queries: the lines and the actors of a rectangle of blocks, each returned once
// per query, and their portal-aware forms that repeat the walk in every portal group a box
// around a point reaches. Position checks, traces, radius attacks and the script iterators are
// built on them; the actors' block links they walk are linked by worldlinks.cpp.
#pragma once

#include <cstdint>
#include <vector>

#include "simulation/records/boundingbox.h"
#include "simulation/records/portalgroups.h"
#include "simulation/actors/portalqueries.h"
#include "framework/utility/vectors.h"

struct FLevelLocals;
struct FBlockLink;
struct FPolyBlockLink;
struct Line;
struct Sector;
class AActor;

// The lines of a block range, row by row, each block's polyobject lines before its own list.
// Every query takes a new `validcount` stamp, so a line crossing several blocks comes once; a
// line query started inside another makes the outer one forget its stamps.
class FBlockmapLinesIterator
{
public:
	FBlockmapLinesIterator(FLevelLocals *level, const FBoundingBox &box);
	FBlockmapLinesIterator(FLevelLocals *level, int minx, int miny, int maxx, int maxy,
	                       bool keepValidcount = false);
	void init(const FBoundingBox &box);
	// Makes (x, y) the current block; a block outside the grid is empty.
	void StartBlock(int x, int y);
	// The next line, or null once the range is done (and from then on).
	Line *Next();

private:
	void StartRange();

	FLevelLocals *Level;
	int minx, maxx, miny, maxy;
	int curx, cury;
	bool done; // past the last block: every further Next answers null
	FPolyBlockLink *polyLink;
	unsigned polyIndex;
	const int32_t *list;
};

// The lines of the box's blocks in the order FBlockmapLinesIterator gives them, each once, without
// the line stamps: for a walk made in the middle of another walk, whose stamps it must not touch.
void CollectBlockmapLines(FLevelLocals *level, const FBoundingBox &box, std::vector<Line *> &out);

// The actors of a block range, each once per query: an actor linked in one block only is
// returned at once; one spanning several blocks goes through a hash of the actors returned so
// far, which lasts from block to block (and from range to range) until it is cleared.
// The first range after a clear needs no hash while the block lists stay unchanged: an actor's
// blocks are a rectangle, so it is met first in the corner of that rectangle and the range
// nearest the grid's origin. The actors returned that way are only noted; should the lists
// change under the walk, or a second range follow, the noted ones make the hash.
class FBlockmapThingsIterator
{
public:
	explicit FBlockmapThingsIterator(FLevelLocals *level);
	FBlockmapThingsIterator(FLevelLocals *level, int minx, int miny, int maxx, int maxy);
	FBlockmapThingsIterator(FLevelLocals *level, const FBoundingBox &box) : FBlockmapThingsIterator(level)
	{
		init(box, true);
	}
	void init(const FBoundingBox &box, bool clearHash = true);
	// The range becomes the single block (x, y); the hash stays.
	void SwitchBlock(int x, int y);
	void ClearHash();
	// The next actor, or null once the range is done. With `centerOnly` an actor spanning
	// several blocks comes only from the block that holds its centre (the left and bottom edges
	// belong to a block, the right and top ones to the next).
	AActor *Next(bool centerOnly = false);
	// Next (false) with the common steps inline, for the hottest walks; defined in
	// simulation/actors/internal/mapiteratorsdirect.h, which those walks include.
	inline AActor *NextDirect();
	FLevelLocals *GetLevel() const { return Level; }

private:
	struct FHashEntry
	{
		AActor *actor;
		int32_t next;
	};
	static constexpr int FIXED_ENTRIES = 64;
	static constexpr unsigned INLINE_BUCKETS = 32;

	void StartRange();
	void StartBlock(int x, int y);
	// True when `actor` was already returned; else it is added.
	bool SeenBefore(AActor *actor);
	// Whether the current block is the first of the range holding the multi-block actor of
	// `node`, one of its nodes in the current block.
	// Both inline in actors/internal/mapiteratorsdirect.h.
	inline bool FirstBlockOf(const FBlockLink *node) const;
	// Notes an actor returned without the hash.
	inline void Note(AActor *actor);
	void NoteFurther(AActor *actor);
	// From the corner rule to the hash, which is made of the actors noted so far.
	void UseHash();
	FHashEntry &Entry(int32_t index)
	{
		return index < FIXED_ENTRIES ? fixedEntries[index] : furtherEntries[index - FIXED_ENTRIES];
	}
	unsigned Bucket(const AActor *actor) const;
	void GrowBuckets();
	// Found anew each time, so that a copied iterator uses its own heads.
	int32_t *Buckets() { return grownBuckets.empty() ? inlineBuckets : grownBuckets.data(); }

	FLevelLocals *Level;
	int minx, maxx, miny, maxy;
	int curx, cury;
	bool done;
	FBlockLink *block;
	// The chain heads; a query returning many multi-block actors moves them to grownBuckets,
	// four times as many each time the chains average four entries, so a large query is not a
	// walk of ever longer chains.
	int32_t inlineBuckets[INLINE_BUCKETS];
	std::vector<int32_t> grownBuckets;
	unsigned bucketMask;
	FHashEntry fixedEntries[FIXED_ENTRIES];
	int numFixed;
	std::vector<FHashEntry> furtherEntries;
	bool byCorner;            // the corner rule stands in for the hash
	int rangesSinceClear;     // ranges started since the hash was last cleared
	uint32_t linkChangesSeen; // BlockLinkChanges when the first range started
};

// What a portal-aware query found, and where the check point lies seen from the group it was
// found in; portalFlags tells how that group was reached (0 the start group or a line portal,
// FROM_ABOVE through a ceiling portal, FROM_BELOW through a floor portal).
enum EPortalResultFlags
{
	FROM_ABOVE = 32,
	FROM_BELOW = 64,
};
struct FPortalThingResult
{
	AActor *thing;
	DVector3 Position; // z is the check radius
	int portalFlags;
};
struct FPortalLineResult
{
	Line *line;
	DVector3 Position; // z is not written
	int portalFlags;
};

// The actors near a point in the start group and every listed portal group, each once.
class FPortalBlockThingsIterator
{
public:
	// Around `origin`; a `checkRadius` of -1 is the actor's own radius.
	FPortalBlockThingsIterator(FPortalGroupArray &check, AActor *origin, double checkRadius = -1);
	// Around a position; a null sector is the one at (x, y).
	FPortalBlockThingsIterator(FPortalGroupArray &check, FLevelLocals *level, double x, double y, double z,
	                           double height, double radius, Sector *sector);
	bool Next(FPortalThingResult *item);
	void Reset();

private:
	void StartGroup(int group);

	FPortalGroupArray &checklist;
	DVector3 checkpoint;
	int16_t basegroup;
	int16_t portalflags;
	int16_t index;
	FBlockmapThingsIterator blockIterator;
	FBoundingBox bbox;
};

// The lines near a point in the start group, every listed portal group, and the groups above
// and below through plane portals: once per group (each group takes its own stamp).
class FPortalBlockLinesIterator
{
public:
	FPortalBlockLinesIterator(FPortalGroupArray &check, AActor *origin, double checkRadius = -1);
	FPortalBlockLinesIterator(FPortalGroupArray &check, FLevelLocals *level, double x, double y, double z,
	                          double height, double radius, Sector *sector);
	bool Next(FPortalLineResult *item);
	void Reset();
	// The walk goes no further up (down) through plane portals: a search found its ceiling
	// (floor) on this side of them.
	void StopGoingUp() { continueUp = false; }
	void StopGoingDown() { continueDown = false; }

private:
	bool StartGroup(int group);
	bool GoUp() { return GoThrough(1, continueUp, FROM_ABOVE); }
	bool GoDown() { return GoThrough(0, continueDown, FROM_BELOW); }
	bool GoThrough(int plane, bool &keepGoing, int16_t flags);

	FPortalGroupArray &checklist;
	FLevelLocals *Level;
	DVector3 checkpoint;
	DVector2 offset;
	Sector *startsector;
	Sector *cursector;
	int16_t basegroup;
	int16_t portalflags;
	int16_t index;
	bool continueUp, continueDown;
	FBlockmapLinesIterator blockIterator;
	FBoundingBox bbox;
	FVisitedPortalGroups visitedGroups; // the groups entered through plane portals
};
