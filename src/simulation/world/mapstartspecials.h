// The map-start pass: once a map is loaded, the static parts of its sector specials become
// sector flags, damage settings and the thinkers they stand for (lights, doors, scrollers), and
// certain line specials become scrollers, light transfers, sector settings and plane flags.
// Level set-up runs it through the map-start service, which World_InstallMapStartService
// installs.
#pragma once

#include <cstdint>

struct FLevelLocals;
struct Sector;
class AActor;

class FMapStartSpecials
{
public:
	explicit FMapStartSpecials(FLevelLocals *level) : Level(level) {}

	// The whole pass, in order: sector specials, EDF sectors, scrollers, friction, pushers, then
	// the line specials.
	void SpawnSpecials();
	void InitSectorSpecial(Sector *sector);
	void SpawnSectorLights(Sector *sector);
	// Reports the arguments a map line sets beyond those its special takes, and creates the
	// scrollers of the scroll specials.
	void SpawnScrollers();
	void SpawnFriction();
	// Wind and current pushers, and the point pushers of the things PointPush_SetForce names.
	void SpawnPushers();

private:
	void SetDamage(Sector *sector, int amount, int type, int interval, int leak, uint32_t flags);
	void SpawnLineSpecials();

	FLevelLocals *Level;
};

void World_InstallMapStartService();
