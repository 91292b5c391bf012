// Slopes: sector planes tilted from the map's data. Plane_Align runs while the lines are
// grouped; the slope things, the vertex heights and Plane_Copy run once the BSP and the line
// groups exist, since they find sectors by position and by tag.
#include <algorithm>
#include <vector>

#include "framework/utility/detmath.h"
#include "simulation/maploading/maploader.h"
#include "framework/utility/printf.h"
#include "simulation/gamedata/thingnumbers.h"

namespace
{
	// The order carries meaning. SlopeThingSpecial accepts the whole run from the first name to
	// the last, and SetSlopes picks its handler with <= and >= tests, so a value inserted or moved
	// here changes which things count as slope things and who handles them.
	enum ESlopeThing
	{
		SMT_SlopeFloorPointLine = 15,
		SMT_SlopeCeilingPointLine,
		SMT_SetFloorSlope,
		SMT_SetCeilingSlope,
		SMT_VavoomFloor,
		SMT_VavoomCeiling,
		SMT_CopyFloorPlane,
		SMT_CopyCeilingPlane,
		SMT_VertexFloorZ,
		SMT_VertexCeilingZ,
	};

	constexpr int Plane_Copy = 118;
	constexpr int Plane_Align = 181;

	// The sector containing (x, y), through the game BSP; the level's only subsector when the map
	// has no nodes.
	Sector *SectorAt(FLevelLocals &level, double x, double y)
	{
		const BspNode *node = level.gameHeadNode;
		// Without a marked head the last node serves as the root, so the descent still starts at
		// the top of the tree.
		if (node == nullptr && level.nodes.Size() > 0) node = &level.nodes[level.nodes.Size() - 1];
		if (node == nullptr) return level.subsectors.Size() > 0 ? level.subsectors[0].sector : nullptr;
		for (;;)
		{
			// Node lines are stored in 16.16 fixed point, hence the division by 65536 before they
			// meet map coordinates.
			const double nx = node->x / 65536.0, ny = node->y / 65536.0;
			const double ndx = node->dx / 65536.0, ndy = node->dy / 65536.0;
			// A point exactly on the partition goes to child 1. For a node at (0,0) running along
			// (0,64), x = 10 gives 0 >= 640, so child 0; x = 0 gives 0 >= 0, so child 1.
			const int side = (y - ny) * ndx >= ndy * (x - nx) ? 1 : 0;
			void *child = node->children[side];
			if (BspNode::IsSubsector(child)) return BspNode::ToSubsector(child)->sector;
			node = static_cast<const BspNode *>(child);
		}
	}

	// Whether p lies behind the line (on its back side), with the engine's usual tolerance.
	bool PointBehind(const Line *line, const DVector2 &p)
	{
		// For a line from (0,0) with delta (64,0), the point (10,5) gives 64 * 5 = 320 and is
		// behind; (10,-5) gives -320 and is in front. A point on the line gives 0 and counts as in
		// front.
		return (line->v1->fX() - p.X) * line->delta.Y + line->delta.X * (p.Y - line->v1->fY()) > 1.0 / 65536;
	}

	// A plane through `pos` with the normal `n` (not yet normalised), facing up for floors and down
	// for ceilings.
	// A vertical normal would be a wall, not a floor: heights on it divide by zero, so the
	// plane is left as it was.
	void SetPlaneThrough(Secplane &plane, DVector3 n, const DVector3 &pos, bool ceiling, bool orient = true)
	{
		if (n.Z == 0)
		{
			Printf("Slope at (%f,%f) would be vertical and is ignored.\n", pos.X, pos.Y);
			return;
		}
		n = n / n.Length();
		// The flip must come before D and negiC are worked out, since both depend on the normal's
		// sign.
		if (orient && (ceiling ? n.Z > 0 : n.Z < 0)) n = -n;
		plane.normal = n;
		// D makes the plane equation zero at pos, and negiC keeps the divisor needed to solve it
		// for z, so the three fields have to change together. A floor normal (0,0,1) through z =
		// 128 gives D = -128 and negiC = -1, and (-128) * -1 is 128 again.
		plane.D = -(n.X * pos.X + n.Y * pos.Y + n.Z * pos.Z);
		plane.negiC = -1 / n.Z;
	}

