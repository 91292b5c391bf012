// The autosaver and the sector marker (levelsupport.h).
#include "simulation/scriptbindings/levelsupport.h"

#include "simulation/records/actor.h"
#include "framework/scriptruntime/objects/collector.h"
#include "simulation/records/interpolation.h"
#include "simulation/records/levellocals.h"
#include "simulation/records/polyobj.h"
#include "framework/utility/services/netcommandservice.h"

IMPLEMENT_CLASS(DAutosaver, false, false)
IMPLEMENT_CLASS(DSectorMarker, false, false)

void DAutosaver::Tick()
{
	// The command is one byte with no payload, so the address of this local and a length of 1 are
	// the whole message.
	const uint8_t command = NetCheckAutosave;
	NetCommandService->WriteCommand(&command, 1);
	// Ending on the first tick keeps each autosaver to a single command.
	Destroy();
}

size_t DSectorMarker::PropagateMark()
{
	bool more = false;
	// Starts out false and is set by MarkStep, which also moves the cursors on.
	const size_t work = MarkStep(more);
	if (more)
	{
		// Gray again: the collector's next step continues where this one stopped.
		ObjectFlags &= ~OF_Black;
		// The link to the old list head must be stored before GC::Gray is overwritten, or the rest
		// of the gray list would be lost.
		GCNext = GC::Gray;
		GC::Gray = this;
	}
	return work;
}

size_t DSectorMarker::MarkStep(bool &more)
{
	more = false;
	if (Level == nullptr) return 0;
	size_t work = 0;
	const int sectors = int(Level->sectors.Size());
	int i;
	// After the loop, i is the number of records visited, which moves the cursor. With 70 sectors
	// the cursor goes 32, 64, 70; the third step visits only 6 and, with no sectors left, goes on
	// to the polyobjects in the same call.
	for (i = 0; i < 32 && SecNum + i < sectors; i++)
	{
		Sector &sec = Level->sectors[SecNum + i];
		GC::Mark(sec.SoundTarget);
		GC::Mark(sec.SecActTarget);
		GC::Mark(sec.floordata);
		GC::Mark(sec.ceilingdata);
		GC::Mark(sec.lightingdata);
		for (DInterpolation *&interpolation : sec.interpolations)
			GC::Mark(interpolation);
		work += sizeof(Sector);
	}
	SecNum += i;
	if (SecNum < sectors)
	{
		more = true;
		return work;
	}
	const int polys = int(Level->Polyobjects.Size());
	for (i = 0; i < 120 && PolyNum + i < polys; i++)
	{
		GC::Mark(Level->Polyobjects[PolyNum + i].interpolation);
		work += sizeof(Polyobj);
	}
	PolyNum += i;
	if (PolyNum < polys)
	{
		more = true;
		return work;
	}
	const int sides = int(Level->sides.Size());
	for (i = 0; i < 240 && SideNum + i < sides; i++)
	{
		for (SideTexturePart &part : Level->sides[SideNum + i].textures)
			GC::Mark(part.interpolation);
		work += sizeof(Side);
	}
	SideNum += i;
	more = SideNum < sides;
	return work;
}

DSectorMarker *SectorMarkerFor(FLevelLocals *level)
{
	if (level->sectors.Size() == 0 && level->sides.Size() == 0 && level->Polyobjects.Size() == 0)
	{
		level->SectorMarker = nullptr;
		return nullptr;
	}
	auto *marker = static_cast<DSectorMarker *>(level->SectorMarker);
	// A destroyed marker cannot be used again, so it is replaced just as a missing one is.
	if (marker == nullptr || marker->IsDestroyed())
	{
		marker = static_cast<DSectorMarker *>(RUNTIME_CLASS(DSectorMarker)->CreateNew());
		marker->Level = level;
		level->SectorMarker = marker;
	}
	// A reused marker still has its cursors where the last pass left them; without this reset, a
	// finished one would mark nothing.
	marker->SecNum = marker->PolyNum = marker->SideNum = 0;
	return marker;
}
