// The render definitions at start-up: a definitions lump of 10,000 lights and 2,000 object
// blocks read and bound from a folder mounted as a resource file, as an add-on of many lit
// things would bring it; and a model load (FindModel and the vertex-buffer build) of a generated
// MD3 and an MD2 of 2,000 triangles and 50 frames each, of a hollow voxel cube 128 cells a
// side, of an OBJ of 100,000 triangles and of an IQM of 5,000 vertices, 100 joints and 300 frames,
// each beside assimp's import of the same file; and the bones of 100 joints when every joint moves
// and when none does.
//
// The MD2 and MD3 loads build a buffer that takes its frames on demand, as the hardware
// renderer's does, and draw the first frame, which unpacks it: the model is then as ready to
// draw as assimp's import of one key frame leaves it. Beside them, the same with every frame
// drawn once, and the build that fills every frame at once (the buffers of the tests).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>

#include <unistd.h>

#include <assimp/cimport.h>
#include <assimp/config.h>
#include <assimp/scene.h>

#include "benchcheck.h"
#include "presentation/gamemodels/iqmmodel.h"
#include "framework/models/model.h"
#include "presentation/gamemodels/modellist.h"
#include "modelrecording.h"
#include "modelwriters.h"
#include "framework/filesystem/filesystem.h"
#include "presentation/gamemodels/gldefs.h"
#include "framework/textures/gametexture.h"
#include "framework/utility/printf.h"
#include "simulation/records/lightdefaults.h"

namespace
{
	int Discard(int, const char *text)
	{
		return int(strlen(text));
	}

	void BM_GLDefsLightsParsedAndBound(benchmark::State &state)
	{
		const std::filesystem::path dir = std::filesystem::temp_directory_path() /
		                                  ("tarvex_bench_gldefs_" + std::to_string(long(getpid())));
		std::filesystem::create_directories(dir);
		{
			std::ofstream out(dir / "gldefs.txt");
			for (int i = 0; i < 10000; i++)
				out << (i % 3 == 0 ? "pulselight" : "pointlight") << " BenchLight" << i << "\n{\n\tcolor 0."
				    << i % 10 << " 0.5 1.0\n\tsize " << 16 + i % 64 << "\n"
				    << (i % 3 == 0 ? "\tsecondarySize 24\n\tinterval 1.5\n" : "") << "\toffset 0 " << i % 40
				    << " 0\n}\n";
			for (int i = 0; i < 2000; i++)
				out << "object BenchThing" << i << "\n{\n\tframe BT" << i % 100 << "A { light BenchLight" << i
				    << " }\n\tframe BT" << i % 100 << "B { light BenchLight" << i + 2000 << " }\n}\n";
		}
		TDynArray<FString> files;
		files.Push(FString(dir.string().c_str()));
		if (!fileSystem.Initialize(files))
		{
			state.SkipWithError("the folder did not mount");
			return;
		}
		PrintStringFunc old = SetPrintStringHook(Discard);
		for (auto _ : state)
		{
			ClearLightDefinitions();
			ReadDefinitionLumps(nullptr);
		}
		SetPrintStringHook(old);
		CheckResult(state, LightDefinitions.Size(), 10000u, "light definitions");
		ClearLightDefinitions();
		std::filesystem::remove_all(dir);
	}
	BENCHMARK(BM_GLDefsLightsParsedAndBound)->Unit(benchmark::kMillisecond);

	// 2,000 triangles over 1,200 vertices in a grid, 50 frames of a wave.
	std::vector<uint8_t> BigMD3()
	{
		modelwriters::MD3Surface s;
		s.shaders = {"skin.png"};
		constexpr int w = 40, h = 30;
		for (int y = 0; y < h; y++)
			for (int x = 0; x < w; x++)
				s.st.insert(s.st.end(), {float(x) / w, float(y) / h});
		for (int y = 0; y + 1 < h && s.triangles.size() < 6000; y++)
			for (int x = 0; x + 1 < w && s.triangles.size() < 6000; x++)
			{
				const int a = y * w + x;
				s.triangles.insert(s.triangles.end(), {a, a + 1, a + w, a + 1, a + w + 1, a + w});
			}
		s.triangles.resize(6000);
		for (int f = 0; f < 50; f++)
			for (int i = 0; i < w * h; i++)
				s.vertices.push_back({int16_t(i % w * 64), int16_t(i / w * 64), int16_t((i + f) % 17 * 8),
				                      uint16_t((i * 7 + f) & 0xffff)});
		std::vector<std::string> frames;
		for (int f = 0; f < 50; f++)
		{
			char name[16];
			snprintf(name, sizeof(name), "f%d", f);
			frames.push_back(name);
		}
		return modelwriters::WriteMD3(frames, {s});
	}

