#include "simulation/actors/positioncheck.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "simulation/records/compatflags.h"
#include "simulation/records/actor.h"
#include "simulation/actors/actormove.h"
#include "simulation/actors/actorsound.h"
#include "simulation/actors/damage.h"
#include "simulation/gamedata/actors/actorinfo.h"
#include "framework/console/cvars.h"
#include "framework/scriptruntime/objects/dobjtype.h"
#include "framework/scriptruntime/objects/symbols.h"
#include "simulation/actors/ffloorqueries.h"
#include "simulation/actors/hitscan.h"
#include "simulation/records/levellocals.h"
#include "simulation/actors/lineopening.h"
#include "simulation/actors/linegeometry.h"
#include "simulation/actors/mapiterators.h"
#include "simulation/actors/internal/mapiteratorsdirect.h"
#include "simulation/actors/internal/missileimpact.h"
#include "simulation/records/player.h"
#include "simulation/world/playsimservice.h"
#include "simulation/actors/portalqueries.h"
#include "simulation/actors/thingspecials.h"
#include "simulation/world/portals.h"
#include "framework/utility/printf.h"
#include "simulation/actors/uselines.h"
#include "framework/scriptruntime/vm/vm.h"

FSpecHitList CrossedSpecialLines;
unsigned PositionCheckEffects = 0;
bool PositionCheckStoppedAtActor = false;
bool FindFloorCeilingDebug = false;

void FSpecHitList::Push()
{
	depth++;
	if (depth >= frames.size()) frames.emplace_back();
	Clear();
}

void FSpecHitList::Pop()
{
	Clear();
	if (depth > 0) depth--;
}

namespace
{
	constexpr double FLT_MAX_D = 3.4028234663852886e38;

	// Checks running now: a check begun inside another gets its own touched-line lists.
	int ChecksRunning = 0;

	struct FRunningCheck
	{
		bool ownFrame;
		FRunningCheck() : ownFrame(ChecksRunning > 0)
		{
			if (ownFrame) CrossedSpecialLines.Push();
			ChecksRunning++;
		}
		~FRunningCheck()
		{
			ChecksRunning--;
			if (ownFrame) CrossedSpecialLines.Pop();
		}
	};

	bool NoPassOver(const AActor *actor)
	{
		return actor->Level != nullptr && (actor->Level->compatflags & COMPATF_NOPASSOVER);
	}

	int GroupOf(const Sector *sector)
	{
		return sector != nullptr ? sector->PortalGroup : 0;
	}

	FName SpeciesOf(const AActor *actor)
	{
		// The species is worked out once and kept in the actor, which is why it is not const.
		return const_cast<AActor *>(actor)->GetSpecies();
	}

	bool PlanePasses(const Sector *sector, int plane)
	{
		// The plane's own flags come first: they are at hand, and most planes have no portal to
		// look up at all.
		FPlanePassage passage;
		return sector != nullptr && PlanePortalPassable(sector, plane) &&
		       PlanePortalPassage(sector, plane, passage);
	}

	// Whether the floor or the ceiling of the sector has a portal that actors pass.
	bool EitherPlanePasses(const Sector *sector)
	{
		return PlanePasses(sector, SECTOR_FLOOR) || PlanePasses(sector, SECTOR_CEILING);
	}

	// The solid 3D floors of the sector at the checked spot: the one nearer the actor's feet is
	// a floor, the one nearer its top a ceiling.
	void Weigh3DFloors(const AActor *actor, Sector *sector, const DVector2 &at, FCheckPosition &tm)
	{
		if (!SectorHas3DFloors(sector)) return;
		const double z = actor->pos.Z;
		const double thingTop = z + (actor->Height > 0 ? actor->Height : 1);
		for (F3DFloor *rover : sector->e->ffloors)
		{
			if (!IsSolid3DFloor(rover)) continue;
			const double ffTop = rover->top.plane->ZatPoint(at), ffBottom = rover->bottom.plane->ZatPoint(at);
			const double mid = ffBottom + (ffTop - ffBottom) / 2;
			const double d1 = z - mid, d2 = thingTop - mid;
			if (ffTop > tm.floorz && std::fabs(d1) < std::fabs(d2))
			{
				tm.floorz = tm.dropoffz = ffTop;
				tm.floorpic = *rover->top.texture;
				tm.floorterrain = rover->top.model->GetTerrain(rover->top.isceiling);
				tm.dropoffisportal = false;
			}
			if (ffBottom < tm.ceilingz && std::fabs(d2) <= std::fabs(d1))
			{
				tm.ceilingz = ffBottom;
				tm.ceilingpic = *rover->bottom.texture;
			}
		}
	}

	// The sector's own planes at `at`, as the searches through portals and 3D floors answer for
	// a sector with neither, into a check record or an actor (their fields have the same names).
	template <class T> void SetOwnPlanes(T &to, Sector *sector, const DVector2 &at)
	{
		to.floorz = to.dropoffz = sector->floorplane.ZatPoint(at);
		to.ceilingz = sector->ceilingplane.ZatPoint(at);
		to.floorpic = sector->GetTexture(SECTOR_FLOOR);
		to.ceilingpic = sector->GetTexture(SECTOR_CEILING);
		to.floorsector = to.ceilingsector = sector;
		to.floorterrain = SectorPlaneTerrain(sector, SECTOR_FLOOR);
	}

	void TakeOwnPlanes(FCheckPosition &tm, Sector *sector, const DVector2 &at)
	{
		SetOwnPlanes(tm, sector, at);
		tm.dropoffisportal = false;
	}

	// Neither 3D floors nor a portal that lets actors through in either plane.
	bool HasPlainPlanes(const Sector *sector)
	{
		return !SectorHas3DFloors(sector) && !EitherPlanePasses(sector);
	}

	bool BoxTouchesLine(const FBoundingBox &box, const Line *line)
	{
		return BoxOverlapsLineBox(box.Sides(), line) && FLevelLocals::BoxOnLineSide(box.Sides(), line) == -1;
	}

	// Asks a script hook that answers a bool; `fallback` when the class has none.
	bool CallBoolHook(AActor *self, const FScriptHook &hook, VMValue *params, int count, bool fallback)
	{
		VMFunction *func = ScriptVirtualOverride(self, hook);
		if (func == nullptr) return fallback;
		PositionCheckEffects++;
		int result = fallback;
		VMReturn ret(&result);
		VMCall(func, params, count, &ret, 1);
		return result != 0;
	}

	int ContactDamage(AActor *victim, AActor *inflictor, AActor *source, int damage, FName type)
	{
		return PlaySimService->DamageMobj(victim, inflictor, source, damage, type, 0);
	}

	// Whether `mover` bumping into `thing` sets off its special: a player always, a monster or a
	// missile when the thing's activation lets them.
	bool BumpTriggers(const AActor *thing, const AActor *mover)
	{
		return mover->player != nullptr ||
		       ((thing->activationtype & THINGSPEC_MonsterTrigger) && (mover->flags3 & AF3_ISMONSTER)) ||
		       ((thing->activationtype & THINGSPEC_MissileTrigger) && (mover->flags & AF1_MISSILE));
	}

	bool AliveWithSeeState(const AActor *actor)
	{
		return actor->health > 0 && actor->SeeState != nullptr;
	}

	bool IsMasterOf(AActor *master, AActor *of)
	{
		return AActor::Checked(of->master) == master;
	}

