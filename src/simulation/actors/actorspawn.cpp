// Spawning actors: AActor::Spawn with its fixed set-up sequence, the spawn-flag handling of map
// things, spawn health and speed, the activation dispatchers, giving an item by spawning it, and
// the class look-up of name-based spawning.
#include "simulation/actors/actorspawn.h"

#include "simulation/actors/divesounds.h"

#include "simulation/records/actor.h"
#include "simulation/gamedata/actors/actorinfo.h"
#include "simulation/gamedata/actors/damagetypes.h"
#include "framework/scriptruntime/objects/legacyrenderstyles.h"
#include "simulation/gamedata/actors/states.h"
#include "simulation/records/blocklink.h"
#include "framework/console/cvars.h"
#include "simulation/maploading/conversationloader.h"
#include "framework/scriptruntime/objects/dobjtype.h"
#include "framework/utility/engineerrors.h"
#include "simulation/gamedata/gamebaseclasses.h"
#include "simulation/records/levellocals.h"
#include "framework/utility/random.h"
#include "simulation/gamedata/mapinfo/skills.h"
#include "simulation/actors/positioncheck.h"
#include "framework/utility/printf.h"
#include "framework/scriptruntime/vm/vm.h"
#include "simulation/actors/worldlinks.h"
#include "simulation/records/levelflags.h"
#include "simulation/records/dmflags.h"

namespace
{
	// Each source has a sequence of its own, so a draw from one leaves the others where they were.
	// The name is part of the behaviour, since renaming a source changes its seed.
	FNamedRNG pr_spawnactor("SpawnActor");
	FNamedRNG pr_botspawnactor("BotSpawnActor");
	FNamedRNG pr_spawnmapthing("SpawnMapThing");
	FNamedRNG pr_restorepos("RestorePos");

	// The SKILLPROP values go to G_SkillPropertyInt and the SKILLPROPF ones to
	// G_SkillPropertyFloat, two separate numberings. The STYLE values index
	// LegacyRenderStyleTable.
	constexpr int SKILLPROP_FASTMONSTERS = 0;
	constexpr int SKILLPROP_INSTANTREACTION = 14;
	constexpr int SKILLPROPF_MONSTERHEALTH = 6;
	constexpr int SKILLPROPF_FRIENDLYHEALTH = 7;
	constexpr int STYLE_NONE = 0;
	constexpr int STYLE_TRANSLUCENT = 6;

	// Keeps the low eight bits of one draw, which gives 0 to 255.
	uint8_t RandomByte(FNamedRNG &rng)
	{
		return uint8_t(rng.GenRand32() & 0xff);
	}

	// The script field FastSpeed of the actor (or of class defaults), -1 when the class has none.
	double FastSpeedOf(AActor *actor)
	{
		PClassInfo *cls = actor->GetClass();
		static const FName nameFastSpeed("FastSpeed");
		PSymbol *sym = cls->FindSymbol(nameFastSpeed, true);
		if (sym == nullptr || !sym->IsKindOf(RUNTIME_CLASS(PField))) return -1;
		return *static_cast<double *>(actor->GetScriptVariable(nameFastSpeed, nullptr));
	}

	// While no player pawn base class is set, no actor counts as a pawn.
	bool IsPlayerPawn(const AActor *actor)
	{
		PClassInfo *pawn = GameBaseClasses.PlayerPawn;
		return pawn != nullptr && actor->GetClass()->IsDescendantOf(pawn);
	}

	void SetRenderStyle(AActor *actor, int legacy)
	{
		actor->RenderStyle = LegacyRenderStyleTable[legacy];
	}

	// Floor and ceiling taken from the sector itself, as map things and bodiless pawns are.
	void TakePlanesFromSector(AActor *actor)
	{
		Sector *sector = actor->CurSector;
		if (sector == nullptr) return;
		actor->floorsector = actor->ceilingsector = sector;
		actor->floorpic = sector->GetTexture(0);
		actor->ceilingpic = sector->GetTexture(1);
		actor->floorterrain = sector->GetTerrain(0);
	}

