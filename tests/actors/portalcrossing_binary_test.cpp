// Actors crossing portals in the running program: one that nothing touches (NOINTERACTION)
// flying through a linked line portal comes out beyond the portal's other side, in the sector
// there, instead of in the closed space behind the portal's wall; one falling through a linked
// floor portal lands in the room below it; a shot whose start is moved past a linked line portal
// starts beyond it; ripper blood thrown past one lands beyond it.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "commandrun.h"
#include "linkedportalrooms.h"
#include "skipunlessci.h"
#include "testfiles.h"
#include "testhome.h"

namespace
{
	// The linked portal rooms with the player in room A.
	std::string PortalRooms()
	{
		return portalrooms::LinkedPortalRooms(
		    "thing { x = 32.0; y = 32.0; type = 1; skill1 = true; skill2 = true; "
		    "skill3 = true; skill4 = true; skill5 = true; single = true; }\n");
	}

	const char *const DropProbe = R"(version "4.13"
class Dropper : Actor
{
	Default { Radius 8; Height 16; }
	States { Spawn: TNT1 A -1; Stop; }
}
class DropProbe : EventHandler
{
	Actor dropper;

	override void WorldTick()
	{
		if (level.maptime == 2) dropper = Actor.Spawn("Dropper", (1064, 64, 140));
		if (level.maptime == 40)
			Console.Printf("dropper %d,%d,%d in sector %d", int(dropper.pos.x), int(dropper.pos.y), int(dropper.pos.z),
			               dropper.CurSector.Index());
	}
}
)";

	// tarvex on MAP01 of `map` with the probe add-on `kscript`, whose event handler is `handler`.
	testsupport::FCommandResult RunProbe(const char *prefix, const std::string &map, const char *kscript,
	                                     const char *handler, const char *commands)
	{
		const std::filesystem::path home = testsupport::MakeHome(prefix);
		testsupport::WriteWad(home / "portals.wad", {{"MAP01", ""}, {"TEXTMAP", map}, {"ENDMAP", ""}});
		std::filesystem::create_directories(home / "probe");
		std::ofstream(home / "probe/KSCRIPT") << kscript;
		std::ofstream(home / "probe/MAPINFO") << "gameinfo { AddEventHandlers = \"" << handler << "\" }\n";
		std::ofstream(home / "run.cfg") << commands;
		const auto r = testsupport::FProgramRun(
		                   "-nosound -iwad freedoom2.wad -file portals.wad probe +map MAP01 -exec run.cfg")
		                   .Home(home)
		                   .Run();
		std::filesystem::remove_all(home);
		return r;
	}

	const char *const DriftProbe = R"(version "4.13"
class Drifter : Actor
{
	Default { +NOINTERACTION }
	States { Spawn: TNT1 A -1; Stop; }
	override void Tick()
	{
		Super.Tick();
		Console.Printf("drifter %d,%d,%d in sector %d", int(pos.x), int(pos.y), int(pos.z), CurSector.Index());
		Destroy();
	}
}
class DriftProbe : EventHandler
{
	override void WorldTick()
	{
		if (level.maptime != 2) return;
		let drifter = Actor.Spawn("Drifter", (120, 64, 32));
		drifter.Vel = (16, 0, 2);
	}
}
)";

	// A wide actor stands against A's portal wall, its box reaching 20 units into B; a small one
	// is put in B where it would overlap that part, and once well clear of it. The small one's
	// own box stays 17 units short of the portal, so only the wide one's links on B's side can
	// tell it that the place is taken.
	const char *const ReachProbe = R"(version "4.13"
class WideBlocker : Actor
{
	Default { Radius 48; Height 56; +SOLID; }
	States { Spawn: TNT1 A -1; Stop; }
}
class SmallProbe : Actor
{
	Default { Radius 8; Height 16; +SOLID; }
	States { Spawn: TNT1 A -1; Stop; }
}
class ReachProbe : EventHandler
{
	override void WorldTick()
	{
		if (level.maptime != 2) return;
		Actor.Spawn("WideBlocker", (100, 64, 0));
		let near = Actor.Spawn("SmallProbe", (1025, 64, 0));
		let far = Actor.Spawn("SmallProbe", (1060, 64, 0));
		Console.Printf("near free %d, far free %d", near.TestMobjLocation(), far.TestMobjLocation());
	}
}
)";

	// A shooter 8 units before A's portal wall fires east with its start moved 20 units forward,
	// and north with a rail that starts 20 units to its right: both starts lie beyond the portal,
	// in B, and the shots end on B's walls.
	const char *const OffsetShotProbe = R"(version "4.13"
