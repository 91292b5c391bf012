// Render nodes for levels whose loaded nodes the renderer cannot use, and the node cache that
// keeps BSPs that took long to build, keyed by the map's checksum. A cache file is a header
// naming the map (line count, checksum, the lines' vertex numbers) and a compressed "ZGL3" block.
#include <cstdio>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <vector>
#include <zlib.h>

#include "framework/console/cvars.h"
#include "framework/console/dispatch.h"
#include "framework/filesystem/dirscan.h"
#include "framework/utility/engineerrors.h"
#include "framework/filesystem/filesystem.h"
#include "framework/utility/files.h"
#include "framework/utility/systemclock.h"
#include "simulation/maploading/mapdata.h"
#include "simulation/maploading/maploader.h"
#include "simulation/maploading/nodecache.h"
#include "simulation/maploading/nodeformats.h"
#include "framework/utility/paths.h"
#include "framework/utility/printf.h"
#include "framework/filesystem/resourcefile.h"
#include "framework/utility/services/gamesessionservice.h"

CVAR(Bool, gl_cachenodes, true, CVF_Archive, "keep node builds that took long in the node cache");
CVAR(Float, gl_cachetime, 0.6f, CVF_Archive, "seconds a node build must take to be cached");

namespace
{
	// The cache folder's part named after a resource file's path: "." and ".." are resolved
	// here, so that no path of a mounted file can lead out of the cache folder.
	std::string CacheRelativePath(const std::string &path)
	{
		std::vector<std::string> parts;
		size_t start = 0;
		while (start <= path.size())
		{
			size_t end = path.find('/', start);
			if (end == std::string::npos) end = path.size();
			std::string part = path.substr(start, end - start);
			if (part == "..")
			{
				if (!parts.empty()) parts.pop_back();
			}
			else if (!part.empty() && part != ".")
			{
				parts.push_back(part);
			}
			start = end + 1;
		}
		std::string out;
		for (const std::string &part : parts)
		{
			if (!out.empty()) out += '/';
			out += part;
		}
		return out;
	}
} // namespace

FString NodeCacheFileName(const char *cacheFolder, const char *lumpFullName, bool createDirectories)
{
	std::string full = lumpFullName;
	size_t colon = full.find(':');
	std::string file = colon == std::string::npos ? std::string() : full.substr(0, colon);
	std::string rest = colon == std::string::npos ? full : full.substr(colon + 1);
	for (char &c : rest)
	{
		if (c == '/')
			c = '%';
		else if (c == ':')
			c = '$';
	}
	std::string dir = std::string(cacheFolder) + "/" + CacheRelativePath(file);
	if (createDirectories) MakeDirectories(dir.c_str());
	return FString((dir + "/" + rest + ".skc").c_str());
}

FString MapLoader::NodeCachePath(FOpenedMap *map, bool createDirectories)
{
	// The marker lump's full name: its resource file's path, a colon, the lump's name.
	FString full;
	const char *name = map->MapLumps[MAPLUMP_LABEL].Name;
	FString label(name, strnlen(name, 8));
	if (map->resource != nullptr)
	{
		full.Format("%s:%s", map->resource->FileName, label.GetText());
	}
	else if (map->lumpnum >= 0)
	{
		const char *file = fileSystem.GetResourceFileFullName(fileSystem.GetLumpFileIndex(map->lumpnum));
		full.Format("%s:%s", file != nullptr ? file : "", fileSystem.GetLumpFullName(map->lumpnum, true));
	}
	else
	{
		full = label;
	}
	FString folder = GameSessionService->CachePath(createDirectories);
	if (folder.IsEmpty()) return FString();
	return NodeCacheFileName(folder.GetText(), full.GetText(), createDirectories);
}

