// How deep an actor stands in water, how far a liquid floor hides its feet, gravity and sinking
// while it is above the floor, the Boom water surface's sector actions and the splashes of
// landing in liquid.
#include <algorithm>
#include <cfloat>
#include <cmath>

#include "simulation/records/actor.h"
#include "simulation/actors/actorsound.h"
#include "simulation/actors/actorutilities.h"
#include "simulation/actors/divesounds.h"
#include "simulation/actors/ffloorqueries.h"
#include "simulation/records/levellocals.h"
#include "simulation/actors/internal/actorrandom.h"
#include "framework/utility/random.h"
#include "simulation/records/player.h"
#include "simulation/world/playsimservice.h"
#include "simulation/gamedata/terrain.h"
#include "simulation/actors/tickmovement.h"
#include "framework/scriptruntime/vm/vm.h"
#include "simulation/records/activationflags.h"
#include "simulation/records/secnode.h"

namespace
{
	// A mod's shift of 200 would be undefined; 2^30 already flings a chunk out of any map.
	constexpr int MAX_CHUNK_SHIFT = 30;

	// The sector whose planes act as this one's fake floor and ceiling, or null when there is none
	// or the sector's flag turns it off. Callers take null as no such water.
	Sector *ActiveHeightSec(const Sector *sector)
	{
		if (sector->heightsec == nullptr || (sector->MoreFlags & SECMF_IGNOREHEIGHTSEC)) return nullptr;
		return sector->heightsec;
	}

	bool Predicting(const AActor *actor)
	{
		return actor->player != nullptr && (actor->player->cheats & CF_PREDICTING);
	}

	// The sectors the actor's box touches, in the order its link built them: an actor standing
	// over an edge meets the floor on either side.
	template <class F> void ForTouchedSectors(AActor *actor, F &&visit)
	{
		// The next node is read after the visit, so a visitor must not relink the actor. An actor
		// with no nodes gets no visit at all.
		for (FSecnode *node = actor->touchingSectors; node != nullptr; node = node->thingNext)
			visit(node->sector);
	}

	// Computes value * 2^shift / 65536, so 128 with a shift of 9 gives 1.0. Going through ldexp
	// also handles the negative values that the difference of two random bytes can give.
	double ShiftedVelocity(int value, uint8_t shift)
	{
		return std::ldexp(double(value), std::min<int>(shift, MAX_CHUNK_SHIFT)) / 65536;
	}

	int RandomByte(FNamedRNG &rng)
	{
		return int(rng.GenRand32() & 255);
	}

	// Null means there is nothing to adjust or play a sound on: no class, no level, a failed
	// spawn, or a part already destroyed while spawning.
	AActor *SpawnSplashPart(AActor *actor, PClassInfo *cls, const DVector3 &pos)
	{
		if (cls == nullptr || actor->Level == nullptr) return nullptr;
		AActor *part = AActor::Spawn(actor->Level, cls, pos, true);
		if (part == nullptr || part->IsDestroyed()) return nullptr;
		part->target = actor;
		return part;
	}
} // namespace

