// The model actions on actors without MODELDEF: slots grown and hidden, indices out of range
// refused, flag overrides made and dropped, and named animations stopped by their checks.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "actionfixture.h"
#include "framework/scriptruntime/vm/vmerrors.h"
#include "simulation/records/modelfileservice.h"
#include "framework/textures/gametexture.h"
#include "framework/textures/texturemanager.h"

namespace
{
	using namespace actiontest;

	using ActionModels = ActionTest;

	struct FChangeModel
	{
		int modelindex = 0;
		const char *model = "None";
		int skinindex = 0;
		int flags = 0;
		int generator = -1;
		int animationindex = 0;
		const char *skinpath = "models/probe";
		const char *skin = "None";
	};

	void ChangeModel(AActor *self, const FChangeModel &c, const char *modeldef = "None")
	{
		static FString path("models/probe");
		FString skinpath(c.skinpath);
		CallVoid(self, "A_ChangeModel",
		         {VMValue(static_cast<const void *>(self)), VMValue(static_cast<const void *>(nullptr)),
		          Name(modeldef), VMValue(c.modelindex), VMValue(&path), Name(c.model), VMValue(c.skinindex),
		          VMValue(&skinpath), Name(c.skin), VMValue(c.flags), VMValue(c.generator),
		          VMValue(c.animationindex), VMValue(&path), Name("None")});
	}

	std::string AbortOf(AActor *self, const char *name, std::vector<VMValue> args)
	{
		try
		{
			maptest::PrintCapture quiet;
			CallVoid(self, name, args);
		}
		catch (const CVMAbortException &e)
		{
			return e.what();
		}
		return "";
	}

	TEST_F(ActionModels, ASlotPastTheEndGrowsEmptySlotsAndAHiddenSlotIsMinusTwo)
	{
		FActionMap map(ActionMap);
		AActor *self = map.Spawn("ActionProbe", 100, 100);
		ASSERT_EQ(self->modelData, nullptr);
		ChangeModel(self, {.modelindex = 2, .model = "probe.md3", .generator = 4});
		DActorModelData *data = self->modelData;
		ASSERT_NE(data, nullptr);
		ASSERT_EQ(data->models.Size(), 3u);
		for (unsigned i = 0; i < 3; i++)
			EXPECT_EQ(data->models[i].modelID, -1) << i;
		ASSERT_EQ(data->modelFrameGenerators.Size(), 3u);
		EXPECT_EQ(data->modelFrameGenerators[0], -1);
		EXPECT_EQ(data->modelFrameGenerators[2], 4);
		EXPECT_EQ(self->hasmodel, 1);
		EXPECT_EQ(data->flags & 1, 0) << "the actor had no model before";

		ChangeModel(self, {.modelindex = 0, .flags = 2});
		EXPECT_EQ(data->models[0].modelID, -2) << "hidden without looking a file up";

		// Surface skins go to the slot, not to the actor-wide list.
		ChangeModel(self, {.modelindex = 1, .skinindex = 2, .flags = 4});
		EXPECT_EQ(data->models[1].surfaceSkinIDs.Size(), 3u);
	}

	// A named skin is the texture of its file, found in the folder the action names.
	TEST_F(ActionModels, ANamedSkinIsLoadedAsTheTextureOfItsFile)
	{
		FActionMap map(ActionMap);
		AActor *self = map.Spawn("ActionProbe", 100, 100);
		// The picture as the texture manager holds a file of the archives, by its path.
		if (TexMan.NumTextures() == 0) TexMan.AddGameTexture(new FGameTexture(nullptr, "-"), false);
		auto *picture = new FGameTexture(nullptr, "glstuff/glpart.png");
		picture->Flags |= GTexf_PathName;
		const int id = TexMan.AddGameTexture(picture);
		ChangeModel(self, {.skinindex = 1, .skinpath = "glstuff", .skin = "glpart.png"});
		DActorModelData *data = self->modelData;
		ASSERT_NE(data, nullptr);
		ASSERT_EQ(data->skinIDs.Size(), 2u);
		EXPECT_EQ(data->skinIDs[0], 0);
		EXPECT_EQ(data->skinIDs[1], id) << "glstuff/glpart.png of the base archive";
	}

