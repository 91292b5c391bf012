#include "simulation/actors/sectorcrush.h"

#include "simulation/actors/corpses.h"

#include <algorithm>
#include <vector>

#include "simulation/records/actor.h"
#include "simulation/actors/actorsound.h"
#include "simulation/actors/aimtrace.h"
#include "simulation/records/blocklink.h"
#include "simulation/records/boundingbox.h"
#include "framework/console/cvars.h"
#include "simulation/actors/damage.h"
#include "simulation/actors/hitscan.h"
#include "simulation/records/levellocals.h"
#include "simulation/records/levelmeshservice.h"
#include "simulation/actors/lineopening.h"
#include "simulation/actors/mapiterators.h"
#include "framework/utility/random.h"
#include "simulation/actors/monsterai.h"
#include "simulation/actors/particleeffects.h"
#include "simulation/records/player.h"
#include "simulation/records/secnode.h"
#include "simulation/world/playsimservice.h"
#include "simulation/actors/portalqueries.h"
#include "simulation/actors/positioncheck.h"
#include "simulation/actors/sight.h"

EXTERN_CVAR(Int, cl_bloodtype);

namespace
{
	FNamedRNG pr_crunch("DoCrunch");

	constexpr int KIND_FLOOR = 0, KIND_CEILING = 1, KIND_BOTH = 2;

	// The actors whose boxes may reach into the sector, in blockmap order: the walk is fixed
	// before any reaction runs, so reactions that relink actors cannot make it revisit or skip.
	bool TouchesSector(const AActor *actor, const Sector *sector)
	{
		for (const FSecnode *node = actor->touchingSectors; node != nullptr; node = node->thingNext)
			if (node->sector == sector) return true;
		return false;
	}

	void CollectSectorActors(Sector *sector, std::vector<AActor *> &out)
	{
		FLevelLocals *level = sector->Level;
		if (level == nullptr || sector->linecount == 0) return;
		FBoundingBox box;
		for (int i = 0; i < sector->linecount; i++)
		{
			const Line *line = sector->Lines[i];
			box.AddToBox(line->v1->p.X, line->v1->p.Y);
			box.AddToBox(line->v2->p.X, line->v2->p.Y);
		}
		// An actor is linked into every block its box overlaps, so the blocks of the sector's box
		// hold every actor that can touch the sector; of those, only the ones whose box reaches
		// into the sector itself take part: a thing stuck in another sector within the bounds
		// must not hold this plane.
		FBlockmapThingsIterator it(level, box);
		for (AActor *a = it.Next(); a != nullptr; a = it.Next())
		{
			if ((a->flags & AF1_NOBLOCKMAP) && !(a->flags5 & AF5_MOVEWITHSECTOR)) continue;
			if (a->pos.X + a->radius <= box.Left() || a->pos.X - a->radius >= box.Right() ||
			    a->pos.Y + a->radius <= box.Bottom() || a->pos.Y - a->radius >= box.Top())
				continue;
			if (!TouchesSector(a, sector)) continue;
			out.push_back(a);
		}
		// Actors in the sector but outside the blockmap still belong to it.
		for (AActor *a = sector->thinglist; a != nullptr; a = a->snext)
			if ((a->flags & AF1_NOBLOCKMAP) && (a->flags5 & AF5_MOVEWITHSECTOR)) out.push_back(a);
	}

	bool AdjustFloorCeiling(AActor *actor, PlaneChange *change)
	{
		const uint32_t canpass = actor->flags2 & AF2_CANPASS;
		FCheckPosition tm;
		tm.FromPMove = canpass && (actor->flags3 & AF3_ISMONSTER);
		if (change != nullptr && change->movemidtex) actor->flags2 |= AF2_CANPASS;
		const bool fits = actor->CheckPosition(DVector2(actor->pos.X, actor->pos.Y), tm);
		if (actor->flags4 & AF4_ACTLIKEBRIDGE)
			actor->FindFloorCeiling(OnlySpawnPos);
		else
			TakePlanes(actor, tm);
		actor->flags2 = (actor->flags2 & ~AF2_CANPASS) | canpass;
		return fits;
	}

	// A plane that jumps carries its things without interpolation.
	void InstantShift(AActor *actor, PlaneChange *change, double dz)
	{
		if (!change->instant) return;
		actor->Prev.Z += dz;
		actor->renderflags |= ARF1_NOINTERPOLATE;
	}

