// The numbered cheats, the pawn's script cheat functions, the suicider and the cheat codes.
#include "game/cheats.h"

#include <cstring>
#include <string>
#include <strings.h>

#include "simulation/records/actor.h"
#include "simulation/records/actorflags.h"
#include "framework/console/bindings.h"
#include "framework/console/cvars.h"
#include "framework/console/dispatch.h"
#include "game/cheatgate.h"
#include "game/enginemain.h"
#include "simulation/gamedata/dehacked/dehacked.h"
#include "simulation/gamedata/gamebaseclasses.h"
#include "game/gameflow.h"
#include "simulation/gamedata/mapinfo/gameinfo.h"
#include "simulation/records/levellocals.h"
#include "simulation/actors/monsterai.h"
#include "framework/scriptruntime/vm/nativebinder.h"
#include "game/netcommands.h"
#include "game/netgame.h"
#include "presentation/hud/automap.h"
#include "simulation/records/player.h"
#include "simulation/actors/playerpawn.h"
#include "framework/utility/printf.h"
#include "framework/scriptruntime/objects/serializer.h"
#include "simulation/gamedata/actors/states.h"
#include "framework/utility/stringtable.h"
#include "framework/scriptruntime/objects/dobjtype.h"
#include "framework/scriptruntime/vm/vm.h"
#include "presentation/renderview/viewsetup.h"

// Turns typed letters and received net commands into cheat effects. Cheat_Responder feeds key
// presses to the code tables, and a completed code either runs a local handler or writes a
// NetGenericCheat with its number. Cheat_RunNetCommand checks the rules and passes that number to
// Cheat_Execute, which changes the player and pawn directly or calls the pawn's script functions.
// The tables are static and hold the progress of half-typed codes between keys until
// Cheat_ResetCodes clears it.
CVAR(Bool, nocheats, false, CVF_Archive, "no typed cheat code is recognised");
CVAR(Bool, allcheats, false, CVF_Archive, "the cheat codes of every game work in any game");

namespace
{
	// A variable that nobody has declared counts as off.
	bool DeathmatchOn()
	{
		FBaseCVar *deathmatch = FindConsoleVariable("deathmatch");
		return deathmatch != nullptr && CVar_ToInt(deathmatch->GetValueAs(CVAR_Int), CVAR_Int) != 0;
	}

	const char *Text(const char *key)
	{
		return GStringTable.GetString(key);
	}

	AActor *PawnOf(player_t *player)
	{
		return player != nullptr ? AActor::Checked(player->mo) : nullptr;
	}

	// The pawn's script function of that name; null when its class has none.
	VMFunction *CheatVirtual(AActor *pawn, const char *name)
	{
		// A null pawn gives a null function, so the callers below need a single test: a function
		// that was found implies a pawn to call it on.
		return pawn != nullptr ? P_PawnVirtual(pawn, name) : nullptr;
	}

	// Destroys a carried item. Its Inv link is its owner's next item, which its own destruction
	// would take with it: it leaves the owner's list first.
	void DestroyCarried(AActor *owner, AActor *item)
	{
		// Walks the links themselves, so the first item needs no special case. In a list A, B, C,
		// removing B writes C into A's Inv, and removing A writes B into owner->Inv. An item that
		// is not in the list leaves it unchanged and is still destroyed.
		for (AActor **link = &owner->Inv; *link != nullptr; link = &(*link)->Inv)
		{
			if (*link == item)
			{
				*link = item->Inv;
				break;
			}
		}
		item->Inv = nullptr;
		item->Destroy();
	}

	PClassInfo *ActorClass(const char *name)
	{
		return FindActorClass(name);
	}

	// The Sigil and its pieces are the game's script classes: without them the cheat gives
	// nothing. The function is looked up once a script load and kept.
	void GiveSigilPiece(player_t *player, AActor *pawn)
	{
		static VMFunction *give = nullptr;
		if (give == nullptr)
			PClassInfo::FindFunctionAndRemember(&give, FName("Sigil"), FName("GiveSigilPiece"));
		if (give == nullptr) return;
		VMValue params[1] = {VMValue(static_cast<const void *>(pawn))};
		int pieces = 0;
		VMReturn ret(&pieces);
		VMCall(give, params, 1, &ret, 1);
		PClassInfo *sigil = PClassInfo::FindClass(FName("Sigil"));
		AActor *item = sigil != nullptr ? pawn->FindInventory(sigil) : nullptr;
		if (item == nullptr) return;
		// The script function reports its count through ret. A result of 5 takes the item away
		// again; any other result makes it the weapon the player switches to.
		if (pieces == 5)
			DestroyCarried(pawn, item);
		else
			player->PendingWeapon = item;
	}

	void GiveNamed(player_t *player, const char *const *items, int count, int amount = 1)
	{
		for (int i = 0; i < count; i++)
			Cheat_Give(player, items[i], amount);
	}

	void ToggleBit(player_t *player, uint32_t bit, const char *&message, const char *off, const char *on)
	{
		// Read before the flip, because the message depends on the old state: a bit that was clear
		// ends up set and selects the `on` text.
		const bool wasSet = (player->cheats & bit) != 0;
		player->cheats ^= bit;
		message = Text(wasSet ? off : on);
	}

