// The walking half of the monster AI: one step in one of eight directions (sub-stepped so that
// a fast monster cannot pass through thin walls, floating, opening doors), the choice of a new
// direction towards or away from the target, the random direction and aimless wandering. The
// order and number of draws is game state.
#include <bit>
#include <cmath>
#include <cstdint>
#include <vector>

#include "simulation/actors/actorutilities.h"
#include "simulation/actors/ffloorqueries.h"
#include "simulation/actors/linegeometry.h"
#include "simulation/actors/mapiterators.h"
#include "simulation/actors/portalqueries.h"
#include "simulation/records/boundingbox.h"
#include "framework/console/cvars.h"
#include "framework/utility/detmath.h"
#include "simulation/records/levellocals.h"
#include "simulation/actors/internal/actorrandom.h"
#include "simulation/world/ceilings.h"
#include "simulation/records/compatflags.h"
#include "framework/utility/random.h"
#include "simulation/actors/monsterai.h"
#include "simulation/world/plats.h"
#include "simulation/records/player.h"
#include "simulation/records/secnode.h"
#include "simulation/actors/positioncheck.h"
#include "framework/utility/printf.h"
#include "framework/utility/services/gamesessionservice.h"
#include "simulation/actors/sight.h"
#include "simulation/records/levelflags.h"
#include "simulation/records/activationflags.h"
#include "framework/scriptruntime/objects/symbols.h"
#include "framework/scriptruntime/objects/dobjtype.h"

CVAR(Bool, nomonsterinterpolation, false, CVF_Archive,
     "draw monsters where they stand, not slid between tics");

namespace
{
	FNamedRNG pr_opendoor("OpenDoor");
	FNamedRNG pr_dropoff("Dropoff");
	FNamedRNG pr_enemystrafe("EnemyStrafe");
	FNamedRNG pr_stayonlift("StayOnLift");
	FNamedRNG pr_avoidcrush("AvoidCrush");

	constexpr double DIAGONAL = 0.7071075439453125;
	constexpr double XSPEED[8] = {1, DIAGONAL, 0, -DIAGONAL, -1, -DIAGONAL, 0, DIAGONAL};
	constexpr double YSPEED[8] = {0, DIAGONAL, 1, DIAGONAL, 0, -DIAGONAL, -1, -DIAGONAL};
	constexpr int OPPOSITE[9] = {4, 5, 6, 7, 0, 1, 2, 3, 8};
	constexpr int DIAGS[4] = {3, 1, 5, 7};
	constexpr int DI_NODIR = 8;
	// More sub-steps than this come only from a broken speed or radius: the step is refused.
	constexpr double MAX_SUBSTEPS = 1024;

	bool TryDirection(AActor *actor, int dir)
	{
		actor->movedir = uint8_t(dir);
		return P_TryWalk(actor);
	}

	int DiagonalOf(double dx, double dy)
	{
		return DIAGS[(dy < 0 ? 2 : 0) + (dx > 0 ? 1 : 0)];
	}

	// With `nomonsterinterpolation` a step leaves nothing to slide: the previous position, angles
	// and portal group become the present ones.
	void NoMonsterInterpolation(AActor *actor)
	{
		if (nomonsterinterpolation == nullptr || !nomonsterinterpolation->GetValue()) return;
		actor->Prev = actor->pos;
		actor->PrevAngle = actor->angle;
		actor->PrevPitch = actor->pitch;
		actor->PrevRoll = actor->roll;
		actor->PrevPortalGroup = actor->CurSector != nullptr ? actor->CurSector->PortalGroup : 0;
	}

