// The model list and the Quake III reader over files the writers make: each file found once by
// name, its vertices, indices and draw calls against what was written (after the axis exchange),
// the reader's refusals of files that point outside themselves, and the skin choice.
#include <gtest/gtest.h>

#include <assimp/cimport.h>
#include <assimp/scene.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "framework/filesystem/filesystem.h"
#include "framework/models/md3model.h"
#include "framework/models/model.h"
#include "presentation/gamemodels/modellist.h"
#include "framework/textures/gametexture.h"
#include "framework/textures/texturemanager.h"
#include "framework/utility/printf.h"
#include "modelrecording.h"
#include "modelwriters.h"
#include "testfiles.h"

using namespace modelwriters;

namespace
{
	// Collects the text printed during one `Find`, which empties it first. A test can therefore
	// compare the whole message of its latest lookup, and a failed load shows its reason in the
	// assertion's output.
	std::string Printed;
	int Capture(int, const char *text)
	{
		Printed += text;
		return int(strlen(text));
	}

	class ModelTest : public ::testing::Test
	{
	protected:
		// The model list and the file system are globals that outlive a test. Both are emptied
		// here because tests expect their first model at index 0.
		void TearDown() override
		{
			ClearLoadedModels();
			TDynArray<FString> none;
			fileSystem.Initialize(none);
		}
		// The files stay in the test's own folder until the fixture is destroyed. A failed ASSERT
		// in this helper returns from the helper alone, so the test goes on to its `Find`.
		void Mount(const std::vector<std::pair<std::string, std::vector<uint8_t>>> &files)
		{
			for (const auto &[name, data] : files)
				dir.File("m/" + name, data);
			TDynArray<FString> list;
			list.Push(FString(dir.Folder("m").c_str()));
			ASSERT_TRUE(fileSystem.Initialize(list));
		}
		// The hook is in place only around `FindModel` and the old one is put back before
		// returning, so printing elsewhere in a test goes its usual way.
		int Find(const char *path, const char *name)
		{
			Printed.clear();
			PrintStringFunc old = SetPrintStringHook(Capture);
			const int index = FindModel(path, name);
			SetPrintStringHook(old);
			return index;
		}
		testsupport::TempDir dir;
	};

	// Two frames of a square (two triangles) and one frame-independent triangle surface.
	std::vector<MD3Surface> TwoSurfaces()
	{
		MD3Surface square;
		square.shaders = {"models\\skin.png"};
		square.triangles = {0, 1, 2, 0, 2, 3};
		square.st = {0, 0, 1, 0, 1, 1, 0, 1};
		// Frame 1 differs from frame 0 in x, z and the normal's low byte, so mixing up the frames
		// shows. All coordinates are whole 64ths: x of vertex 2 in frame 1 is 129, read back as
		// exactly 2.015625, which lets the test compare floats for equality.
		for (int f = 0; f < 2; f++)
			for (int i = 0; i < 4; i++)
				square.vertices.push_back({int16_t(64 * i + f), int16_t(-32 * i), int16_t(128 + 8 * f),
				                           uint16_t((i * 40) << 8 | (20 + 30 * f))});
		MD3Surface tri;
		tri.triangles = {2, 1, 0};
		tri.st = {0.5f, 0.25f, 0.125f, 1, 0, 0.75f};
		// Normal 64 is a quarter turn in the low byte and none in the high one, which gives (1, 0,
		// 0). Its x scales to 512 and so exercises the clamp to 511.
		for (int f = 0; f < 2; f++)
			for (int i = 0; i < 3; i++)
				tri.vertices.push_back({int16_t(-100 * i), int16_t(7 * f), int16_t(3 * i), uint16_t(64)});
		return {square, tri};
	}

