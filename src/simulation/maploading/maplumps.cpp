// The binary map lumps: VERTEXES, SECTORS, LINEDEFS (Doom and Hexen layouts), SIDEDEFS and
// THINGS, read into the level's geometry records and the loader's map things. The side
// textures these records name are resolved in sidetextures.cpp.
#include <algorithm>
#include <cstring>

#include "framework/utility/engineerrors.h"
#include "simulation/gamedata/mapinfo/gameinfo.h"
#include "simulation/gamedata/mapinfo/levelinfo.h"
#include "simulation/maploading/mapdata.h"
#include "simulation/maploading/maploader.h"
#include "framework/utility/printf.h"
#include "framework/utility/services/textureservice.h"
#include "simulation/gamedata/thingnumbers.h"
#include "simulation/records/activationflags.h"
#include "simulation/records/levelflags.h"

namespace
{
	// Record sizes of the classic lumps.
	constexpr size_t VERTEX_SIZE = 4;
	constexpr size_t SECTOR_SIZE = 26;
	constexpr size_t SIDEDEF_SIZE = 30;
	constexpr size_t DOOM_LINEDEF_SIZE = 14;
	constexpr size_t HEXEN_LINEDEF_SIZE = 16;
	constexpr size_t DOOM_THING_SIZE = 10;
	constexpr size_t HEXEN_THING_SIZE = 20;

	constexpr unsigned NO_SIDEDEF = 0xffff;

	// The line specials whose arguments the loaders read.
	enum
	{
		SPECIAL_Polyobj_StartLine = 1,
		SPECIAL_Polyobj_ExplicitLine = 5,
		SPECIAL_Line_SetIdentification = 121,
		SPECIAL_Line_SetPortal = 156,
		SPECIAL_Plane_Align = 181,
		SPECIAL_Static_Init = 190,
		SPECIAL_TranslucentLine = 208,
		SPECIAL_Teleport_Line = 215,
		SPECIAL_Scroll_Texture_Model = 222,
	};

	// The special of an editor-number entry that stands for an EDF map thing.
	constexpr int EDITOR_ENTRY_EDFTHING = 25;
	// MAPINFO flag words as level set-up copies them into the level.
	constexpr uint32_t LEVELFLAG_NOAUTOSEQUENCES = 0x1000;
	constexpr uint32_t LEVELFLAG2_CLIPMIDTEX = 0x200;
	constexpr uint32_t LEVELFLAG2_WRAPMIDTEX = 0x400;
	constexpr uint32_t LEVELFLAG2_CHECKSWITCHRANGE = 0x800;

	int16_t Short(const uint8_t *p)
	{
		return int16_t(p[0] | (p[1] << 8));
	}
	uint16_t Word(const uint8_t *p)
	{
		return uint16_t(p[0] | (p[1] << 8));
	}

	// An 8-byte name field as a terminated string.
	struct LumpName
	{
		char text[9];
		explicit LumpName(const uint8_t *p)
		{
			memcpy(text, p, 8);
			text[8] = 0;
		}
	};

	// The map's settings that MAPINFO gives the lines.
	uint32_t MapinfoLineFlags(const FLevelLocals *level)
	{
		uint32_t flags = 0;
		if (level->flags2 & LEVELFLAG2_CLIPMIDTEX) flags |= ML_CLIP_MIDTEX;
		if (level->flags2 & LEVELFLAG2_WRAPMIDTEX) flags |= ML_WRAP_MIDTEX;
		if (level->flags2 & LEVELFLAG2_CHECKSWITCHRANGE) flags |= ML_CHECKSWITCHRANGE;
		return flags;
	}

	// The skill filter both thing layouts share: bit n is skill n + 1.
	uint16_t SkillFilter(unsigned rawflags)
	{
		uint16_t filter = 0;
		if (rawflags & 1) filter |= 0x03;
		if (rawflags & 2) filter |= 0x04;
		if (rawflags & 4) filter |= 0x18;
		return filter;
	}

	MapThingTypeEntry *EditorEntry(int ednum)
	{
		return EditorNumberTable.CheckKey(ednum);
	}
} // namespace

// ---- the line translator ----

