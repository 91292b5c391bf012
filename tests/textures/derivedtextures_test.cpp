// What the texture manager derives after the per-file start-up, on a folder add-on built in the
// test: raw textures of one-patch walls, sky front layers, localized variants, the material
// layers found by resource folder, and the estimate of the texture count.
#include "texturetest.h"

#include "framework/console/cvars.h"
#include "framework/textures/imagesource.h"
#include "declaredcvars.h"

using namespace textest;

EXTERN_CVAR(String, language);

namespace
{
	// Each column is one post that begins at row 0 and is as long as the square is high, so
	// Square(4, 1) gives 16 pixels of colour 1 without gaps.
	std::vector<uint8_t> Square(int size, uint8_t colour)
	{
		std::vector<std::vector<Post>> columns(size_t(size),
		                                       {Post{0, std::vector<uint8_t>(size_t(size), colour)}});
		return MakePatch(size, size, columns);
	}

	class DerivedTextures : public TextureEnv
	{
	protected:
		void SetUp() override { testsupport::RegisterDeclaredCVarsOnce(); }
		void TearDown() override
		{
			// The localization test leaves the language at "es"; without this reset a later test
			// in the same process would start with it.
			language->ResetToDefault();
			TextureEnv::TearDown();
		}
		// The returned text is not the console output: the localization test expects it to be
		// empty while Captured() holds warnings.
		std::string Start(const std::vector<std::string> &more)
		{
			// EXPECT and not ASSERT, because gtest's ASSERT macros return without a value and do
			// not compile in a function that returns a string.
			EXPECT_TRUE(Mount(DataWad("freedoom2.wad"), more));
			return Capture(
			    []
			    {
				    V_InitPalette();
				    R_InitTextureSystem();
			    });
		}
		std::string WallsWad()
		{
			// The braced numbers in TEXTURE1 index PNAMES: 0 is ONEP and 1 is TWOP, so DOUBLE
			// draws both patches.
			return Wad({{"P_START", {}},
			            {"ONEP", Square(8, 5)},
			            {"TWOP", Square(8, 6)},
			            {"P_END", {}},
			            {"PNAMES", Pnames({"ONEP", "TWOP"})},
			            // The first wall of a TEXTURE1 stands for no texture.
			            // A wall of one patch at its origin shares the patch's picture; moved down,
			            // it is composed, and its raw texture is the patch.
			            {"TEXTURE1", TextureDir({{"NOTHING", 8, 8, {0}},
			                                     {"SINGLE", 8, 8, {0}, -2, 0, 2},
			                                     {"PLAIN", 8, 8, {0}},
			                                     {"DOUBLE", 8, 8, {0, 1}}})}},
			           "walls.wad");
		}
	};
} // namespace

TEST_F(DerivedTextures, RawTextureOfAOnePatchWallShowsThePatch)
{
	ASSERT_EQ(Start({WallsWad()}), "");
	const int single = TexMan.CheckForTexture("SINGLE", ETextureUse::Wall);
	const int twice = TexMan.CheckForTexture("DOUBLE", ETextureUse::Wall);
	ASSERT_GT(single, 0);
	ASSERT_GT(twice, 0);
	EXPECT_EQ(TexMan.GetRawTexture(single, true), single); // not decided yet
	// Without the second argument the call settles the raw texture, here under a new id. With true
	// it only reports what is already settled, so the order of these checks matters.
	const int raw = TexMan.GetRawTexture(single);
	ASSERT_NE(raw, single);
	FGameTexture *rawTex = TexMan.GetGameTexture(raw);
	EXPECT_EQ(rawTex->UseType, ETextureUse::Wall);
	// Having no name, the raw texture cannot take SINGLE's place in a look-up, which the last
	// check of this test confirms.
	EXPECT_TRUE(rawTex->Name.IsEmpty());
	const int patch = TexMan.CheckForTexture("ONEP", ETextureUse::Patch);
	EXPECT_EQ(rawTex->GetImageSource(), TexMan.GetGameTexture(patch)->GetImageSource());
	EXPECT_EQ(TexMan.GetRawTexture(single, true), raw);
	EXPECT_EQ(TexMan.GetRawTexture(raw), raw);
	// Two patches leave no single picture to show raw, so the wall stands for itself.
	EXPECT_EQ(TexMan.GetRawTexture(twice), twice);
	const int plain = TexMan.CheckForTexture("PLAIN", ETextureUse::Wall);
	EXPECT_EQ(TexMan.GetRawTexture(plain), plain);
	// An id that names no texture comes back unchanged.
	EXPECT_EQ(TexMan.GetRawTexture(-5), -5);
	EXPECT_EQ(TexMan.CheckForTexture("SINGLE", ETextureUse::Wall), single);
}