	// The power-up toggle of the behold cheats.
	void TogglePowerup(player_t *player, AActor *pawn, int number)
	{
		// Indexed by the cheat number, without a range check. Cheat_Execute sends 6 to 9 and 11 to
		// 14 here; 10 is missing because the area map is a level flag, not an item. A new number
		// routed here needs its own entry.
		static const char *const names[15] = {nullptr,
		                                      nullptr,
		                                      nullptr,
		                                      nullptr,
		                                      nullptr,
		                                      nullptr,
		                                      "PowerInvulnerable",
		                                      "PowerStrength",
		                                      "PowerInvisibility",
		                                      "PowerIronFeet",
		                                      nullptr,
		                                      "PowerLightAmp",
		                                      "PowerShadow",
		                                      "PowerMask",
		                                      "PowerTargeter"};
		if (player->health <= 0 || pawn->health < 0) return;
		PClassInfo *type = PClassInfo::FindClass(names[number]);
		if (type == nullptr) return;
		// Only the exact class counts, not one derived from it. The loop has to end right after
		// DestroyCarried, which clears the item's Inv link and destroys the item, so there is no
		// next item to read from it.
		for (AActor *item = pawn->Inv; item != nullptr; item = item->Inv)
		{
			if (item->GetClass() == type)
			{
				DestroyCarried(pawn, item);
				return;
			}
		}
		// Number 6 is given through the sphere, but the search above looks for PowerInvulnerable.
		// A second use therefore turns it off only if an item of that class is in the inventory by
		// then.
		if (number == 6)
			Cheat_Give(player, "InvulnerabilitySphere", 1);
		else
		{
			Cheat_Give(player, names[number], 1);
			if (number == 7) pawn->GiveBody(-100, 0);
		}
	}

	void PrintCheatMessage(player_t *player, int number, const char *message)
	{
		// Cases that leave no message, such as 30 and 34, end here silently. The player at this
		// node sees the bare text, the others see it with the cheater's name in front. The chase
		// camera, 20, is not announced to others at all.
		if (message == nullptr || *message == 0) return;
		if (player == &players[consoleplayer])
			Printf("%s\n", message);
		else if (number != 20)
		{
			FString who = Text("TXT_X_CHEATS");
			who.Substitute("%s", player->UserName.GetText());
			Printf("%s: %s\n", who.GetText(), message);
		}
	}

	void MassacreMessage(player_t *player, int number, int killed)
	{
		const bool spare = number == 53;
		// Only exactly one kill takes the singular text, which has no number to fill in. Zero goes
		// the plural way like any larger count, with \"0\" put in place of the %d.
		if (killed == 1)
		{
			PrintCheatMessage(player, number, Text(spare ? "TXT_BADDIE_KILLED" : "TXT_MONSTER_KILLED"));
			return;
		}
		FString text = Text(spare ? "TXT_BADDIES_KILLED" : "TXT_MONSTERS_KILLED");
		FString count;
		count.Format("%d", killed);
		text.Substitute("%d", count.GetText());
		PrintCheatMessage(player, number, text.GetText());
	}

	void LineAttackAhead(AActor *pawn, const char *damageType)
	{
		// The aim comes first because its result is the pitch of the attack. Both calls use the
		// same angle and the same range of 8192, so the attack goes where the aim was taken.
		PClassInfo *puff = PClassInfo::FindClass("BulletPuff");
		const double pitch = pawn->AimLineAttack(pawn->angle, 8192);
		pawn->LineAttack(pawn->angle, 8192, pitch, 1000000, FName(damageType), puff);
	}
} // namespace

