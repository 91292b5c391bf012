// The LIGHTMAP lump as written from a mesh's tiles and read back by the map loader, and the map
// WAD rewrite: where the lump goes, replacing and deleting it, damaged directories, and a write
// that fails part-way.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <unistd.h>

#include "framework/rendering/levelmesh.h"
#include "framework/utility/engineerrors.h"
#include "presentation/lightmaps/lightmapfile.h"
#include "simulation/maploading/lightmaplump.h"

namespace
{
	// Builds small fixtures with known contents and checks the lump and WAD functions against
	// sizes and bytes worked out by hand. TiledMesh goes through BuildLightmapLumpData,
	// CompressLightmapLump and ReadLightmapLump, and the texels that come out are compared with
	// those TiledMesh::Texel finds in the atlas. TestWad puts a real file in the temporary
	// directory for ReadMapWad and WriteMapWad to work on, so the tests see what reached the disk.
	// FailingWriter keeps its state in statics, so its budget has to be set before the write that
	// uses it.
	uint32_t Long(const uint8_t *p)
	{
		return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
	}

	// A mesh with two static tiles on page 0 and one dynamic tile on the page after the atlas.
	struct TiledMesh
	{
		LevelMesh Mesh;

		TiledMesh()
		{
			Mesh.AtlasPageSize = 16;
			Mesh.AtlasPageCount = 1;
			AddTile(1, 7, -1, 2, 1, 3, 2, 0);
			AddTile(5, 11, 4, 0, 6, 2, 3, 0);
			AddTile(1, 9, -1, 0, 0, 4, 4, 1); // dynamic: not stored
			// Two pages of 16 x 16 texels with four 16-bit channels: the one atlas page and the
			// dynamic tile's page after it.
			Mesh.AtlasPixels.Resize(16 * 16 * 4 * 2);
			// The 2048 values run from 1 to 14330, so none repeats, none overflows 16 bits and
			// none is 0. A texel read from the wrong place therefore cannot match by chance.
			for (unsigned i = 0; i < Mesh.AtlasPixels.Size(); i++)
				Mesh.AtlasPixels[i] = uint16_t(i * 7 + 1);
		}

		void AddTile(int type, int index, int control, int x, int y, int w, int h, int page)
		{
			AtlasTile tile;
			tile.Binding = {type, index, control};
			tile.X = x;
			tile.Y = y;
			tile.Width = w;
			tile.Height = h;
			tile.AtlasPage = page;
			// The origin depends on the index, so two tiles with swapped transforms would show up.
			tile.Transform.Origin = FVector3(float(index), -8.0f, 16.0f);
			tile.Transform.AxisU = FVector3(0.125f, 0.0f, 0.0f);
			tile.Transform.AxisV = FVector3(0.0f, 0.125f, 0.0f);
			Mesh.Tiles.Push(tile);
		}

		// Pages lie one below the other in a single array of rows 16 texels wide. The first tile's
		// corner at (2, 1) on page 0 is element (1 * 16 + 2) * 4 = 72, which holds 72 * 7 + 1 =
		// 505.
		uint16_t Texel(const AtlasTile &tile, int x, int y, int channel) const
		{
			return Mesh
			    .AtlasPixels[size_t(((tile.AtlasPage * 16 + tile.Y + y) * 16 + tile.X + x) * 4 + channel)];
		}
	};

	struct TestWad
	{
		std::filesystem::path Path;

