// GL nodes: the GL lumps a GL node builder writes beside a map or into a ".gwa" companion, the
// test whether loaded nodes are usable by the renderer, and the render sectors of subsectors.
// The GL readers never throw: a set they cannot use is dropped and the caller falls back.
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <cstring>
#include <strings.h>
#include <vector>

#include "framework/utility/files.h"
#include "framework/filesystem/filesystem.h"
#include "simulation/maploading/mapdata.h"
#include "framework/filesystem/resourcefile.h"
#include "simulation/maploading/maploader.h"
#include "simulation/maploading/nodeformats.h"
#include "framework/utility/printf.h"

namespace
{
	// Finds GL nodes for a map, reads them and judges whether the renderer can use them.
	// LoadGLNodes tries nodes embedded in the map, then the node cache, then separate GL lumps,
	// and passes the latter to LoadGLNodeLumps. That runs its four readers in a fixed order,
	// because the vertex reader sets format5 and firstglvertex, on which the later ones depend,
	// and each checks its indices against the arrays filled before it. Nodes from elsewhere can be
	// tested with NodesAreGLCompatible, and AssignRenderSectors works on the finished segs and
	// subsectors.
	bool HasTag(const std::vector<uint8_t> &data, const char *tag)
	{
		return data.size() >= 4 && memcmp(data.data(), tag, 4) == 0;
	}

	double SegLength(const Seg &seg)
	{
		const DVector2 d = seg.v2->p - seg.v1->p;
		return std::sqrt(d.X * d.X + d.Y * d.Y);
	}
} // namespace

// The top bit marks a vertex added by the node builder, so 0x8003 is the fourth vertex from
// firstglvertex on. The result is not checked here; LoadGLSegs compares it with the vertex count.
uint32_t MapLoader::CheckGLVertexIndex(uint16_t number) const
{
	return (number & 0x8000) ? firstglvertex + (number & 0x7fff) : number;
}

// Either of the two top bits marks an added vertex: 0x40000003 and 0x80000003 both give
// firstglvertex + 3.
uint32_t MapLoader::CheckGLVertexIndex(uint32_t number) const
{
	return number >= 0x40000000u ? firstglvertex + (number & 0x3fffffffu) : number;
}

// The text must be LEVEL=, the map name and a line end. Requiring the line end keeps MAP100 from
// matching a marker for MAP1001, and the length test before it keeps the last read inside the
// text.
bool MapLoader::IsGLLevelMarkerFor(const char *mapname, const char *text, size_t length)
{
	if (length < 6 || strncasecmp(text, "LEVEL=", 6) != 0) return false;
	text += 6;
	length -= 6;
	size_t namelen = strlen(mapname);
	if (namelen > 8) namelen = 8;
	if (length < namelen + 1 || strncasecmp(text, mapname, namelen) != 0) return false;
	return text[namelen] == '\n' || text[namelen] == '\r';
}

bool MapLoader::LoadGLVertexes(FileReader &lump)
{
	// Taken before the array grows, so the map's own vertices keep their numbers and the added
	// ones follow them.
	firstglvertex = Level->vertexes.Size();
	std::vector<uint8_t> data = ReadWholeLump(lump);
	if (data.size() <= 3) return false;
	if (HasTag(data, "gNd5"))
	{
		format5 = true;
	}
	else if (HasTag(data, "gNd2"))
	{
		format5 = false;
	}
	else
	{
		Printf("GL nodes v%d found. This format is not supported by Tarvex\n", HasTag(data, "gNd4") ? 4 : 1);
		return false;
	}
	const size_t count = (data.size() - 4) / 8;
	// The same limit as the index mask in CheckGLVertexIndex, beyond which a vertex could not be
	// addressed.
	if (count + firstglvertex > 0x3fffffff) return false;
	GrowVertexes(Level, unsigned(firstglvertex + count));
	for (size_t i = 0; i < count; i++)
	{
		const uint8_t *rec = data.data() + 4 + i * 8;
		// Coordinates are 16.16 fixed point: 0x00018000 is 1.5.
		Level->vertexes[firstglvertex + i].set(int32_t(NodeGet32(rec)) / 65536.,
		                                       int32_t(NodeGet32(rec + 4)) / 65536.);
	}
	return true;
}

