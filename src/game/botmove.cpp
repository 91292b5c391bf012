// How a bot walks: reachability along a trace, pitch and yaw towards what it wants, stepping in
// the eight compass directions through forward moves of its tic command, doors opened by the use
// button and small steps taken by jumping.

#include <cmath>

#include "simulation/records/actor.h"
#include "simulation/records/actorflags.h"
#include "game/bots.h"
#include "framework/utility/detmath.h"
#include "simulation/records/levellocals.h"
#include "simulation/gamedata/locks.h"
#include "simulation/records/mapgeometry.h"
#include "simulation/actors/monsterai.h"
#include "simulation/actors/pathtraverse.h"
#include "simulation/records/player.h"
#include "simulation/actors/positioncheck.h"
#include "simulation/actors/sight.h"

FNamedRNG pr_botopendoor("BotOpenDoor");
FNamedRNG pr_bottrywalk("BotTryWalk");
FNamedRNG pr_botnewchasedir("BotNewChaseDir");

namespace
{
	constexpr double Diagonal = 0.7071075439453125;
	// Directions count in steps of 45 degrees from 0 along +X: 2 is +Y, 4 is -X and 6 is -Y. Both
	// tables hold eight entries, so NoDir must never index them.
	constexpr double XFactor[8] = {1, Diagonal, 0, -Diagonal, -1, -Diagonal, 0, Diagonal};
	constexpr double YFactor[8] = {0, Diagonal, 1, Diagonal, 0, -Diagonal, -1, -Diagonal};
	// The ninth entry maps NoDir to itself, so a body without a direction has no turnaround to
	// avoid.
	constexpr int Opposite[9] = {4, 5, 6, 7, 0, 1, 2, 3, 8};
	// Indexed by the signs of the offset to the goal: add 2 when Y is negative and 1 when X is
	// positive.
	constexpr int Diagonals[4] = {3, 1, 5, 7};
	constexpr int NoDir = 8;
	constexpr double ProbeStep = 8;
	constexpr double HighestStep = 32;

	// Takes the field by reference because it also clears it when the actor has been destroyed;
	// later plain null tests then hold.
	bool Live(AActor *&field)
	{
		if (field != nullptr && field->IsDestroyed()) field = nullptr;
		return field != nullptr;
	}

	double CeilingAt(const Sector *s, double x, double y)
	{
		return s->ceilingplane.ZatPoint(x, y);
	}
	double FloorAt(const Sector *s, double x, double y)
	{
		return s->floorplane.ZatPoint(x, y);
	}
} // namespace

bool FBotManager::IsHurtingSector(const Sector *sector)
{
	return sector != nullptr && sector->damageamount > 0;
}

bool FBotManager::CheckPositionNoPickup(AActor *actor, const DVector2 &at, FCheckPosition &tm)
{
	// The pickup flag is off only during the check, so that probing a spot does not collect the
	// items there. The whole flags word is put back afterwards.
	const uint32_t saved = actor->flags;
	actor->flags &= ~AF1_PICKUP;
	const bool ok = actor->CheckPosition(at, tm);
	actor->flags = saved;
	return ok;
}

// Tests a spot without moving the body. Its one effect on the command is the jump button, which
// may be set even when the answer is false; cmd may be null.
bool FBotManager::IsClearAhead(AActor *actor, double x, double y, UserCmd *cmd)
{
	FCheckPosition tm;
	if (!CheckPositionNoPickup(actor, DVector2(x, y), tm)) return false;
	if (actor->flags & AF1_NOCLIP) return true;
	if (tm.ceilingz - tm.floorz < actor->Height) return false;
	if (actor->flags & AF1_MISSILE) return true;
	// The plane of the body's current sector is evaluated at the probed point, so on a slope the
	// step is measured against the floor as it would continue there.
	const double f = actor->CurSector != nullptr ? FloorAt(actor->CurSector, x, y) : tm.floorz;
	if (tm.floorz > f + HighestStep) return false;
	// With a step limit of 24 and a floor 28 higher, the jump button is set and the check below
	// still refuses the spot while the body stands on the ground. Once the jump has lifted it by 4
	// or more, 28 - 4 = 24 passes.
	if (tm.floorz > f + actor->MaxStepHeight && cmd != nullptr) cmd->buttons |= 0x4;
	if (!(actor->flags & AF1_TELEPORT))
	{
		if (tm.ceilingz < actor->pos.Z + actor->Height) return false;
		if (tm.floorz - actor->pos.Z > actor->MaxStepHeight) return false;
	}
	if (!(actor->flags & (AF1_DROPOFF | AF1_FLOAT)))
		return tm.floorz - tm.dropoffz <= actor->MaxDropOffHeight;
	return true;
}

