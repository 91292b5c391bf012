// Voxel models over KVX files the writer makes: the faces the visibility bits show (a run of one
// colour on a side one face), shared corners, the draw calls, the palette picture, and the files
// FindModel takes as voxels when no other format claims them.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "framework/filesystem/filesystem.h"
#include "framework/models/model.h"
#include "presentation/gamemodels/modellist.h"
#include "presentation/gamemodels/voxelmodel.h"
#include "framework/textures/gametexture.h"
#include "framework/textures/texturemanager.h"
#include "framework/utility/printf.h"
#include "simulation/gamedata/actors/voxeldefs.h"
#include "modelrecording.h"
#include "modelfilefixture.h"
#include "modelwriters.h"
#include "testfiles.h"

using namespace modelwriters;

namespace
{
	using modeltest::Printed;

	class VoxelModelTest : public modeltest::ModelFileFixture
	{
	protected:
		void Mount(const std::vector<std::pair<std::string, std::vector<uint8_t>>> &files)
		{
			MountFiles(files, true);
		}
		int Find(const char *name) { return ModelFileFixture::Find(nullptr, name); }
	};

	// A face as the test reads it back: its four corners (grid points, before the pivot) in the
	// writer's order and the palette colour its texture coordinates pick.
	struct Face
	{
		std::array<std::array<int, 3>, 4> corners;
		int colour;
		bool operator<(const Face &o) const
		{
			return corners != o.corners ? corners < o.corners : colour < o.colour;
		}
		bool operator==(const Face &o) const { return corners == o.corners && colour == o.colour; }
	};

	// The faces in the buffer: corners 1 and 2 along one edge, 3 and 4 along the opposite one,
	// as the triangles (1, 2, 3) and (2, 4, 3) that cover the square once; positions turned back
	// into grid points with the level's pivot (px, py, pz).
	std::vector<Face> FacesOf(const FRecordingVertexBuffer &buffer, int px, int py, int pz)
	{
		std::vector<Face> faces;
		for (size_t i = 0; i + 6 <= buffer.Indices.size(); i += 6)
		{
			EXPECT_EQ(buffer.Indices[i + 3], buffer.Indices[i + 1]) << i;
			EXPECT_EQ(buffer.Indices[i + 5], buffer.Indices[i + 2]) << i;
			const uint32_t order[4] = {buffer.Indices[i], buffer.Indices[i + 1], buffer.Indices[i + 2],
			                           buffer.Indices[i + 4]};
			Face f{};
			for (int c = 0; c < 4; c++)
			{
				const FModelVertex &v = buffer.Vertices[order[c]];
				f.corners[size_t(c)] = {int(v.x) + px, py - int(v.z), pz - int(v.y)};
			}
			const FModelVertex &v = buffer.Vertices[order[0]];
			f.colour = int(v.u * 16) + 16 * int(v.v * 16);
			faces.push_back(f);
		}
		return faces;
	}

