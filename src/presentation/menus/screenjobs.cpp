// The game flow's sequences over the script runner (framework/drawing2d/screenjobrunner.h): a
// level's exit hands its statistics screen and its text's intermission controller to the base
// archive's "DoomCutscenes.BuildMapTransition", which makes jobs of them; cutscene build
// functions and videos add theirs; the runner plays them in order. Here too are the natives of
// those two jobs.
#include "presentation/menus/screenjobs.h"

#include "framework/drawing2d/screenjobrunner.h"
#include "framework/console/bindings.h"
#include "framework/scriptruntime/objects/dobjtype.h"
#include "framework/scriptruntime/objects/symbols.h"
#include "framework/scriptruntime/objects/types.h"
#include "framework/scriptruntime/vm/nativebinder.h"
#include "framework/scriptruntime/vm/vm.h"
#include "framework/utility/services/soundservice.h"
#include "framework/utility/dynarray.h"
#include "framework/utility/printf.h"
#include "presentation/menus/intermissioncontroller.h"
#include "presentation/menus/intermissiondefs.h"
#include "presentation/menus/statusscreen.h"

namespace
{
	// The end of a sequence is reported once, until another runner is set: the game sends a net
	// command for it, which arrives some tics later, and the tics in between (and the one after,
	// before the completion's action runs) would report it again; such a second command arrived
	// as the end of the next sequence, and the next level's statistics and text vanished unseen.
	// The runner's serial rather than this file's own creation marks the next sequence: a
	// cutscene made from its definition sets its runner elsewhere, and was never ticked.
	bool EndReported = false;
	unsigned EndReportedFor = 0;

	DObject *Runner()
	{
		DObject *runner = ScreenJob_Runner();
		if (runner == nullptr)
		{
			runner = ScreenJob_CreateRunner(true);
			ScreenJob_SetRunner(runner);
		}
		return runner;
	}

	// A script field of an object, null when the class has none of that name.
	template <class T> T *FieldOf(DObject *object, const char *name)
	{
		if (object == nullptr) return nullptr;
		PSymbol *sym = object->GetClass()->FindSymbol(FName(name), true);
		if (sym == nullptr || !sym->IsKindOf(RUNTIME_CLASS(PField))) return nullptr;
		return reinterpret_cast<T *>(reinterpret_cast<uint8_t *>(object) +
		                             static_cast<PField *>(sym)->Offset);
	}

	// The runner's jobs from the playing one (the first before the first tic) on, with those
	// already ended left out.
	TDynArray<DObject *> WaitingJobs()
	{
		TDynArray<DObject *> waiting;
		DObject *runner = ScreenJob_Runner();
		auto *jobs = FieldOf<TDynArray<DObject *>>(runner, "jobs");
		const int32_t *index = FieldOf<int32_t>(runner, "index");
		if (jobs == nullptr || index == nullptr) return waiting;
		for (unsigned i = *index > 0 ? unsigned(*index) : 0; i < jobs->Size(); i++)
		{
			DObject *job = (*jobs)[i];
			if (job == nullptr || job->IsDestroyed()) continue;
			const int32_t *state = FieldOf<int32_t>(job, "jobstate");
			if (state != nullptr && *state == 2) continue;
			waiting.Push(job);
		}
		return waiting;
	}

	DObject *JobObject(const char *field)
	{
		TDynArray<DObject *> waiting = WaitingJobs();
		if (waiting.Size() == 0) return nullptr;
		DObject **object = FieldOf<DObject *>(waiting[0], field);
		if (object == nullptr || *object == nullptr || (*object)->IsDestroyed()) return nullptr;
		return *object;
	}

	// The map definition's script struct is "LevelInfo" in the base archive; "MapRecord" is the
	// name the game flow's own type has. A pointer to either is the second argument of a map's
	// build function, by name: the struct types of two declarations need not be one object.
	bool IsMapRecordPointer(PType *type)
	{
		if (type == nullptr || !type->isPointer() || type->isObjectPointer()) return false;
		auto *pointed = static_cast<PPointer *>(type)->PointedType;
		if (pointed == nullptr || !pointed->isContainer()) return false;
		const FName name = static_cast<PContainerType *>(pointed)->TypeName;
		return name == FName("LevelInfo") || name == FName("MapRecord");
	}

	// Hands the level's screens to the script that places them in the sequence.
	bool CallTransitionScript(DIntermissionController *controller, DStatusScreen *statusscreen)
	{
		VMFunction *func = PClassInfo::FindFunction(FName("DoomCutscenes"), FName("BuildMapTransition"));
		if (func == nullptr)
		{
			if (controller != nullptr) controller->Destroy();
			if (statusscreen != nullptr) statusscreen->Destroy();
			return false;
		}
		VMValue params[3] = {VMValue(static_cast<const void *>(Runner())),
		                     VMValue(static_cast<const void *>(controller)),
		                     VMValue(static_cast<const void *>(statusscreen))};
		VMCall(func, params, 3, nullptr, 0);
		return true;
	}