TDynArray<uint8_t> MapLoader::BuildNodeCacheBody()
{
	NodeCacheBuffer body;
	const Vertex *vertexes = Level->vertexes.Data();
	const Seg *segs = Level->segs.Data();
	const Line *lines = Level->lines.Data();
	body.AppendInt32(0);
	body.AppendInt32(Level->vertexes.Size());
	for (const Vertex &v : Level->vertexes)
	{
		body.AppendInt32(uint32_t(int32_t(v.fX() * 65536)));
		body.AppendInt32(uint32_t(int32_t(v.fY() * 65536)));
	}
	body.AppendInt32(Level->subsectors.Size());
	for (const Subsector &sub : Level->subsectors)
		body.AppendInt32(sub.numlines);
	body.AppendInt32(Level->segs.Size());
	for (const Seg &seg : Level->segs)
	{
		body.AppendInt32(uint32_t(seg.v1 - vertexes));
		body.AppendInt32(seg.PartnerSeg != nullptr ? uint32_t(seg.PartnerSeg - segs) : 0xffffffffu);
		if (seg.linedef != nullptr)
		{
			body.AppendInt32(uint32_t(seg.linedef - lines));
			body.AppendInt8(seg.sidedef != seg.linedef->sidedef[0] ? 1 : 0);
		}
		else
		{
			body.AppendInt32(0xffffffffu);
			body.AppendInt8(0);
		}
	}
	body.AppendInt32(Level->nodes.Size());
	const BspNode *nodes = Level->nodes.Data();
	const Subsector *subs = Level->subsectors.Data();
	for (const BspNode &node : Level->nodes)
	{
		body.AppendInt32(uint32_t(node.x));
		body.AppendInt32(uint32_t(node.y));
		body.AppendInt32(uint32_t(node.dx));
		body.AppendInt32(uint32_t(node.dy));
		for (int which = 0; which < 2; which++)
			for (int k = 0; k < 4; k++)
				body.AppendInt16(uint16_t(int16_t(int(node.bbox[which][k]))));
		for (int which = 0; which < 2; which++)
		{
			const void *child = node.children[which];
			if (BspNode::IsSubsector(child))
				body.AppendInt32(uint32_t(BspNode::ToSubsector(child) - subs) | 0x80000000u);
			else
				body.AppendInt32(uint32_t((const BspNode *)child - nodes));
		}
	}
	return std::move(body.Bytes);
}

void MapLoader::SaveNodeCacheTo(const char *path, const uint8_t checksum[16])
{
	TDynArray<uint8_t> body = BuildNodeCacheBody();
	const size_t header = 28 + size_t(8) * Level->lines.Size();
	uLongf room = uLongf(body.Size());
	std::vector<uint8_t> out;
	int result;
	do
	{
		out.resize(header + room);
		uLongf written = room;
		result = compress(out.data() + header, &written, body.Data(), uLong(body.Size()));
		if (result == Z_BUF_ERROR)
			room += 1024;
		else
			room = written;
	} while (result == Z_BUF_ERROR);
	if (result != Z_OK) return;
	out.resize(header + room);

	uint8_t *p = out.data();
	memcpy(p, "CACH", 4);
	const uint32_t numlines = Level->lines.Size();
	for (int i = 0; i < 4; i++)
		p[4 + i] = uint8_t(numlines >> (8 * i));
	memcpy(p + 8, checksum, 16);
	const Vertex *vertexes = Level->vertexes.Data();
	uint8_t *at = p + 24;
	for (const Line &line : Level->lines)
	{
		const uint32_t idx[2] = {uint32_t(line.v1 - vertexes), uint32_t(line.v2 - vertexes)};
		for (uint32_t v : idx)
		{
			for (int i = 0; i < 4; i++)
				*at++ = uint8_t(v >> (8 * i));
		}
	}
	memcpy(at, "ZGL3", 4);

	FILE *f = fopen(path, "wb");
	if (f == nullptr)
	{
		Printf("Cannot open nodes file %s for writing\n", path);
		return;
	}
	if (fwrite(out.data(), 1, out.size(), f) != out.size()) Printf("Error saving nodes to file %s\n", path);
	fclose(f);
}

