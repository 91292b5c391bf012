// Sound zones: the areas that share one reverb environment, joined through two-sided lines
// that are not zone boundaries. The fill keeps its own stack, since a map's sector graph can be
// far deeper than the call stack allows.
#include "simulation/gamedata/mapinfo/levelinfo.h"
#include "simulation/maploading/maploader.h"
#include "framework/utility/printf.h"
#include "framework/utility/services/reverbservice.h"

void MapLoader::FloodZone(Sector *sector, int zonenum)
{
	const uint16_t zone = uint16_t(zonenum);
	TDynArray<Sector *> pending;
	pending.Push(sector);
	while (pending.Size() > 0)
	{
		Sector *sec = pending[pending.Size() - 1];
		pending.Delete(pending.Size() - 1);
		if (sec->ZoneNumber == zone) continue;
		sec->ZoneNumber = zone;
		for (int i = 0; i < sec->linecount; i++)
		{
			const Line *line = sec->Lines[i];
			if (line->sidedef[1] == nullptr || (line->flags & ML_ZONEBOUNDARY)) continue;
			Sector *other = line->frontsector == sec ? line->backsector : line->frontsector;
			if (other != nullptr && other->ZoneNumber != zone) pending.Push(other);
		}
	}
}

void MapLoader::FloodZones()
{
	int zones = 0;
	for (Sector &sector : Level->sectors)
	{
		if (sector.ZoneNumber == 0xFFFF) FloodZone(&sector, zones++);
	}
	const int id = Level->info != nullptr ? Level->info->defaultenvironment & 0xFFFF : 0;
	FReverbEnvironment *env = ReverbService->FindEnvironmentByID(id);
	if (env == nullptr && id != 0) Printf("Sound environment %d, %d not found\n", id >> 8, id & 255);
	Level->zones.Clear();
	Level->zones.Resize(unsigned(zones));
	for (FReverbEnvironment *&z : Level->zones)
		z = env;
}
