// The OBJ reader over texts the tests write: corners, negative and missing indices, quads cut
// into two triangles, materials as surfaces, comments, computed normals, the refusals, and
// assimp's reading of the same file.
#include <gtest/gtest.h>

#include <assimp/cimport.h>
#include <assimp/scene.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "framework/filesystem/filesystem.h"
#include "framework/models/model.h"
#include "presentation/gamemodels/modellist.h"
#include "framework/models/objmodel.h"
#include "framework/utility/engineerrors.h"
#include "framework/utility/printf.h"
#include "modelrecording.h"
#include "testfiles.h"

namespace
{
	std::string Printed;
	int Capture(int, const char *text)
	{
		Printed += text;
		return int(strlen(text));
	}

	class OBJModelTest : public ::testing::Test
	{
	protected:
		void TearDown() override
		{
			ClearLoadedModels();
			TDynArray<FString> none;
			fileSystem.Initialize(none);
		}
		// Loads `text` as models/<name>; the model, or null with the error or message kept.
		FOBJModel *Load(const std::string &text, const char *name = "m.obj")
		{
			ClearLoadedModels();
			TDynArray<FString> none;
			fileSystem.Initialize(none);
			dir.File(std::string("m/models/") + name, testsupport::Bytes(text));
			TDynArray<FString> list;
			list.Push(FString(dir.Folder("m").c_str()));
			EXPECT_TRUE(fileSystem.Initialize(list));
			Printed.clear();
			Error.clear();
			PrintStringFunc old = SetPrintStringHook(Capture);
			int index = -1;
			try
			{
				index = FindModel("models/", name);
			}
			catch (const CRecoverableError &e)
			{
				Error = e.what();
			}
			SetPrintStringHook(old);
			return index >= 0 ? dynamic_cast<FOBJModel *>(LoadedModels[unsigned(index)]) : nullptr;
		}
		std::vector<FModelVertex> Build(FModel *model)
		{
			FRecordingModelRenderer renderer;
			model->BuildVertexBuffer(&renderer);
			EXPECT_FALSE(renderer.Last->HasIndex);
			EXPECT_TRUE(renderer.Last->SingleFrame);
			return renderer.Last->Vertices;
		}
		testsupport::TempDir dir;
		std::string Error;
	};

	uint32_t Packed(float x, float y, float z)
	{
		uint32_t out = 0;
		const float n[3] = {x, y, z};
		for (int c = 0; c < 3; c++)
		{
			int q = int(n[c] * 512.f);
			q = q < -512 ? -512 : q > 511 ? 511 : q;
			out |= (uint32_t(q) & 0x3ff) << (10 * c);
		}
		return out;
	}