	// The order of steps matters: flags and state come first, then the link that finds the sector,
	// then the floor and ceiling, then the final height, and BeginPlay and the level counts last.
	// `spawnpos.Z` is either a height or one of the markers ONFLOORZ, ONCEILINGZ and FLOATRANDZ.
	void FinishSpawn(AActor *actor, const DVector3 &spawnpos, bool mapThing)
	{
		FLevelLocals *level = actor->Level;
		actor->SpawnTime = level->totaltime;
		actor->SpawnOrder = level->spawnindex++;
		actor->ConversationRoot = P_GetConversationIndexByClass(level, actor->GetClass()->TypeName);
		actor->Conversation =
		    actor->ConversationRoot >= 0 ? level->DialogueNodes[unsigned(actor->ConversationRoot)] : nullptr;

		// With a marker as height, pos.Z is no real height until the sector's planes are known
		// further down.
		actor->pos = spawnpos;
		actor->picnum.SetInvalid();
		actor->LastRenderPos = DVector3(3.4028234663852886e38, 3.4028234663852886e38, 3.4028234663852886e38);
		actor->health = actor->SpawnHealth();
		if (actor->Gravity == 0) actor->flags |= AF1_NOGRAVITY;

		// Spawns made while bots decide their moves draw from their own source, so a bot's choices
		// leave the game's sequence untouched.
		FNamedRNG &rng = level->BotsThinking ? pr_botspawnactor : pr_spawnactor;
		// Draws from `rng` happen in a fixed order: last-look player, floating height, bob phase.
		// Adding, dropping or moving one changes every later spawn that uses the same source.
		if (actor->flags3 & AF3_ISMONSTER)
		{
			static const FName NameDmflags("dmflags");
			if (G_SkillPropertyInt(SKILLPROP_INSTANTREACTION) != 0 || (actor->flags5 & AF5_ALWAYSFAST) ||
			    (uint32_t(GameRuleInt(NameDmflags)) & DF_INSTANTREACTION))
				actor->reactiontime = 0;
			actor->LastLookPlayerNumber = int8_t(RandomByte(rng) % 8);
			actor->TIDtoHate = 0;
		}

		// The first state is copied in by hand and not entered through SetState, so its action
		// function does not run here.
		FState *state = actor->SpawnState;
		actor->curstate = state;
		if (state != nullptr)
		{
			actor->tics = StateSpawnTics(state);
			actor->sprite = state->sprite;
			actor->frame = state->Frame;
			if (state->StateFlags & STF_FULLBRIGHT)
				actor->renderflags |= ARF1_FULLBRIGHT;
			else
				actor->renderflags &= ~ARF1_FULLBRIGHT;
		}
		actor->touchingSectors = nullptr;
		actor->touchingRenderSectors = nullptr;

		// FastSpeed may be 0, a valid speed, which is why a missing field is reported as -1.
		if (G_SkillPropertyInt(SKILLPROP_FASTMONSTERS) != 0)
		{
			const double fast = FastSpeedOf(actor);
			if (fast >= 0) actor->Speed = fast;
		}

		if (level->sectors.Size() > 0)
			actor->LinkToWorld(nullptr, mapThing);
		else
			actor->CurSector = nullptr;
		actor->ResetInterpolation();
		actor->PrevFOV = actor->CameraFOV;

		Sector *sector = actor->CurSector;
		if (sector != nullptr)
		{
			// These are the planes of the one sector under the centre. They turn a marker into a
			// usable height before the wider floor search, which needs a real Z.
			actor->floorz = actor->dropoffz = sector->floorplane.ZatPoint(actor->pos.X, actor->pos.Y);
			actor->ceilingz = sector->ceilingplane.ZatPoint(actor->pos.X, actor->pos.Y);
		}
		if (spawnpos.Z == ONFLOORZ || spawnpos.Z == FLOATRANDZ)
			actor->pos.Z = actor->floorz;
		else if (spawnpos.Z == ONCEILINGZ)
			actor->pos.Z = actor->ceilingz - actor->Height;

		// Map things, and pawns without interaction, stand by their own sector alone; neighbouring
		// sectors that the body overlaps do not count for them.
		if (mapThing || (IsPlayerPawn(actor) && (actor->flags5 & AF5_NOINTERACTION)))
			TakePlanesFromSector(actor);
		else
		{
			// The link above found the sector and the lines at this very spot (only the height
			// has changed since), as the floor search would again.
			FindFloorCeilingOverLines(actor, (IsPlayerPawn(actor) ? 0 : int(OnlySpawnPos)) | int(SameSector),
			                          LinesOfLastLink(actor));
		}

		actor->SpawnPoint.X = spawnpos.X;
		actor->SpawnPoint.Y = spawnpos.Y;
		// The search may have moved floorz and ceilingz since the first placing, so the marker
		// heights are worked out again.
		if (spawnpos.Z == ONFLOORZ)
		{
			actor->pos.Z = actor->floorz;
		}
		else if (spawnpos.Z == ONCEILINGZ)
		{
			actor->pos.Z = actor->ceilingz - actor->Height;
		}
		else if (spawnpos.Z == FLOATRANDZ)
		{
			// With 128 units of space the byte gives 40 up to 40 + 255 * 88 / 256, about 127.7,
			// above the floor, so the top stays below the ceiling. With 48 or less it starts on
			// the floor.
			const double space = actor->ceilingz - actor->Height - actor->floorz;
			if (space > 48)
				actor->pos.Z = RandomByte(rng) * (space - 40) / 256 + actor->floorz + 40;
			else
				actor->pos.Z = actor->floorz;
		}
		else
		{
			// For a plain height the spawn point stores the distance above the sector floor: at Z
			// 100 over a floor of 64 it keeps 36. A_RestoreSpecialPosition adds this to the floor
			// it finds later, which may have moved.
			const double floor =
			    sector != nullptr ? sector->floorplane.ZatPoint(actor->pos.X, actor->pos.Y) : 0;
			actor->SpawnPoint.Z = actor->pos.Z - floor;
		}
		// A phase of 255 in the class asks for a random one.
		if (actor->FloatBobPhase == 255) actor->FloatBobPhase = RandomByte(rng);

		// The terrain under its feet and the water it stands in, as soon as it is there.
		if (!(actor->flags2 & AF2_FLOORCLIP))
			actor->Floorclip = 0;
		else if (!(actor->flags3 & AF3_SPECIALFLOORCLIP))
			actor->AdjustFloorClip();
		const int oldlevel = actor->waterlevel;
		actor->UpdateWaterDepth(false);
		if (actor->player != nullptr) PlayDiveOrSurfaceSounds(actor, oldlevel);

		if (!mapThing)
		{
			// BeginPlay runs script and may destroy the actor. It must then not be counted below,
			// and Spawn still returns the pointer, so callers have to test IsDestroyed.
			actor->CallBeginPlay();
			if (actor->IsDestroyed()) return;
		}
		// Friendliness is removed before the count, so on a level without allies a friendly
		// monster counts as a kill.
		if ((level->flags & LEVEL_NOALLIES) && !IsPlayerPawn(actor)) actor->flags &= ~AF1_FRIENDLY;
		if ((actor->flags & AF1_COUNTKILL) && !(actor->flags & AF1_FRIENDLY)) level->total_monsters++;
		if (actor->flags & AF1_COUNTITEM) level->total_items++;
		if (actor->flags5 & AF5_COUNTSECRET) level->total_secrets++;
		actor->flags8 |= AF8_CHECKCARRY;
	}
} // namespace

