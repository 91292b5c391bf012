// Materials without a GPU: the layers a game texture's material samples, the slot each set of
// scale flags lands in, the user shader's textures and the indexed-layer hook, through a render
// device of the test's own whose materials write down what backend textures they are asked for.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "framework/console/cvars.h"
#include "framework/platform/framebuffer.h"
#include "framework/platform/renderstats.h"
#include "framework/textures/canvastexture.h"
#include "framework/textures/gametexture.h"
#include "framework/textures/hardwaretexture.h"
#include "framework/textures/material.h"
#include "framework/textures/texturemanager.h"
#include "framework/textures/wrappertexture.h"
#include "declaredcvars.h"

// Checks what a texture's material turns out to be by asking FMaterial::ValidateTexture for it and
// comparing its layers, shader index and slot with a table. The fixture swaps the global
// RenderDevice for one that makes recording materials, so GetLayer calls end in objects the test
// can read back. RenderDevice, usershaders, gl_customshader and the indexed-layer hook are shared
// by the whole process, so whatever a test changes has to be put back before the next one.
EXTERN_CVAR(Bool, gl_customshader);

namespace
{
	// A backend texture that says which picture, translation and scale flags it was made for.
	class FNamedHardwareTexture : public IHardwareTexture
	{
	public:
		FNamedHardwareTexture(FTexture *tex, int translation, int flags)
		    : Texture(tex), Translation(translation), Flags(flags)
		{
		}
		void AllocateBuffer(int, int, int) override {}
		uint8_t *MapBuffer() override { return nullptr; }
		unsigned int CreateTexture(const unsigned char *, int, int, int, bool) override { return 0; }
		FTexture *Texture;
		int Translation, Flags;
	};

	// Owns each backend texture it hands out: a pointer from GetLayer is good only as long as the
	// material lives.
	class FRecordingMaterial : public FMaterial
	{
	public:
		using FMaterial::FMaterial;
		~FRecordingMaterial() override
		{
			for (FNamedHardwareTexture *made : Made)
				delete made;
		}
		std::vector<FNamedHardwareTexture *> Made;

	protected:
		// Nothing is cached here, so two requests for the same layer give two objects, each with
		// the arguments of its own request.
		IHardwareTexture *GetHardwareLayer(FTexture *tex, int translation, int flags) override
		{
			Made.push_back(new FNamedHardwareTexture(tex, translation, flags));
			return Made.back();
		}
	};

	class FMaterialDevice : public DFrameBuffer
	{
	public:
		FMaterialDevice() : DFrameBuffer(320, 200) {}
		void InitializeState() override {}
		bool IsFullscreen() override { return false; }
		int GetClientWidth() override { return 320; }
		int GetClientHeight() override { return 200; }
		FMaterial *CreateMaterial(FGameTexture *tex, int scaleFlags) override
		{
			Created++;
			return new FRecordingMaterial(tex, scaleFlags);
		}
		// Counts materials made, not requests, which lets a test tell a cached answer from a new
		// one.
		int Created = 0;
	};

	// The layer list of a material as "picture/scale flags/clamp/sampler" words, pictures named
	// by the test.
	struct FNamedLayers
	{
		std::vector<std::pair<const FTexture *, std::string>> Names;
		// A layer with the picture "base", scale flags 2 and both modes unset reads
		// "base/2/-1/-1". A picture without a name shows as "?", so an unexpected layer fails the
		// comparison with readable text.
		std::string Describe(const FMaterial &m) const
		{
			std::string out;
			for (int i = 0; i < m.NumLayers(); i++)
			{
				const FMaterialLayer &l = m.GetLayerInfo(i);
				std::string name = "?";
				for (const auto &[tex, n] : Names)
					if (tex == l.layerTexture) name = n;
				out += (i ? " " : "") + name + "/" + std::to_string(l.scaleFlags) + "/" +
				       std::to_string(l.clampMode) + "/" + std::to_string(l.sampler);
			}
			return out;
		}
	};

