// The Inter-Quake Model format (version 2): one bind-pose mesh with bone indices and weights,
// joints, and the poses of every frame decoded at load; each drawn frame gets its bone matrices
// from the poses (CalculateBones), which a cache of the last poses keeps cheap.
#pragma once

#include "framework/models/model.h"
#include "framework/scriptruntime/objects/dobject.h"
#include "framework/utility/name.h"

// One joint's pose: translation, rotation (a unit quaternion x, y, z, w) and scaling.
struct FJointPose
{
	float translation[3] = {0, 0, 0};
	float rotation[4] = {0, 0, 0, 1};
	float scale[3] = {1, 1, 1};

	bool operator==(const FJointPose &other) const;
};

// The last poses and matrices of the models of one thing's model frame, by slot: joints whose
// pose did not change (and whose parent was not recomputed) keep their matrix. A slot answers
// only for the model that filled it. The thing holds it (AActor::boneComponentData) and the
// collector frees it with the thing.
class DBoneComponents : public DObject
{
	DECLARE_CLASS(DBoneComponents, DObject)
public:
	TDynArray<TDynArray<FJointPose>> PoseCache;
	TDynArray<TDynArray<FMatrix4>> MatrixCache;
	// What each slot's poses were worked out from: the same position of the same poses again
	// needs no joint looked at.
	struct FInputs
	{
		const void *model = nullptr;
		const void *poses = nullptr;
		int frame1 = -1, frame2 = -1;
		float inter = 0;
	};
	TDynArray<FInputs> Inputs;
};

class IQMModel : public FModel
{
public:
	struct FMesh
	{
		FString name, material;
		uint32_t firstVertex = 0, numVertices = 0, firstTriangle = 0, numTriangles = 0;
		FTexHandle skin;
	};
	struct FJoint
	{
		FString name;
		int32_t parent = -1;
		float translate[3] = {}, rotate[4] = {0, 0, 0, 1}, scale[3] = {1, 1, 1};
	};
	struct FPose
	{
		int32_t parent = -1;
		uint32_t channelMask = 0;
		float channelOffset[10] = {}, channelScale[10] = {};
	};
	struct FAnim
	{
		FString name;
		uint32_t firstFrame = 0, numFrames = 0;
		float framerate = 0;
		bool loop = false;
	};
	struct FVertexArray
	{
		uint32_t type = 0, flags = 0, format = 0, size = 0, offset = 0;
	};

	bool Load(const char *path, int lump, const char *buffer, int length) override;
	int FindFrame(const char *name, bool nodefault = false) override;
	int FindFirstFrame(FName name) override;
	int FindLastFrame(FName name) override;
	double FindFramerate(FName name) override;
	void RenderFrame(FModelRenderer *renderer, FGameTexture *skin, int frame, int frame2, double inter,
	                 FTranslationHandle translation, const FTexHandle *surfaceSkins,
	                 const TDynArray<FMatrix4> &bones, int boneStart) override;
	void BuildVertexBuffer(FModelRenderer *renderer) override;
	void AddSkins(uint8_t *hitList, const FTexHandle *surfaceSkins) override;
	const TDynArray<FJointPose> *AttachAnimationData() override { return &FramePoses; }
	TDynArray<FMatrix4> CalculateBones(int frame1, int frame2, float inter, const TDynArray<FJointPose> *anim,
	                                   DBoneComponents *bones, int index,
	                                   const FModelFrameInfo *prev = nullptr, float blend = -1) override;
	bool CalculateBlendedPose(const FModelFrameInfo &prev, int frame1, int frame2, float inter,
	                          const TDynArray<FJointPose> *anim, float blend, FModelFrameInfo &out) override;

	// The frames and fractions one joint's pose is blended from: the "from" pose is frame a
	// (or c blended towards a by f1), or `pre` when given (one pose a joint); the "to" pose is
	// frame b (or d towards b by f2); the result goes from the first to the second by f0 (-1:
	// frame a alone).
	struct FBlendInputs
	{
		int a = 0, b = 0, c = 0, d = 0;
		float f0 = -1, f1 = -1, f2 = -1;
		const FJointPose *pre = nullptr;
	};
	// The inputs of the previous animation `prev` (null or of kind None: none) blended into the
	// position (frame1, frame2, inter) by `blend`; `pre` receives a precalculated pose's joints.
	FBlendInputs BlendInputsOf(const FModelFrameInfo *prev, int frame1, int frame2, float inter, float blend,
	                           TDynArray<FJointPose> &pre) const;
	// The blended pose of joint j; frames outside `anim` give the rest pose.
	FJointPose BlendedPose(const TDynArray<FJointPose> &anim, unsigned j, const FBlendInputs &in) const;
	// Between frames a and b by f0 alone.
	FJointPose BlendedPose(const TDynArray<FJointPose> &anim, unsigned j, int a, int b, float f0) const
	{
		FBlendInputs in;
		in.a = a, in.b = b, in.f0 = f0;
		return BlendedPose(anim, j, in);
	}
	// The bind-pose matrix of each joint in model space and its inverse.
	const TDynArray<FMatrix4> &GetBindPose() const { return BindPose; }

	int lump = -1;
	TDynArray<FMesh> Meshes;
	TDynArray<uint32_t> Triangles; // three per triangle
	TDynArray<FJoint> Joints;
	TDynArray<FPose> Poses;
	TDynArray<FAnim> Anims;
	TDynArray<FVertexArray> VertexArrays;
	uint32_t NumVertices = 0;
	uint32_t NumFrames = 0;

private:
	bool ReadGeometry(const uint8_t *bytes, size_t length, TDynArray<FModelVertex> &vertices) const;

	TDynArray<FMatrix4> BindPose, InverseBindPose;
	TDynArray<FJointPose> FramePoses;
};

// Pose interpolation: translation and scaling linear, rotation the normalised blend on the
// shorter way round.
FJointPose LerpJointPose(const FJointPose &from, const FJointPose &to, float t);