// Records are 10 bytes, or 16 in the gNd3 layout and in format 5; of these just gNd3 has a tag to
// skip. Both seg and vertex arrays have their full size before pointers into them are stored.
bool MapLoader::LoadGLSegs(FileReader &lump)
{
	std::vector<uint8_t> data = ReadWholeLump(lump);
	if (data.size() <= 3) return false;
	size_t offset = 0, record = 10;
	bool wide = false;
	if (!format5 && HasTag(data, "gNd3"))
	{
		offset = 4;
		record = 16;
		wide = true;
	}
	else if (format5)
	{
		record = 16;
		wide = true;
	}
	const size_t numsegs = (data.size() - offset) / record;
	Level->segs = TDynArray<Seg>();
	// An empty lump passes here, but LoadGLSubsectors then refuses the set because no first seg
	// can be in range.
	if (numsegs == 0) return true;
	if (numsegs > 0x7fffffff) return false;
	Level->segs.Resize(unsigned(numsegs));
	const unsigned numvertexes = Level->vertexes.Size();
	const unsigned numlines = Level->lines.Size();
	for (size_t i = 0; i < numsegs; i++)
	{
		const uint8_t *rec = data.data() + offset + i * record;
		uint32_t v1, v2, line, side, partner;
		if (wide)
		{
			v1 = CheckGLVertexIndex(NodeGet32(rec));
			v2 = CheckGLVertexIndex(NodeGet32(rec + 4));
			line = NodeGet16(rec + 8);
			side = NodeGet16(rec + 10);
			partner = NodeGet32(rec + 12);
			if (partner == 0xffffffffu) partner = UINT32_MAX;
		}
		else
		{
			v1 = CheckGLVertexIndex(NodeGet16(rec));
			v2 = CheckGLVertexIndex(NodeGet16(rec + 2));
			line = NodeGet16(rec + 4);
			side = NodeGet16(rec + 6);
			partner = NodeGet16(rec + 8);
			// The 16-bit marker for no partner is widened so that both layouts share the checks
			// below.
			if (partner == 0xffff) partner = UINT32_MAX;
		}
		if (v1 >= numvertexes || v2 >= numvertexes) return false;
		if (partner != UINT32_MAX && partner >= numsegs) return false;
		Seg &seg = Level->segs[i];
		seg.v1 = &Level->vertexes[v1];
		seg.v2 = &Level->vertexes[v2];
		seg.PartnerSeg = partner == UINT32_MAX ? nullptr : &Level->segs[partner];
		// 0xffff marks a seg that lies on no line. Its linedef stays null, which LoadGLSubsectors
		// and AssignRenderSectors rely on to recognise it.
		if (line != 0xffff)
		{
			if (line >= numlines || side > 1) return false;
			SetSegSides(seg, &Level->lines[line], int(side));
		}
	}
	return true;
}