TEST_F(DerivedTextures, SkyFrontLayerKeepsIndexZeroOfPatchWalls)
{
	ASSERT_EQ(Start({WallsWad()}), "");
	const int patch = TexMan.CheckForTexture("ONEP", ETextureUse::Patch);
	// The wall is built straight on the patch's image source, the uncomposed case in which a
	// separate front layer can be made.
	FGameTexture *wall =
	    new FGameTexture(new FImageTexture(TexMan.GetGameTexture(patch)->GetImageSource()), "SKYWALL");
	wall->UseType = ETextureUse::Wall;
	const int id = TexMan.AddGameTexture(wall);
	const int front = TexMan.GetSkyFrontLayer(id);
	ASSERT_NE(front, id);
	FGameTexture *layer = TexMan.GetGameTexture(front);
	// The cast is unchecked and relies on the layer's Base being an FImageTexture, as the wall's
	// own is.
	EXPECT_TRUE(static_cast<FImageTexture *>(layer->Base)->KeepIndexZero);
	EXPECT_EQ(layer->Name, wall->Name);
	// A second request returns the layer already made instead of adding another.
	EXPECT_EQ(TexMan.GetSkyFrontLayer(id), front);
	EXPECT_EQ(TexMan.CheckForTexture("SKYWALL", ETextureUse::Wall), id); // the layer is not hashed
	// A composed wall cannot keep index 0: it is its own front layer.
	const int composed = TexMan.CheckForTexture("DOUBLE", ETextureUse::Wall);
	EXPECT_EQ(TexMan.GetSkyFrontLayer(composed), composed);
}

TEST_F(DerivedTextures, LocalizedVariantsRegisterTheirLanguages)
{
	// The folder itself is mounted, so lump names begin below it:
	// lang/localized/textures/title.png is reported as localized/textures/title.png.
	const std::string folder = (Dir.Path / "lang").string();
	Dir.File("lang/graphics/title.lmp", Square(4, 1));
	// The part before the extension lists the languages, split at hyphens, so "de-fr" registers
	// this one file for both.
	Dir.File("lang/localized/textures/title.de-fr.lmp", Square(4, 2));
	Dir.File("lang/localized/textures/title.png", Square(4, 3));
	// This variant is 8 by 8 against the 4 by 4 original, which is why it is refused.
	Dir.File("lang/localized/textures/title.it.lmp", Square(8, 4));
	Dir.File("lang/localized/textures/title.x-pt.lmp", Square(4, 5));
	Dir.File("lang/localized/textures/nosuch.de.lmp", Square(4, 6));
	ASSERT_EQ(Start({folder}), "");
	const std::string &out = Captured();
	EXPECT_NE(out.find("localized/textures/title.png contains no language IDs and will be ignored\n"),
	          std::string::npos)
	    << out;
	EXPECT_NE(out.find("Localized texture localized/textures/title.it.lmp must be the same size as the one "
	                   "it replaces\n"),
	          std::string::npos);
	EXPECT_NE(out.find("Invalid language ID in texture localized/textures/title.x-pt.lmp\n"),
	          std::string::npos);
	EXPECT_NE(out.find("Unknown texture localized/textures/nosuch for localized variant "
	                   "localized/textures/nosuch.de.lmp\n"),
	          std::string::npos);

	const int title = TexMan.CheckForTexture("TITLE", ETextureUse::Graphic);
	ASSERT_GT(title, 0);
	EXPECT_TRUE(TexMan.Entry(title).EntryFlags & TEXENTRY_HasLocalization);
	const int variant = TexMan.CheckForTexture("localized/textures/title.de-fr.lmp", ETextureUse::Graphic);
	ASSERT_GT(variant, 0);
	EXPECT_EQ(TexMan.FindLocalizedVariant(title), title); // "auto" asks for English
	*language = "de";
	EXPECT_EQ(TexMan.FindLocalizedVariant(title), variant);
	*language = "fra";
	EXPECT_EQ(TexMan.FindLocalizedVariant(title), variant); // by its first two letters
	*language = "pt";                                       // "x" is refused, "pt" kept
	EXPECT_EQ(TexMan.FindLocalizedVariant(title),
	          TexMan.CheckForTexture("localized/textures/title.x-pt.lmp", ETextureUse::Graphic));
	*language = "es";
	// No variant is registered for "es", so the original id comes back.
	EXPECT_EQ(TexMan.FindLocalizedVariant(title), title);
	EXPECT_TRUE(TexMan.OkForLocalization(title, "TITLE TEXT", 4));
	EXPECT_TRUE(TexMan.OkForLocalization(title, "$NOT_A_DEFINED_STRING", 4));
}

