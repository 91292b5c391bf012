// The UE1 mesh reader. Load reads both files' headers, checks every count and vertex index
// against them and makes the triangle groups, so that frame numbers resolve before the first
// draw and the build never reads outside either file; the build reads the geometry itself.
#include "framework/models/ue1model.h"

#include <strings.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "framework/filesystem/filesystem.h"
#include "framework/utility/detmath.h"
#include "framework/utility/files.h"
#include "framework/utility/printf.h"

namespace
{
	// Each 16-byte polygon record holds three vertex indices at bytes 0, 2 and 4, the type at 6,
	// three byte pairs of texture coordinates from 8 to 13, and the texture number at 14.
	constexpr int DataHeaderSize = 48, PolySize = 16, AnimHeaderSize = 4;
	// Bits of a group's type: triangles with bit 8 are built into the buffer but not drawn, and
	// those with 0x20 take their face's normal instead of the smoothed ones.
	constexpr int WeaponTriangle = 8, FlatShaded = 0x20;

	// Reads low byte first whatever the host's byte order, and from odd addresses too: bytes 0x34
	// 0x12 give 0x1234.
	uint16_t U16(const uint8_t *p)
	{
		return uint16_t(p[0] | p[1] << 8);
	}

	struct FVec
	{
		double x = 0, y = 0, z = 0;
	};
	// A zero-length vector stays zero instead of being divided, so a triangle without area adds
	// nothing to its vertices' normals.
	FVec Unit(const FVec &v)
	{
		const double length = det_sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
		if (!(length > 0)) return {};
		return {v.x / length, v.y / length, v.z / length};
	}

	// The partner's full name: the other suffix in place of this one.
	FString Partner(const char *name, const char *suffix)
	{
		// Both suffixes are five characters long, so "x_d.3d" is cut to "x" and becomes "x_a.3d".
		FString partner = name;
		partner.Truncate(strlen(name) - 5);
		return partner + suffix;
	}
} // namespace

bool FUE1Model::Load(const char *, int lump, const char *, int)
{
	const char *name = fileSystem.GetLumpFullName(lump);
	const size_t length = strlen(name);
	// Either file of the pair may be the one named. A name without the data suffix, compared
	// without regard to case, is taken as the animation file.
	if (length >= 5 && strcasecmp(name + length - 5, "_d.3d") == 0)
	{
		dataLump = lump;
		animLump = fileSystem.CheckNumForFullName(Partner(name, "_a.3d").GetText());
	}
	else
	{
		animLump = lump;
		dataLump = fileSystem.CheckNumForFullName(Partner(name, "_d.3d").GetText());
	}
	const auto refuse = [&]
	{
		Printf("LoadModel: UE1 model '%s' points outside its files\n", name);
		return false;
	};
	if (dataLump < 0 || animLump < 0) return refuse();
	FileData data = fileSystem.ReadFile(dataLump), anim = fileSystem.ReadFile(animLump);
	// Both headers must be whole before the counts are read from them.
	if (data.size() < DataHeaderSize || anim.size() < AnimHeaderSize) return refuse();
	numPolys = U16(data.bytes());
	numVerts = U16(data.bytes() + 2);
	numFrames = U16(anim.bytes());
	const int frameSize = U16(anim.bytes() + 2);
	// Without vertices nothing is divided: such a mesh has nothing to draw either.
	if (numVerts == 0) return refuse();
	// The frame size tells the vertex format. With 100 vertices, 800 bytes a frame means 8 bytes a
	// vertex, while 400 gives 4, and that or any other quotient is read as packed.
	packedVertices = frameSize / numVerts != 8;
	const size_t vertexSize = packedVertices ? 4 : 8;
	// The products are taken in size_t because two 16-bit counts multiplied can overflow an int.
	// Ten polygons need 48 + 160 = 208 bytes.
	if (data.size() < size_t(DataHeaderSize) + size_t(numPolys) * PolySize ||
	    anim.size() < AnimHeaderSize + size_t(numFrames) * size_t(numVerts) * vertexSize)
		return refuse();
	for (int i = 0; i < numPolys; i++)
	{
		const uint8_t *p = data.bytes() + DataHeaderSize + i * PolySize;
		// The build uses these indices on its position arrays without another check, so one bad
		// index refuses the whole mesh.
		for (int c = 0; c < 3; c++)
			if (U16(p + 2 * c) >= numVerts) return refuse();
		const int type = p[6], texNum = p[14];
		FGroup *group = nullptr;
		// Groups stay in the order in which their texture and type pair first appears. The build
		// and RenderFrame both walk them in that order.
		for (FGroup &g : groups)
			if (g.texNum == texNum && g.type == type) group = &g;
		if (group == nullptr)
		{
			FGroup fresh;
			fresh.texNum = texNum;
			fresh.type = type;
			group = &groups[groups.Push(fresh)];
		}
		group->polys.Push(i);
		group->numPolys++;
	}
	return true;
}

