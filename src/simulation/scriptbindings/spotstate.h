// DSpotState: the level's lists of special spots, one per actor class, from which scripts pick
// spots in turn, at random or by distance. The level keeps one, made on demand by GetSpotState;
// it belongs to the level it was made for and is dropped once that level is freed.
#pragma once

#include <cstdint>

#include "simulation/records/actor.h"
#include "framework/scriptruntime/objects/dobject.h"
#include "framework/utility/dynarray.h"

struct FLevelLocals;

struct FSpotList
{
	PClassInfo *Type = nullptr;
	TDynArray<AActor *> Spots;
	uint32_t Index = 0;     // the next spot of a pick in turn
	uint32_t SkipCount = 0; // picks in turn skipped so far
	uint32_t NumCalls = 0;  // spots handed out by any pick
};

class DSpotState : public DObject
{
	DECLARE_CLASS(DSpotState, DObject)

public:
	// Spots the collector freed drop out of their lists here.
	size_t PropagateMark() override;
	void OnDestroy() override;
	void Serialize(FSerializer &arc) override;

	void AddSpot(AActor *spot);
	void RemoveSpot(AActor *spot);
	AActor *GetNextInList(PClassInfo *type, int skipcount);
	AActor *GetSpotWithMinMaxDistance(PClassInfo *type, double x, double y, double mindist, double maxdist);
	AActor *GetRandomSpot(PClassInfo *type, bool onlyonce);

	// The list of the class, made empty when there is none yet; null for no class.
	FSpotList *FindSpotList(PClassInfo *type);

	TDynArray<FSpotList> SpotLists;
	uint32_t LevelStamp = 0;
};

// The level's spot state; with `create`, made when the level has none.
DSpotState *GetSpotState(FLevelLocals *level, bool create);
