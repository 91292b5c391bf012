// Helpers of the lump directory and mounting tests: zip archives written by Python's zipfile from
// members made in the test, MD5 digests computed by Python's hashlib, and a lump directory that is
// built over a list of paths with the messages recorded. WADs come from resourcetest_helpers.h.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "filesystem.h"
#include "resourcetest_helpers.h"

namespace lumpdirtest
{
	struct ZipMember
	{
		std::string Name;
		std::vector<uint8_t> Data;
		std::string Method = "deflate"; // stored, deflate, bzip2 or lzma
	};

	inline std::vector<uint8_t> ReadBytes(const std::string &path)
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

	inline std::string ReadText(const std::string &path)
	{
		std::vector<uint8_t> bytes = ReadBytes(path);
		return std::string(bytes.begin(), bytes.end());
	}

	inline int NextSerial()
	{
		static int serial = 0;
		return ++serial;
	}

	// Runs a Python program written to `dir`; true when it exited with 0.
	inline bool RunPython(const fstest::TempDir &dir, const std::string &program,
	                      const std::string &arguments = "")
	{
		const std::string script =
		    dir.File("script-" + std::to_string(NextSerial()) + ".py", fstest::Bytes(program));
		const std::string command = "python3 '" + script + "' " + arguments;
		return std::system(command.c_str()) == 0;
	}

	// Writes a zip archive at `zippath` holding the members in order.
	inline bool MakeZip(const fstest::TempDir &dir, const std::string &zippath,
	                    const std::vector<ZipMember> &members)
	{
		std::string list;
		for (size_t i = 0; i < members.size(); i++)
		{
			const std::string source =
			    dir.File("zipsrc/" + std::to_string(NextSerial()) + "-" + std::to_string(i), members[i].Data);
			list += members[i].Name + "\t" + source + "\t" + members[i].Method + "\n";
		}
		const std::string listfile =
		    dir.File("ziplist-" + std::to_string(NextSerial()) + ".txt", fstest::Bytes(list));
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

	// The MD5 of each file as 32 upper-case hex digits, computed by Python's hashlib.
	inline std::vector<std::string> PythonMD5(const fstest::TempDir &dir,
	                                          const std::vector<std::string> &paths)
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
			at = end == std::string::npos ? text.size() : end + 1;
		}
		return digests;
	}

	inline TDynArray<FString> PathList(const std::vector<std::string> &paths)
	{
		TDynArray<FString> list;
		for (const std::string &path : paths)
		{
			list.Push(FString(path.c_str()));
		}
		return list;
	}

	// A WAD of 8-byte lumps whose contents are the lump name padded with '.'.
	inline std::vector<uint8_t> SimpleWad(std::initializer_list<const char *> names,
	                                      const char *magic = "PWAD")
	{
		std::vector<fstest::WadLump> lumps;
		for (const char *name : names)
		{
			std::string data = name;
			data.resize(8, '.');
			lumps.push_back({name, fstest::Bytes(data)});
		}
		return fstest::BuildWad(lumps, magic);
	}

	inline std::string LumpText(FileSystem &fs, int lump)
	{
		FileData data = fs.ReadFile(lump);
		return std::string(static_cast<const char *>(data.data()) ? static_cast<const char *>(data.data())
		                                                          : "",
		                   data.size());
	}
} // namespace lumpdirtest
