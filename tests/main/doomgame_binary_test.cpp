// The Doom game of the base archive in the running program: its classes compile, every thing
// number Freedoom's maps use names one of them, a level runs with them, and the pickups give the
// original amounts up to the original limits.
#include <gtest/gtest.h>

#include "commandrun.h"
#include "skipunlessci.h"
#include "testhome.h"
#include "roommap.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <unistd.h>

namespace
{
	class DoomGameBinary : public ::testing::Test
	{
	protected:
		std::filesystem::path Home;

		void SetUp() override
		{
			for (const char *wad : {"freedoom1.wad", "freedoom2.wad", "freedm.wad"})
			{
				const std::string path = std::string(TARVEX_TEST_DATA_DIR "/") + wad;
				TARVEX_REQUIRE(std::filesystem::exists(path), path << " is missing");
			}
			Home = testsupport::MakeHome("tarvex_doom_");
		}
		void TearDown() override { std::filesystem::remove_all(Home); }

		// The program with `args`, then the console commands of `script` when there are any.
		testsupport::FCommandResult Run(const std::string &args, const std::string &script = "")
		{
			std::ofstream(Home / "run.cfg") << script << "\n";
			const std::string exec = script.empty() ? "" : " -exec run.cfg";
			return testsupport::FProgramRun("-nosound " + args + exec).Home(Home).Run();
		}

		void WriteMod(const std::string &folder, const std::string &kscript)
		{
			std::filesystem::create_directories(Home / folder);
			std::ofstream(Home / folder / "KSCRIPT") << kscript;
		}
	};

