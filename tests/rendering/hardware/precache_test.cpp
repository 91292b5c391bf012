// A level's precache through the Vulkan device on lavapipe, over freedoom2's textures and a
// MODELDEF model of a test class: the pictures and models one level uses are made on the device,
// and the next level's precache gives back those it does not use, gl_precache on or off. Needs
// the private X server of run-with-display.sh.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "framework/console/cvars.h"
#include "framework/platform/window.h"
#include "framework/textures/gametexture.h"
#include "framework/textures/skyboxtexture.h"
#include "framework/textures/spriteframes.h"
#include "framework/textures/texturemanager.h"
#include "framework/textures/textureservices.h"
#include "framework/vulkanbackend/renderdevice.h"
#include "framework/vulkanbackend/textures.h"
#include "presentation/gamemodels/modeldef.h"
#include "presentation/gamemodels/modellist.h"
#include "presentation/hwrenderer/renderview.h"
#include "simulation/gamedata/actors/spritetable.h"
#include "simulation/gamedata/definitionservice.h"
#include "simulation/records/actor.h"
#include "actortest.h"
#include "enginestart.h"
#include "renderdevicewindow.h"
#include "skipunlessci.h"
#include "testfiles.h"
#include "vulkantest.h"

EXTERN_CVAR(Bool, vk_debug);
EXTERN_CVAR(Bool, gl_precache);

namespace
{
	bool PrivateServer()
	{
		const char *driver = getenv("SDL_VIDEODRIVER");
		return driver != nullptr && strcmp(driver, "x11") == 0 && I_DisplayAvailable();
	}

	class HardwareScenePrecache : public VulkanTest::DeviceTest
	{
	protected:
		static inline testsupport::FEngineStart Engine;
		static inline testsupport::TempDir *Mod = nullptr;
		static inline PClassInfo *ModelThing = nullptr;
		static inline bool Ready = false;

		static void SetUpTestSuite()
		{
			if (!PrivateServer() || !testsupport::HaveFreedoom2()) return;
			Engine.StartLevelServices();
			// A one-triangle model shown by the class's only frame, its skin given by MODELDEF.
			Mod = new testsupport::TempDir;
			Mod->File("m/models/tri.obj", testsupport::Bytes("v 0 0 0\nv 16 0 0\nv 0 16 0\nf 1 2 3\n"));
			Mod->File(
			    "m/modeldef.txt",
			    testsupport::Bytes("model PrecacheModelThing\n{\n\tpath \"models/\"\n\tmodel 0 \"tri.obj\"\n"
			                       "\tskin 0 \"STARTAN2\"\n\tframeindex TROO A 0 0\n}\n"));
			if (!Engine.MountWithFreedoom2({Mod->Folder("m")})) return;
			Engine.ReadTextures();
			// The imp's pictures as its sprite's frames, as the game's start-up makes them.
			if (SpriteDefTable.Size() < 3) InitSpriteDefTable();
			FindOrAddSprite("TROO");
			GameData_InstallDefinitionService();
			R_InitSpriteFrames();
			GameDefinitionService.Install(&testsupport::DoomLevelDefinitions);
			ModelThing = PClassInfo::FindClass("PrecacheModelThing");
			if (ModelThing == nullptr) ModelThing = ActorTest::MakeActorClass("PrecacheModelThing");
			ActorTest::Define(ModelThing, "Spawn:\nTROO A -1\nStop\n");
			InitModels();
			Ready = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0 && LoadedModels.Size() == 1;
		}
		static void TearDownTestSuite()
		{
			if (Ready) SDL_QuitSubSystem(SDL_INIT_VIDEO);
			ClearLoadedModels();
			ModelFrameDefs.Clear();
			Engine.Stop();
			delete Mod;
			Mod = nullptr;
			Ready = false;
		}

