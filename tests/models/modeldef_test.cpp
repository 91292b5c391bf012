// MODELDEF over lumps and models the tests write, with actor classes of their own: the slot
// counts, one record per frame letter, settings reaching only the frame lines after them, the
// newest record found first, base frames, and the error words.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "actortest.h"
#include "includefanout.h"
#include "framework/console/cvars.h"
#include "framework/filesystem/filesystem.h"
#include "framework/models/model.h"
#include "presentation/gamemodels/modellist.h"
#include "presentation/gamemodels/modeldef.h"
#include "simulation/records/modelfileservice.h"
#include "presentation/gamemodels/voxelmodel.h"
#include "framework/textures/gametexture.h"
#include "framework/textures/texturemanager.h"
#include "framework/utility/engineerrors.h"
#include "framework/utility/printf.h"
#include "simulation/gamedata/actors/spritetable.h"
#include "simulation/gamedata/actors/voxeldefs.h"
#include "modelwriters.h"
#include "simulation/records/actorflags.h"
#include "simulation/records/player.h"
#include "simulation/records/psprite.h"
#include "testfiles.h"

namespace
{
	// Read empties this just before InitModels and hooks Capture in only for that call, so after a
	// Read it holds that reading's messages alone, free of what mounting the folder or a later
	// look-up prints.
	std::string Printed;
	int Capture(int, const char *text)
	{
		Printed += text;
		return int(strlen(text));
	}

	// The look-up comes first because every class here is shared by name across tests: a class
	// already made is handed back instead of being made a second time.
	PClassInfo *TestClass(const char *name)
	{
		if (PClassInfo *cls = PClassInfo::FindClass(name)) return cls;
		return ActorTest::MakeActorClass(name);
	}

	// Each test hands its script to Read, which mounts a fresh folder and runs InitModels, and
	// then looks at the engine's global lists (LoadedModels, ModelFrameDefs) and at Printed. Those
	// globals outlive the fixture object, so TearDown has to empty them or the next test would
	// start with this one's models and frames.
	class ModelDefTest : public ::testing::Test
	{
	protected:
		static void SetUpTestSuite()
		{
			// With false the call only looks the sprite up and answers a negative number when it
			// is absent. The table is set up just in that case, so a CUBE registered earlier in
			// the same run is used as it stands.
			if (FindOrAddSprite("CUBE", false) < 0)
			{
				InitSpriteDefTable();
				FindOrAddSprite("CUBE");
			}
			TestClass("ModelDefThing");
			TestClass("ModelDefOther");
			// No script in these tests names this class, which makes it the one to ask for "no
			// model frames" and for frames that come from a voxel alone.
			TestClass("ModelDefLoose");
		}
		void TearDown() override
		{
			ClearLoadedModels();
			ModelFrameDefs.Clear();
			TDynArray<FString> none;
			fileSystem.Initialize(none);
		}
		// Reads `text` as the MODELDEF of a folder that also holds models/cube.md3; the error, if any.
		std::string Read(const std::string &text,
		                 const std::vector<std::pair<std::string, std::string>> &more = {})
		{
			// Dropping the models of an earlier Read makes the numbering start again, so cube.md3,
			// when it is the first model loaded, has index 0 in every reading.
			ClearLoadedModels();
			TDynArray<FString> none;
			fileSystem.Initialize(none);
			modelwriters::MD3Surface tri;
			tri.triangles = {0, 1, 2};
			tri.st = {0, 0, 1, 0, 0, 1};
			// Six vertices are two frames of three: the first row belongs to "idle" (frame 0), the
			// second to "spin" (frame 1). Both hold the same positions, since the tests look only
			// at frame numbers and never at the shape.
			tri.vertices = {{0, 0, 0, 0}, {64, 0, 0, 0}, {0, 64, 0, 0},
			                {0, 0, 0, 0}, {64, 0, 0, 0}, {0, 64, 0, 0}};
			auto *d = new testsupport::TempDir;
			// The fixture owns the folder from here on. It is destroyed with the fixture, after
			// TearDown has mounted an empty list, so the folder outlasts its use by the file
			// system even when a test reads several scripts.
			dirs.emplace_back(d);
			d->File("m/models/cube.md3", modelwriters::WriteMD3({"idle", "spin"}, {tri}));
			d->File("m/modeldef.txt", testsupport::Bytes(text));
			for (const auto &[name, contents] : more)
				d->File("m/" + name, testsupport::Bytes(contents));
			TDynArray<FString> list;
			list.Push(FString(d->Folder("m").c_str()));
			// An ASSERT cannot stand here, since it returns without a value and this function
			// returns a string. A failed mount is therefore reported and the reading goes on.
			EXPECT_TRUE(fileSystem.Initialize(list));
			Printed.clear();
			PrintStringFunc old = SetPrintStringHook(Capture);
			std::string error;
			try
			{
				InitModels();
			}
			catch (const CRecoverableError &e)
			{
				// Keeping the text and carrying on, instead of letting the error leave the
				// function, means the old print hook below is put back after a script error too.
				error = e.what();
			}
			SetPrintStringHook(old);
			return error;
		}
		std::vector<std::unique_ptr<testsupport::TempDir>> dirs;
	};

