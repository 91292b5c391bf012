// The actor model matrix against the test's own reading of it: each step applied to points in
// double precision (rotations by Rodrigues' formula, right-handed, in degrees), the last step
// first, compared with the engine's single-precision matrix; and the model slots' draws on the
// recording renderer, with and without the actor's overrides.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "common/filesystem/filesystem.h"
#include "common/models/model.h"
#include "common/models/modeldef.h"
#include "common/models/modelrender.h"
#include "common/textures/gametexture.h"
#include "common/textures/texturemanager.h"
#include "modelrecording.h"
#include "modelwriters.h"
#include "records/actor.h"
#include "testfiles.h"

namespace
{
	using Point = std::array<double, 3>;
	using Step = std::function<Point(const Point &)>;

	Step Translate(double x, double y, double z)
	{
		return [=](const Point &p) { return Point{p[0] + x, p[1] + y, p[2] + z}; };
	}
	Step Scale(double x, double y, double z)
	{
		return [=](const Point &p) { return Point{p[0] * x, p[1] * y, p[2] * z}; };
	}
	Step Rotate(double degrees, double ax, double ay, double az)
	{
		return [=](const Point &p)
		{
			const double length = sqrt(ax * ax + ay * ay + az * az);
			const double k[3] = {ax / length, ay / length, az / length};
			const double a = degrees * M_PI / 180, c = cos(a), s = sin(a);
			const double dot = k[0] * p[0] + k[1] * p[1] + k[2] * p[2];
			const double cross[3] = {k[1] * p[2] - k[2] * p[1], k[2] * p[0] - k[0] * p[2],
			                         k[0] * p[1] - k[1] * p[0]};
			Point q;
			for (int i = 0; i < 3; i++)
				q[size_t(i)] = p[size_t(i)] * c + cross[i] * s + k[i] * dot * (1 - c);
			return q;
		};
	}

	// The steps as written (the first one acts last on a point).
	void ExpectSameTransform(const FMatrix4 &m, const std::vector<Step> &steps)
	{
		for (const Point &start : {Point{0, 0, 0}, Point{10, -3, 7}, Point{-5, 20, 1.5}})
		{
			Point want = start;
			for (size_t i = steps.size(); i-- > 0;)
				want = steps[i](want);
			const float in[4] = {float(start[0]), float(start[1]), float(start[2]), 1};
			float out[4];
			m.MultiplyVector(in, out);
			for (int c = 0; c < 3; c++)
				EXPECT_NEAR(out[c], want[size_t(c)], 2e-3) << "point " << start[0] << " component " << c;
		}
	}

	ModelFrameDef Definition()
	{
		ModelFrameDef def;
		def.scale[0] = 1.5f;
		def.scale[1] = 2;
		def.scale[2] = 0.5f;
		def.offset[0] = 3;
		def.offset[1] = -6;
		def.offset[2] = 8;
		def.rotationCenter[0] = 1;
		def.rotationCenter[1] = 2;
		def.rotationCenter[2] = 4;
		def.rotationVector[0] = 0.2f;
		def.rotationVector[1] = 1;
		def.angleOffset = 30;
		def.pitchOffset = -10;
		def.rollOffset = 5;
		return def;
	}

