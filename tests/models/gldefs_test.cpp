// The render definitions language over lumps the tests write into folders read as resource
// files: light blocks with their clamps, swaps and flags, the size factor's reach, redefinitions,
// frame bindings, includes, the error words, and the level attenuation switch.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "framework/console/cvars.h"
#include "framework/filesystem/filesystem.h"
#include "actortest.h"
#include "includefanout.h"
#include "presentation/gamemodels/gldefs.h"
#include "simulation/gamedata/actors/spritetable.h"
#include "simulation/records/colorization.h"
#include "framework/platform/renderstats.h"
#include "framework/textures/gametexture.h"
#include "framework/textures/material.h"
#include "framework/textures/imagesource.h"
#include "framework/textures/skyboxtexture.h"
#include "framework/textures/texturemanager.h"
#include "framework/utility/engineerrors.h"
#include "framework/utility/printf.h"
#include "framework/utility/programargs.h"
#include "simulation/records/lightdefaults.h"
#include "simulation/world/sectorproperties.h"
#include "testfiles.h"

namespace
{
	std::string Printed;
	int Capture(int, const char *text)
	{
		Printed += text;
		return int(strlen(text));
	}

	class GLDefsTest : public ::testing::Test
	{
	protected:
		void SetUp() override { ClearLightDefinitions(); }
		void TearDown() override
		{
			ClearLightDefinitions();
			TDynArray<FString> none;
			fileSystem.Initialize(none);
		}

		// Each folder is one resource file, read in this order; each holds its files.
		void Mount(const std::vector<std::vector<std::pair<std::string, std::string>>> &folders)
		{
			TDynArray<FString> files;
			for (size_t i = 0; i < folders.size(); i++)
			{
				const std::string folder = dirs.Folder("f" + std::to_string(i));
				for (const auto &[name, text] : folders[i])
					dirs.File("f" + std::to_string(i) + "/" + name, testsupport::Bytes(text));
				files.Push(FString(folder.c_str()));
			}
			ASSERT_TRUE(fileSystem.Initialize(files));
		}
		// Reads the mounted lumps; the text of the error that stopped them, empty when none did.
		std::string Read(const char *defaultLump = nullptr)
		{
			Printed.clear();
			PrintStringFunc old = SetPrintStringHook(Capture);
			std::string error;
			try
			{
				ReadDefinitionLumps(defaultLump);
			}
			catch (const CRecoverableError &e)
			{
				error = e.what();
			}
			SetPrintStringHook(old);
			return error;
		}
		std::string ReadText(const std::string &text)
		{
			Mount({{{"gldefs.txt", text}}});
			return Read();
		}

		testsupport::TempDir dirs;
	};

	const FLightDefaults &Light(const char *name)
	{
		static FLightDefaults none;
		const FLightDefaults *def = FindLightDefinition(FName(name));
		EXPECT_NE(def, nullptr) << name;
		return def != nullptr ? *def : none;
	}

	TEST_F(GLDefsTest, LightBlocksClampConvertAndSwapTheirValues)
	{
		ASSERT_EQ(ReadText(R"(
			pointlight Small { color 1.2 0.5 -1 size 0 offset 1 2 3 }
			PointLight Negative { size -5 subtractive 1 dontlightself 1 attenuate 1 spot 5 30 }
			pointlight Huge { size 5000 additive 1 noshadowmap 1 trace 1 }
			pulselight Pulse { color 0 0 1 size 64 secondarySize 32 interval 2 }
			flickerlight Flicker { size 10 secondarySize 20 chance 0.25 }
			flickerlight2 Random { size 30 secondarySize 20 interval 0.5 }
			sectorlight Sector { scale 0.5 dontlightactors 1 dontlightothers 1 dontlightmap 1 }
		)"),
		          "");
		const FLightDefaults &small = Light("Small");
		EXPECT_EQ(small.args[0], 255);
		EXPECT_EQ(small.args[1], 127);
		EXPECT_EQ(small.args[2], 0);
		EXPECT_EQ(small.args[3], 1);
		// Offsets are written x, height, y.
		EXPECT_EQ(small.pos[0], 1);
		EXPECT_EQ(small.pos[1], 3);
		EXPECT_EQ(small.pos[2], 2);
		EXPECT_EQ(small.type, 0);
		EXPECT_EQ(small.attenuate, -1);
		const FLightDefaults &negative = Light("Negative");
		EXPECT_EQ(negative.args[3], 1);
		EXPECT_EQ(negative.flags, 0x1u | 0x4u | 0x8u | 0x40u);
		EXPECT_EQ(negative.attenuate, 1);
		EXPECT_EQ(negative.spotinner, 5);
		EXPECT_EQ(negative.spotouter, 30);
		const FLightDefaults &huge = Light("Huge");
		EXPECT_EQ(huge.args[3], 1024);
		EXPECT_EQ(huge.flags, 0x2u | 0x10u | 0x200u);
		const FLightDefaults &pulse = Light("Pulse");
		EXPECT_EQ(pulse.type, 1);
		EXPECT_EQ(pulse.args[3], 32);
		EXPECT_EQ(pulse.args[4], 64);
		EXPECT_TRUE(pulse.swapped);
		EXPECT_EQ(pulse.param, 70);
		const FLightDefaults &flicker = Light("Flicker");
		EXPECT_EQ(flicker.type, 2);
		EXPECT_FALSE(flicker.swapped);
		EXPECT_EQ(flicker.param, 90);
		// A random flicker light's sizes are put in order without the mark.
		const FLightDefaults &random = Light("Random");
		EXPECT_EQ(random.args[3], 20);
		EXPECT_EQ(random.args[4], 30);
		EXPECT_FALSE(random.swapped);
		EXPECT_EQ(random.param, 180);
		const FLightDefaults &sector = Light("Sector");
		EXPECT_EQ(sector.type, 4);
		EXPECT_EQ(sector.args[3], 127);
		EXPECT_EQ(sector.flags, 0x20u | 0x80u | 0x100u);
	}

