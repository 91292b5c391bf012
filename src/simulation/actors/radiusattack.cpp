// Explosions: the two radius-damage formulas (the original games' over the box distance, the
// newer one over the true distance) and the radius attack that damages and pushes every actor
// near the bomb, collected first through the portal-aware blockmap and handled afterwards.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "simulation/records/compatflags.h"
#include "simulation/records/actor.h"
#include "simulation/actors/actorangles.h"
#include "simulation/actors/actorspawn.h"
#include "framework/console/cvars.h"
#include "simulation/actors/damage.h"
#include "simulation/actors/destructible.h"
#include "framework/utility/detmath.h"
#include "framework/scriptruntime/objects/dobjtype.h"
#include "simulation/gamedata/actors/actorinfo.h"
#include "simulation/actors/hitscan.h"
#include "simulation/records/levellocals.h"
#include "simulation/actors/mapiterators.h"
#include "simulation/actors/portalqueries.h"
#include "simulation/records/player.h"
#include "simulation/actors/sight.h"
#include "simulation/records/dmflags.h"

// Spreads an explosion's damage and push over the actors around a bomb. RadiusAttack first gathers
// candidates, then gives each one to the box formula, which leaves any push to the damage call, or
// to the true-distance formula, whose unrounded result also drives the push worked out here.
// GetRadiusDamage runs the same two formulas in their query mode and harms nobody. Horizontal
// distances are taken after moving the thing into the bomb's portal group, since raw coordinates
// of different groups cannot be compared.
CUSTOM_CVAR(Float, splashfactor, 1.0f, CVF_ServerInfo, "how much of its own blast hurts the source")
{
	SplashFactorChanged(self);
}

// A factor of 0 or less would make a blast divide by it: it is put back to 1.
void SplashFactorChanged(FFloatCVar &var)
{
	if (float(var) <= 0)
	{
		// If this write runs the callback again, the value 1 passes the test and the recursion
		// ends.
		UCVarValue v;
		v.Float = 1.0f;
		var.SetValue(v, CVAR_Float);
	}
}

namespace
{

	// A factor of 0 or less counts as 1 even before the change callback has put it right (the
	// callbacks wait for the start-up), so no blast divides by it.
	double SplashFactor()
	{
		const double f = splashfactor != nullptr ? double(splashfactor->GetValue()) : 1.0;
		return f > 0 ? f : 1.0;
	}

	int GroupOf(const AActor *a)
	{
		// An actor without a sector counts as being in group 0.
		return a->CurSector != nullptr ? a->CurSector->PortalGroup : 0;
	}

	// The thing's position seen from the bomb's portal group.
	DVector3 SeenFromBomb(const AActor *bomb, const AActor *thing)
	{
		const DVector2 d = PortalDisplacement(bomb->Level, GroupOf(thing), GroupOf(bomb));
		return DVector3(thing->pos.X + d.X, thing->pos.Y + d.Y, thing->pos.Z);
	}

	int SplashGroupOf(const AActor *a)
	{
		const ActorInfo *info = a->GetClass()->GetActorInfo();
		// 0 stands for no group and gives no immunity in RadiusAttack.
		return info != nullptr ? info->SplashGroup : 0;
	}

	bool IsPlayerPawn(const AActor *a)
	{
		// An actor may point to a player without being that player's current body, as voodoo dolls
		// do. Those do not count here.
		return a->player != nullptr && a->player->mo == a;
	}
} // namespace

// Measures to the edge of the thing's box and ignores height. When dealing damage, -1 means out of
// reach or out of sight, while 0 is a real hit that came to nothing. RadiusAttack needs the two
// kept apart for AF7_FORCEZERORADIUSDMG. A query gives 0 for out of reach and does not test sight.
int RadiusDamageBoxDistance(bool getOnly, AActor *bombspot, AActor *thing, int damage, double distance,
                            double fullDistance)
{
	const DVector3 tp = SeenFromBomb(bombspot, thing);
	const double dx = std::fabs(tp.X - bombspot->pos.X), dy = std::fabs(tp.Y - bombspot->pos.Y);
	// With offsets of 100 and 40 and a radius of 20 the distance is 80. A bomb within the box
	// gives 0.
	const double d = std::max(0.0, std::max(dx, dy) - thing->radius);
	if (d >= distance || !(distance > 0)) return getOnly ? 0 : -1;
	if (!getOnly && !CheckSight(thing, bombspot, SF_IGNOREVISIBILITY | SF_IGNOREWATERBOUNDARY)) return -1;
	// The fall-off starts after the full-damage distance but is still divided by the whole reach.
	// For damage 128, reach 128 and distance 80 this gives 48, or 112 with a full-damage distance
	// of 64.
	const double amount = (distance - std::max(d - fullDistance, 0.0)) * damage / distance;
	if (getOnly) return SaturateToInt(amount);
	return SaturateToInt(SplashFactor() * thing->RadiusDamageFactor * SaturateToInt(amount));
}

