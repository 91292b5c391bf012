// FWorldService: what the game serializer needs of the world mechanics: the thinker class and
// its links, and the terrain definitions. The world subsystem installs its implementation at
// start-up; until then FNullWorldService answers as a world with no thinkers and no terrain.
#pragma once

#include "name.h"
#include "services/serviceslot.h"

class DObject;
class PClassInfo;

class FWorldService
{
public:
	virtual ~FWorldService() = default;

	// The descriptor of DThinker: read objects deriving from it are checked for their links.
	virtual PClassInfo *ThinkerClass() = 0;
	// True when both thinker-list links of a DThinker are set.
	virtual bool IsThinkerLinked(DObject *thinker) = 0;
	// The index of the terrain definition named so; -1 for None, Null and unknown names.
	virtual int FindTerrain(FName name) = 0;
	// The name of a terrain definition; the name Null for an index outside the list.
	virtual FName TerrainName(int index) = 0;
};

class FNullWorldService : public FWorldService
{
public:
	PClassInfo *ThinkerClass() override { return nullptr; }
	bool IsThinkerLinked(DObject *) override { return false; }
	int FindTerrain(FName) override { return -1; }
	FName TerrainName(int) override { return NAME_Null; }
};

inline constinit FNullWorldService NullWorldService;
inline constinit TServiceSlot<FWorldService> WorldService{NullWorldService};