	// A touchy actor the mover ran into goes off (and lets the mover pass).
	bool TouchyGoesOff(AActor *mover, AActor *other)
	{
		if (!(other->flags6 & AF6_TOUCHY) || !(mover->flags & AF1_SOLID) || other->health <= 0) return false;
		if (!(other->flags6 & AF6_ARMED) && !AliveWithSeeState(other)) return false;
		const bool pawn = other->player != nullptr && other->player->mo == other;
		if (!pawn && other->GetClass() == mover->GetClass()) return false;
		if ((other->flags6 & AF6_DONTHARMSPECIES) && SpeciesOf(other) == SpeciesOf(mover)) return false;
		if (!(mover->pos.Z <= other->pos.Z + other->Height && other->pos.Z <= mover->pos.Z + mover->Height))
			return false;
		if (IsMasterOf(mover, other) || IsMasterOf(other, mover)) return false;
		PositionCheckEffects++;
		other->flags6 &= ~AF6_ARMED;
		PlaySimService->DamageMobj(other, nullptr, nullptr, other->health, NAME_None, PlaySimDamage_Forced);
		return true;
	}

	int ProjectileGroupOf(const AActor *actor)
	{
		const ActorInfo *info = actor->GetClass()->GetActorInfo();
		return info != nullptr ? info->ProjectileGroup : 0;
	}

	// Whether the infighting rules stop a missile of `target`'s on `other` without damage.
	bool InfightingSpares(AActor *other, AActor *target)
	{
		const auto hostility = [&]()
		{
			if (other->isHostile(target)) return false;
			return !(other->tid != 0 && other->tid == target->TIDtoHate);
		};
		const int infighting = LevelInfighting(other->Level);
		if (infighting > 0) return false;
		if (infighting < 0 && !(other->flags7 & AF7_FORCEINFIGHTING))
			return (target->flags & AF1_SHOOTABLE) && (other->flags3 & AF3_ISMONSTER) && hostility();
		if (other->isFriend(target)) return !(target->flags7 & AF7_HARMFRIENDS);
		if (other->TIDtoHate != 0 && other->TIDtoHate == target->TIDtoHate) return true;
		const int group = ProjectileGroupOf(other);
		if (group == -1) return false;
		if (group == 0)
		{
			if (SpeciesOf(other) == SpeciesOf(target) && !(other->flags6 & AF6_DOHARMSPECIES))
				return hostility();
			return false;
		}
		return ProjectileGroupOf(target) == group && hostility();
	}

	// The answer for movers that are no missiles: pushing, blocking and picking up.
	bool SolidResult(AActor *mover, AActor *other, FCheckPosition &tm, bool unblocking, bool touches)
	{
		if (touches && (other->flags2 & AF2_PUSHABLE) && !(mover->flags2 & AF2_CANNOTPUSH) &&
		    other->lastpush != tm.PushTime)
		{
			PositionCheckEffects++;
			other->PlayPushSound();
			other->Vel.X += mover->Vel.X * other->pushfactor;
			other->Vel.Y += mover->Vel.Y * other->pushfactor;
			other->lastpush = tm.PushTime;
		}
		const bool solid = (other->flags & AF1_SOLID) && !(other->flags & AF1_NOCLIP) &&
		                   ((mover->flags & AF1_SOLID) || (mover->flags6 & AF6_BLOCKEDBYSOLIDACTORS));
		if (touches && (other->flags & AF1_SPECIAL) && (mover->flags & AF1_PICKUP) &&
		    other->pos.Z < mover->pos.Z + mover->Height - mover->MaxStepHeight)
		{
			PositionCheckEffects++;
			TouchSpecialThing(other, mover);
		}
		return !solid || unblocking;
	}

	// The rules by which `other` lets `mover` (tm.thing) stand at tm.pos; true: it does not block.
	// The mover itself, or an actor out of reach of the mover standing at P: one branch for
	// both axes, as which of them misses varies.
	bool PassesBy(const AActor *other, const AActor *mover, const DVector2 &P)
	{
		const double blockdist = other->radius + mover->radius;
		return other == mover || (int(std::fabs(other->pos.X - P.X) >= blockdist) |
		                          int(std::fabs(other->pos.Y - P.Y) >= blockdist));
	}