// The result is not clamped: beyond the reach it takes the opposite sign to the damage, and
// RadiusAttack uses that to reject the thing. Sight is left to the caller.
double RadiusDamageTrueDistance(bool getOnly, AActor *bombspot, AActor *thing, int damage, bool isSource,
                                bool circular, double distance, double fullDistance)
{
	const DVector3 tp = SeenFromBomb(bombspot, thing);
	const DVector3 &bp = bombspot->pos;
	double d;
	bool inside = false;
	if (circular)
		d = (bp - tp).Length();
	else
	{
		const double h = std::max(std::fabs(tp.X - bp.X), std::fabs(tp.Y - bp.Y));
		// Negative while the bomb is horizontally within the thing's box.
		d = h - thing->radius;
		const double top = tp.Z + thing->Height;
		if (bp.Z < tp.Z || bp.Z >= top)
		{
			const double dz = bp.Z >= top ? bp.Z - top : tp.Z - bp.Z;
			// Right above or below the thing only the vertical gap counts. Otherwise the gaps
			// combine: 30 sideways and 40 up give 50.
			d = h <= thing->radius ? dz : det_sqrt(dz * dz + d * d);
		}
		else if (d < 0)
			inside = true;
	}
	const double t = (inside || d - fullDistance < 0) ? 0 : d - fullDistance;
	// Falls from full damage to zero at the reach: with reach 128, full-damage distance 64 and
	// distance 96, half is left. Both callers keep the full-damage distance at least 1 below the
	// reach, so the divisor cannot be zero.
	double amount = (1 - t / (distance - fullDistance)) * damage;
	if (getOnly) return amount;
	if (isSource) amount *= SplashFactor();
	return amount * thing->RadiusDamageFactor;
}

// Tells what a blast from this actor would do to a thing, with no sight test, splash factor or
// damage factor. The bomb itself gets the damage unreduced, and a distance of 0 or less takes the
// damage as its reach.
int AActor::GetRadiusDamage(AActor *thing, int damage, double distance, double fulldmgdistance,
                            bool oldradiusdmg, bool circular)
{
	if (thing == nullptr) return 0;
	if (thing == this) return damage;
	fulldmgdistance =
	    fulldmgdistance < 0 ? std::min(distance - 1, 0.0) : std::min(distance - 1, fulldmgdistance);
	if (distance <= 0) distance = damage;
	// A blast of no reach (a damage of 0 or less standing in for it) reaches nobody.
	if (!(distance > 0)) return 0;
	if (oldradiusdmg) return RadiusDamageBoxDistance(true, this, thing, damage, distance, fulldmgdistance);
	return SaturateToInt(
	    RadiusDamageTrueDistance(true, this, thing, damage, false, circular, distance, fulldmgdistance));
}