	// A thing the plane moved: what it crossed of a fake floor, where it is drawn from.
	void Carried(AActor *actor, double oldz)
	{
		actor->CheckFakeFloorTriggers(oldz);
		if (!actor->IsDestroyed()) actor->UpdateRenderSectorNodes();
	}

	// A player's view rides its own body's plane in the same tic, not a tic behind.
	void CarryView(AActor *actor, double oldz)
	{
		player_t *player = actor->player;
		if (player != nullptr && player->mo == actor) player->viewz += actor->pos.Z - oldz;
	}

	// The actors overlapping the pushed ones from above or below, in the order they were met.
	// It grows while it is read, so it is read by index.
	std::vector<AActor *> Intersectors;

	// Appends the solid actors resting on (above) or hanging under (below) `actor`.
	void CollectThings(AActor *actor, bool above)
	{
		if (!(actor->flags & AF1_SOLID) || (actor->flags & AF1_NOCLIP)) return;
		FPortalGroupArray groups;
		FPortalBlockThingsIterator it(groups, actor);
		FPortalThingResult result;
		const double top = actor->pos.Z + actor->Height;
		while (it.Next(&result))
		{
			AActor *th = result.thing;
			const double blockdist = th->radius + actor->radius;
			if (th == actor || std::fabs(th->pos.X - result.Position.X) >= blockdist ||
			    std::fabs(th->pos.Y - result.Position.Y) >= blockdist)
				continue;
			if (!(th->flags & AF1_SOLID) || (th->flags & AF1_SPECIAL)) continue;
			if ((th->flags & AF1_CORPSE) && !(actor->flags & AF1_ICECORPSE)) continue;
			if (!((th->flags2 & AF2_CANPASS) || (actor->flags2 & AF2_CANPASS) ||
			      (th->flags3 & AF3_ISMONSTER) || (actor->flags3 & AF3_ISMONSTER)))
				continue;
			const double edge = above ? th->pos.Z : th->pos.Z + th->Height;
			if (edge > actor->pos.Z && edge <= top) Intersectors.push_back(th);
		}
	}

	FName SpeciesOf(const AActor *actor)
	{
		// The species is worked out once and kept in the actor, which is why it is not const.
		return const_cast<AActor *>(actor)->GetSpecies();
	}

	// Whether `pusher` leaves the stacked `th` alone.
	bool PassesStacked(AActor *pusher, AActor *th)
	{
		if ((pusher->flags6 & AF6_THRUSPECIES) && SpeciesOf(pusher) == SpeciesOf(th)) return true;
		if ((pusher->flags & AF1_MISSILE) && (th->flags2 & AF2_REFLECTIVE) && (th->flags7 & AF7_THRUREFLECT))
			return true;
		if (!AActor::CallCanCollideWith(pusher, th)) return true;
		return pusher->player != nullptr && IsNoClipFriend(pusher, th);
	}

	bool RefusesPush(const AActor *pusher, const AActor *th)
	{
		return !(th->flags2 & AF2_CANPASS) || (!(th->flags3 & AF3_ISMONSTER) && th->Mass > pusher->Mass) ||
		       (th->flags4 & AF4_ACTLIKEBRIDGE);
	}

	// Pushes what is stacked on (up) or under (down) `actor`, and what is stacked on that, with
	// a stack of its own rather than recursion: 0 done, 1 `actor` has no room, 2 something in
	// the way could not be moved (it was ground, and put back).
	int PushStack(AActor *actor, PlaneChange *change, bool up)
	{
		const auto noRoom = [up](const AActor *a)
		{ return up ? a->pos.Z + a->Height > a->ceilingz : a->floorz >= a->pos.Z; };
		if (noRoom(actor)) return 1;
		if (actor->flags2 & AF2_THRUACTORS) return 0;
		struct FFrame
		{
			AActor *actor;
			size_t next, end;
			double childz; // the z of the child being pushed, to put it back on failure
		};
		const size_t base = Intersectors.size();
		std::vector<FFrame> frames;
		if (up)
			actor->CollectThingsAbove();
		else
			actor->CollectThingsBelow();
		frames.push_back({actor, base, Intersectors.size(), 0});
		int result = 0;
		while (!frames.empty())
		{
			FFrame &frame = frames.back();
			if (result == 0 && frame.next < frame.end)
			{
				AActor *pusher = frame.actor;
				AActor *th = Intersectors[frame.next++];
				if (PassesStacked(pusher, th)) continue;
				if (RefusesPush(pusher, th))
				{
					result = 2;
					continue;
				}
				frame.childz = th->pos.Z;
				AdjustFloorCeiling(th, change);
				if (up)
					th->pos.Z = pusher->pos.Z + pusher->Height + 1.0 / 65536;
				else if (th->pos.Z + th->Height > pusher->pos.Z)
					th->pos.Z = pusher->pos.Z - th->Height;
				if (noRoom(th))
				{
					CrushStep(th, change);
					th->pos.Z = frame.childz;
					result = 2;
					continue;
				}
				if (!(th->flags2 & AF2_THRUACTORS))
				{
					const size_t first = Intersectors.size();
					if (up)
						th->CollectThingsAbove();
					else
						th->CollectThingsBelow();
					frames.push_back({th, first, Intersectors.size(), 0});
					continue;
				}
				if (up) InstantShift(th, change, th->pos.Z - frame.childz);
				continue;
			}
			// The frame is finished: with its result handed to the one that pushed it.
			AActor *done = frame.actor;
			if (result == 0) done->CheckPortalTransition(true);
			frames.pop_back();
			if (frames.empty()) break;
			FFrame &parent = frames.back();
			if (result != 0)
			{
				CrushStep(done, change);
				done->pos.Z = parent.childz;
				result = 2;
			}
			else if (up)
			{
				InstantShift(done, change, done->pos.Z - parent.childz);
			}
		}
		Intersectors.resize(base);
		return result;
	}

