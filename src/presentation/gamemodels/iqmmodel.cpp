// The IQM reader: every table and offset is checked against the file at Load, together with what
// the Part of the format leaves to trust (parents before their children, mesh ranges, triangle
// and blend indices, the pose count, the vertex array formats), so that neither the vertex buffer
// build nor a draw can read outside the file, the buffer or the bone list.
#include "presentation/gamemodels/iqmmodel.h"

#include <strings.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "framework/filesystem/filesystem.h"
#include "framework/textures/gametexture.h"
#include "framework/utility/detmath.h"
#include "framework/utility/printf.h"
#include "simulation/records/actor.h"

IMPLEMENT_CLASS(DBoneComponents, false, false)

namespace
{
	// A read past the end of the file.
	struct IQMReadErrorException
	{
	};

	class FIQMReader
	{
	public:
		FIQMReader(const uint8_t *data, size_t size) : Data(data), Size(size) {}
		void Seek(uint64_t offset)
		{
			if (offset > Size) throw IQMReadErrorException();
			Pos = size_t(offset);
		}
		uint32_t U32()
		{
			Need(4);
			const uint32_t v = uint32_t(Data[Pos]) | uint32_t(Data[Pos + 1]) << 8 |
			                   uint32_t(Data[Pos + 2]) << 16 | uint32_t(Data[Pos + 3]) << 24;
			Pos += 4;
			return v;
		}
		int32_t S32() { return int32_t(U32()); }
		uint16_t U16()
		{
			Need(2);
			const uint16_t v = uint16_t(Data[Pos] | Data[Pos + 1] << 8);
			Pos += 2;
			return v;
		}
		uint8_t U8()
		{
			Need(1);
			return Data[Pos++];
		}
		float Float()
		{
			const uint32_t bits = U32();
			float f;
			memcpy(&f, &bits, 4);
			return f;
		}
		// Whether `count` records of `size` bytes from `offset` lie inside the file.
		bool Fits(uint64_t offset, uint64_t count, uint64_t size) const
		{
			return offset <= Size && (size == 0 || count <= (Size - offset) / size);
		}

	private:
		void Need(size_t n) const
		{
			if (Pos > Size || Size - Pos < n) throw IQMReadErrorException();
		}
		const uint8_t *Data;
		size_t Size;
		size_t Pos = 0;
	};

	constexpr uint32_t IQM_POSITION = 0, IQM_TEXCOORD = 1, IQM_NORMAL = 2, IQM_BLENDINDEXES = 4,
	                   IQM_BLENDWEIGHTS = 5;
	constexpr uint32_t IQM_UBYTE = 1, IQM_INT = 4, IQM_FLOAT = 7;
	// Far beyond any model drawn in a game (a few thousand joints over a few thousand frames).
	constexpr uint64_t MaxFramePoses = uint64_t(1) << 22;
	constexpr uint32_t MaxVertices = uint32_t(1) << 24;

	void NormaliseQuaternion(float q[4])
	{
		const double length =
		    det_sqrt(double(q[0]) * q[0] + double(q[1]) * q[1] + double(q[2]) * q[2] + double(q[3]) * q[3]);
		if (length == 0 || !std::isfinite(length)) return;
		for (int i = 0; i < 4; i++)
			q[i] = float(q[i] / length);
	}

	FMatrix4 PoseMatrix(const float *translate, const float *rotate, const float *scale)
	{
		FMatrix4 m;
		m.Translate(translate[0], translate[1], translate[2]);
		m.RotateQuaternion(rotate[0], rotate[1], rotate[2], rotate[3]);
		m.Scale(scale[0], scale[1], scale[2]);
		return m;
	}

	FMatrix4 Multiply(const FMatrix4 &a, const FMatrix4 &b)
	{
		FMatrix4 r = a;
		r.Multiply(b);
		return r;
	}

	// The matrix exchanging the y and z axes, as the vertices were stored.
	FMatrix4 SwapYZ()
	{
		FMatrix4 m;
		m.m[5] = m.m[10] = 0;
		m.m[6] = m.m[9] = 1;
		return m;
	}