// Returns how many things lost health, not how many were in reach.
int AActor::RadiusAttack(AActor *bombsource, int bombdamage, double bombdistance, FName bombmod, int flags,
                         double fulldamagedistance, FName species)
{
	if (!(bombdistance > 0) || Level == nullptr) return 0;
	// Keeps the full-damage distance at least 1 below the reach, which the true-distance formula
	// divides by: 200 with a reach of 128 becomes 127.
	fulldamagedistance = std::min(bombdistance - 1, std::max(fulldamagedistance, 0.0));
	if (flags & RADF_SOURCEISSPOT) bombsource = this;
	bombsource = Checked(bombsource);
	// Destructible geometry takes the blast first.
	FDestructible::GeometryRadiusAttack(this, bombsource, bombdamage, bombdistance, bombmod,
	                                    fulldamagedistance);

	const int mySplashGroup = SplashGroupOf(this);
	static const FName nameDmflags3("dmflags3");
	const bool noPlayerClip = (uint32_t(GameRuleInt(nameDmflags3)) & DF3_NOPLAYERCLIP) != 0;
	// Damage can spawn, move or destroy actors, so none is dealt while the blockmap iterator is
	// still walking.
	std::vector<AActor *> candidates;
	{
		FPortalGroupArray groups;
		FPortalBlockThingsIterator it(groups, Level, pos.X, pos.Y, pos.Z - bombdistance,
		                              Height + bombdistance * 2, bombdistance, CurSector);
		FPortalThingResult cres;
		while (it.Next(&cres))
		{
			AActor *thing = cres.thing;
			if (thing->IsDestroyed()) continue;
			const DVector3 tp = SeenFromBomb(this, thing);
			// The iterator works by blocks and may return things too far off. This is the exact
			// box test, and it applies to circular blasts too.
			if (std::max(std::fabs(tp.X - pos.X), std::fabs(tp.Y - pos.Y)) >= bombdistance + thing->radius)
				continue;
			if (tp.Z + thing->Height < pos.Z - bombdistance || tp.Z > pos.Z + bombdistance + Height) continue;
			if (!(thing->flags & AF1_SHOOTABLE) && !(thing->flags6 & AF6_VULNERABLE)) continue;
			if ((thing->flags3 & AF3_NORADIUSDMG) && !(flags4 & AF4_FORCERADIUSDMG)) continue;
			// Without RADF_HURTSOURCE both the source and the bomb are spared.
			if (!(flags & RADF_HURTSOURCE) && (thing == bombsource || thing == this)) continue;
			if (mySplashGroup != 0 && SplashGroupOf(thing) == mySplashGroup) continue;
			// Immunity by class or species does not cover actors that have a player.
			if (bombsource != nullptr && thing->player == nullptr)
			{
				if ((bombsource->flags4 & AF4_DONTHARMCLASS) && thing->GetClass() == bombsource->GetClass())
					continue;
				if ((bombsource->flags6 & AF6_DONTHARMSPECIES) &&
				    thing->GetSpecies() == bombsource->GetSpecies())
					continue;
			}
			if (species != NAME_None && thing->Species != species) continue;
			if (bombsource != nullptr)
			{
				// The source and the bomb are exempt here, so that RADF_HURTSOURCE alone decides
				// about them.
				if ((flags & RADF_NOALLIES) && thing != bombsource && thing != this &&
				    bombsource->isFriend(thing))
					continue;
				if (bombsource->player != nullptr && noPlayerClip && IsPlayerPawn(thing) &&
				    bombsource->isFriend(thing))
					continue;
			}
			candidates.push_back(thing);
		}
	}

	int count = 0;
	const bool compatOld = Level->compatflags2 & COMPATF2_EXPLODE2;
	for (AActor *thing : candidates)
	{
		// A blast's damage may destroy later candidates (a death that removes its neighbours).
		if (thing->IsDestroyed()) continue;
		// A thrust-only blast takes the newer path whatever the old-style flags say, because the
		// old one deals damage and has no push of its own.
		const bool oldStyle = !(flags & RADF_THRUSTONLY) &&
		                      ((flags5 & AF5_OLDRADIUSDMG) || (thing->flags5 & AF5_OLDRADIUSDMG) ||
		                       (flags & RADF_OLDRADIUSDAMAGE) || compatOld);
		if (oldStyle)
		{
			const int damage =
			    RadiusDamageBoxDistance(false, this, thing, bombdamage, bombdistance, fulldamagedistance);
			if (damage > 0 || (damage == 0 && (flags7 & AF7_FORCEZERORADIUSDMG)))
			{
				const int before = thing->health;
				const int newdam = thing->CallDamageMobj(this, bombsource, damage, bombmod, Explosion, 0);
				if (!(flags3 & AF3_BLOODLESSIMPACT)) thing->TraceBleed(newdam > 0 ? newdam : damage, this);
				if (thing->health < before) count++;
			}
			continue;
		}

		const bool isSource = thing == bombsource;
		const double points =
		    RadiusDamageTrueDistance(false, this, thing, bombdamage, isSource, (flags & RADF_CIRCULAR) != 0,
		                             bombdistance, fulldamagedistance);
		const int damage = SaturateToInt(points);
		// In reach, the result has the sign of the bomb damage, so the product is positive even
		// for negative damage: -20 times -50 is 1000. Out of reach the signs differ and the thing
		// is skipped. 64 bits keep the product from overflowing.
		const bool applies =
		    (int64_t(damage) * bombdamage > 0) || (damage == 0 && (flags7 & AF7_FORCEZERORADIUSDMG));
		if (!applies || !CheckSight(thing, this, SF_IGNOREVISIBILITY | SF_IGNOREWATERBOUNDARY)) continue;

		if (flags & RADF_THRUSTONLY)
		{
			if (thing->player == nullptr && !(thing->flags7 & AF7_DONTTHRUST) &&
			    !((flags & RADF_NOIMPACTDAMAGE) && !(flags & RADF_NODAMAGETHRUST)))
				thing->flags2 |= AF2_BLASTED;
			if (thing->flags & AF1_ICECORPSE) continue;
		}
		else
		{
			const int dealt = std::abs(damage);
			int dmgflags = Explosion;
			if (flags & RADF_NODAMAGETHRUST) dmgflags |= NoKickback;
			const int before = thing->health;
			const int newdam = thing->CallDamageMobj(this, bombsource, dealt, bombmod, dmgflags, 0);
			if (thing->health < before) count++;
			// The damage may have destroyed the thing or frozen it, so this comes before the
			// bleeding and the push.
			if (thing->IsDestroyed() || (thing->flags & AF1_ICECORPSE)) continue;
			if (!(flags3 & AF3_BLOODLESSIMPACT)) thing->TraceBleed(newdam > 0 ? newdam : dealt, this);
		}

		// The bomb's own AF2_NODAMAGETHRUST is ignored for a thrust-only blast, while the same
		// flag on the source blocks the push in both cases.
		const bool noThrust = (thing->flags7 & AF7_DONTTHRUST) ||
		                      (bombsource != nullptr && (bombsource->flags2 & AF2_NODAMAGETHRUST)) ||
		                      (flags & RADF_NODAMAGETHRUST) ||
		                      ((flags2 & AF2_NODAMAGETHRUST) && !(flags & RADF_THRUSTONLY));
		// A thing without mass cannot be pushed: the thrust would divide by zero.
		if (noThrust || thing->Mass <= 0) continue;
		// Uses the unrounded points: 128 points against a mass of 100 give 0.64.
		double thrust = points * 0.5 / double(thing->Mass);
		// A blast pushes its own source by the thrust of undiminished damage.
		if (isSource) thrust /= SplashFactor();
		const DVector3 tp = SeenFromBomb(this, thing);
		if (flags & RADF_3DTHRUST)
		{
			const DVector3 d(tp.X - pos.X, tp.Y - pos.Y, (tp.Z + thing->Height / 2) - (pos.Z + Height / 2));
			const double len = d.Length();
			// Coinciding centres give no direction, so there is no push.
			if (len > 0) thing->Vel += d * (thrust / len);
			continue;
		}
		const double ang = VectorAngle(tp.X - pos.X, tp.Y - pos.Y);
		thing->Vel.X += thrust * AngleCos(ang);
		thing->Vel.Y += thrust * AngleSin(ang);
		const bool thrustOnlyFlat = (flags & RADF_THRUSTONLY) && !(flags & RADF_THRUSTZ);
		// RADF_THRUSTZ forces the vertical push. Without it, a thrust-only blast or
		// COMPATF2_EXPLODE1 leaves the push flat.
		if (!thrustOnlyFlat && (!(Level->compatflags2 & COMPATF2_EXPLODE1) || (flags & RADF_THRUSTZ)))
		{
			// Grows with the height of the thing's middle above the bomb's base. At equal floors,
			// a height of 56 and a thrust of 0.64 give 17.92, of which the source gets 0.8 (about
			// 14.3) and others half (about 9).
			const double vz = (thing->pos.Z + thing->Height / 2 - pos.Z) * thrust;
			thing->Vel.Z += vz * (thing == bombsource ? 0.8 : 0.5);
		}
	}
	return count;
}
