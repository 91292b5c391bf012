// Classic (SEGS, SSECTORS, NODES) and extended or compressed node data, read into the level's
// seg, subsector and node arrays. Everything read is checked against the lump sizes and the
// level's arrays; damaged data ends in an empty BSP and a rebuild, never an access out of range.
#include <cmath>
#include <cstring>
#include <vector>

#include "framework/filesystem/decompressors.h"
#include "framework/utility/detmath.h"
#include "framework/utility/engineerrors.h"
#include "framework/filesystem/filesystemexception.h"
#include "framework/utility/files.h"
#include "simulation/maploading/mapdata.h"
#include "simulation/maploading/maploader.h"
#include "simulation/maploading/nodeformats.h"
#include "framework/utility/printf.h"
#include "framework/filesystem/resourcefile.h"

namespace
{
	// The length of a lump slot's reader, 0 when the lump is absent.
	int64_t LumpLength(FileReader *fr)
	{
		return fr != nullptr && fr->isOpen() ? fr->GetLength() : 0;
	}

	// `bytes` bytes from the reader, gathered in pieces so that memory follows the data that
	// really arrives; fewer bytes than that mean the count before them was wrong.
	std::vector<uint8_t> ReadCounted(FileReader &fr, uint64_t bytes, const char *what)
	{
		// Space is added one piece ahead of the data, so a false count costs at most 1 MiB beyond
		// what arrived. A count of 2.5 MiB is read as 1, 1 and 0.5 MiB; a count of zero returns an
		// empty vector without touching the reader.
		std::vector<uint8_t> data;
		constexpr uint64_t Piece = 1 << 20;
		while (data.size() < bytes)
		{
			const size_t at = data.size();
			const size_t piece = size_t(bytes - at < Piece ? bytes - at : Piece);
			data.resize(at + piece);
			if (fr.Read(data.data() + at, int64_t(piece)) != int64_t(piece))
				ThrowRecoverableError("Incorrect number of %s in nodes.", what);
		}
		return data;
	}

	// The decompressor's length for a stream that runs to the end of its source: far beyond any
	// real node block, and far from overflowing the reader's position arithmetic.
	constexpr int64_t UnboundedLength = int64_t(1) << 62;

	// A seg record that cannot be used; thrown and caught inside LoadSegs.
	struct badseg
	{
		int badtype; // 0 vertex, 1 line, 2 side, 3 side number
		int badsegnum;
		// The number found out of range, or -1 when the line has no side there at all.
		int baddata;
	};

} // namespace

// Rewinds first, so an earlier peek such as NodesLumpIsWide does not matter. A short read gives a
// shorter vector and no error, so callers compare the size with the records they counted from the
// lump length.
std::vector<uint8_t> ReadWholeLump(FileReader &fr)
{
	std::vector<uint8_t> data;
	if (!fr.isOpen()) return data;
	int64_t length = fr.GetLength();
	if (length <= 0) return data;
	data.resize(size_t(length));
	fr.Seek(0, SEEK_SET);
	int64_t got = fr.Read(data.data(), length);
	data.resize(size_t(got < 0 ? 0 : got));
	return data;
}

// `side` must already be 0 or 1, since it indexes the line's sides unchecked and `side ^ 1` picks
// the opposite one. The line must have a side there for the seg to get a front sector.
void SetSegSides(Seg &seg, Line *line, int side)
{
	seg.linedef = line;
	seg.sidedef = line->sidedef[side];
	seg.frontsector = seg.sidedef != nullptr ? seg.sidedef->sector : nullptr;
	Side *other = line->sidedef[side ^ 1];
	if ((line->flags & ML_TWOSIDED) && other != nullptr)
	{
		seg.backsector = other->sector;
	}
	else
	{
		seg.backsector = nullptr;
		// This changes the line, not just the seg: a line flagged two-sided that lacks its other
		// side is one-sided from here on, for later segs as well.
		line->flags &= ~ML_TWOSIDED;
	}
}

// Subsectors point into the seg array and nodes into the subsector array, so a caller that drops
// an array also has to drop or refill what points at it.
void ClearNodeArrays(FLevelLocals *level, bool segs, bool subsectors, bool nodes)
{
	if (segs) level->segs = TDynArray<Seg>();
	if (subsectors) level->subsectors = TDynArray<Subsector>();
	if (nodes) level->nodes = TDynArray<BspNode>();
}

void SetNodeChild(BspNode &node, int which, void *child, const int16_t *box)
{
	node.children[which] = child;
	for (int k = 0; k < 4; k++)
		node.bbox[which][k] = float(box[k]);
}