	bool CheckPositionThing(const FPortalThingResult &result, FCheckPosition &tm)
	{
		AActor *other = result.thing;
		AActor *mover = tm.thing;
		const DVector2 P(result.Position.X, result.Position.Y);
		const double topz = other->pos.Z + other->Height;
		// Most actors a crowded check meets are out of reach: that test comes first, as none of
		// these passes has any effect but its answer.
		if (PassesBy(other, mover, P)) return true;
		const double blockdist = other->radius + mover->radius;
		if ((other->flags2 & AF2_THRUACTORS) || (mover->flags2 & AF2_THRUACTORS)) return true;
		if ((other->ThruBits & mover->ThruBits) &&
		    ((other->flags8 & AF8_ALLOWTHRUBITS) || (mover->flags8 & AF8_ALLOWTHRUBITS)))
			return true;
		if (!(other->flags & (AF1_SPECIAL | AF1_SOLID | AF1_SHOOTABLE)) && !(other->flags6 & AF6_TOUCHY))
			return true;
		if ((mover->flags6 & AF6_THRUSPECIES) && SpeciesOf(mover) == SpeciesOf(other)) return true;
		if (mover->player != nullptr && IsNoClipFriend(mover, other)) return true;

		mover->BlockingMobj = other;
		const bool nopassover = NoPassOver(mover);
		const double moverTop = mover->pos.Z + mover->Height;
		bool unblocking = false;
		if (!nopassover && !(mover->flags & (AF1_NOGRAVITY | AF1_FLOAT | AF1_MISSILE | AF1_SKULLFLY)))
		{
			if ((other->flags & AF1_SOLID) && (other->flags4 & AF4_ACTLIKEBRIDGE) &&
			    (mover->flags3 & AF3_ISMONSTER) && tm.floorz <= topz &&
			    topz <= mover->pos.Z + mover->MaxStepHeight)
			{
				tm.stepthing = other;
				tm.floorz = topz;
			}
			if ((tm.FromPMove || mover->player != nullptr) && (other->flags & AF1_SOLID))
			{
				if (tm.pos.X == mover->pos.X && tm.pos.Y == mover->pos.Y)
					unblocking = true;
				else
				{
					// In a level of one group every offset is zero: the two sectors, often
					// far from the cache in a crowd, are not read for it.
					const FLevelLocals *level = mover->Level;
					const DVector2 d =
					    level == nullptr || level->Displacements.size <= 1
					        ? DVector2(0, 0)
					        : PortalDisplacement(level, GroupOf(mover->CurSector), GroupOf(other->CurSector));
					const DVector2 here(mover->pos.X + d.X, mover->pos.Y + d.Y);
					if (std::fabs(other->pos.X - here.X) < blockdist &&
					    std::fabs(other->pos.Y - here.Y) < blockdist)
					{
						const DVector2 o(other->pos.X, other->pos.Y);
						const double newdist = (o - P).Length();
						const double olddist = (o - here).Length();
						if (olddist < newdist)
							unblocking =
							    (mover->pos.Z < topz && other->pos.Z < moverTop) ||
							    ((mover->flags3 & AF3_DONTOVERLAP) && (other->flags3 & AF3_DONTOVERLAP));
					}
				}
			}
		}

		const bool couldRip = (mover->flags & AF1_MISSILE) && (mover->flags2 & AF2_RIPPER) &&
		                      !(other->flags5 & AF5_DONTRIP) &&
		                      !((mover->flags6 & AF6_NOBOSSRIP) && (other->flags2 & AF2_BOSS));
		if (((mover->flags2 & AF2_CANPASS) || (other->flags4 & AF4_ACTLIKEBRIDGE)) && !nopassover &&
		    !couldRip)
		{
			if (other->flags & AF1_SPECIAL)
			{
				if (topz < mover->pos.Z || moverTop < other->pos.Z) return true;
			}
			else
			{
				if ((mover->flags3 & AF3_DONTOVERLAP) && (other->flags3 & AF3_DONTOVERLAP)) return unblocking;
				if (topz <= mover->pos.Z || moverTop <= other->pos.Z) return true;
			}
		}

		const bool mbfbouncer = (mover->BounceFlags & ABF_MBFBOUNCER) != 0;
		if (((other->flags & AF1_SOLID) || (other->flags6 & (AF6_BUMPSPECIAL | AF6_TOUCHY))) &&
		    ((mover->flags & (AF1_SOLID | AF1_MISSILE)) || (mover->flags2 & AF2_BLASTED) ||
		     (mover->flags6 & AF6_BLOCKEDBYSOLIDACTORS) || mbfbouncer))
		{
			if (!AActor::CallCanCollideWith(mover, other)) return true;
		}

		// A predicted move touches, bumps, pushes and picks up nothing.
		const bool predicting = mover->player != nullptr && (mover->player->cheats & CF_PREDICTING);
		if (!predicting && TouchyGoesOff(mover, other)) return true;
		if (!predicting && (other->flags6 & AF6_BUMPSPECIAL) && BumpTriggers(other, mover) &&
		    other->Level != nullptr && other->lastbump < other->Level->maptime)
		{
			PositionCheckEffects++;
			// Once a second at most, however long the mover leans on it.
			if (P_ActivateThingSpecial(other, mover)) other->lastbump = other->Level->maptime + 35;
		}
		if (mover->flags & AF1_SKULLFLY)
		{
			PositionCheckEffects++;
			const bool keepsFlying = mover->CallSlam(mover->BlockingMobj);
			mover->BlockingMobj = nullptr;
			return keepsFlying;
		}
		if (predicting) return SolidResult(mover, other, tm, unblocking, false);

		if ((mover->flags2 & AF2_BLASTED) && (other->flags & AF1_SHOOTABLE) && !(other->flags2 & AF2_BOSS) &&
		    (other->flags3 & AF3_ISMONSTER) && !(other->flags3 & AF3_DONTBLAST))
		{
			PositionCheckEffects++;
			other->Vel.X += mover->Vel.X;
			other->Vel.Y += mover->Vel.Y;
			if (std::fabs(other->Vel.X) + std::fabs(other->Vel.Y) > 3)
			{
				// Each bleeds on the walls behind it, away from the other.
				const int damage = mover->Mass / 100 + 1;
				const int dealt = ContactDamage(other, mover, mover, damage, mover->DamageType);
				if (!other->IsDestroyed() && !mover->IsDestroyed())
					other->TraceBleed(dealt > 0 ? dealt : damage, mover);
				if (!mover->IsDestroyed())
				{
					const int damage2 = other->Mass / 100 + 1;
					const int dealt2 = ContactDamage(mover, other, other, damage2 >> 2, mover->DamageType);
					if (!mover->IsDestroyed() && !other->IsDestroyed())
						mover->TraceBleed(dealt2 > 0 ? dealt2 : damage2, other);
				}
			}
			return false;
		}

		if ((mover->flags & AF1_MISSILE) || (mbfbouncer && !(mover->flags & AF1_SOLID)))
		{
			// Missile hits are many things; a missile is never a refused walker's question.
			PositionCheckEffects++;
			if (other->flags2 & AF2_NONSHOOTABLE) return true;
			if ((other->flags3 & AF3_GHOST) && (mover->flags2 & AF2_THRUGHOST)) return true;
			AActor *target = AActor::Checked(mover->target);
			if ((mover->flags6 & AF6_MTHRUSPECIES) && target != nullptr &&
			    SpeciesOf(target) == SpeciesOf(other))
				return true;
			if ((other->flags & AF1_CORPSE) && !(other->flags & AF1_SHOOTABLE) &&
			    (mover->flags2 & AF2_RIPPER))
				return true;
			// A friendly player's shot passes the other friendly players.
			if (target != nullptr && target != other && target->player != nullptr &&
			    IsNoClipFriend(target, other))
				return true;
			double passHeight = other->projectilepassheight;
			if (passHeight == 0)
				passHeight = other->Height;
			else if (passHeight < 0)
				passHeight = (mover->Level != nullptr && (mover->Level->compatflags & COMPATF_MISSILECLIP))
				                 ? -passHeight
				                 : other->Height;
			if (other->pos.Z + passHeight < mover->pos.Z || moverTop < other->pos.Z) return true;
			const bool ownTarget = target == other && !(mover->flags8 & AF8_HITOWNER);
			if ((mover->BounceFlags & ABF_ALLOWBOUNCEONACTORS) &&
			    ((mover->Damage == 0 && mover->DamageFunc == nullptr) || !(mover->flags & AF1_MISSILE)))
			{
				if (ownTarget || !(other->flags & AF1_SOLID)) return mover->CallSpecialMissileHit(other) != 0;
				return false;
			}
			const int hit = mover->CallSpecialMissileHit(other);
			if (hit == 0) return false;
			if (hit == 1) return true;
			if (ownTarget) return true;
			if (target != nullptr && other->player == nullptr && target->player == nullptr &&
			    InfightingSpares(other, target))
				return false;
			if (!(other->flags & AF1_SHOOTABLE)) return !(other->flags & AF1_SOLID);
			if ((other->flags4 & AF4_SPECTRAL) && !(mover->flags4 & AF4_SPECTRAL)) return true;
			const bool rips = tm.DoRipping && !(other->flags5 & AF5_DONTRIP) &&
			                  !(other->RipLevelMin > 0 && mover->RipperLevel < other->RipLevelMin) &&
			                  !(other->RipLevelMax > 0 && mover->RipperLevel > other->RipLevelMax) &&
			                  !((mover->flags6 & AF6_NOBOSSRIP) && (other->flags2 & AF2_BOSS));
			if (!rips)
			{
				mover->DoMissileDamage(other);
				if (mover->IsDestroyed()) return false;
				if ((other->flags7 & AF7_THRUREFLECT) && (other->flags2 & AF2_REFLECTIVE) &&
				    (mover->flags & AF1_MISSILE))
				{
					if (mover->flags2 & AF2_SEEKERMISSILE) mover->tracer = mover->target;
					mover->target = other;
					return true;
				}
				return false;
			}
			if (tm.LastRipped.CheckKey(other) == nullptr)
			{
				tm.LastRipped[other] = true;
				const bool bloodless = (mover->flags3 & AF3_BLOODLESSIMPACT) != 0;
				if (!(other->flags & AF1_NOBLOOD) && !(other->flags2 & AF2_REFLECTIVE) &&
				    !(other->flags2 & (AF2_INVULNERABLE | AF2_DORMANT)) && !bloodless)
					mover->RipperBlood(other);
				static const FName nameRipSound("RipSound");
				if (PSymbol *sym = mover->GetClass()->FindSymbol(nameRipSound, true);
				    sym != nullptr && sym->IsKindOf(RUNTIME_CLASS(PField)))
					ActorStartSound(
					    mover, CHAN_BODY,
					    *static_cast<FSoundIndex *>(mover->GetScriptVariable(nameRipSound, nullptr)), 1,
					    ATTN_IDLE);
				if (mover->PoisonDamage > 0 && mover->PoisonDuration != INT32_MIN)
					other->PoisonMobj(mover, target, mover->PoisonDamage, mover->PoisonDuration,
					                  mover->PoisonPeriod, mover->PoisonDamageType);
				const int damage = mover->GetMissileDamage(3, 2);
				const int dealt =
				    PlaySimService->DamageMobj(other, mover, target, damage, mover->DamageType, 0);
				if (mover->IsDestroyed()) return false;
				if (!bloodless && !other->IsDestroyed()) other->TraceBleed(dealt > 0 ? dealt : damage, mover);
				if ((other->flags2 & AF2_PUSHABLE) && !(mover->flags2 & AF2_CANNOTPUSH) &&
				    other->lastpush != tm.PushTime)
				{
					other->Vel.X += mover->Vel.X * other->pushfactor;
					other->Vel.Y += mover->Vel.Y * other->pushfactor;
					other->lastpush = tm.PushTime;
				}
			}
			CrossedSpecialLines.SpecHit().clear();
			return true;
		}

		return SolidResult(mover, other, tm, unblocking, true);
	}

