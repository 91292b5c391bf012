// The screen-job runner: the sequence of screens a level exit, a slideshow or `testfinale` plays,
// each job an intermission controller or the statistics screen. The game flow fills and plays it
// through these calls; the framework's runner (framework/drawing2d/screenjobrunner.h) validates,
// drops, hands input to and draws the running sequence. Without the base archive's runner script
// every sequence stays empty and a transition completes at once, with which a game runs headless.
#pragma once

#include <cstdint>

#include "framework/utility/dynarray.h"
#include "framework/utility/fstring.h"
#include "framework/utility/name.h"

class DIntermissionController;
class DObject;
class DStatusScreen;
struct LevelInfo;
struct WBStartStruct;

// The text screen a level exit shows: what the intermission code builds its text screen from.
struct FTextScreenDesc
{
	FString Music;
	int32_t MusicOrder = 0;
	int32_t CDTrack = -1;
	uint32_t CDId = 0;
	FString Backdrop;
	FString Text;
	bool TextInLump = false;
	bool BackdropIsPicture = false;
	bool TextIsKey = false;
	bool Ending = false;
	FName EndSequence = NAME_None;
};

// How a call of a cutscene's build function went.
enum class ECutsceneCall
{
	Called,
	BadArgumentCount, // takes neither one nor two arguments
	BadArgumentTypes, // two arguments, but not a runner and a level record
};

// Starts an empty sequence in place of any earlier one.
void ScreenJob_NewSequence();
// Adds a movie with the sound of that number (0 for none) at a frame rate (0: the file's own).
void ScreenJob_AddVideo(const FString &video, int32_t soundid, int32_t fps);
// Calls a static script function "Class.Function" with the runner, and the level record when it
// takes two arguments (level may be null, for an episode's intro). A function that cannot be
// found is reported by the runner's own look-up.
ECutsceneCall ScreenJob_AddFromFunction(const FString &function, LevelInfo *level);
// The statistics screen of a level's end record, its script's Start run; null when there is no
// runner script to play it with.
DStatusScreen *ScreenJob_StartStatusScreen(const WBStartStruct &wbs);
// The controller of an exit's text screen, null when the text has nothing to show (or there is
// no runner script to play it with).
DIntermissionController *ScreenJob_CreateTextScreen(const FTextScreenDesc &text);
// Hands the text screen's controller and the statistics screen (each may be null) to the script
// that places them in the sequence, which owns them from then on; false when that script does not
// exist (they are destroyed).
bool ScreenJob_AddLevelScreens(DIntermissionController *textscreen, DStatusScreen *statusscreen);
// One game tic of the running sequence; true at the tic it has finished, once a sequence (the
// game sends a net command for it, which arrives some tics later).
bool ScreenJob_TickSequence();

// The jobs waiting, the running one first (for the tests: which screens, in which order).
TDynArray<DObject *> ScreenJob_WaitingJobs();
// How many jobs wait, the running one included (for the tests).
int ScreenJob_Count();
// The running job's controller, or null.
DIntermissionController *ScreenJob_CurrentController();
// The running job's statistics screen, or null.
DStatusScreen *ScreenJob_CurrentStatusScreen();
