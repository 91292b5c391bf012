// Play-time sector and terrain effects, found secrets, the exit check and the deathmatch time
// limit (sectorspecials.h).
//
// Damage and healing go through the play-simulation service, level ends through the level-flow
// service, messages and sounds through the status bar and the sound engine: each of them does
// nothing until its subsystem is installed.
#include "simulation/world/sectorspecials.h"

#include <cmath>

#include "simulation/records/actor.h"
#include "simulation/records/actorflags.h"
#include "framework/console/cvars.h"
#include "framework/scriptruntime/objects/dobjtype.h"
#include "simulation/records/levelflowservice.h"
#include "simulation/gamedata/mapinfo/levelinfo.h"
#include "simulation/records/ffloor.h"
#include "simulation/records/levellocals.h"
#include "framework/utility/random.h"
#include "simulation/records/player.h"
#include "simulation/world/playsimservice.h"
#include "framework/utility/printf.h"
#include "framework/utility/services/gamesessionservice.h"
#include "framework/utility/services/soundservice.h"
#include "framework/utility/services/soundservice.h"
#include "framework/utility/services/statusbarservice.h"
#include "framework/utility/stringtable.h"
#include "framework/scriptruntime/objects/symbols.h"
#include "framework/scriptruntime/objects/types.h"
#include "simulation/gamedata/terrain.h"
#include "framework/scriptruntime/vm/vm.h"
#include "simulation/records/dmflags.h"

CVAR(Bool, cl_showsecretmessage, true, CVF_Archive, "show a message when a secret is found");
CVAR(Bool, showsecretsector, false, 0, "name the sector of a found secret in the console");

namespace
{
	FNamedRNG pr_playerinspecialsector("PlayerInSpecialSector");

	constexpr int InstantDeathDamage = 1000000;
	// A damage interval the map leaves unset.
	constexpr int DefaultDamageInterval = 32;
	// Sound start flag: the sound is heard the same everywhere.
	constexpr int SoundFlag_NoPosition = 32;

	// A CVar of a later library by name; 0 while it is not declared.
	int IntCVar(const char *name)
	{
		FBaseCVar *var = FindConsoleVariable(name);
		return var != nullptr ? var->GetValueAs(CVAR_Int).Int : 0;
	}
	float FloatCVar(const char *name)
	{
		FBaseCVar *var = FindConsoleVariable(name);
		return var != nullptr ? var->GetValueAs(CVAR_Float).Float : 0.f;
	}

	bool OnFloorOrInWater(const AActor *actor, const Sector *sector)
	{
		const double floor = sector->floorplane.ZatPoint(actor->pos.X, actor->pos.Y);
		return std::fabs(actor->pos.Z - floor) < 1.0 / 65536 || actor->waterlevel != 0;
	}

	// The protection of the player's radiation suits: 2 full, 1 partial, 0 none.
	int IronFeetProtection(AActor *actor)
	{
		PClassInfo *ironfeet = PClassInfo::FindClass(FName("PowerIronFeet"));
		if (ironfeet == nullptr) return 0;
		int protection = 0;
		// An inventory chain is short; the bound only keeps a looped chain from hanging.
		int steps = 0;
		for (AActor *item = actor->Inv; item != nullptr && !item->IsDestroyed() && steps < 65536;
		     item = item->Inv, steps++)
		{
			PClassInfo *cls = item->GetClass();
			if (!cls->IsDescendantOf(ironfeet)) continue;
			PSymbol *sym = cls->FindSymbol(NAME_Mode, true);
			if (sym == nullptr || !sym->IsKindOf(RUNTIME_CLASS(PField))) continue;
			const PType *type = static_cast<PField *>(sym)->Type;
			if (dynamic_cast<const PName *>(type) == nullptr) continue;
			const int mode = *static_cast<int *>(item->GetScriptVariable(NAME_Mode, nullptr));
			if (mode == FName(NAME_Full).GetIndex()) return 2;
			if (mode == FName(NAME_Normal).GetIndex()) protection = 1;
		}
		return protection;
	}

	void EndLevel(FLevelLocals *level, bool secret)
	{
		if (secret)
			LevelFlowService->SecretExitLevel(level, 0);
		else
			LevelFlowService->ExitLevel(level, 0, false);
	}

	bool LocalView(const AActor *actor)
	{
		const int console = GameSessionService->ConsolePlayer();
		return console >= 0 && console < MAXPLAYERS && players[console].camera == actor;
	}

	// The actor's script hook on a found secret; true lets the message and sound through.
	bool CallOnGiveSecret(AActor *actor, bool printmessage, bool playsound)
	{
		static const FName nameOnGiveSecret("OnGiveSecret");
		VMFunction *func = ScriptVirtualOverride(actor, nameOnGiveSecret);
		if (func == nullptr) return true;
		VMValue params[3] = {VMValue(static_cast<const void *>(actor)), VMValue(int(printmessage)),
		                     VMValue(int(playsound))};
		int result = 1;
		VMReturn ret(&result);
		VMCall(func, params, 3, &ret, 1);
		return result != 0;
	}
} // namespace

