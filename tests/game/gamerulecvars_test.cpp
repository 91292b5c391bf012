// The game-rule CVars: their flags and defaults, the named bits and bit fields of the rule words,
// and the change callbacks that act without a running level.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "framework/console/cvars.h"
#include "framework/utility/systemclock.h"
#include "framework/utility/printf.h"
#include "framework/utility/services/gamesessionservice.h"

namespace
{
	// Text caught by Capture. It grows until a test or SetUp clears it, so a comparison of the
	// whole string covers each message printed since then.
	std::string Printed;
	int Capture(int, const char *text)
	{
		Printed += text;
		return int(strlen(text));
	}

	// A missing name is recorded as a test failure, but the caller still gets a usable variable. A
	// test that loops over a table therefore goes on to its other cases instead of following a
	// null pointer.
	FBaseCVar &Var(const char *name)
	{
		FBaseCVar *var = FindConsoleVariable(name);
		if (var == nullptr) ADD_FAILURE() << name << " is not declared";
		if (var != nullptr) return *var;
		// Made on the heap and found by name each time: a static one would be freed by a test
		// that deletes every CVar.
		FBaseCVar *missing = FindConsoleVariable("gamerule_missing");
		if (missing == nullptr) missing = C_CreateCVar("gamerule_missing", CVAR_Int, 0);
		return *missing;
	}
	int Int(const char *name)
	{
		return Var(name).GetValueAs(CVAR_Int).Int;
	}
	void Set(const char *name, const char *text)
	{
		Var(name).SetValue(text);
	}

	class NetSession : public FNullGameSessionService
	{
	public:
		bool NetGame() override { return true; }
	} NetGameSession;

	// Puts the shared state back around each test: the print hook, the session service, the rule
	// words and the time scale. The CVars live for the whole process, so a value left behind would
	// reach later tests.
	class GameRuleCVars : public ::testing::Test
	{
	protected:
		PrintStringFunc OldPrint = nullptr;
		void SetUp() override
		{
			// Configuration tests in the same process delete the archived CVars.
			if (FindConsoleVariable("dmflags") == nullptr || FindConsoleVariable("compatflags") == nullptr)
				RegisterDeclaredCVars();
			// Runs before the print hook goes in, so whatever the callbacks print here stays out
			// of Printed.
			C_RunCVarCallbacks();
			OldPrint = SetPrintStringHook(Capture);
			Printed.clear();
		}
		void TearDown() override
		{
			// The net session has to go before i_timescale is reset below, because in a net game
			// that change is refused with a message.
			GameSessionService.Install(nullptr);
			for (const char *name : {"dmflags", "dmflags2", "dmflags3", "compatflags", "compatflags2"})
				Set(name, "0");
			Set("i_timescale", "1");
			SetPrintStringHook(OldPrint);
		}
	};
} // namespace

TEST_F(GameRuleCVars, DeclaredWithTheirTypesFlagsAndDefaults)
{
	struct Case
	{
		const char *Name;
		ECVarType Type;
		const char *Default;
		uint32_t Flags;
	};
	const Case cases[] = {
	    {"dmflags", CVAR_Int, "0", 0x204},
	    {"dmflags3", CVAR_Int, "0", 0x204},
	    {"compatflags2", CVAR_Int, "0", 0x205},
	    {"compatmode", CVAR_Int, "0", 0x201},
	    {"fraglimit", CVAR_Int, "0", 0x4},
	    {"timelimit", CVAR_Float, "0", 0x4},
	    {"i_timescale", CVAR_Float, "1", 0x20200},
	    {"vid_rendermode", CVAR_Int, "4", 0x601},
	    {"vid_cursor", CVAR_String, "None", 0x201},
	    {"mouse_capturemode", CVAR_Int, "1", 0x401},
	    {"I_FriendlyWindowTitle", CVAR_Int, "1", 0x601},
	    {"lookspring", CVAR_Bool, "true", 0x1},
	    {"m_pitch", CVAR_Float, "1", 0x401},
	    {"autoloadbrightmaps", CVAR_Bool, "true", 0x601},
	    {"wipetype", CVAR_Int, "1", 0x1},
	    {"vid_renderer", CVAR_Int, "1", 0x0},
	};
	// The comparison is limited to these flags, so other bits a variable may carry do not disturb
	// the table. An expected 0x0 means that none of these six is set.
	const uint32_t declared = CVF_Archive | CVF_UserInfo | CVF_ServerInfo | CVF_NoInitCall |
	                          CVF_GlobalConfig | CVF_NoReentrantCallback;
	for (const Case &c : cases)
	{
		SCOPED_TRACE(c.Name);
		FBaseCVar &var = Var(c.Name);
		EXPECT_EQ(var.GetRealType(), c.Type);
		EXPECT_STREQ(var.GetDefaultText(-1), c.Default);
		EXPECT_EQ(var.GetFlags() & declared, c.Flags);
	}
}

