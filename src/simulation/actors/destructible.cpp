// Damage to lines and sector parts, and the health groups that share it: each damaged member
// fires its own activation or sector actions, and the other members of its group follow it.
#include "simulation/actors/destructible.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "simulation/records/actor.h"
#include "simulation/records/actorflags.h"
#include "simulation/records/ffloor.h"
#include "simulation/records/healthgroup.h"
#include "simulation/records/levellocals.h"
#include "simulation/actors/linegeometry.h"
#include "simulation/actors/linetrace.h"
#include "simulation/actors/mapiterators.h"
#include "simulation/records/boundingbox.h"
#include "simulation/actors/damage.h"
#include "framework/console/cvars.h"
#include "framework/utility/tmap.h"
#include "framework/utility/services/eventhandlerservice.h"
#include "framework/utility/services/textureservice.h"

// Scales blast damage when the blast's source is the spot itself; DamageAt falls back to 1 when
// the variable is missing or not positive.
EXTERN_CVAR(Float, splashfactor);

namespace
{
	constexpr double kPlaneEpsilon = 1.0 / 65536;

	// A line reaches its level through its front sector. Without one the result is null, which
	// GroupOf accepts and answers with no group.
	FLevelLocals *LevelOf(const Line *line)
	{
		return line->frontsector != nullptr ? line->frontsector->Level : nullptr;
	}

	// Turns a part number into the field that stores its health, so callers can read and write
	// through one pointer. A number other than floor, ceiling or 2 (the 3D floor part) gives null;
	// callers that take the part from outside must test for that before they use the pointer.
	int32_t *PartHealth(Sector *sector, int part)
	{
		switch (part)
		{
		case SECTOR_FLOOR:
			return &sector->healthfloor;
		case SECTOR_CEILING:
			return &sector->healthceiling;
		case 2:
			return &sector->health3d;
		default:
			return nullptr;
		}
	}

	// Must know the same parts as PartHealth: DamageSector and the health functions test only the
	// health pointer for null and then read the group through this one.
	int32_t *PartGroup(Sector *sector, int part)
	{
		switch (part)
		{
		case SECTOR_FLOOR:
			return &sector->healthfloorgroup;
		case SECTOR_CEILING:
			return &sector->healthceilinggroup;
		case 2:
			return &sector->health3dgroup;
		default:
			return nullptr;
		}
	}

	// The group of a number, when that number makes one.
	FHealthGroup *GroupOf(FLevelLocals *level, int group)
	{
		return level != nullptr && group > 0 && group < HEALTHGROUP_LIMIT ? level->FindHealthGroup(group)
		                                                                  : nullptr;
	}

	// With no sky flat known, the index is not above 0 and no plane counts as sky.
	bool IsSkyPlane(const Sector *sector, int pos)
	{
		const int sky = TextureService->SkyFlat();
		return sky > 0 && sector->GetTexture(pos).GetIndex() == sky;
	}

	// Health minus damage, worked out wide: a huge damage on a huge health cannot wrap.
	int64_t Remaining(int health, int damage)
	{
		return int64_t(health) - int64_t(damage);
	}

