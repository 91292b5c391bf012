// IQM models written by the test: a two-joint chain whose vertex buffer, draws, named animations
// and bone matrices are checked against what was written and the test's own quaternion maths,
// assimp reading the same file, a table of files the reader must refuse, and a decoupled thing's
// animation posing the model it draws.
#include <gtest/gtest.h>

#include <assimp/cimport.h>
#include <assimp/scene.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "actortest.h"
#include "framework/console/cvars.h"
#include "presentation/gamemodels/iqmmodel.h"
#include "framework/models/model.h"
#include "presentation/gamemodels/modellist.h"
#include "presentation/gamemodels/modeldef.h"
#include "presentation/gamemodels/modelrender.h"
#include "simulation/records/actor.h"
#include "simulation/records/actorflags.h"
#include "simulation/records/levellocals.h"
#include "simulation/gamedata/actors/spritetable.h"
#include "simulation/records/modelfileservice.h"
#include "framework/textures/gametexture.h"
#include "framework/textures/texturemanager.h"
#include "modelfilefixture.h"
#include "modelrecording.h"
#include "modelwriters.h"
#include "declaredcvars.h"

namespace
{
	using modeltest::Printed;
	using Matrix = std::array<double, 16>; // column-major, as FMatrix4

	Matrix Identity()
	{
		Matrix m{};
		m[0] = m[5] = m[10] = m[15] = 1;
		return m;
	}
	Matrix Mul(const Matrix &a, const Matrix &b)
	{
		Matrix r{};
		for (int c = 0; c < 4; c++)
			for (int row = 0; row < 4; row++)
				for (int k = 0; k < 4; k++)
					r[size_t(4 * c + row)] += a[size_t(4 * k + row)] * b[size_t(4 * c + k)];
		return r;
	}
	// Translation, rotation by a unit quaternion, then scaling, as one matrix.
	Matrix Pose(const double t[3], const double q[4], const double s[3])
	{
		const double x = q[0], y = q[1], z = q[2], w = q[3];
		const double rot[3][3] = {{1 - 2 * (y * y + z * z), 2 * (x * y - z * w), 2 * (x * z + y * w)},
		                          {2 * (x * y + z * w), 1 - 2 * (x * x + z * z), 2 * (y * z - x * w)},
		                          {2 * (x * z - y * w), 2 * (y * z + x * w), 1 - 2 * (x * x + y * y)}};
		Matrix m = Identity();
		for (int row = 0; row < 3; row++)
			for (int c = 0; c < 3; c++)
				m[size_t(4 * c + row)] = rot[row][c] * s[c];
		for (int row = 0; row < 3; row++)
			m[size_t(12 + row)] = t[row];
		return m;
	}
	Matrix Translation(double x, double y, double z)
	{
		Matrix m = Identity();
		m[12] = x, m[13] = y, m[14] = z;
		return m;
	}
	Matrix SwapYZ()
	{
		Matrix m = Identity();
		m[5] = m[10] = 0;
		m[6] = m[9] = 1;
		return m;
	}

