// FRenderState: the state a renderer sets before each draw (colours, texture, fog, render style,
// depth and stencil, culling, scissor, viewport, matrices, lights) and the draw operations a
// render back end implements. The plain fields are read and written directly by the back end;
// the uniform records (surface uniforms, viewpoint, flat vertex) are copied to the GPU as they
// stand, so their layouts are those of the scene shaders.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "framework/drawing2d/drawlist2d.h"
#include "framework/rendering/buffers.h"
#include "framework/scriptruntime/objects/serializer.h"

class FMaterial;

// One streamed or static flat vertex: position, the lightmap page the last two floats (the
// lightmap coordinates) sample (-1 for none), and texture coordinates.
struct FlatVertex
{
	float x, y, z, w;
	float u, v;
	float lu, lv;

	void Set(float xx, float zz, float yy, float uu, float vv)
	{
		x = xx;
		y = yy;
		z = zz;
		w = -1.0f;
		u = uu;
		v = vv;
		lu = 0.0f;
		lv = 0.0f;
	}
};
static_assert(sizeof(FlatVertex) == 32);

// The per-draw uniform record, 384 bytes, streamed for every Apply.
struct SurfaceUniforms
{
	// Multiplied into the texels: white leaves them as they stand.
	float ObjectColor[4] = {1.0f, 1.0f, 1.0f, 1.0f};
	float ObjectColor2[4];
	float DynLightColor[4];
	float AddColor[4];
	float TextureAddColor[4];
	float TextureModulateColor[4];
	float TextureBlendColor[4];
	float FogColor[4];
	float DesaturationFactor;
	float InterpolationFactor;
	float Timer;
	int32_t UseVertexData;
	float VertexColor[4];
	float VertexNormal[4];
	float GlowTopPlane[4];
	float GlowTopColor[4];
	float GlowBottomPlane[4];
	float GlowBottomColor[4];
	float GradientTopPlane[4];
	float GradientBottomPlane[4];
	float SplitTopPlane[4];
	float SplitBottomPlane[4];
	float DetailParms[4];
	float NpotEmulation[4];
	float SpecularMaterial[2];
	float LightLevel;
	float FogDensity;
	float LightFactor;
	float LightDist;
	float AlphaThreshold;
	int32_t TextureIndex;
	float DepthFadeThreshold;
	float Padding;
	// The heights a draw is cut to (low, high); a low not under the high cuts nothing, as the
	// all-zero reset does.
	float ClipSplit[2];
};
static_assert(sizeof(SurfaceUniforms) == 384);

// The viewpoint block, 260 bytes, uploaded unchanged by UploadViewpoint.
struct ViewpointUniforms
{
	float ProjectionMatrix[16];
	float ViewMatrix[16];
	float NormalViewMatrix[16];
	float CameraPos[4];
	float GlobVis;             // 208
	float ViewHeight;          // 212
	float ClipHeight;          // 216
	float ClipLineDx;          // 220: the clip line's delta, beside its start
	float ClipLine[2];         // 224
	float ClipHeightDirection; // 232
	int32_t PalLightLevels;    // 236
	int32_t ViewOffsetX;       // 240
	int32_t ViewOffsetY;       // 244
	int32_t LightTileWidth;    // 248
	int32_t ShadowmapFilter;   // 252
	float ClipLineDy;          // 256
};
static_assert(sizeof(ViewpointUniforms) == 260);

// The dynamic lights of one draw: three lists of vec4s, four vec4s per light.
struct FDynLightData
{
	std::vector<float> arrays[3];
	void Clear()
	{
		for (auto &a : arrays)
			a.clear();
	}
};

// Texture modes beyond the 2D list's (normal, stencil, opaque, inverse, alpha texture, invert
// opaque).
enum ETexModeExtra : int
{
	TM_CLAMPY = 5,
	TM_FOGLAYER = 7,
};

// Clear targets.
enum : int
{
	CT_Depth = 1,
	CT_Stencil = 2,
	CT_Color = 4,
};

// Draw types.
enum : int
{
	DT_Points = 0,
	DT_Lines = 1,
	DT_Triangles = 2,
	DT_TriangleFan = 3,
	DT_TriangleStrip = 4,
};

// Depth functions, stencil operations and cull modes.
enum : int
{
	DF_Less = 0,
	DF_LEqual = 1,
	DF_Always = 2,
	SOP_Keep = 0,
	SOP_Increment = 1,
	SOP_Decrement = 2,
	Cull_None = 0,
	Cull_CCW = 1,
	Cull_CW = 2,
};

struct FMaterialState
{
	FMaterial *mMaterial = nullptr;
	int mClampMode = 0;
	int mTranslation = 0;
	int mOverrideShader = -1;
	bool mChanged = false;

	void Reset()
	{
		mMaterial = nullptr;
		mClampMode = 0;
		mTranslation = 0;
		mOverrideShader = -1;
		mChanged = false;
	}
};

