// DPlaneWatcher: a trigger a script arms on a sector's floor or ceiling. Each tic it compares the
// plane with the mark; once the plane has passed it, the line special runs and the watcher goes.
#pragma once

#include <cstdint>

#include "simulation/records/dthinker.h"

class AActor;
struct Line;
struct Sector;

class DPlaneWatcher : public DThinker
{
	DECLARE_CLASS(DPlaneWatcher, DThinker)
public:
	DPlaneWatcher() = default;
	void Serialize(FSerializer &arc) override;
	size_t PropagateMark() override;
	void Tick() override;

	// Arms the watcher: the mark lies `height` map units along the plane's vertical direction.
	void Arm(Sector *sector, bool ceiling, int height, int special, const int32_t *args, AActor *activator,
	         Line *line, bool lineside);

	Sector *sector = nullptr;
	double watchd = 0, lastd = 0;
	int32_t special = 0;
	int32_t args[5] = {};
	AActor *activator = nullptr;
	Line *line = nullptr;
	bool lineside = false;
	bool ceiling = false;
};