	TEST_F(ModelTest, AnMD3FillsItsBufferAndDrawsEachSurfaceAsWritten)
	{
		const std::vector<MD3Surface> surfaces = TwoSurfaces();
		Mount({{"models/thing.md3", WriteMD3({"idle", "walk"}, surfaces)}});
		const int index = Find("models/", "thing.md3");
		ASSERT_EQ(index, 0) << Printed;
		FModel *model = LoadedModels[0];
		EXPECT_EQ(model->mFullName, FString("models/thing.md3"));
		EXPECT_EQ(model->FindFrame("WALK"), 1);
		EXPECT_EQ(model->FindFrame("run"), -1);

		FRecordingModelRenderer renderer;
		model->BuildVertexBuffer(&renderer);
		model->BuildVertexBuffer(&renderer);
		ASSERT_EQ(renderer.Made, 1) << "one buffer per renderer kind";
		const FRecordingVertexBuffer &buffer = *renderer.Last;
		EXPECT_TRUE(buffer.HasIndex);
		EXPECT_FALSE(buffer.SingleFrame);
		EXPECT_TRUE(buffer.VerticesUnmapped && buffer.IndicesUnmapped);
		// A surface keeps all its frames together: two frames of 4 vertices, then two of 3.
		// Indices are stored once per surface, as the frames share them.
		ASSERT_EQ(buffer.Vertices.size(), 8u + 6u);
		ASSERT_EQ(buffer.Indices.size(), 6u + 3u);
		unsigned at = 0;
		for (const MD3Surface &s : surfaces)
		{
			// Texture coordinates exist once per surface, not per frame, so the vertex number
			// wraps at this count: vertex 5 of the square is vertex 1 of frame 1 and takes pair 1,
			// (1, 0).
			const size_t count = s.st.size() / 2;
			for (size_t l = 0; l < s.vertices.size(); l++, at++)
			{
				const MD3Vertex &w = s.vertices[l];
				const FModelVertex &v = buffer.Vertices[at];
				// The file's z is the model's up axis.
				EXPECT_EQ(v.x, w.x / 64.f);
				EXPECT_EQ(v.y, w.z / 64.f);
				EXPECT_EQ(v.z, w.y / 64.f);
				EXPECT_EQ(v.w, -1.f);
				EXPECT_EQ(v.u, s.st[2 * (l % count)]);
				EXPECT_EQ(v.v, s.st[2 * (l % count) + 1]);
				// The high byte turns around the up axis and the low byte tilts away from it, 256
				// steps to a full turn. Vertex 1 of the square has bytes 40 and 20, so 56.25 and
				// 28.125 degrees. The result is already in the model's axes, with up second.
				const double a = (w.normal >> 8) * 2 * M_PI / 256, b = (w.normal & 255) * 2 * M_PI / 256;
				const double n[3] = {cos(a) * sin(b), cos(b), sin(a) * sin(b)};
				uint32_t packed = 0;
				for (int c = 0; c < 3; c++)
				{
					// This has to repeat the packing bit for bit: single precision, truncation
					// towards zero, then the clamp. An up component of cos(28.125 degrees) is
					// 451.5 after scaling and becomes 451; rounding would give 452.
					int q = int(float(n[c]) * 512.f);
					q = q < -512 ? -512 : q > 511 ? 511 : q;
					packed |= (uint32_t(q) & 0x3ff) << (10 * c);
				}
				EXPECT_EQ(v.normal, packed) << at;
			}
		}
		// The second surface's indices stay 2, 1, 0 rather than being raised by the 8 vertices
		// before it. They count from the vertex that `SelectFrames` names.
		EXPECT_EQ(buffer.Indices, (std::vector<uint32_t>{0, 1, 2, 0, 2, 3, 2, 1, 0}));

		FGameTexture skin(nullptr, "SKIN");
		const TDynArray<FMatrix4> bones;
		model->RenderFrame(&renderer, &skin, 1, 0, 0.25, FTranslationHandle(7), nullptr, bones, -1);
		// Frame 1 of the square starts at vertex 4 and frame 0 at 0. The triangle's frames start
		// at 8 + 3 = 11 and at 8. Its indices follow the square's six, and the draw names that
		// place in bytes: 6 * 4 = 24. The fraction goes back to 0 after the last surface.
		EXPECT_EQ(renderer.Calls,
		          (std::vector<std::string>{"SetFrameFraction 0.25", "BindSkin 7", "SelectFrames 4 0 4 -1",
		                                    "DrawIndexed 6 0", "BindSkin 7", "SelectFrames 11 8 3 -1",
		                                    "DrawIndexed 3 24", "SetFrameFraction 0"}));
		// A frame at the count draws nothing.
		renderer.Calls.clear();
		// Either frame being out of range is enough: here the first equals the count, below the
		// second is negative. The check comes before any state is set, so not even a frame
		// fraction is recorded.
		model->RenderFrame(&renderer, &skin, 2, 0, 0, FTranslationHandle(), nullptr, bones, -1);
		model->RenderFrame(&renderer, &skin, 0, -1, 0, FTranslationHandle(), nullptr, bones, -1);
		EXPECT_TRUE(renderer.Calls.empty());
	}