struct FDepthBiasState
{
	float mFactor = 0.0f;
	float mUnits = 0.0f;
	bool mChanged = false;
};

class FRenderState
{
public:
	// Bits of mFlags.
	static constexpr uint8_t TextureEnabledFlag = 1;
	static constexpr uint8_t SplitPlanesEnabledFlag = 8;
	static constexpr uint8_t BrightmapEnabledFlag = 16;
	// Bits of mTextureModeFlags.
	static constexpr int TEXF_Brightmap = 0x10000;
	static constexpr int TEXF_Detailmap = 0x20000;
	static constexpr int TEXF_Glowmap = 0x40000;
	static constexpr int TEXF_ClampY = 0x80000;

	// A render state may be deleted through this interface (the tests' recording states are).
	virtual ~FRenderState() = default;

	// The reset values of every field.
	void Reset();

	// The surface colour (components 0 to 1).
	void SetColor(float r, float g, float b, float a = 1.0f)
	{
		mSurfaceUniforms.VertexColor[0] = r;
		mSurfaceUniforms.VertexColor[1] = g;
		mSurfaceUniforms.VertexColor[2] = b;
		mSurfaceUniforms.VertexColor[3] = a;
	}
	void SetTextureMode(int mode) { mTextureMode = mode; }
	void EnableTexture(bool on)
	{
		mFlags = uint8_t(on ? (mFlags | TextureEnabledFlag) : (mFlags & ~TextureEnabledFlag));
	}
	void EnableBrightmap(bool on)
	{
		mFlags = uint8_t(on ? (mFlags | BrightmapEnabledFlag) : (mFlags & ~BrightmapEnabledFlag));
	}
	// The planes a draw is cut to (packed as the scene shader reads them: normal x, normal y,
	// inverse of the vertical component, d): what lies above the top one or on or below the
	// bottom one is not drawn, so bands that share a plane meet without a gap or an overlap.
	// All zero, the shader cuts nothing.
	void LoadBandPlanes(const float top[4], const float bottom[4])
	{
		std::memcpy(mSurfaceUniforms.SplitTopPlane, top, sizeof(mSurfaceUniforms.SplitTopPlane));
		std::memcpy(mSurfaceUniforms.SplitBottomPlane, bottom, sizeof(mSurfaceUniforms.SplitBottomPlane));
		mFlags |= SplitPlanesEnabledFlag;
	}
	void DisableSplitPlanes()
	{
		if (!(mFlags & SplitPlanesEnabledFlag)) return;
		std::memset(mSurfaceUniforms.SplitTopPlane, 0, sizeof(mSurfaceUniforms.SplitTopPlane));
		std::memset(mSurfaceUniforms.SplitBottomPlane, 0, sizeof(mSurfaceUniforms.SplitBottomPlane));
		mFlags &= uint8_t(~SplitPlanesEnabledFlag);
	}
	// What lies below `low` or above `high` is not drawn: the see-through sort's cut of an item
	// to its side of a plane. Cleared, nothing is cut.
	void SetClipSplit(float low, float high)
	{
		mSurfaceUniforms.ClipSplit[0] = low;
		mSurfaceUniforms.ClipSplit[1] = high;
	}
	void ClearClipSplit() { mSurfaceUniforms.ClipSplit[0] = mSurfaceUniforms.ClipSplit[1] = 0.0f; }
	void AlphaFunc(float threshold) { mSurfaceUniforms.AlphaThreshold = threshold; }
	void SetRenderStyle(FBlendStyle style) { mRenderStyle = style; }
	void SetRenderStyle(uint32_t style)
	{
		mRenderStyle.BlendOp = uint8_t(style);
		mRenderStyle.SrcAlpha = uint8_t(style >> 8);
		mRenderStyle.DestAlpha = uint8_t(style >> 16);
		mRenderStyle.Flags = uint8_t(style >> 24);
	}
	// The style as one little-endian word.
	uint32_t GetRenderStyleWord() const
	{
		return uint32_t(mRenderStyle.BlendOp) | (uint32_t(mRenderStyle.SrcAlpha) << 8) |
		       (uint32_t(mRenderStyle.DestAlpha) << 16) | (uint32_t(mRenderStyle.Flags) << 24);
	}
	void SetMaterial(FMaterial *material, int clampMode, int translation, int overrideShader = -1)
	{
		mMaterial.mMaterial = material;
		mMaterial.mClampMode = clampMode;
		mMaterial.mTranslation = translation;
		mMaterial.mOverrideShader = overrideShader;
		mMaterial.mChanged = true;
	}
	// Only a bias that differs is marked for the back end to send again: the portal and mesh
	// passes set the same one for every surface.
	void SetDepthBias(float factor, float units)
	{
		if (factor == mBias.mFactor && units == mBias.mUnits) return;
		mBias.mFactor = factor;
		mBias.mUnits = units;
		mBias.mChanged = true;
	}
	void SetVertexBuffer(IBuffer *vb, int offset0 = 0, int offset1 = 0)
	{
		mVertexBuffer = vb;
		mVertexOffsets[0] = offset0;
		mVertexOffsets[1] = offset1;
	}
	void SetIndexBuffer(IBuffer *ib) { mIndexBuffer = ib; }
	void SetFog(uint32_t color, int mode)
	{
		mFogColor = color;
		mFogEnabled = uint8_t(mode);
	}
	void SetLightIndex(int index) { mLightIndex = index; }