	TEST(ModelRender, AnActorsMatrixTurnsAboutItsCentreAndRotatesAsDefined)
	{
		const ModelFrameDef def = Definition();
		FModelPlacement p;
		p.x = 100;
		p.y = -50;
		p.h = 24;
		p.yaw = 70;
		p.pitch = 12;
		p.roll = -8;
		p.scaleX = 2;
		p.scaleY = 0.5;
		p.spriteRotation = 15;
		p.rotationAngle = 40;
		const uint32_t flags = MDL_USEROTATIONCENTER | MDL_ROTATING | MDL_USEACTORPITCH | MDL_USEACTORROLL;
		bool mirrored = true;
		const FMatrix4 m = ModelObjectToWorld(def, flags, p, &mirrored);
		EXPECT_FALSE(mirrored);
		const double sx = 1.5 * 2, sy = 2 * 2, sz = 0.5 * 0.5, a = -(70 + 15), pitch = -12, roll = 8;
		ExpectSameTransform(
		    m, {Translate(100, 24, -50), Translate(1, 4, 2), Rotate(a, 0, 1, 0), Rotate(pitch, 0, 0, 1),
		        Rotate(roll, 1, 0, 0), Translate(-1, -4, -2), Translate(1, 2, 4), Rotate(40, 0.2, 1, 0),
		        Translate(-1, -2, -4), Scale(sx, sz, sy), Translate(3 / 1.5, 8 / 0.5, -6 / 2.0),
		        Rotate(-30, 0, 1, 0), Rotate(-10, 0, 0, 1), Rotate(-5, 1, 0, 0), Scale(1, 1 / 1.2, 1)});
	}

	TEST(ModelRender, PixelStretchCorrectionScalesFirstAndPitchFollowsTheMotion)
	{
		const ModelFrameDef def = Definition();
		FModelPlacement p;
		p.yaw = 30;
		p.velX = 3;
		p.velY = -4;
		p.velZ = 5;
		// A flipped height turns the model inside out (a flipped width flips two axes).
		p.scaleY = -1;
		const uint32_t flags = MDL_CORRECTPIXELSTRETCH | MDL_PITCHFROMMOMENTUM;
		// Moving forwards and up at 45 degrees.
		EXPECT_NEAR(ModelPitch(flags, p), 45, 1e-9);
		bool mirrored = false;
		const FMatrix4 m = ModelObjectToWorld(def, flags, p, &mirrored);
		EXPECT_TRUE(mirrored);
		const double k = 1 / 1.2;
		ExpectSameTransform(m, {Translate(0, 0, 0), Scale(1, k, 1), Rotate(-30, 0, 1, 0), Rotate(45, 0, 0, 1),
		                        Rotate(-0.0, 1, 0, 0), Scale(1.5, -0.5, 2),
		                        Translate(3 / 1.5, 8 / (k * 0.5), -6 / 2.0), Rotate(-30, 0, 1, 0),
		                        Rotate(-10, 0, 0, 1), Rotate(-5, 1, 0, 0)});
		// Backwards it pitches the other way; straight down it points up its full quarter turn.
		p.yaw = 210;
		EXPECT_NEAR(ModelPitch(flags, p), -45, 1e-9);
		p.velX = p.velY = 0;
		p.velZ = -2;
		EXPECT_NEAR(ModelPitch(flags, p), 90, 1e-9);
		// Too slow to count, and the actor's own pitch added with the other rotation order word.
		p.velZ = 0.001;
		p.pitch = 7;
		EXPECT_EQ(ModelPitch(flags | MDL_USEACTORPITCH | MDL_BADROTATION, p), 7);
	}

