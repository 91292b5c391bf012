// The DMD and Quake II readers over files the writers make: vertices, texture coordinates,
// normals and draw calls against what was written (after the axis exchange), the normals of a
// Quake II file worked out of its shape whichever way its faces wind, assimp reading the same
// positions, the refusals of files that point outside themselves, and (with the Quake III
// reader) frames written to a buffer on demand equal to those of a buffer filled at the build.
#include <gtest/gtest.h>

#include <assimp/cimport.h>
#include <assimp/scene.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "framework/filesystem/filesystem.h"
#include "framework/models/md2model.h"
#include "framework/models/md3model.h"
#include "framework/models/model.h"
#include "presentation/gamemodels/modellist.h"
#include "framework/textures/gametexture.h"
#include "framework/utility/printf.h"
#include "modelrecording.h"
#include "modelfilefixture.h"
#include "modelwriters.h"
#include "testfiles.h"

using namespace modelwriters;

namespace
{
	using modeltest::Printed;

	class MD2ModelTest : public modeltest::ModelFileFixture
	{
	protected:
		void Mount(const std::vector<std::pair<std::string, std::vector<uint8_t>>> &files)
		{
			MountFiles(files, false);
		}
	};

	// An octahedron around the origin: vertex 2k is +100 along the file's axis k, 2k+1 is -100.
	// Its eight faces wind counter-clockwise seen from outside, or the other way round.
	MD2Mesh Octahedron(bool reversed, int numFrames)
	{
		MD2Mesh mesh;
		mesh.skins = {"models/skin.png"};
		mesh.texCoords = {{0, 0}, {64, 0}, {32, 32}, {16, 8}};
		for (int sx = 0; sx < 2; sx++)
			for (int sy = 0; sy < 2; sy++)
				for (int sz = 0; sz < 2; sz++)
				{
					uint16_t a = uint16_t(sx), b = uint16_t(2 + sy), c = uint16_t(4 + sz);
					// Each minus sign mirrors the face: an odd number of them turns its winding.
					if (((sx + sy + sz) % 2 == 1) != reversed) std::swap(b, c);
					mesh.triangles.push_back({{a, b, c}, {uint16_t(sx), 2, uint16_t(3 * sz)}});
				}
		for (int f = 0; f < numFrames; f++)
		{
			MD2Frame frame;
			frame.name = "frame" + std::to_string(f);
			frame.scale[0] = frame.scale[1] = frame.scale[2] = 0.5f;
			frame.translate[0] = -64 + 10.f * f;
			frame.translate[1] = -64;
			frame.translate[2] = -64 - 3.f * f;
			for (int k = 0; k < 3; k++)
				for (int sign = 0; sign < 2; sign++)
				{
					MD2Vertex v{{128, 128, 128}, uint16_t(7 * k)};
					v.position[k] = uint8_t(sign == 0 ? 228 : 28);
					frame.vertices.push_back(v);
				}
			mesh.frames.push_back(frame);
		}
		return mesh;
	}

	// The position the reader must give a written vertex: scaled, moved, the file's z up.
	std::array<float, 3> Expected(const MD2Frame &f, const MD2Vertex &v)
	{
		float p[3];
		for (int k = 0; k < 3; k++)
			p[k] = v.position[k] * f.scale[k] + f.translate[k];
		return {p[0], p[2], p[1]};
	}

	int Component(uint32_t packed, int k)
	{
		const int value = int((packed >> (10 * k)) & 0x3ff);
		return value >= 512 ? value - 1024 : value;
	}

