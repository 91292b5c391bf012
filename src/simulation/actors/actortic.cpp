#include "simulation/actors/actortic.h"

#include "simulation/records/actor.h"
#include "simulation/gamedata/actors/actionfunctions.h"
#include "simulation/gamedata/actors/states.h"
#include "simulation/actors/actorangles.h"
#include "simulation/actors/bothooks.h"
#include "simulation/records/actortickservice.h"
#include "simulation/actors/actorutilities.h"
#include "simulation/records/blocklink.h"
#include "simulation/actors/corpses.h"
#include "framework/console/cvars.h"
#include "framework/utility/detmath.h"
#include "simulation/actors/divesounds.h"
#include "simulation/actors/ffloorqueries.h"
#include "framework/scriptruntime/objects/dobjtype.h"
#include "simulation/records/levellocals.h"
#include "framework/utility/random.h"
#include "simulation/actors/internal/missileimpact.h"
#include "simulation/actors/particleeffects.h"
#include "simulation/actors/portalqueries.h"
#include "simulation/gamedata/mapinfo/skills.h"
#include "simulation/records/player.h"
#include "framework/utility/printf.h"
#include "simulation/actors/sectorcarry.h"
#include "simulation/actors/tickmovement.h"
#include "simulation/actors/inventoryeffects.h"
#include "simulation/actors/actorspawn.h"
#include "framework/scriptruntime/vm/vm.h"

namespace
{
	FNamedRNG pr_nightmarerespawn("NightmareRespawn");
	FNamedRNG pr_rockettrail("RocketTrail");

	constexpr int SKILLPROP_RESPAWNTIME = 1;
	constexpr int SKILLPROP_RESPAWNLIMIT = 2;
	constexpr double PULSE_STEP = 1.0 / 32;

	bool IsFrozen(const AActor *actor)
	{
		if (actor->flags5 & AF5_NOTIMEFREEZE) return false;
		const FLevelLocals *level = actor->Level;
		if (level == nullptr || level->frozen == 0) return false;
		player_t *player = actor->player;
		if (player == nullptr) return true;
		// Bots stand still in a frozen level; a player only with bit 0x1, unless holding the
		// power that freezes time for the others.
		if (player->Bot != nullptr && player->Bot->IsDestroyed()) player->Bot = nullptr;
		if (player->Bot != nullptr) return true;
		return (level->frozen & 1) && player->timefreezer == 0;
	}

	void FrozenEpilogue(AActor *actor)
	{
		if (actor->flags6 & AF6_BOSSCUBE) actor->special2++;
		// A model animation that runs apart from the states pauses with the actor: its start
		// moves on with the frozen tics.
		if (!(actor->flags9 & AF9_DECOUPLEDANIMATIONS) || actor->modelData == nullptr) return;
		if (actor->modelData->IsDestroyed())
		{
			actor->modelData = nullptr;
			return;
		}
		if (!(actor->modelData->curAnim.flags & 1)) actor->modelData->curAnim.startTic += 1;
	}

	// The render style flag that draws at full opacity, whatever the actor's alpha.
	constexpr uint8_t STYLE_FLAG_ALPHA_ONE = 0x2;

	void UpdateFading(AActor *actor)
	{
		if (actor->effects & AEF_VISIBILITYPULSE)
		{
			if (actor->visdir <= 0)
			{
				actor->Alpha -= PULSE_STEP;
				if (actor->Alpha <= 0.25)
				{
					actor->Alpha = 0.25;
					actor->visdir = 1;
				}
			}
			else
			{
				actor->Alpha += PULSE_STEP;
				if (actor->Alpha >= 1)
				{
					actor->Alpha = 1;
					actor->visdir = -1;
				}
			}
		}
		else if (actor->flags & AF1_STEALTH)
		{
			// A style that would draw the actor fully opaque whatever its alpha gives that up.
			actor->RenderStyle.Flags &= ~STYLE_FLAG_ALPHA_ONE;
			if (actor->visdir > 0)
			{
				actor->Alpha += 2.0 / 35;
				if (actor->Alpha > 1)
				{
					actor->Alpha = 1;
					actor->visdir = 0;
				}
			}
			else if (actor->visdir < 0)
			{
				actor->Alpha -= 1.5 / 35;
				if (actor->Alpha < actor->StealthAlpha)
				{
					actor->Alpha = actor->StealthAlpha;
					actor->visdir = 0;
				}
			}
		}
	}

