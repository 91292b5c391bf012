// The cheat gate and its wiring: the installed game session reaches it, so a CVar with the cheat
// flag is refused by it.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "framework/console/cvars.h"
#include "game/cheatgate.h"
#include "game/sessionanswers.h"
#include "game/gameservices.h"
#include "framework/utility/printf.h"
#include "framework/utility/services/gamesessionservice.h"
#include "framework/utility/services/netcommandservice.h"
#include "declaredcvars.h"

namespace
{
	class CheatGate : public ::testing::Test
	{
	protected:
		PrintStringFunc OldPrint = nullptr;
		static inline std::string Printed;
		static int Capture(int, const char *text)
		{
			Printed += text;
			return int(strlen(text));
		}

		void SetUp() override
		{
			testsupport::RegisterDeclaredCVarsOnce();
			OldPrint = SetPrintStringHook(Capture);
			Printed.clear();
			// Not in deathmatch, whatever an earlier test left the rule at.
			if (FBaseCVar *deathmatch = FindConsoleVariable("deathmatch")) deathmatch->SetValue("0");
		}
		void TearDown() override
		{
			SetPrintStringHook(OldPrint);
			FindConsoleVariable("cl_blockcheats")->SetValue("0");
			FindConsoleVariable("sv_cheats")->SetValue("0");
			if (FBaseCVar *deathmatch = FindConsoleVariable("deathmatch")) deathmatch->SetValue("0");
			GameSessionService.Install(nullptr);
			NetCommandService.Install(nullptr);
		}
	};
} // namespace

TEST_F(CheatGate, BlockCheatsRefusesWithOrWithoutAMessage)
{
	struct Case
	{
		const char *Block;
		bool Print;
		bool Refused;
		const char *Message;
	};
	const Case cases[] = {
	    {"0", true, false, ""},
	    {"1", true, true, "cl_blockcheats is turned on and disabled this command.\n"},
	    {"1", false, true, ""},
	    {"2", true, true, ""},
	};
	for (const Case &c : cases)
	{
		FindConsoleVariable("cl_blockcheats")->SetValue(c.Block);
		Printed.clear();
		EXPECT_EQ(C_CheatsBlocked(c.Print, false), c.Refused) << c.Block;
		EXPECT_EQ(Printed, c.Message) << c.Block;
	}
}

TEST_F(CheatGate, DeathmatchNeedsSvCheats)
{
	// The declared rule where an earlier test registered it: one made in its place would take the
	// name away with it when it goes.
	FBaseCVar *deathmatch = FindConsoleVariable("deathmatch");
	std::unique_ptr<FBaseCVar> made;
	if (deathmatch == nullptr) made.reset(deathmatch = C_CreateCVar("deathmatch", CVAR_Int, 0));
	ASSERT_NE(deathmatch, nullptr);
	deathmatch->SetValue("1");
	EXPECT_TRUE(C_CheatsBlocked(true, false));
	EXPECT_EQ(Printed, "sv_cheats must be true to enable this command.\n");
	FindConsoleVariable("sv_cheats")->SetValue("1");
	EXPECT_FALSE(C_CheatsBlocked(true, false));
}

TEST_F(CheatGate, TheInstalledSessionReachesTheGate)
{
	D_InstallGameServices();
	ASSERT_FALSE(GameSessionService.IsNull());
	FindConsoleVariable("cl_blockcheats")->SetValue("1");
	std::unique_ptr<FBaseCVar> cheat(C_CreateCVar("cheatgate_test_cheat", CVAR_Int, CVF_Cheat));
	ASSERT_NE(cheat, nullptr);
	cheat->SetFromConsole("5");
	EXPECT_EQ(CVar_ToInt(cheat->GetValueAs(CVAR_Int), CVAR_Int), 0);
	EXPECT_EQ(Printed, "cl_blockcheats is turned on and disabled this command.\n");
	EXPECT_TRUE(GameSessionService->CheckCheatmode(false, false));
}
