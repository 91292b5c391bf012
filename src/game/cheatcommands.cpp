// The console commands of cheats, gifts, warps, scripts and map changes, and the printouts about
// the running game. The ones that change the game queue a net command, so every node and every
// demo sees the change in the same tic; the cheat gate runs here for the message and again on
// every receiver.
#include <cinttypes>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <strings.h>

#include "simulation/records/actor.h"
#include "simulation/gamedata/actors/actorinfo.h"
#include "simulation/actors/actorinfoprint.h"
#include "simulation/records/actorflags.h"
#include "simulation/records/dmflags.h"
#include "framework/console/cvars.h"
#include "framework/console/dispatch.h"
#include "game/cheatcommands.h"
#include "game/cheatgate.h"
#include "game/enginemain.h"
#include "framework/scriptruntime/objects/dobjtype.h"
#include "presentation/renderview/viewsetup.h"
#include "framework/utility/engineerrors.h"
#include "simulation/records/ffloor.h"
#include "framework/filesystem/filesystem.h"
#include "game/framedisplay.h"
#include "simulation/gamedata/gamebaseclasses.h"
#include "simulation/actors/hitscan.h"
#include "game/gameflow.h"
#include "simulation/gamedata/mapinfo/levelinfo.h"
#include "simulation/records/levellocals.h"
#include "simulation/maploading/mapdata.h"
#include "game/netcommands.h"
#include "game/netgame.h"
#include "simulation/records/player.h"
#include "framework/utility/printf.h"
#include "framework/utility/services/soundservice.h"
#include "framework/utility/stringtable.h"
#include "framework/scriptruntime/objects/symbols.h"
#include "framework/music/musicplayer.h"

namespace
{
	// Callers test this before their first Net_Write call, so a refused command leaves no partial
	// message in the stream.
	bool Blocked()
	{
		return C_CheatsBlocked(true, false);
	}

	// The message is two bytes, the command and the cheat number. The number is what travels, so
	// it has to match what the receiver understands by it.
	void SendCheat(int number)
	{
		if (Blocked()) return;
		Net_WriteInt8(NetGenericCheat);
		Net_WriteInt8(number);
	}

	// The unsigned comparison also rejects a negative consoleplayer. Callers take null to mean
	// that there is no player in a game.
	AActor *ConsolePawn()
	{
		return unsigned(consoleplayer) < MAXPLAYERS ? AActor::Checked(players[consoleplayer].mo) : nullptr;
	}

	// Compares just the first six characters, ignoring case, so "EndSeq" followed by further text
	// matches too. Such a name is not a map that can be started.
	bool IsEndSequence(const FString &name)
	{
		return strncasecmp(name.GetText(), "enDSeQ", 6) == 0;
	}

	// Reads leading digits and ignores what follows, so "12abc" gives 12 and "abc" gives 0. Larger
	// values are clamped: "3000000000" becomes 2147483647.
	int32_t Decimal(const char *text)
	{
		const long value = strtol(text, nullptr, 10);
		return value > INT32_MAX ? INT32_MAX : value < INT32_MIN ? INT32_MIN : int32_t(value);
	}

	// A number cut to 16 bits the way a two's-complement store cuts it.
	int Cut16(double value)
	{
		// Infinity and NaN have no integer value and become 0. The fmod keeps the later cast in
		// range: 70000 gives 4464, and -1.5 is cut to -1 and gives 65535.
		if (!std::isfinite(value)) return 0;
		const double wrapped = std::fmod(std::trunc(value), 65536.0);
		return int(int64_t(wrapped)) & 0xffff;
	}
} // namespace

// Defines a console command that does nothing but send its number through SendCheat, so the gate
// applies to the whole list below.
#define TX_CHEAT_CCMD(name, number)                                                                          \
	CCMD(name)                                                                                               \
	{                                                                                                        \
		SendCheat(number);                                                                                   \
	}

TX_CHEAT_CCMD(god, 0)
TX_CHEAT_CCMD(noclip, 1)
TX_CHEAT_CCMD(notarget, 2)
TX_CHEAT_CCMD(iddqd, 18)
TX_CHEAT_CCMD(fly, 21)
TX_CHEAT_CCMD(powerup, 23)
TX_CHEAT_CCMD(anubis, 31)
TX_CHEAT_CCMD(resurrect, 35)
TX_CHEAT_CCMD(thaw, 36)
TX_CHEAT_CCMD(buddha, 49)
TX_CHEAT_CCMD(noclip2, 50)
TX_CHEAT_CCMD(buddha2, 51)
TX_CHEAT_CCMD(god2, 52)

CCMD(morphme)
{
	if (Blocked()) return;
	// Without a class name this falls back to the numbered cheat 22; with one it sends NetMorph
	// and the name, leaving it to the receiver to look the class up.
	if (argv.argc() < 2)
	{
		Net_WriteInt8(NetGenericCheat);
		Net_WriteInt8(22);
		return;
	}
	Net_WriteInt8(NetMorph);
	Net_WriteString(argv[1]);
}

