// Auto-aim and the instant bullet: AimLineAttack over the aim walk (aimtrace.h), LineTrace and
// LineAttack over the world's line trace, the hitscan trace callback, the wall blood behind a
// hit and the damage a missile does to what it hits.
#include "simulation/actors/hitscan.h"

#include <algorithm>
#include <cmath>

#include "simulation/records/compatflags.h"
#include "simulation/actors/destructible.h"
#include "simulation/records/actor.h"
#include "simulation/actors/actorangles.h"
#include "simulation/actors/actorscriptfields.h"
#include "simulation/actors/actorsound.h"
#include "simulation/actors/actorspawn.h"
#include "simulation/actors/aimtrace.h"
#include "framework/console/cvars.h"
#include "simulation/actors/damage.h"
#include "simulation/world/decallibrary.h"
#include "framework/scriptruntime/objects/dobjtype.h"
#include "simulation/records/ffloor.h"
#include "simulation/records/levellocals.h"
#include "simulation/actors/portalqueries.h"
#include "framework/utility/random.h"
#include "simulation/records/mapgeometry.h"
#include "simulation/gamedata/mapinfo/levelinfo.h"
#include "simulation/actors/monsterai.h"
#include "simulation/records/player.h"
#include "framework/utility/printf.h"
#include "framework/scriptruntime/vm/vm.h"
#include "simulation/world/walldecals.h"
#include "simulation/records/dmflags.h"

// The setting decides about drawing and nothing else: P_TraceBleed takes its random numbers and
// runs its traces before it looks here, so clients with different values keep the same random
// state.
CVAR(Bool, cl_bloodsplats, true, CVF_Archive, "hits leave blood on the walls behind the victim");

namespace
{
	FNamedRNG pr_tracebleed("TraceBleed");
	FNamedRNG pr_checkthing("CheckThing");
	FNamedRNG pr_lineattack("LineAttack");
	// Made with the program, not on the first spoiled aim, so that every game seeds it and every
	// savegame carries it.
	FNamedRNG pr_shadow("VerticalShadowAim");

	constexpr int SPECIAL_LINE_HORIZON = 9;
	constexpr uint32_t WEAPONFLAG_NOAUTOAIM = 0x4000;

	// A null class gives null defaults, so callers test the one pointer and need not ask about the
	// class as well.
	const AActor *DefaultsOf(PClassInfo *cls)
	{
		return cls != nullptr ? reinterpret_cast<const AActor *>(cls->Defaults) : nullptr;
	}

	uint32_t GameRule(const FName &name)
	{
		return uint32_t(GameRuleInt(name));
	}

	bool NoAutoaimRule()
	{
		static const FName nameDmflags2("dmflags2");
		return (GameRule(nameDmflags2) & DF2_NOAUTOAIM) != 0;
	}

	uint32_t WeaponFlagsOf(AActor *weapon)
	{
		static const FName nameWeaponFlags("WeaponFlags");
		// The symbol is looked up first so that a weapon whose class has no such field reads as
		// having no flags set, instead of reaching the dereference below.
		PSymbol *sym = weapon->GetClass()->FindSymbol(nameWeaponFlags, true);
		if (sym == nullptr || !sym->IsKindOf(RUNTIME_CLASS(PField))) return 0;
		return *static_cast<uint32_t *>(weapon->GetScriptVariable(nameWeaponFlags, nullptr));
	}

	// Null means either no player or no weapon in hand; callers treat both alike and fall back to
	// the actor itself.
	AActor *ReadyWeaponOf(AActor *actor)
	{
		return actor->player != nullptr ? AActor::Checked(actor->player->ReadyWeapon) : nullptr;
	}

	// Angles are in degrees and a positive pitch looks down, hence the minus on Z. Angle 90 with
	// pitch 30 gives about (0, 0.866, -0.5). The result has length 1, so a trace distance along it
	// is in map units.
	DVector3 Direction(double angle, double pitch)
	{
		const double pc = AngleCos(pitch);
		return DVector3(pc * AngleCos(angle), pc * AngleSin(angle), -AngleSin(pitch));
	}

	// The start moved by a forward and a sideways offset: along the angle (side to the right)
	// unless the offsets are absolute.
	DVector2 OffsetStart(const AActor *actor, double angle, double forward, double side, bool absolute)
	{
		DVector2 at(actor->pos.X, actor->pos.Y);
		if (forward == 0 && side == 0) return at;
		const bool portals = actor->Level != nullptr && actor->Level->PortalBlockmap.hasLinkedPortals;
		// A start moved past a linked portal lies beyond it; elsewhere the sum is made as it
		// always was, to the bit.
		if (absolute)
		{
			if (portals) return OffsetPositionThroughPortals(actor, DVector2(forward, side));
			return DVector2(at.X + forward, at.Y + side);
		}
		// Facing angle 90 (c = 0, s = 1), forward 10 and side 4 add 4 to X and 10 to Y: ahead is
		// +Y and the right hand is +X.
		const double c = AngleCos(angle), s = AngleSin(angle);
		if (portals)
			return OffsetPositionThroughPortals(actor,
			                                    DVector2(forward * c + side * s, forward * s - side * c));
		return DVector2(at.X + forward * c + side * s, at.Y + forward * s - side * c);
	}

	// Where a shot starts: the offsets as an absolute position, or the actor's spot moved by
	// them at `baseZ` + `sz`.
	DVector3 ShotStart(const AActor *actor, double angle, double forward, double side, double sz,
	                   bool absPosition, bool absOffset, double baseZ)
	{
		// With an absolute position `sz` is itself the world height; neither the actor's position
		// nor `baseZ` enters into it.
		if (absPosition) return DVector3(forward, side, sz);
		const DVector2 xy = OffsetStart(actor, angle, forward, side, absOffset);
		return DVector3(xy.X, xy.Y, baseZ + sz);
	}