	// The back end's operations, in this order.
	virtual void EndRenderPass() = 0;
	// count vertices in the frame's flat stream: their memory and the first one's index.
	virtual std::pair<FlatVertex *, unsigned int> AllocVertices(unsigned int count) = 0;
	virtual void UploadFlatBuffers(const std::vector<FlatVertex> &vertices,
	                               const std::vector<uint32_t> &indices) = 0;
	virtual void WriteVertices(unsigned int index, const FlatVertex *vertices, unsigned int count) = 0;
	virtual void ResetVertices() = 0;
	virtual int UploadViewpoint(const ViewpointUniforms &uniforms) = 0;
	virtual void SetViewpoint(int index) = 0;
	virtual void SetModelMatrix(const float *model, const float *normal) = 0;
	virtual void SetTextureMatrix(const float *matrix) = 0;
	virtual int UploadLights(const FDynLightData &lights) = 0;
	virtual int UploadBones(const std::vector<float> &bones) = 0;
	virtual int UploadFogballs(const std::vector<float> &fogballs) = 0;
	virtual void ClearScreen() = 0;
	virtual void Draw(int drawType, int index, int count, bool apply = true) = 0;
	virtual void DrawIndexed(int drawType, int index, int count, bool apply = true) = 0;
	virtual bool SetDepthClamp(bool on) = 0;
	virtual void SetDepthMask(bool on) = 0;
	virtual void SetDepthFunc(int func) = 0;
	virtual void SetDepthRange(float min, float max) = 0;
	virtual void SetColorMask(bool r, bool g, bool b, bool a) = 0;
	virtual void SetStencil(int offset, int op, int flags = -1) = 0;
	virtual void SetCulling(int mode) = 0;
	virtual void Clear(int targets) = 0;
	virtual void EnableStencil(bool on) = 0;
	virtual void SetScissor(int x, int y, int w, int h) = 0;
	virtual void SetViewport(int x, int y, int w, int h) = 0;
	virtual void EnableDepthTest(bool on) = 0;
	virtual void EnableLineSmooth(bool on) = 0;
	virtual void EnableDrawBuffers(int count, bool apply = false) = 0;
	virtual void DispatchLightTiles(const float *matrix, float f) = 0;
	virtual void DrawLevelMesh(int list, bool noFragmentShader) = 0;
	virtual int GetNextQueryIndex() = 0;
	virtual void BeginQuery() = 0;
	virtual void EndQuery() = 0;
	virtual void GetQueryResults(int first, int count, std::vector<bool> &results) = 0;
	// Draws the whole view by tracing the GPU level mesh instead of rasterising it: the camera in
	// mesh order (x, height, y), the inverse of the view matrix, the vertical field of view in
	// degrees and the aspect ratio.
	virtual void RaytraceLevelMeshView(const float *cameraPos, const float *inverseViewMatrix,
	                                   float fovDegrees, float aspect) = 0;

	uint8_t mFogEnabled = 0; // 0 off, 1 on, 2 the 2D fog overlay
	uint8_t mFlags = TextureEnabledFlag;
	int mLightIndex = -1;
	int mBoneIndexBase = -1;
	int mFogballIndex = -1;
	int mSpecialEffect = -1;
	int mTextureMode = -1;
	int mTextureClamp = 0;
	int mTextureModeFlags = 0;
	int mLightMode = -1;
	// How the level being drawn adds dynamic lights to the sector light (0 clamped, 1 coloured
	// clamp, 2 unclamped) and lets them fall off (0 linear, 1 inverse square); 0 with no level.
	int mLightBlendMode = 0;
	int mLightAttenuationMode = 0;
	SurfaceUniforms mSurfaceUniforms = {};
	uint32_t mFogColor = 0xffffffff;
	FBlendStyle mRenderStyle = {1, 1, 0, 0};
	FMaterialState mMaterial;
	FDepthBiasState mBias;
	IBuffer *mVertexBuffer = nullptr;
	int mVertexOffsets[2] = {0, 0};
	IBuffer *mIndexBuffer = nullptr;
	uint64_t firstFrame = 0;
	// Whose static flat vertices the vertex buffer starts with (the hardware renderer's store);
	// null for a state given none yet.
	const void *mStaticFlatOwner = nullptr;

protected:
	FRenderState() { Reset(); }
};
