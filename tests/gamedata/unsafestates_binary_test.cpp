// A DECORATE weapon whose state action reads one of the weapon's own user variables: that action
// runs on the player's body, not on the weapon. The load refuses such a state where the weapon's
// labels lead to it; a state reached only by a jump loses its action, with a message, the first
// time the weapon enters it.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "modrun.h"

namespace
{
	class UnsafeStatesBinary : public FModRunTest
	{
	protected:
		// A pistol with a user variable; `fire` is the Fire state block.
		static std::string Weapon(const std::string &fire)
		{
			return "actor UnsafeGun : Pistol\n{\n"
			       "\tvar int user_shots;\n"
			       "\tstates\n\t{\n"
			       "\tFire:\n" +
			       fire + "\t}\n}\n";
		}
	};

	TEST_F(UnsafeStatesBinary, ALabelReachingTheStateFailsTheLoad)
	{
		TARVEX_REQUIRE(HaveIwad(), "freedoom2.wad is missing");
		Write("DECORATE", Weapon("\t\tPISG A 4 A_JumpIf(user_shots > 2, \"Ready\")\n"
		                         "\t\tPISG B 4\n\t\tGoto Ready\n"));
		const auto r = Run("-nosound -norun");
		EXPECT_NE(r.Status, 57) << r.Output;
		EXPECT_NE(r.Output.find("Unsafe state call in state UnsafeGun.0 which accesses user variables, "
		                        "reached by UnsafeGun.Fire."),
		          std::string::npos)
		    << r.Output;
	}

	TEST_F(UnsafeStatesBinary, AStateReachedByAJumpLosesItsActionOnce)
	{
		TARVEX_REQUIRE(HaveIwad(), "freedoom2.wad is missing");
		Write("DECORATE", Weapon("\t\tPISG A 0 A_Jump(256, \"Count\")\n"
		                         "\t\tGoto Ready\n"
		                         "\tCount:\n"
		                         "\t\tPISG B 4 A_JumpIf(user_shots > 2, \"Ready\")\n"
		                         "\t\tPISG A 4 A_ReFire\n\t\tGoto Ready\n"));
		std::ofstream(Home / "run.cfg") << "wait 3; give UnsafeGun; wait 5; use UnsafeGun; wait 60; +attack; "
		                                   "wait 160; -attack; wait 240; quit\n";
		const auto r = Run("-nosound +i_timescale 100000 +map MAP01 -exec run.cfg");
		ASSERT_EQ(r.Status, 0) << r.Output;
		const std::string message = "Unsafe state call in state UnsafeGun.1d to UnsafeGun.StateFunction.1";
		const size_t at = r.Output.find(message);
		ASSERT_NE(at, std::string::npos) << r.Output;
		EXPECT_NE(r.Output.find(" which accesses user variables. The action function has been removed from "
		                        "this state",
		                        at),
		          std::string::npos)
		    << r.Output;
		// Removed for good: the refire enters the state again, silently.
		EXPECT_EQ(r.Output.find(message, at + 1), std::string::npos) << r.Output;
	}
} // namespace