	// The same grid as a Quake II model: 1,200 vertices, 2,000 triangles, 50 frames of a wave.
	std::vector<uint8_t> BigMD2()
	{
		modelwriters::MD2Mesh mesh;
		mesh.skins = {"skin.png"};
		constexpr int w = 40, h = 30;
		for (int y = 0; y < h; y++)
			for (int x = 0; x < w; x++)
				mesh.texCoords.push_back({int16_t(x * 64 / w), int16_t(y * 32 / h)});
		for (int y = 0; y + 1 < h && mesh.triangles.size() < 2000; y++)
			for (int x = 0; x + 1 < w && mesh.triangles.size() < 2000; x++)
			{
				const auto a = uint16_t(y * w + x), b = uint16_t(a + 1), c = uint16_t(a + w),
				           d = uint16_t(a + w + 1);
				mesh.triangles.push_back({{a, b, c}, {a, b, c}});
				mesh.triangles.push_back({{b, d, c}, {b, d, c}});
			}
		mesh.triangles.resize(2000);
		for (int f = 0; f < 50; f++)
		{
			modelwriters::MD2Frame frame;
			char name[16];
			snprintf(name, sizeof(name), "f%d", f);
			frame.name = name;
			for (int i = 0; i < w * h; i++)
				frame.vertices.push_back(
				    {{uint8_t(i % w * 6), uint8_t(i / w * 8), uint8_t((i + f) % 17 * 8)}, 0});
			mesh.frames.push_back(frame);
		}
		return modelwriters::WriteMD2(mesh);
	}

	const std::filesystem::path &ModelFolder()
	{
		static const std::filesystem::path dir = []
		{
			const std::filesystem::path d = std::filesystem::temp_directory_path() /
			                                ("tarvex_bench_models_" + std::to_string(long(getpid())));
			std::filesystem::create_directories(d);
			const std::vector<uint8_t> md3 = BigMD3();
			std::ofstream(d / "big.md3", std::ios::binary)
			    .write(reinterpret_cast<const char *>(md3.data()), std::streamsize(md3.size()));
			// Four bytes after the frames: assimp refuses a file whose frames end at its last byte.
			std::vector<uint8_t> md2 = BigMD2();
			md2.resize(md2.size() + 4);
			std::ofstream(d / "big.md2", std::ios::binary)
			    .write(reinterpret_cast<const char *>(md2.data()), std::streamsize(md2.size()));
			return d;
		}();
		return dir;
	}

	// Mounts the folder, then on each run loads the model afresh and builds its vertex buffer;
	// answers the size of the last buffer's vertices (or indices), 0 when nothing was built.
	size_t LoadAndBuild(benchmark::State &state, const std::filesystem::path &folder, const char *file,
	                    bool countIndices)
	{
		TDynArray<FString> files;
		files.Push(FString(folder.string().c_str()));
		if (!fileSystem.Initialize(files))
		{
			state.SkipWithError("the folder did not mount");
			return 0;
		}
		size_t count = 0;
		for (auto _ : state)
		{
			ClearLoadedModels();
			const int index = FindModel(nullptr, file);
			if (index < 0) break;
			FRecordingModelRenderer renderer;
			LoadedModels[unsigned(index)]->BuildVertexBuffer(&renderer);
			count = countIndices ? renderer.Last->Indices.size() : renderer.Last->Vertices.size();
			LoadedModels[unsigned(index)]->DestroyVertexBuffers();
		}
		return count;
	}

