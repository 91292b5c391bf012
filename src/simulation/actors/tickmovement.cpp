#include "simulation/actors/tickmovement.h"

#include <algorithm>
#include <cmath>

#include "simulation/records/compatflags.h"
#include "simulation/actors/destructible.h"
#include "simulation/records/actor.h"
#include "simulation/actors/ffloorqueries.h"
#include "simulation/actors/actormove.h"
#include "simulation/actors/actorangles.h"
#include "simulation/actors/actorutilities.h"
#include "simulation/actors/internal/playerfriendship.h"
#include "framework/console/cvars.h"
#include "simulation/records/levellocals.h"
#include "simulation/actors/internal/missileimpact.h"
#include "simulation/actors/positioncheck.h"
#include "simulation/records/player.h"
#include "simulation/world/playsimservice.h"
#include "simulation/actors/playerpawn.h"
#include "simulation/actors/portalqueries.h"
#include "simulation/records/secnode.h"
#include "simulation/gamedata/terrain.h"
#include "simulation/actors/thingspecials.h"
#include "framework/utility/services/textureservice.h"
#include "simulation/actors/slidebounce.h"
#include "simulation/records/levelflags.h"

namespace
{
	// The gravity of an actor outside any level.
	constexpr double LEVEL_GRAVITY = 800;
	constexpr double NORMAL_FRICTION = 0.90625;
	constexpr double STOP_SPEED = 0.0625;
	constexpr double MIN_VELOCITY = 1.0 / 65536;
	constexpr double CARRY_STOP_SPEED = 0.666656494140625;
	constexpr double CARRY_FACTOR = 0.09375;
	constexpr int LINE_HORIZON = 9;

	// Stamps moves so that a pushable actor is pushed at most once per move.
	int32_t PushTime = 0;

	// No actor moves faster than 5000 units a tic, in all three directions together.
	void LimitSpeed(AActor *actor)
	{
		const DVector3 &v = actor->Vel;
		const double lengthSquared = v.X * v.X + v.Y * v.Y + v.Z * v.Z;
		if (lengthSquared >= 25000000.0) actor->Vel *= 5000 / std::sqrt(lengthSquared);
	}

	bool WallRuns(const AActor *actor)
	{
		return actor->player != nullptr && actor->Level != nullptr &&
		       (actor->Level->compatflags & COMPATF_WALLRUN);
	}

	// Water slows a swimmer and crouching a walker, keeping the direction; a swimmer crouched
	// deep (diving) keeps the full speed, and under compat_wallrun a player always has the limit.
	void ClampToMaxMove(AActor *actor)
	{
		const player_t *player = actor->player;
		double maxmove = 30;
		if (actor->waterlevel >= 1 && !(actor->flags & AF1_MISSILE) &&
		    !(player != nullptr && player->crouchoffset < -10))
			maxmove = 7.5;
		const bool crouched = player != nullptr && player->crouchfactor < 0.75;
		if (!WallRuns(actor) && ((actor->flags8 & AF8_NOFRICTION) || (actor->waterlevel < 1 && !crouched)))
			return;
		double factor = 1;
		for (double v : {actor->Vel.X, actor->Vel.Y})
			if (v != 0) factor = std::min(factor, std::clamp(v, -maxmove, maxmove) / v);
		actor->Vel.X *= factor;
		actor->Vel.Y *= factor;
	}

	// Whether the actor's floor is the top of a solid 3D floor of `sector` (a ledge, not a step).
	bool OnSolid3DFloorTop(const AActor *actor, const Sector *sector)
	{
		if (!SectorHas3DFloors(sector)) return false;
		for (const F3DFloor *rover : sector->e->ffloors)
			if (IsSolid3DFloor(rover) && rover->TopAt(actor->pos.X, actor->pos.Y) == actor->floorz)
				return true;
		return false;
	}

	void ApplyFriction(AActor *actor)
	{
		if (actor->flags & (AF1_MISSILE | AF1_SKULLFLY)) return;
		if (actor->flags8 & AF8_NOFRICTION) return;
		player_t *player = actor->player;
		const bool ownNoClip2 = player != nullptr && player->mo == actor && (player->cheats & CF_NOCLIP2);
		if (actor->pos.Z > actor->floorz && !(actor->flags2 & AF2_ONMOBJ) && !ownNoClip2 &&
		    !((actor->flags2 & AF2_FLY) && (actor->flags & AF1_NOGRAVITY)) && actor->waterlevel == 0)
		{
			// In the air only a player's body slows, by the level's air friction.
			const double airfriction = actor->Level != nullptr ? actor->Level->airfriction : 1;
			if (player != nullptr && airfriction != 1)
			{
				actor->Vel.X *= airfriction;
				actor->Vel.Y *= airfriction;
				if (player->mo == actor) player->Vel = player->Vel * airfriction;
			}
			return;
		}
		if ((actor->flags & AF1_CORPSE) || (actor->flags6 & AF6_FALLING) ||
		    ((actor->BounceFlags & ABF_MBFBOUNCER) && actor->pos.Z > actor->dropoffz))
		{
			const bool moving = std::fabs(actor->Vel.X) > 0.25 || std::fabs(actor->Vel.Y) > 0.25;
			Sector *sector = actor->CurSector;
			if (moving && sector != nullptr &&
			    actor->floorz > sector->floorplane.ZatPoint(actor->pos.X, actor->pos.Y) &&
			    actor->dropoffz != actor->floorz && !OnSolid3DFloorTop(actor, sector))
				return;
		}
		// A player still pressing a move key keeps its crawl (a first step on sludge, say); one that
		// has let go stops and stands idle.
		const bool ownBody = player != nullptr && player->mo == actor;
		const bool pressing =
		    ownBody && (player->cmd.ucmd.forwardmove != 0 || player->cmd.ucmd.sidemove != 0);
		if (std::fabs(actor->Vel.X) < STOP_SPEED && std::fabs(actor->Vel.Y) < STOP_SPEED && !pressing)
		{
			if (ownBody && !(player->cheats & CF_PREDICTING))
			{
				actor->CallPlayIdle();
				if (actor->IsDestroyed()) return;
			}
			actor->flags4 &= ~AF4_SCROLLMOVE;
			actor->Vel.X = actor->Vel.Y = 0;
			if (ownBody) player->Vel = DVector2(0, 0);
			return;
		}
		const double friction = actor->FloorFriction();
		actor->Vel.X *= friction;
		actor->Vel.Y *= friction;
		if (std::fabs(actor->Vel.X) < MIN_VELOCITY) actor->Vel.X = 0;
		if (std::fabs(actor->Vel.Y) < MIN_VELOCITY) actor->Vel.Y = 0;
	}