		TestWad(const std::vector<std::pair<std::string, std::string>> &lumps, const char *name)
		{
			// The name keeps two WADs of one test apart, and the process id keeps test processes
			// running side by side off each other's files.
			Path = std::filesystem::temp_directory_path() /
			       (std::string("tarvex_lightmapfile_") + name + "_" + std::to_string(getpid()) + ".wad");
			std::vector<uint8_t> data, directory;
			auto put = [](std::vector<uint8_t> &out, uint32_t v) {
				out.insert(out.end(), {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)});
			};
			for (const auto &[lumpName, contents] : lumps)
			{
				// The offset is taken before the contents are appended, so it is where this lump
				// starts. The 12 is the file header, which comes before all lump data.
				put(directory, uint32_t(12 + data.size()));
				put(directory, uint32_t(contents.size()));
				// The zeroed buffer pads short names to the fixed eight bytes, making every
				// directory entry 4 + 4 + 8 = 16 bytes long.
				char padded[8] = {};
				std::memcpy(padded, lumpName.data(), std::min<size_t>(8, lumpName.size()));
				directory.insert(directory.end(), padded, padded + 8);
				data.insert(data.end(), contents.begin(), contents.end());
			}
			std::vector<uint8_t> file = {'P', 'W', 'A', 'D'};
			put(file, uint32_t(lumps.size()));
			// The directory follows the data, so its offset is the header plus all lump contents.
			put(file, uint32_t(12 + data.size()));
			file.insert(file.end(), data.begin(), data.end());
			file.insert(file.end(), directory.begin(), directory.end());
			Write(file);
		}
		~TestWad()
		{
			// The error_code overload reports failure without throwing; an exception leaving a
			// destructor would end the test program.
			std::error_code error;
			std::filesystem::remove(Path, error);
		}

		void Write(const std::vector<uint8_t> &bytes) const
		{
			// Opening for output truncates the file, so shorter bytes leave no tail of the old
			// ones. The temporary stream is closed at the end of the statement, and the file is
			// complete when this returns.
			std::ofstream(Path, std::ios::binary)
			    .write(reinterpret_cast<const char *>(bytes.data()), std::streamsize(bytes.size()));
		}
		std::vector<uint8_t> Bytes() const
		{
			std::ifstream in(Path, std::ios::binary);
			return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
		}
		std::vector<std::string> Names() const
		{
			std::vector<std::string> names;
			// Eight characters is the longest lump name, and LIGHTMAP fills all of them, so the
			// length is capped and not left to a terminator.
			for (const MapWadLump &lump : ReadMapWad(Path.string()))
				names.emplace_back(lump.Name, strnlen(lump.Name, 8));
			return names;
		}
	};

	// Turns a CRecoverableError into its text so that a test can compare it. Other exception types
	// pass through to the caller.
	std::string RecoverableMessage(const std::function<void()> &fn)
	{
		try
		{
			fn();
		}
		catch (const CRecoverableError &error)
		{
			return error.what();
		}
		return "";
	}

	// Writes the first `Budget` bytes it is given and then fails, as a full disk does.
	class FailingWriter : public FileSys::FileWriter
	{
	public:
		// Static because the test hands over only Open and never holds the writer itself. Every
		// write uses the budget up, so a test sets it afresh.
		static inline size_t Budget = 0;
		static inline std::string OpenedPath;
		static FileSys::FileWriter *Open(const char *path)
		{
			OpenedPath = path;
			auto *writer = new FailingWriter;
			writer->OpenDirect(path);
			return writer;
		}
		size_t Write(const void *buffer, size_t n) override
		{
			// With 2000 left, a request for 5000 bytes passes on 2000 and leaves a budget of 0,
			// and later requests pass on nothing.
			const size_t now = std::min(n, Budget);
			Budget -= now;
			return FileSys::FileWriter::Write(buffer, now);
		}
	};
} // namespace