CCMD(chase)
{
	// During a demo the bit is set directly, for all player slots, instead of through a net
	// command. The new state is the opposite of chasedemo; if that variable does not exist, the
	// view is switched on.
	if (demoplayback)
	{
		FBaseCVar *chasedemo = FindConsoleVariable("chasedemo");
		bool on = true;
		if (chasedemo != nullptr)
		{
			on = CVar_ToInt(chasedemo->GetValueAs(CVAR_Int), CVAR_Int) == 0;
			chasedemo->SetValue(on ? "1" : "0");
		}
		// Only the view bit: nothing the simulation reads changes during a demo.
		for (int i = 0; i < MAXPLAYERS; i++)
		{
			if (on)
				players[i].cheats |= CF_CHASECAM;
			else
				players[i].cheats &= ~uint32_t(CF_CHASECAM);
		}
		// The camera jumps to a new place, and blending from the old view would show it sliding
		// there.
		SkipViewInterpolation = true;
		return;
	}
	if (gamestate != GameState_Level) return;
	// The gate is consulted only in deathmatch, and only if DF2_CHASECAM does not permit the view.
	// The order of the tests matters, since Blocked may report to the player.
	if (!(uint32_t(G_IntCVar("dmflags2")) & DF2_CHASECAM) && G_IntCVar("deathmatch") != 0 && Blocked())
		return;
	Net_WriteInt8(NetGenericCheat);
	Net_WriteInt8(20);
}

namespace
{
	// Shared by give and take, which differ only in the command byte. Item name and a 32-bit
	// amount follow; a missing amount is sent as 0 and its meaning is left to the receiver.
	void ItemCommand(int id, FCommandLine &argv)
	{
		if (Blocked() || argv.argc() < 2) return;
		Net_WriteInt8(id);
		Net_WriteString(argv[1]);
		Net_WriteInt32(argv.argc() > 2 ? Decimal(argv[2]) : 0);
	}
} // namespace

CCMD(give)
{
	ItemCommand(NetGiveCheat, argv);
}

CCMD(take)
{
	ItemCommand(NetTakeCheat, argv);
}

CCMD(setinv)
{
	if (Blocked() || argv.argc() < 2) return;
	Net_WriteInt8(NetTakeInventory);
	Net_WriteString(argv[1]);
	Net_WriteInt32(argv.argc() > 2 ? Decimal(argv[2]) : 0);
	// Any nonzero number is reduced to 1, so the flag fits its byte: an argument of 256 would
	// otherwise be cut to 0.
	Net_WriteInt8(argv.argc() > 3 && Decimal(argv[3]) != 0 ? 1 : 0);
}

CCMD(warp)
{
	if (Blocked()) return;
	if (gamestate != GameState_Level)
	{
		Printf("You can only warp inside a level.\n");
		return;
	}
	if (argv.argc() < 3 || argv.argc() > 4)
	{
		Printf("Usage: warp <x> <y> [z]\n");
		return;
	}
	Net_WriteInt8(NetWarp);
	// Coordinates travel as 16-bit whole units, so 100.9 is sent as 100.
	Net_WriteInt16(Cut16(strtod(argv[1], nullptr)));
	Net_WriteInt16(Cut16(strtod(argv[2], nullptr)));
	// 0x8000 tells the receiver that no height was given. A typed z of -32768 produces the same
	// bits.
	Net_WriteInt16(argv.argc() == 4 ? Cut16(strtod(argv[3], nullptr)) : 0x8000);
}

CCMD(mdk)
{
	if (Blocked()) return;
	Net_WriteInt8(NetKillCheat);
	// The string is written with or without an argument, so the message has the same layout both
	// ways.
	Net_WriteString(argv.argc() > 1 ? argv[1] : "");
}

// ---- map and skill ----

namespace
{
	void StartMapByDigits(const FString &map)
	{
		// An unknown map is ignored without a message; the confirmation is printed only once the
		// map is known to exist.
		if (!MapExists(map.GetText())) return;
		Printf("%s\n", GStringTable.GetString("STSTR_CLEV"));
		G_DeferedInitNew(map.GetText(), -1);
	}

	// Outside a netgame the local user may change settings. In one, it takes the arbitrator or a
	// player marked as a settings controller.
	bool SettingsController()
	{
		return !netgame || consoleplayer == Net_Arbitrator || players[consoleplayer].settings_controller;
	}
} // namespace

CCMD(idclev)
{
	// Needs exactly two characters. "12" gives d1 = 1 and d2 = 2, which means map 12 with GI_MAPxx
	// set and the pair 1 and 2 otherwise. The characters are not tested for being digits;
	// MapExists decides about the resulting name.
	if (netgame || argv.argc() < 2 || strlen(argv[1]) != 2) return;
	const int d1 = argv[1][0] - '0';
	const int d2 = argv[1][1] - '0';
	const FString map = (RunningGame.Flags & GI_MAPxx) ? CalcMapName(1, d1 * 10 + d2) : CalcMapName(d1, d2);
	StartMapByDigits(map);
}

CCMD(hxvisit)
{
	if (netgame || argv.argc() < 2 || strlen(argv[1]) != 2) return;
	FString map;
	map.Format("&wt@%s", argv[1]);
	// ResolveWarpTransMapName replaces map with the name it finds, so the existence test and the
	// start below use the resolved name.
	if (ResolveWarpTransMapName(map, false) && MapExists(map.GetText()))
	{
		Printf("%s\n", GStringTable.GetString("STSTR_CLEV"));
		G_DeferedInitNew(map.GetText(), -1);
	}
	else
		Printf("No such map found\n");
}

