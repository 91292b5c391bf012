// The screen-job runner behind the game flow's screen-job service. Movies and script-built
// cutscene jobs are not played here (the runner answers for them as the null service does); a
// level's exit becomes a statistics-screen job and an intermission controller job for its text.
#include "menus/screenjobs.h"

#include "common/console/c_bindings.h"
#include "common/console/c_console.h"
#include "common/console/c_dispatch.h"
#include "common/platform/v_video.h"
#include "common/2d/drawlist2d.h"
#include "common/2d/screengeometry.h"
#include "common/utility/tarray.h"
#include "game/gameflowservices.h"
#include "menus/intermissioncontroller.h"
#include "menus/intermissiondefs.h"
#include "menus/statusscreen.h"
#include "common/utility/services/soundservice.h"
#include "gamedata/mapinfo/gameinfo.h"

namespace
{
	// A job drives either an intermission controller or a statistics screen.
	struct FScreenJob
	{
		DIntermissionController *Controller = nullptr;
		DStatusScreen *StatusScreen = nullptr;
		bool Started = false;

		DObject *Object() const
		{
			return Controller != nullptr ? static_cast<DObject *>(Controller) : StatusScreen;
		}
		bool Dead() const { return Object() == nullptr || Object()->IsDestroyed(); }
		void Start()
		{
			if (Controller != nullptr)
			{
				Controller->Start();
				return;
			}
			// The background's own music, when it has some, replaces the game's at its first tic.
			if (!gameinfo.intermissionMusic.IsEmpty())
				SoundService->ChangeMusic(gameinfo.intermissionMusic.GetText(), gameinfo.intermissionOrder,
				                          true, false);
		}
		bool Ticker()
		{
			return Controller != nullptr ? Controller->Ticker() : StatusScreen_Ticker(StatusScreen);
		}
		bool Responder(const InputEventData *event)
		{
			return Controller != nullptr ? Controller->Responder(event)
			                             : StatusScreen_Responder(StatusScreen, event);
		}
		void Drawer()
		{
			if (Controller != nullptr)
				Controller->Drawer();
			else
				StatusScreen_Drawer(StatusScreen);
		}
	};

	TDynArray<FScreenJob> Jobs;
	// The end of a sequence is reported once, until a job is added: the game sends a net command
	// for it, which arrives some tics later, and the tics in between (and the one after, before
	// the completion's action runs) would report it again; such a second command arrived as the
	// end of the next sequence, and the next level's statistics and text vanished unseen.
	bool EndReported = false;

	// The jobs are roots the collector marks only when a cycle starts: one added while a cycle
	// runs goes through the barrier, or the cycle's sweep would destroy it unseen (under load,
	// when the collector steps more often, a level's statistics and text screen vanished).
	void PushJob(const FScreenJob &job)
	{
		GC::WriteBarrier(job.Object());
		Jobs.Push(job);
		EndReported = false;
	}

	bool MarkerRegistered = false;
	void MarkJobs()
	{
		for (unsigned i = 0; i < Jobs.Size(); i++)
		{
			GC::Mark(Jobs[i].Controller);
			GC::Mark(Jobs[i].StatusScreen);
		}
	}

	void DropJobs()
	{
		TDynArray<FScreenJob> jobs = std::move(Jobs);
		Jobs.Clear();
		for (unsigned i = 0; i < jobs.Size(); i++)
			if (!jobs[i].Dead()) jobs[i].Object()->Destroy();
	}

	// Drops the jobs whose controllers a reload of the definitions destroyed.
	void DropDeadJobs()
	{
		for (unsigned i = Jobs.Size(); i-- > 0;)
			if (Jobs[i].Dead()) Jobs.Delete(i);
	}

	// The runner draws and ticks under a 320x200 clean scale, as its screens are laid out in it.
	struct FCleanScale
	{
		int Saved[4] = {CleanXfac, CleanYfac, CleanWidth, CleanHeight};
		FCleanScale()
		{
			if (Screen2D->Width > 0 && Screen2D->Height > 0)
			{
				V_CalcCleanScale(320, 200, Screen2D->Width, Screen2D->Height, &CleanXfac, &CleanYfac);
				if (CleanXfac > 0 && CleanYfac > 0)
				{
					CleanWidth = Screen2D->Width / CleanXfac;
					CleanHeight = Screen2D->Height / CleanYfac;
				}
			}
		}
		~FCleanScale()
		{
			CleanXfac = Saved[0];
			CleanYfac = Saved[1];
			CleanWidth = Saved[2];
			CleanHeight = Saved[3];
		}
	};