	// A line that stops the mover: what pushing against it does comes from the move.
	void LineBlocked(AActor *mover, Line *line, int side)
	{
		if (mover->flags2 & AF2_BLASTED) ContactDamage(mover, nullptr, nullptr, mover->Mass >> 5, NAME_Melee);
		if (line->special != 0 && !(mover->flags6 & AF6_NOTRIGGER))
			TriggerPushOrImpact(line, side, mover, nullptr);
	}

	// Movers that may step up: anything but a missile, unless it steps or hugs the floor.
	bool MayStep(const AActor *mover)
	{
		return !(mover->flags & AF1_MISSILE) || (mover->flags6 & AF6_STEPMISSILE) ||
		       (mover->flags3 & AF3_FLOORHUGGER);
	}

	// The plane's passage when it lets movement through a portal.
	bool MovementPortal(const Sector *sector, int plane, FPlanePassage &out)
	{
		return sector != nullptr && PlanePortalPassable(sector, plane) &&
		       PlanePortalPassage(sector, plane, out);
	}

	// The entry a crossed line leaves for the move: the mover's position seen from the line's
	// group, and the checked point.
	FSpecHit CrossingEntry(Line *line, const AActor *mover, const DVector2 &P)
	{
		const DVector2 d =
		    PortalDisplacement(mover->Level, GroupOf(mover->CurSector), GroupOf(line->frontsector));
		return FSpecHit{line, DVector2(mover->pos.X + d.X, mover->pos.Y + d.Y), P};
	}

	// Whether a mover at its z may step up onto a portal plane at portalz.
	bool StepsOntoPortal(const AActor *mover, const FCheckPosition &tm, double portalz)
	{
		return mover->pos.Z < portalz && portalz <= mover->pos.Z + mover->MaxStepHeight &&
		       portalz > tm.floorz;
	}

	// A line that did not block and carries a passable portal of a kind other than linked: the
	// floor, ceiling and drop-off across it are those of the lines around the point it shows,
	// brought back by the portal's height offset.
	void CheckThroughPortal(const FPortalLineResult &result, FCheckPosition &tm)
	{
		Line *line = result.line;
		// Nearly every line has no portal: that answer costs one load.
		if (line->portalindex == NO_LINE_PORTAL || result.portalFlags != 0) return;
		FLinePortalPassage portal;
		if (!LinePortalPassage(line, portal) || !(portal.flags & PORTF_PASSABLE) ||
		    portal.type == LINEPORTAL_LINKED)
			return;
		FLinePortal *record = GetLinePortal(line);
		Line *destination = record != nullptr ? record->mDestination : nullptr;
		if (destination == nullptr) return;
		AActor *mover = tm.thing;
		const DVector2 P = portal.TranslateXY(DVector2(result.Position.X, result.Position.Y));
		const double zoff = portal.zOffset;
		// The far line is open for the time of the walk, as the space behind a portal is.
		const bool borrowed = destination->backsector == nullptr;
		if (borrowed) destination->backsector = destination->frontsector;
		const double oldz = mover->pos.Z;
		mover->pos.Z += zoff;
		const double floorz = tm.floorz, ceilingz = tm.ceilingz;
		const FBoundingBox box(P.X, P.Y, mover->radius);
		std::vector<Line *> lines;
		CollectBlockmapLines(mover->Level, box, lines);
		for (Line *other : lines)
		{
			if (other->backsector == nullptr || !BoxTouchesLine(box, other)) continue;
			const DVector2 ref = FindLineRefPoint(other, P);
			FLineOpening open;
			P_LineOpening(open, mover, other, P, &ref, 0);
			if (open.top - zoff < tm.ceilingz)
			{
				tm.ceilingz = open.top - zoff;
				tm.ceilingpic = open.ceilingPic;
			}
			if (open.bottom - zoff > tm.floorz)
			{
				tm.floorz = open.bottom - zoff;
				tm.floorpic = open.floorPic;
				tm.floorterrain = open.floorTerrain;
			}
			if (open.lowFloor - zoff < tm.dropoffz) tm.dropoffz = open.lowFloor - zoff;
		}
		mover->pos.Z = oldz;
		if (borrowed) destination->backsector = nullptr;
		if (tm.floorz != floorz || tm.ceilingz != ceilingz) mover->BlockingLine = line;
	}

	// A one-sided line. Through the portals of its sector's planes a wall may be a ledge the
	// mover steps over into the area above, or lie wholly out of its way.
	bool CheckOneSidedLine(const FPortalLineResult &result, FCheckPosition &tm, bool wasfit)
	{
		Line *line = result.line;
		AActor *mover = tm.thing;
		Sector *front = line->frontsector;
		const DVector2 P(result.Position.X, result.Position.Y);
		FLinePortalPassage linePortal;
		if (LinePortalPassage(line, linePortal) && (linePortal.flags & PORTF_PASSABLE) &&
		    line->sidedef[0] != nullptr && (line->sidedef[0]->Flags & WALLF_POLYOBJ))
		{
			CrossedSpecialLines.PortalHit().push_back(CrossingEntry(line, mover, P));
			CheckThroughPortal(result, tm);
			return true;
		}
		FPlanePassage ceiling;
		bool stepTest = false;
		if (result.portalFlags & FROM_BELOW)
		{
			if (!MovementPortal(front, SECTOR_CEILING, ceiling) || !(ceiling.planeZ > mover->pos.Z))
				return true;
			stepTest = MayStep(mover);
		}
		else
		{
			if (result.portalFlags & FROM_ABOVE)
			{
				FPlanePassage floor;
				if (!MovementPortal(front, SECTOR_FLOOR, floor) ||
				    !(floor.planeZ < (mover->pos.Z + mover->Height)))
					return true;
			}
			stepTest = MayStep(mover) && MovementPortal(front, SECTOR_CEILING, ceiling);
		}
		if (stepTest && StepsOntoPortal(mover, tm, ceiling.planeZ))
		{
			if (wasfit)
			{
				tm.floorz = ceiling.planeZ;
				tm.floorsector = front;
				tm.floorterrain = 0;
				if (line->sidedef[0] != nullptr) tm.floorpic = line->sidedef[0]->GetTexture(SIDE_MID);
				tm.portalstep = true;
				tm.portalgroup = GroupOf(ceiling.destination);
			}
			CheckThroughPortal(result, tm);
			return true;
		}
		LineBlocked(mover, line, 0);
		if (wasfit) mover->BlockingLine = line;
		return false;
	}

