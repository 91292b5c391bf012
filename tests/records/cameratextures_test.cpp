// The camera textures of a level: binding and rebinding a canvas texture (the fresh-binding flag
// only on a change, NaN fields of view counting as one), other textures refused with their
// message, and a destroyed viewpoint neither drawn nor marked.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "framework/utility/printf.h"
#include "framework/utility/services/textureservice.h"
#include "objtest_env.h"
#include "simulation/records/actor.h"
#include "simulation/records/cameratextures.h"

namespace
{
	std::string Printed;
	int CapturePrint(int, const char *text)
	{
		Printed += text;
		return int(std::string(text).size());
	}

	// Texture 5 and 6 are canvas textures; 7 is a plain wall called "WALL7".
	class FakeCanvases : public FNullTextureService
	{
	public:
		FCanvasFlags Five, Six;
		FCanvasFlags *CanvasFlags(int texnum) override
		{
			return texnum == 5 ? &Five : texnum == 6 ? &Six : nullptr;
		}
		const char *Name(int texnum) override { return texnum == 7 ? "WALL7" : nullptr; }
	};

	struct CameraTextures : testing::Test
	{
		FakeCanvases Textures;
		FCameraTextureList List;
		PrintStringFunc OldHook = nullptr;

		void SetUp() override
		{
			ObjTest::EnsureObjectModel();
			TextureService.Install(&Textures);
			Printed.clear();
			OldHook = SetPrintStringHook(CapturePrint);
		}
		void TearDown() override
		{
			SetPrintStringHook(OldHook);
			TextureService.Install(nullptr);
		}
		static AActor *NewActor() { return static_cast<AActor *>(RUNTIME_CLASS(AActor)->CreateNew()); }
		std::vector<int> Drawn()
		{
			std::vector<int> ids;
			List.UpdateAll([&](AActor *, int id, double) { ids.push_back(id); });
			return ids;
		}
	};

	TEST_F(CameraTextures, OnlyAChangedBindingIsFresh)
	{
		AActor *a = NewActor(), *b = NewActor();
		List.Add(a, 5, 90);
		ASSERT_EQ(List.Entries.Size(), 1u);
		EXPECT_TRUE(Textures.Five.FreshBinding);
		Textures.Five.FreshBinding = false;
		List.Add(a, 5, 90);
		EXPECT_FALSE(Textures.Five.FreshBinding) << "the same viewpoint and field of view";
		List.Add(a, 5, 60);
		EXPECT_TRUE(Textures.Five.FreshBinding) << "another field of view";
		Textures.Five.FreshBinding = false;
		List.Add(b, 5, 60);
		EXPECT_TRUE(Textures.Five.FreshBinding) << "another viewpoint";
		Textures.Five.FreshBinding = false;
		List.Add(b, 5, std::nan(""));
		List.Add(b, 5, std::nan(""));
		EXPECT_TRUE(Textures.Five.FreshBinding) << "NaN never equals";
		// Still one entry, now on b.
		ASSERT_EQ(List.Entries.Size(), 1u);
		EXPECT_EQ(List.Entries[0].Viewpoint, b);
		List.Add(a, 6, 75);
		ASSERT_EQ(List.Entries.Size(), 2u);
		EXPECT_EQ(List.Entries[1].TextureId, 6);
		EXPECT_EQ(List.Entries[1].Fov, 75);
		a->Destroy();
		b->Destroy();
	}

	TEST_F(CameraTextures, OtherTexturesAreRefusedWithTheirName)
	{
		AActor *a = NewActor();
		List.Add(a, 7, 90);
		EXPECT_EQ(Printed, "WALL7 is not a valid target for a camera\n");
		Printed.clear();
		List.Add(a, 0, 90);
		List.Add(a, -1, 90);
		EXPECT_EQ(Printed, "") << "ids below 1 are ignored";
		EXPECT_EQ(List.Entries.Size(), 0u);
		a->Destroy();
	}

	TEST_F(CameraTextures, ADestroyedViewpointIsNotDrawnAndTheSeenOnesAre)
	{
		AActor *a = NewActor(), *b = NewActor();
		List.Add(a, 5, 90);
		List.Add(b, 6, 90);
		EXPECT_EQ(Drawn(), (std::vector<int>{5, 6}));
		Textures.Six.WantRender = false;
		EXPECT_EQ(Drawn(), (std::vector<int>{5})) << "a texture nobody saw waits";
		Textures.Six.WantRender = true;
		a->Destroy();
		EXPECT_EQ(Drawn(), (std::vector<int>{6}));
		EXPECT_EQ(List.Entries[0].Viewpoint, nullptr) << "the dying viewpoint is forgotten";
		// Rebinding the texture to the same (gone) viewpoint is a change.
		Textures.Five.FreshBinding = false;
		List.Add(b, 5, 90);
		EXPECT_TRUE(Textures.Five.FreshBinding);
		List.Clear();
		EXPECT_EQ(Drawn(), std::vector<int>{});
		b->Destroy();
	}
} // namespace
