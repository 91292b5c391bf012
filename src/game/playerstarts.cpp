// Player starts and rebirth: where a player's body is placed (cooperative and deathmatch starts,
// the blocking test, the random tie-breaks), what a dead player's rebirth does, the queue of the
// bodies left behind, the reset of a player record for a new body, and a player leaving.
#include <cmath>

#include "game/demo.h"
#include "game/bots.h"
#include "game/skins.h"
#include "game/userinfo.h"
#include "simulation/gamedata/actors/spritetable.h"
#include "framework/textures/palette.h"
#include "framework/textures/translationtables.h"
#include "simulation/records/actor.h"
#include "simulation/scriptbindings/eventhandlers.h"
#include "framework/console/cvars.h"
#include "framework/console/dispatch.h"
#include "framework/utility/detmath.h"
#include "framework/utility/engineerrors.h"
#include "simulation/gamedata/gamebaseclasses.h"
#include "game/gameflow.h"
#include "simulation/records/levellocals.h"
#include "simulation/records/levelscriptservice.h"
#include "simulation/actors/particleeffects.h"
#include "framework/utility/random.h"
#include "simulation/records/mapgeometry.h"
#include "simulation/gamedata/mapinfo/levelinfo.h"
#include "simulation/gamedata/mapinfo/skills.h"
#include "simulation/actors/morphing.h"
#include "framework/utility/paths.h"
#include "game/savegame.h"
#include "framework/utility/services/statusbarservice.h"
#include "simulation/records/player.h"
#include "simulation/actors/playerpawn.h"
#include "simulation/actors/portalqueries.h"
#include "simulation/actors/positioncheck.h"
#include "framework/utility/printf.h"
#include "framework/utility/stringtable.h"
#include "framework/scriptruntime/vm/vm.h"
#include "simulation/gamedata/weaponslots.h"
#include "game/netgame.h"
#include "simulation/actors/prediction.h"
#include "simulation/records/dmflags.h"

EXTERN_CVAR(Int, dmflags);
CVAR(Bool, cl_restartondeath, false, CVF_Archive, "a death in single player restarts the level");
CVAR(Bool, sv_singleplayerrespawn, false, CVF_ServerInfo,
     "a dead player in single player is reborn at a start, as in a cooperative game");

FSpawnRecord LastPlayerSpawn[8];
PClassInfo *PlayerBodyClass = nullptr;

namespace
{
	FNamedRNG pr_playerspawn("PlayerSpawn");
	FNamedRNG pr_dmspawn("DMSpawn");

	// LevelInfo flags words as the level holds them.
	constexpr uint32_t Level2_RandomPlayerStarts = 0x1;
	constexpr uint32_t Level2_AllowRespawn = 0x20000;
	constexpr uint32_t Level_UsePlayerStartZ = 0x8000000;
	constexpr int BodyQueueSize = 32;
	constexpr int SkillProperty_PlayerRespawn = 12;

	// A "PlayerSpawn" draw is the whole 32-bit output, a "DMSpawn" draw only its low byte.
	unsigned PlayerSpawnDraw(unsigned count)
	{
		return pr_playerspawn.GenRand32() % count;
	}
	unsigned DeathmatchDraw(unsigned count)
	{
		return (pr_dmspawn.GenRand32() & 255) % count;
	}

	const PlayerStartSpot *FarthestDeathmatchStart(FLevelLocals *level)
	{
		const PlayerStartSpot *best = nullptr;
		double bestRange = 0;
		for (const PlayerStartSpot &spot : level->deathmatchstarts)
		{
			const double range = NearestLivePlayerDistance(spot);
			if (range > bestRange)
			{
				bestRange = range;
				best = &spot;
			}
		}
		return best;
	}

	const PlayerStartSpot *RandomFreeDeathmatchStart(FLevelLocals *level, int playernum)
	{
		TDynArray<PlayerStartSpot> &spots = level->deathmatchstarts;
		if (spots.Size() == 0) return nullptr;
		const PlayerStartSpot *tried = nullptr;
		for (int attempt = 0; attempt < 20; attempt++)
		{
			tried = &spots[DeathmatchDraw(spots.Size())];
			// Deathmatch starts are recorded with type 0, which the free test reads as "no start";
			// ask it as this player's own start, or every pick would fail and bodies stack up.
			PlayerStartSpot asown = *tried;
			asown.type = int16_t(playernum + 1);
			if (level->IsStartFree(playernum, &asown)) return tried;
		}
		return tried;
	}

