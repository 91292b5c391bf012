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
#include "presentation/hwrenderer/shadowlights.h"
#include "presentation/swrenderer/swrenderer.h"
#include "presentation/swrenderer/swscenedrawer.h"
#include "simulation/actors/viewoffset.h"
#include "simulation/records/actor.h"
#include "simulation/records/player.h"
#include "framework/utility/stringtable.h"
#include "framework/textures/palette.h"
#include "framework/textures/translationtables.h"
#include "framework/textures/texturemanager.h"
#include "framework/sound/soundrenderer.h"
#include "framework/utility/services/fontservice.h"
#include "framework/drawing2d/fonts/font.h"
#include <algorithm>

EXTERN_CVAR(Bool, cl_capfps);
EXTERN_CVAR(Bool, vid_fullscreen);
EXTERN_CVAR(Bool, vid_fps);
EXTERN_CVAR(Int, vid_rendermode);
EXTERN_CVAR(Int, wipetype);
EXTERN_CVAR(Int, con_scale);
EXTERN_CVAR(Int, vid_showpalette);
EXTERN_CVAR(Int, snd_drawoutput);
EXTERN_CVAR(Bool, ticker);
extern bool hud_hidden;

bool nodrawers = false;
bool noblit = false;

int32_t nowipe_frames = 0;
FString D_OneShotPicture;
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

	FGameTexture *PictureNamed(const FString &name)
	{
		if (name.IsEmpty()) return nullptr;
		const int id = TexMan.CheckForTexture(name.GetText(), ETextureUse::Graphic, TEXMAN_AcceptOverride);
		return id > 0 ? TexMan.GetGameTexture(id) : nullptr;
	}

	double DisplayWidthOf(const FGameTexture *texture)
	{
		return texture->DisplayWidth > 0 ? texture->DisplayWidth : texture->TexelWidth;
	}
	double DisplayHeightOf(const FGameTexture *texture)
	{
		return texture->DisplayHeight > 0 ? texture->DisplayHeight : texture->TexelHeight;
	}

	// The game's pause sign at the top of the screen, unless the bar's script draws its own; in a
	// net game with the pausing player's name below it.
	void DrawEnginePauseSign()
	{
		if (paused == 0 || menuactive != 0 || StatusBar == nullptr || Screen2D == nullptr) return;
		if (ST_CallDrawPaused(paused - 1)) return;
		FDrawList2D &list = *Screen2D;
		double y = 4;
		if (FGameTexture *sign = PictureNamed(gameinfo.pausesign))
		{
			const double x = (list.GetWidth() - DisplayWidthOf(sign) * CleanXfac) / 2;
			DrawTexture(&list, sign, x, y, DTAG_CleanNoMove, 1, TAG_DONE);
			y += DisplayHeightOf(sign) * CleanYfac;
		}
		FFont *font = generic_ui && NewSmallFont != nullptr ? NewSmallFont : SmallFont;
		if (!multiplayer || font == nullptr || paused - 1 >= MAXPLAYERS) return;
		FString text = GStringTable.GetString("TXT_BY");
		text.Substitute("%s", players[paused - 1].UserName);
		const double x = (list.GetWidth() - font->StringWidth(text.GetText()) * CleanXfac) / 2;
		DrawText(&list, font, CR_RED, x, y, text.GetText(), DTAG_CleanNoMove, 1, TAG_DONE);
	}

	// The picture a level exit asked for, over one frame in the middle of the 320 x 200 screen;
	// the wipe that would follow it is held off for a few frames.
	void DrawOneShotPicture()
	{
		if (D_OneShotPicture.IsEmpty()) return;
		FGameTexture *picture = PictureNamed(D_OneShotPicture);
		D_OneShotPicture = "";
		if (picture != nullptr && Screen2D != nullptr)
		{
			DrawTexture(Screen2D, picture, 160 - DisplayWidthOf(picture) / 2,
			            100 - DisplayHeightOf(picture) / 2, DTAG_320x200, 1, TAG_DONE);
		}
		nowipe_frames = 10;
	}

	void DrawEngineOverlays()
	{
		DrawOneShotPicture();
		if (*snd_drawoutput != 0 && SoundBackEnd != nullptr) SoundBackEnd->DrawWaveDebug(*snd_drawoutput);
	}

	// A 16 x 16 grid at the top left: the palette's colours, or those of a standard translation.
	void DrawPaletteGrid(FDrawList2D &list)
	{
		const int value = *vid_showpalette;
		if (value <= 0) return;
		const uint32_t *colors = GamePalette.BaseColors;
		if (value > 1)
		{
			const FColorRemap *remap =
			    Translations.TranslationToTable(TRANSLATION(TRANSLATION_Standard, value - 2));
			if (remap == nullptr) return;
			colors = remap->Palette;
		}
		const int size = std::max(1, list.GetHeight() / 50);
		for (int i = 0; i < 256; i++)
		{
			const int x = (i % 16) * size, y = (i / 16) * size;
			FillRect(list, x, y, x + size, y + size, -1, colors[i] | 0xff000000u);
		}
	}

	// The frame time, the tic bar and the palette grid, over everything but the console.
	void DrawEngineDiagnostics()
	{
		if (Screen2D == nullptr) return;
		FDrawList2D &list = *Screen2D;
		if (*vid_fps && NewConsoleFont != nullptr)
		{
			const FFrameTimeStats &s = FrameTimeStats;
			FString text;
			text.Format("%2llu.%llu ms (%4llu fps)", (unsigned long long)(s.average / 1000000),
			            (unsigned long long)((s.average / 100000) % 10), (unsigned long long)s.fps);
			const int scale = std::max(1, V_GetConsoleScale(list, *con_scale));
			const int width = NewConsoleFont->StringWidth(text.GetText()) * scale;
			const int height = NewConsoleFont->GetHeight() * scale;
			const int x = list.GetWidth() - width;
			FillRect(list, x, 0, list.GetWidth(), height, -1, 0xff000000u);
			DrawText(&list, NewConsoleFont, CR_WHITE, x / double(scale), 0, text.GetText(), DTAG_VirtualWidth,
			         list.GetWidth() / scale, DTAG_VirtualHeight, list.GetHeight() / scale, DTAG_KeepRatio,
			         true, TAG_DONE);
		}
		if (*ticker)
		{
			static int lastTic = 0;
			const int now = I_TicCount(GameTicRate);
			const int tics = std::clamp(now - lastTic, 0, 20);
			lastTic = now;
			const int bottom = list.GetHeight() - 1;
			int i = 0;
			for (; i < tics; i++)
				FillRect(list, i * 4, bottom, i * 4 + 1, bottom + 1, -1, 0xffffffffu);
			for (; i < 20; i++)
				FillRect(list, i * 4, bottom, i * 4 + 1, bottom + 1, -1, 0xff000000u);
			FillRect(list, 80, bottom, 81, bottom + 1, -1, 0xffffffffu);
		}
		DrawPaletteGrid(list);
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
	    .DrawPauseSign = DrawEnginePauseSign,
	    .DrawOverlays = DrawEngineOverlays,
	    .DrawConsole = DrawEngineConsole,
	    .DrawMenus = [] { MenuService->Drawer(); },
	    .DrawDiagnostics = DrawEngineDiagnostics,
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

	// When the frame being drawn started, on the cycle timer.
	double FrameStartSeconds = 0;

	// The console, the menus, the diagnostics and the pages, then the present.
	// A timed demo's "-noblit" keeps every frame from the window.
	void EndFrame(DFrameBuffer *device)
	{
		if (noblit)
			device->EndFrameUnseen();
		else
			device->PresentFrame();
	}

	void FinishFrame(DFrameBuffer *device, const FDisplaySteps &steps)
	{
		Net_KeepAliveDuringFrame();
		Step(steps.DrawConsole);
		Step(steps.DrawMenus);
		if (*vid_fps) D_UpdateFrameTimeStats(device->frameStartNs);
		Step(steps.DrawDiagnostics);
		FrameDrawSeconds = I_CycleSeconds() - FrameStartSeconds;
		if (!hud_hidden) Step(steps.DrawStatPages);
		CheckBenchmark();
		Screen2D->End();
		EndFrame(device);
		ReleaseDeferredShapeBuffers();
	}
} // namespace