	TEST_F(ActionModels, IndicesOutsideTheTableAndUnknownModeldefsChangeNothing)
	{
		FActionMap map(ActionMap);
		AActor *self = map.Spawn("ActionProbe", 100, 100);
		maptest::PrintCapture capture;
		ChangeModel(self, {.modelindex = -1});
		ChangeModel(self, {.modelindex = 256});
		ChangeModel(self, {.skinindex = 100000});
		EXPECT_EQ(self->modelData, nullptr);
		ChangeModel(self, {}, "NoSuchClassAnywhere");
		EXPECT_EQ(self->modelData, nullptr);
		EXPECT_NE(capture.Output().find("Attempt to pass invalid modeldef name NoSuchClassAnywhere in"),
		          std::string::npos)
		    << capture.Output();
	}

	TEST_F(ActionModels, FlagOverridesAreMadeOnDemandAndResetCreatesNothing)
	{
		FActionMap map(ActionMap);
		AActor *self = map.Spawn("ActionProbe", 100, 100);
		CallVoid(self, "ResetModelFlags");
		EXPECT_EQ(self->modelData, nullptr);
		const VMValue none(static_cast<const void *>(nullptr));
		CallVoid(self, "SetModelFlag", {none, none, VMValue(0x12)});
		CallVoid(self, "ClearModelFlag", {none, none, VMValue(0x2)});
		DActorModelData *data = self->modelData;
		ASSERT_NE(data, nullptr);
		EXPECT_EQ(data->overrideFlagsSet, 0x10);
		EXPECT_EQ(data->overrideFlagsClear, 0x2);
		EXPECT_EQ(data->flags & 2, 2);
		CallVoid(self, "ResetModelFlags");
		EXPECT_EQ(data->flags & 2, 0);
		EXPECT_EQ(data->overrideFlagsSet | data->overrideFlagsClear, 0);
	}

	TEST_F(ActionModels, NamedAnimationsAbortForCoupledActorsAndWithoutModeldef)
	{
		FActionMap map(ActionMap);
		const VMValue none(static_cast<const void *>(nullptr));
		const std::vector<VMValue> args = {none,        none,        Name("Walk"), VMValue(-1.0), VMValue(-1),
		                                   VMValue(-1), VMValue(-1), VMValue(-1),  VMValue(0)};
		AActor *coupled = map.Spawn("ActionProbe", 100, 100);
		for (const char *name : {"SetAnimation", "SetAnimationUI"})
		{
			EXPECT_NE(AbortOf(coupled, name, args).find("Cannot set animation for non-decoupled actors"),
			          std::string::npos)
			    << name;
		}
		EXPECT_NE(AbortOf(coupled, "SetAnimationFrameRate", {none, none, VMValue(10.0)})
		              .find("Cannot set animation for non-decoupled actors"),
		          std::string::npos);

		AActor *decoupled = map.Spawn("DecoupledProbe", 200, 100);
		EXPECT_NE(AbortOf(decoupled, "SetAnimation", args)
		              .find("Actor class is missing a MODELDEF definition or a MODELDEF BaseFrame"),
		          std::string::npos);
		// Nothing plays, so a negative rate has nothing to change and does not abort.
		EXPECT_EQ(AbortOf(decoupled, "SetAnimationFrameRate", {none, none, VMValue(-5.0)}), "");
	}