	// The field of view a new body starts with: the player's own "fov" setting as every node
	// holds it in the player's user info, not this machine's, or each node would give the player
	// another one. Held to the range a request is, as the value may come from another machine.
	float PlayerFOV(int playernum)
	{
		FBaseCVar *var = GetCVar(playernum, "fov");
		return player_t::ClampedFOV(var != nullptr ? var->GetValueAs(CVAR_Float).Float : 90.f);
	}

	// The same-spot rule: a player reborn outside deathmatch, with no level change pending,
	// comes back where the old body lies, unless its sector forbids it, nobody living put it
	// there, or the floor that killed it kills whatever stands on it.
	bool G_SameSpawnSpot(FLevelLocals *level, player_t &p, uint8_t state, bool dm, AActor *oldBody)
	{
		(void)level;
		if (!(G_IntCVar("dmflags2") & DF2_SAMESPAWNSPOT) || state != PST_REBORN || dm) return false;
		if (gameaction == GameAction_Completed || oldBody == nullptr) return false;
		if (AActor::Checked(p.attacker) == nullptr) return false;
		const Sector *sector = oldBody->CurSector;
		if (sector == nullptr || (sector->Flags & SECF_NORESPAWN)) return false;
		return sector->damageamount <= 999999;
	}

	// Nothing keeps listening for the old body once the new one exists.
	void P_ForgetSoundTarget(FLevelLocals *level, AActor *oldBody)
	{
		for (Sector &sector : level->sectors)
		{
			if (sector.SoundTarget == oldBody) sector.SoundTarget = nullptr;
		}
		for (int stat = 0; stat <= MAX_STATNUM; stat++)
		{
			for (FThinkerList *list : {&level->Thinkers.Thinkers[stat], &level->Thinkers.FreshThinkers[stat]})
			{
				if (list->IsEmpty()) continue;
				for (DThinker *t = list->GetHead(); t != nullptr && t != list->Sentinel; t = t->NextThinker)
				{
					if (!t->IsKindOf(RUNTIME_CLASS(AActor))) continue;
					auto *actor = static_cast<AActor *>(t);
					if (actor->LastHeard == oldBody) actor->LastHeard = nullptr;
				}
			}
		}
	}

	bool SomebodyAlive()
	{
		for (int i = 0; i < MAXPLAYERS; i++)
		{
			if (playeringame[i] && players[i].mo != nullptr && players[i].mo->health > 0) return true;
		}
		return false;
	}

	bool RespawnAllowed(FLevelLocals *level)
	{
		return multiplayer || (level->flags2 & Level2_AllowRespawn) ||
		       G_IntCVar("sv_singleplayerrespawn") != 0 ||
		       G_SkillPropertyInt(SkillProperty_PlayerRespawn) != 0;
	}

	// "%s" and "%d" of a leave message filled in by hand: the text comes from the string table,
	// and a mod's text must not become a format string.
	FString FillLeaveText(const char *text, const char *name, int frags)
	{
		FString result;
		for (const char *p = text; *p != 0; p++)
		{
			if (p[0] == '%' && p[1] == 's')
			{
				result += name;
				p++;
			}
			else if (p[0] == '%' && p[1] == 'd')
			{
				result.AppendFormat("%d", frags);
				p++;
			}
			else
			{
				result += *p;
			}
		}
		return result;
	}
} // namespace

double NearestLivePlayerDistance(const PlayerStartSpot &start)
{
	double nearest = 2147483647.;
	for (int i = 0; i < MAXPLAYERS; i++)
	{
		if (!playeringame[i]) continue;
		const AActor *body = players[i].mo;
		if (body == nullptr || body->health <= 0) continue;
		const double dx = body->pos.X - start.pos.X, dy = body->pos.Y - start.pos.Y;
		const double distance = std::sqrt(dx * dx + dy * dy);
		if (distance < nearest) nearest = distance;
	}
	return nearest;
}

