// Which lights a thing drawn as a model takes: the list of those that reach it, weighed at every
// pixel by its normals, unless its definition asks for no lighting per pixel (it then takes their
// sum at its centre, as a picture does), or it is drawn full bright, in the shadow style or with
// the sprites' lights switched off.
#include <gtest/gtest.h>

#include "framework/console/cvars.h"
#include "presentation/gamemodels/modeldef.h"
#include "framework/scriptruntime/objects/legacyrenderstyles.h"
#include "simulation/records/actor.h"
#include "presentation/hwrenderer/models.h"
#include "presentation/hwrenderer/sprites.h"
#include "declaredcvars.h"

EXTERN_CVAR(Bool, gl_light_sprites);

namespace
{
	TEST(HWModelLights, OnlyAModelThatAsksForPerPixelLightingTakesTheLightList)
	{
		testsupport::RegisterDeclaredCVarsOnce();
		struct Case
		{
			const char *what;
			bool model;
			uint32_t modelFlags;
			bool fullbright;
			bool shadowStyle;
			bool spriteLights;
			bool takesList;
		};
		const Case cases[] = {
		    {"a lit model", true, 0, false, false, true, true},
		    {"a model with other flags", true, MDL_DONTCULLBACKFACES, false, false, true, true},
		    {"noperpixellighting", true, MDL_NOPERPIXELLIGHTING, false, false, true, false},
		    {"full bright", true, 0, true, false, true, false},
		    {"the shadow style", true, 0, false, true, true, false},
		    {"gl_light_sprites off", true, 0, false, false, false, false},
		    {"a picture", false, 0, false, false, true, false},
		};
		AActor *actor = new AActor;
		const bool oldSpriteLights = *gl_light_sprites;
		for (const Case &c : cases)
		{
			ModelFrameDef def;
			def.flags = c.modelFlags;
			HWSpritePiece piece;
			piece.actor = actor;
			piece.modelFrame = c.model ? &def : nullptr;
			piece.fullbright = c.fullbright;
			piece.RenderStyle = LegacyRenderStyleTable[1];
			if (c.shadowStyle) piece.RenderStyle.BlendOp = 8;
			*gl_light_sprites = c.spriteLights;
			EXPECT_EQ(HW_ModelTakesLightList(piece), c.takesList) << c.what;
		}
		*gl_light_sprites = oldSpriteLights;
		actor->ObjectFlags |= OF_FreeAllowed;
		delete actor;
	}
} // namespace