	// A swimmer pressing on against a ledge's line climbs up it, so that it can leave the water.
	void ClimbOutOfWater(AActor *actor)
	{
		const player_t *player = actor->player;
		if (player == nullptr || (actor->waterlevel != 1 && actor->waterlevel != 2)) return;
		if (player->cmd.ucmd.forwardmove == 0 && player->cmd.ucmd.sidemove == 0) return;
		const Line *line = actor->BlockingLine;
		if (line == nullptr || line->backsector == nullptr) return;
		const double climb = P_PawnDouble(actor, "WaterClimbSpeed", 0);
		if (std::fabs(climb) >= 1.0 / 65536) actor->Vel.Z = climb;
	}

	bool IsSkyFlat(FTexHandle pic)
	{
		return pic.GetIndex() == TextureService->SkyFlat();
	}

	int GroupOf(const AActor *actor)
	{
		return actor->CurSector != nullptr ? actor->CurSector->PortalGroup : 0;
	}

	// A line whose back ceiling is sky at or below the missile: it flies out of the map there.
	bool HitsSkyBehind(AActor *actor, const Line *line)
	{
		if (line == nullptr || line->backsector == nullptr) return false;
		const Sector *back = line->backsector;
		if (!IsSkyFlat(back->GetTexture(1))) return false;
		const DVector2 d = PortalDisplacement(actor->Level, GroupOf(actor), back->PortalGroup);
		return actor->pos.Z >= back->ceilingplane.ZatPoint(actor->pos.X + d.X, actor->pos.Y + d.Y);
	}

	// A missile whose move was refused: it bounces, is reflected, flies into the sky or explodes.
	void MissileBlocked(AActor *actor, FCheckPosition &tm)
	{
		AActor *mobj = actor->BlockingMobj;
		if (mobj == nullptr)
		{
			if (actor->BounceWall())
			{
				if (!actor->IsDestroyed()) actor->PlayBounceSound(false);
				return;
			}
			if (actor->IsDestroyed()) return;
		}
		else if (actor->BounceFlags & ABF_ALLOWBOUNCEONACTORS)
		{
			if (!actor->BounceActor(mobj, false) && !actor->IsDestroyed())
				actor->ExplodeMissile(nullptr, mobj);
			return;
		}
		else if (actor->ReflectOffActor(mobj))
		{
			return;
		}
		bool onsky = false;
		if (HitsSkyBehind(actor, tm.ceilingline) ||
		    (actor->BlockingLine != nullptr && actor->BlockingLine->special == LINE_HORIZON))
		{
			if (!(actor->flags3 & AF3_SKYEXPLODE))
			{
				actor->Destroy();
				return;
			}
			onsky = true;
		}
		if (actor->BlockingCeiling != nullptr) FDestructible::ProjectileHitPlane(actor, SECTOR_CEILING);
		if (actor->BlockingFloor != nullptr) FDestructible::ProjectileHitPlane(actor, SECTOR_FLOOR);
		actor->ExplodeMissile(actor->BlockingLine, actor->BlockingMobj, onsky);
	}
} // namespace

CUSTOM_CVAR(Float, sv_gravity, 800.f, CVF_ServerInfo | CVF_NoInitCall, "the level's gravity")
{
	if (CurrentLevel != nullptr) CurrentLevel->gravity = float(self);
}

CVAR(Bool, var_friction, true, CVF_ServerInfo, "floors of their own friction (ice, sludge)");

int MoveStepCount(double largest, double stepSize)
{
	if (!(largest > stepSize)) return 1;
	const double steps = largest / stepSize + 1;
	return steps >= MAX_MOVE_STEPS ? int(MAX_MOVE_STEPS) : int(steps);
}

namespace
{
	// The view of a player's own body lowered by a step up of `step`, and the speed it rises
	// back at; `keepFaster` keeps a rise already faster than that.
	void StepUpView(AActor *actor, double step, bool keepFaster)
	{
		player_t *player = actor->player;
		player->viewheight -= step;
		const double rise =
		    (P_PawnDouble(actor, "ViewHeight", 41) + player->crouchviewdelta - player->viewheight) / 8;
		if (!keepFaster || rise > player->deltaviewheight) player->deltaviewheight = rise;
	}
} // namespace

