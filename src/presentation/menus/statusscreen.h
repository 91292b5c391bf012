// The statistics screen between levels: the script class the game information names for the kind
// of game, created and started here with the level's end record, and the natives its scripts lay
// the multiplayer tables out with. The screen-job runner ticks, draws and hands input to it.
#pragma once

#include "framework/scriptruntime/objects/dobject.h"
#include "simulation/records/levelendstats.h"

struct InputEventData;

class DStatusScreen : public DObject
{
	DECLARE_CLASS(DStatusScreen, DObject)

public:
	// The screen keeps its own copy of the end record: the game flow's is filled again at the
	// next exit, while the screen may still be drawn.
	WBStartStruct Data;
	WBStartStruct *wbs = &Data;
};

// Creates the screen of the game information's class for this kind of game (or the built-in
// fallback, with the console message) and runs its script "Start".
DStatusScreen *StartStatusScreen(const WBStartStruct &wbs);

// The runner's calls into the screen's script: one tic (false once the screen is over), one
// frame, and an input event (true when the screen took it).
bool StatusScreen_Ticker(DStatusScreen *screen);
void StatusScreen_Drawer(DStatusScreen *screen);
bool StatusScreen_Responder(DStatusScreen *screen, const InputEventData *event);
