// Building the LIGHTMAP lump and rewriting the map WAD it goes into. The lump is built in a buffer
// of its exact size with every write bounded; the WAD is read whole, changed in memory and written
// back through a temporary file.
#include "presentation/lightmaps/lightmapfile.h"

#include <zlib.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "framework/rendering/levelmesh.h"
#include "framework/utility/engineerrors.h"

namespace
{
	// Packs a level mesh's baked tiles into a lump, compresses it and edits the lumps of a map WAD
	// held in memory. LumpWriter fills a buffer whose size was worked out beforehand and writes
	// numbers low byte first whatever the host. To store a lump, the results of
	// BuildLightmapLumpData and CompressLightmapLump go through StoreLightmapLump into the list
	// that ReadMapWad gave, and WriteMapWad saves that list; removal needs just the read,
	// RemoveLightmapLump and the write.
	class LumpWriter
	{
	public:
		explicit LumpWriter(size_t size) : Buffer(size) {}

		void Write(const void *data, size_t size)
		{
			// Pos never passes Buffer.size(), so the subtraction cannot wrap, while Pos + size
			// could for a huge size.
			if (size > Buffer.size() - Pos) ThrowFatalError("LumpWriter ran out of space!");
			std::memcpy(Buffer.data() + Pos, data, size);
			Pos += size;
		}
		void Int32(int32_t v) { UInt32(uint32_t(v)); }
		void UInt32(uint32_t v)
		{
			const uint8_t b[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
			Write(b, 4);
		}
		void UInt16(uint16_t v)
		{
			const uint8_t b[2] = {uint8_t(v), uint8_t(v >> 8)};
			Write(b, 2);
		}
		void Float(float f)
		{
			uint32_t v;
			std::memcpy(&v, &f, 4);
			UInt32(v);
		}
		void Vector(const FVector3 &v)
		{
			Float(v.X);
			Float(v.Y);
			Float(v.Z);
		}

		std::vector<uint8_t> Buffer;
		size_t Pos = 0;
	};

	uint32_t ReadLong(const uint8_t *p)
	{
		return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
	}

	void PutLong(std::vector<uint8_t> &out, uint32_t v)
	{
		out.insert(out.end(), {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)});
	}

	// The count, the records and the texels each ask this same question; if one loop chose
	// differently, the lump's size and the offsets in its records would no longer match.
	bool StoredTile(const LevelMesh &mesh, const AtlasTile &tile)
	{
		return tile.AtlasPage >= 0 && tile.AtlasPage < mesh.AtlasPageCount;
	}
} // namespace

