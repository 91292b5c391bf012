// The presentation actions from script code, with recording stand-ins for the status bar and the
// sound engine: who sees a centred message and for how long, a log line, looping sounds started
// once, and render styles and fades.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "actionfixture.h"
#include "gamesoundrecorder.h"
#include "framework/console/cvars.h"
#include "simulation/records/player.h"
#include "framework/utility/services/statusbarservice.h"
#include "simulation/world/earthquakes.h"
#include "simulation/world/flashfader.h"

namespace
{
	using namespace actiontest;

	// Stands in for the status bar by keeping what it is handed. The hold time of a message is not
	// an argument of the call but sits in con_midtime, so it has to be read while the call runs:
	// by the time the action returns, the variable holds its old value again.
	class FRecordingStatusBar : public FNullStatusBarService
	{
	public:
		struct FMessage
		{
			std::string text;
			float midtime;
			bool bold;
		};
		std::vector<FMessage> Messages;
		std::vector<std::string> MugShots;
		void SetMugShotState(const char *state, bool wait, bool reset) override
		{
			// A state sent with wait or reset set is dropped, so an entry in the list also proves
			// that the action passed both as false.
			if (!wait && !reset) MugShots.push_back(state);
		}
		void MidPrintFont(const char *text, const char *, bool bold) override
		{
			FBaseCVar *midtime = FindConsoleVariable("con_midtime");
			// A time of -1 marks a missing variable, which cannot be mistaken for the 3 or 5
			// seconds the test expects.
			Messages.push_back(
			    {text, midtime != nullptr ? midtime->GetValueAs(CVAR_Float).Float : -1.f, bold});
		}
	};

	// Installs the recording status bar around each test. The service is given the address of a
	// member, so it must be uninstalled in TearDown, before the fixture and that member are
	// destroyed.
	class ActionPresentation : public ActionTest
	{
	protected:
		void SetUp() override
		{
			ActionTest::SetUp();
			StatusBarService.Install(&StatusBar);
		}
		void TearDown() override
		{
			StatusBarService.Install(nullptr);
			ActionTest::TearDown();
		}
		FRecordingStatusBar StatusBar;
		FGameSoundRecorder Sounds{2};
	};

	TEST_F(ActionPresentation, AMessageShowsForTheLocalViewOrItsAttackerAndPutsTheTimeBack)
	{
		FActionMap map(ActionMap);
		AActor *viewer = map.Spawn("ActionProbe", 64, 64);
		AActor *attacker = map.Spawn("ActionProbe", 128, 64);
		AActor *stranger = map.Spawn("ActionProbe", 192, 64);
		// The player slot is global and outlives the test, so a copy is taken here and written
		// back through the reference at the end.
		player_t &player = players[0];
		player_t saved = player;
		player.mo = viewer;
		player.camera = viewer;
		viewer->player = &player;
		// This is all that separates the attacker from the stranger: neither is the view's actor,
		// but the attacker's target is, so its message shows.
		attacker->target = viewer;
		FBaseCVar *midtime = FindConsoleVariable("con_midtime");
		ASSERT_NE(midtime, nullptr);
		EXPECT_EQ(midtime->GetValueAs(CVAR_Float).Float, 3.f);

		// The strings are named variables because the arguments carry their addresses, which must
		// stay valid during the call.
		FString longer = "long";
		CallVoid(viewer, "Say", {VMValue(&longer)});
		FString quick = "quick";
		CallVoid(attacker, "SayQuick", {VMValue(&quick)});
		FString unseen = "unseen";
		CallVoid(stranger, "Say", {VMValue(&unseen)});
		ASSERT_EQ(StatusBar.Messages.size(), 2u);
		EXPECT_EQ(StatusBar.Messages[0].text, "long");
		EXPECT_EQ(StatusBar.Messages[0].midtime, 5.f) << "shown for the time it asked for";
		EXPECT_FALSE(StatusBar.Messages[0].bold);
		EXPECT_EQ(StatusBar.Messages[1].text, "quick");
		EXPECT_EQ(StatusBar.Messages[1].midtime, 3.f) << "time 0 keeps con_midtime";
		EXPECT_EQ(midtime->GetValueAs(CVAR_Float).Float, 3.f) << "con_midtime is put back";

		FString grin = "grin", frown = "frown";
		CallVoid(viewer, "A_SetMugshotState", {VMValue(&grin)});
		CallVoid(stranger, "A_SetMugshotState", {VMValue(&frown)});
		EXPECT_EQ(StatusBar.MugShots, (std::vector<std::string>{"grin"})) << "the local view's only";

		// The C++ literal holds a backslash and a t as two characters; turning them into a tab is
		// left to the action, which also ends the line.
		FString line = "logged\\tline";
		maptest::PrintCapture capture;
		CallVoid(stranger, "Note", {VMValue(&line)});
		EXPECT_EQ(capture.Output(), "logged\tline\n") << "escapes resolved";
		viewer->player = nullptr;
		player = saved;
	}

