// The DMD and Quake II model readers. Load checks every table, count and triangle index against
// the file and keeps the file's bytes, so that the unpacking of a frame never leaves them. The
// files' second and third axes swap: their z is the engine's up.
//
// A frame is unpacked when it is needed: at the build for a buffer that must be filled at once,
// else when a draw first asks for it. Fifty frames of a few thousand triangles unpack to some
// thirteen megabytes, most of which a model in a game never shows at a time.
//
// Quake II files name each vertex normal by an index into a table of directions that came with
// the format. This reader does not decode that index: it works each frame's normals out of the
// frame's own triangles instead (the faces around a vertex, weighted by their area, turned to
// face out of the mesh), which lights a model as its shape is, whatever table its exporter used.
#include "framework/models/md2model.h"

#include <strings.h>

#include <cmath>
#include <cstring>

#include "framework/filesystem/filesystem.h"
#include "framework/utility/files.h"
#include "framework/utility/printf.h"

namespace
{
	constexpr int64_t Md2HeaderSize = 68, InfoSize = 13 * 4, FrameHeaderSize = 40;
	// More vertices than this (frames times triangle corners) would ask for gigabytes that a
	// file of a few megabytes can claim with its counts alone; no model drawn in a game nears it.
	constexpr int64_t MaxBufferVertices = int64_t(1) << 24;

	int32_t Int32At(const uint8_t *p)
	{
		return int32_t(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24);
	}
	uint16_t UInt16At(const uint8_t *p)
	{
		return uint16_t(p[0] | p[1] << 8);
	}
	float FloatAt(const uint8_t *p)
	{
		const uint32_t bits = uint32_t(Int32At(p));
		float f;
		memcpy(&f, &bits, 4);
		return f;
	}
	bool Inside(int64_t offset, int64_t count, int64_t size, int64_t length)
	{
		return offset >= 0 && count >= 0 && offset <= length && count * size <= length - offset;
	}

	// The frame's positions: the file's bytes scaled and moved, its (x, y, z) stored as (x, z, y).
	void ReadPositions(const uint8_t *frame, int numVertices, int vertexSize, std::vector<float> &out)
	{
		float scale[3], translate[3];
		for (int k = 0; k < 3; k++)
		{
			scale[k] = FloatAt(frame + 4 * k);
			translate[k] = FloatAt(frame + 12 + 4 * k);
		}
		out.resize(size_t(numVertices) * 3);
		for (int j = 0; j < numVertices; j++)
		{
			const uint8_t *v = frame + FrameHeaderSize + int64_t(j) * vertexSize;
			out[3 * j] = v[0] * scale[0] + translate[0];
			out[3 * j + 1] = v[2] * scale[2] + translate[2];
			out[3 * j + 2] = v[1] * scale[1] + translate[1];
		}
	}
} // namespace

bool FDMDModel::ReadTables(const char *path, int lumpnum, const uint8_t *bytes, int length, int vertexSize)
{
	const auto refuse = [&](const char *why)
	{
		Printf("LoadModel: Model '%s' %s\n", fileSystem.GetLumpFullName(lumpnum), why);
		return false;
	};
	const FDetailLevel &level = detailLevels[0];
	const bool drawn = info.numLODs > 0 && level.numTriangles > 0;
	if (info.numSkins < 0 || info.numVertices < 0 || info.numTexCoords < 0 || info.numFrames < 0 ||
	    info.numLODs < 0 || info.numLODs > 4 || level.numTriangles < 0 ||
	    (info.numFrames > 0 &&
	     int64_t(info.frameSize) < FrameHeaderSize + int64_t(info.numVertices) * vertexSize) ||
	    !Inside(info.offsetSkins, info.numSkins, 64, length) ||
	    !Inside(info.offsetTexCoords, info.numTexCoords, 4, length) ||
	    !Inside(info.offsetFrames, info.numFrames, info.frameSize, length) ||
	    (drawn && !Inside(level.offsetTriangles, level.numTriangles, 12, length)))
		return refuse("points outside its file");
	if (drawn && (info.skinWidth <= 0 || info.skinHeight <= 0)) return refuse("has no skin size");
	if (drawn && int64_t(info.numFrames) * level.numTriangles * 3 > MaxBufferVertices)
		return refuse("is too large");
	// Triangles name vertices and texture coordinates of the model; checked here so the build
	// can trust them.
	for (int t = 0; drawn && t < level.numTriangles; t++)
	{
		const uint8_t *triangle = bytes + level.offsetTriangles + 12 * int64_t(t);
		for (int corner = 0; corner < 3; corner++)
			if (UInt16At(triangle + 2 * corner) >= info.numVertices ||
			    UInt16At(triangle + 6 + 2 * corner) >= info.numTexCoords)
				return refuse("points outside its file");
	}
	for (int i = 0; i < info.numSkins; i++)
	{
		char name[65] = {};
		memcpy(name, bytes + info.offsetSkins + 64 * int64_t(i), 64);
		skins.Push(LoadModelSkin(path, name));
	}
	for (int i = 0; i < info.numFrames; i++)
	{
		FFrame frame;
		memcpy(frame.name, bytes + info.offsetFrames + int64_t(i) * info.frameSize + 24, 16);
		frames.Push(frame);
	}
	file = FileData(bytes, size_t(length));
	vertexBytes = vertexSize;
	lump = lumpnum;
	return true;
}