// Follows a straight trace to the target, which must not be null, and carries the floor height
// from one crossed line to the next. A line that cannot be passed ends it with false.
bool DBot::CanWalkTo(AActor *target)
{
	AActor *body = player->mo;
	if (target == body) return false;
	const Sector *ts = target->CurSector;
	if (ts == nullptr || body->CurSector == nullptr) return false;
	if (body->Height >
	    CeilingAt(ts, target->pos.X, target->pos.Y) - FloorAt(ts, target->pos.X, target->pos.Y))
		return false;
	const double est = Distance2D(body, target);
	double lastZ = FloorAt(body->CurSector, body->pos.X, body->pos.Y);
	const Sector *lastSector = body->CurSector;
	bool result = true;
	const double sx = body->pos.X + body->Vel.X, sy = body->pos.Y + body->Vel.Y;
	FPathTraverse it(body->Level, sx, sy, target->pos.X, target->pos.Y, PT_ADDLINES | PT_ADDTHINGS);
	int index;
	while ((index = it.Next()) != -1)
	{
		const FIntercept in = FPathTraverse::Intercept(unsigned(index));
		const double f = in.frac - 0.00262144;
		if (in.isLine)
		{
			Line *line = in.d.line;
			if (!(line->flags & ML_TWOSIDED) || (line->flags & (ML_BLOCKING | 0x4000u | 0x8000u)))
				return false;
			// Takes the side that was not just left, whichever way the line faces.
			const Sector *s = line->backsector != lastSector ? line->backsector : line->frontsector;
			if (s == nullptr) return false;
			const double px = sx + body->Vel.X * f, py = sy + body->Vel.Y * f;
			const double floor = FloorAt(s, px, py), ceiling = CeilingAt(s, px, py);
			if (FBotManager::IsHurtingSector(s) || floor > lastZ + HighestStep) return false;
			// A fully closed sector passes if its line has a special, since it may be a door; any
			// other opening must fit the body's height.
			if (!((ceiling == floor && line->special != 0) || ceiling - floor >= body->Height)) return false;
			lastSector = s;
			lastZ = floor;
		}
		else
		{
			AActor *thing = in.d.thing;
			if (est < f * 1525.87890625) return true;
			if (thing == body) continue;
			// Another thing on the way does not end the trace. It only turns the fallback answer
			// to false, and meeting the target later can still give true.
			result = false;
			if (thing == target && FloorAt(ts, target->pos.X, target->pos.Y) <= lastZ + HighestStep)
				return true;
		}
	}
	return result;
}

void DBot::AimPitchAt(AActor *target)
{
	AActor *body = player->mo;
	const double d = Distance2D(body, target);
	// At zero distance the pitch is 0, which avoids the division. A target 64 higher at distance
	// 64 gives atan(1), or 45 degrees.
	body->pitch = det_atan(d != 0 ? (target->pos.Z - body->pos.Z) / d : 0) * 57.29577951308232;
}

void DBot::TurnTowardsWantedAngle()
{
	AActor *body = player->mo;
	double limit = 15;
	if (AActor::Checked(player->ReadyWeapon) != nullptr)
	{
		const FBotWeaponHint *hint = FindBotWeaponHint(player);
		const int flags = hint != nullptr ? hint->flags : 0;
		// While roaming with an explosive weapon and no live missile to mind, the body keeps its
		// facing.
		if ((flags & BOT_EXPLOSIVE) && roam != 0 && !Live(missile)) return;
		if (Live(enemy) && !Live(dest) && hint != nullptr && hint->projectile == nullptr &&
		    hint->combatDistance > 0 && CanSeeWithin(enemy, 65))
			limit = 3;
	}
	// Each call turns by a third of the difference, up to the limit: 30 degrees off turns by 10,
	// while 90 off would turn by 30 and is cut to 15, or to 3 under the tighter limit.
	const double diff = NormalizedAngle(angle - body->angle);
	if (std::fabs(diff) < 5 && !Live(enemy)) return;
	double step = diff / 3;
	if (step > limit) step = limit;
	if (step < -limit) step = -limit;
	body->angle += step;
}

void DBot::RoamTowardsDest(UserCmd *cmd)
{
	AActor *body = player->mo;
	if (CanWalkTo(dest))
	{
		angle = AngleTo(body, dest);
	}
	else if (body->movedir < 8)
	{
		// Keeps the top three bits of the binary angle, its 45 degree sector, and subtracts the
		// move direction with wraparound, so the sign tells the shorter way round. At angle 100
		// with movedir 0, the sector is 90, the difference is positive and the angle drops to 55.
		const int64_t bam = int64_t(std::llround(angle * (4294967296.0 / 360)));
		const int32_t o =
		    int32_t(uint32_t((uint64_t(bam) & 0xe0000000u) - uint32_t(body->movedir) * 0x20000000u));
		if (o > 0)
			angle -= 45;
		else if (o < 0)
			angle += 45;
	}
	body->movecount--;
	// The direction is kept until its count runs out or a step fails; then a new one is chosen.
	if (body->movecount >= 0 && StepInMoveDir(cmd)) return;
	ChooseMoveDir(cmd);
}

