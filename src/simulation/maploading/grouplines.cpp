// Line grouping: after the BSP is in place every subsector learns its sector, every seg its
// subsector, and every sector its line list (one shared buffer for all sectors) and centre.
// The tag directory is finished here too, since nothing adds sector tags after this step.
#include "framework/utility/engineerrors.h"
#include "simulation/maploading/maploader.h"
#include "framework/utility/printf.h"

void MapLoader::P_GroupLines(bool skipAlignment)
{
	FLevelLocals &level = *Level;

	for (Subsector &sub : level.subsectors)
	{
		// A subsector must take the sector of a real side; a leading miniseg has none, so the
		// first seg that has one decides.
		bool found = false;
		for (uint32_t k = 0; k < sub.numlines; k++)
		{
			Seg &seg = sub.firstline[k];
			seg.subsector = &sub;
			if (!found && seg.sidedef != nullptr)
			{
				sub.sector = seg.sidedef->sector;
				found = true;
			}
		}
	}

	TDynArray<int32_t> counts;
	counts.Resize(level.sectors.Size());
	unsigned total = 0;
	bool reported = false;
	for (unsigned i = 0; i < level.lines.Size(); i++)
	{
		Line &line = level.lines[i];
		if (line.frontsector == nullptr)
		{
			if (!reported) Printf("The following lines do not have a front sidedef:\n");
			reported = true;
			Printf(" %d\n", int(i));
			continue;
		}
		counts[line.frontsector->sectornum]++;
		total++;
		if (line.backsector != nullptr && line.backsector != line.frontsector)
		{
			counts[line.backsector->sectornum]++;
			total++;
		}
	}
	if (reported) throw CRecoverableError("You need to fix these lines to play this map.");

	level.sectorLineBuffer.Clear();
	level.sectorLineBuffer.Resize(total);
	Line **next = total > 0 ? &level.sectorLineBuffer[0] : nullptr;
	for (unsigned i = 0; i < level.sectors.Size(); i++)
	{
		Sector &sector = level.sectors[i];
		sector.Lines = next;
		sector.linecount = 0;
		next += counts[i];
		if (counts[i] == 0)
		{
			Printf("Sector %i (tag %i) has no lines\n", int(i), level.tags.GetFirstSectorTag(int(i)));
			level.tags.ClearSectorTags(int(i));
		}
	}
	for (Line &line : level.lines)
	{
		line.frontsector->Lines[line.frontsector->linecount++] = &line;
		if (line.backsector != nullptr && line.backsector != line.frontsector)
			line.backsector->Lines[line.backsector->linecount++] = &line;
	}

	for (unsigned i = 0; i < level.sectors.Size(); i++)
	{
		Sector &sector = level.sectors[i];
		if (sector.linecount != counts[i]) throw CRecoverableError("P_GroupLines: miscounted");
		if (sector.linecount > 3)
		{
			double left = sector.Lines[0]->v1->fX(), right = left;
			double bottom = sector.Lines[0]->v1->fY(), top = bottom;
			for (int k = 0; k < sector.linecount; k++)
			{
				for (const Vertex *v : {sector.Lines[k]->v1, sector.Lines[k]->v2})
				{
					left = std::min(left, v->fX()), right = std::max(right, v->fX());
					bottom = std::min(bottom, v->fY()), top = std::max(top, v->fY());
				}
			}
			sector.centerspot = DVector2((left + right) / 2, (bottom + top) / 2);
		}
		else if (sector.linecount > 0)
		{
			DVector2 sum(0, 0);
			for (int k = 0; k < sector.linecount; k++)
				sum = sum + sector.Lines[k]->v1->p + sector.Lines[k]->v2->p;
			sector.centerspot = sum * (1.0 / (2 * sector.linecount));
		}
	}

	level.tags.HashTags();
	if (!skipAlignment) AlignSlopes();
}