	int ClampToInt(int64_t v)
	{
		return int(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
	}

	// Every member other than the damaged one is put back to the group's health plus the damage
	// and damaged by it alone, so each ends at the group's health and fires its own effects.
	void DamageGroup(FHealthGroup *group, const void *damaged, AActor *source, int damage, FName type,
	                 int side, int part, const DVector3 &position, bool isRadius)
	{
		// The caller has already stored the reduced health in the group, so adding the damage
		// gives the value to subtract from. A group at 100 hit for 30 holds 70; each other member
		// is set to 100 and ends at 70. A group at 20 hit for 50 holds 0; the others start from 50
		// and reach 0, which fires their death effects as well.
		const int restored = ClampToInt(int64_t(group->health) + damage);
		for (Line *line : group->lines)
		{
			if (line == damaged) continue;
			line->health = restored;
			// The last argument is false, so a member neither reports an event nor spreads the
			// damage again. With true, the members would keep damaging each other without end.
			FDestructible::DamageLinedef(line, source, damage, type, side, position, isRadius, false);
		}
		for (Sector *sector : group->sectors)
		{
			for (int p : {int(SECTOR_CEILING), int(SECTOR_FLOOR), 2})
			{
				// One sector can have several parts in the same group. Only the part that was hit
				// is skipped; the sector's other parts still follow it.
				if (*PartGroup(sector, p) != group->id || (sector == damaged && p == part)) continue;
				*PartHealth(sector, p) = restored;
				FDestructible::DamageSector(sector, source, damage, type, p, position, isRadius, false);
			}
		}
	}

	// Side 1 when the point lies behind the line by more than the fixed-point unit, as a
	// projectile and a blast see it; lines of old maps keep their classic test.
	int SideOfPoint(const Line *line, const DVector3 &p)
	{
		if (line->flags & ML_CLASSIC_SIDE_TEST) return PointOnLineSide(p.X, p.Y, line);
		const DVector2 d = line->Delta();
		return (p.Y - line->v1->p.Y) * d.X + (line->v1->p.X - p.X) * d.Y > kPlaneEpsilon ? 1 : 0;
	}

	// Projects onto the endless line, so the foot may lie past either end: for (0, 0) to (10, 0),
	// the point (15, 4) gives (15, 0). A line of no length returns its first vertex, which avoids
	// a division by zero. NearestOnSegment is the version that stops at the ends.
	DVector2 NearestOnLine(const Line *line, const DVector2 &p)
	{
		const DVector2 a = line->v1->p, d = line->Delta();
		const double len2 = d.X * d.X + d.Y * d.Y;
		if (len2 == 0) return a;
		const double t = ((p.X - a.X) * d.X + (p.Y - a.Y) * d.Y) / len2;
		return DVector2(a.X + t * d.X, a.Y + t * d.Y);
	}

	// The projectile is asked anew for each part it damages, so one impact does not carry a single
	// stored amount from part to part.
	int MissileDamage(AActor *projectile)
	{
		return projectile->GetMissileDamage((projectile->flags4 & AF4_STRIFEDAMAGE) ? 3 : 7, 1);
	}
} // namespace

// Order matters here: the handler may change the damage, then the health drops, then the sector's
// actions fire, and last the group follows. Blasts, shots and projectiles all end up here for
// sector parts, and DamageGroup calls back with withGroups false.
void FDestructible::DamageSector(Sector *sector, AActor *source, int damage, FName damageType, int part,
                                 DVector3 position, bool isRadius, bool withGroups)
{
	// Negative input becomes 0 before the handler sees it, so a negative value afterwards can only
	// be the handler's answer, and it stops the damage.
	if (damage < 0) damage = 0;
	// Only the member that was hit is reported: the rest of its group follows without events.
	if (withGroups)
	{
		damage = EventHandlerService->WorldSectorDamaged(sector->Level, sector, source, damage, damageType,
		                                                 part, position.X, position.Y, position.Z, isRadius);
		if (damage < 0) return;
	}
	if (damage == 0) return;
	int32_t *health = PartHealth(sector, part);
	if (health == nullptr) return;
	// The unclamped remainder decides on destruction while the stored health stops at 0: health 30
	// with damage 50 leaves -20 here and 0 in the field.
	const int64_t left = Remaining(*health, damage);
	*health = int(std::max<int64_t>(left, 0));
	if (sector->SecActTarget != nullptr)
	{
		// Both tables are indexed by part number, so their order must stay floor, ceiling, 3D. The
		// null test on the health pointer has already turned away other numbers, which would read
		// outside the tables.
		static const int damaged[3] = {SECSPAC_DamageFloor, SECSPAC_DamageCeiling, SECSPAC_Damage3D};
		static const int destroyed[3] = {SECSPAC_DeathFloor, SECSPAC_DeathCeiling, SECSPAC_Death3D};
		sector->TriggerSectorActions(source, damaged[part]);
		if (left <= 0) sector->TriggerSectorActions(source, destroyed[part]);
	}
	if (!withGroups) return;
	if (FHealthGroup *group = GroupOf(sector->Level, *PartGroup(sector, part)))
	{
		// The group must hold the new health before DamageGroup runs, because the value its
		// members are restored to is built from it.
		group->health = *health;
		DamageGroup(group, sector, source, damage, damageType, 0, part, position, isRadius);
	}
}

// Follows the same order as DamageSector, but the effect is the line's own special, started
// through its activation flags. A side other than 0 or 1 is treated as the front.
void FDestructible::DamageLinedef(Line *line, AActor *source, int damage, FName damageType, int side,
                                  DVector3 position, bool isRadius, bool withGroups)
{
	if (damage < 0) damage = 0;
	if (side != 0 && side != 1) side = 0;
	if (withGroups)
	{
		damage = EventHandlerService->WorldLineDamaged(LevelOf(line), line, source, damage, damageType, side,
		                                               position.X, position.Y, position.Z, isRadius);
		if (damage < 0) return;
	}
	if (damage == 0) return;
	line->health = int(std::max<int64_t>(Remaining(line->health, damage), 0));
	// Builds the set of triggers this hit may use. A line that reacts only to death stays quiet
	// until its health is 0: at health 20, a hit for 10 leaves the type 0, and the next hit for 10
	// selects both bits.
	int type = 0;
	if (line->activation & SPAC_Damage)
		type = SPAC_Damage | (line->health == 0 ? uint32_t(SPAC_Death) : 0u);
	else if ((line->activation & SPAC_Death) && line->health == 0)
		type = SPAC_Damage | SPAC_Death;
	// Keeps just the triggers the line really has, so a line with the death flag alone is
	// activated with that flag and not with the damage flag.
	type &= int(line->activation);
	if (type != 0) line->Activate(source, side, type, &position);
	if (!withGroups) return;
	if (FHealthGroup *group = GroupOf(LevelOf(line), line->healthgroup))
	{
		group->health = line->health;
		// Part -1 stands for a line. It matches no sector part, so every sector part in the group
		// follows.
		DamageGroup(group, line, source, damage, damageType, side, -1, position, isRadius);
	}
}

// A side without a sidedef cannot be damaged, nor can a side number outside 0 and 1. The unnamed
// last parameter plays no role in the answer.
bool FDestructible::CheckLinedefVulnerable(const Line *line, int side, int)
{
	if (line->special == 9) return false; // the horizon special
	return side >= 0 && side <= 1 && line->sidedef[side] != nullptr;
}

// A 3D floor passes whatever its textures are. A part number that is neither 2 nor the ceiling is
// judged by the floor's texture.
bool FDestructible::CheckSectorVulnerable(const Sector *sector, int part)
{
	if (part == 2) return true;
	return !IsSkyPlane(sector, part == SECTOR_CEILING ? SECTOR_CEILING : SECTOR_FLOOR);
}

// Spreads one hitscan hit over the geometry it touched. A wall hit can damage up to three things,
// each for the full amount: a 3D floor's model sector, the plane of the sector behind, and the
// line itself.
void FDestructible::GeometryLineAttack(const FTraceResults &trace, AActor *source, int damage,
                                       FName damageType)
{
	const DVector3 &pos = trace.HitPos;
	if (trace.HitType == TRACE_HitWall)
	{
		Line *line = trace.HitLine;
		if (line == nullptr) return;
		// The health of a 3D floor is kept in its model sector, so damage goes there and not to
		// the sector in which the floor appears.
		if (trace.Tier == TIER_FFloor && trace.ffloor != nullptr && trace.ffloor->model != nullptr &&
		    trace.ffloor->model->health3d != 0)
			DamageSector(trace.ffloor->model, source, damage, damageType, 2, pos, false);
		const int side = trace.Side;
		if (!CheckLinedefVulnerable(line, side)) return;
		if (trace.Tier == TIER_Upper || trace.Tier == TIER_Lower)
		{
			Side *other = side <= 1 ? line->sidedef[1 - side] : nullptr;
			if (other != nullptr && other->sector != nullptr)
			{
				// The wall above an opening belongs to the ceiling of the sector behind it and the
				// wall below to that sector's floor, so the sector on the far side takes the
				// damage.
				const int part = trace.Tier == TIER_Upper ? SECTOR_CEILING : SECTOR_FLOOR;
				if (*PartHealth(other->sector, part) > 0)
					DamageSector(other->sector, source, damage, damageType, part, pos, false);
			}
		}
		if (line->health > 0) DamageLinedef(line, source, damage, damageType, side, pos, false);
		return;
	}
	if (trace.HitType != TRACE_HitFloor && trace.HitType != TRACE_HitCeiling) return;
	Sector *sector = trace.HitSector;
	if (sector == nullptr) return;
	const bool floorHit = trace.HitType == TRACE_HitFloor;
	bool hit3D = false;
	if (sector->e != nullptr)
	{
		for (F3DFloor *ff : sector->e->ffloors)
		{
			if ((ff->flags & (FF_EXISTS | FF_SOLID)) != (FF_EXISTS | FF_SOLID) ||
			    (ff->flags & FF_SHOOTTHROUGH) || ff->model == nullptr)
				continue;
			// A floor hit is compared with the tops of 3D floors and a ceiling hit with their
			// bottoms. With a 3D floor whose top is at 64 above a sector floor at 0, a floor hit
			// at Z 64 belongs to the 3D floor, and one at Z 0 goes on to the sector.
			const double z = floorHit ? ff->TopAt(pos.X, pos.Y) : ff->BottomAt(pos.X, pos.Y);
			if (std::fabs(pos.Z - z) > kPlaneEpsilon) continue;
			// A solid 3D floor takes the hit even when it cannot be damaged.
			hit3D = true;
			if (ff->model->health3d != 0) DamageSector(ff->model, source, damage, damageType, 2, pos, false);
		}
	}
	if (hit3D) return;
	const int part = floorHit ? SECTOR_FLOOR : SECTOR_CEILING;
	if (*PartHealth(sector, part) > 0 && !IsSkyPlane(sector, part))
		DamageSector(sector, source, damage, damageType, part, pos, false);
}

// Returns true when damage was passed on to at least one part, even if a handler then cancels it.
// The projectile itself is handed over as the source. One impact can damage the blocking 3D floor,
// the floor and ceiling behind the line, and the line, in that order.
bool FDestructible::ProjectileHitLinedef(AActor *projectile, Line *line)
{
	bool hit = false;
	const DVector3 pos = projectile->pos;
	const FName type = projectile->DamageType;
	if (projectile->Blocking3DFloor != nullptr && projectile->Blocking3DFloor->health3d > 0)
	{
		DamageSector(projectile->Blocking3DFloor, projectile, MissileDamage(projectile), type, 2, pos, false);
		hit = true;
	}
	const int side = SideOfPoint(line, pos);
	const bool vulnerable = CheckLinedefVulnerable(line, side);
	if (Side *other = line->sidedef[1 - side]; other != nullptr && other->sector != nullptr)
	{
		Sector *sector = other->sector;
		// Plane heights are read at the projectile's foot on the line, because sloped planes
		// differ in height from place to place.
		const DVector2 foot = NearestOnLine(line, DVector2(pos.X, pos.Y));
		const double z1 = sector->floorplane.ZatPoint(foot), z2 = sector->ceilingplane.ZatPoint(foot);
		// A projectile below the far floor has met the lower wall: at Z 32 against a floor at 64
		// it damages that floor. The ceiling test below uses the projectile's top instead, and
		// both can hold when the opening is lower than the projectile.
		if (pos.Z < z1 + kPlaneEpsilon && sector->healthfloor > 0 && vulnerable)
		{
			DamageSector(sector, projectile, MissileDamage(projectile), type, SECTOR_FLOOR, pos, false);
			hit = true;
		}
		if (pos.Z + projectile->Height > z2 - kPlaneEpsilon && sector->healthceiling > 0)
		{
			// Leaving here loses nothing, since the line's own test below needs the same flag.
			if (!vulnerable) return hit;
			DamageSector(sector, projectile, MissileDamage(projectile), type, SECTOR_CEILING, pos, false);
			hit = true;
		}
	}
	if (line->health > 0 && vulnerable)
	{
		DamageLinedef(line, projectile, MissileDamage(projectile), type, side, pos, false);
		return true;
	}
	return hit;
}

// Part -1 asks for the plane to be worked out from what blocked the projectile: a 3D floor first,
// then the ceiling, then the floor. The result tells whether a part was handed the damage.
bool FDestructible::ProjectileHitPlane(AActor *projectile, int part)
{
	if (part == -1)
	{
		if (projectile->Blocking3DFloor == nullptr)
		{
			if (projectile->BlockingCeiling != nullptr)
				part = SECTOR_CEILING;
			else if (projectile->BlockingFloor != nullptr)
				part = SECTOR_FLOOR;
			else
				return false;
		}
		else
		{
			// This value only gets past the range test below; a blocking 3D floor is damaged as
			// part 2 whichever plane was named.
			part = SECTOR_FLOOR;
		}
	}
	if (part != SECTOR_FLOOR && part != SECTOR_CEILING) return false;
	const DVector3 pos = projectile->pos;
	if (Sector *model = projectile->Blocking3DFloor)
	{
		// A 3D floor without health ends the matter: the sector's own plane behind it is not
		// damaged in its place.
		if (model->health3d <= 0) return false;
		DamageSector(model, projectile, MissileDamage(projectile), projectile->DamageType, 2, pos, false);
		return true;
	}
	Sector *sector = projectile->CurSector;
	if (sector == nullptr || *PartHealth(sector, part) <= 0 || IsSkyPlane(sector, part)) return false;
	DamageSector(sector, projectile, MissileDamage(projectile), projectile->DamageType, part, pos, false);
	return true;
}

namespace
{
	// The keys of ungrouped sector parts in an explosion's candidate map; a group number is below
	// all of them, so a part shared by a group is found under the group's number.
	constexpr uint32_t kCeilingKey = 0x80000000u, kFloorKey = 0x40000000u, k3DKey = 0x20000000u;