std::vector<uint8_t> BuildLightmapLumpData(const LevelMesh &mesh)
{
	uint64_t tileCount = 0, texelCount = 0;
	for (const AtlasTile &tile : mesh.Tiles)
	{
		if (!StoredTile(mesh, tile)) continue;
		tileCount++;
		texelCount += uint64_t(std::max(tile.Width, 0)) * uint64_t(std::max(tile.Height, 0));
	}
	// 12 is the header's three 32-bit numbers. 56 is one record: three 32-bit ids, two 16-bit
	// sizes, a 32-bit offset and nine floats. 6 is three half floats. One 16 by 8 tile therefore
	// takes 12 + 56 + 768 = 836 bytes.
	LumpWriter out(size_t(12 + 56 * tileCount + 6 * texelCount));
	out.Int32(3);
	out.UInt32(uint32_t(tileCount));
	out.UInt32(uint32_t(texelCount));

	// Counts half floats from the start of the texel block, not bytes or texels: a 16 by 8 tile
	// moves it on by 384. The texel loop below must keep the same tile order.
	uint32_t offset = 0;
	for (const AtlasTile &tile : mesh.Tiles)
	{
		if (!StoredTile(mesh, tile)) continue;
		out.Int32(tile.Binding.Type);
		out.Int32(tile.Binding.TypeIndex);
		out.Int32(tile.Binding.ControlSector);
		out.UInt16(uint16_t(tile.Width));
		out.UInt16(uint16_t(tile.Height));
		out.UInt32(offset);
		out.Vector(tile.Transform.Origin);
		out.Vector(tile.Transform.AxisU);
		out.Vector(tile.Transform.AxisV);
		offset += 3u * uint32_t(tile.Width * tile.Height);
	}

	const uint64_t pageSize = uint64_t(mesh.AtlasPageSize);
	for (const AtlasTile &tile : mesh.Tiles)
	{
		if (!StoredTile(mesh, tile)) continue;
		for (int y = tile.Y; y < tile.Y + tile.Height; y++)
		{
			for (int x = tile.X; x < tile.X + tile.Width; x++)
			{
				// Index of the texel's first half float, four to a texel, with the pages one after
				// another. With pages of 1024, page 1, y 2 and x 3 give ((1 * 1024 + 2) * 1024 +
				// 3) * 4 = 4202508.
				const uint64_t at =
				    ((uint64_t(tile.AtlasPage) * pageSize + uint64_t(y)) * pageSize + uint64_t(x)) * 4;
				uint16_t rgb[3] = {0, 0, 0};
				// Texels outside what AtlasPixels holds read as black, not as memory past it.
				if (at + 3 <= mesh.AtlasPixels.Size())
					std::memcpy(rgb, &mesh.AtlasPixels[size_t(at)], sizeof(rgb));
				for (uint16_t c : rgb)
					out.UInt16(c);
			}
		}
	}
	// Buffer is a member, so a plain return would copy it.
	return std::move(out.Buffer);
}

std::vector<uint8_t> CompressLightmapLump(const std::vector<uint8_t> &data)
{
	z_stream stream = {};
	if (deflateInit(&stream, 9) != Z_OK) ThrowFatalError("Could not initialize deflate buffer.");
	std::vector<uint8_t> out;
	uint8_t chunk[8192];
	stream.next_in = const_cast<Bytef *>(data.data());
	stream.avail_in = uInt(data.size());
	int status;
	do
	{
		stream.next_out = chunk;
		stream.avail_out = sizeof(chunk);
		// Z_FINISH with an emptied chunk on each turn: zlib answers Z_OK while output is still
		// waiting and Z_STREAM_END once the checksum is out, so the loop needs no estimate of the
		// size.
		status = deflate(&stream, Z_FINISH);
		if (status == Z_STREAM_ERROR)
		{
			deflateEnd(&stream);
			ThrowFatalError("Error deflating data.");
		}
		out.insert(out.end(), chunk, chunk + (sizeof(chunk) - stream.avail_out));
	} while (status != Z_STREAM_END);
	deflateEnd(&stream);
	return out;
}

bool MapWadLump::IsNamed(const char *name) const
{
	// At most eight characters are compared, since a name of full length, such as LIGHTMAP, has no
	// terminating zero in Name.
	return std::strncmp(Name, name, 8) == 0;
}

std::vector<MapWadLump> ReadMapWad(const std::string &path)
{
	FILE *file = std::fopen(path.c_str(), "rb");
	if (file == nullptr) ThrowRecoverableError("Could not open map WAD file");
	std::vector<uint8_t> bytes;
	uint8_t buffer[65536];
	size_t got;
	while ((got = std::fread(buffer, 1, sizeof(buffer), file)) > 0)
		bytes.insert(bytes.end(), buffer, buffer + got);
	// fread gives 0 at the end and on an error alike; the flag tells them apart and must be read
	// before the file is closed.
	const bool failed = std::ferror(file) != 0;
	std::fclose(file);

	const size_t size = bytes.size();
	if (failed || size < 12 || std::memcmp(bytes.data(), "PWAD", 4) != 0)
		ThrowRecoverableError("Could not read map WAD file");
	const uint64_t count = ReadLong(bytes.data() + 4), directory = ReadLong(bytes.data() + 8);
	// A count the directory could not hold in this file, or a directory past its end, is a broken
	// file, not an allocation to attempt.
	if (count == 0 || directory > size || count > (size - directory) / 16)
		ThrowRecoverableError("Could not read map WAD file");

	std::vector<MapWadLump> lumps;
	lumps.resize(size_t(count));
	for (size_t i = 0; i < count; i++)
	{
		const uint8_t *entry = bytes.data() + directory + 16 * i;
		const uint64_t pos = ReadLong(entry), length = ReadLong(entry + 4);
		if (pos > size || length > size - pos) ThrowRecoverableError("Could not read map WAD file");
		std::memcpy(lumps[i].Name, entry + 8, 8);
		lumps[i].Data.assign(bytes.begin() + ptrdiff_t(pos), bytes.begin() + ptrdiff_t(pos + length));
	}
	return lumps;
}

