// The names a large weapon mod takes from the engine, in the tarvex program on freedoom2.wad: the
// quake, game-type, map-thing and player-property constants, the line trace's results named
// through its record, the sprite-turning and gravity actions and GiveInventoryType in KScript and
// DECORATE; the player display of a class menu in MENUDEF; the base archive's decal fader in
// DECALDEF. Each loads without a message and does what the mod expects.
#include <gtest/gtest.h>

#include <string>

#include "modrun.h"

namespace
{
	class WeaponModNamesBinary : public FModRunTest
	{
	};

	const char *const NamesWatcher = R"(version "4.13"
class NamesWatcher : EventHandler
{
	override void WorldTick()
	{
		let mo = players[0].mo;
		if (mo == null || level.maptime != 2) return;
		Console.Printf("game doom %d raven %d", gameinfo.gametype == GAME_Doom, (gameinfo.gametype & GAME_Raven) != 0);
		Console.Printf("single %d secret %d", MTF_SINGLE, MTF_SECRET);
		mo.A_QuakeEx(1, 1, 0, 10, 0, 64, "", QF_SCALEDOWN | QF_WAVE, 1, 1);
		mo.A_SetSpriteAngle(30);
		mo.A_SetSpriteRotation(45);
		mo.A_NoGravity();
		Console.Printf("sprite %d %d nogravity %d", mo.SpriteAngle, mo.SpriteRotation, mo.bNoGravity);
		let gun = mo.GiveInventoryType("Shotgun");
		Console.Printf("given %d shells %d", gun != null && gun.Owner == mo, mo.CountInv("Shell"));
		FLineTraceData trace;
		mo.LineTrace(0, 4096, 90, TRF_THRUACTORS, 32, data: trace);
		Console.Printf("trace down floor %d", trace.HitType == trace.TRACE_HitFloor && trace.TRACE_HitFloor == TRACE_HitFloor);
		mo.GiveInventory("PropertyGiver", 1);
		Console.Printf("instant switch %d", (mo.player.cheats & CF_INSTANTWEAPSWITCH) != 0);
	}
}
)";
	// The special and the quake called from a state with the constants, as weapon mods call them:
	// the player who took the item gets the instant weapon switch.
	const char *const NamesDecorate = R"(actor PropertyGiver : CustomInventory
{
	States
	{
	Pickup:
		TNT1 A 0 A_QuakeEx(1, 1, 0, 10, 0, 64, "", QF_SCALEDOWN | QF_WAVE)
		TNT1 A 0 SetPlayerProperty(0, 1, PROP_INSTANTWEAPONSWITCH)
		Stop
	}
}
)";

	TEST_F(WeaponModNamesBinary, AWeaponModsNamesLoadQuietlyAndDoWhatItExpects)
	{
		TARVEX_REQUIRE(HaveIwad(), "freedoom2.wad is missing");
		Write("kscript.txt", NamesWatcher);
		Write("decorate.txt", NamesDecorate);
		Write("mapinfo.txt", "gameinfo { AddEventHandlers = \"NamesWatcher\" }\n");
		Write("menudef.txt", "ListMenu \"PlayerclassMenu\"\n{\n\tPosition 80, 50\n"
		                     "\tPlayerDisplay 220, 50, \"20 00 00\", \"80 00 40\"\n}\n");
		Write("decaldef.txt", "decal NamesChip\n{\n\tpic PUFFA0\n\tadd 1.0\n\tanimator GoAway\n}\n");
		const testsupport::FCommandResult r = Run("-nosound +map MAP01 -exec run.cfg");
		ASSERT_EQ(r.Status, 0) << r.Output;
		for (const char *word : {"Script error", "Script warning", "rror", "Unknown", "Unable"})
			EXPECT_EQ(r.Output.find(word), std::string::npos) << word << "\n" << r.Output;
		for (const char *line : {
		         "game doom 1 raven 0\n",
		         "single 256 secret 524288\n",
		         "sprite 30 45 nogravity 1\n",
		         "given 1 shells 8\n",
		         "trace down floor 1\n",
		         "instant switch 1\n",
		     })
			EXPECT_NE(r.Output.find(line), std::string::npos) << line << r.Output;
	}
} // namespace