	Secplane &PlaneOf(Sector *sec, bool ceiling)
	{
		return ceiling ? sec->ceilingplane : sec->floorplane;
	}
} // namespace

// Tilts, for each line with the id, the sector on the side where pos lies, so that its plane holds
// both the line and pos. The line keeps the heights the plane has at its two ends now, so a sector
// reached through two such lines is tilted the second time from the result of the first.
void MapLoader::SlopeLineToPoint(int lineid, const DVector3 &pos, bool slopeCeil)
{
	FLineIdIterator it(Level->tags, lineid);
	for (int i = it.Next(); i >= 0; i = it.Next())
	{
		Line *line = &Level->lines[i];
		Sector *sec = PointBehind(line, DVector2(pos.X, pos.Y)) ? line->backsector : line->frontsector;
		if (sec == nullptr) continue;
		Secplane &plane = PlaneOf(sec, slopeCeil);
		const double z1 = plane.ZatPoint(line->v1), z2 = plane.ZatPoint(line->v2);
		const DVector3 a(line->v1->fX(), line->v1->fY(), z1);
		const DVector3 u(line->delta.X, line->delta.Y, z2 - z1);
		// With a line from (0,0) to (64,0) at height 0 and pos (0,64,32), the cross product is
		// (0,-2048,4096): a floor rising 32 units over 64. It is zero only if pos is on the line
		// in height too; a pos straight above the line gives n.Z = 0, which SetPlaneThrough turns
		// away.
		const DVector3 n = u.Cross(pos - a);
		if (n.Length() == 0)
		{
			Printf("Slope thing at (%f,%f) lies directly on its target line.\n", pos.X, pos.Y);
			return;
		}
		SetPlaneThrough(plane, n, pos, slopeCeil);
	}
}

// Builds the normal from two angles in degrees: zangle is its pitch, xyangle its heading. A zangle
// of 90 is a flat plane.
void MapLoader::SetSlope(Secplane *plane, bool setCeil, int xyangle, int zangle, const DVector3 &pos)
{
	// At 0 or 180 the sine would be 0 and the plane vertical, so the pitch stays strictly between
	// them. The extra 180 for a ceiling makes the sine negative and the normal face down, which is
	// why SetPlaneThrough is called below with orient off.
	zangle = std::clamp(zangle, 1, 179);
	if (setCeil) zangle += 180;
	const uint32_t t = det_BinaryAngle(zangle * det_DegToBam), d = det_BinaryAngle(xyangle * det_DegToBam);
	const double cost = FQuarterSineTable::Cos(t), sint = FQuarterSineTable::Sin(t);
	const double cosd = FQuarterSineTable::Cos(d), sind = FQuarterSineTable::Sin(d);
	DVector3 n(cost * cosd, cost * sind, sint);
	if (Level->ForcedMapFixFlags & MAPFIX_SETSLOPEOVERFLOW)
	{
		// Old maps were built against a 16.16 multiply that kept only its low 32 bits.
		const auto overflowed = [](double f, double g)
		{
			// The product of two 16.16 numbers has 32 fraction bits, so keeping the low 32 as a
			// signed value wraps results of 0.5 and above. 0.5 * 0.5 still gives 0.25, but 0.75 *
			// 0.75 gives -0.4375 instead of 0.5625.
			const int64_t product = int64_t(int32_t(f * 65536)) * int64_t(int32_t(g * 65536));
			return double(int32_t(uint32_t(uint64_t(product)))) / 4294967296.0;
		};
		n.X = overflowed(cost, cosd);
		n.Y = overflowed(cost, sind);
	}
	SetPlaneThrough(*plane, n, pos, setCeil, false);
}

// Lays the plane through pos and the sector's first line whose args[0] equals id, the line being
// taken at the sector's flat plane height. Later lines with the same id are not looked at, and
// without a match the plane stays as it is.
void MapLoader::VavoomSlope(Sector *sec, int id, const DVector3 &pos, bool ceiling)
{
	for (int i = 0; i < sec->linecount; i++)
	{
		const Line *line = sec->Lines[i];
		if (line->args[0] != id) continue;
		const double h = sec->GetPlaneTexZ(ceiling ? SECTOR_CEILING : SECTOR_FLOOR);
		const DVector3 a = pos - DVector3(line->v2->fX(), line->v2->fY(), h);
		const DVector3 b = pos - DVector3(line->v1->fX(), line->v1->fY(), h);
		const DVector3 n = a.Cross(b);
		if (n.Length() == 0)
			Printf("Slope thing at (%f,%f) lies directly on its target line.\n", pos.X, pos.Y);
		else
			SetPlaneThrough(PlaneOf(sec, ceiling), n, pos, ceiling);
		return;
	}
}