		void SetUp() override
		{
			if (!PrivateServer()) GTEST_SKIP() << "needs the private X server of run-with-display.sh";
			TARVEX_REQUIRE(testsupport::HaveFreedoom2(), "freedoom2.wad is missing");
			ASSERT_TRUE(Ready) << SDL_GetError();
			VulkanTest::DeviceTest::SetUp();
			Home = std::filesystem::temp_directory_path() / ("tarvex_precache_" + std::to_string(getpid()));
			std::filesystem::create_directories(Home);
			OldHome = getenv("HOME") != nullptr ? getenv("HOME") : "";
			setenv("HOME", Home.c_str(), 1);
			*vk_debug = true;
			Screen = std::make_unique<testsupport::FRenderDeviceWindow>(320, 200, "Tarvex precache test");
			ASSERT_NE(Screen->Device, nullptr) << SDL_GetError();
			Device = Screen->Device;
		}
		void TearDown() override
		{
			if (!PrivateServer() || !Ready) return;
			*gl_precache = true;
			// The model's buffers are the device's: they go before it does.
			DestroyAllVertexBuffers();
			Screen.reset();
			Device = nullptr;
			setenv("HOME", OldHome.c_str(), 1);
			std::filesystem::remove_all(Home);
			VulkanTest::DeviceTest::TearDown();
		}

		// A level's precache of the textures named (as walls or flats, by the hit bit given) and
		// of the classes given.
		void Precache(const std::vector<std::pair<const char *, uint8_t>> &textures,
		              const std::vector<PClassInfo *> &classes = {})
		{
			TDynArray<uint8_t> hits;
			hits.Resize(unsigned(TexMan.NumTextures()));
			for (unsigned i = 0; i < hits.Size(); i++)
				hits[i] = 0;
			for (const auto &[name, bit] : textures)
			{
				const int id = TexMan.CheckForTexture(name, ETextureUse::Any);
				ASSERT_GT(id, 0) << name;
				hits[unsigned(id)] |= bit;
			}
			TMap<PClassInfo *, bool> present;
			for (PClassInfo *cls : classes)
				present[cls] = true;
			R_PrecacheLevelTextures(hits, present);
		}
		// Whether the device holds the untranslated picture of the texture with its pixels.
		bool OnDevice(const char *name)
		{
			const int id = TexMan.CheckForTexture(name, ETextureUse::Any);
			const FTexture *picture = id > 0 ? TexMan.GetGameTexture(id)->GetTexture() : nullptr;
			VkHardwareTexture *hw = Device->GetTextureManager()->FindTexture(picture, 0);
			return hw != nullptr && hw->GetImage()->Image != nullptr;
		}

		std::unique_ptr<testsupport::FRenderDeviceWindow> Screen;
		VulkanRenderDevice *Device = nullptr;
		std::filesystem::path Home;
		std::string OldHome;
	};
} // namespace

TEST_F(HardwareScenePrecache, TheNextLevelsPrecacheGivesBackThePicturesItDoesNotUseWithOrWithoutUploads)
{
	Precache({{"STARTAN2", 1}, {"FLOOR0_1", 1}});
	EXPECT_TRUE(OnDevice("STARTAN2"));
	EXPECT_TRUE(OnDevice("FLOOR0_1"));
	EXPECT_FALSE(OnDevice("CEIL1_1")) << "not in the level";

	// The next level keeps the flat and adds a ceiling, without uploads.
	*gl_precache = false;
	Precache({{"FLOOR0_1", 1}, {"CEIL1_1", 1}});
	EXPECT_FALSE(OnDevice("STARTAN2")) << "the wall the level no longer uses";
	EXPECT_TRUE(OnDevice("FLOOR0_1"));
	EXPECT_FALSE(OnDevice("CEIL1_1")) << "nothing is uploaded with gl_precache off";

	// A picture given back is made again when it is used.
	*gl_precache = true;
	Precache({{"STARTAN2", 4}});
	EXPECT_TRUE(OnDevice("STARTAN2"));
	EXPECT_FALSE(OnDevice("FLOOR0_1"));
}