int GameRuleInt(const char *name)
{
	FBaseCVar *var = FindConsoleVariable(name);
	return var != nullptr ? var->GetValueAs(CVAR_Int).Int : 0;
}

int GameRuleInt(FName name)
{
	FBaseCVar *var = FindConsoleVariable(name);
	return var != nullptr ? var->GetValueAs(CVAR_Int).Int : 0;
}

int StateSpawnTics(const FState *state)
{
	int tics = state->Tics;
	// The range is inclusive: 10 tics with a range of 5 give 10 to 15. A range of 0 draws nothing
	// and leaves the sequence alone.
	if (state->TicRange != 0)
	{
		// Looked up by name, this is the same source that StateDuration draws from as
		// pr_statetics.
		static FNamedRNG *statetics = FNamedRNG::FindOrCreate("StateTics");
		tics += int(statetics->GenRand32() % (uint32_t(state->TicRange) + 1));
	}
	return tics;
}

AActor *AActor::Spawn(FLevelLocals *level, PClassInfo *type, const DVector3 &pos, bool allowReplacement,
                      bool spawningMapThing)
{
	if (type == nullptr) ThrowRecoverableError("Tried to spawn a class-less actor\n");
	if (type->bAbstract)
	{
		Printf("Attempt to spawn an instance of abstract actor class %s\n", type->TypeName.GetChars());
		return nullptr;
	}
	if (allowReplacement) type = type->GetReplacement(level);
	auto *actor = static_cast<AActor *>(level->NewThinker(type, STAT_DEFAULT));
	actor->EnableNetworking(true);
	FinishSpawn(actor, pos, spawningMapThing);
	return actor;
}