bool MapLoader::LoadGLSubsectors(FileReader &lump)
{
	std::vector<uint8_t> data = ReadWholeLump(lump);
	if (data.size() < 4) return false;
	size_t offset = 0, count, record;
	bool wide = true;
	if (!format5 && HasTag(data, "gNd3"))
	{
		offset = 4;
		record = 8;
		count = data.size() / 8;
	}
	else if (format5)
	{
		record = 8;
		count = data.size() / 8;
	}
	else
	{
		record = 4;
		count = data.size() / 4;
		wide = false;
	}
	if (count == 0 || count > 0x7fffffff) return false;
	const unsigned numsegs = Level->segs.Size();
	Level->subsectors = TDynArray<Subsector>();
	Level->subsectors.Resize(unsigned(count));
	for (size_t i = 0; i < count; i++)
	{
		// A version-3 count of (length / 8) can reach half a record past the data.
		if (offset + (i + 1) * record > data.size()) return false;
		const uint8_t *rec = data.data() + offset + i * record;
		const uint32_t segcount = wide ? NodeGet32(rec) : NodeGet16(rec);
		const uint32_t first = wide ? NodeGet32(rec + 4) : NodeGet16(rec + 2);
		// The sum is made in 64 bits, since a large first seg plus a large count could wrap around
		// and pass as a small number.
		if (segcount == 0 || first >= numsegs || uint64_t(first) + segcount > numsegs) return false;
		Level->subsectors[i].firstline = &Level->segs[first];
		Level->subsectors[i].numlines = segcount;
	}
	for (Subsector &sub : Level->subsectors)
	{
		for (uint32_t j = 0; j < sub.numlines; j++)
		{
			Seg &seg = sub.firstline[j];
			// A seg without a line has no side to take a sector from, so it borrows that of the
			// subsector's first seg. LoadGLNodeLumps therefore refuses a set in which a first seg
			// has no side.
			if (seg.linedef == nullptr) seg.frontsector = seg.backsector = sub.firstline[0].frontsector;
		}
		// The outline must close: the last seg ends at the very vertex where the first one starts.
		if (sub.firstline[sub.numlines - 1].v2 != sub.firstline[0].v1) return false;
	}
	return true;
}

// Uses format5 from LoadGLVertexes for the record size, 32 bytes against 28. A remainder shorter
// than a record is ignored.
bool MapLoader::LoadGLNodeLump(FileReader &lump)
{
	std::vector<uint8_t> data = ReadWholeLump(lump);
	const size_t record = format5 ? 32 : 28;
	const size_t count = data.size() / record;
	if (count == 0 || count > 0x7fffffff) return false;
	return ReadNodeRecords(Level, data.data(), unsigned(count), unsigned(record), format5, false);
}

bool MapLoader::LoadGLNodeLumps(FileReader &vertexes, FileReader &segs, FileReader &subsectors,
                                FileReader &nodes)
{
	// The && chain keeps the order and stops at the first reader that fails, so none works on
	// arrays its predecessor left unfinished.
	bool ok =
	    LoadGLVertexes(vertexes) && LoadGLSegs(segs) && LoadGLSubsectors(subsectors) && LoadGLNodeLump(nodes);
	if (ok)
	{
		for (const Subsector &sub : Level->subsectors)
		{
			if (sub.firstline->sidedef == nullptr)
			{
				Printf("GL nodes contain invalid data. The BSP has to be rebuilt.\n");
				ok = false;
				break;
			}
		}
	}
	if (!ok)
	{
		// A failed reader can leave arrays half filled, so they are emptied before the caller
		// tries something else.
		ClearNodeArrays(Level, true, true, true);
		return false;
	}
	const int missing = CountMissingSegs();
	if (missing > 0)
	{
		Printf("%d missing segs counted in GL nodes.\nThe BSP has to be rebuilt.\n", missing);
		return false;
	}
	return true;
}

// Adds up the seg lengths along each side and counts the sides whose sum falls more than one unit
// short of their line. For a line of 128, segs of 64 and 63.5 are enough, while 64 alone counts as
// missing. The two sides of a line are judged separately.
int MapLoader::CountMissingSegs()
{
	const unsigned numsides = Level->sides.Size();
	std::vector<double> covered(numsides, 0.0);
	const Side *sides = Level->sides.Data();
	for (const Seg &seg : Level->segs)
	{
		if (seg.sidedef == nullptr || seg.v1 == nullptr || seg.v2 == nullptr) continue;
		const size_t index = size_t(seg.sidedef - sides);
		if (index < numsides) covered[index] += SegLength(seg);
	}
	int missing = 0;
	for (unsigned i = 0; i < numsides; i++)
	{
		const Line *line = Level->sides[i].linedef;
		if (line == nullptr || line->v1 == nullptr || line->v2 == nullptr) continue;
		const DVector2 d = line->v2->p - line->v1->p;
		if (std::sqrt(d.X * d.X + d.Y * d.Y) - 1 > covered[i]) missing++;
	}
	return missing;
}