	class FIntermissionRunner : public FScreenJobService
	{
	public:
		void CreateRunner() override
		{
			if (!MarkerRegistered)
			{
				GC::AddMarkerFunc(MarkJobs);
				MarkerRegistered = true;
			}
			DropJobs();
		}
		void AddGenericVideo(const FString &, int32_t, int32_t) override {}
		ECutsceneCall CallBuildFunction(const FString &, LevelInfo *) override
		{
			return ECutsceneCall::Called;
		}
		// The statistics first, then the exit's text, as the original games show them.
		bool BuildTransition(const FTextScreenDesc *textscreen, const WBStartStruct *statusscreen) override
		{
			if (statusscreen != nullptr)
			{
				if (!MarkerRegistered)
				{
					GC::AddMarkerFunc(MarkJobs);
					MarkerRegistered = true;
				}
				FScreenJob job;
				job.StatusScreen = StartStatusScreen(*statusscreen);
				PushJob(job);
			}
			if (textscreen != nullptr)
			{
				DIntermissionController *controller = CreateTextScreenIntermission(
				    textscreen->Music.GetText(), textscreen->MusicOrder, textscreen->CDTrack,
				    int(textscreen->CDId), textscreen->Backdrop.GetText(), textscreen->Text.GetText(),
				    textscreen->TextInLump, textscreen->BackdropIsPicture, textscreen->TextIsKey,
				    textscreen->Ending, textscreen->EndSequence);
				ScreenJob_AddController(controller);
			}
			return true;
		}
		bool Validate() override
		{
			DropDeadJobs();
			return Jobs.Size() > 0;
		}
		void DeleteRunner() override { DropJobs(); }
		bool Tick() override
		{
			if (EndReported) return false;
			FCleanScale scale;
			DropDeadJobs();
			if (Jobs.Size() > 0)
			{
				FScreenJob &job = Jobs[0];
				if (!job.Started)
				{
					job.Started = true;
					job.Start();
				}
				if (job.Ticker()) return false;
				DObject *done = job.Object();
				Jobs.Delete(0);
				done->Destroy();
				// The next job starts at the next tic.
				if (Jobs.Size() > 0) return false;
			}
			EndReported = true;
			return true;
		}
		bool Responder(const InputEventData *event) override
		{
			// The console and the screenshot keep their keys through every screen job.
			if (event != nullptr && event->type == EV_KeyDown && event->data1 >= 0 && event->data1 < NUM_KEYS)
			{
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
			DropDeadJobs();
			if (Jobs.Size() == 0) return false;
			FCleanScale scale;
			return Jobs[0].Responder(event);
		}
		void Drawer() override
		{
			DropDeadJobs();
			if (Jobs.Size() == 0) return;
			// What a job leaves undrawn (the sides of a 4:3 screen) is black, not the last level's frame.
			if (Screen2D != nullptr) Screen2D->ClearScreen(0xFF000000);
			FCleanScale scale;
			Jobs[0].Drawer();
		}
	};

	FIntermissionRunner Runner;
} // namespace

void ScreenJob_AddController(DIntermissionController *controller)
{
	if (controller == nullptr) return;
	if (!MarkerRegistered)
	{
		GC::AddMarkerFunc(MarkJobs);
		MarkerRegistered = true;
	}
	FScreenJob job;
	job.Controller = controller;
	PushJob(job);
}

int ScreenJob_Count()
{
	DropDeadJobs();
	return int(Jobs.Size());
}

DIntermissionController *ScreenJob_CurrentController()
{
	DropDeadJobs();
	return Jobs.Size() > 0 ? Jobs[0].Controller : nullptr;
}

DStatusScreen *ScreenJob_CurrentStatusScreen()
{
	DropDeadJobs();
	return Jobs.Size() > 0 ? Jobs[0].StatusScreen : nullptr;
}

void ScreenJob_InstallService()
{
	ScreenJobService.Install(&Runner);
}
