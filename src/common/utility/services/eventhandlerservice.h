// FEventHandlerService: what the actor definitions need of a level's event handlers: their say
// in which class replaces which when a class is about to be spawned. The game script bindings
// install their implementation once event handlers exist; until then
// FNullEventHandlerService answers as a level without handlers.
#pragma once

#include "serviceslot.h"

class PClassInfo;
struct FLevelLocals;

class FEventHandlerService
{
public:
	virtual ~FEventHandlerService() = default;

	// Asks the handlers of `level` (the engine-wide ones first when it is the current level)
	// whether `cls` is replaced: they may change `replacement` (null: none). True when one of
	// them made its answer final, so that no further replacement applies.
	virtual bool CheckReplacement(FLevelLocals *level, PClassInfo *cls, PClassInfo *&replacement) = 0;
	// The reverse question: which class `cls` stands in for; `replacee` may be changed the same way.
	virtual bool CheckReplacee(FLevelLocals *level, PClassInfo *&replacee, PClassInfo *cls) = 0;
};

class FNullEventHandlerService : public FEventHandlerService
{
public:
	bool CheckReplacement(FLevelLocals *, PClassInfo *, PClassInfo *&) override { return false; }
	bool CheckReplacee(FLevelLocals *, PClassInfo *&, PClassInfo *) override { return false; }
};

inline constinit FNullEventHandlerService NullEventHandlerService;
inline constinit TServiceSlot<FEventHandlerService> EventHandlerService{NullEventHandlerService};