bool FLevelLocals::IsStartFree(int playernum, const PlayerStartSpot *start)
{
	if (start == nullptr || start->type == 0) return false;
	double z = (flags & Level_UsePlayerStartZ) ? start->pos.Z : 0;
	if (gameSubsectors.Size() > 0 || subsectors.Size() > 0)
	{
		const Subsector *sub = FindSubsectorAt(start->pos.X, start->pos.Y);
		if (sub != nullptr && sub->sector != nullptr)
			z += sub->sector->floorplane.ZatPoint(DVector2(start->pos.X, start->pos.Y));
	}
	AActor *body = players[playernum].mo;
	if (body != nullptr)
	{
		const uint32_t oldflags = body->flags;
		const double oldz = body->pos.Z;
		body->flags |= AF1_SOLID;
		body->pos.Z = z;
		const bool fits = body->CheckPosition(DVector2(start->pos.X, start->pos.Y));
		body->flags = oldflags;
		body->pos.Z = oldz;
		return fits;
	}
	for (int i = 0; i < playernum; i++)
	{
		const AActor *other = players[i].mo;
		if (other != nullptr && other->pos.X == start->pos.X && other->pos.Y == start->pos.Y) return false;
	}
	return true;
}

const PlayerStartSpot *FLevelLocals::PickPlayerStart(int playernum, int pickflags)
{
	TDynArray<PlayerStartSpot> &all = AllPlayerStarts;
	if (all.Size() == 0) return nullptr;
	if (!(pickflags & 1) && !(flags2 & Level2_RandomPlayerStarts))
	{
		const PlayerStartSpot &own = playerstarts[playernum];
		if (own.type != 0) return &own;
	}
	if (pickflags & 2) return &all[PlayerSpawnDraw(all.Size())];
	TDynArray<const PlayerStartSpot *> free;
	for (const PlayerStartSpot &spot : all)
	{
		if (IsStartFree(playernum, &spot)) free.Push(&spot);
	}
	if (free.Size() > 0) return free[PlayerSpawnDraw(free.Size())];
	return &all[PlayerSpawnDraw(all.Size())];
}

const PlayerStartSpot *FLevelLocals::PickDeathmatchStart()
{
	TDynArray<PlayerStartSpot> &spots = deathmatchstarts;
	if (spots.Size() == 0) return nullptr;
	return &spots[DeathmatchDraw(spots.Size())];
}

AActor *FLevelLocals::SpawnPlayer(const PlayerStartSpot *start, int playernum, int spawnflags)
{
	if (start == nullptr || playernum < 0 || playernum >= MAXPLAYERS || !playeringame[playernum])
		return nullptr;
	return SpawnPlayerPawn(start, playernum, spawnflags);
}