	class MaterialTest : public ::testing::Test
	{
	protected:
		// The order matters: gl_customshader is dereferenced below, so the cvars are registered
		// first, and texture 1 can be named only once the built-in textures exist. It is named
		// "standby" because it stands in for the maps a texture lacks.
		void SetUp() override
		{
			testsupport::RegisterDeclaredCVarsOnce();
			TexMan.InitBuiltinTextures();
			Device = std::make_unique<FMaterialDevice>();
			Saved = RenderDevice;
			RenderDevice = Device.get();
			*gl_customshader = true;
			usershaders.Clear();
			Names.Names.push_back({TexMan.GetGameTexture(1)->GetTexture(), "standby"});
		}
		// Runs before the fixture's members are destroyed, so the global stops pointing at Device
		// while Device still exists.
		void TearDown() override
		{
			RenderDevice = Saved;
			usershaders.Clear();
			*gl_customshader = true;
		}
		// A picture the test names; the game texture owns it.
		FTexture *Named(FTexture *tex, const char *name)
		{
			Names.Names.push_back({tex, name});
			return tex;
		}
		// The fixture keeps every texture until the test ends, so no address is reused and the
		// pointers in Names stay unambiguous across the cases of a loop.
		FGameTexture *NewTexture(const char *name = "base")
		{
			Textures.push_back(
			    std::make_unique<FGameTexture>(Named(new FImageTexture(CreateEmptyImage()), name), name));
			return Textures.back().get();
		}
		void SetMap(FGameTexture *tex, FTexture *FMaterialLayers::*slot, const char *name)
		{
			// Created once per texture: a second map has to join the first in the same struct, or
			// the earlier one would be lost.
			if (tex->Layers == nullptr) tex->Layers = new FMaterialLayers;
			FGameTexture::SetLayer(tex->Layers->*slot, Named(new FTexture, name));
		}

		std::unique_ptr<FMaterialDevice> Device;
		DFrameBuffer *Saved = nullptr;
		FNamedLayers Names;
		std::vector<std::unique_ptr<FGameTexture>> Textures;
	};
} // namespace

TEST_F(MaterialTest, EachKindOfTextureGetsItsLayersAndShader)
{
	using L = FMaterialLayers;
	// A normal map alone changes nothing; with a specular map it selects shader 3 and six layers,
	// with the three PBR maps shader 4 and eight. Warping wins over both and drops their maps.
	// Flag 4 leaves the picture alone, even with a brightmap and a glow map present. The detail
	// map keeps scale flags 0 where its neighbours take 2, and so does the standby picture.
	static const struct
	{
		const char *What;
		int Warp;
		std::vector<std::pair<FTexture * L::*, const char *>> Maps;
		bool Brightmap;
		int Flags;
		const char *Layers;
		int Shader, LayerFlags;
	} cases[] = {
	    {"plain", 0, {}, false, 0, "base/0/-1/-1 standby/0/-1/-1 standby/0/-1/-1 standby/0/-1/-1", 0, 0},
	    {"upscaled with all three maps",
	     0,
	     {{&L::Detailmap, "detail"}, {&L::Glowmap, "glow"}},
	     true,
	     2,
	     "base/2/-1/-1 bright/2/-1/-1 detail/0/0/-1 glow/2/-1/-1",
	     0,
	     0x70000},
	    {"normal map alone",
	     0,
	     {{&L::Normal, "normal"}},
	     false,
	     0,
	     "base/0/-1/-1 standby/0/-1/-1 standby/0/-1/-1 standby/0/-1/-1",
	     0,
	     0},
	    {"specular",
	     0,
	     {{&L::Normal, "normal"}, {&L::Specular, "spec"}},
	     false,
	     0,
	     "base/0/-1/-1 normal/0/-1/-1 spec/0/-1/-1 standby/0/-1/-1 standby/0/-1/-1 standby/0/-1/-1",
	     3,
	     0},
	    {"PBR",
	     0,
	     {{&L::Normal, "normal"},
	      {&L::Metallic, "metal"},
	      {&L::Roughness, "rough"},
	      {&L::AmbientOcclusion, "ao"}},
	     false,
	     0,
	     "base/0/-1/-1 normal/0/-1/-1 metal/0/-1/-1 rough/0/-1/-1 ao/0/-1/-1 standby/0/-1/-1 standby/0/-1/-1 "
	     "standby/0/-1/-1",
	     4,
	     0},
	    {"warped with normal and specular maps",
	     2,
	     {{&L::Normal, "normal"}, {&L::Specular, "spec"}},
	     false,
	     0,
	     "base/0/-1/-1 standby/0/-1/-1 standby/0/-1/-1 standby/0/-1/-1",
	     2,
	     0},
	    {"indexed", 0, {{&L::Glowmap, "glow"}}, true, 4, "base/4/-1/-1", 5, 0},
	};
	for (const auto &c : cases)
	{
		// A fresh texture for each case, since a material stays cached in its slot and a reused
		// texture would answer with an earlier case's layers.
		FGameTexture *tex = NewTexture();
		tex->WarpEffect = uint8_t(c.Warp);
		for (const auto &[slot, name] : c.Maps)
			SetMap(tex, slot, name);
		if (c.Brightmap) FGameTexture::SetLayer(tex->Brightmap, Named(new FTexture, "bright"));
		FMaterial *m = FMaterial::ValidateTexture(tex, c.Flags, true);
		ASSERT_NE(m, nullptr) << c.What;
		EXPECT_EQ(Names.Describe(*m), c.Layers) << c.What;
		EXPECT_EQ(m->GetShaderIndex(), c.Shader) << c.What;
		EXPECT_EQ(m->GetLayerFlags(), c.LayerFlags) << c.What;
		EXPECT_EQ(m->GetScaleFlags(), c.Flags) << c.What;
		// The flags in this table, 0, 2 and 4, are also their slot numbers; that does not hold for
		// every combination, as ScaleFlagsChooseOneOfFiveSlots shows.
		EXPECT_EQ(tex->Material[c.Flags], m) << c.What;
	}
}