	// The closest visible point found so far for one key, with the line or the sector part it
	// belongs to. The part stays -1 for a line.
	struct FBlastCandidate
	{
		DVector3 pos;
		Line *line = nullptr;
		Sector *sector = nullptr;
		int part = -1;
	};

	int UsableGroup(int group)
	{
		return group > 0 && group < HEALTHGROUP_LIMIT ? group : 0;
	}

	// Parts of one group share the group's number, so a blast damages the group once. Otherwise
	// the masked sector index leaves the top bits for the kind of part: the ceiling of sector 5
	// gets 0x80000005 and its floor 0x40000005.
	int32_t PartKey(const Sector *sector, int group, uint32_t ungrouped)
	{
		if (const int g = UsableGroup(group)) return g;
		return int32_t((uint32_t(sector->Index()) & 0x0FFFFFFFu) | ungrouped);
	}

	// The point of a plane nearest to `p`.
	DVector3 FootOnPlane(const Secplane &plane, const DVector3 &p)
	{
		const DVector3 &n = plane.normal;
		const double dist = n.X * p.X + n.Y * p.Y + n.Z * p.Z + plane.D;
		return DVector3(p.X - n.X * dist, p.Y - n.Y * dist, p.Z - n.Z * dist);
	}

	// The point of the segment nearest to `p` in the map plane.
	DVector2 NearestOnSegment(const Line *line, const DVector2 &p)
	{
		const DVector2 a = line->v1->p, d = line->Delta();
		const double len2 = d.X * d.X + d.Y * d.Y;
		if (len2 == 0) return a;
		// The clamp keeps the foot between the vertices: for (0, 0) to (10, 0), the point (15, 4)
		// gives (10, 0).
		const double t = std::clamp(((p.X - a.X) * d.X + (p.Y - a.Y) * d.Y) / len2, 0.0, 1.0);
		return DVector2(a.X + t * d.X, a.Y + t * d.Y);
	}