// Works out waterdepth and waterlevel from zero and returns the surface height, or -FLT_MAX when
// no surface was found, as in a sector that is wholly under water. Only the first case that
// applies counts: underwater sector, height sector, then 3D floors. `splash` also admits surfaces
// one cannot swim in.
double AActor::UpdateWaterDepth(bool splash)
{
	waterlevel = 0;
	waterdepth = 0;
	double surface = -FLT_MAX;
	Sector *sector = CurSector;
	if (sector == nullptr) return surface;
	if (sector->MoreFlags & SECMF_UNDERWATER)
	{
		waterdepth = Height;
	}
	else if (Sector *hsec = ActiveHeightSec(sector))
	{
		surface = hsec->floorplane.ZatPoint(pos.X, pos.Y);
		// The surface is still reported here, but depth and level stay 0.
		if (!splash && !(hsec->MoreFlags & SECMF_UNDERWATERMASK)) return surface;
		waterdepth = surface - pos.Z;
		// Above the fake floor, a head that reaches through the fake ceiling counts as fully
		// immersed, unless the height sector has only a fake floor.
		if (waterdepth <= 0 && !(hsec->MoreFlags & SECMF_FAKEFLOORONLY) &&
		    pos.Z + Height > hsec->ceilingplane.ZatPoint(pos.X, pos.Y))
			waterdepth = Height;
	}
	else if (SectorHas3DFloors(sector))
	{
		for (const F3DFloor *rover : sector->e->ffloors)
		{
			if (!(rover->flags & FF_EXISTS) || (rover->flags & FF_SOLID)) continue;
			if (!(rover->flags & FF_SWIMMABLE) && !(splash && rover->alpha != 0)) continue;
			const double top = rover->top.plane->ZatPoint(pos.X, pos.Y);
			// The top must be above the feet and the bottom no higher than the actor's middle. The
			// first match in the list wins.
			if (top > pos.Z && rover->bottom.plane->ZatPoint(pos.X, pos.Y) <= pos.Z + Height / 2)
			{
				surface = top;
				waterdepth = top - pos.Z;
				break;
			}
		}
	}
	// An actor above the surface comes here with a negative depth.
	if (waterdepth < 0) waterdepth = 0;
	// For a player of height 56 with a view height of 41, a depth of 20 gives level 1, 30 gives 2
	// and 41 gives 3.
	if (waterdepth > Height / 2)
	{
		// A player's body is under once its eyes are; any body, however high its eyes, once the
		// water covers all of it.
		const bool eyesUnder = player != nullptr && waterdepth >= player->viewheight;
		waterlevel = eyesUnder || waterdepth >= Height ? 3 : 2;
	}
	else if (waterdepth > 0)
	{
		waterlevel = 1;
	}
	return surface;
}

// Actors with the flag keep the Floorclip they have.
void AActor::AdjustFloorClipUnlessSpecial()
{
	if (!(flags3 & AF3_SPECIALFLOORCLIP)) AdjustFloorClip();
}

// Takes the smallest foot clip of all the floors the actor rests on, so one firm floor under its
// edge holds it up: clips of 10 and 0 give 0. Resting on none also gives 0.
void AActor::AdjustFloorClip()
{
	const double oldclip = Floorclip;
	double shallowest = 2147483647;
	bool found = false;
	ForTouchedSectors(
	    this,
	    [&](Sector *sector)
	    {
		    // A touched sector can lie in another portal group, so its planes are asked at the
		    // position shifted by the displacement between the groups.
		    const DVector2 d = PortalDisplacement(Level, sector->PortalGroup,
		                                          CurSector != nullptr ? CurSector->PortalGroup : 0);
		    const double x = pos.X + d.X, y = pos.Y + d.Y;
		    auto clipBy = [&](const FTerrainDef *terrain)
		    {
			    shallowest = std::min(shallowest, terrain != nullptr ? terrain->FootClip : 0.0);
			    found = true;
		    };
		    // The heights must match exactly; an actor slightly above the floor does not stand on
		    // it. Under an active height sector the real floor does not count.
		    if (ActiveHeightSec(sector) == nullptr && sector->floorplane.ZatPoint(x, y) == pos.Z)
			    clipBy(sector->GetFloorTerrain(0));
		    if (!SectorHas3DFloors(sector)) return;
		    for (const F3DFloor *rover : sector->e->ffloors)
		    {
			    // A 3D floor's surface belongs to its model sector, and isceiling tells which of
			    // that sector's planes it is.
			    if (IsSolid3DFloor(rover) && rover->TopAt(x, y) == pos.Z)
				    clipBy(rover->top.model->GetFloorTerrain(rover->top.isceiling));
		    }
	    });
	Floorclip = found ? shallowest : 0;
	// The view height makes up for the changed clip at once and goes back over the next tics,
	// so that the eyes sink or rise smoothly.
	if (player != nullptr && player->mo == this && Floorclip != oldclip)
	{
		// When the clip goes from 0 to 10, a view height of 41 becomes 51. With no crouch offset,
		// the speed below is then (41 - 51) / 8 = -1.25 per tic.
		player->viewheight -= oldclip - Floorclip;
		static const FName nameViewHeight("ViewHeight");
		const double *view = static_cast<const double *>(GetScriptVariable(nameViewHeight, nullptr));
		if (view != nullptr)
			player->deltaviewheight = (*view + player->crouchviewdelta - player->viewheight) / 8;
	}
}