	// Vertical shadow aim: the pitch spoiled by a shadowy target or a shadow blocker.
	void VerticalShadowAim(AActor *shooter, AActor *target, FTranslatedLineTarget &result,
	                       double &pitchResult, bool found)
	{
		// Players are never spoiled here, and other shooters need the vertical flag. The early
		// returns also take no random numbers, so dropping or reordering a test shifts the
		// pr_shadow sequence.
		if (shooter->player != nullptr || !(shooter->flags9 & AF9_SHADOWAIMVERT)) return;
		if ((shooter->flags6 & AF6_SEEINVISIBLE) && !(shooter->flags9 & AF9_SHADOWAIM)) return;
		AActor *other = target != nullptr ? target : result.linetarget;
		const DVector3 eye(shooter->pos.X, shooter->pos.Y, shooter->AttackZ());
		double penalty = 0;
		if (other != nullptr)
		{
			// A target that is not shadowy can still spoil the aim, but then the shooter must have
			// AF9_DOSHADOWBLOCK and a blocker must be found. For a shadowy target a blocker in
			// between is looked for too, and its penalty factor goes before the target's own.
			if (!(other->flags & AF1_SHADOW) && !(shooter->flags9 & AF9_DOSHADOWBLOCK)) return;
			if (AActor *blocker = FindShadowBlocker(shooter, other, eye))
				penalty = blocker->ShadowPenaltyFactor;
			else if (other->flags & AF1_SHADOW)
				penalty = other->ShadowPenaltyFactor;
			else
				return;
		}
		else
		{
			// With nobody to aim at, the blocker is searched for along the shooter's own facing.
			if (!(shooter->flags9 & AF9_DOSHADOWBLOCK)) return;
			AActor *blocker = FindShadowBlocker(shooter, nullptr, eye);
			if (blocker == nullptr) return;
			penalty = blocker->ShadowPenaltyFactor;
		}
		// Two statements, because C++ does not fix the order in which the operands of one
		// subtraction are evaluated. The difference runs from -255 to 255 and favours small
		// values; with both factors at 1 that is at most about 28.3 degrees, and draws of 200 and
		// 100 give about 11.1.
		const int d1 = RandomByte(pr_shadow);
		const int d2 = RandomByte(pr_shadow);
		const double value = (d1 - d2) * 0.110890625 * shooter->ShadowAimFactor * penalty;
		if (found)
		{
			// The value replaces the aimed pitch and is not added to it; a zero leaves the aim as
			// it was. When no target was found the shooter's own pitch is written instead, and
			// `pitchResult` keeps the pitch from before the call.
			if (value != 0) pitchResult = value;
		}
		else
			shooter->pitch = value;
	}

	// The blood decal of one wall-blood trace, in the bleeder's blood colour at half strength
	// (marked as a set colour, so that black blood still counts as one) and its translation.
	void PlaceBloodDecal(const FTraceResults &res, AActor *victim, bool smear)
	{
		if (res.HitLine == nullptr) return;
		Side *wall = res.HitLine->sidedef[res.Side != 0 ? 1 : 0];
		if (wall == nullptr) return;
		uint32_t color = 0, translation = 0;
		if (victim->BloodColor != 0)
		{
			// The mask clears the lowest bit of each channel so that the shift cannot carry it
			// into the channel below: 0xff0301 becomes 0xfe0200, then 0x7f0100, and 0x17f0100 with
			// the mark.
			color = ((victim->BloodColor & 0xfefefe) >> 1) | 0x1000000;
			translation = uint32_t(victim->BloodTranslation.index());
		}
		DImpactDecal::CreateByName(victim->Level, smear ? "BloodSmear" : "BloodSplat", res.HitPos, wall,
		                           res.ffloor, color, translation);
	}

	// The victim's script virtual SpawnLineAttackBlood, when its class has one.
	void CallSpawnLineAttackBlood(AActor *victim, AActor *source, const DVector3 &pos, double angle,
	                              int damage, int actual)
	{
		static const FScriptHook hook("SpawnLineAttackBlood");
		VMFunction *func = ScriptVirtualOverride(victim, hook);
		if (func == nullptr) return;
		// The order is the script function's parameter list with the victim first as its self;
		// `damage` is what the attack asked for, `actual` what the victim took. Count and order
		// must change together with the script side.
		VMValue params[8] = {VMValue(static_cast<void *>(victim)),
		                     VMValue(static_cast<void *>(source)),
		                     VMValue(pos.X),
		                     VMValue(pos.Y),
		                     VMValue(pos.Z),
		                     VMValue(angle),
		                     VMValue(damage),
		                     VMValue(actual)};
		VMCall(func, params, 8, nullptr, 0);
	}

	// A duration of INT32_MIN rules poison out whatever the damage; a duration of zero does not.
	bool PoisonsWith(const AActor *defaults)
	{
		return defaults != nullptr && defaults->PoisonDamage > 0 && defaults->PoisonDuration != INT32_MIN;
	}

	// The poison values come from `defaults`, which for a puff is the class defaults.
	// DoMissileDamage passes the missile itself there, so its current values count.
	void Poison(AActor *victim, AActor *inflictor, AActor *source, const AActor *defaults)
	{
		victim->PoisonMobj(inflictor, source, defaults->PoisonDamage, defaults->PoisonDuration,
		                   defaults->PoisonPeriod, defaults->PoisonDamageType);
	}

	// The hitscan data of an attack with this puff class: ghosts, MTHRUSPECIES and SPECTRAL from
	// the class defaults; the pass-through flags only for ALLOWTHRUFLAGS puffs, whose species
	// and bits a puff spawned for the purpose reads.
	FHitscanTraceData HitscanData(AActor *shooter, PClassInfo *pufftype, const AActor *defaults)
	{
		FHitscanTraceData data;
		data.Caller = shooter;
		// Caller is already set, so an attack without a puff class still passes through friends
		// under the no-clip rule. The weapon's ghost flag, however, counts only when there is a
		// puff class.
		if (defaults == nullptr) return data;
		AActor *weapon = ReadyWeaponOf(shooter);
		data.hitGhosts =
		    (weapon != nullptr && (weapon->flags2 & AF2_THRUGHOST)) || (defaults->flags2 & AF2_THRUGHOST);
		data.MThruSpecies = (defaults->flags6 & AF6_MTHRUSPECIES) != 0;
		data.Spectral = (defaults->flags4 & AF4_SPECTRAL) != 0;
		if (defaults->flags7 & AF7_ALLOWTHRUFLAGS)
		{
			data.ThruSpecies = (defaults->flags6 & AF6_THRUSPECIES) != 0;
			data.ThruActors = (defaults->flags2 & AF2_THRUACTORS) != 0;
			// Species and bits are read from a live actor, so one is spawned at the shooter's spot
			// and destroyed again before the trace starts. Without a level there is no probe and
			// the fields keep their initial values.
			AActor *probe = shooter->Level != nullptr
			                    ? AActor::Spawn(shooter->Level, pufftype, shooter->pos, true)
			                    : nullptr;
			if (probe != nullptr)
			{
				data.PuffSpecies = probe->GetSpecies();
				data.UseThruBits = (probe->flags8 & AF8_ALLOWTHRUBITS) != 0;
				data.ThruBits = probe->ThruBits;
				probe->Destroy();
			}
		}
		return data;
	}
} // namespace