void GiveSecret(FLevelLocals *level, AActor *actor, bool printmessage, bool playsound, int sectornum)
{
	if (actor != nullptr)
	{
		if (actor->player != nullptr) actor->player->secretcount++;
		if (CallOnGiveSecret(actor, printmessage, playsound) && *cl_showsecretmessage && LocalView(actor))
		{
			if (printmessage)
			{
				StatusBarService->MidPrint(GStringTable.GetString("SECRETMESSAGE"));
				if (*showsecretsector && sectornum >= 0)
					PrintfEx(PRINT_NONOTIFY | PRINT_DEFAULT, "Secret found in sector %d\n", sectornum);
			}
			if (playsound) SoundService->StartUnattachedSound("misc/secret", 0, SoundFlag_NoPosition, 1, 1);
		}
	}
	if (level != nullptr) level->found_secrets++;
}

void PlayerInSpecialSector(player_t *player, Sector *sector)
{
	AActor *actor = player != nullptr ? player->mo : nullptr;
	if (actor == nullptr) return;
	if (sector == nullptr)
	{
		sector = actor->CurSector;
		if (sector == nullptr || !OnFloorOrInWater(actor, sector)) return;
	}
	FLevelLocals *level = actor->Level != nullptr ? actor->Level : sector->Level;
	if (level == nullptr) return;
	const int interval = sector->damageinterval < 1 ? DefaultDamageInterval : sector->damageinterval;
	const bool onInterval = level->maptime % interval == 0;

	if (sector->Flags & (SECF_EXIT1 | SECF_EXIT2))
	{
		for (int i = 0; i < MAXPLAYERS; i++)
			if (GameSessionService->PlayerInGame(i) && players[i].mo != nullptr)
				PlaySimService->DamageMobj(players[i].mo, nullptr, nullptr, InstantDeathDamage,
				                           NAME_InstantDeath, 0);
		EndLevel(level, (sector->Flags & SECF_EXIT2) != 0);
		return;
	}

	if (sector->damageamount > 0)
	{
		const int protection = IronFeetProtection(actor);
		if (sector->Flags & SECF_ENDGODMODE) player->cheats &= ~CF_GODMODE;
		// Partial protection lets the damage through when the roll is below the leak.
		bool shielded = protection == 2;
		if (protection == 1)
			shielded = int(pr_playerinspecialsector.GenRand32() & 0xff) >= sector->leakydamage;
		if (!shielded)
		{
			if (sector->Flags & SECF_HAZARD)
			{
				player->hazardcount += sector->damageamount;
				player->hazardtype = sector->damagetype;
				player->hazardinterval = interval;
			}
			else if (onInterval)
			{
				if (!(player->cheats & (CF_GODMODE | CF_GODMODE2)))
					PlaySimService->DamageMobj(actor, nullptr, nullptr, sector->damageamount,
					                           sector->damagetype, 0);
				if ((sector->Flags & SECF_ENDLEVEL) && player->health <= 10 &&
				    !(IntCVar("deathmatch") != 0 && (IntCVar("dmflags") & DF_NOEXIT)))
					EndLevel(level, false);
				// Forced: a body standing still on the floor makes no splash of its own, and
				// the effect (Heretic's lava smoke) is meant to show with every hurt.
				if (sector->Flags & SECF_DAMAGETERRAINEFFECT)
					PlaySimService->HitWater(actor, sector, actor->pos, false, false, true);
			}
		}
	}
	else if (sector->damageamount < 0 && onInterval)
	{
		// Negated in 64 bits: the most negative amount heals as much as any other.
		const int64_t heal = -int64_t(sector->damageamount);
		PlaySimService->GiveBody(actor, heal > INT32_MAX ? INT32_MAX : int(heal), 100);
	}

	if (sector->Flags & SECF_SECRET)
	{
		sector->Flags &= ~SECF_SECRET;
		GiveSecret(level, actor, true, true, sector->Index());
	}
}

void PlayerOnSpecialFlat(player_t *player, int terrainindex)
{
	AActor *actor = player != nullptr ? player->mo : nullptr;
	if (actor == nullptr || actor->Level == nullptr || terrainindex < 0 ||
	    unsigned(terrainindex) >= Terrains.Size())
		return;
	const FTerrainDef &terrain = Terrains[terrainindex];
	if (terrain.DamageAmount == 0) return;
	// The timing is a mask of up to 31 in the definitions; the sum stays positive for any int.
	const int64_t period = int64_t(terrain.DamageTimeMask) + 1;
	if (period <= 0 || actor->Level->maptime % period != 0) return;
	if (terrain.AllowProtection)
	{
		PClassInfo *ironfeet = PClassInfo::FindClass(FName("PowerIronFeet"));
		if (ironfeet != nullptr && actor->FindInventory(ironfeet, true) != nullptr) return;
	}
	const int done =
	    PlaySimService->DamageMobj(actor, nullptr, nullptr, terrain.DamageAmount, terrain.DamageMOD, 0);
	// Hurt by the liquid, the player is heard splashing in it.
	if (done > 0 && terrain.Splash >= 0 && unsigned(terrain.Splash) < Splashes.Size())
		SoundService->StartActorSound(actor, 0, 0, Splashes[terrain.Splash].NormalSplashSound, 1, 1.001, 0,
		                              0);
}

