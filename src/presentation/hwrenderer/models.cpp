// Models through the scene's render state: each model's vertex buffer holds all its frames with
// the vertex layout the scene shaders read (binding 1 repeats the buffer at the second frame for
// blending), and the draw operations set the model matrix, skin, culling and depth around them.
// A vertex-animated model sizes its buffer for every frame and writes a frame's block when it is
// first drawn.
#include "presentation/hwrenderer/models.h"

#include <vector>

#include "presentation/gamemodels/modeldef.h"
#include "presentation/gamemodels/modelrender.h"
#include "framework/platform/framebuffer.h"
#include "framework/rendering/buffers.h"
#include "framework/rendering/renderstate.h"
#include "framework/scriptruntime/objects/legacyrenderstyles.h"
#include "framework/textures/upscaling.h"
#include "simulation/records/actor.h"
#include "simulation/records/actorflags.h"
#include "presentation/hwrenderer/drawinfo.h"
#include "presentation/hwrenderer/dynlights.h"
#include "presentation/hwrenderer/lighting.h"
#include "presentation/hwrenderer/sprites.h"
#include "presentation/hwrenderer/portals.h"
#include "presentation/hwrenderer/weapon.h"

namespace
{
	// Where the scene shaders read each part of an FModelVertex: binding 1 is the same buffer
	// from the second frame's start, whose position and normal the vertex stage blends towards.
	constexpr VertexAttributeDesc ModelVertexFormat[] = {
	    {0, 0, VFmt_Float4, 0},
	    {0, 1, VFmt_Float2, 16},
	    {0, 4, VFmt_Packed_A2R10G10B10, 24},
	    {0, 6, VFmt_Float2, 28},
	    {0, 8, VFmt_Byte4_UInt, 36},
	    {0, 7, VFmt_Byte4, 40},
	    {1, 3, VFmt_Float3, 0},
	    {1, 5, VFmt_Packed_A2R10G10B10, 24},
	};
	// Counted from the table, so a row added to the vertex layout reaches CreateVertexBuffer
	// without a second edit.
	constexpr int ModelVertexAttributes = int(sizeof(ModelVertexFormat) / sizeof(ModelVertexFormat[0]));

	// Packs entry 1 of the style table into one word, blend operation in the lowest byte, then
	// source alpha, destination alpha and flags in the highest, and compares it whole. A style
	// that differs in its flags alone is therefore not normal, and its model gets culled.
	bool IsNormalStyle(int renderStyle)
	{
		const FBlendStyle &normal = LegacyRenderStyleTable[1];
		return uint32_t(renderStyle) == (uint32_t(normal.BlendOp) | uint32_t(normal.SrcAlpha) << 8 |
		                                 uint32_t(normal.DestAlpha) << 16 | uint32_t(normal.Flags) << 24);
	}
} // namespace

FModelVertexBuffer::FModelVertexBuffer(bool needIndex, bool)
{
	// With no device both pointers keep their null, which is why the other methods test them
	// before use.
	if (RenderDevice == nullptr) return;
	// Two bindings share this one buffer and one stride; SelectFrames gives each its own start.
	mVertexBuffer =
	    RenderDevice->CreateVertexBuffer(2, ModelVertexAttributes, sizeof(FModelVertex), ModelVertexFormat);
	if (needIndex) mIndexBuffer = RenderDevice->CreateIndexBuffer();
}

FModelVertexBuffer::~FModelVertexBuffer()
{
	delete mIndexBuffer;
	delete mVertexBuffer;
}

// Returns null when there is no buffer, so the caller has to test the pointer before writing
// through it. The count is in vertices and becomes bytes here.
FModelVertex *FModelVertexBuffer::MapVertices(unsigned count)
{
	return mVertexBuffer != nullptr
	           ? static_cast<FModelVertex *>(mVertexBuffer->Lock(count * unsigned(sizeof(FModelVertex))))
	           : nullptr;
}

void FModelVertexBuffer::UnmapVertices()
{
	if (mVertexBuffer != nullptr) mVertexBuffer->Unlock();
}

// Passes a size and no data: the room for the frames exists from here on, and WriteVertices fills
// it block by block. It has to run before the first such write.
void FModelVertexBuffer::ReserveVertices(unsigned count)
{
	if (mVertexBuffer != nullptr)
		mVertexBuffer->SetData(size_t(count) * sizeof(FModelVertex), nullptr, BufferUsage_Static);
}