TEST_F(HardwareScenePrecache,
       AModelShownByALevelsClassHasItsBuffersAndSkinAndLosesThemWhenTheNextLevelHasNone)
{
	FModel *model = LoadedModels[0];
	ASSERT_EQ(model->mBuffers[0], nullptr);
	Precache({}, {ModelThing});
	EXPECT_NE(model->mBuffers[0], nullptr) << "the used model's vertex buffer";
	EXPECT_TRUE(OnDevice("STARTAN2")) << "the model's skin";

	*gl_precache = false;
	Precache({{"FLOOR0_1", 1}});
	EXPECT_EQ(model->mBuffers[0], nullptr) << "a model the level does not show";
	EXPECT_FALSE(OnDevice("STARTAN2"));

	Precache({}, {ModelThing});
	EXPECT_EQ(model->mBuffers[0], nullptr) << "built only with gl_precache on";
}

TEST_F(HardwareScenePrecache, ASkyBoxUsedAsTheSkyBringsItsSixFaces)
{
	const char *const faceNames[6] = {"FLOOR0_1", "FLOOR0_3", "FLOOR0_6", "CEIL1_1", "CEIL3_3", "CEIL5_1"};
	int box = TexMan.CheckForTexture("PRECSKY", ETextureUse::Any);
	if (box <= 0)
	{
		auto *skybox = new FSkyBox("PRECSKY");
		for (int i = 0; i < 6; i++)
			skybox->faces[i] = TexMan.GetGameTexture(TexMan.CheckForTexture(faceNames[i], ETextureUse::Any));
		skybox->UpdateImage();
		box = TexMan.AddGameTexture(new FGameTexture(skybox, "PRECSKY"));
	}
	ASSERT_GT(box, 0);
	// As a wall the box is one picture; as the sky its faces come with it.
	Precache({{"PRECSKY", 1}});
	for (const char *face : faceNames)
		EXPECT_FALSE(OnDevice(face)) << face;
	Precache({{"PRECSKY", 4}});
	for (const char *face : faceNames)
		EXPECT_TRUE(OnDevice(face)) << face;
}

TEST_F(HardwareScenePrecache, ASpritesPicturesComeUnderEachClasssTranslationAndTheOnesNoLongerShownGo)
{
	// Two classes showing the imp's first frame: one in its own colours, one under a translation
	// the device copies as a picture of its own (a number without a table: the plain pixels).
	constexpr int Translation = 0x7f0001;
	PClassInfo *plain = PClassInfo::FindClass("PrecachePlainThing");
	if (plain == nullptr)
	{
		plain = ActorTest::MakeActorClass("PrecachePlainThing");
		ActorTest::Define(plain, "Spawn:\nTROO A -1\nStop\n");
	}
	PClassInfo *tinted = PClassInfo::FindClass("PrecacheTintedThing");
	if (tinted == nullptr)
	{
		tinted = ActorTest::MakeActorClass("PrecacheTintedThing");
		ActorTest::Define(tinted, "Spawn:\nTROO A -1\nStop\n");
		reinterpret_cast<AActor *>(tinted->Defaults)->Translation = FTranslationHandle(Translation);
	}
	const int id = TexMan.CheckForTexture("TROOA1", ETextureUse::Sprite);
	ASSERT_GT(id, 0);
	const FTexture *picture = TexMan.GetGameTexture(id)->GetTexture();
	// The framed copies, which the scene draws things with.
	auto copy = [&](int translation)
	{
		VkHardwareTexture *hw = Device->GetTextureManager()->FindTexture(picture, translation, CTF_AddBorder);
		return hw != nullptr && hw->GetImage()->Image != nullptr;
	};
	Precache({}, {tinted});
	EXPECT_TRUE(copy(Translation));
	EXPECT_FALSE(copy(0)) << "no class shows it untranslated";

	Precache({}, {plain});
	EXPECT_TRUE(copy(0));
	EXPECT_EQ(Device->GetTextureManager()->FindTexture(picture, Translation, CTF_AddBorder), nullptr)
	    << "the translated copy goes with the class";
	Precache({}, {});
	EXPECT_FALSE(copy(0));
	EXPECT_NE(Device->GetTextureManager()->FindTexture(picture, 0, CTF_AddBorder), nullptr)
	    << "the untranslated one keeps its place";
}