// Hinges the sector's plane on the line: at the line it takes the height of the sector across, and
// at the sector's vertex farthest from the line it keeps its own height.
void MapLoader::AlignPlane(Sector *sec, Line *line, bool ceiling)
{
	if (line->backsector == nullptr || sec->linecount == 0) return;
	const Vertex *ref = sec->Lines[0]->v1;
	double bestdist = 0;
	for (int i = 0; i < sec->linecount; i++)
	{
		for (const Vertex *v : {sec->Lines[i]->v1, sec->Lines[i]->v2})
		{
			// This is the distance times the line's length. The factor is the same for all
			// vertices, so it doesn't affect the comparison, and on a tie the vertex found first
			// stays.
			const double dist = std::abs((line->v1->fY() - v->fY()) * line->delta.X -
			                             (line->v1->fX() - v->fX()) * line->delta.Y);
			if (dist > bestdist)
			{
				bestdist = dist;
				ref = v;
			}
		}
	}
	const int pos = ceiling ? SECTOR_CEILING : SECTOR_FLOOR;
	const Sector *source = sec == line->frontsector ? line->backsector : line->frontsector;
	const double srcheight = source->GetPlaneTexZ(pos), destheight = sec->GetPlaneTexZ(pos);
	// For a line from (0,0) to (128,0), a neighbour floor at 64, an own floor at 0 and the
	// farthest vertex at (64,-128), this gives (0,8192,-16384). SetPlaneThrough turns it upward,
	// and the floor falls from 64 at the line to 0 at y = -128.
	const DVector3 n =
	    DVector3(line->delta.X, line->delta.Y, 0)
	        .Cross(DVector3(ref->fX() - line->v1->fX(), ref->fY() - line->v1->fY(), destheight - srcheight));
	// Every vertex on the aligning line: there is no plane to make, so the sector stays flat.
	if (n.Length() == 0) return;
	SetPlaneThrough(PlaneOf(sec, ceiling), n, DVector3(line->v1->fX(), line->v1->fY(), srcheight), ceiling);
}

void MapLoader::AlignSlopes()
{
	for (Line &line : Level->lines)
	{
		if (line.special != Plane_Align) continue;
		// The special is cleared even on a one-sided line that aligns nothing, so it doesn't
		// remain as an action on the line.
		line.special = 0;
		if (line.backsector == nullptr) continue;
		// Mode 1 tilts the front sector, 2 the back one, and 0 and 3 do nothing. The ceiling mode
		// may also be packed into args[0]: with args[0] = 9 and args[1] = 0, the floor mode is 1
		// and the ceiling mode (9 >> 2) & 3 = 2.
		const int floormode = line.args[0] & 3;
		int ceilmode = line.args[1] & 3;
		if (ceilmode == 0) ceilmode = (line.args[0] >> 2) & 3;
		if (floormode == 1 || floormode == 2)
			AlignPlane(floormode == 1 ? line.frontsector : line.backsector, &line, false);
		if (ceilmode == 1 || ceilmode == 2)
			AlignPlane(ceilmode == 1 ? line.frontsector : line.backsector, &line, true);
	}
}

// The first sector with the tag is the source; others sharing the tag are ignored. A null dest,
// which SectorAt can return for the overload below, is accepted and does nothing.
void MapLoader::CopyPlane(int tag, Sector *dest, bool copyCeil)
{
	FSectorTagIterator it(Level->tags, tag);
	const int s = it.Next();
	if (s < 0 || dest == nullptr) return;
	Sector *source = &Level->sectors[s];
	PlaneOf(dest, copyCeil) = PlaneOf(source, copyCeil);
}