	// Bytes per element of a vertex array format the reader accepts; 0 for any other.
	uint32_t ElementSize(uint32_t type, uint32_t format, uint32_t size)
	{
		switch (type)
		{
		case IQM_POSITION:
		case IQM_NORMAL:
			return format == IQM_FLOAT && size == 3 ? 12 : 0;
		case IQM_TEXCOORD:
			return format == IQM_FLOAT && size == 2 ? 8 : 0;
		case IQM_BLENDINDEXES:
			return size != 4 ? 0 : format == IQM_UBYTE ? 4 : format == IQM_INT ? 16 : 0;
		case IQM_BLENDWEIGHTS:
			return size != 4 ? 0 : format == IQM_UBYTE ? 4 : format == IQM_FLOAT ? 16 : 0;
		default:
			return 0;
		}
	}
} // namespace

bool FJointPose::operator==(const FJointPose &other) const
{
	for (int i = 0; i < 3; i++)
		if (translation[i] != other.translation[i] || scale[i] != other.scale[i]) return false;
	for (int i = 0; i < 4; i++)
		if (rotation[i] != other.rotation[i]) return false;
	return true;
}

FJointPose LerpJointPose(const FJointPose &from, const FJointPose &to, float t)
{
	FJointPose out;
	for (int i = 0; i < 3; i++)
	{
		out.translation[i] = from.translation[i] * (1 - t) + to.translation[i] * t;
		out.scale[i] = from.scale[i] * (1 - t) + to.scale[i] * t;
	}
	float a[4], b[4];
	for (int i = 0; i < 4; i++)
		a[i] = from.rotation[i] * (1 - t), b[i] = to.rotation[i] * t;
	const float dot = a[0] * b[0] + a[1] * b[1] + a[2] * b[2] + a[3] * b[3];
	for (int i = 0; i < 4; i++)
		out.rotation[i] = (dot < 0 ? -a[i] : a[i]) + b[i];
	const double length =
	    det_sqrt(double(out.rotation[0]) * out.rotation[0] + double(out.rotation[1]) * out.rotation[1] +
	             double(out.rotation[2]) * out.rotation[2] + double(out.rotation[3]) * out.rotation[3]);
	if (length != 0 && std::isfinite(length))
		for (int i = 0; i < 4; i++)
			out.rotation[i] = float(out.rotation[i] / length);
	return out;
}