AActor *FindShadowBlocker(AActor *self, AActor *other, const DVector3 &from)
{
	if (self->Level == nullptr) return nullptr;
	DVector3 dir;
	double len = 65536;
	if (other != nullptr)
	{
		// Parallel to the line from foot to foot, whatever height the search starts at: the
		// script's shadow check looks the same way, so both find the same blocker.
		const DVector2 to = Vec2To(self, other);
		const DVector3 d(to.X, to.Y, other->pos.Z - self->pos.Z);
		len = d.Length();
		// Covers both actors standing on the same spot, where the division below would have no
		// direction to give; written as a negation, it catches a NaN length too.
		if (!(len > 0)) return nullptr;
		dir = d / len;
	}
	else
		dir = Direction(self->angle, self->pitch);
	AActor *found = nullptr;
	// The callback captures nothing, so it converts to a plain function pointer; the answer
	// travels out through `data`. Actors without the flag are skipped and the first one with it
	// ends the search.
	auto callback = [](FTraceResults &res, void *data) -> ETraceStatus
	{
		if (res.HitType != TRACE_HitActor) return TRACE_Stop;
		if (res.HitActor->flags9 & AF9_SHADOWBLOCK)
		{
			*static_cast<AActor **>(data) = res.HitActor;
			return TRACE_Stop;
		}
		return TRACE_Skip;
	};
	FTraceResults res;
	// The mask lets actors of all kinds reach the callback, since a blocker need not be shootable
	// or solid. Walls with ML_BLOCKEVERYTHING end the trace, so a blocker behind one does not
	// count.
	Trace(from, self->Level->PointInSector(from.X, from.Y), dir, len, 0xffffffffu, ML_BLOCKEVERYTHING, self,
	      res, 0, callback, &found);
	return found;
}

bool FreeLookAllowed(const AActor *actor)
{
	static const FName nameDmflags("dmflags");
	const uint32_t dmflags = GameRule(nameDmflags);
	// DF_NOFREELOOK wins over everything; DF_ALLOWFREELOOK merely lifts a ban set by the level.
	if (dmflags & DF_NOFREELOOK) return false;
	const bool levelForbids = actor->Level != nullptr && (actor->Level->flags & LEVEL_FREELOOK_NO);
	return !levelForbids || (dmflags & DF_ALLOWFREELOOK);
}

bool AutoaimTurnedOff(const AActor *shooter)
{
	if (shooter->player == nullptr) return false;
	const double setting = PlayerAutoaim(shooter->player);
	// A setting from 0 to 0.5 counts as off. A negative one does not, because AimLineAttack reads
	// it as the full range.
	return NoAutoaimRule() || (setting >= 0 && setting <= 0.5);
}

bool ReadyWeaponRefusesAutoaim(AActor *shooter)
{
	AActor *weapon = ReadyWeaponOf(shooter);
	return weapon != nullptr && (WeaponFlagsOf(weapon) & WEAPONFLAG_NOAUTOAIM);
}

double PlayerAutoaim(const player_t *player)
{
	// The index comes from the pointer's place in `players`, so the argument must point into that
	// array. An index out of range or a missing variable yields 35, the widest range AimLineAttack
	// grants.
	const ptrdiff_t n = player - players;
	FBaseCVar *var = n >= 0 && n < MAXPLAYERS ? GetCVar(int(n), "autoaim") : nullptr;
	return var != nullptr ? double(var->GetValueAs(CVAR_Float).Float) : 35.0;
}

bool IsNoClipFriend(AActor *a, AActor *b)
{
	static const FName nameDmflags3("dmflags3");
	// `mo == b` leaves out a body whose player now controls another one. Only `b` is tested for
	// being a player, so a caller that wants a player on both sides must test `a` itself, as
	// HitscanTraceFilter does.
	return (GameRule(nameDmflags3) & DF3_NOPLAYERCLIP) && b->player != nullptr && b->player->mo == b &&
	       a->isFriend(b);
}

// TRACE_Skip lets the shot fly on through the actor, TRACE_Stop makes it the hit. Expects
// `userdata` to be a filled FHitscanTraceData, as LineAttack and PickActorOnLine supply.
ETraceStatus HitscanTraceFilter(FTraceResults &res, void *userdata)
{
	if (res.HitType != TRACE_HitActor) return TRACE_Stop;
	const auto *data = static_cast<const FHitscanTraceData *>(userdata);
	AActor *th = res.HitActor;
	// Passes all actors at once, so none of the tests below matter when it is set.
	if (data->ThruActors) return TRACE_Skip;
	if ((th->flags4 & AF4_SPECTRAL) && !data->Spectral) return TRACE_Skip;
	// Here the victim is compared with the shooter's species; the ThruSpecies test below compares
	// it with the puff's. A shot can have either, both or neither.
	if (data->MThruSpecies && data->Caller != nullptr && th->GetSpecies() == data->Caller->GetSpecies())
		return TRACE_Skip;
	if (data->ThruSpecies && th->GetSpecies() == data->PuffSpecies) return TRACE_Skip;
	if (data->hitGhosts && (th->flags3 & AF3_GHOST)) return TRACE_Skip;
	if (data->UseThruBits && (th->ThruBits & data->ThruBits)) return TRACE_Skip;
	if (data->Caller != nullptr && data->Caller->player != nullptr && IsNoClipFriend(data->Caller, th))
		return TRACE_Skip;
	return TRACE_Stop;
}

// Half the height plus 8, lowered by the floor clip: an unclipped monster 56 high at Z 0 fires
// from 36. For a player the script field replaces the 8 and shrinks with crouching, so an offset
// of 8 at a crouch factor of 0.5 adds 4.
double AActor::AttackZ() const
{
	double z = pos.Z + Height / 2 - Floorclip;
	if (player != nullptr)
	{
		static const FName nameAttackZOffset("AttackZOffset");
		z += ActorScriptDouble(const_cast<AActor *>(this), nameAttackZOffset, 8) * player->crouchfactor;
	}
	else
		z += 8;
	return z;
}

