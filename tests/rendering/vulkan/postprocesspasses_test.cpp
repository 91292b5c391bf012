// The post-process passes' own arithmetic, without a device: the bloom's Gaussian weights and
// pyramid, the exposure's halving steps, the lens scale and the settings' ranges.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "framework/console/cvars.h"
#include "framework/rendering/postprocess.h"
#include "declaredcvars.h"

// Calls the passes on the CPU and compares the sizes, offsets, weights and uniform values they
// leave behind with numbers worked out by hand. Where the draws themselves matter, a recording
// render state stands in for the GPU and keeps the shader, uniforms and viewport of every draw.
// The console variables and the global PostChain are shared by the tests in the process, so a
// value set in one test stays for the next unless it is put back.
EXTERN_CVAR(Float, gl_bloom_amount);

namespace
{
	class PostProcessPasses : public ::testing::Test
	{
	protected:
		// Runs once before the first test of the suite, so the lookups by name and the direct use
		// of gl_bloom_amount below find registered variables.
		static void SetUpTestSuite() { testsupport::RegisterDeclaredCVarsOnce(); }
	};
} // namespace

TEST_F(PostProcessPasses, TheBloomsGaussianWeightsAreNormalisedPairsAroundTheCentre)
{
	const struct
	{
		float Amount;
		// The order is the centre, then the two neighbours at distance 1, then 2, then 3. For an
		// amount of 1 the bell curve gives 0.3989, 0.2420, 0.0540 and 0.0044, which add up to
		// 0.9997 with the pairs counted twice; dividing by that sum lifts the centre to 0.3991.
		float Want[7];
	} cases[] = {
	    {1.0f, {0.3991f, 0.2420f, 0.2420f, 0.0540f, 0.0540f, 0.0044f, 0.0044f}},
	    {1.4f, {0.2880f, 0.2232f, 0.2232f, 0.1038f, 0.1038f, 0.0290f, 0.0290f}},
	};
	for (const auto &c : cases)
	{
		float weights[8] = {};
		PPBloomPass::GaussianWeights(7, c.Amount, weights);
		float total = 0;
		for (int i = 0; i < 7; i++)
		{
			EXPECT_NEAR(weights[i], c.Want[i], 0.00015f) << c.Amount << ", weight " << i;
			total += weights[i];
		}
		EXPECT_NEAR(total, 1.0f, 1e-5f);
	}
}

TEST_F(PostProcessPasses, TheBloomPyramidQuartersTheSceneThenHalvesAndKeepsItsTextures)
{
	PPBloomPass bloom;
	bloom.UpdateTextures(1920, 1080);
	// A quarter of 1920 x 1080 is 480 x 270, and odd sizes round up on the way down: 135 lines
	// become 68, not 67, and then 34.
	const int want[4][2] = {{480, 270}, {240, 135}, {120, 68}, {60, 34}};
	for (int i = 0; i < 4; i++)
	{
		EXPECT_EQ(bloom.Levels[i].Viewport.width, want[i][0]) << i;
		EXPECT_EQ(bloom.Levels[i].Viewport.height, want[i][1]) << i;
		EXPECT_EQ(bloom.Levels[i].Primary.Width, want[i][0]);
		EXPECT_EQ(bloom.Levels[i].Scratch.Height, want[i][1]);
		EXPECT_EQ(bloom.Levels[i].Primary.Format, PPPixelFormat::Rgba16Float);
	}
	// The same size again keeps the textures with whatever back end they have.
	struct FMarker : PPTextureBackend
	{
	};
	// The marker shows whether a texture was kept: it survives a call with an unchanged size and
	// is gone once a new size makes the textures afresh.
	bloom.Levels[2].Primary.Backend = std::make_unique<FMarker>();
	bloom.UpdateTextures(1920, 1080);
	EXPECT_NE(bloom.Levels[2].Primary.Backend, nullptr);
	// Rounding up keeps tiny scenes from reaching a size of zero: a quarter of 2 x 3 is still 1 x
	// 1, and so is every level below it.
	for (const auto &size : {std::pair<int, int>{1, 1}, {2, 3}})
	{
		bloom.UpdateTextures(size.first, size.second);
		EXPECT_EQ(bloom.Levels[2].Primary.Backend, nullptr);
		for (const PPBloomPass::Level &level : bloom.Levels)
		{
			EXPECT_EQ(level.Viewport.width, 1);
			EXPECT_EQ(level.Viewport.height, 1);
		}
	}
}

