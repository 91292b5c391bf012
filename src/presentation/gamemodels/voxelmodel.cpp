// The voxel model: level 0's slabs become the faces their visibility bits show, a run of equal
// colour on a side one face, corners shared through a hash of position and colour.
#include "presentation/gamemodels/voxelmodel.h"

#include <cstring>
#include <vector>

#include "framework/textures/gametexture.h"
#include "framework/textures/palette.h"
#include "framework/textures/texturemanager.h"
#include "simulation/gamedata/actors/voxeldefs.h"

namespace
{
	// 6-bit palette components widened to 8 bits.
	int Widen(int c)
	{
		c &= 63;
		return (c << 2) | (c >> 4);
	}

	class FMeshBuilder
	{
	public:
		FMeshBuilder(const FVoxelMipLevel &level, TDynArray<FModelVertex> &vertices,
		             TDynArray<uint32_t> &indices)
		    : Level(level), Vertices(vertices), Indices(indices)
		{
			Table.assign(1024, -1);
		}

		// Corners as (x, y, z) grid points, listed along one edge and then along the opposite one
		// in the same direction: the triangles (1, 2, 3) and (2, 4, 3) cover the face once.
		void Face(const int (&c)[4][3], int colour)
		{
			uint32_t index[4];
			for (int i = 0; i < 4; i++)
				index[i] = Corner(c[i][0], c[i][1], c[i][2], colour);
			for (int i : {0, 1, 2, 1, 3, 2})
				Indices.Push(index[i]);
		}

	private:
		// All five numbers mixed: the corners of one column differ only in height and colour, and
		// a sum of the coordinates would pile them into one run of the table.
		static size_t Hash(const FModelVertex &v)
		{
			uint64_t h = 0;
			for (float f : {v.x, v.y, v.z, v.u, v.v})
			{
				uint32_t bits;
				memcpy(&bits, &f, 4);
				h = (h ^ bits) * 0x9e3779b97f4a7c15ull;
				h ^= h >> 29;
			}
			return size_t(h);
		}

		uint32_t Corner(int x, int y, int z, int colour)
		{
			FModelVertex v;
			v.Set(float(x - Level.PivotX), float(Level.PivotZ - z), float(Level.PivotY - y),
			      ((colour & 15) + 0.5f) / 16.f, ((colour >> 4) + 0.5f) / 16.f);
			v.normal = 0;
			const size_t mask = Table.size() - 1;
			size_t slot = Hash(v) & mask;
			for (;; slot = (slot + 1) & mask)
			{
				const int found = Table[slot];
				if (found < 0) break;
				const FModelVertex &o = Vertices[unsigned(found)];
				if (o.x == v.x && o.y == v.y && o.z == v.z && o.u == v.u && o.v == v.v)
					return uint32_t(found);
			}
			const unsigned index = Vertices.Push(v);
			Table[slot] = int(index);
			if (Vertices.Size() * 2 > Table.size()) Grow();
			return index;
		}
		void Grow()
		{
			Table.assign(Table.size() * 2, -1);
			const size_t mask = Table.size() - 1;
			for (unsigned i = 0; i < Vertices.Size(); i++)
			{
				const FModelVertex &v = Vertices[i];
				size_t slot = Hash(v) & mask;
				while (Table[slot] >= 0)
					slot = (slot + 1) & mask;
				Table[slot] = int(i);
			}
		}

		const FVoxelMipLevel &Level;
		TDynArray<FModelVertex> &Vertices;
		TDynArray<uint32_t> &Indices;
		std::vector<int> Table;
	};
} // namespace

FVoxelTexture::FVoxelTexture(const FVoxel *voxel) : FImageSource(-1)
{
	Width = 16;
	Height = 16;
	const TDynArray<uint8_t> &palette = voxel->Palette;
	OwnPalette = palette.Size() >= 768;
	for (int i = 0; i < 256; i++)
		Colours[i] = OwnPalette ? 0xff000000u | uint32_t(Widen(palette[unsigned(3 * i)])) << 16 |
		                              uint32_t(Widen(palette[unsigned(3 * i + 1)])) << 8 |
		                              uint32_t(Widen(palette[unsigned(3 * i + 2)]))
		                        : 0u;
}

std::vector<uint8_t> FVoxelTexture::CreatePalettedPixels(int conversion)
{
	// Column by column: colour x + 16 y sits at byte x * 16 + y.
	std::vector<uint8_t> pixels(256);
	for (int i = 0; i < 256; i++)
	{
		int value = i;
		if (OwnPalette)
		{
			const uint32_t c = Colours[i];
			value = conversion == ConvertLuminance
			            ? int((c >> 16) & 255)
			            : GamePalette.BestColor(int((c >> 16) & 255), int((c >> 8) & 255), int(c & 255));
		}
		pixels[size_t((i & 15) * 16 + (i >> 4))] = uint8_t(value);
	}
	return pixels;
}

int FVoxelTexture::CopyPixels(FPixelBuffer &out, int)
{
	if (out.Pixels.size() < 256) out.Pixels.resize(256);
	// The game palette is read at each copy: it may be loaded after the picture is made.
	for (int i = 0; i < 256; i++)
		out.Pixels[size_t(i)] = OwnPalette ? Colours[i] : GamePalette.BaseColors[i] | 0xff000000u;
	return 0;
}

FVoxelModel::FVoxelModel(FVoxel *voxel, bool owning) : mSource(voxel), mOwnsSource(owning) {}

