// Earthquakes: the run of a quake, the damage and shove it deals, its saved form and the view
// shake of every quake that reaches an actor.

#include "simulation/world/earthquakes.h"

#include <algorithm>
#include <cmath>

#include "simulation/records/actor.h"
#include "framework/utility/detmath.h"
#include "framework/utility/random.h"
#include "framework/utility/narrowing.h"
#include "simulation/records/player.h"
#include "simulation/world/playsimservice.h"
#include "framework/utility/services/gamesessionservice.h"
#include "framework/utility/services/soundservice.h"
#include "simulation/world/specialhandlers.h"
#include "simulation/world/thingiterator.h"

// StartQuakeEx puts one DEarthquake thinker on each chosen spot, and from there two separate paths
// use it. Tick runs the quake in the world: it keeps the rumble playing, deals damage and shoves,
// and counts down to the end. GetQuakeShake changes no quake; it walks the running ones and merges
// those that reach an actor into one view shake. Both paths measure distance across portals
// through HorizontalDistance and weaken the effect through FalloffFactor. The two counters lowered
// by Tick are also what ScaledIntensity and WaveFactor use as their clock.
IMPLEMENT_CLASS(DEarthquake, false, false)

namespace
{
	FNamedRNG pr_quake("Quake");

	// The offset from the spot to the victim, the victim seen from the spot's side of any linked
	// portals between them: a quake beyond a portal reaches what stands near it there.
	DVector2 OffsetFromSpot(const AActor *spot, const AActor *victim)
	{
		const int spotGroup = spot->CurSector != nullptr ? spot->CurSector->PortalGroup : 0;
		const int victimGroup = victim->CurSector != nullptr ? victim->CurSector->PortalGroup : 0;
		DVector2 d(victim->pos.X - spot->pos.X, victim->pos.Y - spot->pos.Y);
		if (spotGroup != victimGroup && spot->Level != nullptr)
			d += spot->Level->GroupDisplacementTable(victimGroup, spotGroup);
		return d;
	}

	double HorizontalDistance(const AActor *spot, const AActor *victim)
	{
		const DVector2 d = OffsetFromSpot(spot, victim);
		return det_sqrt(d.X * d.X + d.Y * d.Y);
	}

	// The three components of a saved vector, each kept when the saved array is shorter.
	void SerializeVector(FSerializer &arc, const char *key, DVector3 &value)
	{
		// A save without this key leaves the vector as it was.
		if (!arc.BeginArray(key)) return;
		double *parts[3] = {&value.X, &value.Y, &value.Z};
		const unsigned count = arc.isReading() ? std::min(arc.ArraySize(), 3u) : 3u;
		for (unsigned i = 0; i < count; i++)
			arc(nullptr, *parts[i]);
		arc.EndArray();
	}

	double TableCos(double degrees)
	{
		// Degrees are turned into a binary angle, whose wrap-around at a full turn suits the table
		// lookup.
		return FQuarterSineTable::Cos(det_BinaryAngle(degrees * det_DegToBam));
	}
	double TableSin(double degrees)
	{
		return FQuarterSineTable::Sin(det_BinaryAngle(degrees * det_DegToBam));
	}
} // namespace

void DEarthquake::Serialize(FSerializer &arc)
{
	Super::Serialize(arc);
	arc("spot", m_Spot);
	SerializeVector(arc, "intensity", m_Intensity);
	arc("countdown", m_Countdown)("tremorradius", m_TremorRadius)("damageradius", m_DamageRadius)(
	    "quakesfx", m_QuakeSFX)("quakeflags", m_Flags)("countdownstart", m_CountdownStart);
	SerializeVector(arc, "wavespeed", m_WaveSpeed);
	arc("falloff", m_Falloff)("highpoint", m_Highpoint)("minicount", m_MiniCount)(
	    "rollintensity", m_RollIntensity)("rollwave", m_RollWave);
	// Kept beside the classic keys, so that a loaded quake hurts and shoves as it did.
	arc("damagemultiplier", m_DamageMultiplier)("thrustmultiplier", m_ThrustMultiplier)("damage", m_Damage);
}

// The spot is reported to the garbage collector so that it is not collected while the quake still
// refers to it.
size_t DEarthquake::PropagateMark()
{
	GC::Mark(m_Spot);
	return Super::PropagateMark();
}

