// The monster attack actions of actor scripts: the generic melee and melee-or-missile attacks,
// the hitscan volley, the projectile spawner with its aiming flags, homing steering, the refire
// decision and the self-inflicted spray damage; the Wolfenstein-style hitscan with its
// distance-based hit chance, and the railgun aimed (and led) at the target. Shots at shadows, or
// through actors that block aim, go wider.
#include <algorithm>
#include <cmath>

#include "simulation/scriptbindings/internal/actionsupport.h"
#include "simulation/records/actor.h"
#include "simulation/actors/actorangles.h"
#include "simulation/actors/actorscriptfields.h"
#include "simulation/actors/actorsound.h"
#include "simulation/actors/damage.h"
#include "simulation/actors/hitscan.h"
#include "simulation/records/levellocals.h"
#include "framework/utility/random.h"
#include "simulation/actors/missiles.h"
#include "simulation/actors/monsterai.h"
#include "framework/scriptruntime/vm/nativebinder.h"
#include "simulation/records/player.h"
#include "simulation/actors/portalqueries.h"
#include "framework/utility/printf.h"
#include "simulation/gamesound/soundstarts.h"
#include "simulation/actors/sight.h"

namespace
{
	// Turns one script call into a punch, a missile, a hitscan shot, a rail or a state to jump to.
	// An action usually reads an actor pointer through AActor::Checked, turns toward that target,
	// settles reach, sight or aim, and then hands over to the damage, missile or trace code.
	// Chance comes from the named generators below, so the number and order of draws are part of
	// the behaviour and a reordered draw changes later results. Some actions shift the actor while
	// they spawn or trace and must put it back before they return. The bindings at the end expose
	// the functions to scripts.
	FNamedRNG &pr_cbullet = *FNamedRNG::FindOrCreate("CustomBullet");
	FNamedRNG &pr_seekermissile = *FNamedRNG::FindOrCreate("SeekerMissile");
	FNamedRNG &pr_monsterrefire = *FNamedRNG::FindOrCreate("MonsterRefire");
	FNamedRNG &pr_bfgselfdamage = *FNamedRNG::FindOrCreate("BFGSelfDamage");
	FNamedRNG &pr_crailgun = *FNamedRNG::FindOrCreate("CustomRailgun");

	// Keeps the low eight bits, giving 0 to 255. A test `Byte(rng) < chance` therefore succeeds
	// chance times in 256: 0 or less never passes and 256 or more always does.
	int Byte(FNamedRNG &rng)
	{
		return int(rng.GenRand32() & 255);
	}

	// Reach of the bullets and of the aiming traces; the distance a rail travels is a separate
	// argument.
	constexpr double MissileRange = 2048;

	void PlayWeaponSound(AActor *self, int sound)
	{
		S_StartActorSound(self, CHAN_WEAPON, 0, sound, 1.0, 1.0, 0, 0);
	}

	// Reads the class's default object, so flags seen through it are the ones the class starts
	// with, whatever has since happened to this instance. CountsAsMissile checks the result for
	// null.
	const AActor *DefaultsOf(const AActor *actor)
	{
		return reinterpret_cast<const AActor *>(actor->GetClass()->Defaults);
	}

	// A count from script data held to what one call may do.
	int64_t BoundedCount(int64_t count, const char *action)
	{
		// Zero and negative counts pass through unchanged, and the callers' loops then run no
		// rounds.
		if (count <= MaxActionIterations) return count;
		DebugPrintf(1, "%s: %lld asked for, %d done\n", action, static_cast<long long>(count),
		            MaxActionIterations);
		return MaxActionIterations;
	}

	// Moves the actor for the length of a spawn call and puts it back exactly where it was.
	struct FTemporaryMove
	{
		// Works by scope: the constructor saves the position before overwriting it, and the
		// destructor restores it on whatever path leaves the block. Only `pos` is written and
		// nothing is relinked, so keep the scope down to the spawn call. Copying is barred because
		// a second destructor would write the old position again.
		AActor *Actor;
		DVector3 Saved;
		FTemporaryMove(AActor *actor, const DVector3 &to) : Actor(actor), Saved(actor->pos)
		{
			actor->pos = to;
		}
		~FTemporaryMove() { Actor->pos = Saved; }
		FTemporaryMove(const FTemporaryMove &) = delete;
		FTemporaryMove &operator=(const FTemporaryMove &) = delete;
	};