double ActorGravity(const AActor *actor)
{
	if (actor->flags & AF1_NOGRAVITY) return 0;
	const double sectorGravity = actor->CurSector != nullptr ? actor->CurSector->gravity : 1.0;
	const double levelGravity = actor->Level != nullptr ? actor->Level->gravity : LEVEL_GRAVITY;
	return levelGravity * sectorGravity * actor->Gravity * 0.00125;
}

namespace
{
	// The existing 3D floors of a sector, in list order.
	template <class Visit> void ForEach3DFloor(const Sector *sector, Visit &&visit)
	{
		if (!SectorHas3DFloors(sector)) return;
		for (const F3DFloor *rover : sector->e->ffloors)
			if (rover->flags & FF_EXISTS) visit(rover);
	}

	// A lower friction wins; the plain one gives way to any other.
	void OfferFriction(double &friction, double &factor, double offer, double offerFactor)
	{
		if (offer < friction || friction == NORMAL_FRICTION)
		{
			friction = offer;
			factor = offerFactor;
		}
	}
} // namespace

// Declared in simulation/world/lineactivation.h, whose activation flags would clash here with those of
// actormove.h while the two headers name them apart.
double FrictionToMoveFactor(double friction);

double AActor::FloorFriction(double *movefactor)
{
	AActor *const actor = this;
	double friction = NORMAL_FRICTION, factor = 0.03125;
	Sector *sector = actor->CurSector;
	const bool noclip2 =
	    actor->player != nullptr && actor->player->mo == actor && (actor->player->cheats & CF_NOCLIP2);
	if (noclip2)
	{
		// Flying through everything: nothing underfoot slows or speeds the cheater.
	}
	else if ((actor->flags2 & AF2_FLY) && (actor->flags & AF1_NOGRAVITY))
		friction = 0.91796875;
	else if (sector != nullptr && ((!(actor->flags & AF1_NOGRAVITY) && actor->waterlevel > 1) ||
	                               (actor->waterlevel == 1 && actor->pos.Z > actor->floorz + 6)))
	{
		// The water's own floor: a friction of its sector's, or else of its terrain's.
		friction = sector->GetFriction(SECTOR_FLOOR, &factor);
		factor *= 0.5;
		ForEach3DFloor(sector,
		               [&](const F3DFloor *rover)
		               {
			               if (!(rover->flags & FF_SWIMMABLE) ||
			                   actor->pos.Z < rover->BottomAt(actor->pos.X, actor->pos.Y) ||
			                   actor->pos.Z > rover->TopAt(actor->pos.X, actor->pos.Y))
				               return;
			               double mf;
			               const double f = rover->top.model->GetFriction(rover->top.isceiling, &mf);
			               OfferFriction(friction, factor, f, mf * 0.5);
		               });
	}
	else if (!(actor->flags & (AF1_NOCLIP | AF1_NOGRAVITY)) && (var_friction == nullptr || *var_friction))
	{
		// Every floor under the box has its say, so that stepping onto ice with one foot slides.
		const int group = sector != nullptr ? sector->PortalGroup : 0;
		for (FSecnode *node = actor->touchingSectors; node != nullptr; node = node->thingNext)
		{
			const Sector *touched = node->sector;
			const DVector2 shift = PortalDisplacement(actor->Level, group, touched->PortalGroup);
			const double x = actor->pos.X + shift.X, y = actor->pos.Y + shift.Y;
			ForEach3DFloor(touched,
			               [&](const F3DFloor *rover)
			               {
				               const double top = rover->TopAt(x, y);
				               if (rover->flags & FF_SOLID)
				               {
					               if (!(std::fabs(actor->pos.Z - top) < 1 / 65536.)) return;
				               }
				               else if (!(rover->flags & FF_SWIMMABLE) || actor->pos.Z > top ||
				                        rover->BottomAt(x, y) > actor->pos.Z + actor->Height)
					               return;
				               double mf;
				               const double f = rover->top.model->GetFriction(rover->top.isceiling, &mf);
				               OfferFriction(friction, factor, f, mf);
			               });
			const FTerrainDef *terrain = touched->GetFloorTerrain(SECTOR_FLOOR);
			if (!(touched->Flags & SECF_FRICTION) && (terrain == nullptr || terrain->Friction == 0)) continue;
			const Sector *heights =
			    (touched->MoreFlags & SECMF_IGNOREHEIGHTSEC) ? nullptr : touched->heightsec;
			if (actor->pos.Z <= touched->floorplane.ZatPoint(x, y) ||
			    (heights != nullptr && actor->pos.Z <= heights->floorplane.ZatPoint(x, y)))
			{
				double mf;
				const double f = touched->GetFriction(SECTOR_FLOOR, &mf);
				OfferFriction(friction, factor, f, mf);
			}
		}
	}
	// A friction of the actor's own moves it as a floor of that friction would.
	if (actor->Friction != 1)
	{
		friction = std::clamp(friction * actor->Friction, 0.0, 1.0);
		factor = FrictionToMoveFactor(friction);
	}
	if (movefactor != nullptr) *movefactor = factor;
	return friction;
}