// Doom line types become the engine's specials through the level's translator; the tag is the
// line's ID, registered by the caller. A level without a translator (nothing loaded one) keeps
// the line's own flags and no special.
static void TranslateDoomLine(FLevelLocals *level, Line *ld, const uint8_t *rec)
{
	const DoomLineRecord record{Word(rec),     Word(rec + 2),  Word(rec + 4),
	                            Word(rec + 6), Short(rec + 8), {Word(rec + 10), Word(rec + 12)}};
	if (level->translator != nullptr)
	{
		level->TranslateLineDef(ld, &record, -1);
	}
	else
	{
		ld->flags = record.flags;
		ld->special = 0;
	}
}

static int TranslateDoomSectorSpecial(FLevelLocals *level, int special)
{
	return level->translator != nullptr ? level->TranslateSectorSpecial(special) : special;
}

// ---- vertices and sectors ----

void MapLoader::LoadVertexes(const uint8_t *data, size_t size)
{
	if (size < VERTEX_SIZE) I_Error("Map has no vertices.");
	const unsigned count = unsigned(size / VERTEX_SIZE);
	Level->vertexes.Clear();
	Level->vertexes.Resize(count);
	for (unsigned i = 0; i < count; i++)
	{
		const uint8_t *rec = data + i * VERTEX_SIZE;
		Level->vertexes[i].set(Short(rec), Short(rec + 2));
	}
}

void MapLoader::LoadSectors(const uint8_t *data, size_t size, bool hasBehavior,
                            MissingTextureTracker &missingtex)
{
	const unsigned count = unsigned(size / SECTOR_SIZE);
	Level->sectors.Clear();
	Level->sectors.Resize(count);
	Level->sectorExtras.Clear();
	Level->sectorExtras.Resize(count);

	const LevelInfo *info = Level->info;
	const uint32_t outsidefog = info != nullptr ? info->outsidefog : 0xff000000;
	const int skyflat = TextureService->SkyFlat();

	for (unsigned i = 0; i < count; i++)
	{
		const uint8_t *rec = data + i * SECTOR_SIZE;
		Sector *sec = &Level->sectors[i];
		sec->Level = Level;
		sec->e = &Level->sectorExtras[i];
		if (!hasBehavior) sec->Flags |= SECF_FLOORDROP;

		const double floorheight = Short(rec), ceilingheight = Short(rec + 2);
		sec->SetPlaneTexZ(SECTOR_FLOOR, floorheight);
		sec->floorplane.SetAtHeight(floorheight, SECTOR_FLOOR);
		sec->SetPlaneTexZ(SECTOR_CEILING, ceilingheight);
		sec->ceilingplane.SetAtHeight(ceilingheight, SECTOR_CEILING);

		SetSectorTexture(sec, int(i), SECTOR_FLOOR, LumpName(rec + 4).text, missingtex, true);
		SetSectorTexture(sec, int(i), SECTOR_CEILING, LumpName(rec + 12).text, missingtex, true);

		sec->lightlevel = Short(rec + 20);
		const int special = Short(rec + 22);
		sec->special = hasBehavior ? special : TranslateDoomSectorSpecial(Level, special);
		Level->tags.AddSectorTag(int(i), Short(rec + 24));

		sec->sectornum = int(i);
		if (Level->flags & LEVELFLAG_NOAUTOSEQUENCES) sec->seqType = 0;

		// Outdoor sectors fade to the map's outside fog; the rest to the level's fade colour (its
		// MAPINFO fade, unless the map's own script source changed it), or to the grey an own fade
		// table assumes.
		if (outsidefog != 0xff000000 &&
		    (sec->GetTexture(SECTOR_CEILING).GetIndex() == skyflat || (sec->special & 0xff) == 87))
		{
			sec->Colormap.FadeColor = outsidefog & 0xffffff;
		}
		else if (Level->flags & LEVEL_HASFADETABLE)
		{
			sec->Colormap.FadeColor = 0x939393;
		}
		else
		{
			sec->Colormap.FadeColor = Level->fadeto & 0xffffff;
		}
	}
}

// ---- lines ----