// Returns the pitch to fire at: that of the target found, or the actor's own when there is none,
// so the result alone does not tell whether something was hit. `pLineTarget` tells it by a null
// linetarget. A `vrange` of 0 asks for the range to be chosen here.
double AActor::AimLineAttack(double angle, double distance, FTranslatedLineTarget *pLineTarget, double vrange,
                             int flags, AActor *target, AActor *friender)
{
	if (player == nullptr)
	{
		if (vrange == 0) vrange = 35;
	}
	else if (vrange == 0)
	{
		AActor *weapon = ReadyWeaponOf(this);
		// A player who may not look up or down gets the full 35 degrees whatever his own setting
		// or weapon says, for he cannot raise or lower the shot himself.
		if (!FreeLookAllowed(this))
			vrange = 35;
		else if ((weapon != nullptr && (WeaponFlagsOf(weapon) & WEAPONFLAG_NOAUTOAIM) &&
		          !(flags & ALF_NOWEAPONCHECK)) ||
		         NoAutoaimRule())
			vrange = 0.5;
		else
		{
			const double setting = PlayerAutoaim(player);
			// Settings of 50 and -1 both become 35, 20 stays 20 and 0 becomes 0.5. The range never
			// falls to 0, so even without autoaim a target right in the line of fire can be found.
			vrange = (setting > 35 || setting < 0) ? 35 : setting < 0.5 ? 0.5 : setting;
		}
	}

	AimTrace aim;
	aim.aimpitch = pitch;
	aim.attackrange = distance;
	aim.shootz = AttackZ();
	aim.limitz = aim.shootz;
	aim.shootthing = this;
	aim.friender = friender != nullptr ? friender : this;
	aim.aimtarget = target;
	// Up is negative, so the top of the window is the smaller number: pitch 0 with a range of 35
	// searches from -35 to 35.
	aim.toppitch = pitch - vrange;
	aim.bottompitch = pitch + vrange;
	aim.flags = flags;
	aim.lastsector = CurSector;
	aim.startpos = pos;
	aim.aimtrace = DVector2(AngleCos(angle) * distance, AngleSin(angle) * distance);
	// AimTraverse fills three candidates in `aim`. With no distance it is not called and the
	// actor's own pitch is used.
	if (distance > 0) AimTraverse(aim);

	// A proper target goes first, then thing_other, and a friend last. The last may be empty as
	// well, which then stands for no target.
	const FAimResult &best = aim.linetarget.linetarget != nullptr    ? aim.linetarget
	                         : aim.thing_other.linetarget != nullptr ? aim.thing_other
	                                                                 : aim.thing_friend;
	FTranslatedLineTarget result;
	result.linetarget = best.linetarget;
	result.SourceAngle = best.angleFromSource;
	result.AttackAngle = best.attackAngleFromSource;
	result.unlinked = best.unlinked;
	double pitchResult = best.linetarget != nullptr ? best.pitch : pitch;
	VerticalShadowAim(this, target, result, pitchResult, best.linetarget != nullptr);
	if (pLineTarget != nullptr) *pLineTarget = result;
	return pitchResult;
}

ETraceStatus LineTraceFilter(FTraceResults &res, void *data)
{
	auto *s = static_cast<FLineTraceState *>(data);
	// Portal crossings reach this filter because LineTrace asks for them with TRACE_ReportPortals;
	// they are counted and the trace goes on.
	if (res.HitType == TRACE_CrossingPortal)
	{
		s->portals++;
		return TRACE_Skip;
	}
	if (res.HitType != TRACE_HitActor) return TRACE_Stop;
	if (s->flags & TRF_THRUACTORS) return TRACE_Skip;
	if ((s->flags & TRF_THRUSPECIES) && res.HitActor->GetSpecies() == s->self->GetSpecies())
		return TRACE_Skip;
	return TRACE_Stop;
}