double AActor::GetFriction(double *movefactor)
{
	double factor;
	const double friction = FloorFriction(&factor);
	// Sludge holds a fast mover less than a slow one, so that it can still walk out.
	if (friction < NORMAL_FRICTION)
	{
		const double speed = DVector2(Vel.X, Vel.Y).Length();
		if (speed > 0.91552734375)
			factor *= 8;
		else if (speed > 0.457763671875)
			factor *= 4;
		else if (speed > 0.2288818359375)
			factor *= 2;
	}
	if (movefactor != nullptr) *movefactor = factor;
	return friction;
}

void P_WindThrust(AActor *actor)
{
	if (!(actor->flags2 & AF2_WINDTHRUST) || actor->waterlevel >= 2 || (actor->flags & AF1_NOCLIP)) return;
	const Sector *sector = actor->CurSector;
	if (sector == nullptr) return;
	const int special = sector->special;
	if (special < 40 || special > 51) return;
	static constexpr double strengths[3] = {0.15625, 0.3125, 0.78125};
	static constexpr DVector2 directions[4] = {{1, 0}, {0, 1}, {0, -1}, {-1, 0}};
	const DVector2 push = directions[(special - 40) / 3] * strengths[(special - 40) % 3];
	actor->Vel.X += push.X;
	actor->Vel.Y += push.Y;
}

void P_MoveHorizontally(AActor *actor, DVector2 carry)
{
	ClampToMaxMove(actor);
	LimitSpeed(actor);
	actor->flags4 &= ~AF4_SCROLLMOVE;
	DVector2 move(actor->Vel.X, actor->Vel.Y);
	const bool carried = carry.X != 0 || carry.Y != 0;
	// A slow carry moves the actor without becoming its speed; a fast one adds a part of itself,
	// so that a thing stepping off a conveyor keeps some of its push.
	auto takeCarry = [actor](double &part, double &velocity)
	{
		if (!(std::fabs(part) > CARRY_STOP_SPEED)) return;
		part *= CARRY_FACTOR;
		velocity += part;
		actor->flags4 |= AF4_SCROLLMOVE;
	};
	takeCarry(carry.X, actor->Vel.X);
	takeCarry(carry.Y, actor->Vel.Y);
	move += carry;
	if (move.X == 0 && move.Y == 0)
	{
		if (actor->flags & AF1_SKULLFLY)
		{
			// The charge is over: a dormant charger falls idle for good, any other hunts again.
			actor->flags &= ~AF1_SKULLFLY;
			actor->Vel = DVector3(0, 0, 0);
			FState *idle = actor->GetClass()->FindStateByString("Idle", true);
			if (idle == nullptr) idle = actor->SpawnState;
			if (actor->flags2 & AF2_DORMANT)
			{
				if (idle != nullptr && actor->SetState(idle)) actor->tics = -1;
			}
			else
			{
				FState *next = actor->SeeState != nullptr ? actor->SeeState : idle;
				if (next != nullptr) actor->SetState(next);
			}
		}
		return;
	}

	const Secplane *walkplane = actor->SlopeWalkPlane(move);
	double stepSize = actor->radius - 1;
	if (!(stepSize > 0)) stepSize = 30;
	const int steps = MoveStepCount(std::max(std::fabs(move.X), std::fabs(move.Y)), stepSize);
	const bool wallrun = WallRuns(actor);
	FCheckPosition tm(actor->flags2 & AF2_RIPPER);
	tm.PushTime = ++PushTime;
	DVector2 start(actor->pos.X, actor->pos.Y);
	double lastangle = actor->angle;
	for (int step = 1; step <= steps; step++)
	{
		// Vanilla's wall-running came from pushing every step anew.
		if (wallrun) tm.PushTime = ++PushTime;
		const DVector2 target = start + move * (double(step) / steps);
		const DVector2 stepVel(actor->Vel.X, actor->Vel.Y);
		if (actor->TryMove(target, 1, walkplane, tm))
		{
			if (actor->IsDestroyed()) return;
			if (actor->pos.X != target.X || actor->pos.Y != target.Y)
			{
				if (actor->Vel.X == 0 && actor->Vel.Y == 0) break;
				// A portal that turned the actor turns the rest of its move with it.
				const double turn = NormalizedAngle(actor->angle - lastangle);
				if (turn != 0)
				{
					const double c = AngleCos(turn), sn = AngleSin(turn);
					move = DVector2(move.X * c - move.Y * sn, move.Y * c + move.X * sn);
					lastangle = actor->angle;
				}
				start = DVector2(actor->pos.X, actor->pos.Y) - move * (double(step) / steps);
			}
			continue;
		}
		if (actor->IsDestroyed()) return;
		actor->MovementBlockingLine = actor->BlockingLine;
		if (actor->BlockingMobj == nullptr && actor->BlockingLine == nullptr)
		{
			if (tm.ceilingsector != nullptr &&
			    actor->pos.Z + actor->Height > tm.ceilingsector->ceilingplane.ZatPoint(target))
				actor->BlockingCeiling = tm.ceilingsector;
			if (tm.floorsector != nullptr && actor->pos.Z < tm.floorsector->floorplane.ZatPoint(target))
				actor->BlockingFloor = tm.floorsector;
			actor->CheckFor3DFloorHit(actor->floorz, false);
			actor->CheckFor3DCeilingHit(actor->ceilingz, false);
		}
		if (actor->flags & AF1_MISSILE)
		{
			MissileBlocked(actor, tm);
			return;
		}
		if (actor->BounceFlags & ABF_MBFBOUNCER)
		{
			const bool bounced = actor->BlockingMobj != nullptr
			                         ? actor->BounceActor(actor->BlockingMobj, false)
			                         : actor->BounceWall();
			if (actor->IsDestroyed()) return;
			if (bounced) continue;
		}
		if (!(actor->flags2 & (AF2_SLIDESONWALLS | AF2_BLASTED)) && !carried)
		{
			actor->Vel.X = actor->Vel.Y = 0;
			break;
		}
		const DVector2 stepMove = move * (1.0 / steps);
		if (actor->BlockingMobj != nullptr)
		{
			// Past a thing: keep whichever component still goes.
			const DVector2 here(actor->pos.X, actor->pos.Y);
			DVector2 along(0, stepMove.Y);
			const Secplane *alongplane = actor->SlopeWalkPlane(along);
			player_t *const player = actor->player;
			const bool ownBody = player != nullptr && player->mo == actor;
			if (actor->TryMove(here + along, 1, alongplane, tm))
			{
				actor->Vel.X = 0;
				if (ownBody) player->Vel.X = 0;
			}
			else if (actor->TryMove(here + DVector2(stepMove.X, 0), 1, nullptr, tm))
			{
				actor->Vel.Y = 0;
				if (ownBody) player->Vel.Y = 0;
			}
			else
			{
				actor->Vel.X = actor->Vel.Y = 0;
				if (ownBody) player->Vel = DVector2(0, 0);
			}
			break;
		}
		ClimbOutOfWater(actor);
		// A push special that changed the velocity has the last word.
		if (actor->Vel.X != stepVel.X || actor->Vel.Y != stepVel.Y) break;
		if (wallrun)
			SlideActor(actor, DVector2(actor->Vel.X, actor->Vel.Y), 1);
		else
			SlideActor(actor, stepMove, steps);
		if (actor->IsDestroyed()) return;
		if (actor->Vel.X == 0 && actor->Vel.Y == 0) break;
		if (!wallrun)
		{
			move = DVector2(actor->Vel.X, actor->Vel.Y);
			walkplane = actor->SlopeWalkPlane(move);
		}
		start = DVector2(actor->pos.X, actor->pos.Y) - move * (double(step) / steps);
	}
	player_t *const player = actor->player;
	if (player != nullptr && player->mo == actor && (player->cheats & CF_NOVELOCITY))
	{
		actor->Vel.X = actor->Vel.Y = 0;
		player->Vel = DVector2(0, 0);
		return;
	}
	ApplyFriction(actor);
}

