// The draw recorder: draws filed by their complete state, in key order.
#include "framework/rendering/meshbuilder.h"

#include <algorithm>

namespace
{
	constexpr float Identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

	// The material's four leading 32-bit fields as the key orders them.
	void MaterialFields(const DrawMaterial &material, uintptr_t &pointer, int32_t fields[3])
	{
		pointer = reinterpret_cast<uintptr_t>(material.Material);
		fields[0] = material.ClampMode;
		fields[1] = material.Translation;
		fields[2] = MeshBuilder::OverrideShaderOf(material);
	}
} // namespace

bool MeshBuilderKey::operator<(const MeshBuilderKey &other) const
{
	uintptr_t a, b;
	int32_t fa[3], fb[3];
	MaterialFields(Material, a, fa);
	MaterialFields(other.Material, b, fb);
	if (a != b) return a < b;
	for (int i = 0; i < 3; i++)
	{
		if (fa[i] != fb[i]) return fa[i] < fb[i];
	}
	if (const int c = std::memcmp(&Pipeline, &other.Pipeline, sizeof(Pipeline))) return c < 0;
	if (const int c = std::memcmp(TextureMatrix, other.TextureMatrix, sizeof(TextureMatrix))) return c < 0;
	if (const int c = std::memcmp(&Uniforms, &other.Uniforms, sizeof(Uniforms))) return c < 0;
	// The material's remaining bytes last, so that no two unequal keys compare equal.
	return std::memcmp(&Material, &other.Material, sizeof(Material)) < 0;
}

MeshBuilder::MeshBuilder()
{
	std::copy(std::begin(Identity), std::end(Identity), TextureMatrix);
}

int MeshBuilder::OverrideShaderOf(const DrawMaterial &material)
{
	int32_t shader;
	std::memcpy(&shader, material.StateBytes, sizeof(shader));
	return shader;
}

void MeshBuilder::ClearDraws()
{
	Draws.clear();
	Vertices.clear();
	Indexes.clear();
	Current = nullptr;
}

MeshBuilderKey MeshBuilder::CurrentKey() const
{
	MeshBuilderKey key;
	std::memset(static_cast<void *>(&key), 0, sizeof(key));
	MeshBuilderPipeline &p = key.Pipeline;
	p.RenderStyle = GetRenderStyleWord();
	p.SpecialEffect = mSpecialEffect;
	p.TextureEnabled = (mFlags & TextureEnabledFlag) != 0;
	p.DepthFunc = DepthFunc;
	p.FogEnabled = mFogEnabled;
	p.ColorMaskOff = 0;
	p.BrightmapEnabled = (mFlags & BrightmapEnabledFlag) != 0;
	p.TextureMode = mTextureMode;
	p.TextureModeFlags = mTextureModeFlags;
	p.TextureClamp = mTextureClamp;
	std::memcpy(&key.Uniforms, &mSurfaceUniforms, sizeof(key.Uniforms));
	// Written field by field into the zeroed record: its padding stays zero.
	key.Material.Material = mMaterial.mMaterial;
	key.Material.ClampMode = mMaterial.mClampMode;
	key.Material.Translation = mMaterial.mTranslation;
	const int32_t shader = mMaterial.mOverrideShader;
	std::memcpy(key.Material.StateBytes, &shader, sizeof(shader));
	std::memcpy(key.TextureMatrix, TextureMatrix, sizeof(TextureMatrix));
	return key;
}

std::pair<FlatVertex *, unsigned int> MeshBuilder::AllocVertices(unsigned int count)
{
	const size_t first = Vertices.size();
	Vertices.resize(first + count);
	return {Vertices.data() + first, unsigned(first)};
}

void MeshBuilder::UploadFlatBuffers(const std::vector<FlatVertex> &vertices,
                                    const std::vector<uint32_t> &indices)
{
	Vertices = vertices;
	Indexes.assign(indices.begin(), indices.end());
}

void MeshBuilder::SetTextureMatrix(const float *matrix)
{
	std::copy(matrix, matrix + 16, TextureMatrix);
}

bool MeshBuilder::SetDepthClamp(bool on)
{
	const bool previous = DepthClamp;
	DepthClamp = on;
	return previous;
}

MeshBuilderDraws &MeshBuilder::Apply(bool apply)
{
	// A draw that does not apply goes with the last applied state; the first after clearing has
	// none to go with and applies its own.
	if (apply || Current == nullptr) Current = &Draws[CurrentKey()];
	return *Current;
}

void MeshBuilder::Draw(int drawType, int index, int count, bool apply)
{
	Apply(apply).Draws.push_back({drawType, index, count, -1});
}

void MeshBuilder::DrawIndexed(int drawType, int index, int count, bool apply)
{
	Apply(apply).IndexedDraws.push_back({drawType, index, count, -1});
}