bool FDMDModel::Load(const char *path, int lumpnum, const char *buffer, int length)
{
	const auto *bytes = reinterpret_cast<const uint8_t *>(buffer);
	// Chunks from byte 12: type, length, data; the info chunk (type 1) may come more than once
	// and the last one counts; type 0 ends the list.
	for (int64_t at = 12; at + 8 <= length;)
	{
		const int32_t type = Int32At(bytes + at), size = Int32At(bytes + at + 4);
		if (type == 0) break;
		if (size < 0 || size > length - at - 8)
		{
			Printf("LoadModel: Model '%s' points outside its file\n", fileSystem.GetLumpFullName(lumpnum));
			return false;
		}
		if (type == 1)
		{
			info = {};
			int32_t fields[13] = {};
			for (int k = 0; k < 13 && 4 * (k + 1) <= size; k++)
				fields[k] = Int32At(bytes + at + 8 + 4 * k);
			static_assert(sizeof(FInfo) == InfoSize);
			memcpy(&info, fields, sizeof(fields));
		}
		at += 8 + int64_t(size);
	}
	if (info.numLODs > 0 && info.numLODs <= 4 && Inside(info.offsetLODs, info.numLODs, 16, length))
		for (int i = 0; i < info.numLODs; i++)
		{
			const uint8_t *record = bytes + info.offsetLODs + 16 * i;
			detailLevels[i] = {Int32At(record), Int32At(record + 4), Int32At(record + 8),
			                   Int32At(record + 12)};
		}
	else if (info.numLODs != 0)
	{
		Printf("LoadModel: Model '%s' points outside its file\n", fileSystem.GetLumpFullName(lumpnum));
		return false;
	}
	return ReadTables(path, lumpnum, bytes, length, 5);
}

bool FMD2Model::Load(const char *path, int lumpnum, const char *buffer, int length)
{
	const auto *bytes = reinterpret_cast<const uint8_t *>(buffer);
	const char *directory = path != nullptr ? path : "";
	if (length < Md2HeaderSize)
	{
		Printf("LoadModel: Model '%s' file too short\n", directory);
		return false;
	}
	const auto field = [&](int offset) { return Int32At(bytes + offset); };
	info = {};
	info.skinWidth = field(8);
	info.skinHeight = field(12);
	info.frameSize = field(16);
	info.numSkins = field(20);
	info.numVertices = field(24);
	info.numTexCoords = field(28);
	info.numFrames = field(40);
	info.numLODs = 1;
	info.offsetSkins = field(44);
	info.offsetTexCoords = field(48);
	info.offsetFrames = field(56);
	info.offsetEnd = field(64);
	detailLevels[0] = {field(32), field(36), field(52), field(60)};
	if (int64_t(info.offsetFrames) + int64_t(info.numFrames) * info.frameSize > length)
	{
		Printf("LoadModel: Model '%s' file too short\n", directory);
		return false;
	}
	if (detailLevels[0].numGlCommands <= 0)
	{
		Printf("LoadModel: Model '%s' invalid NumGLCommands\n", directory);
		return false;
	}
	return ReadTables(path, lumpnum, bytes, length, 4);
}

int FDMDModel::FindFrame(const char *name, bool)
{
	for (unsigned i = 0; i < frames.Size(); i++)
		if (strncasecmp(frames[i].name, name, 16) == 0) return int(i);
	return -1;
}