	int PushUp(AActor *actor, PlaneChange *change)
	{
		return PushStack(actor, change, true);
	}

	int PushDown(AActor *actor, PlaneChange *change)
	{
		return PushStack(actor, change, false);
	}

	class FActorPlaySim : public FPlaySimService
	{
	public:
		bool ChangeSectorHeight(Sector *sector, int crush, int part, bool isreset, bool instant,
		                        double amount) override
		{
			return P_ChangeSectorHeight(sector, crush, part, isreset, instant, amount);
		}
		// Every thing whose box overlaps the sector: one standing across its edge clips by its
		// floor too, and one that keeps its own clip as it moves takes the changed floor's as well.
		void AdjustFloorClip(Sector *sector) override
		{
			for (FSecnode *node = sector->touching_thinglist; node != nullptr; node = node->sectorNext)
			{
				AActor *actor = node->thing;
				if (actor != nullptr && (actor->flags2 & AF2_FLOORCLIP)) actor->AdjustFloorClip();
			}
		}
		double LineOpening(AActor *actor, const Line *line, const DVector2 &pos, double *top,
		                   double *bottom) override
		{
			FLineOpening open;
			const double range = P_LineOpening(open, actor, line, pos);
			*top = open.top;
			*bottom = open.bottom;
			return range;
		}
		Sector *SectorAt(FLevelLocals *level, const DVector2 &pos) override
		{
			if (level == nullptr) return nullptr;
			const Subsector *sub = level->FindSubsectorAt(pos.X, pos.Y);
			return sub != nullptr ? sub->sector : nullptr;
		}
		int DamageMobj(AActor *target, AActor *inflictor, AActor *source, int damage, FName mod,
		               int flags) override
		{
			if (target == nullptr || target->IsDestroyed()) return 0;
			// Every flag the world asks for reaches the hit: a telefrag must not fling its victim,
			// and a touchy thing set off dies whatever protects it.
			const int damageFlags = ((flags & PlaySimDamage_NoArmor) ? IgnoreArmor : 0) |
			                        ((flags & PlaySimDamage_Forced) ? Forced : 0) |
			                        ((flags & PlaySimDamage_NoKickback) ? NoKickback : 0);
			return target->CallDamageMobj(inflictor, source, damage, mod, damageFlags);
		}
		bool GiveBody(AActor *actor, int amount, int max) override { return actor->GiveBody(amount, max); }
		bool SetActorState(AActor *actor, FState *state) override
		{
			return state != nullptr && actor->SetState(state);
		}
		bool ActivateActor(AActor *actor, AActor *activator) override
		{
			return actor->CallActivate(activator);
		}
		int SpawnHealth(const AActor *actor) override { return actor->SpawnHealth(); }
		// The actor aimed at as a hitscan attack aims, kept from line portals that are not linked.
		AActor *AimTarget(AActor *actor) override
		{
			FTranslatedLineTarget t;
			actor->BulletSlope(&t, ALF_PORTALRESTRICT);
			return AActor::Checked(t.linetarget);
		}
		AActor *GiveInventoryType(AActor *actor, PClassInfo *type) override
		{
			return actor->GiveInventoryType(type);
		}
		bool CheckSight(AActor *looker, AActor *target, int flags) override
		{
			return ::CheckSight(looker, target, flags);
		}
		void ThingsAround(AActor *center, double radius, ThingVisitor visit, void *context) override
		{
			FPortalGroupArray check;
			FPortalBlockThingsIterator it(check, center, radius);
			FPortalThingResult item;
			while (it.Next(&item))
				visit(context, item.thing, DVector2(item.Position.X, item.Position.Y));
		}
		bool TeleportMove(AActor *actor, const DVector3 &pos, bool telefrag, bool modify) override
		{
			return actor->TeleportMove(pos, telefrag, modify);
		}
		DVector2 OffsetThroughPortals(FLevelLocals *level, const DVector2 &pos,
		                              const DVector2 &offset) override
		{
			return OffsetPositionThroughPortals(level, pos, offset);
		}
		AActor *SpawnActor(FLevelLocals *level, PClassInfo *type, const DVector3 &pos,
		                   bool allowReplacement) override
		{
			return type != nullptr ? AActor::Spawn(level, type, pos, allowReplacement) : nullptr;
		}
		bool TestMobjLocation(AActor *actor) override { return actor->TestMobjLocation(); }
		bool CheckMissileSpawn(AActor *missile, double maxdist) override
		{
			return missile->CheckMissileSpawn(maxdist);
		}
		void PlaySpawnSound(AActor *missile, AActor *spawner) override
		{
			AActor::PlaySpawnSound(missile, spawner);
		}
		void SoundAlert(AActor *emitter, AActor *target, bool splash, double maxdist) override
		{
			if (emitter != nullptr) emitter->SoundAlert(target, splash, maxdist);
		}
		bool RaiseActor(AActor *corpse, AActor *raiser, int flags) override
		{
			return corpse != nullptr && corpse->RaiseActor(raiser, flags);
		}
		int Massacre(FLevelLocals *level, bool nofriends) override
		{
			return P_Massacre(level, nofriends, NAME_None);
		}
		void SetLogNumber(player_t *player, int number) override
		{
			if (player != nullptr) player->SetLogNumber(number);
		}
		void SetSubtitleNumber(player_t *player, int number, int sound) override
		{
			if (player != nullptr) player->SetSubtitleNumber(number, sound);
		}
		bool CheckLocalView(AActor *actor) override { return actor != nullptr && actor->CheckLocalView(); }
		bool HitWater(AActor *actor, Sector *sector, const DVector3 &pos, bool checkabove, bool alert,
		              bool force) override
		{
			return actor != nullptr && actor->HitWater(sector, pos, checkabove, alert, force);
		}
	};

