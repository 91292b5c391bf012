// The flags of A_WeaponReady in the tarvex program on freedoom2.wad: a ready state that may not
// fire, not be put away or bar switching altogether, and a weapon that fires only on a fresh
// press, with the button held and another weapon chosen as a player would.
#include <gtest/gtest.h>

#include <string>

#include "modrun.h"

namespace
{
	class WeaponReadyBinary : public FModRunTest
	{
	public:
		// MAP01 played with a pistol whose ready state passes `flags` to A_WeaponReady for its
		// first 70 tics (none after), fired with the button held from `press` tics after it is in
		// hand for 40 tics and the fist chosen at `choose` (never when 0).
		testsupport::FCommandResult Play(const std::string &flags, bool noAutoFire, int press, int choose)
		{
			Write("kscript.txt",
			      "version \"4.13\"\n"
			      "class FlagGun : Pistol\n"
			      "{\n"
			      "\tint readyTics;\n"
			      "\tDefault { " +
			          std::string(noAutoFire ? "+WEAPON.NOAUTOFIRE" : "") +
			          " }\n"
			          "\tStates\n"
			          "\t{\n"
			          "\tReady:\n"
			          "\t\tPISG A 1 { invoker.readyTics++; if (invoker.readyTics == 1 && "
			          "(player.cmd.buttons & BT_ATTACK)) Console.Printf(\"held before ready\"); "
			          "A_WeaponReady(invoker.readyTics <= 70 ? " +
			          flags +
			          " : 0); }\n"
			          "\t\tLoop;\n"
			          "\tFire:\n"
			          "\t\tPISG A 4 { Console.Printf(\"fired\"); }\n"
			          "\t\tGoto Ready;\n"
			          "\tDeselect:\n"
			          "\t\tPISG A 1 { if (invoker.readyTics > 0) Console.Printf(\"lowered after %d\", "
			          "invoker.readyTics); invoker.readyTics = 0; A_Lower(); }\n"
			          "\t\tLoop;\n"
			          "\t}\n"
			          "}\n");
			// The gun comes up within 30 tics of its use.
			std::string script = "wait 3; give FlagGun; wait 5; use FlagGun\n";
			if (press > 0)
				script += "wait " + std::to_string(35 + press) + "; +attack\nwait " +
				          std::to_string(75 + press) + "; -attack\n";
			if (choose > 0) script += "wait " + std::to_string(35 + choose) + "; use Fist\n";
			script += "wait 260; quit\n";
			std::ofstream(Home / "run.cfg") << script;
			return Run("-nosound -nomonsters +i_timescale 100000 +map MAP01 -exec run.cfg");
		}

		// The ready tics the gun stood before it went down; -1 when it never did.
		static int LoweredAfter(const std::string &output)
		{
			const size_t at = output.find("lowered after ");
			return at == std::string::npos ? -1 : std::stoi(output.substr(at + 14));
		}
	};

	TEST_F(WeaponReadyBinary, AHeldButtonFiresOnlyWhatTheReadyStateAllows)
	{
		TARVEX_REQUIRE(HaveIwad(), "freedoom2.wad is missing");
		const struct
		{
			const char *Flags;
			bool NoAutoFire;
			bool Fires, FiresAgain;
		} cases[] = {
		    {"0", false, true, true},
		    {"WRF_NOPRIMARY", false, false, false},
		    {"WRF_NOFIRE", false, false, false},
		    // An alternative attack barred leaves the primary one.
		    {"WRF_NOSECONDARY", false, true, true},
		    // A weapon that does not fire on its own fires once a press.
		    {"0", true, true, false},
		};
		for (const auto &c : cases)
		{
			SCOPED_TRACE(std::string(c.Flags) + (c.NoAutoFire ? " NoAutoFire" : ""));
			const testsupport::FCommandResult r = Play(c.Flags, c.NoAutoFire, 5, 0);
			ASSERT_EQ(r.Status, 0) << r.Output;
			const size_t shots = testsupport::CountInOutput(r.Output, "fired\n");
			// The console's waits may pass while a loaded machine holds the game's tics back, so
			// the press can come before the gun is up: a weapon that fires only on a fresh press
			// then stays silent, which is the rule too.
			const bool heldBeforeReady = r.Output.find("held before ready") != std::string::npos;
			EXPECT_EQ(shots > 0, c.Fires && !(c.NoAutoFire && heldBeforeReady)) << r.Output;
			EXPECT_EQ(shots > 1, c.FiresAgain) << r.Output;
		}
	}

	TEST_F(WeaponReadyBinary, AReadyStateThatMayNotBePutAwayKeepsOrDropsTheChoice)
	{
		TARVEX_REQUIRE(HaveIwad(), "freedoom2.wad is missing");
		// Chosen 20 tics after the gun is in hand: at once when it may go, once the flag is gone
		// (after 70 tics) when it may not go now, never when switching is barred.
		const testsupport::FCommandResult free = Play("0", false, 0, 20);
		ASSERT_EQ(free.Status, 0) << free.Output;
		EXPECT_GT(LoweredAfter(free.Output), 0) << free.Output;
		EXPECT_LT(LoweredAfter(free.Output), 50) << free.Output;

		const testsupport::FCommandResult held = Play("WRF_NOSWITCH", false, 0, 20);
		ASSERT_EQ(held.Status, 0) << held.Output;
		EXPECT_EQ(LoweredAfter(held.Output), 71) << held.Output;

		const testsupport::FCommandResult barred = Play("WRF_DISABLESWITCH", false, 0, 20);
		ASSERT_EQ(barred.Status, 0) << barred.Output;
		EXPECT_EQ(LoweredAfter(barred.Output), -1) << barred.Output;
	}
} // namespace
