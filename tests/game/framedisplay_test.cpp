// The frame display over recording steps and a device of the test's own: which steps run in
// which order for each game state, the wipe decision, the renderer's capability flags and the
// frame-time statistics.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "framework/console/cvars.h"
#include "framework/console/dispatch.h"
#include "framework/console/enginehooks.h"
#include "framework/drawing2d/drawlist2d.h"
#include "framework/platform/framebuffer.h"
#include "framework/platform/input.h"
#include "framework/sound/soundengine.h"
#include "framework/sound/soundrenderer.h"
#include "framework/textures/gametexture.h"
#include "game/framedisplay.h"
#include "game/sessionanswers.h"
#include "simulation/records/gameglobals.h"
#include "declaredcvars.h"

extern bool hud_hidden;

namespace
{
	std::string Calls;

	class FRecordingDevice : public DFrameBuffer
	{
	public:
		FRecordingDevice() : DFrameBuffer(640, 400) {}
		void InitializeState() override {}
		bool IsFullscreen() override { return false; }
		int GetClientWidth() override { return 640; }
		int GetClientHeight() override { return 400; }
		void BeginFrame() override { Calls += "begin "; }
		void PresentFrame() override { Calls += "present"; }
	};

	class FrameDisplay : public ::testing::Test
	{
	protected:
		void SetUp() override
		{
			testsupport::RegisterDeclaredCVarsOnce();
			C_RunCVarCallbacks();
			Saved = RenderDevice;
			Device = std::make_unique<FRecordingDevice>();
			RenderDevice = Device.get();
			OldState = gamestate;
			OldTic = gametic;
			Steps.DrawView = [] { Calls += "view "; };
			Steps.DrawPage = [] { Calls += "page "; };
			Steps.RunScreenJob = [] { Calls += "job "; };
			Steps.ScreenBlend = [] { Calls += "blend "; };
			Steps.DrawAutomap = [] { Calls += "automap "; };
			Steps.DrawStatusBar = [] { Calls += "statusbar "; };
			Steps.DrawChat = [] { Calls += "chat "; };
			Steps.DrawPauseSign = [] { Calls += "pause "; };
			Steps.DrawConsole = [] { Calls += "console "; };
			Steps.DrawMenus = [] { Calls += "menus "; };
			Steps.DrawStatPages = [] { Calls += "stats "; };
			Steps.PerformWipe = [](int type) { Calls += "wipe" + std::to_string(type); };
			nowipe_frames = 0;
			hud_hidden = false;
			WindowHasFocus = true;
			Calls.clear();
		}
		void TearDown() override
		{
			RenderDevice = Saved;
			gamestate = OldState;
			gametic = OldTic;
			hud_hidden = false;
			nowipe_frames = 0;
			FindConsoleVariable("wipetype")->SetValue("1");
		}
		// One frame in `state`, after a frame in the same state so that no wipe starts.
		std::string Frame(int state, int tic = 5)
		{
			gamestate = state;
			gametic = tic;
			wipe_from_state = state;
			Calls.clear();
			D_DisplayWith(Steps);
			return Calls;
		}

		std::unique_ptr<FRecordingDevice> Device;
		DFrameBuffer *Saved = nullptr;
		FDisplaySteps Steps;
		int OldState = 0;
		int32_t OldTic = 0;
	};

	TEST_F(FrameDisplay, EachGameStateRunsItsStepsInOrder)
	{
		EXPECT_EQ(Frame(GameState_Level),
		          "begin view blend automap statusbar chat pause console menus stats present");
		EXPECT_EQ(Frame(GameState_TitleLevel),
		          "begin view blend automap statusbar chat pause console menus stats present");
		// A title level before its first tic is drawn like a page-less state.
		EXPECT_EQ(Frame(GameState_TitleLevel, 0), "begin chat pause console menus stats present");
		EXPECT_EQ(Frame(GameState_TitlePage), "begin page chat pause console menus stats present");
		EXPECT_EQ(Frame(GameState_FullConsole), "begin page console menus present");
		EXPECT_EQ(Frame(GameState_Cutscene), "begin job chat pause console menus stats present");
		EXPECT_EQ(Frame(GameState_Finale), "begin chat pause console menus stats present");
	}

	TEST_F(FrameDisplay, AHiddenHudDrawsTheViewAndTheConsoleButNoOverlaysAndNeverWipes)
	{
		hud_hidden = true;
		EXPECT_EQ(Frame(GameState_Level), "begin view console menus present");
		gamestate = GameState_Level;
		wipe_from_state = GameState_TitlePage;
		Calls.clear();
		D_DisplayWith(Steps);
		EXPECT_EQ(Calls, "begin view console menus present");
	}

