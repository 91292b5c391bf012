// The Quake III model reader. Load checks every count and offset against the file and keeps the
// file's bytes, so that the unpacking of a frame never leaves them; the file's z axis becomes y.
// A frame is unpacked at the build for a buffer that must be filled at once, else when a draw
// first asks for it.
#include "framework/models/md3model.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "framework/filesystem/filesystem.h"
#include "framework/utility/files.h"
#include "framework/utility/printf.h"

namespace
{
	constexpr int64_t HeaderSize = 108, FrameSize = 56, SurfaceHeaderSize = 108, ShaderSize = 68;
	// More vertices (or indices) than this for the whole model are refused; no model drawn in a
	// game nears it.
	constexpr int64_t MaxBufferVertices = int64_t(1) << 24;
	// Shader names over the whole model: the format's own limits are 32 surfaces of 256 shaders.
	// Surfaces may share one shader table, so a small file could otherwise name 10^8 skins.
	constexpr int64_t MaxModelSkins = 32 * 256;

	int32_t Int32At(const uint8_t *p)
	{
		return int32_t(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24);
	}
	int16_t Int16At(const uint8_t *p)
	{
		return int16_t(uint16_t(p[0] | p[1] << 8));
	}
	float FloatAt(const uint8_t *p)
	{
		const uint32_t bits = uint32_t(Int32At(p));
		float f;
		memcpy(&f, &bits, 4);
		return f;
	}
	// Whether count records of `size` bytes from `offset` lie inside a file of `length` bytes.
	bool Inside(int64_t offset, int64_t count, int64_t size, int64_t length)
	{
		return offset >= 0 && count >= 0 && offset <= length && count * size <= length - offset;
	}
} // namespace

bool FMD3Model::Load(const char *path, int lumpnum, const char *buffer, int length)
{
	const auto *bytes = reinterpret_cast<const uint8_t *>(buffer);
	const auto refuse = [&]
	{
		Printf("LoadModel: MD3 model '%s' points outside its file\n", fileSystem.GetLumpFullName(lumpnum));
		return false;
	};
	if (length < HeaderSize) return refuse();
	const int32_t numFrames = Int32At(bytes + 76), numSurfaces = Int32At(bytes + 84);
	const int32_t ofsFrames = Int32At(bytes + 92), ofsSurfaces = Int32At(bytes + 100);
	if (!Inside(ofsFrames, numFrames, FrameSize, length) || numSurfaces < 0) return refuse();
	for (int i = 0; i < numFrames; i++)
	{
		char name[16] = {};
		memcpy(name, bytes + ofsFrames + i * FrameSize + 40, 15);
		Frames.Push(FString(name));
	}
	int64_t start = ofsSurfaces, vertices = 0, indices = 0, skins = 0;
	for (int s = 0; s < numSurfaces; s++)
	{
		if (!Inside(start, 1, SurfaceHeaderSize, length)) return refuse();
		const uint8_t *h = bytes + start;
		FSurface surface;
		surface.numSkins = Int32At(h + 76);
		surface.numVertices = Int32At(h + 80);
		surface.numTriangles = Int32At(h + 84);
		surface.ofsTriangles = start + Int32At(h + 88);
		const int64_t ofsShaders = start + Int32At(h + 92);
		surface.ofsST = start + Int32At(h + 96);
		surface.ofsXYZNormal = start + Int32At(h + 100);
		const int64_t ofsEnd = Int32At(h + 104);
		if (!Inside(ofsShaders, surface.numSkins, ShaderSize, length) ||
		    !Inside(surface.ofsTriangles, surface.numTriangles, 12, length) ||
		    !Inside(surface.ofsST, surface.numVertices, 8, length) ||
		    !Inside(surface.ofsXYZNormal, int64_t(surface.numVertices) * numFrames, 8, length))
			return refuse();
		// Surfaces may share their bytes, so the file's length bounds each one but not their sum:
		// a few thousand surfaces over the same megabyte would ask for more vertices than the
		// buffer's 32-bit counts hold.
		vertices += int64_t(surface.numVertices) * numFrames;
		indices += int64_t(surface.numTriangles) * 3;
		if (vertices > MaxBufferVertices || indices > MaxBufferVertices)
		{
			Printf("LoadModel: MD3 model '%s' is too large\n", fileSystem.GetLumpFullName(lumpnum));
			return false;
		}
		skins += surface.numSkins;
		if (skins > MaxModelSkins)
		{
			Printf("LoadModel: MD3 model '%s' names more than %d skins\n",
			       fileSystem.GetLumpFullName(lumpnum), int(MaxModelSkins));
			return false;
		}
		// Triangles name vertices of their own surface; checked here so the build can trust them.
		for (int t = 0; t < surface.numTriangles * 3; t++)
		{
			const int32_t index = Int32At(bytes + surface.ofsTriangles + 4 * t);
			if (index < 0 || index >= surface.numVertices) return refuse();
		}
		for (int k = 0; k < surface.numSkins; k++)
		{
			// The rewrite of backslashes works on a copy: the buffer may be the file system's.
			char name[65] = {};
			memcpy(name, bytes + ofsShaders + k * ShaderSize, 64);
			for (char &c : name)
				if (c == '\\') c = '/';
			FTexHandle skin = LoadModelSkin("", name);
			if (skin.texnum <= 0) skin = LoadModelSkin(path, name);
			surface.Skins.Push(skin);
		}
		Surfaces.Push(surface);
		// A surface whose end does not move on would be read again without end.
		if (ofsEnd <= 0 && s + 1 < numSurfaces) return refuse();
		start += ofsEnd;
	}
	file = FileData(bytes, size_t(length));
	lump = lumpnum;
	return true;
}