// Returns twice the value, shaped over the quake's life by the scale flags. A fake call leaves out
// the doubling of QF_FULLINTENSITY.
double DEarthquake::ScaledIntensity(double value, bool fake) const
{
	const double v = 2 * value;
	if (!(m_Flags & (QF_SCALEDOWN | QF_SCALEUP))) return v;
	// 64-bit, as a loaded quake may hold any counts.
	const int64_t cs = m_CountdownStart, cd = m_Countdown, hp = m_Highpoint, mc = m_MiniCount;
	int64_t scalar, divider;
	if ((m_Flags & QF_SCALEDOWN) && (m_Flags & QF_SCALEUP))
	{
		// A highpoint inside the quake splits it into two ramps. With a length of 100 and a
		// highpoint of 20, a minicount of 5 gives (20 - 5) / 20 = 0.75 on the way up; later a
		// countdown of 40 gives 40 / 80 = 0.5 on the way down. QF_MAX turns both ramps upside
		// down.
		if (hp > 0 && hp < cs)
		{
			if (mc > 0)
			{
				divider = hp;
				scalar = (m_Flags & QF_MAX) ? mc : hp - mc;
			}
			else
			{
				divider = cs - hp;
				scalar = (m_Flags & QF_MAX) ? divider - cd : cd;
			}
		}
		else
		{
			divider = cs;
			// Without a usable highpoint the ramps meet halfway, at only half strength: 50 / 100
			// for a length of 100. QF_FULLINTENSITY brings that peak to 1.
			scalar = (m_Flags & QF_MAX) ? std::max(cd, cs - cd) : std::min(cd, cs - cd);
		}
		scalar = std::min(scalar, divider);
		// Doubled after the clamp, so the ratio may exceed 1 here.
		if (!fake && (m_Flags & QF_FULLINTENSITY)) scalar *= 2;
	}
	else
	{
		if (m_Flags & QF_SCALEDOWN)
			scalar = cd;
		else
			scalar = hp > 0 ? hp - mc : cs - cd;
		// With one flag the highpoint is the ramp's length. For a highpoint of 20 in a quake of
		// 100, scaling down stays at full strength until the countdown falls below 20, and scaling
		// up reaches it after 20 tics.
		divider = hp > 0 && hp < cs ? hp : cs;
		scalar = std::min(scalar, divider);
	}
	// A quake without a length shakes nothing.
	if (divider == 0) return 0;
	return v * double(scalar) / double(divider);
}

double DEarthquake::WaveFactor(double ticFrac, double frequency) const
{
	// The turns of the wave so far, as a binary angle for the table sine.
	const double turns = (m_Countdown - ticFrac) * frequency / 35.0;
	// One turn is 2 to the 32nd. A countdown of 70 at frequency 0.25 makes 70 * 0.25 / 35 = 0.5
	// turns, where the sine is about 0.
	return FQuarterSineTable::Sin(det_BinaryAngle(turns * 4294967296.0));
}

double DEarthquake::FalloffFactor(double distance, double radius) const
{
	// Full strength up to m_Falloff, then a straight line down to 0 at the radius: falloff 100 and
	// radius 300 give 0.75 at distance 150. Distances at or past the radius also yield 1, so
	// callers must reject those beforehand.
	if (m_Falloff > 0 && m_Falloff < radius && distance > m_Falloff && distance < radius)
		return 1 - (distance - m_Falloff) / (radius - m_Falloff);
	return 1;
}

void DEarthquake::DoQuakeDamage(AActor *victim, bool falloff)
{
	// A thing gathered for this tic may have been destroyed by an earlier hit in the same loop,
	// and a player may have no body.
	if (victim == nullptr || victim->IsDestroyed()) return;
	const double d = HorizontalDistance(m_Spot, victim);
	// Victims above their floor are spared both damage and shove. Written as a negated comparison,
	// the test also turns away a distance that is not a number.
	if (!(d < m_DamageRadius) || victim->pos.Z > victim->floorz) return;
	const double f = falloff ? FalloffFactor(d, m_DamageRadius) : 1;
	// 50 of 256 values pass, so a victim is hurt on roughly one tic in five. The order and
	// conditions of the draws matter: an extra or missing one shifts every later result of
	// pr_quake.
	if (!(m_Flags & QF_SHAKEONLY) && (pr_quake.GenRand32() & 255) <= 49)
	{
		double amount = m_Damage > 0 ? m_Damage : double((pr_quake.GenRand32() & 7) + 1);
		if (falloff) amount *= f;
		amount *= m_DamageMultiplier;
		// The amount is cut to a whole number but is at least 1, so 5 points at a falloff of 0.1
		// still hurt for 1.
		PlaySimService->DamageMobj(victim, nullptr, nullptr, std::max(1, ClampToInt(std::trunc(amount))),
		                           NAME_Quake, 0);
	}
	// Tested again because the damage may have destroyed the victim. The shove does not depend on
	// the damage roll and also happens under QF_SHAKEONLY.
	if (victim->IsDestroyed() || (victim->flags7 & AF7_DONTTHRUST) || !(m_ThrustMultiplier > 0)) return;
	const double angle = victim->angle + double(pr_quake.GenRand32() & 255);
	// The push uses the plain intensity, not the scaled one, so it does not follow the quake's
	// ramps.
	victim->Vel.X += TableCos(angle) * m_Intensity.X * m_ThrustMultiplier * f;
	victim->Vel.Y += TableSin(angle) * m_Intensity.Y * m_ThrustMultiplier * f;
}