	TEST_F(VoxelModelTest, ASideOfTwoColoursIsTwoFacesAndTopAndBottomTakeTheEndColours)
	{
		// One cell at (0, 0): cubes 2, 3, 4 from the top in colours 7, 7, 9, showing the x- side,
		// the top and the bottom. Pivot (0, 0, 8) cells.
		KVXLevel level;
		level.sizeZ = 8;
		level.pivot[2] = 8 * 256;
		level.cells = {{KVXSlab{2, 0x01 | 0x10 | 0x20, {7, 7, 9}}}};
		Mount({{"thing.kvx", WriteKVX({level}, {})}});
		const int index = Find("thing.kvx");
		ASSERT_GE(index, 0) << Printed;
		FModel *model = LoadedModels[unsigned(index)];
		FRecordingModelRenderer renderer;
		model->BuildVertexBuffer(&renderer);
		const FRecordingVertexBuffer &buffer = *renderer.Last;
		EXPECT_TRUE(buffer.HasIndex);
		EXPECT_TRUE(buffer.SingleFrame);
		std::vector<Face> faces = FacesOf(buffer, 0, 0, 8);
		const std::vector<Face> expected = {
		    {{{{0, 0, 2}, {1, 0, 2}, {0, 1, 2}, {1, 1, 2}}}, 7}, // top, in the slab's first colour
		    {{{{0, 0, 2}, {0, 1, 2}, {0, 0, 4}, {0, 1, 4}}}, 7}, // the run of 7s on the x- side
		    {{{{0, 0, 4}, {0, 1, 4}, {0, 0, 5}, {0, 1, 5}}}, 9}, // the last cube
		    {{{{1, 0, 5}, {0, 0, 5}, {1, 1, 5}, {0, 1, 5}}}, 9}, // bottom, in the last colour
		};
		ASSERT_EQ(faces.size(), expected.size());
		for (size_t i = 0; i < faces.size(); i++)
		{
			EXPECT_EQ(faces[i].corners, expected[i].corners) << i;
			EXPECT_EQ(faces[i].colour, expected[i].colour) << i;
		}
		// Position (x - pivot x, pivot z - z, pivot y - y), colour k at its pixel's centre.
		const FModelVertex &first = buffer.Vertices[buffer.Indices[0]];
		EXPECT_EQ(first.x, 0.f);
		EXPECT_EQ(first.y, 6.f);
		EXPECT_EQ(first.z, 0.f);
		EXPECT_EQ(first.u, 7.5f / 16);
		EXPECT_EQ(first.v, 0.5f / 16);
		EXPECT_EQ(first.w, -1.f);
		EXPECT_EQ(first.normal, 0u);

		FGameTexture skin(nullptr, "SKIN");
		model->RenderFrame(&renderer, &skin, 3, 5, 0.5, FTranslationHandle(4), nullptr, {}, -1);
		EXPECT_EQ(renderer.Calls, (std::vector<std::string>{"BindSkin clamp 4", "SelectFrames 0 0 0 -1",
		                                                    "DrawIndexed 24 0"}));
		EXPECT_EQ(model->FindFrame("anything"), 0);
		EXPECT_EQ(model->FindFrame("anything", true), -2);
		EXPECT_EQ(model->GetStretchFactor(1.2f), 1.2f);
	}

	TEST_F(VoxelModelTest, NeighbouringFacesOfOneColourShareTheirCorners)
	{
		KVXLevel level;
		level.sizeX = 2;
		level.sizeZ = 1;
		level.cells = {{KVXSlab{0, 0x10, {5}}}, {KVXSlab{0, 0x10, {5}}}};
		Mount({{"two.kvx", WriteKVX({level}, {})}});
		ASSERT_EQ(Find("two.kvx"), 0) << Printed;
		FRecordingModelRenderer renderer;
		LoadedModels[0]->BuildVertexBuffer(&renderer);
		EXPECT_EQ(renderer.Last->Indices.size(), 12u);
		EXPECT_EQ(renderer.Last->Vertices.size(), 6u);
		// Another colour at the same place is a vertex of its own.
		level.cells[1][0].colours = {6};
		Mount({{"two.kvx", WriteKVX({level}, {})}});
		ASSERT_EQ(Find("two.kvx"), 0) << Printed;
		FRecordingModelRenderer other;
		LoadedModels[0]->BuildVertexBuffer(&other);
		EXPECT_EQ(other.Last->Vertices.size(), 8u);
	}

	TEST_F(VoxelModelTest, TheModelsOwnPictureShowsThePaletteSixteenColoursARow)
	{
		KVXLevel level;
		level.cells = {{KVXSlab{0, 0x10, {1}}}};
		std::vector<uint8_t> palette(768);
		for (size_t i = 0; i < 768; i++)
			palette[i] = uint8_t((i * 7) % 64);
		Mount({{"pal.kvx", WriteKVX({level}, palette)}});
		ASSERT_EQ(Find("pal.kvx"), 0) << Printed;
		auto *model = dynamic_cast<FVoxelModel *>(LoadedModels[0]);
		ASSERT_NE(model, nullptr);
		if (TexMan.NumTextures() == 0) TexMan.AddGameTexture(new FGameTexture(nullptr, "-"), false);
		FRecordingModelRenderer renderer;
		model->BuildVertexBuffer(&renderer);
		// Without a skin of the caller's, the palette picture is bound.
		model->RenderFrame(&renderer, nullptr, 0, 0, 0, FTranslationHandle(), nullptr, {}, -1);
		const FTexHandle own = model->mPaletteTexture;
		ASSERT_GT(own.texnum, 0);
		ASSERT_EQ(renderer.Skins.size(), 1u);
		EXPECT_EQ(renderer.Skins[0], TexMan.GetGameTexture(own.texnum));
		FVoxelTexture picture(model->mSource);
		EXPECT_EQ(picture.Width, 16);
		EXPECT_EQ(picture.Height, 16);
		FPixelBuffer pixels(16, 16);
		picture.CopyPixels(pixels, 0);
		for (int i : {0, 1, 17, 200, 255})
		{
			const auto widen = [](int c) { return (c << 2) | (c >> 4); };
			const uint32_t want = 0xff000000u | uint32_t(widen(palette[size_t(3 * i)])) << 16 |
			                      uint32_t(widen(palette[size_t(3 * i + 1)])) << 8 |
			                      uint32_t(widen(palette[size_t(3 * i + 2)]));
			EXPECT_EQ(pixels.Pixels[size_t(i)], want) << i; // (i % 16, i / 16) of a row-major picture
		}
		uint8_t hits[4096] = {};
		model->AddSkins(hits, nullptr);
		EXPECT_EQ(hits[own.texnum], 2);
	}