namespace
{
	void SetViewFieldOfView()
	{
		if (!viewactive || consoleplayer < 0 || consoleplayer >= MAXPLAYERS) return;
		// A zoomed weapon or a script's "fov" changes the picture through the camera, between
		// the tics too, as its field of view is interpolated. A camera that is gone is looked
		// through as the player's own body, as the renderers do; the frame leaves the player's
		// record as the game left it, so that drawing or not never changes the game.
		const player_t &player = players[consoleplayer];
		AActor *camera =
		    player.camera != nullptr && !player.camera->IsDestroyed() ? player.camera : player.mo;
		if (camera != nullptr && camera->IsDestroyed()) camera = nullptr;
		R_SetFieldOfView(ScreenViewpoint,
		                 camera != nullptr ? camera->GetCameraFOV(I_TicFraction(GameTicRate)) : 90);
	}
} // namespace

void D_MakeHardwareLevelData(FLevelLocals *level)
{
	if (nodrawers || !D_HasRenderDevice() || level == nullptr) return;
	LevelMeshBuiltOnDemand(level);
	if (HW_LevelShadowTree(level) == nullptr) HW_CreateLevelShadowTree(level);
}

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

void D_SetWipeState(int code)
{
	wipe_from_state = code;
}

void D_SetWipeRequest(int type)
{
	// The codes by type; a type taken as a code would be a game state, and the wipe would follow
	// wipetype or not happen at all.
	static const int32_t codes[] = {-4, -3, -2, -5};
	if (type >= 1 && type <= 4) wipe_from_state = codes[type - 1];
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
	// A stereo view is drawn twice a frame; the wipe's pictures would hold one eye's.
	const bool stereo = *vid_rendermode == 4 && IntCVar("vr_mode") != 0;
	if (cutsceneAllowsWipe && gamestate != wipe_from_state && gamestate != GameState_FullConsole &&
	    gamestate != GameState_TitleLevel && !stereo)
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
	// A software frame compiles no shader: the compiler's tables, tens of megabytes, go until the
	// hardware renderer or a post-processing shader compiles again.
	if (D_SoftwareModeActive()) device->ReleaseShaderCompiler();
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

	FrameStartSeconds = I_CycleSeconds();
	VanillaTranslucencyInEffect = R_CheckVanillaTranslucency();
	RendererCapabilityFlags = D_ComputeCapabilityFlags();
	SetViewFieldOfView();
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
		// Before the view's interpolation moves the planes: the mesh takes the level as it stands.
		if (!D_SoftwareModeActive()) D_MakeHardwareLevelData(CurrentLevel);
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
			EndFrame(device);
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
		Step(steps.DrawOverlays);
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
	// Whether the captured pictures lie upside down is the device's to say.
	WipeTexturesFlipped = device->IsRenderTextureFlipped();
	FWipeHooks hooks;
	hooks.Width = device->Width;
	hooks.Height = device->Height;
	hooks.Present = [device]
	{
		device->BeginFrame();
		EndFrame(device);
	};
	hooks.Overlay = []
	{
		Step(EngineSteps.DrawConsole);
		Step(EngineSteps.DrawMenus);
		Step(EngineSteps.DrawDiagnostics);
		if (!hud_hidden) Step(EngineSteps.DrawStatPages);
	};
	// The wipe holds the effects under a pause reason of its own: a game paused before it, its
	// effects and music held under the player's reason, stays paused after it.
	hooks.PauseSound = [](bool pause)
	{
		if (SoundBackEnd != nullptr) SoundBackEnd->SetSfxPaused(pause, 1);
	};
	PerformWipe(start, end, type, hooks);
}