void AActor::PredictZMove()
{
	pos.Z += Vel.Z;
	AActor *other = Checked(target);
	if ((flags & AF1_FLOAT) && other != nullptr && !(flags & (AF1_SKULLFLY | AF1_INFLOAT)))
	{
		const DVector2 shift = PortalDisplacement(Level, GroupOf(other), GroupOf(this));
		const DVector2 d(other->pos.X + shift.X - pos.X, other->pos.Y + shift.Y - pos.Y);
		const double dist = d.Length();
		const double delta = other->pos.Z + other->Height / 2 - pos.Z;
		if (delta < 0 && dist < -3 * delta)
			pos.Z -= FloatSpeed;
		else if (delta > 0 && dist < 3 * delta)
			pos.Z += FloatSpeed;
	}
	// A flying player bobs in the air; its own body not while it flies through walls.
	if (player != nullptr && (flags & AF1_NOGRAVITY) && pos.Z > floorz && Level != nullptr &&
	    !(player->mo == this && (player->cheats & CF_NOCLIP2)))
		pos.Z += AngleSin(Level->maptime * 4.5);
	if (pos.Z <= floorz) pos.Z = floorz;
	if (pos.Z + Height > ceilingz) pos.Z = ceilingz - Height;
}

AActor *CheckOnActor(AActor *actor)
{
	const double savedz = actor->pos.Z;
	actor->PredictZMove();
	AActor *onmobj = nullptr;
	actor->TestMobjZ(false, &onmobj);
	const bool predicting = actor->player != nullptr && (actor->player->cheats & CF_PREDICTING);
	if (onmobj != nullptr && onmobj != actor->BlockingMobj && !predicting)
		AActor::CallCollidedWith(actor, onmobj);
	actor->pos.Z = savedz;
	return onmobj;
}