	int Sprite()
	{
		return FindOrAddSprite("CUBE", false);
	}

	TEST_F(ModelDefTest, SlotCountsFramesAndTheOrderOfSettings)
	{
		// Lower-case "ab" stands for frames 0 and 1, and the path works with and without its
		// closing slash. The last scale, 4 4 4, has no frame line after it and so reaches no
		// record. The included sentinel.modl is not in the folder, yet it must give neither an
		// error nor a message, unlike other missing includes.
		ASSERT_EQ(Read(R"(
			model ModelDefThing
			{
				path "models/"
				model 0 "cube.md3"
				model 1 "cube.md3"
				scale 2 2 2
				frame CUBE ab 0 "spin"
				scale 3 3 3
				rotating
				frameindex CUBE C 1 7
				scale 4 4 4
			}
			model ModelDefOther
			{
				path "models"
				model 5 "cube.md3"
				frameindex CUBE A 5 1
				frameindex CUBE A 0 0
			}
			#include "sentinel.modl"
		)"),
		          "")
		    << Printed;
		PClassInfo *thing = PClassInfo::FindClass("ModelDefThing"),
		           *other = PClassInfo::FindClass("ModelDefOther");
		// One model file, loaded once.
		EXPECT_EQ(LoadedModels.Size(), 1u);
		// Two records come from "ab", one from C and two from the other class's A lines, in script
		// order: indices 0 and 1, 2, then 3 and 4.
		ASSERT_EQ(ModelFrameDefs.Size(), 5u);
		const ModelFrameDef *a = FindModelFrameRaw(thing, Sprite(), 0, false);
		const ModelFrameDef *b = FindModelFrameRaw(thing, Sprite(), 1, false);
		const ModelFrameDef *c = FindModelFrameRaw(thing, Sprite(), 2, false);
		ASSERT_TRUE(a && b && c);
		// Models 0 and 1 would need only two slots, but the definition still gets four. The slots
		// without a model hold -1, which the check of slot 2 shows.
		EXPECT_EQ(a->slotCount, 4);
		EXPECT_EQ(a->modelIndices[0], 0);
		EXPECT_EQ(a->modelIndices[1], 0);
		EXPECT_EQ(a->modelIndices[2], -1);
		// "spin" is looked up by name in the MD3, where it is the second frame, so both letters of
		// the line get the number 1.
		EXPECT_EQ(a->frameNumbers[0], 1);
		EXPECT_EQ(b->frameNumbers[0], 1);
		EXPECT_EQ(a->scale[0], 2.f);
		EXPECT_EQ(a->flags, 0u);
		EXPECT_EQ(c->scale[0], 3.f);
		EXPECT_EQ(c->flags, uint32_t(MDL_ROTATING));
		EXPECT_EQ(c->rotationRate, 1.f);
		EXPECT_EQ(c->frameNumbers[1], 7);
		EXPECT_EQ(FindModelFrameRaw(thing, Sprite(), 3, false), nullptr);
		// The last model line decides the count; the later record of a frame is found.
		const ModelFrameDef *o = FindModelFrameRaw(other, Sprite(), 0, false);
		ASSERT_NE(o, nullptr);
		EXPECT_EQ(o->slotCount, 6);
		// The record found comes from the second frameindex line, which sets slot 0 only. Slot 5
		// still shows 1 because frame numbers carry over from one frame line to the next.
		EXPECT_EQ(o->frameNumbers[5], 1);
		EXPECT_EQ(o->frameNumbers[0], 0);
		EXPECT_EQ(o, &ModelFrameDefs[4]);
		EXPECT_EQ(Printed, "");
		// A class MODELDEF does not name has no model frames.
		EXPECT_EQ(FindModelFrameRaw(PClassInfo::FindClass("ModelDefLoose"), Sprite(), 0, false), nullptr);
	}