// A script override replaces the built-in FallAndSink entirely; it runs only when the class has
// none.
void AActor::CallFallAndSink(double grav, double oldfloorz)
{
	static const FScriptHook hook("FallAndSink");
	if (VMFunction *func = ScriptVirtualOverride(this, hook))
	{
		VMValue params[3] = {VMValue(static_cast<const void *>(this)), VMValue(grav), VMValue(oldfloorz)};
		VMCall(func, params, 3, nullptr, 0);
		return;
	}
	FallAndSink(grav, oldfloorz);
}

// Compares the heights before and after a move with the height sector's planes and fires the
// sector actions for each crossing. `oldz` is the old foot height, or the old eye height when the
// flag says so.
void AActor::CheckFakeFloorTriggers(double oldz, bool oldz_has_viewheight)
{
	if (Predicting(this) || CurSector == nullptr) return;
	Sector *sec = CurSector;
	Sector *hsec = sec->heightsec;
	if (hsec == nullptr || Checked(sec->SecActTarget) == nullptr) return;
	const double waterz = hsec->floorplane.ZatPoint(pos.X, pos.Y);
	const double eye = player != nullptr ? player->viewheight : Height;
	// Uses `oldz` as it was passed, so this must stay ahead of the line that adds the eye height.
	if (oldz > waterz && waterz >= pos.Z) sec->TriggerSectorActions(this, SECSPAC_HitFakeFloor);
	// A sector action can destroy the actor, hence the test before going on.
	if (IsDestroyed()) return;
	if (!oldz_has_viewheight) oldz += eye;
	const double newz = pos.Z + eye;
	// Eyes exactly at the surface count as under it. With water at 0, eyes going from -9 to 11
	// surface, and from 11 to 0 they dive.
	if (oldz <= waterz && newz > waterz)
		sec->TriggerSectorActions(this, SECSPAC_EyesSurface);
	else if (oldz > waterz && newz <= waterz)
		sec->TriggerSectorActions(this, SECSPAC_EyesDive);
	if (IsDestroyed() || (hsec->MoreFlags & SECMF_FAKEFLOORONLY)) return;
	const double ceilz = hsec->ceilingplane.ZatPoint(pos.X, pos.Y);
	if (oldz <= ceilz && newz > ceilz)
		sec->TriggerSectorActions(this, SECSPAC_EyesAboveC);
	else if (oldz > ceilz && newz <= ceilz)
		sec->TriggerSectorActions(this, SECSPAC_EyesBelowC);
}

// The actor's own terrain wins when it is set; a negative one falls back to the sector's floor.
int AActor::GetFloorTerrain() const
{
	if (floorterrain >= 0 || CurSector == nullptr) return floorterrain;
	return CurSector->GetTerrain(0);
}

