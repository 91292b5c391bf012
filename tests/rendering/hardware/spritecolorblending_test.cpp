// The style a sprite piece is drawn in: a full-bright thing drawn additively at full alpha from a
// picture with no see-through texels adds by source colour (legacy style 18) in the blended pass
// while gl_usecolorblending is on; every other piece keeps its own style.
#include <gtest/gtest.h>

#include <memory>

#include "framework/console/cvars.h"
#include "framework/scriptruntime/objects/legacyrenderstyles.h"
#include "framework/textures/gametexture.h"
#include "presentation/hwrenderer/sprites.h"
#include "worldtest_helpers.h"

EXTERN_CVAR(Bool, gl_usecolorblending);

namespace
{
	// A 16 x 16 picture whose translucency is already known.
	std::unique_ptr<FGameTexture> Picture(bool translucent)
	{
		auto *base = new FTexture;
		base->Width = base->Height = 16;
		base->Translucent = translucent ? 1 : 0;
		return std::make_unique<FGameTexture>(base, "TESTPICT");
	}

	TEST(HWSpriteColorBlending, OnlyAFullBrightOpaqueAdditiveThingAtFullAlphaAddsByColour)
	{
		worldtest::LoadedMap map(worldtest::RowMap({{}}));
		AActor *thing = worldtest::LinkedThing(map.get(), 64, 64);
		const std::unique_ptr<FGameTexture> opaque = Picture(false), soft = Picture(true);
		const FBlendStyle addColour = LegacyRenderStyleTable[18], translucent = LegacyRenderStyleTable[6];
		struct Case
		{
			const char *what;
			FBlendStyle style = LegacyRenderStyleTable[7];
			float trans = 1;
			bool setting = true, fixedColormap = false, isThing = true, fullbright = true;
			bool softPicture = false, noPicture = false, blendedPass = true;
		};
		const auto with = [](const char *what, auto change)
		{
			Case c;
			c.what = what;
			change(c);
			return c;
		};
		const Case cases[] = {
		    with("all conditions", [](Case &) {}),
		    with("translucent style", [&](Case &c) { c.style = translucent; }),
		    with("alpha below one", [](Case &c) { c.trans = 0.99f; }),
		    with("setting off", [](Case &c) { c.setting = false; }),
		    with("fixed colour map", [](Case &c) { c.fixedColormap = true; }),
		    with("particle", [](Case &c) { c.isThing = false; }),
		    with("not full bright", [](Case &c) { c.fullbright = false; }),
		    with("see-through picture", [](Case &c) { c.softPicture = true; }),
		    with("no picture", [](Case &c) { c.noPicture = true; }),
		    with("opaque pass", [](Case &c) { c.blendedPass = false; }),
		};
		for (const Case &c : cases)
		{
			SCOPED_TRACE(c.what);
			*gl_usecolorblending = c.setting;
			HWSpritePiece p;
			p.RenderStyle = c.style;
			p.trans = c.trans;
			p.actor = c.isThing ? thing : nullptr;
			p.fullbright = c.fullbright;
			p.texture = c.noPicture ? nullptr : c.softPicture ? soft.get() : opaque.get();
			const bool all = &c == &cases[0];
			EXPECT_EQ(p.DrawnStyle(c.blendedPass, c.fixedColormap), all ? addColour : c.style);
			EXPECT_EQ(p.RenderStyle, c.style);
		}
		*gl_usecolorblending = true;
	}
} // namespace
