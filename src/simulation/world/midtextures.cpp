/*
 * Lets solid middle textures ride on a moving sector plane. Attaching collects the qualifying
 * lines, and the sectors on both sides of them, into the moving sector's record for its floor or
 * ceiling. Scrolling then shifts the middle-texture offsets of those lines and re-fits the things
 * in the recorded sectors. The position query reads the same offsets, so a scroll changes where
 * the texture is solid as well as where it is drawn. Lines have to be attached before a scroll or
 * an interpolation start has anything to work on.
 */
#include "simulation/world/midtextures.h"

#include <algorithm>
#include <vector>

#include "simulation/records/levellocals.h"
#include "simulation/gamedata/mapinfo/levelinfo.h"
#include "simulation/world/playsimservice.h"
#include "framework/textures/texturecoordinfo.h"
#include "framework/textures/texturemanager.h"

namespace
{
	constexpr int PLANES_BOTH = 2; // the sector-height change that re-fits floor and ceiling things

	bool Qualifies(const Line &line)
	{
		return line.frontsector != nullptr && line.backsector != nullptr && (line.flags & ML_3DMIDTEX);
	}
} // namespace

// Writes the two outputs only when it returns true, so a caller must not read them after a false.
bool Line::GetMidTexturePosition(int side, double *top, double *bottom) const
{
	if (side < 0 || side > 1 || sidedef[0] == nullptr || sidedef[1] == nullptr || frontsector == nullptr ||
	    backsector == nullptr)
		return false;
	const Side *s = sidedef[side];
	int texnum = s->GetTexture(SIDE_MID).GetIndex();
	// Index 0 counts as no texture here, and the range check comes before the index is used for
	// the lookups below.
	if (texnum <= 0 || texnum >= TexMan.NumTextures()) return false;
	texnum = TexMan.ShownTexture(texnum);
	const FGameTexture *tex = TexMan.GetGameTexture(texnum);
	if (tex == nullptr) return false;

	const FLevelLocals *level = frontsector->Level;
	const bool worldPanning = level != nullptr && (level->flags3 & LEVEL3_FORCEWORLDPANNING);
	FTextureCoordInfo info;
	info.GetFromTexture(tex, 1.f, float(s->textures[SIDE_MID].yScale), worldPanning);
	const double height = info.RenderHeight;
	const double offset = info.RowOffset(float(s->textures[SIDE_MID].yOffset));
	// A bottom-pegged texture stands on the higher floor, the others hang from the lower ceiling.
	// With height 64 and offset 0, floors at 0 and 16 give 16 to 80, while ceilings at 128 and 120
	// give 56 to 120.
	if (flags & ML_DONTPEGBOTTOM)
	{
		*bottom = offset +
		          std::max(frontsector->GetPlaneTexZ(SECTOR_FLOOR), backsector->GetPlaneTexZ(SECTOR_FLOOR));
		*top = *bottom + height;
	}
	else
	{
		*top = offset +
		       std::min(frontsector->GetPlaneTexZ(SECTOR_CEILING), backsector->GetPlaneTexZ(SECTOR_CEILING));
		*bottom = *top - height;
	}
	return true;
}

void Attach3dMidtexLinesToSector(Sector *sector, int lineid, int tag, bool ceiling)
{
	if (lineid == 0 && tag == 0) return;
	FLevelLocals *level = sector->Level;
	if (level == nullptr || sector->e == nullptr) return;
	SectorExtras::FMidtexAttachments &record = sector->e->midtex[ceiling ? 1 : 0];
	// Marks keep every line and sector once and put them in index order, whatever was there.
	std::vector<bool> lines(level->lines.Size()), sectors(level->sectors.Size());
	for (Line *line : record.attachedLines)
		lines[unsigned(line->Index())] = true;
	for (Sector *other : record.attachedSectors)
		sectors[unsigned(other->Index())] = true;
	// The old lists can be emptied only now that the marks hold their contents; they are rebuilt
	// from the marks below.
	record.attachedLines.Clear();
	record.attachedSectors.Clear();

	if (tag == 0)
	{
		FLineIdIterator it(level->tags, lineid);
		for (int index; (index = it.Next()) >= 0;)
			if (Qualifies(level->lines[unsigned(index)])) lines[unsigned(index)] = true;
	}
	else
	{
		FSectorTagIterator it(level->tags, tag);
		for (int index; (index = it.Next()) >= 0;)
		{
			const Sector &tagged = level->sectors[unsigned(index)];
			for (int i = 0; i < tagged.linecount; i++)
			{
				const Line &line = *tagged.Lines[i];
				if ((lineid == 0 || level->tags.LineHasID(&line, lineid)) && Qualifies(line))
					lines[unsigned(line.Index())] = true;
			}
		}
	}
	for (unsigned i = 0; i < lines.size(); i++)
	{
		if (!lines[i]) continue;
		Line &line = level->lines[i];
		record.attachedLines.Push(&line);
		// Both sectors exist, because a line is marked only after Qualifies has checked them or
		// because an earlier call attached it.
		sectors[unsigned(line.frontsector->Index())] = true;
		sectors[unsigned(line.backsector->Index())] = true;
	}
	for (unsigned i = 0; i < sectors.size(); i++)
		if (sectors[i]) record.attachedSectors.Push(&level->sectors[i]);
}

bool Scroll3dMidtex(Sector *sector, int crush, bool ceiling, bool instant, double move)
{
	if (sector->e == nullptr) return true;
	SectorExtras::FMidtexAttachments &record = sector->e->midtex[ceiling ? 1 : 0];
	for (Line *line : record.attachedLines)
	{
		// Both sides take the same shift, so the two faces of the texture stay level with each
		// other.
		line->sidedef[0]->textures[SIDE_MID].yOffset += move;
		line->sidedef[1]->textures[SIDE_MID].yOffset += move;
	}
	// The offsets of all attached lines are moved before the first re-fit, so things are tested
	// against the final positions. A blocked sector does not end the loop, and the offsets are not
	// put back here when the result is false.
	bool fits = true;
	// The re-fit of an attached sector also tells the level mesh that its walls changed. Its
	// planes stay where they are, so the water of the sectors taking heights from it is as it was.
	for (Sector *other : record.attachedSectors)
		if (PlaySimService->ChangeSectorHeight(other, crush, PLANES_BOTH, true, instant, move)) fits = false;
	return fits;
}

void Start3dMidtexInterpolations(TDynArray<DInterpolation *> &list, Sector *sector, bool ceiling)
{
	if (sector->e == nullptr) return;
	for (Line *line : sector->e->midtex[ceiling ? 1 : 0].attachedLines)
		for (Side *side : line->sidedef)
			if (side != nullptr) list.Push(side->SetInterpolation(SIDE_MID));
}