	// The sum of 32-unit pushes away from each edge under the actor's box whose far side lies
	// more than a drop-off below it.
	DVector2 DropOffEscape(AActor *actor)
	{
		const FBoundingBox box(actor->pos.X, actor->pos.Y, actor->radius);
		const int group = actor->CurSector != nullptr ? actor->CurSector->PortalGroup : 0;
		double ex = 0, ey = 0;
		FBlockmapLinesIterator it(actor->Level, box);
		while (Line *line = it.Next())
		{
			if (line->backsector == nullptr || line->frontsector == nullptr ||
			    !BoxOverlapsLineBox(box.Sides(), line) ||
			    FLevelLocals::BoxOnLineSide(box.Sides(), line) != -1)
				continue;
			const DVector2 shift = PortalDisplacement(actor->Level, group, line->frontsector->PortalGroup);
			const DVector2 at(actor->pos.X + shift.X, actor->pos.Y + shift.Y);
			const double front = line->frontsector->floorplane.ZatPoint(at);
			const double back = line->backsector->floorplane.ZatPoint(at);
			const double z = actor->pos.Z;
			const double edge = det_atan2(line->delta.Y, line->delta.X) * (180.0 / 3.14159265358979323846);
			double a;
			if (back == z && front < z - actor->MaxDropOffHeight)
				a = edge;
			else if (front == z && back < z - actor->MaxDropOffHeight)
				a = edge + 180;
			else
				continue;
			ex -= 32 * BamSin(a);
			ey += 32 * BamCos(a);
		}
		return DVector2(ex, ey);
	}

	// Whether a monster that has stepped is settled onto its floor already with nothing to
	// follow: it stands exactly at the floor's height (to the bit, so that putting it there and
	// back again would change nothing), no sector action waits on its floor, no 3D floor of its
	// sector could be hit, and the look for an actor in the way has no effect of its own (no
	// script answers CanCollideWith, no species to work out). Then whatever that look would
	// find, the actor stays as it is, and it is not made: in a crowd it is one of a step's two
	// walks over the actors of its blocks.
	bool SettledWithNothingToFollow(const AActor *actor)
	{
		if (std::bit_cast<uint64_t>(actor->pos.Z) != std::bit_cast<uint64_t>(actor->floorz)) return false;
		if (actor->floorsector != nullptr && actor->floorsector->SecActTarget != nullptr) return false;
		if (SectorHas3DFloors(actor->CurSector) || (actor->flags6 & AF6_THRUSPECIES)) return false;
		return !AActor::CanCollideWithInScript();
	}
} // namespace

double Distance2D(const AActor *from, const AActor *to)
{
	const DVector2 d = Vec2To(from, to);
	return det_sqrt(d.X * d.X + d.Y * d.Y);
}

double AngleTo(const AActor *from, const AActor *to)
{
	const DVector2 d = Vec2To(from, to);
	return det_atan2(d.Y, d.X) * (180.0 / 3.14159265358979323846);
}

double NormalizedAngle(double degrees)
{
	return double(int32_t(det_BinaryAngle(degrees * det_DegToBam))) * (360.0 / 4294967296.0);
}

double BamSin(double degrees)
{
	return FQuarterSineTable::Sin(det_BinaryAngle(degrees * det_DegToBam));
}

double BamCos(double degrees)
{
	return FQuarterSineTable::Cos(det_BinaryAngle(degrees * det_DegToBam));
}

int RandomByte(FNamedRNG &rng)
{
	return int(rng.GenRand32() & 0xff);
}

AActor *LiveTarget(AActor *&field)
{
	AActor *a = AActor::Checked(field);
	return a != nullptr && a->health > 0 ? a : nullptr;
}

namespace
{
	constexpr double NORMAL_FRICTION = 0.90625;
	constexpr uint32_t WIF_MELEEWEAPON = 0x8000;

	// A living bouncer that floats flies where a walker would have to stand on something.
	bool FloatingBouncer(const AActor *actor)
	{
		return (actor->BounceFlags & ABF_MBFBOUNCER) && (actor->flags & AF1_FLOAT) &&
		       actor->IsAliveWithSeeState();
	}