	TEST_F(FrameDisplay, AChangeOfStateWipesWithTheChosenType)
	{
		gamestate = GameState_Level;
		gametic = 5;
		wipe_from_state = GameState_TitlePage;
		D_DisplayWith(Steps);
		EXPECT_EQ(Calls, "begin view blend automap statusbar chat pause wipe1");
		// The full console never wipes, and the headless device draws nothing at all.
		EXPECT_EQ(Frame(GameState_FullConsole), "begin page console menus present");
		RenderDevice = nullptr;
		EXPECT_EQ(Frame(GameState_Level), "");
	}

	// A device that hands out the two pictures of a wipe.
	class FWipingDevice : public FRecordingDevice
	{
	public:
		FTexture *WipeStartScreen() override { return Picture(); }
		FTexture *WipeEndScreen() override { return Picture(); }
		static FTexture *Picture()
		{
			FTexture *tex = new FTexture(-1);
			tex->Width = 640;
			tex->Height = 400;
			return tex;
		}
	};

	// The effects' pauses with their reasons, in order ("pause0 resume1 ").
	class FPauseRecordingSound : public NullSoundRenderer
	{
	public:
		void SetSfxPaused(bool paused, int reason) override
		{
			Pauses += (paused ? "pause" : "resume") + std::to_string(reason) + " ";
		}
		std::string Pauses;
	};

	std::string MusicCalls;

	TEST_F(FrameDisplay, AWipeHoldsEffectsUnderItsOwnReasonAndLeavesAPausedGamePaused)
	{
		auto device = std::make_unique<FWipingDevice>();
		RenderDevice = device.get();
		FPauseRecordingSound sound;
		SoundRenderer *savedBack = SoundBackEnd;
		SoundBackEnd = &sound;
		auto savedPause = S_PauseMusicHook;
		auto savedResume = S_ResumeMusicHook;
		S_PauseMusicHook = [] { MusicCalls += "music paused "; };
		S_ResumeMusicHook = [] { MusicCalls += "music resumed "; };
		MusicCalls.clear();
		FindConsoleVariable("wipetype")->SetValue("3");

		S_PauseSound(false, false); // the player pauses the game
		Steps.PerformWipe = D_PerformWipe;
		gamestate = GameState_Level;
		gametic = 5;
		wipe_from_state = GameState_TitlePage;
		D_DisplayWith(Steps);

		SoundBackEnd = savedBack;
		S_PauseMusicHook = savedPause;
		S_ResumeMusicHook = savedResume;
		RenderDevice = Device.get();
		// The crossfade presented its 32 steps; the game's pause outlived the wipe.
		EXPECT_NE(Calls.find("present"), std::string::npos);
		EXPECT_EQ(sound.Pauses, "pause0 pause1 resume1 ");
		EXPECT_EQ(MusicCalls, "music paused ");
	}

	// A wiping device that says whether its pictures lie upside down, and notes the texture row at
	// the top left of the first picture each presented step draws.
	class FOrientedWipingDevice : public FWipingDevice
	{
	public:
		explicit FOrientedWipingDevice(bool flipped) : Flipped(flipped) {}
		bool IsRenderTextureFlipped() override { return Flipped; }
		void PresentFrame() override
		{
			if (Screen2D->Vertices.Size() > 0) TopLeftV.push_back(Screen2D->Vertices[0].v);
			Screen2D->ClearCommands();
		}
		bool Flipped;
		std::vector<float> TopLeftV;
	};

	TEST_F(FrameDisplay, AWipeDrawsItsPicturesTheWayUpTheDeviceSays)
	{
		FindConsoleVariable("wipetype")->SetValue("3");
		Steps.PerformWipe = D_PerformWipe;
		for (const bool flipped : {false, true})
		{
			SCOPED_TRACE(flipped ? "flipped" : "upright");
			auto device = std::make_unique<FOrientedWipingDevice>(flipped);
			RenderDevice = device.get();
			gamestate = GameState_Level;
			gametic = 5;
			wipe_from_state = GameState_TitlePage;
			// The recording devices of other tests present without emptying the list.
			Screen2D->ClearCommands();
			D_DisplayWith(Steps);
			RenderDevice = Device.get();
			ASSERT_FALSE(device->TopLeftV.empty());
			// A picture drawn upside down starts at the texture's last row.
			for (const float v : device->TopLeftV)
				EXPECT_EQ(v, flipped ? 1.f : 0.f);
		}
	}

	TEST_F(FrameDisplay, ForcedWipeCodesChooseTheirTypeEvenWithWipesOff)
	{
		FindConsoleVariable("wipetype")->SetValue("0");
		const int rows[][2] = {{-5, 4}, {-4, 1}, {-3, 2}, {-2, 3}, {GameState_TitlePage, 0}};
		for (const auto &row : rows)
		{
			gamestate = GameState_Level;
			D_SetWipeState(row[0]);
			EXPECT_EQ(D_WipeDecision(true), row[1]) << row[0];
			EXPECT_EQ(wipe_from_state, GameState_Level);
		}
		// A refusing cutscene and the no-wipe counter start nothing; the counter runs down.
		D_SetWipeState(-5);
		EXPECT_EQ(D_WipeDecision(false), 0);
		nowipe_frames = 2;
		D_SetWipeState(-5);
		EXPECT_EQ(D_WipeDecision(true), 0);
		EXPECT_EQ(nowipe_frames, 1);
		nowipe_frames = -1;
		D_SetWipeState(-5);
		EXPECT_EQ(D_WipeDecision(true), 0);
		EXPECT_EQ(nowipe_frames, -1);
	}

