// WAD and zip writers and the temporary folder of the tests (see testfiles.h).
#include "testfiles.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>

namespace testsupport
{
	std::vector<uint8_t> Bytes(const std::string &text)
	{
		return std::vector<uint8_t>(text.begin(), text.end());
	}

	// Reads in blocks of 64 KiB until fread returns 0. A file that cannot be opened and one with
	// no bytes give the same empty vector, so a caller cannot tell them apart from the result.
	std::vector<uint8_t> ReadBytes(const std::string &path)
	{
		std::vector<uint8_t> bytes;
		if (FILE *f = fopen(path.c_str(), "rb"))
		{
			uint8_t buffer[65536];
			for (size_t got; (got = fread(buffer, 1, sizeof(buffer), f)) > 0;)
			{
				bytes.insert(bytes.end(), buffer, buffer + got);
			}
			fclose(f);
		}
		return bytes;
	}

	// Takes the count at byte 4 and the directory offset at byte 8 as little-endian, so it reads
	// what BuildWad writes with bigendian left false. The walk does not stop at a match: a later
	// lump of the same name replaces the earlier one in `out`.
	std::vector<uint8_t> ReadWadLump(const std::string &path, const char *name)
	{
		const std::vector<uint8_t> wad = ReadBytes(path);
		auto u32 = [&](size_t at)
		{
			return uint32_t(wad[at]) | uint32_t(wad[at + 1]) << 8 | uint32_t(wad[at + 2]) << 16 |
			       uint32_t(wad[at + 3]) << 24;
		};
		std::vector<uint8_t> out;
		if (wad.size() < 12) return out;
		const uint32_t count = u32(4), dir = u32(8);
		// An entry counts only if its 16 bytes end inside the file. For two 8-byte lumps the
		// directory starts at 12 + 16 = 28, and the entries end at 44 and 60, the file's size.
		for (uint32_t i = 0; i < count && dir + 16 * (size_t(i) + 1) <= wad.size(); i++)
		{
			const size_t e = dir + 16 * size_t(i);
			const size_t pos = u32(e), size = u32(e + 4);
			// strncmp stops at a zero byte or after 8 characters, so a full 8-byte name needs no
			// terminator. An entry whose data would run past the end of the file is passed over.
			if (strncmp(reinterpret_cast<const char *>(&wad[e + 8]), name, 8) == 0 &&
			    pos + size <= wad.size())
				out.assign(wad.begin() + long(pos), wad.begin() + long(pos + size));
		}
		return out;
	}

	std::string ReadText(const std::string &path)
	{
		std::vector<uint8_t> bytes = ReadBytes(path);
		return std::string(bytes.begin(), bytes.end());
	}

	// Writes in place and does not grow the vector: `out` must already hold at + 4 bytes. The
	// value 12 becomes 0C 00 00 00, or 00 00 00 0C when bigendian.
	void Put32(std::vector<uint8_t> &out, size_t at, uint32_t value, bool bigendian)
	{
		for (int i = 0; i < 4; i++)
		{
			out[at + i] = uint8_t(bigendian ? value >> (24 - 8 * i) : value >> (8 * i));
		}
	}

	// Masking after the shift makes negative values come out in two's complement: -2 is appended
	// as FE FF.
	void AppendShort(std::vector<uint8_t> &out, int value)
	{
		out.push_back(uint8_t(value & 255));
		out.push_back(uint8_t((value >> 8) & 255));
	}

	void AppendName8(std::vector<uint8_t> &out, const char *name)
	{
		char padded[8] = {};
		for (int i = 0; i < 8 && name[i] != 0; i++)
			padded[i] = name[i];
		out.insert(out.end(), padded, padded + 8);
	}

	namespace
	{
		// One counter for the whole process, shared by RunPython and MakeZip, so repeated calls on
		// the same folder do not overwrite each other's scripts, lists and member files.
		int NextSerial()
		{
			static int serial = 0;
			return ++serial;
		}
	} // namespace

	// `magic` must have at least 4 readable bytes. The header's 12 bytes are reserved first and
	// its count and directory offset filled in last, since the offset is known only once all lump
	// data is in place.
	std::vector<uint8_t> BuildWad(const std::vector<WadLump> &lumps, const char *magic, bool bigendian)
	{
		std::vector<uint8_t> out(12);
		memcpy(out.data(), magic, 4);
		std::vector<uint32_t> offsets;
		for (const WadLump &lump : lumps)
		{
			offsets.push_back(uint32_t(out.size()));
			out.insert(out.end(), lump.Data.begin(), lump.Data.end());
		}
		const size_t dir = out.size();
		// The new bytes are zero, which pads names shorter than 8 bytes in the copy below.
		out.resize(dir + 16 * lumps.size());
		for (size_t i = 0; i < lumps.size(); i++)
		{
			const size_t r = dir + 16 * i;
			Put32(out, r, offsets[i], bigendian);
			// A Size of 0 or more goes into the directory as given, while the data and offsets
			// still follow the real bytes. A test can so describe a lump longer or shorter than
			// its contents.
			Put32(out, r + 4, uint32_t(lumps[i].Size >= 0 ? lumps[i].Size : int64_t(lumps[i].Data.size())),
			      bigendian);
			memcpy(&out[r + 8], lumps[i].Name.data(), std::min<size_t>(8, lumps[i].Name.size()));
		}
		Put32(out, 4, uint32_t(lumps.size()), bigendian);
		Put32(out, 8, uint32_t(dir), bigendian);
		return out;
	}