void FDMDModel::ReadCorners()
{
	const uint8_t *bytes = file.bytes();
	const int count = info.numLODs > 0 ? detailLevels[0].numTriangles : 0;
	corners.resize(size_t(count) * 3);
	if (count == 0) return;
	// Each texture coordinate divided once, not once for every corner that names it.
	std::vector<float> st(size_t(info.numTexCoords) * 2);
	for (int i = 0; i < info.numTexCoords; i++)
	{
		const uint8_t *p = bytes + info.offsetTexCoords + 4 * int64_t(i);
		st[2 * size_t(i)] = float(int16_t(UInt16At(p))) / float(info.skinWidth);
		st[2 * size_t(i) + 1] = float(int16_t(UInt16At(p + 2))) / float(info.skinHeight);
	}
	for (int t = 0; t < count; t++)
	{
		const uint8_t *triangle = bytes + detailLevels[0].offsetTriangles + 12 * int64_t(t);
		for (int corner = 0; corner < 3; corner++)
		{
			const size_t k = UInt16At(triangle + 6 + 2 * corner);
			corners[3 * size_t(t) + size_t(corner)] = {UInt16At(triangle + 2 * corner), st[2 * k],
			                                           st[2 * k + 1]};
		}
	}
}

void FDMDModel::ReadGeometry()
{
	if (corners.empty()) ReadCorners();
}

void FMD2Model::ReadGeometry()
{
	if (!corners.empty()) return;
	ReadCorners();
	// Which way the faces wind is settled once for the model, by the first frame's signed
	// volume: a closed mesh wound the other way gives a negative one.
	double volume = 0;
	if (info.numFrames > 0)
	{
		std::vector<float> p;
		ReadPositions(file.bytes() + info.offsetFrames, info.numVertices, 4, p);
		for (size_t c = 0; c < corners.size(); c += 3)
		{
			const float *a = &p[3 * size_t(corners[c].vertex)], *b = &p[3 * size_t(corners[c + 1].vertex)],
			            *d = &p[3 * size_t(corners[c + 2].vertex)];
			const double e1[3] = {double(b[0]) - a[0], double(b[1]) - a[1], double(b[2]) - a[2]};
			const double e2[3] = {double(d[0]) - a[0], double(d[1]) - a[1], double(d[2]) - a[2]};
			const double n[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2],
			                     e1[0] * e2[1] - e1[1] * e2[0]};
			volume += a[0] * n[0] + a[1] * n[1] + a[2] * n[2];
		}
	}
	winding = volume < 0 ? -1.0 : 1.0;
}

void FDMDModel::ReadNormals(const uint8_t *frame, FFrameScratch &scratch)
{
	scratch.normals.resize(size_t(info.numVertices));
	for (int j = 0; j < info.numVertices; j++)
	{
		// Nine bits of yaw around the up axis, seven of pitch from straight down to straight up.
		const uint16_t packed = UInt16At(frame + FrameHeaderSize + 5 * int64_t(j) + 3);
		const float yaw = float((packed & 511) / 512.f * 2 * M_PI);
		const float pitch = float(((packed >> 9) / 127.f - 0.5f) * M_PI);
		scratch.normals[size_t(j)] =
		    FModelVertex::PackNormal(cosf(pitch) * cosf(yaw), sinf(pitch), cosf(pitch) * sinf(yaw));
	}
}

void FMD2Model::ReadNormals(const uint8_t *, FFrameScratch &scratch)
{
	const std::vector<float> &p = scratch.positions;
	std::vector<double> &sum = scratch.sums;
	sum.assign(size_t(info.numVertices) * 3, 0.0);
	for (size_t c = 0; c < corners.size(); c += 3)
	{
		const size_t i[3] = {corners[c].vertex, corners[c + 1].vertex, corners[c + 2].vertex};
		const float *a = &p[3 * i[0]], *b = &p[3 * i[1]], *d = &p[3 * i[2]];
		const double e1[3] = {double(b[0]) - a[0], double(b[1]) - a[1], double(b[2]) - a[2]};
		const double e2[3] = {double(d[0]) - a[0], double(d[1]) - a[1], double(d[2]) - a[2]};
		// The cross product's length is twice the face's area: larger faces weigh more.
		const double n[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2],
		                     e1[0] * e2[1] - e1[1] * e2[0]};
		for (int corner = 0; corner < 3; corner++)
			for (int k = 0; k < 3; k++)
				sum[3 * i[corner] + size_t(k)] += n[k];
	}
	std::vector<uint32_t> &normals = scratch.normals;
	normals.assign(size_t(info.numVertices), 0);
	for (size_t j = 0; j < size_t(info.numVertices); j++)
	{
		const double *s = &sum[3 * j];
		const double length = sqrt(s[0] * s[0] + s[1] * s[1] + s[2] * s[2]);
		// A vertex of no triangle, or of only flat ones, keeps no direction.
		if (!(length > 0) || !std::isfinite(length)) continue;
		const double scale = winding / length;
		normals[j] = FModelVertex::PackNormal(float(s[0] * scale), float(s[1] * scale), float(s[2] * scale));
	}
}

