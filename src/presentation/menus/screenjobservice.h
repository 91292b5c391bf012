// What the game flow asks of the screen-job runner: the screens between levels and the
// cutscenes. The runner lives in this library; the game installs it and tests put their own
// sequences in its place. The null runner never has anything to show (a transition completes at
// once), with which a game runs headless.
#pragma once

#include <cstdint>

#include "framework/utility/fstring.h"
#include "framework/utility/name.h"
#include "framework/utility/services/serviceslot.h"

class DIntermissionController;
class DStatusScreen;
struct InputEventData;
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

class FScreenJobService
{
public:
	virtual ~FScreenJobService() = default;
	// Starts an empty runner in place of any earlier one.
	virtual void CreateRunner() = 0;
	virtual void AddGenericVideo(const FString &video, int32_t soundid, int32_t fps) = 0;
	// Calls a static script function "Class.Function" with the runner, and the level record when
	// it takes two arguments (level may be null, for an episode's intro). A function that cannot
	// be found is reported by the runner's own look-up.
	virtual ECutsceneCall CallBuildFunction(const FString &function, LevelInfo *level) = 0;
	// The two screens of a level's end, made from its records: the statistics screen of the end
	// record (its script's Start has run) and the controller of the exit's text screen (null when
	// the text has nothing to show).
	virtual DStatusScreen *StartStatusScreen(const WBStartStruct &) { return nullptr; }
	virtual DIntermissionController *CreateTextScreen(const FTextScreenDesc &) { return nullptr; }
	// Hands the text screen's controller and the statistics screen (each may be null) to the
	// script that places them in the sequence, which owns them from then on; false when that
	// script does not exist (they are destroyed).
	virtual bool BuildTransition(DIntermissionController *textscreen, DStatusScreen *statusscreen) = 0;
	// True when the runner has something to play.
	virtual bool Validate() = 0;
	virtual void DeleteRunner() = 0;
	// One game tic of the running sequence; true when it has finished.
	virtual bool Tick() = 0;
	// An input event while the sequence runs; true when it took the event.
	virtual bool Responder(const InputEventData *) { return false; }
	// Draws the running sequence's frame.
	virtual void Drawer() {}
};

class FNullScreenJobService : public FScreenJobService
{
public:
	void CreateRunner() override {}
	void AddGenericVideo(const FString &, int32_t, int32_t) override {}
	ECutsceneCall CallBuildFunction(const FString &, LevelInfo *) override { return ECutsceneCall::Called; }
	bool BuildTransition(DIntermissionController *, DStatusScreen *) override { return true; }
	bool Validate() override { return false; }
	void DeleteRunner() override {}
	bool Tick() override { return true; }
};

inline constinit FNullScreenJobService NullScreenJobService;
inline constinit TServiceSlot<FScreenJobService> ScreenJobService{NullScreenJobService};