void Cheat_Execute(player_t *player, int number)
{
	// A case that ends in `break` leaves its text in `message` for the one print at the end of the
	// function. A case that returns has printed its own text or has nothing to say. A missing pawn
	// or a number outside 0 to 53 does nothing.
	AActor *pawn = PawnOf(player);
	if (pawn == nullptr || number < 0 || number > 53) return;
	// Zero health still passes as alive here, while TogglePowerup turns away a player whose health
	// is zero.
	const bool alive = pawn->health >= 0 && player->health >= 0;
	const char *message = nullptr;
	// Keeps the text returned by Cheat_Morph until the print at the end of the function. `message`
	// only points into it, so a string local to the case would be gone by then.
	FString owned;
	switch (number)
	{
	case 18:
		// Tested before the fallthrough flips the bit, so health is set only when god mode is
		// being switched on. On the first use the bit is clear and health becomes deh.GodHealth;
		// on the second the bit is set, health stays as it is and the mode goes off.
		if (!(player->cheats & CF_GODMODE) && player->playerstate == PST_LIVE)
			pawn->health = player->health = deh.GodHealth;
		[[fallthrough]];
	case 0:
		ToggleBit(player, CF_GODMODE, message, "STSTR_DQDOFF", "STSTR_DQDON");
		break;
	case 1:
		ToggleBit(player, 0x1, message, "STSTR_NCOFF", "STSTR_NCON");
		break;
	case 2:
		ToggleBit(player, 0x8, message, "TXT_NOTARGET_OFF", "TXT_NOTARGET_ON");
		break;
	case 3:
		if (alive)
		{
			PClassInfo *saw = ActorClass("Chainsaw");
			if (saw != nullptr && pawn->FindInventory(saw) == nullptr) pawn->GiveInventoryType(saw);
			message = Text("STSTR_CHOPPERS");
		}
		break;
	case 4:
	{
		static const char *const items[] = {"backpack", "weapons", "ammo", "keys", "armor"};
		GiveNamed(player, items, 5);
		message = Text("STSTR_KFAADDED");
		break;
	}
	case 5:
	{
		static const char *const items[] = {"backpack", "weapons", "ammo", "armor"};
		GiveNamed(player, items, 4);
		message = Text("STSTR_FAADDED");
		break;
	}
	case 6:
	case 7:
	case 8:
	case 9:
	case 11:
	case 12:
	case 13:
	case 14:
		TogglePowerup(player, pawn, number);
		message = Text("STSTR_BEHOLDX");
		break;
	case 10:
		// The computer area map: the flag the automap reads to draw lines never seen.
		if (pawn->Level != nullptr) pawn->Level->allmap = !pawn->Level->allmap;
		message = Text("STSTR_BEHOLDX");
		break;
	case 15:
	{
		static const char *const items[] = {"MedPatch", "MedicalKit", "SurgeryKit"};
		GiveNamed(player, items, 3);
		message = Text("TXT_GOTSTUFF");
		break;
	}
	case 16:
		Cheat_Give(player, "AmmoSatchel", 1);
		message = Text("TXT_GOTSTUFF");
		break;
	case 17:
		Cheat_Give(player, "UpgradeStamina", 10);
		Cheat_Give(player, "UpgradeAccuracy", 1);
		message = Text("TXT_GOTSTUFF");
		break;
	case 19:
	case 53:
		// Returns instead of breaking because MassacreMessage does the printing. Number 53 differs
		// from 19 in the flag passed to P_Massacre and in the wording of the message.
		MassacreMessage(player, number, P_Massacre(pawn->Level, number == 53, NAME_None));
		return;
	case 20:
		ToggleBit(player, CF_CHASECAM, message, "TXT_CHASECAM_OFF", "TXT_CHASECAM_ON");
		// The camera jumps to its new place instead of gliding there from the old one.
		SkipViewInterpolation = true;
		break;
	case 21:
		// Flipped first, so the test below sees the new state and brings the gravity and fly flags
		// in line with it. Switching off clears both of them, whatever had set them.
		pawn->flags7 ^= AF7_FLYCHEAT;
		if (pawn->flags7 & AF7_FLYCHEAT)
		{
			pawn->flags |= AF1_NOGRAVITY;
			pawn->flags2 |= AF2_FLY;
			message = Text("TXT_LIGHTER");
		}
		else
		{
			pawn->flags &= ~AF1_NOGRAVITY;
			pawn->flags2 &= ~AF2_FLY;
			message = Text("TXT_GRAVITY");
		}
		break;
	case 22:
		// Heretic gets the chicken and every other game the pig, also when `allcheats` lets the
		// code work outside its own game. An empty answer from the script prints nothing.
		owned = Cheat_Morph(
		    player,
		    PClassInfo::FindClass(gameinfo.gametype == GAMETYPE_HERETIC ? "ChickenPlayer" : "PigPlayer"),
		    true);
		message = owned.GetText();
		break;
	case 23:
		if (alive)
		{
			PClassInfo *tome = ActorClass("PowerWeaponLevel2");
			AActor *held = tome != nullptr ? pawn->FindInventory(tome, true) : nullptr;
			if (held != nullptr)
			{
				DestroyCarried(pawn, held);
				message = Text("TXT_CHEATPOWEROFF");
			}
			else
			{
				if (tome != nullptr) pawn->GiveInventoryType(tome);
				message = Text("TXT_CHEATPOWERON");
			}
		}
		break;
	case 24:
		if (player->playerstate != PST_LIVE) return;
		// The class's Defaults block is read as an actor to get the health that this class starts
		// with. Without such a block the pawn's current health is used. Pawn and player are
		// written together so that the two values agree.
		pawn->health = player->health = pawn->GetClass()->Defaults != nullptr
		                                    ? reinterpret_cast<AActor *>(pawn->GetClass()->Defaults)->health
		                                    : pawn->health;
		message = Text("TXT_CHEATHEALTH");
		break;
	case 25:
		Cheat_Give(player, "keys", 1);
		message = Text("TXT_CHEATKEYS");
		break;
	case 26:
		Cheat_TakeWeapons(player);
		message = Text("TXT_CHEATIDKFA");
		break;
	case 27:
		Cheat_Suicide(player);
		message = Text("TXT_CHEATIDDQD");
		break;
	case 28:
		for (int i = 0; i < 25; i++)
			Cheat_Give(player, "artifacts", 1);
		message = Text("TXT_CHEATARTIFACTS3");
		break;
	case 29:
		Cheat_Give(player, "puzzlepieces", 1);
		message = Text("TXT_CHEATARTIFACTS3");
		break;
	case 30:
		// Tested here as well because sv_cheats lets cheats through the gate even in deathmatch.
		// Cheat_Kill makes the same test before the same attack.
		if (!DeathmatchOn()) LineAttackAhead(pawn, "MDK");
		break;
	case 31:
		ToggleBit(player, 0x400, message, "TXT_ANUBIS_OFF", "TXT_ANUBIS_ON");
		break;
	case 32:
		ToggleBit(player, 0x4, message, "TXT_LEADBOOTSOFF", "TXT_LEADBOOTSON");
		break;
	case 33:
		Cheat_Give(player, "HealthTraining", 1);
		message = Text("TXT_MIDASTOUCH");
		break;
	case 34:
		if (alive) GiveSigilPiece(player, pawn);
		break;
	case 35:
		// Only a player who is not alive can be brought back, and not one whose body is a
		// PlayerChunk. Both ways skip the shared message.
		if (player->playerstate == PST_LIVE) return;
		if (PClassInfo *chunk = PClassInfo::FindClass("PlayerChunk");
		    chunk != nullptr && pawn->GetClass()->IsDescendantOf(chunk))
			Printf("%s\n", Text("TXT_NO_RESURRECT"));
		else
			player->Resurrect();
		return;
	case 36:
		// Clears the two bits and never sets them, so repeating the cheat changes nothing further.
		player->cheats &= ~(0x40u | 0x1000u);
		message = Text("TXT_NOT_FROZEN");
		break;
	case 37:
		freezerequest = !freezerequest;
		// Compares the request with the freeze in force instead of reading the request alone. With
		// both false, the flip makes them differ and the text is \"on\"; a second use while
		// globalfreeze is still false makes them equal again and the text is \"off\".
		message = Text(globalfreeze != freezerequest ? "TXT_FREEZEON" : "TXT_FREEZEOFF");
		break;
	case 38:
	case 39:
	case 40:
	case 41:
	case 42:
	case 43:
	case 44:
	case 45:
	case 46:
	case 47:
	{
		static const char *const items[10] = {
		    "ArtiInvulnerability", "ArtiInvisibility", "ArtiHealth", "ArtiSuperHealth", "ArtiTomeOfPower",
		    "ArtiTorch",           "ArtiTimeBomb",     "ArtiEgg",    "ArtiFly",         "ArtiTeleport"};
		static const char *const tags[10] = {
		    "TAG_ARTIINVULNERABILITY", "TAG_ARTIINVISIBILITY", "TAG_ARTIHEALTH",
		    "TAG_ARTISUPERHEALTH",     "TAG_ARTITOMEOFPOWER",  "TAG_ARTITORCH",
		    "TAG_ARTIFIREBOMB",        "TAG_ARTIEGG",          "TAG_ARTIFLY",
		    "TAG_ARTITELEPORT"};
		// Both tables start at cheat 38 and must keep the same order: 38 is entry 0, 44 is entry 6
		// and 47 is entry 9. A new artifact needs a case label and an entry in each table.
		Cheat_Give(player, items[number - 38], 1);
		message = Text(tags[number - 38]);
		break;
	}
	case 48:
		for (int i = 0; i < 16; i++)
			Cheat_Give(player, "artifacts", 1);
		message = Text("TAG_ALL_ARTIFACTS");
		break;
	case 49:
		ToggleBit(player, CF_BUDDHA, message, "TXT_BUDDHAOFF", "TXT_BUDDHAON");
		break;
	case 50:
	{
		// CF_NOCLIP2 alone decides the direction, but both bits move together. Switching off
		// therefore also ends a plain CF_NOCLIP that was on before.
		const bool wasSet = (player->cheats & CF_NOCLIP2) != 0;
		if (wasSet)
			player->cheats &= ~uint32_t(CF_NOCLIP2 | CF_NOCLIP);
		else
			player->cheats |= CF_NOCLIP2 | CF_NOCLIP;
		// A body at rest would never run the movement that lets it pass walls.
		if (pawn->Vel.X == 0) pawn->Vel.X = 1.0 / 65536;
		message = Text(wasSet ? "STSTR_NC2OFF" : "STSTR_NC2ON");
		break;
	}
	case 51:
		ToggleBit(player, CF_BUDDHA2, message, "TXT_BUDDHA2OFF", "TXT_BUDDHA2ON");
		break;
	case 52:
		ToggleBit(player, CF_GODMODE2, message, "STSTR_DQD2OFF", "STSTR_DQD2ON");
		break;
	default:
		break;
	}
	PrintCheatMessage(player, number, message);
}