namespace
{
	// Where the two layouts keep the fields the first pass reads.
	struct LineLayout
	{
		size_t size;
		size_t front, back;
	};
	constexpr LineLayout DOOM_LINES{DOOM_LINEDEF_SIZE, 10, 12};
	constexpr LineLayout HEXEN_LINES{HEXEN_LINEDEF_SIZE, 12, 14};
} // namespace

// The first pass both layouts share: lines with bad vertices end the load, zero-length ones are
// dropped, and the rest are counted with the sides they will need.
static void CountLines(MapLoader *loader, const uint8_t *data, size_t size, const LineLayout &layout)
{
	FLevelLocals *level = loader->Level;
	const unsigned count = unsigned(size / layout.size);
	const unsigned numvertexes = level->vertexes.Size();
	loader->lineMap.Clear();
	loader->lineMap.Grow(count);
	loader->sideCount = 0;
	for (unsigned i = 0; i < count; i++)
	{
		const uint8_t *rec = data + i * layout.size;
		const unsigned v1 = Word(rec), v2 = Word(rec + 2);
		if (std::max(v1, v2) >= numvertexes)
		{
			I_Error("Line %d has invalid vertices: %d and/or %d.\nThe map only contains %u vertices.", int(i),
			        int(v1), int(v2), numvertexes);
		}
		if (v1 == v2 || level->vertexes[v1].p == level->vertexes[v2].p)
		{
			// Node lumps count lines by their place in the lump, which has now moved.
			Printf("Removing 0-length line %d\n", int(i));
			loader->ForceNodeBuild = true;
			continue;
		}
		loader->sideCount += Word(rec + layout.back) != NO_SIDEDEF ? 2 : 1;
		loader->lineMap.Push(int32_t(i));
	}
}

// Gives the line its sides from the record's sidedef numbers, repairing numbers that point
// nowhere. `lumpline` names the line in messages by its place in the lump, which is what a
// mapper's editor shows.
static void AssignLineSides(MapLoader *loader, Line *ld, const uint8_t *rec, const LineLayout &layout,
                            unsigned mapSidedefs, int lumpline)
{
	FLevelLocals *level = loader->Level;
	// Without a single sidedef no repair can give a line its first side.
	if (mapSidedefs == 0) I_Error("Map has no sidedefs.");
	unsigned sidenums[2] = {Word(rec + layout.front), Word(rec + layout.back)};
	for (unsigned &num : sidenums)
	{
		if (num != NO_SIDEDEF && num >= mapSidedefs)
		{
			Printf("Linedef %d has a bad sidedef\n", lumpline);
			num = 0;
		}
	}
	if (sidenums[0] == NO_SIDEDEF)
	{
		Printf("Line %d has no first side.\n", lumpline);
		sidenums[0] = 0;
	}

	for (int s = 0; s < 2; s++)
	{
		if (sidenums[s] == NO_SIDEDEF) continue;
		if (loader->sideCount >= int(level->sides.Size()))
			I_Error("%d sidedefs is not enough", loader->sideCount);
		ld->sidedef[s] = &level->sides[loader->sideCount];
		loader->sideTemp[loader->sideCount].a.map = int32_t(sidenums[s]);
		loader->sideOwner[loader->sideCount] = int32_t(ld - level->lines.Data());
		loader->sideCount++;
	}
}

void MapLoader::LoadLineDefs(const uint8_t *data, size_t size, size_t sidedefsSize)
{
	const unsigned mapSidedefs = unsigned(sidedefsSize / SIDEDEF_SIZE);
	CountLines(this, data, size, DOOM_LINES);
	const unsigned count = lineMap.Size();
	Level->lines.Clear();
	Level->lines.Resize(count);
	AllocateSideDefs(sideCount, int(mapSidedefs));

	const uint32_t mapinfoflags = MapinfoLineFlags(Level);
	for (unsigned l = 0; l < count; l++)
	{
		const uint8_t *rec = data + size_t(lineMap[l]) * DOOM_LINEDEF_SIZE;
		Line *ld = &Level->lines[l];
		ld->portalindex = -1;
		ld->portaltransferred = -1;
		ld->alpha = 1.0;
		const int tag = Short(rec + 8);
		TranslateDoomLine(Level, ld, rec);
		const bool isStaticInit = ld->special == SPECIAL_Static_Init;
		// Static_Init 253 and 254 use the tag as an EDF record number, not as an ID; 254 takes
		// the line from that EDF linedef record.
		if (!isStaticInit || (ld->args[1] != 253 && ld->args[1] != 254)) Level->tags.AddLineID(int(l), tag);
		if (isStaticInit && ld->args[1] == 254) SetEDFLine(ld, tag);

		ld->v1 = &Level->vertexes[Word(rec)];
		ld->v2 = &Level->vertexes[Word(rec + 2)];
		AssignLineSides(this, ld, rec, DOOM_LINES, mapSidedefs, lineMap[l]);
		ld->UpdateDeltaAndBox();
		SaveLineSpecial(ld);
		ld->flags |= mapinfoflags;
	}
}