	TEST_F(ActionPresentation, ALoopingSoundStartsOnceAndOnlyNamedSlotsStop)
	{
		FActionMap map(ActionMap);
		AActor *probe = map.Spawn("ActionProbe", 64, 64);
		CallVoid(probe, "Loop", {VMValue(1), Name("Weapon")});
		CallVoid(probe, "Loop", {VMValue(1), Name("Weapon")});
		CallVoid(probe, "Once", {VMValue(2), Name("Voice")});
		CallVoid(probe, "Once", {VMValue(2), Name("Voice")});
		CallVoid(probe, "Once", {VMValue(2), Name("NoSuchSlot")});
		const std::vector<FGameSoundRecorder::FStart> starts = Sounds.Starts();
		// Five calls give four starts: the second Loop finds its sound already playing on Weapon
		// and adds nothing, while the repeated Once on Voice starts again.
		ASSERT_EQ(starts.size(), 4u);
		EXPECT_EQ(starts[0].Channel, 1);
		EXPECT_EQ(starts[0].Sound, 1);
		EXPECT_EQ(starts[0].Flags, 256u);
		EXPECT_EQ(starts[1].Channel, 2);
		EXPECT_EQ(starts[1].Flags, 0u);
		EXPECT_EQ(starts[3].Channel, 0) << "an unknown slot name is Auto";
		CallVoid(probe, "Once", {VMValue(2), Name("SoundSlot7")});
		EXPECT_EQ(Sounds.PlayingChannels(probe), (std::vector<int>{0, 1, 2, 7}));
		// Channels 1 and 7 fall silent. Auto and Other leave channel 0 playing, though a sound
		// started under an unknown name went there, and channel 2 stays because Voice is not asked
		// for.
		for (const char *slot : {"Auto", "Weapon", "SoundSlot7", "Other"})
			CallVoid(probe, "Hush", {Name(slot)});
		EXPECT_EQ(Sounds.PlayingChannels(probe), (std::vector<int>{0, 2}));
	}