TEST_F(MaterialTest, CanvasesHaveThePictureAloneAndACameraBecomesOpaque)
{
	auto *camera = new FCanvasTexture(64, 32);
	// Set beforehand so that the 0 expected below can only come from making the material.
	camera->Translucent = 1;
	FGameTexture cameraTex(camera, "CAMERA");
	FMaterial *m = FMaterial::ValidateTexture(&cameraTex, 0, true);
	ASSERT_NE(m, nullptr);
	ASSERT_EQ(m->NumLayers(), 1);
	EXPECT_EQ(m->GetLayerInfo(0).clampMode, 9);
	EXPECT_EQ(m->GetShaderIndex(), 0);
	EXPECT_EQ(camera->Translucent, 0);

	// The 8-bit software canvas samples palette indices; the true-colour one is a picture.
	for (bool bgra : {false, true})
	{
		FGameTexture canvas(new FWrapperTexture(64, 32, bgra, nullptr), "SWCANVAS");
		// Has to be set before the material is made. The scale flags passed are 0, so it is the
		// use type together with the pixel format that leads to shader 5 here, not flag 4.
		canvas.UseType = ETextureUse::SoftwareCanvas;
		FMaterial *sw = FMaterial::ValidateTexture(&canvas, 0, true);
		ASSERT_NE(sw, nullptr);
		EXPECT_EQ(sw->NumLayers(), bgra ? 4 : 1) << bgra;
		EXPECT_EQ(sw->GetShaderIndex(), bgra ? 0 : 5) << bgra;
	}
}

TEST_F(MaterialTest, ScaleFlagsChooseOneOfFiveSlots)
{
	FGameTexture *expandable = NewTexture();
	// A picture that is no image may not be expanded by a border.
	FGameTexture fixed(new FTexture, "FIXED");
	// Flag 4 overrides the others, so 5 and 7 both land in slot 4. Otherwise the flags are the
	// slot, less bit 1 for a picture that may not be expanded: 3 becomes 2 and 1 becomes 0.
	static const struct
	{
		bool Expandable;
		int Flags, Slot;
	} cases[] = {
	    {true, 1, 1}, {true, 3, 3}, {true, 5, 4}, {true, 7, 4}, {false, 1, 0}, {false, 3, 2}, {false, 5, 4},
	};
	for (const auto &c : cases)
	{
		FGameTexture *tex = c.Expandable ? expandable : &fixed;
		FMaterial *m = FMaterial::ValidateTexture(tex, c.Flags, true);
		ASSERT_NE(m, nullptr);
		EXPECT_EQ(m, tex->Material[c.Slot]) << c.Flags << " " << c.Expandable;
		// The material reports the flags that were left after this choice, not those asked for: a
		// request with 7 reports 4.
		EXPECT_EQ(m->GetScaleFlags(), c.Slot) << c.Flags << " " << c.Expandable;
	}
	// Asking again gives the cached material; the device made one per slot used.
	EXPECT_EQ(FMaterial::ValidateTexture(expandable, 7, true), expandable->Material[4]);
	// Slots 1, 3 and 4 of the expandable texture and 0, 2 and 4 of the fixed one make six; the
	// seventh case and the repeated request found theirs filled.
	EXPECT_EQ(Device->Created, 6);
}