	// The melee half shared by the melee and combo attacks; false when the target is out of reach.
	bool MeleeHit(AActor *self, AActor *target, int damage, int meleesound, FName damagetype, bool bleed)
	{
		// The reach test comes first, so a false result means that no sound was played and no
		// damage was dealt, and the caller is free to play a miss sound or fire a missile instead.
		if (!self->CheckMeleeRange()) return false;
		if (meleesound != 0) PlayWeaponSound(self, meleesound);
		// A script that names no damage type gets Melee.
		const int dealt = target->CallDamageMobj(
		    self, self, damage, damagetype == NAME_None ? FName(NAME_Melee) : damagetype, 0, 0);
		// The bleeding is sized by the damage that got through, or by the damage asked for when
		// the call reports zero or less.
		if (bleed) target->TraceBleed(dealt > 0 ? dealt : damage, self);
		return true;
	}

	// The miss sound depends on reach alone: a blow that lands but deals nothing still counts as a
	// hit.
	void Actor_A_CustomMeleeAttack(AActor *self, int damage, int meleesound, int misssound, FName damagetype,
	                               bool bleed)
	{
		AActor *target = AActor::Checked(self->target);
		if (target == nullptr) return;
		self->FaceTarget();
		if (!MeleeHit(self, target, damage, meleesound, damagetype, bleed) && misssound != 0)
			PlayWeaponSound(self, misssound);
	}

	// Melee wins whenever the target is in reach; the missile half runs only after MeleeHit has
	// refused.
	void Actor_A_CustomComboAttack(AActor *self, PClassInfo *missiletype, double spawnheight, int damage,
	                               int meleesound, FName damagetype, bool bleed)
	{
		AActor *target = AActor::Checked(self->target);
		if (target == nullptr) return;
		self->FaceTarget();
		if (MeleeHit(self, target, damage, meleesound, damagetype, bleed)) return;
		// Checked after the melee try, so an attack without a missile class still works at close
		// range.
		if (missiletype == nullptr || !std::isfinite(spawnheight)) return;
		const double z = self->pos.Z + spawnheight + FloatBobOffset(self);
		AActor *missile;
		{
			// For the spawn call the actor stands exactly 32 below the missile's start, whatever
			// spawnheight is. With the actor at Z 0, no bobbing and a spawnheight of 40, the
			// missile starts at 40 while the actor is held at 8. The inner block ends the move
			// before the missile is examined.
			FTemporaryMove raised(self, DVector3(self->pos.X, self->pos.Y, z - 32));
			missile =
			    P_SpawnMissileXYZ(DVector3(self->pos.X, self->pos.Y, z), self, target, missiletype, false);
		}
		if (missile == nullptr) return;
		// The tracer is set before CheckMissileSpawn, which comes last because the missile may not
		// survive it.
		if (missile->flags2 & AF2_SEEKERMISSILE) missile->tracer = target;
		missile->CheckMissileSpawn(self->radius);
	}

	void Actor_A_BulletAttack(AActor *self)
	{
		if (AActor::Checked(self->target) == nullptr) return;
		self->FaceTarget();
		// One slope is found for the whole volley, so the bullets scatter sideways but not up or
		// down.
		const double slope = self->AimLineAttack(self->angle, MissileRange);
		PlayWeaponSound(self, self->AttackSound.index());
		const int64_t bullets = BoundedCount(self->GetMissileDamage(0, 1), "A_BulletAttack");
		for (int64_t i = 0; i < bullets; i++)
		{
			// The two draws sit in separate statements because C++ leaves the order of operands in
			// a subtraction open, and swapping them would flip the sign of the spread.
			const int a = Byte(pr_cbullet);
			const int b = Byte(pr_cbullet);
			// The difference runs from -255 to 255 and small values are likelier, so a bullet
			// strays at most about 5.6 degrees (255 * 360 / 16384) to either side.
			const double angle = self->angle + (a - b) * (360.0 / 16384);
			// Gives 3, 6, 9, 12 or 15. A byte of 7 leaves remainder 2, hence 9.
			const int damage = 3 * (Byte(pr_cbullet) % 5 + 1);
			self->LineAttackByPuffName(angle, MissileRange, slope, damage, NAME_Hitscan, NAME_BulletPuff);
		}
	}

	// ---- A_SpawnProjectile ----