// A record is four 16-bit values for the partition line, eight for the two boxes, then two
// children of 16 or 32 bits: 28 or 32 bytes. The caller guarantees that `data` holds all the
// records and that the subsectors are in place, as the children store their addresses.
bool ReadNodeRecords(FLevelLocals *level, const uint8_t *data, unsigned numnodes, unsigned recordSize,
                     bool wideChildren, bool reportErrors)
{
	const unsigned numsubs = level->subsectors.Size();
	// The top bit of a child tells a leaf from a node: classic 0x8005 is subsector 5, 0x0005 is
	// node 5.
	const uint32_t subFlag = wideChildren ? 0x80000000u : 0x8000u;
	level->nodes = TDynArray<BspNode>();
	// The array gets its final size before any child is linked; growing it later could move the
	// nodes that other nodes already point at.
	level->nodes.Resize(numnodes);
	// Which node took each node as a child: a node with two parents, or a parent for the root,
	// would make the tree a graph with cycles.
	std::vector<int> takenBy(numnodes, -1);
	for (unsigned n = 0; n < numnodes; n++)
	{
		const uint8_t *rec = data + size_t(n) * recordSize;
		BspNode &node = level->nodes[n];
		// Whole map units become 16.16 fixed point, with the sign taken from 16 bits: 0xFFFF is -1
		// and is stored as -65536.
		node.x = int32_t(int16_t(NodeGet16(rec)) * 65536);
		node.y = int32_t(int16_t(NodeGet16(rec + 2)) * 65536);
		node.dx = int32_t(int16_t(NodeGet16(rec + 4)) * 65536);
		node.dy = int32_t(int16_t(NodeGet16(rec + 6)) * 65536);
		for (int which = 0; which < 2; which++)
		{
			int16_t box[4];
			for (int k = 0; k < 4; k++)
				box[k] = int16_t(NodeGet16(rec + 8 + which * 8 + k * 2));
			uint32_t child = wideChildren ? NodeGet32(rec + 24 + which * 4) : NodeGet16(rec + 24 + which * 2);
			if (child & subFlag)
			{
				uint32_t sub = child & ~subFlag;
				if (sub >= numsubs)
				{
					if (reportErrors)
						Printf("BSP node %d references invalid subsector %d.\nThe BSP will be rebuilt.\n",
						       int(n), int(sub));
					level->nodes = TDynArray<BspNode>();
					return false;
				}
				SetNodeChild(node, which, BspNode::FromSubsector(&level->subsectors[sub]), box);
			}
			else if (child >= numnodes)
			{
				if (reportErrors)
					Printf("BSP node %d references invalid node %d.\nThe BSP will be rebuilt.\n", int(n),
					       int(child));
				level->nodes = TDynArray<BspNode>();
				return false;
			}
			else if (takenBy[child] != -1)
			{
				if (reportErrors)
					Printf(
					    "BSP node %d references node %d,\nwhich is already used by node %d.\nThe BSP will be "
					    "rebuilt.\n",
					    int(n), int(child), takenBy[child]);
				level->nodes = TDynArray<BspNode>();
				return false;
			}
			else if (child == numnodes - 1)
			{
				// The last node is the root; a child link back to it closes a cycle the tree walks
				// would never leave.
				if (reportErrors)
					Printf("BSP node %d references the root node %d.\nThe BSP will be rebuilt.\n", int(n),
					       int(child));
				level->nodes = TDynArray<BspNode>();
				return false;
			}
			else
			{
				// Each node has at most one parent and the root has none, so a walk down from the
				// root cannot meet a node twice. Records that loop only among themselves can pass,
				// but the root does not reach them. A forward reference is fine, as the array
				// already has its full size.
				SetNodeChild(node, which, &level->nodes[child], box);
				takenBy[child] = int(n);
			}
		}
	}
	return true;
}

// Only the lines are moved to the new storage. Segs also point at vertices, so they have to be
// filled in after this call, as LoadExtendedNodeBody does.
void GrowVertexes(FLevelLocals *level, unsigned newCount)
{
	if (newCount <= level->vertexes.Size()) return;
	Vertex *old = level->vertexes.Data();
	level->vertexes.Resize(newCount);
	Vertex *now = level->vertexes.Data();
	if (now != old && old != nullptr)
	{
		for (Line &line : level->lines)
		{
			// The old base address turns the pointer into an index: a line that started at vertex
			// 12 still starts at vertex 12 in the new storage.
			if (line.v1 != nullptr) line.v1 = now + (line.v1 - old);
			if (line.v2 != nullptr) line.v2 = now + (line.v2 - old);
		}
	}
}

