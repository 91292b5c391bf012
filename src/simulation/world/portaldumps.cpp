// The console dumps of the portal groups, their coverage and the group offset table.
#include "framework/console/dispatch.h"
#include "simulation/world/portals.h"
#include "framework/utility/printf.h"

namespace
{
	// Writes the first vertex of each line of the subsector, moved by the offset, so the pairs
	// trace its outline; a subsector without lines writes nothing.
	void PrintSubsectorShape(const Subsector *sub, const DVector2 &offset)
	{
		for (uint32_t i = 0; i < sub->numlines; i++)
		{
			const DVector2 &p = sub->firstline[i].v1->p;
			PrintfEx(PRINT_LOGONLY, "(%.3f,%.3f), ", p.X + offset.X, p.Y + offset.Y);
		}
	}

	int32_t DisplacementToInt(double v)
	{
		// Both tests are written negated so that NaN, which fails these comparisons, leaves
		// through the first one as INT32_MIN. What reaches the cast lies in range and is cut
		// toward zero: -0.9 gives 0, while 3e9 gives INT32_MAX.
		if (!(v > -2147483648.0)) return INT32_MIN;
		if (!(v < 2147483647.0)) return INT32_MAX;
		return int32_t(v);
	}
} // namespace

void PrintPortalGroups(FLevelLocals *level)
{
	Printf("Portal groups for %s\n", level->MapName.GetText());
	for (size_t g = 0; g < level->portalGroups.size(); g++)
	{
		const FPlanePortalGroup *group = level->portalGroups[g].get();
		const int plane = group->plane;
		PrintfEx(PRINT_LOGONLY, "Portal #%d, %s, displacement = (%f,%f)\n", int(g),
		         plane == SECTOR_CEILING ? "ceiling" : "floor", group->mDisplacement.X,
		         group->mDisplacement.Y);
		PrintfEx(PRINT_LOGONLY, "Coverage:\n");
		for (Subsector &sub : level->subsectors)
		{
			if (sub.sector == nullptr || sub.sector->planePortalGroups[plane] != group) continue;
			PrintfEx(PRINT_LOGONLY, "\tSubsector %d (%d):\n\t\t", sub.Index(), sub.sector->Index());
			PrintSubsectorShape(&sub, group->mDisplacement);
			PrintfEx(PRINT_LOGONLY, "\n\t\tCovered by subsectors:\n");
			for (uint32_t covered : sub.portalcoverage[plane].subsectors)
			{
				// The coverage list holds plain indexes, so one beyond the subsector array is
				// passed over instead of read.
				if (covered >= level->subsectors.Size()) continue;
				const Subsector &other = level->subsectors[covered];
				PrintfEx(PRINT_LOGONLY, "\t\t\t%5d (%4d): ", other.Index(),
				         other.sector != nullptr ? other.sector->Index() : -1);
				PrintSubsectorShape(&other, DVector2(0, 0));
				PrintfEx(PRINT_LOGONLY, "\n");
			}
		}
	}
}

void PrintLinkTable(FLevelLocals *level)
{
	Printf("Portal displacements for %s:\n", level->MapName.GetText());
	const FGroupOffsetTable &table = level->Displacements;
	// Row and column 0 are left out, because group 0 stands for sectors outside the portal groups.
	for (int i = 1; i < table.size; i++)
	{
		for (int j = 1; j < table.size; j++)
		{
			const FGroupOffset &entry = table.At(i, j);
			// D marks an entry with a hop count, which ChainGroupOffsets gives to offsets it sums
			// from others, starting at 1; C marks the rest.
			Printf("%c%c(%6d, %6d)", 0x1C, entry.hops != 0 ? 'D' : 'C', DisplacementToInt(entry.offset.X),
			       DisplacementToInt(entry.offset.Y));
		}
		Printf("\n");
	}
}

CCMD(dumpportals)
{
	if (CurrentLevel != nullptr) PrintPortalGroups(CurrentLevel);
}

CCMD(dumplinktable)
{
	if (CurrentLevel != nullptr) PrintLinkTable(CurrentLevel);
}
