// libFuzzer harness for the model readers. The first byte picks the reader (its file name's
// extension); the rest is the model file (for a UE1 pair, two length bytes and both files), written
// into a folder mounted as the only resource file. A model that loads builds its vertex buffer into
// a recording buffer and draws every frame pair, posed by its bones, on a recording renderer; every
// vertex index a draw names must lie inside the buffer. The same draws go to a second renderer
// whose buffer takes frames on demand: each block written must lie inside the room reserved and
// equal the filled buffer's vertices there, and every vertex a draw reads must have been written.
// Nothing may crash, hang, read outside the file or leak.
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "framework/filesystem/filesystem.h"
#include "presentation/gamemodels/iqmmodel.h"
#include "framework/models/model.h"
#include "presentation/gamemodels/modellist.h"
#include "framework/textures/gametexture.h"
#include "framework/utility/engineerrors.h"
#include "framework/utility/printf.h"

namespace
{
	namespace fs = std::filesystem;

	int Quiet(int, const char *text)
	{
		return int(strlen(text));
	}

	const fs::path &Folder()
	{
		static const fs::path folder =
		    fs::temp_directory_path() / ("tarvex_fuzz_models_" + std::to_string(getpid()));
		return folder;
	}

	class FBuffer : public IModelVertexBuffer
	{
	public:
		FBuffer(bool index, bool onDemand) : HasIndex(index), OnDemand(onDemand) {}
		FModelVertex *MapVertices(unsigned count) override
		{
			Vertices.assign(count, FModelVertex{});
			Written.assign(count, true);
			return Vertices.data();
		}
		bool TakesFramesOnDemand() override { return OnDemand; }
		void ReserveVertices(unsigned count) override
		{
			Vertices.assign(count, FModelVertex{});
			Written.assign(count, false);
		}
		void WriteVertices(unsigned first, unsigned count, const FModelVertex *vertices) override;
		void UnmapVertices() override {}
		uint32_t *MapIndices(unsigned count) override
		{
			if (!HasIndex) return nullptr;
			Indices.assign(count, 0);
			return Indices.data();
		}
		void UnmapIndices() override {}
		bool HasIndex, OnDemand;
		std::vector<FModelVertex> Vertices;
		std::vector<bool> Written;
		std::vector<uint32_t> Indices;
		// The buffer filled at the build that written blocks must equal.
		const FBuffer *Filled = nullptr;
	};

	class FRenderer : public FModelRenderer
	{
	public:
		explicit FRenderer(int kind) : Kind(kind) {}
		int RendererKind() override { return Kind; }
		void StartActorDraw(int, int, const FMatrix4 &, bool) override {}
		void FinishActorDraw(int, int) override {}
		IModelVertexBuffer *MakeVertexBuffer(bool needIndex, bool) override
		{
			return Buffer = new FBuffer(needIndex, Kind == 1);
		}
		FMatrix4 InverseViewMatrix() override { return FMatrix4(); }
		void StartWeaponDraw(int, const FMatrix4 &, bool, int) override {}
		void FinishWeaponDraw(int, int) override {}
		void SetFrameFraction(double) override {}
		void BindSkin(FGameTexture *, bool, FTranslationHandle) override {}
		void DrawVertices(int start, int count) override
		{
			Check(int64_t(First) + start + count <= Size());
			for (int i = 0; i < count; i++)
				CheckWritten(First + start + i), CheckWritten(Second + start + i);
		}
		void DrawIndexed(int count, int offset) override
		{
			Check(offset % 4 == 0 && int64_t(offset / 4) + count <= int64_t(Buffer->Indices.size()));
			for (int i = 0; i < count; i++)
			{
				const uint32_t index = Buffer->Indices[size_t(offset / 4 + i)];
				Check(int64_t(First) + index < Size());
				CheckWritten(First + int64_t(index));
				if (int64_t(Second) + index < Size()) CheckWritten(Second + int64_t(index));
			}
		}
		int SelectFrames(FModel *, int a, int b, int count, const TDynArray<FMatrix4> &, int) override
		{
			Check(a >= 0 && b >= 0 && int64_t(a) + count <= Size() && int64_t(b) + count <= Size());
			First = a;
			Second = b;
			return -1;
		}
		void CheckWritten(int64_t vertex) const
		{
			Check(vertex < int64_t(Buffer->Written.size()) && Buffer->Written[size_t(vertex)]);
		}
		int64_t Size() const { return Buffer != nullptr ? int64_t(Buffer->Vertices.size()) : 0; }
		static void Check(bool ok)
		{
			if (!ok) abort();
		}
		FBuffer *Buffer = nullptr;
		int Kind;
		int First = 0, Second = 0;
	};