bool MapLoader::NodesLumpIsWide(FileReader &nodes)
{
	if (!nodes.isOpen() || nodes.GetLength() < 8) return false;
	uint8_t head[8] = {};
	nodes.Seek(0, SEEK_SET);
	if (nodes.Read(head, 8) != 8) return false;
	// The four zero bytes count too. In a classic lump they would be the first node's dx and dy, a
	// partition line without length, so real classic nodes are not taken for wide ones.
	return memcmp(head, "xNd4\0\0\0\0", 8) == 0;
}

// Runs before LoadNodesFrom, which links nodes to these subsectors, and before LoadSegsFrom, which
// needs the first seg numbers. `firstline` cannot be set yet because there is no seg array, so
// those numbers wait in subsectorFirstSeg.
bool MapLoader::LoadSubsectorsFrom(FileReader *ssectors, FileReader *segs, bool wide)
{
	// A 16-bit seg count is followed by a first seg number of 16 bits, or 32 when wide, with no
	// padding between them.
	const unsigned ssRecord = wide ? 6 : 4;
	const unsigned segRecord = wide ? 16 : 12;
	const int64_t ssLength = LumpLength(ssectors);
	const int64_t segsLength = LumpLength(segs);
	subsectorFirstSeg.Clear();
	if (ssLength < ssRecord || segsLength < segRecord)
	{
		Printf("This map has an incomplete BSP tree.\n");
		ClearNodeArrays(Level, false, false, true);
		return false;
	}
	// A partial record at the end of the lump is not counted.
	const uint64_t numsegs = uint64_t(segsLength) / segRecord;
	const unsigned numsubs = unsigned(ssLength / ssRecord);
	std::vector<uint8_t> data = ReadWholeLump(*ssectors);
	if (data.size() < size_t(numsubs) * ssRecord)
	{
		Printf("This map has an incomplete BSP tree.\n");
		ClearNodeArrays(Level, false, true, true);
		return false;
	}

	Level->subsectors = TDynArray<Subsector>();
	Level->subsectors.Resize(numsubs);
	subsectorFirstSeg.Resize(numsubs);
	for (unsigned i = 0; i < numsubs; i++)
	{
		const uint8_t *rec = data.data() + size_t(i) * ssRecord;
		uint32_t count = NodeGet16(rec);
		uint32_t first = wide ? NodeGet32(rec + 2) : NodeGet16(rec + 2);
		// An empty leaf has no seg of its own to start at, and PrepareRenderNodes finds a leaf's
		// sector through its first seg.
		if (count == 0)
		{
			Printf("Subsector %i is empty.\n", int(i));
			ClearNodeArrays(Level, false, true, true);
			subsectorFirstSeg.Clear();
			return false;
		}
		Level->subsectors[i].numlines = count;
		subsectorFirstSeg[i] = first;
		if (first >= numsegs)
		{
			Printf("Subsector %d contains invalid segs %u-%u\nThe BSP will be rebuilt.\n", int(i), first,
			       uint32_t(first + count - 1));
		}
		else if (uint64_t(first) + count > numsegs)
		{
			Printf("Subsector %d contains invalid segs %u-%u\nThe BSP will be rebuilt.\n", int(i),
			       uint32_t(numsegs), uint32_t(first + count - 1));
		}
		else
		{
			// Only a range that fits gets here; both failures above print their message and fall
			// through to the shared cleanup.
			continue;
		}
		ClearNodeArrays(Level, false, true, true);
		subsectorFirstSeg.Clear();
		return false;
	}
	return true;
}

// The SSECTORS lump is used only for its length, to confirm that the subsectors in the level are
// the ones these nodes refer to.
bool MapLoader::LoadNodesFrom(FileReader *ssectors, FileReader *nodesLump, bool wide)
{
	if (ssectors == nullptr || !ssectors->isOpen()) return false;
	const unsigned ssRecord = wide ? 6 : 4;
	const unsigned numsubs = unsigned(LumpLength(ssectors) / ssRecord);
	const unsigned header = wide ? 8 : 0;
	const unsigned record = wide ? 32 : 28;
	const int64_t nodesLength = LumpLength(nodesLump);
	// The wide header is taken off first: 72 bytes are 8 of header and two 32-byte records. A lump
	// no longer than its header counts as having no nodes.
	const unsigned numnodes = nodesLength > header ? unsigned((nodesLength - header) / record) : 0;
	// The subsectors read before must be the ones this lump counts; anything else means the
	// calls came out of order and nothing below may be trusted.
	if (numsubs == 0 || numsubs != Level->subsectors.Size() || (numnodes == 0 && numsubs != 1)) return false;
	// Only a map with a single subsector reaches this, and it needs no partition: the one leaf is
	// the whole tree.
	if (numnodes == 0)
	{
		ClearNodeArrays(Level, false, false, true);
		return true;
	}
	std::vector<uint8_t> data = ReadWholeLump(*nodesLump);
	if (data.size() < header + size_t(numnodes) * record)
	{
		ClearNodeArrays(Level, false, false, true);
		return false;
	}
	return ReadNodeRecords(Level, data.data() + header, numnodes, record, wide, true);
}