	// CheckPositionLine for a line known to touch the mover's box at the result's position.
	bool CheckTouchingLine(const FPortalLineResult &result, FCheckPosition &tm, bool wasfit)
	{
		Line *line = result.line;
		AActor *mover = tm.thing;
		const DVector2 P(result.Position.X, result.Position.Y);
		const auto blocks = [&]()
		{
			if (wasfit) mover->BlockingLine = line;
			return false;
		};

		if (line->backsector == nullptr) return CheckOneSidedLine(result, tm, wasfit);

		const bool missile = (mover->flags & AF1_MISSILE) || (mover->BounceFlags & ABF_MBFBOUNCER);
		bool railing = false;
		const uint32_t examined =
		    missile ? ((mover->flags8 & AF8_BLOCKASPLAYER)
		                   ? (ML_BLOCKEVERYTHING | ML_BLOCKPROJECTILE | ML_BLOCKING | ML_BLOCK_PLAYERS)
		                   : (ML_BLOCKEVERYTHING | ML_BLOCKPROJECTILE))
		            : ~0u;
		if ((line->flags & examined) || (!missile && (line->flags2 & ML2_BLOCKLANDMONSTERS)))
		{
			const FLevelLocals *level = mover->Level;
			const bool mbf21Off = level != nullptr && level->maptype == MAPTYPE_DOOM &&
			                      (level->compatflags2 & COMPATF2_NOMBF21);
			const uint32_t flags = line->flags & examined;
			bool blocked = false;
			if (flags & ML_RAILING) railing = true;
			if (flags & (ML_BLOCKING | ML_BLOCKEVERYTHING)) blocked = true;
			if (!missile && LineFlagsBlockWalker(mover, line)) blocked = true;
			if (missile)
			{
				// Of these a missile meets only the player flag, and that as BLOCKASPLAYER.
				if ((flags & ML_BLOCK_PLAYERS) && !mbf21Off) blocked = true;
				if (flags & ML_BLOCKPROJECTILE) blocked = true;
			}
			if (blocked)
			{
				// Found through a plane portal, a blocking line stands in the way only across the
				// portal's plane, which bounds the mover like a floor or a ceiling; past that
				// plane its opening decides.
				Sector *front = line->frontsector;
				FPlanePassage plane;
				if (result.portalFlags & FROM_ABOVE)
				{
					if (!MovementPortal(front, SECTOR_FLOOR, plane)) return true;
					if ((mover->pos.Z + mover->Height) <= plane.planeZ)
					{
						if (wasfit && plane.planeZ < tm.ceilingz)
						{
							tm.ceilingz = plane.planeZ;
							tm.ceilingsector = front;
						}
						return true;
					}
				}
				else if (result.portalFlags & FROM_BELOW)
				{
					if (!MovementPortal(front, SECTOR_CEILING, plane)) return true;
					if (plane.planeZ <= mover->pos.Z)
					{
						if (wasfit && plane.planeZ > tm.floorz)
						{
							tm.floorz = plane.planeZ;
							tm.floorsector = front;
							tm.floorterrain = 0;
						}
						return true;
					}
				}
				else
				{
					LineBlocked(mover, line, PointOnLineSide(P.X, P.Y, line));
					return blocks();
				}
			}
		}

		const DVector2 ref = FindLineRefPoint(line, P);
		FLineOpening open;
		P_LineOpening(open, mover, line, P, &ref, result.portalFlags);
		// Stepping up through the mover's own ceiling portal, onto the floor of the area above,
		// where the line's other side has no such portal.
		if (MayStep(mover))
		{
			FPlanePassage ceiling, other;
			Sector *otherSector =
			    line->frontsector == mover->CurSector ? line->backsector : line->frontsector;
			if (MovementPortal(mover->CurSector, SECTOR_CEILING, ceiling) &&
			    !MovementPortal(otherSector, SECTOR_CEILING, other) &&
			    StepsOntoPortal(mover, tm, ceiling.planeZ))
			{
				if (wasfit)
				{
					tm.portalstep = true;
					tm.portalgroup = GroupOf(ceiling.destination);
				}
				CheckThroughPortal(result, tm);
				return true;
			}
		}
		if (!(mover->flags & (AF1_NOGRAVITY | AF1_DROPOFF | AF1_NOCLIP)))
		{
			const bool frontSteep = line->frontsector->floorplane.fC() < mover->MaxSlopeSteepness;
			const bool backSteep = line->backsector->floorplane.fC() < mover->MaxSlopeSteepness;
			if (frontSteep != backSteep) return blocks();
		}
		if ((mover->flags8 & AF8_CROSSLINECHECK) && !AActor::CallCanCrossLine(mover, line, tm.pos))
			return blocks();
		if (open.frontFloorPlane.normal == open.backFloorPlane.normal &&
		    open.frontFloorPlane.D == open.backFloorPlane.D && open.bottom > -FLT_MAX_D)
		{
			const double h = open.frontFloorPlane.ZatPoint(P);
			if (h < open.bottom) open.bottom = h;
		}
		if (railing)
		{
			const bool compatRailing =
			    mover->Level != nullptr && (mover->Level->compatflags2 & COMPATF2_RAILING);
			if (!compatRailing ||
			    (mover->CurSector != nullptr && mover->CurSector->floorplane.ZatPoint(ref) == open.bottom))
				open.bottom += 32;
		}
		if (wasfit)
		{
			if (!(result.portalFlags & NoCeiling) && open.top < tm.ceilingz)
			{
				tm.ceilingz = open.top;
				tm.ceilingline = line;
				tm.ceilingsector = open.topSector;
				tm.ceilingpic = open.ceilingPic;
				mover->BlockingLine = line;
				mover->Blocking3DFloor = open.top3DFloor != nullptr ? open.top3DFloor->model : nullptr;
			}
			// The floor of the area a portal step reaches counts even when found through it.
			if (!(result.portalFlags & NoFloor) || (tm.portalstep && open.bottomSector != nullptr &&
			                                        open.bottomSector->PortalGroup == tm.portalgroup))
			{
				if (open.bottom > tm.floorz)
				{
					tm.floorz = open.bottom;
					tm.floorsector = open.bottomSector;
					tm.floorpic = open.floorPic;
					tm.floorterrain = open.floorTerrain;
					tm.touchmidtex = open.touchesMidTexture;
					tm.abovemidtex = open.aboveMidTexture;
					mover->BlockingLine = line;
					mover->Blocking3DFloor =
					    open.bottom3DFloor != nullptr ? open.bottom3DFloor->model : nullptr;
				}
				else if (open.bottom == tm.floorz)
				{
					tm.touchmidtex |= open.touchesMidTexture;
					tm.abovemidtex |= open.aboveMidTexture;
				}
				if (open.lowFloor < tm.dropoffz && (!(result.portalFlags & NoCeiling) || tm.dropoffisportal))
				{
					tm.dropoffz = open.lowFloor;
					tm.dropoffisportal = open.adjustFlags != 0;
				}
			}
		}
		const FSpecHit hit = CrossingEntry(line, mover, P);
		if (line->special != 0) CrossedSpecialLines.SpecHit().push_back(hit);
		FLinePortalPassage passage;
		if (LinePortalPassage(line, passage) && (passage.flags & PORTF_PASSABLE))
			CrossedSpecialLines.PortalHit().push_back(hit);
		CheckThroughPortal(result, tm);
		return true;
	}

	bool CheckPositionLine(const FPortalLineResult &result, FCheckPosition &tm, bool wasfit)
	{
		const FBoundingBox box(result.Position.X, result.Position.Y, tm.thing->radius);
		return !BoxTouchesLine(box, result.line) || CheckTouchingLine(result, tm, wasfit);
	}

} // namespace

namespace
{
	// Once the floor stands higher above the drop-off than the actor may drop, what lies below
	// the portals under it changes nothing that matters: the walk does not go down there.
	void StopBelowDropOff(const FCheckPosition &tm, FPortalBlockLinesIterator *walk)
	{
		if (walk != nullptr && tm.floorz > tm.dropoffz + tm.thing->MaxDropOffHeight) walk->StopGoingDown();
	}