void P_MoveVertically(AActor *actor, double oldfloorz)
{
	if (actor->Vel.Z == 0 && actor->BlockingMobj == nullptr && actor->pos.Z == actor->floorz)
	{
		actor->Crash();
		return;
	}
	const bool nopassover = actor->Level != nullptr && (actor->Level->compatflags & COMPATF_NOPASSOVER);
	if (!((actor->flags2 & AF2_CANPASS) || (actor->flags & AF1_SPECIAL)) || nopassover)
	{
		actor->ZMovement(oldfloorz);
		return;
	}
	AActor *onmobj = CheckOnActor(actor);
	if (onmobj == nullptr)
	{
		actor->ZMovement(oldfloorz);
		actor->flags2 &= ~AF2_ONMOBJ;
		return;
	}
	const double top = onmobj->pos.Z + onmobj->Height;
	if (actor->player != nullptr)
	{
		const double sectorGravity = actor->CurSector != nullptr ? actor->CurSector->gravity : 1;
		const double levelGravity = actor->Level != nullptr ? actor->Level->gravity : 0;
		if (actor->Vel.Z < -(levelGravity * sectorGravity / 100) && !(actor->flags & AF1_NOGRAVITY))
		{
			actor->PlayerLandedOnThing(onmobj);
			if (actor->IsDestroyed()) return;
		}
		if (top - actor->pos.Z <= actor->MaxStepHeight)
		{
			if (actor->player->mo == actor) StepUpView(actor, top - actor->pos.Z, true);
			actor->pos.Z = top;
		}
	}
	else if (top - actor->pos.Z <= actor->MaxStepHeight)
		actor->pos.Z = top;
	if ((onmobj->flags6 & AF6_BUMPSPECIAL) && actor->Level != nullptr &&
	    onmobj->lastbump < actor->Level->maptime)
	{
		const bool triggers =
		    actor->player != nullptr
		        ? !(actor->player->cheats & CF_PREDICTING)
		        : ((onmobj->activationtype & THINGSPEC_MonsterTrigger) && (actor->flags3 & AF3_ISMONSTER)) ||
		              ((onmobj->activationtype & THINGSPEC_MissileTrigger) && (actor->flags & AF1_MISSILE));
		if (triggers && P_ActivateThingSpecial(onmobj, actor)) onmobj->lastbump = actor->Level->maptime + 35;
		if (actor->IsDestroyed()) return;
	}
	if (actor->Vel.Z != 0 && (actor->BounceFlags & ABF_ALLOWBOUNCEONACTORS))
	{
		if (!actor->BounceActor(onmobj, true) && !actor->IsDestroyed() && (actor->flags & AF1_MISSILE))
		{
			actor->DoMissileDamage(onmobj);
			if (!actor->IsDestroyed()) actor->ExplodeMissile(nullptr, onmobj);
		}
		return;
	}
	actor->flags2 |= AF2_ONMOBJ;
	actor->Vel.Z = 0;
	actor->Crash();
}

namespace
{
	// A plane of the actor's own sector exactly at `height` tells the sector's action target.
	// A predicted player's landing is not told: the action would run on this machine alone.
	void TriggerPlaneHit(AActor *actor, const Secplane &plane, double height, int activation)
	{
		Sector *sector = actor->CurSector;
		if (sector == nullptr || AActor::Checked(sector->SecActTarget) == nullptr) return;
		if (actor->player != nullptr && (actor->player->cheats & CF_PREDICTING)) return;
		if (plane.ZatPoint(actor->pos.X, actor->pos.Y) == height)
			sector->TriggerSectorActions(actor, activation);
	}

	void MonsterFallingDamage(AActor *actor)
	{
		const FLevelLocals *level = actor->Level;
		if (!(actor->flags3 & AF3_ISMONSTER) || !(actor->Vel.Z < -23) || level == nullptr) return;
		if (!(level->flags2 & LEVEL2_MONSTERFALLINGDAMAGE) && !(actor->flags8 & AF8_FALLDAMAGE)) return;
		if (actor->floorsector != nullptr && (actor->floorsector->Flags & SECF_NOFALLINGDAMAGE)) return;
		const double speed = std::fabs(actor->Vel.Z);
		const int damage = (level->flags3 & LEVEL3_PROPERMONSTERFALLINGDAMAGE) && speed <= 35
		                       ? int((speed - 23) * 6)
		                       : 1000000;
		PlaySimService->DamageMobj(actor, nullptr, nullptr, damage, NAME_Falling, 0);
	}

	// A missile that reached the floor: it bounces, lands, flies out through a sky or explodes.
	void MissileOnFloor(AActor *actor)
	{
		actor->pos.Z = actor->floorz;
		if (actor->BounceFlags & ABF_BOUNCEONFLOORS)
		{
			if (actor->floorsector != nullptr) actor->BouncePlane(actor->floorsector->floorplane);
			return;
		}
		if (actor->flags3 & AF3_NOEXPLODEFLOOR)
		{
			actor->HitFloor();
			actor->Vel.Z = 0;
			return;
		}
		if ((actor->flags3 & AF3_FLOORHUGGER) && !(actor->flags5 & AF5_NODROPOFF)) return;
		if (IsSkyFlat(actor->floorpic))
		{
			if (!(actor->flags3 & AF3_SKYEXPLODE))
				actor->Destroy();
			else
				actor->ExplodeMissile(nullptr, nullptr, true);
			return;
		}
		actor->HitFloor();
		if (actor->IsDestroyed()) return;
		FDestructible::ProjectileHitPlane(actor, SECTOR_FLOOR);
		if (actor->IsDestroyed()) return;
		actor->ExplodeMissile(nullptr, nullptr);
	}