	TEST_F(ModelTest, AssimpReadsTheWrittenMD3AsTheReaderDoes)
	{
		const std::vector<MD3Surface> surfaces = TwoSurfaces();
		const std::vector<uint8_t> file = WriteMD3({"idle", "walk"}, surfaces);
		Mount({{"thing.md3", file}});
		ASSERT_EQ(Find(nullptr, "thing.md3"), 0) << Printed;
		FRecordingModelRenderer renderer;
		LoadedModels[0]->BuildVertexBuffer(&renderer);
		const std::vector<FModelVertex> &ours = renderer.Last->Vertices;

		// Assimp opens the file from disk by its path, so this copy lies beside the mounted folder
		// `m`, not in it.
		const std::string path = dir.File("assimp/thing.md3", file);
		const aiScene *scene = aiImportFile(path.c_str(), 0);
		ASSERT_NE(scene, nullptr) << aiGetErrorString();
		ASSERT_EQ(scene->mNumMeshes, surfaces.size());
		// Assimp gives each triangle corner a vertex of its own, from the first frame, in the
		// file's axes; its meshes come in an order of its own, told apart here by their sizes.
		for (unsigned m = 0; m < scene->mNumMeshes; m++)
		{
			const aiMesh *mesh = scene->mMeshes[m];
			// This works only while the two surfaces have different corner counts, here 6 and 3.
			const unsigned surface = mesh->mNumVertices == surfaces[0].triangles.size() ? 0 : 1;
			const MD3Surface &s = surfaces[surface];
			// The square's two frames fill the first 8 places of our buffer, so the triangle's
			// frame 0 starts at 8. The file's indices can be added to that directly.
			const unsigned first = surface == 0 ? 0 : unsigned(surfaces[0].vertices.size());
			ASSERT_EQ(mesh->mNumVertices, s.triangles.size()) << m;
			for (unsigned k = 0; k < mesh->mNumVertices; k++)
			{
				const FModelVertex &v = ours[first + unsigned(s.triangles[k])];
				// Our y is the file's z and the other way round, so the two are compared
				// crosswise.
				EXPECT_NEAR(mesh->mVertices[k].x, v.x, 1e-4) << m << " " << k;
				EXPECT_NEAR(mesh->mVertices[k].y, v.z, 1e-4) << m << " " << k;
				EXPECT_NEAR(mesh->mVertices[k].z, v.y, 1e-4) << m << " " << k;
			}
		}
		aiReleaseImport(scene);
	}

	TEST(ModelVertex, NormalsPackIntoTenBitsWhateverTheNumber)
	{
		EXPECT_EQ(FModelVertex::PackNormal(0, 0, 0), 0u);
		// The top is 511, not 512; the bottom -512.
		EXPECT_EQ(FModelVertex::PackNormal(1, -1, 0.5f), 0x1ffu | 0x200u << 10 | 256u << 20);
		// -0.25 * 512 is -128, kept as the low ten bits of its two's complement, 0x380.
		EXPECT_EQ(FModelVertex::PackNormal(-0.25f, 0, 0), uint32_t(-128) & 0x3ff);
		const float inf = INFINITY;
		// Infinities end at the same limits as 1 and -1, and a NaN packs as 0.
		EXPECT_EQ(FModelVertex::PackNormal(inf, -inf, NAN), 0x1ffu | 0x200u << 10);
	}

