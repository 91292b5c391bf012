// What happens when a missile stops, how much it hurts, how seekers home in and how reflectors
// turn missiles back, and the skull-fly impact.
#include "simulation/actors/internal/missileimpact.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "simulation/records/actor.h"
#include "simulation/actors/destructible.h"
#include "simulation/gamedata/dehacked/dehacked.h"
#include "simulation/actors/ffloorqueries.h"
#include "simulation/actors/hitscan.h"
#include "simulation/world/decallibrary.h"
#include "simulation/world/walldecals.h"
#include "simulation/actors/actorangles.h"
#include "simulation/actors/actorscriptfields.h"
#include "simulation/actors/actorsound.h"
#include "framework/console/cvars.h"
#include "framework/scriptruntime/objects/dobjtype.h"
#include "simulation/records/levellocals.h"
#include "framework/scriptruntime/objects/legacyrenderstyles.h"
#include "framework/utility/random.h"
#include "simulation/world/playsimservice.h"
#include "simulation/actors/portalqueries.h"
#include "framework/scriptruntime/vm/vm.h"
#include "framework/utility/services/textureservice.h"

CVAR(Bool, cl_missiledecals, true, CVF_Archive, "exploding missiles leave decals on walls");
CVAR(Bool, addrocketexplosion, true, CVF_Archive, "DeHackEd explosions are drawn additively");

namespace
{
	FNamedRNG pr_explodemissile("ExplodeMissile");
	FNamedRNG pr_missiledamage("MissileDamage");
	FNamedRNG pr_reflect("Reflect");

	// DeHackEd's explosion style when no patch set one: the default rule below.
	constexpr int DEH_DEFAULT_EXPLOSION_STYLE = 255;
	// The last entry of the legacy style table a patch's explosion style may name.
	constexpr int DEH_LAST_EXPLOSION_STYLE = 18;

	// Passes the sub-label only when there is one: the count of 1 makes FindState ignore the
	// NAME_None in the second slot. Callers pass `exact` where they have a fallback of their own
	// for a null answer.
	FState *FindLabel(AActor *actor, FName label, FName sub = NAME_None, bool exact = false)
	{
		const FName names[2] = {label, sub};
		return actor->GetClass()->FindState(sub == NAME_None ? 1 : 2, names, exact);
	}

	// The result starts at -1 and stays there when the class has no script override, so callers
	// read -1 as "no answer given", apart from any value the hook itself returns.
	int CallIntHook(AActor *self, FName name, VMValue *params, int count)
	{
		VMFunction *func = ScriptVirtualOverride(self, name);
		if (func == nullptr) return -1;
		int result = -1;
		VMReturn ret(&result);
		VMCall(func, params, count, &ret, 1);
		return result;
	}

	// An actor that has no sector counts as standing in portal group 0.
	int TargetGroup(const AActor *actor)
	{
		return actor->CurSector != nullptr ? actor->CurSector->PortalGroup : 0;
	}

	// `other`'s position seen from `actor`'s portal group.
	DVector3 SeenFrom(const AActor *actor, const AActor *other)
	{
		// The displacement between the groups is horizontal only, so height carries over
		// unchanged.
		const DVector2 d = PortalDisplacement(actor->Level, TargetGroup(other), TargetGroup(actor));
		return DVector3(other->pos.X + d.X, other->pos.Y + d.Y, other->pos.Z);
	}

	bool StyleVisible(const AActor *actor)
	{
		const FBlendStyle &style = actor->RenderStyle;
		// The None operation draws nothing; any other style shows what is not fully faded.
		if (style.BlendOp == 0) return false;
		return actor->Alpha > 0;
	}

