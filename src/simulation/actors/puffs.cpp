// Puffs and blood: the actor a bullet leaves where it stops, the blood a hit draws out, the
// splatters of missiles and axes, and the blood along a ripper's path, with their particle
// bursts.
#include <algorithm>

#include "simulation/records/actor.h"
#include "simulation/gamedata/actors/actorinfo.h"
#include "simulation/gamedata/actors/states.h"
#include "simulation/actors/actorsound.h"
#include "framework/console/cvars.h"
#include "framework/scriptruntime/objects/dobjtype.h"
#include "simulation/actors/hitscan.h"
#include "framework/utility/random.h"
#include "simulation/gamedata/mapinfo/gameinfo.h"
#include "simulation/actors/monsterai.h"
#include "simulation/actors/particleeffects.h"
#include "simulation/actors/portalqueries.h"
#include "framework/scriptruntime/vm/vm.h"

// Turns a hit into visible actors and, where the settings allow, particle bursts. The three blood
// methods share one path: CallGetBloodType picks a class that is already replaced, BloodTypeFor
// decides on particles from that class's defaults, and SpawnNoReplace makes the actor. Puffs let
// the spawn do the replacement and then choose a state from the hit flags. Each kind of effect
// draws from its own random generator, so the number and order of draws is part of the game's
// behaviour, while the two settings change only what is shown.
CVAR(Int, cl_bloodtype, 0, CVF_Archive, "blood as actors (0), actors and particles (1) or particles (2)");
// A value of 1 still spawns the puff and merely hides it, so its states, sounds and random draws
// go on as before.
CVAR(Int, cl_pufftype, 0, CVF_Archive, "puffs as actors (0), particles (1) or both");

namespace
{
	int BloodTypeSetting()
	{
		return cl_bloodtype != nullptr ? cl_bloodtype->GetValue() : 0;
	}
	int PuffTypeSetting()
	{
		return cl_pufftype != nullptr ? cl_pufftype->GetValue() : 0;
	}

	// One stream per effect. An added, dropped or reordered draw shifts every later result of that
	// stream.
	FNamedRNG pr_spawnpuff("SpawnPuff");
	FNamedRNG pr_spawnblood("SpawnBlood");
	FNamedRNG pr_splatter("BloodSplatter");
	FNamedRNG pr_splat("FAxeSplatter");
	FNamedRNG pr_ripperblood("RipperBlood");

	// A burst of particles from the effects' own generator: the game never sees it.
	void ParticleSplash(AActor *near, int count, const DVector3 &pos, double angle, int updown,
	                    uint32_t color)
	{
		SpawnParticleSplash(near->Level, count, pos, updown, color, angle);
	}

	// The blood type in force for a class: particles only when the class allows them.
	int BloodTypeFor(const PClassInfo *cls)
	{
		// The flag is read from the class defaults, so the answer is known before an actor exists
		// and even if none can be spawned. A null class gives 0, which means no particles.
		const auto *defaults = cls != nullptr ? reinterpret_cast<const AActor *>(cls->Defaults) : nullptr;
		if (defaults == nullptr || !(defaults->flags4 & AF4_ALLOWPARTICLES)) return 0;
		return BloodTypeSetting();
	}

	AActor *SpawnNoReplace(AActor *near, PClassInfo *cls, const DVector3 &pos)
	{
		// The final false turns class replacement off: CallGetBloodType has already applied it,
		// and a second pass could replace the replacement.
		if (near->Level == nullptr || cls == nullptr) return nullptr;
		AActor *mo = AActor::Spawn(near->Level, cls, pos, false);
		return mo != nullptr && !mo->IsDestroyed() ? mo : nullptr;
	}

	void LoseTics(AActor *mo, int draw)
	{
		// Shortens the first state but leaves at least one tic: 8 tics less 3 are 5, and 2 less 3
		// become 1. Zero and negative durations are left alone, since a negative one means the
		// state lasts forever.
		if (mo->tics > 0) mo->tics = std::max(1, mo->tics - draw);
	}

