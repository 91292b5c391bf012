// Portal-area marking: the sections around an invisible stacked-sector plane portal that look
// exactly like its sector on that plane, so the renderers can draw the whole area through the
// portal instead of stopping at the portal sector's edges.
#include "simulation/maploading/renderinfo.h"

#include "simulation/records/levellocals.h"
#include "framework/utility/printf.h"

namespace
{

	constexpr int SECTOR_PORTAL_SKYVIEWPOINT = 0;
	constexpr int SECTOR_PORTAL_STACKED = 1;

	int PlaneLight(const Sector &sector, int pos)
	{
		const SectorPlanePart &plane = sector.planes[pos];
		if (plane.Flags & PLANEF_ABSLIGHTING) return plane.Light;
		const int light = sector.lightlevel + plane.Light;
		return light < -32768 ? -32768 : light > 32767 ? 32767 : light;
	}

	const Secplane &PlaneOf(const Sector &sector, int pos)
	{
		return pos == SECTOR_CEILING ? sector.ceilingplane : sector.floorplane;
	}

	// Whether the two sectors' planes at `pos` draw the same: texture, equation, light, colours and
	// texture transform.
	bool LooksAlike(const Sector &s, const Sector &p, int pos)
	{
		if (s.heightsec != nullptr && !(s.MoreFlags & SECMF_IGNOREHEIGHTSEC)) return false;
		const SectorPlanePart &a = s.planes[pos], &b = p.planes[pos];
		if (a.Texture.GetIndex() != b.Texture.GetIndex()) return false;
		const Secplane &pa = PlaneOf(s, pos), &pb = PlaneOf(p, pos);
		if (pa.normal.X != pb.normal.X || pa.normal.Y != pb.normal.Y || pa.normal.Z != pb.normal.Z ||
		    pa.D != pb.D)
			return false;
		if (PlaneLight(s, pos) != PlaneLight(p, pos)) return false;
		if (s.Colormap.LightColor != p.Colormap.LightColor || s.Colormap.FadeColor != p.Colormap.FadeColor ||
		    s.Colormap.Desaturation != p.Colormap.Desaturation ||
		    s.Colormap.FogDensity != p.Colormap.FogDensity)
			return false;
		if (a.alpha != 0 && a.alpha != 1) return false;
		const int colorSlot = pos == SECTOR_CEILING ? 1 : 0;
		if (s.SpecialColors[colorSlot] != p.SpecialColors[colorSlot]) return false;
		return a.xoffs == b.xoffs && a.yoffs + a.baseyoffs == b.yoffs + b.baseyoffs && a.xscale == b.xscale &&
		       a.yscale == b.yscale && a.angle + a.baseangle == b.angle + b.baseangle;
	}

	class FPortalAreaCheck
	{
	public:
		FPortalAreaCheck(FLevelLocals *level, SectorPortalTypeLookup portalType, const Sector *portalSector,
		                 int pos, TDynArray<FLevelSection *> &list)
		    : Level(level), PortalType(portalType), PortalSector(portalSector), Pos(pos), List(list)
		{
		}

		// Whether the section and every section reached through its edges is enclosed by
		// look-alikes; the sections that pass are listed. A failure deep down fails every section
		// up to the nearest one of the portal sector, whose edges pass whatever lies behind them;
		// what the failed check listed on the way is dropped again, since it is not enclosed.
		// Walked on an explicit stack, as a recursion would, since an area can hold many sections.
		bool Check(FLevelSection *root)
		{
			Stack.Clear();
			const Outcome first = Begin(root);
			if (first != Outcome::Walk) return first == Outcome::Pass;
			bool result = true, returned = false;
			while (!Stack.IsEmpty())
			{
				if (returned)
				{
					returned = false;
					if (!result && Stack.Last().section->sector != PortalSector)
					{
						Stack.Pop();
						returned = true;
						continue;
					}
					if (!result) List.Resize(Stack.Last().childMark);
				}
				Frame &top = Stack.Last();
				if (top.nextEdge == top.section->edgeCount)
				{
					List.Push(top.section);
					Stack.Pop();
					result = returned = true;
					continue;
				}
				const FSectionEdge &edge = top.section->edges[top.nextEdge++];
				if (edge.partner == nullptr)
				{
					Stack.Pop();
					result = false;
					returned = true;
					continue;
				}
				FLevelSection *neighbour = edge.partner->section;
				if (neighbour->validcount == validcount) continue;
				top.childMark = List.Size();
				const Outcome outcome = Begin(neighbour);
				if (outcome != Outcome::Walk)
				{
					result = outcome == Outcome::Pass;
					returned = true;
				}
			}
			return result;
		}

	private:
		enum class Outcome
		{
			Fail,
			Pass, // passes without being listed: a look-alike with a stacked-sector portal of its own
			Walk, // its edges decide; a frame was pushed
		};
		struct Frame
		{
			FLevelSection *section;
			uint32_t nextEdge;
			unsigned childMark; // the list's length when the current neighbour's check began
		};

		FLevelLocals *Level;
		SectorPortalTypeLookup PortalType;
		const Sector *PortalSector;
		int Pos;
		TDynArray<FLevelSection *> &List;
		TDynArray<Frame> Stack;

		Outcome Begin(FLevelSection *section)
		{
			section->validcount = validcount;
			const Sector *sector = section->sector;
			if (sector != PortalSector)
			{
				if (sector == nullptr || !LooksAlike(*sector, *PortalSector, Pos)) return Outcome::Fail;
				const int type = PortalType(Level, sector->Portals[Pos]);
				if (type != SECTOR_PORTAL_SKYVIEWPOINT)
					return type == SECTOR_PORTAL_STACKED ? Outcome::Pass : Outcome::Fail;
			}
			Stack.Push({section, 0, 0});
			return Outcome::Walk;
		}
	};

} // namespace

int DefaultSectorPortalType(const FLevelLocals *level, int portalIndex)
{
	const uint32_t index = uint32_t(portalIndex);
	return index < level->sectorPortals.Size() ? level->sectorPortals[index].mType
	                                           : SECTOR_PORTAL_SKYVIEWPOINT;
}

void MarkPortalAreas(FLevelLocals *level, SectorPortalTypeLookup portalType)
{
	FSectionTable &table = level->sections;
	if (table.sectionCountOfSector == nullptr) return;
	TDynArray<FLevelSection *> list;
	for (Sector &sector : level->sectors)
	{
		for (int pos : {SECTOR_CEILING, SECTOR_FLOOR})
		{
			if (portalType(level, sector.Portals[pos]) != SECTOR_PORTAL_STACKED ||
			    sector.planes[pos].alpha != 0)
				continue;
			list.Clear();
			FPortalAreaCheck check(level, portalType, &sector, pos, list);
			int count;
			FLevelSection *sections = table.SectionsOfSector(sector.sectornum, count);
			for (int i = 0; i < count; i++)
			{
				const unsigned mark = list.Size();
				if (!check.Check(&sections[i])) list.Resize(mark);
			}
			const int16_t flag = pos == SECTOR_CEILING ? SECTION_CEILINGPORTALAREA : SECTION_FLOORPORTALAREA;
			for (FLevelSection *section : list)
			{
				if (section->sector != &sector)
					DebugPrintf(3,
					            pos == SECTOR_CEILING ? "Marked section of sector %d for ceiling portal\n"
					                                  : "Marked section of sector %d for floor portal\n",
					            section->sector->sectornum);
				section->flags |= flag;
			}
		}
	}
}