	// Imports the file with assimp on each run; answers the first mesh's faces.
	unsigned AssimpFaces(benchmark::State &state, const std::string &path)
	{
		unsigned faces = 0;
		for (auto _ : state)
		{
			const aiScene *scene = aiImportFile(path.c_str(), 0);
			if (scene == nullptr) break;
			faces = scene->mMeshes[0]->mNumFaces;
			aiReleaseImport(scene);
		}
		return faces;
	}

	// assimp reads one key frame of an MD2 or MD3 per import, where a load here reads all 50: the
	// like-for-like figure imports the file once per frame, each with that frame chosen.
	unsigned AssimpEveryFrame(benchmark::State &state, const std::string &path, const char *keyframe)
	{
		aiPropertyStore *store = aiCreatePropertyStore();
		unsigned vertices = 0;
		for (auto _ : state)
		{
			vertices = 0;
			for (int frame = 0; frame < 50; frame++)
			{
				aiSetImportPropertyInteger(store, keyframe, frame);
				const aiScene *scene = aiImportFileExWithProperties(path.c_str(), 0, nullptr, store);
				if (scene == nullptr) break;
				vertices += scene->mMeshes[0]->mNumVertices;
				aiReleaseImport(scene);
			}
		}
		aiReleasePropertyStore(store);
		return vertices;
	}

	// Loads the model afresh on each run, builds a buffer taking its frames on demand and draws
	// the first `frames` frames; answers the vertices reserved and written, 0 when nothing loaded.
	std::pair<size_t, size_t> LoadBuildAndDraw(benchmark::State &state, const char *file, int frames)
	{
		TDynArray<FString> files;
		files.Push(FString(ModelFolder().string().c_str()));
		if (!fileSystem.Initialize(files))
		{
			state.SkipWithError("the folder did not mount");
			return {};
		}
		FGameTexture skin(nullptr, "SKIN");
		const TDynArray<FMatrix4> noBones;
		std::pair<size_t, size_t> counts;
		for (auto _ : state)
		{
			ClearLoadedModels();
			const int index = FindModel(nullptr, file);
			if (index < 0) break;
			FModel *model = LoadedModels[unsigned(index)];
			FRecordingModelRenderer renderer;
			renderer.FramesOnDemand = true;
			model->BuildVertexBuffer(&renderer);
			for (int f = 0; f < frames; f++)
				model->RenderFrame(&renderer, &skin, f, f, 0, FTranslationHandle(), nullptr, noBones, -1);
			counts = {renderer.Last->Reserved, 0};
			for (const auto &write : renderer.Last->Writes)
				counts.second += write.second;
			model->DestroyVertexBuffers();
		}
		return counts;
	}

	void BM_MD3LoadAndBuild(benchmark::State &state)
	{
		const auto [reserved, written] = LoadBuildAndDraw(state, "big.md3", 1);
		if (state.error_occurred()) return;
		CheckResult(state, reserved, size_t(1200 * 50), "vertices reserved");
		CheckResult(state, written, size_t(1200), "vertices written");
		ClearLoadedModels();
	}
	BENCHMARK(BM_MD3LoadAndBuild)->Unit(benchmark::kMillisecond);

	void BM_MD3LoadAndDrawEveryFrame(benchmark::State &state)
	{
		const auto [reserved, written] = LoadBuildAndDraw(state, "big.md3", 50);
		if (state.error_occurred()) return;
		CheckResult(state, written, size_t(1200 * 50), "vertices written");
		ClearLoadedModels();
	}
	BENCHMARK(BM_MD3LoadAndDrawEveryFrame)->Unit(benchmark::kMillisecond);

	void BM_MD3LoadAndFillEveryFrame(benchmark::State &state)
	{
		const size_t vertices = LoadAndBuild(state, ModelFolder(), "big.md3", false);
		if (state.error_occurred()) return;
		CheckResult(state, vertices, size_t(1200 * 50), "vertices");
		ClearLoadedModels();
	}
	BENCHMARK(BM_MD3LoadAndFillEveryFrame)->Unit(benchmark::kMillisecond);

	void BM_MD3AssimpImport(benchmark::State &state)
	{
		CheckResult(state, AssimpFaces(state, (ModelFolder() / "big.md3").string()), 2000u, "faces");
	}
	BENCHMARK(BM_MD3AssimpImport)->Unit(benchmark::kMillisecond);