// Finishes what LoadSubsectorsFrom began by turning the saved first seg numbers into pointers. It
// does not depend on the nodes, but a failure drops them too, since they lead to the dropped
// subsectors.
bool MapLoader::LoadSegsFrom(FileReader *segsLump, bool wide)
{
	const unsigned record = wide ? 16 : 12;
	const int64_t length = LumpLength(segsLump);
	if (length < record)
	{
		Printf("This map has no segs.\n");
		ClearNodeArrays(Level, true, true, true);
		subsectorFirstSeg.Clear();
		return false;
	}
	const unsigned numsegs = unsigned(length / record);
	std::vector<uint8_t> data = ReadWholeLump(*segsLump);
	const unsigned numsubs = Level->subsectors.Size();
	// The saved numbers must match the subsectors one to one. They are used up below, so calling
	// this again for the same subsectors without reloading them ends here.
	bool usable = data.size() >= size_t(numsegs) * record && subsectorFirstSeg.Size() == numsubs;
	for (unsigned i = 0; usable && i < numsubs; i++)
		usable = uint64_t(subsectorFirstSeg[i]) + Level->subsectors[i].numlines <= numsegs;
	if (!usable)
	{
		// The subsectors were checked against another SEGS length than this one.
		Printf("This map has an incomplete BSP tree.\n");
		ClearNodeArrays(Level, true, true, true);
		subsectorFirstSeg.Clear();
		return false;
	}

	Level->segs = TDynArray<Seg>();
	// Sized once for all records, because the `firstline` pointers set next must stay valid.
	Level->segs.Resize(numsegs);
	for (unsigned i = 0; i < numsubs; i++)
		Level->subsectors[i].firstline = &Level->segs[subsectorFirstSeg[i]];
	subsectorFirstSeg.Clear();

	const unsigned numvertexes = Level->vertexes.Size();
	const unsigned numlines = Level->lines.Size();
	const unsigned numsides = Level->sides.Size();
	Vertex *vertexes = Level->vertexes.Data();
	// Vertices at line ends are where the map's author put them; only the split points a node
	// builder added (and rounded to whole units) may be moved back onto their seg's direction.
	std::vector<uint8_t> fixed(numvertexes, 0);
	for (const Line &line : Level->lines)
	{
		if (line.v1 != nullptr) fixed[size_t(line.v1 - vertexes)] = 1;
		if (line.v2 != nullptr) fixed[size_t(line.v2 - vertexes)] = 1;
	}

	try
	{
		for (unsigned i = 0; i < numsegs; i++)
		{
			const uint8_t *rec = data.data() + size_t(i) * record;
			uint32_t vnum1, vnum2;
			const uint8_t *rest;
			// Wide records differ only in their 32-bit vertex numbers. The angle, line and side
			// that follow have the same layout in both, and the record's last two bytes are not
			// read.
			if (wide)
			{
				vnum1 = NodeGet32(rec);
				vnum2 = NodeGet32(rec + 4);
				rest = rec + 8;
			}
			else
			{
				vnum1 = NodeGet16(rec);
				vnum2 = NodeGet16(rec + 2);
				rest = rec + 4;
			}
			const uint16_t angle = NodeGet16(rest);
			const uint32_t linenum = NodeGet16(rest + 2);
			// Read as signed, so that 0xFFFF is reported as side -1 instead of 65535.
			const int side = int16_t(NodeGet16(rest + 4));

			// Checking the larger of the two numbers covers both.
			const uint32_t vmax = vnum1 > vnum2 ? vnum1 : vnum2;
			if (vmax >= numvertexes) throw badseg{0, int(i), int(vmax)};

			Seg &seg = Level->segs[i];
			seg.v1 = &vertexes[vnum1];
			seg.v2 = &vertexes[vnum2];

			// The 16-bit angle becomes the upper half of a 32-bit one whose full range is one
			// turn: 0x4000 gives 0x40000000, or 90 degrees.
			const uint32_t segangle = uint32_t(angle) << 16;
			const double dx = seg.v2->fX() - seg.v1->fX();
			const double dy = seg.v2->fY() - seg.v1->fY();
			const double ptp = det_atan2(dy, dx) * (180.0 / M_PI);
			const double diff = ptp - segangle * (360.0 / 4294967296.0);
			// The arctangent runs from -180 to 180 degrees and the stored angle from 0 to 360, so
			// equal directions can differ by a turn. A seg at -179.5 stored as 180 gives -359.5,
			// which wraps to 0.5 and is left alone.
			const double wrapped = int32_t(det_BinaryAngle(diff * det_DegToBam)) * (360.0 / 4294967296.0);
			if (std::fabs(wrapped) >= 1.0)
			{
				// The seg keeps its length and takes the stored direction; one of its ends moves
				// to make that so.
				const double len = std::sqrt(dx * dx + dy * dy);
				const DVector2 delta(FQuarterSineTable::Cos(segangle) * len,
				                     FQuarterSineTable::Sin(segangle) * len);
				// The second end moves if it has the higher number and is still free; otherwise
				// the first end does, if free. With neither case met the seg stays as it is. A
				// moved vertex is marked, so a later seg sharing it cannot move it again.
				if (vnum1 < vnum2 && !fixed[vnum2])
				{
					seg.v2->p = seg.v1->p + delta;
					fixed[vnum2] = 1;
				}
				else if (!fixed[vnum1])
				{
					seg.v1->p = seg.v2->p - delta;
					fixed[vnum1] = 1;
				}
			}

			if (linenum >= numlines) throw badseg{1, int(i), int(linenum)};
			Line *line = &Level->lines[linenum];
			// Checked before it is used as an index into the line's two sides.
			if (side != 0 && side != 1) throw badseg{3, int(i), side};
			Side *sidedef = line->sidedef[side];
			if (sidedef == nullptr) throw badseg{2, int(i), -1};
			if (unsigned(sidedef - Level->sides.Data()) >= numsides)
				throw badseg{2, int(i), int(sidedef - Level->sides.Data())};
			SetSegSides(seg, line, side);
		}
	}
	catch (const badseg &bad)
	{
		switch (bad.badtype)
		{
		case 0:
			Printf("Seg %d references a nonexistant vertex %d (max %d).\n", bad.badsegnum, bad.baddata,
			       int(numvertexes));
			break;
		case 1:
			Printf("Seg %d references a nonexistant linedef %d (max %u).\n", bad.badsegnum, bad.baddata,
			       numlines);
			break;
		case 2:
			Printf("The linedef for seg %d references a nonexistant sidedef %d (max %d).\n", bad.badsegnum,
			       bad.baddata, int(numsides));
			break;
		default:
			Printf("Sidedef reference in seg %d is %d (must be 0 or 1).\n", bad.badsegnum, bad.baddata);
			break;
		}
		Printf("The BSP will be rebuilt.\n");
		// The loop may have stopped halfway, leaving segs without vertices or lines, so the whole
		// tree goes and not just the bad seg.
		ClearNodeArrays(Level, true, true, true);
		return false;
	}
	return true;
}