	bool HoldsMeleeWeapon(AActor *pawn)
	{
		static const FName nameWeaponFlags("WeaponFlags");
		AActor *weapon = pawn->player != nullptr ? AActor::Checked(pawn->player->ReadyWeapon) : nullptr;
		if (weapon == nullptr) return false;
		PSymbol *sym = weapon->GetClass()->FindSymbol(nameWeaponFlags, true);
		if (sym == nullptr || !sym->IsKindOf(RUNTIME_CLASS(PField))) return false;
		return (*static_cast<uint32_t *>(weapon->GetScriptVariable(nameWeaponFlags, nullptr)) &
		        WIF_MELEEWEAPON) != 0;
	}
} // namespace

bool P_MonsterStep(AActor *actor)
{
	if (actor->flags2 & AF2_BLASTED) return true;
	if (actor->movedir > 7)
	{
		actor->movedir = DI_NODIR;
		return false;
	}
	if (!(actor->flags & AF1_NOGRAVITY))
	{
		const bool canStep = (actor->flags6 & AF6_CANJUMP) || FloatingBouncer(actor) ||
		                     actor->pos.Z <= actor->floorz || (actor->flags2 & AF2_ONMOBJ);
		if (!canStep) return false;
	}
	int dropoff = 0;
	AActor *target = LiveTarget(actor->target);
	if (target != nullptr && (actor->flags6 & AF6_JUMPDOWN) && actor->Level != nullptr &&
	    !(actor->Level->flags3 & LEVEL3_NOJUMPDOWN) && !target->isFriend(actor) &&
	    Distance2D(actor, target) < 144)
		dropoff = RandomByte(pr_dropoff) < 235 ? 2 : 0;

	double speed = actor->Speed;
	double friction = NORMAL_FRICTION, movefactor = 0.03125;
	if (actor->Level != nullptr && (actor->Level->compatflags & COMPATF_MBFMONSTERMOVE) &&
	    !(actor->flags8 & AF8_NOFRICTION))
	{
		// MBF's monsters wade through sludge and slip on ice.
		friction = actor->GetFriction(&movefactor);
		if (friction < NORMAL_FRICTION)
		{
			speed *= (0.03125 - (0.03125 - movefactor) * 0.5) * 32;
			if (speed == 0) speed = actor->Speed;
		}
	}
	double dx = speed * XSPEED[actor->movedir];
	double dy = speed * YSPEED[actor->movedir];
	const double r = actor->radius - 1;
	const double larger = std::max(std::fabs(dx), std::fabs(dy));
	double steps = 1;
	if (r > 0 && larger > r) steps = std::trunc(larger / r) + 1;
	if (!std::isfinite(dx) || !std::isfinite(dy) || !(steps <= MAX_SUBSTEPS)) return false;
	const int n = int(steps);

	FCheckPosition tm;
	tm.FromPMove = true;
	// A refused step reads only tm.floatok, which the move sets false before its check.
	tm.planesUnreadOnRefusal = true;
	DVector2 origin(actor->pos.X, actor->pos.Y);
	const DVector2 origin0 = origin;
	double savedAngle = actor->angle;
	bool moved = true;
	DVector2 tryPos = origin;
	// A step refused by an actor before any line was looked at, with nothing done on the way,
	// leaves the world as it was: checking the spot again would meet the same actor and touch no
	// line, so the refusal's look for doors to open finds none without it.
	bool refusedByActorAlone = false;
	for (int i = 1; i <= n; i++)
	{
		// The last (and usually only) step is the whole move: i / n is then exactly 1, which is
		// given without the division that would hold up the step's check.
		const double f = i == n ? 1.0 : double(i) / n;
		tryPos = DVector2(origin.X + dx * f, origin.Y + dy * f);
		const unsigned effectsBefore = PositionCheckEffects;
		if (!actor->TryMove(tryPos, dropoff, nullptr, tm, false))
		{
			refusedByActorAlone = PositionCheckStoppedAtActor && PositionCheckEffects == effectsBefore;
			moved = false;
			break;
		}
		if (actor->IsDestroyed()) return true;
		if (n > 1 && (actor->pos.X != tryPos.X || actor->pos.Y != tryPos.Y))
		{
			const double turn = NormalizedAngle(actor->angle - savedAngle);
			if (turn != 0)
			{
				const double c = BamCos(turn), s = BamSin(turn);
				const double ndx = dx * c - dy * s, ndy = dy * c + dx * s;
				dx = ndx;
				dy = ndy;
				savedAngle = actor->angle;
			}
			origin = DVector2(actor->pos.X - dx * f, actor->pos.Y - dy * f);
		}
	}
	NoMonsterInterpolation(actor);
	if (moved)
	{
		if (friction > NORMAL_FRICTION)
		{
			actor->SetOrigin(origin0.X, origin0.Y, actor->pos.Z, true);
			actor->Vel.X += movefactor * 8 * dx;
			actor->Vel.Y += movefactor * 8 * dy;
		}
		if (!(actor->flags & AF1_NOGRAVITY) && !(actor->flags6 & AF6_CANJUMP) &&
		    !(actor->flags2 & AF2_ONMOBJ) && !FloatingBouncer(actor))
		{
			if (actor->floorz > actor->pos.Z)
			{
				actor->pos.Z = actor->floorz;
			}
			else if (actor->pos.Z <= actor->floorz + actor->MaxStepHeight &&
			         !SettledWithNothingToFollow(actor))
			{
				const double oldz = actor->pos.Z;
				actor->pos.Z = actor->floorz;
				if (!actor->TestMobjZ(true))
					actor->pos.Z = oldz;
				else
				{
					Sector *floorsec = actor->floorsector;
					if (floorsec != nullptr && AActor::Checked(floorsec->SecActTarget) != nullptr &&
					    floorsec->floorplane.ZatPoint(actor->pos.X, actor->pos.Y) == actor->floorz)
						floorsec->TriggerSectorActions(actor, SECSPAC_HitFloor);
					if (!actor->IsDestroyed()) actor->CheckFor3DFloorHit(actor->pos.Z, true);
					if (actor->IsDestroyed()) return true;
				}
			}
		}
		actor->flags &= ~AF1_INFLOAT;
		return true;
	}

	// A monster that may jump climbs a ledge too high to step onto the way a floater rises.
	if (((actor->flags & AF1_FLOAT) || (actor->flags6 & AF6_CANJUMP)) && tm.floatok)
	{
		const double oldz = actor->pos.Z;
		if (tm.floorz > actor->pos.Z)
			actor->pos.Z += actor->FloatSpeed;
		else
			actor->pos.Z -= actor->FloatSpeed;
		if (actor->TestMobjZ(true))
		{
			actor->flags |= AF1_INFLOAT;
			return true;
		}
		actor->pos.Z = oldz;
	}

	if (refusedByActorAlone) return false;
	// The refused move keeps the lines it touched to itself: the same check, made again in a
	// frame of its own, finds them for the door opening. They are taken by value, as each
	// activation may start a check of its own.
	std::vector<FSpecHit> lines;
	{
		FSpecHitFrame frame;
		FCheckPosition again;
		again.FromPMove = true;
		actor->CheckPosition(tryPos, again);
		lines = CrossedSpecialLines.SpecHit();
	}
	if (lines.empty()) return false;
	actor->movedir = DI_NODIR;
	if (actor->flags6 & AF6_NOTRIGGER) return false;
	int good = 0;
	while (!lines.empty())
	{
		Line *line = lines.back().line;
		lines.pop_back();
		bool activated = false;
		if (actor->flags4 & AF4_CANUSEWALLS) activated = line->Activate(actor, 0, SPAC_Use);
		if (!activated && (actor->flags2 & AF2_CANPUSHWALLS)) activated = line->Activate(actor, 0, SPAC_Push);
		if (activated) good |= line == actor->BlockingLine ? 1 : 2;
		if (actor->IsDestroyed()) return good != 0;
	}
	return good != 0 && ((RandomByte(pr_opendoor) >= 203) ^ (good & 1));
}