	void FBuffer::WriteVertices(unsigned first, unsigned count, const FModelVertex *vertices)
	{
		FRenderer::Check(OnDemand && uint64_t(first) + count <= Vertices.size());
		if (count == 0) return;
		FRenderer::Check(Filled != nullptr && Filled->Vertices.size() == Vertices.size() &&
		                 memcmp(vertices, &Filled->Vertices[first], size_t(count) * sizeof(FModelVertex)) ==
		                     0);
		memcpy(&Vertices[first], vertices, size_t(count) * sizeof(FModelVertex));
		for (unsigned i = 0; i < count; i++)
			Written[first + i] = true;
	}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	static const bool ready = []
	{
		SetPrintStringHook(Quiet);
		// A file of its own comes first, so that no model file is lump 0 (the base archive holds
		// it in a real run, and a UE1 partner at 0 counts as missing).
		fs::create_directories(Folder() / "first");
		fs::create_directories(Folder() / "m");
		std::ofstream(Folder() / "first" / "filler.txt") << "x";
		return true;
	}();
	(void)ready;
	if (size < 1) return 0;
	static const char *const names[] = {"model.md3", "model.md2", "model.dmd",  "model.obj",
	                                    "model.iqm", "model.kvx", "model_d.3d", "model_a.3d"};
	const char *name = names[data[0] % (sizeof(names) / sizeof(names[0]))];
	for (const auto &entry : fs::directory_iterator(Folder() / "m"))
		fs::remove(entry.path());
	const auto write = [](const char *file, const uint8_t *bytes, size_t count)
	{
		std::ofstream(Folder() / "m" / file, std::ios::binary)
		    .write(reinterpret_cast<const char *>(bytes), std::streamsize(count));
	};
	if (strstr(name, ".3d") != nullptr)
	{
		// A UE1 pair: two bytes give the data file's length, the animation file follows it.
		if (size < 3) return 0;
		const size_t length = std::min(size_t(data[1] | data[2] << 8), size - 3);
		write("model_d.3d", data + 3, length);
		write("model_a.3d", data + 3 + length, size - 3 - length);
	}
	else
	{
		write(name, data + 1, size - 1);
	}
	TDynArray<FString> files;
	files.Push(FString((Folder() / "first").string().c_str()));
	files.Push(FString((Folder() / "m").string().c_str()));
	if (!fileSystem.Initialize(files)) return 0;
	try
	{
		const int index = FindModel(nullptr, name);
		if (index >= 0)
		{
			FModel *model = LoadedModels[unsigned(index)];
			FRenderer renderer(0), onDemand(1);
			model->BuildVertexBuffer(&renderer);
			model->BuildVertexBuffer(&onDemand);
			if (onDemand.Buffer != nullptr) onDemand.Buffer->Filled = renderer.Buffer;
			FGameTexture skin(nullptr, "SKIN");
			// Every frame pair up to 64, and the frames just outside, posed when the model has
			// bones (twice each, the second from the cache).
			// Out of the collector's hands, freed with this input whatever the draws throw.
			auto *cache = new DBoneComponents;
			cache->Release();
			const std::unique_ptr<DBoneComponents> owned(cache);
			for (int frame = -1; frame < 64; frame++)
				for (int pass = 0; pass < 2; pass++)
				{
					const TDynArray<FMatrix4> bones =
					    model->CalculateBones(frame, frame + 1, 0.5f, model->AttachAnimationData(), cache, 0);
					model->RenderFrame(&renderer, &skin, frame, frame + 1, 0.5, FTranslationHandle(), nullptr,
					                   bones, -1);
					model->RenderFrame(&onDemand, &skin, frame, frame + 1, 0.5, FTranslationHandle(), nullptr,
					                   bones, -1);
				}
		}
	}
	catch (const CRecoverableError &)
	{
	}
	ClearLoadedModels();
	return 0;
}