	// FindFloorCeilingLine for a line already known to touch the box.
	void FindFloorCeilingTouchingLine(const FPortalLineResult &result, FCheckPosition &tm, int flags,
	                                  FPortalBlockLinesIterator *walk = nullptr)
	{
		Line *line = result.line;
		if (FindFloorCeilingDebug)
			Printf("Hit line %d at position %f,%f, group %d\n", line->Index(), result.Position.X,
			       result.Position.Y, GroupOf(line->frontsector));
		if (line->backsector == nullptr) return;
		const DVector2 P(result.Position.X, result.Position.Y);
		FLineOpening open;
		if (!PlainLineOpening(open, line, P, flags))
		{
			const DVector2 ref = FindLineRefPoint(line, P);
			P_LineOpening(open, tm.thing, line, P, &ref, flags);
		}
		if (!(flags & NoCeiling) && open.top < tm.ceilingz)
		{
			tm.ceilingz = open.top;
			if (open.topSector != nullptr) tm.ceilingsector = open.topSector;
			if (FindFloorCeilingDebug) Printf("    Adjust ceilingz to %f\n", open.top);
			// Whatever lies above the portals over here is higher still.
			if (walk != nullptr) walk->StopGoingUp();
		}
		if (flags & NoFloor) return;
		if (open.bottom > tm.floorz)
		{
			tm.floorz = open.bottom;
			if (open.bottomSector != nullptr) tm.floorsector = open.bottomSector;
			tm.touchmidtex = open.touchesMidTexture;
			tm.abovemidtex = open.aboveMidTexture;
			if (FindFloorCeilingDebug) Printf("    Adjust floorz to %f\n", open.bottom);
			StopBelowDropOff(tm, walk);
		}
		else if (open.bottom == tm.floorz)
		{
			tm.touchmidtex |= open.touchesMidTexture;
			tm.abovemidtex |= open.aboveMidTexture;
		}
		if (open.lowFloor < tm.dropoffz && open.lowFloor > -FLT_MAX_D)
		{
			tm.dropoffz = open.lowFloor;
			if (FindFloorCeilingDebug) Printf("    Adjust dropoffz to %f\n", tm.dropoffz);
			StopBelowDropOff(tm, walk);
		}
	}
} // namespace

void FindFloorCeilingLine(const FPortalLineResult &result, const FBoundingBox &box, FCheckPosition &tm,
                          int flags, FPortalBlockLinesIterator *walk)
{
	if (BoxTouchesLine(box, result.line)) FindFloorCeilingTouchingLine(result, tm, flags, walk);
}

void TakePlanes(AActor *actor, const FCheckPosition &tm)
{
	actor->floorz = tm.floorz;
	actor->ceilingz = tm.ceilingz;
	actor->dropoffz = tm.dropoffz;
	actor->floorpic = tm.floorpic;
	actor->floorterrain = tm.floorterrain;
	actor->floorsector = tm.floorsector;
	actor->ceilingpic = tm.ceilingpic;
	actor->ceilingsector = tm.ceilingsector;
}

DVector2 FindLineRefPoint(const Line *line, const DVector2 &pos)
{
	const Sector *front = line->frontsector, *back = line->backsector;
	const auto flat = [](const Sector *s)
	{ return s == nullptr || (!s->floorplane.isSlope() && !s->ceilingplane.isSlope()); };
	if (flat(front) && flat(back) && !SectorHas3DFloors(front) && !SectorHas3DFloors(back) &&
	    !EitherPlanePasses(front))
		return pos;
	const DVector2 v1 = line->v1->p, delta = line->delta;
	const double len2 = delta.X * delta.X + delta.Y * delta.Y;
	const double t = len2 == 0 ? 0 : ((pos.X - v1.X) * delta.X + (pos.Y - v1.Y) * delta.Y) / len2;
	if (t < 0) return v1;
	if (t > 1) return v1 + delta;
	return v1 + delta * t;
}

void FindPlanesAtPosition(FCheckPosition &tm, int flags)
{
	AActor *thing = tm.thing;
	Sector *sector = (flags & SameSector) && thing->CurSector != nullptr
	                     ? tm.cursector
	                     : thing->Level->PointInSector(tm.pos.X, tm.pos.Y);
	tm.cursector = sector;
	// Most sectors have neither 3D floors nor a portal to pass in their planes: the searches
	// below would stop at the sector's own planes.
	if (!SectorHas3DFloors(sector) && ((flags & NoPortals) || !EitherPlanePasses(sector)))
	{
		TakeOwnPlanes(tm, sector, DVector2(tm.pos.X, tm.pos.Y));
		return;
	}
	F3DFloor *ceilingFloor = nullptr, *floorFloor = nullptr;
	tm.ceilingz = sector->NextHighestCeilingAt(tm.pos.X, tm.pos.Y, tm.pos.Z, tm.pos.Z + thing->Height, flags,
	                                           &tm.ceilingsector, &ceilingFloor);
	tm.floorz = tm.dropoffz = sector->NextLowestFloorAt(tm.pos.X, tm.pos.Y, tm.pos.Z, flags,
	                                                    thing->MaxStepHeight, &tm.floorsector, &floorFloor);
	tm.dropoffisportal = tm.floorsector != sector;
	if (floorFloor != nullptr)
	{
		tm.floorpic = *floorFloor->top.texture;
		tm.floorterrain = floorFloor->top.model->GetTerrain(floorFloor->top.isceiling);
	}
	else
	{
		tm.floorpic = tm.floorsector->GetTexture(SECTOR_FLOOR);
		tm.floorterrain = SectorPlaneTerrain(tm.floorsector, SECTOR_FLOOR);
	}
	tm.ceilingpic = ceilingFloor != nullptr ? *ceilingFloor->bottom.texture
	                                        : tm.ceilingsector->GetTexture(SECTOR_CEILING);
}

void AActor::FindFloorCeiling(int flags)
{
	FindFloorCeilingOverLines(this, flags, nullptr);
}

void FindFloorCeilingOverLines(AActor *actor, int flags, const std::vector<Line *> *knownLines)
{
	if (actor->Level == nullptr || actor->Level->sectors.Size() == 0) return;
	if (flags & OnlySpawnPos) flags |= Restrict3D;
	// With the link's lines in a level of one portal group, the portal walk would hand out
	// exactly these lines, in this order, all from the actor's own position. Every sector of
	// such a level is in group 0, so a spawn placement takes nothing the lines find unless a 3D
	// middle texture lifts the floor to the actor's feet: without one, the lines are not asked.
	const bool linkedLines = knownLines != nullptr && actor->Level->Displacements.size <= 1;
	const auto liftsFloor = [](const Line *line) { return (line->flags & ML_3DMIDTEX) != 0; };
	const bool linesAsked = !linkedLines || !(flags & OnlySpawnPos) || FindFloorCeilingDebug ||
	                        std::any_of(knownLines->begin(), knownLines->end(), liftsFloor);
	// Then a sector with plain planes gives its own, and they are all the actor gets.
	if (!linesAsked && (flags & SameSector) && actor->CurSector != nullptr &&
	    HasPlainPlanes(actor->CurSector))
	{
		SetOwnPlanes(*actor, actor->CurSector, DVector2(actor->pos.X, actor->pos.Y));
		return;
	}
	FCheckPosition tm;
	tm.thing = actor;
	tm.pos = actor->pos;
	if (flags & SameSector) tm.cursector = actor->CurSector;
	FindPlanesAtPosition(tm, flags);
	TakePlanes(actor, tm);
	if (FindFloorCeilingDebug) Printf("Starting with ceilingz = %f, floorz = %f\n", tm.ceilingz, tm.floorz);
	tm.touchmidtex = tm.abovemidtex = false;

	if (linkedLines)
	{
		FPortalLineResult result;
		// The offset of a group to itself is zero.
		result.Position = DVector3(actor->pos.X + 0.0, actor->pos.Y + 0.0, 0);
		result.portalFlags = 0;
		// The link kept only the lines that touch this very box.
		if (linesAsked)
		{
			for (Line *line : *knownLines)
			{
				result.line = line;
				FindFloorCeilingTouchingLine(result, tm, flags);
			}
		}
	}
	else
	{
		// A search for 3D floors walks the lines too: the sectors beyond them bring their own 3D
		// floors and the lines their solid middle textures, a bridge a thing may stand on.
		FPortalGroupArray groups;
		FPortalBlockLinesIterator it(groups, actor->Level, actor->pos.X, actor->pos.Y, actor->pos.Z,
		                             actor->Height, actor->radius, actor->CurSector);
		// A floor or ceiling of the actor's own sector is not behind a plane portal: the walk
		// has nothing to find through one.
		if (tm.floorsector == actor->CurSector) it.StopGoingDown();
		if (tm.ceilingsector == actor->CurSector) it.StopGoingUp();
		FPortalLineResult result;
		while (it.Next(&result))
		{
			const FBoundingBox box(result.Position.X, result.Position.Y, actor->radius);
			FindFloorCeilingLine(result, box, tm, flags | result.portalFlags, &it);
		}
	}
	if (tm.touchmidtex) tm.dropoffz = tm.floorz;

	const bool spawnPos = (flags & OnlySpawnPos) && !(tm.abovemidtex && tm.floorz <= actor->pos.Z);
	// A plane of the actor's own sector is in its group: only another sector's group is read.
	const Sector *own = actor->CurSector;
	const auto inOtherGroup = [own](const Sector *sector)
	{ return sector != own && GroupOf(sector) != GroupOf(own); };
	if (!spawnPos || inOtherGroup(tm.floorsector))
	{
		actor->floorz = tm.floorz;
		actor->dropoffz = tm.dropoffz;
		actor->floorpic = tm.floorpic;
		actor->floorterrain = tm.floorterrain;
		actor->floorsector = tm.floorsector;
	}
	if (!spawnPos || inOtherGroup(tm.ceilingsector))
	{
		actor->ceilingz = tm.ceilingz;
		actor->ceilingpic = tm.ceilingpic;
		actor->ceilingsector = tm.ceilingsector;
	}
}