class SpotPuff : Actor
{
	Default { +NOINTERACTION +ALWAYSPUFF +PUFFONACTORS }
	States { Spawn: TNT1 A 1; Stop; }
	override void PostBeginPlay()
	{
		Super.PostBeginPlay();
		Console.Printf("puff at %d,%d", int(pos.x), int(pos.y));
	}
}
class OffsetShooter : Actor
{
	Default { Radius 4; Height 16; }
	States { Spawn: TNT1 A -1; Stop; }
}
class OffsetShotProbe : EventHandler
{
	override void WorldTick()
	{
		if (level.maptime != 2) return;
		let shooter = Actor.Spawn("OffsetShooter", (120, 64, 0));
		FLineTraceData data;
		shooter.LineTrace(0, 2000, 0, 0, 32, 20, 0, data);
		Console.Printf("trace ends at %d in sector %d", int(data.HitLocation.x), data.HitSector.Index());
		shooter.LineAttack(0, 2000, 0, 0, 'None', "SpotPuff", 0, null, 32, 20, 0);
		shooter.angle = 90;
		FRailParams rail;
		rail.puff = "SpotPuff";
		rail.offset_xy = 20;
		rail.distance = 2000;
		rail.sparsity = 1;
		rail.drift = 1;
		rail.SpiralOffset = 270;
		shooter.RailAttack(rail);
	}
}
)";

	// The player in A shoots east through the portal at a thin target standing 4 units beyond B's
	// portal wall; its blood says where the shot's bleed point lies.
	const char *const BleedProbe = R"(version "4.13"
class BleedTarget : Actor
{
	Default { Radius 2; Height 56; Health 1000; +SHOOTABLE; +SOLID; BloodType "BleedMark"; }
	States { Spawn: TNT1 A -1; Stop; }
}
class BleedMark : Actor
{
	Default { +NOBLOCKMAP; +NOGRAVITY; }
	States { Spawn: TNT1 A -1; Stop; }
	override void BeginPlay()
	{
		Super.BeginPlay();
		Console.Printf("blood at %d,%d in sector %d", int(pos.x), int(pos.y), CurSector.Index());
	}
}
class BleedProbe : EventHandler
{
	override void WorldTick()
	{
		if (level.maptime == 2) Actor.Spawn("BleedTarget", (1004, 32, 0));
		if (level.maptime == 3) players[0].mo.LineAttack(0, 2048, 0, 10, 'Hitscan', "BulletPuff");
	}
}
)";
} // namespace

TEST(PortalCrossingBinary, AnActorReachingThroughALinkedLinePortalBlocksTheFarSide)
{
	const std::string iwad = std::string(TARVEX_TEST_DATA_DIR) + "/freedoom2.wad";
	TARVEX_REQUIRE(std::filesystem::exists(iwad), iwad << " is missing");
	const auto r = RunProbe("tarvex_reachportal_", PortalRooms(), ReachProbe, "ReachProbe", "wait 6; quit\n");
	EXPECT_EQ(r.Status, 0) << r.Output;
	// Seen from B the wide one stands at x 972: 53 from the near probe (less than 48 + 8), 88 from
	// the far one.
	EXPECT_NE(r.Output.find("near free 0, far free 1\n"), std::string::npos) << r.Output;
}

TEST(PortalCrossingBinary, ADrifterThroughALinkedLinePortalComesOutBeyondIt)
{
	const std::string iwad = std::string(TARVEX_TEST_DATA_DIR) + "/freedoom2.wad";
	TARVEX_REQUIRE(std::filesystem::exists(iwad), iwad << " is missing");
	const auto r = RunProbe("tarvex_driftportal_", PortalRooms(), DriftProbe, "DriftProbe", "wait 6; quit\n");
	EXPECT_EQ(r.Status, 0) << r.Output;
	// 120 + 16 is 8 past the portal at x 128: 8 past B's wall at x 1000.
	EXPECT_NE(r.Output.find("drifter 1008,64,34 in sector 2\n"), std::string::npos) << r.Output;
}