// Plays the splash for meeting the surface at `at` and tells whether the actor landed on liquid.
// Once a valid splash is found, an active height sector makes the result false even though the
// splash plays. `force` skips the 3D floors, the height sector's terrain and the speed test.
bool AActor::HitWater(Sector *sec, const DVector3 &at, bool checkabove, bool alert, bool force)
{
	if (Predicting(this)) return false;
	if (checkabove)
	{
		// Only an actor coming down through the surface splashes: one whose middle is already
		// under it (spawned or risen from below) merely grazes it.
		double centre = pos.Z + Height / 2;
		// Takes the missile's middle back by one tic's fall. With the surface at 0, a middle at
		// -15 and a speed of -20 give 5, so the missile still splashes.
		if (flags & AF1_MISSILE) centre -= Vel.Z;
		if (centre < at.Z) return false;
	}
	Sector *hsec = ActiveHeightSec(sec);
	const Sector *terrainSector =
	    (!force && hsec != nullptr && (hsec->MoreFlags & SECMF_CLIPFAKEPLANES)) ? hsec : sec;
	int terrainIndex = terrainSector->GetTerrain(0);
	// A 3D floor at the spot gives its own terrain; one the spot lies inside hides the floor.
	if (!force && SectorHas3DFloors(sec))
	{
		for (const F3DFloor *rover : sec->e->ffloors)
		{
			if (!(rover->flags & FF_EXISTS)) continue;
			// The spot may be up to half a unit off the top and still count as on it.
			if (std::fabs(rover->TopAt(at.X, at.Y) - at.Z) <= 0.5 &&
			    ((rover->flags & (FF_SOLID | FF_SWIMMABLE)) || rover->alpha > 0))
			{
				terrainIndex = rover->top.model->GetTerrain(rover->top.isceiling);
				break;
			}
			const double bottom = rover->BottomAt(at.X, at.Y);
			if (bottom < at.Z && bottom >= floorz) return false;
		}
	}
	if (terrainIndex < 0 || unsigned(terrainIndex) >= Terrains.Size()) return false;
	const FTerrainDef &terrain = Terrains[terrainIndex];
	const bool deep = hsec != nullptr;
	// Terrain without a splash ends here, before the landing damage.
	if (terrain.Splash < 0 || unsigned(terrain.Splash) >= Splashes.Size()) return terrain.IsLiquid;

	if (player != nullptr && terrain.DamageOnLand && terrain.DamageAmount != 0 && Level != nullptr &&
	    (Level->time & terrain.DamageTimeMask) != 0)
		PlaySimService->DamageMobj(this, nullptr, nullptr, terrain.DamageAmount, terrain.DamageMOD, 0);
	// The damage may have destroyed the actor, which must not spawn splash parts then.
	if (IsDestroyed()) return false;

	const FSplashRecord &splash = Splashes[terrain.Splash];
	// An actor already in water that reaches the floor beneath it makes no second splash.
	if (waterlevel >= 1 && at.Z <= floorz) return !deep && terrain.IsLiquid;
	// Players and monsters must fall faster than 6 units per tic: -6 stays silent, -6.5 splashes.
	// Other actors splash at any speed.
	if (!force && ((flags3 & AF3_ISMONSTER) || player != nullptr) && Vel.Z >= -6)
		return !deep && terrain.IsLiquid;
	if (flags3 & AF3_DONTSPLASH) return !deep && terrain.IsLiquid;

	AActor *last = nullptr;
	FSoundIndex sound(splash.NormalSplashSound);
	// Actors lighter than 10 get the small splash. Where the terrain defines none, they get the
	// full one with the small sound.
	if (Mass < 10 && splash.SmallSplash != nullptr)
	{
		last = SpawnSplashPart(this, splash.SmallSplash, at);
		if (last != nullptr) last->Floorclip += splash.SmallSplashClip;
		sound = FSoundIndex(splash.SmallSplashSound);
	}
	else
	{
		if (Mass < 10) sound = FSoundIndex(splash.SmallSplashSound);
		if (AActor *chunk = SpawnSplashPart(this, splash.SplashChunk, at))
		{
			last = chunk;
			// A shift of 255 leaves this axis with the velocity the chunk spawned with and draws
			// no random numbers. Otherwise the difference of two bytes, -255 to 255, throws it to
			// either side.
			if (splash.ChunkXVelShift != 255)
				chunk->Vel.X =
				    ShiftedVelocity(RandomByte(pr_chunk) - RandomByte(pr_chunk), splash.ChunkXVelShift);
			if (splash.ChunkYVelShift != 255)
				chunk->Vel.Y =
				    ShiftedVelocity(RandomByte(pr_chunk) - RandomByte(pr_chunk), splash.ChunkYVelShift);
			// A single byte is never negative, so the random part only adds to the base speed.
			chunk->Vel.Z =
			    splash.ChunkBaseZVel + ShiftedVelocity(RandomByte(pr_chunk), splash.ChunkZVelShift);
		}
		// The base takes over from the chunk as the source of the sound when both exist.
		if (AActor *base = SpawnSplashPart(this, splash.SplashBase, at)) last = base;
		if (player != nullptr && alert && !splash.NoAlert) SoundAlert(this, true, 0);
	}
	// A splash of sound alone is heard where the actor met the surface.
	if (last != nullptr)
		ActorStartSound(last, CHAN_ITEM, sound, 1, ATTN_IDLE);
	else
		PointStartSound(Level, at, CHAN_ITEM, sound, 1, ATTN_IDLE);
	return !deep && terrain.IsLiquid;
}