bool AActor::LineTrace(double angle, double distance, double pitch, int flags, double sz,
                       double offsetforward, double offsetside, FLineTraceData *outdata)
{
	if (Level == nullptr) return false;
	const DVector3 direction = Direction(angle, pitch);
	// Height counts from the feet less the floor clip, not from AttackZ as in LineAttack, so the
	// same `sz` starts the two at different heights.
	const DVector3 start =
	    ShotStart(this, angle, offsetforward, offsetside, sz, (flags & TRF_ABSPOSITION) != 0,
	              (flags & TRF_ABSOFFSET) != 0, pos.Z - Floorclip);

	uint32_t actorMask = AF1_SHOOTABLE;
	if (flags & TRF_ALLACTORS) actorMask = 0xffffffffu;
	if (flags & TRF_SOLIDACTORS) actorMask |= AF1_SOLID;
	uint32_t wallMask = ML_BLOCKEVERYTHING | ML_BLOCKHITSCAN;
	if (flags & TRF_BLOCKUSE) wallMask |= ML_BLOCKUSE;
	// Adds the walls that would stop this actor's own movement. The parameter hides the member of
	// the same name, so the actor's flags must be read as `this->flags` in here.
	if (flags & TRF_BLOCKSELF)
	{
		const bool noblockFriends =
		    (this->flags & AF1_FRIENDLY) && Level != nullptr && (Level->compatflags & COMPATF_NOBLOCKFRIENDS);
		const bool blockMonsters = !(flags3 & AF3_NOBLOCKMONST) && !noblockFriends;
		if ((this->flags & AF1_MISSILE) || (BounceFlags & ABF_MBFBOUNCER))
			wallMask |= ML_BLOCKPROJECTILE;
		else
			wallMask |= ML_BLOCKING;
		if (blockMonsters) wallMask |= ML_BLOCKMONSTERS;
		if (player != nullptr || (flags8 & AF8_BLOCKASPLAYER)) wallMask |= ML_BLOCKING | ML_BLOCK_PLAYERS;
		if (this->flags & AF1_FLOAT) wallMask |= ML_BLOCK_FLOATERS;
	}
	// The removals come after all additions, so that a THRU flag wins over whatever was put into
	// the mask above.
	if (flags & TRF_THRUHITSCAN) wallMask &= ~ML_BLOCKHITSCAN;
	if (flags & TRF_THRUBLOCK) wallMask &= ~ML_BLOCKEVERYTHING;

	FLineTraceState state{this, flags, 0};
	const int traceFlags = TRACE_ReportPortals | ((flags & TRF_NOSKY) ? TRACE_NoSky : 0);
	FTraceResults res;
	const bool hit = Trace(start, Level->PointInSector(start.X, start.Y), direction, distance, actorMask,
	                       wallMask, this, res, traceFlags, LineTraceFilter, &state);
	// Filled on a miss too, with whatever the trace left in its results.
	if (outdata != nullptr)
	{
		*outdata = FLineTraceData();
		outdata->HitActor = res.HitActor;
		outdata->HitLine = res.HitLine;
		outdata->HitSector = res.HitSector;
		outdata->Hit3DFloor = res.ffloor;
		outdata->HitLocation = res.HitPos;
		outdata->HitDir = res.HitVector;
		outdata->Distance = res.Distance;
		outdata->HitType = res.HitType;
		outdata->NumPortals = state.portals - 2;
		outdata->HitTexture = res.HitTexture;
		if (res.HitType == TRACE_HitWall && res.HitLine != nullptr)
		{
			outdata->LineSide = res.Side;
			static const int parts[4] = {SIDE_MID, SIDE_TOP, SIDE_BOTTOM, SIDE_MID};
			// Both tables are indexed by the tier hit. `parts` picks the side's texture,
			// `lineparts` the number reported to the caller: 0 top, 1 middle, 2 bottom. Tier 1
			// thus reads SIDE_TOP and reports 0.
			static const int lineparts[4] = {1, 0, 2, 1};
			outdata->LinePart = lineparts[res.Tier & 3];
			const Side *side = nullptr;
			int part = parts[res.Tier & 3];
			// The edge of a 3D floor takes its texture from the first side of the floor's master
			// line, not from the line the trace met.
			if (res.Tier == TIER_FFloor && res.ffloor != nullptr && res.ffloor->master != nullptr)
			{
				side = res.ffloor->master->sidedef[0];
				part = (res.ffloor->flags & FF_UPPERTEXTURE)   ? SIDE_TOP
				       : (res.ffloor->flags & FF_LOWERTEXTURE) ? SIDE_BOTTOM
				                                               : SIDE_MID;
			}
			else
				side = res.HitLine->sidedef[res.Side & 1];
			outdata->HitTexture = side != nullptr ? side->GetTexture(part) : FTexHandle();
		}
		else if (res.HitType == TRACE_HitCeiling)
			outdata->SectorPlane = 1;
	}
	return hit;
}

namespace
{
	// The mark a bullet leaves on a wall: the shooter's (a player's: its weapon's), unless it
	// has none or the puff insists on its own.
	const FDecalBase *HitscanDecal(AActor *shooter, const AActor *puffDefaults)
	{
		AActor *weapon = ReadyWeaponOf(shooter);
		const FDecalBase *own = weapon != nullptr ? weapon->DecalGenerator : shooter->DecalGenerator;
		// A weapon without a usable mark does not fall back to its player's; the puff's is taken
		// instead. That one may be unusable too, which PlaceTraceDecal checks.
		if (puffDefaults != nullptr && (!IsDecalGenerator(own) || (puffDefaults->flags7 & AF7_FORCEDECAL)))
			return puffDefaults->DecalGenerator;
		return own;
	}
} // namespace