// ---- extended and compressed nodes ----

void MapLoader::LoadExtendedSegs(FileReader &fr)
{
	// Reads type 0 records of 11 bytes: two 32-bit vertex numbers, a 16-bit line and a side byte.
	// Each seg names both ends and a real line, with no partner. Errors are thrown and
	// LoadExtendedNodes clears the arrays.
	const unsigned numvertexes = Level->vertexes.Size();
	const unsigned numlines = Level->lines.Size();
	for (unsigned i = 0; i < Level->segs.Size(); i++)
	{
		Seg &seg = Level->segs[i];
		uint32_t v1 = ExtendedVertexIndex(fr.ReadUInt32());
		uint32_t v2 = ExtendedVertexIndex(fr.ReadUInt32());
		uint32_t linenum = fr.ReadUInt16();
		uint8_t side = fr.ReadUInt8();
		if (v1 >= numvertexes || v2 >= numvertexes)
			ThrowRecoverableError("seg %u references an invalid vertex", i);
		if (linenum >= numlines) ThrowRecoverableError("seg %u references an invalid line", i);
		if (side > 1 || Level->lines[linenum].sidedef[side] == nullptr)
			ThrowRecoverableError("seg %u references an invalid side", i);
		seg.v1 = &Level->vertexes[v1];
		seg.v2 = &Level->vertexes[v2];
		SetSegSides(seg, &Level->lines[linenum], side);
	}
}