	// A base archive without the runner's script (its class may still be native) has nothing to
	// play the screens with: every sequence is empty and a transition ends at once, which is said
	// once a run, rather than the game stopping at its first level exit.
	bool HaveRunnerScripts()
	{
		if (PClassInfo::FindFunction(FName("ScreenJobRunner"), FName("Init")) != nullptr) return true;
		static bool told = false;
		if (!told)
			Printf("The base archive defines no ScreenJobRunner.Init: the screens between levels and the "
			       "cutscenes are skipped\n");
		told = true;
		return false;
	}

	// ---- the natives of the intermission and statistics jobs ----

	void Controller_Start(DIntermissionController *self)
	{
		self->Start();
	}

	bool Controller_Ticker(DIntermissionController *self)
	{
		return self->Ticker();
	}

	bool Controller_NextPage(DIntermissionController *self)
	{
		return self->NextPage();
	}

	// The script's InputEvent back into the event the screens read: its kind, key and character.
	bool Controller_Responder(DIntermissionController *self, TNotNull<const FInputEvent, "ev"> ev)
	{
		InputEventData event{};
		event.type = uint8_t(ev->Type);
		event.data1 = int16_t(ev->KeyScan);
		event.data2 = int16_t(ev->KeyChar);
		return self->Responder(&event);
	}

	void Controller_Drawer(DIntermissionController *self)
	{
		self->Drawer();
	}
} // namespace

DEFINE_NATIVE_METHOD(DIntermissionController, Start, Controller_Start);
DEFINE_NATIVE_METHOD(DIntermissionController, Ticker, Controller_Ticker);
DEFINE_NATIVE_METHOD(DIntermissionController, NextPage, Controller_NextPage);
DEFINE_NATIVE_METHOD(DIntermissionController, Responder, Controller_Responder);
DEFINE_NATIVE_METHOD(DIntermissionController, Drawer, Controller_Drawer);

void ScreenJob_NewSequence()
{
	ScreenJob_Delete();
	if (HaveRunnerScripts()) Runner();
}

void ScreenJob_AddVideo(const FString &video, int32_t soundid, int32_t fps)
{
	if (HaveRunnerScripts()) ScreenJob_AddGenericVideo(Runner(), video, soundid, fps);
}

ECutsceneCall ScreenJob_AddFromFunction(const FString &function, LevelInfo *level)
{
	if (!HaveRunnerScripts()) return ECutsceneCall::Called;
	DObject *runner = Runner();
	VMFunction *func = ScreenJob_LookupFunction(function.GetText(), true);
	const unsigned count = func->Proto != nullptr ? func->Proto->ArgumentTypes.Size() : 0;
	if (count == 1)
	{
		ScreenJob_CallBuildFunction(function.GetText(), runner);
		return ECutsceneCall::Called;
	}
	if (count != 2) return ECutsceneCall::BadArgumentCount;
	if (func->Proto->ArgumentTypes[0] != ScreenJob_RunnerPointerType() ||
	    !IsMapRecordPointer(func->Proto->ArgumentTypes[1]))
		return ECutsceneCall::BadArgumentTypes;
	VMValue params[2] = {VMValue(static_cast<const void *>(runner)),
	                     VMValue(static_cast<const void *>(level))};
	VMCall(func, params, 2, nullptr, 0);
	return ECutsceneCall::Called;
}

DStatusScreen *ScreenJob_StartStatusScreen(const WBStartStruct &wbs)
{
	return HaveRunnerScripts() ? StartStatusScreen(wbs) : nullptr;
}

DIntermissionController *ScreenJob_CreateTextScreen(const FTextScreenDesc &text)
{
	if (!HaveRunnerScripts()) return nullptr;
	return CreateTextScreenIntermission(text.Music.GetText(), text.MusicOrder, text.CDTrack, int(text.CDId),
	                                    text.Backdrop.GetText(), text.Text.GetText(), text.TextInLump,
	                                    text.BackdropIsPicture, text.TextIsKey, text.Ending,
	                                    text.EndSequence);
}

bool ScreenJob_AddLevelScreens(DIntermissionController *textscreen, DStatusScreen *statusscreen)
{
	if (HaveRunnerScripts()) return CallTransitionScript(textscreen, statusscreen);
	if (textscreen != nullptr) textscreen->Destroy();
	if (statusscreen != nullptr) statusscreen->Destroy();
	return true;
}

bool ScreenJob_TickSequence()
{
	const unsigned serial = ScreenJob_RunnerSerial();
	if (EndReported && EndReportedFor == serial) return false;
	if (ScreenJob_Runner() == nullptr || ScreenJob_OnTick())
	{
		EndReported = true;
		EndReportedFor = serial;
		return true;
	}
	return false;
}

TDynArray<DObject *> ScreenJob_WaitingJobs()
{
	return WaitingJobs();
}

int ScreenJob_Count()
{
	return int(WaitingJobs().Size());
}

DIntermissionController *ScreenJob_CurrentController()
{
	return static_cast<DIntermissionController *>(JobObject("controller"));
}

DStatusScreen *ScreenJob_CurrentStatusScreen()
{
	return static_cast<DStatusScreen *>(JobObject("screen"));
}