	// Every flag word binds its frame with its bits (the two "inherit" words share theirs with the
	// "use" words), and the turn and offset keys keep their values for the frames after them.
	TEST_F(ModelDefTest, EachFlagWordAndTurnKeyReachesTheFramesAfterIt)
	{
		struct Case
		{
			const char *word;
			uint32_t bits;
		};
		// The whole flags value is compared, so a word that sets one bit too many fails as surely
		// as one that sets none. In particular inheritactorpitch brings MDL_BADROTATION along with
		// the bit of useactorpitch, while inheritactorroll matches useactorroll exactly.
		const Case cases[] = {
		    {"ignoretranslation", MDL_IGNORETRANSLATION},
		    {"PitchFromMomentum", MDL_PITCHFROMMOMENTUM},
		    {"interpolatedoubledframes", MDL_INTERPOLATEDOUBLEDFRAMES},
		    {"nointerpolation", MDL_NOINTERPOLATION},
		    {"useactorpitch", MDL_USEACTORPITCH},
		    {"useactorroll", MDL_USEACTORROLL},
		    {"inheritactorroll", MDL_USEACTORROLL},
		    {"inheritactorpitch", MDL_USEACTORPITCH | MDL_BADROTATION},
		    {"dontcullbackfaces", MDL_DONTCULLBACKFACES},
		    {"noperpixellighting", MDL_NOPERPIXELLIGHTING},
		    {"scaleweaponfov", MDL_SCALEWEAPONFOV},
		    {"modelsareattachments", MDL_MODELSAREATTACHMENTS},
		    {"correctpixelstretch", MDL_CORRECTPIXELSTRETCH},
		    {"forcecullbackfaces", MDL_FORCECULLBACKFACES},
		    {"userotationcenter", MDL_USEROTATIONCENTER},
		};
		// The pointer can be taken once for all rows, as each Read replaces models and frames but
		// leaves the classes alone.
		PClassInfo *thing = PClassInfo::FindClass("ModelDefThing");
		for (const Case &c : cases)
		{
			// Alone, then after a frame line: the frame before the word keeps no bit of it.
			const std::string text = std::string("model ModelDefThing { model 0 \"models/cube.md3\"") +
			                         " frameindex CUBE A 0 0 " + c.word + " frameindex CUBE B 0 0 }";
			ASSERT_EQ(Read(text), "") << c.word;
			const ModelFrameDef *before = FindModelFrameRaw(thing, Sprite(), 0, false);
			const ModelFrameDef *after = FindModelFrameRaw(thing, Sprite(), 1, false);
			ASSERT_TRUE(before && after) << c.word;
			EXPECT_EQ(before->flags, 0u) << c.word;
			EXPECT_EQ(after->flags, c.bits) << c.word;
			EXPECT_EQ(Printed, "") << c.word;
		}

		ASSERT_EQ(Read(R"(
			model ModelDefThing
			{
				model 0 "models/cube.md3"
				rotation-center 1 2 3
				offset 4 5 6
				zoffset 7
				angleoffset 90
				pitchoffset -30
				rolloffset 15
				frameindex CUBE A 0 0
				rotation-speed 2.5
				rotation-vector 1 0 0
				frameindex CUBE B 0 0
				rotating
				frameindex CUBE C 0 0
				userotationcenter
				frameindex CUBE D 0 0
			}
		)"),
		          "")
		    << Printed;
		const ModelFrameDef *a = FindModelFrameRaw(thing, Sprite(), 0, false);
		const ModelFrameDef *b = FindModelFrameRaw(thing, Sprite(), 1, false);
		const ModelFrameDef *c = FindModelFrameRaw(thing, Sprite(), 2, false);
		const ModelFrameDef *d = FindModelFrameRaw(thing, Sprite(), 3, false);
		ASSERT_TRUE(a && b && c && d);
		EXPECT_EQ(a->rotationCenter[0], 1.f);
		EXPECT_EQ(a->rotationCenter[2], 3.f);
		EXPECT_EQ(a->offset[0], 4.f);
		EXPECT_EQ(a->offset[1], 5.f);
		// zoffset replaces only the third component of the offset before it: 4 5 6 becomes 4 5 7.
		EXPECT_EQ(a->offset[2], 7.f);
		EXPECT_EQ(a->angleOffset, 90.f);
		EXPECT_EQ(a->pitchOffset, -30.f);
		EXPECT_EQ(a->rollOffset, 15.f);
		EXPECT_EQ(a->rotationRate, 0.f);
		EXPECT_EQ(a->flags, 0u);
		// A speed and axis alone turn nothing until the model rotates.
		EXPECT_EQ(b->rotationRate, 2.5f);
		EXPECT_EQ(b->rotationVector[0], 1.f);
		EXPECT_EQ(b->flags, 0u);
		// `rotating` turns about the up axis, once per 200 tics, round the origin.
		EXPECT_EQ(c->flags, uint32_t(MDL_ROTATING));
		// The word overwrites what earlier keys set: the speed goes from 2.5 to 1, the axis from 1
		// 0 0 to 0 1 0 and the centre from 1 2 3 to the origin. A speed, axis or centre that is
		// meant to last must be written after it.
		EXPECT_EQ(c->rotationRate, 1.f);
		EXPECT_EQ(c->rotationVector[0], 0.f);
		EXPECT_EQ(c->rotationVector[1], 1.f);
		EXPECT_EQ(c->rotationCenter[0], 0.f);
		EXPECT_EQ(d->flags, uint32_t(MDL_ROTATING | MDL_USEROTATIONCENTER));
		// userotationcenter only adds its bit. It does not bring back the centre that rotating has
		// reset.
		EXPECT_EQ(d->rotationCenter[1], 0.f);
	}

