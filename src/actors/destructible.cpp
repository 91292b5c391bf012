// Damage to lines and sector parts, and the health groups that share it: each damaged member
// fires its own activation or sector actions, and the other members of its group follow it.
#include "destructible.h"

#include <algorithm>
#include <cstdint>

#include "actor.h"
#include "actorflags.h"
#include "ffloor.h"
#include "healthgroup.h"
#include "levellocals.h"
#include "linegeometry.h"
#include "linetrace.h"
#include "services/textureservice.h"

namespace
{
	constexpr double kPlaneEpsilon = 1.0 / 65536;

	// A line without a front sector gives null, which GroupOf treats as having no group.
	FLevelLocals *LevelOf(const Line *line)
	{
		return line->frontsector != nullptr ? line->frontsector->Level : nullptr;
	}

	// Returns the address so that callers can both read and write the health. Part 2 is the
	// sector's health as the model of 3D floors; an unknown part gives null. PartGroup must accept
	// the same parts.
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

	// Without a sky flat (0 or less) no plane counts as sky.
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
		// The caller has already stored the group's new health. From 100 with 30 damage the group
		// is at 70, restored is 100 and each member ends at 70. From 20 with 50 damage the group
		// is at 0, restored is 50 and members end at 0, firing their death effects too.
		const int restored = ClampToInt(int64_t(group->health) + damage);
		for (Line *line : group->lines)
		{
			if (line == damaged) continue;
			line->health = restored;
			// The last argument turns group handling off; otherwise each member would damage the
			// whole group again without end.
			FDestructible::DamageLinedef(line, source, damage, type, side, position, isRadius, false);
		}
		for (Sector *sector : group->sectors)
		{
			for (int p : {int(SECTOR_CEILING), int(SECTOR_FLOOR), 2})
			{
				// One sector can have several parts in the group, so only the damaged part is
				// skipped, not the sector.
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
		// A cross product: for a line from (0,0) with delta (64,0), the point (10,5) gives 5 * 64
		// = 320 and side 1, while (10,-5) gives -320 and side 0. A point on the line counts as
		// side 0.
		return (p.Y - line->v1->p.Y) * d.X + (line->v1->p.X - p.X) * d.Y > kPlaneEpsilon ? 1 : 0;
	}

	// The foot of the perpendicular, not limited to the line's ends: from (0,0) with delta (10,0),
	// the point (15,3) has t = 1.5 and gives (15,0). A line of no length gives its start, which
	// avoids dividing by zero.
	DVector2 NearestOnLine(const Line *line, const DVector2 &p)
	{
		const DVector2 a = line->v1->p, d = line->Delta();
		const double len2 = d.X * d.X + d.Y * d.Y;
		if (len2 == 0) return a;
		const double t = ((p.X - a.X) * d.X + (p.Y - a.Y) * d.Y) / len2;
		return DVector2(a.X + t * d.X, a.Y + t * d.Y);
	}

	int MissileDamage(AActor *projectile)
	{
		return projectile->GetMissileDamage((projectile->flags4 & AF4_STRIFEDAMAGE) ? 3 : 7, 1);
	}
} // namespace

void FDestructible::DamageSector(Sector *sector, AActor *source, int damage, FName damageType, int part,
                                 DVector3 position, bool isRadius, bool withGroups)
{
	if (damage < 0) damage = 0;
	// Event handlers would see the hit here and may change its damage.
	if (damage == 0) return;
	int32_t *health = PartHealth(sector, part);
	if (health == nullptr) return;
	// Kept unclamped for the death test below: health 20 with 50 damage leaves -30, stores 0 and
	// fires both actions. A part already at 0 would fire again, so callers check the health first.
	const int64_t left = Remaining(*health, damage);
	*health = int(std::max<int64_t>(left, 0));
	if (sector->SecActTarget != nullptr)
	{
		// Both tables are indexed by part, in the order floor, ceiling, 3D.
		static const int damaged[3] = {SECSPAC_DamageFloor, SECSPAC_DamageCeiling, SECSPAC_Damage3D};
		static const int destroyed[3] = {SECSPAC_DeathFloor, SECSPAC_DeathCeiling, SECSPAC_Death3D};
		sector->TriggerSectorActions(source, damaged[part]);
		if (left <= 0) sector->TriggerSectorActions(source, destroyed[part]);
	}
	if (!withGroups) return;
	if (FHealthGroup *group = GroupOf(sector->Level, *PartGroup(sector, part)))
	{
		// Set before DamageGroup, which works out the members' health from it. It is read after
		// the actions, so a health changed by them is passed on.
		group->health = *health;
		DamageGroup(group, sector, source, damage, damageType, 0, part, position, isRadius);
	}
}

void FDestructible::DamageLinedef(Line *line, AActor *source, int damage, FName damageType, int side,
                                  DVector3 position, bool isRadius, bool withGroups)
{
	if (damage < 0) damage = 0;
	if (damage == 0) return;
	if (side != 0 && side != 1) side = 0;
	line->health = int(std::max<int64_t>(Remaining(line->health, damage), 0));
	// The mask at the end keeps only what the line asks for. At health 0, a line with both bits
	// gets both, one with only SPAC_Death gets that alone; above 0, a death-only line is not
	// activated.
	int type = 0;
	if (line->activation & SPAC_Damage)
		type = SPAC_Damage | (line->health == 0 ? SPAC_Death : 0);
	else if ((line->activation & SPAC_Death) && line->health == 0)
		type = SPAC_Damage | SPAC_Death;
	type &= int(line->activation);
	if (type != 0) line->Activate(source, side, type, &position);
	if (!withGroups) return;
	if (FHealthGroup *group = GroupOf(LevelOf(line), line->healthgroup))
	{
		group->health = line->health;
		DamageGroup(group, line, source, damage, damageType, side, -1, position, isRadius);
	}
}

// The side must exist on the line, so a side of -1 or a missing back side gives false.
bool FDestructible::CheckLinedefVulnerable(const Line *line, int side, int)
{
	if (line->special == 9) return false; // the horizon special
	return side >= 0 && side <= 1 && line->sidedef[side] != nullptr;
}

bool FDestructible::CheckSectorVulnerable(const Sector *sector, int part)
{
	if (part == 2) return true;
	return !IsSkyPlane(sector, part == SECTOR_CEILING ? SECTOR_CEILING : SECTOR_FLOOR);
}

void FDestructible::GeometryLineAttack(const FTraceResults &trace, AActor *source, int damage,
                                       FName damageType)
{
	const DVector3 &pos = trace.HitPos;
	if (trace.HitType == TRACE_HitWall)
	{
		Line *line = trace.HitLine;
		if (line == nullptr) return;
		// Tested before the line itself, so a 3D floor takes the hit even where the line is not
		// vulnerable.
		if (trace.Tier == TIER_FFloor && trace.ffloor != nullptr && trace.ffloor->model != nullptr &&
		    trace.ffloor->model->health3d != 0)
			DamageSector(trace.ffloor->model, source, damage, damageType, 2, pos, false);
		const int side = trace.Side;
		if (!CheckLinedefVulnerable(line, side)) return;
		// An upper or lower wall is the edge of the neighbour's ceiling or floor, so that sector's
		// part takes the damage, in addition to the line below.
		if (trace.Tier == TIER_Upper || trace.Tier == TIER_Lower)
		{
			Side *other = side <= 1 ? line->sidedef[1 - side] : nullptr;
			if (other != nullptr && other->sector != nullptr)
			{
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
			// A shot going down lands on a 3D floor's top and one going up on its bottom. The loop
			// runs on, so several 3D floors at the same height are all hit.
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

// Returns true when at least one thing was damaged. A single impact can damage a 3D floor, the
// sector behind the line and the line.
bool FDestructible::ProjectileHitLinedef(AActor *projectile, Line *line)
{
	bool hit = false;
	// A copy, so the tests below keep the point of impact even if an action moves the projectile.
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
		// Planes may slope, so their heights are taken where the projectile meets the line.
		const DVector2 foot = NearestOnLine(line, DVector2(pos.X, pos.Y));
		const double z1 = sector->floorplane.ZatPoint(foot), z2 = sector->ceilingplane.ZatPoint(foot);
		// With Z 20 and height 8, a neighbour's floor at 24 is hit, as 20 is below it; a ceiling
		// at 27 is hit too, as the top reaches 28.
		if (pos.Z < z1 + kPlaneEpsilon && sector->healthfloor > 0 && vulnerable)
		{
			DamageSector(sector, projectile, MissileDamage(projectile), type, SECTOR_FLOOR, pos, false);
			hit = true;
		}
		if (pos.Z + projectile->Height > z2 - kPlaneEpsilon && sector->healthceiling > 0)
		{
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

bool FDestructible::ProjectileHitPlane(AActor *projectile, int part)
{
	// -1 asks for the part to be found from what blocked the projectile, the ceiling before the
	// floor.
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
			// Only needs to pass the check below: with a blocking 3D floor the damage goes to part
			// 2.
			part = SECTOR_FLOOR;
		}
	}
	if (part != SECTOR_FLOOR && part != SECTOR_CEILING) return false;
	const DVector3 pos = projectile->pos;
	if (Sector *model = projectile->Blocking3DFloor)
	{
		// A 3D floor without health still stops the hit; it is not passed on to the sector's own
		// plane.
		if (model->health3d <= 0) return false;
		DamageSector(model, projectile, MissileDamage(projectile), projectile->DamageType, 2, pos, false);
		return true;
	}
	Sector *sector = projectile->CurSector;
	if (sector == nullptr || *PartHealth(sector, part) <= 0 || IsSkyPlane(sector, part)) return false;
	DamageSector(sector, projectile, MissileDamage(projectile), projectile->DamageType, part, pos, false);
	return true;
}

// The group's health wins over the line's own field.
int Line_GetHealth(const Line *line)
{
	if (FHealthGroup *group = GroupOf(LevelOf(line), line->healthgroup)) return group->health;
	return line->health;
}

void Line_SetHealth(Line *line, int health)
{
	if (health < 0) health = 0;
	line->health = health;
	// The own field is written first, since a line without a group has nothing else. Nothing is
	// activated in this function, unlike in DamageLinedef.
	if (FHealthGroup *group = GroupOf(LevelOf(line), line->healthgroup)) HealthGroup_SetHealth(group, health);
}

int Sector_GetHealth(const Sector *sector, int part)
{
	// PartHealth and PartGroup take a mutable sector; here their results are only read.
	Sector *s = const_cast<Sector *>(sector);
	int32_t *health = PartHealth(s, part);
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