bool IQMModel::Load(const char *path, int lumpnum, const char *buffer, int length)
{
	const auto *bytes = reinterpret_cast<const uint8_t *>(buffer);
	const size_t size = length > 0 ? size_t(length) : 0;
	const char *name = fileSystem.GetLumpFullName(lumpnum);
	const auto refuse = [&](const char *why)
	{
		Printf("LoadModel: IQM model '%s' %s\n", name != nullptr ? name : "", why);
		return false;
	};
	if (size < 16 || memcmp(bytes, "INTERQUAKEMODEL", 16) != 0) return false;
	FIQMReader r(bytes, size);
	uint32_t vertexCount = 0, frameCount = 0;
	try
	{
		r.Seek(16);
		if (r.U32() != 2) return false;
		r.Seek(28);
		const uint32_t numText = r.U32(), ofsText = r.U32();
		const uint32_t numMeshes = r.U32(), ofsMeshes = r.U32();
		const uint32_t numVertexArrays = r.U32(), numVertexes = r.U32(), ofsVertexArrays = r.U32();
		const uint32_t numTriangles = r.U32(), ofsTriangles = r.U32();
		r.U32(); // adjacency: not used by the drawing
		const uint32_t numJoints = r.U32(), ofsJoints = r.U32();
		const uint32_t numPoses = r.U32(), ofsPoses = r.U32();
		const uint32_t numAnims = r.U32(), ofsAnims = r.U32();
		const uint32_t numFrames = r.U32();
		r.U32(); // num_framechannels
		const uint32_t ofsFrames = r.U32();
		r.U32(); // bounds
		vertexCount = numVertexes, frameCount = numFrames;
		// A vertex count no array backs would still size the buffer: a vertex needs at least a
		// byte of its file.
		if (numVertexes > MaxVertices || numVertexes > size) return refuse("is too large");
		if (numText == 0 || numText > 0x0FFFFFFF || !r.Fits(ofsText, numText, 1) ||
		    !r.Fits(ofsMeshes, numMeshes, 24) || !r.Fits(ofsVertexArrays, numVertexArrays, 20) ||
		    !r.Fits(ofsTriangles, numTriangles, 12) || !r.Fits(ofsJoints, numJoints, 48) ||
		    !r.Fits(ofsPoses, numPoses, 88) || !r.Fits(ofsAnims, numAnims, 20))
			return refuse("points outside its file");
		// The text block, its last byte made an end.
		std::string text(reinterpret_cast<const char *>(bytes) + ofsText, numText);
		text.back() = 0;
		const auto textAt = [&](uint32_t offset) -> FString
		{
			if (offset >= numText) throw IQMReadErrorException();
			return FString(text.c_str() + offset);
		};

		r.Seek(ofsMeshes);
		for (uint32_t i = 0; i < numMeshes; i++)
		{
			FMesh mesh;
			mesh.name = textAt(r.U32());
			mesh.material = textAt(r.U32());
			mesh.firstVertex = r.U32(), mesh.numVertices = r.U32();
			mesh.firstTriangle = r.U32(), mesh.numTriangles = r.U32();
			if (uint64_t(mesh.firstVertex) + mesh.numVertices > numVertexes ||
			    uint64_t(mesh.firstTriangle) + mesh.numTriangles > numTriangles)
				return refuse("has a mesh outside its tables");
			Meshes.Push(mesh);
		}
		r.Seek(ofsTriangles);
		Triangles.Resize(numTriangles * 3);
		for (uint32_t i = 0; i < numTriangles * 3; i++)
		{
			Triangles[i] = r.U32();
			if (Triangles[i] >= numVertexes) return refuse("names a vertex it does not have");
		}
		r.Seek(ofsJoints);
		for (uint32_t i = 0; i < numJoints; i++)
		{
			FJoint joint;
			joint.name = textAt(r.U32());
			joint.parent = r.S32();
			for (float &f : joint.translate)
				f = r.Float();
			for (float &f : joint.rotate)
				f = r.Float();
			for (float &f : joint.scale)
				f = r.Float();
			NormaliseQuaternion(joint.rotate);
			// Each parent before its child, so that one pass in order builds every chain.
			if (joint.parent >= int32_t(i)) return refuse("has a joint before its parent");
			if (joint.parent < -1) joint.parent = -1;
			Joints.Push(joint);
		}
		r.Seek(ofsPoses);
		for (uint32_t i = 0; i < numPoses; i++)
		{
			FPose pose;
			pose.parent = r.S32();
			pose.channelMask = r.U32();
			for (float &f : pose.channelOffset)
				f = r.Float();
			for (float &f : pose.channelScale)
				f = r.Float();
			Poses.Push(pose);
		}
		r.Seek(ofsAnims);
		for (uint32_t i = 0; i < numAnims; i++)
		{
			FAnim anim;
			anim.name = textAt(r.U32());
			anim.firstFrame = r.U32(), anim.numFrames = r.U32();
			anim.framerate = r.Float();
			anim.loop = (r.U32() & 1) != 0;
			Anims.Push(anim);
		}

		for (unsigned k = 0; k < Joints.Size(); k++)
		{
			const FJoint &joint = Joints[k];
			const FMatrix4 m = PoseMatrix(joint.translate, joint.rotate, joint.scale);
			FMatrix4 inverse;
			m.Inverse(inverse);
			if (joint.parent < 0)
			{
				BindPose.Push(m);
				InverseBindPose.Push(inverse);
			}
			else
			{
				BindPose.Push(Multiply(BindPose[unsigned(joint.parent)], m));
				InverseBindPose.Push(Multiply(inverse, InverseBindPose[unsigned(joint.parent)]));
			}
		}

		// Every frame holds one pose per joint, so that frame f of joint j is pose f * J + j.
		if (numFrames != 0 && numPoses != numJoints) return refuse("has poses that are not its joints");
		// Channels without their mask bit take no bytes, so the file's size bounds only loosely
		// how many poses it may ask for.
		if (uint64_t(numFrames) * numPoses > std::min<uint64_t>(MaxFramePoses, 16 * uint64_t(size) + 65536))
			return refuse("is too large");
		// Frames of no poses hold nothing (and would only be counted through).
		if (numFrames != 0 && numPoses != 0)
		{
			r.Seek(ofsFrames);
			for (uint32_t f = 0; f < numFrames; f++)
				for (const FPose &p : Poses)
				{
					float channel[10];
					for (int c = 0; c < 10; c++)
						channel[c] = p.channelOffset[c] +
						             ((p.channelMask & (1u << c)) ? r.U16() * p.channelScale[c] : 0);
					FJointPose pose;
					memcpy(pose.translation, channel, 12);
					memcpy(pose.rotation, channel + 3, 16);
					memcpy(pose.scale, channel + 7, 12);
					NormaliseQuaternion(pose.rotation);
					FramePoses.Push(pose);
				}
		}
		else
		{
			for (const FJoint &joint : Joints)
			{
				FJointPose pose;
				memcpy(pose.translation, joint.translate, 12);
				memcpy(pose.rotation, joint.rotate, 16);
				memcpy(pose.scale, joint.scale, 12);
				FramePoses.Push(pose);
			}
		}

		// The vertex arrays: formats the build can read and data inside the file, checked now
		// so that an unreadable model is refused here rather than at its first draw.
		r.Seek(ofsVertexArrays);
		// The last array of each kind the build reads is the one that counts (an earlier one
		// would be written over), so only that one is kept: a file of many arrays of one kind
		// costs no more to build than one of each.
		FVertexArray kept[IQM_BLENDWEIGHTS + 1];
		bool have[IQM_BLENDWEIGHTS + 1] = {};
		for (uint32_t i = 0; i < numVertexArrays; i++)
		{
			FVertexArray a;
			a.type = r.U32(), a.flags = r.U32(), a.format = r.U32(), a.size = r.U32(), a.offset = r.U32();
			if (a.type > IQM_BLENDWEIGHTS || a.type == 3) continue;
			static const char *const names[] = {"IQM_POSITION",     "IQM_TEXCOORD",    "IQM_NORMAL", "",
			                                    "IQM_BLENDINDEXES", "IQM_BLENDWEIGHTS"};
			const uint32_t element = ElementSize(a.type, a.format, a.size);
			if (element == 0)
			{
				Printf("LoadModel: IQM model '%s': Unsupported %s vertex format\n",
				       name != nullptr ? name : "", names[a.type]);
				return false;
			}
			if (!r.Fits(a.offset, numVertexes, element)) return refuse("points outside its file");
			kept[a.type] = a;
			have[a.type] = true;
		}
		if (have[IQM_BLENDINDEXES])
		{
			// The shader indexes the bone list with these: each must name a joint.
			const FVertexArray &a = kept[IQM_BLENDINDEXES];
			FIQMReader v(bytes, size);
			v.Seek(a.offset);
			for (uint64_t n = 0; n < uint64_t(numVertexes) * 4; n++)
			{
				const uint32_t index = a.format == IQM_UBYTE ? v.U8() : (v.U32() & 0xff);
				if (numJoints != 0 && index >= numJoints) return refuse("names a joint it does not have");
			}
		}
		for (uint32_t type = 0; type <= IQM_BLENDWEIGHTS; type++)
			if (have[type]) VertexArrays.Push(kept[type]);
	}
	catch (const IQMReadErrorException &)
	{
		return false;
	}
	for (FMesh &mesh : Meshes)
		mesh.skin = LoadModelSkin(path, mesh.material.GetText());
	lump = lumpnum;
	NumVertices = vertexCount;
	NumFrames = frameCount;
	return true;
}

