// The render-style checks: whether a style at an alpha draws anything, the optional-fuzz
// operations under the user's translucency and fuzz settings, the blend factors' weights, and
// whether vanilla translucency applies for each r_vanillatrans mode and the lumps the files bring.
#include <gtest/gtest.h>

#include "framework/console/cvars.h"
#include "framework/scriptruntime/objects/serializer.h"
#include "framework/textures/renderstyles.h"
#include "texturetest.h"
#include "declaredcvars.h"

namespace
{
	TEST(RenderStyles, VisibilityFollowsTheSourceTermThenTheDestination)
	{
		struct Case
		{
			FBlendStyle Style;
			double Alpha;
			bool Visible;
		};
		const Case cases[] = {
		    {{0, 2, 3, 0}, 1, false},   // no operation
		    {{4, 0, 1, 0}, 0, true},    // fuzz, whatever the alpha
		    {{8, 0, 1, 0}, 0, true},    // shadow
		    {{2, 0, 1, 0}, 0, true},    // subtract is always drawn
		    {{1, 2, 1, 0}, 0, false},   // additive at alpha 0 adds nothing
		    {{1, 2, 1, 0}, 0.01, true}, // ... and at 0.01 something
		    {{1, 2, 1, 2}, 0, true},    // alpha taken as 1 with a source-alpha source
		    {{1, 2, 1, 0}, -3, false},  // an alpha below 0 is 0
		    {{1, 3, 1, 0}, 1, false},   // inverse source alpha at 1
		    {{1, 3, 1, 0}, 0.5, true},  // ... and below 1
		    {{1, 1, 0, 0}, 0, true},    // a source factor of one always adds
		    {{1, 0, 0, 0}, 1, true},    // no source, the destination cleared
		    {{1, 0, 1, 0}, 1, false},   // no source, the destination kept
		    {{1, 0, 2, 0}, 1, false},   // ... kept by an alpha of 1
		    {{1, 0, 2, 0}, 0.5, true},  // ... faded by less
		    {{1, 0, 3, 0}, 0, false},   // inverse alpha 1 keeps the destination
		    {{1, 0, 3, 0}, 0.5, true},  //
		    {{1, 0, 3, 2}, 0.2, true},  // alpha taken as 1: the destination cleared
		    {{3, 2, 1, 0}, 0, false},   // reverse subtract follows the same rules
		    {{1, 0, 5, 0}, 1, true},    // a destination factor of the renderers' own
		};
		for (const Case &c : cases)
			EXPECT_EQ(IsVisible(c.Style, c.Alpha), c.Visible)
			    << int(c.Style.BlendOp) << " " << int(c.Style.SrcAlpha) << " " << int(c.Style.DestAlpha)
			    << " " << int(c.Style.Flags) << " at " << c.Alpha;
	}

	TEST(RenderStyles, OptionalFuzzBecomesTranslucencyFuzzOrShadowBySettings)
	{
		testsupport::RegisterDeclaredCVarsOnce();
		FBaseCVar *fuzz = FindConsoleVariable("r_drawfuzz");
		ASSERT_NE(fuzz, nullptr);
		// Without the renderer's r_drawtrans its default (on) holds.
		ASSERT_EQ(FindConsoleVariable("r_drawtrans"), nullptr);
		struct Case
		{
			const char *Fuzz;
			uint8_t Expected[3]; // for operations 5, 6 and 7
		};
		for (const Case &c : {Case{"0", {1, 2, 3}}, Case{"1", {4, 4, 4}}, Case{"2", {8, 8, 8}}})
		{
			fuzz->SetValue(c.Fuzz);
			for (int op = 5; op <= 7; op++)
			{
				FBlendStyle style{uint8_t(op), 2, 3, 0};
				CheckFuzz(style);
				EXPECT_EQ(style.BlendOp, c.Expected[op - 5])
				    << "r_drawfuzz " << c.Fuzz << ", operation " << op;
			}
			for (uint8_t op : {0, 1, 2, 3, 4, 8})
			{
				FBlendStyle style{op, 2, 3, 0};
				CheckFuzz(style);
				EXPECT_EQ(style.BlendOp, op);
			}
		}
		fuzz->SetValue("1");
	}