void Cheat_Give(player_t *player, const char *item, int amount)
{
	AActor *pawn = PawnOf(player);
	if (VMFunction *func = CheatVirtual(pawn, "CheatGive"))
	{
		// The parameter is built from the address of this string, so it must stay in scope until
		// VMCall returns. The pawn goes first, as the object the script function runs on. A pawn
		// whose class lacks the function gets nothing, without a message.
		const FString name = item;
		VMValue params[3] = {VMValue(static_cast<const void *>(pawn)), VMValue(&name), VMValue(amount)};
		VMCall(func, params, 3, nullptr, 0);
	}
}

void Cheat_Take(player_t *player, const char *item, int amount)
{
	AActor *pawn = PawnOf(player);
	if (VMFunction *func = CheatVirtual(pawn, "CheatTake"))
	{
		const FString name = item;
		VMValue params[3] = {VMValue(static_cast<const void *>(pawn)), VMValue(&name), VMValue(amount)};
		VMCall(func, params, 3, nullptr, 0);
	}
}

void Cheat_TakeInventory(player_t *player, const char *item, int amount, bool beyond)
{
	AActor *pawn = PawnOf(player);
	if (VMFunction *func = CheatVirtual(pawn, "CheatTakeInv"))
	{
		const FString name = item;
		// The order follows the script function's parameters: the pawn, the name, the amount, then
		// the flag passed as an integer.
		VMValue params[4] = {VMValue(static_cast<const void *>(pawn)), VMValue(&name), VMValue(amount),
		                     VMValue(int(beyond))};
		VMCall(func, params, 4, nullptr, 0);
	}
}

void Cheat_TakeWeapons(player_t *player)
{
	AActor *pawn = PawnOf(player);
	if (VMFunction *func = CheatVirtual(pawn, "CheatTakeWeaps"))
	{
		VMValue params[1] = {VMValue(static_cast<const void *>(pawn))};
		VMCall(func, params, 1, nullptr, 0);
	}
}

FString Cheat_Morph(player_t *player, PClassInfo *morphClass, bool quickUndo)
{
	// Stays empty when there is no pawn or no CheatMorph function. The callers treat that
	// differently: cheat 22 prints nothing, while the net command reports a failed morph.
	FString result;
	AActor *pawn = PawnOf(player);
	if (VMFunction *func = CheatVirtual(pawn, "CheatMorph"))
	{
		VMValue params[3] = {VMValue(static_cast<const void *>(pawn)),
		                     VMValue(static_cast<const void *>(morphClass)), VMValue(int(quickUndo))};
		VMReturn ret(&result);
		VMCall(func, params, 3, &ret, 1);
	}
	return result;
}