bool AActor::CheckPosition(const DVector2 &at, FCheckPosition &tm, bool actorsonly)
{
	FRunningCheck running;
	PositionCheckStoppedAtActor = false;
	tm.thing = this;
	tm.pos = DVector3(at.X, at.Y, pos.Z);
	BlockingLine = nullptr;
	tm.ceilingline = nullptr;
	Sector *sector = nullptr;
	// The sector at the checked point and the planes there; they read the level and this
	// actor's place and size, and write only the check record.
	const auto findPlanes = [&]
	{
		sector = Level->PointInSector(at.X, at.Y);
		tm.cursector = sector;
		if (player != nullptr && player->mo == this && (player->cheats & CF_NOCLIP2))
		{
			// Flying through everything: the lowest floor and highest ceiling beyond any
			// portals, with no 3D floor in the way.
			tm.floorz = tm.dropoffz = sector->LowestFloorAt(at, &tm.floorsector);
			tm.ceilingz = sector->HighestCeilingAt(at, &tm.ceilingsector);
			tm.floorpic = tm.floorsector->GetTexture(SECTOR_FLOOR);
			tm.floorterrain = SectorPlaneTerrain(tm.floorsector, SECTOR_FLOOR);
			tm.ceilingpic = tm.ceilingsector->GetTexture(SECTOR_CEILING);
		}
		else if (EitherPlanePasses(sector))
			FindPlanesAtPosition(tm, SameSector);
		else
		{
			TakeOwnPlanes(tm, sector, at);
			Weigh3DFloors(this, sector, at, tm);
		}
		tm.touchmidtex = tm.abovemidtex = false;
	};
	// A level of one portal group: the portal walks would hand out exactly the actors and
	// lines of the box's own blocks, all seen from the checked point, so the blockmap is walked
	// directly, without collecting groups.
	const bool oneGroup = Level->Displacements.size <= 1;
	// Most of a crowd's steps are refused by the first actor in reach, and a caller that reads
	// no plane of such a refusal needs none of them: the planes wait until the walk over the
	// actors has passed, or until an actor is met whose check could read them or change what
	// they are (a bridge, a touch, a push, a pickup, a bump, a script). Every actor met before
	// that is answered from its place and flags alone, so the planes come out as they would
	// have at the start.
	bool planesWaiting = tm.planesUnreadOnRefusal && oneGroup && player == nullptr &&
	                     !(flags & (AF1_NOCLIP | AF1_MISSILE | AF1_SKULLFLY)) &&
	                     !(flags2 & (AF2_BLASTED | AF2_THRUACTORS)) && !(BounceFlags & ABF_MBFBOUNCER) &&
	                     !CanCollideWithInScript();
	if (!planesWaiting) findPlanes();
	CrossedSpecialLines.Clear();
	if ((flags & AF1_NOCLIP) && !(flags & AF1_SKULLFLY)) return true;

	BlockingMobj = nullptr;
	const double realHeight = Height;
	if (player != nullptr) Height = realHeight + MaxStepHeight;
	tm.stepthing = nullptr;
	AActor *candidate = nullptr;
	const uint32_t pickup = flags & AF1_PICKUP;
	// Whether the check of `other` may read the planes or have an effect.
	const auto mayNeedPlanes = [pickup](const AActor *other)
	{
		return (other->flags4 & AF4_ACTLIKEBRIDGE) || (other->flags6 & (AF6_TOUCHY | AF6_BUMPSPECIAL)) ||
		       (other->flags2 & AF2_PUSHABLE) || (pickup && (other->flags & AF1_SPECIAL));
	};
	if (!(flags2 & AF2_THRUACTORS))
	{
		// Each walk is made in its own branch: the iterators take over a kilobyte, and a
		// holder for either kind (std::optional) is cleared in full on every check.
		FPortalThingResult result;
		result.Position = DVector3(at.X, at.Y, radius);
		result.portalFlags = 0;
		// False once an actor blocks the move for good.
		const auto walkActors = [&](auto &&next)
		{
			while (next())
			{
				// Most actors met are out of reach, which the full check would answer at once:
				// they are passed over here, without its call.
				if (PassesBy(result.thing, this, DVector2(result.Position.X, result.Position.Y))) continue;
				if (planesWaiting && mayNeedPlanes(result.thing))
				{
					findPlanes();
					planesWaiting = false;
				}
				if (CheckPositionThing(result, tm)) continue;
				AActor *blocker = BlockingMobj;
				if (blocker == nullptr || NoPassOver(this)) return false;
				if (blocker->player == nullptr && !(flags & (AF1_FLOAT | AF1_MISSILE | AF1_SKULLFLY)) &&
				    blocker->pos.Z + blocker->Height - pos.Z <= MaxStepHeight)
				{
					if (candidate == nullptr || blocker->pos.Z > candidate->pos.Z) candidate = blocker;
					BlockingMobj = nullptr;
				}
				else if (player != nullptr && pos.Z + Height - blocker->pos.Z <= MaxStepHeight)
				{
					if (candidate != nullptr) return false;
					BlockingMobj = nullptr;
				}
				else
					return false;
			}
			return true;
		};
		bool passed;
		if (oneGroup)
		{
			FBlockmapThingsIterator blockWalk(Level, FBoundingBox(at.X, at.Y, radius));
			passed = walkActors([&] { return (result.thing = blockWalk.NextDirect()) != nullptr; });
		}
		else
		{
			FPortalGroupArray groups;
			FPortalBlockThingsIterator portalWalk(groups, Level, at.X, at.Y, pos.Z, Height, radius, sector);
			passed = walkActors([&] { return portalWalk.Next(&result); });
		}
		if (!passed)
		{
			Height = realHeight;
			PositionCheckStoppedAtActor = true;
			return false;
		}
	}
	Height = realHeight;
	if (planesWaiting) findPlanes();
	CrossedSpecialLines.Clear();
	BlockingMobj = nullptr;
	if (actorsonly || (flags & AF1_NOCLIP))
	{
		BlockingMobj = candidate;
		return candidate == nullptr;
	}

	const double thingFloor = tm.floorz;
	tm.floorz = tm.dropoffz;
	bool good = true;
	if (oneGroup)
	{
		// The offset of the sector's group to itself is zero.
		const DVector2 p = DVector2(at.X + 0.0, at.Y + 0.0);
		const FBoundingBox box(p.X, p.Y, radius);
		FPortalLineResult result;
		result.Position.X = p.X;
		result.Position.Y = p.Y;
		result.portalFlags = 0;
		// Few of the lines of the box's blocks touch the box: the others are passed over here,
		// as the full check would answer them at once, without the cost of its call.
		const auto check = [&](Line *line)
		{
			if (!BoxTouchesLine(box, line)) return;
			result.line = line;
			good &= CheckTouchingLine(result, tm, good);
		};
		ForEachBlockLine(Level, box, check);
	}
	else
	{
		FPortalGroupArray groups;
		FPortalBlockLinesIterator it(groups, Level, at.X, at.Y, pos.Z, Height, radius, sector);
		FPortalLineResult result;
		while (it.Next(&result))
			good &= CheckPositionLine(result, tm, good);
	}
	if (!good || Height > tm.ceilingz - tm.floorz) return false;
	if (tm.touchmidtex)
		tm.dropoffz = tm.floorz;
	else if (tm.stepthing != nullptr)
		tm.dropoffz = thingFloor;
	BlockingMobj = candidate;
	return candidate == nullptr;
}