	void TakeBloodTranslation(AActor *blood, const AActor *bleeder)
	{
		if (!(blood->flags2 & AF2_DONTTRANSLATE)) blood->Translation = bleeder->BloodTranslation;
	}

	FState *ExactLabels(AActor *mo, std::initializer_list<FName> labels)
	{
		// The true asks for the full label path. SpawnPuff relies on the null this gives for a
		// missing label to try its next choice, instead of getting plain Death for Death.Sky.
		return mo->GetClass()->FindState(int(labels.size()), labels.begin(), true);
	}
} // namespace

// Lets a script override name the blood class, and otherwise takes the class for kind 0 (blood), 1
// (splatter) or 2 (axe). The result may be null, and callers must cope with that.
PClassInfo *AActor::CallGetBloodType(int kind)
{
	static const FScriptHook hook("GetBloodType");
	PClassInfo *cls = nullptr;
	if (VMFunction *func = ScriptVirtualOverride(this, hook))
	{
		VMValue params[2] = {VMValue(static_cast<void *>(this)), VMValue(kind)};
		void *result = nullptr;
		VMReturn ret(&result);
		VMCall(func, params, 2, &ret, 1);
		cls = static_cast<PClassInfo *>(result);
	}
	else
	{
		static const FName names[3] = {NAME_Blood, NAME_BloodSplatter, NAME_AxeBlood};
		// A kind outside the table is pulled to its nearest end, so 5 gives the axe blood.
		cls = PClassInfo::FindClass(names[std::clamp(kind, 0, 2)]);
	}
	// A script may hand back null or a class that is no actor. BloodTypeFor reads the defaults as
	// an AActor, so such a class must not get through.
	if (cls == nullptr || !cls->IsDescendantOf(RUNTIME_CLASS(AActor))) return nullptr;
	return Level != nullptr ? cls->GetReplacement(Level) : cls;
}

// Called on the shooter. Returns null when there is no class or level, or when the puff is gone
// after its spawn or its state change, so callers must test the result.
AActor *AActor::SpawnPuff(PClassInfo *pufftype, const DVector3 &at, double hitdir, double particledir,
                          int updown, int flags, AActor *victim)
{
	if (pufftype == nullptr || Level == nullptr) return nullptr;
	DVector3 pos = at;
	if (!(flags & PF_NORANDOMZ))
	{
		const int d1 = RandomByte(pr_spawnpuff);
		const int d2 = RandomByte(pr_spawnpuff);
		// The difference of two bytes favours small offsets and stays just under 4 units either
		// way: draws of 200 and 72 raise the puff by 2.
		pos.Z += (d1 - d2) / 64.0;
	}
	AActor *puff = AActor::Spawn(Level, pufftype, pos, true);
	if (puff == nullptr || puff->IsDestroyed()) return nullptr;
	if ((puff->flags4 & AF4_RANDOMIZE) && puff->tics > 0) LoseTics(puff, RandomByte(pr_spawnpuff) & 3);

	if (victim != nullptr)
	{
		if (puff->flags7 & AF7_HITTARGET) puff->target = victim;
		if (puff->flags7 & AF7_HITMASTER) puff->master = victim;
		if (puff->flags7 & AF7_HITTRACER) puff->tracer = victim;
	}
	// Runs after the victim pointers are set, so a puff with both flags ends with the shooter as
	// its target, not the victim.
	if (puff->flags5 & AF5_PUFFGETSOWNER) puff->target = this;
	puff->damagesource = this;
	puff->flags9 |= AF9_ISPUFF;
	puff->angle = hitdir + 180;

	// The first state found wins: sky death, then Crash for hits on anything but a thing, then the
	// extreme death for a bleeding thing, then melee. A sky hit on a puff without that label goes
	// on to Crash. With no match the puff stays in its spawn state.
	FState *state = nullptr;
	if (flags & PF_HITSKY) state = ExactLabels(puff, {NAME_Death, NAME_Sky});
	if (state == nullptr && !(flags & PF_HITTHING)) state = ExactLabels(puff, {NAME_Crash});
	if (state == nullptr && (flags & PF_HITTHINGBLEED)) state = ExactLabels(puff, {NAME_Death, NAME_Extreme});
	if (state == nullptr && (flags & PF_MELEERANGE)) state = puff->MeleeState;
	// A false result means the state change removed the puff, so it must not be touched again.
	if (state != nullptr && !puff->SetState(state)) return nullptr;
	// A temporary puff has its state by now but gets neither particles nor a sound.
	if (flags & PF_TEMPORARY) return puff;

	if (PuffTypeSetting() != 0 && updown != 3 && (puff->flags4 & AF4_ALLOWPARTICLES))
	{
		ParticleSplash(puff, 32, pos, particledir, updown, 1);
		if (PuffTypeSetting() == 1) puff->renderflags |= ARF1_INVISIBLE;
	}
	// A hit on a thing falls back to the attack sound when the puff has no see sound.
	if ((flags & PF_HITTHING) && puff->SeeSound.isvalid())
		ActorStartSound(puff, CHAN_BODY, puff->SeeSound, 1, ATTN_NORM);
	else if (puff->AttackSound.isvalid())
		ActorStartSound(puff, CHAN_BODY, puff->AttackSound, 1, ATTN_NORM);
	return puff;
}