int IQMModel::FindFrame(const char *name, bool)
{
	const char *colon = strrchr(name, ':');
	const size_t length = colon != nullptr ? size_t(colon - name) : strlen(name);
	for (const FAnim &anim : Anims)
	{
		if (strlen(anim.name.GetText()) < length || strncasecmp(anim.name.GetText(), name, length) != 0)
			continue;
		if (colon == nullptr) return int(anim.firstFrame);
		char *end = nullptr;
		const unsigned long n = strtoul(colon + 1, &end, 10);
		if (end == colon + 1 || n >= anim.numFrames) return -1;
		return int(anim.firstFrame + n);
	}
	return -1;
}

namespace
{
	const IQMModel::FAnim *FindAnim(const TDynArray<IQMModel::FAnim> &anims, FName name)
	{
		// The last of a name counts, as a later animation replaces an earlier one's index.
		const IQMModel::FAnim *found = nullptr;
		for (const IQMModel::FAnim &anim : anims)
			if (FName(anim.name.GetText()) == name) found = &anim;
		return found;
	}
} // namespace

int IQMModel::FindFirstFrame(FName name)
{
	const FAnim *anim = FindAnim(Anims, name);
	return anim != nullptr ? int(anim->firstFrame) : -1;
}

int IQMModel::FindLastFrame(FName name)
{
	const FAnim *anim = FindAnim(Anims, name);
	return anim != nullptr ? int(anim->firstFrame + anim->numFrames) : -1;
}

