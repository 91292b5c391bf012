// The frame display (framedisplay.h): the order of one frame's work, the renderer's capability
// flags, the wipe decision and the frame-time statistics.
#include "game/framedisplay.h"

#include "framework/drawing2d/drawlist2d.h"
#include "framework/drawing2d/drawtext.h"
#include "framework/drawing2d/fonts/fontmanager.h"
#include "framework/drawing2d/fonts/textcolors.h"
#include "framework/drawing2d/screengeometry.h"
#include "framework/drawing2d/screenjobrunner.h"
#include "presentation/lightmaps/doomlevelmesh.h"
#include "framework/drawing2d/wipes.h"
#include "framework/sound/soundengine.h"
#include "framework/console/console.h"
#include "framework/console/cvars.h"
#include "framework/console/dispatch.h"
#include "framework/console/notifybuffer.h"
#include "framework/console/output.h"
#include "framework/platform/input.h"
#include "framework/platform/renderstats.h"
#include "framework/platform/screengeometry.h"
#include "framework/textures/animations.h"
#include "framework/textures/gametexture.h"
#include "framework/textures/renderstyles.h"
#include "framework/utility/systemclock.h"
#include "framework/utility/stats.h"
#include "simulation/gamedata/mapinfo/gameinfo.h"
#include "framework/utility/services/menuservice.h"
#include "game/gameaction.h"
#include "game/gameflow.h"
#include "game/ticrunner.h"
#include "simulation/records/gameglobals.h"
#include "simulation/records/levellocals.h"
#include "presentation/renderview/skysetup.h"
#include "presentation/renderview/subsectordrawlists.h"
#include "presentation/renderview/viewsetup.h"
#include "presentation/hud/automap.h"
#include "presentation/hud/chatline.h"
#include "presentation/hud/statusbar.h"
#include "presentation/hud/viewborder.h"
#include "presentation/hwrenderer/blend.h"
#include "presentation/hwrenderer/renderview.h"
#include "presentation/swrenderer/swrenderer.h"
#include "presentation/swrenderer/swscenedrawer.h"
#include "simulation/actors/viewoffset.h"
#include "simulation/records/player.h"

EXTERN_CVAR(Bool, cl_capfps);
EXTERN_CVAR(Bool, vid_fullscreen);
EXTERN_CVAR(Bool, vid_fps);
EXTERN_CVAR(Int, vid_rendermode);
EXTERN_CVAR(Int, wipetype);
EXTERN_CVAR(Int, con_scale);
extern bool hud_hidden;

bool nodrawers = false;
bool noblit = false;

int32_t nowipe_frames = 0;
int32_t wipe_from_state = GameState_Startup;
FFrameTimeStats FrameTimeStats;
FTexture *WipeStartPicture = nullptr;

namespace
{
	int IntCVar(const char *name)
	{
		FBaseCVar *var = FindConsoleVariable(name);
		return var != nullptr ? var->GetValueAs(CVAR_Int).Int : 0;
	}

	void Step(void (*step)())
	{
		if (step != nullptr) step();
	}

	// The statistics pages in the console font over the frame's 2D list.
	class FScreenStatDrawer : public FStatDrawer
	{
	public:
		int GetWidth() override { return Screen2D->GetWidth(); }
		int GetHeight() override { return Screen2D->GetHeight(); }
		int GetTextScale() override { return V_GetConsoleScale(*Screen2D, *con_scale); }
		int GetFontHeight() override { return NewConsoleFont != nullptr ? NewConsoleFont->GetHeight() : 0; }
		void DrawText(int x, int y, const char *text, int virtualWidth, int virtualHeight) override
		{
			if (NewConsoleFont == nullptr) return;
			::DrawText(Screen2D, NewConsoleFont, CR_GREEN, x, y, text, DTAG_VirtualWidth, virtualWidth,
			           DTAG_VirtualHeight, virtualHeight, DTAG_KeepRatio, true, TAG_DONE);
		}
	};

	void DrawEngineView()
	{
		// Under a full automap the walls still mark the map but draw nothing.
		if (SWRenderer != nullptr) SWRenderer->Scene.ViewActive = viewactive;
		if (consoleplayer < 0 || consoleplayer >= MAXPLAYERS) return;
		// Mode 4 is the hardware renderer's; every other mode draws on the processor.
		if (*vid_rendermode != 4)
			R_RenderSoftwareView(&players[consoleplayer]);
		else
			RenderView(&players[consoleplayer]);
	}