bool AActor::HitFloor()
{
	// A touchy thing that is armed, or alive with a see state, dies of a fall faster than 5 by
	// taking its own health as forced damage. The armed flag is cleared first, so it is already
	// off when the damage runs.
	if ((flags6 & AF6_TOUCHY) && ((flags6 & AF6_ARMED) || (health > 0 && SeeState != nullptr)) && Vel.Z < -5)
	{
		flags6 &= ~AF6_ARMED;
		PlaySimService->DamageMobj(this, nullptr, nullptr, health, NAME_Crush, PlaySimDamage_Forced);
		return false;
	}
	Sector *hit = nullptr, *onTop = nullptr;
	ForTouchedSectors(this,
	                  [&](Sector *sector)
	                  {
		                  // The walk cannot be stopped early, so once a floor is found the
		                  // remaining sectors are passed over. Within a sector, 3D floors are
		                  // tried before the real floor.
		                  if (hit != nullptr || onTop != nullptr) return;
		                  const DVector2 d = PortalDisplacement(
		                      Level, sector->PortalGroup, CurSector != nullptr ? CurSector->PortalGroup : 0);
		                  const double x = pos.X + d.X, y = pos.Y + d.Y;
		                  if (SectorHas3DFloors(sector))
		                  {
			                  for (const F3DFloor *rover : sector->e->ffloors)
			                  {
				                  if ((rover->flags & FF_EXISTS) &&
				                      (rover->flags & (FF_SOLID | FF_SWIMMABLE)) &&
				                      rover->TopAt(x, y) == pos.Z)
				                  {
					                  onTop = sector;
					                  return;
				                  }
			                  }
		                  }
		                  if (sector->floorplane.ZatPoint(x, y) == pos.Z) hit = sector;
	                  });
	// The actor is known to rest on this surface, so the check for coming from above is off.
	if (onTop != nullptr) return HitWater(onTop, pos, false, true, false);
	// The surface of a height sector gets its splash from UpdateWaterLevel instead.
	if (hit == nullptr || ActiveHeightSec(hit) != nullptr) return false;
	return HitWater(hit, pos, false, true, false);
}

// Splashes only when the actor was dry at the last call and is wet now. boomwaterlevel holds that
// earlier level, so it must be updated after the test. A surface of -FLT_MAX gives no place for a
// splash.
void AActor::UpdateWaterLevel(bool splash)
{
	const double surface = UpdateWaterDepth(true);
	if (splash && boomwaterlevel == 0 && waterlevel != 0 && CurSector != nullptr && surface > -FLT_MAX)
		HitWater(CurSector, DVector3(pos.X, pos.Y, surface), true, true, false);
	boomwaterlevel = uint8_t(waterlevel);
}

// Leaves the choice of sound to the script, which gets the old water level; a class without the
// virtual stays silent.
void PlayDiveOrSurfaceSounds(AActor *body, int oldlevel)
{
	if (body->player == nullptr) return;
	static const FScriptHook hook("PlayDiveOrSurfaceSounds");
	if (VMFunction *func = ScriptVirtualOverride(body, hook))
	{
		VMValue params[2] = {VMValue(static_cast<const void *>(body)), VMValue(oldlevel)};
		VMCall(func, params, 2, nullptr, 0);
	}
}