void MapLoader::LoadExtendedGLSegs(const uint8_t *data, int type)
{
	// The data must hold one record for each seg the subsectors count, in subsector order, and
	// every `firstline` must be set. Records are 11 bytes for type 1 and 13 from type 2 on, where
	// the line number has 32 bits.
	const unsigned numvertexes = Level->vertexes.Size();
	const unsigned numlines = Level->lines.Size();
	const unsigned numsegs = Level->segs.Size();
	for (unsigned i = 0; i < Level->subsectors.Size(); i++)
	{
		Subsector &sub = Level->subsectors[i];
		for (unsigned j = 0; j < sub.numlines; j++)
		{
			Seg &seg = sub.firstline[j];
			uint32_t v1 = ExtendedVertexIndex(NodeGet32(data));
			uint32_t partner = NodeGet32(data + 4);
			data += 8;
			uint32_t line;
			if (type >= 2)
			{
				line = NodeGet32(data);
				data += 4;
			}
			else
			{
				line = NodeGet16(data);
				data += 2;
				// The 16-bit mark for "no line" is widened to the 32-bit one, so the test below
				// serves both record sizes.
				if (line == 0xffff) line = 0xffffffff;
			}
			uint8_t side = *data++;
			if (partner != 0xffffffff && partner >= numsegs)
				ThrowRecoverableError("partner seg index out of range for subsector %d, seg %d", int(i),
				                      int(j));
			if (v1 >= numvertexes)
				ThrowRecoverableError("seg %u references an invalid vertex",
				                      unsigned(&seg - Level->segs.Data()));

			seg.v1 = &Level->vertexes[v1];
			// Only start vertices are stored, so each seg ends where the next starts and the last
			// closes the loop. Starts 4, 7 and 9 give 4-7, 7-9 and 9-4: the first record sets the
			// last seg's end, and each later one sets the end of the seg before it.
			if (j > 0)
				sub.firstline[j - 1].v2 = seg.v1;
			else
				sub.firstline[sub.numlines - 1].v2 = seg.v1;
			seg.PartnerSeg = partner == 0xffffffff ? nullptr : &Level->segs[partner];

			if (line == 0xffffffff)
			{
				seg.linedef = nullptr;
				seg.sidedef = nullptr;
				// A seg on no line only divides open space, so both its sides get the same sector,
				// that of the leaf's first seg.
				seg.frontsector = seg.backsector = sub.firstline[0].frontsector;
			}
			else
			{
				if (line >= numlines)
					ThrowRecoverableError("seg %u references an invalid line",
					                      unsigned(&seg - Level->segs.Data()));
				if (side > 1 || Level->lines[line].sidedef[side] == nullptr)
					ThrowRecoverableError("seg %u references an invalid side",
					                      unsigned(&seg - Level->segs.Data()));
				SetSegSides(seg, &Level->lines[line], side);
			}
		}
	}
}