TEST_F(PostProcessPasses, TheExposureHalvesDownToOneTexel)
{
	const struct
	{
		// Unlike the bloom, these steps round down, so 135 lines become 67 and then 33. A side
		// that has reached 1 stays there while the other goes on halving, as in the 640 x 1 case,
		// and a 1 x 1 scene still gets one step.
		int Width, Height;
		std::vector<std::pair<int, int>> Steps;
	} cases[] = {
	    {1920,
	     1080,
	     {{960, 540},
	      {480, 270},
	      {240, 135},
	      {120, 67},
	      {60, 33},
	      {30, 16},
	      {15, 8},
	      {7, 4},
	      {3, 2},
	      {1, 1}}},
	    {640, 1, {{320, 1}, {160, 1}, {80, 1}, {40, 1}, {20, 1}, {10, 1}, {5, 1}, {2, 1}, {1, 1}}},
	    {1, 1, {{1, 1}}},
	};
	for (const auto &c : cases)
	{
		PPExposurePass exposure;
		exposure.UpdateTextures(c.Width, c.Height);
		// Stops the test on a wrong count, since the loop below indexes both lists by the expected
		// length.
		ASSERT_EQ(exposure.Steps.size(), c.Steps.size()) << c.Width << " x " << c.Height;
		for (size_t i = 0; i < c.Steps.size(); i++)
		{
			EXPECT_EQ(exposure.Steps[i]->Viewport.width, c.Steps[i].first) << i;
			EXPECT_EQ(exposure.Steps[i]->Viewport.height, c.Steps[i].second) << i;
			EXPECT_EQ(exposure.Steps[i]->Texture.Format, PPPixelFormat::R32Float);
		}
		EXPECT_TRUE(exposure.FirstFrame);
		// The same size keeps the steps and the smoothing.
		exposure.FirstFrame = false;
		// FirstFrame starts out true; had this call rebuilt the steps, it would be true again and
		// the smoothing would start over.
		exposure.UpdateTextures(c.Width, c.Height);
		EXPECT_FALSE(exposure.FirstFrame);
	}
}

TEST_F(PostProcessPasses, SettingsOutsideTheirRangeAreBroughtBack)
{
	gl_bloom_amount->SetValue("0.05");
	// The callback is called by hand, so the check covers the range rule itself: 0.05 lies under
	// the lower limit and comes back as 0.1.
	gl_bloom_amount->GetCallback()(*gl_bloom_amount);
	EXPECT_FLOAT_EQ(*gl_bloom_amount, 0.1f);
	gl_bloom_amount->SetValue("1.4");
}

TEST_F(PostProcessPasses, ACustomShadersUniformsAreLaidOutByTheirTypes)
{
	PPCustomShaderDef definition;
	definition.shaderPath = "shaders/user/tint.fp";
	definition.uniforms.Get("Tint").Type = 4;
	definition.uniforms.Get("Lift").Type = 2;
	// A uniform of type 0 gets neither an offset nor a field.
	definition.uniforms.Get("Unused").Type = 0;
	PPCustomShaderInstance instance(&definition);
	// A vec3 takes 12 bytes on a 16-byte boundary, with a padding float after it; whichever comes
	// first, the float lands on the next free place and the block is whole 16-byte rows.
	ASSERT_EQ(instance.FieldOffsets.count("Tint"), 1u);
	ASSERT_EQ(instance.FieldOffsets.count("Lift"), 1u);
	EXPECT_EQ(instance.FieldOffsets.count("Unused"), 0u);
	// Either uniform may be laid out first, so both layouts are accepted. With Tint first, it
	// fills bytes 0 to 11, its padding 12 to 15 and Lift 16 to 19, and the 20 bytes round up to
	// 32. With Lift first, Tint moves from 4 to the next 16-byte boundary and its padding ends the
	// block at 32.
	if (instance.FieldOffsets["Tint"] == 0)
	{
		EXPECT_EQ(instance.FieldOffsets["Lift"], 16u);
		EXPECT_EQ(instance.UniformBlockSize, 32);
	}
	else
	{
		EXPECT_EQ(instance.FieldOffsets["Lift"], 0u);
		EXPECT_EQ(instance.FieldOffsets["Tint"], 16u);
		EXPECT_EQ(instance.UniformBlockSize, 32);
	}
	// Tint, its padding and Lift.
	ASSERT_EQ(instance.Fields.size(), 3u);
	bool padding = false;
	for (const PPUniformField &field : instance.Fields)
		if (std::string(field.Name) == "Tint_F39350FF12DE_padding")
		{
			padding = true;
			EXPECT_EQ(field.Offset, instance.FieldOffsets["Tint"] + 12);
			EXPECT_EQ(field.Kind, PPUniformKind::Float);
		}
	EXPECT_TRUE(padding);
	EXPECT_EQ(instance.Shader.FragmentLump, definition.shaderPath);
	EXPECT_EQ(instance.Shader.VertexLump, FString("shaders/pp/screenquad.vp"));

	PPCustomShaderDef ints;
	for (const char *name : {"A", "B", "C"})
		ints.uniforms.Get(name).Type = 1;
	// Three 4-byte values pack without gaps into 12 bytes, which round up to one row of 16.
	EXPECT_EQ(PPCustomShaderInstance(&ints).UniformBlockSize, 16);
}