void AActor::SpawnBlood(const DVector3 &at, double dir, int damage)
{
	DVector3 pos = at;
	const int d1 = RandomByte(pr_spawnblood);
	const int d2 = RandomByte(pr_spawnblood);
	pos.Z += (d1 - d2) / 64.0;
	PClassInfo *cls = CallGetBloodType(0);
	const int bloodtype = BloodTypeFor(cls);
	const int game = gameinfo.gametype;
	if (AActor *blood = SpawnNoReplace(this, cls, pos))
	{
		blood->Vel.Z = 2;
		blood->angle = dir;
		if (blood->flags5 & AF5_PUFFGETSOWNER) blood->target = this;
		if (game & (GAMETYPE_DOOM | GAMETYPE_CHEX)) LoseTics(blood, RandomByte(pr_spawnblood) & 3);
		TakeBloodTranslation(blood, this);
		if (game & (GAMETYPE_DOOM | GAMETYPE_STRIFE | GAMETYPE_CHEX))
		{
			// How many states past the spawn state to start: 1 or 2 skip ahead for a smaller
			// splash, while 0 and -1 leave the blood where it is.
			int advance = -1;
			if ((game & GAMETYPE_STRIFE) && damage > 13)
			{
				static const FName nameSpray("Spray");
				if (FState *spray = blood->GetClass()->FindStateByString(nameSpray.GetChars()))
				{
					if (!blood->SetState(spray)) return;
				}
				else
					advance = 0;
			}
			else
			{
				// Strife shifts the bands by 2, so damage 7 to 10 starts one state on and less
				// than 7 starts two on. In the other games the bands are 9 to 12 and less than 9.
				if (game & GAMETYPE_STRIFE) damage += 2;
				advance = damage >= 9 && damage <= 12 ? 1 : damage < 9 ? 2 : 0;
			}
			if (advance > 0 && blood->SpawnState != nullptr)
			{
				// Only states of the class that owns the spawn state count: a shorter blood
				// class must not step into whatever follows it in the state table.
				FState *spawn = blood->SpawnState;
				const ActorInfo *owner = nullptr;
				for (PClassInfo *c = blood->GetClass();
				     c != nullptr && c->IsDescendantOf(RUNTIME_CLASS(AActor)); c = c->ParentClass)
				{
					const ActorInfo *info = c->GetActorInfo();
					if (info != nullptr && info->OwnsState(spawn))
					{
						owner = info;
						break;
					}
				}
				if (owner != nullptr)
				{
					FState *next = nullptr;
					// Two steps shrink to one when the class owns only the next state. If it owns
					// neither, the spawn state stays.
					if (owner->OwnsState(spawn + advance))
						next = spawn + advance;
					else if (advance == 2 && owner->OwnsState(spawn + 1))
						next = spawn + 1;
					if (next != nullptr && !blood->SetState(next)) return;
				}
			}
		}
		// The actor is hidden rather than left out, so the game runs the same whatever the
		// player's setting.
		if (bloodtype == 2) blood->renderflags |= ARF1_INVISIBLE;
	}
	if (bloodtype >= 1) ParticleSplash(this, 40, pos, dir, 2, BloodColor);
}

