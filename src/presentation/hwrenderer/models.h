// The hardware side of model drawing: FModelVertexBuffer (a model's vertices and indices in the
// render device's buffers) and FHWModelRenderer, which turns the model code's draw operations
// into render-state settings and draws. The thing drawing makes one renderer per drawn model.
#pragma once

#include <vector>

#include "framework/models/model.h"

class AActor;
class FRenderState;
class HWDrawInfo;
class IBuffer;
struct HWSpritePiece;
struct HWWeaponPiece;
struct ModelFrameDef;

class FModelVertexBuffer : public IModelVertexBuffer
{
public:
	// Both buffers stay null on a device that has none (the null device).
	FModelVertexBuffer(bool needIndex, bool singleFrame);
	~FModelVertexBuffer() override;
	FModelVertex *MapVertices(unsigned count) override;
	void UnmapVertices() override;
	uint32_t *MapIndices(unsigned count) override;
	void UnmapIndices() override;
	bool TakesFramesOnDemand() override { return true; }
	void ReserveVertices(unsigned count) override;
	void WriteVertices(unsigned first, unsigned count, const FModelVertex *vertices) override;

	IBuffer *mVertexBuffer = nullptr;
	IBuffer *mIndexBuffer = nullptr;
};

class FHWModelRenderer : public FModelRenderer
{
public:
	FHWModelRenderer(HWDrawInfo *di, FRenderState &state, int lightIndex)
	    : lightIndex(lightIndex), drawInfo(di), renderState(state)
	{
	}
	int RendererKind() override { return 0; }
	void StartActorDraw(int renderStyle, int modelFlags, const FMatrix4 &objectToWorld,
	                    bool mirrored) override;
	void FinishActorDraw(int renderStyle, int modelFlags) override;
	IModelVertexBuffer *MakeVertexBuffer(bool needIndex, bool singleFrame) override;
	FMatrix4 InverseViewMatrix() override;
	void StartWeaponDraw(int renderStyle, const FMatrix4 &objectToWorld, bool mirrored,
	                     int modelFlags) override;
	void FinishWeaponDraw(int renderStyle, int modelFlags) override;
	// With gl_texture off, a stencil fill in the model's light.
	void ApplyTextureSetting();
	void SetFrameFraction(double fraction) override;
	void BindSkin(FGameTexture *skin, bool clampNoFilter, FTranslationHandle translation) override;
	void DrawVertices(int start, int count) override;
	void DrawIndexed(int numIndices, int byteOffset) override;
	int SelectFrames(FModel *model, int frame1Start, int frame2Start, int vertexCount,
	                 const TDynArray<FMatrix4> &bones, int boneStart) override;

	// Whether the view is seen through an odd number of mirrors, which turns its faces over.
	static bool MirrorParity();

	int lightIndex = -1;
	int boneIndex = -1;
	HWDrawInfo *drawInfo = nullptr; // may be null (buffers built without a view)
	FRenderState &renderState;

private:
	void SetMatrices(const FMatrix4 &objectToWorld);
	void ResetMatrices();
};

// The definition that shows `actor` as a model in its current frame, null when it is drawn as a
// sprite (the thing drawing asks before it looks for the sprite's picture).
const ModelFrameDef *HW_FindThingModel(AActor *actor, int sprite);
// Whether a thing piece's model is lit by the list of the lights that reach it, each weighed at
// every pixel (by the model's normals where the light asks for the angle). A model flagged
// noperpixellighting takes their sum at its centre instead, as a picture does; one drawn full
// bright or in the shadow style takes none.
bool HW_ModelTakesLightList(const HWSpritePiece &piece);
// Draws a thing piece that carries a model: the light and style are already set on `state`.
void HW_DrawThingModel(HWDrawInfo *di, FRenderState &state, const HWSpritePiece &piece);
// Draws the weapon layers among `pieces` that are models, in the scene's view with the depth
// cleared, so that no wall cuts into them; the light and style are each piece's.
void HW_DrawWeaponModels(HWDrawInfo *di, FRenderState &state, const std::vector<HWWeaponPiece> &pieces);