	void BM_MD3AssimpImportEveryFrame(benchmark::State &state)
	{
		CheckResult(
		    state,
		    AssimpEveryFrame(state, (ModelFolder() / "big.md3").string(), AI_CONFIG_IMPORT_MD3_KEYFRAME),
		    50u * 6000u, "vertices");
	}
	BENCHMARK(BM_MD3AssimpImportEveryFrame)->Unit(benchmark::kMillisecond);

	void BM_MD2LoadAndBuild(benchmark::State &state)
	{
		const auto [reserved, written] = LoadBuildAndDraw(state, "big.md2", 1);
		if (state.error_occurred()) return;
		CheckResult(state, reserved, size_t(2000 * 3 * 50), "vertices reserved");
		CheckResult(state, written, size_t(2000 * 3), "vertices written");
		ClearLoadedModels();
	}
	BENCHMARK(BM_MD2LoadAndBuild)->Unit(benchmark::kMillisecond);

	void BM_MD2LoadAndDrawEveryFrame(benchmark::State &state)
	{
		const auto [reserved, written] = LoadBuildAndDraw(state, "big.md2", 50);
		if (state.error_occurred()) return;
		CheckResult(state, written, size_t(2000 * 3 * 50), "vertices written");
		ClearLoadedModels();
	}
	BENCHMARK(BM_MD2LoadAndDrawEveryFrame)->Unit(benchmark::kMillisecond);

	void BM_MD2LoadAndFillEveryFrame(benchmark::State &state)
	{
		const size_t vertices = LoadAndBuild(state, ModelFolder(), "big.md2", false);
		if (state.error_occurred()) return;
		CheckResult(state, vertices, size_t(2000 * 3 * 50), "vertices");
		ClearLoadedModels();
	}
	BENCHMARK(BM_MD2LoadAndFillEveryFrame)->Unit(benchmark::kMillisecond);

	void BM_MD2AssimpImport(benchmark::State &state)
	{
		CheckResult(state, AssimpFaces(state, (ModelFolder() / "big.md2").string()), 2000u, "faces");
	}
	BENCHMARK(BM_MD2AssimpImport)->Unit(benchmark::kMillisecond);

	void BM_MD2AssimpImportEveryFrame(benchmark::State &state)
	{
		CheckResult(
		    state,
		    AssimpEveryFrame(state, (ModelFolder() / "big.md2").string(), AI_CONFIG_IMPORT_MD2_KEYFRAME),
		    50u * 6000u, "vertices");
	}
	BENCHMARK(BM_MD2AssimpImportEveryFrame)->Unit(benchmark::kMillisecond);

	// A hollow cube of 128 cells a side: the columns on its sides full height with their outer
	// faces showing, the others a top and a bottom cube; colours in bands.
	std::vector<uint8_t> HollowKVX()
	{
		constexpr int n = 128;
		modelwriters::KVXLevel level;
		level.sizeX = level.sizeY = level.sizeZ = n;
		level.pivot[0] = level.pivot[1] = level.pivot[2] = n / 2 * 256;
		level.cells.resize(size_t(n * n));
		for (int x = 0; x < n; x++)
			for (int y = 0; y < n; y++)
			{
				auto &cell = level.cells[size_t(x * n + y)];
				const auto colour = uint8_t((x / 8 + y / 8) % 200 + 1);
				const uint8_t sides = uint8_t((x == 0 ? 1 : 0) | (x == n - 1 ? 2 : 0) | (y == 0 ? 4 : 0) |
				                              (y == n - 1 ? 8 : 0));
				if (sides != 0)
				{
					std::vector<uint8_t> colours(n);
					for (int z = 0; z < n; z++)
						colours[size_t(z)] = uint8_t(colour + z / 16);
					cell.push_back({0, uint8_t(sides | 0x30), colours});
				}
				else
				{
					cell.push_back({0, 0x10, {colour}});
					cell.push_back({uint8_t(n - 1), 0x20, {colour}});
				}
			}
		return modelwriters::WriteKVX({level}, {});
	}