CCMD(changemap)
{
	// Checked before anything else, since the command changes the map of a running game and does
	// not start one.
	if (ConsolePawn() == nullptr || !userstartedgame)
	{
		Printf("Use the map command when not in a game.\n");
		return;
	}
	if (!SettingsController())
	{
		Printf("Only setting controllers can change the map.\n");
		return;
	}
	if (argv.argc() < 2)
	{
		Printf("Usage: changemap <map name> [position]\n");
		return;
	}
	// An error raised while the map is looked up is printed, and the game goes on. The lookup
	// comes before the first Net_Write, so nothing has been queued by then.
	try
	{
		FString map = argv[1];
		FLevelLocals *level = CurrentLevel;
		if (map.Compare("*") == 0 && level != nullptr)
			map = level->MapName;
		else if ((map.Compare("+") == 0 || map.Compare("+$") == 0) && level != nullptr)
		{
			// "+" stands for the next map and "+$" for the next secret one. If there is none, or
			// it is an end sequence, the text stays as typed and goes through the lookup below
			// like an ordinary name.
			const FString &next = map.Compare("+") == 0 ? level->NextMap : level->NextSecretMap;
			if (!next.IsEmpty() && !IsEndSequence(next)) map = next;
		}
		// A "file:" map names a file on disk: only the user's own typing may ask for one.
		const bool fromUser = !UnsafeContext;
		if (!MapExists(map.GetText(), fromUser))
		{
			Printf("No map %s\n", map.GetText());
			return;
		}
		if (argv.argc() > 2)
		{
			// The position adds a byte between command and name, so this form has its own command
			// for the receiver to tell the two layouts apart.
			Net_WriteInt8(NetChangeMapAt);
			Net_WriteInt8(Decimal(argv[2]));
		}
		else
			Net_WriteInt8(NetChangeMap);
		Net_WriteString(map.GetText());
	}
	catch (const CRecoverableError &error)
	{
		Printf("%s", error.what());
	}
}

namespace
{
	void NextMapCommand(bool secret)
	{
		// The map is started directly and not through a net command, so other nodes would not
		// follow. Netgames are therefore pointed to changemap.
		if (netgame)
		{
			Printf(secret
			           ? "Use \x1c+changemap\x1c- instead. \x1c+Nextsecret\x1c- is for single-player only.\n"
			           : "Use \x1c+changemap\x1c- instead. \x1c+Nextmap\x1c- is for single-player only.\n");
			return;
		}
		FLevelLocals *level = CurrentLevel;
		// Without a level the name is empty, which ends in the same message as a level without a
		// successor.
		const FString next = level == nullptr ? FString() : secret ? level->NextSecretMap : level->NextMap;
		if (!next.IsEmpty() && !IsEndSequence(next))
			G_DeferedInitNew(next.GetText(), -1);
		else
			Printf(secret ? "no next secret map!\n" : "no next map!\n");
	}
} // namespace

CCMD(nextmap)
{
	NextMapCommand(false);
}

CCMD(nextsecret)
{
	NextMapCommand(true);
}

CCMD(changeskill)
{
	if (ConsolePawn() == nullptr || !userstartedgame)
	{
		Printf("Cannot change skills while not in a game.\n");
		return;
	}
	if (!SettingsController())
	{
		Printf("Only setting controllers can change the skill.\n");
		return;
	}
	if (argv.argc() != 2)
	{
		Printf("Usage: changeskill <skill>\n");
		return;
	}
	const int skill = Decimal(argv[1]);
	// The unsigned comparison covers both ends of the range: -1 turns into a huge number and is
	// rejected along with values at or above the count.
	if (unsigned(skill) >= unsigned(G_SkillCount()))
	{
		Printf("Skill %d is out of range.\n", skill);
		return;
	}
	Net_WriteInt8(NetSetNextSkill);
	Net_WriteInt32(skill);
	Printf("Skill %d will take effect on the next map.\n", skill);
}

// ---- scripts ----

CCMD(puke)
{
	const int argc = argv.argc();
	if (argc < 2 || argc > 6)
	{
		Printf("Usage: puke <script> [arg1] [arg2] [arg3] [arg4]\n");
		return;
	}
	// The sign selects the command and is not sent. "puke -5 1 2" queues NetRunScriptAlways,
	// number 5, count 2 and the arguments 1 and 2. Zero has no sign to choose by and is ignored.
	const int script = Decimal(argv[1]);
	if (script == 0) return;
	// The absolute value of INT32_MIN does not exist; the net command carries 16 bits anyway.
	const int number = script > 0 ? script : script == INT32_MIN ? INT32_MAX : -script;
	Net_WriteInt8(script > 0 ? NetRunScript : NetRunScriptAlways);
	Net_WriteInt16(number);
	// The count goes ahead of the arguments so that the receiver knows how many to read; argc
	// counts the command and the script number as well, hence the 2.
	Net_WriteInt8(argc - 2);
	for (int i = 2; i < argc; i++)
		Net_WriteInt32(Decimal(argv[i]));
}

CCMD(pukename)
{
	const int argc = argv.argc();
	if (argc < 2 || argc > 7)
	{
		Printf("Usage: pukename \"<script>\" [\"always\"] [arg1] [arg2] [arg3] [arg4]\n");
		return;
	}
	// The word "always" is optional and shifts the arguments by one place. The limit of 7 allows
	// for it; without it a fifth argument can get through, and the clamp below drops it.
	const bool always = argc > 2 && strcasecmp(argv[2], "always") == 0;
	const int first = always ? 3 : 2;
	int count = argc - first;
	if (count > 4) count = 4;
	Net_WriteInt8(NetRunNamedScript);
	Net_WriteString(argv[1]);
	// One byte holds both the count in its low bits and the "always" mark in its top bit: three
	// arguments with the mark give 0x83.
	Net_WriteInt8(count + (always ? 0x80 : 0));
	for (int i = 0; i < count; i++)
		Net_WriteInt32(Decimal(argv[first + i]));
}