	// Returns false when the vertical move ended at the floor.
	bool FloorContact(AActor *actor)
	{
		if (actor->CurSector != nullptr)
			TriggerPlaneHit(actor, actor->CurSector->floorplane, actor->floorz, SECSPAC_HitFloor);
		if (!actor->IsDestroyed()) actor->CheckFor3DFloorHit(actor->floorz, true);
		if (actor->IsDestroyed() || actor->pos.Z > actor->floorz) return !actor->IsDestroyed();
		actor->BlockingFloor = actor->CurSector;
		if ((actor->flags & AF1_MISSILE) && !(actor->flags & AF1_NOCLIP))
		{
			MissileOnFloor(actor);
			return false;
		}
		if ((actor->BounceFlags & ABF_MBFBOUNCER) && actor->Vel.Z != 0 && actor->floorsector != nullptr)
		{
			if (actor->BouncePlane(actor->floorsector->floorplane) || actor->IsDestroyed()) return false;
		}
		MonsterFallingDamage(actor);
		if (actor->IsDestroyed()) return false;
		actor->pos.Z = actor->floorz;
		if (actor->Vel.Z < 0)
		{
			actor->HitFloor();
			if (actor->IsDestroyed()) return false;
			if ((actor->flags & AF1_CORPSE) && actor->DamageType == NAME_Ice &&
			    actor->Vel.Z < actor->LandingSpeed)
			{
				// A frozen corpse landing hard shatters.
				actor->tics = 1;
				actor->Vel = DVector3(0, 0, 0);
				return false;
			}
			if (actor->flags7 & AF7_SMASHABLE)
			{
				PlaySimService->DamageMobj(actor, nullptr, nullptr, actor->health, NAME_Smash, 0);
				if (actor->IsDestroyed()) return false;
			}
			// A player waits a moment after a hard landing, or the end of a jump, before jumping
			// again; a player body's hard landing squats the view and may hurt and grunt.
			if (actor->player != nullptr &&
			    (actor->player->jumpTics < 0 || actor->Vel.Z < actor->LandingSpeed))
				actor->player->jumpTics = 7;
			if (actor->player != nullptr && actor->player->mo == actor &&
			    actor->Vel.Z < actor->LandingSpeed && !(actor->flags & AF1_NOGRAVITY))
			{
				actor->PlayerLandedOnThing(nullptr);
				if (actor->IsDestroyed()) return false;
			}
			actor->Vel.Z = 0;
		}
		if (actor->flags & AF1_SKULLFLY) actor->Vel.Z = -actor->Vel.Z;
		actor->Crash();
		return !actor->IsDestroyed();
	}

	// Returns false when the vertical move ended at the ceiling.
	bool CeilingContact(AActor *actor)
	{
		if (actor->CurSector != nullptr)
			TriggerPlaneHit(actor, actor->CurSector->ceilingplane, actor->ceilingz, SECSPAC_HitCeiling);
		if (!actor->IsDestroyed()) actor->CheckFor3DCeilingHit(actor->ceilingz, true);
		if (actor->IsDestroyed()) return false;
		if (!(actor->pos.Z + actor->Height > actor->ceilingz)) return true;
		actor->BlockingCeiling = actor->CurSector;
		actor->pos.Z = actor->ceilingz - actor->Height;
		if (actor->BounceFlags & ABF_BOUNCEONCEILINGS)
		{
			if (actor->ceilingsector != nullptr) actor->BouncePlane(actor->ceilingsector->ceilingplane);
			return false;
		}
		if (actor->flags & AF1_SKULLFLY) actor->Vel.Z = -actor->Vel.Z;
		if (actor->Vel.Z > 0) actor->Vel.Z = 0;
		if ((actor->flags & AF1_MISSILE) && !(actor->flags & AF1_NOCLIP))
		{
			if (actor->flags3 & AF3_CEILINGHUGGER) return false;
			if (IsSkyFlat(actor->ceilingpic))
			{
				if (!(actor->flags3 & AF3_SKYEXPLODE))
					actor->Destroy();
				else
					actor->ExplodeMissile(nullptr, nullptr, true);
				return false;
			}
			FDestructible::ProjectileHitPlane(actor, SECTOR_CEILING);
			if (actor->IsDestroyed()) return false;
			actor->ExplodeMissile(nullptr, nullptr);
			return false;
		}
		return true;
	}
} // namespace