	TEST_F(ModelTest, EachFileLoadsOnceAndTheUnknownAreReported)
	{
		const std::vector<uint8_t> md3 = WriteMD3({"a"}, TwoSurfaces());
		Mount({{"models/thing.md3", md3},
		       {"models/other.xyz", md3},
		       {"models/junk.md3", testsupport::Bytes("JUNK")}});
		const int a = Find("models/", "thing.md3");
		ASSERT_GE(a, 0) << Printed;
		// Case does not matter, nor how the name is divided between the two arguments: all three
		// calls must give one index and leave one entry in the list.
		EXPECT_EQ(Find("MODELS/", "Thing.MD3"), a);
		EXPECT_EQ(Find(nullptr, "models/thing.md3"), a);
		EXPECT_EQ(LoadedModels.Size(), 1u);
		// The magic decides, whatever the extension.
		EXPECT_GE(Find("models/", "other.xyz"), 0) << Printed;
		EXPECT_EQ(Find("models/", "junk.md3"), -1);
		EXPECT_EQ(Printed, "LoadModel: Unknown model format in 'models/junk.md3'\n");
		EXPECT_EQ(Find("models/", "none.md3"), -1);
		EXPECT_EQ(Printed, "FindModel: 'models/none.md3' not found\n");
		// The two entries are `thing.md3` and `other.xyz`. Equal contents under different names
		// make separate models, and a failed lookup adds none.
		EXPECT_EQ(LoadedModels.Size(), 2u);
	}

	TEST_F(ModelTest, AnMD3PointingOutsideItselfIsRefused)
	{
		const std::vector<uint8_t> good = WriteMD3({"a", "b"}, TwoSurfaces());
		struct Case
		{
			const char *what;
			size_t at; // a 32-bit field to overwrite, or SIZE_MAX to cut the file
			int32_t value;
		};
		// The first surface header follows the 108-byte file header and two frames of 56 bytes, at
		// 332. Within it the vertex count is at 80 and the triangle offset at 88. The triangles
		// start after its own 108 bytes, and the square's valid indices there are 0 to 3, so 4 is
		// the first bad one.
		const size_t surface = 108 + 2 * 56;
		const Case cases[] = {
		    {"cut in its last vertex", SIZE_MAX, int32_t(good.size() - 3)},
		    {"cut in its header", SIZE_MAX, 100},
		    {"frames past the end", 76, 100000},
		    {"negative frames", 76, -1},
		    {"surfaces past the end", 100, int32_t(good.size())},
		    {"a triangle table past the end", surface + 88, 1 << 30},
		    {"too many vertices", surface + 80, 1 << 24},
		    {"a triangle naming a vertex it has not", surface + 108, 4},
		    {"a negative triangle index", surface + 108, -1},
		};
		for (const Case &c : cases)
		{
			std::vector<uint8_t> bad = good;
			// For a cut, `value` is the new file size. Otherwise it is written low byte first, so
			// 100000 becomes a0 86 01 00 and -1 four bytes of ff.
			if (c.at == SIZE_MAX)
				bad.resize(size_t(c.value));
			else
				for (int i = 0; i < 4; i++)
					bad[c.at + i] = uint8_t(uint32_t(c.value) >> (8 * i));
			// Every case uses the same file name, so the models and the mounted folder of the case
			// before must go first. The fresh folder then holds this case's bytes alone.
			ClearLoadedModels();
			TDynArray<FString> none;
			fileSystem.Initialize(none);
			testsupport::TempDir own;
			own.File("m/bad.md3", bad);
			TDynArray<FString> list;
			list.Push(FString(own.Folder("m").c_str()));
			ASSERT_TRUE(fileSystem.Initialize(list));
			EXPECT_EQ(Find(nullptr, "bad.md3"), -1) << c.what;
			EXPECT_EQ(Printed, "LoadModel: MD3 model 'bad.md3' points outside its file\n") << c.what;
			EXPECT_EQ(LoadedModels.Size(), 0u) << c.what;
		}
	}