	// A cutscene asks its transition by wipe type through the engine's hook, as the game installs
	// it: the type is forced on the next frame even with wipes off, and 0 or an unknown type
	// leaves the wipe state alone.
	TEST_F(FrameDisplay, ACutsceneTransitionForcesTheWipeTypeItNames)
	{
		const FEngineHooks saved = EngineHooks;
		D_InstallEngineHooks();
		ASSERT_NE(EngineHooks.SetTransition, nullptr);
		FindConsoleVariable("wipetype")->SetValue("0");
		const int rows[][2] = {{1, 1}, {2, 2}, {3, 3}, {4, 4}, {0, 0}, {5, 0}, {-2, 0}};
		for (const auto &row : rows)
		{
			gamestate = GameState_Level;
			wipe_from_state = GameState_Level;
			EngineHooks.SetTransition(row[0]);
			EXPECT_EQ(D_WipeDecision(true), row[1]) << row[0];
		}
		EngineHooks = saved;
	}

	// The hardware renderer's stereo modes draw a frame per eye: no wipe starts, not even a forced
	// one, and the state still moves on; the software modes draw no stereo and wipe as ever.
	TEST_F(FrameDisplay, AStereoHardwareViewStartsNoWipe)
	{
		FBaseCVar *mode = FindConsoleVariable("vid_rendermode");
		FBaseCVar *stereo = FindConsoleVariable("vr_mode");
		ASSERT_NE(mode, nullptr);
		ASSERT_NE(stereo, nullptr);
		const std::string savedMode = std::to_string(mode->GetValueAs(CVAR_Int).Int);
		struct
		{
			const char *Mode, *Stereo;
			int Code, Wipe;
		} rows[] = {{"4", "1", GameState_TitlePage, 0},
		            {"4", "1", -4, 0},
		            {"4", "0", GameState_TitlePage, 1},
		            {"1", "1", GameState_TitlePage, 1},
		            {"1", "1", -5, 4}};
		for (const auto &row : rows)
		{
			mode->SetValue(row.Mode);
			stereo->SetValue(row.Stereo);
			gamestate = GameState_Level;
			D_SetWipeState(row.Code);
			EXPECT_EQ(D_WipeDecision(true), row.Wipe) << row.Mode << " " << row.Stereo << " " << row.Code;
			EXPECT_EQ(wipe_from_state, GameState_Level);
		}
		stereo->SetValue("0");
		mode->SetValue(savedMode.c_str());
	}

	TEST_F(FrameDisplay, CapabilityFlagsFollowTheRenderMode)
	{
		FBaseCVar *mode = FindConsoleVariable("vid_rendermode");
		ASSERT_NE(mode, nullptr);
		const std::string saved = std::to_string(mode->GetValueAs(CVAR_Int).Int);
		mode->SetValue("4");
		const bool haveTonemap = FindConsoleVariable("gl_tonemap") != nullptr;
		if (!haveTonemap)
		{
			EXPECT_EQ(D_ComputeCapabilityFlags() & ~4096u, 3551u);
		}
		mode->SetValue("1");
		EXPECT_EQ(D_ComputeCapabilityFlags() & ~4096u, 2080u);
		mode->SetValue("0");
		EXPECT_EQ(D_ComputeCapabilityFlags() & ~4096u, 544u);
		mode->SetValue(saved.c_str());
	}

	TEST_F(FrameDisplay, FrameTimesArePublishedOncePerSecond)
	{
		FrameTimeStats = FFrameTimeStats();
		const uint64_t base = 10'000'000'000ull;
		FrameTimeStats.lastSample = base - 10'000'000;
		D_UpdateFrameTimeStats(base); // a new second: a window opens with this 10 ms frame
		D_UpdateFrameTimeStats(base + 30'000'000);
		D_UpdateFrameTimeStats(base + 30'000'000); // no time passed: ignored
		D_UpdateFrameTimeStats(base + 1'000'000'000);
		EXPECT_EQ(FrameTimeStats.publishedMaximum, 30'000'000u);
		EXPECT_EQ(FrameTimeStats.publishedMinimum, 10'000'000u);
		EXPECT_EQ(FrameTimeStats.fps, 2u);
		EXPECT_EQ(FrameTimeStats.average, 20'000'000u);
		EXPECT_EQ(D_FrameTimeText(), "20.0 ms avg (   2 fps), 30.0 ms max, 10.0 ms min");
	}
} // namespace