	TEST_F(ActionPresentation, RenderStylesAndFades)
	{
		FActionMap map(ActionMap);
		AActor *probe = map.Spawn("ActionProbe", 64, 64);
		// An alpha above 1 is clamped to 1.
		CallVoid(probe, "Style", {VMValue(2.0), VMValue(6)});
		EXPECT_EQ(probe->Alpha, 1.0);
		EXPECT_EQ(Call<int>(probe, "GetRenderStyle"), 6);
		// The style falls back but the alpha of 0.5 is still taken; the checks with NAN below rely
		// on that value.
		CallVoid(probe, "Style", {VMValue(0.5), VMValue(19)});
		EXPECT_EQ(Call<int>(probe, "GetRenderStyle"), 0) << "beyond the table is None";
		CallVoid(probe, "Style", {VMValue(0.5), VMValue(-1)});
		EXPECT_EQ(Call<int>(probe, "GetRenderStyle"), 0);
		CallVoid(probe, "Style", {VMValue(NAN), VMValue(1)});
		EXPECT_EQ(probe->Alpha, 0.5) << "not a number keeps the alpha";
		CallVoid(probe, "FadeOutBy", {VMValue(NAN), VMValue(0)});
		EXPECT_EQ(probe->Alpha, 0.5);

		// Stencil draws opaque whatever the alpha; a fade takes that away first.
		CallVoid(probe, "Style", {VMValue(0.5), VMValue(5)});
		// An amount of 0 stands for the default step of 0.1, so 0.5 goes to 0.4.
		CallVoid(probe, "FadeOutBy", {VMValue(0.0), VMValue(0)});
		EXPECT_DOUBLE_EQ(probe->Alpha, 0.4);
		EXPECT_EQ(Call<int>(probe, "GetRenderStyle"), 9) << "Stencil without its opaque bit";

		AActor *fading = map.Spawn("ActionProbe", 128, 64);
		fading->Alpha = 0.05;
		// 0.05 less 0.1 would be negative, so the alpha stops at 0. With flags 2 the actor
		// survives that; the next call, with 1, destroys it.
		CallVoid(fading, "FadeOutBy", {VMValue(0.1), VMValue(2)});
		EXPECT_EQ(fading->Alpha, 0.0);
		EXPECT_FALSE(fading->IsDestroyed());
		CallVoid(fading, "FadeOutBy", {VMValue(0.1), VMValue(1)});
		EXPECT_TRUE(fading->IsDestroyed());

		AActor *toward = map.Spawn("ActionProbe", 192, 64);
		toward->Alpha = 0.4;
		// A step of 0.2 from 0.4 would overshoot to 0.6, so the fade ends on the target of 0.5.
		// The second call is already there, and its flag of 1 destroys the actor.
		CallVoid(toward, "FadeToBy", {VMValue(0.5), VMValue(0.2), VMValue(0)});
		EXPECT_EQ(toward->Alpha, 0.5);
		CallVoid(toward, "FadeToBy", {VMValue(0.5), VMValue(0.2), VMValue(1)});
		EXPECT_TRUE(toward->IsDestroyed());
	}

	// The blend lasts the tics it was asked for: a count whose seconds round to a float just
	// under tics / 35 (37, 39, 101, ...) must not come back one tic short.
	TEST_F(ActionPresentation, AScreenBlendLastsExactlyTheTicsAskedFor)
	{
		FActionMap map(ActionMap);
		AActor *probe = map.Spawn("ActionProbe", 64, 64);
		// Cutting off the fraction of 37 tics, once turned to seconds and back, could give 36.
		// Whole seconds such as 35 and 70 are the plain cases beside it.
		for (int tics : {1, 10, 35, 37, 39, 70, 101, 1001, 35000})
		{
			CallVoid(probe, "A_SetBlend",
			         {VMValue(0xff0000), VMValue(0.5), VMValue(tics), VMValue(-1), VMValue(0.0)});
			TThinkerIterator<DFlashFader> it(map.Get());
			DFlashFader *fader = it.Next();
			ASSERT_NE(fader, nullptr) << tics;
			EXPECT_EQ(fader->TotalTics, tics);
			EXPECT_EQ(fader->RemainingTics, tics);
			// Removed so that the next round's iterator can only find the fader of its own call.
			fader->Destroy();
		}
	}

	// A script's falloff distance reaches the quake as the distance it wrote, fractions kept.
	TEST_F(ActionPresentation, AQuakesFalloffIsTheDistanceTheScriptGives)
	{
		FActionMap map(ActionMap);
		AActor *probe = map.Spawn("ActionProbe", 64, 64);
		// 200.5 has an exact binary form, so it can be compared for equality, and a pass through
		// an integer would show up as 200.
		CallVoid(probe, "QuakeWithFalloff", {VMValue(200.5)});
		TThinkerIterator<DEarthquake> it(map.Get());
		DEarthquake *quake = it.Next();
		ASSERT_NE(quake, nullptr);
		EXPECT_EQ(quake->m_Falloff, 200.5);
		EXPECT_EQ(quake->m_TremorRadius, 512);
	}
} // namespace