double IQMModel::FindFramerate(FName name)
{
	const FAnim *anim = FindAnim(Anims, name);
	return anim != nullptr ? anim->framerate : -1.0;
}

bool IQMModel::ReadGeometry(const uint8_t *bytes, size_t length, TDynArray<FModelVertex> &vertices) const
{
	vertices.Resize(NumVertices);
	for (FModelVertex &v : vertices)
	{
		v.Set(0, 0, 0, 0, 0);
		v.normal = 0;
	}
	FIQMReader r(bytes, length);
	try
	{
		for (const FVertexArray &a : VertexArrays)
		{
			if (a.type > IQM_BLENDWEIGHTS || a.type == 3) continue;
			r.Seek(a.offset);
			for (FModelVertex &v : vertices)
			{
				switch (a.type)
				{
				case IQM_POSITION:
				{
					const float x = r.Float(), y = r.Float(), z = r.Float();
					v.x = x, v.y = z, v.z = y;
					break;
				}
				case IQM_TEXCOORD:
					v.u = r.Float();
					v.v = r.Float();
					break;
				case IQM_NORMAL:
				{
					const float x = r.Float(), y = r.Float(), z = r.Float();
					v.SetNormal(x, z, y);
					break;
				}
				case IQM_BLENDINDEXES:
					for (uint8_t &index : v.boneIndices)
						index = a.format == IQM_UBYTE ? r.U8() : uint8_t(r.U32() & 0xff);
					break;
				case IQM_BLENDWEIGHTS:
					for (uint8_t &weight : v.boneWeights)
					{
						if (a.format == IQM_UBYTE)
							weight = r.U8();
						else
						{
							const float w = r.Float() * 255.f;
							// Clamped before the conversion; not-a-number weighs nothing.
							weight = w >= 255.f ? 255 : w > 0.f ? uint8_t(w) : 0;
						}
					}
					break;
				}
			}
		}
	}
	catch (const IQMReadErrorException &)
	{
		return false;
	}
	return true;
}

void IQMModel::BuildVertexBuffer(FModelRenderer *renderer)
{
	const int kind = renderer->RendererKind();
	if (kind < 0 || kind > 2 || mBuffers[kind] != nullptr || lump < 0) return;
	FileData data = fileSystem.ReadFile(lump);
	TDynArray<FModelVertex> vertices;
	ReadGeometry(data.bytes(), data.size(), vertices);
	IModelVertexBuffer *buffer = renderer->MakeVertexBuffer(true, true);
	mBuffers[kind] = buffer;
	if (FModelVertex *out = buffer->MapVertices(vertices.Size()))
		memcpy(static_cast<void *>(out), vertices.Data(), vertices.Size() * sizeof(FModelVertex));
	buffer->UnmapVertices();
	if (uint32_t *indices = buffer->MapIndices(Triangles.Size()))
		memcpy(indices, Triangles.Data(), Triangles.Size() * sizeof(uint32_t));
	buffer->UnmapIndices();
}

void IQMModel::RenderFrame(FModelRenderer *renderer, FGameTexture *skin, int, int, double,
                           FTranslationHandle translation, const FTexHandle *surfaceSkins,
                           const TDynArray<FMatrix4> &bones, int boneStart)
{
	renderer->SelectFrames(this, 0, 0, int(NumVertices), bones, boneStart);
	FGameTexture *last = nullptr;
	for (unsigned i = 0; i < Meshes.Size(); i++)
	{
		FGameTexture *texture = ChooseModelSkin(skin, surfaceSkins, int(i), Meshes[i].skin);
		if (texture == nullptr || texture->UseType == ETextureUse::Null) continue;
		if (texture != last) renderer->BindSkin(texture, false, translation);
		last = texture;
		renderer->DrawIndexed(int(Meshes[i].numTriangles * 3), int(Meshes[i].firstTriangle * 12));
	}
}