AActor *FLevelLocals::SpawnPlayerPawn(const PlayerStartSpot *start, int playernum, int spawnflags)
{
	player_t &p = players[playernum];
	const bool temporary = (spawnflags & 1) != 0;
	const uint8_t state = p.playerstate;
	const bool dm = G_IntCVar("deathmatch") != 0;
	if (!temporary)
	{
		FSpawnRecord &record = LastPlayerSpawn[playernum];
		record.Spawned = true;
		record.x = start->pos.X;
		record.y = start->pos.Y;
		record.angle = start->angle;
	}
	// A new body of our own has no earlier prediction to be corrected against.
	if (playernum == consoleplayer) P_ResetPrediction();
	PClassInfo *cls = PlayerBodyClass;
	if (cls == nullptr) cls = ChoosePlayerClass(playernum);
	if (cls == nullptr) cls = GameBaseClasses.PlayerPawn;
	if (cls == nullptr)
	{
		// No pawn class at all: the record still starts a new life.
		if (temporary) return nullptr;
		GiveDefaultInventory(playernum);
		return nullptr;
	}

	AActor *oldBody = AActor::Checked(p.mo);
	DVector3 pos(start->pos.X, start->pos.Y, ONFLOORZ);
	double angle = start->angle;
	if (G_SameSpawnSpot(this, p, state, dm, oldBody))
	{
		pos = oldBody->pos;
		angle = oldBody->angle;
	}
	else
	{
		if (const auto *defaults = reinterpret_cast<const AActor *>(cls->Defaults))
		{
			if (defaults->flags & AF1_SPAWNCEILING)
				pos.Z = ONCEILINGZ;
			else if (defaults->flags2 & AF2_SPAWNFLOAT)
				pos.Z = FLOATRANDZ;
		}
		if (G_IntCVar("compat_badangles") != 0) angle += 0.01;
	}
	AActor *body = AActor::Spawn(this, cls, pos, false);
	if (body == nullptr) return nullptr;
	if (flags & Level_UsePlayerStartZ)
	{
		// The start's height counts from the marker the pawn stands on: up from a floor, down
		// from a ceiling.
		if (pos.Z == ONCEILINGZ)
			body->pos.Z -= start->pos.Z;
		else if (pos.Z == ONFLOORZ)
			body->pos.Z += start->pos.Z;
		body->FindFloorCeiling(int(SameSector) | int(Only3DFloors) | int(Restrict3D));
	}

	body->FriendPlayer = uint8_t(playernum + 1);
	p.mo = body;
	body->player = &p;
	if (!temporary) SetupWeaponSlots(playernum, cls);

	// What the new body carries depends on how the player came to need one.
	AActor *rememberedWeapon = nullptr;
	if (state == PST_REBORN || state == PST_ENTER)
	{
		if (state == PST_REBORN && (G_IntCVar("dmflags3") & DF3_REMEMBERLASTWEAPON))
			rememberedWeapon = p.ReadyWeapon;
		GiveDefaultInventory(playernum);
		if (state == PST_REBORN) Bot_ResetOnRebirth(p);
	}
	else if (oldBody != nullptr && oldBody->player == &p && !temporary)
	{
		// A second start of the same player in one map: the earlier body stays behind as a
		// doll and hands what it carries to the new one.
		CallObtainInventory(body, oldBody);
		LevelScriptService->StopScriptsOfActor(this, oldBody);
	}

	FUserInfo &info = UserInfo_Of(playernum);
	const int worn = info.GetSkin();
	const int skin = info.SetSkin(worn >= 0 && unsigned(worn) < PlayerSkins.Size()
	                                  ? PlayerSkins[unsigned(worn)].Label.GetText()
	                                  : "base",
	                              p.CurrentPlayerClass);
	if (!(body->flags2 & AF2_DONTTRANSLATE))
	{
		R_BuildPlayerTranslation(playernum);
		body->Translation = FTranslationHandle(0x10000 + playernum);
	}
	if (!(body->flags4 & AF4_NOSKIN) && skin >= 0 && unsigned(skin) < PlayerSkins.Size())
		body->sprite = PlayerSkins[unsigned(skin)].SpriteIndex;
	body->angle = angle;
	body->pitch = body->roll = 0;
	if (body->health <= 0) body->health = 100;
	if (p.health <= 0) p.health = body->health;
	body->health = p.health;
	body->ResetInterpolation();

	P_ResetPlayerForNewBody(p, body, PlayerFOV(playernum));
	if (VMFunction *func = P_PawnVirtual(body, "ResetAirSupply"))
	{
		VMValue params[2] = {VMValue(static_cast<const void *>(body)), VMValue(0)};
		int gasped = 0;
		VMReturn ret(&gasped);
		VMCall(func, params, 2, &ret, 1);
	}
	for (int i = 0; i < MAXPLAYERS; i++)
	{
		if (!playeringame[i]) continue;
		AActor *camera = AActor::Checked(players[i].camera);
		if (camera == oldBody || (camera == nullptr && oldBody == nullptr)) players[i].camera = body;
	}
	// The level a demo starts on is entered before its playback is under way.
	if ((demoplayback || G_EnteringDemoLevel()) && G_IntCVar("chasedemo") != 0) p.cheats = CF_CHASECAM;
	if (!temporary) p.SetupPSprites((spawnflags & 2) != 0);

	if (dm)
	{
		if (VMFunction *func = P_PawnVirtual(body, "GiveDeathmatchInventory"))
		{
			VMValue params[1] = {VMValue(static_cast<const void *>(body))};
			VMCall(func, params, 1, nullptr, 0);
		}
	}
	else if (RespawnAllowed(this) && state == PST_REBORN && oldBody != nullptr)
	{
		static const FName pawnClass("PlayerPawn"), filter("FilterCoopRespawnInventory");
		if (VMFunction *func = PClassInfo::FindFunction(pawnClass, filter))
		{
			AActor *weapon = AActor::Checked(rememberedWeapon);
			VMValue params[3] = {VMValue(static_cast<const void *>(body)),
			                     VMValue(static_cast<const void *>(oldBody)),
			                     VMValue(static_cast<const void *>(weapon))};
			VMCall(func, params, 3, nullptr, 0);
		}
	}
	// The new life has its own items: what the old body still carries goes with it.
	if (oldBody != nullptr && oldBody != body) oldBody->DestroyAllInventory();

	if (state == PST_REBORN || state == PST_ENTER)
	{
		if (VMFunction *func = P_PawnVirtual(body, "OnRespawn"))
		{
			VMValue params[1] = {VMValue(static_cast<const void *>(body))};
			VMCall(func, params, 1, nullptr, 0);
		}
	}
	// The bar follows the new body of the player it shows, the console player's or a spied one's.
	if (playernum == consoleplayer || playernum == StatusBarService->AttachedPlayer())
		StatusBarService->CallAttachToPlayer(playernum);

	if (multiplayer)
	{
		const uint32_t bam = det_BinaryAngle(body->angle * det_DegToBam);
		const double c = FQuarterSineTable::Cos(bam), s = FQuarterSineTable::Sin(bam);
		// The point ahead follows line portals, so the fog shows where the pawn looks.
		const DVector2 ahead =
		    OffsetPositionThroughPortals(this, DVector2(body->pos.X, body->pos.Y), DVector2(20 * c, 20 * s));
		body->SpawnTeleportFog(DVector3(ahead.X, ahead.Y, body->pos.Z), false, true);
	}
	if (body->pos.Z + body->Height > body->ceilingz) body->pos.Z = body->ceilingz - body->Height;
	// A stand-in for a travelling body starts no life of its own.
	if (temporary) return body;
	// A new body's pitch limits are 0 until they come back through the net stream, which would
	// hold the view level: the console player sends its own at a level's start as after a rebirth.
	p.SendPitchLimits();

	if (state == PST_ENTER || (state == PST_LIVE && !savegamerestore))
	{
		LevelScriptService->StartTypedScripts(this, LevelScript_Enter, body, true, 0, false);
		localEventManager.PlayerSpawned(playernum);
	}
	else if (state == PST_REBORN)
	{
		if (oldBody != nullptr && oldBody != body)
		{
			P_ForgetSoundTarget(this, oldBody);
			AActor::ReplacePawnReferences(oldBody, body, false);
		}
		localEventManager.PlayerRespawned(playernum);
		LevelScriptService->StartTypedScripts(this, LevelScript_Respawn, body, true, 0, false);
	}
	return body;
}