	enum
	{
		// The lowest two bits are read together as an aim mode from 0 to 3, not as separate
		// switches. Mode 3 matches neither named mode and is handled like mode 0.
		CMF_AIMOFFSET = 1,
		CMF_AIMDIRECTION = 2,
		CMF_TRACKOWNER = 4,
		CMF_CHECKTARGETDEAD = 8,
		CMF_ABSOLUTEPITCH = 16,
		CMF_OFFSETPITCH = 32,
		CMF_SAVEPITCH = 64,
		CMF_ABSOLUTEANGLE = 128,
		CMF_BADPITCH = 256,
	};

	// With CMF_TRACKOWNER the class default counts too, so an actor that has lost its own missile
	// flag is still treated as a missile.
	bool CountsAsMissile(const AActor *actor, int flags)
	{
		if (actor->flags & AF1_MISSILE) return true;
		if (!(flags & CMF_TRACKOWNER)) return false;
		const AActor *defaults = DefaultsOf(actor);
		return defaults != nullptr && (defaults->flags & AF1_MISSILE);
	}

	// Who fired the first missile of a chain of missiles firing missiles. Missiles naming each
	// other in a ring stop where the ring closes, when the walk meets the one that trails it at
	// half its pace.
	AActor *MissileOwner(AActor *self, int flags)
	{
		// Follows `target` from missile to missile and stops at the first actor that does not
		// count as one, or at the last missile if its target is gone. The trailing pointer only
		// revisits actors the walk has passed. An actor that targets itself ends the loop on the
		// first step.
		AActor *owner = self, *trailing = self;
		bool trailingMoves = false;
		while (CountsAsMissile(owner, flags))
		{
			AActor *next = AActor::Checked(owner->target);
			if (next == nullptr) break;
			owner = next;
			if (trailingMoves) trailing = AActor::Checked(trailing->target);
			trailingMoves = !trailingMoves;
			if (owner == trailing) break;
		}
		return owner;
	}