void MapLoader::LoadHexenLineDefs(const uint8_t *data, size_t size, size_t sidedefsSize)
{
	const unsigned mapSidedefs = unsigned(sidedefsSize / SIDEDEF_SIZE);
	CountLines(this, data, size, HEXEN_LINES);
	const unsigned count = lineMap.Size();
	Level->lines.Clear();
	Level->lines.Resize(count);
	AllocateSideDefs(sideCount, int(mapSidedefs));

	const uint32_t mapinfoflags = MapinfoLineFlags(Level);
	for (unsigned l = 0; l < count; l++)
	{
		const uint8_t *rec = data + size_t(lineMap[l]) * HEXEN_LINEDEF_SIZE;
		Line *ld = &Level->lines[l];
		ld->portalindex = -1;
		ld->portaltransferred = -1;
		for (int a = 0; a < 5; a++)
			ld->args[a] = rec[7 + a];
		ld->flags = Word(rec + 4);
		ld->special = rec[6];
		ld->v1 = &Level->vertexes[Word(rec)];
		ld->v2 = &Level->vertexes[Word(rec + 2)];
		ld->alpha = 1.0;
		AssignLineSides(this, ld, rec, HEXEN_LINES, mapSidedefs, lineMap[l]);
		ld->UpdateDeltaAndBox();
		SetLineID(int(l), ld);
		SaveLineSpecial(ld);
		ld->flags |= mapinfoflags;

		// Kinds 3 and 7 are a projectile's impact or crossing; the rest are one bit each.
		const unsigned kind = (ld->flags >> 10) & 7;
		ld->activation = kind == 3 || kind == 7 ? uint32_t(SPAC_Impact | SPAC_PCross) : 1u << kind;
		ld->flags &= ~uint32_t(ML_SPAC_MASK);
	}
}

void MapLoader::SetLineID(int index, Line *ld)
{
	if (Level->maptype != MAPTYPE_HEXEN) return;
	int id = -1;
	switch (ld->special)
	{
	case SPECIAL_Polyobj_StartLine:
		id = ld->args[3];
		break;
	case SPECIAL_Polyobj_ExplicitLine:
		id = ld->args[4];
		break;
	case SPECIAL_Line_SetIdentification:
		if (Level->flags2 & LEVEL2_HEXENHACK)
		{
			id = ld->args[0];
		}
		else
		{
			id = ld->args[0] + 256 * ld->args[4];
			ld->flags |= uint32_t(ld->args[1]) << 16;
		}
		ld->special = 0;
		break;
	case SPECIAL_Line_SetPortal:
		id = ld->args[1];
		break;
	case SPECIAL_Plane_Align:
		if (!(Level->ForcedMapFixFlags & MAPFIX_NOPLANEALIGNID)) id = ld->args[2];
		break;
	case SPECIAL_Static_Init:
		if (ld->args[1] == 3) id = ld->args[0];
		break;
	case SPECIAL_Teleport_Line:
	case SPECIAL_Scroll_Texture_Model:
		id = ld->args[0];
		break;
	case SPECIAL_TranslucentLine:
		id = ld->args[0];
		ld->flags |= uint32_t(ld->args[3]) << 16;
		break;
	default:
		break;
	}
	Level->tags.AddLineID(index, id);
}