	// The state of one explosion while it runs. Own-sector parts and nearby lines are collected
	// first, and DamageCandidates must come last, when the nearest point for each key is known.
	// Distances are measured from the stored centre, not from the spot's current position.
	struct FBlast
	{
		AActor *spot;
		AActor *source;
		int damage;
		double distance, fullDistance;
		FName type;
		DVector3 center;
		TMap<int32_t, FBlastCandidate> candidates;

		// Blocked when a wall, a plane or a block-everything line lies between the blast and
		// the point; the last half unit is left out so the part itself does not count.
		bool Blocked(const DVector3 &p) const
		{
			const DVector3 start(center.X, center.Y, center.Z + kPlaneEpsilon);
			const DVector3 delta = p - start;
			const double length = delta.Length();
			const double reach = length - 0.5;
			// A point within half a unit counts as visible without a trace. This also keeps a zero
			// length from reaching the division below.
			if (!(reach > 0)) return false;
			FTraceResults results;
			return Trace(start, spot->CurSector, delta / length, reach, 0, ML_BLOCKEVERYTHING, nullptr,
			             results);
		}

		// The damage at `p`: full within the full-damage distance, falling to nothing at the
		// edge; a script's full distance at or past the edge gives full damage everywhere inside.
		int DamageAt(const DVector3 &p) const
		{
			const double d = (p - center).Length();
			if (!(d < distance)) return 0;
			// With damage 100, distance 128 and full distance 64, a point 96 away has used 32 of
			// the 64 units of falloff and gets 50; at 64 or less it gets 100.
			const double span = distance - fullDistance;
			const double scale = span > 0 ? 1 - std::max(0.0, d - fullDistance) / span : 1.0;
			int amount = SaturateToInt(damage * scale);
			if (source == spot)
			{
				const double f = splashfactor != nullptr ? double(splashfactor->GetValue()) : 1.0;
				amount = SaturateToInt(amount * (f > 0 ? f : 1.0));
			}
			return amount;
		}