	TEST_F(ActionModels, ANewFrameRateGoesOnFromTheFrameTheAnimationStandsAt)
	{
		FActionMap map(ActionMap);
		AActor *decoupled = map.Spawn("DecoupledProbe", 200, 100);
		const VMValue none(static_cast<const void *>(nullptr));
		const auto setRate = [&](double rate)
		{
			CallVoid(decoupled, "SetAnimationFrameRate",
			         {VMValue(static_cast<const void *>(decoupled)), none, VMValue(rate)});
		};
		setRate(10);
		ASSERT_NE(decoupled->modelData, nullptr);
		FModelAnimation &anim = decoupled->modelData->curAnim;
		// Frames 10 to 30 from tic 100 at one frame a tic, blending in over 4 tics.
		anim = FModelAnimation{10, 30, 10, 35, 10, 0, 100, 4};
		struct FCase
		{
			int Now;
			double Rate, StartFrame, StartTic, SwitchOffset;
		};
		const FCase cases[] = {
		    // Not started yet: only the rate changes.
		    {98, 70, 10, 100, 4},
		    // Six tics in at two frames a tic it stands at frame 22, and goes on from there.
		    {106, 35, 22, 106, 0},
		};
		for (const FCase &c : cases)
		{
			// A play script's now is the coming tic.
			map->totaltime = c.Now - 1;
			setRate(c.Rate);
			EXPECT_EQ(anim.startFrame, c.StartFrame) << c.Now;
			EXPECT_EQ(anim.startTic, c.StartTic) << c.Now;
			EXPECT_EQ(anim.switchOffset, c.SwitchOffset) << c.Now;
			EXPECT_EQ(anim.framerate, c.Rate) << c.Now;
		}
		EXPECT_EQ(ModelAnimationFrame(anim, 107, nullptr), 23);
	}

	// Model definitions in which the decoupled probe's class has a base frame of model 3, whose
	// only named animation is "Run".
	class FBaseFrameModels : public FModelFileService
	{
	public:
		int FindModel(const char *, const char *) override { return -1; }
		bool ModelFile(int, FString &, FString &) override { return false; }
		bool HasBaseFrame(const PClassInfo *cls) override { return cls == Decoupled; }
		int BaseFrameModel(const PClassInfo *cls) override { return cls == Decoupled ? 3 : -1; }
		int AnimationFirstFrame(int index, FName animation) override
		{
			Asked.push_back(index);
			return animation == FName("Run") ? 10 : -1;
		}
		// Run holds frames 10 to 19 at 35 a second.
		int AnimationEndFrame(int, FName animation) override { return animation == FName("Run") ? 20 : -1; }
		double AnimationFramerate(int, FName animation) override
		{
			return animation == FName("Run") ? 35 : -1;
		}
		void KeepAnimationPose(DActorModelData &, const PClassInfo *, double now) override
		{
			Kept.push_back(now);
		}
		const PClassInfo *Decoupled = nullptr;
		std::vector<int> Asked;
		std::vector<double> Kept;
	};