void MapLoader::SaveLineSpecial(Line *ld)
{
	if (ld->sidedef[0] == nullptr) return;
	SideTempRecord &temp = sideTemp[unsigned(ld->sidedef[0] - Level->sides.Data())];
	// Only Static_Init's colour type reads the side's names as colours.
	if (ld->special == SPECIAL_Static_Init && ld->args[1] != 1)
	{
		temp.a.special = 0;
		return;
	}
	temp.a.special = int16_t(ld->special);
	temp.a.tag = int16_t(ld->args[0]);
}

// ---- sides ----

void MapLoader::AllocateSideDefs(int count, int mapSidedefs)
{
	Level->sides.Clear();
	Level->sides.Resize(unsigned(count));
	const unsigned temps = std::max(unsigned(count), Level->vertexes.Size());
	sideTemp.Clear();
	sideTemp.Resize(temps);
	for (int i = 0; i < count; i++)
	{
		sideTemp[i].a.special = 0;
		sideTemp[i].a.tag = 0;
		sideTemp[i].a.alpha = -32768;
		sideTemp[i].a.map = -1;
	}
	sideOwner.Clear();
	sideOwner.Resize(unsigned(count));
	for (int32_t &owner : sideOwner)
		owner = -1;
	sideCount = 0;
	if (mapSidedefs > count) Printf("Map has %d unused sidedefs\n", mapSidedefs - count);
}

void MapLoader::LoadSideDefs(const uint8_t *data, size_t size, bool hasBehavior,
                             MissingTextureTracker &missingtex)
{
	const unsigned records = unsigned(size / SIDEDEF_SIZE);
	const unsigned numsectors = Level->sectors.Size();
	const bool strife = gameinfo.gametype == GAMETYPE_STRIFE;
	for (unsigned i = 0; i < Level->sides.Size(); i++)
	{
		Side *sd = &Level->sides[i];
		const int32_t m = sideTemp[i].a.map;
		if (m < 0 || unsigned(m) >= records) I_Error("Sidedef %d does not exist", int(m));
		const uint8_t *rec = data + size_t(m) * SIDEDEF_SIZE;

		const LumpName top(rec + 4), bottom(rec + 12), middle(rec + 20);
		double rowoffset = Short(rec + 2);
		// Strife's force-field lasers are drawn lower than their sidedefs say. Every side made
		// from one sidedef gets the same correction, however many lines share it.
		if (strife && memcmp(middle.text, "LASERB01", 8) == 0) rowoffset += 102;

		sd->sidenum = int32_t(i);
		sd->UDMFIndex = m;
		sd->linedef = nullptr;
		sd->Flags = 0;
		for (SideTexturePart &part : sd->textures)
		{
			part.xOffset = Short(rec);
			part.yOffset = rowoffset;
			part.xScale = part.yScale = 1.0;
		}

		const unsigned secnum = Word(rec + 28);
		if (secnum < numsectors)
		{
			sd->sector = &Level->sectors[secnum];
		}
		else
		{
			Printf("Sidedef %d has a bad sector\n", int(i));
			sd->sector = numsectors > 0 ? &Level->sectors[0] : nullptr;
		}

		const char *const names[3] = {top.text, middle.text, bottom.text};
		ProcessSideTextures(!hasBehavior, sd, sd->sector, names, sideTemp[i].a.special, sideTemp[i].a.tag,
		                    &sideTemp[i].a.alpha, missingtex);
	}
}

void MapLoader::FinishLoadingLineDefs()
{
	for (Line &ld : Level->lines)
	{
		const int alpha = ld.sidedef[0] != nullptr
		                      ? sideTemp[unsigned(ld.sidedef[0] - Level->sides.Data())].a.alpha
		                      : -32768;
		FinishLoadingLineDef(&ld, alpha);
	}
}

