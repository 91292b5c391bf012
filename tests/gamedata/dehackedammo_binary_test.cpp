// The ammunition use of the DeHackEd tables' weapons in the running program: after the patches,
// a weapon whose use no patch gave takes what its attacks take.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "commandrun.h"
#include "skipunlessci.h"
#include "testhome.h"

namespace
{
	// The bullets carried and the weapon's AmmoUse1 at tics 2 and 60.
	const char *const ProbeMod = R"(version "4.13"
class DehAmmoProbe : Thinker
{
	override void Tick()
	{
		let pawn = PlayerPawn(ThinkerIterator.Create("PlayerPawn").Next());
		if (pawn == null || (level.maptime != 2 && level.maptime != 60)) return;
		let w = Weapon(pawn.player.ReadyWeapon);
		Console.Printf("dehammo %d clip %d use %d", level.maptime, pawn.CountInv("Clip"), w != null ? w.AmmoUse1 : -1);
	}
}
class DehAmmoStarter : TechPillar replaces TechPillar
{
	override void BeginPlay()
	{
		Super.BeginPlay();
		if (ThinkerIterator.Create("DehAmmoProbe").Next() == null) new("DehAmmoProbe");
	}
}
)";

	int ClipAt(const std::string &output, int tic, int &use)
	{
		const std::string head = "dehammo " + std::to_string(tic) + " clip ";
		const size_t at = output.find(head);
		if (at == std::string::npos) return -1;
		int clip = -1;
		use = -1;
		sscanf(output.c_str() + at + head.size(), "%d use %d", &clip, &use);
		return clip;
	}

	// A patch sends the pistol's first Fire frame (13) back to its Ready frame (10) and has it
	// jump to the firing frame (14) by a code pointer: the Fire chain meets no attack, so the
	// pistol's AmmoUse1 becomes 0, yet its attack still takes its bullet per shot.
	TEST(DehackedAmmoBinary, AnAttackAPatchHidFromTheFireChainStillTakesItsAmmunition)
	{
		TARVEX_REQUIRE(std::filesystem::exists(TARVEX_TEST_DATA_DIR "/freedoom2.wad"),
		               "freedoom2.wad is missing");
		const std::filesystem::path home = testsupport::MakeHome("tarvex_dehammo_");
		std::filesystem::create_directories(home / "probe");
		std::ofstream(home / "probe/KSCRIPT") << ProbeMod;
		std::ofstream(home / "jump.deh")
		    << "Patch File for DeHackEd v3.0\nDoom version = 21\nPatch format = 6\n\n"
		       "Frame 13\nNext frame = 10\nUnknown 1 = 14\nUnknown 2 = 256\n\n"
		       "[CODEPTR]\nFrame 13 = RandomJump\n";
		std::ofstream(home / "run.cfg") << "wait 5; +attack; wait 50; -attack; wait 20; quit\n";
		auto run = [&](const std::string &patch)
		{
			return testsupport::FProgramRun("-nosound -nomonsters -iwad freedoom2.wad -file probe " + patch +
			                                " +i_timescale 100000 +map MAP01 -exec run.cfg")
			    .Home(home)
			    .Run();
		};
		const auto plain = run("");
		const auto patched = run("-deh jump.deh");
		ASSERT_EQ(plain.Status, 0) << plain.Output;
		ASSERT_EQ(patched.Status, 0) << patched.Output;
		int use = -1;
		EXPECT_EQ(ClipAt(plain.Output, 2, use), 50) << plain.Output;
		EXPECT_EQ(use, 1);
		const int plainLeft = ClipAt(plain.Output, 60, use);
		EXPECT_GE(plainLeft, 40) << plain.Output;
		EXPECT_LT(plainLeft, 50) << plain.Output;
		EXPECT_EQ(ClipAt(patched.Output, 2, use), 50) << patched.Output;
		EXPECT_EQ(use, 0) << patched.Output;
		const int patchedLeft = ClipAt(patched.Output, 60, use);
		EXPECT_GE(patchedLeft, 40) << patched.Output;
		EXPECT_LT(patchedLeft, 50) << patched.Output;
		if (!HasFailure()) std::filesystem::remove_all(home);
	}
} // namespace