void MapLoader::LoadExtendedNodeBody(FileReader &fr, int type)
{
	// The body is vertices, subsector sizes, segs and nodes, each behind its count, in the order
	// BuildNodeCacheBody writes them. Errors are thrown from any point and leave the arrays half
	// filled; the caller clears them.
	const uint32_t orgVerts = fr.ReadUInt32();
	const uint32_t newVerts = fr.ReadUInt32();
	if (orgVerts > Level->vertexes.Size()) ThrowRecoverableError("Incorrect number of vertexes in nodes.");

	// Every array is read whole before the level's array is sized for it, so a count that the
	// data does not back ends in an error instead of a giant allocation.
	std::vector<uint8_t> vertexData = ReadCounted(fr, uint64_t(newVerts) * 8, "vertexes");
	// With 100 map vertices, counts of 100 and 20 make 120, so the array grows and the new ones
	// start at 100. A cache body with counts 0 and 100 matches the size already, so its vertices
	// are written over the map's from 0 on.
	if (uint64_t(orgVerts) + newVerts != Level->vertexes.Size())
	{
		// Keeps the grown vertex count within a signed 32-bit number.
		if (uint64_t(Level->vertexes.Size()) + newVerts > 0x7fffffff)
			ThrowRecoverableError("Incorrect number of vertexes in nodes.");
		// Keep the map's own vertices: the added ones go after them rather than over them, so
		// that no line is left pointing at a split point.
		GrowVertexes(Level, Level->vertexes.Size() + newVerts);
	}
	const unsigned firstNew = Level->vertexes.Size() - newVerts;
	// Kept for ExtendedVertexIndex, since the file's numbering of the added vertices need not
	// match where they were put.
	extendedOrgVerts = orgVerts;
	extendedFirstNew = firstNew;
	for (uint32_t i = 0; i < newVerts; i++)
	{
		const uint8_t *rec = vertexData.data() + size_t(i) * 8;
		// Signed 16.16 fixed point becomes map units: 0x00018000 is 98304, or 1.5.
		Level->vertexes[firstNew + i].set(int32_t(NodeGet32(rec)) / 65536.,
		                                  int32_t(NodeGet32(rec + 4)) / 65536.);
	}

	const uint32_t numSubs = fr.ReadUInt32();
	// A tree without leaves would leave every point look-up nowhere.
	if (numSubs == 0) ThrowRecoverableError("Incorrect number of subsectors in nodes.");
	std::vector<uint8_t> sizes = ReadCounted(fr, uint64_t(numSubs) * 4, "subsectors");
	Level->subsectors = TDynArray<Subsector>();
	Level->subsectors.Resize(numSubs);
	std::vector<uint32_t> firstSeg(numSubs);
	// The sum has 64 bits and is checked after each addition, so it cannot wrap, and the value
	// narrowed into `firstSeg` always fits.
	uint64_t currSeg = 0;
	for (uint32_t i = 0; i < numSubs; i++)
	{
		const uint32_t count = NodeGet32(sizes.data() + size_t(i) * 4);
		if (count == 0) ThrowRecoverableError("subsector %u is empty", i);
		firstSeg[i] = uint32_t(currSeg);
		Level->subsectors[i].numlines = count;
		currSeg += count;
		if (currSeg > 0x7fffffff) ThrowRecoverableError("Incorrect number of segs in nodes.");
	}

	const uint32_t numSegs = fr.ReadUInt32();
	// Segs lie one after another in subsector order, so only sizes are stored. With sizes 3, 4 and
	// 5 the leaves start at 0, 3 and 7 and the count has to be 12; this equality keeps every leaf
	// inside the seg array.
	if (numSegs != currSeg) ThrowRecoverableError("Incorrect number of segs in nodes.");
	std::vector<uint8_t> segData = ReadCounted(fr, uint64_t(numSegs) * (type < 2 ? 11 : 13), "segs");
	Level->segs = TDynArray<Seg>();
	Level->segs.Resize(numSegs);
	for (uint32_t i = 0; i < numSubs; i++)
		Level->subsectors[i].firstline = &Level->segs[firstSeg[i]];
	if (type == 0)
	{
		FileReader segReader;
		segReader.OpenMemory(segData.empty() ? sizes.data() : segData.data(), int64_t(segData.size()));
		LoadExtendedSegs(segReader);
	}
	else
	{
		// Every record was read above (the count matches the subsectors' total), so the records
		// are decoded straight from the bytes.
		LoadExtendedGLSegs(segData.data(), type);
	}

	const uint32_t numNodes = fr.ReadUInt32();
	if (numNodes == 0)
	{
		ClearNodeArrays(Level, false, false, true);
		return;
	}
	// The records are re-packed into the classic wide layout so that one routine checks every
	// child reference, whatever the source.
	const unsigned inRecord = type == 3 ? 40 : 32;
	std::vector<uint8_t> raw = ReadCounted(fr, uint64_t(numNodes) * inRecord, "nodes");
	std::vector<uint8_t> packed(size_t(numNodes) * 32);
	std::vector<int32_t> fine;
	if (type == 3) fine.resize(size_t(numNodes) * 4);
	for (uint32_t n = 0; n < numNodes; n++)
	{
		const uint8_t *in = raw.data() + size_t(n) * inRecord;
		uint8_t *out = packed.data() + size_t(n) * 32;
		if (type == 3)
		{
			// The 32-bit line values do not fit the packed layout, so they wait in `fine` while
			// zeros take their place. The boxes and children, 24 bytes from offset 16, move to
			// offset 8.
			for (int k = 0; k < 4; k++)
				fine[n * 4 + k] = int32_t(NodeGet32(in + k * 4));
			memset(out, 0, 8);
			memcpy(out + 8, in + 16, 24);
		}
		else
		{
			memcpy(out, in, 32);
		}
	}
	// The routine stays silent here because the thrown error is printed by LoadExtendedNodes.
	if (!ReadNodeRecords(Level, packed.data(), numNodes, 32, true, false))
		ThrowRecoverableError("a node references an invalid or already used child");
	if (type == 3)
	{
		for (uint32_t n = 0; n < numNodes; n++)
		{
			BspNode &node = Level->nodes[n];
			// Done after ReadNodeRecords, which has set these fields from the zeros. The values
			// are 16.16 already and are not scaled.
			node.x = fine[n * 4];
			node.y = fine[n * 4 + 1];
			node.dx = fine[n * 4 + 2];
			node.dy = fine[n * 4 + 3];
		}
	}
}

