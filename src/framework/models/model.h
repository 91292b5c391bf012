// The model interface every format implements, the vertex record handed to the renderer, the
// renderer's side of a draw, and the skin look-ups the formats share. The model list that loads
// them is the game's (presentation/gamemodels/modellist.h).
#pragma once

#include <cstdint>
#include <vector>

#include "framework/scriptruntime/objects/serializer.h"
#include "framework/utility/fstring.h"
#include "framework/utility/matrix.h"
#include "framework/utility/name.h"
#include "framework/utility/dynarray.h"

class DBoneComponents;
struct FJointPose;
struct FModelFrameInfo;
class FGameTexture;
class FModel;

// One vertex of a model vertex buffer: a hardware vertex format, 44 bytes at fixed offsets.
struct FModelVertex
{
	float x, y, z, w; // position in model space, y up; w is always -1
	float u, v;
	uint32_t normal; // three signed 10-bit components: x bits 0-9, y 10-19, z 20-29
	float extraU, extraV;
	uint8_t boneIndices[4];
	uint8_t boneWeights[4];

	void Set(float px, float py, float pz, float pu, float pv)
	{
		x = px;
		y = py;
		z = pz;
		w = -1.f;
		u = pu;
		v = pv;
		extraU = extraV = 0;
		for (int i = 0; i < 4; i++)
			boneIndices[i] = boneWeights[i] = 0;
	}
	void SetNormal(float nx, float ny, float nz) { normal = PackNormal(nx, ny, nz); }
	static uint32_t PackComponent(float n)
	{
		// Clamped before the conversion, which is the same for every number in range and keeps
		// the infinities and not-a-numbers a file may give defined (the latter become 0).
		const float scaled = n * 512.f;
		const int value = scaled >= 511.f    ? 511
		                  : scaled <= -512.f ? -512
		                  : scaled == scaled ? int(scaled)
		                                     : 0;
		return uint32_t(value) & 0x3ff;
	}
	static uint32_t PackNormal(float nx, float ny, float nz)
	{
		return PackComponent(nx) | (PackComponent(ny) << 10) | (PackComponent(nz) << 20);
	}
};
static_assert(sizeof(FModelVertex) == 44);

// A renderer's buffer for one model's vertices (all frames, frame after frame) and indices.
class IModelVertexBuffer
{
public:
	virtual ~IModelVertexBuffer() = default;
	virtual FModelVertex *MapVertices(unsigned count) = 0;
	virtual void UnmapVertices() = 0;
	// Null when the buffer was made without indices.
	virtual uint32_t *MapIndices(unsigned count) = 0;
	virtual void UnmapIndices() = 0;
	// A buffer that can take a block of vertices after it was made answers true: a model of many
	// frames then only makes room for them all at the build (ReserveVertices) and writes a
	// frame's block when a draw first asks for that frame (WriteVertices), so that a load costs
	// one frame's unpacking and not every frame's. Other buffers get every frame at the build,
	// through MapVertices.
	virtual bool TakesFramesOnDemand() { return false; }
	virtual void ReserveVertices(unsigned count) { (void)count; }
	// `count` vertices from vertex `first` on, inside the room reserved.
	virtual void WriteVertices(unsigned first, unsigned count, const FModelVertex *vertices)
	{
		(void)first, (void)count, (void)vertices;
	}
};

// Which frames of a vertex-animated model have reached each renderer kind's buffer when that
// buffer takes its frames on demand; a kind with no record takes (or took) them all at the build.
class FFramesOnDemand
{
public:
	// A new buffer of kind `kind`: no frame written yet when it takes them on demand.
	void Start(int kind, IModelVertexBuffer *buffer, unsigned frames)
	{
		Written[kind].assign(buffer->TakesFramesOnDemand() ? frames : 0, false);
	}
	bool OnDemand(int kind) const { return !Written[kind].empty(); }
	// True once for each frame of a kind that takes frames on demand: the frame to write now.
	bool Take(int kind, unsigned frame)
	{
		std::vector<bool> &written = Written[kind];
		if (frame >= written.size() || written[frame]) return false;
		written[frame] = true;
		return true;
	}

private:
	std::vector<bool> Written[3];
};

