// Moving an actor: TryMove changes an actor's horizontal position under the world's rules
// (steps, drop-offs, vertical room), relinks it and fires the specials of the lines it crossed;
// CheckMove asks the same questions without moving.
#pragma once

#include "framework/utility/vectors.h"
#include "simulation/records/activationflags.h"

class AActor;
struct Line;

// CheckMove's flags.
enum CheckMoveFlags
{
	CheckDropoff = 1,
	IgnoreActors = 2,
	IgnoreLines = 4,
};

// Activates the push or impact special of a line an actor ran into; `position`, when given,
// is where it pushed. True when a special ran.
bool TriggerPushOrImpact(Line *line, int side, AActor *actor, const DVector2 *position);

// Hands a line activation by a move to the line's special (Line::Activate); the answer is
// whether the special ran.
bool ActivateLineFromMove(Line *line, AActor *actor, int side, int activation);