// An open or empty subsector rules the nodes out. The first seg without a line settles it the
// other way, because ordinary node builders do not write such segs. If there are none at all, the
// nodes can still serve as long as the sides are fully covered.
bool MapLoader::NodesAreGLCompatible()
{
	for (const Subsector &sub : Level->subsectors)
	{
		if (sub.numlines == 0 || sub.firstline == nullptr) return false;
		if (sub.firstline[sub.numlines - 1].v2 != sub.firstline[0].v1) return false;
		for (uint32_t j = 0; j < sub.numlines; j++)
		{
			if (sub.firstline[j].linedef == nullptr) return true;
		}
	}
	const int missing = CountMissingSegs();
	if (missing > 0)
	{
		Printf("%d missing segs counted\nThe BSP needs to be rebuilt.\n", missing);
		return false;
	}
	return true;
}

// Needs the segs' subsector pointers to be set. It first repairs the partner links, then flags
// degenerate subsectors, and last picks the sector each subsector is drawn with.
void MapLoader::AssignRenderSectors()
{
	Seg *const first = Level->segs.Data();
	Seg *const last = first + Level->segs.Size();
	for (Seg &seg : Level->segs)
	{
		if (seg.PartnerSeg == nullptr) continue;
		if (seg.PartnerSeg < first || seg.PartnerSeg >= last)
		{
			seg.PartnerSeg = nullptr;
		}
		else if (seg.linedef != nullptr && seg.PartnerSeg->linedef == nullptr)
		{
			// A seg on a line cannot be the other side of one without a line, so the link is cut
			// at both ends.
			seg.PartnerSeg->PartnerSeg = nullptr;
			seg.PartnerSeg = nullptr;
		}
	}
	for (Seg &seg : Level->segs)
	{
		// Keeps just the links that point back, so that two partners always name each other.
		if (seg.PartnerSeg != nullptr && seg.PartnerSeg->PartnerSeg != &seg) seg.PartnerSeg = nullptr;
	}

	std::vector<Subsector *> undecided;
	for (Subsector &sub : Level->subsectors)
	{
		// A subsector counts as degenerate until a corner is found off the line of its first seg;
		// one with fewer than three segs stays so.
		sub.flags |= SSECF_DEGENERATE;
		if (sub.numlines > 2 && sub.firstline != nullptr)
		{
			const Seg &s0 = sub.firstline[0];
			const double x1 = double(int32_t(s0.v1->fX() * 65536)), y1 = double(int32_t(s0.v1->fY() * 65536));
			const double dx = double(int32_t(s0.v2->fX() * 65536)) - x1;
			const double dy = double(int32_t(s0.v2->fY() * 65536)) - y1;
			const double len = std::sqrt(dx * dx + dy * dy);
			for (uint32_t j = 2; j < sub.numlines; j++)
			{
				const Vertex *v = sub.firstline[j].v1;
				const double x = double(int32_t(v->fX() * 65536)), y = double(int32_t(v->fY() * 65536));
				// The cross product is twice the area of the triangle formed by the first seg and
				// this corner, in 16.16 units.
				const double s = std::fabs((y1 - y) * dx - (x1 - x) * dy);
				// The limits are 4 square map units for that doubled area (4 * 65536 * 65536) and
				// 0.0001 units for the distance from the line (6.5536 / 65536). A corner is off
				// the line if it reaches either one. The test for zero length avoids the division.
				const bool onLine = s < 17179869184.0 && (len == 0 || s / len < 6.5536);
				if (!onLine)
				{
					sub.flags &= ~SSECF_DEGENERATE;
					break;
				}
			}
		}

		Sector *chosen = nullptr;
		for (uint32_t j = 0; j < sub.numlines; j++)
		{
			const Seg &seg = sub.firstline[j];
			if (seg.sidedef == nullptr) continue;
			// A seg decides the sector if it has no partner or if its partner's side belongs to
			// another sector. A line with the same sector on both sides proves nothing about where
			// the subsector lies.
			if (seg.PartnerSeg == nullptr || (seg.PartnerSeg->sidedef != nullptr &&
			                                  seg.PartnerSeg->sidedef->sector != seg.sidedef->sector))
			{
				chosen = seg.sidedef->sector;
				break;
			}
		}
		if (chosen != nullptr)
			sub.render_sector = chosen;
		else if (sub.render_sector == nullptr)
			undecided.push_back(&sub);
	}

	// Subsectors whose every seg faces the same sector learn it from a decided neighbour; each
	// pass settles at least one or ends the work.
	while (!undecided.empty())
	{
		bool progress = false;
		// A subsector settled in this pass can already settle others in the same pass. Entries are
		// erased only afterwards, so the indices stay valid.
		for (size_t k = undecided.size(); k-- > 0;)
		{
			Subsector *sub = undecided[k];
			for (uint32_t j = 0; j < sub->numlines; j++)
			{
				const Seg *partner = sub->firstline[j].PartnerSeg;
				if (partner != nullptr && partner->subsector != nullptr &&
				    partner->subsector->render_sector != nullptr)
				{
					sub->render_sector = partner->subsector->render_sector;
					progress = true;
					break;
				}
			}
		}
		std::erase_if(undecided, [](const Subsector *sub) { return sub->render_sector != nullptr; });
		if (!progress)
		{
			// A group with no link to a decided neighbour falls back on its own sector, which also
			// ends the loop.
			for (Subsector *sub : undecided)
				sub->render_sector = sub->sector;
			break;
		}
	}
}