bool MapLoader::LoadNodeCacheFrom(const char *path, const uint8_t checksum[16])
{
	FileReader fr;
	if (!fr.OpenFile(path)) return false;
	uint8_t magic[4];
	if (fr.Read(magic, 4) != 4 || memcmp(magic, "CACH", 4) != 0) return false;
	const uint32_t numlines = fr.ReadUInt32();
	if (numlines != Level->lines.Size()) return false;
	uint8_t stored[16];
	if (fr.Read(stored, 16) != 16 || memcmp(stored, checksum, 16) != 0) return false;
	std::vector<uint32_t> indices(size_t(numlines) * 2);
	std::vector<uint8_t> raw(indices.size() * 4);
	if (fr.Read(raw.data(), int64_t(raw.size())) != int64_t(raw.size())) return false;
	for (size_t i = 0; i < indices.size(); i++)
	{
		const uint8_t *q = raw.data() + i * 4;
		indices[i] = uint32_t(q[0]) | (uint32_t(q[1]) << 8) | (uint32_t(q[2]) << 16) | (uint32_t(q[3]) << 24);
	}
	if (fr.Read(magic, 4) != 4 || (memcmp(magic, "ZGL2", 4) != 0 && memcmp(magic, "ZGL3", 4) != 0))
		return false;
	// The lines' vertex numbers before the cached vertices replace the map's: what the map
	// numbered each vertex, for the vertex heights that name them so.
	const unsigned oldcount = Level->vertexes.Size();
	std::vector<uint32_t> before(indices.size(), UINT32_MAX);
	for (uint32_t i = 0; i < numlines; i++)
	{
		const Line &line = Level->lines[i];
		if (line.v1 != nullptr) before[i * 2] = uint32_t(line.v1 - Level->vertexes.Data());
		if (line.v2 != nullptr) before[i * 2 + 1] = uint32_t(line.v2 - Level->vertexes.Data());
	}
	// The cached vertices are written over the map's. When the file turns out not to fit, the
	// map's own are put back, since the nodes are then built from them.
	std::vector<DVector2> mapPositions(oldcount);
	for (unsigned i = 0; i < oldcount; i++)
		mapPositions[i] = Level->vertexes[i].p;
	auto miss = [&]()
	{
		ClearNodeArrays(Level, true, true, true);
		Level->vertexes.Resize(oldcount);
		for (unsigned i = 0; i < oldcount; i++)
			Level->vertexes[i].p = mapPositions[i];
		for (uint32_t i = 0; i < numlines; i++)
		{
			if (before[i * 2] < oldcount) Level->lines[i].v1 = &Level->vertexes[before[i * 2]];
			if (before[i * 2 + 1] < oldcount) Level->lines[i].v2 = &Level->vertexes[before[i * 2 + 1]];
		}
		return false;
	};
	try
	{
		if (!LoadExtendedNodes(fr, NodeSignature((const char *)magic))) return miss();
	}
	catch (const CRecoverableError &error)
	{
		Printf("Error loading nodes: %s\n", error.what());
		return miss();
	}
	// The cached vertices were stored from number 0 on; a line number beyond them means the
	// file does not belong to this map after all.
	const unsigned numvertexes = Level->vertexes.Size();
	for (uint32_t &v : indices)
	{
		v = ExtendedVertexIndex(v);
		if (v >= numvertexes) return miss();
	}
	// The checksum leaves a binary map's vertices out: a map whose vertices were moved since
	// the file was written keeps its checksum, and its lines must not end where they used to.
	const auto fixedOf = [](double value) { return int32_t(value * 65536); };
	for (size_t i = 0; i < indices.size(); i++)
	{
		if (before[i] >= oldcount) continue;
		const DVector2 &was = mapPositions[before[i]], &cached = Level->vertexes[indices[i]].p;
		if (fixedOf(was.X) != fixedOf(cached.X) || fixedOf(was.Y) != fixedOf(cached.Y)) return miss();
	}
	vertexRenumbering.Clear();
	vertexRenumbering.Resize(oldcount);
	for (int &v : vertexRenumbering)
		v = -1;
	for (size_t i = 0; i < indices.size(); i++)
		if (before[i] < oldcount) vertexRenumbering[before[i]] = int(indices[i]);
	for (uint32_t i = 0; i < numlines; i++)
	{
		Level->lines[i].v1 = &Level->vertexes[indices[i * 2]];
		Level->lines[i].v2 = &Level->vertexes[indices[i * 2 + 1]];
	}
	return true;
}