// Only fills in the command. The forward move goes where the body faces, so the angle has to be
// brought round to movedir separately, as RoamTowardsDest does.
bool DBot::StepInMoveDir(UserCmd *cmd)
{
	AActor *body = player->mo;
	if (body->movedir > 7)
	{
		body->movedir = NoDir;
		return false;
	}
	FSpecHitFrame frame;
	const int dir = body->movedir;
	if (FBotManager::IsClearAhead(body, body->pos.X + ProbeStep * XFactor[dir],
	                              body->pos.Y + ProbeStep * YFactor[dir], cmd))
	{
		cmd->forwardmove = 12800;
		return true;
	}
	std::vector<FSpecHit> &hits = CrossedSpecialLines.SpecHit();
	if (hits.empty()) return false;
	// Cleared even if the line is then used, so the next roaming call chooses afresh. A blocked
	// step without special lines returns earlier and keeps its direction.
	body->movedir = NoDir;
	int good = 0;
	FSpecHit hit;
	while (CrossedSpecialLines.Pop(hits, hit))
	{
		Line *line = hit.line;
		if (line == nullptr) continue;
		if (line->special == 13 && !CheckKeys(body, line->args[3], false, false)) continue;
		if (line->special == 202 && !CheckKeys(body, line->args[4], false, false)) continue;
		if (line->TestActivation(body, 0, 0x2) || line->TestActivation(body, 0, 0x10))
			good |= line == body->BlockingLine ? 1 : 2;
	}
	if (good == 0) return false;
	const int r = BotRandom(pr_botopendoor);
	// With r = 100 the blocking line is used and a set of other lines alone is not; with r = 230
	// it is the reverse.
	if (int(r > 202) == (good & 1)) return false;
	cmd->buttons |= 0x2;
	cmd->forwardmove = 12800;
	return true;
}

// Tries the diagonal towards dest, then the two axes, the old direction, a sweep of the rest and
// last the way back. The first step that succeeds wins.
void DBot::ChooseMoveDir(UserCmd *cmd)
{
	AActor *body = player->mo;
	if (!Live(dest)) return;
	auto tryDir = [&](int dir)
	{
		body->movedir = uint8_t(dir);
		if (!StepInMoveDir(cmd)) return false;
		// The mask gives multiples of 4 from 0 to 60, the number of further calls that keep this
		// direction.
		body->movecount = int16_t(BotRandom(pr_bottrywalk) & 60);
		return true;
	};
	// Read before the tries, since each of them overwrites movedir.
	const int olddir = body->movedir;
	const int turnaround = Opposite[olddir < 9 ? olddir : 8];
	const DVector2 d = Vec2To(body, dest);
	// An offset of 10 or less along an axis counts as level with the goal and gives no direction
	// on that axis.
	const int xdir = d.X > 10 ? 0 : d.X < -10 ? 4 : NoDir;
	const int ydir = d.Y < -10 ? 6 : d.Y > 10 ? 2 : NoDir;
	if (xdir != NoDir && ydir != NoDir)
	{
		// For an offset of (50, -80) the index is 2 + 1 = 3, which gives direction 7, towards +X
		// and -Y.
		const int diag = Diagonals[(d.Y < 0 ? 2 : 0) + (d.X > 0 ? 1 : 0)];
		body->movedir = uint8_t(diag);
		if (diag != turnaround && tryDir(diag)) return;
	}
	int first = xdir, second = ydir;
	// The X axis goes first only if it is at least as long and the draw is 200 or less. An offset
	// of (100, 40) tries X first at 150 but Y first at 220.
	if (!(BotRandom(pr_botnewchasedir) <= 200 && std::fabs(d.Y) <= std::fabs(d.X)))
	{
		first = ydir;
		second = xdir;
	}
	for (int dir : {first, second})
		if (dir != NoDir && dir != turnaround && tryDir(dir)) return;
	if (olddir != NoDir && tryDir(olddir)) return;
	// The random sweep order keeps a stuck bot from always favouring the same side.
	if (BotRandom(pr_botnewchasedir) & 1)
	{
		for (int dir = 0; dir <= 7; dir++)
			if (dir != turnaround && tryDir(dir)) return;
	}
	else
	{
		for (int dir = 7; dir >= 0; dir--)
			if (dir != turnaround && tryDir(dir)) return;
	}
	// Turning back was skipped above so that the bot does not pace to and fro; it remains the way
	// out of a dead end.
	if (turnaround != NoDir && tryDir(turnaround)) return;
	body->movedir = NoDir;
}
