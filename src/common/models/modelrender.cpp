// The actor model matrix. Every step multiplies on the right, so the last one written acts
// first on a model vertex: the definition's own turns, its offset, its scale, the rotation of a
// rotating model, the actor's angles, then the move to the actor's place. The model's axes are
// x east, y up, z north, so the world's (x, y, height) go in as (x, height, y).
#include "common/models/modelrender.h"

#include <algorithm>
#include <cmath>

#include "common/models/modeldef.h"
#include "common/textures/texturemanager.h"
#include "records/actor.h"

double ModelPitch(uint32_t flags, const FModelPlacement &p)
{
	double pitch = 0;
	if ((flags & MDL_PITCHFROMMOMENTUM) && p.velX * p.velX + p.velY * p.velY + p.velZ * p.velZ > 1.0 / 65536)
	{
		// atan2 of a non-negative horizontal speed: straight up or down is +-90 without a
		// division by zero.
		pitch = atan2(p.velZ, sqrt(p.velX * p.velX + p.velY * p.velY)) * (180 / M_PI);
		if (fabs(p.velX) > 1.0 / 65536 || fabs(p.velY) > 1.0 / 65536)
		{
			const double yaw = p.yaw * (M_PI / 180);
			if (p.velX * cos(yaw) + p.velY * sin(yaw) < 0) pitch = -pitch;
		}
		else
		{
			pitch = fabs(pitch);
		}
	}
	if (flags & MDL_USEACTORPITCH) pitch += (flags & MDL_BADROTATION) ? p.pitch : -p.pitch;
	return pitch;
}

FMatrix4 ModelObjectToWorld(const ModelFrameDef &def, uint32_t flags, const FModelPlacement &p,
                            bool *mirrored)
{
	const double sx = def.scale[0] * p.scaleX, sy = def.scale[1] * p.scaleX, sz = def.scale[2] * p.scaleY;
	const double pitch = ModelPitch(flags, p);
	const double roll = (flags & MDL_USEACTORROLL) ? -p.roll : -0.0;
	const double angle = -(p.yaw + p.spriteRotation);

	FMatrix4 m;
	m.Translate(float(p.x), float(p.h), float(p.y));
	const float stretch = p.pixelStretch, factor = p.stretchFactor;
	float k = 1;
	if (flags & MDL_CORRECTPIXELSTRETCH)
	{
		k = factor / stretch;
		m.Scale(1, k, 1);
	}
	const float *center = def.rotationCenter;
	if (flags & MDL_USEROTATIONCENTER) m.Translate(center[0], center[2] / k, center[1]);
	m.Rotate(float(angle), 0, 1, 0);
	m.Rotate(float(pitch), 0, 0, 1);
	m.Rotate(float(roll), 1, 0, 0);
	if (flags & MDL_USEROTATIONCENTER) m.Translate(-center[0], -center[2] / k, -center[1]);
	if (flags & MDL_ROTATING)
	{
		m.Translate(center[0], center[1] / k, center[2]);
		m.Rotate(float(p.rotationAngle), def.rotationVector[0], def.rotationVector[1], def.rotationVector[2]);
		m.Translate(-center[0], -center[1] / k, -center[2]);
	}
	m.Scale(float(sx), float(sz), float(sy));
	// The offsets are in world units, before the scale: a zero scale (which draws nothing)
	// takes no offset rather than an infinite one.
	const auto unscaled = [](float offset, float scale) { return scale != 0 ? offset / scale : 0.f; };
	m.Translate(unscaled(def.offset[0], def.scale[0]), unscaled(def.offset[2], k * def.scale[2]),
	            unscaled(def.offset[1], def.scale[1]));
	m.Rotate(-def.angleOffset, 0, 1, 0);
	m.Rotate(def.pitchOffset, 0, 0, 1);
	m.Rotate(-def.rollOffset, 1, 0, 0);
	if (!(flags & MDL_CORRECTPIXELSTRETCH)) m.Scale(1, factor / stretch, 1);
	if (mirrored != nullptr) *mirrored = sx * sy * sz < 0;
	return m;
}

namespace
{
	template <class T> T Entry(const TDynArray<T> &list, unsigned index, T missing)
	{
		return index < list.Size() ? list[index] : missing;
	}
} // namespace

void RenderModelSlots(FModelRenderer *renderer, const ModelFrameDef &def, const ModelFrameDef *next,
                      double inter, const DActorModelData *data, FTranslationHandle translation,
                      bool decoupled)
{
	const unsigned slots = std::max(unsigned(def.slotCount), data != nullptr ? data->models.Size() : 0u);
	const TDynArray<FMatrix4> noBones;
	for (unsigned n = 0; n < slots; n++)
	{
		// The actor's own model for the slot, -2 to hide the slot, else the definition's.
		int model = Entry(def.modelIndices, n, -1);
		if (data != nullptr && n < data->models.Size())
		{
			const int own = data->models[n].modelID;
			if (own == -2) continue;
			if (own >= 0) model = own;
		}
		if (model < 0 || unsigned(model) >= LoadedModels.Size()) continue;

		int frame1 = -1, frame2 = -1;
		if (!decoupled)
		{
			const int generator = data != nullptr ? Entry(data->modelFrameGenerators, n, -1) : -1;
			if (generator >= 0 && Entry(def.frameNumbers, unsigned(generator), -1) >= 0)
			{
				frame1 = def.frameNumbers[unsigned(generator)];
				if (next != nullptr)
				{
					frame2 = Entry(next->frameNumbers, unsigned(generator), -1);
					if (frame2 < 0) frame2 = Entry(next->frameNumbers, n, -1);
				}
			}
			else
			{
				frame1 = Entry(def.frameNumbers, n, -1);
				if (next != nullptr) frame2 = Entry(next->frameNumbers, n, -1);
			}
		}

		int skinId = Entry(def.skinTextures, n, 0);
		if (data != nullptr && Entry(data->skinIDs, n, 0) > 0) skinId = data->skinIDs[n];
		FTexHandle surfaceSkins[32];
		const FTexHandle *surfaces = nullptr;
		const TDynArray<int32_t> *own =
		    data != nullptr && n < data->models.Size() && data->models[n].surfaceSkinIDs.Size() != 0
		        ? &data->models[n].surfaceSkinIDs
		        : nullptr;
		if (own != nullptr || def.surfaceSkinTextures.Size() >= (n + 1) * 32)
		{
			for (unsigned e = 0; e < 32; e++)
			{
				const int mine = own != nullptr ? Entry(*own, e, 0) : 0;
				surfaceSkins[e] = FTexHandle(mine > 0 ? mine : Entry(def.surfaceSkinTextures, n * 32 + e, 0));
			}
			surfaces = surfaceSkins;
		}
		FGameTexture *skin = skinId > 0 && skinId < TexMan.NumTextures()
		                         ? TexMan.GetGameTexture(TexMan.ShownTexture(skinId))
		                         : nullptr;

		FModel *shown = LoadedModels[unsigned(model)];
		shown->BuildVertexBuffer(renderer);
		const bool interpolate = next != nullptr && frame2 != frame1;
		// Bones come only from the skeletal format, which is not read yet: none are uploaded.
		shown->RenderFrame(renderer, skin, frame1, interpolate ? frame2 : frame1, interpolate ? inter : -1,
		                   translation, surfaces, noBones, -1);
	}
}