	FActorPlaySim ActorPlaySim;
} // namespace

void Actors_InstallPlaySimService()
{
	PlaySimService.Install(&ActorPlaySim);
}

void AActor::CollectThingsAbove()
{
	CollectThings(this, true);
}

void AActor::CollectThingsBelow()
{
	CollectThings(this, false);
}

void CrushStep(AActor *actor, PlaneChange *change)
{
	if (CallGrind(actor, true) && change != nullptr) CrushThing(actor, change);
}

void CrushThing(AActor *actor, PlaneChange *change)
{
	change->nofit = true;
	if (change->crushchange <= 0 || actor->Level == nullptr || actor->Level->maptime % 4 != 0) return;
	const int dealt = actor->CallDamageMobj(nullptr, nullptr, change->crushchange, NAME_Crush, 0);
	if (actor->IsDestroyed() || (actor->flags2 & (AF2_INVULNERABLE | AF2_DORMANT))) return;
	if (!(actor->flags & AF1_NOBLOOD))
	{
		const int bloodtype = cl_bloodtype != nullptr ? int(cl_bloodtype->GetValue()) : 0;
		actor->TraceBleed(dealt > 0 ? dealt : change->crushchange, nullptr);
		const DVector3 centre(actor->pos.X, actor->pos.Y, actor->pos.Z + actor->Height / 2);
		if (PClassInfo *cls = actor->CallGetBloodType(0))
		{
			AActor *mo = AActor::Spawn(actor->Level, cls, centre, false);
			if (mo != nullptr && !mo->IsDestroyed())
			{
				const int x1 = RandomByte(pr_crunch), x2 = RandomByte(pr_crunch);
				const int y1 = RandomByte(pr_crunch), y2 = RandomByte(pr_crunch);
				mo->Vel.X = (x1 - x2) / 16.0;
				mo->Vel.Y = (y1 - y2) / 16.0;
				if (!(mo->flags2 & AF2_DONTTRANSLATE)) mo->Translation = actor->BloodTranslation;
				if (mo->flags5 & AF5_PUFFGETSOWNER) mo->target = actor;
				if (bloodtype > 1) mo->renderflags |= ARF1_INVISIBLE;
			}
		}
		const double angle = (RandomByte(M_Random) - 128) * 1.40625;
		if (bloodtype > 0) SpawnParticleSplash(actor->Level, 32, centre, 0, actor->BloodColor, angle);
	}
	if (actor->CrushPainSound.ID > 0 && !ActorIsPlayingSound(actor, CHAN_VOICE, actor->CrushPainSound))
		ActorStartSound(actor, CHAN_VOICE, actor->CrushPainSound, 1, ATTN_NORM);
}