TEST_F(DerivedTextures, MaterialLayersAreFoundByFolder)
{
	const std::string folder = (Dir.Path / "mats").string();
	Dir.File("mats/graphics/glass.lmp", Square(4, 1));
	Dir.File("mats/brightmaps/auto/glass.lmp", Square(4, 2));
	Dir.File("mats/materials/normalmaps/auto/glass.lmp", Square(4, 3));
	Dir.File("mats/materials/ao/glass.lmp", Square(4, 4)); // not under auto/: no match
	ASSERT_EQ(Start({folder}), "");
	FGameTexture *glass = TexMan.FindGameTexture("GLASS", ETextureUse::Graphic);
	ASSERT_NE(glass, nullptr);
	// The test does not call AddAutoMaterials itself; the flag shows that start-up has already
	// searched for the layers.
	EXPECT_TRUE(glass->Flags & GTexf_AutoLayersDone);
	ASSERT_NE(glass->Brightmap, nullptr);
	EXPECT_EQ(glass->Brightmap->Lump, fileSystem.CheckNumForFullName("brightmaps/auto/glass.lmp"));
	// The brightmap hangs on the texture itself, but the other layers sit in a separate record,
	// whose pointer must be checked before its members are read.
	ASSERT_NE(glass->Layers, nullptr);
	ASSERT_NE(glass->Layers->Normal, nullptr);
	EXPECT_EQ(glass->Layers->Normal->Lump,
	          fileSystem.CheckNumForFullName("materials/normalmaps/auto/glass.lmp"));
	EXPECT_EQ(glass->Layers->AmbientOcclusion, nullptr);
	EXPECT_EQ(glass->Layers->Glowmap, nullptr);
}

TEST_F(DerivedTextures, PathNamedTexturesSearchTheirPathWithoutAuto)
{
	const std::string folder = (Dir.Path / "paths").string();
	Dir.File("paths/graphics/rock.lmp", Square(4, 1));
	Dir.File("paths/materials/normalmaps/textures/a/rock.lmp", Square(4, 3));
	ASSERT_EQ(Start({folder}), "");
	FGameTexture *rock = TexMan.FindGameTexture("ROCK", ETextureUse::Graphic);
	ASSERT_NE(rock, nullptr);
	FGameTexture *wall = new FGameTexture(new FImageTexture(rock->GetImageSource()), "textures/a/rock.png");
	// The flag has to be set before AddAutoMaterials runs, since it selects the search by full
	// path. The extension plays no part: textures/a/rock.png matches textures/a/rock.lmp below
	// materials/normalmaps/.
	wall->Flags |= GTexf_PathName;
	TexMan.AddGameTexture(wall);
	// Called by hand because the wall was added after start-up had finished.
	wall->AddAutoMaterials();
	ASSERT_NE(wall->Layers, nullptr);
	ASSERT_NE(wall->Layers->Normal, nullptr);
	EXPECT_EQ(wall->Layers->Normal->Lump,
	          fileSystem.CheckNumForFullName("materials/normalmaps/textures/a/rock.lmp"));
}

TEST_F(DerivedTextures, TextureCountEstimateAddsEachFilesDirectories)
{
	ASSERT_EQ(Start({}), "");
	const int plain = TexMan.CountTextureFiles();
	// The manager is emptied so that the next Start does not add to the textures of the previous
	// one.
	TexMan.DeleteAll();
	// Two patch names of its own, four walls in TEXTURE1 and no TEXTURE2: 2 + (4 - 1) + (0 - 1).
	// (Its patch lumps lie in no namespace the count looks at.)
	ASSERT_EQ(Start({WallsWad()}), "");
	// The add-on raises the estimate by 4 in all.
	EXPECT_EQ(TexMan.CountTextureFiles(), plain + 2 + 3 - 1);
	TexMan.DeleteAll();
	// A TEXTURE2 alone, relying on the IWAD's PNAMES: (0 - 1) + (1 - 1).
	ASSERT_EQ(Start({Wad({{"TEXTURE2", TextureDir({{"LONE", 8, 8, {0}}})}}, "lone.wad")}), "");
	// The add-on has no PNAMES, which adds nothing. Its missing TEXTURE1 takes one away and LONE,
	// as the first wall, cancels out.
	EXPECT_EQ(TexMan.CountTextureFiles(), plain - 1);
}