	// Runs in a fixed order: pick the aim, spawn the missile for the aim mode, rewrite its
	// velocity from pitch and angle, settle owner and tracer, and finally check the spawn spot.
	// Gives null when nothing was spawned or the missile did not survive.
	AActor *Actor_A_SpawnProjectile(AActor *self, PClassInfo *missiletype, double spawnheight,
	                                double spawnofs_xy, double angle, int flags, double pitch, int ptr)
	{
		AActor *aim = SelectFrom(self, ptr);
		const int aimmode = flags & 3;
		// Only the direction mode can fire without an actor to aim at. With CMF_CHECKTARGETDEAD
		// the shooter falls back to its see state, except for a monster with no health left, which
		// must not be pulled out of its death.
		if (aim == nullptr && aimmode != CMF_AIMDIRECTION)
		{
			if ((flags & CMF_CHECKTARGETDEAD) && self->SeeState != nullptr &&
			    (self->health > 0 || !(self->flags3 & AF3_ISMONSTER)))
				self->SetState(self->SeeState);
			return nullptr;
		}
		if (missiletype == nullptr || self->Level == nullptr) return nullptr;
		if (!AllFinite(spawnheight, spawnofs_xy, angle, pitch)) return nullptr;

		// The right-hand side is the facing minus 90 degrees. An actor facing 90 has its side at
		// 0, so a spawnofs_xy of 10 moves the start 10 along +X.
		const double side = self->angle - 90;
		const DVector2 at = OffsetPositionThroughPortals(
		    self->Level, DVector2(self->pos.X, self->pos.Y),
		    DVector2(spawnofs_xy * AngleCos(side), spawnofs_xy * AngleSin(side)));
		const double height = self->pos.Z + spawnheight + FloatBobOffset(self);

		AActor *missile = nullptr;
		if (aimmode == CMF_AIMOFFSET)
		{
			// The shooter stays where it is here; only the missile's start is offset.
			missile = P_SpawnMissileXYZ(DVector3(at.X, at.Y, height), self, aim, missiletype, false);
		}
		else if (aimmode == CMF_AIMDIRECTION)
		{
			// The actor moves sideways but keeps its own Z, because the height is passed
			// separately.
			FTemporaryMove moved(self, DVector3(at.X, at.Y, self->pos.Z));
			missile = self->SpawnMissileAngleZSpeed(height, missiletype, self->angle, 0,
			                                        AActor::GetDefaultSpeed(missiletype), self, false);
			// Forces the pitch block below to run, so the script's pitch decides the vertical
			// speed in this mode even when no pitch flag was given.
			flags |= CMF_ABSOLUTEPITCH;
		}
		else
		{
			const double crouch = self->player != nullptr ? self->player->crouchoffset : 0;
			// The shooter moves along with the start, so the sideways offset does not change the
			// line between the two. `self->pos.Z + 32` below is read after this move: with Z 0, a
			// spawnheight of 50 and no crouch or bobbing, the actor is held at 18 and the missile
			// starts at 50.
			FTemporaryMove moved(self, DVector3(at.X, at.Y, height + crouch - 32));
			missile =
			    P_SpawnMissileXYZ(DVector3(at.X, at.Y, self->pos.Z + 32), self, aim, missiletype, false);
		}
		if (missile == nullptr || missile->IsDestroyed()) return nullptr;

		double hspeed;
		// Rebuilds the velocity from the missile's Speed, split by pitch. Without these flags the
		// vertical speed from the spawn stays and only the horizontal part is turned.
		if (flags & (CMF_ABSOLUTEPITCH | CMF_OFFSETPITCH))
		{
			// Adds the pitch the missile was spawned with. VectorAngle is positive for upward
			// flight while pitch is positive downward, hence the minus; CMF_BADPITCH reverses the
			// convention in both places.
			if (flags & CMF_OFFSETPITCH)
			{
				const double own =
				    VectorAngle(DVector2(missile->Vel.X, missile->Vel.Y).Length(), missile->Vel.Z);
				pitch += (flags & CMF_BADPITCH) ? own : -own;
			}
			const double speed = missile->Speed;
			// At speed 20 a pitch of 30 gives a vertical speed of -10 and a horizontal one of
			// about 17.3; with CMF_BADPITCH the same pitch climbs at +10.
			missile->Vel.Z = (flags & CMF_BADPITCH) ? AngleSin(pitch) * speed : -AngleSin(pitch) * speed;
			// The absolute value keeps a pitch beyond 90 degrees from turning the missile
			// backwards.
			hspeed = std::fabs(AngleCos(pitch) * speed);
		}
		else
		{
			hspeed = DVector2(missile->Vel.X, missile->Vel.Y).Length();
		}
		// Stores the pitch as worked out above, including the missile's own part under
		// CMF_OFFSETPITCH.
		if (flags & CMF_SAVEPITCH) missile->pitch = pitch;
		missile->angle = (flags & CMF_ABSOLUTEANGLE) ? angle : missile->angle + angle;
		missile->Vel.X = AngleCos(missile->angle) * hspeed;
		missile->Vel.Y = AngleSin(missile->angle) * hspeed;

		// A missile fired by a missile is credited to whoever began the chain. A homing one takes
		// over its parent's tracer if the parent homes too.
		if (CountsAsMissile(self, flags))
		{
			missile->target = MissileOwner(self, flags);
			if ((self->flags2 & AF2_SEEKERMISSILE) && (missile->flags2 & AF2_SEEKERMISSILE))
				missile->tracer = AActor::Checked(self->tracer);
		}
		else if (missile->flags2 & AF2_SEEKERMISSILE)
		{
			// Homing follows the shooter's target, which need not be the actor that `ptr` chose
			// for aiming.
			missile->tracer = AActor::Checked(self->target);
		}

		// Must follow the owner step above, since it reads the final `target`. Players are stored
		// as index plus one, so player 0 becomes 1 and 0 means no player.
		if (missile->flags4 & AF4_SPECTRAL)
		{
			AActor *owner = AActor::Checked(missile->target);
			if (owner != nullptr && owner->player != nullptr)
				missile->FriendPlayer = uint8_t(owner->player - players + 1);
			else
				missile->FriendPlayer = 0;
		}
		missile->CheckMissileSpawn(self->radius);
		return missile->IsDestroyed() ? nullptr : missile;
	}

	// ---- A_SeekerMissile ----

	enum
	{
		SMF_LOOK = 1,
		SMF_PRECISE = 2,
		SMF_CURSPEED = 4,
	};

	// Both angles are held to 0 to 90 degrees before they reach SeekTracer. With SMF_LOOK the
	// missile also finds and drops its own tracer; without it the result is ignored and the tracer
	// stays.
	void Actor_A_SeekerMissile(AActor *self, int threshold, int maxturn, int flags, int chance, int distance)
	{
		const double thresh = std::clamp(threshold, 0, 90);
		const double turn = std::clamp(maxturn, 0, 90);
		if (flags & SMF_LOOK)
		{
			// The random draw happens only while there is no tracer, so a missile already homing
			// uses up no numbers.
			if (AActor::Checked(self->tracer) == nullptr && Byte(pr_seekermissile) < chance)
				self->tracer = self->RoughMonsterSearch(distance, true, false, 0);
			// A tracer that could not be followed is cleared, which lets the next call search
			// again.
			if (!self->SeekTracer((flags & SMF_PRECISE) != 0, (flags & SMF_CURSPEED) != 0, thresh, turn))
				self->tracer = nullptr;
			return;
		}
		self->SeekTracer((flags & SMF_PRECISE) != 0, (flags & SMF_CURSPEED) != 0, thresh, turn);
	}