	void BM_KVXHollowMeshBuild(benchmark::State &state)
	{
		const std::filesystem::path dir = ModelFolder();
		{
			const std::vector<uint8_t> kvx = HollowKVX();
			std::ofstream(dir / "hollow.kvx", std::ios::binary)
			    .write(reinterpret_cast<const char *>(kvx.data()), std::streamsize(kvx.size()));
		}
		const size_t indices = LoadAndBuild(state, dir, "hollow.kvx", true);
		if (state.error_occurred()) return;
		// Each of the six sides: 128 x 128 cube faces, but the runs of one colour along the
		// four upright sides make one face of every 16 cubes of a column.
		CheckResult(state, indices, size_t(6 * (2 * 128 * 128 + 4 * 128 * 8)), "indices");
		ClearLoadedModels();
	}
	BENCHMARK(BM_KVXHollowMeshBuild)->Unit(benchmark::kMillisecond);

	// A grid of 100,000 triangles with texture coordinates and normals, written as text.
	const std::string &BigOBJPath()
	{
		static const std::string path = []
		{
			const std::filesystem::path file = ModelFolder() / "big.obj";
			std::ofstream out(file);
			constexpr int w = 251, h = 201; // 250 x 200 quads, two triangles each
			char line[96];
			for (int y = 0; y < h; y++)
				for (int x = 0; x < w; x++)
				{
					snprintf(line, sizeof(line), "v %d %d %.3f\nvt %.4f %.4f\n", x, y,
					         (x * 7 + y * 3) % 11 * 0.125, double(x) / w, double(y) / h);
					out << line;
				}
			out << "vn 0 0 1\nusemtl skin\n";
			for (int y = 0; y + 1 < h; y++)
				for (int x = 0; x + 1 < w; x++)
				{
					const int a = y * w + x + 1, b = a + 1, c = a + w, d = c + 1;
					snprintf(line, sizeof(line), "f %d/%d/1 %d/%d/1 %d/%d/1\nf %d/%d/1 %d/%d/1 %d/%d/1\n", a,
					         a, b, b, d, d, a, a, d, d, c, c);
					out << line;
				}
			return file.string();
		}();
		return path;
	}

	void BM_OBJLoadAndBuild(benchmark::State &state)
	{
		BigOBJPath();
		TDynArray<FString> files;
		files.Push(FString(ModelFolder().string().c_str()));
		if (!fileSystem.Initialize(files))
		{
			state.SkipWithError("the folder did not mount");
			return;
		}
		PrintStringFunc old = SetPrintStringHook(Discard);
		size_t vertices = 0;
		for (auto _ : state)
		{
			ClearLoadedModels();
			const int index = FindModel(nullptr, "big.obj");
			if (index < 0) break;
			FRecordingModelRenderer renderer;
			LoadedModels[unsigned(index)]->BuildVertexBuffer(&renderer);
			vertices = renderer.Last->Vertices.size();
		}
		SetPrintStringHook(old);
		CheckResult(state, vertices, size_t(300000), "vertices");
		ClearLoadedModels();
	}
	BENCHMARK(BM_OBJLoadAndBuild)->Unit(benchmark::kMillisecond);

	void BM_OBJAssimpImport(benchmark::State &state)
	{
		CheckResult(state, AssimpFaces(state, BigOBJPath()), 100000u, "faces");
	}
	BENCHMARK(BM_OBJAssimpImport)->Unit(benchmark::kMillisecond);

