// A model renderer and vertex buffer that record what a model hands them, so that the tests can
// compare a model's vertices, indices and draw calls with what the writer put in its file.
#pragma once

#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "framework/models/model.h"

class FRecordingVertexBuffer : public IModelVertexBuffer
{
public:
	FRecordingVertexBuffer(bool index, bool single) : HasIndex(index), SingleFrame(single) {}
	FModelVertex *MapVertices(unsigned count) override
	{
		Vertices.assign(count, FModelVertex{});
		return Vertices.data();
	}
	void UnmapVertices() override { VerticesUnmapped = true; }
	uint32_t *MapIndices(unsigned count) override
	{
		if (!HasIndex) return nullptr;
		Indices.assign(count, 0xffffffffu);
		return Indices.data();
	}
	void UnmapIndices() override { IndicesUnmapped = true; }
	bool TakesFramesOnDemand() override { return OnDemand; }
	void ReserveVertices(unsigned count) override
	{
		Reserved = count;
		// Left unwritten, as a renderer's buffer is until the blocks arrive.
		Room.reset(new FModelVertex[count]);
	}
	void WriteVertices(unsigned first, unsigned count, const FModelVertex *vertices) override
	{
		Writes.push_back({first, count});
		if (uint64_t(first) + count <= Reserved) memcpy(&Room[first], vertices, count * sizeof(FModelVertex));
	}

	bool HasIndex, SingleFrame;
	// Set by the renderer: the buffer takes its frames on demand, and what it was given so.
	bool OnDemand = false;
	unsigned Reserved = 0;
	std::unique_ptr<FModelVertex[]> Room;
	std::vector<std::pair<unsigned, unsigned>> Writes; // first vertex and count of each block
	bool VerticesUnmapped = false, IndicesUnmapped = false;
	std::vector<FModelVertex> Vertices;
	std::vector<uint32_t> Indices;
};

class FRecordingModelRenderer : public FModelRenderer
{
public:
	int RendererKind() override { return 0; }
	void StartActorDraw(int, int, const FMatrix4 &m, bool mirrored) override
	{
		Matrix = m;
		Mirrored = mirrored;
		Calls.push_back("StartActorDraw");
	}
	void FinishActorDraw(int, int) override { Calls.push_back("FinishActorDraw"); }
	IModelVertexBuffer *MakeVertexBuffer(bool needIndex, bool singleFrame) override
	{
		Made++;
		Last = new FRecordingVertexBuffer(needIndex, singleFrame);
		Last->OnDemand = FramesOnDemand;
		return Last;
	}
	FMatrix4 InverseViewMatrix() override { return InverseView; }
	void StartWeaponDraw(int, const FMatrix4 &m, bool mirrored, int) override
	{
		Matrix = m;
		Mirrored = mirrored;
		Calls.push_back("StartWeaponDraw");
	}
	void FinishWeaponDraw(int, int) override { Calls.push_back("FinishWeaponDraw"); }
	void SetFrameFraction(double f) override { Calls.push_back("SetFrameFraction " + Number(f)); }
	void BindSkin(FGameTexture *skin, bool clamp, FTranslationHandle translation) override
	{
		Skins.push_back(skin);
		Calls.push_back("BindSkin" + std::string(clamp ? " clamp " : " ") + std::to_string(translation.ID));
	}
	void DrawVertices(int start, int count) override
	{
		Calls.push_back("DrawVertices " + std::to_string(start) + " " + std::to_string(count));
	}
	void DrawIndexed(int count, int offset) override
	{
		Calls.push_back("DrawIndexed " + std::to_string(count) + " " + std::to_string(offset));
	}
	int SelectFrames(FModel *, int a, int b, int count, const TDynArray<FMatrix4> &, int boneStart) override
	{
		Calls.push_back("SelectFrames " + std::to_string(a) + " " + std::to_string(b) + " " +
		                std::to_string(count) + " " + std::to_string(boneStart));
		return -1;
	}

	static std::string Number(double f)
	{
		char text[32];
		snprintf(text, sizeof(text), "%g", f);
		return text;
	}

	int Made = 0;
	FRecordingVertexBuffer *Last = nullptr;
	// Whether the buffers made take their frames on demand, as the hardware renderer's do.
	bool FramesOnDemand = false;
	// The matrix and mirroring of the last draw's start; what InverseViewMatrix answers.
	FMatrix4 Matrix, InverseView;
	bool Mirrored = false;
	std::vector<std::string> Calls;
	std::vector<FGameTexture *> Skins;
};