void DEarthquake::Tick()
{
	if (AActor::Checked(m_Spot) == nullptr)
	{
		Destroy();
		return;
	}
	// The rumble loops on the spot; asked again each tic, so a loaded quake is heard again.
	constexpr int CHAN_QUAKE = 4, CHANF_LOOPING = 0x100;
	if (m_QuakeSFX.ID > 0 && !SoundService->IsActorPlayingSound(m_Spot, CHAN_QUAKE, m_QuakeSFX.ID))
		SoundService->StartActorSound(m_Spot, CHAN_QUAKE, CHANF_LOOPING, m_QuakeSFX.ID, 1, 1, 0, 0);
	// Damage comes before the end test below, so a quake with a duration of 1 still acts once.
	if (m_DamageRadius > 0)
	{
		const bool falloff = (m_Flags & QF_DAMAGEFALLOFF) != 0;
		if (m_Flags & QF_AFFECTACTORS)
		{
			// Gathered first: a thing the quake kills leaves the blocks being searched.
			TDynArray<AActor *> things;
			PlaySimService->ThingsAround(
			    m_Spot, m_DamageRadius,
			    [](void *context, AActor *thing, const DVector2 &)
			    { static_cast<TDynArray<AActor *> *>(context)->Push(thing); },
			    &things);
			for (AActor *thing : things)
				if (thing != m_Spot) DoQuakeDamage(thing, falloff);
		}
		else
		{
			for (int i = 0; i < MAXPLAYERS; i++)
				if (GameSessionService->PlayerInGame(i) && !(players[i].cheats & CF_NOCLIP))
					DoQuakeDamage(players[i].mo, falloff);
		}
	}
	// Falls in step with m_Countdown until it reaches 0, which ScaledIntensity takes as the end of
	// the first ramp.
	if (m_MiniCount > 0) m_MiniCount--;
	// A loaded countdown of 0 or less ends the quake at once.
	if (m_Countdown <= 1)
	{
		if (m_QuakeSFX.ID > 0) SoundService->StopActorSound(m_Spot, CHAN_QUAKE);
		Destroy();
		return;
	}
	m_Countdown--;
}

bool StartQuakeEx(FLevelLocals *level, AActor *activator, int tid, double intensityX, double intensityY,
                  double intensityZ, int duration, double damageRadius, double tremorRadius,
                  FSoundIndex sound, int flags, double waveX, double waveY, double waveZ, double falloff,
                  int highpoint, double rollIntensity, double rollWave, double damageMultiplier,
                  double thrustMultiplier, int damage)
{
	// The values are set inside the creation callback. Only the three intensities are limited, to
	// 0 through 9; the rest is stored as given.
	auto start = [&](AActor *spot)
	{
		level->NewThinker(RUNTIME_CLASS(DEarthquake), STAT_EARTHQUAKE,
		                  [&](DThinker *thinker)
		                  {
			                  auto *q = static_cast<DEarthquake *>(thinker);
			                  q->m_Spot = spot;
			                  q->m_Intensity =
			                      DVector3(std::clamp(intensityX, 0.0, 9.0), std::clamp(intensityY, 0.0, 9.0),
			                               std::clamp(intensityZ, 0.0, 9.0));
			                  q->m_Countdown = q->m_CountdownStart = duration;
			                  q->m_DamageRadius = damageRadius;
			                  q->m_TremorRadius = tremorRadius;
			                  q->m_QuakeSFX = sound;
			                  q->m_Flags = flags;
			                  q->m_WaveSpeed = DVector3(waveX, waveY, waveZ);
			                  q->m_Falloff = falloff;
			                  q->m_Highpoint = q->m_MiniCount = highpoint;
			                  q->m_RollIntensity = rollIntensity;
			                  q->m_RollWave = rollWave;
			                  q->m_DamageMultiplier = damageMultiplier;
			                  q->m_ThrustMultiplier = thrustMultiplier;
			                  q->m_Damage = damage;
		                  });
	};
	// Tag 0 means the activator itself. Otherwise each actor with the tag gets its own quake, and
	// the result is false if there is none.
	if (tid == 0)
	{
		if (activator == nullptr) return false;
		start(activator);
		return true;
	}
	bool any = false;
	FActorTidIterator it(level, tid);
	while (AActor *spot = it.Next())
	{
		start(spot);
		any = true;
	}
	return any;
}