	// The missile's decal on the side of `line` that faces it, at the missile's height and its
	// point projected on the line; inside a 3D floor of that side's sector it belongs to that floor.
	void PlaceMissileDecal(AActor *missile, Line *line)
	{
		if (missile->Level == nullptr || !IsDecalGenerator(missile->DecalGenerator)) return;
		if (line->v1 == nullptr || line->frontsector == nullptr) return;
		const int group = missile->CurSector != nullptr ? missile->CurSector->PortalGroup : 0;
		const DVector2 d = line->Delta();
		const DVector2 shift = PortalDisplacement(missile->Level, group, line->frontsector->PortalGroup);
		const DVector2 rel(missile->pos.X + shift.X - line->v1->p.X,
		                   missile->pos.Y + shift.Y - line->v1->p.Y);
		// The sign of the cross product tells the side. For a line running 64 units east, a
		// missile 5 units north of it gives 64 * 5 = 320 and side 1, while one 5 units south gives
		// -320 and side 0. A missile on the line itself counts as side 0.
		int side = d.X * rel.Y - d.Y * rel.X > 1.0 / 65536 ? 1 : 0;
		// The chosen side may have no sidedef, as on a one-sided line; the decal then goes on the
		// other one.
		if (line->sidedef[side] == nullptr) side ^= 1;
		Side *wall = line->sidedef[side];
		const double length2 = d.X * d.X + d.Y * d.Y;
		// A line of no length would divide by zero in the projection below.
		if (wall == nullptr || length2 == 0) return;
		const double t = std::clamp(
		    ((missile->pos.X - line->v1->p.X) * d.X + (missile->pos.Y - line->v1->p.Y) * d.Y) / length2, 0.0,
		    1.0);
		const DVector3 at(line->v1->p.X + t * d.X, line->v1->p.Y + t * d.Y, missile->pos.Z);
		// Stays null when no 3D floor spans the impact height. Both planes count as inside, and
		// the first match in the sector's list wins.
		F3DFloor *ffloor = nullptr;
		const Sector *sector = wall->sector;
		if (SectorHas3DFloors(sector))
			for (F3DFloor *rover : sector->e->ffloors)
				if (rover->BottomAt(at.X, at.Y) <= at.Z && at.Z <= rover->TopAt(at.X, at.Y))
				{
					ffloor = rover;
					break;
				}
		DImpactDecal::Create(missile->Level, missile->DecalGenerator->GetDecal(), at, wall, ffloor);
	}
} // namespace

// Turns a flying missile into its explosion: stops it, picks a death state, leaves decal and
// sound, then enters the state and styles it. It may return with the missile still flying (a
// counted hit) or already destroyed (a sky hit), so callers must not assume that it exploded.
void AActor::ExplodeMissile(Line *line, AActor *target, bool onsky, FName deathtype)
{
	// Runs before the hit counter below, so the line takes each hit, even those that do not yet
	// set the missile off.
	if (line != nullptr) FDestructible::ProjectileHitLinedef(this, line);
	if (flags3 & AF3_EXPLOCOUNT)
	{
		// With a DefThreshold of 3, the first two calls return here with velocity and flags
		// untouched, and the third explodes.
		if (++threshold < DefThreshold) return;
	}
	flags &= ~AF1_SHOOTABLE;
	Vel = DVector3(0, 0, 0);
	effects = 0;

	// The death state is chosen by priority: Crash for a bloodless victim, then the Extreme death
	// for a victim that is shootable, a corpse or killed, then the caller's `deathtype`. A sky hit
	// further down overrides them all.
	FState *next = nullptr;
	if (target != nullptr)
	{
		// The parameter hides the member of the same name, hence the explicit `this`.
		if (flags7 & AF7_HITTARGET) this->target = target;
		if (flags7 & AF7_HITMASTER) master = target;
		if (flags7 & AF7_HITTRACER) tracer = target;
		if ((target->flags & (AF1_SHOOTABLE | AF1_CORPSE)) || (target->flags6 & AF6_KILLED))
		{
			if (target->flags & AF1_NOBLOOD) next = FindLabel(this, NAME_Crash, NAME_None, true);
			if (next == nullptr) next = FindLabel(this, NAME_Death, NAME_Extreme);
		}
	}
	if (next == nullptr) next = FindLabel(this, NAME_Death, deathtype);

	if (onsky || (line != nullptr && line->special == 9))
	{
		// Without this flag the missile vanishes at once, with no decal, death sound or death
		// state. Nothing may touch the actor after Destroy, so the function returns.
		if (!(flags3 & AF3_SKYEXPLODE))
		{
			Destroy();
			return;
		}
		next = FindLabel(this, NAME_Death, NAME_Sky);
	}
	if (line != nullptr && (cl_missiledecals == nullptr || *cl_missiledecals)) PlaceMissileDecal(this, line);

	if (DeathSound.isvalid())
		ActorStartSound(this, CHAN_VOICE, DeathSound, 1, (flags3 & AF3_FULLVOLDEATH) ? ATTN_NONE : ATTN_NORM);

	// When SetState reports failure the actor may no longer be usable, so the styling, the tic
	// change and the flag change below are skipped.
	if (!SetState(next)) return;

	if (flags5 & AF5_DEHEXPLOSION)
	{
		const int style = deh.ExplosionStyle;
		if (style == DEH_DEFAULT_EXPLOSION_STYLE)
		{
			if (addrocketexplosion == nullptr || *addrocketexplosion)
			{
				RenderStyle = LegacyRenderStyleTable[7];
				Alpha = 1;
			}
			else
			{
				RenderStyle = LegacyRenderStyleTable[6];
				Alpha = 0.6666;
			}
		}
		else
		{
			// A style number past the end of the table falls back to entry 0 instead of reading
			// beyond it.
			RenderStyle = LegacyRenderStyleTable[style > DEH_LAST_EXPLOSION_STYLE ? 0 : style];
			Alpha = deh.ExplosionAlpha;
		}
	}
	if (flags4 & AF4_RANDOMIZE)
	{
		// Shortens the first death frame by 0 to 3 tics so that explosions fall out of step: 6
		// tics become 3 to 6. The floor of 1 keeps a short frame from reaching zero or below.
		tics -= int(pr_explodemissile.GenRand32() & 3);
		if (tics < 1) tics = 1;
	}
	// Cleared last, so the actor still counts as a missile while SetState runs above.
	flags &= ~AF1_MISSILE;
}