// Traces the shot, then handles a miss, hit geometry or a hit actor in turn. Null does not mean a
// miss: an ordinary bleeding victim gets no puff, so callers must learn about a hit from `victim`
// and `actualdamage`. With LAF_NOINTERACT an actor hit ends once the puff and `victim` are set,
// before poison, damage or blood.
AActor *AActor::LineAttack(double angle, double distance, double pitch, int damage, FName damageType,
                           PClassInfo *pufftype, int flags, FTranslatedLineTarget *victim, int *actualdamage,
                           double sz, double offsetforward, double offsetside)
{
	// The outputs are cleared ahead of the first return, so they hold no stale values on a miss.
	if (victim != nullptr) *victim = FTranslatedLineTarget();
	if (actualdamage != nullptr) *actualdamage = 0;
	if (Level == nullptr) return nullptr;

	const DVector3 direction = Direction(angle, pitch);
	const DVector3 start =
	    ShotStart(this, angle, offsetforward, offsetside, sz, (flags & LAF_ABSPOSITION) != 0,
	              (flags & LAF_ABSOFFSET) != 0, (flags & LAF_OVERRIDEZ) ? pos.Z : AttackZ());

	// The replacement is settled before the defaults are read, so that the flags and damage type
	// used below belong to the class that is really spawned.
	if (pufftype != nullptr) pufftype = pufftype->GetReplacement(Level);
	const AActor *puffDefaults = DefaultsOf(pufftype);
	// The puff's type replaces just the three general ones: a melee hit with a fire puff does fire
	// damage, while an attack that names another type keeps it.
	if (puffDefaults != nullptr && puffDefaults->DamageType != NAME_None &&
	    (damageType == NAME_Melee || damageType == NAME_None || damageType == NAME_Hitscan))
		damageType = puffDefaults->DamageType;

	const bool interact = !(flags & LAF_NOINTERACT);
	// Sky normally leaves no hit. A SKYEXPLODE puff trades TRACE_NoSky for TRACE_HitSky, which
	// makes the TRACE_HasHitSky result tested further down possible. Dropping TRACE_Impact keeps
	// the shot from setting off lines.
	int tflags = TRACE_NoSky | TRACE_Impact;
	if (!interact || (puffDefaults != nullptr && (puffDefaults->flags6 & AF6_NOTRIGGER)))
		tflags &= ~TRACE_Impact;
	if (puffDefaults != nullptr && (puffDefaults->flags3 & AF3_SKYEXPLODE))
		tflags = (tflags & ~TRACE_NoSky) | TRACE_HitSky;

	int puffFlags = 0;
	if (flags & LAF_ISMELEEATTACK) puffFlags |= PF_MELEERANGE;
	if (flags & LAF_NORANDOMPUFFZ) puffFlags |= PF_NORANDOMZ;

	FHitscanTraceData data = HitscanData(this, pufftype, puffDefaults);
	FTraceResults trace;
	const bool hit =
	    Trace(start, Level->PointInSector(start.X, start.Y), direction, distance, AF1_SHOOTABLE,
	          ML_BLOCKEVERYTHING | ML_BLOCKHITSCAN, this, trace, tflags, HitscanTraceFilter, &data);
	if (!hit)
	{
		if (interact)
		{
			if (puffDefaults != nullptr && puffDefaults->ActiveSound.isvalid())
				ActorStartSound(this, CHAN_WEAPON, puffDefaults->ActiveSound, 1, ATTN_NORM);
			// A real attack that misses needs an ALWAYSPUFF class to leave a puff. With
			// LAF_NOINTERACT one is asked for regardless, at the end of the trace.
			if (puffDefaults == nullptr || !(puffDefaults->flags3 & AF3_ALWAYSPUFF)) return nullptr;
		}
		return SpawnPuff(pufftype, trace.HitPos, trace.SrcAngleFromTarget, trace.SrcAngleFromTarget, 2,
		                 puffFlags);
	}

	AActor *puff = nullptr;
	if (trace.HitType != TRACE_HitActor)
	{
		const bool horizon = trace.HitType == TRACE_HitWall && trace.HitLine != nullptr &&
		                     trace.HitLine->special == SPECIAL_LINE_HORIZON;
		const bool skyexplode = puffDefaults != nullptr && (puffDefaults->flags3 & AF3_SKYEXPLODE);
		if (trace.HitType == TRACE_HasHitSky || (horizon && skyexplode)) puffFlags |= PF_HITSKY;
		FDestructible::GeometryLineAttack(trace, this, damage, damageType);
		// A horizon line gets no puff from a real attack unless the puff explodes in the sky.
		if (!(horizon && !skyexplode && interact))
		{
			// A wall just beyond a portal has its puff on the near side of the portal.
			const DVector2 back =
			    OffsetPositionThroughPortals(Level, DVector2(trace.HitPos.X, trace.HitPos.Y),
			                                 DVector2(-(trace.HitVector.X * 4), -(trace.HitVector.Y * 4)));
			const DVector3 at(back.X, back.Y, trace.HitPos.Z);
			puff = SpawnPuff(pufftype, at, trace.SrcAngleFromTarget, trace.SrcAngleFromTarget - 90, 0,
			                 puffFlags);
			if (puff != nullptr) puff->radius = 1.0 / 65536;
		}
		if (!interact) return puff;
		// This is for a shot that ends on a floor; liquid crossed on the way is left to
		// SplashOnTrace below. Without a puff the shooter's HitWater is called instead.
		if (trace.HitType == TRACE_HitFloor && trace.HitSector != nullptr &&
		    trace.HitSector->heightsec == nullptr)
			(puff != nullptr ? puff : this)->HitWater(trace.HitSector, trace.HitPos, false, true, false);
		if (trace.HitType == TRACE_HitWall && !horizon && !(flags & LAF_NOIMPACTDECAL) &&
		    !(puffDefaults != nullptr && (puffDefaults->flags7 & AF7_NODECAL)))
			PlaceTraceDecal(Level, HitscanDecal(this, puffDefaults), trace);
		SplashOnTrace(trace, puff);
		return puff;
	}

	AActor *th = trace.HitActor;
	DVector3 bleedpos = trace.HitPos;
	if (th->Level != nullptr && (th->Level->compatflags & COMPATF_HITSCAN))
	{
		bleedpos = CompatHitscanBleedPoint(th->Level, bleedpos, trace.HitVector);
	}
	const double srcangle = trace.SrcAngleFromTarget;
	const bool puffOnActors = puffDefaults != nullptr && (puffDefaults->flags3 & AF3_PUFFONACTORS);
	// With an ordinary puff class, an actor that can bleed leaves `puff` null, and the code below
	// has to cope with that. PUFFONACTORS and LAF_NOINTERACT ask for a puff on any actor.
	if (interact && !puffOnActors)
	{
		if (th->flags & AF1_NOBLOOD)
			puff = SpawnPuff(pufftype, bleedpos, srcangle, srcangle - 90, 2, puffFlags | PF_HITTHING, th);
		else if ((th->flags2 & (AF2_INVULNERABLE | AF2_DORMANT)))
			puff = SpawnPuff(pufftype, bleedpos, srcangle, srcangle - 90, 2,
			                 puffFlags | PF_HITTHING | PF_HITTHINGBLEED, th);
	}
	else
	{
		const int bleedflag = (th->flags & AF1_NOBLOOD) ? 0 : PF_HITTHINGBLEED;
		puff = SpawnPuff(pufftype, bleedpos, srcangle, srcangle - 90, 2, puffFlags | PF_HITTHING | bleedflag,
		                 th);
	}

	if (victim != nullptr)
	{
		victim->linetarget = th;
		victim->AttackAngle = srcangle;
		victim->unlinked = trace.unlinked;
		// When the trace reports the spot as unlinked, the shot's own angle stands in for the
		// direct one from shooter to victim.
		victim->SourceAngle = trace.unlinked ? srcangle : AngleTo(this, th);
	}
	if (!interact) return puff;

	if (PoisonsWith(puffDefaults)) Poison(th, puff != nullptr ? puff : this, this, puffDefaults);

	AActor *temp = nullptr;
	int newdam = 0;
	// Zero damage still goes through when the puff forces pain, since the pain can come only from
	// the damage call.
	if (damage != 0 || (puffDefaults != nullptr &&
	                    ((puffDefaults->flags6 & AF6_FORCEPAIN) || (puffDefaults->flags7 & AF7_CAUSEPAIN))))
	{
		int dmgflags = InflictorIsPuff | UseAngle;
		if (player != nullptr) dmgflags |= PlayerAttack;
		AActor *weapon = ReadyWeaponOf(this);
		if (weapon != nullptr && (weapon->flags5 & AF5_PIERCEARMOR)) dmgflags |= IgnoreArmor;
		AActor *inflictor = puff;
		// The damage call needs an inflictor, so a temporary puff is made where no lasting one
		// exists. It is kept in `temp`, apart from `puff`, so that it is not returned, and the
		// shooter steps in if it cannot be made.
		if (inflictor == nullptr)
		{
			temp = SpawnPuff(pufftype, trace.HitPos, srcangle, srcangle - 90, 2,
			                 puffFlags | PF_HITTHING | PF_TEMPORARY);
			inflictor = temp != nullptr ? temp : this;
		}
		AActor *source = this;
		// The attack is credited to this actor's target instead, if there is one; otherwise the
		// actor stays the source.
		if ((flags & LAF_TARGETISSOURCE) && Checked(target) != nullptr) source = target;
		newdam = th->CallDamageMobj(inflictor, source, damage, damageType, dmgflags, srcangle);
		if (actualdamage != nullptr) *actualdamage = newdam;
	}

	if (puffDefaults == nullptr || !(puffDefaults->flags3 & AF3_BLOODLESSIMPACT))
	{
		CallSpawnLineAttackBlood(th, this, bleedpos, srcangle, damage, newdam);
		// Wall blood goes by the damage dealt, or by the damage asked for when none got through.
		// The script hook above runs even for zero damage, wall blood does not.
		if (damage != 0) P_TraceBleed(newdam > 0 ? newdam : damage, trace.HitPos, th, srcangle, pitch);
	}

	if (trace.CrossedWater != nullptr || trace.Crossed3DWater != nullptr)
	{
		// The temporary puff from the damage step is reused here; a second one is made only if
		// that step was skipped or produced none.
		if (puff == nullptr && temp == nullptr)
			temp = SpawnPuff(pufftype, trace.HitPos, srcangle, srcangle - 90, 2,
			                 puffFlags | PF_HITTHING | PF_TEMPORARY);
		if (puff != nullptr || temp != nullptr) SplashOnTrace(trace, puff != nullptr ? puff : temp);
	}
	// Must stay after the splash, the last use of the temporary puff.
	if (temp != nullptr) temp->Destroy();
	return puff;
}