	// A null result means keep firing, a state means break off. A chance of 40 skips the target
	// checks in 40 of 256 calls; otherwise firing goes on only at a living target in sight, and
	// not when HitFriend reports a friend.
	FState *Actor_A_MonsterRefire(AActor *self, int chance, int label)
	{
		FState *state = PClassInfo::FindStateByLabelIndex(label, self->GetClass(), false);
		self->FaceTarget();
		if (Byte(pr_monsterrefire) < chance) return nullptr;
		AActor *target = AActor::Checked(self->target);
		if (target != nullptr && !self->HitFriend() && target->health > 0 &&
		    CheckSight(self, target, SF_SEEPASTBLOCKEVERYTHING | SF_SEEPASTSHOOTABLELINES))
			return nullptr;
		return state;
	}

	enum
	{
		RDSF_BFGDAMAGE = 1,
	};

	// Hurts the actor in `target`, less the farther it is from this one, and lets an optional
	// flash choose the damage type and flags.
	void Actor_A_RadiusDamageSelf(AActor *self, int damage, double distance, int flags, PClassInfo *flashtype)
	{
		AActor *target = AActor::Checked(self->target);
		if (target == nullptr || self->Level == nullptr) return;
		const double d = OffsetBetween(self, target).Length();
		// Written as a negated comparison so that a distance that is not a number is refused too.
		// Past this line `distance` is above zero, which the division needs.
		if (!(distance > d)) return;
		// Linear falloff: 128 damage over a distance of 1024 at 256 units loses 32 and leaves 96.
		const int64_t n = int64_t(damage) - SaturateDouble(double(damage) * d / distance);
		int64_t amount = n;
		// The reduced amount becomes a number of draws, 1 to 8 points apiece: 96 draws give
		// between 96 and 768.
		if (flags & RDSF_BFGDAMAGE)
		{
			amount = 0;
			const int64_t draws = BoundedCount(n, "A_RadiusDamageSelf");
			for (int64_t i = 0; i < draws; i++)
				amount += (Byte(pr_bfgselfdamage) & 7) + 1;
		}
		const int dealtAmount = SaturateInt(amount);
		FName type = NAME_BFGSplash;
		int dmgflags = 0;
		if (flashtype != nullptr)
		{
			// Appears a quarter of the way up the target. If it is gone right after spawning, the
			// splash type and empty flags above stand.
			AActor *flash = AActor::Spawn(
			    self->Level, flashtype,
			    DVector3(target->pos.X, target->pos.Y, target->pos.Z + target->Height / 4), true);
			if (flash != nullptr && !flash->IsDestroyed())
			{
				if (flash->flags5 & AF5_PUFFGETSOWNER) flash->target = AActor::Checked(self->target);
				type = flash->DamageType;
				if (flash->flags7 & AF7_FOILBUDDHA) dmgflags |= FoilBuddha;
				if (flash->flags3 & AF3_FOILINVUL) dmgflags |= FoilInvulnerable;
			}
		}
		const int dealt = target->CallDamageMobj(self, target, dealtAmount, type, dmgflags, 0);
		target->TraceBleed(dealt > 0 ? dealt : dealtAmount, self);
	}

	// ---- A_WolfAttack ----

	enum
	{
		WAF_NORANDOM = 1,
		WAF_USEPUFF = 2,
	};