	// The thing numbers of every map of a Doom-format WAD.
	std::set<int> ThingNumbers(const std::string &path)
	{
		std::ifstream in(path, std::ios::binary);
		const std::string wad((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
		auto read32 = [&](size_t at)
		{
			uint32_t v = 0;
			for (int i = 3; i >= 0; i--)
				v = (v << 8) | uint8_t(wad[at + i]);
			return v;
		};
		auto read16 = [&](size_t at)
		{ return int16_t(uint16_t(uint8_t(wad[at]) | uint8_t(wad[at + 1]) << 8)); };
		std::set<int> numbers;
		const uint32_t count = read32(4), dir = read32(8);
		for (uint32_t i = 0; i < count; i++)
		{
			const size_t entry = dir + 16 * size_t(i);
			if (std::strncmp(wad.data() + entry + 8, "THINGS", 8) != 0) continue;
			const uint32_t pos = read32(entry), size = read32(entry + 4);
			for (uint32_t t = 0; t + 10 <= size; t += 10)
				numbers.insert(read16(pos + t + 6));
		}
		return numbers;
	}

	TEST_F(DoomGameBinary, TheBaseArchiveCompilesWithTheDoomClasses)
	{
		const auto r = Run("-iwad freedoom2.wad -norun");
		EXPECT_EQ(r.Status, 57) << r.Output;
		EXPECT_EQ(r.Output.find("rror"), std::string::npos) << r.Output;
	}

	// The thing-spawning specials' numbers name the Doom classes, each of them one that exists.
	TEST_F(DoomGameBinary, SpawnNumbersNameTheDoomClasses)
	{
		const auto r = Run("-iwad freedoom2.wad +dumpspawnables +quit");
		ASSERT_EQ(r.Status, 0) << r.Output;
		std::map<int, std::string> listed;
		std::istringstream in(r.Output);
		for (std::string line; std::getline(in, line);)
		{
			std::istringstream fields(line);
			int number = 0;
			std::string name, rest;
			if ((fields >> number >> name) && !(fields >> rest)) listed[number] = name;
		}
		const std::map<int, std::string> expected = {
		    {1, "ShotgunGuy"}, {4, "ZombieMan"},  {5, "DoomImp"},    {11, "Clip"},
		    {31, "BFG9000"},   {85, "BlueCard"},  {111, "Archvile"}, {125, "ExplosiveBarrel"},
		    {127, "Rocket"},   {144, "Backpack"}, {154, "BaronBall"}};
		for (const auto &[number, name] : expected)
			EXPECT_EQ(listed[number], name) << number << "\n" << r.Output;
		// Every entry of the base archive's table found its class.
		EXPECT_EQ(listed.size(), 67u) << r.Output;
	}

	// Freedoom's own marker, 32000, is placed on no skill and has no class.
	class DoomGameThingNumbers : public DoomGameBinary, public ::testing::WithParamInterface<const char *>
	{
	};

	TEST_P(DoomGameThingNumbers, EveryNumberTheMapsUseNamesAClass)
	{
		const char *wad = GetParam();
		const std::set<int> used = ThingNumbers(std::string(TARVEX_TEST_DATA_DIR "/") + wad);
		ASSERT_GT(used.size(), 50u);
		const auto r = Run(std::string("-iwad ") + wad + " +dumpmapthings +quit");
		ASSERT_EQ(r.Status, 0) << r.Output;
		std::map<int, std::string> table;
		std::istringstream lines(r.Output);
		for (std::string line; std::getline(lines, line);)
		{
			std::istringstream fields(line);
			int number;
			std::string name;
			if (fields >> number >> name) table[number] = name;
		}
		for (int number : used)
		{
			if (number == 32000) continue;
			auto found = table.find(number);
			ASSERT_NE(found, table.end()) << "the maps use " << number;
			EXPECT_NE(found->second, "none") << "the maps use " << number;
		}
	}

	INSTANTIATE_TEST_SUITE_P(Freedoom, DoomGameThingNumbers,
	                         ::testing::Values("freedoom1.wad", "freedoom2.wad", "freedm.wad"));

	// A minute of play on the first map of each game: every thing is a class of its own and no
	// code pointer aborts.
	class DoomGameFirstMaps : public DoomGameBinary, public ::testing::WithParamInterface<const char *>
	{
	};

	TEST_P(DoomGameFirstMaps, RunAMinuteWithoutUnknownThingsOrAborts)
	{
		const auto r = Run(std::string(GetParam()) + " +i_timescale 100000", "wait 2100; quit");
		EXPECT_EQ(r.Status, 0) << r.Output;
		EXPECT_EQ(r.Output.find("Unknown type"), std::string::npos) << r.Output;
		EXPECT_EQ(r.Output.find("aborted"), std::string::npos) << r.Output;
		EXPECT_EQ(r.Output.find("rror"), std::string::npos) << r.Output;
	}

	INSTANTIATE_TEST_SUITE_P(Freedoom, DoomGameFirstMaps,
	                         ::testing::Values("-iwad freedoom2.wad -skill 3 +map MAP01",
	                                           "-iwad freedoom2.wad -skill 4 +map MAP01",
	                                           "-iwad freedoom1.wad -skill 1 +map E1M1",
	                                           "-iwad freedm.wad -deathmatch +map MAP01"));

	// The player runs east along a row of pickups; a map spot reports what it carries. Health is
	// lowered to 50 first, so that every health item gives something; the last armour and
	// medikit find the player at their limits and stay; the second shotgun only adds shells. The
	// 50 bullets of the start inventory come before the 70 picked up.
	TEST_F(DoomGameBinary, PickupsGiveTheOriginalAmountsUpToTheirLimits)
	{
		testsupport::WriteRoomMap(Home / "room.wad", 1024,
		                          {{1, 64, 512},
		                           {9001, 64, 64},
		                           {2011, 128, 512},
		                           {2012, 192, 512},
		                           {2007, 256, 512},
		                           {2048, 320, 512},
		                           {2018, 384, 512},
		                           {2015, 448, 512},
		                           {2008, 512, 512},
		                           {8, 576, 512},
		                           {2014, 640, 512},
		                           {2019, 704, 512},
		                           {2013, 768, 512},
		                           {2018, 832, 512},
		                           {2012, 896, 512},
		                           {2001, 928, 512},
		                           {2001, 960, 512}});
		WriteMod("probe", R"(version "4.13"
class PickupProbe : MapSpot replaces MapSpot
{
	override void Tick()
	{
		Super.Tick();
		let pawn = PlayerPawn(ThinkerIterator.Create("PlayerPawn").Next());
		if (pawn == null) return;
		if (level.maptime == 1)
		{
			pawn.health = 50;
			pawn.player.health = 50;
		}
		if (level.maptime != 300) return;
		let armor = BasicArmor(pawn.FindInventory("BasicArmor"));
		String text = String.Format("carried health %d armor %d %.3f", pawn.health,
			armor != null ? armor.Amount : -1, armor != null ? armor.SavePercent : -1);
		static const Name kinds[] = { "Clip", "Shell", "RocketAmmo", "Cell" };
		for (int i = 0; i < 4; i++)
		{
			let ammo = Inventory(pawn.FindInventory(kinds[i]));
			text.AppendFormat(" %s %d/%d", kinds[i], ammo != null ? ammo.Amount : -1, ammo != null ? ammo.MaxAmount : -1);
		}
		int left = 0;
		let it = ThinkerIterator.Create("Inventory");
		Inventory item;
		while ((item = Inventory(it.Next())) != null)
		{
			if (item.Owner == null) left++;
		}
		text.AppendFormat(" lying %d ready %s", left, pawn.player.ReadyWeapon != null ? pawn.player.ReadyWeapon.GetClassName() : 'None');
		Console.Printf("%s", text);
	}
}
)");
		const auto r = Run("-iwad freedoom2.wad -file room.wad probe +map MAP01 +i_timescale 100000",
		                   "wait 5; +forward; wait 250; -forward; wait 320; quit");
		EXPECT_EQ(r.Status, 0) << r.Output;
		EXPECT_NE(
		    r.Output.find("carried health 186 armor 200 0.500 Clip 120/400 Shell 24/100 RocketAmmo 1/100 "
		                  "Cell 20/600 lying 2 ready Shotgun\n"),
		    std::string::npos)
		    << r.Output;
		// Freedoom's own patch names the medikit in its words.
		EXPECT_NE(r.Output.find("Picked up a large health pack.\n"), std::string::npos) << r.Output;
		EXPECT_EQ(r.Output.find("none too soon"), std::string::npos) << r.Output;
	}
	// A monster that has seen the player walks towards it between its attacks. The player stands
	// still with its health kept up, so the imp keeps attacking the same target all along. Off the
	// player's axis the imp closes in. Level with the player (within 10 units), the original
	// direction rule holds: a monster never turns straight round, and map things start walking
	// east, so an imp due east of the player first walks away until the wall stops it.
	TEST_F(DoomGameBinary, AWokenImpWalksTowardsThePlayerUnlessItMustTurnStraightRound)
	{
		struct
		{
			int ImpY;
			bool Closes;
		} cases[] = {{700, true}, {512, false}};
		for (const auto &c : cases)
		{
			testsupport::WriteRoomMap(Home / "room.wad", 1024,
			                          {{1, 64, 512}, {9001, 64, 64}, {3001, 600, double(c.ImpY), 180}});
			WriteMod("chase", R"(version "4.13"
class ChaseProbe : MapSpot replaces MapSpot
{
	override void Tick()
	{
		Super.Tick();
		if (level.maptime % 35 != 0) return;
		let pawn = PlayerPawn(ThinkerIterator.Create("PlayerPawn").Next());
		let imp = Actor(ThinkerIterator.Create("DoomImp").Next());
		if (pawn == null || imp == null) return;
		pawn.health = 100;
		pawn.player.health = 100;
		Console.Printf("chase %d %d %d", level.maptime, int(imp.Distance2D(pawn)), imp.target == pawn);
	}
}
)");
			const auto r =
			    Run("-iwad freedoom2.wad -skill 3 -file room.wad chase +map MAP01 +i_timescale 100000",
			        "wait 350; quit");
			EXPECT_EQ(r.Status, 0) << r.Output;
			std::istringstream lines(r.Output);
			int first = -1, last = -1, farthest = 0, chasing = 0;
			for (std::string line; std::getline(lines, line);)
			{
				int tic, distance, target;
				if (std::sscanf(line.c_str(), "chase %d %d %d", &tic, &distance, &target) != 3) continue;
				if (first < 0) first = distance;
				last = distance;
				farthest = std::max(farthest, distance);
				chasing += target;
			}
			ASSERT_GT(first, 0) << r.Output;
			EXPECT_GT(chasing, 5) << r.Output;
			if (c.Closes)
			{
				EXPECT_LT(last, first - 100) << r.Output;
				EXPECT_LT(farthest, first + 32) << r.Output;
			}
			else
			{
				EXPECT_GT(farthest, first + 200) << r.Output;
			}
		}
	}
	// The dice of the monsters' attacks against fresh draws of the same named generators: a probe
	// reseeds a generator, lets the monster attack a dummy in reach, reseeds it again and draws what
	// the attack should have drawn. Every face of each die comes up over the rounds.
	TEST_F(DoomGameBinary, MonsterAttacksRollTheOriginalDiceFromTheirGenerators)
	{
		testsupport::WriteRoomMap(
		    Home / "room.wad", 1024,
		    {{1, 64, 900}, {9001, 64, 64}, {3004, 256, 512}, {9, 256, 256}, {3001, 256, 768}});
		WriteMod("dice", R"(version "4.13"
class DiceDummy : Actor
{
	Default { Health 1000000; Radius 32; Height 100; PainChance 0; +SOLID +SHOOTABLE +NOBLOOD }
	States { Spawn: TNT1 A -1; Stop; }
}
class DiceProbe : MapSpot replaces MapSpot
{
	// Damage dealt by one attack of `mo` on a dummy just in front of it.
	static int Hit(Actor mo, int which)
	{
		let dummy = Actor(Spawn("DiceDummy", (mo.pos.x + 64, mo.pos.y, mo.pos.z)));
		mo.target = dummy;
		mo.angle = 0;
		int before = dummy.health;
		if (which == 0) mo.A_PosAttack();
		else if (which == 1) mo.A_SPosAttack();
		else mo.A_TroopAttack();
		int dealt = before - dummy.health;
		dummy.Destroy();
		mo.target = null;
		return dealt;
	}

	override void Tick()
	{
		Super.Tick();
		if (level.maptime != 1) return;
		let zombie = Actor(ThinkerIterator.Create("ZombieMan").Next());
		let sergeant = Actor(ThinkerIterator.Create("ShotgunGuy").Next());
		let imp = Actor(ThinkerIterator.Create("DoomImp").Next());
		int wrong = 0, pos = 0, spos = 0, troop = 0;
		for (int seed = 1; seed <= 60; seed++)
		{
			SetRandomSeed[MonsterBullet](seed);
			int dealt = Hit(zombie, 0);
			SetRandomSeed[MonsterBullet](seed);
			random2[MonsterBullet]();
			if (dealt != (random[MonsterBullet](0, 255) % 5 + 1) * 3) wrong++;
			pos |= 1 << (dealt / 3);

			SetRandomSeed[MonsterBullet](seed);
			dealt = Hit(sergeant, 1);
			SetRandomSeed[MonsterBullet](seed);
			int expect = 0;
			for (int i = 0; i < 3; i++)
			{
				random2[MonsterBullet]();
				expect += (random[MonsterBullet](0, 255) % 5 + 1) * 3;
			}
			if (dealt != expect) wrong++;
			if (dealt >= 9 && dealt <= 45 && dealt % 3 == 0) spos++;

			SetRandomSeed[TroopAttack](seed);
			dealt = Hit(imp, 2);
			SetRandomSeed[TroopAttack](seed);
			if (dealt != (random[TroopAttack](0, 255) % 8 + 1) * 3) wrong++;
			troop |= 1 << (dealt / 3);
		}
		Console.Printf("dice wrong %d pos %x spos %d troop %x", wrong, pos, spos, troop);
	}
}
)");
		const auto r = Run("-iwad freedoom2.wad -rngseed 7 -file room.wad dice +map MAP01", "wait 5; quit");
		EXPECT_EQ(r.Status, 0) << r.Output;
		// Zombieman 3 to 15 in threes, the sergeant's three pellets 9 to 45, the imp's claw 3 to 24.
		EXPECT_NE(r.Output.find("dice wrong 0 pos 3e spos 60 troop 1fe\n"), std::string::npos) << r.Output;
	}
	// Patches put any pointer into any state: without a target, tracer or boss targets the
	// pointers change nothing, and the values that would divide by zero (a tracer of speed 0, a
	// charge at a target in the same spot, a throw of a massless victim) leave finite results.
	TEST_F(DoomGameBinary, PointersWithoutWhatTheyNeedDoNothingAndNeverDivideByZero)
	{
		testsupport::WriteRoomMap(Home / "room.wad", 1024, {{1, 64, 900}, {9001, 64, 64}, {3004, 512, 512}});
		WriteMod("safe", R"(version "4.13"
class SafeProbe : MapSpot replaces MapSpot
{
	static int Count()
	{
		int n = 0;
		let it = ThinkerIterator.Create("Actor");
		while (it.Next() != null) n++;
		return n;
	}

	static bool Finite(Actor mo)
	{
		return mo.Vel.x == mo.Vel.x && mo.Vel.y == mo.Vel.y && mo.Vel.z == mo.Vel.z
			&& abs(mo.Vel.z) < 1e9 && mo.angle == mo.angle;
	}

	override void Tick()
	{
		Super.Tick();
		if (level.maptime != 1) return;
		let mo = Actor(ThinkerIterator.Create("ZombieMan").Next());
		mo.target = null;
		mo.tracer = null;
		int things = Count();
		vector3 at = mo.pos;
		double facing = mo.angle;
		mo.A_PosAttack(); mo.A_SPosAttack(); mo.A_CPosAttack(); mo.A_CPosAttackDehacked();
		mo.A_TroopAttack(); mo.A_SargAttack(); mo.A_HeadAttack(); mo.A_BruisAttack();
		mo.A_SkelFist(); mo.A_SkelMissile(); mo.A_SkelWhoosh(); mo.A_FatRaise();
		mo.A_FatAttack1(); mo.A_FatAttack2(); mo.A_FatAttack3(); mo.A_BspiAttack(); mo.A_CyberAttack();
		mo.A_SkullAttack(); mo.A_PainAttack();
		mo.A_VileTarget(); mo.A_VileAttack(); mo.A_Fire(); mo.A_StartFire(); mo.A_FireCrackle();
		mo.A_BFGSpray(); mo.A_BrainSpit();
		bool unchanged = Count() == things && mo.pos == at && mo.angle == facing && mo.health == 20;
		// Without a target the refires end the attack, once their draw lets them: the monster
		// chases, or looks again when nobody is in sight, so they are called after the check.
		mo.A_CPosRefire(); mo.A_SpidRefire();

		// A still tracer steering at a target, a charge at a target in the same spot and an
		// arch-vile's throw of a massless victim.
		let tracer = Spawn("RevenantTracer", (at.x, at.y + 64, at.z + 32));
		tracer.Speed = 0;
		tracer.tracer = mo;
		tracer.A_Tracer();
		let skull = Spawn("LostSoul", (at.x, at.y, at.z));
		skull.target = mo;
		skull.A_SkullAttack();
		let vile = Spawn("Archvile", (at.x + 128, at.y, at.z));
		vile.target = mo;
		mo.Mass = 0;
		vile.A_VileAttack();
		Console.Printf("safe unchanged %d finite %d %d %d", unchanged, Finite(tracer), Finite(skull), Finite(mo));
	}
}
)");
		const auto r = Run("-iwad freedoom2.wad -rngseed 3 -file room.wad safe +map MAP01", "wait 5; quit");
		EXPECT_EQ(r.Status, 0) << r.Output;
		EXPECT_EQ(r.Output.find("aborted"), std::string::npos) << r.Output;
		EXPECT_NE(r.Output.find("safe unchanged 1 finite 1 1 1\n"), std::string::npos) << r.Output;
	}
	// The player fires the shotgun and then the super shotgun at a dummy in reach: each shot of
	// the shotgun takes one shell and lands seven pellets of 5 to 15, each of the super shotgun
	// takes two and lands twenty. The super shotgun left with one shell gives way to the shotgun,
	// which fires it; then the pistol comes up.
	TEST_F(DoomGameBinary, ShotgunsFireTheirPelletsForTheirShells)
	{
		testsupport::WriteRoomMap(Home / "room.wad", 1024, {{1, 256, 512}, {9001, 64, 64}});
		WriteMod("guns", R"(version "4.13"
class GunDummy : Actor
{
	Default { Health 1000000; Radius 32; Height 100; Mass 10000000; PainChance 0; +SOLID +SHOOTABLE +NOBLOOD }
	States { Spawn: TNT1 A -1; Stop; }
}
class GunProbe : MapSpot replaces MapSpot
{
	Actor dummy;
	int last;

	override void Tick()
	{
		Super.Tick();
		let pawn = PlayerPawn(ThinkerIterator.Create("PlayerPawn").Next());
		if (pawn == null) return;
		if (level.maptime == 1)
		{
			dummy = Spawn("GunDummy", (pawn.pos.x + 96, pawn.pos.y, pawn.pos.z));
			last = dummy.health;
			Inventory.GiveItem(pawn, "Shotgun");
		}
		if (level.maptime == 150)
		{
			Inventory.GiveItem(pawn, "SuperShotgun");
			pawn.player.ReadyWeapon = pawn.player.PendingWeapon;
			pawn.BringUpWeapon();
		}
		if (dummy == null || dummy.health == last) return;
		let shells = Inventory(pawn.FindInventory("Shell"));
		Console.Printf("shot %s %d %d", pawn.player.ReadyWeapon.GetClassName(), last - dummy.health, shells.Amount);
		last = dummy.health;
	}
}
)");
		const auto r =
		    Run("-iwad freedoom2.wad -rngseed 5 -file room.wad guns +map MAP01 +i_timescale 100000",
		        "wait 40; +attack; wait 130; -attack; wait 200; +attack; wait 330; -attack; wait 340; quit");
		EXPECT_EQ(r.Status, 0) << r.Output;
		std::istringstream lines(r.Output);
		int shotgun = 0, super = 0, pistol = 0, shells = 8;
		for (std::string line; std::getline(lines, line);)
		{
			std::istringstream fields(line);
			std::string word, weapon;
			int damage = 0, left = 0;
			if (!(fields >> word >> weapon >> damage >> left) || word != "shot") continue;
			// Out of shells while the trigger is held, the pistol comes up and fires on.
			if (weapon == "Pistol")
			{
				pistol++;
				EXPECT_EQ(shells, 0) << line;
				continue;
			}
			const bool two = weapon == "SuperShotgun";
			(two ? super : shotgun)++;
			if (two && super == 1) shells += 8;
			shells -= two ? 2 : 1;
			EXPECT_EQ(left, shells) << line;
			EXPECT_EQ(damage % 5, 0) << line;
			EXPECT_GE(damage, two ? 100 : 35) << line;
			EXPECT_LE(damage, two ? 300 : 105) << line;
		}
		EXPECT_GE(shotgun, 2) << r.Output;
		EXPECT_GE(super, 2) << r.Output;
		EXPECT_GE(pistol, 1) << r.Output;
	}
	// The boss eye spits at the targets in the order the map placed them, round and round, and
	// a pain elemental spits no soul while more than twenty exist.
	TEST_F(DoomGameBinary, TheEyeSpitsAtEachTargetInTurnAndSoulsStopAtTheLimit)
	{
		testsupport::WriteRoomMap(Home / "room.wad", 2048,
		                          {{1, 64, 1900},
		                           {9001, 64, 64},
		                           {89, 1024, 200},
		                           {87, 400, 1600},
		                           {87, 1024, 1600},
		                           {87, 1600, 1600},
		                           {71, 1024, 1000}});
		WriteMod("spit", R"(version "4.13"
class SpitProbe : MapSpot replaces MapSpot
{
	static int Souls()
	{
		int n = 0;
		let it = ThinkerIterator.Create("LostSoul");
		while (it.Next() != null) n++;
		return n;
	}

	override void Tick()
	{
		Super.Tick();
		if (level.maptime != 1) return;
		let eye = Actor(ThinkerIterator.Create("BossEye").Next());
		String order = "";
		for (int i = 0; i < 7; i++)
		{
			eye.A_BrainSpit();
			Actor cube = null, mo;
			let shots = ThinkerIterator.Create("SpawnShot");
			while ((mo = Actor(shots.Next())) != null) cube = mo;
			let spots = ThinkerIterator.Create("BossTarget");
			for (int n = 0; (mo = Actor(spots.Next())) != null; n++)
			{
				if (cube != null && mo == cube.target) order.AppendFormat("%d", n);
			}
		}
		let pain = Actor(ThinkerIterator.Create("PainElemental").Next());
		pain.target = pain;
		pain.angle = 0;
		for (int i = 0; i < 21; i++) Spawn("LostSoul", (200 + 64 * i, 400, 0));
		int full = Souls();
		pain.A_PainAttack();
		int afterFull = Souls();
		Actor(ThinkerIterator.Create("LostSoul").Next()).Destroy();
		pain.A_PainAttack();
		Console.Printf("spit %s souls %d %d %d", order, full, afterFull, Souls());
	}
}
)");
		const auto r = Run("-iwad freedoom2.wad -rngseed 2 -file room.wad spit +map MAP01", "wait 5; quit");
		EXPECT_EQ(r.Status, 0) << r.Output;
		EXPECT_NE(r.Output.find("spit 0120120 souls 21 21 21\n"), std::string::npos) << r.Output;
		// The easy skills skip every other spit: the skipped calls leave the last cube in place.
		const auto easy =
		    Run("-iwad freedoom2.wad -skill 1 -rngseed 2 -file room.wad spit +map MAP01", "wait 5; quit");
		EXPECT_EQ(easy.Status, 0) << easy.Output;
		EXPECT_NE(easy.Output.find("spit 0011220 souls"), std::string::npos) << easy.Output;
	}
	// Only the last commander Keen to die opens the doors tagged 666: a door in the middle of
	// the room stays shut after the first of two dies and rises after the second.
	TEST_F(DoomGameBinary, TheLastKeenToDieOpensTheDoorsTagged666)
	{
		std::string map =
		    testsupport::RoomTextMap(512, {{1, 64, 450}, {9001, 450, 450}, {72, 100, 100}, {72, 400, 100}});
		const int door[4][2] = {{224, 224}, {224, 288}, {288, 288}, {288, 224}};
		for (const auto &v : door)
			map += "vertex { x = " + std::to_string(v[0]) + ".0; y = " + std::to_string(v[1]) + ".0; }\n";
		// Clockwise, so that the front sides face into the door.
		for (int i = 0; i < 4; i++)
		{
			map += "linedef { v1 = " + std::to_string(4 + i) + "; v2 = " + std::to_string(4 + (i + 1) % 4) +
			       "; sidefront = " + std::to_string(4 + 2 * i) +
			       "; sideback = " + std::to_string(5 + 2 * i) + "; twosided = true; }\n";
			map += "sidedef { sector = 1; }\nsidedef { sector = 0; texturetop = \"STARTAN2\"; }\n";
		}
		map += "sector { heightfloor = 0; heightceiling = 0; texturefloor = \"FLOOR0_1\"; "
		       "textureceiling = \"CEIL1_1\"; lightlevel = 160; id = 666; }\n";
		testsupport::WriteWad(Home / "keen.wad", {{"MAP01", ""}, {"TEXTMAP", map}, {"ENDMAP", ""}});
		WriteMod("keen", R"(version "4.13"
class KeenProbe : MapSpot replaces MapSpot
{
	override void Tick()
	{
		Super.Tick();
		let it = ThinkerIterator.Create("CommanderKeen");
		let first = Actor(it.Next());
		let second = Actor(it.Next());
		if (level.maptime == 1) { first.health = 0; first.A_KeenDie(); }
		if (level.maptime == 40) { second.health = 0; second.A_KeenDie(); }
		if (level.maptime == 39 || level.maptime == 100)
			Console.Printf("keen door %d %d", level.maptime, int(level.Sectors[1].CenterCeiling()));
	}
}
)");
		const auto r =
		    Run("-iwad freedoom2.wad -file keen.wad keen +map MAP01 +i_timescale 100000", "wait 110; quit");
		EXPECT_EQ(r.Status, 0) << r.Output;
		EXPECT_NE(r.Output.find("keen door 39 0\n"), std::string::npos) << r.Output;
		const size_t open = r.Output.find("keen door 100 ");
		ASSERT_NE(open, std::string::npos) << r.Output;
		EXPECT_GT(std::stoi(r.Output.substr(open + 14)), 0) << r.Output;
	}
	// On Freedoom 2's MAP07 the death of the last Mancubus lowers the floors tagged 666 and the
	// death of the last Arachnotron raises those tagged 667, the level's way on to its exit.
	TEST_F(DoomGameBinary, MapSevensBossesMoveTheFloorsTagged666And667)
	{
		WriteMod("bosses", R"(version "4.13"
class BossFloorProbe : EventHandler
{
	void KillAll(class<Actor> type)
	{
		let it = ThinkerIterator.Create(type);
		Actor a;
		while ((a = Actor(it.Next())) != null)
			if (a.health > 0) a.DamageMobj(null, null, a.health, 'None', DMG_FORCED);
	}
	double FloorOf(int tag)
	{
		let it = level.CreateSectorTagIterator(tag);
		int s = it.Next();
		return s >= 0 ? level.Sectors[s].CenterFloor() : -1;
	}
	override void WorldTick()
	{
		if (level.maptime == 1) KillAll("Fatso");
		if (level.maptime == 300)
		{
			Console.Printf("bosses 300 %d %d", int(FloorOf(666)), int(FloorOf(667)));
			KillAll("Arachnotron");
		}
		if (level.maptime == 600) Console.Printf("bosses 600 %d %d", int(FloorOf(666)), int(FloorOf(667)));
	}
}
)");
		std::ofstream(Home / "bosses" / "KMAPINFO")
		    << "gameinfo\n{\n\taddeventhandlers = \"BossFloorProbe\"\n}\n";
		const auto r =
		    Run("-iwad freedoom2.wad -file bosses +map MAP07 +i_timescale 100000", "wait 610; quit");
		EXPECT_EQ(r.Status, 0) << r.Output;
		// The floors start at 176 (tag 666) and 64 (tag 667).
		EXPECT_NE(r.Output.find("bosses 300 72 64\n"), std::string::npos) << r.Output;
		EXPECT_NE(r.Output.find("bosses 600 72 80\n"), std::string::npos) << r.Output;
	}
	// A barrel set off blows up the row of barrels beside it one after the other; a barrel and a
	// player out of reach stay whole.
	TEST_F(DoomGameBinary, ABarrelSetsOffTheBarrelsBesideIt)
	{
		testsupport::WriteRoomMap(Home / "room.wad", 1024,
		                          {{1, 64, 900},
		                           {9001, 64, 64},
		                           {2035, 400, 512},
		                           {2035, 440, 512},
		                           {2035, 480, 512},
		                           {2035, 520, 512},
		                           {2035, 900, 100}});
		WriteMod("boom", R"(version "4.13"
class BoomProbe : MapSpot replaces MapSpot
{
	override void Tick()
	{
		Super.Tick();
		if (level.maptime == 1)
		{
			Actor(ThinkerIterator.Create("ExplosiveBarrel").Next()).DamageMobj(null, null, 100, 'None');
		}
		if (level.maptime % 20 != 0 || level.maptime > 120) return;
		int whole = 0;
		let it = ThinkerIterator.Create("ExplosiveBarrel");
		Actor mo;
		while ((mo = Actor(it.Next())) != null)
		{
			if (mo.health > 0) whole++;
		}
		let pawn = PlayerPawn(ThinkerIterator.Create("PlayerPawn").Next());
		Console.Printf("barrels %d %d player %d", level.maptime, whole, pawn.health);
	}
}
)");
		const auto r =
		    Run("-iwad freedoom2.wad -rngseed 4 -file room.wad boom +map MAP01 +i_timescale 100000",
		        "wait 130; quit");
		EXPECT_EQ(r.Status, 0) << r.Output;
		// The first blast (128 less the distance past the barrel's side) takes the two nearest
		// barrels, 18 short of the fourth's 20; their blasts take the fourth.
		EXPECT_NE(r.Output.find("barrels 20 2 player 100\n"), std::string::npos) << r.Output;
		EXPECT_NE(r.Output.find("barrels 120 1 player 100\n"), std::string::npos) << r.Output;
	}
} // namespace

namespace
{
	// Four 512-square rooms in a row along x: A | B open, then B | C and C | D through
	// sound-blocking lines; the things on every skill.
	std::string RowOfRooms(const std::vector<testsupport::FThing> &things)
	{
		std::string map = "namespace = \"doom\";\n";
		for (int row = 0; row < 2; row++)
			for (int i = 0; i < 5; i++)
				map += "vertex { x = " + std::to_string(i * 512) + ".0; y = " + std::to_string(row * 512) +
				       ".0; }\n";
		int sides = 0;
		auto side = [&](int sector)
		{
			map += "sidedef { sector = " + std::to_string(sector) + "; texturemiddle = \"STARTAN2\"; }\n";
			return sides++;
		};
		auto line = [&](int v1, int v2, int front, int back, const char *extra)
		{
			const int frontSide = side(front), backSide = back >= 0 ? side(back) : -1;
			map += "linedef { v1 = " + std::to_string(v1) + "; v2 = " + std::to_string(v2) +
			       "; sidefront = " + std::to_string(frontSide) + ";";
			if (backSide >= 0) map += " sideback = " + std::to_string(backSide) + "; twosided = true;";
			map += std::string(extra) + " }\n";
		};
		for (int k = 0; k < 4; k++)
		{
			map += "sector { heightfloor = 0; heightceiling = 128; texturefloor = \"FLOOR0_1\"; "
			       "textureceiling = \"CEIL1_1\"; lightlevel = 160; }\n";
			line(k + 1, k, k, -1, " blocking = true;");
			line(k + 5, k + 6, k, -1, " blocking = true;");
		}
		line(0, 5, 0, -1, " blocking = true;");
		line(9, 4, 3, -1, " blocking = true;");
		line(1, 6, 0, 1, "");
		line(2, 7, 1, 2, " blocksound = true;");
		line(3, 8, 2, 3, " blocksound = true;");
		for (const auto &t : things)
			map += "thing { x = " + std::to_string(t.X) + "; y = " + std::to_string(t.Y) +
			       "; type = " + std::to_string(t.Type) + "; angle = " + std::to_string(t.Angle) +
			       "; skill1 = true; skill2 = true; skill3 = true; skill4 = true; skill5 = true; "
			       "single = true; coop = true; dm = true; }\n";
		return map;
	}

	// A pistol shot is heard next door but not behind two sound-blocking lines. Both imps face
	// away from the player, so only the noise can wake them; without a shot neither wakes.
	TEST_F(DoomGameBinary, APistolShotWakesTheImpNextDoorButNotTheOneBehindTwoSoundBlockingLines)
	{
		testsupport::WriteWad(
		    Home / "rooms.wad",
		    {{"MAP01", ""},
		     {"TEXTMAP", RowOfRooms({{1, 64, 256}, {9001, 64, 64}, {3001, 768, 256}, {3001, 1792, 256}})},
		     {"ENDMAP", ""}});
		WriteMod("ears", R"(version "4.13"
class EarProbe : MapSpot replaces MapSpot
{
	override void Tick()
	{
		Super.Tick();
		if (level.maptime != 70) return;
		let it = ThinkerIterator.Create("DoomImp");
		Actor imp;
		while ((imp = Actor(it.Next())) != null)
			Console.Printf("imp from %d awake %d", int(imp.SpawnPoint.x), imp.target != null);
	}
}
)");
		struct
		{
			const char *script;
			bool shot;
		} cases[] = {
		    {"wait 5; +attack; wait 20; -attack; wait 60; quit", true},
		    {"wait 88; quit", false},
		};
		for (const auto &c : cases)
		{
			const auto r = Run(
			    "-iwad freedoom2.wad -skill 3 -file rooms.wad ears +map MAP01 +i_timescale 100000", c.script);
			EXPECT_EQ(r.Status, 0) << r.Output;
			EXPECT_NE(r.Output.find(c.shot ? "imp from 768 awake 1\n" : "imp from 768 awake 0\n"),
			          std::string::npos)
			    << r.Output;
			EXPECT_NE(r.Output.find("imp from 1792 awake 0\n"), std::string::npos) << r.Output;
		}
	}

	// Map ammunition is scaled by the skill's ammo factor (doubled on the easiest skill), while
	// the starting bullets stay 50 on every skill.
	TEST_F(DoomGameBinary, AmmoPickupsFollowTheSkillsAmmoFactor)
	{
		testsupport::WriteRoomMap(Home / "room.wad", 1024,
		                          {{1, 64, 512}, {9001, 64, 64}, {2007, 256, 512}, {2008, 320, 512}});
		WriteMod("count", R"(version "4.13"
class AmmoCount : MapSpot replaces MapSpot
{
	override void Tick()
	{
		Super.Tick();
		let pawn = PlayerPawn(ThinkerIterator.Create("PlayerPawn").Next());
		if (pawn == null) return;
		if (level.maptime != 1 && level.maptime != 150) return;
		let clip = Inventory(pawn.FindInventory("Clip"));
		let shell = Inventory(pawn.FindInventory("Shell"));
		Console.Printf("tic %d Clip %d Shell %d", level.maptime, clip != null ? clip.Amount : -1, shell != null ? shell.Amount : -1);
	}
}
)");
		struct
		{
			int skill;
			const char *expected;
		} cases[] = {{1, "tic 150 Clip 70 Shell 8\n"}, {3, "tic 150 Clip 60 Shell 4\n"}};
		for (const auto &c : cases)
		{
			const auto r = Run("-iwad freedoom2.wad -skill " + std::to_string(c.skill) +
			                       " -file room.wad count +map MAP01 +i_timescale 100000",
			                   "wait 5; +forward; wait 60; -forward; wait 100; quit");
			EXPECT_EQ(r.Status, 0) << r.Output;
			EXPECT_NE(r.Output.find("tic 1 Clip 50 Shell -1\n"), std::string::npos) << r.Output;
			EXPECT_NE(r.Output.find(c.expected), std::string::npos) << "skill " << c.skill << "\n"
			                                                        << r.Output;
		}
	}

	// A skill's armour factor scales what armour pickups give (not the bonus's limit), and its drop
	// factor replaces the half of a monster's dropped ammunition, for ammunition and weapons alike.
	TEST_F(DoomGameBinary, SkillArmorAndDropAmmoFactorsScaleThePickups)
	{
		testsupport::WriteRoomMap(Home / "room.wad", 1024, {{1, 64, 512}, {9001, 64, 64}});
		WriteMod("count", R"(version "4.13"
class PickupCount : MapSpot replaces MapSpot
{
	override void Tick()
	{
		Super.Tick();
		if (level.maptime != 1) return;
		let pawn = PlayerPawn(ThinkerIterator.Create("PlayerPawn").Next());
		if (pawn == null) return;
		pawn.GiveInventory("ArmorBonus", 1);
		int bonus = pawn.CountInv("BasicArmor");
		pawn.GiveInventory("GreenArmor", 1);
		int suit = pawn.CountInv("BasicArmor");
		let clip = Inventory(Spawn("Clip", pawn.pos));
		clip.flags |= ACTF_DROPPED;
		clip.CallTryPickup(pawn);
		let gun = Inventory(Spawn("Shotgun", pawn.pos));
		gun.flags |= ACTF_DROPPED;
		gun.CallTryPickup(pawn);
		Console.Printf("bonus %d suit %d clip %d shell %d", bonus, suit, pawn.CountInv("Clip"), pawn.CountInv("Shell"));
	}
}
)");
		struct
		{
			const char *factors;
			const char *expected;
		} cases[] = {
		    {"", "bonus 1 suit 100 clip 55 shell 4\n"},
		    {"ArmorFactor = 2\n DropAmmoFactor = 1\n", "bonus 2 suit 200 clip 60 shell 8\n"},
		    {"ArmorFactor = 0.5\n DropAmmoFactor = 0.25\n", "bonus 0 suit 50 clip 52 shell 2\n"},
		};
		for (const auto &c : cases)
		{
			std::ofstream(Home / "count" / "MAPINFO")
			    << "clearskills\nskill plain\n{\n SpawnFilter = Normal\n Name = \"Plain\"\n " << c.factors
			    << "}\n";
			const auto r =
			    Run("-iwad freedoom2.wad -skill 1 -file room.wad count +map MAP01", "wait 3; quit");
			EXPECT_EQ(r.Status, 0) << r.Output;
			EXPECT_NE(r.Output.find(c.expected), std::string::npos) << c.factors << "\n" << r.Output;
		}
	}

	// A skill's kickback factor scales the push of a hit.
	TEST_F(DoomGameBinary, SkillKickbackFactorScalesThePush)
	{
		testsupport::WriteRoomMap(Home / "room.wad", 1024, {{1, 512, 512}, {9001, 64, 64}});
		WriteMod("push", R"(version "4.13"
class PushProbe : MapSpot replaces MapSpot
{
	override void Tick()
	{
		Super.Tick();
		if (level.maptime != 1) return;
		let pawn = PlayerPawn(ThinkerIterator.Create("PlayerPawn").Next());
		if (pawn == null) return;
		let hitter = Spawn("ExplosiveBarrel", pawn.pos - (100, 0, 0));
		pawn.Vel = (0, 0, 0);
		pawn.DamageMobj(hitter, hitter, 10, 'None');
		Console.Printf("push %.3f", pawn.Vel.x);
	}
}
)");
		struct
		{
			const char *factor;
			const char *expected;
		} cases[] = {{"", "push 1.250\n"}, {"KickbackFactor = 2\n", "push 2.500\n"}};
		for (const auto &c : cases)
		{
			std::ofstream(Home / "push" / "MAPINFO")
			    << "clearskills\nskill plain\n{\n SpawnFilter = Normal\n Name = \"Plain\"\n " << c.factor
			    << "}\n";
			const auto r = Run("-iwad freedoom2.wad -skill 1 -file room.wad push +map MAP01", "wait 3; quit");
			EXPECT_EQ(r.Status, 0) << r.Output;
			EXPECT_NE(r.Output.find(c.expected), std::string::npos) << c.factor << "\n" << r.Output;
		}
	}
} // namespace