		// Keeps one point per key, the nearest that the blast can see. A blocked point is dropped
		// before the comparison, so it cannot push out a visible one farther away; at equal
		// distance the earlier point stays.
		void Collect(int32_t key, Sector *sector, Line *line, int part, const DVector3 &p)
		{
			if (Blocked(p)) return;
			FBlastCandidate *have = candidates.CheckKey(key);
			if (have != nullptr && (have->pos - center).LengthSquared() <= (p - center).LengthSquared())
				return;
			FBlastCandidate &c = candidates[key];
			c.pos = p;
			c.line = line;
			c.sector = sector;
			c.part = part;
		}

		// Covers the planes around the blast itself, which HandleLine does not look at because it
		// collects parts of the sector beyond a line.
		void CollectOwnSector()
		{
			Sector *sec = spot->CurSector;
			if (sec == nullptr) return;
			if (sec->healthceiling > 0)
				Collect(PartKey(sec, sec->healthceilinggroup, kCeilingKey), sec, nullptr, SECTOR_CEILING,
				        FootOnPlane(sec->ceilingplane, center));
			if (sec->healthfloor > 0)
				Collect(PartKey(sec, sec->healthfloorgroup, kFloorKey), sec, nullptr, SECTOR_FLOOR,
				        FootOnPlane(sec->floorplane, center));
			if (sec->e == nullptr) return;
			for (F3DFloor *ff : sec->e->ffloors)
			{
				if ((ff->flags & (FF_EXISTS | FF_SOLID)) != (FF_EXISTS | FF_SOLID) || ff->model == nullptr ||
				    ff->model->health3d == 0)
					continue;
				const double bottom = ff->BottomAt(center.X, center.Y), top = ff->TopAt(center.X, center.Y);
				if (bottom > top) continue;
				// For a 3D floor from 64 to 80, a blast at Z 40 aims at the bottom and one at Z
				// 100 at the top. A blast inside uses its own centre, so the distance is 0.
				DVector3 p = center;
				if (center.Z < bottom)
					p = FootOnPlane(*ff->bottom.plane, center);
				else if (center.Z > top)
					p = FootOnPlane(*ff->top.plane, center);
				Collect(PartKey(ff->model, ff->model->health3dgroup, k3DKey), ff->model, nullptr, 2, p);
			}
		}