// Rolls (random & mask) + add and multiplies it by Damage. With mask 7, add 1 and Damage 3 the
// roll is 1 to 8 and the result 3 to 24.
int AActor::GetMissileDamage(int mask, int add)
{
	// A negative Damage means the amount comes from DamageFunc, whose result is returned as it is;
	// mask, add and the random generator are not used.
	if (Damage < 0)
	{
		if (DamageFunc == nullptr) return 0;
		VMValue self(static_cast<const void *>(this));
		int result = 0;
		VMReturn ret(&result);
		VMCall(DamageFunc, &self, 1, &ret, 1);
		return result;
	}
	// Scripts pass any mask and addend: the sum and product are taken in 64 bits and held at the
	// ends of int.
	int64_t base = add;
	// A zero mask draws no random number, so it leaves the generator's sequence where it was. Mask
	// bits above the low eight have no effect.
	if (mask != 0) base += int64_t(pr_missiledamage.GenRand32() & 0xFF & uint32_t(mask));
	const int64_t damage = base * Damage;
	return int(damage < INT32_MIN ? INT32_MIN : damage > INT32_MAX ? INT32_MAX : damage);
}

bool AActor::CanSeek(AActor *target) const
{
	if (target->flags5 & AF5_CANTSEEK) return false;
	// Only a missile with this flag cares whether its target can be seen; for the others the
	// CANTSEEK test above is the whole rule.
	if (!(flags2 & AF2_DONTSEEKINVISIBLE)) return true;
	if ((target->flags & AF1_SHADOW) || (target->renderflags & ARF1_INVISIBLE) ||
	    (target->flags8 & AF8_MINVISIBLE))
		return false;
	return StyleVisible(target);
}