	// `surfaces` surface headers in a row, each pointing at the same `vertices` vertices of
	// `frames` frames after them and at one table of `shaders` shader names after those.
	std::vector<uint8_t> SharedSurfacesMD3(int surfaces, int vertices = 1000, int frames = 100,
	                                       int shaders = 0)
	{
		FBytes out;
		out.Text("IDP3", 4);
		out.I32(15);
		out.Text("shared", 64);
		const int32_t ofsSurfaces = 108 + frames * 56;
		for (int32_t v : {0, frames, 0, surfaces, 0, 108, 0, ofsSurfaces, 0})
			out.I32(v);
		out.Zeros(size_t(frames) * 56);
		// The shared data begins after the last surface header. With 168 surfaces and 100 frames
		// that is 5708 + 168 * 108 = 23852.
		const int32_t data = ofsSurfaces + surfaces * 108;
		for (int k = 0; k < surfaces; k++)
		{
			// A surface's offsets count from its own header. Each header thus needs different
			// numbers to reach the same bytes, which is why `here` is subtracted below.
			const int32_t here = ofsSurfaces + k * 108;
			out.Text("IDP3", 4);
			out.Text("surface", 64);
			// The data is one block of texture coordinates and one block of vertices per frame,
			// all at 8 bytes a vertex, hence `frames + 1` blocks before the shader table.
			const int32_t table = data + vertices * 8 * (frames + 1);
			for (int32_t v : {0, frames, shaders, vertices, 0, 108, table - here, data - here,
			                  data + vertices * 8 - here, 108})
				out.I32(v);
		}
		out.Zeros(size_t(vertices) * 8 * (frames + 1));
		for (int k = 0; k < shaders; k++)
		{
			out.Text("skin.png", 64);
			out.I32(k);
		}
		return out.Data;
	}

	TEST_F(ModelTest, SurfacesSharingTheirBytesPastTheBuffersLimitAreRefused)
	{
		// 168 surfaces of 100,000 frame vertices are 16.8 million, over the 2^24 a buffer takes.
		Mount({{"many.md3", SharedSurfacesMD3(168)}, {"fewer.md3", SharedSurfacesMD3(167)}});
		EXPECT_EQ(Find(nullptr, "many.md3"), -1);
		EXPECT_EQ(Printed, "LoadModel: MD3 model 'many.md3' is too large\n");
		// The limit is 16,777,216 vertices and 167 surfaces make 16,700,000, so this is the
		// largest count that fits. Index 0 also shows that the refused model left nothing in the
		// list.
		ASSERT_EQ(Find(nullptr, "fewer.md3"), 0) << Printed;
		EXPECT_EQ(dynamic_cast<FMD3Model *>(LoadedModels[0])->Surfaces.Size(), 167u);
	}

	// Surfaces sharing one shader table named 10^8 skins from an 82 KB file; the model may name as
	// many as the format's 32 surfaces of 256 shaders.
	TEST_F(ModelTest, SurfacesNamingMoreSkinsThanTheFormatHoldsAreRefused)
	{
		// 33 * 256 is 8448 names, while 32 * 256 is exactly 8192, which is still accepted. Three
		// vertices in one frame keep both files far below the vertex limit.
		Mount({{"skins.md3", SharedSurfacesMD3(33, 3, 1, 256)},
		       {"fits.md3", SharedSurfacesMD3(32, 3, 1, 256)}});
		EXPECT_EQ(Find(nullptr, "skins.md3"), -1);
		EXPECT_EQ(Printed, "LoadModel: MD3 model 'skins.md3' names more than 8192 skins\n");
		ASSERT_EQ(Find(nullptr, "fits.md3"), 0) << Printed;
		EXPECT_EQ(dynamic_cast<FMD3Model *>(LoadedModels[0])->Surfaces[31].Skins.Size(), 256u);
	}

