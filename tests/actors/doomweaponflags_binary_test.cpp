// The flags of Doom's own weapons in the tarvex program on freedoom2.wad: ammunition found with
// none left takes the player from the fist or the pistol to the weapon it feeds, as the original
// game did, and a monster that avoids melee keeps away from a player holding the fist or the
// chainsaw.
#include <gtest/gtest.h>

#include <fstream>
#include <initializer_list>
#include <string>

#include "modrun.h"

namespace
{
	class DoomWeaponFlagsBinary : public FModRunTest
	{
	public:
		// Each of `lines` is in the output of MAP01 played with `script`, whose event handler
		// `handler` prints one case a tic.
		void ExpectProbeLines(const char *handler, const char *script,
		                      std::initializer_list<const char *> lines)
		{
			Write("kscript.txt", script);
			Write("mapinfo.txt", std::string("gameinfo { AddEventHandlers = \"") + handler + "\" }\n");
			std::ofstream(Home / "run.cfg") << "wait 20; quit\n";
			const testsupport::FCommandResult r = Run("-nosound -nomonsters +map MAP01 -exec run.cfg");
			ASSERT_EQ(r.Status, 0) << r.Output;
			for (const char *line : lines)
				EXPECT_NE(r.Output.find(line), std::string::npos) << line << r.Output;
		}
	};

	// Each case, a tic apart: the player holds `hand`, owns `owned` with `left` rounds of its
	// ammunition, and touches a box of it; the line names the weapon he changes to.
	const char *const PickupProbe = R"(version "4.13"
class PickupProbe : EventHandler
{
	static const Name hands[] = { 'Pistol', 'Shotgun', 'Pistol', 'Fist', 'Pistol', 'Fist', 'Chainsaw', 'Fist' };
	static const Name owned[] = { 'Shotgun', 'Shotgun', 'Shotgun', 'RocketLauncher', 'RocketLauncher', 'Chaingun', 'Shotgun', 'PlasmaRifle' };
	static const Name boxes[] = { 'Shell', 'Shell', 'Shell', 'RocketAmmo', 'RocketAmmo', 'Clip', 'Shell', 'Cell' };
	static const int left[] = { 0, 0, 5, 0, 0, 0, 0, 0 };

	override void WorldTick()
	{
		let mo = players[0].mo;
		int i = level.maptime - 2;
		if (mo == null || i < 0 || i >= 8) return;
		let player = mo.player;
		mo.GiveInventoryType(hands[i]);
		mo.GiveInventoryType(owned[i]);
		mo.TakeInventory(boxes[i], 999);
		if (left[i] > 0) mo.GiveInventory(boxes[i], left[i]);
		player.ReadyWeapon = Weapon(mo.FindInventory(hands[i]));
		player.PendingWeapon = null;
		let box = Inventory(Actor.Spawn(boxes[i], mo.pos));
		box.Touch(mo);
		Console.Printf("pickup %s in hand, %s found: %s", hands[i], boxes[i],
			player.PendingWeapon != null ? player.PendingWeapon.GetClassName() : 'none');
	}
}
)";

	TEST_F(DoomWeaponFlagsBinary, AmmunitionFoundWithNoneLeftLeavesTheFistAndPistol)
	{
		TARVEX_REQUIRE(HaveIwad(), "freedoom2.wad is missing");
		ExpectProbeLines("PickupProbe", PickupProbe,
		                 {
		                     "pickup Pistol in hand, Shell found: Shotgun\n",
		                     // Only a weapon meant to be left gives way.
		                     "pickup Shotgun in hand, Shell found: None\n",
		                     // Ammunition that was not out changes nothing, as in the original game.
		                     "pickup Pistol in hand, Shell found: None\n",
		                     "pickup Fist in hand, RocketAmmo found: RocketLauncher\n",
		                     // The pistol comes before the rocket launcher in the selection order.
		                     "pickup Pistol in hand, RocketAmmo found: None\n",
		                     "pickup Fist in hand, Clip found: Chaingun\n",
		                     "pickup Chainsaw in hand, Shell found: None\n",
		                     "pickup Fist in hand, Cell found: PlasmaRifle\n",
		                 });
	}

	// A monster that avoids melee, a few steps from the player, picks its first direction while
	// the player holds each weapon; the line says whether it stepped away from him.
	const char *const StrafeProbe = R"(version "4.13"
class MeleeShy : ZombieMan { Default { +AVOIDMELEE; +NOCLIP; +NOGRAVITY; } }
class StrafeProbe : EventHandler
{
	static const Name hands[] = { 'Fist', 'Chainsaw', 'Pistol', 'Shotgun' };

	override void WorldTick()
	{
		let mo = players[0].mo;
		int i = level.maptime - 2;
		if (mo == null || i < 0 || i >= 4) return;
		mo.GiveInventoryType(hands[i]);
		mo.player.ReadyWeapon = Weapon(mo.FindInventory(hands[i]));
		let shy = Actor.Spawn("MeleeShy", mo.pos + (96, 0, 0));
		shy.target = mo;
		shy.movedir = 8;
		shy.NewChaseDir();
		Console.Printf("strafe %s: %s", hands[i], shy.pos.x > mo.pos.x + 96 ? "away" : "not away");
		shy.Destroy();
	}
}
)";

	TEST_F(DoomWeaponFlagsBinary, MonstersThatAvoidMeleeKeepAwayFromTheFistAndChainsaw)
	{
		TARVEX_REQUIRE(HaveIwad(), "freedoom2.wad is missing");
		ExpectProbeLines("StrafeProbe", StrafeProbe,
		                 {
		                     "strafe Fist: away\n",
		                     "strafe Chainsaw: away\n",
		                     "strafe Pistol: not away\n",
		                     "strafe Shotgun: not away\n",
		                 });
	}
} // namespace