TEST(LightmapLump, WrittenStaticTilesReadBackWithTheirTexels)
{
	TiledMesh tiled;
	const std::vector<uint8_t> data = BuildLightmapLumpData(tiled.Mesh);
	// Only the two static tiles count: 6 + 6 = 12 texels. At three 16-bit channels each, the lump
	// is 12 + 112 + 72 = 196 bytes.
	const size_t texels = 3 * 2 + 2 * 3;
	ASSERT_EQ(data.size(), 12 + 56 * 2 + 6 * texels);
	EXPECT_EQ(Long(data.data()), 3u);
	EXPECT_EQ(Long(data.data() + 4), 2u);
	EXPECT_EQ(Long(data.data() + 8), texels);

	const std::vector<uint8_t> lump = CompressLightmapLump(data);
	ASSERT_GE(lump.size(), 2u);
	EXPECT_EQ(lump[0], 0x78); // a zlib header
	LightmapLumpData read;
	ASSERT_TRUE(ReadLightmapLump(lump.data(), lump.size(), read));
	ASSERT_EQ(read.Tiles.Size(), 2u);
	ASSERT_EQ(read.Pixels.Size(), 3 * texels);
	// The static tiles were added first, so the same number finds a tile in the mesh and in the
	// lump.
	for (unsigned t = 0; t < 2; t++)
	{
		const AtlasTile &tile = tiled.Mesh.Tiles[t];
		const LightmapLumpTile &got = read.Tiles[t];
		EXPECT_EQ(int(got.Type), tile.Binding.Type);
		EXPECT_EQ(int(got.Index), tile.Binding.TypeIndex);
		EXPECT_EQ(int32_t(got.ControlSector), tile.Binding.ControlSector);
		EXPECT_EQ(got.Width, tile.Width);
		EXPECT_EQ(got.Height, tile.Height);
		// The transform is nine floats, origin then AxisU then AxisV, so 0, 3 and 7 sample one
		// component of each vector.
		EXPECT_EQ(got.Transform[0], tile.Transform.Origin.X);
		EXPECT_EQ(got.Transform[3], tile.Transform.AxisU.X);
		EXPECT_EQ(got.Transform[7], tile.Transform.AxisV.Y);
		// The atlas has four channels and the lump three, packed row by row without the atlas's
		// stride. PixelOffset counts 16-bit values, not texels.
		for (int y = 0; y < tile.Height; y++)
			for (int x = 0; x < tile.Width; x++)
				for (int c = 0; c < 3; c++)
					EXPECT_EQ(read.Pixels[got.PixelOffset + unsigned((y * tile.Width + x) * 3 + c)],
					          tiled.Texel(tile, x, y, c));
	}
}

TEST(LightmapLump, EmptyLevelWritesTheTwelveByteHeader)
{
	LevelMesh mesh;
	const std::vector<uint8_t> data = BuildLightmapLumpData(mesh);
	ASSERT_EQ(data.size(), 12u);
	EXPECT_EQ(Long(data.data()), 3u);
	EXPECT_EQ(Long(data.data() + 4), 0u);
}

TEST(LightmapLump, TexelsBeyondTheDownloadedPagesReadAsBlack)
{
	TiledMesh tiled;
	// Leaves just the texels (0, 0) and (1, 0) of page 0. The static tiles start at (2, 1) and (0,
	// 6), so all their texels lie beyond the end.
	tiled.Mesh.AtlasPixels.Resize(8);
	const std::vector<uint8_t> data = BuildLightmapLumpData(tiled.Mesh);
	for (size_t i = 12 + 56 * 2; i < data.size(); i++)
		EXPECT_EQ(data[i], 0) << i;
}

TEST(MapWadRewrite, LumpGoesBeforeEndmapIsReplacedAndRemoved)
{
	TestWad wad({{"MAP01", ""}, {"TEXTMAP", "namespace=\"korva\";"}, {"ENDMAP", ""}}, "endmap");
	const std::string path = wad.Path.string();
	std::vector<MapWadLump> lumps = ReadMapWad(path);
	StoreLightmapLump(lumps, {1, 2, 3});
	WriteMapWad(path, lumps);
	EXPECT_EQ(wad.Names(), (std::vector<std::string>{"MAP01", "TEXTMAP", "LIGHTMAP", "ENDMAP"}));

	lumps = ReadMapWad(path);
	StoreLightmapLump(lumps, {4, 5});
	WriteMapWad(path, lumps);
	lumps = ReadMapWad(path);
	// Still four lumps: the second store replaced the first LIGHTMAP instead of adding another.
	ASSERT_EQ(lumps.size(), 4u);
	EXPECT_EQ(lumps[2].Data, (std::vector<uint8_t>{4, 5}));
	EXPECT_EQ(std::string(reinterpret_cast<const char *>(lumps[1].Data.data()), lumps[1].Data.size()),
	          "namespace=\"korva\";");

	ASSERT_TRUE(RemoveLightmapLump(lumps));
	WriteMapWad(path, lumps);
	EXPECT_EQ(wad.Names(), (std::vector<std::string>{"MAP01", "TEXTMAP", "ENDMAP"}));
	const std::vector<uint8_t> before = wad.Bytes();
	lumps = ReadMapWad(path);
	EXPECT_FALSE(RemoveLightmapLump(lumps)); // nothing written: the file stays byte for byte
	EXPECT_EQ(wad.Bytes(), before);

	// Without an ENDMAP to go in front of, the lump is appended.
	TestWad bare({{"MAP01", ""}, {"THINGS", "abc"}}, "bare");
	lumps = ReadMapWad(bare.Path.string());
	StoreLightmapLump(lumps, {9});
	WriteMapWad(bare.Path.string(), lumps);
	EXPECT_EQ(bare.Names(), (std::vector<std::string>{"MAP01", "THINGS", "LIGHTMAP"}));
}