TEST_F(MaterialTest, NothingIsMadeWithoutCreateOrForTheNullTexture)
{
	FGameTexture *tex = NewTexture();
	EXPECT_EQ(FMaterial::ValidateTexture(tex, 0, false), nullptr);
	EXPECT_EQ(FMaterial::ValidateTexture(nullptr, 0, true), nullptr);
	// Texture 0 is a real object, unlike the null pointer above, yet it gets no material either.
	EXPECT_EQ(FMaterial::ValidateTexture(TexMan.GetGameTexture(0), 0, true), nullptr);
	EXPECT_EQ(Device->Created, 0);
	// Has to come before the part without a device, which fills slot 0 of this same texture.
	for (FMaterial *m : tex->Material)
		EXPECT_EQ(m, nullptr);

	// Without a render device the plain material draws.
	RenderDevice = nullptr;
	FMaterial *plain = FMaterial::ValidateTexture(tex, 0, true);
	ASSERT_NE(plain, nullptr);
	// The failed cast shows that the material did not come from the test's device.
	EXPECT_EQ(dynamic_cast<FRecordingMaterial *>(plain), nullptr);
	EXPECT_EQ(plain->NumLayers(), 4);
	// A material leaves its slot when it goes.
	delete plain;
	// Otherwise the texture would keep a pointer to the deleted material and hand it out on the
	// next request.
	EXPECT_EQ(tex->Material[0], nullptr);
}

TEST_F(MaterialTest, AUserShaderAddsItsTexturesOnlyWhenWrittenForTheShaderChosen)
{
	// Texture shader index 15 means the first entry here and 16 the second. The number in an entry
	// is the shader it was written for: 0 matches these textures, while 3 does not, as they have
	// no normal or specular map.
	usershaders.Push({"shaders/glint.fp", 0, ""});
	usershaders.Push({"shaders/pbrglint.fp", 3, ""});
	static const struct
	{
		const char *What;
		int ShaderIndex;
		bool Enabled;
		const char *Layers;
		int Shader;
		// The four ordinary layers take units 1 to 4, so 5 follows directly and needs no filler.
		// Starting at 7 leaves units 5 and 6, hence the two extra "base" layers in the last case.
		int FirstUnit = 5;
	} cases[] = {
	    {"for the default shader", 15, true,
	     "base/0/-1/-1 standby/0/-1/-1 standby/0/-1/-1 standby/0/-1/-1 first/0/-1/7 third/0/-1/9", 15},
	    {"turned off", 15, false, "base/0/-1/-1 standby/0/-1/-1 standby/0/-1/-1 standby/0/-1/-1", 0},
	    {"for the specular shader", 16, true, "base/0/-1/-1 standby/0/-1/-1 standby/0/-1/-1 standby/0/-1/-1",
	     0},
	    {"beyond the list", 17, true, "base/0/-1/-1 standby/0/-1/-1 standby/0/-1/-1 standby/0/-1/-1", 0},
	    // A shader that numbers its textures from a later unit finds the picture in the ones between.
	    {"from unit 7", 15, true,
	     "base/0/-1/-1 standby/0/-1/-1 standby/0/-1/-1 standby/0/-1/-1 base/0/-1/-1 base/0/-1/-1 "
	     "first/0/-1/7 "
	     "third/0/-1/9",
	     15, 7},
	};
	for (const auto &c : cases)
	{
		*gl_customshader = c.Enabled;
		FGameTexture *tex = NewTexture();
		tex->ShaderIndex = c.ShaderIndex;
		tex->Layers = new FMaterialLayers;
		// Slots 0 and 2 filled: they take the first two filter values.
		FGameTexture::SetLayer(tex->Layers->CustomShaderTextures[0], Named(new FTexture, "first"));
		FGameTexture::SetLayer(tex->Layers->CustomShaderTextures[2], Named(new FTexture, "third"));
		tex->Layers->CustomShaderFilters[0] = 7;
		tex->Layers->CustomShaderFilters[1] = 9;
		// Must not show up: filters go by the order of the filled slots, so the texture in slot 2
		// gets the second value, 9.
		tex->Layers->CustomShaderFilters[2] = 11;
		tex->Layers->FirstCustomUnit = int8_t(c.FirstUnit);
		FMaterial *m = FMaterial::ValidateTexture(tex, 0, true);
		ASSERT_NE(m, nullptr) << c.What;
		EXPECT_EQ(Names.Describe(*m), c.Layers) << c.What;
		EXPECT_EQ(m->GetShaderIndex(), c.Shader) << c.What;
	}
}