bool StartQuake(FLevelLocals *level, AActor *activator, int tid, double intensity, int duration,
                double damageRadius, double tremorRadius, FSoundIndex sound)
{
	// The plain quake shakes sideways only, with no flags, waves, falloff or roll. Its final 0
	// leaves the damage to the random 1 to 8 in DoQuakeDamage, and the shove is halved.
	return StartQuakeEx(level, activator, tid, intensity, intensity, 0, duration, damageRadius, tremorRadius,
	                    sound, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0.5, 0);
}

// Adds to what out already holds and does not clear it, so the starting values are up to the
// caller. Returns how many quakes reach the victim.
int GetQuakeShake(AActor *victim, QuakeShake &out, double ticFrac)
{
	if (victim == nullptr || victim->Level == nullptr) return 0;
	if (victim->player != nullptr && (victim->player->cheats & CF_NOCLIP)) return 0;
	int count = 0;
	TThinkerIterator<DEarthquake> it(victim->Level, STAT_EARTHQUAKE);
	while (DEarthquake *quake = it.Next())
	{
		AActor *spot = AActor::Checked(quake->m_Spot);
		if (spot == nullptr) continue;
		if ((quake->m_Flags & QF_GROUNDONLY) && victim->pos.Z > victim->floorz) continue;
		double d = HorizontalDistance(spot, victim);
		if (quake->m_Flags & QF_3D)
		{
			const double dz = victim->pos.Z - spot->pos.Z;
			d = det_sqrt(d * d + dz * dz);
		}
		if (!(d < quake->m_TremorRadius)) continue;
		count++;
		const double f = quake->FalloffFactor(d, quake->m_TremorRadius);
		const double r = quake->ScaledIntensity(quake->m_RollIntensity);
		// This second factor makes wave offsets follow the ramp twice. Without scale flags it is
		// 2, so an intensity of 1 at the crest of the wave moves the view by 2 * 1 * 2 = 4.
		const double s = quake->ScaledIntensity(1, true);
		const DVector3 i(quake->ScaledIntensity(quake->m_Intensity.X),
		                 quake->ScaledIntensity(quake->m_Intensity.Y),
		                 quake->ScaledIntensity(quake->m_Intensity.Z));
		if (quake->m_Flags & QF_WAVE)
		{
			out.RollWave = r * quake->WaveFactor(ticFrac, quake->m_RollWave) * f * s;
			DVector3 &offset = (quake->m_Flags & QF_RELATIVE) ? out.RelOffset : out.Offset;
			// Waves from several quakes add up and may cancel out, whereas the shakes in the other
			// branch keep the strongest value for each axis.
			offset.X += i.X * quake->WaveFactor(ticFrac, quake->m_WaveSpeed.X) * s * f;
			offset.Y += i.Y * quake->WaveFactor(ticFrac, quake->m_WaveSpeed.Y) * s * f;
			offset.Z += i.Z * quake->WaveFactor(ticFrac, quake->m_WaveSpeed.Z) * s * f;
		}
		else
		{
			out.RollIntensity = std::max(out.RollIntensity, r) * f;
			DVector3 &intensity = (quake->m_Flags & QF_RELATIVE) ? out.RelIntensity : out.Intensity;
			intensity.X = std::max(intensity.X, i.X * f);
			intensity.Y = std::max(intensity.Y, i.Y * f);
			intensity.Z = std::max(intensity.Z, i.Z * f);
		}
	}
	return count;
}

// arg4 is the tag, arg0 the intensity and arg1 the duration. An arg2 of 8 gives a damage radius of
// 512, and arg3 sets the tremor radius in the same way.
LINE_SPECIAL_HANDLER(Radius_Quake)
{
	// Radii in 64-unit steps, in double so that no argument overflows.
	return StartQuake(level, it, arg4, arg0, arg1, arg2 * 64.0, arg3 * 64.0,
	                  FSoundIndex(SoundService->FindSound("world/quake")));
}
