// The UE1 mesh reader over file pairs the writers make: both vertex forms, the triangle groups
// with their skins and flat or smooth normals, the frame names, the pairing rule of the file
// names and the refusal of files that point outside themselves.
#include <gtest/gtest.h>

#include <assimp/cimport.h>
#include <assimp/scene.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "framework/filesystem/filesystem.h"
#include "framework/models/model.h"
#include "presentation/gamemodels/modellist.h"
#include "framework/models/ue1model.h"
#include "framework/textures/gametexture.h"
#include "framework/textures/texturemanager.h"
#include "framework/utility/printf.h"
#include "modelrecording.h"
#include "modelwriters.h"
#include "testfiles.h"

using namespace modelwriters;

namespace
{
	std::string Printed;
	int Capture(int, const char *text)
	{
		Printed += text;
		return int(strlen(text));
	}

	class UE1ModelTest : public ::testing::Test
	{
	protected:
		void TearDown() override
		{
			ClearLoadedModels();
			TDynArray<FString> none;
			fileSystem.Initialize(none);
		}
		void Mount(const std::vector<std::pair<std::string, std::vector<uint8_t>>> &files)
		{
			ClearLoadedModels();
			TDynArray<FString> none;
			fileSystem.Initialize(none);
			testsupport::TempDir *d = new testsupport::TempDir;
			dirs.emplace_back(d);
			for (const auto &[name, data] : files)
				d->File("m/" + name, data);
			// Lump 0 is never a partner (the base archive holds it in a real run): a file of its
			// own comes first.
			d->File("first/filler.txt", testsupport::Bytes("x"));
			TDynArray<FString> list;
			list.Push(FString(d->Folder("first").c_str()));
			list.Push(FString(d->Folder("m").c_str()));
			ASSERT_TRUE(fileSystem.Initialize(list));
		}
		int Find(const char *name)
		{
			Printed.clear();
			PrintStringFunc old = SetPrintStringHook(Capture);
			const int index = FindModel("", name);
			SetPrintStringHook(old);
			return index;
		}
		std::vector<std::unique_ptr<testsupport::TempDir>> dirs;
	};

	double SignExtended(uint32_t field, int bits)
	{
		const int32_t v = int32_t(field << (32 - bits)) >> (32 - bits);
		return v;
	}

	// Two triangles sharing an edge, smooth, texture 1; one flat triangle, texture 2; one weapon
	// triangle.
	std::vector<UE1Poly> Polys()
	{
		UE1Poly a{{0, 1, 2}, 0, {{0, 0}, {255, 0}, {0, 255}}, 1};
		UE1Poly b{{1, 3, 2}, 0, {{10, 20}, {30, 40}, {50, 60}}, 1};
		UE1Poly flat{{0, 1, 3}, 0x20, {{1, 2}, {3, 4}, {5, 6}}, 2};
		UE1Poly weapon{{0, 2, 3}, 9, {}, 1};
		return {a, b, flat, weapon};
	}