// ---- information ----

namespace
{
	// Degrees to a binary angle, rounded to nearest, reduced modulo 2^32.
	uint32_t DegreesToBam(double degrees)
	{
		// 90 degrees give 0x40000000. For -90 the remainder stays negative, and going through
		// int64_t wraps it to 0xC0000000; converting a negative double straight to an unsigned
		// type is undefined.
		const double turns = std::nearbyint(degrees * (4294967296.0 / 360.0));
		const double reduced = std::fmod(turns, 4294967296.0);
		return uint32_t(int64_t(reduced));
	}
} // namespace

CCMD(currentpos)
{
	AActor *pawn = ConsolePawn();
	if (pawn == nullptr)
	{
		Printf("You are not in game!\n");
		return;
	}
	// The round trip through the binary angle brings the value into the range from 0 to below 360,
	// so a stored -90 is printed as 270.
	const double angle = DegreesToBam(pawn->angle) * (360.0 / 4294967296.0);
	Sector *sector = pawn->CurSector;
	Printf(
	    "Current player position: (%1.3f,%1.3f,%1.3f), angle: %1.3f, floorheight: %1.3f, sector:%d, sector "
	    "lightlevel: %d, actor lightlevel: %d\n",
	    pawn->pos.X, pawn->pos.Y, pawn->pos.Z, angle, pawn->floorz, sector != nullptr ? sector->Index() : -1,
	    sector != nullptr ? sector->GetLightLevel() : 0, int(pawn->LightLevel));
}

namespace
{
	enum EActorTest
	{
		TestNotOwned,
		TestMonster,
		TestItem,
		TestCountItem,
	};

	// The inventory class is tested for null first, so before it is set the item tests match
	// nothing. Monsters that are dead or friendly are left out.
	bool PassesTest(AActor *actor, EActorTest test)
	{
		PClassInfo *inventory = GameBaseClasses.Inventory;
		switch (test)
		{
		case TestNotOwned:
			return actor->IsNotOwnedInventory();
		case TestMonster:
			return (actor->flags3 & AF3_ISMONSTER) && !(actor->flags & (AF1_CORPSE | AF1_FRIENDLY));
		case TestItem:
			return inventory != nullptr && actor->GetClass()->IsDescendantOf(inventory) &&
			       (actor->flags & AF1_SPECIAL);
		case TestCountItem:
			return inventory != nullptr && actor->GetClass()->IsDescendantOf(inventory) &&
			       (actor->flags & AF1_SPECIAL) && (actor->flags & AF1_COUNTITEM);
		}
		return false;
	}

	void ListActors(FCommandLine &argv, EActorTest test, bool countOnly)
	{
		if (Blocked()) return;
		FLevelLocals *level = CurrentLevel;
		PClassInfo *only = nullptr;
		bool byId = false;
		int id = 0;
		if (argv.argc() > 1)
		{
			// The argument is tried as an actor class first and as a TID second, so a class whose
			// name is a number would win.
			PClassInfo *cls = PClassInfo::FindClass(argv[1]);
			if (cls != nullptr && cls->IsDescendantOf(RUNTIME_CLASS(AActor)))
				only = cls;
			else
			{
				char *end = nullptr;
				const long value = strtol(argv[1], &end, 10);
				// The whole text has to be a number: "12x" is refused here, unlike in Decimal, and
				// so is text without digits.
				if (end == argv[1] || *end != 0)
				{
					Printf("%s is not an actor class.\n", argv[1]);
					return;
				}
				byId = true;
				id = value > INT32_MAX ? INT32_MAX : value < INT32_MIN ? INT32_MIN : int(value);
			}
		}
		int found = 0;
		if (level != nullptr)
		{
			FThinkerIterator it(level, RUNTIME_CLASS(AActor));
			while (DThinker *thinker = it.Next())
			{
				AActor *actor = static_cast<AActor *>(thinker);
				// Compares the class exactly, so actors of derived classes are not listed.
				if (only != nullptr && actor->GetClass() != only) continue;
				if (!PassesTest(actor, test)) continue;
				if (byId && actor->tid != id) continue;
				// Counted before the countOnly exit, so the printing and the counting command of a
				// pair report the same total.
				found++;
				if (countOnly) continue;
				Printf("%s at (%f,%f,%f)", actor->GetClass()->TypeName.GetChars(), actor->pos.X, actor->pos.Y,
				       actor->pos.Z);
				if (actor->tid != 0) Printf(" (TID:%d)", actor->tid);
				Printf("\n");
			}
		}
		Printf("%i match(s) found.\n", found);
	}
} // namespace

// The commands come in pairs: the plain one prints each match, the one ending in "num" just the
// total.
CCMD(actorlist)
{
	ListActors(argv, TestNotOwned, false);
}
CCMD(actornum)
{
	ListActors(argv, TestNotOwned, true);
}
CCMD(monster)
{
	ListActors(argv, TestMonster, false);
}
CCMD(monsternum)
{
	ListActors(argv, TestMonster, true);
}
CCMD(items)
{
	ListActors(argv, TestItem, false);
}
CCMD(itemsnum)
{
	ListActors(argv, TestItem, true);
}
CCMD(countitems)
{
	ListActors(argv, TestCountItem, false);
}
CCMD(countitemsnum)
{
	ListActors(argv, TestCountItem, true);
}