	TEST_F(GLDefsTest, NumbersOutOfEveryRangeStayDefined)
	{
		ASSERT_EQ(ReadText("pointlight N { color nan 1e40 -1e40 size 100 } lightsizefactor 1e300"
		                   " pointlight Big { size 100 } lightsizefactor nan pointlight Odd { size 100 }"),
		          "");
		EXPECT_EQ(Light("N").args[0], 0);
		EXPECT_EQ(Light("N").args[1], 255);
		EXPECT_EQ(Light("N").args[2], 0);
		EXPECT_EQ(Light("Big").args[3], INT32_MAX);
		EXPECT_EQ(Light("Odd").args[3], 0);
	}

	TEST_F(GLDefsTest, KindsRefuseThePropertiesTheyDoNotHave)
	{
		struct Case
		{
			const char *text;
			const char *error;
		};
		const Case cases[] = {
		    {"pulselight P { additive 1 }", "Unknown tag: additive"},
		    {"pointlight P { secondarySize 4 }", "Unknown tag: secondarySize"},
		    {"sectorlight P { size 4 }", "Unknown tag: size"},
		    {"pointlight P size 4", "Expected '{'."},
		    {"pointlight P { size 4", "Unexpected end of lump"},
		    {"sparkle P { }", "Error parsing defs.  Unknown tag: sparkle."},
		    {"object Nothing { light X }", "Unknown tag: light"},
		    {"object Nothing { frame ABCDEFGHI { } }", "Name longer than 8 characters: ABCDEFGHI"},
		    {"#include \"nothere.txt\"", "Lump 'nothere.txt' not found"},
		};
		for (const Case &c : cases)
		{
			ClearLightDefinitions();
			const std::string error = ReadText(c.text);
			EXPECT_NE(error.find(c.error), std::string::npos) << c.text << " gave: " << error;
			EXPECT_NE(error.find("gldefs"), std::string::npos) << "names the lump: " << error;
		}
	}

	TEST_F(GLDefsTest, TheSizeFactorLastsToTheEndOfItsLumpAndSparesUnattenuatedLights)
	{
		Mount({{{"gldefs.txt", R"(
			pointlight Before { size 10 }
			lightsizefactor 2
			pointlight After { size 10 }
			pointlight Fixed { size 10 attenuate 0 }
			flickerlight Both { size 10 secondarySize 15 }
			#include "more.txt"
		)"},
		        {"more.txt", "pointlight Included { size 10 }"}},
		       {{"gldefs.txt", "pointlight NextLump { size 10 }"}}});
		ASSERT_EQ(Read(), "");
		EXPECT_EQ(Light("Before").args[3], 10);
		EXPECT_EQ(Light("After").args[3], 20);
		EXPECT_EQ(Light("Fixed").args[3], 10);
		EXPECT_EQ(Light("Both").args[3], 20);
		EXPECT_EQ(Light("Both").args[4], 30);
		// An included lump starts with the including lump's factor.
		EXPECT_EQ(Light("Included").args[3], 20);
		EXPECT_EQ(Light("NextLump").args[3], 10);
	}

	TEST_F(GLDefsTest, ALaterDefinitionReplacesTheEarlierAtTheListsEnd)
	{
		Mount({{{"doomdefs.txt", "pointlight A { size 1 } pointlight B { size 2 }"}},
		       {{"gldefs.txt", "POINTLIGHT a { size 3 } clearlights shader x disable_fullbright"}}});
		ASSERT_EQ(Read("DOOMDEFS"), "");
		ASSERT_EQ(LightDefinitions.Size(), 2u);
		EXPECT_EQ(LightDefinitions[0]->name, FName("B"));
		EXPECT_EQ(LightDefinitions[1]->name, FName("A"));
		EXPECT_EQ(LightDefinitions[1]->args[3], 3);
		// Without the game's default lump only the add-on's lump is read.
		ClearLightDefinitions();
		ASSERT_EQ(Read(), "");
		ASSERT_EQ(LightDefinitions.Size(), 1u);
	}