	TEST_F(ModelDefTest, ADecoupledClassDrawsItsBaseFrame)
	{
		PClassInfo *thing = PClassInfo::FindClass("ModelDefThing");
		ASSERT_EQ(Read("model ModelDefThing { model 0 \"models/cube.md3\" baseframe frameindex CUBE A 0 1 }"),
		          "");
		const ModelFrameDef *base = FindBaseFrame(thing);
		ASSERT_NE(base, nullptr);
		EXPECT_EQ(LoadedModels[0]->mAttachedFrame, base);
		// The model list answers the script animations through the file service.
		Models_InstallFileService();
		EXPECT_TRUE(ModelFileService->HasBaseFrame(thing));
		EXPECT_FALSE(ModelFileService->HasBaseFrame(PClassInfo::FindClass("ModelDefOther")));
		EXPECT_EQ(ModelFileService->BaseFrameModel(thing), 0);
		EXPECT_EQ(ModelFileService->AnimationFirstFrame(0, FName("idle")), -1)
		    << "an MD3 has no named ranges";
		// The service is global, so it is taken out again before the test goes on.
		ModelFileService.Install(nullptr);
		auto *defaults = reinterpret_cast<AActor *>(thing->Defaults);
		// The look-up reads this flag from the class defaults, so setting it there switches the
		// whole class over to its base frame. The defaults are shared by all tests that use the
		// class, which is why the flag is cleared below.
		defaults->flags9 |= AF9_DECOUPLEDANIMATIONS;
		EXPECT_EQ(FindModelFrameRaw(thing, Sprite(), 0, false), base);
		defaults->flags9 &= ~AF9_DECOUPLEDANIMATIONS;
		EXPECT_EQ(FindModelFrameRaw(thing, Sprite(), 0, false), &ModelFrameDefs[0]);
	}

