// The cutscene runner's engine side: the running ScreenJobRunner kept as a collector root, its
// creation from a cutscene definition, the forwarding of events, tics and frames under the
// 320x200 clean scale and the "testcutscene" command.
#include "framework/drawing2d/screenjobrunner.h"

#include <cstring>
#include <utility>

#include "framework/drawing2d/drawlist2d.h"
#include "framework/drawing2d/screengeometry.h"
#include "framework/console/bindings.h"
#include "framework/console/console.h"
#include "framework/console/cvars.h"
#include "framework/console/dispatch.h"
#include "framework/console/enginehooks.h"
#include "framework/console/output.h"
#include "framework/scriptruntime/objects/collector.h"
#include "framework/scriptruntime/objects/dobjtype.h"
#include "framework/scriptruntime/objects/registrygeneration.h"
#include "framework/scriptruntime/objects/symbols.h"
#include "framework/scriptruntime/objects/types.h"
#include "framework/scriptruntime/vm/nativebinder.h"
#include "framework/scriptruntime/vm/vm.h"
#include "framework/utility/engineerrors.h"
#include "framework/utility/systemclock.h"
#include "framework/utility/printf.h"

// Holds the one running cutscene runner, a script object, and passes input events, tics and frames
// to it. ScreenJob_CreateCutscene makes the runner, sets it as running, lets a build function or a
// video fill it, and asks the game flow to start only if the script's validation agrees.
// ScreenJob_Finish later destroys it and calls the stored completion. The class record, its
// pointer type and the function look-ups are cached, and ScreenJob_CreateRunner renews them when
// the class registry's generation has changed.
IMPLEMENT_CLASS(DScreenJobRunner, false, false)

namespace
{
	// Read it through ScreenJob_Runner, which first drops an object that has been destroyed
	// elsewhere.
	DObject *RunningRunner = nullptr;
	unsigned RunnerSerial = 0;
	// Set by ScreenJob_CreateCutscene and taken out by ScreenJob_Finish. ScreenJob_Delete does not
	// call it.
	std::function<void(bool)> Completion;
	PClassInfo *RunnerClass = nullptr;
	// The class registry's generation RunnerClass was found in.
	unsigned RunnerGeneration = 0;
	PType *RunnerPointer = nullptr;
	// ScreenJob_Init runs again after a registry rebuild; the flag keeps the marker from being
	// added twice.
	bool MarkerRegistered = false;

	// The virtual-table slots of the runner's forwarded methods, looked up once per class.
	struct FRunnerVirtual
	{
		const char *Name;
		int Index = -1;
		PClassInfo *For = nullptr;

		// The slot number comes from RunnerClass, but the function is read from the runner's own
		// class table, so an override in a derived script class is the one called. Null means the
		// method cannot be called, and each caller picks its own answer for that.
		VMFunction *Find(DObject *runner)
		{
			if (runner == nullptr || RunnerClass == nullptr) return nullptr;
			if (For != RunnerClass)
			{
				Index = GetVirtualIndex(RunnerClass, Name);
				For = RunnerClass;
			}
			PClassInfo *cls = runner->GetClass();
			if (Index < 0 || unsigned(Index) >= cls->Virtuals.Size()) return nullptr;
			return cls->Virtuals[unsigned(Index)];
		}
	};
	FRunnerVirtual OnEventVirtual{"OnEvent"};
	FRunnerVirtual OnTickVirtual{"OnTick"};
	FRunnerVirtual RunFrameVirtual{"RunFrame"};
	FRunnerVirtual ValidateVirtual{"Validate"};
	// Found by name rather than through the runner's virtual table, and kept together with the
	// class it was looked up for.
	VMFunction *CanWipeFunction = nullptr;
	PClassInfo *CanWipeFor = nullptr;

	// Without this marker the collector could free a runner that only RunningRunner points to.
	void ScreenJob_MarkRunner()
	{
		GC::Mark(RunningRunner);
	}