	std::vector<uint8_t> SimpleWad(std::initializer_list<const char *> names, const char *magic)
	{
		std::vector<WadLump> lumps;
		for (const char *name : names)
		{
			std::string data = name;
			// "MAP01" becomes "MAP01...", and a name longer than 8 characters is cut to its first
			// 8.
			data.resize(8, '.');
			lumps.push_back({name, Bytes(data)});
		}
		return BuildWad(lumps, magic);
	}

	bool WriteWad(const std::filesystem::path &path,
	              const std::vector<std::pair<std::string, std::string>> &lumps, const char *magic)
	{
		std::vector<WadLump> list;
		for (const auto &[name, body] : lumps)
		{
			list.push_back({name, Bytes(body)});
		}
		const std::vector<uint8_t> wad = BuildWad(list, magic);
		std::ofstream out(path, std::ios::binary);
		out.write(reinterpret_cast<const char *>(wad.data()), std::streamsize(wad.size()));
		// If the file could not be opened the stream is already in a failed state, the write does
		// nothing and this gives false.
		return bool(out);
	}

	TempDir::TempDir()
	{
		// A writable array, not a pointer to a literal, because mkdtemp replaces the X characters
		// in place.
		char pattern[] = "/tmp/tarvex-fstest-XXXXXX";
		Path = mkdtemp(pattern);
	}

	TempDir::~TempDir()
	{
		// The overload taking an error code does not report a failed removal by throwing, which
		// would end the program if it left a destructor.
		std::error_code ignored;
		std::filesystem::remove_all(Path, ignored);
	}

	std::string TempDir::File(const std::string &relative, const std::vector<uint8_t> &data) const
	{
		const std::filesystem::path full = Path / relative;
		std::filesystem::create_directories(full.parent_path());
		FILE *f = fopen(full.c_str(), "wb");
		if (f != nullptr)
		{
			// An empty vector skips the write, but the file has been created by then and stays
			// with length 0.
			if (!data.empty()) fwrite(data.data(), 1, data.size(), f);
			fclose(f);
		}
		return full.string();
	}

	std::string TempDir::Folder(const std::string &relative) const
	{
		const std::filesystem::path full = Path / relative;
		std::filesystem::create_directories(full);
		return full.string();
	}

	// `arguments` reaches the shell as it stands, so callers quote their paths themselves. The
	// script stays in `dir` until the folder goes.
	bool RunPython(const TempDir &dir, const std::string &program, const std::string &arguments)
	{
		const std::string script = dir.File("script-" + std::to_string(NextSerial()) + ".py", Bytes(program));
		const std::string command = "python3 '" + script + "' " + arguments;
		return std::system(command.c_str()) == 0;
	}

	// Passes the members to Python through files: one per member's data, and a list of name,
	// source and method separated by tabs. Names must therefore hold no tab or line break. A
	// method missing from the script's table raises an error there, and the result is false.
	bool MakeZip(const TempDir &dir, const std::string &zippath, const std::vector<ZipMember> &members)
	{
		std::string list;
		for (size_t i = 0; i < members.size(); i++)
		{
			const std::string source =
			    dir.File("zipsrc/" + std::to_string(NextSerial()) + "-" + std::to_string(i), members[i].Data);
			list += members[i].Name + "\t" + source + "\t" + members[i].Method + "\n";
		}
		const std::string listfile =
		    dir.File("ziplist-" + std::to_string(NextSerial()) + ".txt", Bytes(list));
		return RunPython(dir,
		                 "import sys, zipfile\n"
		                 "methods = {'stored': zipfile.ZIP_STORED, 'deflate': zipfile.ZIP_DEFLATED,\n"
		                 "           'bzip2': zipfile.ZIP_BZIP2, 'lzma': zipfile.ZIP_LZMA}\n"
		                 "with zipfile.ZipFile(sys.argv[1], 'w') as z:\n"
		                 "    for line in open(sys.argv[2], encoding='utf-8').read().splitlines():\n"
		                 "        name, source, method = line.split('\\t')\n"
		                 "        z.write(source, name, compress_type=methods[method])\n",
		                 "'" + zippath + "' '" + listfile + "'");
	}

	// Digests come back in the order of `paths`. A file Python cannot open ends the script at that
	// point, so the result is then shorter than `paths`.
	std::vector<std::string> PythonMD5(const TempDir &dir, const std::vector<std::string> &paths)
	{
		std::string arguments;
		for (const std::string &path : paths)
		{
			arguments += "'" + path + "' ";
		}
		const std::string out = (dir.Path / "md5-out.txt").string();
		RunPython(dir,
		          "import sys, hashlib\n"
		          "with open(sys.argv[1], 'w') as out:\n"
		          "    for path in sys.argv[2:]:\n"
		          "        out.write(hashlib.md5(open(path, 'rb').read()).hexdigest().upper() + '\\n')\n",
		          "'" + out + "' " + arguments);
		std::vector<std::string> digests;
		std::string text = ReadText(out);
		size_t at = 0;
		while (at < text.size())
		{
			const size_t end = text.find('\n', at);
			digests.push_back(text.substr(at, end - at));
			// Stepping past the line break means the last one adds no empty digest: "A\nB\n" gives
			// two entries.
			at = end == std::string::npos ? text.size() : end + 1;
		}
		return digests;
	}
} // namespace testsupport