TEST(PortalCrossingBinary, AnActorFallingThroughALinkedFloorPortalLandsInTheRoomBelow)
{
	const std::string iwad = std::string(TARVEX_TEST_DATA_DIR) + "/freedoom2.wad";
	TARVEX_REQUIRE(std::filesystem::exists(iwad), iwad << " is missing");
	const auto r = RunProbe("tarvex_dropportal_", portalrooms::StackedRooms(), DropProbe, "DropProbe",
	                        "wait 45; quit\n");
	EXPECT_EQ(r.Status, 0) << r.Output;
	// Dropped 12 above U's floor, which is L's ceiling seen from above: it falls into L, 1000 west.
	EXPECT_NE(r.Output.find("dropper 64,64,0 in sector 0\n"), std::string::npos) << r.Output;
}

TEST(PortalCrossingBinary, AShotWhoseStartIsMovedPastALinkedLinePortalStartsBeyondIt)
{
	const std::string iwad = std::string(TARVEX_TEST_DATA_DIR) + "/freedoom2.wad";
	TARVEX_REQUIRE(std::filesystem::exists(iwad), iwad << " is missing");
	const auto r =
	    RunProbe("tarvex_offsetshot_", PortalRooms(), OffsetShotProbe, "OffsetShotProbe", "wait 6; quit\n");
	EXPECT_EQ(r.Status, 0) << r.Output;
	// 120 + 20 is 12 past the portal at x 128: 12 past B's west wall, from where the shots run
	// to B's east wall (x 1128; a puff 4 units before it) and to its north wall (y 128).
	for (const char *line : {"trace ends at 1128 in sector 2\n", "puff at 1124,64\n", "puff at 1012,128\n"})
		EXPECT_NE(r.Output.find(line), std::string::npos) << line << r.Output;
}

// Under compat_hitscan a hit actor bleeds 10 units back along the shot: from a hit 4 units past
// B's portal wall that point lies back through the portal, in room A.
TEST(PortalCrossingBinary, ABleedPointMovedBackThroughALinkedLinePortalLiesOnItsNearSide)
{
	const std::string iwad = std::string(TARVEX_TEST_DATA_DIR) + "/freedoom2.wad";
	TARVEX_REQUIRE(std::filesystem::exists(iwad), iwad << " is missing");
	const auto r = RunProbe("tarvex_bleedportal_", PortalRooms(), BleedProbe, "BleedProbe",
	                        "compat_hitscan 1\nwait 10; quit\n");
	EXPECT_EQ(r.Status, 0) << r.Output;
	// The hit at x 1004, 10 back: 994 seen from B (the closed space behind its wall), 122 in A.
	EXPECT_NE(r.Output.find("blood at 122,32 in sector 0\n"), std::string::npos) << r.Output;
}

namespace
{
	// A ripping missile stands half a unit before A's portal wall and bleeds its victim forty
	// times; each drop of blood lands up to 16 units to either side, so about half of them fall
	// past the portal line.
	const char *const RipperBloodProbe = R"(version "4.13"
class RipVictim : Actor
{
	Default { Radius 8; Height 56; Health 1000; +SHOOTABLE; BloodType "RipDrop"; }
	States { Spawn: TNT1 A -1; Stop; }
}
class RipDrop : Actor
{
	Default { +NOBLOCKMAP; +NOGRAVITY; }
	States { Spawn: TNT1 A -1; Stop; }
	override void BeginPlay()
	{
		Super.BeginPlay();
		Console.Printf("drop in sector %d", CurSector.Index());
	}
}
class RipMissile : Actor
{
	Default { Radius 4; Height 8; +MISSILE; +RIPPER; +NOGRAVITY; }
	States { Spawn: TNT1 A -1; Stop; }
}
class RipperBloodProbe : EventHandler
{
	override void WorldTick()
	{
		if (level.maptime != 2) return;
		let victim = Actor.Spawn("RipVictim", (64, 32, 0));
		let missile = Actor.Spawn("RipMissile", (127.5, 64, 32));
		for (int i = 0; i < 40; i++) missile.RipperBlood(victim);
	}
}
)";
} // namespace