void Cheat_Kill(player_t *player, const char *damageType)
{
	AActor *pawn = PawnOf(player);
	if (pawn == nullptr)
	{
		Printf("%s\n", Text("TXT_WHAT_KILL"));
		return;
	}
	// Refused in deathmatch even with sv_cheats on, and silently, unlike the missing pawn above.
	if (DeathmatchOn()) return;
	LineAttackAhead(pawn, damageType);
}

// ---- the net commands ----

void Cheat_RunNetCommand(int id, const uint8_t *p, int playerNumber)
{
	// The cast makes one comparison cover both ends: -1 becomes a huge unsigned number and is
	// dropped like any number from MAXPLAYERS up. This has to come before the array is indexed.
	if (unsigned(playerNumber) >= MAXPLAYERS) return;
	player_t *player = &players[playerNumber];
	// Every receiver asks the game's rules again: a sender's own refusal is not to be trusted. The
	// player's own cl_blockcheats is not asked here; it differs from node to node.
	const bool mine = playerNumber == consoleplayer;
	switch (id)
	{
	case NetGenericCheat:
	{
		// The number is used as received; Cheat_Execute drops whatever lies outside 0 to 53.
		const int number = ReadInt8(&p);
		if (C_CheatRefusedWhereItRuns(mine)) return;
		Cheat_Execute(player, number);
		break;
	}
	case NetGiveCheat:
	case NetTakeCheat:
	{
		// Each read continues where the previous one stopped, so the name, the amount and any flag
		// must be read in the order in which they were written. Swapping two reads would misread
		// both.
		const FString item = ReadString(&p);
		const int amount = ReadInt32(&p);
		if (C_CheatRefusedWhereItRuns(mine)) return;
		if (id == NetGiveCheat)
		{
			// The other players learn what was given; the giver's own node says nothing more.
			if (!mine)
			{
				FString who = Text("TXT_X_CHEATS");
				who.Substitute("%s", player->UserName.GetText());
				Printf("%s: give %s\n", who.GetText(), item.GetText());
			}
			Cheat_Give(player, item.GetText(), amount);
		}
		else
			Cheat_Take(player, item.GetText(), amount);
		break;
	}
	case NetTakeInventory:
	{
		const FString item = ReadString(&p);
		const int amount = ReadInt32(&p);
		const bool beyond = ReadInt8(&p) != 0;
		if (C_CheatRefusedWhereItRuns(mine)) return;
		Cheat_TakeInventory(player, item.GetText(), amount, beyond);
		break;
	}
	case NetMorph:
	{
		const FString name = ReadString(&p);
		if (C_CheatRefusedWhereItRuns(mine)) return;
		PClassInfo *cls = ActorClass(name.GetText());
		const FString text = Cheat_Morph(player, cls, true);
		// Every node runs the morph, but only the one that asked prints the outcome. Empty text
		// covers both a missing script function and a script that gave no answer.
		if (mine) Printf("%s\n", text.IsEmpty() ? "Morph failed." : text.GetText());
		break;
	}
	case NetKillCheat:
	{
		const FString type = ReadString(&p);
		if (C_CheatRefusedWhereItRuns(mine)) return;
		Cheat_Kill(player, type.GetText());
		break;
	}
	default:
		break;
	}
}

// ---- typed codes ----

namespace
{
	// One code together with the progress made in typing it. The bytes are owned by the table;
	// this only points into them.
	struct FCheatSeq
	{
		// Letters to match, a 0 for each argument slot, then End.
		const uint8_t *Sequence;
		// The next byte expected, or null before the first key and after a reset.
		const uint8_t *Position;
		// Non-zero skips C_CheatsBlocked, so the code runs even where cheats are refused.
		uint8_t AllowAlways;
		// How many slots the current attempt has filled.
		uint8_t ArgCount;
		// The keys typed into the slots or, for a code that Cheat_Send handles, the cheat number
		// in the first entry. The codes below use at most two slots; six is the limit.
		uint8_t Args[6];
		// Its result tells whether the key that completed the code is eaten.
		bool (*Handler)(FCheatSeq *);
	};

	// Nothing happens to the player yet: the command byte and the number go out in the order in
	// which Cheat_RunNetCommand reads them, and the effect comes when that command is run.
	bool Cheat_Send(FCheatSeq *cheat)
	{
		Net_WriteInt8(NetGenericCheat);
		Net_WriteInt8(cheat->Args[0]);
		return true;
	}

	// For codes with two slots. Typing \"engage\" and then 2 and 3 runs \"idclev 23\". The keys
	// are passed on as typed, without a check that they are digits.
	bool RunWithArgs(const char *command, const FCheatSeq *cheat)
	{
		FString text;
		text.Format("%s %c%c", command, cheat->Args[0], cheat->Args[1]);
		ExecuteCommandText(text.GetText());
		return true;
	}