	// Without sight the action ends before the sound. Otherwise it draws against a hit chance,
	// works out the damage on a hit, and plays the sound whether or not it hit.
	void Actor_A_WolfAttack(AActor *self, int flags, int sound, double snipe, int maxdamage, int blocksize,
	                        int pointblank, int longrange, double runspeed, PClassInfo *pufftype)
	{
		AActor *target = AActor::Checked(self->target);
		if (target == nullptr || self->Level == nullptr) return;
		if (!CheckSight(self, target, 0)) return;
		self->FaceTarget();

		const DVector2 fromTarget = Vec2To(target, self);
		// The direction from the target back to the shooter; it serves the dodge test, the impact
		// point and the blood.
		const double a = VectorAngle(fromTarget.X, fromTarget.Y);
		// The target counts as dodging when it can see the shooter and faces within about 21.3
		// degrees of it.
		const bool dodging =
		    CheckSight(target, self, 0) && std::fabs(NormalizedAngle(target->angle - a)) < 30. * 256 / 360;
		const DVector2 toTarget = Vec2To(self, target);
		// Counted in blocks, as the point-blank and long-range distances are: their defaults of
		// 2 and 4 would otherwise quarter every shot past a few units.
		const double blocks = std::max(std::fabs(toTarget.X), std::fabs(toTarget.Y)) * snipe / blocksize;

		// `runspeed` is compared with the square of the target's velocity: a value of 160
		// separates targets slower and faster than about 12.6 units per tic.
		int64_t hitchance = runspeed > target->Vel.LengthSquared() ? 256 : 160;
		// At 4 blocks a slow target that dodges leaves 256 - 64 = 192, one that does not leaves
		// 224. The result may drop below zero, which simply never hits.
		hitchance -= int64_t(dodging ? 16 : 8) * SaturateDouble(blocks);
		int chance = SaturateInt(hitchance);

		if ((!(self->flags6 & AF6_SEEINVISIBLE) || (self->flags9 & AF9_SHADOWAIM)) &&
		    ((target->flags & AF1_SHADOW) || (self->flags9 & AF9_DOSHADOWBLOCK)))
		{
			// Either cause quarters the chance once, so 192 becomes 48 even for a shadowy target
			// behind a blocker.
			AActor *blocker = FindShadowBlocker(
			    self, target, DVector3(self->pos.X, self->pos.Y, self->pos.Z + self->Height / 2));
			if ((target->flags & AF1_SHADOW) || blocker != nullptr) chance >>= 2;
		}

		if (Byte(pr_cbullet) < chance)
		{
			// The point on the target's edge that faces the shooter, so puff and blood appear on
			// the near side.
			const DVector2 rim = OffsetPositionThroughPortals(
			    self->Level, DVector2(target->pos.X, target->pos.Y),
			    DVector2(target->radius * AngleCos(a), target->radius * AngleSin(a)));
			const DVector3 hit(rim.X, rim.Y, target->pos.Z + target->Height / 2);

			int damage;
			if (flags & WAF_NORANDOM)
				damage = maxdamage;
			else
			{
				// No maximum leaves nothing to deal: the draw is still taken.
				const int roll = Byte(pr_cbullet);
				// A roll of 200 with a maximum of 64 gives 200 % 64 + 1 = 9. One byte cannot deal
				// more than 256, however large the maximum.
				damage = maxdamage != 0 ? roll % maxdamage + 1 : 0;
			}
			// The halvings add up: with limits of 2 and 4, a damage of 40 becomes 20 at 3 blocks
			// and 10 at 5.
			if (blocks >= pointblank) damage >>= 1;
			if (blocks >= longrange) damage >>= 1;

			bool spawnblood =
			    !(target->flags & AF1_NOBLOOD) && !(target->flags2 & (AF2_INVULNERABLE | AF2_DORMANT));
			FName mod = NAME_None;
			if ((flags & WAF_USEPUFF) && pufftype != nullptr)
			{
				// The replacement class supplies the damage type and ghost flag, while SpawnPuff
				// below is given the class the script named.
				PClassInfo *replacement = pufftype->GetReplacement(self->Level);
				const auto *puff = reinterpret_cast<const AActor *>(replacement->Defaults);
				if (puff != nullptr)
				{
					mod = puff->DamageType;
					// Remembered before the ghost test clears spawnblood, so a shot passing
					// through a ghost leaves no puff; puffs are for targets that cannot bleed.
					const bool bleeds = spawnblood;
					if ((puff->flags2 & AF2_THRUGHOST) && (target->flags3 & AF3_GHOST))
					{
						damage = 0;
						spawnblood = false;
					}
					if (!bleeds) self->SpawnPuff(pufftype, hit, a, a, 0, 0);
				}
			}
			else if (target->flags3 & AF3_GHOST)
			{
				damage >>= 2;
			}
			if (damage != 0)
			{
				const int dealt = target->CallDamageMobj(self, self, damage, mod, NoKickback, 0);
				// The damage call may have destroyed the target, so this is asked before anything
				// is spawned on it.
				if (spawnblood && !target->IsDestroyed())
				{
					const int amount = dealt > 0 ? dealt : damage;
					target->SpawnBlood(hit, a, amount);
					target->TraceBleed(amount, self);
				}
			}
		}
		PlayWeaponSound(self, sound);
	}