	TEST_F(MD2ModelTest, AQuakeTwoModelFillsItsBufferAndDrawsAsWritten)
	{
		// The normals come out of the shape: each corner of the octahedron points along its own
		// axis, whichever way the file winds its faces.
		for (const bool reversed : {false, true})
		{
			const MD2Mesh mesh = Octahedron(reversed, 2);
			Mount({{"models/thing.md2", WriteMD2(mesh)}});
			ASSERT_EQ(Find("models/", "thing.md2"), 0) << Printed;
			FModel *model = LoadedModels[0];
			EXPECT_EQ(model->FindFrame("FRAME1"), 1);
			EXPECT_EQ(model->FindFrame("frame2"), -1);
			FRecordingModelRenderer renderer;
			model->BuildVertexBuffer(&renderer);
			model->BuildVertexBuffer(&renderer);
			ASSERT_EQ(renderer.Made, 1);
			const FRecordingVertexBuffer &buffer = *renderer.Last;
			EXPECT_FALSE(buffer.HasIndex);
			EXPECT_FALSE(buffer.SingleFrame);
			ASSERT_EQ(buffer.Vertices.size(), 2u * 8 * 3);
			size_t at = 0;
			for (const MD2Frame &f : mesh.frames)
				for (const MD2Triangle &t : mesh.triangles)
					for (int corner = 0; corner < 3; corner++, at++)
					{
						const FModelVertex &v = buffer.Vertices[at];
						const std::array<float, 3> p = Expected(f, f.vertices[t.vertex[corner]]);
						EXPECT_EQ(v.x, p[0]) << at;
						EXPECT_EQ(v.y, p[1]) << at;
						EXPECT_EQ(v.z, p[2]) << at;
						EXPECT_EQ(v.w, -1.f);
						EXPECT_EQ(v.u, mesh.texCoords[t.texCoord[corner]][0] / 64.f) << at;
						EXPECT_EQ(v.v, mesh.texCoords[t.texCoord[corner]][1] / 32.f) << at;
						// Vertex 2k + s lies on the file's axis k, the engine's axis (0, 2, 1)[k].
						static const int engineAxis[3] = {0, 2, 1};
						const int axis = engineAxis[t.vertex[corner] / 2];
						const int sign = t.vertex[corner] % 2 == 0 ? 1 : -1;
						for (int k = 0; k < 3; k++)
							EXPECT_EQ(Component(v.normal, k), k != axis  ? 0
							                                  : sign > 0 ? 511
							                                             : -512)
							    << "reversed " << reversed << " vertex " << at << " component " << k;
					}
			FGameTexture skin(nullptr, "SKIN");
			const TDynArray<FMatrix4> bones;
			model->RenderFrame(&renderer, &skin, 1, 0, 0.25, FTranslationHandle(7), nullptr, bones, -1);
			EXPECT_EQ(renderer.Calls, (std::vector<std::string>{"SetFrameFraction 0.25", "BindSkin 7",
			                                                    "SelectFrames 24 0 24 -1",
			                                                    "DrawVertices 0 24", "SetFrameFraction 0"}));
			// Frames outside the model, and a skin that resolves to nothing, draw nothing.
			renderer.Calls.clear();
			model->RenderFrame(&renderer, &skin, 2, 0, 0, FTranslationHandle(), nullptr, bones, -1);
			model->RenderFrame(&renderer, &skin, 0, -1, 0, FTranslationHandle(), nullptr, bones, -1);
			model->RenderFrame(&renderer, nullptr, 0, 1, 0, FTranslationHandle(), nullptr, bones, -1);
			EXPECT_TRUE(renderer.Calls.empty());
		}
	}

	TEST_F(MD2ModelTest, AOneFrameModelGetsASingleFrameBufferAndDrawsThatFrame)
	{
		Mount({{"one.md2", WriteMD2(Octahedron(false, 1))}});
		ASSERT_EQ(Find(nullptr, "one.md2"), 0) << Printed;
		FRecordingModelRenderer renderer;
		LoadedModels[0]->BuildVertexBuffer(&renderer);
		EXPECT_TRUE(renderer.Last->SingleFrame);
		FGameTexture skin(nullptr, "SKIN");
		LoadedModels[0]->RenderFrame(&renderer, &skin, 0, 0, 0.5, FTranslationHandle(), nullptr, {}, -1);
		EXPECT_EQ(renderer.Calls,
		          (std::vector<std::string>{"SetFrameFraction 0.5", "BindSkin 0", "SelectFrames 0 0 24 -1",
		                                    "DrawVertices 0 24", "SetFrameFraction 0"}));
	}

	TEST_F(MD2ModelTest, AssimpReadsTheWrittenQuakeTwoModelsPositions)
	{
		const MD2Mesh mesh = Octahedron(false, 2);
		const std::vector<uint8_t> file = WriteMD2(mesh);
		Mount({{"thing.md2", file}});
		ASSERT_EQ(Find(nullptr, "thing.md2"), 0) << Printed;
		FRecordingModelRenderer renderer;
		LoadedModels[0]->BuildVertexBuffer(&renderer);
		const std::vector<FModelVertex> &ours = renderer.Last->Vertices;

		// Assimp refuses a file whose frames end at its last byte (which the reader takes, as the
		// format allows it); four bytes more satisfy it.
		std::vector<uint8_t> padded = file;
		padded.resize(padded.size() + 4);
		const std::string path = dirs.back()->File("assimp/thing.md2", padded);
		const aiScene *scene = aiImportFile(path.c_str(), 0);
		ASSERT_NE(scene, nullptr) << aiGetErrorString();
		ASSERT_EQ(scene->mNumMeshes, 1u);
		const aiMesh *mesh0 = scene->mMeshes[0];
		// Assimp reads the first frame, a vertex for each corner, in the file's axes and corners
		// of its own order: the two lists of positions must be the same once sorted.
		ASSERT_EQ(mesh0->mNumVertices, 24u);
		std::vector<std::array<float, 3>> theirs, mine;
		for (unsigned k = 0; k < mesh0->mNumVertices; k++)
		{
			theirs.push_back({mesh0->mVertices[k].x, mesh0->mVertices[k].y, mesh0->mVertices[k].z});
			mine.push_back({ours[k].x, ours[k].z, ours[k].y});
		}
		std::sort(theirs.begin(), theirs.end());
		std::sort(mine.begin(), mine.end());
		for (size_t k = 0; k < mine.size(); k++)
			for (int c = 0; c < 3; c++)
				EXPECT_NEAR(theirs[k][size_t(c)], mine[k][size_t(c)], 1e-4) << k << " " << c;
		aiReleaseImport(scene);
	}