// One draw of models, made by the renderer that draws them.
class FModelRenderer
{
public:
	virtual ~FModelRenderer() = default;
	// The slot of FModel::mBuffers this renderer's buffers go in (0, 1 or 2).
	virtual int RendererKind() = 0;
	virtual void StartActorDraw(int renderStyle, int modelFlags, const FMatrix4 &objectToWorld,
	                            bool mirrored) = 0;
	virtual void FinishActorDraw(int renderStyle, int modelFlags) = 0;
	virtual IModelVertexBuffer *MakeVertexBuffer(bool needIndex, bool singleFrame) = 0;
	virtual FMatrix4 InverseViewMatrix() = 0;
	virtual void StartWeaponDraw(int renderStyle, const FMatrix4 &objectToWorld, bool mirrored,
	                             int modelFlags) = 0;
	virtual void FinishWeaponDraw(int renderStyle, int modelFlags) = 0;
	virtual void SetFrameFraction(double fraction) = 0;
	virtual void BindSkin(FGameTexture *skin, bool clampNoFilter, FTranslationHandle translation) = 0;
	virtual void DrawVertices(int start, int count) = 0;
	virtual void DrawIndexed(int numIndices, int byteOffset) = 0;
	// Chooses the model's buffer for this renderer and the two frame blocks to interpolate
	// between; with boneStart below 0 it uploads the bones and answers where they went.
	virtual int SelectFrames(FModel *model, int frame1Start, int frame2Start, int vertexCount,
	                         const TDynArray<FMatrix4> &bones, int boneStart)
	{
		(void)model, (void)frame1Start, (void)frame2Start, (void)vertexCount, (void)bones, (void)boneStart;
		return -1;
	}
};

class FModel
{
public:
	FModel() = default;
	FModel(const FModel &) = delete;
	FModel &operator=(const FModel &) = delete;
	virtual ~FModel();

	// Reads the format's names, frames and skins from the whole lump; false refuses the file.
	virtual bool Load(const char *path, int lump, const char *buffer, int length) = 0;
	virtual int FindFrame(const char *name, bool nodefault = false) = 0;
	virtual int FindFirstFrame(FName) { return -1; }
	virtual int FindLastFrame(FName) { return -1; }
	virtual double FindFramerate(FName) { return -1.0; }
	// Draws frame `frame` blended towards `frame2` by `inter`; `surfaceSkins` (may be null) holds
	// 32 per-surface skins, 0 or less for none. Frames outside the model draw nothing.
	virtual void RenderFrame(FModelRenderer *renderer, FGameTexture *skin, int frame, int frame2,
	                         double inter, FTranslationHandle translation, const FTexHandle *surfaceSkins,
	                         const TDynArray<FMatrix4> &bones, int boneStart) = 0;
	// Reads the geometry again and fills the renderer's buffer, once per renderer kind.
	virtual void BuildVertexBuffer(FModelRenderer *renderer) = 0;
	// Marks every skin the model draws with (value 2 in the texture's byte of `hitList`).
	virtual void AddSkins(uint8_t *hitList, const FTexHandle *surfaceSkins) = 0;
	virtual float GetStretchFactor(float) { return 1.f; }
	// Skeletal formats only: the joint poses of every frame, and the bone matrices of the
	// position `inter` from frame1 towards frame2 (-1: frame1 alone) in the poses `anim` (the
	// model's own when null), kept in slot `index` of `bones` (null: worked out afresh). Empty for
	// the other formats.
	// With `prev` (may be null) and `blend` above 0, the pose is the previous animation's (its
	// frame position, or the pose precalculated when it was left) blended towards this one's.
	virtual const TDynArray<FJointPose> *AttachAnimationData() { return nullptr; }
	virtual TDynArray<FMatrix4> CalculateBones(int frame1, int frame2, float inter,
	                                           const TDynArray<FJointPose> *anim, DBoneComponents *bones,
	                                           int index, const FModelFrameInfo *prev = nullptr,
	                                           float blend = -1)
	{
		(void)frame1, (void)frame2, (void)inter, (void)anim, (void)bones, (void)index, (void)prev,
		    (void)blend;
		return {};
	}
	// The pose of every joint that CalculateBones would pose (without its frame clamping) into
	// `out` as a precalculated frame record owning its array; false, `out` untouched, for the
	// other formats.
	virtual bool CalculateBlendedPose(const FModelFrameInfo &prev, int frame1, int frame2, float inter,
	                                  const TDynArray<FJointPose> *anim, float blend, FModelFrameInfo &out)
	{
		(void)prev, (void)frame1, (void)frame2, (void)inter, (void)anim, (void)blend, (void)out;
		return false;
	}

	void DestroyVertexBuffers();

	FString mFullName;
	FString mDirectory;
	FString mBaseName;
	void *mAttachedFrame = nullptr;
	IModelVertexBuffer *mBuffers[3] = {};
};

// The texture id of a skin path + name; a missing file is looked for as PNG, JPG, TGA and PCX
// and the one loaded last wins. -1 when there is none.
FTexHandle LoadModelSkin(const char *path, const char *name);
// The skin a surface draws with: the call's skin, else the surface skin, else its own; null when
// that id names no texture.
FGameTexture *ChooseModelSkin(FGameTexture *skin, const FTexHandle *surfaceSkins, int surface,
                              FTexHandle own);