TEST_F(PostProcessPasses, TheOcclusionWorksAtHalfTheSceneWithItsQualitysDirections)
{
	PPAmbientOcclusion ao;
	static const struct
	{
		// Halves round up: 1001 x 501 gives 501 x 251, and a single pixel stays 1 x 1.
		int Width, Height, HalfWidth, HalfHeight;
	} sizes[] = {{1920, 1080, 960, 540}, {1001, 501, 501, 251}, {1, 1, 1, 1}};
	for (const auto &s : sizes)
	{
		ao.UpdateTextures(s.Width, s.Height);
		EXPECT_EQ(ao.AmbientTexture0.Width, s.HalfWidth);
		EXPECT_EQ(ao.AmbientTexture1.Height, s.HalfHeight);
		EXPECT_EQ(ao.AmbientTexture0.Format, PPPixelFormat::Rg16Float);
	}
	// A size of nothing keeps the textures.
	ao.UpdateTextures(0, 10);
	// The 1 is left from the last size in the table above.
	EXPECT_EQ(ao.AmbientWidth, 1);

	FBaseCVar *quality = FindConsoleVariable("gl_ssao");
	ASSERT_NE(quality, nullptr);
	quality->SetValue("2");
	// The quality goes into the shader text as defines, so the setting has to be in place before
	// the shaders are created.
	ao.CreateShaders();
	EXPECT_NE(strstr(ao.AmbientShader.Defines.GetText(), "#define NUM_DIRECTIONS 4.0"), nullptr);
	EXPECT_NE(strstr(ao.AmbientShader.Defines.GetText(), "#define NUM_STEPS 4.0"), nullptr);
	EXPECT_NE(strstr(ao.AmbientMultisampleShader.Defines.GetText(), "#define MULTISAMPLE"), nullptr);
	EXPECT_EQ(ao.CurrentQuality, 2);
	// Out of range reads back as off.
	quality->SetValue("7");
	quality->GetCallback()(*quality);
	EXPECT_EQ(quality->GetValueAs(CVAR_Int).Int, 0);

	// The bias within 0..1, and the multiplier that undoes it.
	FBaseCVar *bias = FindConsoleVariable("gl_ssao_bias");
	ASSERT_NE(bias, nullptr);
	ao.UpdateTextures(640, 400);
	bias->SetValue("-0.5");
	// The multiplier is 1 / (1 - bias). A bias of -0.5 is raised to 0 and gives 1; one of 1.5 is
	// lowered to 1, where the division by zero gives infinity.
	PPAmbientOcclusion::AmbientUniforms u = ao.MakeAmbientUniforms(640, 400, 1.0f);
	EXPECT_FLOAT_EQ(u.NDotVBias, 0.0f);
	EXPECT_FLOAT_EQ(u.AOMultiplier, 1.0f);
	bias->SetValue("1.5");
	u = ao.MakeAmbientUniforms(640, 400, 1.0f);
	EXPECT_FLOAT_EQ(u.NDotVBias, 1.0f);
	EXPECT_TRUE(std::isinf(u.AOMultiplier));
	bias->SetValue("0.2");
	// The focal terms for a 90-degree view on 640 x 400, half-size texels and the radius in them.
	u = ao.MakeAmbientUniforms(640, 400, 1.0f);
	// The tangent of half the 90-degree view is 1 and the aspect 640 / 400 is 1.6, so the
	// horizontal term is 2 x 1 x 1.6 = 3.2. The last two checks use the halved 320 x 200 size.
	EXPECT_FLOAT_EQ(u.UVToViewA[0], 2.0f * 1.6f);
	EXPECT_FLOAT_EQ(u.UVToViewB[1], -1.0f);
	EXPECT_FLOAT_EQ(u.InvFullResolution[0], 1.0f / 320.0f);
	EXPECT_FLOAT_EQ(u.RadiusToScreen, 40.0f * 200.0f);
}

