// The window focus and the sound: losing it pauses the game in the background and silences the
// back end unless the settings keep them going; gaining it back resumes both.
#include <gtest/gtest.h>

#include <vector>

#include "framework/sound/soundrenderer.h"
#include "framework/console/cvars.h"
#include "framework/console/dispatch.h"
#include "framework/platform/input.h"
#include "simulation/gamesound/doomsoundengine.h"
#include "game/sound/soundflow.h"
#include "game/ticrunner.h"
#include "declaredcvars.h"

namespace
{
	class InactivityBackEnd : public NullSoundRenderer
	{
	public:
		void SetInactive(int state) override { States.push_back(state); }
		std::vector<int> States;
	};

	void SetBool(const char *name, bool value)
	{
		FBaseCVar *var = FindConsoleVariable(name);
		ASSERT_NE(var, nullptr) << name;
		UCVarValue v;
		v.Bool = value;
		var->ForceSet(v, CVAR_Bool);
	}
} // namespace

TEST(SoundFocus, LosingTheFocusPausesAndSilencesUnlessTheSettingsKeepThemGoing)
{
	testsupport::RegisterDeclaredCVarsOnce();
	InactivityBackEnd back;
	SoundRenderer *old = SoundBackEnd;
	SoundBackEnd = &back;
	const int oldState = gamestate;
	gamestate = GameState_Level;
	struct Case
	{
		bool pause, keepSound;
		int focus;
		bool outside;
		int inactive;
	} cases[] = {
	    {true, false, 0, true, 1},  {true, false, 1, false, 0}, {false, false, 0, false, 1},
	    {false, true, 0, false, 0}, {true, true, 0, true, 1},
	};
	for (const Case &c : cases)
	{
		SCOPED_TRACE(testing::Message()
		             << "pause " << c.pause << " keep " << c.keepSound << " focus " << c.focus);
		SetBool("i_pauseinbackground", c.pause);
		SetBool("i_soundinbackground", c.keepSound);
		outsidepause = false;
		back.States.clear();
		S_SetSoundPaused(c.focus);
		EXPECT_EQ(outsidepause, c.outside);
		EXPECT_EQ(back.States, std::vector<int>{c.inactive});
	}
	// Outside a level the back end is told the program, not the game, went to the background.
	gamestate = GameState_FullConsole;
	SetBool("i_pauseinbackground", true);
	back.States.clear();
	S_SetSoundPaused(0);
	EXPECT_EQ(back.States, std::vector<int>{2});
	// The window's focus events reach it through the platform's hook.
	S_InstallSoundService();
	ASSERT_NE(WindowFocusHook, nullptr);
	back.States.clear();
	WindowFocusHook(true);
	EXPECT_EQ(back.States, std::vector<int>{0});
	EXPECT_FALSE(outsidepause);
	gamestate = oldState;
	SoundBackEnd = old;
	SetBool("i_pauseinbackground", true);
	SetBool("i_soundinbackground", false);
}