void WriteMapWad(const std::string &path, const std::vector<MapWadLump> &lumps, MapWadOpener open)
{
	std::vector<uint8_t> header = {'P', 'W', 'A', 'D'};
	uint64_t offset = 12;
	for (const MapWadLump &lump : lumps)
		offset += lump.Data.size();
	// Checked on the 64-bit sum before anything is written, so the 32-bit pos below cannot wrap.
	// Lumps of 5 and 7 bytes lie at 12 and 17, with the directory at 24.
	if (offset > UINT32_MAX) ThrowRecoverableError("Could not write map WAD file");
	PutLong(header, uint32_t(lumps.size()));
	PutLong(header, uint32_t(offset));

	std::vector<uint8_t> directory;
	uint32_t pos = 12;
	for (const MapWadLump &lump : lumps)
	{
		PutLong(directory, pos);
		PutLong(directory, uint32_t(lump.Data.size()));
		directory.insert(directory.end(), lump.Name, lump.Name + 8);
		pos += uint32_t(lump.Data.size());
	}

	// Beside the original, so the rename stays within one file system.
	const std::string temporary = path + ".tmp";
	FileSys::FileWriter *writer = open(temporary.c_str());
	if (writer == nullptr) ThrowRecoverableError("Could not write map WAD file");
	bool ok = writer->Write(header.data(), header.size()) == header.size();
	for (size_t i = 0; ok && i < lumps.size(); i++)
		ok = lumps[i].Data.empty() ||
		     writer->Write(lumps[i].Data.data(), lumps[i].Data.size()) == lumps[i].Data.size();
	ok = ok && writer->Write(directory.data(), directory.size()) == directory.size();
	// Pushes out what stdio still holds, so that a full disk shows up before the rename replaces
	// the original.
	if (ok && writer->File != nullptr) ok = std::fflush(writer->File) == 0;
	delete writer;

	std::error_code error;
	if (ok) std::filesystem::rename(temporary, path, error);
	if (!ok || error)
	{
		std::filesystem::remove(temporary, error);
		ThrowRecoverableError("Could not write map WAD file");
	}
}

void StoreLightmapLump(std::vector<MapWadLump> &lumps, std::vector<uint8_t> data)
{
	int lightmap = -1, endmap = -1;
	for (size_t i = 0; i < lumps.size(); i++)
	{
		if (lumps[i].IsNamed("LIGHTMAP"))
			lightmap = int(i);
		else if (lumps[i].IsNamed("ENDMAP"))
			endmap = int(i);
	}
	if (lightmap >= 0)
	{
		lumps[size_t(lightmap)].Data = std::move(data);
		return;
	}
	MapWadLump lump;
	std::memcpy(lump.Name, "LIGHTMAP", 8);
	lump.Data = std::move(data);
	// A new lump goes ahead of ENDMAP to stay inside the map's own block.
	lumps.insert(endmap >= 0 ? lumps.begin() + endmap : lumps.end(), std::move(lump));
}

bool RemoveLightmapLump(std::vector<MapWadLump> &lumps)
{
	// Testing before the decrement visits the last index down to 0 and ends without wrapping the
	// unsigned i, also for an empty list.
	for (size_t i = lumps.size(); i-- > 0;)
	{
		if (lumps[i].IsNamed("LIGHTMAP"))
		{
			lumps.erase(lumps.begin() + ptrdiff_t(i));
			return true;
		}
	}
	return false;
}