	TEST_F(ActionModels, ANamedAnimationIsLookedUpInTheBaseFramesModelAndPlaysAsAsked)
	{
		FActionMap map(ActionMap);
		AActor *decoupled = map.Spawn("DecoupledProbe", 200, 100);
		FBaseFrameModels models;
		models.Decoupled = decoupled->GetClass();
		ModelFileService.Install(&models);
		const VMValue none(static_cast<const void *>(nullptr));
		const auto args = [&](const char *animation)
		{
			return std::vector<VMValue>{VMValue(static_cast<const void *>(decoupled)),
			                            none,
			                            Name(animation),
			                            VMValue(-1.0),
			                            VMValue(-1),
			                            VMValue(-1),
			                            VMValue(-1),
			                            VMValue(-1),
			                            VMValue(0)};
		};
		{
			maptest::PrintCapture printed;
			CallVoid(decoupled, "SetAnimation", args("Walk"));
			EXPECT_NE(printed.Output().find("Could not find animation Walk"), std::string::npos)
			    << printed.Output();
		}
		ASSERT_NE(decoupled->modelData, nullptr);
		EXPECT_EQ(decoupled->modelData->curAnim.flags, 1);
		EXPECT_EQ(models.Asked, std::vector<int>{3});
		// No animation at all stops it without a look-up.
		CallVoid(decoupled, "SetAnimation", args("None"));
		EXPECT_EQ(models.Asked.size(), 1u);

		// A found animation plays from its first frame at its own rate, blending in over a tic
		// from the level's time; looping and the frame offsets as asked.
		const auto start = [&](double rate, int from, int loop, int end, int tics, int flags,
		                       const char *function = "SetAnimation")
		{
			std::vector<VMValue> a = args("Run");
			a[3] = VMValue(rate), a[4] = VMValue(from), a[5] = VMValue(loop), a[6] = VMValue(end);
			a[7] = VMValue(tics), a[8] = VMValue(flags);
			maptest::PrintCapture printed;
			CallVoid(decoupled, function, a);
			return printed.Output();
		};
		// A play script's now is the game's coming tic, whatever the map's own count.
		decoupled->Level->totaltime = 500;
		decoupled->Level->maptime = 20;
		const double now = 501;
		EXPECT_EQ(start(-1, -1, -1, -1, -1, 0), "");
		// What stood before blends in: the models keep its pose at the level's time.
		EXPECT_EQ(models.Kept, std::vector<double>{now});
		FModelAnimation &anim = decoupled->modelData->curAnim;
		EXPECT_EQ(anim.firstFrame, 10);
		EXPECT_EQ(anim.lastFrame, 19);
		EXPECT_EQ(anim.loopFrame, 10);
		EXPECT_EQ(anim.startFrame, 10);
		EXPECT_EQ(anim.framerate, 35);
		EXPECT_EQ(anim.flags, 0);
		EXPECT_EQ(anim.startTic, now + 1);
		EXPECT_EQ(anim.switchOffset, 1);
		// At once, looping, from frame 2 to 8 looping at 4; the flag word keeps only the loop.
		EXPECT_EQ(start(10, 2, 4, 8, 5, 1 | 2), "");
		EXPECT_EQ(anim.startFrame, 12);
		EXPECT_EQ(anim.loopFrame, 14);
		EXPECT_EQ(anim.lastFrame, 18);
		EXPECT_EQ(anim.framerate, 10);
		EXPECT_EQ(anim.flags, 2);
		EXPECT_EQ(anim.startTic, now);
		EXPECT_EQ(anim.switchOffset, 0);
		// Switched at once, nothing is kept to blend in.
		EXPECT_EQ(models.Kept.size(), 1u);
		// The same animation asked not to restart keeps its timing.
		EXPECT_EQ(start(20, 0, -1, -1, 3, 4), "");
		EXPECT_EQ(anim.framerate, 10);
		EXPECT_EQ(anim.startFrame, 12);
		// A frame past the animation's ten stops it with a message naming which.
		EXPECT_NE(start(-1, -1, -1, 10, -1, 0).find("frame 10 (endFrame) is past the end of animation Run"),
		          std::string::npos);
		EXPECT_EQ(anim.flags, 1);
		EXPECT_NE(start(-1, 12, -1, -1, -1, 0).find("frame 12 (startFrame) is past the end of animation Run"),
		          std::string::npos);

		// A frozen level's animations stand still: one asked then starts at the game's tic itself.
		decoupled->Level->frozen = 1;
		EXPECT_EQ(start(-1, -1, -1, -1, -1, 1), "");
		EXPECT_EQ(anim.startTic, 500);
		// A ui script's starts where the frame stands between tics, as the game gives it.
		decoupled->Level->frozen = 0;
		AnimationUiTicFractionHook = [] { return 0.25; };
		EXPECT_EQ(start(-1, -1, -1, -1, -1, 1, "SetAnimationUI"), "");
		EXPECT_EQ(anim.startTic, 500.25);
		decoupled->Level->frozen = 1;
		EXPECT_EQ(start(-1, -1, -1, -1, -1, 1, "SetAnimationUI"), "");
		EXPECT_EQ(anim.startTic, 500);
		decoupled->Level->frozen = 0;
		AnimationUiTicFractionHook = nullptr;
		ModelFileService.Install(nullptr);
	}
} // namespace