	TEST_F(UE1ModelTest, APackedPairFillsItsBufferGroupByGroup)
	{
		const std::vector<std::vector<uint32_t>> frames = {
		    {PackUE1(0, 0, 0), PackUE1(40, 0, 0), PackUE1(0, 40, 0), PackUE1(40, 40, 20)},
		    {PackUE1(-4, 8, -6), PackUE1(400, -200, 100), PackUE1(0, 1023, -511), 0xffffffffu}};
		Mount({{"m_d.3d", WriteUE1Data(4, Polys())}, {"m_a.3d", WriteUE1AnimPacked(frames)}});
		ASSERT_EQ(Find("m_d.3d"), 0) << Printed;
		auto *model = dynamic_cast<FUE1Model *>(LoadedModels[0]);
		ASSERT_NE(model, nullptr);
		// Frames resolve before any draw.
		EXPECT_EQ(model->FindFrame("1"), 1);
		EXPECT_EQ(model->FindFrame("2"), -1);
		EXPECT_EQ(model->FindFrame("walk"), 0);
		// The smooth pair, the flat one and the weapon triangle: three groups in order of use.
		ASSERT_EQ(model->groups.Size(), 3u);
		FRecordingModelRenderer renderer;
		model->BuildVertexBuffer(&renderer);
		const std::vector<FModelVertex> &v = renderer.Last->Vertices;
		ASSERT_EQ(v.size(), 2u * 12);
		const std::vector<UE1Poly> polys = Polys();
		const int order[4] = {0, 1, 2, 3}; // the groups keep the file's order here
		for (int f = 0; f < 2; f++)
			for (int t = 0; t < 4; t++)
				for (int c = 0; c < 3; c++)
				{
					const FModelVertex &got = v[size_t(f * 12 + t * 3 + c)];
					const UE1Poly &p = polys[size_t(order[t])];
					const uint32_t packed = frames[size_t(f)][p.index[c]];
					const double x = SignExtended(packed & 0x7ff, 11) / 4,
					             y = SignExtended(packed >> 11 & 0x7ff, 11) / 4,
					             z = SignExtended(packed >> 22, 10) / 2;
					EXPECT_EQ(got.x, float(x)) << f << t << c;
					EXPECT_EQ(got.y, float(z)) << f << t << c;
					EXPECT_EQ(got.z, float(-y)) << f << t << c;
					EXPECT_EQ(got.u, p.uv[c][0] / 255.f);
					EXPECT_EQ(got.v, p.uv[c][1] / 255.f);
				}
		// The all-ones vertex: each field -1 in its width.
		const FModelVertex &ones = v[12 + 4];
		EXPECT_EQ(ones.x, -0.25f);
		EXPECT_EQ(ones.y, -0.5f);
		EXPECT_EQ(ones.z, 0.25f);
		// The flat triangle's corners all carry the unit normal of its face, (p1 - p0) x (p2 - p0)
		// of the model-space positions.
		const float a[3] = {v[7].x - v[6].x, v[7].y - v[6].y, v[7].z - v[6].z};
		const float b[3] = {v[8].x - v[6].x, v[8].y - v[6].y, v[8].z - v[6].z};
		const double n[3] = {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
		const double l = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
		const uint32_t face = FModelVertex::PackNormal(float(n[0] / l), float(n[1] / l), float(n[2] / l));
		for (size_t c = 6; c < 9; c++)
			EXPECT_EQ(v[c].normal, face) << c;

		FGameTexture call(nullptr, "CALL");
		const TDynArray<FMatrix4> bones;
		model->RenderFrame(&renderer, &call, 1, 0, 0.5, FTranslationHandle(2), nullptr, bones, -1);
		// The weapon group is skipped, its vertices still counted.
		EXPECT_EQ(renderer.Calls,
		          (std::vector<std::string>{"SetFrameFraction 0.5", "BindSkin 2", "SelectFrames 12 0 6 -1",
		                                    "DrawVertices 0 6", "BindSkin 2", "SelectFrames 18 6 3 -1",
		                                    "DrawVertices 0 3", "SetFrameFraction 0"}));
		renderer.Calls.clear();
		model->RenderFrame(&renderer, &call, 2, 0, 0, FTranslationHandle(), nullptr, bones, -1);
		EXPECT_TRUE(renderer.Calls.empty());
		// Without a skin of the call a group draws only with the surface skin of its number.
		if (TexMan.NumTextures() == 0) TexMan.AddGameTexture(new FGameTexture(nullptr, "-"), false);
		auto *second = new FGameTexture(nullptr, "SECOND");
		FTexHandle skins[32] = {};
		skins[2] = FTexHandle(TexMan.AddGameTexture(second, false));
		model->RenderFrame(&renderer, nullptr, 0, 0, 0, FTranslationHandle(), skins, bones, -1);
		EXPECT_EQ(renderer.Calls,
		          (std::vector<std::string>{"SetFrameFraction 0", "BindSkin 0", "SelectFrames 6 6 3 -1",
		                                    "DrawVertices 0 3", "SetFrameFraction 0"}));
		uint8_t hits[256] = {};
		model->AddSkins(hits, skins);
		EXPECT_EQ(hits[skins[2].texnum], 2);
	}

	TEST_F(UE1ModelTest, TheWideFormKeepsItsNumbersAndNamesResolveInAnyBase)
	{
		std::vector<std::vector<std::array<int16_t, 3>>> frames(17, {{1, 2, 3}, {-100, 50, 7}, {9, -9, 300}});
		UE1Poly p{{0, 1, 2}, 0, {}, 0};
		Mount({{"w_d.3d", WriteUE1Data(3, {p})}, {"w_a.3d", WriteUE1AnimWide(frames)}});
		ASSERT_EQ(Find("w_a.3d"), 0) << Printed;
		FModel *model = LoadedModels[0];
		EXPECT_EQ(model->FindFrame("0x10"), 16);
		EXPECT_EQ(model->FindFrame("017"), 15);
		EXPECT_EQ(model->FindFrame("17"), -1);
		FRecordingModelRenderer renderer;
		model->BuildVertexBuffer(&renderer);
		const FModelVertex &v = renderer.Last->Vertices[1];
		EXPECT_EQ(v.x, -100.f);
		EXPECT_EQ(v.y, 7.f);
		EXPECT_EQ(v.z, -50.f);
		// The data file of the same pair is a second model over the same two files.
		EXPECT_EQ(Find("w_d.3d"), 1);
	}

	TEST_F(UE1ModelTest, PairsAndFilesThatPointOutsideThemselves)
	{
		const std::vector<uint8_t> data = WriteUE1Data(4, Polys());
		const std::vector<uint8_t> anim = WriteUE1AnimPacked({{0, 0, 0, 0}});
		// Without its partner the file can only be a voxel, which it is not.
		Mount({{"lone_d.3d", data}});
		EXPECT_EQ(Find("lone_d.3d"), -1);
		EXPECT_EQ(Printed, "LoadModel: Unknown model format in 'lone_d.3d'\n");
		struct Case
		{
			const char *what;
			std::vector<uint8_t> data, anim;
		};
		std::vector<uint8_t> badIndex = data;
		badIndex[48] = 4;
		std::vector<uint8_t> noVerts = data;
		noVerts[2] = 0;
		const Case cases[] = {
		    {"a vertex index past the count", badIndex, anim},
		    {"no vertices", noVerts, anim},
		    {"a cut data file", std::vector<uint8_t>(data.begin(), data.end() - 1), anim},
		    {"a cut animation file", data, std::vector<uint8_t>(anim.begin(), anim.end() - 1)},
		    {"a data header cut short", std::vector<uint8_t>(data.begin(), data.begin() + 20), anim},
		};
		for (const Case &c : cases)
		{
			Mount({{"bad_d.3d", c.data}, {"bad_a.3d", c.anim}});
			EXPECT_EQ(Find("bad_d.3d"), -1) << c.what;
			EXPECT_EQ(Printed, "LoadModel: UE1 model 'bad_d.3d' points outside its files\n") << c.what;
		}
	}

	TEST_F(UE1ModelTest, AssimpReadsAsManyCorners)
	{
		const std::vector<std::vector<uint32_t>> frames = {
		    {PackUE1(0, 0, 0), PackUE1(64, 0, 0), PackUE1(0, 64, 0), PackUE1(64, 64, 32)}};
		UE1Poly a{{0, 1, 2}, 0, {}, 0}, b{{1, 3, 2}, 0, {}, 0};
		testsupport::TempDir d;
		const std::string path = d.File("x_d.3d", WriteUE1Data(4, {a, b}));
		d.File("x_a.3d", WriteUE1AnimPacked(frames));
		Mount({{"x_d.3d", WriteUE1Data(4, {a, b})}, {"x_a.3d", WriteUE1AnimPacked(frames)}});
		ASSERT_EQ(Find("x_d.3d"), 0) << Printed;
		FRecordingModelRenderer renderer;
		LoadedModels[0]->BuildVertexBuffer(&renderer);
		const aiScene *scene = aiImportFile(path.c_str(), 0);
		ASSERT_NE(scene, nullptr) << aiGetErrorString();
		// Only the count is compared: assimp's reader takes the packed fields apart otherwise than
		// the published layout (its y and z of this file come out 0).
		unsigned count = 0;
		for (unsigned m = 0; m < scene->mNumMeshes; m++)
			count += scene->mMeshes[m]->mNumVertices;
		EXPECT_EQ(count, renderer.Last->Vertices.size());
		aiReleaseImport(scene);
	}
} // namespace