namespace
{
	bool SameName8(const char *a, const char *b)
	{
		return strncasecmp(a, b, 8) == 0;
	}

	// The GL lumps of the map inside one resource file: the marker, then GL_VERT, GL_SEGS,
	// GL_SSECT and GL_NODES right after it.
	bool FindGLLumpsInFile(FileSys::FResourceFile *file, const char *mapname, uint32_t &marker)
	{
		char name[16];
		snprintf(name, sizeof(name), "GL_%.8s", mapname);
		// Entry names hold eight characters: GL_MAP01 still fits, but GL_MAP100 does not, so such
		// a map is looked up through the text of a GL_LEVEL marker.
		const bool byLevel = strlen(name) > 8;
		if (file->EntryCount <= 4) return false;
		// The bound leaves room for the four lumps that must follow the marker.
		for (uint32_t i = 0; i + 4 < file->EntryCount; i++)
		{
			const char *entry = file->Entries[i].FileName;
			if (byLevel)
			{
				if (!SameName8(entry, "GL_LEVEL") || strlen(entry) > 8) continue;
				FileReader fr = file->GetEntryReader(i);
				// Sixteen bytes are enough for LEVEL=, a name of eight characters and the line
				// end, 15 in all.
				char text[16] = {};
				int64_t got = fr.isOpen() ? fr.Read(text, sizeof(text)) : 0;
				if (!MapLoader::IsGLLevelMarkerFor(mapname, text, size_t(got < 0 ? 0 : got))) continue;
			}
			else if (!SameName8(entry, name) || strlen(entry) > 8)
			{
				continue;
			}
			static const char *const follow[4] = {"GL_VERT", "GL_SEGS", "GL_SSECT", "GL_NODES"};
			for (int k = 0; k < 4; k++)
			{
				// The first matching marker decides: if the wrong lumps follow it, the search ends
				// instead of going on to a later one.
				if (!SameName8(file->Entries[i + 1 + k].FileName, follow[k])) return false;
			}
			marker = i;
			return true;
		}
		return false;
	}

	bool LoadGLLumpsOfFile(MapLoader &loader, FileSys::FResourceFile *file, const char *mapname)
	{
		uint32_t marker;
		if (!FindGLLumpsInFile(file, mapname, marker)) return false;
		FileReader lumps[4];
		for (int k = 0; k < 4; k++)
			lumps[k] = file->GetEntryReader(marker + 1 + k);
		return loader.LoadGLNodeLumps(lumps[0], lumps[1], lumps[2], lumps[3]);
	}
} // namespace