// A named bit and the rule word are one value seen two ways; a bit field reads shifted down.
TEST_F(GameRuleCVars, NamedBitsAreBitsOfTheirRuleWords)
{
	struct Case
	{
		const char *Name;
		const char *Word;
		const char *Value;
		uint32_t Bits;
	};
	// A field's value is shifted up to its place in the word: sv_jump 3 gives 3 << 16 = 196608,
	// and sv_crouch 2 gives 2 << 22 = 8388608. The cases with 0x80000000 reach the sign bit, which
	// is why the word is compared as unsigned.
	const Case cases[] = {
	    {"sv_nomonsters", "dmflags", "true", 4096},
	    {"sv_instantreaction", "dmflags", "true", 0x80000000u},
	    {"sv_jump", "dmflags", "3", 196608},
	    {"sv_fallingdamage", "dmflags", "1", 8},
	    {"sv_crouch", "dmflags", "2", 8388608},
	    {"sv_noautomap", "dmflags2", "true", 262144},
	    {"sv_noextraammo", "dmflags2", "true", 0x80000000u},
	    {"sv_pistolstart", "dmflags3", "true", 128},
	    {"compat_shortTex", "compatflags", "true", 1},
	    {"compat_maskedmidtex", "compatflags", "true", 0x80000000u},
	    {"compat_fdteleport", "compatflags2", "true", 65536},
	};
	for (const Case &c : cases)
	{
		SCOPED_TRACE(c.Name);
		Set(c.Word, "0");
		Set(c.Name, c.Value);
		EXPECT_EQ(uint32_t(Int(c.Word)), c.Bits);
		Set(c.Word, "0");
		EXPECT_EQ(Int(c.Name), 0);
		// -1 sets all 32 bits of the word, so a name that reads 0 now is not tied to it.
		Set(c.Word, "-1");
		EXPECT_NE(Int(c.Name), 0);
	}
	// The loop's last dmflags case left that word at -1. With its two bits set, the field reads 3
	// and not the unshifted 196608.
	EXPECT_EQ(Int("sv_jump"), 3);
	EXPECT_EQ(FindConsoleVariable("compat_2048"), nullptr);
}

TEST_F(GameRuleCVars, CompatModeSetsBothCompatibilityWords)
{
	struct Case
	{
		const char *Mode;
		uint32_t Flags;
		uint32_t Flags2;
	};
	const Case cases[] = {
	    {"1", 2820160259u, 16642},
	    {"4", 536872960u, 16624},
	    {"9", 2509875408u, 13064},
	    {"0", 0, 0},
	    {"10", 0, 0},
	    {"-1", 0, 0},
	};
	for (const Case &c : cases)
	{
		SCOPED_TRACE(c.Mode);
		// Both words start at 5, a value no case expects, so even the zero results prove that the
		// mode wrote them. Modes 10 and -1, outside the known range, clear both words just as mode
		// 0 does.
		Set("compatflags", "5");
		Set("compatflags2", "5");
		Set("compatmode", c.Mode);
		EXPECT_EQ(uint32_t(Int("compatflags")), c.Flags);
		EXPECT_EQ(uint32_t(Int("compatflags2")), c.Flags2);
	}
}

TEST_F(GameRuleCVars, RangeCallbacksCorrectTheValue)
{
	struct Case
	{
		const char *Name;
		const char *Value;
		int Result;
	};
	// The two callbacks correct differently. mouse_capturemode is clamped to 0..2, so -3 becomes 0
	// and 5 becomes 2. vid_rendermode goes to 4 for 7 and -1, but 3 becomes 1 and 2 becomes 0.
	const Case cases[] = {
	    {"vid_rendermode", "7", 4},    {"vid_rendermode", "-1", 4},   {"vid_rendermode", "3", 1},
	    {"vid_rendermode", "2", 0},    {"vid_rendermode", "1", 1},    {"mouse_capturemode", "-3", 0},
	    {"mouse_capturemode", "5", 2}, {"mouse_capturemode", "2", 2},
	};
	for (const Case &c : cases)
	{
		SCOPED_TRACE(std::string(c.Name) + " " + c.Value);
		Set(c.Name, c.Value);
		EXPECT_EQ(Int(c.Name), c.Result);
	}
	// TearDown does not reset these two, so the test puts their defaults back itself.
	Set("vid_rendermode", "4");
	Set("mouse_capturemode", "1");
}

TEST_F(GameRuleCVars, TimeScaleDrivesTheClockWithinItsLimits)
{
	Set("i_timescale", "0.5");
	EXPECT_EQ(TimeScale, 0.5);
	EXPECT_EQ(Printed, "");
	// Too small: the CVar keeps what was typed, the clock its speed.
	Set("i_timescale", "0.01");
	EXPECT_FLOAT_EQ(Var("i_timescale").GetValueAs(CVAR_Float).Float, 0.01f);
	EXPECT_EQ(TimeScale, 0.5);
	EXPECT_EQ(Printed, "Time scale must be at least 0.05!\n");

	// Capture appends, so the earlier message must go before the next one is compared whole.
	Printed.clear();
	GameSessionService.Install(&NetGameSession);
	// The refused change sets the CVar to 1 instead of returning it to the earlier 0.01, while the
	// clock stays at 0.5.
	Set("i_timescale", "2");
	EXPECT_EQ(Var("i_timescale").GetValueAs(CVAR_Float).Float, 1.f);
	EXPECT_EQ(Printed, "Time scale cannot be changed in net games.\n");
	EXPECT_EQ(TimeScale, 0.5);
	GameSessionService.Install(nullptr);
	// The CVar already holds 1 here, yet setting it again must move the clock from 0.5 to 1, so
	// the callback has to run for an unchanged value too.
	Set("i_timescale", "1");
	EXPECT_EQ(TimeScale, 1.0);
}