void MapLoader::FinishLoadingLineDef(Line *ld, int alpha)
{
	const unsigned index = unsigned(ld - Level->lines.Data());
	ld->frontsector = ld->sidedef[0] != nullptr ? ld->sidedef[0]->sector : nullptr;
	ld->backsector = ld->sidedef[1] != nullptr ? ld->sidedef[1]->sector : nullptr;
	if (ld->frontsector == nullptr)
		Printf("Line %d has no front sector\n", index < lineMap.Size() ? lineMap[index] : int(index));

	const double length = ld->delta.Length();
	for (Side *side : ld->sidedef)
	{
		if (side == nullptr) continue;
		side->linedef = ld;
		side->TexelLength = int16_t(uint16_t(int64_t(length + 0.5)));
	}

	if (ld->special != SPECIAL_TranslucentLine) return;
	double amount;
	bool additive;
	if (alpha == -32768)
	{
		amount = ld->args[1] / 255.0;
		additive = ld->args[2] != 0;
	}
	else if (alpha < 0)
	{
		amount = -alpha / 255.0;
		additive = true;
	}
	else
	{
		amount = alpha / 255.0;
		additive = false;
	}
	auto apply = [&](Line *target)
	{
		target->alpha = amount;
		if (additive) target->flags |= ML_ADDTRANS;
	};
	if (ld->args[0] == 0)
	{
		apply(ld);
	}
	else
	{
		TDynArray<int32_t> targets;
		LinesWithID(ld->args[0], targets);
		for (int32_t target : targets)
			apply(&Level->lines[unsigned(target)]);
	}
	ld->special = 0;
}

// ---- things ----

void MapLoader::LoadThings(const uint8_t *data, size_t size)
{
	const unsigned count = unsigned(size / DOOM_THING_SIZE);
	mapThings.Clear();
	mapThings.Resize(count);
	const bool strife = gameinfo.gametype == GAMETYPE_STRIFE;
	for (unsigned i = 0; i < count; i++)
	{
		const uint8_t *rec = data + i * DOOM_THING_SIZE;
		MapThing &mt = mapThings[i];
		const unsigned raw = Word(rec + 8);
		mt.pos = DVector3(Short(rec), Short(rec + 2), 0);
		mt.angle = Short(rec + 4);
		mt.EdNum = Short(rec + 6);
		mt.info = EditorEntry(mt.EdNum);
		mt.SkillFilter = SkillFilter(raw);
		mt.ClassFilter = 0xffff;
		if (mt.info != nullptr && mt.info->Special == EDITOR_ENTRY_EDFTHING)
		{
			// The EDF record named by the flag word fills the thing in; nothing to convert.
			SetEDFThing(&mt, int(raw));
			continue;
		}

		uint32_t flags;
		if (strife)
		{
			flags = MTF_CLASS_MASK | MTF_SINGLE | MTF_COOPERATIVE | MTF_DEATHMATCH;
			if (raw & 0x100) flags |= MTF_SHADOW;
			if (raw & 0x200) flags |= MTF_ALTSHADOW;
			if (raw & 0x008) flags |= MTF_STANDSTILL;
			if (raw & 0x020) flags |= MTF_AMBUSH;
			if (raw & 0x040) flags |= MTF_FRIENDLY;
		}
		else
		{
			flags = (raw & 0x008) | MTF_CLASS_MASK | MTF_SINGLE | MTF_COOPERATIVE | MTF_DEATHMATCH;
			// Editors that set the reserved bit filled the three above it with garbage.
			if (!(raw & 0x100))
			{
				if (raw & 0x020) flags &= ~MTF_DEATHMATCH;
				if (raw & 0x040) flags &= ~MTF_COOPERATIVE;
				if (raw & 0x080) flags |= MTF_FRIENDLY;
			}
		}
		if (raw & 0x010) flags &= ~MTF_SINGLE;
		mt.flags = flags;
	}
}

void MapLoader::LoadHexenThings(const uint8_t *data, size_t size)
{
	const unsigned count = unsigned(size / HEXEN_THING_SIZE);
	mapThings.Clear();
	mapThings.Resize(count);
	const uint32_t keep = (Level->flags2 & LEVEL2_HEXENHACK) ? 0x0718 : 0xff18;
	for (unsigned i = 0; i < count; i++)
	{
		const uint8_t *rec = data + i * HEXEN_THING_SIZE;
		MapThing &mt = mapThings[i];
		const unsigned raw = Word(rec + 12);
		mt.thingid = Short(rec);
		mt.pos = DVector3(Short(rec + 2), Short(rec + 4), Short(rec + 6));
		mt.angle = Short(rec + 8);
		mt.EdNum = Short(rec + 10);
		mt.info = EditorEntry(mt.EdNum);
		mt.special = rec[14];
		for (int a = 0; a < 5; a++)
			mt.args[a] = rec[15 + a];
		mt.SkillFilter = SkillFilter(raw);
		mt.ClassFilter = uint16_t((raw >> 5) & 7);
		mt.flags = raw & keep;
	}
}