DVector2 MoveDirFactor(int dir)
{
	return dir >= 0 && dir < 8 ? DVector2(XSPEED[dir], YSPEED[dir]) : DVector2(0, 0);
}

bool P_SectorIsLift(const Sector *sector)
{
	if (sector == nullptr) return false;
	if (sector->floordata != nullptr && sector->floordata->IsKindOf(RUNTIME_CLASS(DPlat))) return true;
	return (sector->MoreFlags & SECMF_LIFT) != 0;
}

bool P_SameLift(const Sector *a, const Sector *b)
{
	const FLevelLocals *level = a != nullptr ? a->Level : nullptr;
	if (level != nullptr && b != nullptr && level->tags.SectorHasTags(a) && level->tags.SectorHasTags(b))
		return level->tags.GetFirstSectorTag(a) == level->tags.GetFirstSectorTag(b);
	return a == b;
}

int P_TouchingCrusherDirection(const AActor *actor)
{
	int direction = 0;
	for (const FSecnode *node = actor->touchingSectors; node != nullptr; node = node->thingNext)
	{
		const Sector *sector = node->sector;
		if (sector == nullptr || sector->ceilingdata == nullptr ||
		    !sector->ceilingdata->IsKindOf(RUNTIME_CLASS(DCeiling)))
			continue;
		const auto *ceiling = static_cast<const DCeiling *>(sector->ceilingdata);
		if (ceiling->m_Crush > 0) direction |= ceiling->m_Direction;
	}
	return direction;
}