void FloorDropActor(AActor *actor, PlaneChange *change)
{
	const double oldfloorz = actor->floorz, oldz = actor->pos.Z;
	AdjustFloorCeiling(actor, change);
	if (oldfloorz == actor->floorz || (actor->flags4 & AF4_ACTLIKEBRIDGE)) return;
	const bool onFloor = oldz == oldfloorz;
	if (actor->flags & AF1_NOGRAVITY)
	{
		if (actor->flags & AF1_NOLIFTDROP) return;
		if (!onFloor || actor->Vel.Z != 0)
		{
			if (actor->flags6 & AF6_RELATIVETOFLOOR) actor->pos.Z += actor->floorz - oldfloorz;
		}
		else
			actor->pos.Z = actor->floorz;
	}
	else if (actor->Vel.Z == 0)
	{
		const bool follows = (actor->flags5 & AF5_MOVEWITHSECTOR) ||
		                     (((change->sector->Flags & SECF_FLOORDROP) || change->moveamount < 9) &&
		                      change->moveamount >= actor->pos.Z - actor->floorz);
		if (follows) actor->pos.Z = actor->floorz;
	}
	if (actor->pos.Z != oldz)
	{
		InstantShift(actor, change, actor->pos.Z - oldz);
		Carried(actor, oldz);
	}
	CarryView(actor, oldz);
}

void FloorRaiseActor(AActor *actor, PlaneChange *change)
{
	const double oldfloorz = actor->floorz, oldz = actor->pos.Z;
	AdjustFloorCeiling(actor, change);
	if (oldfloorz == actor->floorz) return;
	if (actor->floorz >= actor->pos.Z)
	{
		if (actor->flags4 & AF4_ACTLIKEBRIDGE)
		{
			change->nofit = true;
			return;
		}
		actor->pos.Z = actor->floorz;
		InstantShift(actor, change, actor->pos.Z - oldz);
	}
	else if ((actor->flags & AF1_NOGRAVITY) && (actor->flags6 & AF6_RELATIVETOFLOOR))
	{
		actor->pos.Z += actor->floorz - oldfloorz;
		InstantShift(actor, change, actor->pos.Z - oldz);
	}
	else
		return;
	switch (PushUp(actor, change))
	{
	case 1:
		CrushStep(actor, change);
		if (!actor->IsDestroyed()) Carried(actor, oldz);
		break;
	case 2:
		CrushStep(actor, change);
		actor->pos.Z = oldz;
		break;
	default:
		Carried(actor, oldz);
		break;
	}
	if (!actor->IsDestroyed()) CarryView(actor, oldz);
}

void CeilingLowerActor(AActor *actor, PlaneChange *change)
{
	const double oldz = actor->pos.Z, oldfloorz = actor->floorz;
	AdjustFloorCeiling(actor, change);
	if (!(actor->ceilingz < actor->pos.Z + actor->Height)) return;
	if (actor->flags4 & AF4_ACTLIKEBRIDGE)
	{
		change->nofit = true;
		return;
	}
	actor->pos.Z = std::max(actor->ceilingz - actor->Height, actor->floorz);
	actor->UpdateRenderSectorNodes();
	if (PushDown(actor, change) != 0)
	{
		if (oldz <= oldfloorz) actor->pos.Z = actor->floorz;
		CrushStep(actor, change);
	}
	if (actor->IsDestroyed()) return;
	Carried(actor, oldz);
	if (!actor->IsDestroyed()) CarryView(actor, oldz);
}