	// Joint 0 at the origin, joint 1 ten units up it; three frames in which joint 0 slides along
	// x by 0, 2, 4 and joint 1 turns about the file's up axis by 0, 45 and 90 degrees.
	modelwriters::IQMFile Chain()
	{
		modelwriters::IQMFile f;
		f.positions = {0, 0, 0, 4, 0, 0, 0, 0, 10, 4, 0, 10};
		f.texcoords = {0, 0, 1, 0, 0, 1, 1, 1};
		f.normals = {0, -1, 0, 0, -1, 0, 0, 0, 1, 0, 0, 2};
		f.blendIndices = {0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
		f.weights = {1.0f, 0, 0, 0, 1.5f, 0, 0, 0, -0.2f, 0, 0, 0, 0.5f, 0.5f, 0, 0};
		f.triangles = {0, 1, 2, 1, 3, 2};
		f.meshes = {{"low", "skin.png", 0, 4, 0, 1}, {"high", "skin.png", 0, 4, 1, 1}};
		f.joints = {{"root", -1, {0, 0, 0}, {0, 0, 0, 1}, {1, 1, 1}},
		            {"arm", 0, {0, 0, 10}, {0, 0, 0, 2}, {1, 1, 1}}};
		// Joint 0: translation x from its channel; joint 1: rotation z and w from theirs.
		modelwriters::IQMPose root = {
		    -1, 0x1, {0, 0, 0, 0, 0, 0, 1, 1, 1, 1}, {0.5f, 0, 0, 0, 0, 0, 0, 0, 0, 0}};
		modelwriters::IQMPose arm = {
		    0, 0x20 | 0x40, {0, 0, 10, 0, 0, 0, 0, 1, 1, 1}, {0, 0, 0, 0, 0, 1e-4f, 1e-4f, 0, 0, 0}};
		f.poses = {root, arm};
		f.numFrames = 3;
		const double angles[3] = {0, 45, 90};
		for (int frame = 0; frame < 3; frame++)
		{
			const double half = angles[frame] * M_PI / 360;
			f.frameData.push_back(uint16_t(4 * frame));
			f.frameData.push_back(uint16_t(std::lround(std::sin(half) * 1e4)));
			f.frameData.push_back(uint16_t(std::lround(std::cos(half) * 1e4)));
		}
		f.anims = {{"walk", 0, 3, 10, 1}, {"run", 20, 10, 35, 0}};
		return f;
	}

	class IQMModelTest : public modeltest::ModelFileFixture
	{
	protected:
		IQMModel *Load(const std::vector<uint8_t> &file)
		{
			MountFiles({{"chain.iqm", file}}, false);
			const int index = Find(nullptr, "chain.iqm");
			return index >= 0 ? dynamic_cast<IQMModel *>(LoadedModels[unsigned(index)]) : nullptr;
		}
	};

	TEST_F(IQMModelTest, AChainOfTwoJointsBuildsItsBindMeshAndDrawsBothMeshesUnderOneSkin)
	{
		const std::vector<uint8_t> file = modelwriters::WriteIQM(Chain());
		IQMModel *model = Load(file);
		ASSERT_NE(model, nullptr) << Printed;
		FRecordingModelRenderer renderer;
		model->BuildVertexBuffer(&renderer);
		model->BuildVertexBuffer(&renderer);
		ASSERT_EQ(renderer.Made, 1);
		const FRecordingVertexBuffer &buffer = *renderer.Last;
		EXPECT_TRUE(buffer.HasIndex);
		ASSERT_EQ(buffer.Vertices.size(), 4u);
		const modelwriters::IQMFile f = Chain();
		for (size_t v = 0; v < 4; v++)
		{
			const FModelVertex &m = buffer.Vertices[v];
			// The file's z is up, the buffer's y.
			EXPECT_EQ(m.x, f.positions[3 * v]);
			EXPECT_EQ(m.y, f.positions[3 * v + 2]);
			EXPECT_EQ(m.z, f.positions[3 * v + 1]);
			EXPECT_EQ(m.u, f.texcoords[2 * v]);
			EXPECT_EQ(m.v, f.texcoords[2 * v + 1]);
			EXPECT_EQ(m.normal,
			          FModelVertex::PackNormal(f.normals[3 * v], f.normals[3 * v + 2], f.normals[3 * v + 1]));
			EXPECT_EQ(m.boneIndices[0], f.blendIndices[4 * v]);
		}
		// Float weights: 1.0 and 1.5 are 255, -0.2 is 0, 0.5 is 127.
		EXPECT_EQ(buffer.Vertices[0].boneWeights[0], 255);
		EXPECT_EQ(buffer.Vertices[1].boneWeights[0], 255);
		EXPECT_EQ(buffer.Vertices[2].boneWeights[0], 0);
		EXPECT_EQ(buffer.Vertices[3].boneWeights[1], 127);
		EXPECT_EQ(buffer.Indices, (std::vector<uint32_t>{0, 1, 2, 1, 3, 2}));

		if (TexMan.NumTextures() == 0) TexMan.AddGameTexture(new FGameTexture(nullptr, "-"), false);
		FGameTexture *skin =
		    TexMan.GetGameTexture(TexMan.AddGameTexture(new FGameTexture(nullptr, "IQMSKIN"), false));
		const TDynArray<FMatrix4> bones = model->CalculateBones(0, 0, -1, nullptr, nullptr, 0);
		// Without a thing to keep them the bones are still posed, for this draw alone.
		EXPECT_EQ(bones.Size(), 2u);
		model->RenderFrame(&renderer, skin, 0, 0, -1, FTranslationHandle(2), nullptr, bones, -1);
		EXPECT_EQ(renderer.Calls, (std::vector<std::string>{"SelectFrames 0 0 4 -1", "BindSkin 2",
		                                                    "DrawIndexed 3 0", "DrawIndexed 3 12"}));

		// Assimp reads the same file: each mesh's range of vertices, at the same places in the
		// file's axes.
		const std::string path = dirs.back()->File("assimp/chain.iqm", file);
		const aiScene *scene = aiImportFile(path.c_str(), 0);
		ASSERT_NE(scene, nullptr) << aiGetErrorString();
		std::vector<std::array<float, 3>> theirs, mine;
		for (unsigned i = 0; i < scene->mNumMeshes; i++)
			for (unsigned k = 0; k < scene->mMeshes[i]->mNumVertices; k++)
			{
				const aiVector3D &p = scene->mMeshes[i]->mVertices[k];
				theirs.push_back({p.x, p.y, p.z});
			}
		for (const modelwriters::IQMMesh &m : f.meshes)
			for (uint32_t t = m.firstVertex; t < m.firstVertex + m.numVertexes; t++)
				mine.push_back({buffer.Vertices[t].x, buffer.Vertices[t].z, buffer.Vertices[t].y});
		aiReleaseImport(scene);
		std::sort(theirs.begin(), theirs.end());
		std::sort(mine.begin(), mine.end());
		ASSERT_EQ(theirs.size(), mine.size());
		for (size_t k = 0; k < mine.size(); k++)
			for (int c = 0; c < 3; c++)
				EXPECT_NEAR(theirs[k][size_t(c)], mine[k][size_t(c)], 1e-4) << k << " " << c;
	}

	TEST_F(IQMModelTest, NamedAnimationsGiveTheirFramesByNameNumberAndPrefix)
	{
		IQMModel *model = Load(modelwriters::WriteIQM(Chain()));
		ASSERT_NE(model, nullptr) << Printed;
		const std::pair<const char *, int> cases[] = {{"walk", 0},    {"WALK", 0},     {"walk:2", 2},
		                                              {"walk:3", -1}, {"walk:99", -1}, {"wa", 0},
		                                              {"run:4", 24},  {"swim", -1}};
		for (const auto &[name, frame] : cases)
			EXPECT_EQ(model->FindFrame(name), frame) << name;
		EXPECT_EQ(model->FindFirstFrame(FName("run")), 20);
		EXPECT_EQ(model->FindLastFrame(FName("run")), 30);
		EXPECT_EQ(model->FindFramerate(FName("walk")), 10);
		EXPECT_EQ(model->FindFirstFrame(FName("swim")), -1);
		EXPECT_EQ(model->FindLastFrame(FName("swim")), -1);
		EXPECT_EQ(model->FindFramerate(FName("swim")), -1);
	}

	TEST_F(IQMModelTest, TheBonesOfTheChainFollowItsPosesAndAnUnchangedPoseIsNotRecomputed)
	{
		IQMModel *model = Load(modelwriters::WriteIQM(Chain()));
		ASSERT_NE(model, nullptr) << Printed;
		// Halfway from frame 1 to frame 2: joint 0 at x 3, joint 1 turned by 67.5 degrees (the
		// quaternion halfway, normalised, is the halfway turn).
		ASSERT_EQ(model->AttachAnimationData()->Size(), 6u);
		auto *cache = new DBoneComponents;
		const TDynArray<FMatrix4> bones = model->CalculateBones(1, 2, 0.5f, nullptr, cache, 0);
		ASSERT_EQ(bones.Size(), 2u);
		const double none[4] = {0, 0, 0, 1}, ones[3] = {1, 1, 1};
		const double rootAt[3] = {3, 0, 0}, armAt[3] = {0, 0, 10};
		const double half = 67.5 * M_PI / 360, turn[4] = {0, 0, std::sin(half), std::cos(half)};
		// The arm's bind pose is ten units up its root's, whose own is the identity.
		const Matrix inverseBindArm = Translation(0, 0, -10);
		const Matrix root = Mul(Mul(SwapYZ(), Pose(rootAt, none, ones)), SwapYZ());
		const Matrix arm =
		    Mul(Mul(Mul(Mul(Mul(root, SwapYZ()), Identity()), Pose(armAt, turn, ones)), inverseBindArm),
		        SwapYZ());
		for (int i = 0; i < 16; i++)
		{
			EXPECT_NEAR(bones[0].m[i], root[size_t(i)], 1e-3) << "root " << i;
			EXPECT_NEAR(bones[1].m[i], arm[size_t(i)], 1e-3) << "arm " << i;
		}
		// A vertex of the arm, at (0, 10, 0) in the buffer's axes, turns about the up axis and
		// moves with the root: it stays at height 10, three units along x.
		const float at[4] = {0, 10, 0, 1};
		float out[4];
		bones[1].MultiplyVector(at, out);
		EXPECT_NEAR(out[0], 3, 1e-3);
		EXPECT_NEAR(out[1], 10, 1e-3);

		// The same call again takes every matrix from the cache: marked ones come back marked.
		for (FMatrix4 &m : cache->MatrixCache[0])
			m.m[3] = 42;
		const TDynArray<FMatrix4> again = model->CalculateBones(1, 2, 0.5f, nullptr, cache, 0);
		EXPECT_EQ(again[0].m[3], 42);
		EXPECT_EQ(again[1].m[3], 42);
		// A new position of the root recomputes it and, through it, its child.
		const TDynArray<FMatrix4> moved = model->CalculateBones(0, 2, 0.5f, nullptr, cache, 0);
		EXPECT_EQ(moved[0].m[3], 0);
		EXPECT_EQ(moved[1].m[3], 0);
		// Without components to keep them, the matrices are worked out afresh each call.
		const TDynArray<FMatrix4> alone = model->CalculateBones(1, 2, 0.5f, nullptr, nullptr, 0);
		ASSERT_EQ(alone.Size(), 2u);
		for (int i = 0; i < 16; i++)
			EXPECT_EQ(alone[1].m[i], bones[1].m[i]) << i;
		cache->Destroy();
	}

	TEST_F(IQMModelTest, ASlotFilledByOneModelAnswersAnotherWithThatModelsOwnMatrices)
	{
		// The same joints and poses, the arm's bind pose twice as high: equal poses, other matrices.
		modelwriters::IQMFile tall = Chain();
		tall.joints[1].translate[2] = 20;
		MountFiles(
		    {{"chain.iqm", modelwriters::WriteIQM(Chain())}, {"tall.iqm", modelwriters::WriteIQM(tall)}},
		    false);
		const int chainIndex = Find(nullptr, "chain.iqm"), tallIndex = Find(nullptr, "tall.iqm");
		ASSERT_GE(chainIndex, 0) << Printed;
		ASSERT_GE(tallIndex, 0) << Printed;
		FModel *chain = LoadedModels[unsigned(chainIndex)], *high = LoadedModels[unsigned(tallIndex)];
		auto *shared = new DBoneComponents;
		chain->CalculateBones(1, 2, 0.5f, nullptr, shared, 0);
		const TDynArray<FMatrix4> after = high->CalculateBones(1, 2, 0.5f, nullptr, shared, 0);
		const TDynArray<FMatrix4> alone = high->CalculateBones(1, 2, 0.5f, nullptr, nullptr, 0);
		shared->Destroy();
		ASSERT_EQ(after.Size(), 2u);
		ASSERT_EQ(alone.Size(), 2u);
		for (unsigned j = 0; j < 2; j++)
			for (int i = 0; i < 16; i++)
				EXPECT_EQ(after[j].m[i], alone[j].m[i]) << j << " " << i;
	}

	TEST_F(IQMModelTest, BrokenFilesAreRefused)
	{
		struct Case
		{
			const char *what;
			std::vector<uint8_t> file;
			const char *message; // null: refused without a message of the reader's own
		};
		std::vector<Case> cases;
		std::vector<uint8_t> good = modelwriters::WriteIQM(Chain());
		cases.push_back({"15 bytes", std::vector<uint8_t>(good.begin(), good.begin() + 15), nullptr});
		modelwriters::IQMFile f = Chain();
		f.version = 1;
		cases.push_back({"version 1", modelwriters::WriteIQM(f), nullptr});
		cases.push_back({"cut short", std::vector<uint8_t>(good.begin(), good.end() - 40), nullptr});
		f = Chain();
		f.joints[0].parent = 1;
		cases.push_back(
		    {"a parent after its child", modelwriters::WriteIQM(f), "has a joint before its parent"});
		f = Chain();
		f.meshes[1].numTriangles = 5;
		cases.push_back(
		    {"a mesh past the triangles", modelwriters::WriteIQM(f), "has a mesh outside its tables"});
		f = Chain();
		f.triangles[4] = 9;
		cases.push_back(
		    {"a corner past the vertices", modelwriters::WriteIQM(f), "names a vertex it does not have"});
		f = Chain();
		f.blendIndices[8] = 2;
		cases.push_back(
		    {"a blend index past the joints", modelwriters::WriteIQM(f), "names a joint it does not have"});
		f = Chain();
		f.poses.pop_back();
		f.frameData.clear();
		for (int i = 0; i < 3; i++)
			f.frameData.push_back(uint16_t(i));
		cases.push_back(
		    {"fewer poses than joints", modelwriters::WriteIQM(f), "has poses that are not its joints"});
		// Texture coordinates of three floats.
		std::vector<uint8_t> wide = good;
		{
			const uint32_t arrays = uint32_t(wide[52] | wide[53] << 8 | wide[54] << 16 | wide[55] << 24);
			wide[arrays + 20 + 12] = 3;
		}
		cases.push_back({"a three-float texture coordinate", wide, "Unsupported IQM_TEXCOORD vertex format"});
		// A vertex count no array holds.
		f = Chain();
		f.positions.clear(), f.texcoords.clear(), f.normals.clear(), f.weights.clear(),
		    f.blendIndices.clear();
		f.meshes.clear();
		f.triangles.clear();
		std::vector<uint8_t> huge = modelwriters::WriteIQM(f);
		huge[48] = 0, huge[49] = 0, huge[50] = 0, huge[51] = 0x40;
		cases.push_back({"a billion vertices", huge, "is too large"});
		for (const Case &c : cases)
		{
			EXPECT_EQ(Load(c.file), nullptr) << c.what;
			if (c.message != nullptr)
			{
				EXPECT_NE(Printed.find(c.message), std::string::npos) << c.what << ": " << Printed;
			}
		}
	}

	TEST_F(IQMModelTest, WithoutFramesTheModelStandsInItsRestPose)
	{
		modelwriters::IQMFile f = Chain();
		f.numFrames = 0;
		f.frameData.clear();
		f.poses.clear();
		IQMModel *model = Load(modelwriters::WriteIQM(f));
		ASSERT_NE(model, nullptr) << Printed;
		// The rest pose is the bind pose: every bone is the identity.
		const TDynArray<FMatrix4> bones = model->CalculateBones(0, 0, -1, nullptr, nullptr, 0);
		ASSERT_EQ(bones.Size(), 2u);
		for (const FMatrix4 &m : bones)
			for (int i = 0; i < 16; i++)
				EXPECT_NEAR(m.m[i], (i % 5) == 0 ? 1 : 0, 1e-5) << i;

		// Four billion frames of no poses hold nothing: the model loads at once, without bones.
		modelwriters::IQMFile empty = Chain();
		empty.joints.clear();
		empty.poses.clear();
		empty.frameData.clear();
		empty.blendIndices.clear();
		empty.numFrames = 0xffffffffu;
		IQMModel *still = Load(modelwriters::WriteIQM(empty));
		ASSERT_NE(still, nullptr) << Printed;
		EXPECT_EQ(still->CalculateBones(0, 1, 0.5f, nullptr, nullptr, 1).Size(), 0u);
	}

	// Records the bones each draw hands over.
	class FBoneRecordingRenderer : public FRecordingModelRenderer
	{
	public:
		int SelectFrames(FModel *model, int a, int b, int count, const TDynArray<FMatrix4> &bones,
		                 int boneStart) override
		{
			Bones.push_back(bones);
			return FRecordingModelRenderer::SelectFrames(model, a, b, count, bones, boneStart);
		}
		std::vector<TDynArray<FMatrix4>> Bones;
	};

	TEST_F(IQMModelTest, ADecoupledThingsAnimationPosesTheModelOfItsBaseFrame)
	{
		testsupport::RegisterDeclaredCVarsOnce();
		PClassInfo *cls = PClassInfo::FindClass("IQMDecoupledThing");
		if (cls == nullptr) cls = ActorTest::MakeActorClass("IQMDecoupledThing");
		MountFiles(
		    {{"models/chain.iqm", modelwriters::WriteIQM(Chain())},
		     {"modeldef.txt", testsupport::Bytes("model IQMDecoupledThing { model 0 \"models/chain.iqm\" "
		                                         "baseframe }\n")}},
		    false);
		InitModels();
		const ModelFrameDef *base = FindBaseFrame(cls);
		ASSERT_NE(base, nullptr);
		if (TexMan.NumTextures() == 0) TexMan.AddGameTexture(new FGameTexture(nullptr, "-"), false);
		const int skin = TexMan.AddGameTexture(new FGameTexture(nullptr, "IQMBASE"), false);
		for (ModelFrameDef &def : ModelFrameDefs)
			for (int &id : def.skinTextures)
				id = skin;
		auto *actor = reinterpret_cast<AActor *>(cls->Defaults);
		actor->flags9 |= AF9_DECOUPLEDANIMATIONS;
		auto *data = new DActorModelData;
		actor->modelData = data;
		// Walk from frame 0 at 35 frames a second from tic 0: at a quarter tic it is a quarter of
		// the way from frame 0 to frame 1.
		data->curAnim = {0, 2, 0, 35, 0, 2, 0, 0};
		ModelGameStateHook = [] { return FModelGameState{true, false, 0}; };
		actor->boneComponentData = nullptr;
		FBoneRecordingRenderer renderer;
		RenderModel(&renderer, nullptr, base, nullptr, 0, FTranslationHandle(), actor, 0.25);
		// Posed and uploaded once, then drawn.
		ASSERT_EQ(renderer.Bones.size(), 2u);
		// The thing keeps its poses for its next draw: the position drawn, by the model drawn.
		const DBoneComponents *kept = actor->boneComponentData;
		ASSERT_NE(kept, nullptr);
		ASSERT_EQ(kept->Inputs.Size(), 1u);
		EXPECT_EQ(kept->Inputs[0].model, LoadedModels[unsigned(base->modelIndices[0])]);
		EXPECT_EQ(kept->Inputs[0].frame2, 1);
		EXPECT_EQ(kept->PoseCache[0].Size(), 2u);
		const TDynArray<FMatrix4> want =
		    LoadedModels[unsigned(base->modelIndices[0])]->CalculateBones(0, 1, 0.25f, nullptr, nullptr, 0);
		ASSERT_EQ(renderer.Bones[0].Size(), 2u);
		for (unsigned j = 0; j < 2; j++)
			for (int i = 0; i < 16; i++)
				EXPECT_EQ(renderer.Bones[0][j].m[i], want[j].m[i]) << j << " " << i;
		// A new animation from frame 0 (root at x 0), switching over two tics up to tic 2, an
		// eighth of the way in at a quarter tic; the old one stood at frame 2, its root at x 4:
		// 4 to 0 by an eighth is 3.5.
		data->curAnim = {0, 2, 0, 35, 0, 2, 2, 2};
		data->prevAnim.Kind = FModelFrameInfo::Interpolated;
		data->prevAnim.inter = 0, data->prevAnim.frame1 = data->prevAnim.frame2 = 2;
		FBoneRecordingRenderer blending;
		RenderModel(&blending, nullptr, base, nullptr, 0, FTranslationHandle(), actor, 0.25);
		ASSERT_EQ(blending.Bones.size(), 2u);
		ASSERT_EQ(blending.Bones[0].Size(), 2u);
		EXPECT_NEAR(blending.Bones[0][0].m[12], 3.5, 1e-5);
		// Switched again while that blend goes on: the blended pose is kept, ten numbers a joint,
		// the root's translation first.
		Models_InstallFileService();
		ModelFileService->KeepAnimationPose(*data, cls, 0.25);
		ASSERT_EQ(data->prevAnim.Kind, FModelFrameInfo::Precalculated);
		ASSERT_NE(data->prevAnim.Pose, nullptr);
		ASSERT_EQ(data->prevAnim.Pose->Size(), 20u);
		EXPECT_NEAR((*data->prevAnim.Pose)[0], 3.5, 1e-5);
		// Drawn blending from that pose over one tic: a quarter of the way from 3.5 to 0.
		data->curAnim = {0, 2, 0, 35, 0, 2, 1, 1};
		FBoneRecordingRenderer fromPose;
		RenderModel(&fromPose, nullptr, base, nullptr, 0, FTranslationHandle(), actor, 0.25);
		ASSERT_EQ(fromPose.Bones.size(), 2u);
		ASSERT_EQ(fromPose.Bones[0].Size(), 2u);
		EXPECT_NEAR(fromPose.Bones[0][0].m[12], 3.5 * 0.75, 1e-5);
		// Once an animation runs, where it stands is kept as a frame position: frame 0 at tic 0,
		// a quarter tic on at 35 a second.
		data->curAnim = {0, 2, 0, 35, 0, 2, 0, 0};
		ModelFileService->KeepAnimationPose(*data, cls, 0.25);
		ASSERT_EQ(data->prevAnim.Kind, FModelFrameInfo::Interpolated);
		EXPECT_EQ(data->prevAnim.frame1, 0);
		EXPECT_EQ(data->prevAnim.frame2, 1);
		EXPECT_NEAR(data->prevAnim.inter, 0.25, 1e-6);
		ModelFileService.Install(nullptr);
		data->prevAnim = FModelFrameInfo{};
		// Stopped, the model stands in its rest pose: no bones.
		data->curAnim.flags = 1;
		FBoneRecordingRenderer still;
		RenderModel(&still, nullptr, base, nullptr, 0, FTranslationHandle(), actor, 0.25);
		ASSERT_EQ(still.Bones.size(), 1u);
		EXPECT_EQ(still.Bones[0].Size(), 0u);
		// Components the collector destroyed are made again at the next draw.
		DBoneComponents *first = actor->boneComponentData;
		first->Destroy();
		FBoneRecordingRenderer again;
		data->curAnim = {0, 2, 0, 35, 0, 2, 0, 0};
		RenderModel(&again, nullptr, base, nullptr, 0, FTranslationHandle(), actor, 0.25);
		ASSERT_NE(actor->boneComponentData, nullptr);
		EXPECT_FALSE(actor->boneComponentData->IsDestroyed());
		EXPECT_EQ(actor->boneComponentData->PoseCache[0].Size(), 2u);
		// In a level the animation runs on the game's tics, not the map's: started at the game's
		// tic 40 in a map entered ten tics before, a quarter tic on it stands where the first
		// draw above did.
		{
			FLevelLocals level;
			level.totaltime = 40;
			level.maptime = 10;
			data->curAnim = {0, 2, 0, 35, 0, 2, 40, 0};
			FBoneRecordingRenderer inLevel;
			RenderModel(&inLevel, &level, base, nullptr, 0, FTranslationHandle(), actor, 0.25);
			ASSERT_EQ(inLevel.Bones.size(), 2u);
			ASSERT_EQ(inLevel.Bones[0].Size(), 2u);
			for (unsigned j = 0; j < 2; j++)
				for (int i = 0; i < 16; i++)
					EXPECT_EQ(inLevel.Bones[0][j].m[i], want[j].m[i]) << j << " " << i;
		}
		ModelGameStateHook = nullptr;
		actor->boneComponentData->Destroy();
		actor->boneComponentData = nullptr;
		actor->modelData = nullptr;
		actor->flags9 &= ~AF9_DECOUPLEDANIMATIONS;
		data->Destroy();
		ModelFrameDefs.Clear();
	}

	// Records each hand-over of bones with the bone start it came with; an upload answers 7.
	class FBoneStartRenderer : public FBoneRecordingRenderer
	{
	public:
		int SelectFrames(FModel *model, int a, int b, int count, const TDynArray<FMatrix4> &bones,
		                 int boneStart) override
		{
			FBoneRecordingRenderer::SelectFrames(model, a, b, count, bones, boneStart);
			Starts.push_back(boneStart);
			return boneStart < 0 && bones.Size() != 0 ? 7 : boneStart;
		}
		std::vector<int> Starts;
	};

	// A body in slot 0 and an attachment in slot 1, each a skeletal model at a frame of its own.
	// With `modelsareattachments` the body's skeleton, posed and uploaded once, poses the
	// attachment too; without it each slot is posed by its own model and frame.
	TEST_F(IQMModelTest, AttachmentsArePosedWithTheBodysSkeletonUploadedOnce)
	{
		testsupport::RegisterDeclaredCVarsOnce();
		if (FindOrAddSprite("IQMA", false) < 0)
		{
			InitSpriteDefTable();
			FindOrAddSprite("IQMA");
		}
		const int sprite = FindOrAddSprite("IQMA", false);
		PClassInfo *cls = PClassInfo::FindClass("IQMAttachedThing");
		if (cls == nullptr) cls = ActorTest::MakeActorClass("IQMAttachedThing");
		modelwriters::IQMFile tall = Chain();
		tall.joints[1].translate[2] = 20;
		for (const bool attached : {false, true})
		{
			SCOPED_TRACE(attached ? "attachments" : "own skeletons");
			MountFiles({{"models/chain.iqm", modelwriters::WriteIQM(Chain())},
			            {"models/tall.iqm", modelwriters::WriteIQM(tall)},
			            {"modeldef.txt",
			             testsupport::Bytes(std::string("model IQMAttachedThing { ") +
			                                (attached ? "modelsareattachments " : "") +
			                                "model 0 \"models/chain.iqm\" model 1 \"models/tall.iqm\"\n"
			                                "frameindex IQMA A 0 1\nframeindex IQMA A 1 2 }\n")}},
			           false);
			InitModels();
			const ModelFrameDef *def = FindModelFrameRaw(cls, sprite, 0, false);
			ASSERT_NE(def, nullptr) << Printed;
			if (TexMan.NumTextures() == 0) TexMan.AddGameTexture(new FGameTexture(nullptr, "-"), false);
			const int skin = TexMan.AddGameTexture(new FGameTexture(nullptr, "IQMATTACH"), false);
			for (ModelFrameDef &d : ModelFrameDefs)
				for (int &id : d.skinTextures)
					id = skin;
			FModel *body = LoadedModels[unsigned(def->modelIndices[0])];
			FModel *arm = LoadedModels[unsigned(def->modelIndices[1])];
			const TDynArray<FMatrix4> bodyPose = body->CalculateBones(1, 1, -1, nullptr, nullptr, 0);
			const TDynArray<FMatrix4> ownPose = arm->CalculateBones(2, 2, -1, nullptr, nullptr, 1);
			auto *actor = reinterpret_cast<AActor *>(cls->Defaults);
			actor->boneComponentData = nullptr;
			FBoneStartRenderer renderer;
			RenderModel(&renderer, nullptr, def, nullptr, 0, FTranslationHandle(), actor, 0);
			// Each slot's bones are uploaded where they are posed and drawn from where they went.
			const size_t uploads = size_t(std::count(renderer.Starts.begin(), renderer.Starts.end(), -1));
			EXPECT_EQ(uploads, attached ? 1u : 2u);
			ASSERT_FALSE(renderer.Bones.empty());
			EXPECT_EQ(renderer.Starts.back(), 7);
			const TDynArray<FMatrix4> &armBones = renderer.Bones.back();
			const TDynArray<FMatrix4> &want = attached ? bodyPose : ownPose;
			ASSERT_EQ(armBones.Size(), want.Size());
			for (unsigned j = 0; j < want.Size(); j++)
				for (int i = 0; i < 16; i++)
					EXPECT_EQ(armBones[j].m[i], want[j].m[i]) << j << " " << i;
			if (actor->boneComponentData != nullptr) actor->boneComponentData->Destroy();
			actor->boneComponentData = nullptr;
			ClearLoadedModels();
			ModelFrameDefs.Clear();
		}
	}
} // namespace