CCMD(dumpactors)
{
	// Indexed by the low five bits of GameMask, so the order of entries is fixed. Bits add up: 1
	// for Doom and 4 for Hexen lead to entry 5, DoomHexen. No bits and all five bits both read as
	// All.
	static const char *const filters[32] = {"0:All",
	                                        "1:Doom",
	                                        "2:Heretic",
	                                        "3:DoomHeretic",
	                                        "4:Hexen",
	                                        "5:DoomHexen",
	                                        "6:Raven",
	                                        "7:IdRaven",
	                                        "8:Strife",
	                                        "9:DoomStrife",
	                                        "10:HereticStrife",
	                                        "11:DoomHereticStrife",
	                                        "12:HexenStrife",
	                                        "13:DoomHexenStrife",
	                                        "14:RavenStrife",
	                                        "15:NotChex",
	                                        "16:Chex",
	                                        "17:DoomChex",
	                                        "18:HereticChex",
	                                        "19:DoomHereticChex",
	                                        "20:HexenChex",
	                                        "21:DoomHexenChex",
	                                        "22:RavenChex",
	                                        "23:NotStrife",
	                                        "24:StrifeChex",
	                                        "25:DoomStrifeChex",
	                                        "26:HereticStrifeChex",
	                                        "27:NotHexen",
	                                        "28:HexenStrifeChex",
	                                        "29:NotHeretic",
	                                        "30:NotDoom",
	                                        "31:All"};
	const auto &classes = PClassInfo::AllClasses;
	Printf("%u object class types total\nActor\tEd Num\tSpawnID\tFilter\tSource\n", classes.Size());
	for (unsigned i = 0; i < classes.Size(); i++)
	{
		PClassInfo *cls = classes[i];
		// The table may hold empty entries; they are reported and skipped before the class is
		// used.
		if (cls == nullptr)
		{
			Printf("Type %i is not an object class\n", int(i));
			continue;
		}
		const char *source = cls->SourceLumpName == NAME_None ? "Engine" : cls->SourceLumpName.GetChars();
		// Editor number, spawn ID and game filter come from the actor info, which is asked for
		// actor classes only.
		if (cls->IsDescendantOf(RUNTIME_CLASS(AActor)))
		{
			const ActorInfo *info = cls->GetActorInfo();
			Printf("%s\t%i\t%i\t%s\t%s\n", cls->TypeName.GetChars(), int(info->DoomEdNum), int(info->SpawnID),
			       filters[info->GameMask & 31], source);
		}
		else
			Printf("%s\tn/a\tn/a\tn/a\tEngine (not an actor type)\tSource: %s\n", cls->TypeName.GetChars(),
			       source);
	}
}

CCMD(r_showcaps)
{
	// A row shows "Yes" when its bit is set in RendererCapabilityFlags: 0x9, for example, marks
	// RFF_FLATSPRITES and RFF_TILTPITCH.
	static const struct
	{
		uint32_t Bit;
		const char *Name, *Text;
	} caps[] = {
	    {0x1, "RFF_FLATSPRITES", "Flat Sprites"},
	    {0x2, "RFF_MODELS", "3D Models"},
	    {0x4, "RFF_SLOPE3DFLOORS", "Sloped 3D floors"},
	    {0x8, "RFF_TILTPITCH", "Full Freelook"},
	    {0x10, "RFF_ROLLSPRITES", "Roll Sprites"},
	    {0x20, "RFF_UNCLIPPEDTEX", "Unclipped Sprites"},
	    {0x40, "RFF_MATSHADER", "Material Shaders"},
	    {0x80, "RFF_POSTSHADER", "Post-processing Shaders"},
	    {0x100, "RFF_BRIGHTMAP", "Brightmaps"},
	    {0x200, "RFF_COLORMAP", "Custom COLORMAP lumps"},
	    {0x400, "RFF_POLYGONAL", "Uses Polygon rendering"},
	    {0x800, "RFF_TRUECOLOR", "Truecolor Enabled"},
	    {0x1000, "RFF_VOXELS", "Voxels"},
	};
	Printf("Renderer capabilities:\n");
	for (const auto &cap : caps)
		Printf("  %-18s: %s (%s)\n", cap.Name, (RendererCapabilityFlags & cap.Bit) ? "Yes" : "No ", cap.Text);
}

CCMD(angleconvtest)
{
	Printf("Testing degrees to angle conversion:\n");
	// Prints 40 rows, from -900 to 855 degrees, to cover negative values and several full turns.
	// The first column rounds to nearest while the other two cut the fraction, so they can differ
	// in the last digit.
	for (int i = -900; i < 900; i += 45)
	{
		const double angle = i;
		const double scaled = angle * (4294967296.0 / 360.0);
		const uint32_t rounded = DegreesToBam(angle);
		const uint32_t unsignedCast = uint32_t(uint64_t(int64_t(scaled)));
		// A 32-bit cast of a value past its range is undefined: the value is reduced first.
		const uint32_t signedCast = uint32_t(int64_t(std::fmod(std::trunc(scaled), 4294967296.0)));
		Printf("Angle = %.5f: xs_RoundToInt = %08x, unsigned cast = %08x, signed cast = %08x\n", angle,
		       rounded, unsignedCast, signedCast);
	}
}