bool AActor::MonsterMove()
{
	const uint32_t compat2 = Level != nullptr ? Level->compatflags2 : 0;
	const bool avoidHazards = (flags8 & AF8_AVOIDHAZARDS) || (compat2 & COMPATF2_AVOIDHAZARD);
	const bool stayOnLift = (flags8 & AF8_STAYONLIFT) || (compat2 & COMPATF2_STAYONLIFT);
	// A monster riding a lift its target is on stays on it; one standing clear of crushers
	// keeps out of a ceiling coming down.
	bool onlift = false;
	AActor *enemy = Checked(target);
	if (stayOnLift && enemy != nullptr && enemy->health > 0 && P_SectorIsLift(CurSector))
		onlift = P_SameLift(enemy->CurSector, CurSector);
	const bool hazardBefore = avoidHazards && P_TouchingCrusherDirection(this) != 0;
	if (!P_MonsterStep(this)) return false;
	if (onlift && RandomByte(pr_stayonlift) < 230 && !P_SectorIsLift(CurSector))
		movedir = DI_NODIR;
	else if (avoidHazards && !hazardBefore)
	{
		const int crusher = P_TouchingCrusherDirection(this);
		if (crusher < 0 || (crusher > 0 && RandomByte(pr_avoidcrush) < 200)) movedir = DI_NODIR;
	}
	if (flags2 & AF2_FLOORCLIP) AdjustFloorClipUnlessSpecial();
	return true;
}

bool P_TryWalk(AActor *actor)
{
	if (!actor->MonsterMove()) return false;
	actor->movecount = int16_t(RandomByte(pr_trywalk) & 15);
	return true;
}