// Here `first` counts vertices from the start of the whole buffer, not within a frame: in a model
// of 100 vertices a frame, frame 3 begins at vertex 300.
void FModelVertexBuffer::WriteVertices(unsigned first, unsigned count, const FModelVertex *vertices)
{
	// A block is written once, before the first draw that reads it: no draw in flight can be
	// reading the bytes it replaces.
	if (mVertexBuffer != nullptr)
		mVertexBuffer->SetSubData(size_t(first) * sizeof(FModelVertex), size_t(count) * sizeof(FModelVertex),
		                          vertices);
}

uint32_t *FModelVertexBuffer::MapIndices(unsigned count)
{
	return mIndexBuffer != nullptr
	           ? static_cast<uint32_t *>(mIndexBuffer->Lock(count * unsigned(sizeof(uint32_t))))
	           : nullptr;
}

void FModelVertexBuffer::UnmapIndices()
{
	if (mIndexBuffer != nullptr) mIndexBuffer->Unlock();
}

void FHWModelRenderer::SetMatrices(const FMatrix4 &objectToWorld)
{
	FMatrix4 normal;
	// Normals need a matrix of their own, since under uneven scaling the model matrix would tilt
	// them off their surfaces.
	normal.ComputeNormalMatrix(objectToWorld);
	renderState.SetModelMatrix(objectToWorld.Get(), normal.Get());
}

// The model matrix stays in the render state until it is set again, so without this the next draw
// would be moved by the last model's placement.
void FHWModelRenderer::ResetMatrices()
{
	const FMatrix4 identity;
	renderState.SetModelMatrix(identity.Get(), identity.Get());
}

EXTERN_CVAR(Bool, gl_texture);

namespace
{
	// The legacy style that fills the texture's shape with one colour.
	constexpr int StencilStyle = 5;
} // namespace

bool FHWModelRenderer::MirrorParity()
{
	// Each mirror the view is seen through turns it over; an odd count leaves it turned.
	const HWPortalStack &portals = HW_PortalStack();
	// Both kinds of mirror count alike: one wall mirror and one plane mirror make 2, whose low bit
	// is 0, so the view is not turned over.
	return ((portals.mirrorCount + portals.planeMirrorCount) & 1) != 0;
}

void FHWModelRenderer::ApplyTextureSetting()
{
	// Without textures a model is a fill of its light, as the level's surfaces are.
	if (*gl_texture) return;
	// This replaces the mode and style set on the state before the model was started. The culling
	// choice in the Start methods still goes by the style they were passed, not by this fill.
	renderState.SetTextureMode(1);
	renderState.SetRenderStyle(LegacyRenderStyleTable[StencilStyle]);
}

void FHWModelRenderer::StartActorDraw(int renderStyle, int modelFlags, const FMatrix4 &objectToWorld,
                                      bool mirrored)
{
	// Less-or-equal lets a surface drawn at the depth of an earlier one still show;
	// FinishActorDraw goes back to Less.
	renderState.SetDepthFunc(DF_LEqual);
	renderState.EnableTexture(true);
	ApplyTextureSetting();
	const bool mirrorParity = MirrorParity();
	// Blended models are culled so that their back faces don't show through the front; the force
	// flag wins over the don't-cull flag. A mirrored matrix and a mirrored view each reverse the
	// winding: with neither or both, Cull_CCW is right, with just one, Cull_CW.
	if ((modelFlags & MDL_FORCECULLBACKFACES) ||
	    (!IsNormalStyle(renderStyle) && !(modelFlags & MDL_DONTCULLBACKFACES)))
		renderState.SetCulling(mirrorParity == mirrored ? Cull_CCW : Cull_CW);
	SetMatrices(objectToWorld);
}

void FHWModelRenderer::FinishActorDraw(int renderStyle, int modelFlags)
{
	// SelectFrames left the model's bone base here; -1 keeps later draws from being skinned with
	// it.
	renderState.mBoneIndexBase = -1;
	ResetMatrices();
	renderState.SetDepthFunc(DF_Less);
	// Must stay the same test as in StartActorDraw, and be given the same style and flags, or
	// culling leaks into later draws.
	if ((modelFlags & MDL_FORCECULLBACKFACES) ||
	    (!IsNormalStyle(renderStyle) && !(modelFlags & MDL_DONTCULLBACKFACES)))
		renderState.SetCulling(Cull_None);
}