	TEST_F(ModelDefTest, AVoxelBoundToASpriteFrameIsThatFramesModel)
	{
		// Texture number 0 has to be taken before the voxel model adds its palette texture,
		// because the skin number is expected to be above 0 further down.
		if (TexMan.NumTextures() == 0) TexMan.AddGameTexture(new FGameTexture(nullptr, "-"), false);
		modelwriters::KVXLevel level;
		level.cells = {{modelwriters::KVXSlab{0, 0x3f, {4}}}};
		const std::vector<uint8_t> kvx = modelwriters::WriteKVX({level}, {});
		FVoxel *voxel = ReadKVXVoxel(kvx.data(), kvx.size(), -1);
		ASSERT_NE(voxel, nullptr);
		auto *binding = new FVoxelBinding;
		binding->Voxel = voxel;
		// The two spins differ so that the placed and the dropped record can be told apart: 10
		// gives a turning model, 0 one that stands still.
		binding->PlacedSpin = 10;
		binding->DroppedSpin = 0;
		binding->Scale = 2;
		binding->AngleOffset = 45;
		binding->xoffset = 1;
		binding->yoffset = 2;
		binding->zoffset = 3;
		binding->UseActorPitch = true;
		// The binding must be listed and attached to frame 1 (letter B) before Read, since
		// InitModels makes the voxel's model and frame records. The script read is empty, so every
		// record found here comes from the voxel.
		VoxelBindings.Push(binding);
		R_AttachVoxelToFrame(Sprite(), 1, binding);

		ASSERT_EQ(Read(""), "");
		PClassInfo *loose = PClassInfo::FindClass("ModelDefLoose");
		const ModelFrameDef *placed = FindModelFrameRaw(loose, Sprite(), 1, false);
		ASSERT_NE(placed, nullptr);
		EXPECT_TRUE(placed->fromVoxel);
		EXPECT_EQ(placed->slotCount, 1);
		ASSERT_EQ(placed->modelIndices.Size(), 1u);
		auto *model = dynamic_cast<FVoxelModel *>(LoadedModels[unsigned(placed->modelIndices[0])]);
		ASSERT_NE(model, nullptr);
		EXPECT_EQ(model->mSource, voxel);
		// The model only borrows the voxel. The test stays its owner and deletes it at the end.
		EXPECT_FALSE(model->mOwnsSource);
		EXPECT_EQ(placed->skinTextures[0], model->mPaletteTexture.texnum);
		EXPECT_GT(placed->skinTextures[0], 0);
		EXPECT_EQ(placed->frameNumbers[0], -1);
		EXPECT_EQ(placed->scale[1], 2.f);
		EXPECT_EQ(placed->offset[2], 3.f);
		EXPECT_EQ(placed->angleOffset, 45.f);
		EXPECT_EQ(placed->flags, uint32_t(MDL_USEACTORPITCH | MDL_ROTATING));
		EXPECT_EQ(placed->rotationVector[1], 1.f);
		// The spin is divided in double precision and then narrowed, giving about 0.18. The
		// comparison is exact, so the expected value has to be worked out in the same way.
		EXPECT_EQ(placed->rotationRate, float(10 / 55.55));
		// Dropped, it stands still: the record after the placed one.
		const ModelFrameDef *dropped = FindModelFrameRaw(loose, Sprite(), 1, true);
		// Placed and dropped records lie next to each other in ModelFrameDefs and share one model,
		// so the voxel is loaded once for both.
		ASSERT_EQ(dropped, placed + 1);
		EXPECT_EQ(dropped->flags, uint32_t(MDL_USEACTORPITCH));
		EXPECT_EQ(dropped->modelIndices[0], placed->modelIndices[0]);
		// A frame without a voxel has none, and with r_drawvoxels off no voxel frame is found.
		EXPECT_EQ(FindModelFrameRaw(loose, Sprite(), 0, false), nullptr);
		FBaseCVar *drawVoxels = C_CreateCVar("r_drawvoxels", CVAR_Bool, 0);
		UCVarValue off;
		off.Int = 0;
		drawVoxels->SetValueFrom(off, CVAR_Int);
		EXPECT_EQ(FindModelFrameRaw(loose, Sprite(), 1, false), nullptr);
		// Deleting the variable keeps its off setting from hiding voxel frames in later tests.
		delete drawVoxels;

		// Taking apart runs from the users to the used: the sprite frame lets go of the voxel, the
		// binding leaves the list before it is deleted, and the models are cleared before the
		// voxel they point to goes. Deleting the voxel earlier would leave the model with a
		// dangling pointer.
		SpriteFrameTable[SpriteDefTable[unsigned(Sprite())].spriteframes + 1u].Voxel = nullptr;
		VoxelBindings.Delete(VoxelBindings.Size() - 1);
		delete binding;
		ClearLoadedModels();
		delete voxel;
	}

