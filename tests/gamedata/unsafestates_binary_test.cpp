// A DECORATE weapon whose state action reads one of the weapon's own user variables: that action
// runs on the player's body, not on the weapon. The load refuses such a state where the weapon's
// labels lead to it.
#include <gtest/gtest.h>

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
} // namespace