// Turns the missile toward its tracer and rebuilds its velocity. False means there was nothing to
// home on; true means the target is valid, even if a zero speed left everything as it was.
bool AActor::SeekerMissile(bool precise, bool usecurspeed, double thresh, double turnMax)
{
	const double speed = usecurspeed ? Vel.Length() : Speed;
	AActor *target = tracer;
	if (target == nullptr) return false;
	if (target->IsDestroyed())
	{
		tracer = nullptr;
		return false;
	}
	// The tracer is kept here, so homing resumes once the target can be sought again. A destroyed
	// or no longer shootable target is dropped for good.
	if (!CanSeek(target)) return false;
	if (!(target->flags & AF1_SHOOTABLE))
	{
		tracer = nullptr;
		return false;
	}
	// Also keeps the division by speed below from dividing by zero.
	if (speed == 0) return true;

	const DVector3 tpos = SeenFrom(this, target);
	double delta = NormalizedAngle(VectorAngle(tpos.X - pos.X, tpos.Y - pos.Y) - angle);
	// Small errors are corrected in full, larger ones by half, up to turnMax. With thresh 10 and
	// turnMax 15, an error of 8 turns 8, one of 20 turns 10, and one of 40 turns 15.
	if (delta > 0)
		delta = delta <= thresh ? delta : std::min(turnMax, delta / 2);
	else if (delta < 0)
		delta = -delta <= thresh ? delta : -std::min(turnMax, -delta / 2);
	angle += delta;

	const double dist = DVector2(tpos.X - pos.X, tpos.Y - pos.Y).Length();
	const bool hugger = (flags3 & (AF3_FLOORHUGGER | AF3_CEILINGHUGGER)) != 0;
	if (precise)
	{
		double pitchCos = 1, pitchSin = 0;
		if (!hugger)
		{
			static const FName nameViewHeight("ViewHeight");
			const double aimheight = target->player != nullptr
			                             ? ActorScriptDouble(target, nameViewHeight, target->Height / 2)
			                             : target->Height / 2;
			// Aims from the missile's middle to the target's aim height. The distance is held to
			// at least 1, so a target straight overhead still gives a usable slope.
			const double elevation =
			    VectorAngle(std::max(dist, 1.0), tpos.Z + aimheight - (pos.Z + Height / 2));
			pitchCos = AngleCos(elevation);
			pitchSin = AngleSin(elevation);
		}
		// Scaling the horizontal part by the pitch cosine keeps the total length equal to `speed`,
		// however steep the climb.
		Vel = DVector3(speed * AngleCos(angle) * pitchCos, speed * AngleSin(angle) * pitchCos,
		               speed * pitchSin);
		return true;
	}
	Vel.X = AngleCos(angle) * speed;
	Vel.Y = AngleSin(angle) * speed;
	// Here the full speed goes into the horizontal part, and height is corrected only when the
	// target lies wholly above or below the missile; otherwise Vel.Z stays as it was.
	if (!hugger && (tpos.Z > pos.Z + Height || tpos.Z + target->Height < pos.Z))
	{
		const double dz = (tpos.Z + target->Height / 2) - (pos.Z + Height / 2);
		// Time to reach the target at this speed. At distance 200 and speed 20 it is 10, so a
		// height gap of 50 gives a climb of 5 per step. Within one step the whole gap is taken at
		// once.
		const double t = dist / speed;
		Vel.Z = t > 1 ? dz / t : dz;
	}
	return true;
}

// True means the missile is not reflected, and `angle` is then unchanged. False means it carries
// on, with `angle` altered unless the thing lets reflected missiles through.
bool AActor::AdjustReflectionAngle(AActor *thing, double &angle)
{
	if (flags2 & AF2_DONTREFLECT) return true;
	if (thing->flags7 & AF7_THRUREFLECT) return false;
	if (thing->flags4 & AF4_SHIELDREFLECT)
	{
		if (flags7 & AF7_NOSHIELDREFLECT) return true;
		// The shield covers what comes at its front: the direction from the thing to the missile
		// lies within 45 degrees of its facing.
		if (std::fabs(NormalizedAngle(angle - thing->angle)) > 45) return true;
		angle += (pr_reflect.GenRand32() & 0x80) ? -45 : 45;
	}
	else if (thing->flags4 & AF4_DEFLECT)
	{
		angle += (pr_reflect.GenRand32() & 0x80) ? -45 : 45;
	}
	else
	{
		// Scatters by a whole number of degrees from -8 to 7.
		angle += double(int(pr_reflect.GenRand32() & 0xF) - 8);
	}
	if (thing->flags7 & AF7_AIMREFLECT)
	{
		// The missile's own shooter is the first choice; the reflecting thing's target serves when
		// there is none.
		AActor *aim = Checked(target);
		if (aim == nullptr) aim = Checked(thing->target);
		// The missile faces as a monster does: a shadowy shooter spoils the aim back at it. The
		// pitch limit of 270 leaves the pitch alone.
		if (aim != nullptr) A_Face(aim, 0, 270, 0, 0, 0, 0);
	}
	return false;
}