	TEST(RenderStyles, BlendFactorsWeighByTheAlpha)
	{
		EXPECT_EQ(GetBlendFactor(0, 0.25), 0);
		EXPECT_EQ(GetBlendFactor(1, 0.25), 1);
		EXPECT_EQ(GetBlendFactor(2, 0.25), 0.25);
		EXPECT_EQ(GetBlendFactor(3, 0.25), 0.75);
		for (int code : {4, 5, 6, 7, -1})
			EXPECT_EQ(GetBlendFactor(code, 0.25), 0.5) << code;
	}

	// The base archive (with its own KSCRIPT) and a WAD of these lumps.
	bool MountWithLumps(const testsupport::TempDir &dir, const std::vector<std::string> &names)
	{
		std::vector<testsupport::WadLump> lumps;
		for (const std::string &name : names)
			lumps.push_back({name, testsupport::Bytes("// " + name + "\n")});
		lumps.push_back({"PLAYPAL", std::vector<uint8_t>(768, 0)});
		const std::string wad = dir.File("files.wad", testsupport::BuildWad(lumps, "IWAD"));
		return textest::Mount(wad);
	}

	TEST(VanillaTranslucency, TheModeAndTheFilesDehackedAndDecorateDecide)
	{
		testsupport::RegisterDeclaredCVarsOnce();
		FBaseCVar *mode = FindConsoleVariable("r_vanillatrans");
		ASSERT_NE(mode, nullptr);
		struct Case
		{
			std::vector<std::string> Lumps;
			bool Expected[4]; // modes 0 to 3
		};
		const Case cases[] = {
		    {{}, {false, true, false, true}},
		    {{"DEHACKED"}, {false, true, true, true}},
		    {{"DECORATE"}, {false, true, false, false}},
		    {{"DEHACKED", "DECORATE"}, {false, true, true, true}},
		    // An add-on of the script language makes both lumps count for nothing.
		    {{"DEHACKED", "KSCRIPT"}, {false, true, false, true}},
		    {{"DECORATE", "KSCRIPT"}, {false, true, false, true}},
		};
		for (const Case &c : cases)
		{
			testsupport::TempDir dir;
			ASSERT_TRUE(MountWithLumps(dir, c.Lumps));
			R_MarkTranslucencyCheckNeeded();
			for (int m = 0; m < 4; m++)
			{
				mode->SetValue(std::to_string(m).c_str());
				EXPECT_EQ(R_CheckVanillaTranslucency(), c.Expected[m])
				    << "mode " << m << " with " << c.Lumps.size() << " lumps, first "
				    << (c.Lumps.empty() ? "-" : c.Lumps[0]);
			}
		}
		mode->SetValue("0");
	}

	TEST(VanillaTranslucency, TheLumpScanIsKeptUntilMarkedAgain)
	{
		testsupport::RegisterDeclaredCVarsOnce();
		FBaseCVar *mode = FindConsoleVariable("r_vanillatrans");
		ASSERT_NE(mode, nullptr);
		mode->SetValue("2");
		testsupport::TempDir first, second;
		ASSERT_TRUE(MountWithLumps(first, {"DEHACKED"}));
		R_MarkTranslucencyCheckNeeded();
		EXPECT_TRUE(R_CheckVanillaTranslucency());
		// Other files, but no new scan: the answer stays.
		ASSERT_TRUE(MountWithLumps(second, {"DECORATE"}));
		EXPECT_TRUE(R_CheckVanillaTranslucency());
		R_MarkTranslucencyCheckNeeded();
		EXPECT_FALSE(R_CheckVanillaTranslucency());
		mode->SetValue("0");
	}
} // namespace