	TEST_F(GLDefsTest, FrameBindingsKeepTheLastLightOfEachFrame)
	{
		Mount({{{"gldefs.txt", R"(
			object SomeLamp
			{
				frame lamp { light First light Second }
				frame LAMPB { light Third }
				frame lamp { light Fourth }
			}
		)"}}});
		LightFrameBindings b;
		Printed.clear();
		PrintStringFunc old = SetPrintStringHook(Capture);
		GLDefsReader reader(fileSystem.CheckNumForName("GLDEFS"), &b, 1.0, 0);
		reader.ReadDefinitions();
		SetPrintStringHook(old);
		// No actor classes are loaded here.
		EXPECT_NE(Printed.find("Warning: dynamic lights attached to non-existent actor SomeLamp"),
		          std::string::npos)
		    << Printed;
		const TDynArray<LightFrameBinding> &bindings = b.list;
		ASSERT_EQ(bindings.Size(), 2u);
		EXPECT_STREQ(bindings[0].frame, "LAMP");
		EXPECT_EQ(bindings[0].lightName, FName("Fourth"));
		EXPECT_STREQ(bindings[1].frame, "LAMPB");
		EXPECT_EQ(bindings[1].lightName, FName("Third"));
	}

	TEST_F(GLDefsTest, AnIncludeCycleStopsWithAnError)
	{
		const std::string error = ReadText("#include \"gldefs.txt\"");
		EXPECT_NE(error.find("GLDEFS includes nest deeper than 16."), std::string::npos) << error;
	}

	TEST_F(GLDefsTest, AnIncludeFanOutStopsAtTheTotalOfIncludes)
	{
		auto lumps = testsupport::IncludeFanOut("#include", "fan", ".txt", true);
		lumps[0].first = "gldefs.txt";
		Mount({lumps});
		const std::string error = Read();
		EXPECT_NE(error.find(testsupport::IncludeLimitMessage), std::string::npos) << error;
	}

	TEST_F(GLDefsTest, TheLevelsAttenuationReachesOnlyLightsThatLeaveItOpen)
	{
		ASSERT_EQ(ReadText("pointlight Open { size 8 } pointlight No { size 8 attenuate 0 }"
		                   " pointlight Yes { size 8 attenuate 1 }"),
		          "");
		ApplyLevelLightAttenuation(true);
		EXPECT_EQ(Light("Open").flags & 0x8, 0x8u);
		EXPECT_EQ(Light("No").flags & 0x8, 0u);
		EXPECT_EQ(Light("Yes").flags & 0x8, 0x8u);
		ApplyLevelLightAttenuation(false);
		EXPECT_EQ(Light("Open").flags & 0x8, 0u);
		EXPECT_EQ(Light("Yes").flags & 0x8, 0x8u);
		// The same value again changes nothing, even a flag set by hand in between.
		const_cast<FLightDefaults &>(Light("Open")).flags |= 0x8;
		ApplyLevelLightAttenuation(false);
		EXPECT_EQ(Light("Open").flags & 0x8, 0x8u);
	}

	TEST_F(GLDefsTest, AnEmptyLumpOrNoneDefinesNothingSilently)
	{
		EXPECT_EQ(ReadText(""), "");
		EXPECT_EQ(LightDefinitions.Size(), 0u);
		EXPECT_EQ(Printed, "");
		Mount({{{"other.txt", "pointlight X { }"}}});
		EXPECT_EQ(Read("DOOMDEFS"), "");
		EXPECT_EQ(LightDefinitions.Size(), 0u);
	}

	TEST_F(GLDefsTest, SkyboxesNeedTheirFaceCounts)
	{
		Mount({{{"skyboxes.txt",
		         "SKY7 { { map A } { map B } { map C } { map D } { map E } { map F } { map G } }"}}});
		std::string error;
		Printed.clear();
		PrintStringFunc old = SetPrintStringHook(Capture);
		try
		{
			LoadGLDefs();
		}
		catch (const CRecoverableError &e)
		{
			error = e.what();
		}
		SetPrintStringHook(old);
		// All seven entries are read before the count is checked; the missing faces are named.
		EXPECT_NE(error.find("SKY7: Skybox definition requires 6 faces"), std::string::npos) << error;
		EXPECT_NE(Printed.find("Texture 'F' not found in Vavoom skybox 'SKY7'"), std::string::npos)
		    << Printed;
		EXPECT_EQ(Printed.find("Texture 'G' not found"), std::string::npos) << Printed;
		EXPECT_EQ(ReadText("skybox THREE fliptop { A B C }"), "");
		EXPECT_NE(
		    ReadText("skybox FOUR { A B C D }").find("FOUR: Skybox definition requires either 3 or 6 faces"),
		    std::string::npos);
	}

	TEST_F(GLDefsTest, ASkyboxReplacesTheSkyTextureOfItsName)
	{
		Mount({{{"sky.lmp", "s"}}});
		if (TexMan.NumTextures() == 0) TexMan.AddGameTexture(new FGameTexture(nullptr, "-"), false);
		// The sky the level names, a picture of 256 x 128, and six faces without pictures.
		auto *image = new FImageSource(fileSystem.CheckNumForFullName("sky.lmp"));
		image->Width = 256, image->Height = 128;
		AdoptImageSource(image);
		auto *sky = new FGameTexture(new FImageTexture(image), "BOXSKY");
		TexMan.AddGameTexture(sky, true);
		std::vector<FGameTexture *> faces;
		for (const char *name : {"BOXN", "BOXE", "BOXS", "BOXW", "BOXT", "BOXB"})
		{
			faces.push_back(new FGameTexture(nullptr, name));
			TexMan.AddGameTexture(faces.back(), true);
		}
		const auto skyBox = [](const char *name) -> const FSkyBox *
		{
			FGameTexture *found =
			    TexMan.GetGameTexture(TexMan.CheckForTexture(name, ETextureUse::Wall, TEXMAN_AcceptOverride));
			if (found == nullptr || found->UseType != ETextureUse::Override) return nullptr;
			return dynamic_cast<const FSkyBox *>(found->GetTexture());
		};
		// The older lump: the faces in order, the top flipped, the picture and size of the sky
		// it replaces for code that knows no sky boxes.
		Mount({{{"sky.lmp", "s"},
		        {"skyboxes.txt", "BOXSKY { { map BOXN } { map BOXE } { map BOXS } { map BOXW } "
		                         "{ map BOXT } { map BOXB } }\n"
		                         "BADSKY { { map BOXN } { map BOXE } { map NOSUCH } { map BOXW } "
		                         "{ map BOXT } { map BOXB } }"}}});
		ReadSkyboxesLump();
		const FSkyBox *box = skyBox("BOXSKY");
		ASSERT_NE(box, nullptr);
		for (int i = 0; i < 6; i++)
			EXPECT_EQ(box->faces[i], faces[size_t(i)]) << i;
		EXPECT_TRUE(box->fliptop);
		EXPECT_EQ(box->previous, sky);
		EXPECT_EQ(box->Image, image);
		EXPECT_EQ(box->Width, 256);
		EXPECT_EQ(box->Height, 128);
		// One missing face keeps the whole box out.
		EXPECT_EQ(skyBox("BADSKY"), nullptr);
		// The render definitions' form: three faces leave the rest empty; an unknown face is
		// named and drawn with the default texture; without a texture of its name the first
		// face stands in.
		TexMan.DefaultTexture = 0;
		ASSERT_EQ(ReadText("skybox THREESKY fliptop { BOXN NOSUCHFACE BOXS }"), "");
		EXPECT_NE(Printed.find("Unknown texture: \"NOSUCHFACE\""), std::string::npos) << Printed;
		const FSkyBox *three = skyBox("THREESKY");
		ASSERT_NE(three, nullptr);
		EXPECT_TRUE(three->fliptop);
		EXPECT_EQ(three->faces[0], faces[0]);
		EXPECT_EQ(three->faces[1], TexMan.GetGameTexture(0));
		EXPECT_EQ(three->faces[2], faces[2]);
		EXPECT_EQ(three->faces[3], nullptr);
		EXPECT_EQ(three->previous, faces[0]);
	}

	TEST_F(GLDefsTest, GlowAndBrightmapBlocksSetTheTexturesBits)
	{
		// Textures of our own in the texture manager: a flat, a wall and a brightmap.
		auto add = [](const char *name, ETextureUse use)
		{
			auto *t = new FGameTexture(nullptr, name);
			t->UseType = use;
			TexMan.AddGameTexture(t, true);
			return t;
		};
		// Id 0 is no texture.
		if (TexMan.NumTextures() == 0) add("-", ETextureUse::Null);
		FGameTexture *flat = add("GLOWFLAT", ETextureUse::Flat);
		FGameTexture *wall = add("GLOWWALL", ETextureUse::Wall);
		FGameTexture *coloured = add("COLFLAT", ETextureUse::Flat);
		FGameTexture *black = add("BLKFLAT", ETextureUse::Flat);
		FGameTexture *lit = add("LITWALL", ETextureUse::Wall);
		add("LITMAP", ETextureUse::Wall);
		ASSERT_EQ(ReadText(R"(
			glow
			{
				flats { GLOWFLAT NOSUCHFLAT }
				walls { GLOWWALL }
				texture COLFLAT, ff8000, 64
				texture BLKFLAT, 000000, fullbright
				texture NOSUCH, ffffff
				somethingelse
			}
			brightmap texture LITWALL { map LITMAP disablefullbright }
			detail { walls DETAIL 1 2 { LITWALL x 1 2 } }
		)"),
		          "");
		EXPECT_EQ(flat->Flags & 0x38, 0x38);
		EXPECT_EQ(wall->Flags & 0x38, 0x38);
		EXPECT_EQ(coloured->Flags & 0x38, 0x08);
		EXPECT_EQ(coloured->GlowColor, 0xff8000u);
		EXPECT_EQ(coloured->GlowHeight, 64);
		EXPECT_EQ(black->GlowColor, 0u);
		// A colour of nothing sets only the full-bright bit.
		EXPECT_EQ(black->Flags & 0x38, 0x20);
		EXPECT_EQ(lit->Flags & 0x40, 0x40);
		// A later brightmap block without the word clears it again.
		ClearLightDefinitions();
		ASSERT_EQ(ReadText("brightmap texture LITWALL { map LITMAP }"), "");
		EXPECT_EQ(lit->Flags & 0x40, 0);
	}

	// A glow block that gives no height still lights the room: the things standing near a
	// glowing floor and the bottoms of its walls, fading out over the texture's reach. Without a
	// reach the flats marked glowing lit nothing at all.
	TEST_F(GLDefsTest, AGlowingFlatWithoutAHeightLightsWhatStandsNearIt)
	{
		if (TexMan.NumTextures() == 0) TexMan.AddGameTexture(new FGameTexture(nullptr, "-"), true);
		auto add = [](const char *name)
		{
			auto *t = new FGameTexture(nullptr, name);
			t->UseType = ETextureUse::Flat;
			return TexMan.AddGameTexture(t, true);
		};
		const int listed = add("REACHFL1"), given = add("REACHFL2"), high = add("REACHFL3");
		ASSERT_EQ(ReadText(R"(
			glow
			{
				flats { REACHFL1 }
				texture REACHFL2, 00ff00
				texture REACHFL3, 00ff00, 32
			}
		)"),
		          "");
		const struct
		{
			int texture;
			double z;
			int light;
			float reach;
		} cases[] = {{listed, 0, 191, 128}, {listed, 64, 159, 128}, {listed, 128, 128, 128},
		             {given, 64, 159, 128}, {high, 16, 159, 32},    {high, 64, 128, 32}};
		for (const auto &c : cases)
		{
			SCOPED_TRACE(testing::Message()
			             << TexMan.GetGameTexture(c.texture)->Name.GetText() << " " << c.z);
			Sector sec;
			sec.floorplane.SetAtHeight(0, SECTOR_FLOOR);
			sec.planes[SECTOR_FLOOR].Texture = FTexHandle(c.texture);
			EXPECT_EQ(sec.GetFloorGlowLight(128, {0, 0, c.z}), c.light);
			float top[4], bottom[4];
			EXPECT_TRUE(sec.GetWallGlow(top, bottom));
			EXPECT_EQ(bottom[3], c.reach);
		}
	}

	TEST_F(GLDefsTest, BrightmapsForTheIwadOrThisWadTakeOnlyTexturesFromThoseFiles)
	{
		// File 0 is the IWAD with its picture; file 1 the add-on, with its own picture and the
		// GLDEFS lump. The brightmap's no-fullbright bit shows whether a block was applied.
		Mount({{{"iwadpic.lmp", "i"}}, {{"modpic.lmp", "m"}, {"gldefs.txt", "x"}}});
		fileSystem.IwadFirstFile = fileSystem.IwadLastFile = 0;
		if (TexMan.NumTextures() == 0) TexMan.AddGameTexture(new FGameTexture(nullptr, "-"), false);
		const auto picture = [](const char *name, const char *lump)
		{
			// The engine's image list owns the source, as it owns those the probes make.
			auto *image = new FImageSource(fileSystem.CheckNumForFullName(lump));
			AdoptImageSource(image);
			auto *t = new FGameTexture(new FImageTexture(image), name);
			t->UseType = ETextureUse::Wall;
			TexMan.AddGameTexture(t, true);
			return t;
		};
		FGameTexture *fromIwad = picture("IWADWALL", "iwadpic.lmp");
		FGameTexture *fromMod = picture("MODWALL", "modpic.lmp");
		struct Case
		{
			const char *words;
			bool iwadApplied, modApplied;
		};
		const Case cases[] = {
		    {"", true, true},
		    {"iwad", true, false},
		    {"iwad thiswad", true, true},
		    {"thiswad", false, true},
		};
		for (const Case &c : cases)
		{
			fromIwad->Flags &= ~0x40;
			fromMod->Flags &= ~0x40;
			const std::string text = "brightmap texture IWADWALL { disablefullbright " +
			                         std::string(c.words) +
			                         " }\nbrightmap texture MODWALL { disablefullbright " + c.words + " }\n";
			Mount({{{"iwadpic.lmp", "i"}}, {{"modpic.lmp", "m"}, {"gldefs.txt", text}}});
			fileSystem.IwadFirstFile = fileSystem.IwadLastFile = 0;
			ASSERT_EQ(Read(), "") << c.words;
			EXPECT_EQ((fromIwad->Flags & 0x40) != 0, c.iwadApplied) << c.words;
			EXPECT_EQ((fromMod->Flags & 0x40) != 0, c.modApplied) << c.words;
		}
	}

	TEST_F(GLDefsTest, PostProcessShadersAreDeclaredWithTheirUniformsAndTextures)
	{
		ppCustomShaderDefs.Clear();
		ASSERT_EQ(ReadText(R"(
			hardwareshader texture SOMEWALL { shader "x.fp" speed 2.0 }
			HardwareShader PostProcess Scene
			{
				Name "Tint"
				Shader "shaders/tint.fp" 330
				Uniform float amount
				uniform VEC3 colour
				cvar_uniform int level tint_level 3
				texture noise "textures/noise.png"
				enabled
			}
			pointlight After { size 4 }
		)"),
		          "");
		ASSERT_EQ(ppCustomShaderDefs.Size(), 1u);
		PPCustomShaderDef &def = ppCustomShaderDefs[0];
		EXPECT_EQ(def.target, FString("scene"));
		EXPECT_EQ(def.name, FString("Tint"));
		EXPECT_EQ(def.shaderPath, FString("shaders/tint.fp"));
		EXPECT_EQ(def.shaderVersion, 330);
		EXPECT_TRUE(def.enabled);
		EXPECT_EQ(def.uniforms.Get("amount").Type, 2);
		EXPECT_EQ(def.uniforms.Get("colour").Type, 4);
		// Without -shaderuniformtest the uniform is declared and no CVar is made.
		EXPECT_EQ(def.uniforms.Get("level").Type, 1);
		EXPECT_NE(Printed.find("Warning - Use -shaderuniformtest to enable shader uniforms!"),
		          std::string::npos)
		    << Printed;
		EXPECT_EQ(*def.textures.CheckKey("noise"), FString("textures/noise.png"));
		// The texture shader's block was read past: what follows it is read.
		EXPECT_NE(FindLightDefinition(FName("After")), nullptr);
		ppCustomShaderDefs.Clear();

		struct Case
		{
			const char *text, *error;
		};
		const Case cases[] = {
		    {"hardwareshader postprocess later { }", "Invalid target 'later' for postprocess shader"},
		    {"hardwareshader postprocess screen { shader \"a\" 200 }",
		     "Shader version must be in range 330 to 450!"},
		    {"hardwareshader postprocess screen { sparkle }", "Unknown keyword 'sparkle'"},
		    {"hardwareshader postprocess screen { uniform mat4 m }", "Unrecognized uniform type 'mat4'"},
		    {"hardwareshader postprocess screen { cvar_uniform float f c 1 }",
		     "Shader must have a name to use cvar uniforms"},
		    {"hardwareshader postprocess screen { name \"n\" cvar_uniform vec2 f c 1 }",
		     "'vec2' not supported for CVAR uniforms!"},
		};
		for (const Case &c : cases)
		{
			const std::string error = ReadText(c.text);
			EXPECT_NE(error.find(c.error), std::string::npos) << c.text << " gave: " << error;
		}
		ppCustomShaderDefs.Clear();
	}

	TEST_F(GLDefsTest, CVarUniformsMakeModCVarsThatDriveTheirUniformsWithTheOption)
	{
		const FProgramArgs saved = ProgramArgs;
		if (ProgramArgs.NumArgs() == 0) ProgramArgs.AppendArg("test_models");
		ProgramArgs.AppendArg("-shaderuniformtest");
		ppCustomShaderDefs.Clear();
		const auto uniform = [](unsigned def, const char *name)
		{
			const PostProcessUniformValue &u = ppCustomShaderDefs[def].uniforms.Get(name);
			return std::vector<double>(u.Values, u.Values + 4);
		};
		ASSERT_EQ(ReadText(R"(
			hardwareshader postprocess scene { name "Tint" cvar_uniform int level tintlevel_test 3 }
			hardwareshader postprocess scene { name "Glow" cvar_uniform float amount glowamount_test 0.5 }
		)"),
		          "");
		EXPECT_EQ(Printed.find("Warning"), std::string::npos) << Printed;
		EXPECT_TRUE(CVarUniformsDeclared);
		FBaseCVar *level = FindConsoleVariable("tintlevel_test");
		FBaseCVar *amount = FindConsoleVariable("glowamount_test");
		ASSERT_NE(level, nullptr);
		ASSERT_NE(amount, nullptr);
		EXPECT_EQ(level->GetRealType(), CVAR_Int);
		EXPECT_EQ(amount->GetRealType(), CVAR_Float);
		EXPECT_EQ(level->GetFlags() & (CVF_Archive | CVF_Mod), CVF_Archive | CVF_Mod);
		EXPECT_EQ(level->GetValueAs(CVAR_Int).Int, 3);
		EXPECT_EQ(uniform(0, "level")[0], 3.0);
		// The user's value reaches the uniform, an int as its first float (change callbacks run
		// once start-up has made every CVar, as here).
		if (!C_CVarCallbacksEnabled()) C_RunCVarCallbacks();
		level->SetFromConsole("7");
		amount->SetFromConsole("0.25");
		EXPECT_EQ(uniform(0, "level"), (std::vector<double>{7, 0, 0, 1}));
		EXPECT_EQ(uniform(1, "amount"), (std::vector<double>{0.25, 0, 0, 1}));

		// Declared again by a later definition of the same name: the user's value stays, the
		// default is the new one, and the CVar drives the later definition's uniform.
		ASSERT_EQ(
		    ReadText(
		        R"(hardwareshader postprocess scene { name "Tint" cvar_uniform int level tintlevel_test 5 })"),
		    "");
		ASSERT_EQ(FindConsoleVariable("tintlevel_test"), level);
		EXPECT_EQ(level->GetValueAs(CVAR_Int).Int, 7);
		EXPECT_EQ(level->GetDefaultAs(CVAR_Int).Int, 5);
		EXPECT_EQ(uniform(2, "level")[0], 7.0);
		level->SetFromConsole("9");
		EXPECT_EQ(uniform(2, "level"), (std::vector<double>{9, 0, 0, 1}));
		EXPECT_EQ(uniform(0, "level")[0], 7.0) << "the earlier definition of the name is not driven";

		// A CVar the engine owns is refused; one made at run time and removable is made again
		// with its value.
		FBaseCVar *engine = C_CreateCVar("enginevar_test", CVAR_Int, 0);
		FBaseCVar *loose = C_CreateCVar("loosevar_test", CVAR_Float, CVF_Unsettable);
		loose->SetFromConsole("2.5");
		EXPECT_NE(
		    ReadText(R"(hardwareshader postprocess scene { name "A" cvar_uniform int i enginevar_test 1 })")
		        .find("CVAR 'enginevar_test' already in use!"),
		    std::string::npos);
		EXPECT_EQ(
		    ReadText(R"(hardwareshader postprocess scene { name "B" cvar_uniform float f loosevar_test 1 })"),
		    "");
		FBaseCVar *remade = FindConsoleVariable("loosevar_test");
		ASSERT_NE(remade, nullptr);
		EXPECT_TRUE(remade->GetFlags() & CVF_Mod);
		EXPECT_EQ(remade->GetValueAs(CVAR_Float).Float, 2.5f);
		EXPECT_EQ(ppCustomShaderDefs.Last().uniforms.Get("f").Values[0], 2.5);

		for (const char *name : {"tintlevel_test", "glowamount_test", "loosevar_test"})
			delete FindConsoleVariable(name);
		delete engine;
		ppCustomShaderDefs.Clear();
		ProgramArgs = saved;
	}

	TEST_F(GLDefsTest, FrameNamesBindOneFrameOrEveryFrameOfTheirSprite)
	{
		if (PClassInfo::FindClass("GLDefsLamp") == nullptr) ActorTest::MakeActorClass("GLDefsLamp");
		if (FindOrAddSprite("LAMP", false) < 0)
		{
			if (SpriteDefTable.Size() == 0) InitSpriteDefTable();
			FindOrAddSprite("LAMP");
		}
		ASSERT_EQ(ReadText(R"(
			pointlight L1 { size 1 } pointlight L2 { size 2 } pointlight L3 { size 3 } pointlight L4 { size 4 }
			object GLDefsLamp
			{
				frame LAMP { light L1 }
				frame LAMPC { light L2 }
				frame LAMPD0 { light L3 }
				frame LAMPE1 { light L4 }
				frame NONE { light L1 }
				frame LAMPB { light Undefined }
			}
		)"),
		          "")
		    << Printed;
		const TDynArray<FLightAssociation> *list = ClassLightAssociations(FName("GLDefsLamp"), false);
		ASSERT_NE(list, nullptr);
		// A binding whose light is not defined binds nothing; an unknown sprite binds to none.
		ASSERT_EQ(list->Size(), 5u);
		const int lamp = FindOrAddSprite("LAMP", false);
		const int expected[5][2] = {{lamp, -1}, {lamp, 2}, {lamp, 3}, {lamp, -1}, {-1, -1}};
		for (unsigned i = 0; i < 5; i++)
		{
			EXPECT_EQ((*list)[i].sprite, expected[i][0]) << i;
			EXPECT_EQ((*list)[i].frame, expected[i][1]) << i;
		}
		EXPECT_EQ((*list)[1].def, FindLightDefinition(FName("L2")));
	}

	TEST_F(GLDefsTest, ColorizationsAreKeptOrRemovedByWhatTheyChange)
	{
		TexMan.TextureManipulations.Clear();
		ASSERT_EQ(ReadText(R"(
			colorization WALL1 { AddColor "20 00 00" ModulateColor "ff ff 80", 2 BlendColor "00 00 ff", alpha, 0.5
			                     invert DesaturationFactor 0.25 }
			colorization WALL2 { BlendColor "ff 00 00", screen }
			colorization WALL3 { desaturationfactor 0.5 }
			colorization WALL3 { BlendColor "ff 00 00", none }
			colorization WALL4 { ModulateColor "ffffff" }
		)"),
		          "");
		const TextureColorization *one = TexMan.TextureManipulations.CheckKey(FName("WALL1"));
		ASSERT_NE(one, nullptr);
		// Mode alpha (1), inverted (8), stored (0x10).
		EXPECT_EQ(one->AddColor, 0x19200000u);
		EXPECT_EQ(one->ModulateColor, 0x02ffff80u);
		EXPECT_EQ(one->BlendColor, 0x7f0000ffu);
		EXPECT_EQ(one->Desaturation, 0.25f);
		// A blend mode alone counts: it is in the add colour's flag byte.
		EXPECT_NE(TexMan.TextureManipulations.CheckKey(FName("WALL2")), nullptr);
		// A blend colour in mode none removes what an earlier block stored; plain white changes nothing.
		EXPECT_EQ(TexMan.TextureManipulations.CheckKey(FName("WALL3")), nullptr);
		EXPECT_EQ(TexMan.TextureManipulations.CheckKey(FName("WALL4")), nullptr);
		EXPECT_NE(
		    ReadText("colorization W { BlendColor \"ff\", sideways }").find("Unknown keyword 'sideways'"),
		    std::string::npos);
		EXPECT_NE(ReadText("colorization W { sparkle }").find("Unknown token 'sparkle'"), std::string::npos);
		TexMan.TextureManipulations.Clear();
	}
	TEST_F(GLDefsTest, NomipmapAndDisableAlphaTestMarkTheTexturesPictureForTheRenderer)
	{
		if (TexMan.NumTextures() == 0)
		{
			auto *none = new FGameTexture(nullptr, "-");
			none->UseType = ETextureUse::Null;
			TexMan.AddGameTexture(none, true);
		}
		auto *tex = new FGameTexture(new FTexture, "MIPWALL");
		TexMan.AddGameTexture(tex, true);
		ClearTextureShaders();
		ASSERT_EQ(ReadText("material MIPWALL { nomipmap disablealphatest }"), "");
		EXPECT_NE(tex->Flags & GTexf_NoMipmaps, 0);
		EXPECT_TRUE(tex->GetTexture()->DisableAlphaTest);
		// Each block says again whether the picture has mipmaps.
		ASSERT_EQ(ReadText("hardwareshader MIPWALL { speed 2 }"), "");
		EXPECT_EQ(tex->Flags & GTexf_NoMipmaps, 0);
		ASSERT_EQ(ReadText("hardwareshader MIPWALL { nomipmap }"), "");
		EXPECT_NE(tex->Flags & GTexf_NoMipmaps, 0);
	}
	TEST_F(GLDefsTest, TextureShadersShareEntriesAndNumberTheirCustomTexturesAfterTheMaterialsLayers)
	{
		auto add = [](const char *name)
		{
			auto *t = new FGameTexture(nullptr, name);
			TexMan.AddGameTexture(t, true);
			return t;
		};
		if (TexMan.NumTextures() == 0) add("-")->UseType = ETextureUse::Null;
		FGameTexture *one = add("SHDWALL1"), *two = add("SHDWALL2"), *three = add("SHDWALL3");
		FGameTexture *spec = add("SHDSPEC"), *warped = add("SHDWARP"), *plain = add("SHDPLAIN");
		warped->WarpEffect = 1;
		ClearTextureShaders();
		FGameTexture *custom[16];
		// The custom textures have pictures: a renderer's material takes those as its layers.
		for (int i = 0; i < 16; i++)
		{
			const std::string name = "SHDCUST" + std::to_string(i);
			custom[i] = new FGameTexture(new FTexture, name.c_str());
			TexMan.AddGameTexture(custom[i], true);
		}
		add("SHDNORM");
		add("SHDSPMAP");
		// A plain texture with an automatic glow layer, which a named normal map drops.
		plain->Layers = new FMaterialLayers;
		FGameTexture::SetLayer(plain->Layers->Glowmap, new FTexture);
		ASSERT_EQ(ReadText(R"(
			hardwareshader texture SHDWALL1 { shader "shaders/glow.fp" define GLOW = 2 texture glowtex SHDCUST0 speed 2 }
			hardwareshader SHDWALL2 { shader "SHADERS/GLOW.FP" define GLOW = 2 texture glowtex SHDCUST0 unknownword }
			hardwareshader SHDWALL3 { shader "shaders/glow.fp" define GLOW = 3 texture glowtex SHDCUST0 }
			material texture SHDSPEC
			{
				normal SHDNORM specular SHDSPMAP shader "shaders/spec.fp" glossiness 4 specularlevel 2
				texture first SHDCUST1 texture second SHDCUST2 { filter nearest } disablealphatest
			}
			material SHDWARP { shader "shaders/glow.fp" }
			material SHDPLAIN { normal SHDNORM normal SHDNOSUCH }
			material NOSUCHTEX { shader "x.fp" texture t SHDCUST3 { filter linear } }
		)"),
		          "");
		ASSERT_EQ(usershaders.Size(), 3u);
		// Equal code (in any letter case), type and defines share an entry; one define apart does not.
		EXPECT_EQ(one->ShaderIndex, 15);
		EXPECT_EQ(two->ShaderIndex, 15);
		EXPECT_EQ(three->ShaderIndex, 16);
		EXPECT_STREQ(usershaders[0].defines.GetText(), "#define GLOW 2\n#define glowtex texture5\n");
		EXPECT_EQ(usershaders[0].shaderType, 0);
		EXPECT_EQ(one->ShaderSpeed, 2.0f);
		EXPECT_EQ(two->ShaderSpeed, 1.0f);
		// Normal and specular maps make the specular type: custom textures from unit 7.
		EXPECT_EQ(spec->ShaderIndex, 17);
		EXPECT_EQ(usershaders[2].shaderType, 3);
		EXPECT_STREQ(usershaders[2].defines.GetText(), "#define first texture7\n#define second texture8\n");
		EXPECT_EQ(spec->Glossiness, 4.0f);
		EXPECT_EQ(spec->SpecularLevel, 2.0f);
		ASSERT_NE(spec->Layers, nullptr);
		// What a renderer's material takes: the pictures by slot, their filters, and the unit the
		// first of them has, after the specular type's six layers.
		EXPECT_EQ(spec->Layers->CustomShaderTextures[0], custom[1]->GetTexture());
		EXPECT_EQ(spec->Layers->CustomShaderTextures[1], custom[2]->GetTexture());
		EXPECT_EQ(spec->Layers->CustomShaderTextures[2], nullptr);
		EXPECT_EQ(spec->Layers->FirstCustomUnit, 7);
		EXPECT_EQ(spec->Layers->CustomShaderFilters[0], -1);
		EXPECT_EQ(spec->Layers->CustomShaderFilters[1], 0);
		// The warped texture keeps its own drawing; the message says why.
		EXPECT_EQ(warped->ShaderIndex, 0);
		EXPECT_NE(Printed.find("Cannot combine warping with hardware shader on texture 'SHDWARP'"),
		          std::string::npos)
		    << Printed;
		EXPECT_NE(Printed.find("Multiple normal definitions in texture SHDPLAIN"), std::string::npos);
		EXPECT_NE(Printed.find("Normalmap 'SHDNOSUCH' not found in texture 'SHDPLAIN'"), std::string::npos);
		EXPECT_NE(Printed.find("Material definition refers nonexistent texture 'NOSUCHTEX'"),
		          std::string::npos);
		// The last normal map named was not found: the layer set is replaced only by what is given.
		ASSERT_NE(plain->Layers, nullptr);
		EXPECT_NE(plain->Layers->Glowmap, nullptr);

		// A normal map that is found replaces the set, automatic glow layer and all.
		ASSERT_EQ(ReadText("material SHDPLAIN { normal SHDNORM }"), "");
		EXPECT_EQ(plain->Layers->Glowmap, nullptr);
		EXPECT_EQ(plain->Layers->Normal, nullptr) << "the test's textures have no pictures";

		std::string sixteen = "hardwareshader SHDWALL1 { shader \"a.fp\"";
		for (int i = 0; i < 16; i++)
			sixteen += " texture t" + std::to_string(i) + " SHDCUST" + std::to_string(i);
		struct Case
		{
			std::string text, error;
		};
		const Case cases[] = {
		    {sixteen + " }", "Error: out of texture units in texture 'SHDWALL1'"},
		    {"hardwareshader SHDWALL1 { texture a SHDCUST0 texture a SHDCUST1 }",
		     "Trying to redefine custom hardware shader texture 'a' in texture 'SHDWALL1'"},
		    {"hardwareshader SHDWALL1 { texture a NOSUCHPIC }",
		     "Custom hardware shader texture 'NOSUCHPIC' not found in texture 'SHDWALL1'"},
		    {"hardwareshader SHDWALL1 { material shiny }", "Unknown material type 'shiny' specified"},
		    {"material SHDWALL1 { texture a SHDCUST0 { filter blurry } }",
		     "Error: unexpected 'blurry' when reading filter property in texture 'SHDWALL1'"},
		};
		for (const Case &c : cases)
			EXPECT_NE(ReadText(c.text).find(c.error), std::string::npos) << c.text;
		ClearTextureShaders();
		EXPECT_EQ(usershaders.Size(), 0u);
	}
} // namespace