	// The runner's screens are laid out for 320x200: every call into it runs under that clean
	// scale, and the screen's own is back when the call returns or throws.
	struct FRunnerCleanScale
	{
		bool Active = false;
		// The initialisers run before the constructor body, so the old values are stored even if
		// it returns early, and the destructor can write them back on each path where Active is
		// set.
		int Saved[4] = {CleanXfac, CleanYfac, CleanWidth, CleanHeight};
		FRunnerCleanScale()
		{
			if (Screen2D == nullptr) return;
			Active = true;
			const int width = Screen2D->GetWidth(), height = Screen2D->GetHeight();
			if (width <= 0 || height <= 0) return;
			int xfac = 1, yfac = 1;
			V_CalcCleanScale(320, 200, width, height, &xfac, &yfac);
			// Both factors divide below, so zero must not get through.
			if (xfac <= 0 || yfac <= 0) return;
			CleanXfac = xfac;
			CleanYfac = yfac;
			// Integer division: a width of 1920 with a factor of 5 gives 384, so the clean width
			// can be more than 320.
			CleanWidth = width / xfac;
			CleanHeight = height / yfac;
		}
		~FRunnerCleanScale()
		{
			if (!Active) return;
			CleanXfac = Saved[0];
			CleanYfac = Saved[1];
			CleanWidth = Saved[2];
			CleanHeight = Saved[3];
		}
	};

	// Serves the int and bool results alike. The result starts at 0, which the callers read as
	// false.
	int CallForInt(VMFunction *func, VMValue *params, int count)
	{
		int result = 0;
		VMReturn ret(&result);
		VMCall(func, params, count, &ret, 1);
		return result;
	}

	// Type 0 never reaches the hook, and a game without the hook ignores the call.
	void Runner_SetTransition(DScreenJobRunner *, int type)
	{
		if (type != 0 && EngineHooks.SetTransition != nullptr) EngineHooks.SetTransition(type);
	}
} // namespace

DEFINE_NATIVE_METHOD(DScreenJobRunner, setTransition, Runner_SetTransition);

void ScreenJob_Init()
{
	if (!MarkerRegistered)
	{
		GC::AddMarkerFunc(ScreenJob_MarkRunner);
		MarkerRegistered = true;
	}
	RunnerClass = PClassInfo::FindClass("ScreenJobRunner");
	if (RunnerClass == nullptr) I_FatalError("ScreenJobRunner not defined");
	RunnerGeneration = ClassRegistryGeneration;
	// Build functions are checked against this very pointer type, so it has to come from the same
	// registry as RunnerClass.
	RunnerPointer = NewObjectPointer(RunnerClass, false);
	// The wipe look-up is reset by hand; the FRunnerVirtual entries renew themselves when they see
	// a different RunnerClass.
	CanWipeFunction = nullptr;
	CanWipeFor = nullptr;
}

PClassInfo *ScreenJob_RunnerClass()
{
	return RunnerClass;
}

PType *ScreenJob_RunnerPointerType()
{
	return RunnerPointer;
}

VMFunction *ScreenJob_LookupFunction(const char *qualified, bool validate)
{
	const char *dot = qualified != nullptr ? strchr(qualified, '.') : nullptr;
	VMFunction *func = nullptr;
	// Splits at the first dot: "Intro.Build" gives class "Intro" and function "Build". A missing
	// or leading dot leaves func null and ends in the error below.
	if (dot != nullptr && dot != qualified)
	{
		const FString classname(qualified, size_t(dot - qualified));
		const FName clsname(classname.GetText(), true), funcname(dot + 1, true);
		if (clsname != NAME_None && funcname != NAME_None) func = PClassInfo::FindFunction(clsname, funcname);
	}
	if (func == nullptr) I_Error("Call to undefined function %s", qualified != nullptr ? qualified : "");
	if (validate)
	{
		if (func->Proto != nullptr && func->Proto->ReturnTypes.Size() > 0)
			I_Error("Bad cutscene function %s. Return value not allowed", qualified);
		if (func->VarFlags & VARF_Method) I_Error("Bad cutscene function %s. Must be static", qualified);
	}
	return func;
}

void ScreenJob_CallBuildFunction(const char *qualified, DObject *runner)
{
	VMFunction *func = ScreenJob_LookupFunction(qualified, true);
	if (func->Proto == nullptr || func->Proto->ArgumentTypes.Size() != 1)
		I_Error("Bad cutscene function %s. Must receive precisely one argument.", qualified);
	// Compared by identity, so a parameter typed as any other class is refused.
	if (func->Proto->ArgumentTypes[0] != RunnerPointer)
		I_Error("Bad cutscene function %s. Must receive ScreenJobRunner reference.", qualified);
	VMValue params[1] = {VMValue(static_cast<const void *>(runner))};
	VMCall(func, params, 1, nullptr, 0);
}