void CeilingRaiseActor(AActor *actor, PlaneChange *change)
{
	const double oldz = actor->pos.Z;
	const bool good = AdjustFloorCeiling(actor, change);
	if (actor->flags4 & AF4_ACTLIKEBRIDGE) return;
	if (actor->pos.Z < actor->floorz &&
	    actor->pos.Z + actor->Height >= actor->ceilingz - change->moveamount &&
	    !(actor->flags & AF1_NOLIFTDROP))
	{
		actor->pos.Z =
		    actor->ceilingz - actor->floorz < actor->Height ? actor->ceilingz - actor->Height : actor->floorz;
		Carried(actor, oldz);
		if (!actor->IsDestroyed()) CarryView(actor, oldz);
		return;
	}
	AActor *onmobj = nullptr;
	if ((actor->flags2 & AF2_CANPASS) && !good && actor->pos.Z + actor->Height < actor->ceilingz &&
	    !actor->TestMobjZ(true, &onmobj) && onmobj != nullptr && actor->pos.Z >= onmobj->pos.Z)
	{
		actor->pos.Z = std::min(onmobj->pos.Z + onmobj->Height, actor->ceilingz - actor->Height);
		actor->UpdateRenderSectorNodes();
	}
	CarryView(actor, oldz);
}

bool P_ChangeSectorHeight(Sector *sector, int crush, int kind, bool skipWaterChecks, bool instant,
                          double amount)
{
	if (kind < KIND_FLOOR || kind > KIND_BOTH) return false;
	PlaneChange change{sector, std::fabs(amount), crush, false, kind == KIND_BOTH, instant};
	void (*floorReaction)(AActor *, PlaneChange *) = amount < 0 ? FloorDropActor : FloorRaiseActor;
	void (*ceilingReaction)(AActor *, PlaneChange *) = amount < 0 ? CeilingLowerActor : CeilingRaiseActor;
	std::vector<AActor *> actors;
	CollectSectorActors(sector, actors);
	for (AActor *actor : actors)
	{
		if (actor->IsDestroyed()) continue;
		if (kind != KIND_CEILING) floorReaction(actor, &change);
		if (actor->IsDestroyed()) continue;
		if (kind != KIND_FLOOR) ceilingReaction(actor, &change);
	}
	// The sectors using this one as a 3D floor: a moving control floor is the 3D floor's
	// bottom, so things there get the ceiling reaction, and a control ceiling its top.
	if ((kind == KIND_FLOOR || kind == KIND_CEILING) && sector->e != nullptr)
	{
		for (Sector *target : sector->e->attached)
		{
			target->Recalculate3DFloors();
			if (target->heightsec == sector) continue;
			actors.clear();
			CollectSectorActors(target, actors);
			for (AActor *actor : actors)
			{
				if (actor->IsDestroyed()) continue;
				if (kind == KIND_CEILING)
					floorReaction(actor, &change);
				else
					ceilingReaction(actor, &change);
			}
			target->CheckPortalPlane(kind == KIND_CEILING ? SECTOR_FLOOR : SECTOR_CEILING);
		}
	}
	sector->Recalculate3DFloors();
	// A plane that moved past its linked portal's plane closes the portal until it moves back.
	if (kind == KIND_FLOOR || kind == KIND_CEILING)
		sector->CheckPortalPlane(kind == KIND_FLOOR ? SECTOR_FLOOR : SECTOR_CEILING);
	// A moved fake floor changes the water of the things standing under it, and what they have
	// crossed of it; an undone move changes nothing.
	if (!change.nofit && !skipWaterChecks && sector->e != nullptr)
	{
		for (Sector *user : sector->e->fakeFloorSectors)
		{
			if (user->heightsec != sector) continue;
			actors.clear();
			for (AActor *a = user->thinglist; a != nullptr; a = a->snext)
			{
				if (a->CurSector == user) actors.push_back(a);
			}
			for (AActor *actor : actors)
			{
				if (actor->IsDestroyed()) continue;
				actor->UpdateWaterLevel(false);
				// Water rising by the amount is the thing sinking by it: its height against
				// the water before the move was its height plus the amount.
				if (!actor->IsDestroyed()) actor->CheckFakeFloorTriggers(actor->pos.Z + amount);
			}
		}
	}
	// The level mesh hears of the plane once its things are refitted; it only queues the change.
	if (kind == KIND_FLOOR)
		LevelMeshUpdates->NotifyFloorHeightChanged(sector);
	else if (kind == KIND_CEILING)
		LevelMeshUpdates->NotifyCeilingHeightChanged(sector);
	else
		LevelMeshUpdates->NotifyAttachedSectorHeightChanged(sector);
	return change.nofit;
}