	TEST_F(ModelDefTest, APlayersWeaponLayerOfAModelledFrameMakesAHUDModel)
	{
		PClassInfo *thing = PClassInfo::FindClass("ModelDefThing");
		ASSERT_EQ(Read("model ModelDefThing { model 0 \"models/cube.md3\" frameindex CUBE B 0 1 }"), "");
		auto *weapon = reinterpret_cast<AActor *>(thing->Defaults);
		// Layer 1 shows frame A (no model), layer 2 frame B (a model).
		auto *first = new DPSprite, *second = new DPSprite;
		first->ID = 1;
		first->Caller = weapon;
		first->Sprite = Sprite();
		first->Next = second;
		second->ID = 2;
		second->Caller = weapon;
		second->Sprite = Sprite();
		second->Frame = 1;
		player_t player;
		player.psprites = first;
		EXPECT_TRUE(HasHUDModel(&player));
		// A layer numbered in the engine's reserved top range ends the walk.
		second->ID = 2147483645;
		// The second layer still shows frame B, which has a model, so the answer changes because
		// of the layer's number alone.
		EXPECT_FALSE(HasHUDModel(&player));
		second->ID = 2;
		second->Frame = 0;
		EXPECT_FALSE(HasHUDModel(&player));
		EXPECT_FALSE(HasHUDModel(nullptr));
		// The player lets go of the layers before they are destroyed, so it never holds pointers
		// to dead ones.
		player.psprites = nullptr;
		first->Destroy();
		second->Destroy();
	}

	// A script error ends the reading but leaves the frames read before it: the look-ups find those
	// and nothing else, where they walked a hash that did not match the definitions.
	TEST_F(ModelDefTest, FramesReadBeforeAScriptErrorAreFoundAndNoOthers)
	{
		// The include stands after the closed model block, so the records of A and B are already
		// made when the missing lump raises the error.
		const std::string error = Read("model ModelDefThing\n{\n path \"models\"\n model 0 \"cube.md3\"\n"
		                               " frameindex CUBE AB 0 1\n}\n#include \"missing.txt\"\n");
		EXPECT_NE(error.find("Lump 'missing.txt' not found"), std::string::npos) << error;
		PClassInfo *thing = PClassInfo::FindClass("ModelDefThing");
		ASSERT_EQ(ModelFrameDefs.Size(), 2u);
		const ModelFrameDef *a = FindModelFrameRaw(thing, Sprite(), 0, false);
		ASSERT_NE(a, nullptr);
		EXPECT_EQ(a->frameNumbers[0], 1);
		EXPECT_EQ(FindModelFrameRaw(thing, Sprite(), 1, false), &ModelFrameDefs[1]);
		EXPECT_EQ(FindModelFrameRaw(thing, Sprite(), 2, false), nullptr);
	}