DObject *ScreenJob_CreateRunner(bool flag)
{
	// The class comes with the scripts: once the registry has been rebuilt (a restart), the record
	// found before is freed, and the runner's class, pointer type and wipe look-up are the new
	// registry's to find.
	if (RunnerClass == nullptr || RunnerGeneration != ClassRegistryGeneration) ScreenJob_Init();
	DObject *runner = RunnerClass->CreateNew();
	// Init is a method and takes the runner as its first parameter, so it must be looked up
	// without validation, which accepts only static functions.
	VMFunction *init = ScreenJob_LookupFunction("ScreenJobRunner.Init", false);
	VMValue params[3] = {VMValue(static_cast<const void *>(runner)), VMValue(flag ? 1 : 0), VMValue(0)};
	VMCall(init, params, 3, nullptr, 0);
	return runner;
}

void ScreenJob_AddGenericVideo(DObject *runner, const FString &video, int soundid, int fps)
{
	VMFunction *func = ScreenJob_LookupFunction("ScreenJobRunner.AddGenericVideo", false);
	VMValue params[4] = {VMValue(static_cast<const void *>(runner)), VMValue(&video), VMValue(soundid),
	                     VMValue(fps)};
	VMCall(func, params, 4, nullptr, 0);
}

DObject *ScreenJob_Runner()
{
	if (RunningRunner != nullptr && RunningRunner->IsDestroyed()) RunningRunner = nullptr;
	return RunningRunner;
}

void ScreenJob_SetRunner(DObject *runner)
{
	// Clearing the runner does not count, so the serial changes only when a new one takes over.
	if (runner != nullptr) RunnerSerial++;
	RunningRunner = runner;
	// Tells the collector of the new reference in case a collection is already under way.
	GC::WriteBarrier(runner);
}

bool ScreenJob_CreateCutscene(const FString &video, const FString &function, int soundid, int fps, int flags,
                              std::function<void(bool)> completion)
{
	// Leaves before anything is replaced, so a running sequence goes on. The function name "none"
	// wins even when a video is given.
	if ((video.IsEmpty() && function.IsEmpty()) || function.CompareNoCase("none") == 0) return false;
	Completion = std::move(completion);
	// The runner is set as running before it is filled, because ScreenJob_Validate looks it up
	// there and the marker keeps it alive while the build script runs.
	ScreenJob_SetRunner(ScreenJob_CreateRunner(true));
	try
	{
		if (!function.IsEmpty())
			ScreenJob_CallBuildFunction(function.GetText(), RunningRunner);
		else
			ScreenJob_AddGenericVideo(RunningRunner, video, soundid, fps);
		if (ScreenJob_Validate())
		{
			// Only the lowest bit is read: flags 3 passes true, flags 2 passes false.
			if (EngineHooks.StartCutscene != nullptr) EngineHooks.StartCutscene((flags & 1) != 0);
			return true;
		}
	}
	catch (...)
	{
		ScreenJob_Delete();
		throw;
	}
	ScreenJob_Delete();
	return false;
}

bool ScreenJob_Validate()
{
	DObject *runner = ScreenJob_Runner();
	if (runner == nullptr) return false;
	bool result = false;
	{
		// The block ends the clean scale before the clock is adjusted. A runner without a Validate
		// method counts as invalid.
		FRunnerCleanScale scale;
		if (VMFunction *func = ValidateVirtual.Find(runner))
		{
			VMValue params[1] = {VMValue(static_cast<const void *>(runner))};
			result = CallForInt(func, params, 1) != 0;
		}
	}
	I_SkipElapsedTime();
	return result;
}

unsigned ScreenJob_RunnerSerial()
{
	return RunnerSerial;
}

void ScreenJob_Delete()
{
	DObject *runner = ScreenJob_Runner();
	// Cleared before Destroy, so code run by the destruction already finds no running runner.
	RunningRunner = nullptr;
	if (runner != nullptr) runner->Destroy();
}