void P_PickChaseDir(AActor *actor, double dx, double dy)
{
	const int olddir = actor->movedir <= 8 ? actor->movedir : DI_NODIR;
	const int turnaround = OPPOSITE[olddir];
	bool tried[9] = {};
	auto attempt = [&](int d)
	{
		tried[d] = true;
		return TryDirection(actor, d);
	};
	const int xdir = dx > 10 ? 0 : (dx < -10 ? 4 : DI_NODIR);
	const int ydir = dy > 10 ? 2 : (dy < -10 ? 6 : DI_NODIR);
	const bool avoiding = (actor->flags5 & AF5_AVOIDINGDROPOFF) != 0;

	if (avoiding)
	{
		if (xdir != DI_NODIR && ydir != DI_NODIR)
		{
			const int diag = DiagonalOf(dx, dy);
			if (diag != turnaround && attempt(diag)) return;
			if (!tried[xdir] && attempt(xdir)) return;
			if (!tried[ydir] && attempt(ydir)) return;
		}
		else if (xdir != DI_NODIR)
		{
			if (attempt(xdir)) return;
		}
		else if (ydir != DI_NODIR)
		{
			if (attempt(ydir)) return;
		}
	}
	else
	{
		if (xdir != DI_NODIR && ydir != DI_NODIR)
		{
			const int diag = DiagonalOf(dx, dy);
			if (diag != turnaround && attempt(diag)) return;
		}
		int first = ydir, second = xdir;
		if (RandomByte(pr_newchasedir) <= 200 && std::fabs(dy) <= std::fabs(dx)) std::swap(first, second);
		for (int d : {first, second})
		{
			if (d == turnaround || d == DI_NODIR || tried[d]) continue;
			if (attempt(d)) return;
		}
		if (olddir != DI_NODIR && !tried[olddir] && attempt(olddir)) return;
	}

	if (RandomByte(pr_newchasedir) & 1)
	{
		for (int d = 0; d <= 7; d++)
			if (d != turnaround && !tried[d] && attempt(d)) return;
	}
	else
	{
		for (int d = 7; d >= 0; d--)
			if (d != turnaround && !tried[d] && attempt(d)) return;
	}
	if (turnaround != DI_NODIR && !tried[turnaround])
	{
		if (TryDirection(actor, turnaround)) return;
	}
	actor->movedir = DI_NODIR;
}

void P_NewChaseDir(AActor *actor)
{
	actor->strafecount = 0;
	double dx, dy;
	AActor *goal = LiveTarget(actor->goal);
	AActor *target = LiveTarget(actor->target);
	if (((actor->flags5 & AF5_CHASEGOAL) || goal == target) && goal != nullptr)
	{
		const DVector2 d = Vec2To(actor, goal);
		dx = d.X;
		dy = d.Y;
	}
	else if (target != nullptr)
	{
		const DVector2 d = Vec2To(actor, target);
		dx = d.X;
		dy = d.Y;
		if (!(actor->flags6 & AF6_NOFEAR))
		{
			const bool anubis = target->player != nullptr && (target->player->cheats & CF_FRIGHTENING);
			if (anubis || (actor->flags4 & AF4_FRIGHTENED) || (target->flags8 & AF8_FRIGHTENING))
			{
				dx = -dx;
				dy = -dy;
			}
		}
	}
	else
	{
		Printf("P_NewChaseDir: called with no target\n");
		actor->RandomChaseDir();
		return;
	}
	// A monster standing at the edge of a drop it may not take turns away from it, along the
	// edges its box straddles.
	if (actor->floorz - actor->dropoffz > actor->MaxDropOffHeight && actor->pos.Z <= actor->floorz &&
	    !(actor->flags & (AF1_DROPOFF | AF1_FLOAT)) && !(actor->flags2 & AF2_ONMOBJ) &&
	    actor->Level != nullptr && !(actor->Level->compatflags & COMPATF_DROPOFF))
	{
		const DVector2 away = DropOffEscape(actor);
		if (away.X != 0 || away.Y != 0)
		{
			actor->flags5 |= AF5_AVOIDINGDROPOFF;
			P_PickChaseDir(actor, away.X, away.Y);
			actor->flags5 &= ~AF5_AVOIDINGDROPOFF;
			actor->movecount = 1;
			return;
		}
	}

	if (target != nullptr && !target->isFriend(actor) && target != goal &&
	    ((actor->flags3 & AF3_AVOIDMELEE) ||
	     (actor->Level != nullptr && (actor->Level->flags3 & LEVEL3_AVOIDMELEE))))
	{
		const double dist = Distance2D(actor, target);
		const bool melee = target->player != nullptr ? HoldsMeleeWeapon(target) && dist < 192
		                                             : target->MissileState == nullptr &&
		                                                   dist < (target->meleerange + target->radius) * 2;
		if (melee)
		{
			actor->strafecount = int16_t(RandomByte(pr_enemystrafe) & 15);
			dx = -dx;
			dy = -dy;
		}
	}
	P_PickChaseDir(actor, dx, dy);
	if (actor->strafecount != 0) actor->movecount = actor->strafecount;
}