TEST_F(PostProcessPasses, TheOcclusionsRandomTurnsAreTheSameOnEveryRunAndUnitLength)
{
	PPAmbientOcclusion a, b;
	for (int t = 0; t < 3; t++)
	{
		ASSERT_EQ(a.RandomTextures[t].Width, 4);
		ASSERT_EQ(a.RandomTextures[t].Format, PPPixelFormat::Rgba16Snorm);
		// Two separately built passes must agree byte for byte over 16 texels of four 16-bit
		// channels, 8 bytes each.
		ASSERT_EQ(memcmp(a.RandomTextures[t].Pixels.get(), b.RandomTextures[t].Pixels.get(), 16 * 8), 0);
		const int16_t *texels = reinterpret_cast<const int16_t *>(a.RandomTextures[t].Pixels.get());
		for (int i = 0; i < 16; i++)
		{
			// The first two channels hold the cosine and sine of the turn, with 32767 standing for
			// 1; the tolerance leaves room for rounding to 16 bits.
			const double c = texels[i * 4] / 32767.0, s = texels[i * 4 + 1] / 32767.0;
			EXPECT_NEAR(c * c + s * s, 1.0, 1e-3);
			EXPECT_GE(texels[i * 4 + 2], 0);
		}
	}
	// Two directions turn by at most half a circle, four by at most a quarter.
	const int16_t *two = reinterpret_cast<const int16_t *>(a.RandomTextures[0].Pixels.get());
	const int16_t *four = reinterpret_cast<const int16_t *>(a.RandomTextures[1].Pixels.get());
	for (int i = 0; i < 16; i++)
	{
		// A turn of up to half a circle keeps the sine from going negative, while its cosine may.
		// Up to a quarter, neither can, so both are checked for the second texture.
		EXPECT_GE(two[i * 4 + 1], 0);
		EXPECT_GE(four[i * 4], 0);
		EXPECT_GE(four[i * 4 + 1], 0);
	}
}

namespace
{
	// Counts the draws a pass asks for.
	class FCountingRenderState : public PPRenderState
	{
	public:
		void PushGroup(const FString &) override {}
		void PopGroup() override {}
		// Copies the state at the moment of the draw, because the pass goes on changing it for the
		// following ones. A draw without uniforms is recorded with an empty list, and the copy is
		// skipped as there is no first byte to point at.
		void Draw() override
		{
			Draws++;
			std::vector<float> uniforms(UniformData.Size() / sizeof(float));
			if (!uniforms.empty()) memcpy(uniforms.data(), &UniformData[0], uniforms.size() * sizeof(float));
			Drawn.push_back({Shader, uniforms, Viewport});
		}
		int Draws = 0;
		struct FDraw
		{
			// Compared by address to tell which pass drew, so the pass that owns the shader must
			// outlive the record.
			const PPShader *Shader;
			std::vector<float> Uniforms;
			IntRect Viewport;
		};
		std::vector<FDraw> Drawn;
	};
} // namespace