void FLevelLocals::DeathMatchSpawnPlayer(int playernum)
{
	if (deathmatchstarts.Size() == 0) I_Error("No deathmatch starts");
	const PlayerStartSpot *spot;
	if (SomebodyAlive() && (*dmflags & DF_SPAWNFARTHEST))
		spot = FarthestDeathmatchStart(this);
	else
		spot = RandomFreeDeathmatchStart(this, playernum);
	if (spot == nullptr)
	{
		spot = PickPlayerStart(playernum, 1);
		if (!IsStartFree(playernum, spot)) spot = RandomFreeDeathmatchStart(this, playernum);
		if (spot == nullptr)
		{
			spot = playerstarts[0].type != 0 ? &playerstarts[0] : &deathmatchstarts[0];
		}
	}
	if (AActor *body = SpawnPlayer(spot, playernum, 0)) body->TelefragBlockers(false);
}

void FLevelLocals::DoReborn(int playernum)
{
	player_t &player = players[playernum];
	if (!RespawnAllowed(this))
	{
		// Single player without respawning: back to the last savegame written or read, or the
		// level starts again.
		if (!*cl_restartondeath && !lastsavegamefile.IsEmpty() && FileExists(lastsavegamefile.GetText()))
		{
			pendingloadfile = lastsavegamefile;
			gameaction = GameAction_LoadGameKeepDemo;
			return;
		}
		lastsavegamefile = "";
		G_BeginNewGameKeepingDemo(MapName.GetText());
		return;
	}
	if (player.cls == nullptr) ChoosePlayerClass(playernum);
	bool unfriendly = false;
	if (player.cls != nullptr)
	{
		const auto *defaults = reinterpret_cast<const AActor *>(player.cls->Defaults);
		unfriendly = defaults == nullptr || !(defaults->flags & AF1_FRIENDLY);
	}
	else if (player.mo != nullptr)
	{
		unfriendly = !(player.mo->flags & AF1_FRIENDLY);
	}
	DebugPrintf(3, "Player class %s defined: unfriendly is %i\n", player.cls != nullptr ? "IS" : "NOT",
	            unfriendly ? 1 : 0);
	// The old body stays named by the record until the new one is spawned: the spawn takes
	// its place, its position for the same-spot rule and the references to it.
	if (player.mo != nullptr)
	{
		AddToBodyQueue(player.mo);
		player.mo->player = nullptr;
	}
	if ((G_IntCVar("deathmatch") != 0 || unfriendly) && deathmatchstarts.Size() > 0)
	{
		DeathMatchSpawnPlayer(playernum);
		return;
	}
	const PlayerStartSpot *own = &playerstarts[playernum];
	const PlayerStartSpot *spot = own;
	if ((flags2 & Level2_RandomPlayerStarts) || own->type == 0 || !IsStartFree(playernum, own))
	{
		spot = PickPlayerStart(playernum, 1);
	}
	if (spot == nullptr)
	{
		// A map without any start leaves the player without a body rather than reborn again on
		// every tic.
		player.mo = nullptr;
		player.playerstate = PST_LIVE;
		return;
	}
	if (AActor *body = SpawnPlayer(spot, playernum, 0)) body->TelefragBlockers(true);
}