	TEST_F(MD2ModelTest, ADMDModelDecodesItsPackedNormalsAndKeepsItsLastInfoChunk)
	{
		MD2Mesh mesh = Octahedron(false, 2);
		for (MD2Frame &f : mesh.frames)
			for (size_t j = 0; j < f.vertices.size(); j++)
				f.vertices[j].normal = uint16_t((j * 37 + 5) % 512 | ((j * 23) % 128) << 9);
		// The first info chunk describes an empty model; the second is the model.
		Mount({{"thing.dmd", WriteDMD(mesh, 2)}});
		ASSERT_EQ(Find(nullptr, "thing.dmd"), 0) << Printed;
		auto *model = dynamic_cast<FDMDModel *>(LoadedModels[0]);
		ASSERT_NE(model, nullptr);
		EXPECT_EQ(model->frames.Size(), 2u);
		FRecordingModelRenderer renderer;
		model->BuildVertexBuffer(&renderer);
		const FRecordingVertexBuffer &buffer = *renderer.Last;
		ASSERT_EQ(buffer.Vertices.size(), 48u);
		size_t at = 0;
		for (const MD2Frame &f : mesh.frames)
			for (const MD2Triangle &t : mesh.triangles)
				for (int corner = 0; corner < 3; corner++, at++)
				{
					const FModelVertex &v = buffer.Vertices[at];
					const MD2Vertex &w = f.vertices[t.vertex[corner]];
					const std::array<float, 3> p = Expected(f, w);
					EXPECT_EQ(v.x, p[0]);
					EXPECT_EQ(v.y, p[1]);
					EXPECT_EQ(v.z, p[2]);
					// Yaw in the low nine bits, pitch from -90 to +90 degrees in the high seven.
					const double yaw = (w.normal & 511) / 512.0 * 2 * M_PI;
					const double pitch = ((w.normal >> 9) / 127.0 - 0.5) * M_PI;
					const double n[3] = {cos(pitch) * cos(yaw), sin(pitch), cos(pitch) * sin(yaw)};
					for (int k = 0; k < 3; k++)
						EXPECT_NEAR(Component(v.normal, k), std::clamp(n[k] * 512, -512.0, 511.0), 1.01)
						    << at << " " << k;
				}
	}

	// Overwrites the 32-bit field at `at`.
	std::vector<uint8_t> With(std::vector<uint8_t> file, size_t at, int32_t value)
	{
		for (int i = 0; i < 4; i++)
			file[at + i] = uint8_t(uint32_t(value) >> (8 * i));
		return file;
	}