	// Trail puffs are spawned by name: the base archive has both, so one that is missing or no
	// actor is an add-on's mistake, reported as any spawn of an unknown class is.
	void SpawnTrailPuff(AActor *actor, const char *name, const DVector3 &pos)
	{
		// Outside a loaded level there is nowhere to put a puff.
		if (actor->Level == nullptr || actor->Level->sectors.Size() == 0) return;
		PClassInfo *cls = P_FindSpawnableClass(FName(name));
		AActor *puff = AActor::Spawn(actor->Level, cls, pos, true);
		if (puff == nullptr || puff->IsDestroyed()) return;
		puff->tics -= int(pr_rockettrail.GenRand32() & 3);
		if (puff->tics < 1) puff->tics = 1;
		static const FName nameTrails("cl_rockettrails");
		FBaseCVar *trails = FindConsoleVariable(nameTrails);
		const int mode = trails != nullptr ? trails->GetValueAs(CVAR_Int).Int : 1;
		if (!(mode & 2)) puff->renderflags |= ARF1_INVISIBLE;
	}

	// A rocket leaves a puff every fourth tic, a grenade every eighth.
	void AdvanceTrails(AActor *actor)
	{
		if (actor->effects & AEF_ROCKETTRAIL)
		{
			if (++actor->smokecounter == 4)
			{
				actor->smokecounter = 0;
				const DVector2 spot =
				    OffsetPositionThroughPortals(actor, DVector2(-actor->Vel.X, -actor->Vel.Y));
				SpawnTrailPuff(actor, "RocketSmokeTrail",
				               DVector3(spot.X, spot.Y, actor->pos.Z - actor->Vel.Z));
			}
		}
		else if (actor->effects & AEF_GRENADETRAIL)
		{
			if (actor->smokecounter == 7)
			{
				actor->smokecounter = 0;
				const double a = det_atan2(actor->Vel.Y, actor->Vel.X);
				const int r1 = int(pr_rockettrail.GenRand32() & 255);
				const int r2 = int(pr_rockettrail.GenRand32() & 255);
				const DVector2 spot = OffsetPositionThroughPortals(
				    actor, DVector2(-det_cos(a) * actor->radius * 2 + r1 / 64.0,
				                    -det_sin(a) * actor->radius * 2 + r2 / 64.0));
				SpawnTrailPuff(
				    actor, "GrenadeSmokeTrail",
				    DVector3(spot.X, spot.Y,
				             actor->pos.Z - actor->Vel.Z * actor->Height / 8 + actor->Height * 2 / 3));
			}
			else
			{
				actor->smokecounter++;
			}
		}
	}

	// A morphed monster's form asks its script whether its time is up; false when the tic ends
	// here (the stowed form sleeps, or the form just changed back).
	bool TryUnmorph(AActor *actor)
	{
		if (actor->alternative->IsDestroyed())
		{
			actor->alternative = nullptr;
			return true;
		}
		if (actor->flags & AF1_UNMORPHED) return false;
		static const FScriptHook hookCheckUnmorph("CheckUnmorph");
		VMFunction *func = ScriptVirtualOverride(actor, hookCheckUnmorph);
		if (func == nullptr) return true;
		int unmorphed = 0;
		VMValue params[1] = {VMValue(static_cast<const void *>(actor))};
		VMReturn ret(&unmorphed);
		VMCall(func, params, 1, &ret, 1);
		return unmorphed == 0 && !actor->IsDestroyed();
	}