	// 5,000 vertices on a grid climbing a chain of 100 joints (each vertex bound to the joint of
	// its row), 300 frames in which every joint turns about its own axis.
	std::vector<uint8_t> BigIQM()
	{
		modelwriters::IQMFile f;
		constexpr int w = 50, h = 100, joints = 100, frames = 300;
		for (int y = 0; y < h; y++)
			for (int x = 0; x < w; x++)
			{
				f.positions.insert(f.positions.end(), {float(x), 0, float(y)});
				f.texcoords.insert(f.texcoords.end(), {float(x) / w, float(y) / h});
				f.normals.insert(f.normals.end(), {0, -1, 0});
				f.blendIndices.insert(f.blendIndices.end(), {uint8_t(y * joints / h), 0, 0, 0});
				f.weights.insert(f.weights.end(), {1, 0, 0, 0});
			}
		for (int y = 0; y + 1 < h; y++)
			for (int x = 0; x + 1 < w; x++)
			{
				const uint32_t a = uint32_t(y * w + x);
				f.triangles.insert(f.triangles.end(), {a, a + 1, a + w, a + 1, a + w + 1, a + w});
			}
		f.meshes = {{"grid", "skin.png", 0, uint32_t(w * h), 0, uint32_t(f.triangles.size() / 3)}};
		for (int j = 0; j < joints; j++)
		{
			f.joints.push_back(
			    {"j" + std::to_string(j), j - 1, {0, 0, j == 0 ? 0.f : 1.f}, {0, 0, 0, 1}, {1, 1, 1}});
			f.poses.push_back({j - 1,
			                   0x38,
			                   {0, 0, j == 0 ? 0.f : 1.f, 0, 0, 0, 1, 1, 1, 1},
			                   {0, 0, 0, 1e-5f, 1e-5f, 1e-5f, 0, 0, 0, 0}});
		}
		f.numFrames = frames;
		for (int fr = 0; fr < frames; fr++)
			for (int j = 0; j < joints; j++)
				for (int c = 0; c < 3; c++)
					f.frameData.push_back(uint16_t((fr * 37 + j * 11 + c * 5) % 3000));
		f.anims = {{"wave", 0, uint32_t(frames), 30, 1}};
		return modelwriters::WriteIQM(f);
	}

	const std::filesystem::path &IQMFolder()
	{
		static const std::filesystem::path dir = []
		{
			const std::filesystem::path d = std::filesystem::temp_directory_path() /
			                                ("tarvex_bench_iqm_" + std::to_string(long(getpid())));
			std::filesystem::create_directories(d);
			const std::vector<uint8_t> iqm = BigIQM();
			std::ofstream(d / "big.iqm", std::ios::binary)
			    .write(reinterpret_cast<const char *>(iqm.data()), std::streamsize(iqm.size()));
			return d;
		}();
		return dir;
	}

	void BM_IQMLoadAndBuild(benchmark::State &state)
	{
		const size_t vertices = LoadAndBuild(state, IQMFolder(), "big.iqm", false);
		if (state.error_occurred()) return;
		CheckResult(state, vertices, size_t(5000), "vertices");
		ClearLoadedModels();
	}
	BENCHMARK(BM_IQMLoadAndBuild)->Unit(benchmark::kMillisecond);

	void BM_IQMAssimpImport(benchmark::State &state)
	{
		CheckResult(state, AssimpFaces(state, (IQMFolder() / "big.iqm").string()), 49u * 99u * 2u, "faces");
	}
	BENCHMARK(BM_IQMAssimpImport)->Unit(benchmark::kMillisecond);

	// The bones of the 100-joint chain: every joint moves from one call to the next (the frames
	// alternate), or none does (the same position again, from the cache).
	void Bones(benchmark::State &state, bool moving)
	{
		TDynArray<FString> files;
		files.Push(FString(IQMFolder().string().c_str()));
		if (!fileSystem.Initialize(files))
		{
			state.SkipWithError("the folder did not mount");
			return;
		}
		ClearLoadedModels();
		const int index = FindModel(nullptr, "big.iqm");
		if (index < 0)
		{
			state.SkipWithError("the model did not load");
			return;
		}
		FModel *model = LoadedModels[unsigned(index)];
		auto *cache = new DBoneComponents;
		unsigned count = 0;
		int frame = 0;
		for (auto _ : state)
		{
			if (moving) frame = (frame + 1) % 299;
			const TDynArray<FMatrix4> bones =
			    model->CalculateBones(frame, frame + 1, 0.5f, nullptr, cache, 0);
			count = bones.Size();
			benchmark::DoNotOptimize(bones.Data());
		}
		CheckResult(state, count, 100u, "bones");
		cache->Destroy();
		ClearLoadedModels();
	}
	void BM_IQMBonesEveryJointMoving(benchmark::State &state)
	{
		Bones(state, true);
	}
	BENCHMARK(BM_IQMBonesEveryJointMoving)->Unit(benchmark::kMicrosecond);
	void BM_IQMBonesNoJointMoving(benchmark::State &state)
	{
		Bones(state, false);
	}
	BENCHMARK(BM_IQMBonesNoJointMoving)->Unit(benchmark::kMicrosecond);
} // namespace
