// FWorldService: what the game serializer and the actor definitions need of the world mechanics:
// the thinker class and its links, the terrain definitions, the line-special table, the decal
// library and the level scripts run in. The world subsystem installs its implementation at
// start-up; until then FNullWorldService answers as a world with no thinkers, no terrain, no
// specials, no decals and no level.
#pragma once

#include "framework/utility/name.h"
#include "framework/utility/services/serviceslot.h"

class DObject;
class FDecalBase;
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

	// The number of the line special named so (case-insensitive), with its argument range; 0 for
	// a name that is no special. The script compiler asks it for specials used as names or calls.
	virtual int FindLineSpecialByName(const char *name, int &minargs, int &maxargs) = 0;
	// Runs a line special in the current level with no line, the activator (may be null) and
	// five arguments, from the front side; the special's result (0 when there is no level).
	virtual int ExecuteSpecial(int special, DObject *activator, const int args[5]) = 0;
	// A new thinker of `cls` (a class deriving from DThinker) in the current level: created,
	// marked just spawned, linked into the list of status 100 and given that level. Null when
	// no level is current; the caller then keeps an unlinked object.
	virtual DObject *NewLevelThinker(PClassInfo *cls) = 0;
	// The decal library's definition of that name (a template, or a group that picks one each
	// time), as an actor's decal generator; null for a name the library does not define. The
	// DeHackEd "Decal" keys ask it once the library is read.
	virtual FDecalBase *FindDecal(const char *name) = 0;
};

class FNullWorldService : public FWorldService
{
public:
	PClassInfo *ThinkerClass() override { return nullptr; }
	bool IsThinkerLinked(DObject *) override { return false; }
	int FindTerrain(FName) override { return -1; }
	FName TerrainName(int) override { return NAME_Null; }
	int FindLineSpecialByName(const char *, int &minargs, int &maxargs) override
	{
		minargs = maxargs = 0;
		return 0;
	}
	int ExecuteSpecial(int, DObject *, const int[5]) override { return 0; }
	DObject *NewLevelThinker(PClassInfo *) override { return nullptr; }
	FDecalBase *FindDecal(const char *) override { return nullptr; }
};

inline constinit FNullWorldService NullWorldService;
inline constinit TServiceSlot<FWorldService> WorldService{NullWorldService};