	// Start-up maps every voxel to the game palette for the software renderer before the models
	// are made; the model still takes the file's own colours and palette.
	TEST_F(VoxelModelTest, AVoxelMappedToTheGamePaletteKeepsItsOwnColoursAsAModel)
	{
		KVXLevel level;
		level.cells = {{KVXSlab{0, 0x10, {1}}}};
		std::vector<uint8_t> palette(768);
		for (size_t i = 0; i < 768; i++)
			palette[i] = uint8_t((i * 7) % 64);
		Mount({{"own.kvx", WriteKVX({level}, palette)}});
		ASSERT_EQ(Find("own.kvx"), 0) << Printed;
		auto *model = dynamic_cast<FVoxelModel *>(LoadedModels[0]);
		ASSERT_NE(model, nullptr);
		const uint32_t game[256] = {};
		model->mSource->MapToGamePalette(game, [](int, int, int) { return 200; });
		FRecordingModelRenderer renderer;
		model->BuildVertexBuffer(&renderer);
		const FRecordingVertexBuffer &buffer = *renderer.Last;
		ASSERT_FALSE(buffer.Indices.empty());
		EXPECT_EQ(buffer.Vertices[buffer.Indices[0]].u, 1.5f / 16) << "the file's colour 1, not entry 200";
		FVoxelTexture picture(model->mSource);
		FPixelBuffer pixels(16, 16);
		picture.CopyPixels(pixels, 0);
		const auto widen = [](int c) { return (c << 2) | (c >> 4); };
		EXPECT_EQ(pixels.Pixels[1], 0xff000000u | uint32_t(widen(palette[3])) << 16 |
		                                uint32_t(widen(palette[4])) << 8 | uint32_t(widen(palette[5])));
	}

	TEST_F(VoxelModelTest, FilesNoOtherFormatClaimsAreReadAsVoxels)
	{
		KVXLevel level;
		level.cells = {{KVXSlab{0, 0x3f, {3}}}};
		const std::vector<uint8_t> kvx = WriteKVX({level}, {});
		KVXLevel empty; // a level of no slabs: nothing to draw
		empty.cells = {{}};
		struct Case
		{
			const char *what, *name;
			std::vector<uint8_t> file;
			bool loads;
		};
		const Case cases[] = {
		    {"one level and the palette", "one.kvx", kvx, true},
		    {"a voxel of another name", "thing.bin", kvx, true},
		    {"a UE1 data file without its partner", "thing_d.3d", kvx, true},
		    {"772 bytes", "short.kvx", std::vector<uint8_t>(772, 1), false},
		    {"one byte more than the palette", "cut.kvx", std::vector<uint8_t>(kvx.begin() + 1, kvx.end()),
		     false},
		    {"a level without slabs", "empty.kvx", WriteKVX({empty}, {}), false},
		};
		for (const Case &c : cases)
		{
			Mount({{c.name, c.file}});
			const int index = Find(c.name);
			if (c.loads)
			{
				ASSERT_GE(index, 0) << c.what << ": " << Printed;
				auto *model = dynamic_cast<FVoxelModel *>(LoadedModels[unsigned(index)]);
				ASSERT_NE(model, nullptr) << c.what;
				EXPECT_EQ(model->mSource->NumMips, 1) << c.what;
				FRecordingModelRenderer renderer;
				model->BuildVertexBuffer(&renderer);
				EXPECT_EQ(renderer.Last->Indices.size(), 36u) << c.what << ": a cube of six faces";
				continue;
			}
			EXPECT_EQ(index, -1) << c.what;
			EXPECT_EQ(Printed, "LoadModel: Unknown model format in '" + std::string(c.name) + "'\n")
			    << c.what;
		}
	}
} // namespace