void FDMDModel::UnpackFrame(int i, FModelVertex *out, FFrameScratch &scratch)
{
	const uint8_t *frame = file.bytes() + info.offsetFrames + int64_t(i) * info.frameSize;
	ReadPositions(frame, info.numVertices, vertexBytes, scratch.positions);
	ReadNormals(frame, scratch);
	const float *p = scratch.positions.data();
	const uint32_t *n = scratch.normals.data();
	for (const FCorner &c : corners)
	{
		const size_t j = c.vertex;
		out->Set(p[3 * j], p[3 * j + 1], p[3 * j + 2], c.u, c.v);
		out->normal = n[j];
		out++;
	}
}

void FDMDModel::BuildVertexBuffer(FModelRenderer *renderer)
{
	const int kind = renderer->RendererKind();
	if (mBuffers[kind] != nullptr || lump < 0) return;
	ReadGeometry();
	const unsigned perFrame = unsigned(corners.size());
	IModelVertexBuffer *buffer = renderer->MakeVertexBuffer(false, info.numFrames == 1);
	mBuffers[kind] = buffer;
	for (int i = 0; i < info.numFrames; i++)
		frames[unsigned(i)].firstVertex = i * int(perFrame);
	framesOnDemand.Start(kind, buffer, unsigned(info.numFrames));
	if (framesOnDemand.OnDemand(kind))
	{
		buffer->ReserveVertices(unsigned(info.numFrames) * perFrame);
		return;
	}
	FModelVertex *vertex = buffer->MapVertices(unsigned(info.numFrames) * perFrame);
	FFrameScratch scratch;
	for (int i = 0; vertex != nullptr && i < info.numFrames; i++)
		UnpackFrame(i, vertex + size_t(i) * perFrame, scratch);
	buffer->UnmapVertices();
}

void FDMDModel::RenderFrame(FModelRenderer *renderer, FGameTexture *skin, int frame, int frame2, double inter,
                            FTranslationHandle translation, const FTexHandle *, const TDynArray<FMatrix4> &,
                            int)
{
	if (frame < 0 || frame2 < 0 || unsigned(frame) >= frames.Size() || unsigned(frame2) >= frames.Size())
		return;
	if (skin == nullptr)
	{
		if (skins.Size() == 0) return;
		skin = ChooseModelSkin(nullptr, nullptr, 0, skins[0]);
		if (skin == nullptr) return;
	}
	const int kind = renderer->RendererKind();
	if (mBuffers[kind] != nullptr && !corners.empty() && framesOnDemand.OnDemand(kind))
	{
		// Kept from draw to draw: a frame's block is some hundreds of kilobytes, which a fresh
		// allocation would have the system zero again for every frame.
		static thread_local FFrameScratch scratch;
		static thread_local std::vector<FModelVertex> block;
		for (const int f : {frame, frame2})
			if (framesOnDemand.Take(kind, unsigned(f)))
			{
				if (block.size() < corners.size()) block.resize(corners.size());
				UnpackFrame(f, block.data(), scratch);
				mBuffers[kind]->WriteVertices(unsigned(frames[unsigned(f)].firstVertex),
				                              unsigned(corners.size()), block.data());
			}
	}
	const int count = info.numLODs > 0 ? detailLevels[0].numTriangles * 3 : 0;
	const TDynArray<FMatrix4> noBones;
	renderer->SetFrameFraction(inter);
	renderer->BindSkin(skin, false, translation);
	renderer->SelectFrames(this, frames[unsigned(frame)].firstVertex, frames[unsigned(frame2)].firstVertex,
	                       count, noBones, -1);
	renderer->DrawVertices(0, count);
	renderer->SetFrameFraction(0.0);
}

void FDMDModel::AddSkins(uint8_t *hitList, const FTexHandle *)
{
	for (const FTexHandle &skin : skins)
		if (skin.texnum > 0) hitList[skin.texnum] |= 2;
}