		// Looks at a line from the blast's side: the line itself, then the walls made by the far
		// sector's ceiling and floor, then the 3D floors behind it. Lines in no group are damaged
		// at once; everything else goes into the candidates.
		void HandleLine(Line *line)
		{
			const int side = SideOfPoint(line, center);
			if (line->sidedef[side] == nullptr || line->sidedef[side]->sector == nullptr) return;
			Sector *front = line->sidedef[side]->sector;
			Side *otherSide = line->sidedef[1 - side];
			Sector *other = otherSide != nullptr ? otherSide->sector : nullptr;
			const bool other3D = other != nullptr && other->e != nullptr && other->e->ffloors.Size() > 0;
			// Leaves early when neither the line nor anything in the sector behind it could take
			// damage, before any plane is measured.
			if (line->health == 0 &&
			    !(other != nullptr && (other->healthfloor != 0 || other->healthceiling != 0 || other3D)))
				return;
			const DVector2 q = NearestOnSegment(line, DVector2(center.X, center.Y));
			const double pf = front->floorplane.ZatPoint(q), pc = front->ceilingplane.ZatPoint(q);
			double of = other != nullptr ? other->floorplane.ZatPoint(q) : pf;
			double oc = other != nullptr ? other->ceilingplane.ZatPoint(q) : pc;
			const bool vulnerable = FDestructible::CheckLinedefVulnerable(line, side);
			const double z = center.Z;

			if (line->health != 0 && vulnerable)
			{
				bool reached = true;
				// A one-sided or block-everything line is a full wall, so the blast's height is
				// just limited to it: with floor 0 and ceiling 128, a blast at Z 200 aims at 128.
				double hz = std::clamp(z, std::min(pf, pc), std::max(pf, pc));
				if (other != nullptr && !(line->flags & ML_BLOCKEVERYTHING))
				{
					// Narrows the opening to what both sectors leave free. The tests on the upper
					// and lower walls further down give the same answer with the narrowed values.
					of = std::max(pf, of);
					oc = std::min(pc, oc);
					if (z >= of && z <= oc)
						hz = (oc - z) < (z - of) ? oc : of;
					else if (z < pf || z > pc)
						reached = false;
					else
						hz = z;
				}
				if (reached)
				{
					const DVector3 p(q.X, q.Y, hz);
					if (const int group = UsableGroup(line->healthgroup))
					{
						// A grouped line waits with the other candidates, or a blast touching
						// several members would damage the group once for each.
						Collect(group, nullptr, line, -1, p);
					}
					else
					{
						// Most lines the blockmap gives lie past the reach, where the damage is
						// nothing: unless a handler hears of it, the trace would decide nothing.
						const int amount = DamageAt(p);
						if ((amount > 0 || EventHandlerService->HearsGeometryDamage(spot->Level)) &&
						    !Blocked(p))
							FDestructible::DamageLinedef(line, source, amount, type, side, p, true);
					}
				}
			}
			if (other == nullptr) return;
			if (vulnerable)
			{
				// The height test means there is an upper wall, and it also gives the clamp its
				// bounds in the right order. With ceilings at 128 in front and 96 behind, a blast
				// at Z 50 aims at 96. The floor case below mirrors this.
				if (other->healthceiling != 0 && pc > oc)
					Collect(PartKey(other, other->healthceilinggroup, kCeilingKey), other, nullptr,
					        SECTOR_CEILING, DVector3(q.X, q.Y, std::clamp(z, oc, pc)));
				if (other->healthfloor != 0 && of > pf)
					Collect(PartKey(other, other->healthfloorgroup, kFloorKey), other, nullptr, SECTOR_FLOOR,
					        DVector3(q.X, q.Y, std::clamp(z, pf, of)));
			}
			if (!other3D) return;
			for (F3DFloor *ff : other->e->ffloors)
			{
				if ((ff->flags & (FF_EXISTS | FF_SOLID)) != (FF_EXISTS | FF_SOLID) || ff->model == nullptr ||
				    ff->model->health3d == 0)
					continue;
				const double lo = std::min(of, oc), hi = std::max(of, oc);
				// The 3D floor is cut to the space between the far sector's floor and ceiling, so
				// the chosen point does not lie inside the wall around the opening.
				const double bottom = std::clamp(ff->BottomAt(q.X, q.Y), lo, hi);
				const double top = std::clamp(ff->TopAt(q.X, q.Y), lo, hi);
				if (bottom > top) continue;
				Collect(PartKey(ff->model, ff->model->health3dgroup, k3DKey), ff->model, nullptr, 2,
				        DVector3(q.X, q.Y, std::clamp(z, bottom, top)));
			}
		}