void DoSectorDamage(AActor *actor, Sector *sector, int amount, FName type, PClassInfo *protection, int flags)
{
	if (actor == nullptr || !(actor->flags & AF1_SHOOTABLE)) return;
	const bool isPlayer = actor->player != nullptr;
	if (flags & SectorDamage_NonPlayers)
	{
		if (isPlayer && !(flags & SectorDamage_Players)) return;
	}
	else if (!isPlayer || !(flags & SectorDamage_Players))
		return;
	if (!(flags & SectorDamage_InAir) && !OnFloorOrInWater(actor, sector)) return;
	if (protection != nullptr &&
	    actor->FindInventory(protection, (flags & SectorDamage_Subclass) != 0) != nullptr)
		return;
	PlaySimService->DamageMobj(actor, nullptr, nullptr, amount, type,
	                           (flags & SectorDamage_NoArmor) ? int(PlaySimDamage_NoArmor) : 0);
}

void SectorDamage(FLevelLocals *level, int tag, int amount, FName type, PClassInfo *protection, int flags)
{
	FSectorTagIterator it(level->tags, tag);
	for (int secnum; (secnum = it.Next()) >= 0;)
	{
		Sector *sector = &level->sectors[secnum];
		// The thing list is walked with the next link taken first: a damaged actor may leave it.
		for (AActor *actor = sector->thinglist, *next; actor != nullptr; actor = next)
		{
			next = actor->snext;
			DoSectorDamage(actor, sector, amount, type, protection, flags);
		}
		// The things inside this sector's volume where it is a 3D floor of another sector.
		if (sector->e == nullptr) continue;
		for (Sector *target : sector->e->attached)
		{
			for (AActor *actor = target->thinglist, *next; actor != nullptr; actor = next)
			{
				next = actor->snext;
				for (const F3DFloor *rover : target->e->ffloors)
				{
					if (rover->model != sector) continue;
					if (!(flags & SectorDamage_InAir) &&
					    (actor->pos.Z + actor->Height <= rover->BottomAt(actor->pos.X, actor->pos.Y) ||
					     actor->pos.Z > rover->TopAt(actor->pos.X, actor->pos.Y)))
						continue;
					DoSectorDamage(actor, sector, amount, type, protection, flags | SectorDamage_InAir);
					break;
				}
			}
		}
	}
}

bool FLevelLocals::CheckExit(AActor *activator, const char *nextlevel)
{
	if (activator == nullptr) return true;
	if ((IntCVar("dmflags2") & DF2_KILLALLMONSTERS) && killed_monsters != total_monsters) return false;
	const bool deathmatch = IntCVar("deathmatch") != 0;
	if ((deathmatch || IntCVar("alwaysapplydmflags") != 0) && (IntCVar("dmflags") & DF_NOEXIT))
	{
		PlaySimService->DamageMobj(activator, activator, activator, InstantDeathDamage, NAME_Exit, 0);
		return false;
	}
	if (activator->health <= 0 && !GameSessionService->NetGame() && nextlevel != nullptr)
	{
		const LevelInfo *next = FindLevelInfo(nextlevel, false);
		if (next != nullptr && next->cluster == cluster)
		{
			const ClusterInfo *info = FindClusterInfo(cluster);
			if (info != nullptr && (info->flags & CLUSTER_HUB)) return false;
		}
	}
	if (deathmatch && !LevelFlowService->ExitPending() && activator->player != nullptr)
		Printf("%s exited the level\n", activator->player->UserName.GetText());
	return true;
}

void FLevelLocals::CheckTimeLimit()
{
	const float timelimit = FloatCVar("timelimit");
	if (IntCVar("deathmatch") == 0 || timelimit == 0) return;
	// The limit is worked out in single precision and truncated, as the rule has always been;
	// one past the int range (or not a number) is never reached.
	const float limit = timelimit * 35.f * 60.f;
	if (!(limit < 2147483648.f)) return;
	const int tics = limit > -2147483648.f ? int(limit) : INT32_MIN;
	if (maptime >= tics)
	{
		Printf("%s\n", GStringTable.GetString("TXT_TIMELIMIT"));
		LevelFlowService->ExitLevel(this, 0, false);
	}
}