	TEST_F(ModelTest, AFrameNameOfSixteenCharactersIsFoundByItsFirstFifteen)
	{
		Mount({{"long.md3", WriteMD3({"abcdefghijklmnop", "x"}, TwoSurfaces())}});
		ASSERT_EQ(Find(nullptr, "long.md3"), 0);
		EXPECT_EQ(LoadedModels[0]->FindFrame("abcdefghijklmno"), 0);
		// Whole names are compared: the stored name ends at "o", and a longer one that merely
		// starts with it does not match.
		EXPECT_EQ(LoadedModels[0]->FindFrame("abcdefghijklmnop"), -1);
	}

	TEST_F(ModelTest, AMissingSkinIsTakenFromTheLastLoadedPictureOfItsName)
	{
		// The PNG in the first file, the TGA in the second: the later lump wins.
		testsupport::TempDir own;
		own.File("a/models/skin.png", testsupport::Bytes("png"));
		own.File("b/models/skin.tga", testsupport::Bytes("tga"));
		TDynArray<FString> list;
		list.Push(FString(own.Folder("a").c_str()));
		list.Push(FString(own.Folder("b").c_str()));
		ASSERT_TRUE(fileSystem.Initialize(list));
		// The fixture does not reset the texture manager, so it may already hold textures from
		// another test. If it is empty, a placeholder takes id 0, which would otherwise make the
		// PNG count as no texture.
		if (TexMan.NumTextures() == 0) TexMan.AddGameTexture(new FGameTexture(nullptr, "-"), false);
		auto *png = new FGameTexture(nullptr, "models/skin.png"),
		     *tga = new FGameTexture(nullptr, "models/skin.tga");
		png->Flags |= GTexf_PathName;
		tga->Flags |= GTexf_PathName;
		TexMan.AddGameTexture(png);
		const int tgaId = TexMan.AddGameTexture(tga);
		// No `skin.bmp` exists, so the match is made on the name without its extension. Folder `b`
		// is mounted after `a`, so its TGA is chosen.
		EXPECT_EQ(LoadModelSkin("models/", "skin.bmp").texnum, tgaId);
		EXPECT_EQ(LoadModelSkin("models/", "skin").texnum, tgaId);
		// A name whose dot is in a folder keeps its folder.
		EXPECT_LE(LoadModelSkin("mod.els/", "skin").texnum, 0);
	}

	TEST_F(ModelTest, TheCallsSkinBeatsTheSurfaceSkinWhichBeatsTheModelsOwn)
	{
		// Two textures of our own (id 0 is no texture).
		if (TexMan.NumTextures() == 0) TexMan.AddGameTexture(new FGameTexture(nullptr, "-"), false);
		auto *own = new FGameTexture(nullptr, "OWN"), *surface = new FGameTexture(nullptr, "SURFACE");
		const FTexHandle ownId(TexMan.AddGameTexture(own, false)),
		    surfaceId(TexMan.AddGameTexture(surface, false));
		FGameTexture call(nullptr, "CALL");
		FTexHandle skins[32] = {};
		EXPECT_EQ(ChooseModelSkin(nullptr, nullptr, 0, ownId), own);
		// A surface entry of 0 means no skin there, so the choice falls through to the model's
		// own.
		EXPECT_EQ(ChooseModelSkin(nullptr, skins, 0, ownId), own);
		skins[1] = surfaceId;
		EXPECT_EQ(ChooseModelSkin(nullptr, skins, 1, ownId), surface);
		EXPECT_EQ(ChooseModelSkin(&call, skins, 1, ownId), &call);
		EXPECT_EQ(ChooseModelSkin(nullptr, nullptr, 0, FTexHandle(0)), nullptr);
		// Ids run from 0 to the count less one, so this handle is one past the last and must give
		// null.
		EXPECT_EQ(ChooseModelSkin(nullptr, nullptr, 0, FTexHandle(TexMan.NumTextures())), nullptr);
		// Only the first 32 surfaces take a surface skin.
		EXPECT_EQ(ChooseModelSkin(nullptr, skins, 33, ownId), own);
	}
} // namespace