void FLevelLocals::AddToBodyQueue(AActor *body)
{
	const int index = corpseQueueSlot % BodyQueueSize;
	corpseQueueSlot = index + 1;
	// Only the last slot's earlier body is taken out of the world when the queue wraps; the
	// corpse queue (sv_corpsequeuesize) is what bounds the corpses lying about.
	if (corpseQueueSlot == BodyQueueSize)
	{
		AActor *old = corpseQueue[index];
		if (old != nullptr && old != body)
		{
			if (!old->IsDestroyed())
				old->Destroy();
			else
				corpseQueue[index] = nullptr;
		}
	}
	corpseQueue[index] = body;
	// The corpse keeps the colours and the skin's size its player had at the death, whatever the
	// player wears later: the live ones come from the player, whom the corpse no longer has.
	const int32_t translation = body->Translation.index();
	const int table = translation >> 16;
	if (table == TRANSLATION_Players || table == TRANSLATION_PlayersExtra)
	{
		const int32_t copy = TRANSLATION(TRANSLATION_PlayerCorpses, index);
		Translations.CopyTranslation(copy, translation);
		body->Translation = FTranslationHandle(copy);
	}
	if (body->player == nullptr || (body->flags4 & AF4_NOSKIN)) return;
	const int skin = UserInfo_Of(int(body->player - players)).GetSkin();
	const auto *defaults = reinterpret_cast<const AActor *>(body->GetClass()->Defaults);
	if (skin == 0 || unsigned(skin) >= PlayerSkins.Size() || defaults == nullptr) return;
	const FSkinRecord &worn = PlayerSkins[unsigned(skin)];
	if (defaults->Scale.X != 0) body->Scale.X = worn.ScaleX / defaults->Scale.X * body->Scale.X;
	if (defaults->Scale.Y != 0) body->Scale.Y = worn.ScaleY / defaults->Scale.Y * body->Scale.Y;
}

PClassInfo *FLevelLocals::ChoosePlayerClass(int playernum)
{
	const bool dm = multiplayer && G_IntCVar("deathmatch") != 0;
	return P_ChoosePlayerClass(playernum, dm, G_RandomPlayerClasses()[playernum]);
}

