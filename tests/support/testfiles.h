// Files the tests make for themselves: WADs and zip archives built from lumps and members given in
// the test, a temporary folder that cleans up after itself, and whole-file reads. Shared by every
// test folder and the benchmarks; nothing here links an engine library.
#pragma once

#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

namespace testsupport
{
	std::vector<uint8_t> Bytes(const std::string &text);

	// A whole file; empty when it cannot be read.
	std::vector<uint8_t> ReadBytes(const std::string &path);
	std::string ReadText(const std::string &path);
	// The tests' own WAD reader: the bytes of the last lump of that name in the WAD file at `path`
	// (names compared over their 8 bytes); empty when there is none.
	std::vector<uint8_t> ReadWadLump(const std::string &path, const char *name);

	struct WadLump
	{
		std::string Name; // up to 8 bytes, written as they are (high bits included)
		std::vector<uint8_t> Data;
		int64_t Size = -1; // the size written to the directory; -1 for Data's size
	};

	// Overwrites the 32-bit number at `at`, in either byte order.
	void Put32(std::vector<uint8_t> &out, size_t at, uint32_t value, bool bigendian);
	// Appends a 16-bit little-endian number (the low 16 bits of `value`), as the binary map lumps
	// hold them.
	void AppendShort(std::vector<uint8_t> &out, int value);
	// Appends an 8-byte lump or texture name, padded with zero bytes (longer names are cut).
	void AppendName8(std::vector<uint8_t> &out, const char *name);

	// Lump data first, then the directory at the end.
	std::vector<uint8_t> BuildWad(const std::vector<WadLump> &lumps, const char *magic = "PWAD",
	                              bool bigendian = false);

	// A WAD of 8-byte lumps whose contents are the lump name padded with '.'.
	std::vector<uint8_t> SimpleWad(std::initializer_list<const char *> names, const char *magic = "PWAD");

	// Writes a WAD of these lumps (name, contents) in order; false when the file cannot be written.
	bool WriteWad(const std::filesystem::path &path,
	              const std::vector<std::pair<std::string, std::string>> &lumps, const char *magic = "PWAD");

	// A folder under the system's temporary directory, removed with everything in it.
	class TempDir
	{
	public:
		std::filesystem::path Path;

		TempDir();
		~TempDir();
		TempDir(const TempDir &) = delete;
		TempDir &operator=(const TempDir &) = delete;

		// Writes a file below the folder, making the folders of `relative`; its full path.
		std::string File(const std::string &relative, const std::vector<uint8_t> &data) const;
		std::string Folder(const std::string &relative) const;
	};

	struct ZipMember
	{
		std::string Name;
		std::vector<uint8_t> Data;
		std::string Method = "deflate"; // stored, deflate, bzip2 or lzma
	};

	// Runs a Python program written to `dir`; true when it exited with 0.
	bool RunPython(const TempDir &dir, const std::string &program, const std::string &arguments = "");

	// Writes a zip archive at `zippath` holding the members in order, with Python's zipfile, so
	// the archives do not come from the code they test.
	bool MakeZip(const TempDir &dir, const std::string &zippath, const std::vector<ZipMember> &members);

	// The MD5 of each file as 32 upper-case hex digits, computed by Python's hashlib.
	std::vector<std::string> PythonMD5(const TempDir &dir, const std::vector<std::string> &paths);
} // namespace testsupport