void MapLoader::CopyPlane(int tag, const DVector2 &pos, bool copyCeil)
{
	CopyPlane(tag, SectorAt(*Level, pos.X, pos.Y), copyCeil);
}

void MapLoader::CopySlopes()
{
	for (Line &line : Level->lines)
	{
		if (line.special != Plane_Copy) continue;
		line.special = 0;
		// The first four arguments are tags for front floor, front ceiling, back floor and back
		// ceiling, in that order. A one-sided line has no back sector to receive the last two.
		const int copies = line.backsector != nullptr ? 4 : 2;
		for (int i = 0; i < copies; i++)
		{
			if (line.args[i] != 0)
				CopyPlane(line.args[i], i < 2 ? line.frontsector : line.backsector, (i & 1) != 0);
		}
		if (line.backsector == nullptr) continue;
		// Sharing across the line comes after the copies by tag, so a plane just fetched can be
		// passed on: args {5,0,0,0,1} give the front floor the plane of tag 5 and then hand the
		// same plane to the back floor. Setting both bits of a pair copies nothing.
		switch (line.args[4] & 3)
		{
		case 1:
			line.backsector->floorplane = line.frontsector->floorplane;
			break;
		case 2:
			line.frontsector->floorplane = line.backsector->floorplane;
			break;
		}
		switch (line.args[4] & 12)
		{
		case 4:
			line.backsector->ceilingplane = line.frontsector->ceilingplane;
			break;
		case 8:
			line.frontsector->ceilingplane = line.backsector->ceilingplane;
			break;
		}
	}
}

// The special code of a map thing that only shapes planes, or 0.
static int SlopeThingSpecial(const MapThing &mt)
{
	// A thing type with an actor class is a real object, whatever its special number, and is left
	// alone.
	if (mt.info == nullptr || mt.info->Type != nullptr) return 0;
	return mt.info->Special >= SMT_SlopeFloorPointLine && mt.info->Special <= SMT_VertexCeilingZ
	           ? mt.info->Special
	           : 0;
}

// Gathers heights for single vertices from things and from the text map's vertex blocks, then
// tilts the three-sided sectors that have such a vertex. SetSlopes runs it before the plane
// copies, so that they can pick up these planes.
void MapLoader::SlopesFromVertexHeights(MapThing *firstmt, MapThing *lastmt, const int *oldvertextable)
{
	FLevelLocals &level = *Level;
	TMap<int, double> heights[2]; // floor, ceiling
	bool any = false;
	// Vertices sorted by position, so that each vertex-height thing finds the vertices under
	// it by a binary search instead of a scan of the whole map.
	std::vector<int> byPosition;
	const auto before = [&](int a, int b)
	{
		const DVector2 &pa = level.vertexes[a].p, &pb = level.vertexes[b].p;
		return pa.X < pb.X || (pa.X == pb.X && (pa.Y < pb.Y || (pa.Y == pb.Y && a < b)));
	};
	for (MapThing *mt = firstmt; mt < lastmt; mt++)
	{
		const int special = SlopeThingSpecial(*mt);
		if (special != SMT_VertexFloorZ && special != SMT_VertexCeilingZ) continue;
		if (byPosition.empty() && level.vertexes.Size() > 0)
		{
			for (unsigned i = 0; i < level.vertexes.Size(); i++)
				byPosition.push_back(int(i));
			std::sort(byPosition.begin(), byPosition.end(), before);
		}
		// Finds the first vertex not ordered before the thing's position. Vertices at exactly that
		// position follow one another in the sorted list, so the loop below gives the height to
		// each of them.
		auto it = std::partition_point(byPosition.begin(), byPosition.end(),
		                               [&](int v)
		                               {
			                               const DVector2 &p = level.vertexes[v].p;
			                               return p.X < mt->pos.X || (p.X == mt->pos.X && p.Y < mt->pos.Y);
		                               });
		for (; it != byPosition.end() && level.vertexes[*it].p == DVector2(mt->pos.X, mt->pos.Y); ++it)
		{
			heights[special == SMT_VertexCeilingZ][*it] = mt->pos.Z;
			any = true;
		}
		mt->EdNum = 0;
	}
	for (unsigned i = 0; i < vertexData.Size(); i++)
	{
		// vertexData is in the order the map listed its vertices, so the table, when given,
		// translates to the level's present numbering. These heights are written after those of
		// the things and win where both name a vertex. Bit 1 is the ceiling and bit 2 the floor,
		// as ReadVertex sets them.
		const int v = oldvertextable != nullptr ? oldvertextable[i] : int(i);
		if (vertexData[i].flags & 1) heights[1][v] = vertexData[i].zCeiling, any = true;
		if (vertexData[i].flags & 2) heights[0][v] = vertexData[i].zFloor, any = true;
	}
	vertexData.Clear();
	vertexData.ShrinkToFit();
	if (!any) return;

	for (Sector &sec : level.sectors)
	{
		// Three points always fit one plane; with more corners a single raised vertex could not be
		// met in general.
		if (sec.linecount != 3) continue;
		const Line *l0 = sec.Lines[0], *l1 = sec.Lines[1];
		// The first line gives two corners, and the third is whichever end of the second line is
		// not one of them.
		const Vertex *vt[3] = {l0->v1, l0->v2, l1->v1 != l0->v1 && l1->v1 != l0->v2 ? l1->v1 : l1->v2};
		for (int ceiling = 0; ceiling < 2; ceiling++)
		{
			bool found = false;
			DVector3 p[3];
			for (int k = 0; k < 3; k++)
			{
				const double *h = heights[ceiling].CheckKey(int(vt[k] - &level.vertexes[0]));
				found |= h != nullptr;
				// A corner without a height of its own stays at the sector's flat height, so one
				// raised vertex is enough to tilt the triangle.
				p[k] = DVector3(vt[k]->fX(), vt[k]->fY(), h != nullptr ? *h : sec.GetPlaneTexZ(ceiling));
			}
			if (!found) continue;
			DVector3 e1 = p[0] - p[2], e2 = p[1] - p[2];
			if (PointBehind(l0, DVector2(p[2].X, p[2].Y))) std::swap(e1, e2);
			const DVector3 n = e2.Cross(e1);
			if (n.Length() == 0) continue;
			SetPlaneThrough(PlaneOf(&sec, ceiling != 0), n, p[2], ceiling != 0);
		}
	}
}