void IQMModel::AddSkins(uint8_t *hitList, const FTexHandle *surfaceSkins)
{
	if (surfaceSkins == nullptr) return;
	for (unsigned i = 0; i < Meshes.Size() && i < 32; i++)
		if (surfaceSkins[i].texnum > 0) hitList[surfaceSkins[i].texnum] |= 2;
}

IQMModel::FBlendInputs IQMModel::BlendInputsOf(const FModelFrameInfo *prev, int frame1, int frame2,
                                               float inter, float blend, TDynArray<FJointPose> &pre) const
{
	FBlendInputs in;
	if (blend <= 0 || prev == nullptr || prev->Kind == FModelFrameInfo::None)
	{
		in.a = frame1, in.b = frame2, in.f0 = inter;
		return in;
	}
	in.b = frame2, in.d = frame1, in.f0 = blend, in.f2 = inter;
	if (prev->Kind == FModelFrameInfo::Interpolated)
	{
		in.a = prev->frame2, in.c = prev->frame1, in.f1 = prev->inter;
		return in;
	}
	// A pose kept when the old animation was left: ten numbers a joint; joints it lacks (a
	// record of another model) stand in their rest pose.
	const unsigned count = Joints.Size();
	pre.Clear();
	pre.Resize(count);
	const TDynArray<float> *kept = prev->Pose;
	for (unsigned j = 0; kept != nullptr && j < count && (j + 1) * 10 <= kept->Size(); j++)
	{
		const float *f = &(*kept)[j * 10];
		for (int i = 0; i < 3; i++)
			pre[j].translation[i] = f[i], pre[j].scale[i] = f[7 + i];
		for (int i = 0; i < 4; i++)
			pre[j].rotation[i] = f[3 + i];
	}
	in.a = 0, in.c = 0, in.pre = pre.Data();
	return in;
}

FJointPose IQMModel::BlendedPose(const TDynArray<FJointPose> &anim, unsigned j, const FBlendInputs &in) const
{
	const unsigned count = Joints.Size();
	const auto pose = [&](int frame) -> FJointPose
	{
		const uint64_t at = uint64_t(unsigned(frame)) * count + j;
		return frame >= 0 && at < anim.Size() ? anim[unsigned(at)] : FJointPose();
	};
	if (in.a < 0 && in.f0 >= 0) return FJointPose();
	if (in.f0 < 0) return pose(in.a);
	FJointPose from;
	if (in.pre != nullptr)
		from = in.pre[j];
	else if (in.a >= 0 && (in.c >= 0 || in.f1 < 0))
		from = in.f1 <= 0 ? pose(in.a) : LerpJointPose(pose(in.c), pose(in.a), in.f1);
	FJointPose to;
	if (in.b >= 0 && (in.d >= 0 || in.f2 < 0))
		to = in.f2 <= 0 ? pose(in.b) : LerpJointPose(pose(in.d), pose(in.b), in.f2);
	return LerpJointPose(from, to, in.f0);
}

bool IQMModel::CalculateBlendedPose(const FModelFrameInfo &prev, int frame1, int frame2, float inter,
                                    const TDynArray<FJointPose> *anim, float blend, FModelFrameInfo &out)
{
	const TDynArray<FJointPose> &poses = anim != nullptr ? *anim : FramePoses;
	TDynArray<FJointPose> pre;
	const FBlendInputs in = BlendInputsOf(&prev, frame1, frame2, inter, blend, pre);
	auto *kept = new TDynArray<float>;
	kept->Resize(Joints.Size() * 10);
	for (unsigned j = 0; j < Joints.Size(); j++)
	{
		const FJointPose t = BlendedPose(poses, j, in);
		float *f = &(*kept)[j * 10];
		for (int i = 0; i < 3; i++)
			f[i] = t.translation[i], f[7 + i] = t.scale[i];
		for (int i = 0; i < 4; i++)
			f[3 + i] = t.rotation[i];
	}
	out = FModelFrameInfo{};
	out.Kind = FModelFrameInfo::Precalculated;
	out.Pose = kept;
	return true;
}