	bool Cheat_ChangeMusic(FCheatSeq *cheat)
	{
		return RunWithArgs("idmus", cheat);
	}
	bool Cheat_ChangeLevel(FCheatSeq *cheat)
	{
		return RunWithArgs("idclev", cheat);
	}
	bool Cheat_VisitMap(FCheatSeq *cheat)
	{
		return RunWithArgs("hxvisit", cheat);
	}
	bool Cheat_ShowPosition(FCheatSeq *)
	{
		ExecuteCommandText("toggle idmypos");
		return true;
	}
	bool Cheat_ChangeMapPosition(FCheatSeq *cheat)
	{
		// The whole map name: a cut one would name another map.
		FString text;
		// The single slot supplies the last argument: on a map named MAP05, typing \"scoot\" and
		// then 3 runs \"changemap MAP05 3\".
		text.Format("changemap %s %c", CurrentLevel != nullptr ? CurrentLevel->MapName.GetText() : "",
		            cheat->Args[0]);
		ExecuteCommandText(text.GetText());
		return true;
	}
	// Shown when the common beginning of the power-up codes is complete. Codes such as \"pumpupb\"
	// keep their own progress and go on to the next letter regardless; \"idbehold\" works the same
	// way with its longer forms.
	bool Cheat_PowerupList(FCheatSeq *)
	{
		Printf("Bzrk, Inviso, Mask, Health, Pack, Stats\n");
		return false;
	}
	bool Cheat_ShowBehold(FCheatSeq *)
	{
		Printf("%s\n", Text("STSTR_BEHOLD"));
		return false;
	}
	bool Cheat_ToggleTicker(FCheatSeq *)
	{
		FBaseCVar *ticker = FindConsoleVariable("ticker");
		if (ticker == nullptr) return true;
		const bool on = CVar_ToInt(ticker->GetValueAs(CVAR_Int), CVAR_Int) == 0;
		ticker->SetValue(on ? "1" : "0");
		Printf("%s\n", Text(on ? "TXT_CHEATTICKERON" : "TXT_CHEATTICKEROFF"));
		return true;
	}
	bool Cheat_SoundDebug(FCheatSeq *)
	{
		QueueCommandString("stat sounddebug");
		return true;
	}
	// Steps the reveal level while the map is shown; outside the map the keys go on to the game.
	bool Cheat_AutomapReveal(FCheatSeq *)
	{
		if (!automapVisible) return false;
		FBaseCVar *cheat = FindConsoleVariable("am_cheat");
		if (cheat == nullptr) return false;
		// Steps 0, 1, 2 and back to 0: from 2 the sum is 3, and the remainder is 0.
		const int next = (CVar_ToInt(cheat->GetValueAs(CVAR_Int), CVAR_Int) + 1) % 3;
		cheat->SetValue(std::to_string(next).c_str());
		return true;
	}

	// A code's bytes: the letters, `slots` argument slots and the end byte.
	struct FCodeText
	{
		// Letters, slots and the end byte must fit, and nothing checks this. The longest code
		// here, \"cockadoodledoo\", takes 14 letters and the end byte, 15 in all.
		uint8_t Bytes[20];
	};

	// Position never rests on this byte between keys, because reaching it rewinds the code at
	// once.
	constexpr uint8_t End = 0xFF;

	// One line of a code list, from which FCheatTable builds the bytes and the matching state.
	struct FCodeDef
	{
		const char *Letters;
		int Slots;
		int Number; // the cheat Cheat_Send sends, or -1
		// Null stands for Cheat_Send, which then needs a Number of 0 or more.
		bool (*Handler)(FCheatSeq *);
		bool Always;
	};

	// Holds up to 25 codes, a limit the Heretic list fills exactly. Seqs points into the table's
	// own Texts, so a copied table would still refer to the bytes of the one it was copied from.
	class FCheatTable
	{
	public:
		FCheatTable(const FCodeDef *defs, int count) : Count(count)
		{
			for (int i = 0; i < count; i++)
			{
				uint8_t *bytes = Texts[i].Bytes;
				// The string's own closing zero is left out because a zero byte means a slot here.
				// \"idclev\" with two slots becomes its six letters, 0, 0 and End, nine bytes in
				// all.
				const size_t length = strlen(defs[i].Letters);
				memcpy(bytes, defs[i].Letters, length);
				for (int s = 0; s < defs[i].Slots; s++)
					bytes[length + size_t(s)] = 0;
				bytes[length + size_t(defs[i].Slots)] = End;
				Seqs[i] =
				    FCheatSeq{bytes, nullptr, uint8_t(defs[i].Always),
				              0,     {},      defs[i].Handler != nullptr ? defs[i].Handler : Cheat_Send};
				if (defs[i].Number >= 0) Seqs[i].Args[0] = uint8_t(defs[i].Number);
				// Kept apart from Args so that Reset can put the number back.
				Numbers[i] = defs[i].Number;
			}
		}

		FCheatSeq *Codes() { return Seqs; }

		// Forgets half-typed codes and restores the cheat numbers. A null Position makes the next
		// key start the code from its first letter.
		void Reset()
		{
			for (int i = 0; i < Count; i++)
			{
				Seqs[i].Position = nullptr;
				Seqs[i].ArgCount = 0;
				if (Numbers[i] >= 0) Seqs[i].Args[0] = uint8_t(Numbers[i]);
			}
		}

		int Size() const { return Count; }

	private:
		int Count;
		FCheatSeq Seqs[25];
		FCodeText Texts[25];
		int Numbers[25];
	};