FVoxelModel::~FVoxelModel()
{
	if (mOwnsSource) delete mSource;
}

FTexHandle FVoxelModel::PaletteTexture()
{
	if (mPaletteTexture.texnum < 0)
	{
		auto *texture = new FGameTexture(new FImageTexture(NewImageSource<FVoxelTexture>(mSource)), "");
		texture->UseType = ETextureUse::Override;
		mPaletteTexture = FTexHandle(TexMan.AddGameTexture(texture, false));
	}
	return mPaletteTexture;
}

void FVoxelModel::MakeMesh(TDynArray<FModelVertex> &vertices, TDynArray<uint32_t> &indices) const
{
	if (mSource == nullptr || mSource->NumMips < 1) return;
	const FVoxelMipLevel &level = mSource->Mips[0];
	const TDynArray<uint8_t> &data = level.SlabData;
	if (level.OffsetX.Size() < unsigned(level.SizeX) + 1 ||
	    level.OffsetXY.Size() < unsigned(level.SizeX) * unsigned(level.SizeY + 1))
		return;
	FMeshBuilder mesh(level, vertices, indices);
	for (int x = 0; x < level.SizeX; x++)
		for (int y = 0; y < level.SizeY; y++)
		{
			const size_t cell = size_t(x) * size_t(level.SizeY + 1) + size_t(y);
			size_t at = size_t(level.OffsetX[unsigned(x)]) + level.OffsetXY[unsigned(cell)];
			const size_t end = std::min(
			    size_t(level.OffsetX[unsigned(x)]) + level.OffsetXY[unsigned(cell + 1)], size_t(data.Size()));
			// Each slab: top, length, visible faces, then a colour per cube; one that would run
			// past its cell ends the cell.
			while (at + 3 <= end && at + 3 + data[unsigned(at + 1)] <= end)
			{
				const int ztop = data[unsigned(at)], zleng = data[unsigned(at + 1)],
				          cull = data[unsigned(at + 2)];
				const uint8_t *colours = &data[unsigned(at + 3)];
				at += 3 + size_t(zleng);
				if (zleng == 0) continue;
				if (cull & 0x10)
					mesh.Face({{x, y, ztop}, {x + 1, y, ztop}, {x, y + 1, ztop}, {x + 1, y + 1, ztop}},
					          colours[0]);
				for (int z0 = 0; z0 < zleng;)
				{
					int z1 = z0 + 1;
					while (z1 < zleng && colours[z1] == colours[z0])
						z1++;
					const int a = ztop + z0, b = ztop + z1, k = colours[z0];
					if (cull & 1) mesh.Face({{x, y, a}, {x, y + 1, a}, {x, y, b}, {x, y + 1, b}}, k);
					if (cull & 2)
						mesh.Face({{x + 1, y + 1, a}, {x + 1, y, a}, {x + 1, y + 1, b}, {x + 1, y, b}}, k);
					if (cull & 4) mesh.Face({{x + 1, y, a}, {x, y, a}, {x + 1, y, b}, {x, y, b}}, k);
					if (cull & 8)
						mesh.Face({{x, y + 1, a}, {x + 1, y + 1, a}, {x, y + 1, b}, {x + 1, y + 1, b}}, k);
					z0 = z1;
				}
				if (cull & 0x20)
				{
					const int zb = ztop + zleng;
					mesh.Face({{x + 1, y, zb}, {x, y, zb}, {x + 1, y + 1, zb}, {x, y + 1, zb}},
					          colours[zleng - 1]);
				}
			}
		}
}

void FVoxelModel::BuildVertexBuffer(FModelRenderer *renderer)
{
	const int kind = renderer->RendererKind();
	if (mBuffers[kind] != nullptr) return;
	TDynArray<FModelVertex> vertices;
	TDynArray<uint32_t> indices;
	MakeMesh(vertices, indices);
	IModelVertexBuffer *buffer = renderer->MakeVertexBuffer(true, true);
	mBuffers[kind] = buffer;
	FModelVertex *vertex = buffer->MapVertices(vertices.Size());
	if (vertices.Size() != 0) memcpy(vertex, &vertices[0], vertices.Size() * sizeof(FModelVertex));
	buffer->UnmapVertices();
	uint32_t *index = buffer->MapIndices(indices.Size());
	if (indices.Size() != 0) memcpy(index, &indices[0], indices.Size() * sizeof(uint32_t));
	buffer->UnmapIndices();
	mIndexCount = int(indices.Size());
}

void FVoxelModel::RenderFrame(FModelRenderer *renderer, FGameTexture *skin, int, int, double,
                              FTranslationHandle translation, const FTexHandle *, const TDynArray<FMatrix4> &,
                              int)
{
	// Without a skin of the caller's the voxel's own colours show.
	if (skin == nullptr) skin = ChooseModelSkin(nullptr, nullptr, 0, PaletteTexture());
	if (skin == nullptr) return;
	const TDynArray<FMatrix4> noBones;
	renderer->BindSkin(skin, true, translation);
	renderer->SelectFrames(this, 0, 0, 0, noBones, -1);
	renderer->DrawIndexed(mIndexCount, 0);
}

void FVoxelModel::AddSkins(uint8_t *hitList, const FTexHandle *)
{
	const FTexHandle texture = PaletteTexture();
	if (texture.texnum > 0) hitList[texture.texnum] |= 2;
}