TEST(MapWadRewrite, DamagedDirectoriesAreRefused)
{
	TestWad wad({{"MAP01", ""}, {"TEXTMAP", "x"}}, "damaged");
	const std::vector<uint8_t> good = wad.Bytes();
	auto with = [&](size_t at, uint32_t value)
	{
		std::vector<uint8_t> bytes = good;
		for (int i = 0; i < 4; i++)
			bytes[at + size_t(i)] = uint8_t(value >> (8 * i));
		return bytes;
	};
	// The directory starts at 12 + 1 = 13, so dir + 16 is the second entry's offset field and dir
	// + 20 its size field. The whole file is 13 + 32 = 45 bytes.
	const size_t dir = Long(good.data() + 8);
	const std::vector<std::vector<uint8_t>> damaged = {
	    {},                                    // empty file
	    {'P', 'W', 'A', 'D', 1, 0},            // short header
	    with(0, 0x44415749),                   // "IWAD"
	    with(4, 0),                            // no lumps
	    with(4, 0x10000000),                   // a count the file cannot hold
	    with(8, uint32_t(good.size() + 1)),    // directory past the end
	    with(dir + 16, 0xFFFFFFF0),            // a lump starting past the end
	    with(dir + 20, uint32_t(good.size())), // a lump running past the end
	};
	for (size_t i = 0; i < damaged.size(); i++)
	{
		wad.Write(damaged[i]);
		EXPECT_EQ(RecoverableMessage([&] { ReadMapWad(wad.Path.string()); }), "Could not read map WAD file")
		    << i;
	}
	EXPECT_EQ(RecoverableMessage([] { ReadMapWad("/nonexistent/tarvex/map.wad"); }),
	          "Could not open map WAD file");
}

TEST(MapWadRewrite, WriteFailingPartWayLeavesTheOriginalIntact)
{
	TestWad wad({{"MAP01", ""}, {"TEXTMAP", std::string(5000, 'x')}, {"ENDMAP", ""}}, "failing");
	const std::vector<uint8_t> before = wad.Bytes();
	std::vector<MapWadLump> lumps = ReadMapWad(wad.Path.string());
	StoreLightmapLump(lumps, std::vector<uint8_t>(3000, 7));
	// The new file needs 12 + 5000 + 3000 + 4 * 16 = 8076 bytes, so the budget runs out however
	// the writes are split up.
	FailingWriter::Budget = 2000;
	EXPECT_EQ(RecoverableMessage([&] { WriteMapWad(wad.Path.string(), lumps, FailingWriter::Open); }),
	          "Could not write map WAD file");
	EXPECT_EQ(wad.Bytes(), before);
	// Shows that the failing writer was really used; without this the next check could pass with
	// no file ever opened.
	EXPECT_FALSE(FailingWriter::OpenedPath.empty());
	EXPECT_FALSE(std::filesystem::exists(FailingWriter::OpenedPath));
	// A file in the map's own directory is on the same filesystem, where a rename can replace the
	// map in one step.
	EXPECT_EQ(wad.Path.parent_path(), std::filesystem::path(FailingWriter::OpenedPath).parent_path());
}