	// One table's progress on a typed key. A code only eats its keys from the third matched byte
	// on, so short words that begin like a code still reach the game; the completing key counts
	// as eaten only when it filled an argument slot or the handler says so.
	bool Cheat_MatchTable(const InputEventData *event, FCheatSeq *cheats, int count)
	{
		// Releases and other events leave the progress alone, so letting go of a key does not
		// interrupt a code.
		if (event->type != EV_KeyDown) return false;
		const uint8_t key = uint8_t(event->data2);
		bool eat = false;
		// Every code follows the typing on its own, so one key can advance or complete several of
		// them. The loop does not stop at a match; that would leave codes with the same beginning
		// behind.
		for (int i = 0; i < count; i++)
		{
			FCheatSeq &cheat = cheats[i];
			if (cheat.Position == nullptr)
			{
				cheat.Position = cheat.Sequence;
				cheat.ArgCount = 0;
			}
			bool filledSlot = false;
			// A slot takes whatever key comes, so a code with slots can no longer fail once its
			// letters are typed.
			if (*cheat.Position == 0)
			{
				cheat.Args[cheat.ArgCount++] = key;
				cheat.Position++;
				filledSlot = true;
			}
			else if (key == *cheat.Position)
			{
				cheat.Position++;
				// Position has already moved on, so the difference is the number of bytes matched.
				// For \"iddqd\" the first two keys pass through, the third and fourth are eaten,
				// and the fifth reaches End, where the handler's answer decides.
				if (*cheat.Position != End && cheat.Position - cheat.Sequence >= 3) eat = true;
			}
			else
			{
				// The key that breaks a code is not tried again as its first letter. After \"i\",
				// a second \"i\" only rewinds \"iddqd\", and the code has to be begun anew with
				// the next key.
				cheat.Position = cheat.Sequence;
				cheat.ArgCount = 0;
				continue;
			}
			if (*cheat.Position == End)
			{
				// A code without slots keeps its cheat number in Args[0]: only slots write there.
				cheat.Position = cheat.Sequence;
				// Only the count goes back; the typed keys stay in Args, where the handler below
				// reads them.
				cheat.ArgCount = 0;
				bool handled = false;
				// A code marked as always allowed does not ask the gate and so prints no refusal.
				// For the others the gate prints its reason and the handler is not called, which
				// leaves a completing letter uneaten by this code.
				if (cheat.AllowAlways || !C_CheatsBlocked(true, false)) handled = cheat.Handler(&cheat);
				if (filledSlot || handled) eat = true;
			}
			else if (filledSlot)
				eat = true;
		}
		return eat;
	}

	// The number in a line is the case of Cheat_Execute that the code runs; -1 goes with a handler
	// of its own. The letters are compared byte for byte, so they must be written as the keys
	// arrive, in lower case.
	const FCodeDef DoomCodes[] = {
	    {"idmus", 2, -1, Cheat_ChangeMusic, true},
	    {"idbehold", 0, -1, Cheat_ShowBehold, true},
	    {"idmypos", 0, -1, Cheat_ShowPosition, true},
	    {"iddt", 0, -1, Cheat_AutomapReveal, false},
	    {"iddqd", 0, 18, nullptr, false},
	    {"idkfa", 0, 4, nullptr, false},
	    {"idfa", 0, 5, nullptr, false},
	    {"idspispopd", 0, 1, nullptr, false},
	    {"idclip", 0, 1, nullptr, false},
	    {"idbeholdv", 0, 6, nullptr, false},
	    {"idbeholds", 0, 7, nullptr, false},
	    {"idbeholdi", 0, 8, nullptr, false},
	    {"idbeholdr", 0, 9, nullptr, false},
	    {"idbeholda", 0, 10, nullptr, false},
	    {"idbeholdl", 0, 11, nullptr, false},
	    {"idchoppers", 0, 3, nullptr, false},
	    {"idclev", 2, -1, Cheat_ChangeLevel, true},
	};
	// The last two lines reuse Doom's codes with the opposite effect: 26 takes the weapons away
	// and 27 kills the player. They must stay last, because MatchAllGames leaves them out by
	// looking at the first 23 lines only.
	const FCodeDef HereticCodes[] = {
	    {"noise", 0, -1, Cheat_SoundDebug, true},
	    {"ticker", 0, -1, Cheat_ToggleTicker, true},
	    {"ravmap", 0, -1, Cheat_AutomapReveal, false},
	    {"quicken", 0, 0, nullptr, false},
	    {"kitty", 0, 1, nullptr, false},
	    {"rambo", 0, 5, nullptr, false},
	    {"shazam", 0, 23, nullptr, false},
	    {"trelk", 0, 24, nullptr, false},
	    {"skel", 0, 25, nullptr, false},
	    {"cockadoodledoo", 0, 22, nullptr, false},
	    {"massacre", 0, 19, nullptr, false},
	    {"engage", 2, -1, Cheat_ChangeLevel, true},
	    {"gimmea", 0, 38, nullptr, false},
	    {"gimmeb", 0, 39, nullptr, false},
	    {"gimmec", 0, 40, nullptr, false},
	    {"gimmed", 0, 41, nullptr, false},
	    {"gimmee", 0, 42, nullptr, false},
	    {"gimmef", 0, 43, nullptr, false},
	    {"gimmeg", 0, 44, nullptr, false},
	    {"gimmeh", 0, 45, nullptr, false},
	    {"gimmei", 0, 46, nullptr, false},
	    {"gimmej", 0, 47, nullptr, false},
	    {"gimmez", 0, 48, nullptr, false},
	    {"idkfa", 0, 26, nullptr, false},
	    {"iddqd", 0, 27, nullptr, false},
	};
	// \"visit\" has to pass the gate, unlike the level codes of the other lists, which are always
	// allowed.
	const FCodeDef HexenCodes[] = {
	    {"satan", 0, 0, nullptr, false},
	    {"casper", 0, 1, nullptr, false},
	    {"nra", 0, 5, nullptr, false},
	    {"clubmed", 0, 24, nullptr, false},
	    {"locksmith", 0, 25, nullptr, false},
	    {"indiana", 0, 28, nullptr, false},
	    {"sherlock", 0, 29, nullptr, false},
	    {"visit", 2, -1, Cheat_VisitMap, false},
	    {"deliverance", 0, 22, nullptr, false},
	    {"butcher", 0, 19, nullptr, false},
	    {"conan", 0, 26, nullptr, false},
	    {"where", 0, -1, Cheat_ShowPosition, true},
	    {"mapsco", 0, -1, Cheat_AutomapReveal, false},
	};
	const FCodeDef StrifeCodes[] = {
	    {"spin", 2, -1, Cheat_ChangeMusic, true},
	    {"gps", 0, -1, Cheat_ShowPosition, true},
	    {"topo", 0, -1, Cheat_AutomapReveal, false},
	    {"dots", 0, -1, Cheat_ToggleTicker, true},
	    {"omnipotent", 0, 18, nullptr, false},
	    {"gripper", 0, 32, nullptr, false},
	    {"jimmy", 0, 25, nullptr, false},
	    {"boomstix", 0, 5, nullptr, false},
	    {"zorbo", 0, 1, nullptr, false},
	    {"dustpeach", 0, 19, nullptr, false},
	    {"pumpup", 0, -1, Cheat_PowerupList, true},
	    {"pumpupb", 0, 7, nullptr, false},
	    {"pumpupi", 0, 12, nullptr, false},
	    {"pumpupm", 0, 13, nullptr, false},
	    {"pumpuph", 0, 15, nullptr, false},
	    {"pumpupp", 0, 16, nullptr, false},
	    {"pumpups", 0, 17, nullptr, false},
	    {"pumpupt", 0, 14, nullptr, false},
	    {"rift", 2, -1, Cheat_ChangeLevel, true},
	    {"flintmaple", 0, 33, nullptr, false},
	    {"scoot", 1, -1, Cheat_ChangeMapPosition, false},
	    {"lego", 0, 34, nullptr, false},
	};
	// \"idmus\" stays last so that MatchAllGames can leave it out with a count of 14; the Doom
	// list already has it.
	const FCodeDef ChexCodes[] = {
	    {"vorplath", 0, -1, Cheat_ShowPosition, true}, {"quandmor", 0, -1, Cheat_AutomapReveal, false},
	    {"telnarpex", 0, 18, nullptr, false},          {"pirvendaxel", 0, 4, nullptr, false},
	    {"hobsquantil", 0, 5, nullptr, false},         {"frumbletwaxen", 0, 1, nullptr, false},
	    {"glimmervault", 0, 6, nullptr, false},        {"wextrolun", 0, 7, nullptr, false},
	    {"lopsquirt", 0, 8, nullptr, false},           {"quivo", 0, 9, nullptr, false},
	    {"digitalcafe", 0, 10, nullptr, false},        {"brattlefinch", 0, 11, nullptr, false},
	    {"snorkelbame", 0, 3, nullptr, false},         {"yombrazel", 2, -1, Cheat_ChangeLevel, true},
	    {"idmus", 2, -1, Cheat_ChangeMusic, true},
	};
	// Has no game of its own and is matched only through MatchAllGames. It runs the same cheat 19
	// as \"massacre\", \"butcher\" and \"dustpeach\".
	const FCodeDef ExtraCodes[] = {{"tntem", 0, 19, nullptr, false}};