void CallPlayerFinishLevel(int playernum, int mode, int flags)
{
	AActor *pawn = AActor::Checked(players[playernum].mo);
	if (pawn == nullptr) return;
	// The base archive's pawn may not define it; then leaving a level keeps everything.
	VMFunction *func = PClassInfo::FindFunction(FName("PlayerPawn"), FName("PlayerFinishLevel"));
	if (func == nullptr) return;
	VMValue params[3] = {VMValue(static_cast<const void *>(pawn)), VMValue(mode), VMValue(flags)};
	VMCall(func, params, 3, nullptr, 0);
}

void FLevelLocals::GiveDefaultInventory(int playernum)
{
	player_t &p = players[playernum];
	player_t kept = p;
	p = player_t();
	p.playernum = kept.playernum;
	for (int i = 0; i < MAXPLAYERS; i++)
		p.frags[i] = kept.frags[i];
	p.fragcount = kept.fragcount;
	p.killcount = kept.killcount;
	p.itemcount = kept.itemcount;
	p.secretcount = kept.secretcount;
	p.CurrentPlayerClass = kept.CurrentPlayerClass;
	p.mo = kept.mo;
	p.camera = kept.camera;
	p.cls = kept.cls;
	p.LogText = kept.LogText;
	p.cheats = kept.cheats & 0x20;
	p.settings_controller = kept.settings_controller;
	p.Bot = kept.Bot; // a bot drives the player through every life
	// The user info stays with the record through the reset (a record's copy never takes it), so
	// the name and class are not taken from the copy, which holds the defaults.
	p.health = p.mo != nullptr ? p.mo->health : 0;
	p.oldbuttons = ~0u;
	p.original_oldbuttons = ~0u;
	p.attackdown = p.usedown = true;
	p.playerstate = PST_LIVE;
	// The player slots own the first network ids, so a net event naming the player's body finds
	// it by the player's number in a new game as after a load.
	if (p.mo != nullptr) p.mo->SetNetworkID(playernum);
	// A title map's bodies carry nothing: they never fight.
	if (gamestate == GameState_TitleLevel || p.mo == nullptr) return;
	if (VMFunction *func = P_PawnVirtual(p.mo, "GiveDefaultInventory"))
	{
		VMValue params[1] = {VMValue(static_cast<const void *>(p.mo))};
		VMCall(func, params, 1, nullptr, 0);
	}
	p.ReadyWeapon = p.PendingWeapon == WeaponNoChange() ? nullptr : p.PendingWeapon;
}

void PlayerLeaveGame(int playernum)
{
	player_t &p = players[playernum];
	playeringame[playernum] = false;
	const bool dm = G_IntCVar("deathmatch") != 0;
	const char *text = GStringTable.GetString(dm ? "TXT_LEFTWITHFRAGS" : "TXT_LEFTTHEGAME");
	Printf("%s\n", FillLeaveText(text, p.UserName.GetText(), p.fragcount).GetText());

	AActor *body = p.mo;
	for (int i = 0; i < MAXPLAYERS; i++)
	{
		if (!playeringame[i]) continue;
		AActor *camera = AActor::Checked(players[i].camera);
		if (camera == body)
		{
			players[i].camera = players[i].mo;
			if (i == consoleplayer) StatusBarService->CallAttachToPlayer(i);
		}
	}
	// The handlers hear of the departure once the player is out of the game and the scripts its
	// body started have been told to end, so that they count the players who stay.
	// A player who leaves without a body has nothing to take out of the world.
	if (body != nullptr && !body->IsDestroyed())
	{
		FLevelLocals *level = body->Level;
		if (level != nullptr) LevelScriptService->StopScriptsOfActor(level, body);
		if (FLevelLocals *events = level != nullptr ? level : CurrentLevel)
			events->localEventManager.PlayerDisconnected(playernum);
		if (level != nullptr)
			LevelScriptService->StartTypedScripts(level, LevelScript_Disconnect, body, true, playernum, true);
		SpawnDisconnectParticles(body);
		body->player = nullptr;
		body->Destroy();
	}
	else
	{
		if (CurrentLevel != nullptr) CurrentLevel->localEventManager.PlayerDisconnected(playernum);
		if (body != nullptr) body->player = nullptr;
	}
	p.mo = nullptr;
	p.camera = nullptr;
	p.DestroyPSprites();
}