// ---- debug dumps ----

CCMD(dump3df)
{
	if (argv.argc() < 2) return;
	FLevelLocals *level = CurrentLevel;
	const int32_t number = Decimal(argv[1]);
	// The sign is tested before the cast, and the index is compared with the sector count before
	// it is used.
	if (level == nullptr || number < 0 || unsigned(number) >= level->sectors.Size())
	{
		Printf("Sector %d does not exist.\n", number);
		return;
	}
	Sector &sector = level->sectors[unsigned(number)];
	// A sector without this extra data has no 3D floors to list, so nothing is printed.
	if (sector.e == nullptr) return;
	const auto &floors = sector.e->ffloors;
	for (unsigned i = 0; i < floors.Size(); i++)
	{
		const F3DFloor *ff = floors[i];
		// The planes may slope, so the heights are taken at the sector's centre spot. A missing
		// plane prints as 0 and a missing model as -1.
		const double x = sector.centerspot.X, y = sector.centerspot.Y;
		Printf("FFloor %d @ top = %f (model = %d), bottom = %f (model = %d), flags = %B, alpha = %d %s %s\n",
		       int(i), ff->top.plane != nullptr ? ff->TopAt(x, y) : 0.0,
		       ff->top.model != nullptr ? ff->top.model->Index() : -1,
		       ff->bottom.plane != nullptr ? ff->BottomAt(x, y) : 0.0,
		       ff->bottom.model != nullptr ? ff->bottom.model->Index() : -1, ff->flags, int(ff->alpha),
		       (ff->flags & 0x1) ? "Exists" : "", (ff->flags & 0x800000) ? "Dynamic" : "");
	}
}

// ---- actor summaries ----

namespace
{
	// Returns 0 when the class has no such field, which suits the inventory list, where an item
	// may lack either amount. The field has to be a 32-bit integer.
	int ScriptInt(AActor *actor, const char *name)
	{
		PSymbol *sym = actor->GetClass()->FindSymbol(FName(name), true);
		if (sym == nullptr || !sym->IsKindOf(RUNTIME_CLASS(PField))) return 0;
		return *static_cast<int32_t *>(actor->GetScriptVariable(FName(name), nullptr));
	}

	void PrintActorSummary(AActor *actor, bool full)
	{
		if (actor->player != nullptr) Printf("Player=%s, ", actor->player->UserName.GetText());
		Printf("Class=%s, Health=%d, Spawnhealth=%d\n", actor->GetClass()->TypeName.GetChars(), actor->health,
		       actor->SpawnHealth());
		if (full) PrintActorInfo(actor);
	}

	// Accepts null, which lets printinv pass its pawn on unchecked.
	void PrintInventory(AActor *actor)
	{
		if (actor == nullptr)
		{
			Printf("No target found!\n");
			return;
		}
		if (actor->player != nullptr)
			Printf("Inventory for Player '%s':\n", actor->player->UserName.GetText());
		else
			Printf("Inventory for Target '%s':\n", actor->GetClass()->TypeName.GetChars());
		int count = 0;
		// A looping or dead link ends the walk.
		for (AActor *item = actor->Inv; item != nullptr && !item->IsDestroyed() && count < 65536;
		     item = item->Inv)
		{
			Printf("    %s #%u (%d/%d)\n", item->GetClass()->TypeName.GetChars(), item->InventoryID,
			       ScriptInt(item, "Amount"), ScriptInt(item, "MaxAmount"));
			count++;
		}
		Printf("  List count: %d\n", count);
	}

	// Looks along the pawn's own angle, up to 2048 units, and returns null if nothing is hit.
	// Asking for info adds the bits 1 and 4 to the flags, 133 instead of 128.
	AActor *AimAtTarget(AActor *pawn, bool info)
	{
		FTranslatedLineTarget target;
		pawn->AimLineAttack(pawn->angle, 2048, &target, 0, info ? 133 : 128);
		return AActor::Checked(target.linetarget);
	}

	void TargetSummary(FCommandLine &argv, bool info)
	{
		AActor *pawn = ConsolePawn();
		if (Blocked() || pawn == nullptr) return;
		AActor *target = AimAtTarget(pawn, info);
		if (target == nullptr)
		{
			Printf(info ? "No target found. Info cannot find actors that have the NOBLOCKMAP flag or have "
			              "height/radius of 0.\n"
			            : "No target found\n");
			return;
		}
		// An argument overrides the default of the command: "info" prints the full data and "info
		// 0" the short form, while "linetarget" is short and "linetarget 1" full.
		const bool full = argv.argc() > 1 ? Decimal(argv[1]) != 0 : info;
		PrintActorSummary(target, full);
	}
} // namespace

CCMD(myinfo)
{
	AActor *pawn = ConsolePawn();
	if (Blocked() || pawn == nullptr) return;
	PrintActorSummary(pawn, true);
}

CCMD(linetarget)
{
	TargetSummary(argv, false);
}

CCMD(info)
{
	TargetSummary(argv, true);
}

CCMD(printinv)
{
	// Listing one's own inventory does not go through the cheat gate, whereas targetinv does.
	PrintInventory(ConsolePawn());
}

CCMD(targetinv)
{
	AActor *pawn = ConsolePawn();
	if (Blocked() || pawn == nullptr) return;
	AActor *target = AimAtTarget(pawn, true);
	if (target == nullptr)
	{
		Printf("No target found. Targetinv cannot find actors that have the NOBLOCKMAP flag or have "
		       "height/radius "
		       "of 0.\n");
		return;
	}
	PrintInventory(target);
}