int FMD3Model::FindFrame(const char *name, bool)
{
	for (unsigned i = 0; i < Frames.Size(); i++)
		if (Frames[i].CompareNoCase(name) == 0) return int(i);
	return -1;
}

void FMD3Model::UnpackFrame(const FSurface &s, int frame, FModelVertex *out) const
{
	// The normal's two angles are 8-bit steps of 2 pi / 256: their sines and cosines, once.
	static const struct FAngleTable
	{
		double sine[256], cosine[256];
		FAngleTable()
		{
			for (int i = 0; i < 256; i++)
			{
				sine[i] = sin(i * (2 * M_PI / 256));
				cosine[i] = cos(i * (2 * M_PI / 256));
			}
		}
	} angles;
	const uint8_t *v = file.bytes() + s.ofsXYZNormal + 8 * int64_t(frame) * s.numVertices;
	const uint8_t *st = file.bytes() + s.ofsST;
	for (int l = 0; l < s.numVertices; l++, v += 8, st += 8, out++)
	{
		const int a = v[7], b = v[6];
		out->Set(Int16At(v) / 64.f, Int16At(v + 4) / 64.f, Int16At(v + 2) / 64.f, FloatAt(st),
		         FloatAt(st + 4));
		out->SetNormal(float(angles.cosine[a] * angles.sine[b]), float(angles.cosine[b]),
		               float(angles.sine[a] * angles.sine[b]));
	}
}

void FMD3Model::BuildVertexBuffer(FModelRenderer *renderer)
{
	const int kind = renderer->RendererKind();
	if (mBuffers[kind] != nullptr || lump < 0) return;
	const uint8_t *bytes = file.bytes();
	const int numFrames = int(Frames.Size());
	unsigned vertices = 0, indices = 0;
	for (FSurface &s : Surfaces)
	{
		s.firstVertex = int(vertices);
		s.firstIndex = int(indices);
		vertices += unsigned(s.numVertices) * unsigned(numFrames);
		indices += unsigned(s.numTriangles) * 3;
	}
	IModelVertexBuffer *buffer = renderer->MakeVertexBuffer(true, numFrames == 1);
	mBuffers[kind] = buffer;
	framesOnDemand.Start(kind, buffer, unsigned(numFrames));
	if (framesOnDemand.OnDemand(kind))
		buffer->ReserveVertices(vertices);
	else if (FModelVertex *vertex = buffer->MapVertices(vertices); vertex != nullptr)
		for (const FSurface &s : Surfaces)
			for (int f = 0; f < numFrames; f++)
				UnpackFrame(s, f, vertex + s.firstVertex + size_t(f) * size_t(s.numVertices));
	if (!framesOnDemand.OnDemand(kind)) buffer->UnmapVertices();
	if (uint32_t *index = buffer->MapIndices(indices); index != nullptr)
		for (const FSurface &s : Surfaces)
			for (int t = 0; t < s.numTriangles * 3; t++)
				index[size_t(s.firstIndex) + size_t(t)] = uint32_t(Int32At(bytes + s.ofsTriangles + 4 * t));
	buffer->UnmapIndices();
}

void FMD3Model::RenderFrame(FModelRenderer *renderer, FGameTexture *skin, int frame, int frame2, double inter,
                            FTranslationHandle translation, const FTexHandle *surfaceSkins,
                            const TDynArray<FMatrix4> &, int)
{
	if (unsigned(frame) >= Frames.Size() || unsigned(frame2) >= Frames.Size()) return;
	const int kind = renderer->RendererKind();
	if (mBuffers[kind] != nullptr && framesOnDemand.OnDemand(kind))
	{
		// Kept from draw to draw, which spares a fresh allocation the system zeroes each time.
		static thread_local std::vector<FModelVertex> block;
		for (const int f : {frame, frame2})
			if (framesOnDemand.Take(kind, unsigned(f)))
				for (const FSurface &s : Surfaces)
				{
					if (s.numVertices == 0) continue;
					if (block.size() < size_t(s.numVertices)) block.resize(size_t(s.numVertices));
					UnpackFrame(s, f, block.data());
					mBuffers[kind]->WriteVertices(unsigned(s.firstVertex + f * s.numVertices),
					                              unsigned(s.numVertices), block.data());
				}
	}
	renderer->SetFrameFraction(inter);
	const TDynArray<FMatrix4> noBones;
	for (unsigned i = 0; i < Surfaces.Size(); i++)
	{
		const FSurface &s = Surfaces[i];
		const FTexHandle own = s.numSkins != 0 ? s.Skins[0] : FTexHandle(0);
		FGameTexture *texture = ChooseModelSkin(skin, surfaceSkins, int(i), own);
		if (texture == nullptr) continue;
		renderer->BindSkin(texture, false, translation);
		renderer->SelectFrames(this, s.firstVertex + frame * s.numVertices,
		                       s.firstVertex + frame2 * s.numVertices, s.numVertices, noBones, -1);
		renderer->DrawIndexed(s.numTriangles * 3, s.firstIndex * 4);
	}
	renderer->SetFrameFraction(0.0);
}

void FMD3Model::AddSkins(uint8_t *hitList, const FTexHandle *surfaceSkins)
{
	for (unsigned i = 0; i < Surfaces.Size(); i++)
	{
		if (surfaceSkins != nullptr && i < 32 && surfaceSkins[i].texnum > 0)
			hitList[surfaceSkins[i].texnum] |= 2;
		for (const FTexHandle &skin : Surfaces[i].Skins)
			if (skin.texnum > 0) hitList[skin.texnum] |= 2;
	}
}