int AActor::SpawnHealth() const
{
	// A set StartHealth wins, then the health in the class defaults, and the actor's own health
	// only for a class without defaults.
	const int start = StartHealth != 0 ? StartHealth
	                  : GetClass()->Defaults != nullptr
	                      ? reinterpret_cast<const AActor *>(GetClass()->Defaults)->health
	                      : health;
	// A start of 0 returns early, as the lower bound of 1 below would otherwise raise it.
	if (!(flags3 & AF3_ISMONSTER) || start == 0) return start;
	const double factor =
	    G_SkillPropertyFloat((flags & AF1_FRIENDLY) ? SKILLPROPF_FRIENDLYHEALTH : SKILLPROPF_MONSTERHEALTH);
	// A start of 100 at factor 1.5 gives 150, and 1 at factor 0.5 gives 1. The negated comparison
	// below also catches a NaN, which becomes 1.
	const double scaled = start * factor;
	// Truncated, at least 1 and never past the int range.
	if (!(scaled >= 1)) return 1;
	return scaled >= 2147483647.0 ? 2147483647 : int(scaled);
}

double AActor::GetDefaultSpeed(PClassInfo *type)
{
	if (type == nullptr || type->Defaults == nullptr) return 0;
	// The defaults are laid out as an actor of the class, so FastSpeedOf can read the script field
	// from them with nothing spawned.
	auto *defaults = reinterpret_cast<AActor *>(type->Defaults);
	if (G_SkillPropertyInt(SKILLPROP_FASTMONSTERS) != 0)
	{
		const double fast = FastSpeedOf(defaults);
		if (fast >= 0) return fast;
	}
	return defaults->Speed;
}

void AActor::SetIdle(bool nofunction)
{
	FState *idle = GetClass()->FindStateByString("Idle", true);
	SetState(idle != nullptr ? idle : SpawnState, nofunction);
}

// This corrects counts that FinishSpawn has already made, so it has to run after the spawn.
void AActor::HandleSpawnFlags()
{
	if (SpawnFlags & MTF_AMBUSH) flags |= AF1_AMBUSH;
	if (SpawnFlags & MTF_DORMANT) CallDeactivate(nullptr);
	if (SpawnFlags & MTF_STANDSTILL) flags4 |= AF4_STANDSTILL;
	if (SpawnFlags & MTF_FRIENDLY)
	{
		// A monster already friendly by its class was never counted, so it leaves no count.
		const bool counted = (flags & AF1_COUNTKILL) && !(flags & AF1_FRIENDLY);
		flags |= AF1_FRIENDLY;
		if (flags & AF1_COUNTKILL)
		{
			// Clearing the flag also keeps the MTF_NOKILLCOUNT branch below from taking the same
			// monster off the total again.
			flags &= ~AF1_COUNTKILL;
			if (counted && Level != nullptr) Level->total_monsters--;
		}
	}
	if (SpawnFlags & MTF_SHADOW)
	{
		flags |= AF1_SHADOW;
		SetRenderStyle(this, STYLE_TRANSLUCENT);
		Alpha = 0.25;
	}
	else if (SpawnFlags & MTF_ALTSHADOW)
	{
		SetRenderStyle(this, STYLE_NONE);
	}
	// A class that carries the flag itself was counted at its spawn, so only a newly set flag adds
	// to the total.
	if ((SpawnFlags & MTF_COUNTSECRET) && !(flags5 & AF5_COUNTSECRET))
	{
		flags5 |= AF5_COUNTSECRET;
		if (Level != nullptr) Level->total_secrets++;
	}
	if (SpawnFlags & MTF_NOKILLCOUNT)
	{
		if (flags & AF1_COUNTKILL)
		{
			flags &= ~AF1_COUNTKILL;
			if (Level != nullptr) Level->total_monsters--;
		}
		if (flags & AF1_COUNTITEM)
		{
			flags &= ~AF1_COUNTITEM;
			if (Level != nullptr) Level->total_items--;
		}
	}
}

void AActor::FinishMapSpawn()
{
	// Spreads like things over their first state so they don't animate in step: 10 tics become 1
	// to 10. Endless states (-1) and zero tics are left as they are.
	if (tics > 0 && !(flags4 & AF4_SYNCHRONIZED)) tics = 1 + RandomByte(pr_spawnmapthing) % tics;
	const auto *defaults = reinterpret_cast<const AActor *>(GetClass()->Defaults);
	if (defaults != nullptr && !(defaults->flags & AF1_DROPPED)) flags &= ~AF1_DROPPED;
	HandleSpawnFlags();
}

