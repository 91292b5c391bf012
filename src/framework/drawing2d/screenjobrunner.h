// The engine side of the cutscene runner: the one running object of the script class
// ScreenJobRunner (the base archive's), filled by build functions and generic videos and driven
// by the game flow with its events, tics and frames, always under a 320x200 clean scale. The
// script class plays the jobs; this side only creates, calls and ends it. Main thread only.
#pragma once

#include <functional>

#include "framework/scriptruntime/objects/dobject.h"
#include "framework/utility/fstring.h"

struct InputEventData;
class VMFunction;
class PClassInfo;
class PType;

// The native side of ScreenJobRunner; every field and job is the script's.
class DScreenJobRunner : public DObject
{
	DECLARE_CLASS(DScreenJobRunner, DObject)
};

// Finds the class "ScreenJobRunner" (a fatal error without it) and the pointer type to it.
void ScreenJob_Init();
PClassInfo *ScreenJob_RunnerClass();
PType *ScreenJob_RunnerPointerType();

// "Class.Function"; with validate, only a static function without return values is accepted.
// Raises a recoverable error otherwise.
VMFunction *ScreenJob_LookupFunction(const char *qualified, bool validate);
// Looks the function up with validation and calls it with the runner as its only argument.
void ScreenJob_CallBuildFunction(const char *qualified, DObject *runner);

DObject *ScreenJob_CreateRunner(bool flag);
void ScreenJob_AddGenericVideo(DObject *runner, const FString &video, int soundid, int fps);

// The running runner (null when none). Setting it replaces, without destroying, the one before.
DObject *ScreenJob_Runner();
void ScreenJob_SetRunner(DObject *runner);
// Counts the runners set: whoever reports a sequence's end once tells the next one by it.
unsigned ScreenJob_RunnerSerial();

// Creates a runner from a cutscene definition (a build function, else a video) and starts the
// cutscene state; false, with nothing left running, when the definition plays nothing. Errors of
// the build function pass on after the runner is dropped.
bool ScreenJob_CreateCutscene(const FString &video, const FString &function, int soundid, int fps, int flags,
                              std::function<void(bool)> completion);

bool ScreenJob_Validate();
void ScreenJob_Delete();
// Ends the running sequence from its network command: the completion hears false.
void ScreenJob_Finish();
bool ScreenJob_OnEvent(const InputEventData *event);
// One tic of the sequence; true once it has played to its end.
bool ScreenJob_OnTick();
void ScreenJob_RunFrame();
bool ScreenJob_CanWipe();