DVector3 CompatHitscanBleedPoint(const FLevelLocals *level, const DVector3 &hit, const DVector3 &dir)
{
	const DVector2 back =
	    OffsetPositionThroughPortals(level, DVector2(hit.X, hit.Y), DVector2(-(dir.X * 10), -(dir.Y * 10)));
	return DVector3(back.X, back.Y, hit.Z + dir.Z * 10);
}

AActor *AActor::LineAttackByPuffName(double angle, double distance, double pitch, int damage,
                                     FName damageType, FName pufftype, int flags,
                                     FTranslatedLineTarget *victim, int *actualdamage)
{
	PClassInfo *cls = PClassInfo::FindClass(pufftype);
	if (cls == nullptr || !cls->IsDescendantOf(RUNTIME_CLASS(AActor)))
	{
		// LineAttack is never reached on this path, so the outputs are cleared here as it would
		// have done.
		if (victim != nullptr) *victim = FTranslatedLineTarget();
		if (actualdamage != nullptr) *actualdamage = 0;
		Printf("Attempt to spawn unknown actor type '%s'\n", pufftype.GetChars());
		return nullptr;
	}
	return LineAttack(angle, distance, pitch, damage, damageType, cls, flags, victim, actualdamage);
}

AActor *AActor::PickActorOnLine(uint32_t actorMask, uint32_t wallMask, double angle, double distance,
                                double pitch)
{
	if (Level == nullptr) return nullptr;
	FHitscanTraceData data;
	data.Caller = this;
	// Despite the name, true makes the filter pass through ghosts, so a ghost is never picked.
	data.hitGhosts = true;
	const DVector3 start(pos.X, pos.Y, AttackZ());
	FTraceResults trace;
	if (Trace(start, Level->PointInSector(start.X, start.Y), Direction(angle, pitch), distance, actorMask,
	          wallMask, this, trace, TRACE_NoSky | TRACE_PortalRestrict, HitscanTraceFilter, &data) &&
	    trace.HitType == TRACE_HitActor)
		return trace.HitActor;
	return nullptr;
}

void AActor::SplashOnTrace(const FTraceResults &res, AActor *puff)
{
	DVector3 at;
	// When both kinds of water were crossed, the 3D floor's one gets the splash. The actor that
	// splashes is the puff if given, else this one.
	if (res.Crossed3DWater != nullptr)
		at = res.Crossed3DWaterPos;
	else if (res.CrossedWater != nullptr)
		at = res.CrossedWaterPos;
	else
		return;
	if (Level == nullptr) return;
	AActor *splasher = puff != nullptr ? puff : this;
	splasher->HitWater(Level->PointInSector(at.X, at.Y), at, false, true, false);
}

bool IsDecalGenerator(const FDecalBase *generator)
{
	// A generator still holding a name (the library not read) is none.
	return generator != nullptr && reinterpret_cast<uintptr_t>(generator) >= uintptr_t(GNameTable.NumNames());
}

void PlaceTraceDecal(FLevelLocals *level, const FDecalBase *generator, const FTraceResults &res)
{
	// Checks line, level and generator in one place, so callers may pass a generator that is null
	// or still a name.
	if (level == nullptr || res.HitLine == nullptr || !IsDecalGenerator(generator)) return;
	Side *wall = res.HitLine->sidedef[res.Side != 0 ? 1 : 0];
	if (wall == nullptr) return;
	DImpactDecal::Create(level, generator->GetDecal(), res.HitPos, wall, res.ffloor);
}

void AActor::DecalOnTrace(const FTraceResults &res)
{
	AActor *weapon = ReadyWeaponOf(this);
	// The puff has no say here, unlike in HitscanDecal: a weapon in hand decides even if it has no
	// mark.
	PlaceTraceDecal(Level, weapon != nullptr ? weapon->DecalGenerator : DecalGenerator, res);
}