	void DrawEngineCanvases()
	{
		if (SWRenderer != nullptr && D_SoftwareModeActive()) SWRenderer->DrawScriptCanvases();
	}

	void DrawEngineAutomap()
	{
		AM_DrawFrame();
		ST_DrawViewBorder();
	}

	void DrawEngineStatPages()
	{
		if (Screen2D == nullptr) return;
		static FScreenStatDrawer drawer;
		FStat::DrawActive(&drawer);
	}

	// Over a level with the console put away, the console's place shows the notify lines.
	void DrawEngineConsole()
	{
		if (C_DrawConsole().Notify && NotifyBuffer != nullptr) NotifyBuffer->DrawLines();
	}

	constexpr FDisplaySteps EngineSteps = {
	    .DrawView = DrawEngineView,
	    .DrawCanvases = DrawEngineCanvases,
	    .DrawPage = D_DrawPage,
	    .RunScreenJob = ScreenJob_RunFrame,
	    .ScreenBlend = [] { R_DrawScreenBlend(ScreenViewpoint.sector); },
	    .DrawAutomap = DrawEngineAutomap,
	    .DrawStatusBar = [] { ST_DrawStatusBar(I_TicFraction(GameTicRate)); },
	    .DrawChat = DrawChatInput,
	    // No pause sign is drawn yet.
	    .DrawPauseSign = nullptr,
	    .DrawConsole = DrawEngineConsole,
	    .DrawMenus = [] { MenuService->Drawer(); },
	    .DrawStatPages = DrawEngineStatPages,
	    .PerformWipe = D_PerformWipe,
	};

	class Stat_fps : public FStat
	{
	public:
		Stat_fps() : FStat("fps") {}
		FString GetText() override
		{
			D_UpdateFrameTimeStats(I_ClockNanoseconds());
			return D_FrameTimeText();
		}
	};
	Stat_fps FpsPage;

	// The console, the menus, the diagnostics and the pages, then the present.
	void FinishFrame(DFrameBuffer *device, const FDisplaySteps &steps)
	{
		Net_KeepAliveDuringFrame();
		Step(steps.DrawConsole);
		Step(steps.DrawMenus);
		if (*vid_fps) D_UpdateFrameTimeStats(device->frameStartNs);
		if (!hud_hidden) Step(steps.DrawStatPages);
		CheckBenchmark();
		Screen2D->End();
		device->PresentFrame();
		ReleaseDeferredShapeBuffers();
	}
} // namespace

bool D_SoftwareModeActive()
{
	const int mode = *vid_rendermode;
	return mode == 0 || mode == 1;
}

uint32_t D_ComputeCapabilityFlags()
{
	const int mode = *vid_rendermode;
	uint32_t flags;
	if (mode == 4)
		flags = IntCVar("gl_tonemap") == 5 ? 1503 : 3551;
	else if (mode == 1)
		flags = 2080;
	else
		flags = 544;
	if (IntCVar("r_drawvoxels") != 0) flags |= 4096;
	return flags;
}

void D_SetWipeRequest(int code)
{
	wipe_from_state = code;
}

int D_WipeDecision(bool cutsceneAllowsWipe)
{
	if (nowipe_frames != 0)
	{
		if (nowipe_frames > 0) nowipe_frames--;
		wipe_from_state = gamestate;
		return 0;
	}
	int type = 0;
	if (cutsceneAllowsWipe && gamestate != wipe_from_state && gamestate != GameState_FullConsole &&
	    gamestate != GameState_TitleLevel)
	{
		switch (wipe_from_state)
		{
		case -5:
			type = 4;
			break;
		case -4:
			type = 1;
			break;
		case -3:
			type = 2;
			break;
		case -2:
			type = 3;
			break;
		default:
			type = *wipetype;
			break;
		}
	}
	wipe_from_state = gamestate;
	return type;
}

