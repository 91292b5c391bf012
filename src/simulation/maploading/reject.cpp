// The REJECT matrix: one bit per pair of sectors that can never see each other, read by the
// sight check as a shortcut. Anything doubtful leaves the matrix empty, which rejects nothing
// and so can only cost time, never hide a monster that should see the player.
#include "simulation/maploading/mapdata.h"
#include "simulation/maploading/maploader.h"
#include "framework/utility/printf.h"

#include <cstring>

void MapLoader::LoadRejectLump(const uint8_t *data, size_t size, bool named, bool junk)
{
	Level->rejectMatrix.Clear();
	const uint64_t numsectors = Level->sectors.Size();
	const uint64_t rejectsize = (numsectors * numsectors + 7) / 8;
	if (junk || !named) return;
	if (size < rejectsize)
	{
		if (size > 0)
		{
			const int missing = int(rejectsize - size);
			Printf("REJECT is %d byte%s too small.\n", missing, missing == 1 ? "" : "s");
		}
		return;
	}
	bool any = false;
	for (uint64_t i = 0; i < rejectsize && !any; i++)
		any = data[i] != 0;
	if (!any) return;
	Level->rejectMatrix.Resize(unsigned(rejectsize));
	memcpy(&Level->rejectMatrix[0], data, rejectsize);
}

void MapLoader::LoadReject(FOpenedMap &map, bool junk)
{
	const FOpenedMap::LumpSlot &slot = map.MapLumps[MAPLUMP_REJECT];
	const bool named = map.HasData(MAPLUMP_REJECT) && strncmp(slot.Name, "REJECT", 8) == 0;
	if (junk || !named)
	{
		LoadRejectLump(nullptr, 0, named, junk);
		return;
	}
	FileData data = map.Read(MAPLUMP_REJECT);
	LoadRejectLump(data.bytes(), data.size(), named, junk);
}