namespace
{
	std::vector<std::pair<int, int>> HookCalls;
	// One object for all hook calls, so comparing addresses is enough to tell that a layer came
	// from the hook.
	FNamedHardwareTexture HookTexture(nullptr, 0, 0);
	IHardwareTexture *IndexedLayer(int index, int translation)
	{
		HookCalls.push_back({index, translation});
		return &HookTexture;
	}
} // namespace

TEST_F(MaterialTest, LayersComeFromTheDeviceOrForIndexedMaterialsFromTheHook)
{
	FGameTexture *tex = NewTexture();
	FGameTexture::SetLayer(tex->Brightmap, Named(new FTexture, "bright"));
	// The cast holds because the fixture's device makes only recording materials.
	auto *plain = static_cast<FRecordingMaterial *>(FMaterial::ValidateTexture(tex, 2, true));
	const FMaterialLayer *info = nullptr;
	// Layer 1 is the brightmap, as there is no normal map to come before it. The translation is
	// passed on as given, and the flags are those of the layer.
	auto *bright = static_cast<FNamedHardwareTexture *>(plain->GetLayer(1, 6, &info));
	ASSERT_NE(bright, nullptr);
	EXPECT_EQ(info, &plain->GetLayerInfo(1));
	EXPECT_EQ(bright->Texture, tex->Brightmap);
	EXPECT_EQ(bright->Translation, 6);
	EXPECT_EQ(bright->Flags, 2);

	// The same texture with flag 4 uses another slot, so this is a second material beside the
	// plain one.
	auto *indexed = static_cast<FRecordingMaterial *>(FMaterial::ValidateTexture(tex, 4, true));
	HookCalls.clear();
	// Without a hook only the picture is there, always untranslated.
	auto *picture = static_cast<FNamedHardwareTexture *>(indexed->GetLayer(0, 6));
	ASSERT_NE(picture, nullptr);
	EXPECT_EQ(picture->Texture, tex->GetTexture());
	EXPECT_EQ(picture->Translation, -1);

	FMaterial::SetIndexedLayerCallback(IndexedLayer);
	// The indexed material has only its picture as a layer of its own, so the info for layers 1
	// and 2 describes no texture.
	EXPECT_EQ(indexed->GetLayer(1, 6, &info), &HookTexture);
	EXPECT_EQ(info->clampMode, 3);
	EXPECT_EQ(info->sampler, 0);
	EXPECT_EQ(info->layerTexture, nullptr);
	EXPECT_EQ(indexed->GetLayer(2, 8), &HookTexture);
	EXPECT_EQ(indexed->GetLayer(3, 8), nullptr);
	picture = static_cast<FNamedHardwareTexture *>(indexed->GetLayer(0, 6));
	EXPECT_EQ(picture->Translation, -1);
	// The hook is static and would otherwise still be in place for later tests.
	FMaterial::SetIndexedLayerCallback(nullptr);
	// Layer 0 went to the device and layer 3 was turned down without asking, so only the two
	// middle requests were recorded.
	EXPECT_EQ(HookCalls, (std::vector<std::pair<int, int>>{{1, 6}, {2, 8}}));
}