	// A floor that kills what stands on it spares players and whatever floats.
	bool KilledByDeathFloor(AActor *actor)
	{
		const Sector *sector = actor->CurSector;
		if (sector == nullptr || !(sector->Flags & SECF_KILLMONSTERS) || actor->pos.Z != actor->floorz ||
		    actor->player != nullptr || !(actor->flags & AF1_SHOOTABLE) || (actor->flags & AF1_FLOAT))
			return false;
		static const FName nameInstantDeath("InstantDeath");
		actor->CallDamageMobj(nullptr, nullptr, 1000000, nameInstantDeath);
		return actor->IsDestroyed();
	}

	// The state countdown and the nightmare respawn roll: the end of every tic that got that far.
	void CountDownState(AActor *actor)
	{
		if (!actor->CheckNoDelay()) return;
		// Most actors have not moved since their nodes were made, which the update would find first.
		if (!(actor->pos == actor->LastRenderPos)) actor->UpdateRenderSectorNodes();
		if (KilledByDeathFloor(actor)) return;
		if (actor->tics != -1)
		{
			if (--actor->tics <= 0)
			{
				if (!actor->SetState(actor->curstate->NextState)) return;
				if (actor->tics != -1 && !(actor->curstate->StateFlags & STF_CANRAISE)) return;
			}
			else if (!(actor->curstate->StateFlags & STF_CANRAISE))
			{
				return;
			}
		}
		// Most actors that get here are decorations and corpses that can never come back: they
		// leave before the skill's settings are looked up.
		const bool always = (actor->flags5 & AF5_ALWAYSRESPAWN) != 0;
		if (!always && (!(actor->flags3 & AF3_ISMONSTER) || (actor->flags2 & AF2_DORMANT) ||
		                (actor->flags5 & AF5_NEVERRESPAWN)))
			return;
		const int respawnTime = G_SkillPropertyInt(SKILLPROP_RESPAWNTIME);
		if (!always)
		{
			if (respawnTime == 0) return;
			const int limit = G_SkillPropertyInt(SKILLPROP_RESPAWNLIMIT);
			if (limit > 0 && actor->skillrespawncount >= limit) return;
		}
		actor->movecount = int16_t(actor->movecount + 1);
		if (actor->movecount < respawnTime) return;
		if (actor->Level == nullptr || actor->Level->time % 32 != 0) return;
		if ((pr_nightmarerespawn.GenRand32() & 255) > 4) return;
		NightmareRespawn(actor);
	}

	// A plane the move newly ran into tells its sector's action target.
	void TriggerBlockingPlane(AActor *actor, Sector *now, Sector *before, int activation)
	{
		if (now == nullptr || now == before || AActor::Checked(now->SecActTarget) == nullptr) return;
		now->TriggerSectorActions(actor, activation);
	}

