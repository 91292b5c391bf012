// The Raven games' item classes that add-ons derive from, in the tarvex program on freedoom2.wad:
// a weapon put together from pieces declared in DECORATE as weapon mods declare them, a carried
// teleporter derived in KScript from the artifact that takes its user back to the start, a thrown
// flask derived from the fighter's, and Heretic's keys.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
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
// The last piece, which tells whether its sound is the one of the weapon it made whole.
class SoundingGunPiece : WeaponPiece
{
	Default
	{
		WeaponPiece.Number 1;
		WeaponPiece.Weapon "PieceGun";
	}
	override void PlayPickupSound(Actor toucher)
	{
		Console.Printf("sound of the whole gun %d", Assembled != null);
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
			type.GetClassName(), !piece.IsDestroyed() && piece.bSpecial, holder != null ? holder.PieceMask : -1,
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
		case 6: Touch(mo, "SoundingGunPiece"); break;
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

	// The piece watcher's run with the settings given, which loads without an error.
	testsupport::FCommandResult RunPieces(FModRunTest &test, const std::string &settings)
	{
		test.Write("kscript.txt", PieceWatcher);
		test.Write("decorate.txt", PieceDecorate);
		test.Write("mapinfo.txt", "gameinfo { AddEventHandlers = \"PieceWatcher\" }\n");
		const testsupport::FCommandResult r = test.Run("-nosound " + settings + "+map MAP01 -exec run.cfg");
		EXPECT_EQ(r.Output.find("rror"), std::string::npos) << r.Output;
		return r;
	}

	TEST_F(RavenItemsBinary, PiecesAddUpToTheirWeaponWhichThePlayerChangesTo)
	{
		TARVEX_REQUIRE(HaveIwad(), "freedoom2.wad is missing");
		const testsupport::FCommandResult r = RunPieces(*this, "");
		ASSERT_EQ(r.Status, 0) << r.Output;
		// Each piece brings the weapon's 7 bullets; the piece that completes the set brings the
		// weapon, which brings none of its own and is the one the player changes to.
		for (const char *line : {
		         "touched GunPiece2: lying 0 mask 2 for PieceGun clip 27 gun 0 pending 0\n",
		         "touched GunPiece2: lying 0 mask 2 for PieceGun clip 34 gun 0 pending 0\n",
		         "touched GunPiece2: lying 1 mask 2 for PieceGun clip 200 gun 0 pending 0\n",
		         "touched GunPiece3: lying 0 mask 6 for PieceGun clip 27 gun 0 pending 0\n",
		         "touched SoundingGunPiece: lying 0 mask 7 for PieceGun clip 34 gun 1 pending 1\n",
		         "sound of the whole gun 1\n",
		         // Carried, it gives its bullets again when it is dropped and picked up.
		         "gun ammo give 7\n",
		     })
			EXPECT_NE(r.Output.find(line), std::string::npos) << line << r.Output;
		// A piece's own message, and the weapon's for the one that made it whole.
		EXPECT_NE(r.Output.find("The gun's frame."), std::string::npos) << r.Output;
		EXPECT_NE(r.Output.find("The pieced gun is whole."), std::string::npos) << r.Output;
		EXPECT_EQ(r.Output.find("The gun's grip."), std::string::npos) << r.Output;
	}

	// With weapon stay a touched piece stays where it lies, as a weapon does: the player takes
	// each number once, whatever bullets it would bring, and the set still makes the weapon.
	TEST_F(RavenItemsBinary, UnderWeaponStayPiecesStayAndAreTakenOnceEach)
	{
		TARVEX_REQUIRE(HaveIwad(), "freedoom2.wad is missing");
		const testsupport::FCommandResult r = RunPieces(*this, "+set sv_weaponstay 1 ");
		ASSERT_EQ(r.Status, 0) << r.Output;
		for (const char *line : {
		         "touched GunPiece2: lying 1 mask 2 for PieceGun clip 27 gun 0 pending 0\n",
		         "touched GunPiece2: lying 1 mask 2 for PieceGun clip 27 gun 0 pending 0\n",
		         "touched GunPiece2: lying 1 mask 2 for PieceGun clip 200 gun 0 pending 0\n",
		         "touched GunPiece3: lying 1 mask 6 for PieceGun clip 27 gun 0 pending 0\n",
		         "touched SoundingGunPiece: lying 1 mask 7 for PieceGun clip 34 gun 1 pending 1\n",
		         // The copy the player took made the weapon whole, and its sound is the one heard.
		         "sound of the whole gun 1\n",
		     })
			EXPECT_NE(r.Output.find(line), std::string::npos) << line << r.Output;
		EXPECT_EQ(
		    testsupport::CountInOutput(r.Output, "touched GunPiece2: lying 1 mask 2 for PieceGun clip 27"),
		    2u)
		    << r.Output;
		EXPECT_NE(r.Output.find("The pieced gun is whole."), std::string::npos) << r.Output;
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

	// The flask is thrown on the watcher's first tic, and a bomb is laid still at the player's
	// feet; the watcher reports when the laid bomb lies at rest, when each bomb goes off, and
	// gives and names Heretic's keys.
	const char *const FlaskWatcher = R"(version "4.13"
class FlaskWatcher : EventHandler
{
	Actor Bombs[2];
	bool Resting;
	override void WorldTick()
	{
		let mo = players[0].mo;
		if (mo == null) return;
		if (level.maptime == 2)
		{
			mo.GiveInventory("TestFlask", 3);
			bool used = mo.UseInventory(mo.FindInventory("TestFlask"));
			Bombs[0] = Actor(ThinkerIterator.Create("ThrowingBomb").Next());
			Console.Printf("thrown %d left %d bomb %d by the player %d", used, mo.CountInv("TestFlask"), Bombs[0] != null, Bombs[0] != null && Bombs[0].target == mo);
			Bombs[1] = Actor.Spawn("ThrowingBomb", mo.pos);
			Bombs[1].target = mo;
			Class<Inventory> key = 'KeyBlue';
			mo.GiveInventory(key, 1);
			mo.GiveInventory("KeyGreen", 1);
			Console.Printf("keys %d %d %d", mo.CountInv("KeyBlue"), mo.CountInv("KeyGreen"), mo.CountInv("KeyYellow"));
		}
		for (int i = 0; i < 2; i++)
		{
			let bomb = Bombs[i];
			if (level.maptime <= 2 || bomb == null) continue;
			if (bomb.IsDestroyed() || bomb.InStateSequence(bomb.curstate, bomb.FindState("Death")))
			{
				Console.Printf("bomb %d went off at %d", i, level.maptime);
				Bombs[i] = null;
			}
			else if (i == 1 && !Resting && !bomb.bMissile)
			{
				Resting = true;
				Console.Printf("resting at %d on the floor %d bouncing %d", level.maptime, bomb.pos.z == bomb.floorz && bomb.Vel.z == 0, bomb.BounceFlags);
			}
		}
	}
}
)";

	TEST_F(RavenItemsBinary, TheThrownFlaskGoesOffWhenItsFuseIsOutAndHereticsKeysAreGiven)
	{
		TARVEX_REQUIRE(HaveIwad(), "freedoom2.wad is missing");
		Write("kscript.txt", FlaskWatcher);
		Write("decorate.txt", "actor TestFlask : ArtiPoisonBag3\n{\n\tInventory.MaxAmount 25\n}\n");
		Write("mapinfo.txt", "gameinfo { AddEventHandlers = \"FlaskWatcher\" }\n");
		std::ofstream(Home / "run.cfg") << "wait 350; quit\n";
		const testsupport::FCommandResult r = Run("-nosound +i_timescale 100000 +map MAP01 -exec run.cfg");
		ASSERT_EQ(r.Status, 0) << r.Output;
		EXPECT_EQ(r.Output.find("rror"), std::string::npos) << r.Output;
		EXPECT_NE(r.Output.find("thrown 1 left 2 bomb 1 by the player 1\n"), std::string::npos) << r.Output;
		EXPECT_NE(r.Output.find("keys 1 1 0\n"), std::string::npos) << r.Output;
		// The laid bomb rests at the end of its first bounce sequence (4 + 4 * 3 tics after it was
		// laid), no longer bouncing.
		EXPECT_NE(r.Output.find("resting at 18 on the floor 1 bouncing 0\n"), std::string::npos) << r.Output;
		// The fuse burns one of its 48 units a state, of 3 to 6 tics each.
		for (int i = 0; i < 2; i++)
		{
			const std::string went = "bomb " + std::to_string(i) + " went off at ";
			const size_t at = r.Output.find(went);
			ASSERT_NE(at, std::string::npos) << r.Output;
			const int tic = std::atoi(r.Output.c_str() + at + went.size());
			EXPECT_GE(tic, 2 + 48 * 3) << went;
			EXPECT_LE(tic, 2 + 48 * 6) << went;
		}
	}
} // namespace
