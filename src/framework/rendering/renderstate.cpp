// The render state's reset values.
#include "framework/rendering/renderstate.h"

// Puts the state back to its starting values; the constructor runs it too, so a new state and a
// reset one agree. firstFrame and mStaticFlatOwner keep what they hold.
void FRenderState::Reset()
{
	mFogEnabled = 0;
	mFlags = TextureEnabledFlag;
	mLightIndex = -1;
	mBoneIndexBase = -1;
	mFogballIndex = -1;
	mSpecialEffect = -1;
	mTextureMode = -1;
	mTextureClamp = 0;
	mTextureModeFlags = 0;
	mLightMode = -1;
	mLightBlendMode = 0;
	mLightAttenuationMode = 0;
	// ObjectColor returns to white here; the assignments below must follow it.
	mSurfaceUniforms = {};
	for (float &c : mSurfaceUniforms.VertexColor)
		c = 1.0f;
	mSurfaceUniforms.SpecularMaterial[0] = 10.0f;
	mSurfaceUniforms.SpecularMaterial[1] = 0.1f;
	mSurfaceUniforms.LightLevel = -1.0f;
	mSurfaceUniforms.AlphaThreshold = 0.5f;
	mSurfaceUniforms.DesaturationFactor = 0.0f;
	mFogColor = 0xffffffff;
	mRenderStyle = {1, 1, 0, 0};
	mMaterial.Reset();
	mBias = {};
	mVertexBuffer = nullptr;
	mVertexOffsets[0] = mVertexOffsets[1] = 0;
	mIndexBuffer = nullptr;
}