	class FActorTic : public FActorTickService
	{
	public:
		void Tick(AActor *actor) override
		{
			// A level's actors and sectors do not stay in the cache from one tic to the next, and
			// a standing actor's tic would wait for memory at the few fields of its sector it
			// reads (the flags, the height sector, the floor plane, the 3D floor list): they are
			// asked for now, and the 3D floor list once the sector has come.
			const Sector *const sector = actor->CurSector;
			if (sector != nullptr)
			{
				__builtin_prefetch(&sector->e);
				__builtin_prefetch(&sector->heightsec);
				__builtin_prefetch(&sector->MoreFlags);
			}
			if (actor->alternative != nullptr && actor->player == nullptr && !TryUnmorph(actor)) return;
			if (actor->freezetics != 0)
			{
				actor->freezetics--;
				return;
			}
			if (actor->curstate == nullptr)
			{
				Printf("Actor of type %s at (%f,%f) left without a state\n",
				       actor->GetClass()->TypeName.GetChars(), actor->pos.X, actor->pos.Y);
				actor->Destroy();
				return;
			}
			if (actor->flags5 & AF5_NOINTERACTION)
			{
				if (IsFrozen(actor))
				{
					FrozenEpilogue(actor);
					return;
				}
				const bool moving = actor->Vel != DVector3(0, 0, 0);
				actor->flags8 &= ~AF8_CHECKCARRY;
				if (moving || !(actor->flags & AF1_NOBLOCKMAP))
				{
					FLinkContext ctx;
					actor->UnlinkFromWorld(&ctx);
					actor->flags |= AF1_NOBLOCKMAP;
					// Even what nothing touches goes through line portals, not into the void behind.
					const DVector2 spot =
					    OffsetPositionThroughPortals(actor, DVector2(actor->Vel.X, actor->Vel.Y));
					actor->pos = DVector3(spot.X, spot.Y, actor->pos.Z + actor->Vel.Z);
					actor->CheckPortalTransition(false);
					actor->LinkToWorld(&ctx);
					if (actor->curstate == nullptr)
					{
						actor->Destroy();
						return;
					}
				}
				CountDownState(actor);
				return;
			}
			if (!(actor->player != nullptr && (actor->player->cheats & CF_PREDICTING)))
			{
				P_RunCarriedItemEffects(actor);
				if (actor->IsDestroyed()) return;
			}
			if (actor->flags & AF1_UNMORPHED) return;
			if (actor->freezetics != 0 || IsFrozen(actor))
			{
				FrozenEpilogue(actor);
				return;
			}
			// Bots watch in demo playback too: a recorded bot game must decide the same way again.
			if (BotObserveActorHook != nullptr &&
			    ((actor->flags & (AF1_SPECIAL | AF1_MISSILE)) || (actor->flags3 & AF3_ISMONSTER)))
			{
				BotObserveActorHook(actor);
				if (actor->IsDestroyed()) return;
			}
			AdvanceTrails(actor);
			if ((actor->flags4 & AF4_VFRICTION) && actor->health > 0)
			{
				if (std::abs(actor->Vel.Z) < 0.25)
				{
					actor->Vel.Z = 0;
					actor->flags4 &= ~AF4_VFRICTION;
				}
				else
				{
					actor->Vel.Z *= 0.90625;
				}
			}
			UpdateFading(actor);
			if (sector != nullptr && sector == actor->CurSector && sector->e != nullptr)
				__builtin_prefetch(&sector->e->ffloors);
			const DVector2 carry = P_SectorCarry(actor);
			P_SlopeSlide(actor);
			// A missile fired without speed still has to meet what it touches.
			if ((actor->flags & AF1_MISSILE) && actor->Vel.X == 0 && actor->Vel.Y == 0 &&
			    (actor->Damage != 0 || actor->DamageFunc != nullptr))
			{
				actor->Vel.X = AngleCos(actor->angle) / 65536;
				actor->Vel.Y = AngleSin(actor->angle) / 65536;
			}
			const double oldfloorz = actor->floorz;
			Sector *const oldBlockingFloor = actor->BlockingFloor;
			Sector *const oldBlockingCeiling = actor->BlockingCeiling;
			actor->BlockingMobj = nullptr;
			actor->MovementBlockingLine = nullptr;
			actor->Blocking3DFloor = nullptr;
			actor->BlockingCeiling = nullptr;
			actor->BlockingFloor = nullptr;
			// An actor outside any loaded level has nothing to move through.
			const bool inLevel = actor->Level != nullptr && actor->Level->sectors.Size() > 0;
			if (inLevel)
			{
				P_WindThrust(actor);
				P_XYMovement(actor, carry);
			}
			if (actor->IsDestroyed()) return;
			const bool predicting = actor->player != nullptr && (actor->player->cheats & CF_PREDICTING);
			if (!predicting)
			{
				TriggerBlockingPlane(actor, actor->BlockingFloor, oldBlockingFloor, SECSPAC_HitFloor);
				if (actor->IsDestroyed()) return;
				TriggerBlockingPlane(actor, actor->BlockingCeiling, oldBlockingCeiling, SECSPAC_HitCeiling);
				if (actor->IsDestroyed()) return;
			}
			if (actor->Vel.X == 0 && actor->Vel.Y == 0)
			{
				actor->flags2 &= ~AF2_BLASTED;
				if ((actor->flags6 & AF6_TOUCHY) && !(actor->health > 0 && actor->SeeState != nullptr))
					actor->flags6 |= AF6_ARMED;
			}
			if (inLevel) P_VerticalStep(actor, oldfloorz);
			if (actor->IsDestroyed()) return;
			// A fall or a climb past a linked floor or ceiling portal carries on in the room beyond.
			if (inLevel && actor->Level->PortalBlockmap.hasLinkedSectorPortals)
				actor->CheckPortalTransition(true);
			if (inLevel)
			{
				const int oldlevel = actor->waterlevel;
				if (actor->CurSector != nullptr && SectorHoldsNoWater(actor->CurSector) &&
				    !(actor->Height < 0))
				{
					// What both updates would find in a dry sector: no depth, no level, no splash.
					actor->waterlevel = 0;
					actor->waterdepth = 0;
					actor->boomwaterlevel = 0;
				}
				else
				{
					actor->UpdateWaterLevel(true);
					actor->UpdateWaterDepth(false);
					if (actor->IsDestroyed()) return;
				}
				PlayDiveOrSurfaceSounds(actor, oldlevel);
				if (actor->IsDestroyed()) return;
			}
			// A predicted tic only moves the body: its poison, its death floor, its states and
			// their actions wait for the confirmed tic, which would do them a second time.
			if (actor->player != nullptr && (actor->player->cheats & CF_PREDICTING)) return;
			if (actor->PoisonDurationReceived != 0 && actor->Level != nullptr)
			{
				const int period = actor->PoisonPeriodReceived != 0 ? actor->PoisonPeriodReceived : 35;
				if (actor->Level->time % period == 0)
				{
					static const FName poisonType("Poison");
					const FName type = actor->PoisonDamageTypeReceived != NAME_None
					                       ? actor->PoisonDamageTypeReceived
					                       : poisonType;
					actor->CallDamageMobj(nullptr, AActor::Checked(actor->Poisoner),
					                      actor->PoisonDamageReceived, type, 0, 0);
					if (actor->IsDestroyed()) return;
					if (--actor->PoisonDurationReceived == 0) actor->PoisonDamageReceived = 0;
				}
			}
			if (actor->curstate == nullptr)
			{
				actor->Destroy();
				return;
			}
			CountDownState(actor);
		}