CCMD(spray)
{
	// A missing pawn and a missing decal name lead to the same usage text. No cheat gate is
	// involved.
	if (ConsolePawn() == nullptr || argv.argc() < 2)
	{
		Printf("Usage: spray <decal>\n");
		return;
	}
	Net_WriteInt8(NetSprayDecal);
	Net_WriteString(argv[1]);
}

// ---- secrets ----

namespace
{
	// One hint line of a map's section, coloured by whether its secret was found.
	void PrintSecretLine(FString line, bool thisLevel)
	{
		// The caller splits at line feeds only, so a carriage return may still be at the end of
		// the line.
		line.Substitute("\r", "");
		line.StripLeftRight(" \t\n");
		FLevelLocals *level = CurrentLevel;
		const char *color = thisLevel ? "\x1cK" : "\x1cV";
		const char *text = line.GetText();
		FString localized;
		// Marks a line tied to a secret: "$S12;Behind the wall" refers to sector 12 and "$T5;..."
		// to a trigger with TID 5. After the number and an optional semicolon comes the text to
		// print.
		if (text[0] == '$' && (text[1] == 'S' || text[1] == 's' || text[1] == 'T' || text[1] == 't'))
		{
			const bool sector = text[1] == 'S' || text[1] == 's';
			char *end = nullptr;
			const long number = strtol(text + 2, &end, 10);
			if (*end == ';') end++;
			if (sector && thisLevel)
			{
				// The number comes from a text lump, so it is checked against the sector count
				// before indexing.
				if (level != nullptr && number >= 0 && number < long(level->sectors.Size()))
				{
					// 0x80000000 is tested first, so a sector with both bits set is printed in
					// colour G. With just 0x40000000 it gets D, and with neither I.
					const uint32_t flags = level->sectors[unsigned(number)].Flags;
					color = (flags & 0x80000000u)   ? "\x1cG"
					        : (flags & 0x40000000u) ? "\x1c"
					                                  "D"
					                                : "\x1cI";
				}
				else
					color = "\x1cK";
			}
			else if (!sector)
			{
				// The literal is split because a hex escape takes in every hex digit that follows:
				// "\x1cD" would be read as one character. Letters such as G or K end the escape by
				// themselves.
				color = "\x1c"
				        "D";
				PClassInfo *trigger = PClassInfo::FindClass("SecretTrigger");
				// The line turns to G if a SecretTrigger with this TID is in the level, and stays
				// D otherwise. TID 0 means no TID and is not searched for.
				if (thisLevel && number != 0 && level != nullptr && trigger != nullptr)
				{
					FThinkerIterator it(level, trigger);
					while (DThinker *thinker = it.Next())
					{
						if (static_cast<AActor *>(thinker)->tid == number)
						{
							color = "\x1cG";
							break;
						}
					}
				}
			}
			// What follows the number may again be a language label, as in "$T5;$SOMELABEL". The
			// result is held in localized, since text merely points into it.
			text = end;
			if (*text == '$')
			{
				localized = GStringTable.GetString(text + 1);
				text = localized.GetText();
			}
		}
		else if (text[0] == '$')
		{
			localized = GStringTable.GetString(text + 1);
			text = localized.GetText();
		}
		Printf("%s%s\n", color, text);
	}
} // namespace

// Walks a text of the given size, which need not end in a zero byte, and prints the lines below
// the heading for mapname. Sector and trigger states are looked up only if that map is the current
// level.
void PrintSecretHints(const char *text, size_t size, const char *mapname)
{
	FLevelLocals *level = CurrentLevel;
	const bool thisLevel = level != nullptr && strcasecmp(mapname, level->MapName.GetText()) == 0;
	const char *p = text;
	const char *end = text + size;
	FString heading;
	heading.Format("[%s]", mapname);
	bool inSection = false, titled = false;
	while (p < end)
	{
		const char *feed = static_cast<const char *>(memchr(p, '\n', size_t(end - p)));
		const char *lineEnd = feed != nullptr ? feed : end;
		const FString line(p, size_t(lineEnd - p));
		p = feed != nullptr ? feed + 1 : end;
		if (inSection)
		{
			// A line starting with a bracket ends the section. It is used up by doing so and is
			// not compared with the heading.
			if (line[0] == '[')
				inSection = false;
			else
				PrintSecretLine(line, thisLevel);
			continue;
		}
		if (line[0] != '[') continue;
		// The title is printed once, at the first heading of any map, before it is known whether
		// the wanted section exists. A text without headings prints nothing.
		if (!titled)
		{
			titled = true;
			LevelInfo *info = FindLevelInfo(mapname, true);
			FString title;
			title.Format("%s - %s", mapname, info != nullptr ? info->LookupLevelName().GetText() : "");
			Printf("\x1cK%s\n", title.GetText());
			const FString dashes(std::string(title.Length(), '-').c_str());
			Printf("\x1cK%s\n", dashes.GetText());
		}
		// Compares only as far as the heading reaches, ignoring case, so text after the bracket
		// does no harm. The closing bracket is part of it, which keeps "[MAP1]" from matching
		// "[MAP10]".
		inSection = strncasecmp(line.GetText(), heading.GetText(), heading.Length()) == 0;
	}
}