// Frames are named by number. Base 0 lets "0x10" mean 16 and "010" mean 8, and text without a
// number gives frame 0. A number out of range gives -1, which RenderFrame does not draw.
int FUE1Model::FindFrame(const char *name, bool)
{
	const long frame = strtol(name, nullptr, 0);
	return frame < 0 || frame >= numFrames ? -1 : int(frame);
}

void FUE1Model::BuildVertexBuffer(FModelRenderer *renderer)
{
	const int kind = renderer->RendererKind();
	if (mBuffers[kind] != nullptr) return;
	FileData data = fileSystem.ReadFile(dataLump), anim = fileSystem.ReadFile(animLump);
	// The files may have changed since Load: a shorter one draws nothing.
	const size_t vertexSize = packedVertices ? 4 : 8;
	if (data.size() < size_t(DataHeaderSize) + size_t(numPolys) * PolySize ||
	    anim.size() < AnimHeaderSize + size_t(numFrames) * size_t(numVerts) * vertexSize)
		return;
	// All frames share one array: vertex v of frame f is at f * numVerts + v.
	std::vector<FVec> positions(size_t(numFrames) * size_t(numVerts));
	for (size_t i = 0; i < positions.size(); i++)
	{
		const uint8_t *v = anim.bytes() + AnimHeaderSize + i * vertexSize;
		double x, y, z;
		if (!packedVertices)
		{
			x = int16_t(U16(v));
			y = int16_t(U16(v + 2));
			z = int16_t(U16(v + 4));
		}
		else
		{
			// Three signed fields of 11, 11 and 10 bits, lowest first. Each is moved to the top of
			// 16 bits so that its sign carries over. A field of 4 in x becomes 4 * 32 / 128 = 1,
			// and in z a field of 2 becomes 2 * 64 / 128 = 1.
			const uint32_t packed = uint32_t(v[0] | v[1] << 8 | v[2] << 16 | uint32_t(v[3]) << 24);
			x = int16_t(uint16_t(packed << 5)) / 128.0;
			y = int16_t(uint16_t((packed >> 11) << 5)) / 128.0;
			z = (int32_t(packed) >> 16 & ~0x3f) / 128.0;
		}
		// The file's z becomes the height. Negating y makes this a rotation and not a mirror
		// image, so the triangles keep their winding.
		positions[i] = {x, z, -y};
	}
	struct FPoly
	{
		int index[3];
		float uv[3][2];
	};
	std::vector<FPoly> polys(static_cast<size_t>(numPolys));
	std::vector<FVec> faceNormals(size_t(numFrames) * size_t(numPolys)), vertexNormals(positions.size());
	for (int i = 0; i < numPolys; i++)
	{
		const uint8_t *p = data.bytes() + DataHeaderSize + i * PolySize;
		FPoly &poly = polys[size_t(i)];
		for (int c = 0; c < 3; c++)
		{
			poly.index[c] = U16(p + 2 * c);
			poly.uv[c][0] = p[8 + 2 * c] / 255.f;
			poly.uv[c][1] = p[9 + 2 * c] / 255.f;
		}
		for (int f = 0; f < numFrames; f++)
		{
			const FVec *frame = &positions[size_t(f) * size_t(numVerts)];
			const FVec &p0 = frame[poly.index[0]], &p1 = frame[poly.index[1]], &p2 = frame[poly.index[2]];
			const FVec a{p1.x - p0.x, p1.y - p0.y, p1.z - p0.z}, b{p2.x - p0.x, p2.y - p0.y, p2.z - p0.z};
			// Unit normals are summed, so a large triangle weighs no more in a shared vertex than
			// a small one.
			const FVec n = Unit({a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x});
			faceNormals[size_t(f) * size_t(numPolys) + size_t(i)] = n;
			// A vertex a triangle names twice counts its normal twice.
			for (int c = 0; c < 3; c++)
			{
				FVec &sum = vertexNormals[size_t(f) * size_t(numVerts) + size_t(poly.index[c])];
				sum = {sum.x + n.x, sum.y + n.y, sum.z + n.z};
			}
		}
	}
	for (FVec &n : vertexNormals)
		n = Unit(n);
	// Groups that are not drawn are counted too; RenderFrame computes the same sum, and the two
	// must agree.
	int perFrame = 0;
	for (const FGroup &g : groups)
		perFrame += g.numPolys * 3;
	IModelVertexBuffer *buffer = renderer->MakeVertexBuffer(false, numFrames == 1);
	mBuffers[kind] = buffer;
	FModelVertex *out = buffer->MapVertices(unsigned(perFrame) * unsigned(numFrames));
	// The order is frame, group, polygon, corner, so a group lies at the same offset within each
	// frame and two frames can be blended.
	for (int f = 0; f < numFrames; f++)
		for (const FGroup &g : groups)
			for (int i : g.polys)
			{
				const FPoly &poly = polys[size_t(i)];
				for (int c = 0; c < 3; c++)
				{
					const size_t v = size_t(f) * size_t(numVerts) + size_t(poly.index[c]);
					const FVec &p = positions[v];
					const FVec &n = (g.type & FlatShaded)
					                    ? faceNormals[size_t(f) * size_t(numPolys) + size_t(i)]
					                    : vertexNormals[v];
					out->Set(float(p.x), float(p.y), float(p.z), poly.uv[c][0], poly.uv[c][1]);
					out->SetNormal(float(n.x), float(n.y), float(n.z));
					out++;
				}
			}
	buffer->UnmapVertices();
}