	TEST_F(MD2ModelTest, FilesThatPointOutsideThemselvesAreRefused)
	{
		const std::vector<uint8_t> md2 = WriteMD2(Octahedron(false, 2));
		std::vector<uint8_t> cut = md2;
		cut.pop_back();
		const std::vector<uint8_t> dmd = WriteDMD(Octahedron(false, 2));
		std::vector<uint8_t> noInfo = dmd;
		noInfo.resize(12);
		const size_t info = 20, triangles = 68 + 64 + 16;
		struct Case
		{
			const char *what, *name;
			std::vector<uint8_t> file;
			const char *printed; // null when the file loads
		};
		const char *const outside = "LoadModel: Model 'models/bad.md2' points outside its file\n";
		const char *const dmdOutside = "LoadModel: Model 'models/bad.dmd' points outside its file\n";
		const Case cases[] = {
		    {"frames ending at the file's end", "bad.md2", md2, nullptr},
		    {"one byte short", "bad.md2", cut, "LoadModel: Model 'models/' file too short\n"},
		    {"a header cut short", "bad.md2", std::vector<uint8_t>(md2.begin(), md2.begin() + 40),
		     "LoadModel: Model 'models/' file too short\n"},
		    {"no GL commands", "bad.md2", With(md2, 36, 0),
		     "LoadModel: Model 'models/' invalid NumGLCommands\n"},
		    {"a triangle naming vertex 6 of 6", "bad.md2", With(md2, triangles, 6), outside},
		    {"a triangle naming texture coordinate 4 of 4", "bad.md2", With(md2, triangles + 6, 4), outside},
		    {"negative skins", "bad.md2", With(md2, 20, -1), outside},
		    {"skins past the end", "bad.md2", With(md2, 44, int32_t(md2.size())), outside},
		    {"triangles past the end", "bad.md2", With(md2, 32, 1 << 20), outside},
		    {"frames too small for their vertices", "bad.md2", With(With(md2, 16, 39), 40, 1), outside},
		    {"no skin width", "bad.md2", With(md2, 8, 0),
		     "LoadModel: Model 'models/bad.md2' has no skin size\n"},
		    {"a DMD with no info chunk", "bad.dmd", noInfo, nullptr},
		    {"a DMD chunk longer than the file", "bad.dmd", With(dmd, 16, 1 << 20), dmdOutside},
		    {"a DMD of five levels of detail", "bad.dmd", With(dmd, info + 28, 5), dmdOutside},
		    {"a DMD frame table past the end", "bad.dmd", With(dmd, info + 40, 1 << 24), dmdOutside},
		};
		for (const Case &c : cases)
		{
			Mount({{"models/" + std::string(c.name), c.file}});
			const int index = Find("models/", c.name);
			if (c.printed == nullptr)
			{
				EXPECT_EQ(index, 0) << c.what << ": " << Printed;
				continue;
			}
			EXPECT_EQ(index, -1) << c.what;
			EXPECT_EQ(Printed, c.printed) << c.what;
			EXPECT_EQ(LoadedModels.Size(), 0u) << c.what;
		}
	}

	TEST_F(MD2ModelTest, CountsAskingForGigabytesOfVerticesAreRefused)
	{
		// 100,000 triangles (1.2 MB) in 56 frames of one vertex would be 16.8 million vertices.
		MD2Mesh mesh;
		mesh.texCoords = {{0, 0}};
		mesh.triangles.assign(100000, MD2Triangle{{0, 0, 0}, {0, 0, 0}});
		for (int f = 0; f < 56; f++)
			mesh.frames.push_back(MD2Frame{"f", {1, 1, 1}, {0, 0, 0}, {MD2Vertex{{1, 2, 3}, 0}}});
		Mount({{"big.md2", WriteMD2(mesh)}});
		EXPECT_EQ(Find(nullptr, "big.md2"), -1);
		EXPECT_EQ(Printed, "LoadModel: Model 'big.md2' is too large\n");
		mesh.frames.resize(55);
		Mount({{"big.md2", WriteMD2(mesh)}});
		EXPECT_EQ(Find(nullptr, "big.md2"), 0) << Printed;
	}
	// A wavy grid of 6 x 5 vertices (40 triangles) in seven frames, as a Quake II, a DMD and a
	// Quake III file (the last in two surfaces, the second of three frame vertices of its own).
	MD2Mesh WavyGrid()
	{
		MD2Mesh mesh;
		mesh.skins = {"skin.png"};
		constexpr int w = 6, h = 5;
		for (int i = 0; i < w * h; i++)
			mesh.texCoords.push_back({int16_t(i % w * 11), int16_t(i / w * 7)});
		for (int y = 0; y + 1 < h; y++)
			for (int x = 0; x + 1 < w; x++)
			{
				const auto a = uint16_t(y * w + x), b = uint16_t(a + 1), c = uint16_t(a + w),
				           d = uint16_t(a + w + 1);
				mesh.triangles.push_back({{a, b, c}, {a, b, c}});
				mesh.triangles.push_back({{b, d, c}, {b, d, c}});
			}
		for (int f = 0; f < 7; f++)
		{
			MD2Frame frame{"f" + std::to_string(f), {0.5f, 0.75f, 0.25f}, {-3.f * f, 1, 2}, {}};
			for (int i = 0; i < w * h; i++)
				frame.vertices.push_back(
				    {{uint8_t(i % w * 40), uint8_t(i / w * 50), uint8_t((i * 7 + f * 13) % 90)},
				     uint16_t((i * 37 + f * 101) % 65536)});
			mesh.frames.push_back(frame);
		}
		return mesh;
	}