	// Two models of one surface and three frames each; a definition of two slots showing frames
	// 0 and 1, and a next one showing 2 and 0.
	class ModelSlots : public ::testing::Test
	{
	protected:
		void SetUp() override
		{
			modelwriters::MD3Surface tri;
			tri.triangles = {0, 1, 2};
			tri.st = {0, 0, 1, 0, 0, 1};
			for (int f = 0; f < 3; f++)
				for (int i = 0; i < 3; i++)
					tri.vertices.push_back({int16_t(64 * i), int16_t(f), 0, 0});
			const std::vector<uint8_t> file = modelwriters::WriteMD3({"a", "b", "c"}, {tri});
			dir.File("m/one.md3", file);
			dir.File("m/two.md3", file);
			TDynArray<FString> list;
			list.Push(FString(dir.Folder("m").c_str()));
			ASSERT_TRUE(fileSystem.Initialize(list));
			ASSERT_EQ(FindModel(nullptr, "one.md3"), 0);
			ASSERT_EQ(FindModel(nullptr, "two.md3"), 1);
			if (TexMan.NumTextures() == 0) TexMan.AddGameTexture(new FGameTexture(nullptr, "-"), false);
			skinA = TexMan.AddGameTexture(new FGameTexture(nullptr, "SKINA"), false);
			skinB = TexMan.AddGameTexture(new FGameTexture(nullptr, "SKINB"), false);
			def.slotCount = 2;
			def.modelIndices = Ints({0, 1});
			def.skinTextures = Ints({skinA, skinA});
			def.frameNumbers = Ints({0, 1});
			def.animationModels = Ints({-1, -1});
			next = def;
			next.frameNumbers = Ints({2, 0});
		}
		void TearDown() override
		{
			ClearLoadedModels();
			TDynArray<FString> none;
			fileSystem.Initialize(none);
		}
		static TDynArray<int> Ints(std::initializer_list<int> values)
		{
			TDynArray<int> list;
			for (int v : values)
				list.Push(v);
			return list;
		}
		// The draw calls of the slots, with the skins bound by name.
		std::vector<std::string> Draw(const ModelFrameDef *to, const DActorModelData *data,
		                              bool decoupled = false)
		{
			FRecordingModelRenderer renderer;
			RenderModelSlots(&renderer, def, to, 0.25, data, FTranslationHandle(3), decoupled);
			std::vector<std::string> calls;
			size_t skin = 0;
			for (const std::string &call : renderer.Calls)
				calls.push_back(call.rfind("BindSkin", 0) == 0
				                    ? std::string("BindSkin ") + renderer.Skins[skin++]->Name.GetText()
				                    : call);
			return calls;
		}
		testsupport::TempDir dir;
		ModelFrameDef def, next;
		int skinA = 0, skinB = 0;
	};

	TEST_F(ModelSlots, EachSlotDrawsItsFrameBlendedTowardsTheNextDefinitions)
	{
		// Each model has a buffer of its own: slot 0 blends model 0's frame 0 (vertex 0) towards
		// frame 2 (vertex 6), slot 1 model 1's frame 1 (vertex 3) towards frame 0.
		EXPECT_EQ(Draw(&next, nullptr),
		          (std::vector<std::string>{
		              "SetFrameFraction 0.25", "BindSkin SKINA", "SelectFrames 0 6 3 -1", "DrawIndexed 3 0",
		              "SetFrameFraction 0", "SetFrameFraction 0.25", "BindSkin SKINA",
		              "SelectFrames 3 0 3 -1", "DrawIndexed 3 0", "SetFrameFraction 0"}));
		// Without a next definition, or towards the same frame, nothing is blended.
		const std::vector<std::string> still = Draw(nullptr, nullptr);
		EXPECT_EQ(still[0], "SetFrameFraction -1");
		EXPECT_EQ(still[2], "SelectFrames 0 0 3 -1");
		// A decoupled actor's definition shows no frame of its own (frame -1 draws nothing here).
		EXPECT_TRUE(Draw(&next, nullptr, true).empty());
	}

	TEST_F(ModelSlots, TheActorsOverridesHideSlotsAndChangeModelsSkinsAndFrames)
	{
		auto *data = new DActorModelData;
		// Slot 0 shows model 1 with skin B and slot 1's frames; slot 1 is hidden; a third slot
		// beyond the definition's shows model 0, with no frame of the definition (none drawn).
		data->models.Push(FModelOverride{1, {}});
		data->models.Push(FModelOverride{-2, {}});
		data->models.Push(FModelOverride{0, {}});
		data->skinIDs.Push(skinB);
		data->modelFrameGenerators.Push(1);
		EXPECT_EQ(Draw(&next, data), (std::vector<std::string>{"SetFrameFraction 0.25", "BindSkin SKINB",
		                                                       "SelectFrames 3 0 3 -1", "DrawIndexed 3 0",
		                                                       "SetFrameFraction 0"}));
		data->Destroy();
	}
} // namespace