void MapLoader::SetSlopes(MapThing *firstmt, MapThing *lastmt, const int *oldvertextable)
{
	for (MapThing *mt = firstmt; mt < lastmt; mt++)
	{
		const int special = SlopeThingSpecial(*mt);
		if (special < SMT_SlopeFloorPointLine || special > SMT_VavoomCeiling) continue;
		const bool ceiling = special == SMT_SlopeCeilingPointLine || special == SMT_SetCeilingSlope ||
		                     special == SMT_VavoomCeiling;
		Sector *sec = SectorAt(*Level, mt->pos.X, mt->pos.Y);
		DVector3 pos = mt->pos;
		// The point-line and set-slope things give their height relative to the plane at their
		// position, while the Vavoom ones give it as absolute. The plane is read as it stands now,
		// so an earlier thing in the list that tilted the same sector shifts this one.
		if (special <= SMT_SetCeilingSlope && sec != nullptr)
			pos.Z += PlaneOf(sec, ceiling).ZatPoint(DVector2(pos.X, pos.Y));
		if (special <= SMT_SlopeCeilingPointLine)
			SlopeLineToPoint(mt->args[0], pos, ceiling);
		else if (special <= SMT_SetCeilingSlope && sec != nullptr)
			SetSlope(&PlaneOf(sec, ceiling), ceiling, mt->angle, mt->args[0], pos);
		else if (special >= SMT_VavoomFloor && sec != nullptr)
			VavoomSlope(sec, mt->thingid, pos, ceiling);
		mt->EdNum = 0;
	}
	SlopesFromVertexHeights(firstmt, lastmt, oldvertextable);
	// Copies wait for a pass of their own, so their source planes are final whatever the order of
	// the things in the map.
	for (MapThing *mt = firstmt; mt < lastmt; mt++)
	{
		const int special = SlopeThingSpecial(*mt);
		if (special != SMT_CopyFloorPlane && special != SMT_CopyCeilingPlane) continue;
		CopyPlane(mt->args[0], DVector2(mt->pos.X, mt->pos.Y), special == SMT_CopyCeilingPlane);
		mt->EdNum = 0;
	}
}