void P_TraceBleed(int damage, const DVector3 &start, AActor *victim, double angle, double pitch)
{
	if (victim == nullptr || victim->Level == nullptr) return;
	if ((victim->flags & AF1_NOBLOOD) || (victim->flags5 & AF5_NOBLOODDECALS) ||
	    (victim->flags2 & (AF2_INVULNERABLE | AF2_DORMANT)))
		return;
	// These early returns stand before the first draw, so a victim that cannot bleed leaves the
	// random sequence untouched.
	if (victim->player != nullptr && (victim->player->cheats & (CF_GODMODE | CF_GODMODE2))) return;
	// The draws decide where blood would land; they are game state, so they are taken whether
	// or not this client draws the splats.
	int count;
	double noise;
	bool smear = false;
	if (damage <= 10)
	{
		// Of 256 values 160 give up, so light hits of up to 10 bleed on the wall 96 times in 256,
		// or 37.5 percent.
		if (RandomByte(pr_tracebleed) < 160) return;
		count = 1;
		// The noise is degrees per step of a byte centred on 128: here about 5.6 degrees either
		// way, 11.25 for medium hits and 22.5 for heavy ones.
		noise = 45.0 / 1024;
	}
	else if (damage <= 14)
	{
		count = 1;
		noise = 45.0 / 1024;
	}
	else if (damage <= 24)
	{
		count = 2;
		noise = 45.0 / 512;
	}
	else
	{
		// Heavy hits make three splats 232 times in 256, and one smear otherwise.
		if (RandomByte(pr_tracebleed) > 23)
			count = 3;
		else
		{
			count = 1;
			smear = true;
		}
		noise = 45.0 / 256;
	}
	for (int i = 0; i < count; i++)
	{
		// Angle first, then pitch, each in its own statement, so the order of the draws is fixed.
		const double a = angle + (RandomByte(pr_tracebleed) - 128) * noise;
		const double p = pitch + (RandomByte(pr_tracebleed) - 128) * noise;
		FTraceResults res;
		// An actor mask of 0 lets the blood fly past everybody to a wall within 172 units. The
		// setting is tested last, after the draws and the trace.
		if (Trace(start, victim->Level->PointInSector(start.X, start.Y), Direction(a, p), 172, 0,
		          ML_BLOCKEVERYTHING, victim, res, TRACE_NoSky) &&
		    res.HitType == TRACE_HitWall && cl_bloodsplats != nullptr && cl_bloodsplats->GetValue())
			PlaceBloodDecal(res, victim, smear);
	}
}

void AActor::TraceBleed(int damage, AActor *missile)
{
	if (missile == nullptr)
	{
		// 1.40625 is 360 / 256, so one byte covers the full circle and 64 means 90 degrees. The
		// pitch strays by about 0.7 degrees at most.
		const double a = RandomByte(pr_tracebleed) * 1.40625;
		const double p = (RandomByte(pr_tracebleed) - 128) * (45.0 / 8192);
		P_TraceBleed(damage, DVector3(pos.X, pos.Y, pos.Z + Height / 2), this, a, p);
		return;
	}
	if (missile->flags3 & AF3_BLOODLESSIMPACT) return;
	const DVector2 d = Vec2To(missile, this);
	double p = 0;
	// Leaving the pitch at 0 for level flight also avoids 0 / 0 when missile and victim share a
	// spot.
	if (missile->Vel.Z != 0)
	{
		const double h = d.Length();
		// The minus turns upward speed into a negative pitch, and the factor turns radians into
		// degrees: Vel.Z of -10 over a distance of 10 gives 45, downward.
		p = -det_atan(missile->Vel.Z / h) * (180.0 / 3.14159265358979323846);
	}
	P_TraceBleed(damage, DVector3(pos.X, pos.Y, pos.Z + Height / 2), this, VectorAngle(d.X, d.Y), p);
}

void AActor::TraceBleedAngle(int damage, double angle, double pitch)
{
	P_TraceBleed(damage, DVector3(pos.X, pos.Y, pos.Z + Height / 2), this, angle, pitch);
}

void FTranslatedLineTarget::TraceBleed(int damage, AActor *missile)
{
	AActor *th = AActor::Checked(linetarget);
	// The missile is asked for nothing but its flag and may be null; the direction comes from the
	// stored SourceAngle.
	if (th == nullptr || (missile != nullptr && (missile->flags3 & AF3_BLOODLESSIMPACT))) return;
	const double p = (RandomByte(pr_tracebleed) - 128) * (45.0 / 8192);
	P_TraceBleed(damage, DVector3(th->pos.X, th->pos.Y, th->pos.Z + th->Height / 2), th, SourceAngle, p);
}

void AActor::DoMissileDamage(AActor *victim)
{
	if (victim == nullptr) return;
	AActor *source = Checked(target);
	if (PoisonsWith(this)) Poison(victim, this, source, this);
	const int damage = GetMissileDamage((flags4 & AF4_STRIFEDAMAGE) ? 3 : 7, 1);
	// Damage below 1 heals by its opposite, so -20 gives 20 health. With a pain flag the damage
	// call is made instead, so that a harmless missile can still hurt. Neither way draws blood.
	if (damage < 1)
	{
		if ((flags6 & AF6_FORCEPAIN) || (flags7 & AF7_CAUSEPAIN))
		{
			victim->CallDamageMobj(this, source, damage, DamageType, 0, 0);
			return;
		}
		victim->GiveBody(-damage);
		return;
	}
	const int newdam = victim->CallDamageMobj(this, source, damage, DamageType, 0, 0);
	if (flags3 & AF3_BLOODLESSIMPACT) return;
	if ((flags5 & AF5_BLOODSPLATTER) && !(victim->flags & AF1_NOBLOOD) && !(victim->flags & AF1_ICECORPSE) &&
	    !(victim->flags2 & (AF2_INVULNERABLE | AF2_DORMANT)))
	{
		// 192 of 256 values pass, so three hits in four splatter. The draw is taken only for
		// victims that passed the tests above.
		if (RandomByte(pr_checkthing) < 192)
		{
			const DVector2 d = Vec2To(this, victim);
			victim->BloodSplatter(pos, VectorAngle(d.X, d.Y), false);
		}
	}
	// Runs whether or not the missile has AF5_BLOODSPLATTER; P_TraceBleed does its own tests for
	// victims that cannot bleed.
	victim->TraceBleed(newdam > 0 ? newdam : damage, this);
}

bool AActor::HitFriend()
{
	AActor *foe = LiveTarget(target);
	if (!(flags & AF1_FRIENDLY) || foe == nullptr) return false;
	FTranslatedLineTarget t;
	// The aim stops at the foe's distance, so friends behind him do not count. This is a full aim,
	// not just a query: a shooter with the vertical shadow flag may use up pr_shadow draws and,
	// when no target is found, have its pitch changed.
	AimLineAttack(AngleTo(this, foe), Distance2D(this, foe), &t, 0, ALF_FORCENOSMART);
	return t.linetarget != nullptr && t.linetarget != foe && isFriend(t.linetarget);
}
