// The Raven games' item classes that add-ons derive from, in the tarvex program on freedoom2.wad:
// a weapon put together from pieces declared in DECORATE as weapon mods declare them, and a
// carried teleporter derived in KScript from the artifact that takes its user back to the start.
#include <gtest/gtest.h>

#include <string>

#include "modrun.h"

namespace
{
	class RavenItemsBinary : public FModRunTest
	{
	};

	// The watcher touches pieces of a three-piece pistol in the player's place, one each tic, and
	// reports the holder's record, the player's bullets and weapons after each touch.
	const char *const PieceWatcher = R"(version "4.13"
class PieceGun : Pistol
{
	Default
	{
		Health 3;
		Weapon.AmmoGive 7;
		Inventory.PickupMessage "The pieced gun is whole.";
	}
}
class PieceWatcher : EventHandler
{
	static void Touch(Actor mo, Class<Actor> type)
	{
		let piece = Inventory(Actor.Spawn(type, mo.pos));
		piece.Touch(mo);
		let holder = WeaponHolder(mo.FindInventory("WeaponHolder"));
		Console.Printf("touched %s: lying %d mask %d for %s clip %d gun %d pending %d",
			type.GetClassName(), !piece.IsDestroyed(), holder != null ? holder.PieceMask : -1,
			holder != null && holder.PieceWeapon != null ? holder.PieceWeapon.GetClassName() : 'None',
			mo.CountInv("Clip"), mo.FindInventory("PieceGun") != null,
			mo.player.PendingWeapon is "PieceGun");
	}
	override void WorldTick()
	{
		let mo = players[0].mo;
		if (mo == null) return;
		switch (level.maptime)
		{
		case 2: mo.A_SetInventory("Clip", 20); Touch(mo, "GunPiece2"); break;
		// Again, with room for bullets: taken for them alone.
		case 3: Touch(mo, "GunPiece2"); break;
		// Again, full of bullets: refused, it stays.
		case 4: mo.A_SetInventory("Clip", 200); Touch(mo, "GunPiece2"); break;
		case 5: mo.A_SetInventory("Clip", 20); Touch(mo, "GunPiece3"); break;
		case 6: Touch(mo, "GunPiece1"); break;
		case 7: Console.Printf("gun ammo give %d", PieceGun(mo.FindInventory("PieceGun")).AmmoGive1); break;
		}
	}
}
)";
	const char *const PieceDecorate = R"(actor GunPiece : WeaponPiece
{
	Inventory.PickupSound "misc/w_pkup"
	WeaponPiece.Weapon "PieceGun"
	+FLOATBOB
}
actor GunPiece1 : GunPiece
{
	WeaponPiece.Number 1
	Inventory.PickupMessage "The gun's grip."
}
actor GunPiece2 : GunPiece
{
	WeaponPiece.Number 2
	Inventory.PickupMessage "The gun's frame."
}
actor GunPiece3 : GunPiece
{
	WeaponPiece.Number 3
	Inventory.PickupMessage "The gun's barrel."
}
)";

	TEST_F(RavenItemsBinary, PiecesAddUpToTheirWeaponWhichThePlayerChangesTo)
	{
		TARVEX_REQUIRE(HaveIwad(), "freedoom2.wad is missing");
		Write("kscript.txt", PieceWatcher);
		Write("decorate.txt", PieceDecorate);
		Write("mapinfo.txt", "gameinfo { AddEventHandlers = \"PieceWatcher\" }\n");
		const testsupport::FCommandResult r = Run("-nosound +map MAP01 -exec run.cfg");
		ASSERT_EQ(r.Status, 0) << r.Output;
		EXPECT_EQ(r.Output.find("rror"), std::string::npos) << r.Output;
		// Each piece brings the weapon's 7 bullets; the piece that completes the set brings the
		// weapon, which brings none of its own and is the one the player changes to.
		for (const char *line : {
		         "touched GunPiece2: lying 0 mask 2 for PieceGun clip 27 gun 0 pending 0\n",
		         "touched GunPiece2: lying 0 mask 2 for PieceGun clip 34 gun 0 pending 0\n",
		         "touched GunPiece2: lying 1 mask 2 for PieceGun clip 200 gun 0 pending 0\n",
		         "touched GunPiece3: lying 0 mask 6 for PieceGun clip 27 gun 0 pending 0\n",
		         "touched GunPiece1: lying 0 mask 7 for PieceGun clip 34 gun 1 pending 1\n",
		         // Carried, it gives its bullets again when it is dropped and picked up.
		         "gun ammo give 7\n",
		     })
			EXPECT_NE(r.Output.find(line), std::string::npos) << line << r.Output;
		// A piece's own message, and the weapon's for the one that made it whole.
		EXPECT_NE(r.Output.find("The gun's frame."), std::string::npos) << r.Output;
		EXPECT_NE(r.Output.find("The pieced gun is whole."), std::string::npos) << r.Output;
		EXPECT_EQ(r.Output.find("The gun's grip."), std::string::npos) << r.Output;
	}

	// The user is moved away from the start, then uses a carried teleporter of the add-on's own:
	// it lands on its start, facing as the start does, and the teleporter is used up.
	const char *const TeleportWatcher = R"(version "4.13"
class Translocator : ArtiTeleport
{
	Default { Tag "Translocator"; -FLOATBOB; }
}
class TeleportWatcher : EventHandler
{
	Vector3 Start;
	double StartAngle;
	override void WorldTick()
	{
		let mo = players[0].mo;
		if (mo == null) return;
		if (level.maptime == 2)
		{
			Start = mo.pos;
			StartAngle = mo.angle;
			mo.SetOrigin(mo.pos + (48, 0, 0), false);
			mo.angle += 90;
			mo.GiveInventory("Translocator", 2);
			bool used = mo.UseInventory(mo.FindInventory("Translocator"));
			Console.Printf("used %d left %d back %d facing %d invbar %d", used, mo.CountInv("Translocator"),
				mo.pos == Start, mo.angle == StartAngle, mo.FindInventory("Translocator").bInvBar);
		}
		if (level.maptime == 3)
		{
			int fogs = 0;
			let it = ThinkerIterator.Create("TeleportFog");
			while (it.Next() != null) fogs++;
			Console.Printf("fogs %d", fogs);
		}
	}
}
)";

	TEST_F(RavenItemsBinary, TheTeleportArtifactTakesItsUserBackToTheStart)
	{
		TARVEX_REQUIRE(HaveIwad(), "freedoom2.wad is missing");
		Write("kscript.txt", TeleportWatcher);
		Write("mapinfo.txt", "gameinfo { AddEventHandlers = \"TeleportWatcher\" }\n");
		const testsupport::FCommandResult r = Run("-nosound +map MAP01 -exec run.cfg");
		ASSERT_EQ(r.Status, 0) << r.Output;
		EXPECT_EQ(r.Output.find("rror"), std::string::npos) << r.Output;
		EXPECT_NE(r.Output.find("used 1 left 1 back 1 facing 1 invbar 1\n"), std::string::npos) << r.Output;
		// The fog where it was and the fog where it landed.
		EXPECT_NE(r.Output.find("fogs 2\n"), std::string::npos) << r.Output;
	}
} // namespace
