// What scripts reach of destructible geometry: the health of lines, sector parts and health
// groups, and the damage entry points.
#include "simulation/actors/destructible.h"
#include "simulation/records/healthgroup.h"
#include "simulation/records/levellocals.h"
#include "simulation/actors/linetrace.h"
#include "framework/scriptruntime/vm/nativebinder.h"

namespace
{
	void HealthGroupNative_SetHealth(FHealthGroup *self, int health)
	{
		// Scripts calling SetHealth go through HealthGroup_SetHealth, whereas the `health` field
		// bound below is the bare member.
		HealthGroup_SetHealth(self, health);
	}
	FHealthGroup *Level_FindHealthGroup(FLevelLocals *self, int id)
	{
		// The lookup result is returned untested, so a script has to be ready for a null group.
		return self->FindHealthGroup(id);
	}
	int LineNative_GetHealth(Line *self)
	{
		// A line is asked for its health without a part; the sector calls below take one, as a
		// sector's health is kept by part.
		return Line_GetHealth(self);
	}
	void LineNative_SetHealth(Line *self, int health)
	{
		Line_SetHealth(self, health);
	}
	int SectorNative_GetHealth(Sector *self, int part)
	{
		return Sector_GetHealth(self, part);
	}
	void SectorNative_SetHealth(Sector *self, int part, int health)
	{
		Sector_SetHealth(self, part, health);
	}

	// TNotNull marks the sector as required and gives its script name, `sec`. `source` is a plain
	// pointer and is passed on as it comes, null included; the same holds for the other damage
	// calls.
	void Destructible_DamageSector(TNotNull<Sector, "sec"> sector, AActor *source, int damage,
	                               FName damageType, int part, DVector3 position, bool isRadius)
	{
		FDestructible::DamageSector(sector, source, damage, damageType, part, position, isRadius);
	}
	// Same order of arguments as DamageSector, except that a side of the line stands where the
	// sector's part does.
	void Destructible_DamageLinedef(TNotNull<Line, "def"> line, AActor *source, int damage, FName damageType,
	                                int side, DVector3 position, bool isRadius)
	{
		FDestructible::DamageLinedef(line, source, damage, damageType, side, position, isRadius);
	}
	void Destructible_GeometryLineAttack(TNotNull<FTraceResults, "trace"> trace, AActor *source, int damage,
	                                     FName damageType)
	{
		// The trace is dereferenced here, which is why it is among the required arguments.
		FDestructible::GeometryLineAttack(*trace, source, damage, damageType);
	}
	// Neither actor is marked as required here, unlike the trace above.
	void Destructible_GeometryRadiusAttack(AActor *spot, AActor *source, int damage, double distance,
	                                       FName damageType, double fullDistance)
	{
		FDestructible::GeometryRadiusAttack(spot, source, damage, distance, damageType, fullDistance);
	}
	bool Destructible_ProjectileHitLinedef(TNotNull<AActor, "projectile"> projectile,
	                                       TNotNull<Line, "def"> line)
	{
		return FDestructible::ProjectileHitLinedef(projectile, line);
	}
	// No sector is passed: the projectile and the part are all that tells which plane was hit.
	bool Destructible_ProjectileHitPlane(TNotNull<AActor, "projectile"> projectile, int part)
	{
		return FDestructible::ProjectileHitPlane(projectile, part);
	}
	// A line needs both a side and a part to be checked; a sector needs only the part.
	bool Destructible_CheckLinedefVulnerable(TNotNull<Line, "def"> line, int side, int part)
	{
		return FDestructible::CheckLinedefVulnerable(line, side, part);
	}
	bool Destructible_CheckSectorVulnerable(TNotNull<Sector, "sec"> sector, int part)
	{
		return FDestructible::CheckSectorVulnerable(sector, part);
	}
} // namespace

// These bind members by name, so renaming one in FHealthGroup has to be matched here and in the
// scripts that read it.
DEFINE_NATIVE_FIELD_X(FHealthGroup, FHealthGroup, sectors);
DEFINE_NATIVE_FIELD_X(FHealthGroup, FHealthGroup, lines);
DEFINE_NATIVE_FIELD_X(FHealthGroup, FHealthGroup, health);
DEFINE_NATIVE_FIELD_X(FHealthGroup, FHealthGroup, id);
DEFINE_NATIVE_METHOD(FHealthGroup, SetHealth, HealthGroupNative_SetHealth);
DEFINE_NATIVE_METHOD(FLevelLocals, FindHealthGroup, Level_FindHealthGroup);
// The scripts' line and sector types are bound under `_Line` and `_Sector`, while the functions
// take the C++ types Line and Sector.
DEFINE_NATIVE_METHOD(_Line, GetHealth, LineNative_GetHealth);
DEFINE_NATIVE_METHOD(_Line, SetHealth, LineNative_SetHealth);
DEFINE_NATIVE_METHOD(_Sector, GetHealth, SectorNative_GetHealth);
DEFINE_NATIVE_METHOD(_Sector, SetHealth, SectorNative_SetHealth);
// The FDestructible calls are static: they have no self, and the geometry acted on is an ordinary
// argument. A function moved between the static and method forms must change its first parameter
// to suit.
DEFINE_NATIVE_STATIC(FDestructible, DamageSector, Destructible_DamageSector);
DEFINE_NATIVE_STATIC(FDestructible, DamageLinedef, Destructible_DamageLinedef);
DEFINE_NATIVE_STATIC(FDestructible, GeometryLineAttack, Destructible_GeometryLineAttack);
DEFINE_NATIVE_STATIC(FDestructible, GeometryRadiusAttack, Destructible_GeometryRadiusAttack);
DEFINE_NATIVE_STATIC(FDestructible, ProjectileHitLinedef, Destructible_ProjectileHitLinedef);
DEFINE_NATIVE_STATIC(FDestructible, ProjectileHitPlane, Destructible_ProjectileHitPlane);
DEFINE_NATIVE_STATIC(FDestructible, CheckLinedefVulnerable, Destructible_CheckLinedefVulnerable);
DEFINE_NATIVE_STATIC(FDestructible, CheckSectorVulnerable, Destructible_CheckSectorVulnerable);