	FCheatTable &Table(int which)
	{
		// Built on the first call and kept, so progress lasts from key to key. Each count must
		// equal the length of its list: a larger one would read past the list, and a smaller one
		// would drop its last codes.
		static FCheatTable doom(DoomCodes, 17), heretic(HereticCodes, 25), hexen(HexenCodes, 13),
		    strife(StrifeCodes, 22), chex(ChexCodes, 15), extra(ExtraCodes, 1);
		static FCheatTable *const tables[6] = {&doom, &heretic, &hexen, &strife, &chex, &extra};
		return *tables[which];
	}

	bool MatchAllGames(const InputEventData *event)
	{
		// How many lines of each table take part. Heretic gives 23 of 25 and Chex 14 of 15, which
		// keeps out the codes that the Doom table already answers. A line added to a list must be
		// counted here too.
		static const int counts[6] = {17, 23, 13, 22, 14, 1};
		for (int t = 0; t < 6; t++)
		{
			// The first table that eats the key ends the search. The tables after it do not see
			// that key, so their progress stays where it was.
			if (Cheat_MatchTable(event, Table(t).Codes(), counts[t])) return true;
		}
		return false;
	}
} // namespace

// Covers all six tables, whichever game is running, because `allcheats` can leave progress in any
// of them.
void Cheat_ResetCodes()
{
	for (int t = 0; t < 6; t++)
		Table(t).Reset();
}

// Returns true when the key was used up by a code and should not go further.
bool Cheat_Responder(const InputEventData *event)
{
	// Any non-zero cl_blockcheats stops the matching itself, including the codes marked as always
	// allowed. Typed codes are then ignored without a message.
	if ((nocheats != nullptr && bool(*nocheats)) || G_IntCVar("cl_blockcheats") != 0) return false;
	const bool all = allcheats != nullptr && bool(*allcheats);
	// A game that turns keyboard cheats off gets none of its own codes, yet `allcheats` still
	// opens the combined search.
	if (RunningGame.NoKeyboardCheats) return all && MatchAllGames(event);
	if (all) return MatchAllGames(event);
	int which;
	switch (gameinfo.gametype)
	{
	case GAMETYPE_DOOM:
		which = 0;
		break;
	case GAMETYPE_HERETIC:
		which = 1;
		break;
	case GAMETYPE_HEXEN:
		which = 2;
		break;
	case GAMETYPE_STRIFE:
		which = 3;
		break;
	case GAMETYPE_CHEX:
		which = 4;
		break;
	default:
		return false;
	}
	FCheatTable &table = Table(which);
	// Uses the table's full size, so the lines that MatchAllGames leaves out work here, in their
	// own game.
	return Cheat_MatchTable(event, table.Codes(), table.Size());
}