void D_UpdateFrameTimeStats(uint64_t sample)
{
	FFrameTimeStats &s = FrameTimeStats;
	const int32_t difference = int32_t(uint32_t(sample - s.lastSample));
	if (difference <= 0) return;
	const uint64_t duration = uint64_t(difference);
	s.lastSample = sample;
	if (sample / 1000000000 > s.windowStart / 1000000000)
	{
		s.publishedMaximum = s.maximum;
		s.publishedMinimum = s.minimum;
		const uint64_t span = sample - s.windowStart;
		s.fps = span != 0 ? (s.frames * 1000000000ull + 1100000000ull) / span : 0;
		s.average = s.sum / (s.frames + 1);
		s.windowStart = sample;
		s.frames = 0;
		s.sum = s.maximum = s.minimum = duration;
	}
	else
	{
		s.frames++;
		s.sum += duration;
		if (duration > s.maximum) s.maximum = duration;
		if (duration < s.minimum) s.minimum = duration;
	}
}

FString D_FrameTimeText()
{
	const FFrameTimeStats &s = FrameTimeStats;
	auto ms = [](uint64_t ns) { return ns / 1000000; };
	auto tenth = [](uint64_t ns) { return (ns / 100000) % 10; };
	FString out;
	out.Format("%2llu.%llu ms avg (%4llu fps), %2llu.%llu ms max, %2llu.%llu ms min",
	           (unsigned long long)ms(s.average), (unsigned long long)tenth(s.average),
	           (unsigned long long)s.fps, (unsigned long long)ms(s.publishedMaximum),
	           (unsigned long long)tenth(s.publishedMaximum), (unsigned long long)ms(s.publishedMinimum),
	           (unsigned long long)tenth(s.publishedMinimum));
	return out;
}

namespace
{
	// Headless, a running cutscene is still drawn into the screen's list, which is then dropped:
	// its movies advance with their frames, and would never end.
	void RunScreenJobUnseen(const FDisplaySteps &steps)
	{
		if ((gamestate != GameState_Cutscene && gamestate != GameState_LockedCutscene) ||
		    Screen2D == nullptr || steps.RunScreenJob == nullptr)
			return;
		Screen2D->Begin(Screen2D->GetWidth() > 0 ? Screen2D->GetWidth() : 640,
		                Screen2D->GetHeight() > 0 ? Screen2D->GetHeight() : 480);
		steps.RunScreenJob();
		Screen2D->End();
		Screen2D->ClearCommands();
	}
} // namespace

void D_Display()
{
	D_DisplayWith(EngineSteps);
}