	TEST_F(OBJModelTest, CornersBecomeReversedTrianglesInModelSpace)
	{
		FOBJModel *model = Load(R"(# a comment line / with a slash
mtllib things.mtl
o square
v 0 0 0
v 1 0 0
v 1 1 0.5
v 0 1 0.5   #
vt 0 0
vt 1 0
vt 1 1
vt 0 0.25
vn 0 0 1
usemtl first
f 1/1/1 2/2/1 3/3/1 4/4/1
usemtl textures/wood/oak
f -1//1 -2//1 -3//1
)");
		ASSERT_NE(model, nullptr) << Error << Printed;
		EXPECT_NE(Printed.find("Material first (#0) not found."), std::string::npos) << Printed;
		// The count is of the surfaces finished before this one.
		EXPECT_NE(Printed.find("Material textures/wood/oak (#0) not found."), std::string::npos) << Printed;
		ASSERT_EQ(model->surfaces.Size(), 2u);
		EXPECT_EQ(model->faces[0].cornerCount, 4);
		// Negative indices count back from the positions read so far.
		EXPECT_EQ(model->faces[1].sides[0].posIndex, 3);
		EXPECT_EQ(model->faces[1].sides[2].posIndex, 1);
		EXPECT_EQ(model->faces[1].sides[0].uvIndex, -1);
		EXPECT_EQ(model->faces[1].sides[0].normIndex, 0);
		EXPECT_FALSE(model->someNormalsMissing);
		const std::vector<FModelVertex> v = Build(model);
		ASSERT_EQ(v.size(), 9u);
		// The quad's triangles are corners (0, 1, 3) and (1, 2, 3), each written last corner first.
		const int order[9] = {3, 1, 0, 3, 2, 1, 1, 2, 3};
		const float pos[4][3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0.5f}, {0, 1, 0.5f}};
		const float uv[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 0.25f}};
		for (int i = 0; i < 9; i++)
		{
			const int p = order[i];
			EXPECT_EQ(v[i].x, pos[p][0]) << i;
			EXPECT_EQ(v[i].y, pos[p][1]) << i;
			EXPECT_EQ(v[i].z, -pos[p][2]) << i;
			EXPECT_EQ(v[i].w, -1.f);
			EXPECT_EQ(v[i].normal, Packed(0, 0, -1)) << i;
			// The second surface has no texture coordinates: the first one stands in.
			EXPECT_EQ(v[i].u, i < 6 ? uv[p][0] : 0.f) << i;
			EXPECT_EQ(v[i].v, i < 6 ? 1 - uv[p][1] : 1.f) << i;
		}
		FRecordingModelRenderer renderer;
		FGameTexture *skin = reinterpret_cast<FGameTexture *>(&renderer);
		const TDynArray<FMatrix4> bones;
		model->RenderFrame(&renderer, skin, 0, 0, 0.5, FTranslationHandle(3), nullptr, bones, -1);
		EXPECT_EQ(renderer.Calls,
		          (std::vector<std::string>{"BindSkin 3", "SelectFrames 0 0 6 -1", "DrawVertices 0 6",
		                                    "BindSkin 3", "SelectFrames 6 6 3 -1", "DrawVertices 0 3"}));
		renderer.Calls.clear();
		model->RenderFrame(&renderer, skin, -1, 0, 0, FTranslationHandle(), nullptr, bones, -1);
		EXPECT_TRUE(renderer.Calls.empty());
		EXPECT_EQ(model->FindFrame("anything"), 0);
		EXPECT_EQ(model->FindFrame("anything", true), -3);
	}

	TEST_F(OBJModelTest, EdgeCasesOfTheText)
	{
		// No material: one surface; no texture coordinates: (0, 1) everywhere.
		FOBJModel *plain = Load("v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n");
		ASSERT_NE(plain, nullptr) << Error;
		EXPECT_EQ(plain->surfaces.Size(), 1u);
		EXPECT_TRUE(plain->someNormalsMissing);
		const std::vector<FModelVertex> v = Build(plain);
		ASSERT_EQ(v.size(), 3u);
		EXPECT_EQ(v[0].u, 0.f);
		EXPECT_EQ(v[0].v, 1.f);
		// The flat normal, of unit length: the cross product with its z negated.
		EXPECT_EQ(v[0].normal, Packed(0, 0, -1));
		// Two materials in a row: the surface without faces only changes its skin.
		FOBJModel *two = Load("usemtl a\nusemtl b\nv 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n");
		ASSERT_NE(two, nullptr) << Error;
		EXPECT_EQ(two->surfaces.Size(), 1u);
		// An empty position is an error of the text.
		EXPECT_EQ(Load("v 0 0 0\nf /1 1 1\n"), nullptr);
		EXPECT_NE(Error.find("Vertex reference is not optional!"), std::string::npos) << Error;
		EXPECT_NE(Error.find("m.obj"), std::string::npos) << Error;
		EXPECT_EQ(LoadedModels.Size(), 0u);
		// A corner naming a position the file lacks is refused before any build.
		EXPECT_EQ(Load("v 0 0 0\nf 1 2 3\n"), nullptr);
		EXPECT_EQ(Printed, "LoadModel: OBJ model 'models/m.obj' names a vertex it does not have\n");
		EXPECT_EQ(Load("v 0 0 0\nf -1 -2 -3\n"), nullptr);
		// The name decides, whatever the text begins with.
		EXPECT_NE(Load("IDP3\nv 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n", "magic.obj"), nullptr)
		    << Error << Printed;
	}

	TEST_F(OBJModelTest, SmoothingGroupsAverageTheFlatNormalsOfTheirTriangles)
	{
		// Two triangles meeting at a right angle along the edge of positions 1 and 2.
		FOBJModel *model =
		    Load("v 0 0 0\nv 1 0 0\nv 1 1 0\nv 1 0 1\ns 1\nf 1 2 3\nf 2 4 3\ns off\nf 1 2 3\n");
		ASSERT_NE(model, nullptr) << Error;
		EXPECT_TRUE(model->usesSmoothingGroups);
		const std::vector<FModelVertex> v = Build(model);
		ASSERT_EQ(v.size(), 9u);
		// The test's own normals: a = p1 - p0, b = p2 - p0, a x b with z negated, then unit length.
		const auto flat = [](std::array<float, 3> p0, std::array<float, 3> p1, std::array<float, 3> p2)
		{
			const float a[3] = {p1[0] - p0[0], p1[1] - p0[1], p1[2] - p0[2]};
			const float b[3] = {p2[0] - p0[0], p2[1] - p0[1], p2[2] - p0[2]};
			return std::array<float, 3>{a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2],
			                            -(a[0] * b[1] - a[1] * b[0])};
		};
		const std::array<float, 3> P[4] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {1, 0, 1}};
		const std::array<float, 3> n1 = flat(P[0], P[1], P[2]), n2 = flat(P[1], P[3], P[2]);
		const auto unit = [](std::array<float, 3> n)
		{
			const float l = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
			return Packed(n[0] / l, n[1] / l, n[2] / l);
		};
		const std::array<float, 3> mean = {(n1[0] + n2[0]) / 2, (n1[1] + n2[1]) / 2, (n1[2] + n2[2]) / 2};
		// Triangle 1 written as corners 2, 1, 0: positions 3 and 2 are shared, position 1 is not.
		EXPECT_EQ(v[0].normal, unit(mean));
		EXPECT_EQ(v[1].normal, unit(mean));
		EXPECT_EQ(v[2].normal, unit(n1));
		// The triangle outside any group keeps its flat normal.
		EXPECT_EQ(v[6].normal, unit(n1));
	}

	TEST_F(OBJModelTest, ManyTrianglesOfOneGroupAtOnePositionBuildInLinearTime)
	{
		// A fan of 60,000 triangles around position 1, all in one smoothing group and one plane:
		// a build that walked every triangle at a position for each corner took most of a minute.
		constexpr int fan = 60000;
		std::string text = "v 0 0 0\n";
		for (int i = 0; i <= fan; i++)
			text += "v " + std::to_string(i) + " 1 0\n";
		text += "s 1\n";
		for (int i = 0; i < fan; i++)
			text += "f 1 " + std::to_string(i + 2) + " " + std::to_string(i + 3) + "\n";
		FOBJModel *model = Load(text);
		ASSERT_NE(model, nullptr) << Error << Printed;
		const auto start = std::chrono::steady_clock::now();
		const std::vector<FModelVertex> v = Build(model);
		const double seconds =
		    std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
		EXPECT_LT(seconds, 5.0);
		ASSERT_EQ(v.size(), size_t(fan) * 3);
		// Every triangle faces the same way, so every corner's smoothed normal is the plane's.
		for (size_t i = 0; i < v.size(); i += 997)
			EXPECT_EQ(v[i].normal, Packed(0, 0, 1)) << i;
	}

	TEST_F(OBJModelTest, AssimpReadsTheSameCorners)
	{
		const std::string text =
		    "v 0 0 0\nv 2 0 0\nv 2 3 1\nv 0 3 -1\nvt 0 0\nvt 1 1\nf 1/1 2/2 3/1\nf 1/2 3/1 4/2\n";
		FOBJModel *model = Load(text);
		ASSERT_NE(model, nullptr) << Error;
		const std::vector<FModelVertex> ours = Build(model);
		const std::string path = dir.File("assimp/a.obj", testsupport::Bytes(text));
		const aiScene *scene = aiImportFile(path.c_str(), 0);
		ASSERT_NE(scene, nullptr) << aiGetErrorString();
		std::vector<std::array<float, 3>> theirs, mine;
		for (unsigned m = 0; m < scene->mNumMeshes; m++)
			for (unsigned k = 0; k < scene->mMeshes[m]->mNumVertices; k++)
			{
				const aiVector3D &p = scene->mMeshes[m]->mVertices[k];
				theirs.push_back({p.x, p.y, p.z});
			}
		aiReleaseImport(scene);
		for (const FModelVertex &v : ours)
			mine.push_back({v.x, v.y, -v.z});
		ASSERT_EQ(theirs.size(), mine.size());
		std::sort(theirs.begin(), theirs.end());
		std::sort(mine.begin(), mine.end());
		for (size_t i = 0; i < mine.size(); i++)
			for (int c = 0; c < 3; c++)
				EXPECT_NEAR(theirs[i][c], mine[i][c], 1e-4) << i;
	}
} // namespace