void FHWModelRenderer::StartWeaponDraw(int renderStyle, const FMatrix4 &objectToWorld, bool mirrored,
                                       int modelFlags)
{
	renderState.SetDepthFunc(DF_LEqual);
	// Clamping keeps the parts of a weapon nearer than the near plane from being cut away.
	// FinishWeaponDraw leaves it on; HW_DrawWeaponModels turns it off after the last layer.
	renderState.SetDepthClamp(true);
	renderState.EnableTexture(true);
	ApplyTextureSetting();
	const bool mirrorParity = MirrorParity();
	// The winding is the reverse of the actors': with neither matrix nor view mirrored, weapons
	// use Cull_CW. The don't-cull flag is not consulted here.
	if (!IsNormalStyle(renderStyle) || (modelFlags & MDL_FORCECULLBACKFACES))
		renderState.SetCulling(mirrorParity == mirrored ? Cull_CW : Cull_CCW);
	SetMatrices(objectToWorld);
}

void FHWModelRenderer::FinishWeaponDraw(int renderStyle, int modelFlags)
{
	renderState.mBoneIndexBase = -1;
	ResetMatrices();
	renderState.SetDepthFunc(DF_Less);
	if (!IsNormalStyle(renderStyle) || (modelFlags & MDL_FORCECULLBACKFACES))
		renderState.SetCulling(Cull_None);
}

IModelVertexBuffer *FHWModelRenderer::MakeVertexBuffer(bool needIndex, bool singleFrame)
{
	return new FModelVertexBuffer(needIndex, singleFrame);
}

FMatrix4 FHWModelRenderer::InverseViewMatrix()
{
	FMatrix4 view, inverse;
	// A default matrix is the identity, which is the answer without a view as well as for a view
	// matrix that can't be inverted.
	if (drawInfo == nullptr) return inverse;
	for (int i = 0; i < 16; i++)
		view.m[i] = drawInfo->VPUniforms.ViewMatrix[i];
	if (!view.Inverse(inverse)) return FMatrix4();
	return inverse;
}

void FHWModelRenderer::SetFrameFraction(double fraction)
{
	// 0 shows the first frame bound by SelectFrames and 1 the second. The value outlasts the
	// model, so the drawing functions below set it back to 0.
	renderState.mSurfaceUniforms.InterpolationFactor = float(fraction);
}

void FHWModelRenderer::BindSkin(FGameTexture *skin, bool clampNoFilter, FTranslationHandle translation)
{
	FMaterial *material = RenderDevice != nullptr && skin != nullptr
	                          ? RenderDevice->GetMaterial(skin, UpscaleFlagFor(skin, UF_Skin))
	                          : nullptr;
	if (material != nullptr)
	{
		renderState.EnableTexture(true);
		renderState.SetMaterial(material, clampNoFilter ? 5 : 0, translation.ID);
	}
	else
	{
		// No skin: the model is drawn in its light's colour alone.
		renderState.SetMaterial(nullptr, 0, 0);
		// Texturing stays off until a later skin or Start call enables it, which is why the branch
		// above enables it explicitly.
		renderState.EnableTexture(false);
	}
	renderState.SetLightIndex(lightIndex);
}

void FHWModelRenderer::DrawVertices(int start, int count)
{
	renderState.Draw(DT_Triangles, start, count);
}

void FHWModelRenderer::DrawIndexed(int numIndices, int byteOffset)
{
	// The offset comes in bytes but the draw wants an index number; indices are four bytes wide,
	// so offset 1200 starts at index 300.
	renderState.DrawIndexed(DT_Triangles, byteOffset / 4, numIndices);
}

// Binds the two frames to blend and the bones to skin with. The bone base is returned so that a
// caller can pass it back in for another surface and spare a second upload.
int FHWModelRenderer::SelectFrames(FModel *model, int frame1Start, int frame2Start, int,
                                   const TDynArray<FMatrix4> &bones, int boneStart)
{
	auto *buffer = static_cast<FModelVertexBuffer *>(model->mBuffers[RendererKind()]);
	if (boneStart < 0 && bones.Size() != 0)
	{
		// Sixteen floats a bone, end to end: bone 2 starts at float 32.
		std::vector<float> data(size_t(bones.Size()) * 16);
		for (unsigned i = 0; i < bones.Size(); i++)
			for (int j = 0; j < 16; j++)
				data[size_t(i) * 16 + size_t(j)] = bones[i].m[j];
		boneStart = renderState.UploadBones(data);
	}
	boneIndex = boneStart;
	// Stays negative when there are neither bones nor an earlier upload, which means no skinning.
	renderState.mBoneIndexBase = boneStart;
	if (buffer != nullptr && buffer->mVertexBuffer != nullptr)
	{
		renderState.SetVertexBuffer(buffer->mVertexBuffer, frame1Start, frame2Start);
		if (buffer->mIndexBuffer != nullptr) renderState.SetIndexBuffer(buffer->mIndexBuffer);
	}
	return boneStart;
}