	// ---- A_CustomRailgun ----

	enum
	{
		// Just the bits this code reads; the whole flag word is handed on to RailAttack.
		RGF_EXPLICITANGLE = 4,
		RGF_CENTERZ = 16,
	};

	// Adds a random error to the angle, and with AF9_SHADOWAIMVERT to the pitch, when the target
	// is a shadow or a blocker stands in the way. The start point is worked out solely for the
	// blocker search.
	void RailgunShadowAim(AActor *self, int flags, double spawnofs_xy, double spread_xy, double spawnofs_z)
	{
		const double side = self->angle + spread_xy - 90;
		const DVector2 at = OffsetPositionThroughPortals(
		    self->Level, DVector2(self->pos.X, self->pos.Y),
		    DVector2(spawnofs_xy * AngleCos(side), spawnofs_xy * AngleSin(side)));
		double z = self->pos.Z + self->Height / 2 - self->FloatSpeed + spawnofs_z - self->Floorclip;
		if (flags & RGF_CENTERZ)
			z += 8;
		else if (self->player != nullptr)
		{
			static const FName nameAttackZOffset("AttackZOffset");
			z += ActorScriptDouble(self, nameAttackZOffset, 8) * self->player->crouchfactor;
		}
		const DVector3 start(at.X, at.Y, z);
		const bool seesAll = (self->flags6 & AF6_SEEINVISIBLE) && !(self->flags9 & AF9_SHADOWAIM);

		double penalty;
		if (AActor *target = AActor::Checked(self->target))
		{
			penalty = target->ShadowPenaltyFactor;
			if (seesAll) return;
			if (!(target->flags & AF1_SHADOW) && !(self->flags9 & AF9_DOSHADOWBLOCK)) return;
			// A blocker's factor takes precedence over the target's own, which counts only if the
			// target itself is a shadow.
			if (AActor *blocker = FindShadowBlocker(self, target, start))
				penalty = blocker->ShadowPenaltyFactor;
			else if (!(target->flags & AF1_SHADOW))
				return;
		}
		else
		{
			if (!(self->flags9 & AF9_DOSHADOWBLOCK) || seesAll) return;
			AActor *blocker = FindShadowBlocker(self, nullptr, start);
			if (blocker == nullptr) return;
			penalty = blocker->ShadowPenaltyFactor;
		}
		const int d1 = Byte(pr_crailgun);
		const int d2 = Byte(pr_crailgun);
		// The largest error is about 44.8 degrees (255 * 0.17578125) before the two factors scale
		// it.
		self->angle += (d1 - d2) * 0.17578125 * self->ShadowAimFactor * penalty;
		if (self->flags9 & AF9_SHADOWAIMVERT)
		{
			const int d3 = Byte(pr_crailgun);
			const int d4 = Byte(pr_crailgun);
			self->pitch += (d3 - d4) * 0.17578125 * self->ShadowAimFactor * penalty;
		}
	}

	// Points the actor at its target, led by the target's velocity times `lead`.
	void AimRailAt(AActor *self, AActor *target, double lead)
	{
		self->angle = AngleTo(self, target);
		FTranslatedLineTarget found;
		self->pitch = self->AimLineAttack(self->angle, MissileRange, &found, 60, 0, target);
		// With no actor found by the aiming trace, the pitch runs from middle to middle, negated
		// because pitch is positive downward.
		if (found.linetarget == nullptr)
		{
			const DVector2 to = Vec2To(self, target);
			const double dz =
			    target->Height / 2 + target->pos.Z - (self->Height / 2 + self->pos.Z) - self->Floorclip;
			self->pitch = -VectorAngle(to.Length(), dz);
		}
		// Only the angle is led; the pitch stays that of the direct line.
		const DVector2 led = Vec2To(self, target) - DVector2(target->Vel.X, target->Vel.Y) * lead;
		self->angle = VectorAngle(led.X, led.Y);
	}