void ScreenJob_Finish()
{
	ScreenJob_Delete();
	if (Completion)
	{
		// The callback may start what sets the next one.
		std::function<void(bool)> completion = std::move(Completion);
		// A moved-from std::function may still hold something, so it is emptied explicitly, and
		// before the call, which would otherwise lose a completion set by the callback.
		Completion = nullptr;
		completion(false);
	}
}

bool ScreenJob_OnEvent(const InputEventData *event)
{
	if (event == nullptr) return false;
	// The console and the screenshot keep their keys through every screen job.
	if (event->type == EV_KeyDown && event->data1 >= 0 && event->data1 < NUM_KEYS)
	{
		// The whole binding is compared, so a key bound to several commands goes to the runner.
		const FString &binding = Bindings.GetBinding(event->data1);
		if (binding.CompareNoCase("toggleconsole") == 0)
		{
			C_ToggleConsole();
			return true;
		}
		if (binding.CompareNoCase("screenshot") == 0)
		{
			ExecuteCommandText("screenshot");
			return true;
		}
	}
	DObject *runner = ScreenJob_Runner();
	if (runner == nullptr) return false;
	// The script receives the address of this local record, which is valid only during the call.
	const FInputEvent record(*event);
	FRunnerCleanScale scale;
	VMFunction *func = OnEventVirtual.Find(runner);
	if (func == nullptr) return false;
	VMValue params[2] = {VMValue(static_cast<const void *>(runner)),
	                     VMValue(static_cast<const void *>(&record))};
	return CallForInt(func, params, 2) != 0;
}

bool ScreenJob_OnTick()
{
	DObject *runner = ScreenJob_Runner();
	// False also means still playing, so a missing runner is never reported as having finished.
	if (runner == nullptr) return false;
	FRunnerCleanScale scale;
	VMFunction *func = OnTickVirtual.Find(runner);
	if (func == nullptr) return false;
	VMValue params[1] = {VMValue(static_cast<const void *>(runner))};
	return CallForInt(func, params, 1) != 0;
}

void ScreenJob_RunFrame()
{
	const double fraction = I_TicFraction(35);
	DObject *runner = ScreenJob_Runner();
	if (runner == nullptr || Screen2D == nullptr) return;
	// Opaque black, so nothing drawn earlier shows behind the runner's picture.
	Screen2D->ClearScreen(0xFF000000);
	FRunnerCleanScale scale;
	VMFunction *func = RunFrameVirtual.Find(runner);
	if (func == nullptr) return;
	VMValue params[2] = {VMValue(static_cast<const void *>(runner)), VMValue(fraction)};
	VMCall(func, params, 2, nullptr, 0);
}

bool ScreenJob_CanWipe()
{
	DObject *runner = ScreenJob_Runner();
	if (runner == nullptr) return true;
	if (CanWipeFor != RunnerClass)
	{
		// Emptied first, so a look-up that finds nothing cannot leave the former class's function
		// behind. The class is remembered either way, and a missing function is not searched for
		// again.
		CanWipeFunction = nullptr;
		PClassInfo::FindFunctionAndRemember(&CanWipeFunction, FName("ScreenJobRunner"), FName("CanWipe"));
		CanWipeFor = RunnerClass;
	}
	if (CanWipeFunction == nullptr) return true;
	VMValue params[1] = {VMValue(static_cast<const void *>(runner))};
	return CallForInt(CanWipeFunction, params, 1) != 0;
}

namespace
{
	// A cutscene made by a build function alone, with nothing to do when it ends.
	bool PlayCutsceneFunction(const char *function)
	{
		return ScreenJob_CreateCutscene(FString(), FString(function), -1, 0, 0, [](bool) {});
	}
} // namespace

CCMD(testcutscene)
{
	// The count includes the command's own name.
	if (argv.argc() < 2)
	{
		Printf("Usage: testcutscene <buildfunction>\n");
		return;
	}
	try
	{
		// The console stays open when nothing was started, as with the name "none".
		if (PlayCutsceneFunction(argv[1])) C_HideConsole();
	}
	catch (const CRecoverableError &err)
	{
		Printf("\x1cGUnable to play cutscene: %s\n", err.what());
	}
}