// ---- look-ups by tag while loading ----

template <class Count, class TagAt>
static void BuildTagTable(TDynArray<uint64_t> &table, unsigned count, Count countTags, TagAt tagAt)
{
	table.Clear();
	for (unsigned i = 0; i < count; i++)
	{
		const int n = countTags(int(i));
		for (int t = 0; t < n; t++)
			table.Push((uint64_t(uint32_t(tagAt(int(i), t))) << 32) | i);
	}
	std::sort(table.begin(), table.end());
}

static void TagRange(const TDynArray<uint64_t> &table, int tag, TDynArray<int32_t> &out)
{
	out.Clear();
	const uint64_t key = uint64_t(uint32_t(tag)) << 32;
	for (const uint64_t *it = std::lower_bound(table.begin(), table.end(), key);
	     it != table.end() && (*it >> 32) == uint32_t(tag); ++it)
	{
		out.Push(int32_t(uint32_t(*it)));
	}
}

void MapLoader::LinesWithID(int id, TDynArray<int32_t> &out)
{
	if (!loadLineIDsBuilt)
	{
		const FTagDirectory &tags = Level->tags;
		BuildTagTable(
		    loadLineIDs, Level->lines.Size(), [&](int i) { return tags.CountLineIDs(i); },
		    [&](int i, int n) { return tags.GetLineID(i, n); });
		loadLineIDsBuilt = true;
	}
	TagRange(loadLineIDs, id, out);
}

void MapLoader::SectorsWithTag(int tag, TDynArray<int32_t> &out)
{
	if (!loadSectorTagsBuilt)
	{
		const FTagDirectory &tags = Level->tags;
		BuildTagTable(
		    loadSectorTags, Level->sectors.Size(), [&](int i) { return tags.CountSectorTags(i); },
		    [&](int i, int n) { return tags.GetSectorTag(i, n); });
		loadSectorTagsBuilt = true;
	}
	TagRange(loadSectorTags, tag, out);
}

// ---- the readers over the opened map ----

static const uint8_t *Bytes(const FileData &data)
{
	return static_cast<const uint8_t *>(data.data());
}

void MapLoader::LoadVertexes(FOpenedMap *map)
{
	const FileData lump = map->Read(MAPLUMP_VERTEXES);
	LoadVertexes(Bytes(lump), lump.size());
}

void MapLoader::LoadSectors(FOpenedMap *map, MissingTextureTracker &missingtex)
{
	const FileData lump = map->Read(MAPLUMP_SECTORS);
	LoadSectors(Bytes(lump), lump.size(), map->HasBehavior, missingtex);
}

void MapLoader::LoadLineDefs(FOpenedMap *map)
{
	const FileData lump = map->Read(MAPLUMP_LINEDEFS);
	LoadLineDefs(Bytes(lump), lump.size(), size_t(map->Size(MAPLUMP_SIDEDEFS)));
}

void MapLoader::LoadHexenLineDefs(FOpenedMap *map)
{
	const FileData lump = map->Read(MAPLUMP_LINEDEFS);
	LoadHexenLineDefs(Bytes(lump), lump.size(), size_t(map->Size(MAPLUMP_SIDEDEFS)));
}

void MapLoader::LoadSideDefs(FOpenedMap *map, MissingTextureTracker &missingtex)
{
	const FileData lump = map->Read(MAPLUMP_SIDEDEFS);
	LoadSideDefs(Bytes(lump), lump.size(), map->HasBehavior, missingtex);
}

void MapLoader::LoadThings(FOpenedMap *map)
{
	const FileData lump = map->Read(MAPLUMP_THINGS);
	LoadThings(Bytes(lump), lump.size());
}

void MapLoader::LoadHexenThings(FOpenedMap *map)
{
	const FileData lump = map->Read(MAPLUMP_THINGS);
	LoadHexenThings(Bytes(lump), lump.size());
}