// Ripper blood thrown past a linked line portal lands beyond its other side, in B, never in the
// closed space behind A's portal wall.
TEST(PortalCrossingBinary, RipperBloodThrownPastALinkedLinePortalLandsBeyondIt)
{
	const std::string iwad = std::string(TARVEX_TEST_DATA_DIR) + "/freedoom2.wad";
	TARVEX_REQUIRE(std::filesystem::exists(iwad), iwad << " is missing");
	const auto r = RunProbe("tarvex_ripperblood_", PortalRooms(), RipperBloodProbe, "RipperBloodProbe",
	                        "wait 4; quit\n");
	EXPECT_EQ(r.Status, 0) << r.Output;
	auto count = [&](const std::string &line)
	{
		size_t n = 0;
		for (size_t at = r.Output.find(line); at != std::string::npos; at = r.Output.find(line, at + 1))
			n++;
		return n;
	};
	EXPECT_EQ(count("drop in sector 1\n"), 0u) << r.Output;
	EXPECT_GT(count("drop in sector 2\n"), 0u) << r.Output;
	EXPECT_EQ(count("drop in sector 0\n") + count("drop in sector 2\n"), 40u) << r.Output;
}

namespace
{
	// The portal rooms with interactive (not linked) portals that align the floors, and room B
	// (with the space behind its wall) 64 units higher than room A: crossing from A to B lifts
	// whatever goes through by 64.
	std::string RaisedInteractiveRooms()
	{
		std::string map = PortalRooms();
		for (const char *from : {"arg0 = 2; arg2 = 3;", "arg0 = 1; arg2 = 3;"})
		{
			const size_t at = map.find(from);
			EXPECT_NE(at, std::string::npos) << from;
			if (at != std::string::npos)
				map.replace(at, strlen(from), std::string(from, 9) + " arg2 = 2; arg3 = 1;");
		}
		// Sectors 2 and 3 are the third and fourth sector blocks.
		size_t at = 0;
		for (int i = 0; i < 4; i++)
		{
			at = map.find("sector { heightfloor = 0; heightceiling = 128;", at);
			EXPECT_NE(at, std::string::npos);
			if (at == std::string::npos) break;
			if (i >= 2) map.replace(at, 46, "sector { heightfloor = 64; heightceiling = 192;");
			at++;
		}
		return map;
	}

	const char *const EyeProbe = R"(version "4.13"
class EyeProbe : EventHandler
{
	override void WorldTick()
	{
		if (level.maptime != 3) return;
		let mo = players[consoleplayer].mo;
		mo.SetOrigin((100, 64, 0), false);
		int before = int(players[consoleplayer].viewz - mo.pos.z);
		bool moved = mo.TryMove((140, 64), 0);
		Console.Printf("moved %d to %d,%d in sector %d, eye %d above the feet before and %d after", moved,
		               int(mo.pos.x), int(mo.pos.z), mo.CurSector.Index(), before,
		               int(players[consoleplayer].viewz - mo.pos.z));
	}
}
)";
} // namespace

// The eye of this tic was placed before the body went through: it must go up with the body, or
// the frame shows room B from room A's height.
TEST(PortalCrossingBinary, ThePlayersEyeRisesWithTheBodyThroughAPortalThatLiftsIt)
{
	const std::string iwad = std::string(TARVEX_TEST_DATA_DIR) + "/freedoom2.wad";
	TARVEX_REQUIRE(std::filesystem::exists(iwad), iwad << " is missing");
	const auto r =
	    RunProbe("tarvex_portaleye_", RaisedInteractiveRooms(), EyeProbe, "EyeProbe", "wait 6; quit\n");
	EXPECT_EQ(r.Status, 0) << r.Output;
	// 140 is 12 past the portal at x 128: 12 past B's wall at x 1000, on B's floor.
	EXPECT_NE(r.Output.find("moved 1 to 1012,64 in sector 2, eye 41 above the feet before and 41 after\n"),
	          std::string::npos)
	    << r.Output;
}
