// Destructible geometry: lines and sector parts (floor 0, ceiling 1, the 3D part 2 a sector has
// as a 3D floor's model) with hit points, damaged by hitscans, projectiles and scripts, sharing
// their health in health groups (src/simulation/records/healthgroup.h).
#pragma once

#include "framework/utility/name.h"
#include "framework/utility/vectors.h"
#include "simulation/records/activationflags.h"

class AActor;
struct Line;
struct Sector;
struct FTraceResults;

namespace FDestructible
{
	void DamageSector(Sector *sector, AActor *source, int damage, FName damageType, int part,
	                  DVector3 position, bool isRadius, bool withGroups = true);
	void DamageLinedef(Line *line, AActor *source, int damage, FName damageType, int side, DVector3 position,
	                   bool isRadius, bool withGroups = true);
	void GeometryLineAttack(const FTraceResults &trace, AActor *source, int damage, FName damageType);
	void GeometryRadiusAttack(AActor *spot, AActor *source, int damage, double distance, FName damageType,
	                          double fullDistance);
	bool ProjectileHitLinedef(AActor *projectile, Line *line);
	bool ProjectileHitPlane(AActor *projectile, int part);
	bool CheckLinedefVulnerable(const Line *line, int side, int part = -1);
	bool CheckSectorVulnerable(const Sector *sector, int part);
} // namespace FDestructible

// The health of a line or a sector part: its group's when it is in a group that exists.
int Line_GetHealth(const Line *line);
void Line_SetHealth(Line *line, int health);
int Sector_GetHealth(const Sector *sector, int part);
void Sector_SetHealth(Sector *sector, int part, int health);