		void DamageCandidates()
		{
			TMapIterator<int32_t, FBlastCandidate> it(candidates);
			TMapIterator<int32_t, FBlastCandidate>::Pair *pair;
			while (it.Next(pair))
			{
				// Ceiling keys are negative as signed numbers, so the key is made unsigned again
				// before its kind bits are tested. A key with none of these bits is a group
				// number, and the stored line or sector says which member stands for the group.
				const uint32_t key = uint32_t(pair->Key);
				const FBlastCandidate &c = pair->Value;
				const int amount = DamageAt(c.pos);
				if (key & kCeilingKey)
					FDestructible::DamageSector(c.sector, source, amount, type, SECTOR_CEILING, c.pos, true);
				else if (key & kFloorKey)
					FDestructible::DamageSector(c.sector, source, amount, type, SECTOR_FLOOR, c.pos, true);
				else if (key & k3DKey)
					FDestructible::DamageSector(c.sector, source, amount, type, 2, c.pos, true);
				else if (c.line != nullptr)
					FDestructible::DamageLinedef(c.line, source, amount, type, SideOfPoint(c.line, c.pos),
					                             c.pos, true);
				else if (c.sector != nullptr)
					FDestructible::DamageSector(c.sector, source, amount, type, c.part, c.pos, true);
			}
		}
	};
} // namespace

// Runs the whole blast: the spot's own sector, then the lines around it, then the collected
// candidates. A null source is replaced by the spot, which also makes the splash factor apply.
void FDestructible::GeometryRadiusAttack(AActor *spot, AActor *source, int damage, double distance,
                                         FName damageType, double fullDistance)
{
	if (spot == nullptr || spot->Level == nullptr || spot->CurSector == nullptr) return;
	// A blast of no reach, or one whose reach is not a number, touches nothing.
	if (!(distance > 0) || !std::isfinite(distance)) return;
	// std::max would hand a NaN first argument straight back, and DamageAt would then find no
	// positive span and deal full damage everywhere inside the distance.
	if (std::isnan(fullDistance)) fullDistance = 0;
	FBlast blast{spot,
	             source != nullptr ? source : spot,
	             damage,
	             distance,
	             std::max(fullDistance, 0.0),
	             damageType,
	             spot->pos,
	             {}};
	blast.CollectOwnSector();
	// The lines are copied out first, so the blockmap walk is over before HandleLine damages a
	// line and its special runs.
	TDynArray<Line *> lines;
	{
		FBlockmapLinesIterator it(spot->Level, FBoundingBox(spot->pos.X, spot->pos.Y, distance));
		while (Line *line = it.Next())
			lines.Push(line);
	}
	for (Line *line : lines)
		blast.HandleLine(line);
	blast.DamageCandidates();
}

// For a grouped line the group's number is the answer, and the line's own field is not read.
int Line_GetHealth(const Line *line)
{
	if (FHealthGroup *group = GroupOf(LevelOf(line), line->healthgroup)) return group->health;
	return line->health;
}

// Sets the health directly, without going through DamageLinedef and its event and activation.
// Negative values become 0, and a group is told the same number.
void Line_SetHealth(Line *line, int health)
{
	if (health < 0) health = 0;
	line->health = health;
	if (FHealthGroup *group = GroupOf(LevelOf(line), line->healthgroup)) HealthGroup_SetHealth(group, health);
}

int Sector_GetHealth(const Sector *sector, int part)
{
	// The cast is needed only because the part helpers take a changeable sector; nothing is
	// written through it here.
	Sector *s = const_cast<Sector *>(sector);
	int32_t *health = PartHealth(s, part);
	// An unknown part reads as health 0, and Sector_SetHealth ignores it.
	if (health == nullptr) return 0;
	if (FHealthGroup *group = GroupOf(s->Level, *PartGroup(s, part))) return group->health;
	return *health;
}

void Sector_SetHealth(Sector *sector, int part, int health)
{
	int32_t *slot = PartHealth(sector, part);
	if (slot == nullptr) return;
	if (health < 0) health = 0;
	*slot = health;
	if (FHealthGroup *group = GroupOf(sector->Level, *PartGroup(sector, part)))
		HealthGroup_SetHealth(group, health);
}