void AActor::ZMovement(double oldfloorz)
{
	AActor *const actor = this;
	const double oldz = actor->pos.Z;
	// A player's own body stepping up lowers its view by the step, to rise back smoothly.
	if (actor->player != nullptr && actor->player->mo == actor && actor->pos.Z < actor->floorz)
		StepUpView(actor, actor->floorz - actor->pos.Z, false);
	actor->pos.Z += actor->Vel.Z;
	if (actor->pos.Z > actor->floorz && !(actor->flags & AF1_NOGRAVITY))
		actor->CallFallAndSink(ActorGravity(actor), oldfloorz);
	if (actor->IsDestroyed()) return;
	if (actor->specialf1 > 0 && (actor->flags2 & AF2_FLOATBOB) && actor->Level != nullptr &&
	    (actor->Level->ForcedMapFixFlags & MAPFIX_FLOATBOB))
		actor->pos.Z = actor->floorz + actor->specialf1;

	AActor *target = AActor::Checked(actor->target);
	if ((actor->flags & AF1_FLOAT) && !(actor->flags2 & AF2_DORMANT) && target != nullptr &&
	    !(actor->flags & (AF1_SKULLFLY | AF1_INFLOAT)))
	{
		const DVector2 d = PortalDisplacement(actor->Level, GroupOf(target), GroupOf(actor));
		const double dist =
		    DVector2(target->pos.X + d.X - actor->pos.X, target->pos.Y + d.Y - actor->pos.Y).Length();
		const double delta = target->pos.Z + target->Height / 2 - actor->pos.Z;
		if (delta < 0 && dist < -(delta * 3))
			actor->pos.Z -= actor->FloatSpeed;
		else if (delta > 0 && dist < delta * 3)
			actor->pos.Z += actor->FloatSpeed;
	}
	if (actor->player != nullptr && (actor->flags & AF1_NOGRAVITY) && actor->pos.Z > actor->floorz)
	{
		// A flying player bobs gently in the air, as the player's setting and class have it.
		if (!(actor->player->cheats & CF_NOCLIP2) && PlayerFlyingViewBobs(actor->player))
		{
			static const FName nameFlyBob("FlyBob");
			if (const double *flybob =
			        static_cast<const double *>(actor->GetScriptVariable(nameFlyBob, nullptr)))
				actor->pos.Z +=
				    AngleSin((actor->Level != nullptr ? actor->Level->maptime : 0) * 4.5) * *flybob / 8;
		}
		if (!(actor->flags8 & AF8_NOFRICTION)) actor->Vel.Z *= 0.91796875;
	}
	if (actor->waterlevel > 0 && !(actor->flags & AF1_NOGRAVITY) && !(actor->flags8 & AF8_NOFRICTION) &&
	    actor->CurSector != nullptr)
	{
		double friction = -1;
		bool found = false;
		ForEach3DFloor(actor->CurSector,
		               [&](const F3DFloor *rover)
		               {
			               if (found || !(rover->flags & FF_SWIMMABLE)) return;
			               if (rover->TopAt(actor->pos.X, actor->pos.Y) > actor->pos.Z &&
			                   rover->BottomAt(actor->pos.X, actor->pos.Y) <=
			                       actor->pos.Z + actor->Height / 2)
			               {
				               friction = rover->top.model->GetFriction(rover->top.isceiling);
				               found = true;
			               }
		               });
		actor->Vel.Z *= friction >= 0 ? friction : actor->CurSector->GetFriction(SECTOR_FLOOR);
	}

	if (actor->pos.Z <= actor->floorz && !FloorContact(actor)) return;
	if (actor->flags2 & AF2_FLOORCLIP) actor->AdjustFloorClipUnlessSpecial();
	if (actor->pos.Z + actor->Height > actor->ceilingz && !CeilingContact(actor)) return;
	actor->CheckFakeFloorTriggers(oldz);
}

void P_FallAndSink(AActor *actor, double grav, double oldfloorz)
{
	AActor &a = *actor;
	auto &pos = a.pos;
	auto &Vel = a.Vel;
	const double floorz = a.floorz;
	const int waterlevel = a.waterlevel;
	const uint32_t flags = a.flags, flags3 = a.flags3;
	const player_t *player = a.player;
	const int Mass = a.Mass;
	if (!(pos.Z > floorz) || (flags & AF1_NOGRAVITY)) return;
	const double startVelZ = Vel.Z;
	// A swimmer pressing a move key holds its depth; one that lets go sinks, slowed by the water.
	if (waterlevel == 0 ||
	    (player != nullptr && player->cmd.ucmd.forwardmove == 0 && player->cmd.ucmd.sidemove == 0))
	{
		// Stepping off a ledge pulls twice as hard for the first tic.
		if (Vel.Z == 0 && oldfloorz > floorz && pos.Z == oldfloorz)
			Vel.Z -= grav + grav;
		else
			Vel.Z -= grav;
	}
	if (player == nullptr && waterlevel >= 1)
	{
		double sink;
		if ((flags & AF1_SPECIAL) && !(flags3 & AF3_ISMONSTER))
			sink = (flags & AF1_DROPPED) ? -STOP_SPEED : 0;
		else
			sink = -0.5 * std::clamp(Mass, 1, 4000) / 100;
		if (Vel.Z < sink)
			Vel.Z = std::min(Vel.Z - std::max(sink * 2, -8.0), sink);
		else if (Vel.Z > sink)
			Vel.Z = std::max(startVelZ + std::max(sink / 3, -8.0), sink);
	}
	else if (player != nullptr && waterlevel > 1)
	{
		if (Vel.Z < -0.5)
			Vel.Z = std::min(startVelZ, -0.5);
		else
			Vel.Z = startVelZ + (Vel.Z - startVelZ) * 0.125;
	}
}

bool P_FastProjectileMove(AActor *actor)
{
	const DVector3 vel = actor->Vel;
	// Steps of at most the radius on either axis, so that nothing as thin as the projectile
	// itself is stepped over; a NaN speed fails the test and takes the first count.
	double count = 8;
	if (actor->radius > 0)
		while ((std::fabs(vel.X) > actor->radius * count || std::fabs(vel.Y) > actor->radius * count) &&
		       count < MAX_MOVE_STEPS)
			count += count;
	const DVector3 step = vel / count;
	FCheckPosition tm(actor->flags2 & AF2_RIPPER);
	for (int i = 0; i < int(count); i++)
	{
		if (step.X != 0 || step.Y != 0)
		{
			const DVector2 target(actor->pos.X + step.X, actor->pos.Y + step.Y);
			if (!actor->TryMove(target, 1, nullptr, tm, true))
			{
				if (!actor->IsDestroyed() && (actor->flags & AF1_MISSILE)) MissileBlocked(actor, tm);
				return false;
			}
			if (actor->IsDestroyed()) return false;
		}
		actor->pos.Z += step.Z;
		actor->UpdateWaterLevel(true);
		if (actor->IsDestroyed()) return false;
		if (actor->pos.Z <= actor->floorz && !FloorContact(actor)) return false;
		if (actor->pos.Z + actor->Height > actor->ceilingz && !CeilingContact(actor)) return false;
	}
	return true;
}