bool AActor::CallActivate(AActor *activator)
{
	static const FName nameActivate("Activate");
	// When a script override runs, the answer is true whatever the override did. Only the native
	// body can answer false.
	if (VMFunction *func = ScriptVirtualOverride(this, nameActivate))
	{
		VMValue params[2] = {VMValue(static_cast<const void *>(this)),
		                     VMValue(static_cast<const void *>(activator))};
		VMCall(func, params, 2, nullptr, 0);
		return true;
	}
	return Activate(activator);
}

AActor *AActor::GiveInventoryType(PClassInfo *type)
{
	if (type == nullptr || Level == nullptr) return nullptr;
	// The item is spawned at the origin with replacement off, so the exact class asked for is the
	// one given.
	AActor *item = Spawn(Level, type, DVector3(0, 0, 0), false);
	if (item == nullptr || item->IsDestroyed()) return nullptr;
	static const FName nameCallTryPickup("CallTryPickup");
	VMFunction *pickup = ScriptVirtualOverride(item, nameCallTryPickup);
	int accepted = 0;
	// A class without CallTryPickup leaves `accepted` at 0 and is treated as a refusal. The
	// refused item is destroyed, so it does not stay behind at the origin.
	if (pickup != nullptr)
	{
		VMValue params[2] = {VMValue(static_cast<const void *>(item)),
		                     VMValue(static_cast<const void *>(this))};
		VMReturn ret(&accepted);
		VMCall(pickup, params, 2, &ret, 1);
	}
	if (accepted) return item;
	item->Destroy();
	return nullptr;
}

int AActor::ApplyDamageFactor(FName type, int damage) const
{
	const double scaled = damage * DamageFactor;
	// Converting a double outside the int range is undefined, hence the cuts: 50 at factor 0.5
	// gives 25, 2000000000 at factor 2 gives 2147483647, and a NaN gives 0.
	int d = !(scaled == scaled)       ? 0
	        : scaled >= 2147483647.0  ? 2147483647
	        : scaled <= -2147483648.0 ? INT32_MIN
	                                  : int(scaled);
	// The class's own factors, and for a type it does not list the damage type's definition (its
	// default factor, scaled by the class's generic one unless it replaces it).
	if (d > 0)
	{
		const ActorInfo *info = GetClass()->GetActorInfo();
		d = ::ApplyDamageFactor(d, type, info != nullptr ? &info->DamageFactors : nullptr);
	}
	return d;
}

void AActor::A_RestoreSpecialPosition()
{
	// Back to the spawn spot as a map thing would stand there.
	FLinkContext ctx;
	// The unlink has to come before the position changes, and the context it fills is handed to
	// the new link.
	UnlinkFromWorld(&ctx);
	pos.X = SpawnPoint.X;
	pos.Y = SpawnPoint.Y;
	if (Level != nullptr && Level->sectors.Size() > 0) LinkToWorld(&ctx, true);
	if (CurSector != nullptr) pos.Z = CurSector->floorplane.ZatPoint(pos.X, pos.Y);
	FindFloorCeiling(17);
	if (flags & AF1_SPAWNCEILING)
	{
		// Here SpawnPoint.Z is measured down from the ceiling: a ceiling of 256, a height of 56
		// and a value of 8 give 192.
		pos.Z = ceilingz - Height - SpawnPoint.Z;
	}
	else if (flags2 & AF2_SPAWNFLOAT)
	{
		const double space = ceilingz - Height - floorz;
		pos.Z = floorz;
		// The same spread as at the spawn, drawn from a source of its own so that restoring does
		// not shift the spawn sequence.
		if (space > 48) pos.Z = floorz + 40 + int(pr_restorepos.GenRand32() & 0xff) * (space - 40) / 256;
	}
	else
	{
		pos.Z = floorz + SpawnPoint.Z;
	}
	// The floor and ceiling are looked up again at the final height, and the actor is then pushed
	// into that opening.
	FindFloorCeiling(14);
	if (pos.Z < floorz) pos.Z = floorz;
	if ((flags & AF1_SOLID) && pos.Z + Height > ceilingz) pos.Z = ceilingz - Height;
	// Without this the actor would be drawn sliding over from where it was.
	ResetInterpolation();
}

// Both failures throw, so a caller never gets null.
PClassInfo *P_FindSpawnableClass(FName name)
{
	PClassInfo *cls = PClassInfo::FindClass(name);
	if (cls == nullptr)
		ThrowRecoverableError("Attempt to spawn actor of unknown type '%s'\n", name.GetChars());
	if (!cls->IsDescendantOf(RUNTIME_CLASS(AActor)))
		ThrowRecoverableError("Attempt to spawn non-actor of type '%s'\n", name.GetChars());
	return cls;
}