// The caller has read the four signature bytes, so `fr` stands at the first count, or at the start
// of the compressed stream.
bool MapLoader::LoadExtendedNodes(FileReader &fr, uint32_t id)
{
	int type;
	bool compressed;
	// The first letter tells whether the body is compressed, the rest gives the type: 0 has segs
	// with both ends, 1 has partners and line-less segs, 2 widens the line numbers, and 3 also
	// widens the nodes' partition lines.
	switch (id)
	{
	case NodeSignature("ZNOD"):
		compressed = true;
		type = 0;
		break;
	case NodeSignature("XNOD"):
		compressed = false;
		type = 0;
		break;
	case NodeSignature("ZGLN"):
		compressed = true;
		type = 1;
		break;
	case NodeSignature("XGLN"):
		compressed = false;
		type = 1;
		break;
	case NodeSignature("ZGL2"):
		compressed = true;
		type = 2;
		break;
	case NodeSignature("XGL2"):
		compressed = false;
		type = 2;
		break;
	case NodeSignature("ZGL3"):
		compressed = true;
		type = 3;
		break;
	case NodeSignature("XGL3"):
		compressed = false;
		type = 3;
		break;
	default:
		// An unknown signature is no damage: nothing is printed or cleared, and no rebuild is
		// forced.
		return false;
	}

	bool failed = false;
	try
	{
		if (compressed)
		{
			FileReader zip;
			// With ThrowOnError a stream that breaks partway ends in the FileSystemException
			// caught below, not in short data taken for real.
			if (!FileSys::OpenDecompressor(zip, fr, UnboundedLength, FileSys::MethodZlib,
			                               FileSys::DecompressFlags::ThrowOnError))
			{
				Printf("Error loading nodes: Corrupt data.\n");
				failed = true;
			}
			else
			{
				LoadExtendedNodeBody(zip, type);
			}
		}
		else
		{
			LoadExtendedNodeBody(fr, type);
		}
	}
	catch (const CRecoverableError &error)
	{
		Printf("Error loading nodes: %s\n", error.what());
		failed = true;
	}
	catch (const FileSys::FileSystemException &error)
	{
		Printf("Error loading nodes: %s\n", error.what());
		failed = true;
	}
	// A decompressor that does not open and both kinds of exception meet here, so each failure
	// clears the same arrays and asks for a rebuild.
	if (failed)
	{
		Printf("The BSP will be rebuilt\n");
		ForceNodeBuild = true;
		ClearNodeArrays(Level, true, true, true);
		return false;
	}
	return true;
}

// ---- the opened map's lumps ----

namespace
{
	// The lump of a slot of the opened map, null when absent.
	FileReader *MapLumpReader(FOpenedMap *map, int slot)
	{
		// The pointer is to the map's own reader, so it is valid only while the map is open. A
		// null map and a slot without a lump look the same to the loaders.
		return map != nullptr && map->Reader(slot).isOpen() ? &map->Reader(slot) : nullptr;
	}
	constexpr int SlotSegs = MAPLUMP_SEGS, SlotSubsectors = MAPLUMP_SSECTORS, SlotNodes = MAPLUMP_NODES;
} // namespace

bool MapLoader::LoadSubsectors(FOpenedMap *map, bool wide)
{
	// `wide` has to be the same in all three calls for a map. A 12-byte SSECTORS lump is three
	// classic or two wide records, so LoadNodes given the other value would not find the subsector
	// count it expects.
	return LoadSubsectorsFrom(MapLumpReader(map, SlotSubsectors), MapLumpReader(map, SlotSegs), wide);
}

bool MapLoader::LoadNodes(FOpenedMap *map, bool wide)
{
	return LoadNodesFrom(MapLumpReader(map, SlotSubsectors), MapLumpReader(map, SlotNodes), wide);
}

bool MapLoader::LoadSegs(FOpenedMap *map, bool wide)
{
	return LoadSegsFrom(MapLumpReader(map, SlotSegs), wide);
}