void FUE1Model::RenderFrame(FModelRenderer *renderer, FGameTexture *skin, int frame, int frame2, double inter,
                            FTranslationHandle translation, const FTexHandle *surfaceSkins,
                            const TDynArray<FMatrix4> &, int)
{
	if (frame < 0 || frame2 < 0 || (frame > frame2 ? frame : frame2) >= numFrames) return;
	renderer->SetFrameFraction(inter);
	int perFrame = 0;
	for (const FGroup &g : groups)
		perFrame += g.numPolys * 3;
	const TDynArray<FMatrix4> noBones;
	int offset = 0;
	for (const FGroup &g : groups)
	{
		const int count = g.numPolys * 3;
		FGameTexture *texture = skin;
		// The caller's skin comes first. Otherwise the texture number picks a surface skin, and
		// numbers from 32 up have none.
		if (texture == nullptr && surfaceSkins != nullptr && g.texNum < 32 &&
		    surfaceSkins[g.texNum].texnum > 0)
			texture = ChooseModelSkin(nullptr, surfaceSkins, g.texNum, FTexHandle(0));
		if (!(g.type & WeaponTriangle) && texture != nullptr)
		{
			renderer->BindSkin(texture, false, translation);
			// With 300 vertices a frame and a group at offset 60, frames 2 and 3 start at 660 and
			// 960.
			renderer->SelectFrames(this, frame * perFrame + offset, frame2 * perFrame + offset, count,
			                       noBones, -1);
			renderer->DrawVertices(0, count);
		}
		// Advanced for skipped groups as well, since their vertices are in the buffer.
		offset += count;
	}
	renderer->SetFrameFraction(0.0);
}

// Marks the surface skins under the same limits as RenderFrame, including those of groups it skips
// for their type.
void FUE1Model::AddSkins(uint8_t *hitList, const FTexHandle *surfaceSkins)
{
	if (surfaceSkins == nullptr) return;
	for (const FGroup &g : groups)
		if (g.texNum < 32 && surfaceSkins[g.texNum].texnum > 0) hitList[surfaceSkins[g.texNum].texnum] |= 2;
}
