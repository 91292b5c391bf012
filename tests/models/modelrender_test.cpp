// The actor model matrix against the test's own reading of it: each step applied to points in
// double precision (rotations by Rodrigues' formula, right-handed, in degrees), the last step
// first, compared with the engine's single-precision matrix; and the model slots' draws on the
// recording renderer, with and without the actor's overrides; the drawing entry of an actor and
// of a weapon layer: the state's blend towards the next frame, angles, the rotation clock.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "actortest.h"
#include "framework/console/cvars.h"
#include "framework/filesystem/filesystem.h"
#include "framework/models/model.h"
#include "presentation/gamemodels/modellist.h"
#include "presentation/gamemodels/modeldef.h"
#include "presentation/gamemodels/modelrender.h"
#include "framework/textures/gametexture.h"
#include "framework/textures/texturemanager.h"
#include "modelrecording.h"
#include "modelwriters.h"
#include "simulation/gamedata/actors/spritetable.h"
#include "simulation/gamedata/actors/states.h"
#include "simulation/records/actor.h"
#include "simulation/records/actorflags.h"
#include "simulation/records/player.h"
#include "simulation/records/psprite.h"
#include "testfiles.h"
#include "declaredcvars.h"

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

	// A class whose MODELDEF shows frame A of sprite CUBE as model frame 0 and frame B as frame 2
	// of a three-frame model; its defaults stand in for an actor.
	class ModelDrawEntry : public ::testing::Test
	{
	protected:
		static void SetUpTestSuite()
		{
			if (FindOrAddSprite("CUBE", false) < 0)
			{
				InitSpriteDefTable();
				FindOrAddSprite("CUBE");
			}
			if (PClassInfo::FindClass("ModelDrawThing") == nullptr)
				ActorTest::MakeActorClass("ModelDrawThing");
			testsupport::RegisterDeclaredCVarsOnce();
		}
		void SetUp() override
		{
			modelwriters::MD3Surface tri;
			tri.triangles = {0, 1, 2};
			tri.st = {0, 0, 1, 0, 0, 1};
			for (int f = 0; f < 3; f++)
				for (int i = 0; i < 3; i++)
					tri.vertices.push_back({int16_t(64 * i), int16_t(f), 0, 0});
			dir.File("m/models/cube.md3", modelwriters::WriteMD3({"a", "b", "c"}, {tri}));
			dir.File("m/modeldef.txt",
			         testsupport::Bytes("model ModelDrawThing { model 0 \"models/cube.md3\" scale 2 3 4\n"
			                            "frameindex CUBE A 0 0\nframeindex CUBE B 0 2 }\n"));
			TDynArray<FString> list;
			list.Push(FString(dir.Folder("m").c_str()));
			ASSERT_TRUE(fileSystem.Initialize(list));
			InitModels();
			// Surfaces without a skin draw nothing: every definition gets one.
			if (TexMan.NumTextures() == 0) TexMan.AddGameTexture(new FGameTexture(nullptr, "-"), false);
			const int skin = TexMan.AddGameTexture(new FGameTexture(nullptr, "DRAWSKIN"), false);
			for (ModelFrameDef &def : ModelFrameDefs)
				for (int &id : def.skinTextures)
					id = skin;
			cls = PClassInfo::FindClass("ModelDrawThing");
			actor = reinterpret_cast<AActor *>(cls->Defaults);
			saved = {actor->curstate,  actor->tics,  actor->sprite,      actor->frame,
			         actor->PrevAngle, actor->angle, actor->renderflags, actor->Scale};
			sprite = FindOrAddSprite("CUBE", false);
			// A, B, B, A: each of 4 tics, the last looping to the first.
			const int frames[4] = {0, 1, 1, 0};
			for (int i = 0; i < 4; i++)
			{
				states[i].sprite = sprite;
				states[i].Frame = uint8_t(frames[i]);
				states[i].Tics = 4;
				states[i].NextState = &states[(i + 1) % 4];
			}
			actor->curstate = &states[0];
			actor->tics = 1;
			actor->sprite = sprite;
			actor->frame = 0;
		}
		void TearDown() override
		{
			ModelGameStateHook = nullptr;
			actor->curstate = saved.state, actor->tics = saved.tics, actor->sprite = saved.sprite;
			actor->frame = saved.frame, actor->PrevAngle = saved.prevAngle, actor->angle = saved.angle;
			actor->renderflags = saved.renderflags, actor->Scale = saved.scale;
			ClearLoadedModels();
			ModelFrameDefs.Clear();
			TDynArray<FString> none;
			fileSystem.Initialize(none);
		}
		const ModelFrameDef *Frame(int frame) { return FindModelFrameRaw(cls, sprite, frame, false); }
		// A weapon layer running `caller`'s first state, of a player whose camera and pawn are the
		// test's actor and whose field of view is 120, with cl_scaleweaponfov at 0.5.
		DPSprite *WeaponLayer(player_t &player, AActor *caller)
		{
			player.camera = actor;
			player.mo = actor;
			player.FOV = 120;
			FBaseCVar *scale = FindConsoleVariable("cl_scaleweaponfov");
			EXPECT_NE(scale, nullptr);
			if (scale != nullptr) scale->SetValue("0.5");
			auto *layer = new DPSprite;
			layer->Owner = &player;
			layer->Caller = caller;
			layer->CurState = &states[0];
			layer->Tics = 4;
			return layer;
		}
		static void DropWeaponLayer(DPSprite *layer)
		{
			if (FBaseCVar *scale = FindConsoleVariable("cl_scaleweaponfov")) scale->SetValue("1");
			layer->Owner = nullptr;
			layer->Destroy();
		}

		testsupport::TempDir dir;
		PClassInfo *cls = nullptr;
		AActor *actor = nullptr;
		// What the tests change of the class defaults.
		struct
		{
			FState *state;
			int32_t tics;
			int32_t sprite;
			uint8_t frame;
			double prevAngle, angle;
			uint32_t renderflags;
			DVector2 scale;
		} saved = {};
		int sprite = 0;
		FState states[4];
	};

	TEST_F(ModelDrawEntry, AStateBlendsTowardsTheNextStatesFrameByTheTicsItHasRun)
	{
		ASSERT_NE(Frame(0), nullptr);
		ASSERT_NE(Frame(1), nullptr);
		double inter = 0;
		// Four tics with one left and no fraction: three quarters of the way to frame B.
		EXPECT_EQ(ModelInterpolationTarget(actor, &states[0], 1, 0, 0, &inter), Frame(1));
		EXPECT_DOUBLE_EQ(inter, 0.75);
		EXPECT_EQ(ModelInterpolationTarget(actor, &states[0], 2, 0, 0.5, &inter), Frame(1));
		EXPECT_DOUBLE_EQ(inter, 0.625);
		// No blend: more tics left than the state has, the definition's word, a state that is
		// its own next one, the CVar off.
		EXPECT_EQ(ModelInterpolationTarget(actor, &states[0], 5, 0, 0, &inter), nullptr);
		EXPECT_EQ(ModelInterpolationTarget(actor, &states[0], 1, MDL_NOINTERPOLATION, 0, &inter), nullptr);
		FState still = states[0];
		still.NextState = &still;
		EXPECT_EQ(ModelInterpolationTarget(actor, &still, 1, 0, 0, &inter), nullptr);
		FBaseCVar *var = FindConsoleVariable("gl_interpolate_model_frames");
		ASSERT_NE(var, nullptr);
		var->SetValue("false");
		EXPECT_EQ(ModelInterpolationTarget(actor, &states[0], 1, 0, 0, &inter), nullptr);
		var->SetValue("true");
		// A frame doubled over two states blends over both: the first half of the way in the
		// first state, then on to the state after the double.
		EXPECT_EQ(ModelInterpolationTarget(actor, &states[1], 1, MDL_INTERPOLATEDOUBLEDFRAMES, 0, &inter),
		          Frame(0));
		EXPECT_DOUBLE_EQ(inter, 0.375);

		// Through the drawing entry: model frame 0 (vertex 0) blended towards frame 2 (vertex 6).
		FRecordingModelRenderer renderer;
		RenderActorModel(renderer, Frame(0), actor, 0, 0, 0, 0);
		EXPECT_EQ(renderer.Calls,
		          (std::vector<std::string>{"StartActorDraw", "SetFrameFraction 0.75", "BindSkin 0",
		                                    "SelectFrames 0 6 3 -1", "DrawIndexed 3 0", "SetFrameFraction 0",
		                                    "FinishActorDraw"}));
		// While the game does not run the tic fraction does not count.
		ModelGameStateHook = [] { return FModelGameState{false, true, 0}; };
		actor->tics = 2;
		FRecordingModelRenderer stopped;
		RenderActorModel(stopped, Frame(0), actor, 0, 0, 0, 0.5);
		EXPECT_EQ(stopped.Calls[1], "SetFrameFraction 0.5");
	}

	// The actor's colour translation dresses its model's skin, unless the definition ignores it.
	TEST_F(ModelDrawEntry, IgnoreTranslationDrawsTheSkinWithoutTheActorsColours)
	{
		ASSERT_NE(Frame(0), nullptr);
		const FTranslationHandle own = actor->Translation;
		actor->Translation = FTranslationHandle(5);
		const auto boundSkin = [&](uint32_t flags)
		{
			ModelFrameDef def = *Frame(0);
			def.flags = flags;
			FRecordingModelRenderer renderer;
			RenderActorModel(renderer, &def, actor, 0, 0, 0, 0);
			for (const std::string &call : renderer.Calls)
				if (call.rfind("BindSkin", 0) == 0) return call;
			return std::string("no skin bound");
		};
		EXPECT_EQ(boundSkin(0), "BindSkin 5");
		EXPECT_EQ(boundSkin(MDL_IGNORETRANSLATION), "BindSkin 0");
		actor->Translation = own;
	}

	TEST_F(ModelDrawEntry, AnActorsAnglesBlendAcrossNorthAndARotatingModelHoldsWhilePaused)
	{
		ModelFrameDef def = *Frame(0);
		ASSERT_EQ(actor->Level, nullptr);
		actor->PrevAngle = 350;
		actor->angle = 10;
		actor->renderflags |= ARF1_INTERPOLATEANGLES;
		actor->Scale = {1, 1};
		FModelPlacement place;
		place.x = 10, place.y = 20, place.h = 30;
		place.yaw = 355;
		auto matrixOf = [&](double fraction, double expectedYaw, double rotation)
		{
			FRecordingModelRenderer renderer;
			RenderActorModel(renderer, &def, actor, 10, 20, 30, fraction);
			FModelPlacement p = place;
			p.yaw = expectedYaw;
			p.rotationAngle = rotation;
			// Class defaults stand in no level: the default stretch.
			p.pixelStretch = 1.2f;
			const FMatrix4 want = ModelObjectToWorld(def, def.flags, p, nullptr);
			for (int i = 0; i < 16; i++)
				EXPECT_NEAR(renderer.Matrix.m[i], want.m[i], 1e-4) << "element " << i;
		};
		// A quarter of the way from 350 to 10 the short way round is 355.
		matrixOf(0.25, 355, 0);

		// Speed 1 turns once every 200 tics: 90 degrees at tic 50; paused at tic 100 the model
		// stays at 180 however long the pause lasts, and turns on once the game runs.
		actor->renderflags &= ~ARF1_INTERPOLATEANGLES;
		def.flags |= MDL_ROTATING;
		def.rotationRate = 1;
		def.rotationVector[1] = 1;
		static double now;
		static bool paused, running;
		ModelGameStateHook = [] { return FModelGameState{running, paused, now}; };
		now = 50, paused = false, running = true;
		matrixOf(0, 10, 90);
		now = 100, paused = true;
		matrixOf(0, 10, 180);
		now = 170;
		matrixOf(0, 10, 180);
		now = 150, paused = false;
		matrixOf(0, 10, 270);
		// A menu that does not pause the game (a net game's) leaves the model turning.
		now = 175, running = false;
		matrixOf(0, 10, 315);
		now = 190;
		matrixOf(0, 10, 342);
	}

	TEST_F(ModelDrawEntry, AWeaponLayersModelStandsBeforeTheEyeAsItsPlacementSays)
	{
		ModelFrameDef def = *Frame(0);
		def.flags |= MDL_SCALEWEAPONFOV;
		def.offset[0] = 2, def.offset[1] = 6, def.offset[2] = -8;
		def.angleOffset = 20;
		player_t player;
		DPSprite *layer = WeaponLayer(player, actor);
		layer->Flags = PSPF_FLIP;
		FRecordingModelRenderer renderer;
		renderer.InverseView.Translate(5, 6, 7);
		const float t[3] = {1, 2, 3}, r[3] = {30, -15, 45}, o[3] = {0.5f, 1, -2};
		RenderHUDModel(renderer, layer, &def, t, r, o, 0);
		const double u = 1 + (std::tan(120 * M_PI / 360) - 1) * 0.5;
		ExpectSameTransform(renderer.Matrix,
		                    {Translate(5, 6, 7), Scale(-2, 4, 3 / u), Translate(1, -2, 2),
		                     Translate(0.5, 1, -2), Rotate(30, 0, 1, 0), Rotate(-15, 1, 0, 0),
		                     Rotate(45, 0, 0, 1), Translate(-0.5, -1, 2), Translate(1, 2, 3),
		                     Rotate(90, 0, 1, 0), Rotate(-20, 0, 1, 0)});
		// A negative scale turns the model inside out; the start of the state is not blended.
		EXPECT_FALSE(renderer.Mirrored);
		EXPECT_EQ(renderer.Calls.front(), "StartWeaponDraw");
		EXPECT_EQ(renderer.Calls[1], "SetFrameFraction -1");
		EXPECT_EQ(renderer.Calls.back(), "FinishWeaponDraw");
		// Without a camera nothing is drawn.
		player.camera = nullptr;
		FRecordingModelRenderer none;
		RenderHUDModel(none, layer, &def, t, r, o, 0);
		EXPECT_TRUE(none.Calls.empty());
		DropWeaponLayer(layer);
	}

	// A weapon layer's model is the weapon's: the flags its model data sets or clears decide the
	// placement, whatever the player's own model data says, and a layer without its weapon is not
	// drawn.
	TEST_F(ModelDrawEntry, AWeaponLayersFlagsFollowTheWeaponsModelDataNotThePlayers)
	{
		PClassInfo *weaponClass = PClassInfo::FindClass("ModelDrawWeapon");
		if (weaponClass == nullptr) weaponClass = ActorTest::MakeActorClass("ModelDrawWeapon");
		AActor *weapon = reinterpret_cast<AActor *>(weaponClass->Defaults);
		const ModelFrameDef def = *Frame(0);
		player_t player;
		DPSprite *layer = WeaponLayer(player, weapon);
		const float zero[3] = {0, 0, 0};
		const auto overriding = [](uint32_t set, uint32_t clear)
		{
			auto *data = new DActorModelData;
			data->flags |= 2;
			data->overrideFlagsSet = int(set);
			data->overrideFlagsClear = int(clear);
			return data;
		};
		const double u = 1 + (std::tan(120 * M_PI / 360) - 1) * 0.5;
		const auto expectPlacement = [&](double fov)
		{
			FRecordingModelRenderer renderer;
			RenderHUDModel(renderer, layer, &def, zero, zero, zero, 0);
			ASSERT_FALSE(renderer.Calls.empty());
			ExpectSameTransform(renderer.Matrix, {Scale(2, 4, 3 / fov), Rotate(90, 0, 1, 0)});
		};
		struct Case
		{
			const char *what;
			DActorModelData *weaponData, *playerData;
			double fov;
		};
		const Case cases[] = {
		    {"the weapon's data sets the flag", overriding(MDL_SCALEWEAPONFOV, 0), nullptr, u},
		    {"only the player's data sets it", nullptr, overriding(MDL_SCALEWEAPONFOV, 0), 1},
		    {"the weapon's data clears what the player's sets", overriding(0, MDL_SCALEWEAPONFOV),
		     overriding(MDL_SCALEWEAPONFOV, 0), 1},
		};
		for (const Case &c : cases)
		{
			SCOPED_TRACE(c.what);
			weapon->modelData = c.weaponData;
			actor->modelData = c.playerData;
			expectPlacement(c.fov);
		}
		for (const Case &c : cases)
		{
			if (c.weaponData != nullptr) c.weaponData->Destroy();
			if (c.playerData != nullptr) c.playerData->Destroy();
		}
		weapon->modelData = nullptr;
		actor->modelData = nullptr;
		// The weapon gone, the layer is not drawn.
		layer->Caller = nullptr;
		FRecordingModelRenderer none;
		RenderHUDModel(none, layer, &def, zero, zero, zero, 0);
		EXPECT_TRUE(none.Calls.empty());
		DropWeaponLayer(layer);
	}
} // namespace
