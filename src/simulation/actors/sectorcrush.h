// Re-fitting actors when a floor or ceiling moves: every actor the moving sector touches is
// lifted, dropped, pushed or crushed, and the mover learns whether something did not fit. The
// play simulation's FPlaySimService, which the world's plane movers call.
#pragma once

class AActor;
struct Sector;

struct PlaneChange
{
	Sector *sector;
	double moveamount;
	int crushchange;
	bool nofit;
	bool movemidtex;
	bool instant;
};

// Re-fits the actors of `sector` after its floor (kind 0), ceiling (1) or both (2) moved by the
// signed `amount`; true when some actor did not fit.
bool P_ChangeSectorHeight(Sector *sector, int crush, int kind, bool skipWaterChecks, bool instant,
                          double amount);
// A crushed actor: the move does not fit, and every 4th tic the crush damage lands.
void CrushThing(AActor *actor, PlaneChange *change);
// The crusher's grip on one actor: a corpse or thing that still blocks after its Grind is
// crushed (with a plane change to report to).
void CrushStep(AActor *actor, PlaneChange *change);

void FloorDropActor(AActor *actor, PlaneChange *change);
void FloorRaiseActor(AActor *actor, PlaneChange *change);
void CeilingLowerActor(AActor *actor, PlaneChange *change);
void CeilingRaiseActor(AActor *actor, PlaneChange *change);

// Installs the play simulation's FPlaySimService.
void Actors_InstallPlaySimService();
