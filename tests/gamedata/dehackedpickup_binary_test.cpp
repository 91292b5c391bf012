// A pickup a DeHackEd patch changed, in the running program: the patch makes a DehackedPickup
// class that replaces the item, and touching it gives the item its sprite shows.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "commandrun.h"
#include "skipunlessci.h"
#include "testhome.h"

namespace
{
	// At tic 3 the player is hurt to 50 health and touches a Medikit spawned (with replacement)
	// at its feet; at tic 6 its health and what it carries are printed.
	const char *const ProbeMod = R"(version "4.13"
class DehPickProbe : Thinker
{
	override void Tick()
	{
		let pawn = PlayerPawn(ThinkerIterator.Create("PlayerPawn").Next());
		if (pawn == null) return;
		if (level.maptime == 3)
		{
			pawn.DamageMobj(null, null, 50, 'None');
			let item = Actor.Spawn("Medikit", pawn.pos, ALLOW_REPLACE);
			Console.Printf("dehpick spawned %s health %d", item.GetClassName(), pawn.health);
			item.Touch(pawn);
		}
		if (level.maptime == 6)
		{
			String inv = "";
			for (Actor held = pawn.Inv; held != null; held = held.Inv)
				inv.AppendFormat(" %s", held.GetClassName());
			Console.Printf("dehpick after health %d inv%s", pawn.health, inv);
		}
	}
}
class DehPickStarter : TechPillar replaces TechPillar
{
	override void BeginPlay()
	{
		Super.BeginPlay();
		if (ThinkerIterator.Create("DehPickProbe").Next() == null) new("DehPickProbe");
	}
}
)";

	// A patch that changes only the Medikit's Thing entry (thing 55) makes DehackedPickup0 stand
	// in for it: touched, it heals as the medikit does, with the medikit's message, and nothing
	// named DehackedPickup is carried. A patch that gives the medikit's frame (841) the stimpack's
	// sprite (68) makes it heal as a stimpack.
	TEST(DehackedPickupBinary, AChangedPickupGivesTheItemItsSpriteShows)
	{
		TARVEX_REQUIRE(std::filesystem::exists(TARVEX_TEST_DATA_DIR "/freedoom2.wad"),
		               "freedoom2.wad is missing");
		const std::filesystem::path home = testsupport::MakeHome("tarvex_dehpickup_");
		std::filesystem::create_directories(home / "probe");
		std::ofstream(home / "probe/KSCRIPT") << ProbeMod;
		const std::string head = "Patch File for DeHackEd v3.0\nDoom version = 21\nPatch format = 6\n\n";
		std::ofstream(home / "medi.deh") << head << "Thing 55\nHeight = 20\n";
		std::ofstream(home / "stim.deh") << head << "Frame 841\nSprite number = 68\n";
		std::ofstream(home / "run.cfg") << "wait 10; quit\n";
		auto run = [&](const std::string &patch)
		{
			return testsupport::FProgramRun("-nosound -iwad freedoom2.wad -file probe " + patch +
			                                " +i_timescale 100000 +map MAP01 -exec run.cfg")
			    .Home(home)
			    .Run();
		};
		const auto plain = run("");
		const auto medi = run("-deh medi.deh");
		const auto stim = run("-deh stim.deh");
		ASSERT_EQ(plain.Status, 0) << plain.Output;
		ASSERT_EQ(medi.Status, 0) << medi.Output;
		ASSERT_EQ(stim.Status, 0) << stim.Output;

		EXPECT_NE(plain.Output.find("dehpick spawned Medikit health 50"), std::string::npos) << plain.Output;
		EXPECT_NE(plain.Output.find("dehpick after health 75 inv"), std::string::npos) << plain.Output;

		EXPECT_NE(medi.Output.find("dehpick spawned DehackedPickup0 health 50"), std::string::npos)
		    << medi.Output;
		EXPECT_NE(medi.Output.find("Picked up a large health pack."), std::string::npos) << medi.Output;
		EXPECT_NE(medi.Output.find("dehpick after health 75 inv"), std::string::npos) << medi.Output;
		EXPECT_EQ(medi.Output.find(" DehackedPickup0", medi.Output.find("dehpick after")), std::string::npos)
		    << medi.Output;

		EXPECT_NE(stim.Output.find("dehpick spawned DehackedPickup0 health 50"), std::string::npos)
		    << stim.Output;
		EXPECT_NE(stim.Output.find("Picked up a small health pack."), std::string::npos) << stim.Output;
		EXPECT_NE(stim.Output.find("dehpick after health 60 inv"), std::string::npos) << stim.Output;
		if (!HasFailure()) std::filesystem::remove_all(home);
	}
	// Spawns a Soulsphere (with replacement) in front of the player at tic 3.
	const char *const LightMod = R"(version "4.13"