// Returns true once a source has supplied nodes. A marker found in the map's own file is final: if
// its lumps fail, the companion is not tried.
bool MapLoader::LoadGLNodes(FOpenedMap *map)
{
	FileReader &knodes = map->Reader(MAPLUMP_SSECTORS);
	if (map->HasData(MAPLUMP_SSECTORS))
	{
		uint8_t id[4] = {};
		knodes.Seek(0, SEEK_SET);
		if (knodes.Read(id, 4) == 4)
		{
			const uint32_t sig = NodeSignature((const char *)id);
			if (sig == NodeSignature("XGLN") || sig == NodeSignature("XGL2") ||
			    sig == NodeSignature("XGL3") || sig == NodeSignature("ZGLN") ||
			    sig == NodeSignature("ZGL2") || sig == NodeSignature("ZGL3"))
			{
				// Old nodes are dropped first. The reader is passed on just behind the four
				// signature bytes, with the signature given separately.
				ClearNodeArrays(Level, true, true, true);
				LoadExtendedNodes(knodes, sig);
				return true;
			}
		}
	}
	if (LoadNodeCache(map)) return true;

	const char *label = map->MapLumps[MAPLUMP_LABEL].Name;
	char mapname[9] = {};
	// Copies at most eight characters into nine zeroed bytes, so the name is always terminated.
	memcpy(mapname, label, strnlen(label, 8));
	if (map->InWad && map->lumpnum >= 0)
	{
		const int filenum = fileSystem.GetLumpFileIndex(map->lumpnum);
		char name[16];
		snprintf(name, sizeof(name), "GL_%s", mapname);
		int marker = -1;
		if (strlen(name) <= 8)
		{
			marker = fileSystem.CheckNumForNameInFile(name, FileSys::Global, filenum);
		}
		else
		{
			int lastlump = 0, lump;
			while (marker < 0 && (lump = fileSystem.FindLump("GL_LEVEL", &lastlump)) >= 0)
			{
				// Nodes fit just the map they were built from, and another file may hold a map of
				// the same name, so markers from other files are passed over.
				if (fileSystem.GetLumpFileIndex(lump) != filenum) continue;
				FileData text = fileSystem.ReadFile(lump);
				if (IsGLLevelMarkerFor(mapname, (const char *)text.data(), text.size())) marker = lump;
			}
		}
		if (marker >= 0)
		{
			// The four lumps must still lie in the map's file, or they would be taken from the
			// next one.
			if (marker + 4 > fileSystem.GetLastLumpOfFile(filenum)) return false;
			FileReader lumps[4];
			for (int k = 0; k < 4; k++)
				lumps[k] = fileSystem.OpenFileReader(marker + 1 + k);
			return LoadGLNodeLumps(lumps[0], lumps[1], lumps[2], lumps[3]);
		}

		// A ".gwa" companion beside the map's file.
		const char *path = fileSystem.GetResourceFileFullName(filenum);
		if (path == nullptr) return false;
		std::string gwa = path;
		const size_t dot = gwa.find_last_of('.');
		// The last dot has to belong to the file name. In /maps.d/level it belongs to a directory,
		// and replacing from there would cut off the file name.
		if (dot == std::string::npos || gwa.find('/', dot) != std::string::npos) return false;
		gwa.replace(dot, std::string::npos, ".gwa");
		std::unique_ptr<FileSys::FResourceFile> file(
		    FileSys::FResourceFile::OpenResourceFile(gwa.c_str(), true));
		// The opened file lives until this call returns, which covers the reading of its lumps.
		return file != nullptr && LoadGLLumpsOfFile(*this, file.get(), mapname);
	}
	if (map->resource != nullptr) return LoadGLLumpsOfFile(*this, map->resource, mapname);
	return false;
}