void AActor::BloodSplatter(const DVector3 &at, double hitangle, bool axe)
{
	PClassInfo *cls = CallGetBloodType(axe ? 2 : 1);
	const int bloodtype = BloodTypeFor(cls);
	DVector3 pos = at;
	if (!axe)
	{
		if (AActor *mo = SpawnNoReplace(this, cls, pos))
		{
			mo->target = this;
			// Separate declarations fix the order of the four draws, which constructor arguments
			// would not. They are made only if the splatter was spawned.
			const int a = RandomByte(pr_splatter), b = RandomByte(pr_splatter);
			const int c = RandomByte(pr_splatter), d = RandomByte(pr_splatter);
			mo->Vel = DVector3((a - b) / 64.0, (c - d) / 64.0, 3);
			TakeBloodTranslation(mo, this);
			if (bloodtype == 2) mo->renderflags |= ARF1_INVISIBLE;
		}
	}
	else
	{
		const int a = RandomByte(pr_splat), b = RandomByte(pr_splat);
		// Shifts the axe blood sideways by -4 to just under 4 units on each axis. These draws come
		// before the spawn and so happen even if it fails.
		pos.X += (a - 128) / 32.0;
		pos.Y += (b - 128) / 32.0;
		if (AActor *mo = SpawnNoReplace(this, cls, pos))
		{
			mo->target = this;
			TakeBloodTranslation(mo, this);
			if (bloodtype == 2) mo->renderflags |= ARF1_INVISIBLE;
		}
	}
	if (bloodtype >= 1) ParticleSplash(this, 40, pos, hitangle - 180, 2, BloodColor);
}

// Called on the ripping missile. The bleeder supplies the blood class, colour and translation, the
// missile the place and the speed.
void AActor::RipperBlood(AActor *bleeder)
{
	if (bleeder == nullptr) return;
	// All six draws are taken up front in a fixed order, two per axis, for offsets of just under
	// 16 units either way.
	int draws[6];
	for (int &d : draws)
		d = RandomByte(pr_ripperblood);
	// The blood lands beside the missile even when the missile sits at a linked portal line.
	const DVector2 xy = OffsetPositionThroughPortals(
	    this, DVector2((draws[0] - draws[1]) / 16.0, (draws[2] - draws[3]) / 16.0));
	const DVector3 pos(xy.X, xy.Y, this->pos.Z + (draws[4] - draws[5]) / 16.0);
	PClassInfo *cls = bleeder->CallGetBloodType(0);
	const int bloodtype = BloodTypeFor(cls);
	if (AActor *mo = SpawnNoReplace(this, cls, pos))
	{
		if (mo->flags5 & AF5_PUFFGETSOWNER) mo->target = bleeder;
		if (gameinfo.gametype & GAMETYPE_HERETIC) mo->flags |= AF1_NOGRAVITY;
		mo->Vel.X = Vel.X / 2;
		mo->Vel.Y = Vel.Y / 2;
		// Drawn before the tics are tested, so the stream moves on equally for blood whose state
		// never ends. Here the draw lengthens the state by 0 to 3 tics.
		const int extra = RandomByte(pr_ripperblood) & 3;
		if (mo->tics > 0) mo->tics += extra;
		TakeBloodTranslation(mo, bleeder);
		if (bloodtype == 2) mo->renderflags |= ARF1_INVISIBLE;
	}
	if (bloodtype >= 1) ParticleSplash(this, 28, pos, AngleTo(bleeder, this) + 180, 0, bleeder->BloodColor);
}