void AActor::PlayBounceSound(bool onfloor)
{
	if (BounceFlags & ABF_NOBOUNCESOUND) return;
	if (!onfloor && (BounceFlags & ABF_NOWALLBOUNCESND)) return;
	// BounceSound is the default; the see sound takes precedence over a wall's own sound.
	FSoundIndex sound = BounceSound;
	if (BounceFlags & ABF_USESEESOUND)
		sound = SeeSound;
	else if (!onfloor && WallBounceSound.isvalid())
		sound = WallBounceSound;
	ActorStartSound(this, CHAN_VOICE, sound, 1, ATTN_IDLE);
}

bool AActor::CallSlam(AActor *victim)
{
	static const FScriptHook hook("Slam");
	if (VMFunction *func = ScriptVirtualOverride(this, hook))
	{
		VMValue params[2] = {VMValue(static_cast<const void *>(this)),
		                     VMValue(static_cast<const void *>(victim))};
		// Starts at 1, so a hook that writes no result counts as true.
		int result = 1;
		VMReturn ret(&result);
		VMCall(func, params, 2, &ret, 1);
		return result != 0;
	}
	return Slam(victim);
}

int AActor::CallSpecialMissileHit(AActor *victim)
{
	static const FName hook("SpecialMissileHit");
	VMValue params[2] = {VMValue(static_cast<const void *>(this)),
	                     VMValue(static_cast<const void *>(victim))};
	return CallIntHook(this, hook, params, 2);
}

int AActor::CallSpecialBounceHit(AActor *bounceMobj, Line *line, const Secplane *plane)
{
	static const FName hook("SpecialBounceHit");
	VMValue params[4] = {VMValue(static_cast<const void *>(this)),
	                     VMValue(static_cast<const void *>(bounceMobj)),
	                     VMValue(static_cast<const void *>(line)), VMValue(static_cast<const void *>(plane))};
	return CallIntHook(this, hook, params, 4);
}

// The native skull-fly impact (slot 18), reached through the tick service.
bool ActorSlam(AActor *self, AActor *victim)
{
	// Returning true before anything changes leaves the charge flag and velocity intact, so the
	// charge can go on past this victim.
	if ((self->flags8 & AF8_ONLYSLAMSOLID) && !(victim->flags & (AF1_SOLID | AF1_SHOOTABLE))) return true;
	self->flags &= ~AF1_SKULLFLY;
	self->Vel = DVector3(0, 0, 0);
	if (self->health <= 0) return false;
	FState *idle = FindLabel(self, NAME_Idle, NAME_None, true);
	if (idle == nullptr) idle = self->SpawnState;
	if (self->flags2 & AF2_DORMANT)
	{
		// Tics of -1 hold the dormant actor in its idle state, and no damage is dealt.
		if (self->SetState(idle)) self->tics = -1;
		return false;
	}
	const int damage = self->GetMissileDamage(7, 1);
	const int dealt = PlaySimService->DamageMobj(victim, self, self, damage, NAME_Melee, 0);
	// The slam splashes the victim's blood on the wall behind it, as a hit does.
	if (!victim->IsDestroyed() && !self->IsDestroyed()) victim->TraceBleed(dealt > 0 ? dealt : damage, self);
	// The damage call can kill or destroy the attacker too, and its state must then be left alone.
	if (self->IsDestroyed() || self->health <= 0) return false;
	FState *next = FindLabel(self, NAME_Slam, NAME_None, true);
	if (next == nullptr)
		next = (self->SeeState == nullptr || (self->flags8 & AF8_RETARGETAFTERSLAM)) ? idle : self->SeeState;
	self->SetState(next);
	return false;
}
