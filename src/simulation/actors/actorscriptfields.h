// Script fields of actors that the native play simulation reads by name (a pawn's ViewHeight,
// a missile's RipSound): the class's field when it has one, else a fallback.
#pragma once

#include "simulation/records/actor.h"
#include "framework/scriptruntime/objects/dobjtype.h"
#include "framework/scriptruntime/objects/symbols.h"

inline double ActorScriptDouble(AActor *actor, FName name, double fallback)
{
	PSymbol *sym = actor->GetClass()->FindSymbol(name, true);
	if (sym == nullptr || !sym->IsKindOf(RUNTIME_CLASS(PField))) return fallback;
	return *static_cast<double *>(actor->GetScriptVariable(name, nullptr));
}