class DehLightProbe : Thinker
{
	override void Tick()
	{
		let pawn = PlayerPawn(ThinkerIterator.Create("PlayerPawn").Next());
		if (pawn == null || level.maptime != 3) return;
		let item = Actor.Spawn("Soulsphere", pawn.pos + (64, 0, 0), ALLOW_REPLACE);
		Console.Printf("dehlight spawned %s", item.GetClassName());
	}
}
class DehLightStarter : TechPillar replaces TechPillar
{
	override void BeginPlay()
	{
		Super.BeginPlay();
		if (ThinkerIterator.Create("DehLightProbe").Next() == null) new("DehLightProbe");
	}
}
)";

	// The base archive's render definitions give the Soulsphere's frames a light. A patch that
	// changes the Soulsphere's Thing entry (thing 56) makes DehackedPickup0 stand in for it, and
	// the stand-in keeps the light: the map's soulsphere and the spawned one both glow.
	TEST(DehackedPickupBinary, AChangedPickupKeepsTheFrameLightsOfItsItem)
	{
		TARVEX_REQUIRE(std::filesystem::exists(TARVEX_TEST_DATA_DIR "/freedoom2.wad"),
		               "freedoom2.wad is missing");
		const std::filesystem::path home = testsupport::MakeHome("tarvex_dehlight_");
		std::filesystem::create_directories(home / "probe");
		std::ofstream(home / "probe/KSCRIPT") << LightMod;
		std::ofstream(home / "soul.deh")
		    << "Patch File for DeHackEd v3.0\nDoom version = 21\nPatch format = 6\n\nThing 56\nHeight = 20\n";
		std::ofstream(home / "run.cfg") << "wait 8; listlights; quit\n";
		auto run = [&](const std::string &patch)
		{
			return testsupport::FProgramRun("-nosound -iwad freedoom2.wad -file probe " + patch +
			                                " +i_timescale 100000 +map MAP01 -exec run.cfg")
			    .Home(home)
			    .Run();
		};
		auto count = [](const std::string &text, const std::string &what)
		{
			int n = 0;
			for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
				n++;
			return n;
		};
		const auto plain = run("");
		const auto soul = run("-deh soul.deh");
		ASSERT_EQ(plain.Status, 0) << plain.Output;
		ASSERT_EQ(soul.Status, 0) << soul.Output;
		EXPECT_NE(plain.Output.find("dehlight spawned Soulsphere"), std::string::npos) << plain.Output;
		EXPECT_EQ(count(plain.Output, "Soulsphere at ("), 2) << plain.Output;
		EXPECT_NE(soul.Output.find("dehlight spawned DehackedPickup0"), std::string::npos) << soul.Output;
		EXPECT_EQ(count(soul.Output, "DehackedPickup0 at ("), 2) << soul.Output;
		EXPECT_EQ(count(soul.Output, "Soulsphere at ("), 0) << soul.Output;
		if (!HasFailure()) std::filesystem::remove_all(home);
	}
	// With weapon stay (dmflags 4) the player touches a Shotgun spawned (with replacement) at its
	// feet at tics 3 and 5; the shells it carries are printed after each touch.
	const char *const StayMod = R"(version "4.13"
class DehStayProbe : Thinker
{
	Actor gun;
	override void Tick()
	{
		let pawn = PlayerPawn(ThinkerIterator.Create("PlayerPawn").Next());
		if (pawn == null) return;
		if (level.maptime == 3) gun = Actor.Spawn("Shotgun", pawn.pos, ALLOW_REPLACE);
		if (level.maptime == 3 || level.maptime == 5)
		{
			gun.Touch(pawn);
			Console.Printf("dehstay %d %s shells %d lying %d", level.maptime, gun.GetClassName(),
			               pawn.CountInv("Shell"), !gun.IsDestroyed());
		}
	}
}
class DehStayStarter : TechPillar replaces TechPillar
{
	override void BeginPlay()
	{
		Super.BeginPlay();
		if (ThinkerIterator.Create("DehStayProbe").Next() == null) new("DehStayProbe");
	}
}
)";

	// A patched Shotgun (thing 78) stands for the shotgun and stays as a placed weapon does under
	// weapon stay: the first touch gives the shotgun with its shells, a second one nothing, as the
	// plain shotgun does.
	TEST(DehackedPickupBinary, AStayingWeaponItStandsForIsGivenOncePerPlayer)
	{
		TARVEX_REQUIRE(std::filesystem::exists(TARVEX_TEST_DATA_DIR "/freedoom2.wad"),
		               "freedoom2.wad is missing");
		const std::filesystem::path home = testsupport::MakeHome("tarvex_dehstay_");
		std::filesystem::create_directories(home / "probe");
		std::ofstream(home / "probe/KSCRIPT") << StayMod;
		std::ofstream(home / "gun.deh")
		    << "Patch File for DeHackEd v3.0\nDoom version = 21\nPatch format = 6\n\nThing 78\nHeight = 20\n";
		std::ofstream(home / "run.cfg") << "wait 8; quit\n";
		auto run = [&](const std::string &patch)
		{
			return testsupport::FProgramRun("-nosound -nomonsters -iwad freedoom2.wad -file probe " + patch +
			                                " +dmflags 4 +i_timescale 100000 +map MAP01 -exec run.cfg")
			    .Home(home)
			    .Run();
		};
		const auto plain = run("");
		const auto gun = run("-deh gun.deh");
		ASSERT_EQ(plain.Status, 0) << plain.Output;
		ASSERT_EQ(gun.Status, 0) << gun.Output;
		EXPECT_NE(plain.Output.find("dehstay 3 Shotgun shells 8 lying 1"), std::string::npos) << plain.Output;
		EXPECT_NE(plain.Output.find("dehstay 5 Shotgun shells 8 lying 1"), std::string::npos) << plain.Output;
		EXPECT_NE(gun.Output.find("dehstay 3 DehackedPickup0 shells 8 lying 1"), std::string::npos)
		    << gun.Output;
		EXPECT_NE(gun.Output.find("dehstay 5 DehackedPickup0 shells 8 lying 1"), std::string::npos)
		    << gun.Output;
		if (!HasFailure()) std::filesystem::remove_all(home);
	}
} // namespace