void D_DisplayWith(const FDisplaySteps &steps)
{
	// Headless, only the software modes have a picture to keep: their canvas lands in the
	// placeholder's heap textures, where screenshots read it.
	if (nodrawers || RenderDevice == nullptr || (!V_HasRealRenderDevice() && !D_SoftwareModeActive()))
	{
		RunScreenJobUnseen(steps);
		return;
	}
	DFrameBuffer *device = RenderDevice;
	// Before the focus test: a fullscreen window that has not the focus (a window manager that
	// gives none to a new fullscreen window, or none at all) must still be able to leave
	// fullscreen, or it never would.
	if (FullscreenChangePending)
	{
		FullscreenChangePending = false;
		device->ToggleFullscreen(*vid_fullscreen);
		V_UpdateScreenSize(device->Width, device->Height);
	}
	if (!WindowHasFocus && (device->IsFullscreen() || IntCVar("vid_activeinbackground") == 0)) return;
	// A sequence of screens that has ended leaves nothing to draw until the action it asked for
	// (the next level, the title) runs at the next tic: the window keeps the last screen, which
	// the wipe into what follows then starts from, rather than a black frame.
	if ((gamestate == GameState_Cutscene || gamestate == GameState_LockedCutscene) &&
	    ScreenJob_Runner() == nullptr && gameaction != GameAction_None)
		return;

	VanillaTranslucencyInEffect = R_CheckVanillaTranslucency();
	RendererCapabilityFlags = D_ComputeCapabilityFlags();
	// A cutscene's job may refuse the wipe into its first frame.
	const int wipe = D_WipeDecision(ScreenJob_CanWipe());
	// A wipe starts from the screen as the last frame left it.
	if (wipe != 0 && steps.PerformWipe != nullptr && WipeStartPicture == nullptr)
		WipeStartPicture = device->WipeStartScreen();
	device->frameStartMs = I_MillisecondsSinceFirstFrame();
	device->frameStartNs = I_ClockNanoseconds();
	TexAnim.UpdateAnimations(device->frameStartMs);
	// The screen's list is open for the frame's drawing at the screen's size, without a clip.
	ClearClipRect(*Screen2D);
	Screen2D->FullscreenAutoAspect = gameinfo.fullscreenautoaspect;
	Screen2D->Begin(device->Width, device->Height);

	const bool levelView = (gamestate == GameState_Level || gamestate == GameState_TitleLevel) && gametic > 0;
	if (levelView)
	{
		// Polyobjects that moved since the last frame are cut into their pieces again, and
		// particles and visual thinkers are sorted into the subsectors the renderers draw.
		R_PrepareLevelFrame(CurrentLevel);
		R_UpdateSkyScroll(device->frameStartMs);
		D_DrawInterpolatedView(
		    [&steps]
		    {
			    // The level mesh takes the frame's changes before the device uploads them. The
			    // software modes draw from the map itself: the changes wait in the mesh's lists
			    // for the first frame that uses it, rather than rebuilding its ray structure
			    // every frame for nothing.
			    if (!D_SoftwareModeActive()) LevelMeshBeginFrame(CurrentLevel);
			    Step(steps.DrawCanvases);
			    RenderDevice->BeginFrame();
			    Step(steps.DrawView);
		    });
		if (!hud_hidden)
		{
			Step(steps.ScreenBlend);
			Step(steps.DrawAutomap);
			Step(steps.DrawStatusBar);
		}
	}
	else
	{
		device->BeginFrame();
		switch (gamestate)
		{
		case GameState_TitlePage:
			Step(steps.DrawPage);
			break;
		case GameState_FullConsole:
			// The full console has nothing over it and never wipes.
			Step(steps.DrawPage);
			Step(steps.DrawConsole);
			Step(steps.DrawMenus);
			CheckBenchmark();
			Screen2D->End();
			device->PresentFrame();
			ReleaseDeferredShapeBuffers();
			return;
		case GameState_LockedCutscene:
		case GameState_Cutscene:
			Step(steps.RunScreenJob);
			break;
		default:
			break;
		}
	}
	if (!hud_hidden)
	{
		Step(steps.DrawChat);
		Step(steps.DrawPauseSign);
	}
	if (wipe != 0 && nowipe_frames >= 0 && !hud_hidden && steps.PerformWipe != nullptr)
	{
		Net_KeepAliveDuringFrame();
		Screen2D->End();
		steps.PerformWipe(wipe);
		return;
	}
	// A wipe that did not run after all keeps no picture.
	if (WipeStartPicture != nullptr)
	{
		WipeStartPicture->AddRef();
		WipeStartPicture->Release();
		WipeStartPicture = nullptr;
	}
	FinishFrame(device, steps);
}

void D_DrawInterpolatedView(const std::function<void()> &view)
{
	FLevelLocals *level = CurrentLevel;
	if (level == nullptr)
	{
		view();
		return;
	}
	// A still view (cl_capfps, a frozen interpolation) shows the world as the last tic left it, as
	// its viewpoint does: walls and planes at the clock's fraction would slide against it, and a
	// saved game's picture would depend on when the save came.
	const bool still = *cl_capfps || FreezeInterpolation;
	level->interpolator.DoInterpolations(still ? 1.0 : I_TicFraction(GameTicRate));
	R_DropMovedPolyobjPieces(level);
	view();
	level->interpolator.RestoreInterpolations();
}

void D_PerformWipe(int type)
{
	DFrameBuffer *device = RenderDevice;
	FTexture *start = WipeStartPicture;
	WipeStartPicture = nullptr;
	if (start == nullptr)
	{
		// A device without pictures (headless software modes) shows the frame without a wipe.
		Screen2D->Begin(device->Width, device->Height);
		FinishFrame(device, EngineSteps);
		return;
	}
	FTexture *end = device->WipeEndScreen();
	FWipeHooks hooks;
	hooks.Width = device->Width;
	hooks.Height = device->Height;
	hooks.Present = [device]
	{
		device->BeginFrame();
		device->PresentFrame();
	};
	hooks.Overlay = []
	{
		Step(EngineSteps.DrawConsole);
		Step(EngineSteps.DrawMenus);
	};
	hooks.PauseSound = [](bool pause)
	{
		if (pause)
			S_PauseSound(true, false);
		else
			S_ResumeSound(false);
	};
	PerformWipe(start, end, type, hooks);
}