void AActor::RandomChaseDir()
{
	const int olddir0 = movedir <= 8 ? movedir : DI_NODIR;
	const int turnaround = OPPOSITE[olddir0];
	if ((flags & AF1_FRIENDLY) && !(flags8 & AF8_DONTFOLLOWPLAYERS))
	{
		int index = 0;
		if (FriendPlayer != 0)
		{
			index = FriendPlayer - 1;
		}
		else if (GameSessionService->NetGame())
		{
			index = RandomByte(pr_newchasedir) & 7;
			for (int k = 0; k < MAXPLAYERS && !GameSessionService->PlayerInGame(index); k++)
				index = (index + 1) & 7;
		}
		AActor *pawn = index < MAXPLAYERS ? Checked(players[index].mo) : nullptr;
		if (pawn != nullptr && GameSessionService->PlayerInGame(index) &&
		    ((RandomByte(pr_newchasedir) & 1) || !CheckSight(this, pawn, 0)))
		{
			const DVector2 d = Vec2To(this, pawn);
			const int xdir = d.X > 128 ? 0 : (d.X < -128 ? 4 : DI_NODIR);
			const int ydir = d.Y > 128 ? 2 : (d.Y < -128 ? 6 : DI_NODIR);
			if (xdir != DI_NODIR && ydir != DI_NODIR)
			{
				const int diag = DiagonalOf(d.X, d.Y);
				if (diag != turnaround && TryDirection(this, diag)) return;
			}
			int first = ydir, second = xdir;
			if (RandomByte(pr_newchasedir) <= 200 && std::fabs(d.Y) <= std::fabs(d.X))
				std::swap(first, second);
			for (int dir : {first, second})
			{
				if (dir == turnaround || dir == DI_NODIR) continue;
				if (TryDirection(this, dir)) return;
			}
		}
	}
	if (RandomByte(pr_newchasedir) <= 149)
	{
		if (movedir <= 7 && MonsterMove())
		{
			movecount = int16_t(RandomByte(pr_trywalk) & 15);
			return;
		}
	}
	const int turndir = (RandomByte(pr_newchasedir) & 1) ? -1 : 1;
	int olddir = olddir0;
	if (olddir == DI_NODIR) olddir = RandomByte(pr_newchasedir) & 7;
	for (int d = (olddir + turndir) & 7; d != olddir; d = (d + turndir) & 7)
	{
		if (d != turnaround && TryDirection(this, d)) return;
	}
	if (turnaround != DI_NODIR)
	{
		movedir = uint8_t(turnaround);
		if (MonsterMove())
		{
			pr_trywalk.GenRand32();
			movecount = int16_t(RandomByte(pr_newchasedir) & 15);
			return;
		}
	}
	movedir = DI_NODIR;
}

void TurnTowardsMoveDir(AActor *actor)
{
	if (actor->movedir >= 8) return;
	const double a = std::floor(actor->angle / 45) * 45;
	const double d = NormalizedAngle(actor->movedir * 45.0 - a);
	actor->angle = d < 0 ? a - 45 : (d > 0 ? a + 45 : a);
}

void AActor::A_Wander(int wflags)
{
	flags4 &= ~AF4_INCOMBAT;
	if ((flags5 & AF5_INCONVERSATION) || (flags4 & AF4_STANDSTILL)) return;
	if (reactiontime != 0)
	{
		reactiontime--;
		return;
	}
	if (!(wflags & CHASE_NOFACING)) TurnTowardsMoveDir(this);
	movecount--;
	if (movecount >= 0 || (wflags & CHASE_KEEPDIRECTION))
	{
		if (MonsterMove() || (wflags & CHASE_HALTWHENBLOCKED)) return;
	}
	RandomChaseDir();
	movecount += 5;
}