	std::vector<uint8_t> WavyMD3()
	{
		const MD2Mesh mesh = WavyGrid();
		MD3Surface grid, extra;
		grid.shaders = {"skin.png"};
		extra.shaders = {"skin.png"};
		for (const MD2Triangle &t : mesh.triangles)
			grid.triangles.insert(grid.triangles.end(), {t.vertex[0], t.vertex[1], t.vertex[2]});
		for (const auto &st : mesh.texCoords)
			grid.st.insert(grid.st.end(), {st[0] / 64.f, st[1] / 32.f});
		extra.triangles = {0, 2, 1};
		extra.st = {0.5f, 0, 1, 0.25f, 0, 1};
		std::vector<std::string> names;
		for (const MD2Frame &f : mesh.frames)
		{
			names.push_back(f.name);
			for (const MD2Vertex &v : f.vertices)
				grid.vertices.push_back({int16_t(v.position[0] * 9 - 700), int16_t(v.position[1] * 5),
				                         int16_t(v.position[2] * 3), v.normal});
			for (int i = 0; i < 3; i++)
				extra.vertices.push_back({int16_t(100 * i), int16_t(-50 * i + int(names.size())), int16_t(9),
				                          uint16_t(i * 4099 + names.size() * 77)});
		}
		return WriteMD3(names, {grid, extra});
	}

	TEST_F(MD2ModelTest, FramesWrittenOnDemandEqualTheFramesOfABufferFilledAtTheBuild)
	{
		const MD2Mesh mesh = WavyGrid();
		const std::pair<const char *, std::vector<uint8_t>> files[] = {
		    {"wavy.md2", WriteMD2(mesh)}, {"wavy.dmd", WriteDMD(mesh)}, {"wavy.md3", WavyMD3()}};
		for (const auto &[name, file] : files)
		{
			SCOPED_TRACE(name);
			Mount({{name, file}});
			ASSERT_EQ(Find(nullptr, name), 0) << Printed;
			FModel *model = LoadedModels[0];
			FGameTexture skin(nullptr, "SKIN");
			const TDynArray<FMatrix4> bones;
			// Each frame drawn at least once, out of order, each towards another frame.
			const auto drawEveryFrame = [&](FRecordingModelRenderer &renderer)
			{
				for (const int f : {3, 0, 6, 1, 5, 2, 4, 3})
					model->RenderFrame(&renderer, &skin, f, (f * 3 + 1) % 7, 0.5, FTranslationHandle(),
					                   nullptr, bones, -1);
			};
			FRecordingModelRenderer eager;
			model->BuildVertexBuffer(&eager);
			drawEveryFrame(eager);
			const std::vector<FModelVertex> all = eager.Last->Vertices;
			ASSERT_EQ(all.size() % 7, 0u);
			EXPECT_TRUE(eager.Last->Writes.empty());
			const std::vector<uint32_t> indices = eager.Last->Indices;
			model->DestroyVertexBuffers();

			FRecordingModelRenderer lazy;
			lazy.FramesOnDemand = true;
			model->BuildVertexBuffer(&lazy);
			const FRecordingVertexBuffer &buffer = *lazy.Last;
			EXPECT_EQ(buffer.Reserved, all.size());
			EXPECT_TRUE(buffer.Vertices.empty() && buffer.Writes.empty()) << "no frame unpacked at the build";
			EXPECT_EQ(buffer.Indices, indices);
			drawEveryFrame(lazy);
			EXPECT_EQ(lazy.Calls, eager.Calls);
			// Every vertex written exactly once, with the bits the filled buffer holds.
			std::vector<int> times(all.size(), 0);
			for (const auto &[first, count] : buffer.Writes)
			{
				ASSERT_LE(first + count, all.size());
				EXPECT_EQ(memcmp(&buffer.Room[first], &all[first], count * sizeof(FModelVertex)), 0)
				    << "the block at " << first;
				for (size_t k = 0; k < count; k++)
					times[first + k]++;
			}
			EXPECT_EQ(std::count(times.begin(), times.end(), 1), ptrdiff_t(all.size()));

			// A buffer made again (as after the precache released it) is written again.
			model->DestroyVertexBuffers();
			model->BuildVertexBuffer(&lazy);
			model->RenderFrame(&lazy, &skin, 5, 5, 0, FTranslationHandle(), nullptr, bones, -1);
			ASSERT_FALSE(lazy.Last->Writes.empty());
			for (const auto &[first, count] : lazy.Last->Writes)
				EXPECT_EQ(memcmp(&lazy.Last->Room[first], &all[first], count * sizeof(FModelVertex)), 0);
		}
	}
} // namespace