bool AActor::CheckPosition(const DVector2 &at, bool actorsonly)
{
	FCheckPosition tm;
	return CheckPosition(at, tm, actorsonly);
}

bool AActor::TestMobjZ(bool quick, AActor **onmobj)
{
	AActor *blocker = nullptr;
	if (onmobj != nullptr) *onmobj = nullptr;
	if ((flags & AF1_NOCLIP) || (flags2 & AF2_THRUACTORS)) return true;
	const double top = pos.Z + Height;
	// Whether `other`, met with this actor standing at P, ends the search.
	const auto meets = [&](AActor *other, const DVector2 &P)
	{
		const double blockdist = other->radius + radius;
		if (std::fabs(other->pos.X - P.X) >= blockdist || std::fabs(other->pos.Y - P.Y) >= blockdist)
			return false;
		if (other->flags2 & AF2_THRUACTORS) return false;
		if ((other->ThruBits & ThruBits) &&
		    ((other->flags8 & AF8_ALLOWTHRUBITS) || (flags8 & AF8_ALLOWTHRUBITS)))
			return false;
		if ((flags6 & AF6_THRUSPECIES) && SpeciesOf(this) == SpeciesOf(other)) return false;
		if (!(other->flags & AF1_SOLID) || (other->flags & (AF1_SPECIAL | AF1_NOCLIP))) return false;
		if ((other->flags & AF1_CORPSE) && !(flags & AF1_ICECORPSE)) return false;
		if (!(other->flags4 & AF4_ACTLIKEBRIDGE) && (flags & AF1_SPECIAL)) return false;
		if (other == this) return false;
		if ((flags & AF1_MISSILE) && other == target) return false;
		const double otherTop = other->pos.Z + other->Height;
		if (pos.Z > otherTop || other->pos.Z >= top) return false;
		if (!quick && blocker != nullptr && blocker->pos.Z + blocker->Height > otherTop) return false;
		if (!CallCanCollideWith(this, other)) return false;
		// Friendly players that walk through one another never stand on one another either.
		if (player != nullptr && IsNoClipFriend(this, other)) return false;
		blocker = other;
		return quick;
	};
	if (Level->Displacements.size <= 1)
	{
		// One portal group: the portal walk would hand out the box's own actors, all seen from
		// here, as CheckPosition's walk does.
		FBlockmapThingsIterator it(Level, FBoundingBox(pos.X, pos.Y, radius));
		const DVector2 here(pos.X, pos.Y);
		while (AActor *other = it.NextDirect())
			if (meets(other, here)) break;
	}
	else
	{
		FPortalGroupArray groups;
		FPortalBlockThingsIterator it(groups, Level, pos.X, pos.Y, pos.Z, Height, radius, CurSector);
		FPortalThingResult result;
		while (it.Next(&result))
			if (meets(result.thing, DVector2(result.Position.X, result.Position.Y))) break;
	}
	if (onmobj != nullptr) *onmobj = blocker;
	return blocker == nullptr;
}

bool AActor::TestMobjLocation()
{
	const uint32_t pickup = flags & AF1_PICKUP;
	flags &= ~AF1_PICKUP;
	const bool fits = CheckPosition(DVector2(pos.X, pos.Y), false);
	flags |= pickup;
	if (!fits) return false;
	return !(pos.Z < floorz || pos.Z + Height > ceilingz);
}

namespace
{
	const FScriptHook &CanCollideWithHook()
	{
		static const FScriptHook hook("CanCollideWith");
		return hook;
	}
} // namespace

bool AActor::CanCollideWithInScript()
{
	return AnyClassOverrides(CanCollideWithHook());
}

bool AActor::CallCanCollideWith(AActor *mover, AActor *other)
{
	const FScriptHook &hook = CanCollideWithHook();
	// Most games have no class that answers: then neither actor's class is asked.
	if (!AnyClassOverrides(hook)) return true;
	// Asked for every pair a move meets and answered by few classes: the calls' arguments are
	// only made for a class that answers.
	const auto ask = [](VMFunction *func, AActor *self, AActor *with, int passive)
	{
		PositionCheckEffects++;
		VMValue params[3] = {VMValue(static_cast<const void *>(self)),
		                     VMValue(static_cast<const void *>(with)), VMValue(passive)};
		int result = true;
		VMReturn ret(&result);
		VMCall(func, params, 3, &ret, 1);
		return result != 0;
	};
	if (VMFunction *func = ScriptVirtualOverride(mover, hook))
		if (!ask(func, mover, other, 0)) return false;
	if (VMFunction *func = ScriptVirtualOverride(other, hook)) return ask(func, other, mover, 1);
	return true;
}

void AActor::CallCollidedWith(AActor *mover, AActor *other)
{
	static const FScriptHook hook("CollidedWith");
	if (!AnyClassOverrides(hook)) return;
	if (VMFunction *func = ScriptVirtualOverride(mover, hook))
	{
		PositionCheckEffects++;
		VMValue params[3] = {VMValue(static_cast<const void *>(mover)),
		                     VMValue(static_cast<const void *>(other)), VMValue(0)};
		VMCall(func, params, 3, nullptr, 0);
	}
	if (other->IsDestroyed()) return;
	if (VMFunction *func = ScriptVirtualOverride(other, hook))
	{
		PositionCheckEffects++;
		VMValue params[3] = {VMValue(static_cast<const void *>(other)),
		                     VMValue(static_cast<const void *>(mover)), VMValue(1)};
		VMCall(func, params, 3, nullptr, 0);
	}
}

bool AActor::CallCanCrossLine(AActor *mover, Line *line, const DVector3 &next)
{
	static const FScriptHook hook("CanCrossLine");
	VMValue params[5] = {VMValue(static_cast<const void *>(mover)), VMValue(static_cast<const void *>(line)),
	                     VMValue(next.X), VMValue(next.Y), VMValue(next.Z)};
	return CallBoolHook(mover, hook, params, 5, true);
}

bool LineFlagsBlockWalker(const AActor *mover, const Line *line)
{
	const FLevelLocals *level = mover->Level;
	const bool mbf21Off =
	    level != nullptr && level->maptype == MAPTYPE_DOOM && (level->compatflags2 & COMPATF2_NOMBF21);
	const bool friendExempt =
	    level != nullptr && (level->compatflags & COMPATF_NOBLOCKFRIENDS) && (mover->flags & AF1_FRIENDLY);
	// A player's pawn passes monster-blocking lines by the NOBLOCKMONST of its class, so that a
	// pawn class without it is held as a monster is.
	if (!(mover->flags3 & AF3_NOBLOCKMONST) && !friendExempt)
	{
		if (line->flags & ML_BLOCKMONSTERS) return true;
		if ((line->flags2 & ML2_BLOCKLANDMONSTERS) && !(mover->flags & AF1_FLOAT) && !mbf21Off) return true;
	}
	if ((line->flags & ML_BLOCK_PLAYERS) &&
	    (mover->player != nullptr || (mover->flags8 & AF8_BLOCKASPLAYER)) && !mbf21Off)
		return true;
	return (line->flags & ML_BLOCK_FLOATERS) && (mover->flags & AF1_FLOAT);
}