void MapLoader::SaveNodeCache(FOpenedMap *map)
{
	uint8_t checksum[16];
	map->GetChecksum(checksum);
	FString path = NodeCachePath(map, true);
	if (path.IsEmpty()) return;
	SaveNodeCacheTo(path.GetText(), checksum);
}

bool MapLoader::LoadNodeCache(FOpenedMap *map)
{
	uint8_t checksum[16];
	map->GetChecksum(checksum);
	FString path = NodeCachePath(map, false);
	if (path.IsEmpty()) return false;
	return LoadNodeCacheFrom(path.GetText(), checksum);
}

bool MapLoader::BuildRenderNodes(FOpenedMap *, int &milliseconds)
{
	// The same build the driver runs, with the map's polyobject spots; its timing line is the
	// one this step prints.
	vertexRenumbering = BuildNodes();
	milliseconds = buildTime;
	return true;
}

bool MapLoader::PrepareRenderNodes(FOpenedMap *map, bool rebuilt, int buildtime)
{
	bool ret = false;
	if (!rebuilt && !NodesAreGLCompatible())
	{
		for (Subsector &sub : Level->subsectors)
		{
			const Side *side = sub.firstline != nullptr ? sub.firstline->sidedef : nullptr;
			sub.sector = side != nullptr ? side->sector : nullptr;
		}
		Level->segs = TDynArray<Seg>();
		Level->gameNodes = std::move(Level->nodes);
		Level->gameSubsectors = std::move(Level->subsectors);
		Level->nodes = TDynArray<BspNode>();
		Level->subsectors = TDynArray<Subsector>();
		// Point look-ups walk the game BSP by sector only; the segs it was loaded with are gone,
		// and nothing may keep pointing at them.
		for (Subsector &sub : Level->gameSubsectors)
		{
			sub.firstline = nullptr;
			sub.numlines = 0;
		}
		if (LoadGLNodes(map)) return true;
		ret = BuildRenderNodes(map, buildtime);
	}

	if (*gl_cachenodes && buildtime / 1000.f >= *gl_cachetime)
	{
		DebugPrintf(3, "Caching nodes\n");
		SaveNodeCache(map);
	}
	else
	{
		DebugPrintf(3, "Not caching nodes (time = %f)\n", buildtime / 1000.f);
	}
	return ret;
}

void ClearNodeCacheFolder(const char *folder)
{
	std::vector<FileSys::DirectoryEntry> list;
	if (!FileSys::ScanDirectory(list, folder, "*", false, false))
	{
		Printf("Unable to scan node cache directory %s\n", folder);
		return;
	}
	// A listed entry below a link was reached through it: skip it.
	std::vector<std::string> links;
	std::vector<bool> skip(list.size(), false);
	for (size_t i = 0; i < list.size(); i++)
	{
		const std::string &path = list[i].FullPath;
		for (const std::string &link : links)
		{
			if (path.compare(0, link.size(), link) == 0)
			{
				skip[i] = true;
				break;
			}
		}
		if (skip[i]) continue;
		struct stat st;
		if (lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) links.push_back(path + "/");
	}
	for (size_t i = list.size(); i-- > 0;)
	{
		if (skip[i]) continue;
		const FileSys::DirectoryEntry &entry = list[i];
		struct stat st;
		const bool isLink = lstat(entry.FullPath.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
		if (entry.IsDirectory && !isLink)
			RemoveDir(entry.FullPath.c_str());
		else
			RemoveFile(entry.FullPath.c_str());
	}
}

// Deletes what the cache folder holds. Links are removed themselves, never followed: a link to
// some other folder must not make this delete that folder's files.
UNSAFE_CCMD(clearnodecache)
{
	FString folder = GameSessionService->CachePath(false);
	// Without a cache folder there is nothing of ours to delete; "/" alone must never be scanned.
	if (folder.IsEmpty())
	{
		Printf("Unable to scan node cache directory %s\n", "/");
		return;
	}
	ClearNodeCacheFolder((folder + "/").GetText());
}