// Beside a status bar or a smaller view window the exposure measures, and the bloom draws from
// and onto, the 3D view's part of the picture alone, not the black around it.
TEST_F(PostProcessPasses, TheExposureAndTheBloomTakeTheViewsPartOfThePicture)
{
	FBaseCVar *bloom = FindConsoleVariable("gl_bloom");
	ASSERT_NE(bloom, nullptr);
	bloom->SetValue("1");
	const IntRect scene = {80, 96, 640, 448};
	FCountingRenderState state;
	::PostChain.RenderStage1(&state, 0, 800, 600, scene);
	// Put back before the first check, so a failed assertion cannot leave the bloom on for later
	// tests.
	bloom->SetValue("0");
	// Scale first, then offset, as fractions of the 800 x 600 picture: 0.8, 0.7467, 0.1 and 0.16.
	const float want[4] = {640.0f / 800, 448.0f / 600, 80.0f / 800, 96.0f / 600};
	int extracts = 0;
	for (const auto &draw : state.Drawn)
	{
		if (draw.Shader != &::PostChain.Exposure.ExtractShader &&
		    draw.Shader != &::PostChain.Bloom.ExtractShader)
			continue;
		extracts++;
		ASSERT_EQ(draw.Uniforms.size(), 4u);
		for (int i = 0; i < 4; i++)
			EXPECT_FLOAT_EQ(draw.Uniforms[size_t(i)], want[i]) << i;
	}
	// One extract from the exposure and one from the bloom; without this count the loop would also
	// pass if neither had drawn.
	EXPECT_EQ(extracts, 2);
	ASSERT_FALSE(state.Drawn.empty());
	const IntRect &last = state.Drawn.back().Viewport;
	EXPECT_EQ(state.Drawn.back().Shader, &::PostChain.Bloom.CombineShader);
	EXPECT_EQ(last.x, scene.x);
	EXPECT_EQ(last.y, scene.y);
	EXPECT_EQ(last.width, scene.width);
	EXPECT_EQ(last.height, scene.height);
}

TEST_F(PostProcessPasses, TheOcclusionsDebugViewsTurnTheBloomOff)
{
	FBaseCVar *bloom = FindConsoleVariable("gl_bloom");
	FBaseCVar *debug = FindConsoleVariable("gl_ssao_debug");
	ASSERT_NE(bloom, nullptr);
	ASSERT_NE(debug, nullptr);
	bloom->SetValue("1");
	PPBloomPass pass;
	PPTexture exposure(1, 1, PPPixelFormat::R32Float);
	// Mode 0 comes first to show that the bloom does draw with this setup, so the lack of draws in
	// mode 1 is down to the debug view.
	for (const char *mode : {"0", "1"})
	{
		debug->SetValue(mode);
		FCountingRenderState state;
		pass.Render(&state, 640, 400, 0, &exposure);
		if (mode[0] == '0')
			EXPECT_GT(state.Draws, 0);
		else
			EXPECT_EQ(state.Draws, 0);
	}
	debug->SetValue("0");
	bloom->SetValue("0");
}

TEST_F(PostProcessPasses, TheSecondStageSaysItRunsExactlyWhenOneOfItsPassesDraws)
{
	struct Case
	{
		const char *Name, *Value;
		float Flash;
	};
	// A null name changes no setting and leaves the flash value alone to decide; 1.0 means no
	// flash.
	const Case cases[] = {
	    {nullptr, nullptr, 1.0f}, {"gl_tonemap", "1", 1.0f}, {"gl_lens", "1", 1.0f},
	    {"gl_fxaa", "1", 1.0f},   {nullptr, nullptr, 0.5f},  {"gl_custompost", "1", 1.0f},
	};
	for (const Case &c : cases)
	{
		FBaseCVar *cvar = c.Name != nullptr ? FindConsoleVariable(c.Name) : nullptr;
		FString old;
		if (c.Name != nullptr)
		{
			ASSERT_NE(cvar, nullptr) << c.Name;
			// Kept as a string of its own, so the setting can be restored after the case whatever
			// its type.
			old = cvar->GetValueAs(CVAR_String).String;
			cvar->SetValue(c.Value);
		}
		FCountingRenderState state;
		const bool runs = ::PostChain.Stage2Runs(0, c.Flash);
		::PostChain.RenderStage2(&state, IntRect{0, 0, 64, 40}, 0, c.Flash, IntRect{0, 0, 64, 40});
		// Compares the forecast with the draws rather than expecting either answer, so a case also
		// passes when its setting leads to no draw and the stage says so.
		EXPECT_EQ(runs, state.Draws > 0) << (c.Name != nullptr ? c.Name : "flash") << " " << c.Flash;
		if (cvar != nullptr) cvar->SetValue(old.GetText());
	}
	// With the settings restored, these two fix the answers themselves, which the comparison in
	// the loop leaves open.
	EXPECT_FALSE(::PostChain.Stage2Runs(0, 1.0f)) << "every pass off";
	EXPECT_TRUE(::PostChain.Stage2Runs(0, 0.5f)) << "a flash";
}