TDynArray<FMatrix4> IQMModel::CalculateBones(int frame1, int frame2, float inter,
                                             const TDynArray<FJointPose> *anim, DBoneComponents *cache,
                                             int index, const FModelFrameInfo *prev, float blend)
{
	TDynArray<FMatrix4> bones;
	const unsigned count = Joints.Size();
	if (count == 0 || index < 0) return bones;
	const TDynArray<FJointPose> &poses = anim != nullptr ? *anim : FramePoses;
	// Without a thing to keep them, the poses live for this call alone.
	TDynArray<FJointPose> ownPoses;
	TDynArray<FMatrix4> ownMatrices;
	DBoneComponents::FInputs ownInputs;
	if (cache != nullptr)
	{
		if (cache->PoseCache.Size() <= unsigned(index)) cache->PoseCache.Resize(unsigned(index) + 1);
		if (cache->MatrixCache.Size() <= unsigned(index)) cache->MatrixCache.Resize(unsigned(index) + 1);
		if (cache->Inputs.Size() <= unsigned(index)) cache->Inputs.Resize(unsigned(index) + 1);
	}
	TDynArray<FJointPose> &lastPoses = cache != nullptr ? cache->PoseCache[unsigned(index)] : ownPoses;
	TDynArray<FMatrix4> &lastMatrices = cache != nullptr ? cache->MatrixCache[unsigned(index)] : ownMatrices;
	DBoneComponents::FInputs &inputs = cache != nullptr ? cache->Inputs[unsigned(index)] : ownInputs;
	// A slot that held another model's joints starts afresh: its matrices come from that
	// model's bind poses.
	if (lastPoses.Size() != count || lastMatrices.Size() != count || inputs.model != this)
	{
		inputs = {};
		inputs.model = this;
		lastPoses.Clear();
		lastMatrices.Clear();
		lastPoses.Resize(count);
		lastMatrices.Resize(count);
		for (FJointPose &p : lastPoses)
			p.translation[0] = NAN; // compares unequal to every pose
	}
	const int last = poses.Size() != 0 ? int((poses.Size() - 1) / count) : 0;
	frame1 = std::clamp(frame1, 0, last);
	frame2 = std::clamp(frame2, 0, last);
	const bool blending = blend > 0 && prev != nullptr && prev->Kind != FModelFrameInfo::None;
	if (!blending && inputs.poses == &poses && inputs.frame1 == frame1 && inputs.frame2 == frame2 &&
	    inputs.inter == inter)
		return lastMatrices;
	// While an old animation blends in, its own position changes the pose too: the joints'
	// poses are compared one by one.
	inputs = {this, blending ? nullptr : &poses, frame1, frame2, inter};
	TDynArray<FJointPose> pre;
	FBlendInputs blendInputs = BlendInputsOf(prev, frame1, frame2, inter, blend, pre);
	blendInputs.a = std::clamp(blendInputs.a, 0, last);
	blendInputs.b = std::clamp(blendInputs.b, 0, last);
	const FMatrix4 swap = SwapYZ();
	bones.Resize(count);
	TDynArray<uint8_t> recomputed;
	recomputed.Resize(count);
	for (unsigned j = 0; j < count; j++)
	{
		const FJointPose t = BlendedPose(poses, j, blendInputs);
		const int parent = Joints[j].parent;
		if ((parent < 0 || !recomputed[unsigned(parent)]) && t == lastPoses[j])
		{
			bones[j] = lastMatrices[j];
			recomputed[j] = 0;
			continue;
		}
		lastPoses[j] = t;
		recomputed[j] = 1;
		const FMatrix4 local = PoseMatrix(t.translation, t.rotation, t.scale);
		FMatrix4 m;
		if (parent < 0)
			m = Multiply(Multiply(Multiply(swap, local), InverseBindPose[j]), swap);
		else
			m = Multiply(Multiply(Multiply(Multiply(Multiply(bones[unsigned(parent)], swap),
			                                        BindPose[unsigned(parent)]),
			                               local),
			                      InverseBindPose[j]),
			             swap);
		bones[j] = m;
	}
	lastMatrices = bones;
	return bones;
}