	// Aims by turning and sometimes moving the actor itself, fires, then restores position and
	// pitch. The angle is not simply restored: an aimed shot leaves the actor facing its target.
	void Actor_A_CustomRailgun(AActor *self, int damage, int spawnofs_xy, int color1, int color2, int flags,
	                           int aim, double maxdiff, PClassInfo *pufftype, double spread_xy,
	                           double spread_z, double range, int duration, double sparsity,
	                           double driftspeed, PClassInfo *spawnclass, double spawnofs_z, int spiraloffset,
	                           int, double lead)
	{
		if (self->Level == nullptr || !AllFinite(spread_xy, spread_z, range, spawnofs_z, lead)) return;
		const DVector3 savedPos = self->pos;
		const double savedAngle = self->angle, savedPitch = self->pitch;
		double offset = spawnofs_xy;
		double keptAngle = savedAngle;

		if (aim == 0)
		{
			if (self->flags & AF1_STEALTH) self->visdir = 1;
			self->flags &= ~AF1_AMBUSH;
			self->pitch = self->AimLineAttack(self->angle, MissileRange, nullptr, 60);
		}
		else
		{
			AActor *target = AActor::Checked(self->target);
			// Leaves before anything on the actor has changed, so there is nothing to restore.
			if (target == nullptr) return;
			if (self->flags & AF1_STEALTH) self->visdir = 1;
			self->flags &= ~AF1_AMBUSH;
			AimRailAt(self, target, lead);
			// Taken before the second aiming and the shadow error, so neither shows in the actor's
			// final facing.
			keptAngle = self->angle;
			if (aim == 2)
			{
				// Mode 2 really moves the actor by the offset along its aim and aims again from
				// there. The offset is then zeroed, or RailAttack would apply it a second time.
				const DVector2 moved = OffsetPositionThroughPortals(
				    self->Level, DVector2(self->pos.X, self->pos.Y),
				    DVector2(offset * AngleCos(self->angle), offset * AngleSin(self->angle)));
				self->pos.X = moved.X;
				self->pos.Y = moved.Y;
				AimRailAt(self, target, lead);
				offset = 0;
			}
			RailgunShadowAim(self, flags, offset, spread_xy, spawnofs_z);
		}

		FRailParams p;
		if (flags & RGF_EXPLICITANGLE)
		{
			p.angleoffset = spread_xy;
			p.pitchoffset = spread_z;
		}
		else
		{
			// Four draws, taken one by one to fix their order. With a spread of 10, bytes of 200
			// and 98 give 10 * 102 / 255 = 4 degrees; the result stays within the spread on both
			// sides.
			const int b1 = Byte(pr_crailgun);
			const int b2 = Byte(pr_crailgun);
			const int b3 = Byte(pr_crailgun);
			const int b4 = Byte(pr_crailgun);
			p.angleoffset = spread_xy * (b1 - b2) / 255;
			p.pitchoffset = spread_z * (b3 - b4) / 255;
		}
		p.source = self;
		p.damage = damage;
		p.offset_xy = offset;
		p.offset_z = spawnofs_z;
		p.color1 = color1;
		p.color2 = color2;
		p.maxdiff = maxdiff;
		p.flags = flags;
		p.puff = pufftype;
		// A range of zero stands for 8192, and a sparsity of zero for 1.
		p.distance = range == 0 ? 8192 : range;
		p.duration = duration;
		p.sparsity = sparsity == 0 ? 1.0 : sparsity;
		p.drift = driftspeed;
		p.spawnclass = spawnclass;
		p.SpiralOffset = spiraloffset;
		p.limit = 0;
		self->RailAttack(&p);

		// Must come after RailAttack, which gets offsets in its parameters and the actor itself as
		// the source.
		self->pos = savedPos;
		self->pitch = savedPitch;
		self->angle = keptAngle;
	}
} // namespace

// A native's parameters after the actor must match the script method's in order and type, which is
// why A_CustomRailgun keeps an unnamed int before `lead`.
DEFINE_NATIVE_METHOD(AActor, A_CustomMeleeAttack, Actor_A_CustomMeleeAttack);
DEFINE_NATIVE_METHOD(AActor, A_CustomComboAttack, Actor_A_CustomComboAttack);
DEFINE_NATIVE_METHOD(AActor, A_BulletAttack, Actor_A_BulletAttack);
DEFINE_NATIVE_METHOD(AActor, A_SpawnProjectile, Actor_A_SpawnProjectile);
DEFINE_NATIVE_METHOD(AActor, A_SeekerMissile, Actor_A_SeekerMissile);
DEFINE_NATIVE_METHOD(AActor, A_MonsterRefire, Actor_A_MonsterRefire);
DEFINE_NATIVE_METHOD(AActor, A_RadiusDamageSelf, Actor_A_RadiusDamageSelf);
DEFINE_NATIVE_METHOD(AActor, A_WolfAttack, Actor_A_WolfAttack);
DEFINE_NATIVE_METHOD(AActor, A_CustomRailgun, Actor_A_CustomRailgun);