		bool Slam(AActor *actor, AActor *victim) override { return ActorSlam(actor, victim); }
		void FallAndSink(AActor *actor, double grav, double oldfloorz) override
		{
			P_FallAndSink(actor, grav, oldfloorz);
		}
		bool EnterLabelledState(AActor *actor, const char *label, bool &found) override
		{
			FState *state = actor->GetClass()->FindStateByString(label, true);
			found = state != nullptr;
			return found && actor->SetState(state);
		}
		void AfterThinkers(FLevelLocals *level) override { P_RunActorEffectsPass(level); }
		bool AfterThinkersClearingLightMarks(FLevelLocals *level, bool updateLights) override
		{
			return P_RunActorEffectsPassClearingLightMarks(level, updateLights);
		}
	};

	FActorTic ActorTic;
} // namespace

void (*BotObserveActorHook)(AActor *actor) = nullptr;
void (*BotPlayerDiedHook)(AActor *body, FNamedRNG &rng) = nullptr;
bool (*BotAnnounceObituaryHook)(AActor *killer, AActor *victim, bool telefrag) = nullptr;
bool (*BotAnnounceSpreeEndedHook)(AActor *victim) = nullptr;
bool (*BotAnnounceKillComboHook)(AActor *killer) = nullptr;

void Actors_InstallTickService()
{
	ActorTickService.Install(&ActorTic);
}

bool AActor::CheckNoDelay()
{
	if (!(flags7 & AF7_HANDLENODELAY) || (flags2 & AF2_DORMANT)) return true;
	flags7 &= ~AF7_HANDLENODELAY;
	if (curstate == nullptr || !(curstate->StateFlags & STF_NODELAY)) return true;
	FState *returned = nullptr;
	FStateParamInfo info{curstate, STATE_Actor, 0};
	if (curstate->CallActionFunction(this, this, &info, &returned))
	{
		if (IsDestroyed()) return false;
		if (returned != nullptr) return SetState(returned);
	}
	return true;
}