	TEST_F(ModelDefTest, TheErrorWords)
	{
		struct Case
		{
			const char *text, *error;
		};
		// Each text needs to appear only somewhere in the error. Slot 4 is refused because a
		// definition without a model line has slots 0 to 3, whereas a "model 5" line makes room
		// for slot 5 in the test above. A missing model "x" is no error in itself, so that script
		// gets as far as its missing brace. The script that includes modeldef.txt includes itself,
		// and so nests until the depth limit stops it.
		const Case cases[] = {
		    {"model NoSuchClassAnywhere { }", "MODELDEF: Unknown actor type 'NoSuchClassAnywhere'"},
		    {"model ModelDefThing { model -1 \"x\" }", "Model index must be 0 or greater in ModelDefThing"},
		    {"model ModelDefThing { model 255 \"x\" }", "Too many models in ModelDefThing"},
		    {"model ModelDefThing { frameindex CUBE A 4 0 }", "Too many models in ModelDefThing"},
		    {"model ModelDefThing { animation -2 \"x\" }",
		     "Animation index must be 0 or greater in ModelDefThing"},
		    {"model ModelDefThing { frameindex CUBE A^ 0 0 }", "Invalid frame character ^ found"},
		    {"model ModelDefThing { frameindex NOPE A 0 0 }",
		     "Unknown sprite NOPE in model definition for ModelDefThing"},
		    {"model ModelDefThing { model 0 \"models/cube.md3\" frame CUBE A 0 \"run\" }",
		     "Unknown frame 'run' in ModelDefThing"},
		    {"model ModelDefThing { surfaceskin 0 32 \"x.png\" }", "Invalid MD3 Surface 32 in ModelDefThing"},
		    {"#include \"other.txt\"", "Lump 'other.txt' not found"},
		    {"model ModelDefThing { model 0 \"x\"", "Unexpected end of lump inside model 'ModelDefThing'"},
		    {"#include \"modeldef.txt\"", "MODELDEF includes nest deeper than 16."},
		};
		for (const Case &c : cases)
		{
			const std::string error = Read(c.text);
			EXPECT_NE(error.find(c.error), std::string::npos) << c.text << " gave: " << error;
		}
		auto fan = testsupport::IncludeFanOut("#include", "fan", ".txt", true);
		// The first file of the set becomes modeldef.txt itself, and the others are laid beside it
		// under their own names for its includes to find.
		const std::string fanError = Read(fan[0].second, {fan.begin() + 1, fan.end()});
		EXPECT_NE(fanError.find(testsupport::IncludeLimitMessage), std::string::npos) << fanError;
		// Messages, not errors: a missing model, a missing skin, an unknown word.
		EXPECT_EQ(Read("model ModelDefThing { model 0 \"gone.md3\" skin 0 \"gone.png\" sparkle frameindex "
		               "CUBE A 0 0 }"),
		          "");
		EXPECT_NE(Printed.find("gone.md3: model not found in \n"), std::string::npos) << Printed;
		EXPECT_NE(Printed.find("Skin 'gone.png' not found in 'ModelDefThing'"), std::string::npos) << Printed;
		EXPECT_NE(Printed.find("Unrecognized string \"sparkle\""), std::string::npos) << Printed;
		// The frame line still makes a record when its model is missing; the slot just holds -1
		// for no model.
		EXPECT_EQ(ModelFrameDefs[0].modelIndices[0], -1);
	}
} // namespace