CCMD(secret)
{
	FLevelLocals *level = CurrentLevel;
	// Without an argument the current level is used; with no level either, the name is empty.
	const FString mapname = argv.argc() > 1    ? FString(argv[1])
	                        : level != nullptr ? level->MapName
	                                           : FString();
	const int lump = fileSystem.CheckNumForName("SECRETS");
	if (lump < 0) return;
	FileData data = fileSystem.ReadFile(lump);
	PrintSecretHints(static_cast<const char *>(data.data()), data.size(), mapname.GetText());
}

// ---- map information and music ----

namespace
{
	// The text of a language label in the default table, a leading '$' dropped; else the text.
	FString LookupDefaultLanguageText(const FString &text)
	{
		// The text may be a label with or without the '$'. If the table has no entry for it, the
		// text comes back unchanged, which lets a plain author name pass through.
		const char *label = text[0] == '$' ? text.GetText() + 1 : text.GetText();
		const char *found = GStringTable.FindLanguageString(label, LANGID_Default);
		return found != nullptr ? FString(found) : text;
	}
} // namespace

CCMD(mapinfo)
{
	FLevelLocals *level = CurrentLevel;
	const bool inLevel = level != nullptr && gamestate == GameState_Level;
	LevelInfo *info = nullptr;
	if (argv.argc() > 1)
	{
		if (!MapExists(argv[1]))
		{
			Printf("Mapname '%s' not found\n", argv[1]);
			return;
		}
		info = FindLevelInfo(argv[1], true);
	}
	else if (inLevel)
		info = FindLevelInfo(level->MapName.GetText(), true);
	// Reached with null when no argument was given outside a level, and also when a map has no
	// level info.
	if (info == nullptr)
	{
		Printf("Not in a level\n");
		return;
	}
	Printf("[ Map Info For: '%s' ]\n\n", info->MapName.GetText());
	const FString name = info->LookupLevelName();
	if (!name.IsEmpty()) Printf("           LevelName: %s\n", name.GetText());
	if (!info->AuthorName.IsEmpty())
		Printf("          AuthorName: %s\n", LookupDefaultLanguageText(info->AuthorName).GetText());
	if (info->levelnum != 0) Printf("            LevelNum: %i\n", info->levelnum);
	if (!info->NextMap.IsEmpty()) Printf("                Next: %s\n", info->NextMap.GetText());
	if (!info->NextSecretMap.IsEmpty()) Printf("          SecretNext: %s\n", info->NextSecretMap.GetText());
	if (!info->Music.IsEmpty())
	{
		// A label's text lacks the "D_" that the lump name begins with, so it is added for
		// display: a text of "abc" prints as "D_abc". Other names are shown as they stand.
		const bool label = info->Music[0] == '$';
		Printf("               Music: %s%s\n", label ? "D_" : "",
		       label ? LookupDefaultLanguageText(info->Music).GetText() : info->Music.GetText());
	}
	Printf("        PixelStretch: %f\n", double(info->pixelstretch));
	if (info->RedirectType != NAME_None) Printf("     Redirect (Item): %s\n", info->RedirectType.GetChars());
	if (!info->RedirectMapName.IsEmpty())
		Printf("      Redirect (Map): %s\n", info->RedirectMapName.GetText());
	if (info->RedirectCVar != NAME_None) Printf("CVAR_Redirect (CVAR): %s\n", info->RedirectCVar.GetChars());
	if (!info->RedirectCVarMapName.IsEmpty())
		Printf(" CVAR_Redirect (Map): %s\n", info->RedirectCVarMapName.GetText());
	Printf("           LightMode: %i\n", int(info->lightmode));
	// Whether a redirect applies depends on the running game, so it is tested only inside a level
	// with a player present, even when another map was named.
	if (!inLevel || ConsolePawn() == nullptr)
	{
		Printf("Level redirection is currently not being tested - not in game!\n");
		return;
	}
	if (const LevelInfo *to = info->CheckLevelRedirect())
		Printf("Level IS currently being redirected to '%s'!\n", to->MapName.GetText());
	else
		Printf("Level is currently NOT being redirected!\n");
}

CCMD(idmus)
{
	if (!S_MusicEnabled())
	{
		Printf("Music is disabled\n");
		return;
	}
	if (argv.argc() < 2) return;
	FString map;
	if (RunningGame.Flags & GI_MAPxx)
	{
		// One number selects the map here, from 0 to 99; text without digits reads as 0.
		const long number = strtol(argv[1], nullptr, 10);
		if (number >= 100 || number < 0)
		{
			Printf("%s\n", GStringTable.GetString("STSTR_NOMUS"));
			return;
		}
		map = CalcMapName(0, int(number));
	}
	else
	{
		// The first two characters are used separately and further ones are ignored, so "14" gives
		// 1 and 4. The length test keeps the second index inside the text.
		if (strlen(argv[1]) < 2) return;
		map = CalcMapName(argv[1][0] - '0', argv[1][1] - '0');
	}
	LevelInfo *info = FindLevelInfo(map.GetText(), true);
	if (info == nullptr)
	{
		Printf("%s\n", GStringTable.GetString("STSTR_NOMUS"));
		return;
	}
	// A map that exists but names no music leaves the current tune playing, without a message.
	if (!info->Music.IsEmpty())
	{
		S_ChangeMusic(info->Music.GetText(), info->musicorder, true, false);
		Printf("%s\n", GStringTable.GetString("STSTR_MUS"));
	}
}