const ModelFrameDef *HW_FindThingModel(AActor *actor, int sprite)
{
	if (actor == nullptr) return nullptr;
	return FindModelFrame(actor, sprite, actor->frame, (actor->flags & AF1_DROPPED) != 0);
}

bool HW_ModelTakesLightList(const HWSpritePiece &piece)
{
	if (piece.modelFrame == nullptr || piece.actor == nullptr || piece.fullbright || !*gl_light_sprites)
		return false;
	// The shadow style draws a grey fill that no light changes.
	constexpr uint8_t ShadowOperation = 8;
	if (piece.RenderStyle.BlendOp == ShadowOperation) return false;
	return (GetModelFlags(piece.modelFrame, LiveModelData(piece.actor)) & MDL_NOPERPIXELLIGHTING) == 0;
}

void HW_DrawThingModel(HWDrawInfo *di, FRenderState &state, const HWSpritePiece &piece)
{
	if (piece.modelFrame == nullptr || piece.actor == nullptr) return;
	// The light index -1 stands for no light list; BindSkin puts the renderer's index on the state
	// with each skin.
	FHWModelRenderer renderer(
	    di, state, HW_ModelTakesLightList(piece) ? HW_GatherActorLights(di, state, piece.actor) : -1);
	RenderActorModel(renderer, piece.modelFrame, piece.actor, piece.x, piece.y, piece.z,
	                 di->Viewpoint.TicFrac);
	// The flat stream is the buffer of everything drawn after.
	state.SetVertexBuffer(nullptr);
	state.SetIndexBuffer(nullptr);
	state.SetLightIndex(-1);
	state.mSurfaceUniforms.InterpolationFactor = 0;
}

void HW_DrawWeaponModels(HWDrawInfo *di, FRenderState &state, const std::vector<HWWeaponPiece> &pieces)
{
	bool any = false;
	for (const HWWeaponPiece &piece : pieces)
		any = any || piece.modelFrame != nullptr;
	// Leaves before the depth buffer is cleared, so a view without weapon models keeps the scene's
	// depth.
	if (!any) return;
	state.UploadViewpoint(di->VPUniforms);
	// Cleared once, ahead of the loop: the layers still hide one another by depth, but the world
	// no longer hides them.
	state.Clear(CT_Depth);
	state.EnableDepthTest(true);
	state.SetDepthMask(true);
	const int mode = R_IsSoftwareLightMode(di->LightMode) ? 2 : di->LightMode;
	for (const HWWeaponPiece &piece : pieces)
	{
		if (piece.modelFrame == nullptr || piece.layer == nullptr) continue;
		state.SetRenderStyle(piece.RenderStyle);
		state.SetTextureMode(0);
		// A threshold below zero lets even fully transparent fragments pass the alpha test.
		state.AlphaFunc(-0.001f);
		R_ApplySurfaceColor(state, mode, piece.lightlevel, 0, piece.fullbright, piece.alpha, piece.LightColor,
		                    piece.Desaturation, 0, true);
		const bool lit = !piece.fullbright && *gl_light_sprites;
		FHWModelRenderer renderer(di, state,
		                          lit ? HW_GatherActorLights(di, state, di->Viewpoint.ViewActor) : -1);
		float translation[3];
		for (int k = 0; k < 3; k++)
			translation[k] = piece.modelOffset[k] + piece.bobA[k];
		RenderHUDModel(renderer, piece.layer, piece.modelFrame, translation, piece.bobB, piece.pivot,
		               di->Viewpoint.TicFrac);
		// Reset after each layer, so the next one starts without this one's buffers, lights or
		// frame blend.
		state.SetVertexBuffer(nullptr);
		state.SetIndexBuffer(nullptr);
		state.SetLightIndex(-1);
		state.mSurfaceUniforms.InterpolationFactor = 0;
	}
	state.SetDepthClamp(false);
	state.SetMaterial(nullptr, 0, 0);
	// A last layer without a skin would have left texturing off for whatever is drawn next.
	state.EnableTexture(true);
}
